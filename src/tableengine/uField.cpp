/*
 * TField reads and writes one column's value of a TMemTable as a TValue variant. Reads come from
 * the table's edit buffer while it is editing or inserting, and are otherwise decoded from the
 * current row. Writes go through SetValue, which converts the value to the field's type, stores it
 * in the edit buffer, marks the buffer modified and signals RowChanged. The text setters first
 * parse text into values. Optional OnGetText and OnSetText hooks replace the default text
 * conversions.
 */
#include "tableengine/uField.h"

#include "common/uAnsiCodec.h"
#include "common/uErrors.h"
#include "common/uLocaleFormats.h"
#include "tableengine/uMemTable.h"

namespace {

QByteArray cutToSize(const QByteArray &text, int size)
{
    // A size of zero or less sets no limit; otherwise the text is cut, so size 3 turns abcd into
    // abc.
    return size > 0 && text.size() > size ? text.left(size) : text;
}

} // namespace

TField::TField(TMemTable &table, int index, QString name, TFieldType type, int size)
    : FieldName(std::move(name)), DataType(type), Size(size), FTable(table), FIndex(index)
{
}

TValue TField::Value() const
{
    // While editing or inserting, the unposted buffer holds the value; otherwise the stored row is
    // decoded.
    if (FTable.FState == TDataSetState::dsEdit || FTable.FState == TDataSetState::dsInsert)
        return FTable.FBuffer[size_t(FIndex)];
    const TRow *row = FTable.CurrentRowPtr();
    // With no current row the value reads as the empty, null TValue.
    return row ? FTable.DecodeValue(row, FIndex) : TValue();
}

QByteArray TField::AsString() const
{
    return ValueToText(Value());
}

int TField::AsInteger() const
{
    const TValue v = Value();
    if (const int *i = std::get_if<int>(&v))
        return *i;
    // Text is converted with QByteArray::toInt, which gives 0 when it does not parse.
    if (const QByteArray *s = std::get_if<QByteArray>(&v))
        return s->toInt();
    return 0;
}

QDate TField::AsDate() const
{
    const TValue v = Value();
    if (const QDate *d = std::get_if<QDate>(&v))
        return *d;
    if (const QDateTime *dt = std::get_if<QDateTime>(&v))
        return dt->date();
    return {};
}

QDateTime TField::AsDateTime() const
{
    const TValue v = Value();
    if (const QDateTime *dt = std::get_if<QDateTime>(&v))
        return *dt;
    // A date widens to that day at midnight.
    if (const QDate *d = std::get_if<QDate>(&v))
        return QDateTime(*d, QTime(0, 0));
    return {};
}

void TField::SetValue(const TValue &value)
{
    FTable.RequireEditing();
    TValue stored;
    // A null value is stored as the empty TValue, whatever the field's type.
    if (!IsNullValue(value)) {
        switch (DataType) {
        case TFieldType::ftString:
            if (const QByteArray *s = std::get_if<QByteArray>(&value))
                stored = cutToSize(*s, Size);
            else
                stored = cutToSize(ValueToText(value), Size);
            break;
        case TFieldType::ftInteger:
        case TFieldType::ftAutoInc:
            stored = std::holds_alternative<int>(value) ? value : TextToValue(std::get<QByteArray>(value));
            break;
        case TFieldType::ftDate:
            if (const QDateTime *dt = std::get_if<QDateTime>(&value))
                stored = dt->date();
            else
                stored = std::holds_alternative<QDate>(value) ? value : TextToValue(ValueToText(value));
            break;
        case TFieldType::ftDateTime:
            if (const QDate *d = std::get_if<QDate>(&value))
                stored = QDateTime(*d, QTime(0, 0));
            else if (std::holds_alternative<QDateTime>(value))
                stored = value;
            else
                stored = TextToValue(ValueToText(value));
            break;
        }
    }
    FTable.FBuffer[size_t(FIndex)] = stored;
    FTable.FBufferModified = true;
    // While updates are disabled no signal is sent. The row passed is the insert row when
    // inserting, else the current record number.
    if (FTable.FDisableCount == 0)
        emit FTable.RowChanged(FTable.FState == TDataSetState::dsInsert ? FTable.FInsertRow : FTable.FRecNo);
}

void TField::SetAsString(const QByteArray &text)
{
    // Text for a non-text field is parsed first, so a bad value throws before anything is stored.
    SetValue(DataType == TFieldType::ftString ? TValue(text) : TextToValue(text));
}

QByteArray TField::DisplayText(const TValue &value) const
{
    return OnGetText ? OnGetText(*this, value) : ValueToText(value);
}

QString TField::TooLongText(const QByteArray &text, const QString &name) const
{
    // Empty when the value fits: not a text field, no size set, or no longer than Size. Example:
    // Size 10 with 12 bytes and no name gives the field's label followed by is longer than 10
    // characters.
    if (DataType != TFieldType::ftString || Size <= 0 || text.size() <= Size)
        return {};
    return QStringLiteral("%1 is longer than %2 characters").arg(name.isEmpty() ? Label() : name).arg(Size);
}

void TField::CheckFits(const QByteArray &text, const QString &name) const
{
    if (const QString refusal = TooLongText(text, name); !refusal.isEmpty())
        throw EVorrelError(refusal);
}

void TField::SetText(const QByteArray &text)
{
    // A set-text hook takes over the whole write, including the length check.
    if (OnSetText) {
        OnSetText(*this, text);
        return;
    }
    CheckFits(text);
    SetAsString(text);
}

QString TField::DisplayString(const TValue &value) const
{
    if (!OnGetText) {
        // Without a hook, dates and date-times are shown in the locale formats rather than as
        // their byte text.
        if (const QDate *d = std::get_if<QDate>(&value))
            return FormatShortDate(*d);
        if (const QDateTime *dt = std::get_if<QDateTime>(&value))
            return FormatDateTimeText(*dt);
    }
    return AnsiToUnicode(DisplayText(value));
}

void TField::SetDisplayString(const QString &text)
{
    const bool dateType = DataType == TFieldType::ftDate || DataType == TFieldType::ftDateTime;
    // Only date fields without a set-text hook are parsed here from Unicode; everything else goes
    // through the byte-text path.
    if (OnSetText || !dateType) {
        CheckAnsiText(text); // never a "?" for what the user typed
        SetText(UnicodeToAnsi(text));
        return;
    }
    const QString trimmed = text.trimmed();
    // Blank input clears the field.
    if (trimmed.isEmpty()) {
        Clear();
    } else if (DataType == TFieldType::ftDate) {
        const QDate d = ParseShortDate(trimmed);
        if (!d.isValid())
            throw EVorrelError(QStringLiteral("'%1' is not a valid date").arg(text));
        SetValue(d);
    } else {
        const QDateTime dt = ParseDateTimeText(trimmed);
        if (!dt.isValid())
            throw EVorrelError(QStringLiteral("'%1' is not a valid date and time").arg(text));
        SetValue(dt);
    }
}

QByteArray TField::ValueToText(const TValue &value) const
{
    // A null value gives empty text.
    if (const QByteArray *s = std::get_if<QByteArray>(&value))
        return *s;
    if (const int *i = std::get_if<int>(&value))
        return QByteArray::number(*i);
    if (const QDate *d = std::get_if<QDate>(&value))
        return UnicodeToAnsi(FormatShortDate(*d));
    if (const QDateTime *dt = std::get_if<QDateTime>(&value))
        return UnicodeToAnsi(FormatDateTimeText(*dt));
    return {};
}

TValue TField::TextToValue(const QByteArray &text) const
{
    // Text values are kept exactly as given, untrimmed. Other types ignore surrounding whitespace,
    // and blank text becomes null.
    if (DataType == TFieldType::ftString)
        return text;
    const QByteArray trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return {};
    switch (DataType) {
    case TFieldType::ftInteger:
    case TFieldType::ftAutoInc: {
        bool ok = false;
        const int v = trimmed.toInt(&ok);
        // The error quotes the text as given, before trimming.
        if (!ok)
            throw EVorrelError(QStringLiteral("'%1' is not a valid integer value").arg(AnsiToUnicode(text)));
        return v;
    }
    case TFieldType::ftDate: {
        const QDate d = ParseShortDate(AnsiToUnicode(trimmed));
        if (!d.isValid())
            throw EVorrelError(QStringLiteral("'%1' is not a valid date").arg(AnsiToUnicode(text)));
        return d;
    }
    case TFieldType::ftDateTime: {
        const QDateTime dt = ParseDateTimeText(AnsiToUnicode(trimmed));
        if (!dt.isValid())
            throw EVorrelError(QStringLiteral("'%1' is not a valid date and time").arg(AnsiToUnicode(text)));
        return dt;
    }
    case TFieldType::ftString:
        break;
    }
    return text;
}
