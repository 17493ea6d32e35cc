/*
 * Adds the Assignments tab and four actions to the main form. The tab holds a grid, a navigator
 * and a counter over the assignment table. The actions are check-out, check-in, territory overview
 * and assignment record, and they are appended to the menu that holds the query action. Signals
 * from the territory and assignment tables keep the check-in and check-out actions enabled and the
 * counter current. Each handler first posts the form's pending edits and then acts on the current
 * territory through the assignment helpers. Each handler runs inside TMessageBox::Guard, so an
 * exception is shown in a box instead of leaving the handler.
 */
#include "shell/uAssignmentsPage.h"

#include "common/uAnsiCodec.h"
#include "common/uLocaleFormats.h"
#include "database/uAssignments.h"
#include "database/uMainDM.h"
#include "reports/uAssignmentRecord.h"
#include "shell/uCheckOutForm.h"
#include "shell/uDBGrid.h"
#include "shell/uDBNavigator.h"
#include "shell/uDataSource.h"
#include "shell/uMainForm.h"
#include "shell/uMessageBox.h"
#include "shell/uShellOpen.h"
#include "shell/uTerritoryOverviewForm.h"

#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

// Returns the publisher cell of an assignment row as Unicode. When the cell holds no byte array,
// for instance when it is null, the result is an empty string.
QString publisherAt(const TdmMain &dm, int row)
{
    const TValue v = dm.kbmAssignment->RowValue(row, dm.fldAssignmentPublisher->Index());
    const auto *text = std::get_if<QByteArray>(&v);
    return text ? AnsiToUnicode(*text) : QString();
}

// Returns the check-out date of an assignment row in the locale's short form. When the cell holds
// no date, the result is an empty string.
QString checkedOutAt(const TdmMain &dm, int row)
{
    const TValue v = dm.kbmAssignment->RowValue(row, dm.fldAssignmentCheckedOut->Index());
    const auto *date = std::get_if<QDate>(&v);
    return date ? FormatShortDate(*date) : QString();
}

} // namespace

// The form is the QObject parent, so the page and its data source are deleted with the form.
TAssignmentsPage::TAssignmentsPage(TfrmMain &form) : QObject(&form), FForm(form)
{
    setObjectName(QStringLiteral("Assignments"));
    TdmMain &dm = form.dmMain;
    dsAssignment = new TDataSource(*dm.kbmAssignment, this);
    dbgAssignment = new TDBGrid(*dsAssignment);
    dbgAssignment->setObjectName(QStringLiteral("dbgAssignment"));
    navAssignment = new TDBNavigator(*dbgAssignment, true);
    tabAssignments = new QWidget;
    tabAssignments->setObjectName(QStringLiteral("tabAssignments"));
    {
        auto *column = new QVBoxLayout(tabAssignments);
        column->setContentsMargins(4, 4, 4, 4);
        auto *header = new QHBoxLayout;
        header->addWidget(new QLabel(QStringLiteral("Assignments (newest first)")));
        lblAssignmentCount = new QLabel(QStringLiteral("(0)"));
        lblAssignmentCount->setObjectName(QStringLiteral("lblAssignmentCount"));
        header->addWidget(lblAssignmentCount);
        header->addStretch();
        navAssignment->setFixedSize(176, 25);
        header->addWidget(navAssignment);
        column->addLayout(header);
        column->addWidget(dbgAssignment);
    }
    // The tab goes right after the Do Not Call tab. If that tab were not in the control, indexOf
    // would return -1, and the Assignments tab would become the first.
    form.PageControl->insertTab(form.PageControl->indexOf(form.tabDoNotCall) + 1, tabAssignments, QStringLiteral("Assi&gnments"));

    // Each action is owned by and added to the form, and its shortcut has window scope, so it
    // works wherever the focus is in the window. An empty shortcut leaves the action without a
    // key.
    auto make = [&form](const QString &name, const QString &caption, const QKeySequence &shortcut = {}) {
        auto *action = new QAction(caption, &form);
        action->setObjectName(name);
        action->setShortcut(shortcut);
        action->setShortcutContext(Qt::WindowShortcut);
        form.addAction(action);
        return action;
    };
    actCheckOut = make(QStringLiteral("actCheckOut"), QStringLiteral("Check &Out..."), QKeySequence(QStringLiteral("Ctrl+Shift+O")));
    actCheckIn = make(QStringLiteral("actCheckIn"), QStringLiteral("Check &In"), QKeySequence(QStringLiteral("Ctrl+Shift+I")));
    actTerritoryOverview =
        make(QStringLiteral("actTerritoryOverview"), QStringLiteral("&Territory Overview"), QKeySequence(QStringLiteral("Ctrl+T")));
    actAssignmentRecord = make(QStringLiteral("actAssignmentRecord"), QStringLiteral("&Assignment Record"));
    // Each trigger goes through Guard, so an exception from a handler is shown and the form stays
    // usable.
    connect(actCheckOut, &QAction::triggered, this, [this] { TMessageBox::Guard([this] { actCheckOutExecute(); }); });
    connect(actCheckIn, &QAction::triggered, this, [this] { TMessageBox::Guard([this] { actCheckInExecute(); }); });
    connect(actTerritoryOverview, &QAction::triggered, this,
            [this] { TMessageBox::Guard([this] { actTerritoryOverviewExecute(); }); });
    connect(actAssignmentRecord, &QAction::triggered, this,
            [this] { TMessageBox::Guard([this] { actAssignmentRecordExecute(); }); });

    // The Actions menu: the one that holds the query.
    for (QAction *entry : form.menuBar()->actions())
        if (entry->menu() && entry->menu()->actions().contains(form.actQuerySelected)) {
            // The actions are appended only to the first menu holding the query action. If no menu
            // holds it, the actions get no menu entry, but their shortcuts still work through the
            // form.
            entry->menu()->addSeparator();
            for (QAction *a : {actCheckOut, actCheckIn, actTerritoryOverview, actAssignmentRecord})
                entry->menu()->addAction(a);
            break;
        }

    // Changes to the territory table refresh which actions are enabled; changes to the assignment
    // table refresh the counter.
    for (auto signal : {&TMemTable::DataReset, &TMemTable::StateChanged}) {
        connect(dm.kbmTerritory, signal, this, &TAssignmentsPage::UpdateActions);
        connect(dm.kbmAssignment, signal, this, &TAssignmentsPage::UpdateCount);
    }
    for (auto signal : {&TMemTable::RowInserted, &TMemTable::RowRemoved}) {
        connect(dm.kbmTerritory, signal, this, &TAssignmentsPage::UpdateActions);
        connect(dm.kbmAssignment, signal, this, &TAssignmentsPage::UpdateCount);
    }
    // A cursor move in the territory table also refreshes the counter.
    connect(dm.kbmTerritory, &TMemTable::CursorMoved, this, &TAssignmentsPage::UpdateCount);
    // Both are called once here because no signal has fired yet.
    UpdateActions();
    UpdateCount();
}

void TAssignmentsPage::UpdateActions()
{
    // Check-out and check-in need a territory row. The overview and the record are never disabled
    // here.
    const bool on = !FForm.dmMain.kbmTerritory->IsEmpty();
    for (QAction *a : {actCheckOut, actCheckIn})
        a->setEnabled(on);
}

void TAssignmentsPage::UpdateCount()
{
    // While a row is edited the counter keeps its value, as the others do.
    if (FForm.dmMain.kbmAssignment->State() == TDataSetState::dsBrowse)
        lblAssignmentCount->setText(QStringLiteral("(%1)").arg(FForm.dmMain.kbmAssignment->RecordCount()));
}

// Forwards to the grid, so the form can commit a cell still being edited on this page.
bool TAssignmentsPage::CommitEditor()
{
    return dbgAssignment->CommitEditor();
}

// Serves as the overview dialog's jump: pending edits are posted before the cursor moves. It
// returns false, leaving the tab unchanged, when no territory has that ID. Otherwise it shows this
// tab and scrolls the territory grid to the located row.
bool TAssignmentsPage::GoToTerritory(int terrId)
{
    TdmMain &dm = FForm.dmMain;
    FForm.PostPendingEdits();
    if (!dm.kbmTerritory->Locate(QStringLiteral("ID"), {terrId}, false))
        return false;
    FForm.PageControl->setCurrentWidget(tabAssignments);
    FForm.dbgTerritory->scrollTo(FForm.dbgTerritory->currentIndex());
    return true;
}

void TAssignmentsPage::actCheckOutExecute()
{
    TdmMain &dm = FForm.dmMain;
    FForm.PostPendingEdits();
    if (dm.kbmTerritory->IsEmpty())
        return;
    const QString territory = CurrentTerritoryName(dm);
    // A value of 0 or more is the row of the territory's open assignment; a value below 0 means
    // the territory is not checked out.
    const int open = OpenAssignmentRow(dm);
    // A territory that is still out must be checked in first. Answering No cancels the whole
    // check-out. Answering Yes checks it in with today's date before the dialog opens, and that
    // check-in stays even if the dialog is then cancelled.
    if (open >= 0) {
        if (TMessageBox::Show(QStringLiteral("Check Out"),
                              QStringLiteral("%1 is checked out to %2 since %3.\r\nCheck it in today?")
                                  .arg(territory, publisherAt(dm, open), checkedOutAt(dm, open)),
                              QMessageBox::Question, QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes)
            != QMessageBox::Yes)
            return;
        CheckInTerritory(dm, QDate::currentDate());
    }
    TfrmCheckOut dialog(territory, PublisherNames(dm), &FForm);
    // The dialog itself calls this when the user confirms, so the check-out is written before exec
    // returns.
    dialog.OnCheckOut = [&dm](const QByteArray &publisher, const QString &date) { CheckOutTerritory(dm, publisher, date); };
    if (dialog.exec() == QDialog::Accepted)
        FForm.PageControl->setCurrentWidget(tabAssignments);
}

void TAssignmentsPage::actCheckInExecute()
{
    TdmMain &dm = FForm.dmMain;
    FForm.PostPendingEdits();
    if (dm.kbmTerritory->IsEmpty())
        return;
    const QString territory = CurrentTerritoryName(dm);
    const int open = OpenAssignmentRow(dm);
    // With no open assignment there is nothing to check in, so the user is told and nothing
    // changes.
    if (open < 0) {
        TMessageBox::Show(QStringLiteral("Check In"), territory + QStringLiteral(" is not checked out."),
                          QMessageBox::Information, QMessageBox::Ok);
        return;
    }
    // Shown in the dialog as "publisher, since date".
    const QString who = publisherAt(dm, open) + QStringLiteral(", since ") + checkedOutAt(dm, open);
    TfrmCheckIn dialog(territory, who, &FForm);
    // The chosen date comes from the dialog as text and is handed to the check-in helper
    // unchanged.
    dialog.OnCheckIn = [&dm](const QString &date) { CheckInTerritory(dm, date); };
    if (dialog.exec() == QDialog::Accepted)
        FForm.PageControl->setCurrentWidget(tabAssignments);
}

void TAssignmentsPage::actTerritoryOverviewExecute()
{
    FForm.PostPendingEdits();
    TfrmTerritoryOverview dialog(FForm.dmMain, &FForm);
    // The dialog can jump to a territory it lists; GoToTerritory's result tells it whether the
    // territory was found.
    dialog.OnGoTo = [this](int terrId) { return GoToTerritory(terrId); };
    dialog.exec();
}

void TAssignmentsPage::actAssignmentRecordExecute()
{
    FForm.PostPendingEdits();
    // The assignment record is built from the current data and handed to ShellOpen.
    ShellOpen(CreateAssignmentRecord(FForm.dmMain), QString(), true, false);
}
