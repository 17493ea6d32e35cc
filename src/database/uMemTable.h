#pragma once

// A generic in-memory table: typed nullable fields, compact rows, named indexes
// with locale collation, a cursor with browse/edit/insert states, master/detail
// ranges and events. It knows nothing of widgets; grids follow it through the
// signals at the end of TMemTable.

#include <QByteArray>
#include <QCollator>
#include <QDate>
#include <QDateTime>
#include <QObject>
#include <QString>
#include <QStringList>

#include <deque>
#include <functional>
#include <memory>
#include <variant>
#include <vector>

enum class TFieldType { ftString, ftInteger, ftAutoInc, ftDate, ftDateTime };
enum class TDataSetState { dsInactive, dsBrowse, dsEdit, dsInsert };

// A field value: null, text (Windows-1252 bytes), integer, date or date-time.
using TValue = std::variant<std::monostate, QByteArray, int, QDate, QDateTime>;

inline bool IsNullValue(const TValue &v) { return std::holds_alternative<std::monostate>(v); }

extern const char *const SDuplicateIndexValue; // "Duplicate index value. Operation aborted."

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

    QByteArray Text() const { return DisplayText(Value()); }
    // The text shown for a value of this field (any row's).
    QByteArray DisplayText(const TValue &value) const;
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

// One stored row: its insertion number (ties in every order follow it) and its
// values packed into one allocation.
struct TRow
{
    quint32 Seq = 0;
    char *Data = nullptr;
};

// Packs field values into the row layout: per field a tag byte (0xFF: null),
// then for text a length byte (0xFE: four-byte length follows) and the bytes,
// for integers four bytes, for dates the julian day, for date-times the julian
// day and the milliseconds of the day.
class TRowBuilder
{
public:
    void Clear() { FData.clear(); }
    void AddNull() { FData.push_back(char(0xFF)); }
    void AddString(const char *text, qsizetype length);
    void AddInteger(qint32 value);
    void AddDate(qint32 julianDay);
    void AddDateTime(qint32 julianDay, qint32 msecs);
    void AddValue(const TField &field, const TValue &value);
    const std::string &Data() const { return FData; }

private:
    void AddRaw(const void *p, size_t n) { FData.append(static_cast<const char *>(p), n); }
    std::string FData;
};

class TMemTable : public QObject
{
    Q_OBJECT

public:
    explicit TMemTable(const QString &name, QObject *parent = nullptr);
    ~TMemTable() override;

    // Structure
    TField &AddField(const QString &name, TFieldType type, int size = 0);
    int FieldCount() const { return int(FFields.size()); }
    TField &Field(int i) const { return *FFields[size_t(i)]; }
    TField *FindField(const QString &name) const;
    TField &FieldByName(const QString &name) const;
    // Fields listed as "A;B", names matched without regard to case.
    QList<int> FieldIndexes(const QString &fieldNames) const;

    void AddIndex(const QString &name, const QString &fieldNames, bool unique = false);
    bool HasIndex(const QString &name) const;
    void SetIndexName(const QString &name);
    QString IndexName() const;
    void SetIndexFieldNames(const QString &fieldNames);
    QString IndexFieldNames() const;

    // Shows only the rows whose first field of the current index equals the
    // master's current value of masterField.
    void SetMasterSource(TMemTable *master, const QString &masterField);
    TMemTable *Master() const { return FMaster; }

    void Open();
    void Close();
    bool Active() const { return FState != TDataSetState::dsInactive; }
    TDataSetState State() const { return FState; }

    // Cursor over the visible rows (the master's range, in the current order).
    int RecordCount() const;
    bool IsEmpty() const { return RecordCount() == 0; }
    int CurrentRow() const { return FRecNo; } // 0-based, -1 without rows
    void SetCurrentRow(int row);
    // Moves to the visible row a user pointed at: an edit is ended first and
    // the row is found again wherever that post moved the rows.
    void MoveToRow(int row);
    void First();
    void Last();
    void Next();
    void Prior();
    bool Eof() const { return FEof; }
    bool Bof() const { return FBof; }

    void Append();
    void Insert();
    void Edit();
    void Post();
    void Cancel();
    void Delete();
    // Ends an edit or insert: posts when a field was changed, cancels otherwise.
    void CheckBrowseMode();
    bool Modified() const { return FBufferModified; }
    // Where the row being inserted is shown among the visible rows.
    int InsertRow() const { return FInsertRow; }

    // Moves to the first visible row whose fields equal the values; text
    // compares exactly or ignoring letter case.
    bool Locate(const QString &fieldNames, const QList<TValue> &values, bool caseInsensitive);

    void EmptyTable();
    void ResetAutoInc() { FAutoIncMax = -1; }
    qint64 AutoIncCounter() const { return FAutoIncMax; }

    void DisableControls();
    void EnableControls();
    bool ControlsDisabled() const { return FDisableCount > 0; }

    // Replaces this table's structure and rows by the structure and visible rows of source.
    void LoadFromDataSet(TMemTable &source);

    // The current row's values in their packed form: equal rows give equal bytes.
    QByteArray CurrentRowData() const;

    // Value of a field in a visible row (no cursor move).
    TValue RowValue(int row, int field) const;
    // Every stored row in the current order, whatever the master's row.
    const std::vector<TRow *> &OrderedRows() const;
    TValue DecodeValue(const TRow *row, int field) const;

    // Light view of one packed value, for comparing and writing without copies:
    // the text bytes, or the number (integers; julian day for dates;
    // milliseconds since julian day 0 for date-times).
    struct TCell
    {
        bool Null = true;
        const char *Text = nullptr;
        qsizetype Length = 0;
        qint64 Number = 0;
    };
    TCell Cell(const TRow *row, int field) const;
    // All cells of the current row in one pass (FieldCount() of them), without
    // copies (browse state; Null without a current row).
    void CurrentCells(TCell *cells) const;
    static constexpr qint64 MsecsPerDay = 86400000;
    qsizetype TotalRowCount() const { return qsizetype(FRowPool.size() - FFreeRows.size()); }

    // Loading: rows are appended without index maintenance or unique checks;
    // EndLoad rebuilds the indexes and fails on duplicate unique keys.
    void BeginLoad();
    // Runs the insert and new-row events; the edit buffer then holds the defaults.
    void LoadAppend();
    const std::vector<TValue> &Buffer() const { return FBuffer; }
    void LoadPost(const TRowBuilder &row);
    void EndLoad();
    bool Loading() const { return FLoading; }
    // After EndLoad failed on a unique key: which loaded row (0 the first) repeats a key.
    qint64 DuplicateLoadRow() const { return FDuplicateLoadRow; }

    // Events
    std::function<void(TMemTable &)> BeforeInsert;
    std::function<void(TMemTable &)> OnNewRecord;
    std::function<void(TMemTable &)> AfterPost;
    std::function<void(TMemTable &)> BeforeDelete;
    std::function<void(TMemTable &)> AfterDelete;
    // May replace the message of a failed post.
    std::function<void(TMemTable &, QString &message)> OnPostError;

signals:
    // Row positions count the visible rows and, while inserting, the row being
    // inserted at InsertRow(); each signal comes once the change is made.
    // Loaded, emptied, reordered or another master's rows: a grid rereads.
    void DataReset();
    void RowInserted(int row);
    void RowRemoved(int row);
    // The row at from now stands at to (positions before and after the move).
    void RowMoved(int from, int to);
    // The values of one row changed in place.
    void RowChanged(int row);
    void CursorMoved(int row);
    void StateChanged();

private:
    friend class TField;
    struct TIndex
    {
        QString Name;
        QList<int> Fields;
        bool Unique = false;
        bool AdHoc = false;    // made by SetIndexFieldNames
        bool Built = false;    // built indexes are kept up to date
        std::vector<TRow *> Rows;
    };

        static TCell CellOf(const TValue &value);
    int CompareCells(const TCell &a, const TCell &b, TFieldType type) const;
    int CompareKeys(const TRow *a, const TRow *b, const TIndex &index) const;
    bool RowLess(const TRow *a, const TRow *b, const TIndex &index) const;

    TIndex *FindIndex(const QString &name) const;
    TIndex &OrderIndex() const; // the current index, or insertion order
    void BuildIndex(TIndex &index) const;
    void IndexInsert(TRow *row);
    void IndexRemove(TRow *row);
    qsizetype PositionOf(const TRow *row) const;
    void UpdateRange();
    void PlaceCursor(const TRow *preferred, int fallbackRecNo);
    void SetCursor(int recNo);
    void CheckUnique(const std::string &data, const TRow *self);
    TRow *NewRow(const std::string &data);
    void FreeRow(TRow *row);
    std::string EncodeBuffer() const;
    void BeginInsertAppend(bool append);
    void MasterChanged(bool force = false);
    void NotifyDetails();
    void NotifyReset();
    const TRow *CurrentRowPtr() const;
    TValue LinkValue() const;
    int LinkField() const;
    void RequireEditing() const;

    std::vector<std::unique_ptr<TField>> FFields;
    std::vector<std::unique_ptr<TIndex>> FIndexes;
    TIndex *FCurIndex = nullptr;
    std::unique_ptr<TIndex> FSeqIndex; // insertion order
    std::deque<TRow> FRowPool;
    std::vector<TRow *> FFreeRows;
    quint32 FNextSeq = 0;
    qint64 FAutoIncMax = -1;

    TMemTable *FMaster = nullptr;
    int FMasterField = -1;
    TValue FLastLink; // the master value the range was made for
    bool FLinkKnown = false;
    std::vector<TMemTable *> FDetails;

    TDataSetState FState = TDataSetState::dsInactive;
    qsizetype FRangeLo = 0, FRangeHi = 0;
    int FRecNo = -1;
    bool FEof = true, FBof = true;
    std::vector<TValue> FBuffer;
    bool FBufferModified = false;
    int FInsertRow = -1;
    int FDisableCount = 0;
    bool FLoading = false;
    quint32 FLoadFirstSeq = 0;
    qint64 FDuplicateLoadRow = -1;
    QCollator FCollator;
};

// Suspends the notifications of some tables for a scope, also when it fails.
class TControlsDisabled
{
public:
    TControlsDisabled(std::initializer_list<TMemTable *> tables) : FTables(tables)
    {
        for (TMemTable *t : FTables)
            t->DisableControls();
    }
    ~TControlsDisabled()
    {
        for (TMemTable *t : FTables)
            t->EnableControls();
    }
    TControlsDisabled(const TControlsDisabled &) = delete;
    TControlsDisabled &operator=(const TControlsDisabled &) = delete;

private:
    std::vector<TMemTable *> FTables;
};
