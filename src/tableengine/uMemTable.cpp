/*
 * Implements an in-memory table: fields, named and ad hoc indexes, and a cursor that moves within
 * the range FRangeLo..FRangeHi of the current order. In a detail table, that range is the group
 * whose link field equals the master's current value. Edits go through FBuffer in the edit or
 * insert state, and Post encodes the buffer into a row, re-sorts it in the indexes and sets the
 * range again. Grid signals are suppressed while DisableControls is in force. Each move, post or
 * delete is passed to the detail tables through MasterChanged.
 */
#include "tableengine/uMemTable.h"

#include "common/uAnsiCodec.h"
#include "common/uErrors.h"
#include "tableengine/uRowCodec.h"

#include <algorithm>
#include <limits>

const char *const SDuplicateIndexValue = "Duplicate index value. Operation aborted.";

namespace {

// Byte lengths must match before decoding, so two texts of different byte length never count as
// equal.
bool ansiEqualIgnoringCase(const QByteArray &a, const QByteArray &b)
{
    return a.size() == b.size()
        && QString::compare(AnsiToUnicode(a), AnsiToUnicode(b), Qt::CaseInsensitive) == 0;
}

} // namespace

// ------------------------------------------------------------------- TMemTable

TMemTable::TMemTable(const QString &name, QObject *parent) : QObject(parent), FSeqIndex(std::make_unique<TIndex>())
{
    setObjectName(name);
    FCollator.setCaseSensitivity(Qt::CaseSensitive);
    FSeqIndex->Built = true;
}

// Details are unhooked so they do not keep a pointer to this table once it is destroyed.
TMemTable::~TMemTable()
{
    FreeAllRows();
    if (FMaster) {
        auto &d = FMaster->FDetails;
        d.erase(std::remove(d.begin(), d.end(), this), d.end());
    }
    for (TMemTable *detail : FDetails)
        detail->FMaster = nullptr;
}

TField &TMemTable::AddField(const QString &name, TFieldType type, int size)
{
    // The field's index is the count before the push, so Index() matches its place in FFields.
    FFields.push_back(std::make_unique<TField>(*this, FieldCount(), name, type, size));
    return *FFields.back();
}

TField *TMemTable::FindField(const QString &name) const
{
    // When two names match, the first field wins.
    for (const auto &f : FFields)
        if (f->FieldName.compare(name, Qt::CaseInsensitive) == 0)
            return f.get();
    return nullptr;
}

TField &TMemTable::FieldByName(const QString &name) const
{
    if (TField *f = FindField(name))
        return *f;
    throw EVorrelError(QStringLiteral("%1: Field '%2' not found").arg(objectName(), name));
}

// For example, "Name; ;Date" yields two indexes, because empty parts are skipped and names are
// trimmed. An unknown name throws.
QList<int> TMemTable::FieldIndexes(const QString &fieldNames) const
{
    QList<int> result;
    for (const QString &name : fieldNames.split(QLatin1Char(';'), Qt::SkipEmptyParts))
        result.append(FieldByName(name.trimmed()).Index());
    return result;
}

void TMemTable::AddIndex(const QString &name, const QString &fieldNames, bool unique, const QString &descFields)
{
    auto index = std::make_unique<TIndex>();
    index->Name = name;
    index->Fields = FieldIndexes(fieldNames);
    index->Unique = unique;
    // Only index fields after the first can be descending. With fields "A;B;C" and descFields "C",
    // at is 2 and Desc is 4. A field outside the index gives -1 and is ignored.
    for (int f : FieldIndexes(descFields)) {
        const qsizetype at = index->Fields.indexOf(f);
        if (at > 0 && at < 64)
            index->Desc |= quint64(1) << at;
    }
    FIndexes.push_back(std::move(index));
}

TMemTable::TIndex *TMemTable::FindIndex(const QString &name) const
{
    // Ad hoc orders are skipped, so SetIndexName cannot select one made by SetIndexFieldNames.
    for (const auto &i : FIndexes)
        if (!i->AdHoc && i->Name.compare(name, Qt::CaseInsensitive) == 0)
            return i.get();
    return nullptr;
}

bool TMemTable::HasIndex(const QString &name) const
{
    return FindIndex(name) != nullptr;
}

void TMemTable::SetIndexName(const QString &name)
{
    TIndex *index = nullptr;
    if (!name.isEmpty()) {
        index = FindIndex(name);
        if (!index)
            throw EVorrelError(QStringLiteral("%1: Index '%2' not found").arg(objectName(), name));
    }
    if (index == FCurIndex)
        return;
    // A pending edit is settled in the old order, and the current row is captured, so that the
    // cursor can follow the same row in the new order.
    CheckBrowseMode();
    const TRow *current = CurrentRowPtr();
    FCurIndex = index;
    ++FChanges;
    // While the table is closed or loading, only the choice is stored.
    if (Active() && !FLoading) {
        UpdateRange(); // builds what the range needs of the order
        PlaceCursor(current, 0);
        NotifyReset();
    }
}

QString TMemTable::IndexName() const
{
    return FCurIndex && !FCurIndex->AdHoc ? FCurIndex->Name : QString();
}

void TMemTable::SetIndexFieldNames(const QString &fieldNames)
{
    const QList<int> fields = FieldIndexes(fieldNames);
    if (fields.isEmpty()) {
        SetIndexName(QString());
        return;
    }
    TIndex *match = nullptr;
    // A named index with the same fields and no descending field wins over ad hoc ones, because a
    // named match is never replaced. Without a named match, the last matching ad hoc index is
    // used.
    for (const auto &i : FIndexes)
        if (i->Fields == fields && i->Desc == 0 && (!match || match->AdHoc))
            match = i.get();
    // The new ad hoc order stays in FIndexes, so later calls with the same fields reuse it.
    if (!match) {
        auto index = std::make_unique<TIndex>();
        index->Name = fieldNames;
        index->Fields = fields;
        index->AdHoc = true;
        match = index.get();
        FIndexes.push_back(std::move(index));
    }
    if (match == FCurIndex)
        return;
    CheckBrowseMode();
    const TRow *current = CurrentRowPtr();
    FCurIndex = match;
    ++FChanges;
    if (Active() && !FLoading) {
        UpdateRange(); // builds what the range needs of the order
        PlaceCursor(current, 0);
        NotifyReset();
    }
}

QString TMemTable::IndexFieldNames() const
{
    if (!FCurIndex)
        return {};
    QStringList names;
    for (int f : FCurIndex->Fields)
        names.append(Field(f).FieldName);
    return names.join(QLatin1Char(';'));
}

void TMemTable::SetMasterSource(TMemTable *master, const QString &masterField)
{
    if (FMaster) {
        auto &d = FMaster->FDetails;
        d.erase(std::remove(d.begin(), d.end(), this), d.end());
    }
    FMaster = master;
    FMasterField = master ? master->FieldByName(masterField).Index() : -1;
    if (master)
        master->FDetails.push_back(this);
    // force refreshes the range even when the link value seems unchanged.
    if (Active())
        MasterChanged(true);
}

void TMemTable::Open()
{
    if (Active())
        return;
    FState = TDataSetState::dsBrowse;
    // The buffer gets one slot per field.
    FBuffer.assign(FFields.size(), TValue());
    UpdateRange(); // builds what the range needs of the order
    SetCursor(0);
    NotifyReset();
    emit StateChanged();
}

void TMemTable::Close()
{
    if (!Active())
        return;
    FState = TDataSetState::dsInactive;
    FRangeLo = FRangeHi = 0;
    FRecNo = -1;
    NotifyReset();
    emit StateChanged();
}

// ---------------------------------------------------------------- values

TCell TMemTable::Cell(const TRow *row, int field) const
{
    const char *p = row->Data;
    for (int i = 0; i < field; ++i)
        p = SkipValue(p, FFields[size_t(i)]->DataType);
    return CellAt(p, FFields[size_t(field)]->DataType);
}

int TMemTable::LinkField() const
{
    // A detail is linked through the first field of its current order. Without a master or an
    // order, it is -1 and the range covers every row.
    return FMaster && FCurIndex && !FCurIndex->Fields.isEmpty() ? FCurIndex->Fields.first() : -1;
}

TValue TMemTable::LinkValue() const
{
    // An inactive master gives a null key, so the detail shows only rows whose link is null.
    if (!FMaster || !FMaster->Active())
        return {};
    return FMaster->Field(FMasterField).Value();
}

void TMemTable::UpdateRange()
{
    TIndex &index = OrderIndex();
    const int link = LinkField();
    if (link < 0) {
        BuildIndex(index);
        FRangeLo = 0;
        FRangeHi = index.Rows.Size();
        return;
    }
    const TValue key = LinkValue();
    // The key is remembered so that MasterChanged can skip refreshes when the master's value did
    // not change.
    FLastLink = key;
    FLinkKnown = true;
    const TCell keyCell = CellOfValue(key);
    BuildGroup(index, keyCell);
    const TFieldType type = FFields[size_t(link)]->DataType;
    // lo is the first row whose link is at least the key, and hi is the first whose link exceeds
    // it. With links 1,1,2,2,2,3 and key 2, lo is 2 and hi is 5, giving 3 records.
    FRangeLo = index.Rows.PartitionPoint([&](const TRow *r) { return CompareCells(Cell(r, link), keyCell, type) < 0; });
    FRangeHi = index.Rows.PartitionPoint([&](const TRow *r) { return CompareCells(Cell(r, link), keyCell, type) <= 0; });
}

// Same bounds as UpdateRange, for any link value, without moving this table's range or cursor.
int TMemTable::DetailCount(const TValue &linkValue) const
{
    const int link = LinkField();
    if (!Active() || link < 0)
        return 0;
    TIndex &index = OrderIndex();
    const TCell keyCell = CellOfValue(linkValue);
    BuildGroup(index, keyCell);
    const TFieldType type = FFields[size_t(link)]->DataType;
    const qsizetype lo = index.Rows.PartitionPoint([&](const TRow *r) { return CompareCells(Cell(r, link), keyCell, type) < 0; });
    const qsizetype hi = index.Rows.PartitionPoint([&](const TRow *r) { return CompareCells(Cell(r, link), keyCell, type) <= 0; });
    return int(hi - lo);
}

int TMemTable::RecordCount() const
{
    return Active() ? int(FRangeHi - FRangeLo) : 0;
}

const TRow *TMemTable::CurrentRowPtr() const
{
    if (FRecNo < 0 || FRecNo >= RecordCount())
        return nullptr;
    return OrderIndex().Rows.At(FRangeLo + FRecNo);
}

// Example: with 5 records, recNo 9 becomes 4. With no records, FRecNo is -1 and both BOF and EOF
// hold.
void TMemTable::SetCursor(int recNo)
{
    const int count = RecordCount();
    FRecNo = count == 0 ? -1 : std::clamp(recNo, 0, count - 1);
    FBof = FEof = count == 0;
}

void TMemTable::PlaceCursor(const TRow *preferred, int fallbackRecNo)
{
    if (preferred) {
        const qsizetype pos = PositionOf(preferred);
        // A row outside the range, such as one whose link changed, falls back to the given record
        // number.
        if (pos >= FRangeLo && pos < FRangeHi) {
            SetCursor(int(pos - FRangeLo));
            return;
        }
    }
    SetCursor(fallbackRecNo);
}

TValue TMemTable::DecodeValue(const TRow *row, int field) const
{
    return ValueOfCell(Cell(row, field), FFields[size_t(field)]->DataType);
}

QByteArray TMemTable::CurrentRowData() const
{
    const TRow *row = CurrentRowPtr();
    if (!row)
        return {};
    // The end of the row is found by skipping every value in field order, the same layout that
    // EncodeBuffer writes.
    const char *end = row->Data;
    for (int f = 0; f < FieldCount(); ++f)
        end = SkipValue(end, FFields[size_t(f)]->DataType);
    return QByteArray(row->Data, end - row->Data);
}

TValue TMemTable::RowValue(int row, int field) const
{
    if (row < 0 || row >= RecordCount())
        return {};
    return DecodeValue(OrderIndex().Rows.At(FRangeLo + row), field);
}

// ------------------------------------------------------------------- rows

TRow *TMemTable::NewRow(std::string_view data, bool arena)
{
    TRow *row = FRows.New(data, arena);
    // Seq grows on each new row and breaks ties in every order. Noting auto-increment values keeps
    // later IDs above any that were loaded or typed.
    row->Seq = FNextSeq++;
    ++FChanges;
    NoteAutoInc(row);
    return row;
}

void TMemTable::NoteAutoInc(const TRow *row)
{
    for (int f = 0; f < FieldCount(); ++f) {
        if (FFields[size_t(f)]->DataType == TFieldType::ftAutoInc) {
            const TCell c = Cell(row, f);
            if (!c.Null && c.Number > FAutoIncMax)
                FAutoIncMax = c.Number;
        }
    }
}

void TMemTable::FreeRow(TRow *row)
{
    FRows.Free(row);
    ++FChanges;
}

void TMemTable::FreeAllRows()
{
    FRows.Clear();
    ++FChanges;
}

std::string TMemTable::EncodeBuffer() const
{
    TRowBuilder b;
    for (int f = 0; f < FieldCount(); ++f)
        b.AddValue(*FFields[size_t(f)], FBuffer[size_t(f)]);
    return std::string(b.Data());
}

void TMemTable::RequireEditing() const
{
    if (FState != TDataSetState::dsEdit && FState != TDataSetState::dsInsert)
        throw EVorrelError(QStringLiteral("%1: Dataset not in edit or insert mode").arg(objectName()));
}

// ----------------------------------------------------------------- navigation

void TMemTable::SetCurrentRow(int row)
{
    CheckBrowseMode();
    const TRow *before = CurrentRowPtr();
    SetCursor(row);
    FBof = FEof = RecordCount() == 0;
    // Signals and detail refreshes happen only when the current row actually changed.
    if (CurrentRowPtr() != before) {
        if (FDisableCount == 0)
            emit CursorMoved(FRecNo);
        NotifyDetails();
    }
}

void TMemTable::MoveToRow(int row)
{
    // The target row is taken before CheckBrowseMode, because posting a pending edit can re-sort
    // rows. The target is then found again at its new position.
    const TRow *target = row >= 0 && row < RecordCount() ? OrderIndex().Rows.At(FRangeLo + row) : nullptr;
    CheckBrowseMode();
    if (target) {
        const qsizetype pos = PositionOf(target);
        if (pos >= FRangeLo && pos < FRangeHi)
            row = int(pos - FRangeLo);
    }
    SetCurrentRow(row);
}

void TMemTable::First()
{
    SetCurrentRow(0);
    FBof = true;
}

void TMemTable::Last()
{
    SetCurrentRow(RecordCount() - 1);
    FEof = true;
}

void TMemTable::Next()
{
    CheckBrowseMode();
    if (FRecNo + 1 >= RecordCount()) {
        FEof = true;
        return;
    }
    SetCurrentRow(FRecNo + 1);
}

void TMemTable::Prior()
{
    CheckBrowseMode();
    if (FRecNo <= 0) {
        FBof = true;
        return;
    }
    SetCurrentRow(FRecNo - 1);
}

// ------------------------------------------------------------------ editing

void TMemTable::CheckBrowseMode()
{
    // A detail's edit is posted before its master moves: refused afterwards,
    // it would stay open on the rows of a master no longer current.
    for (TMemTable *detail : FDetails)
        detail->CheckBrowseMode();
    // An edit with no changes is cancelled rather than posted, so an untouched insert never
    // creates a row.
    if (FState == TDataSetState::dsEdit || FState == TDataSetState::dsInsert) {
        if (FBufferModified)
            Post();
        else
            Cancel();
    }
}

void TMemTable::BeginInsertAppend(bool append)
{
    if (!Active())
        throw EVorrelError(QStringLiteral("%1: Cannot perform this operation on a closed dataset").arg(objectName()));
    CheckBrowseMode();
    bool autoInc = false;
    for (int f = 0; f < FieldCount(); ++f)
        autoInc = autoInc || FFields[size_t(f)]->DataType == TFieldType::ftAutoInc;
    // The next value would wrap and repeat an ID that rows already hold.
    if (autoInc && !FLoading && FAutoIncMax >= std::numeric_limits<int>::max())
        throw EVorrelError(QStringLiteral("%1: no row can be added, the IDs have reached their highest value (%2)")
                               .arg(Caption())
                               .arg(std::numeric_limits<int>::max()));
    if (BeforeInsert)
        BeforeInsert(*this);
    FBuffer.assign(FFields.size(), TValue());
    // Each auto-increment field gets FAutoIncMax + 1. The link field is preset to the master's
    // value, so the new row lands in the detail's range.
    for (int f = 0; f < FieldCount(); ++f)
        if (FFields[size_t(f)]->DataType == TFieldType::ftAutoInc)
            FBuffer[size_t(f)] = int(FAutoIncMax + 1);
    const int link = LinkField();
    if (link >= 0)
        FBuffer[size_t(link)] = LinkValue();
    // The pending row goes after the last record when appending or when there is no current row.
    // Otherwise it goes in front of the current row.
    FInsertRow = append || FRecNo < 0 ? RecordCount() : FRecNo;
    FState = TDataSetState::dsInsert;
    try {
        if (OnNewRecord && (!FLoading || NewRecordOnLoad))
            OnNewRecord(*this);
    } catch (...) {
        FState = TDataSetState::dsBrowse;
        FInsertRow = -1;
        throw;
    }
    // This is cleared after OnNewRecord, so defaults set by the handler alone do not make
    // CheckBrowseMode post the insert.
    FBufferModified = false;
    if (!FLoading) {
        if (FDisableCount == 0)
            emit RowInserted(FInsertRow);
        emit StateChanged();
        NotifyDetails();
    }
}

void TMemTable::Append()
{
    BeginInsertAppend(true);
}

void TMemTable::Insert()
{
    BeginInsertAppend(false);
}

void TMemTable::Edit()
{
    if (FState == TDataSetState::dsEdit || FState == TDataSetState::dsInsert)
        return;
    if (!Active())
        throw EVorrelError(QStringLiteral("%1: Cannot perform this operation on a closed dataset").arg(objectName()));
    const TRow *row = CurrentRowPtr();
    // With no current row, Edit starts an append.
    if (!row) {
        Append();
        return;
    }
    for (int f = 0; f < FieldCount(); ++f)
        FBuffer[size_t(f)] = DecodeValue(row, f);
    FState = TDataSetState::dsEdit;
    FBufferModified = false;
    emit StateChanged();
}

void TMemTable::Post()
{
    if (FState != TDataSetState::dsEdit && FState != TDataSetState::dsInsert)
        return;
    if (BeforePost)
        BeforePost(*this);
    const std::string data = EncodeBuffer();
    TRow *row;
    if (FState == TDataSetState::dsInsert) {
        // Uniqueness is checked before NewRow, so a refused insert allocates nothing.
        CheckUnique(data, nullptr);
        row = NewRow(data);
        IndexInsert(row);
    } else {
        row = const_cast<TRow *>(CurrentRowPtr());
        CheckUnique(data, row);
        // The row leaves the indexes before its data changes, because they locate it by its old
        // contents. It is then inserted again under the new ones.
        IndexRemove(row);
        FRows.Replace(row, data);
        ++FChanges;
        IndexInsert(row);
        NoteAutoInc(row);
    }
    const int from = FState == TDataSetState::dsInsert ? FInsertRow : FRecNo;
    FState = TDataSetState::dsBrowse;
    FInsertRow = -1;
    FBufferModified = false;
    UpdateRange();
    PlaceCursor(row, from);
    if (FDisableCount == 0) {
        const qsizetype pos = PositionOf(row);
        // A post that changes the link value takes the row out of this detail's range. Grids then
        // see a removal; otherwise they see a move and a change.
        if (pos < FRangeLo || pos >= FRangeHi) {
            emit RowRemoved(from); // posted out of the master's range
        } else {
            const int to = int(pos - FRangeLo);
            if (to != from)
                emit RowMoved(from, to);
            emit RowChanged(to);
        }
        emit CursorMoved(FRecNo);
    }
    emit StateChanged();
    NotifyDetails();
    if (AfterPost)
        AfterPost(*this);
}

void TMemTable::Cancel()
{
    if (FState != TDataSetState::dsEdit && FState != TDataSetState::dsInsert)
        return;
    const bool inserting = FState == TDataSetState::dsInsert;
    const int insertRow = FInsertRow;
    FState = TDataSetState::dsBrowse;
    FInsertRow = -1;
    FBufferModified = false;
    if (FDisableCount == 0) {
        // Cancelling an insert removes the pending row the grids were shown. Cancelling an edit
        // redraws the stored row.
        if (inserting)
            emit RowRemoved(insertRow);
        else
            emit RowChanged(FRecNo);
        emit CursorMoved(FRecNo);
    }
    emit StateChanged();
    // Details are refreshed only after an insert, since BeginInsertAppend had refreshed them for
    // the pending row.
    if (inserting)
        NotifyDetails();
}

void TMemTable::Delete()
{
    // Deleting during an insert only drops the pending row.
    if (FState == TDataSetState::dsInsert) {
        Cancel();
        return;
    }
    if (FState == TDataSetState::dsEdit)
        Cancel();
    if (!CurrentRowPtr())
        throw EVorrelError(QStringLiteral("%1: Cannot perform this operation on an empty dataset").arg(objectName()));
    if (BeforeDelete)
        BeforeDelete(*this);
    // The before-delete handler may have moved the cursor through the details only;
    // the row to delete is still the current one.
    TRow *row = const_cast<TRow *>(CurrentRowPtr());
    if (!row)
        return;
    const int at = FRecNo;
    IndexRemove(row);
    FreeRow(row);
    UpdateRange();
    // The cursor keeps its record number, clamped. Deleting record 4 of 5 leaves 4 records, so the
    // cursor moves to 3.
    SetCursor(at);
    FBof = FEof = RecordCount() == 0;
    if (FDisableCount == 0) {
        emit RowRemoved(at);
        emit CursorMoved(FRecNo);
    }
    NotifyDetails();
    if (AfterDelete)
        AfterDelete(*this);
}

bool TMemTable::Locate(const QString &fieldNames, const QList<TValue> &values, bool caseInsensitive)
{
    CheckBrowseMode();
    const QList<int> fields = FieldIndexes(fieldNames);
    if (fields.size() != values.size())
        return false;
    const TIndex &index = OrderIndex();
    // This is a linear scan of the range. Only text-to-text pairs are compared case-insensitively;
    // other values use ==, so a null matches only a null.
    for (qsizetype r = FRangeLo; r < FRangeHi; ++r) {
        const TRow *row = index.Rows.At(r);
        bool all = true;
        for (qsizetype k = 0; k < fields.size() && all; ++k) {
            const TValue v = DecodeValue(row, fields[k]);
            const TValue &want = values[k];
            const QByteArray *a = std::get_if<QByteArray>(&v);
            const QByteArray *b = std::get_if<QByteArray>(&want);
            if (a && b && caseInsensitive)
                all = ansiEqualIgnoringCase(*a, *b);
            else
                all = v == want;
        }
        if (all) {
            SetCurrentRow(int(r - FRangeLo));
            return true;
        }
    }
    return false;
}

void TMemTable::EmptyTable()
{
    if (FState == TDataSetState::dsEdit || FState == TDataSetState::dsInsert)
        Cancel();
    FreeAllRows();
    // Seq numbering restarts. FAutoIncMax is left as it was, so new IDs continue above those of
    // the emptied rows.
    FNextSeq = 0;
    FSeqIndex->Rows.Clear();
    FSeqIndex->Built = true;
    for (auto &i : FIndexes) {
        i->Rows.Clear();
        i->Built = true;
        i->Partial = false;
        i->Groups.clear();
    }
    FRangeLo = FRangeHi = 0;
    SetCursor(0);
    NotifyReset();
    NotifyDetails();
}

void TMemTable::DisableControls()
{
    ++FDisableCount;
}

void TMemTable::EnableControls()
{
    // Calls nest. Only the last EnableControls resets the grids after the signals they missed, and
    // extra calls at zero are ignored.
    if (FDisableCount > 0 && --FDisableCount == 0) {
        NotifyReset();
        emit StateChanged();
    }
}

// ------------------------------------------------------------ notification

void TMemTable::NotifyReset()
{
    if (FDisableCount == 0)
        emit DataReset();
}

void TMemTable::NotifyDetails()
{
    for (TMemTable *detail : FDetails)
        detail->MasterChanged();
}

void TMemTable::MasterChanged(bool force)
{
    if (!Active() || FLoading)
        return;
    // A master post that keeps its key leaves the detail where it was.
    if (!force && FLinkKnown && LinkValue() == FLastLink)
        return;
    // A pending detail edit is settled before its range changes. The cursor then goes to the first
    // row of the new group, and the change passes on to this table's own details.
    CheckBrowseMode();
    UpdateRange();
    SetCursor(0);
    NotifyReset();
    NotifyDetails();
}
