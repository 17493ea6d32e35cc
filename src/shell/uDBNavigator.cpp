/*
 * Builds a row of tool buttons that drive a grid's table, and keeps each one enabled only when it
 * can act. A click first settles the grid's open cell editor: Cancel drops it, and every other
 * button writes it and stops there if the value is refused. The table call then runs inside
 * TMessageBox::Guard, and focus goes back to the grid. Button states are worked out again on the
 * table's reset, cursor and state signals, and whenever the grid's editor text changes, so text
 * that is typed but not yet written counts as editing.
 */
#include "shell/uDBNavigator.h"

#include "tableengine/uMemTable.h"
#include "shell/uDBGrid.h"
#include "shell/uMessageBox.h"

#include <QHBoxLayout>
#include <QToolButton>

TDBNavigator::TDBNavigator(TDBGrid &grid, bool withInsert, QWidget *parent)
    : QWidget(parent), FGrid(grid), FTable(grid.DataSet())
{
    TMemTable &table = FTable;
    static const struct
    {
        const char *glyph, *hint, *name;
    } kButtons[nbCount] = {
        {"|\u25C0", "First record", "First"}, {"\u25C0", "Prior record", "Prior"}, {"\u25B6", "Next record", "Next"},
        {"\u25B6|", "Last record", "Last"},   {"+", "Insert record", "Insert"},    {"\u2212", "Delete record", "Delete"},
        {"\u2714", "Post edit", "Post"},     {"\u2716", "Cancel edit", "Cancel"},
    };
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    for (int b = 0; b < nbCount; ++b) {
        // Without withInsert the Insert slot is skipped and FButtons[nbInsert] stays null, which
        // is why enable() checks each button before using it.
        if (b == nbInsert && !withInsert)
            continue;
        auto *button = new QToolButton(this);
        button->setText(QString::fromUtf8(kButtons[b].glyph));
        button->setToolTip(QString::fromLatin1(kButtons[b].hint));
        button->setObjectName(QStringLiteral("btn") + QString::fromLatin1(kButtons[b].name));
        button->setAutoRaise(false);
        // A button that takes no focus leaves focus, and any open cell editor, where they are
        // until Click has dealt with the editor.
        button->setFocusPolicy(Qt::NoFocus);
        button->setMinimumWidth(22);
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        layout->addWidget(button);
        connect(button, &QToolButton::clicked, this, [this, b] { Click(TButton(b)); });
        FButtons[b] = button;
    }
    connect(&table, &TMemTable::DataReset, this, &TDBNavigator::UpdateButtons);
    connect(&table, &TMemTable::CursorMoved, this, &TDBNavigator::UpdateButtons);
    connect(&table, &TMemTable::StateChanged, this, &TDBNavigator::UpdateButtons);
    connect(&grid, &TDBGrid::EditorStateChanged, this, &TDBNavigator::UpdateButtons);
    UpdateButtons();
}

void TDBNavigator::Click(TButton button)
{
    if (button == nbCancel)
        FGrid.CancelEditor();
    else if (!FGrid.CommitEditor())
        return; // refused: the editor stays open and nothing else happens
    TMessageBox::Guard([&] {
        switch (button) {
        case nbFirst: FTable.First(); break;
        case nbPrior: FTable.Prior(); break;
        case nbNext: FTable.Next(); break;
        case nbLast: FTable.Last(); break;
        case nbInsert: FTable.Insert(); break;
        // Delete goes through the grid rather than the table, so the question is asked before the
        // row goes.
        case nbDelete: FGrid.DeleteRecord(); break;
        case nbPost: FTable.Post(); break;
        case nbCancel: FTable.Cancel(); break;
        case nbCount: break;
        }
    });
    // The keys go on to the rows the buttons moved through.
    FGrid.setFocus();
    UpdateButtons();
}

void TDBNavigator::UpdateButtons()
{
    const bool active = FTable.Active();
    const bool browsing = FTable.State() == TDataSetState::dsBrowse;
    // Editing means either a table in insert or edit state or a browsing row whose cell editor
    // holds unwritten text; in both cases Post and Cancel are offered.
    const bool editing = active && (!browsing || FGrid.EditorModified());
    const int count = FTable.RecordCount();
    const int row = FTable.CurrentRow();
    auto enable = [&](TButton b, bool on) {
        if (FButtons[b])
            FButtons[b]->setEnabled(on);
    };
    // While editing, the move buttons stay enabled even at the ends, because moving posts the row.
    // Example while browsing with nothing typed: count 5, row 0 turns First and Prior off and Next
    // and Last on.
    enable(nbFirst, active && count > 0 && (editing || row > 0));
    enable(nbPrior, active && count > 0 && (editing || row > 0));
    enable(nbNext, active && count > 0 && (editing || row < count - 1));
    enable(nbLast, active && count > 0 && (editing || row < count - 1));
    enable(nbInsert, active);
    // While editing, Delete stays usable even on an empty table, for example during an insert.
    enable(nbDelete, active && (count > 0 || editing));
    enable(nbPost, editing);
    enable(nbCancel, editing);
}
