/*
 * Presents a TMemTable to Qt views as a flat table model. Columns are either shown fields or
 * calculated columns. Rows are the table's rows, plus the pending row at the insert position while
 * an insert is under way. Single-row inserts, removals and moves in the table become the matching
 * begin/end calls. Meanwhile FPending lets views that call back between a begin and its end be
 * answered in their old row numbering, and anything out of range falls back to a full reset.
 * Writes go through MoveTo and setData, which move the table's cursor and set the field from its
 * display text; table errors are caught by Guard and handed to OnError.
 */
#include "shell/uDataSource.h"

#include "common/uErrors.h"
#include "tableengine/uMemTable.h"

#include <QColor>
#include <QFont>

TDataSource::TDataSource(TMemTable &table, QObject *parent) : QAbstractTableModel(parent), FTable(table)
{
    // Only visible fields become columns at first; ShowFields and AddCalculatedColumn change this
    // later.
    for (int f = 0; f < table.FieldCount(); ++f)
        if (table.Field(f).Visible)
            FColumns.append(f);
    // The row being inserted has no table row yet, so it is added on top of RecordCount.
    FRowCount = table.RecordCount() + (table.State() == TDataSetState::dsInsert ? 1 : 0);
    connect(&table, &TMemTable::DataReset, this, &TDataSource::TableReset);
    connect(&table, &TMemTable::RowInserted, this, &TDataSource::TableRowInserted);
    connect(&table, &TMemTable::RowRemoved, this, &TDataSource::TableRowRemoved);
    connect(&table, &TMemTable::RowMoved, this, &TDataSource::TableRowMoved);
    connect(&table, &TMemTable::RowChanged, this, &TDataSource::TableRowChanged);
    connect(&table, &TMemTable::CursorMoved, this, [this] { emit CurrentChanged(CurrentModelRow()); });
    // A state change (edit begun, posted or cancelled) repaints the current row, because its cells
    // read the live field values while it is edited and the stored row otherwise.
    connect(&table, &TMemTable::StateChanged, this, [this] { TableRowChanged(CurrentModelRow()); });
}

void TDataSource::TableReset()
{
    beginResetModel();
    FRowCount = FTable.RecordCount() + (FTable.State() == TDataSetState::dsInsert ? 1 : 0);
    endResetModel();
    emit CurrentChanged(CurrentModelRow());
}

void TDataSource::TableRowInserted(int row)
{
    // A row beyond the end the views know cannot be followed as one insert. Example: with
    // FRowCount 4, row 4 appends, while row 5 resets the whole model.
    if (row < 0 || row > FRowCount)
        return TableReset();
    // FPending is set only around beginInsertRows, while views may still call data() in the old
    // numbering; it is cleared before the count changes.
    FPending = {TPendingChange::Inserted, row, row};
    beginInsertRows({}, row, row);
    FPending = {};
    ++FRowCount;
    endInsertRows();
    emit CurrentChanged(CurrentModelRow());
}

void TDataSource::TableRowRemoved(int row)
{
    if (row < 0 || row >= FRowCount)
        return TableReset();
    FPending = {TPendingChange::Removed, row, row};
    beginRemoveRows({}, row, row);
    FPending = {};
    --FRowCount;
    endRemoveRows();
    emit CurrentChanged(CurrentModelRow());
}

void TDataSource::TableRowMoved(int from, int to)
{
    if (from < 0 || to < 0 || from >= FRowCount || to >= FRowCount)
        return TableReset();
    // Example: a move from 2 to 5 passes destination 6, and a move from 5 to 2 passes 2.
    FPending = {TPendingChange::Moved, from, to};
    // Qt names the row the moved one goes before, counted before the move.
    const bool moved = beginMoveRows({}, from, from, {}, to > from ? to + 1 : to);
    FPending = {};
    // With from equal to to, the destination equals the source, so beginMoveRows returns false,
    // and no end call may follow it.
    if (moved)
        endMoveRows();
    emit CurrentChanged(CurrentModelRow());
}

void TDataSource::TableRowChanged(int row)
{
    if (row >= 0 && row < FRowCount)
        emit dataChanged(index(row, 0), index(row, columnCount() - 1));
}

int TDataSource::ViewRowToModelRow(int viewRow) const
{
    // Maps a row number in the views' old counting to the table's current one. Example of a
    // removal at 3: rows 0-2 stay, 3 is gone (-1) and 4 becomes 3. Example of a move from 1 to 4:
    // view row 1 is now 4, rows 2-4 become 1-3, and the rest stay.
    const int from = FPending.From, to = FPending.To;
    switch (FPending.Kind) {
    case TPendingChange::Inserted:
        return viewRow < from ? viewRow : viewRow + 1;
    case TPendingChange::Removed:
        return viewRow < from ? viewRow : (viewRow == from ? -1 : viewRow - 1);
    case TPendingChange::Moved:
        if (viewRow == from)
            return to;
        if (from < to && viewRow > from && viewRow <= to)
            return viewRow - 1;
        if (to < from && viewRow >= to && viewRow < from)
            return viewRow + 1;
        return viewRow;
    case TPendingChange::None:
        break;
    }
    return viewRow;
}

int TDataSource::CurrentModelRow() const
{
    // During an insert the current model row is the pending row at the insert position, not the
    // table's cursor.
    if (FTable.State() == TDataSetState::dsInsert)
        return FTable.InsertRow();
    return FTable.CurrentRow();
}

int TDataSource::TableRow(int modelRow) const
{
    // Model rows from the insert position on are one past their table rows, and the pending row
    // itself has no table row. Example with InsertRow 2: model 1 maps to 1, 2 maps to -1 and 3
    // maps to 2.
    if (FTable.State() == TDataSetState::dsInsert && modelRow >= FTable.InsertRow())
        return modelRow == FTable.InsertRow() ? -1 : modelRow - 1;
    return modelRow;
}

bool TDataSource::IsEditedRow(int modelRow) const
{
    switch (FTable.State()) {
    case TDataSetState::dsInsert:
        return modelRow == FTable.InsertRow();
    case TDataSetState::dsEdit:
        return modelRow == FTable.CurrentRow();
    default:
        return false;
    }
}

bool TDataSource::Guard(const std::function<void()> &work) const
{
    // EVorrelAbort is dropped silently, and any other EVorrelError is passed to OnError when one
    // is set; both return false. Exceptions of other types propagate.
    try {
        work();
        return true;
    } catch (const EVorrelAbort &) {
        // the user has been asked and said no
    } catch (const EVorrelError &e) {
        if (OnError)
            OnError(e.message());
    }
    return false;
}

bool TDataSource::MoveTo(int viewRow)
{
    // Views move their current row while a removal is under way, counting
    // the old way; the row they mean is found in the table as it is now.
    const int modelRow = ViewRowToModelRow(viewRow);
    // A row the views know but the table has removed (-1), or the row that is already current,
    // needs no move and counts as success.
    if (modelRow < 0 || modelRow == CurrentModelRow())
        return true;
    // Leaving the edited row posts it, or drops it when nothing was typed; the
    // row moved to is found again wherever the post put the rows.
    return Guard([&] { FTable.MoveToRow(TableRow(modelRow)); });
}

int TDataSource::rowCount(const QModelIndex &parent) const
{
    // The count the views were last told of; the table may be ahead of it while
    // its notifications are suspended.
    return parent.isValid() ? 0 : FRowCount;
}

int TDataSource::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(FColumns.size());
}

QString TDataSource::ColumnTitle(int column) const
{
    // FColumns.value gives -1 past the end, and a calculated column c is stored as -2 - c.
    // Example: at -3 gives calculated index 1, while -1 gives calculated -1 and so an empty title.
    const int at = FColumns.value(column, -1);
    if (at >= 0)
        return FTable.Field(at).Label();
    const int calculated = -2 - at;
    return calculated >= 0 && size_t(calculated) < FCalculated.size() ? FCalculated[size_t(calculated)].Title : QString();
}

int TDataSource::ColumnWidth(int column) const
{
    const int at = FColumns.value(column, -1);
    if (at >= 0)
        return FTable.Field(at).DisplayWidth;
    const int calculated = -2 - at;
    return calculated >= 0 && size_t(calculated) < FCalculated.size() ? FCalculated[size_t(calculated)].Width : 0;
}

void TDataSource::ShowFields(const QList<int> &fields)
{
    // The calculated columns are dropped as well, since their stored indexes live among FColumns.
    beginResetModel();
    FColumns = fields;
    FCalculated.clear();
    endResetModel();
}

void TDataSource::AddCalculatedColumn(int column, const QString &title, int width, int sourceField,
                                      std::function<QString(const TValue &value)> text)
{
    // An out-of-range place is clamped, so a large column number appends. The new column's stored
    // entry uses the count of calculated columns before push_back.
    column = std::clamp(column, 0, int(FColumns.size()));
    beginInsertColumns({}, column, column);
    FColumns.insert(column, -2 - int(FCalculated.size()));
    FCalculated.push_back({title, width, sourceField, std::move(text)});
    endInsertColumns();
}

void TDataSource::RefreshCalculatedColumns()
{
    // An empty model has no row range to signal; only entries below -1, the calculated columns,
    // are refreshed.
    if (FRowCount == 0)
        return;
    for (int c = 0; c < FColumns.size(); ++c)
        if (FColumns[c] < -1)
            emit dataChanged(index(0, c), index(FRowCount - 1, c), {Qt::DisplayRole});
}

TValue TDataSource::ValueOf(int modelRow, int field) const
{
    // The edited row reads the field's live value, so values that are typed but not yet posted are
    // seen.
    if (IsEditedRow(modelRow))
        return FTable.Field(field).Value();
    const int row = TableRow(modelRow);
    if (row < 0 || row >= FTable.RecordCount())
        return {};
    return FTable.RowValue(row, field);
}

QVariant TDataSource::MarkData(int modelRow, int column, int role) const
{
    // A mark needs MarkOf, a mark field, and a row that still exists in the current numbering.
    if (!MarkOf || MarkField < 0 || modelRow < 0)
        return {};
    const TValue value = ValueOf(modelRow, MarkField);
    if (IsNullValue(value))
        return {};
    const QString tip = MarkOf(value);
    if (tip.isEmpty())
        return {};
    switch (role) {
    case Qt::ToolTipRole:
        return tip;
    case Qt::BackgroundRole:
        return QColor(255, 222, 222);
    case Qt::ForegroundRole:
        return QColor(140, 0, 0);
    case Qt::FontRole:
        if (FColumns[column] == MarkField) {
            QFont struck; // only the strike-out is set: the grid's font stays
            struck.setStrikeOut(true);
            return struck;
        }
        return {};
    default:
        return {};
    }
}

void TDataSource::RefreshMarks()
{
    if (FRowCount > 0 && MarkOf)
        emit dataChanged(index(0, 0), index(FRowCount - 1, columnCount() - 1),
                         {Qt::ToolTipRole, Qt::BackgroundRole, Qt::ForegroundRole, Qt::FontRole});
}

QVariant TDataSource::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= FRowCount)
        return {};
    if (role == Qt::ToolTipRole || role == Qt::BackgroundRole || role == Qt::ForegroundRole || role == Qt::FontRole)
        return MarkData(ViewRowToModelRow(index.row()), index.column(), role);
    if (role != Qt::DisplayRole && role != Qt::EditRole)
        return {};
    const int modelRow = ViewRowToModelRow(index.row());
    // Negative entries are calculated columns; a row already removed from the table shows nothing.
    if (const int at = FColumns[index.column()]; at < 0) {
        const TCalculatedColumn &c = FCalculated[size_t(-2 - at)];
        return modelRow < 0 ? QVariant() : QVariant(c.Text(ValueOf(modelRow, c.SourceField)));
    }
    const TField &field = FTable.Field(FColumns[index.column()]);
    if (IsEditedRow(modelRow))
        return field.DisplayString(field.Value());
    const int row = TableRow(modelRow);
    if (row < 0 || row >= FTable.RecordCount())
        return {};
    return field.DisplayString(FTable.RowValue(row, field.Index()));
}

bool TDataSource::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (!index.isValid() || role != Qt::EditRole || !(flags(index) & Qt::ItemIsEditable))
        return false;
    TField &field = FTable.Field(FColumns[index.column()]);
    const QString text = value.toString();
    // Committing unchanged text to the current row while browsing starts no edit, so closing an
    // untouched editor never marks the row modified.
    if (!IsEditedRow(index.row()) && field.DisplayString(field.Value()) == text && FTable.State() == TDataSetState::dsBrowse
        && index.row() == CurrentModelRow())
        return true; // nothing typed: the row stays as it is
    // Another row must become current first; if leaving the edited row fails to post, nothing is
    // written.
    if (!IsEditedRow(index.row()) && !MoveTo(index.row()))
        return false;
    return Guard([&] {
        FTable.Edit();
        // If the edit already held changes before this value, a refused value keeps the edit open
        // rather than cancelling it.
        const bool wasModified = FTable.Modified();
        try {
            field.SetDisplayString(text);
        } catch (const EVorrelError &) {
            // A refused value leaves the row as it was: an edit begun only for
            // it ends, so nothing gets posted and nothing is marked modified.
            if (!wasModified && FTable.State() == TDataSetState::dsEdit)
                FTable.Cancel();
            throw;
        }
        TableRowChanged(CurrentModelRow());
    });
}

QVariant TDataSource::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section < 0 || section >= FColumns.size())
        return {}; // the row header only marks the current row
    if (role == Qt::DisplayRole)
        return ColumnTitle(section);
    return {};
}

Qt::ItemFlags TDataSource::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    const int field = FColumns.value(index.column(), -1);
    // Calculated columns, unknown columns and read-only fields are not editable; setData checks
    // this as well before writing.
    if (field < 0 || FReadOnly.contains(field))
        return Qt::ItemIsSelectable | Qt::ItemIsEnabled;
    return Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemIsEditable;
}
