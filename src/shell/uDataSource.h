#pragma once

#include "tableengine/uField.h"

#include <QAbstractTableModel>

#include <algorithm>
#include <functional>
#include <vector>

class TMemTable;

// A table seen by a grid: one column per shown field, one row per visible row,
// plus the row being inserted. The table's current row is the grid's current
// row; edits go through each field's text entry. The model follows the
// table's row-level notifications; only loads, emptying, order changes and a
// new master row reset it. Errors never open a dialog here: they go to
// OnError, which the grid layer shows.
class TDataSource : public QAbstractTableModel
{
    Q_OBJECT

public:
    explicit TDataSource(TMemTable &table, QObject *parent = nullptr);

    TMemTable &DataSet() const { return FTable; }
    // The field a column shows; -1 for a calculated column or none.
    int FieldOfColumn(int column) const { return std::max(FColumns.value(column, -1), -1); }
    int ColumnOfField(int field) const { return field < 0 ? -1 : int(FColumns.indexOf(field)); }
    // A column's title and its width in characters.
    QString ColumnTitle(int column) const;
    int ColumnWidth(int column) const;

    // Shows these fields, in this order, instead of every visible field in
    // the table's order.
    void ShowFields(const QList<int> &fields);
    // Fields shown but not typed into.
    void SetReadOnlyFields(const QList<int> &fields) { FReadOnly = fields; }
    // Adds a read-only column at place column, showing what text gives for
    // the row's value of sourceField (as typed, in the row being edited).
    void AddCalculatedColumn(int column, const QString &title, int width, int sourceField,
                             std::function<QString(const TValue &value)> text);
    // What the calculated columns show may have changed.
    void RefreshCalculatedColumns();
    // The model row of the table's current row (or of the row being inserted).
    int CurrentModelRow() const;
    // Makes the row a view names current in the table; false when a post was refused.
    bool MoveTo(int viewRow);

    std::function<void(const QString &message)> OnError;

    // Rows to mark: MarkOf gets a row's value of the field MarkField (as
    // typed, in the row being edited) and gives the text of the row's tip,
    // or an empty text for a row without a mark. A marked row is tinted and
    // its MarkField cell struck through.
    int MarkField = -1;
    std::function<QString(const TValue &value)> MarkOf;
    // The marks may have changed: what they depend on did.
    void RefreshMarks();

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role) override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

signals:
    // The table's current row moved (to this model row).
    void CurrentChanged(int modelRow);

private:
    // The table has changed already when it tells us; between a begin and an
    // end call the views still count rows the old way, and this maps them.
    struct TPendingChange
    {
        enum TKind { None, Inserted, Removed, Moved } Kind = None;
        int From = -1, To = -1;
    };
    int ViewRowToModelRow(int viewRow) const;

    void TableReset();
    void TableRowInserted(int row);
    void TableRowRemoved(int row);
    void TableRowMoved(int from, int to);
    void TableRowChanged(int row);
    int TableRow(int modelRow) const;
    QVariant MarkData(int modelRow, int column, int role) const;
    bool IsEditedRow(int modelRow) const;
    bool Guard(const std::function<void()> &work) const;

    struct TCalculatedColumn
    {
        QString Title;
        int Width;
        int SourceField;
        std::function<QString(const TValue &)> Text;
    };
    // A row's value of a field (as typed, in the row being edited).
    TValue ValueOf(int modelRow, int field) const;

    TMemTable &FTable;
    // Field indexes; a calculated column c is held as -2 - c.
    QList<int> FColumns;
    QList<int> FReadOnly;
    std::vector<TCalculatedColumn> FCalculated;
    int FRowCount = 0;
    TPendingChange FPending;
};
