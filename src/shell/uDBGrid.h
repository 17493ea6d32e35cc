#pragma once

#include <QStyledItemDelegate>
#include <QTableView>

#include <functional>

class TDataSource;
class TMemTable;

// Delphi-style edit mask ("00000\-9999;1; ") as a QLineEdit input mask
// ("99999-0000; "): 0 is a required digit, 9 an optional one, \ makes a literal.
QString EditMaskToInputMask(const QString &editMask);

// A data-aware grid: the selected row is the table's current row; typing edits
// the row through the fields' text entry; leaving the row or Enter posts,
// Escape cancels, Insert inserts, Ctrl+Delete deletes after asking.
class TDBGrid : public QTableView
{
    Q_OBJECT

public:
    explicit TDBGrid(TDataSource &source, QWidget *parent = nullptr);

    TDataSource &DataSource() const { return FSource; }
    TMemTable &DataSet() const;
    // Gives the column of this field an ellipsis button in its cell editor.
    void SetEditButtonField(int field, std::function<void()> onClick);
    int EditButtonField() const { return FEditButtonField; }
    bool Editing() const { return state() == QAbstractItemView::EditingState; }
    // Writes what the open cell editor holds into its field, as posting a row
    // from elsewhere (saving, closing) expects.
    void CommitEditor();
    // The edit row that is being committed (set by the delegate).
    void NoteEditorRow(int row) { FEditorRow = row; }
    void ClickEditButton() const
    {
        if (FOnEditButton)
            FOnEditButton();
    }

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void currentChanged(const QModelIndex &current, const QModelIndex &previous) override;
    void closeEditor(QWidget *editor, QAbstractItemDelegate::EndEditHint hint) override;

private:
    void FollowTable(int modelRow);

    TDataSource &FSource;
    int FEditButtonField = -1;
    std::function<void()> FOnEditButton;
    int FEditorRow = -1;
    bool FSyncing = false;
};

class TDBGridDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    explicit TDBGridDelegate(TDBGrid &grid) : QStyledItemDelegate(&grid), FGrid(grid) {}

    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    void setEditorData(QWidget *editor, const QModelIndex &index) const override;
    void setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const override;

protected:
    bool eventFilter(QObject *object, QEvent *event) override;

private:
    TDBGrid &FGrid;
    mutable bool FRefusing = false;
};
