/*
 * Builds the calls part of the main window on the data module: a computed Last call column in the
 * resident grid, a Record Call submenu with one action per outcome, and a calls page where only
 * the notes can be edited. The constructor connects table and page signals to UpdateActions and
 * UpdateCount, so the menu's enabled state and the call counter follow the resident table, the
 * call table, the territory cursor and the current page. Recording goes through RecordOutcome. It
 * posts pending edits, checks the current resident's phone and writes the call with RecordCall. It
 * then walks the resident and street cursors to the next resident with a number.
 */
#include "shell/uCallsPage.h"

#include "common/uAnsiCodec.h"
#include "common/uErrors.h"
#include "common/uTextUtils.h"
#include "database/uAssignments.h"
#include "database/uCalls.h"
#include "database/uLastCalls.h"
#include "database/uMainDM.h"
#include "shell/uAssignmentsPage.h"
#include "shell/uDBGrid.h"
#include "shell/uDBNavigator.h"
#include "shell/uDataSource.h"
#include "shell/uMainForm.h"
#include "shell/uMessageBox.h"

#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

// The six outcomes as the menu shows them, each with its letter.
const char *const kOutcomeCaptions[] = {"&Talked", "&No answer", "&Message left", "Call &back", "&Do not call", "Not in &service"};

// True only for a byte-string value from which CallPhoneOfResident extracts a non-empty number; a
// null or non-text value gives false.
bool holdsNumber(const TValue &phone)
{
    const auto *text = std::get_if<QByteArray>(&phone);
    return text && !CallPhoneOfResident(*text).isEmpty();
}

// The first row from row on whose phone holds a number, or -1.
int residentWithNumber(const TdmMain &dm, int row)
{
    // RecordCount is read on every pass, so the scan sees the rows the resident table holds at
    // call time, including after the street cursor moved; a start past the last row returns -1 at
    // once.
    const TMemTable &residents = *dm.kbmResident;
    for (; row < residents.RecordCount(); ++row)
        if (holdsNumber(residents.RowValue(row, dm.fldResidentPhone->Index())))
            return row;
    return -1;
}

} // namespace

// The Calls tab is placed after the Assignments tab only when form.Assignments already exists when
// this runs; otherwise it follows Do Not Call.
TCallsPage::TCallsPage(TfrmMain &form) : QObject(&form), FForm(form)
{
    setObjectName(QStringLiteral("Calls"));
    TdmMain &dm = form.dmMain;

    // The resident grid's Last call column, right of the number it is about.
    FLastCalls = std::make_shared<TLastCallLookup>(dm);
    // The column sits one place right of the phone column and is computed from the phone value;
    // the lambda holds its own copy of the shared lookup, so the lookup lives as long as the
    // column does.
    form.dsResident->AddCalculatedColumn(
        form.dsResident->ColumnOfField(dm.fldResidentPhone->Index()) + 1, QStringLiteral("Last call"), 20,
        dm.fldResidentPhone->Index(), [last = FLastCalls, &dm](const TValue &value) -> QString {
            const auto *phone = std::get_if<QByteArray>(&value);
            // Empty text when the value is not text, no territory is current or its ID is null;
            // otherwise the lookup is keyed by territory ID and a view of the phone bytes.
            if (!phone || dm.kbmTerritory->IsEmpty() || dm.fldTerritoryID->IsNull())
                return {};
            const auto call = last->Find(dm.fldTerritoryID->AsInteger(), std::string_view(phone->constData(), size_t(phone->size())));
            return call ? LastCallText(*call) : QString();
        });
    // Any change to the call table recomputes the Last call cells, since a recorded or removed
    // call changes what Find returns.
    for (auto signal : {&TMemTable::RowInserted, &TMemTable::RowRemoved, &TMemTable::RowChanged})
        connect(dm.kbmCall, signal, form.dsResident, &TDataSource::RefreshCalculatedColumns);
    connect(dm.kbmCall, &TMemTable::DataReset, form.dsResident, &TDataSource::RefreshCalculatedColumns);

    dsCall = new TDataSource(*dm.kbmCall, this);
    dsCall->ShowFields({dm.fldCallCalled->Index(), dm.fldCallPhone->Index(), dm.fldCallOutcome->Index(),
                        dm.fldCallPublisher->Index(), dm.fldCallNotes->Index()});
    // Calls come from the keys, the results import and vorrel-cli; here only their notes are written.
    dsCall->SetReadOnlyFields({dm.fldCallCalled->Index(), dm.fldCallPhone->Index(), dm.fldCallOutcome->Index(),
                               dm.fldCallPublisher->Index()});
    dbgCall = new TDBGrid(*dsCall);
    dbgCall->setObjectName(QStringLiteral("dbgCall"));
    // Besides refusing Insert, this stops the grid from starting a new row when the call table
    // enters insert state from elsewhere.
    dbgCall->AllowInsert = false;
    navCall = new TDBNavigator(*dbgCall, false);
    tabCalls = new QWidget;
    tabCalls->setObjectName(QStringLiteral("tabCalls"));
    {
        auto *column = new QVBoxLayout(tabCalls);
        column->setContentsMargins(4, 4, 4, 4);
        auto *header = new QHBoxLayout;
        header->addWidget(new QLabel(QStringLiteral("Calls (newest first)")));
        lblCallCount = new QLabel(QStringLiteral("(0)"));
        lblCallCount->setObjectName(QStringLiteral("lblCallCount"));
        header->addWidget(lblCallCount);
        header->addStretch();
        navCall->setFixedSize(176, 25);
        header->addWidget(navCall);
        column->addLayout(header);
        column->addWidget(dbgCall);
    }
    // L: C, A and S are taken by Contact Data, Actions and Search Data; Search Log moved to O for it.
    const int after = form.Assignments ? form.PageControl->indexOf(form.Assignments->tabAssignments)
                                       : form.PageControl->indexOf(form.tabDoNotCall);
    // The index is one past the tab found: with Assignments at index 5, Calls goes to 6.
    form.PageControl->insertTab(after + 1, tabCalls, QStringLiteral("Ca&lls"));

    mnuRecordCall = new QMenu(QStringLiteral("Recor&d Call"), &form);
    mnuRecordCall->setObjectName(QStringLiteral("mnuRecordCall"));
    // Action i gets Ctrl+(1+i) and caption i: i = 0 is Ctrl+1, i = 5 is Ctrl+6. CallOutcomes() and
    // kOutcomeCaptions must list the outcomes in the same order, and the caption table must be at
    // least as long.
    for (int i = 0; i < int(CallOutcomes().size()); ++i) {
        auto *action = new QAction(QString::fromLatin1(kOutcomeCaptions[i]), &form);
        action->setObjectName(QStringLiteral("actRecordOutcome%1").arg(i + 1));
        action->setShortcut(QKeySequence(Qt::CTRL | Qt::Key(Qt::Key_1 + i)));
        action->setShortcutContext(Qt::WindowShortcut);
        // Added to the form as well, with a window shortcut context, so the shortcut works
        // anywhere in the main window without opening a menu.
        form.addAction(action);
        // Guard shows anything RecordOutcome throws, such as the no-number message, as a box
        // instead of letting it leave the slot.
        connect(action, &QAction::triggered, this, [this, i] { TMessageBox::Guard([this, i] { RecordOutcome(i); }); });
        mnuRecordCall->addAction(action);
        actRecordOutcome << action;
    }
    // The Actions menu: the one that holds the query.
    for (QAction *entry : form.menuBar()->actions())
        if (entry->menu() && entry->menu()->actions().contains(form.actQuerySelected)) {
            entry->menu()->addSeparator();
            entry->menu()->addMenu(mnuRecordCall);
            break;
        }
    form.mnuPopDoNotCall->addSeparator();
    form.mnuPopDoNotCall->addMenu(mnuRecordCall);

    connect(form.PageControl, &QTabWidget::currentChanged, this, &TCallsPage::UpdateActions);
    for (auto signal : {&TMemTable::DataReset, &TMemTable::StateChanged}) {
        connect(dm.kbmResident, signal, this, &TCallsPage::UpdateActions);
        connect(dm.kbmCall, signal, this, &TCallsPage::UpdateCount);
    }
    for (auto signal : {&TMemTable::RowInserted, &TMemTable::RowRemoved}) {
        connect(dm.kbmResident, signal, this, &TCallsPage::UpdateActions);
        connect(dm.kbmCall, signal, this, &TCallsPage::UpdateCount);
    }
    connect(dm.kbmTerritory, &TMemTable::CursorMoved, this, &TCallsPage::UpdateCount);
    // Run once so the actions and the counter are right before any signal arrives.
    UpdateActions();
    UpdateCount();
}

TCallsPage::~TCallsPage() = default;

void TCallsPage::UpdateActions()
{
    // A resident is selected where the residents are shown.
    const bool on = FForm.PageControl->currentWidget() == FForm.tabContacts && !FForm.dmMain.kbmResident->IsEmpty();
    for (QAction *a : actRecordOutcome)
        a->setEnabled(on);
    mnuRecordCall->setEnabled(on);
}

void TCallsPage::UpdateCount()
{
    // While a row is edited the counter keeps its value, as the others do.
    if (FForm.dmMain.kbmCall->State() == TDataSetState::dsBrowse)
        lblCallCount->setText(QStringLiteral("(%1)").arg(FForm.dmMain.kbmCall->RecordCount()));
}

bool TCallsPage::CommitEditor()
{
    return dbgCall->CommitEditor();
}

void TCallsPage::RecordOutcome(int outcome)
{
    TdmMain &dm = FForm.dmMain;
    // Pending edits are posted first, so the phone and names read below are the values as typed.
    FForm.PostPendingEdits();
    // An out-of-range outcome or an empty resident table records nothing and moves no cursor.
    if (outcome < 0 || outcome >= CallOutcomes().size() || dm.kbmResident->IsEmpty())
        return;
    const QByteArray phone = CallPhoneOfResident(dm.fldResidentPhone->AsString());
    if (phone.isEmpty()) {
        // The resident is named by first and last name, trimmed; when both are blank the street
        // address is used instead.
        QByteArray name = TrimBlanks(dm.fldResidentFirstName->AsString() + ' ' + dm.fldResidentLastName->AsString());
        if (name.isEmpty())
            name = dm.fldResidentStreetAddress->AsString();
        throw EVorrelError(QStringLiteral("%1, %2: no phone number to record a call for")
                               .arg(CurrentTerritoryName(dm), AnsiToUnicode(name)));
    }
    RecordCall(dm, {phone, QDate::currentDate(), CallOutcomes()[outcome], std::nullopt, {}});
    // The grid is scrolled only when the cursor moved; on the territory's last number it stays
    // where it is.
    if (GoToNextResidentWithNumber())
        FForm.dbgResident->scrollTo(FForm.dbgResident->currentIndex());
}

// Searches the rest of the current street's residents first, then each later street from its first
// resident. Moving the street cursor changes which residents the table holds, so a failed search
// must put both cursors back.
bool TCallsPage::GoToNextResidentWithNumber()
{
    TdmMain &dm = FForm.dmMain;
    if (const int row = residentWithNumber(dm, dm.kbmResident->CurrentRow() + 1); row >= 0) {
        dm.kbmResident->SetCurrentRow(row);
        return true;
    }
    TMemTable &streets = *dm.kbmStreet;
    // Both positions are saved before the streets are walked. For example, on street 2, resident
    // 7, with no number after it, streets 3 onward are tried; if none has a number, street 2 and
    // resident 7 become current again.
    const int street = streets.CurrentRow(), resident = dm.kbmResident->CurrentRow();
    for (int s = street + 1; s < streets.RecordCount(); ++s) {
        streets.SetCurrentRow(s);
        if (const int row = residentWithNumber(dm, 0); row >= 0) {
            dm.kbmResident->SetCurrentRow(row);
            return true;
        }
    }
    // The last number of the territory: the caller stays on it.
    if (streets.CurrentRow() != street) {
        streets.SetCurrentRow(street);
        dm.kbmResident->SetCurrentRow(resident);
    }
    return false;
}
