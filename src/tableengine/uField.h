#pragma once

// A table's field: its name, type and size, how a grid shows and edits it, and
// the conversions between its values and text.

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QString>

#include <functional>
#include <variant>

enum class TFieldType { ftString, ftInteger, ftAutoInc, ftDate, ftDateTime };

// A field value: null, text (Windows-1252 bytes), integer, date or date-time.
using TValue = std::variant<std::monostate, QByteArray, int, QDate, QDateTime>;

inline bool IsNullValue(const TValue &v) { return std::holds_alternative<std::monostate>(v); }

class TMemTable;

class TField
{
public:
    TField(TMemTable &table, int index, QString name, TFieldType type, int size);

    QString FieldName;
    QString DisplayLabel; // empty: the field name
    TFieldType DataType;
    int Size;             // text fields: the most bytes stored
    int DisplayWidth = 0; // grid column width in characters
    bool Visible = true;
    QString EditMask;     // applied by the grids while a cell is edited

    // Text entry (what a grid cell edit does) and text display.
    std::function<void(TField &, const QByteArray &)> OnSetText;
    std::function<QByteArray(const TField &, const TValue &)> OnGetText;

    int Index() const { return FIndex; }
    TMemTable &DataSet() const { return FTable; }
    QString Label() const { return DisplayLabel.isEmpty() ? FieldName : DisplayLabel; }

    // The value of the current row, or of the edit buffer while editing or inserting.
    TValue Value() const;
    bool IsNull() const { return IsNullValue(Value()); }
    QByteArray AsString() const;
    int AsInteger() const;
    QDate AsDate() const;
    QDateTime AsDateTime() const;

    // Assignments need the edit or insert state.
    void SetValue(const TValue &value);
    void SetAsString(const QByteArray &text);
    void SetAsInteger(int value) { SetValue(value); }
    void SetAsDate(const QDate &value) { SetValue(value.isValid() ? TValue(value) : TValue()); }
    void SetAsDateTime(const QDateTime &value) { SetValue(value.isValid() ? TValue(value) : TValue()); }
    void Clear() { SetValue(TValue()); }

    // Text a user or a file hands in is never cut to fit, as a stored value
    // is: it is refused with "NAME is longer than SIZE characters", NAME the
    // field's label unless given. Empty when the text fits.
    QString TooLongText(const QByteArray &text, const QString &name = {}) const;
    void CheckFits(const QByteArray &text, const QString &name = {}) const;

    QByteArray Text() const { return DisplayText(Value()); }
    // The text shown for a value of this field (any row's).
    QByteArray DisplayText(const TValue &value) const;
    // Text entry: OnSetText, or the text as it is when it fits.
    void SetText(const QByteArray &text);
    // What a grid shows and takes. Dates keep the user's own digits, markers
    // and letters, which single-byte text could not hold, so that whatever a
    // cell shows can be typed back; other fields are their text.
    QString DisplayString(const TValue &value) const;
    void SetDisplayString(const QString &text);

    // Conversions used by text entry and display without handlers.
    QByteArray ValueToText(const TValue &value) const;
    TValue TextToValue(const QByteArray &text) const;

private:
    TMemTable &FTable;
    int FIndex;
};
