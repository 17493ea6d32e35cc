#pragma once

#include <QPersistentModelIndex>
#include <QPointer>
#include <QStyledItemDelegate>
#include <QTableView>

#include <functional>

class QLineEdit;
class TDataSource;
class TMemTable;

// Delphi-style edit mask ("00000\-9999;1; ") as a QLineEdit input mask
// ("99999-0000; "): 0 is a required digit, 9 an optional one, \ makes a literal.
QString EditMaskToInputMask(const QString &editMask);

// A data-aware grid: the selected row is the table's current row; typing edits
// the row through the fields' text entry; leaving the row or Enter posts,
// Escape cancels, Insert inserts, Ctrl+Delete deletes after asking. A cell
// editor's text is written before anything else happens to the row, and a
// value the field refuses keeps the editor open.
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
    // Writes what the open cell editor holds into its field and closes it.
    // False, with the editor still open, when the value was refused (the
    // user has been told).
    bool CommitEditor();
    // Closes the open cell editor without writing it.
    void CancelEditor();
    // Whether an open cell editor holds typed text not yet written.
    bool EditorModified() const;
    // Insert and Ctrl+Delete, wherever the focus is in the grid.
    void InsertRecord();
    void DeleteRecord();
    void ClickEditButton();
    // False: Insert adds no row (a table whose rows come from elsewhere).
    bool AllowInsert = true;
    // The question before the current row is deleted, when it says more
    // than "Delete record?" (what goes with the row).
    std::function<QString()> DeleteQuestion;

    // Used by the cell editors' delegate.
    void NoteEditorIndex(const QModelIndex &index) { FEditorIndex = index; }
    bool CommitEditorText(QLineEdit *edit);
    bool Refusing() const { return FRefusing; }

signals:
    // Text was typed into a cell editor, or the editor closed.
    void EditorStateChanged();

protected:
    void changeEvent(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void currentChanged(const QModelIndex &current, const QModelIndex &previous) override;
    void closeEditor(QWidget *editor, QAbstractItemDelegate::EndEditHint hint) override;

private:
    void SizeToFont();
    void FollowTable(int modelRow);
    int FirstEditableColumn(int row) const;
    // Makes the row just inserted current in its first editable column.
    void StartNewRow();
    void PostOrCancel();
    // The cell editor that is open, or nullptr.
    QWidget *OpenEditor() const;
    // Runs work (which may show a box) with the editor kept open and focused.
    bool KeepEditorThrough(QLineEdit *edit, const std::function<bool()> &work);

    TDataSource &FSource;
    int FEditButtonField = -1;
    std::function<void()> FOnEditButton;
    QPersistentModelIndex FEditorIndex;
    bool FSyncing = false;
    bool FRefusing = false;
    bool FInserting = false;
    // The editor and text refused last, until the event that refused them is over.
    QPointer<QLineEdit> FRefused;
    QString FRefusedText;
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
};
