#pragma once

// A generic in-memory table: typed nullable fields, compact rows, named indexes
// with locale collation, a cursor with browse/edit/insert states, master/detail
// ranges and events. It knows nothing of widgets; grids follow it through the
// signals at the end of TMemTable.
//
// Its parts, one file each: uField (a field, its values and their text),
// uRowCodec (the packed row), uRowStore (where rows live), uMemIndex (one
// order over the rows), uTableIndexes.cpp (the table's orders and unique
// keys), uBulkLoad (loading and copying in bulk), uRowReader (rows read value
// by value for files and reports); this file's .cpp holds the cursor, states,
// events and master/detail.

#include "tableengine/uField.h"
#include "tableengine/uMemIndex.h"
#include "tableengine/uRowStore.h"

#include <QCollator>
#include <QObject>
#include <QSet>
#include <QStringList>

#include <memory>
#include <vector>

enum class TDataSetState { dsInactive, dsBrowse, dsEdit, dsInsert };

extern const char *const SDuplicateIndexValue; // "Duplicate index value. Operation aborted."

struct TCell;
class TRowReader;
class TRowWriter;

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

    // descFields: the fields of the list that sort descending (never the first,
    // which a detail table's range needs ascending).
    void AddIndex(const QString &name, const QString &fieldNames, bool unique = false, const QString &descFields = {});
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
    // The rows a detail table shows for this value of its master's link
    // field, counted without moving anything.
    int DetailCount(const TValue &linkValue) const;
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
    // Puts back a counter read with AutoIncCounter (rows restored as they were).
    void SetAutoIncCounter(qint64 value) { FAutoIncMax = value; }
    qint64 AutoIncCounter() const { return FAutoIncMax; }
    // The name a user knows the table by, for messages; the object name when unset.
    QString Caption() const { return FCaption.isEmpty() ? objectName() : FCaption; }
    void SetCaption(const QString &caption) { FCaption = caption; }

    void DisableControls();
    void EnableControls();
    bool ControlsDisabled() const { return FDisableCount > 0; }

    // Replaces this table's structure and rows by the structure and visible rows of source.
    void LoadFromDataSet(TMemTable &source);

    // The current row's values in their packed form: equal rows give equal bytes.
    QByteArray CurrentRowData() const;

    // Value of a field in a visible row (no cursor move).
    TValue RowValue(int row, int field) const;
    qsizetype TotalRowCount() const { return FRows.Count(); }
    // Counts the changes of the stored rows and of the current order: rows
    // and places read while it stays the same still hold.
    quint64 Changes() const { return FChanges; }
    // True while a TRowWriter fills the table.
    bool Loading() const { return FLoading; }

    // Events
    std::function<void(TMemTable &)> BeforeInsert;
    std::function<void(TMemTable &)> OnNewRecord;
    // False: OnNewRecord gives defaults only to rows a user adds; rows read
    // from a file keep what the file holds, and a load takes the direct path.
    bool NewRecordOnLoad = true;
    // May refuse the post by throwing; the row stays in edit or insert state.
    std::function<void(TMemTable &)> BeforePost;
    std::function<void(TMemTable &)> AfterPost;
    std::function<void(TMemTable &)> BeforeDelete;
    std::function<void(TMemTable &)> AfterDelete;
    // May replace the message of a failed post.
    std::function<void(TMemTable &, QString &message)> OnPostError;
    // While OnPostError runs for a repeated unique key: the key's fields.
    const QList<int> &DuplicateKeyFields() const { return FDuplicateKeyFields; }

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
    friend class TRowReader;
    friend class TRowWriter;
    struct TIndex
    {
        QString Name;
        QList<int> Fields;
        quint64 Desc = 0; // bit i: Fields[i] sorts descending
        bool Unique = false;
        bool AdHoc = false; // made by SetIndexFieldNames
        bool Built = false; // built indexes are kept up to date
        // Built for some master groups only (Groups: their link values); the
        // rows of the other groups are not in Rows and not kept up to date.
        bool Partial = false;
        QSet<qint64> Groups;
        TMemIndex Rows;
    };

    TCell Cell(const TRow *row, int field) const;
    TValue DecodeValue(const TRow *row, int field) const;
    int CompareCells(const TCell &a, const TCell &b, TFieldType type) const;
    // Text compares by collator, or the table's own without one.
    int CompareKeys(const TRow *a, const TRow *b, const TIndex &index, const QCollator *collator = nullptr) const;
    bool RowLess(const TRow *a, const TRow *b, const TIndex &index, const QCollator *collator = nullptr) const;
    bool IsSorted(const std::vector<TRow *> &rows, const TIndex &index) const;
    // Whether packed rows, one after the other, never sort before the one in
    // front of them in the current order; reads only the fields and the index.
    bool PackedInOrder(const std::vector<const char *> &rows, const QCollator &collator) const;

    TIndex *FindIndex(const QString &name) const;
    TIndex &OrderIndex() const; // the current index, or insertion order
    void BuildIndex(TIndex &index) const;
    // Orders only the rows of one master group, when another index already
    // groups the rows by the link: an order used now and then costs no sort
    // of the whole table. Falls back to BuildIndex.
    void BuildGroup(TIndex &index, const TCell &key) const;
    // The group of a row in an order keyed by the master link.
    qint64 GroupKey(const TRow *row, const TIndex &index) const;
    bool HoldsRow(const TIndex &index, const TRow *row) const;
    void IndexInsert(TRow *row);
    void IndexRemove(TRow *row);
    qsizetype PositionOf(const TRow *row) const;
    void UpdateRange();
    void PlaceCursor(const TRow *preferred, int fallbackRecNo);
    void SetCursor(int recNo);
    void CheckUnique(std::string_view data, const TRow *self);
    TRow *NewRow(std::string_view data, bool arena = false);
    void NoteAutoInc(const TRow *row);
    void FreeRow(TRow *row);
    void FreeAllRows();
    // Bulk load (uBulkLoad.cpp): rows are appended without index maintenance
    // or unique checks; EndLoad builds the indexes and fails on duplicate unique keys.
    void BeginLoad();
    void LoadAppend(); // runs the insert and new-row events: the edit buffer then holds the defaults
    void LoadPost(std::string_view data);
    // A row packed elsewhere, in a block the row store took over; inOrder:
    // known to sort behind the row stored before it.
    void LoadPostPacked(char *data, bool inOrder);
    // Rows stored from here on may break the current order: it is sorted at the end.
    void LoadOrderBroken();
    void EndLoad();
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
    TRowStore FRows;
    quint32 FNextSeq = 0;
    quint64 FChanges = 0;
    qint64 FAutoIncMax = -1;
    QString FCaption;
    QList<int> FDuplicateKeyFields;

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
    // While loaded rows come in the current order, they go straight into it
    // and the load needs no sort at its end.
    bool FLoadInOrder = false;
    const TRow *FLoadLastRow = nullptr;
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

// Switches a table's index for a scope and puts the old one back, also when it fails.
class TIndexSwitch
{
public:
    TIndexSwitch(TMemTable &table, const QString &index)
        : FTable(table), FName(table.IndexName()), FFields(table.IndexFieldNames())
    {
        FTable.SetIndexName(index);
    }
    ~TIndexSwitch()
    {
        try {
            if (FName.isEmpty())
                FTable.SetIndexFieldNames(FFields);
            else
                FTable.SetIndexName(FName);
        } catch (...) {
            // restoring an index that existed before cannot fail; never throw from here
        }
    }
    TIndexSwitch(const TIndexSwitch &) = delete;
    TIndexSwitch &operator=(const TIndexSwitch &) = delete;

private:
    TMemTable &FTable;
    QString FName, FFields;
};
