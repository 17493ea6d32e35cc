/*
 * TRowWriter is one load session over a TMemTable. Its constructor calls BeginLoad, rows are then
 * built field by field (BeginRow, the Add calls, PostRow) or posted already packed, and Finish or
 * the destructor calls EndLoad. During a load the indexes are marked unbuilt. When the table
 * starts empty and its current index has fields, rows arriving in key order go straight into that
 * index, and the first row out of order falls back to a full rebuild. EndLoad builds the indexes
 * and scans each unique one for equal neighbours. It throws only after the table is back in browse
 * mode, with the first duplicate's load position recorded.
 */
#include "tableengine/uBulkLoad.h"

#include "common/uErrors.h"
#include "tableengine/uMemTable.h"

#include <algorithm>
#include <cstring>

// ---------------------------------------------------------------- TRowWriter

TRowWriter::TRowWriter(TMemTable &table) : FTable(table)
{
    FTable.BeginLoad();
}

TRowWriter::~TRowWriter()
{
    // After Finish, EndLoad has already run. Otherwise the load is ended here, and any error is
    // swallowed, since a throw during unwinding would end the program.
    if (FFinished)
        return;
    try {
        FTable.EndLoad();
    } catch (...) {
        // the error that stopped the load is the one the caller reports
    }
}

void TRowWriter::BeginRow(bool defaults)
{
    // Defaults are needed when asked for, when BeforeInsert is set, or when OnNewRecord is set and
    // NewRecordOnLoad holds. LoadAppend then starts an insert that fills FBuffer, which AddDefault
    // reads.
    FDefaults = defaults || FTable.BeforeInsert || (FTable.OnNewRecord && FTable.NewRecordOnLoad);
    if (FDefaults)
        FTable.LoadAppend();
    FRow.Clear();
    // FField counts the values added; each Add call advances it by one, and PostRow asserts that
    // it equals FieldCount.
    FField = 0;
}

void TRowWriter::AddNull()
{
    FRow.AddNull();
    ++FField;
}

void TRowWriter::AddText(const char *text, qsizetype length)
{
    const int size = FTable.Field(FField).Size;
    // For example, with Size 10 and length 25 only 10 bytes are stored, while a Size of 0 keeps
    // the whole text.
    FRow.AddString(text, size > 0 ? std::min<qsizetype>(length, size) : length);
    ++FField;
}

void TRowWriter::EndText(const char *end)
{
    const int size = FTable.Field(FField).Size;
    FRow.EndShortString(end, size > 0 ? size : 253);
    ++FField;
}

void TRowWriter::AddInteger(qint32 value)
{
    FRow.AddInteger(value);
    ++FField;
}

void TRowWriter::AddDate(qint32 julianDay)
{
    FRow.AddDate(julianDay);
    ++FField;
}

void TRowWriter::AddDateTime(qint32 julianDay, qint32 msecs)
{
    FRow.AddDateTime(julianDay, msecs);
    ++FField;
}

void TRowWriter::AddValue(const TValue &value)
{
    FRow.AddValue(FTable.Field(FField), value);
    ++FField;
}

void TRowWriter::AddDefault()
{
    Q_ASSERT(FDefaults);
    // The value comes from the buffer the insert prepared in BeginRow, at this field's position.
    AddValue(FTable.FBuffer[size_t(FField)]);
}

void TRowWriter::PostRow()
{
    Q_ASSERT(FField == FTable.FieldCount());
    // LoadPost ends in-order loading, so any row posted field by field leads to a full index build
    // at EndLoad.
    FTable.LoadPost(FRow.Data());
}

void TRowWriter::Finish()
{
    FFinished = true;
    FTable.EndLoad();
}

qint64 TRowWriter::DuplicateRow() const
{
    return FTable.FDuplicateLoadRow;
}

void TRowWriter::Adopt(char *block)
{
    FTable.FRows.Adopt(block);
}

void TRowWriter::PostPacked(char *data, bool inOrder)
{
    FTable.LoadPostPacked(data, inOrder);
}

void TRowWriter::OrderBroken()
{
    FTable.LoadOrderBroken();
}

bool TRowWriter::TakesRowsInOrder() const
{
    return FTable.FLoadInOrder;
}

bool TRowWriter::RowsInOrder(const std::vector<const char *> &rows, const QCollator &collator) const
{
    return FTable.PackedInOrder(rows, collator);
}

void TRowWriter::RaiseAutoInc(qint64 value)
{
    // The counter only grows: a lower value leaves it as it is.
    FTable.FAutoIncMax = std::max(FTable.FAutoIncMax, value);
}

bool TRowWriter::ChecksUniqueKeys() const
{
    return std::any_of(FTable.FIndexes.begin(), FTable.FIndexes.end(), [](const auto &i) { return i->Unique; });
}

QCollator TRowWriter::CollatorCopy() const
{
    // Only the locale and case sensitivity are carried into the new collator.
    QCollator collator(FTable.FCollator.locale());
    collator.setCaseSensitivity(FTable.FCollator.caseSensitivity());
    return collator;
}

// ------------------------------------------------------------ the table's side

void TMemTable::BeginLoad()
{
    if (!Active())
        Open();
    CheckBrowseMode();
    FLoading = true;
    // The starting sequence lets EndLoad report a duplicate as an offset: if FNextSeq is 100 here
    // and the duplicate's Seq is 104, the result is 4, the fifth row loaded.
    FLoadFirstSeq = FNextSeq;
    FDuplicateLoadRow = -1;
    ResetAutoInc();
    FSeqIndex->Built = false;
    for (auto &i : FIndexes) {
        i->Built = false;
        i->Partial = false;
        i->Groups.clear();
    }
    // Rows can only go straight into the index when the table starts empty and the current index
    // sorts on at least one field.
    FLoadInOrder = FCurIndex && !FCurIndex->Fields.isEmpty() && TotalRowCount() == 0;
    FLoadLastRow = nullptr;
    if (FLoadInOrder)
        FCurIndex->Rows.Clear();
}

void TMemTable::LoadAppend()
{
    BeginInsertAppend(true);
}

void TMemTable::LoadPost(std::string_view data)
{
    LoadOrderBroken();
    NewRow(data, true);
    FState = TDataSetState::dsBrowse;
    FInsertRow = -1;
    FBufferModified = false;
}

void TMemTable::LoadPostPacked(char *data, bool inOrder)
{
    TRow *row = FRows.NewIn(data);
    row->Seq = FNextSeq++;
    ++FChanges;
    if (!FLoadInOrder)
        return;
    // With inOrder the caller vouches for the order; otherwise the row is compared with the last
    // one. Equal keys still count as in order, and only a greater previous key breaks it.
    if (!inOrder && FLoadLastRow && CompareKeys(FLoadLastRow, row, *FCurIndex) > 0) {
        LoadOrderBroken();
        return;
    }
    FCurIndex->Rows.Append(row);
    FLoadLastRow = row;
}

void TMemTable::LoadOrderBroken()
{
    if (!FLoadInOrder)
        return;
    FLoadInOrder = false;
    FLoadLastRow = nullptr;
    // Rows appended to the index so far are dropped; EndLoad builds the index from every row.
    FCurIndex->Rows.Clear();
}

void TMemTable::EndLoad()
{
    FLoading = false;
    if (FLoadInOrder) { // the rows came in order and are in it already
        FCurIndex->Rows.FinishAppend();
        FCurIndex->Built = true;
        FLoadInOrder = false;
        FLoadLastRow = nullptr;
    }
    if (FState != TDataSetState::dsBrowse && Active())
        FState = TDataSetState::dsBrowse;
    FInsertRow = -1;
    // Built in full even when a unique key fails, so that the table stays usable.
    BuildIndex(OrderIndex());
    bool duplicate = false;
    for (auto &i : FIndexes) {
        if (!i->Unique)
            continue;
        BuildIndex(*i);
        const TRow *previous = nullptr;
        // Only the first duplicate found is recorded, but every unique index is still built in
        // full.
        i->Rows.ForEach(0, i->Rows.Size(), [&](const TRow *row) {
            // equal keys keep their load order: the later row is the second one
            if (!duplicate && previous && CompareKeys(previous, row, *i) == 0) {
                duplicate = true;
                FDuplicateLoadRow = qint64(row->Seq) - qint64(FLoadFirstSeq);
            }
            previous = row;
        });
    }
    UpdateRange();
    SetCursor(0);
    NotifyReset();
    emit StateChanged();
    NotifyDetails();
    // The throw comes after the cursor is set and the views are notified, so the loaded rows stay
    // in place and can be seen.
    if (duplicate)
        throw EVorrelError(QString::fromLatin1(SDuplicateIndexValue));
}

void TMemTable::LoadFromDataSet(TMemTable &source)
{
    source.CheckBrowseMode();
    if (Active())
        Close();
    // The target loses its rows, indexes and fields, and its fields are made again from the
    // source's.
    EmptyTable();
    FIndexes.clear();
    FCurIndex = nullptr;
    FFields.clear();
    for (int f = 0; f < source.FieldCount(); ++f) {
        const TField &from = source.Field(f);
        TField &to = AddField(from.FieldName, from.DataType, from.Size);
        to.DisplayLabel = from.DisplayLabel;
        to.DisplayWidth = from.DisplayWidth;
        to.Visible = from.Visible;
    }
    Open();
    // Only the rows in the source's current range are copied, in the source's current order.
    source.OrderIndex().Rows.ForEach(source.FRangeLo, source.FRangeHi, [&](const TRow *from) {
        // Both tables share the field layout, so the packed row copies as it stands.
        const char *end = from->Data;
        // SkipValue walks past each field in turn to find where the packed row ends.
        for (int f = 0; f < source.FieldCount(); ++f)
            end = SkipValue(end, source.Field(f).DataType);
        IndexInsert(NewRow(std::string(from->Data, size_t(end - from->Data))));
    });
    UpdateRange();
    SetCursor(0);
    NotifyReset();
}
