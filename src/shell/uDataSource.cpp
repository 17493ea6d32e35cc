#include "shell/uDataSource.h"

#include "common/uAnsiCodec.h"
#include "common/uErrors.h"
#include "database/uMemTable.h"

TDataSource::TDataSource(TMemTable &table, QObject *parent) : QAbstractTableModel(parent), FTable(table)
{
    for (int f = 0; f < table.FieldCount(); ++f)
        if (table.Field(f).Visible)
            FColumns.append(f);
    FRowCount = table.RecordCount() + (table.State() == TDataSetState::dsInsert ? 1 : 0);
    connect(&table, &TMemTable::DataReset, this, &TDataSource::TableReset);
    connect(&table, &TMemTable::RowChanged, this, [this](int row) {
        const int modelRow = FTable.State() == TDataSetState::dsInsert ? CurrentModelRow() : row;
        if (modelRow >= 0 && modelRow < FRowCount)
            emit dataChanged(index(modelRow, 0), index(modelRow, columnCount() - 1));
    });
    connect(&table, &TMemTable::CursorMoved, this, [this] { emit CurrentChanged(CurrentModelRow()); });
    connect(&table, &TMemTable::StateChanged, this, [this] {
        const int row = CurrentModelRow();
        if (row >= 0 && row < FRowCount)
            emit dataChanged(index(row, 0), index(row, columnCount() - 1));
    });
}

void TDataSource::TableReset()
{
    beginResetModel();
    FRowCount = FTable.RecordCount() + (FTable.State() == TDataSetState::dsInsert ? 1 : 0);
    endResetModel();
    emit CurrentChanged(CurrentModelRow());
}

int TDataSource::CurrentModelRow() const
{
    if (FTable.State() == TDataSetState::dsInsert)
        return FTable.InsertRow();
    return FTable.CurrentRow();
}

int TDataSource::TableRow(int modelRow) const
{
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
    try {
        work();
        return true;
    } catch (const EVorrelError &e) {
        if (OnError)
            OnError(e.message());
    }
    return false;
}

bool TDataSource::MoveTo(int modelRow)
{
    if (modelRow < 0 || modelRow == CurrentModelRow())
        return true;
    return Guard([&] {
        // Leaving the edited row posts it, or drops it when nothing was typed.
        // A posted row may move in the order; the cursor then stays on it.
        const bool posting = FTable.State() != TDataSetState::dsBrowse && FTable.Modified();
        const int target = TableRow(modelRow);
        FTable.CheckBrowseMode();
        if (!posting)
            FTable.SetCurrentRow(target);
    });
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

QVariant TDataSource::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= FRowCount || (role != Qt::DisplayRole && role != Qt::EditRole))
        return {};
    const TField &field = FTable.Field(FColumns[index.column()]);
    if (IsEditedRow(index.row()))
        return field.DisplayString(field.Value());
    const int row = TableRow(index.row());
    if (row < 0 || row >= FTable.RecordCount())
        return {};
    return field.DisplayString(FTable.RowValue(row, field.Index()));
}

bool TDataSource::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (!index.isValid() || role != Qt::EditRole)
        return false;
    TField &field = FTable.Field(FColumns[index.column()]);
    const QString text = value.toString();
    if (!IsEditedRow(index.row()) && field.DisplayString(field.Value()) == text && FTable.State() == TDataSetState::dsBrowse
        && index.row() == CurrentModelRow())
        return true; // nothing typed: the row stays as it is
    return Guard([&] {
        if (!IsEditedRow(index.row())) {
            if (!MoveTo(index.row()))
                return;
            FTable.Edit();
        }
        field.SetDisplayString(text);
        emit dataChanged(this->index(index.row(), 0), this->index(index.row(), columnCount() - 1));
    });
}

QVariant TDataSource::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section < 0 || section >= FColumns.size())
        return {}; // the row header only marks the current row
    if (role == Qt::DisplayRole)
        return FTable.Field(FColumns[section]).Label();
    return {};
}

Qt::ItemFlags TDataSource::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    return Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemIsEditable;
}
