#include "shell/uDBGrid.h"

#include "common/uAnsiCodec.h"
#include "tableengine/uMemTable.h"
#include "shell/uDataSource.h"
#include "shell/uMessageBox.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPointer>
#include <QStyle>
#include <QTimer>
#include <QToolButton>

QString EditMaskToInputMask(const QString &editMask)
{
    const QStringList parts = editMask.split(QLatin1Char(';'));
    QString mask;
    const QString &m = parts.value(0);
    for (qsizetype i = 0; i < m.size(); ++i) {
        const QChar c = m[i];
        if (c == u'\\' && i + 1 < m.size()) {
            mask += QLatin1Char('\\');
            mask += m[++i];
        } else if (c == u'0') {
            mask += QLatin1Char('9'); // required digit
        } else if (c == u'9') {
            mask += QLatin1Char('0'); // optional digit
        } else {
            mask += c;
        }
    }
    const QString blank = parts.value(2);
    return mask + QLatin1Char(';') + (blank.isEmpty() ? QStringLiteral(" ") : blank.left(1));
}

namespace {

QLineEdit *lineEditOf(QWidget *editor)
{
    if (!editor)
        return nullptr;
    if (auto *edit = qobject_cast<QLineEdit *>(editor))
        return edit;
    return editor->findChild<QLineEdit *>();
}

bool refusedMask(const QLineEdit *edit)
{
    return !edit->inputMask().isEmpty() && edit->isModified() && !edit->hasAcceptableInput();
}

bool isInsertKey(const QKeyEvent *event)
{
    return event->key() == Qt::Key_Insert && event->modifiers() == Qt::NoModifier;
}

bool isDeleteKey(const QKeyEvent *event)
{
    return event->key() == Qt::Key_Delete && event->modifiers() == Qt::ControlModifier;
}

} // namespace

// ---------------------------------------------------------------- TDBGrid

TDBGrid::TDBGrid(TDataSource &source, QWidget *parent) : QTableView(parent), FSource(source)
{
    setModel(&source);
    setItemDelegate(new TDBGridDelegate(*this));
    setSelectionBehavior(QAbstractItemView::SelectItems);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed
                    | QAbstractItemView::AnyKeyPressed | QAbstractItemView::SelectedClicked);
    verticalHeader()->setFixedWidth(12);
    horizontalHeader()->setHighlightSections(false);
    SizeToFont();
    connect(&source, &TDataSource::CurrentChanged, this, &TDBGrid::FollowTable);
    // Columns added later get their width too.
    connect(&source, &QAbstractItemModel::columnsInserted, this, &TDBGrid::SizeToFont);
    connect(&DataSet(), &TMemTable::StateChanged, this, [this] {
        const bool inserting = DataSet().State() == TDataSetState::dsInsert;
        // A row added from elsewhere (no Insert here) is not typed into.
        if (inserting && !FInserting && AllowInsert)
            StartNewRow();
        FInserting = inserting;
    });
    source.OnError = [](const QString &message) { TMessageBox::ShowError(message); };
    FollowTable(source.CurrentModelRow());
}

void TDBGrid::SizeToFont()
{
    // Titles are drawn in the grid's own font; every column is at least as
    // wide as its title.
    horizontalHeader()->setFont(font());
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    const int charWidth = fontMetrics().averageCharWidth();
    const int sortMark = style()->pixelMetric(QStyle::PM_HeaderMarkSize, nullptr, this);
    for (int c = 0; c < FSource.columnCount(); ++c) {
        const int title = fontMetrics().horizontalAdvance(FSource.ColumnTitle(c)) + 2 * style()->pixelMetric(QStyle::PM_HeaderMargin) + sortMark;
        setColumnWidth(c, std::max(std::max(FSource.ColumnWidth(c), 2) * charWidth + 8, title + 4));
    }
}

void TDBGrid::changeEvent(QEvent *event)
{
    QTableView::changeEvent(event);
    if (event->type() == QEvent::FontChange)
        SizeToFont();
}

TMemTable &TDBGrid::DataSet() const
{
    return FSource.DataSet();
}

void TDBGrid::SetEditButtonField(int field, std::function<void()> onClick)
{
    FEditButtonField = field;
    FOnEditButton = std::move(onClick);
}

void TDBGrid::FollowTable(int modelRow)
{
    if (FSyncing)
        return;
    FSyncing = true;
    const int column = std::max(currentIndex().column(), 0);
    if (modelRow >= 0 && modelRow < model()->rowCount())
        setCurrentIndex(model()->index(modelRow, column));
    else
        selectionModel()->clearCurrentIndex();
    FSyncing = false;
}

int TDBGrid::FirstEditableColumn(int row) const
{
    for (int c = 0; c < model()->columnCount(); ++c)
        if (!isColumnHidden(c) && (model()->flags(model()->index(row, c)) & Qt::ItemIsEditable))
            return c;
    return -1;
}

void TDBGrid::StartNewRow()
{
    // A new row is typed from its start: the column that was current would
    // take the first value typed (a number in Locality).
    const int row = FSource.CurrentModelRow();
    const int column = FirstEditableColumn(row);
    if (row < 0 || row >= model()->rowCount() || column < 0 || Editing())
        return;
    FSyncing = true;
    setCurrentIndex(model()->index(row, column));
    FSyncing = false;
    scrollTo(currentIndex());
}

bool TDBGrid::KeepEditorThrough(QLineEdit *edit, const std::function<bool()> &work)
{
    // A box takes the focus from the editor; the editor must neither commit
    // nor close meanwhile, and it may be gone when the box is.
    QPointer<QLineEdit> guard(edit);
    const bool wasRefusing = FRefusing;
    FRefusing = true;
    bool ok = false;
    try {
        ok = work();
    } catch (...) {
        FRefusing = wasRefusing;
        throw;
    }
    FRefusing = wasRefusing;
    if (!ok && guard) {
        guard->activateWindow();
        guard->setFocus();
    }
    return ok;
}

bool TDBGrid::CommitEditorText(QLineEdit *edit)
{
    if (!edit || !edit->isModified())
        return true;
    // One click can ask twice (the editor losing the focus, then the press
    // itself): the text just refused is not told again in the same event.
    if (FRefused && FRefused == edit && FRefusedText == edit->text())
        return false;
    const QPointer<QLineEdit> guard(edit);
    bool ok;
    if (refusedMask(edit)) {
        ok = KeepEditorThrough(edit, [] {
            TMessageBox::ShowError(QString::fromLatin1(SInvalidInputValue));
            return false;
        });
    } else {
        const QModelIndex index = FEditorIndex;
        const QString text = edit->text();
        ok = KeepEditorThrough(edit, [&] { return index.isValid() && FSource.setData(index, text, Qt::EditRole); });
    }
    if (ok) {
        edit->setModified(false); // written: closing the editor writes nothing again
    } else if (guard) {
        FRefused = guard;
        FRefusedText = guard->text();
        QTimer::singleShot(0, this, [this] { FRefused = nullptr; });
    }
    return ok;
}

QWidget *TDBGrid::OpenEditor() const
{
    if (!Editing())
        return nullptr;
    return indexWidget(FEditorIndex.isValid() ? QModelIndex(FEditorIndex) : currentIndex());
}

bool TDBGrid::CommitEditor()
{
    QWidget *editor = OpenEditor();
    if (!editor)
        return true;
    if (!CommitEditorText(lineEditOf(editor)))
        return false;
    closeEditor(editor, QAbstractItemDelegate::NoHint);
    return true;
}

void TDBGrid::CancelEditor()
{
    if (QWidget *editor = OpenEditor())
        closeEditor(editor, QAbstractItemDelegate::RevertModelCache);
}

bool TDBGrid::EditorModified() const
{
    const QLineEdit *edit = lineEditOf(OpenEditor());
    return edit && edit->isModified();
}

void TDBGrid::InsertRecord()
{
    if (!AllowInsert || !CommitEditor())
        return;
    TMessageBox::Guard([this] { DataSet().Insert(); });
}

void TDBGrid::DeleteRecord()
{
    if (!CommitEditor())
        return;
    TMemTable &table = DataSet();
    if (table.IsEmpty() && table.State() != TDataSetState::dsInsert)
        return;
    QString question = QStringLiteral("Delete record?");
    if (DeleteQuestion && table.State() != TDataSetState::dsInsert)
        question = DeleteQuestion();
    if (TMessageBox::Show(QStringLiteral("Confirm"), question, QMessageBox::Question,
                          QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::Cancel)
        == QMessageBox::Ok)
        TMessageBox::Guard([&] { table.Delete(); });
}

void TDBGrid::PostOrCancel()
{
    TMemTable &table = DataSet();
    TMessageBox::Guard([&] {
        // An edit that changed nothing ends without a post, so it marks nothing modified.
        if (table.State() == TDataSetState::dsEdit && !table.Modified())
            table.Cancel();
        else
            table.Post();
    });
}

void TDBGrid::currentChanged(const QModelIndex &current, const QModelIndex &previous)
{
    QTableView::currentChanged(current, previous);
    if (FSyncing || !current.isValid() || current.row() == previous.row())
        return;
    if (!FSource.MoveTo(current.row())) {
        // A refused post keeps the grid on the edited row.
        QMetaObject::invokeMethod(this, [this] { FollowTable(FSource.CurrentModelRow()); }, Qt::QueuedConnection);
    }
}

void TDBGrid::ClickEditButton()
{
    // The button's work starts from the row's values: the typed text first.
    if (CommitEditor() && FOnEditButton)
        FOnEditButton();
}

void TDBGrid::closeEditor(QWidget *editor, QAbstractItemDelegate::EndEditHint hint)
{
    // Hiding the editor takes its focus; that is no exit to write it on.
    if (QLineEdit *edit = lineEditOf(editor))
        edit->removeEventFilter(itemDelegate());
    const bool sameRow = FEditorIndex.isValid() && currentIndex().row() == FEditorIndex.row();
    QTableView::closeEditor(editor, hint);
    emit EditorStateChanged();
    // Enter in a cell editor posts the row, as it does outside one.
    if (hint == QAbstractItemDelegate::SubmitModelCache && sameRow)
        PostOrCancel();
}

void TDBGrid::mousePressEvent(QMouseEvent *event)
{
    // A click elsewhere first writes the open editor; a refused value keeps it.
    if (Editing() && indexAt(event->position().toPoint()) != QModelIndex(FEditorIndex) && !CommitEditor())
        return;
    QTableView::mousePressEvent(event);
}

void TDBGrid::keyPressEvent(QKeyEvent *event)
{
    TMemTable &table = DataSet();
    if (isInsertKey(event)) {
        InsertRecord();
        return;
    }
    if (isDeleteKey(event)) {
        DeleteRecord();
        return;
    }
    // The menu key and Shift+F10 open the grid's menu on the current row.
    if (event->key() == Qt::Key_Menu || (event->key() == Qt::Key_F10 && event->modifiers() == Qt::ShiftModifier)) {
        if (contextMenuPolicy() == Qt::CustomContextMenu)
            emit customContextMenuRequested(visualRect(currentIndex()).center());
        return;
    }
    if (!Editing()) {
        switch (event->key()) {
        case Qt::Key_Escape:
            if (table.State() != TDataSetState::dsBrowse) {
                table.Cancel();
                return;
            }
            break;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            if (table.State() != TDataSetState::dsBrowse) {
                PostOrCancel();
                return;
            }
            break;
        default:
            break;
        }
    }
    QTableView::keyPressEvent(event);
}

// -------------------------------------------------------- TDBGridDelegate

QWidget *TDBGridDelegate::createEditor(QWidget *parent, const QStyleOptionViewItem &, const QModelIndex &index) const
{
    const TField &field = FGrid.DataSet().Field(FGrid.DataSource().FieldOfColumn(index.column()));
    FGrid.NoteEditorIndex(index);
    auto *edit = new QLineEdit;
    edit->setFrame(false);
    if (!field.EditMask.isEmpty())
        edit->setInputMask(EditMaskToInputMask(field.EditMask));
    else if (field.DataType == TFieldType::ftString && field.Size > 0)
        edit->setMaxLength(field.Size);
    edit->installEventFilter(const_cast<TDBGridDelegate *>(this));
    connect(edit, &QLineEdit::textEdited, &FGrid, &TDBGrid::EditorStateChanged);
    if (field.Index() != FGrid.EditButtonField()) {
        edit->setParent(parent);
        return edit;
    }
    auto *box = new QWidget(parent);
    auto *layout = new QHBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(edit);
    auto *button = new QToolButton(box);
    button->setText(QStringLiteral("..."));
    button->setFocusPolicy(Qt::NoFocus);
    layout->addWidget(button);
    box->setFocusProxy(edit);
    connect(button, &QToolButton::clicked, &FGrid, [grid = &FGrid] { grid->ClickEditButton(); });
    return box;
}

void TDBGridDelegate::setEditorData(QWidget *editor, const QModelIndex &index) const
{
    QLineEdit *edit = lineEditOf(editor);
    if (!edit->isModified())
        edit->setText(index.data(Qt::EditRole).toString());
}

void TDBGridDelegate::setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const
{
    QLineEdit *edit = lineEditOf(editor);
    if (!edit || !edit->isModified())
        return;
    // The grid writes the editor before every way out it knows of; one it does
    // not know still tells the user what was not taken.
    if (refusedMask(edit)) {
        TMessageBox::ShowError(QString::fromLatin1(SInvalidInputValue));
        return;
    }
    model->setData(index, edit->text(), Qt::EditRole);
}

bool TDBGridDelegate::eventFilter(QObject *object, QEvent *event)
{
    auto *edit = qobject_cast<QLineEdit *>(object);
    if (!edit)
        return QStyledItemDelegate::eventFilter(object, event);
    // While a box about this editor is up, the editor stays as it is.
    if (FGrid.Refusing() && (event->type() == QEvent::FocusOut || event->type() == QEvent::KeyPress))
        return true;
    QWidget *editor = edit->parentWidget() && edit->parentWidget() != FGrid.viewport() ? edit->parentWidget() : edit;
    bool leaving = false;
    if (event->type() == QEvent::FocusOut) {
        const auto reason = static_cast<QFocusEvent *>(event)->reason();
        // Another window (or application) taking the focus leaves the editor
        // open with its text, for when the user comes back.
        if (reason == Qt::ActiveWindowFocusReason)
            return true;
        // Focus moving inside the editor (to its button) or to a popup is no exit.
        leaving = reason != Qt::PopupFocusReason && !editor->isAncestorOf(QApplication::focusWidget());
    } else if (event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        if (isInsertKey(key) || isDeleteKey(key)) {
            // The grid acts once this key event is over: the editor closes on the way.
            const bool insert = isInsertKey(key);
            QMetaObject::invokeMethod(
                &FGrid, [grid = &FGrid, insert] { insert ? grid->InsertRecord() : grid->DeleteRecord(); }, Qt::QueuedConnection);
            return true;
        }
        switch (key->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Tab:
        case Qt::Key_Backtab:
        case Qt::Key_Up:
        case Qt::Key_Down:
        case Qt::Key_PageUp:
        case Qt::Key_PageDown:
            leaving = true;
            break;
        default:
            break;
        }
    }
    if (leaving && !FGrid.CommitEditorText(edit))
        return true; // refused: the editor stays open with the text as typed
    if (editor != edit && event->type() == QEvent::KeyPress)
        return QStyledItemDelegate::eventFilter(editor, event);
    return QStyledItemDelegate::eventFilter(object, event);
}
