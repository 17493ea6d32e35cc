#include "shell/uDBGrid.h"

#include "database/uMainDM.h"
#include "database/uMemTable.h"
#include "shell/uDataSource.h"
#include "shell/uMessageBox.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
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
    if (auto *edit = qobject_cast<QLineEdit *>(editor))
        return edit;
    return editor->findChild<QLineEdit *>();
}

bool refusedMask(const QLineEdit *edit)
{
    return !edit->inputMask().isEmpty() && edit->isModified() && !edit->hasAcceptableInput();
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
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    verticalHeader()->setFixedWidth(12);
    horizontalHeader()->setHighlightSections(false);
    const int charWidth = fontMetrics().averageCharWidth();
    for (int c = 0; c < source.columnCount(); ++c) {
        const TField &field = DataSet().Field(source.FieldOfColumn(c));
        setColumnWidth(c, std::max(field.DisplayWidth, 2) * charWidth + 8);
    }
    connect(&source, &TDataSource::CurrentChanged, this, &TDBGrid::FollowTable);
    source.OnError = [](const QString &message) { TMessageBox::ShowError(message); };
    FollowTable(source.CurrentModelRow());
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

void TDBGrid::CommitEditor()
{
    if (!Editing())
        return;
    if (QWidget *editor = indexWidget(currentIndex())) {
        commitData(editor);
        closeEditor(editor, QAbstractItemDelegate::NoHint);
    }
}

void TDBGrid::currentChanged(const QModelIndex &current, const QModelIndex &previous)
{
    QTableView::currentChanged(current, previous);
    if (FSyncing || !current.isValid() || current.row() == previous.row())
        return;
    if (!FSource.MoveTo(current.row())) {
        // A refused post keeps the grid on the edited row.
        QTimer::singleShot(0, this, [this] { FollowTable(FSource.CurrentModelRow()); });
    }
}

void TDBGrid::closeEditor(QWidget *editor, QAbstractItemDelegate::EndEditHint hint)
{
    QTableView::closeEditor(editor, hint);
    // Enter in a cell editor posts the row, as it does outside one.
    if (hint == QAbstractItemDelegate::SubmitModelCache && currentIndex().row() == FEditorRow)
        TMessageBox::Guard([this] { DataSet().Post(); });
}

void TDBGrid::keyPressEvent(QKeyEvent *event)
{
    TMemTable &table = DataSet();
    const bool editing = state() == QAbstractItemView::EditingState;
    if (!editing) {
        switch (event->key()) {
        case Qt::Key_Insert:
            if (event->modifiers() == Qt::NoModifier) {
                TMessageBox::Guard([&] { table.Insert(); });
                return;
            }
            break;
        case Qt::Key_Delete:
            if (event->modifiers() == Qt::ControlModifier) {
                if (!table.IsEmpty() || table.State() == TDataSetState::dsInsert)
                    if (TMessageBox::Show(QStringLiteral("Confirm"), QStringLiteral("Delete record?"), QMessageBox::Question,
                                          QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::Cancel)
                        == QMessageBox::Ok)
                        TMessageBox::Guard([&] { table.Delete(); });
                return;
            }
            break;
        case Qt::Key_Escape:
            if (table.State() != TDataSetState::dsBrowse) {
                table.Cancel();
                return;
            }
            break;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            if (table.State() != TDataSetState::dsBrowse) {
                TMessageBox::Guard([&] { table.Post(); });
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
    FGrid.NoteEditorRow(index.row());
    auto *edit = new QLineEdit;
    edit->setFrame(false);
    if (!field.EditMask.isEmpty())
        edit->setInputMask(EditMaskToInputMask(field.EditMask));
    else if (field.DataType == TFieldType::ftString && field.Size > 0)
        edit->setMaxLength(field.Size);
    edit->installEventFilter(const_cast<TDBGridDelegate *>(this));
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
    if (!edit->isModified() || refusedMask(edit))
        return;
    model->setData(index, edit->text(), Qt::EditRole);
}

bool TDBGridDelegate::eventFilter(QObject *object, QEvent *event)
{
    auto *edit = qobject_cast<QLineEdit *>(object);
    if (edit && !FRefusing) {
        bool leaving = event->type() == QEvent::FocusOut;
        if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent *>(event)->key();
            leaving = key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Tab || key == Qt::Key_Backtab
                || key == Qt::Key_Up || key == Qt::Key_Down;
        }
        if (leaving && refusedMask(edit)) {
            FRefusing = true;
            TMessageBox::ShowError(QString::fromLatin1(SInvalidMaskInput));
            FRefusing = false;
            QTimer::singleShot(0, edit, [edit] { edit->setFocus(); });
            return true;
        }
    }
    QWidget *editor = edit && edit->parentWidget() && edit->parentWidget() != FGrid.viewport() ? edit->parentWidget() : edit;
    if (edit && editor != edit && event->type() == QEvent::KeyPress)
        return QStyledItemDelegate::eventFilter(editor, event);
    return QStyledItemDelegate::eventFilter(object, event);
}
