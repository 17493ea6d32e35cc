/*
 * Tests of the Assignments page, the check-out and check-in dialogs, the territory overview dialog
 * and the find bar, driven through keys, clicks and mouse as a user would. Each test builds a TApp
 * on a temporary folder, fills it with addTerritories and records assignments with
 * CheckOutTerritory and CheckInTerritory. The dialogs open modally from a shortcut or action. Work
 * inside them is armed beforehand with whenShown, whose timer runs inside the dialog's event loop,
 * so the triggering call returns only after that work has closed the dialog. Message boxes are
 * answered ahead of time with TMessageBox::QueueAnswer, and the texts they showed are read back
 * from TMessageBox::Shown.
 */
#include "ShellTestHelpers.h"
#include "TestMain.h"
#include "common/uAnsiCodec.h"
#include "common/uLocaleFormats.h"
#include "database/uAssignments.h"
#include "shell/uAssignmentsPage.h"
#include "shell/uCheckOutForm.h"
#include "shell/uDBGrid.h"
#include "shell/uFindForm.h"
#include "shell/uTerritoryOverviewForm.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QComboBox>
#include <QDateEdit>
#include <QDialogButtonBox>
#include <QLabel>
#include <QCheckBox>
#include <QScreen>
#include <QScrollBar>
#include <QHeaderView>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableView>
#include <QTimer>

#include <algorithm>
#include <functional>
#include <memory>

namespace {

// Runs work once on the next modal dialog of type T that shows.
template <class T>
std::unique_ptr<QTimer> whenShown(std::function<void(T *)> work)
{
    // The returned unique_ptr owns the timer, so the caller must keep it alive until the dialog
    // has shown; dropping it stops the polling. Several can be armed at once, and each acts only
    // on a dialog of its own type.
    auto timer = std::make_unique<QTimer>();
    QTimer *t = timer.get();
    // Counts only the ticks on which a T dialog is up but not yet ready; it is shared by every
    // call of the lambda, so it keeps growing across ticks.
    auto waited = std::make_shared<int>(0);
    QObject::connect(t, &QTimer::timeout, [t, work, waited] {
        // A modal dialog of another type, or none at all, leaves the timer running untouched.
        if (auto *dialog = qobject_cast<T *>(QApplication::activeModalWidget())) {
            // Keys go where the focus is: on a busy machine the dialog is
            // shown some time before it is activated and its first field
            // gets the focus.
            const QWidget *focus = QApplication::focusWidget();
            // Short-circuit: the counter grows only while the dialog lacks activation or focus.
            // After 250 such ticks (about five seconds at 20 ms) the work runs anyway, so a slow
            // machine ends in a failed check rather than a hang.
            if ((!dialog->isActiveWindow() || !focus || focus->window() != dialog) && ++*waited < 250)
                return;
            // Stopped before the work runs, because the work usually closes the dialog and must
            // not run a second time on a later tick.
            t->stop();
            work(dialog);
        }
    });
    timer->start(20);
    return timer;
}

// A date relative to the day the test runs, so day(-4) is four days ago. Expected texts are
// therefore formatted at run time with FormatShortDate, never written as fixed dates.
QDate day(int offset)
{
    return QDate::currentDate().addDays(offset);
}

} // namespace

// The private slots are run by QtTest; a slot ending in _data supplies the rows for the slot of
// the same name, which reads them with QFETCH.
class AssignmentsUITest : public QObject
{
    Q_OBJECT

private slots:
    // Runs before each test so that short dates and message texts have the month-first US form the
    // expected strings assume; typedDate_isRecorded overrides it per row.
    void init() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }

    void checkOutAndIn_fromTheWindow()
    {
        TApp app;
        TdmMain &dm = *app.dm;
        addTerritories(dm, {"1", "2"});
        TAssignmentsPage &page = *app.frm->Assignments;
        // The tab text carries its mnemonic ampersand, and the tab must sit directly after the Do
        // Not Call tab.
        QCOMPARE(app.frm->PageControl->tabText(app.frm->PageControl->indexOf(page.tabAssignments)), QString("Assi&gnments"));
        QCOMPARE(app.frm->PageControl->indexOf(page.tabAssignments), app.frm->PageControl->indexOf(app.frm->tabDoNotCall) + 1);

        // Ctrl+Shift+O: the publisher typed, the date of four days ago
        auto typed = whenShown<TfrmCheckOut>([](TfrmCheckOut *d) {
            // The date in a new check-out dialog starts at today.
            QCOMPARE(d->edtDate->date(), QDate::currentDate());
            QTest::keyClicks(d->cbPublisher->lineEdit(), "MARIA LOPEZ");
            d->edtDate->setDate(day(-4));
            d->btnBox->button(QDialogButtonBox::Ok)->click();
        });
        // Shortcuts reach only the active window, so the main window is activated before the key
        // is sent.
        app.frm->activateWindow();
        // Returns only once the dialog has closed, because the whenShown work runs within the
        // dialog's own event loop.
        QTest::keyClick(app.frm.get(), Qt::Key_O, Qt::ControlModifier | Qt::ShiftModifier);
        QCOMPARE(dm.kbmAssignment->RecordCount(), 1);
        QCOMPARE(dm.fldAssignmentPublisher->AsString(), QByteArray("MARIA LOPEZ"));
        QCOMPARE(dm.fldAssignmentCheckedOut->AsDate(), day(-4));
        QVERIFY(dm.fldAssignmentCheckedIn->IsNull());
        QCOMPARE(app.frm->PageControl->currentWidget(), page.tabAssignments);
        // The count label may update after the dialog closes, so it is polled.
        QTRY_COMPARE(page.lblAssignmentCount->text(), QString("(1)"));
        QVERIFY(dm.Modified);

        // out already: No to checking it in leaves it as it was
        TMessageBox::QueueAnswer(QMessageBox::No);
        page.actCheckOut->trigger();
        // The message separates its two lines with CR LF.
        QCOMPARE(TMessageBox::Shown().last(),
                 QString("Check Out: Territory 1 is checked out to MARIA LOPEZ since %1.\r\nCheck it in today?").arg(FormatShortDate(day(-4))));
        QCOMPARE(dm.kbmAssignment->RecordCount(), 1);

        // Check In: a date before the check-out is refused, the dialog stays; then yesterday
        bool refused = false;
        // The first date, one day before the check-out, must be refused with a message, answered
        // by the queued Ok, while the dialog stays visible. The second date, yesterday, is
        // accepted and closes the dialog.
        auto checkIn = whenShown<TfrmCheckIn>([&refused](TfrmCheckIn *d) {
            QCOMPARE(d->lblWho->text(), QString("MARIA LOPEZ, since %1").arg(FormatShortDate(day(-4))));
            TMessageBox::QueueAnswer(QMessageBox::Ok);
            d->edtDate->setDate(day(-5));
            d->btnBox->button(QDialogButtonBox::Ok)->click();
            refused = d->isVisible() && TMessageBox::Shown().last().contains("is before Checked Out");
            d->edtDate->setDate(day(-1));
            d->btnBox->button(QDialogButtonBox::Ok)->click();
        });
        QCOMPARE(page.actCheckIn->shortcut(), QKeySequence("Ctrl+Shift+I"));
        page.actCheckIn->trigger();
        QVERIFY(refused);
        QCOMPARE(dm.kbmAssignment->RecordCount(), 1);
        QCOMPARE(dm.fldAssignmentCheckedIn->AsDate(), day(-1));
        // -1 means the territory has no open assignment left after the check-in.
        QCOMPARE(OpenAssignmentRow(dm), -1);

        // the names used before are offered, the most recent first
        QStringList offered;
        // Collects every name the publisher box offers before typing a new one.
        auto second = whenShown<TfrmCheckOut>([&offered](TfrmCheckOut *d) {
            for (int i = 0; i < d->cbPublisher->count(); ++i)
                offered << d->cbPublisher->itemText(i);
            QTest::keyClicks(d->cbPublisher->lineEdit(), "JOHN SMITH");
            d->btnBox->button(QDialogButtonBox::Ok)->click();
        });
        page.actCheckOut->trigger();
        // Only the name of the earlier check-out is offered, not the new one being typed.
        QCOMPARE(offered, QStringList{"MARIA LOPEZ"});
        QCOMPARE(dm.kbmAssignment->RecordCount(), 2);
        // newest first in the grid
        QCOMPARE(page.dbgAssignment->model()->index(0, columnOf(page.dbgAssignment, dm.fldAssignmentPublisher)).data().toString(),
                 QString("JOHN SMITH"));
        // Saving writes AssignmentTable.csv into the test's own folder, with the text fields in
        // quotes.
        app.frm->actSave->trigger();
        QVERIFY(ReadFileText(app.path("AssignmentTable.csv")).contains("\"JOHN SMITH\""));
    }

    // An edit in the grid that breaks a rule is refused; the row keeps its value.
    void gridEdit_breakingARule_isRefused()
    {
        TApp app;
        TdmMain &dm = *app.dm;
        addTerritories(dm, {"1"});
        // One closed assignment, from ten to five days ago, is the row being edited.
        CheckOutTerritory(dm, "MARIA LOPEZ", day(-10));
        CheckInTerritory(dm, day(-5));
        // Cleared so the check at the end proves a refused edit leaves the data module unmodified.
        dm.Modified = false;
        TAssignmentsPage &page = *app.frm->Assignments;
        app.frm->PageControl->setCurrentWidget(page.tabAssignments);
        // Answers the rule message in advance; otherwise the box would block the test.
        TMessageBox::QueueAnswer(QMessageBox::Ok);
        const QString tomorrow = FormatShortDate(day(1));
        QLineEdit *edit = openEditor(page.dbgAssignment, 0, columnOf(page.dbgAssignment, dm.fldAssignmentCheckedIn));
        QVERIFY(edit);
        edit->selectAll();
        QTest::keyClicks(edit, tomorrow);
        QTest::keyClick(edit, Qt::Key_Return);
        // Polled, because the delegate commits through a queued call and the message appears only
        // after that.
        QTRY_VERIFY(TMessageBox::Shown().join('\n').contains("is after today"));
        // A refused edit can leave the dataset in an edit state; cancelling it restores the row
        // before the editor is closed.
        if (dm.kbmAssignment->State() != TDataSetState::dsBrowse)
            dm.kbmAssignment->Cancel();
        page.dbgAssignment->CommitEditor();
        // The stored Checked In is still five days ago, not tomorrow.
        QCOMPARE(dm.kbmAssignment->RowValue(0, dm.fldAssignmentCheckedIn->Index()), TValue(day(-5)));
        QVERIFY(!dm.Modified);
    }

    void overview_listsSortsAndJumps()
    {
        TApp app;
        TdmMain &dm = *app.dm;
        // The numbers are chosen so that text order ("10", "2", "3") differs from numeric order
        // (2, 3, 10).
        addTerritories(dm, {"10", "2", "3"});
        QVERIFY(dm.kbmTerritory->Locate("Number", {QByteArray("10")}, false));
        CheckOutTerritory(dm, "MARIA LOPEZ", day(-300));
        QVERIFY(dm.kbmTerritory->Locate("Number", {QByteArray("3")}, false));
        CheckOutTerritory(dm, "JOHN SMITH", day(-50));
        CheckInTerritory(dm, day(-20));
        dm.kbmTerritory->First();
        // The territory table keeps text order, while the overview lists the same territories
        // numerically.
        QCOMPARE(dm.fldTerritoryNumber->AsString(), QByteArray("10")); // the table orders by text

        QStringList all, available, overdue, byDays;
        auto overview = whenShown<TfrmTerritoryOverview>([&](TfrmTerritoryOverview *d) {
            auto numbers = [d] {
                QStringList list;
                for (int r = 0; r < d->Model->rowCount(); ++r)
                    list << d->Model->Text(r, TOverviewModel::colNumber);
                return list;
            };
            // Rows in numeric order: row 1 is territory 3, last checked in 20 days ago; row 2 is
            // territory 10, out for 300 days.
            all = numbers();
            QCOMPARE(d->Model->Text(2, TOverviewModel::colPublisher), QString("MARIA LOPEZ"));
            QCOMPARE(d->Model->Text(2, TOverviewModel::colDays), QString("300"));
            QCOMPARE(d->Model->Text(1, TOverviewModel::colLastIn), FormatShortDate(day(-20)));
            // The single check-in of territory 3, 20 days ago, falls inside the last twelve
            // months.
            QCOMPARE(d->Model->Text(1, TOverviewModel::colWorked), QString("1"));
            // Territory 10 has been out 300 days, so it comes first; territory 2 has never been
            // worked, so it comes last.
            d->lvTerritories->sortByColumn(TOverviewModel::colDays, Qt::DescendingOrder);
            byDays = numbers();
            // Index 3 of Show is Overdue: only territory 10, still out after 300 days.
            d->cbShow->setCurrentIndex(3);
            overdue = numbers();
            // Index 1 of Show is Available: the two that are not out, in the order the choice
            // gives.
            d->cbShow->setCurrentIndex(1);
            available = numbers();
            // Enter on territory 3 makes it current and closes the list
            d->lvTerritories->setFocus();
            // In the Available list, row 1 is territory 3; Enter on it makes it current and closes
            // the dialog.
            d->lvTerritories->setCurrentIndex(d->Model->index(1, 0));
            QTest::keyClick(d->lvTerritories, Qt::Key_Return);
        });
        // Ctrl+T opens the overview from the main window.
        QTest::keyClick(app.frm.get(), Qt::Key_T, Qt::ControlModifier);
        QCOMPARE(all, (QStringList{"2", "3", "10"}));
        QCOMPARE(byDays, (QStringList{"10", "3", "2"})); // never worked last
        QCOMPARE(overdue, QStringList{"10"});
        QCOMPARE(available, (QStringList{"2", "3"}));
        QCOMPARE(dm.fldTerritoryNumber->AsString(), QByteArray("3"));
        // After the jump, the main window shows the Assignments page.
        QCOMPARE(app.frm->PageControl->currentWidget(), app.frm->Assignments->tabAssignments);
        QVERIFY(!QApplication::activeModalWidget());
    }

    // Ctrl+F finds a publisher and jumps to the Assignments page, on its row.
    void find_jumpsToTheAssignment()
    {
        TApp app;
        TdmMain &dm = *app.dm;
        addTerritories(dm, {"1", "2"});
        // Territory 1 has a closed assignment (Maria) and, newer, an open one (John).
        CheckOutTerritory(dm, "MARIA LOPEZ", day(-30));
        CheckInTerritory(dm, day(-20));
        CheckOutTerritory(dm, "JOHN SMITH", day(-5));
        // Moves to territory 2, so that the find must change the current territory to succeed.
        dm.kbmTerritory->Last();
        app.frm->actFind->trigger();
        TfrmFind *bar = app.frm->frmFind;
        QVERIFY(bar);
        // Lower-case text still finds the upper-case name, giving one hit.
        QTest::keyClicks(bar->edtFind, "lopez");
        QTRY_COMPARE(bar->lvFind->model()->rowCount(), 1);
        QTest::keyClick(bar->edtFind, Qt::Key_Return);
        QCOMPARE(dm.fldTerritoryNumber->AsString(), QByteArray("1"));
        QCOMPARE(app.frm->PageControl->currentWidget(), app.frm->Assignments->tabAssignments);
        // The grid lists newest first, so John's assignment is row 0 and Maria's is row 1.
        QCOMPARE(dm.kbmAssignment->CurrentRow(), 1);
        QCOMPARE(dm.fldAssignmentPublisher->AsString(), QByteArray("MARIA LOPEZ"));
    }

    void overview_savesCSVAndHtml()
    {
        // No window is shown; the overview dialog below is built and read without being shown.
        TApp app(false);
        TdmMain &dm = *app.dm;
        addTerritories(dm, {"1"});
        dm.kbmTerritory->Edit();
        // The quotes in the locality test the doubling in CSV and the escaping in HTML.
        dm.fldTerritoryLocality->SetAsString("North \"A\"");
        dm.kbmTerritory->Post();
        // The name is stored as a single-byte ANSI string and must come out as the same letter in
        // UTF-8.
        CheckOutTerritory(dm, "Jos\xe9", day(-2));
        TfrmTerritoryOverview d(dm);
        // spreadsheet CSV as the contact export writes it: BOM, quotes only where needed
        QCOMPARE(d.ListAsCSV(), "\xEF\xBB\xBF" + QString("Number,Locality,Checked Out To,Out Since,Days,Last Checked In,"
                                        "Worked (12 Months),Last Query Time,Numbers,Called,Reached\r\n"
                                        "1,\"North \"\"A\"\"\",Jos\u00e9,%1,2,,0,,0,0,0\r\n")
                                    .arg(FormatShortDate(day(-2)))
                                    .toUtf8());
        // The HTML must carry the locality escaped and the name as UTF-8.
        const QString html = QString::fromUtf8(d.ListAsHtml());
        QVERIFY(html.contains("<td>North &quot;A&quot;</td><td>Jos\u00e9</td>"));
        // This CSS rule makes a printed table repeat its heading row on each page.
        QVERIFY(html.contains("thead {display: table-header-group}"));
    }

    // Ctrl+Shift+I and Ctrl+Shift+O work with the focus in a grid, as typed.
    void shortcuts_workFromTheGrids_data()
    {
        // grid is an object name found with findChild, key is the letter pressed with Ctrl+Shift,
        // and shown is the text each key should produce.
        QTest::addColumn<QString>("grid");
        QTest::addColumn<int>("key");
        QTest::addColumn<QString>("shown");
        // For I, the expected text is the title of the check-in dialog.
        const QString in = "Check In Territory 1";
        // For O, the expected text is the question asked because territory 1 is out already.
        const QString out = QString("Check Out: Territory 1 is checked out to MARIA LOPEZ since %1.\r\nCheck it in today?")
                                .arg(FormatShortDate(day(-3)));
        QTest::newRow("check in, territories") << "dbgTerritory" << int(Qt::Key_I) << in;
        QTest::newRow("check in, assignments") << "dbgAssignment" << int(Qt::Key_I) << in;
        QTest::newRow("check out, territories") << "dbgTerritory" << int(Qt::Key_O) << out;
        QTest::newRow("check out, assignments") << "dbgAssignment" << int(Qt::Key_O) << out;
    }

    void shortcuts_workFromTheGrids()
    {
        QFETCH(QString, grid);
        QFETCH(int, key);
        QFETCH(QString, shown);
        TApp app;
        addTerritories(*app.dm, {"1"});
        CheckOutTerritory(*app.dm, "MARIA LOPEZ", day(-3));
        app.frm->PageControl->setCurrentWidget(app.frm->Assignments->tabAssignments);
        // shortcuts go to the active window only
        app.frm->activateWindow();
        // Waits for activation, since shortcuts reach only the active window.
        QVERIFY(QTest::qWaitForWindowActive(app.frm.get()));
        auto *view = app.frm->findChild<QWidget *>(grid);
        QVERIFY(view);
        view->setFocus();
        // Proves the key below is sent with the grid itself holding the focus.
        QCOMPARE(QApplication::focusWidget(), view);
        QString title;
        // The check-in dialog is read and then rejected, so nothing is recorded.
        auto checkIn = whenShown<TfrmCheckIn>([&title](TfrmCheckIn *d) {
            title = d->windowTitle();
            d->reject();
        });
        // For O, the check-in question is declined with No.
        if (key == Qt::Key_O)
            TMessageBox::QueueAnswer(QMessageBox::No);
        QTest::keyClick(view, Qt::Key(key), Qt::ControlModifier | Qt::ShiftModifier);
        // Check-in is checked by the dialog title; check-out by the first message shown.
        QCOMPARE(key == Qt::Key_I ? title : TMessageBox::Shown().value(0), shown);
        // Row 0 is still open, since both actions were declined.
        QCOMPARE(OpenAssignmentRow(*app.dm), 0); // still out: both were declined
    }

    // A date typed in the check-out and check-in dialogs is shown as typed
    // while it is typed and recorded as that day, in the locale's short form
    // (day and month with or without a leading zero), or year first.
    void typedDate_isRecorded_data()
    {
        // The locale is set per row in the test, after init, so each row is parsed and shown in
        // its own locale.
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QDate>("recorded");
        const QDate march5(2020, 3, 5), december3(2020, 12, 3);
        // In en_US the month comes first: 12/03/2020 is December 3.
        QTest::newRow("en_US padded") << "en_US" << "12/03/2020" << december3;
        QTest::newRow("en_US unpadded") << "en_US" << "12/3/2020" << december3;
        QTest::newRow("en_US year first") << "en_US" << "2020-12-03" << december3;
        // A two-digit year 20 is read as 2020, and 3/5 as March 5 in this locale.
        QTest::newRow("en_US two-digit year") << "en_US" << "3/5/20" << march5;
        // In en_GB the day comes first: the same digits 05/03 mean March 5.
        QTest::newRow("en_GB padded") << "en_GB" << "05/03/2020" << march5;
        QTest::newRow("en_GB unpadded") << "en_GB" << "5/3/2020" << march5;
        QTest::newRow("en_GB year first") << "en_GB" << "2020-03-05" << march5;
        // The German short form uses dots, unpadded here.
        QTest::newRow("de_DE unpadded") << "de_DE" << "5.3.2020" << march5;
    }
    void typedDate_isRecorded()
    {
        QFETCH(QString, locale);
        QFETCH(QString, typed);
        QFETCH(QDate, recorded);
        // Overrides the US locale that init set, for this row only.
        QLocale::setDefault(QLocale(locale));
        TApp app;
        TdmMain &dm = *app.dm;
        addTerritories(dm, {"1"});
        TAssignmentsPage &page = *app.frm->Assignments;

        // Check out: the publisher, Tab to the date, the date typed over the
        // day shown, Enter.
        QString shownOut;
        bool closedOut = false;
        auto out = whenShown<TfrmCheckOut>([&](TfrmCheckOut *d) {
            QTest::keyClicks(d->cbPublisher->lineEdit(), "ANN");
            // Tab should land in the date text with the day shown selected, so typing replaces it.
            // The guard below keeps keys out of other widgets, leaving shownOut empty so the
            // comparison fails.
            QTest::keyClick(d->cbPublisher->lineEdit(), Qt::Key_Tab);
            if (QApplication::focusWidget() == d->edtDate->edtText) {
                QTest::keyClicks(d->edtDate->edtText, typed);
                shownOut = d->edtDate->text();
                // Enter accepts the dialog; closedOut records whether it closed.
                QTest::keyClick(d->edtDate->edtText, Qt::Key_Return);
            }
            closedOut = !d->isVisible();
            // Rejected if still open, so that trigger returns and the test can fail rather than
            // hang.
            if (d->isVisible())
                d->reject();
        });
        page.actCheckOut->trigger();
        QCOMPARE(shownOut, typed);
        QVERIFY(closedOut);
        QCOMPARE(dm.kbmAssignment->RecordCount(), 1);
        QCOMPARE(dm.fldAssignmentCheckedOut->AsDate(), recorded);

        // Check in: the focus starts in the date, all of it selected.
        QString shownIn;
        auto in = whenShown<TfrmCheckIn>([&](TfrmCheckIn *d) {
            // In check-in, the date holds the focus from the start, with all of it selected.
            if (QApplication::focusWidget() == d->edtDate->edtText) {
                QTest::keyClicks(d->edtDate->edtText, typed);
                shownIn = d->edtDate->text();
                QTest::keyClick(d->edtDate->edtText, Qt::Key_Return);
            }
            if (d->isVisible())
                d->reject();
        });
        page.actCheckIn->trigger();
        QCOMPARE(shownIn, typed);
        // -1: the check-in closed the only assignment.
        QCOMPARE(OpenAssignmentRow(dm), -1);
        QCOMPARE(dm.fldAssignmentCheckedIn->AsDate(), recorded);
        app.frm->actSave->trigger();
        const QByteArray file = ReadFileText(app.path("AssignmentTable.csv"));
        // Whatever the locale, the saved file writes the date day first; the file content is
        // printed if the check fails.
        QVERIFY2(file.contains(recorded.toString("dd/MM/yyyy").toLatin1()), file.constData());
    }

    // A date the rules refuse is refused with the message the Assignments
    // grid gives; the dialog stays open with the text as typed and nothing
    // is recorded.
    void typedDate_refused_data()
    {
        // checkIn picks which dialog is used, typed is the date text, and message is the refusal
        // expected (the "Vorrel: " prefix is added in the test).
        QTest::addColumn<bool>("checkIn");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("message");
        // Data rows are formatted here, so the locale is set to match what init gives the test
        // itself.
        init(); // the rows' dates in the locale the test runs in
        // Territory 1: BOB from 40 to 30 days ago, ANN out since 10 days ago.
        const QString today = FormatShortDate(day(0)), tomorrow = FormatShortDate(day(1));
        // Check-out rows add CARL to territory 1 after BOB's closed assignment; check-in rows
        // close ANN's open one.
        QTest::newRow("out: after today") << false << tomorrow
                                          << QString("Territory 1, CARL: Checked Out %1 is after today (%2)").arg(tomorrow, today);
        // Thirty-five days ago falls inside BOB's assignment, from 40 to 30 days ago.
        QTest::newRow("out: overlaps the one before")
            << false << FormatShortDate(day(-35))
            << QString("Territory 1: CARL, checked out %1 overlaps BOB, checked out %2, checked in %3")
                   .arg(FormatShortDate(day(-35)), FormatShortDate(day(-40)), FormatShortDate(day(-30)));
        // February has no 30th, so this is not a valid date.
        QTest::newRow("out: no such day") << false << "2/30/2020" << QString("'2/30/2020' is not a valid date");
        QTest::newRow("out: empty") << false << "" << QString("Territory 1, CARL: Checked Out is empty");
        QTest::newRow("in: after today") << true << tomorrow
                                         << QString("Territory 1, ANN: Checked In %1 is after today (%2)").arg(tomorrow, today);
        // Twelve days ago is before ANN's check-out ten days ago.
        QTest::newRow("in: before the check-out")
            << true << FormatShortDate(day(-12))
            << QString("Territory 1, ANN: Checked In %1 is before Checked Out %2").arg(FormatShortDate(day(-12)), FormatShortDate(day(-10)));
        // Eight digits with no separators are not taken as a date.
        QTest::newRow("in: digits only") << true << "12032026" << QString("'12032026' is not a valid date");
        QTest::newRow("in: empty") << true << "" << QString("Territory 1, ANN: Checked In is empty");
    }
    void typedDate_refused()
    {
        QFETCH(bool, checkIn);
        QFETCH(QString, typed);
        QFETCH(QString, message);
        TApp app;
        TdmMain &dm = *app.dm;
        addTerritories(dm, {"1"});
        // BOB from 40 to 30 days ago; check-in rows then add ANN, out since 10 days ago.
        CheckOutTerritory(dm, "BOB", day(-40));
        CheckInTerritory(dm, day(-30));
        if (checkIn)
            CheckOutTerritory(dm, "ANN", day(-10));
        // Three values per row (publisher, out, in), read so the end can prove nothing changed.
        const QList<TValue> before = [&] {
            QList<TValue> values;
            for (int r = 0; r < dm.kbmAssignment->RecordCount(); ++r)
                for (TField *f : {dm.fldAssignmentPublisher, dm.fldAssignmentCheckedOut, dm.fldAssignmentCheckedIn})
                    values << dm.kbmAssignment->RowValue(r, f->Index());
            return values;
        }();
        dm.Modified = false;
        TAssignmentsPage &page = *app.frm->Assignments;

        QString shown, kept;
        bool stayed = false;
        // Selects the whole date text, then deletes it or types over it. Enter meets the rule, the
        // queued Ok closes its message, and the lambda records the message, whether the dialog is
        // open and the text left, then rejects the dialog.
        auto type = [&](QDialog *d, TDateField *date) {
            date->setFocus();
            date->edtText->selectAll();
            if (typed.isEmpty())
                QTest::keyClick(date->edtText, Qt::Key_Delete);
            else
                QTest::keyClicks(date->edtText, typed);
            TMessageBox::QueueAnswer(QMessageBox::Ok);
            QTest::keyClick(date->edtText, Qt::Key_Return);
            shown = TMessageBox::Shown().value(0);
            stayed = d->isVisible();
            kept = date->text();
            d->reject();
        };
        // Both dialogs are armed, and only the one the action opens is acted on; the other timer
        // stops when it goes out of scope.
        auto outDialog = whenShown<TfrmCheckOut>([&](TfrmCheckOut *d) {
            QTest::keyClicks(d->cbPublisher->lineEdit(), "CARL");
            type(d, d->edtDate);
        });
        auto inDialog = whenShown<TfrmCheckIn>([&](TfrmCheckIn *d) { type(d, d->edtDate); });
        (checkIn ? page.actCheckIn : page.actCheckOut)->trigger();
        // The message box text starts with "Vorrel: ".
        QCOMPARE(shown, "Vorrel: " + message);
        QVERIFY(stayed);
        QCOMPARE(kept, typed);
        // No row added: the count equals the snapshot size divided by three fields.
        QCOMPARE(dm.kbmAssignment->RecordCount(), qsizetype(before.size() / 3));
        for (int r = 0, i = 0; r < dm.kbmAssignment->RecordCount(); ++r)
            for (TField *f : {dm.fldAssignmentPublisher, dm.fldAssignmentCheckedOut, dm.fldAssignmentCheckedIn})
                QCOMPARE(dm.kbmAssignment->RowValue(r, f->Index()), before[i++]);
        QVERIFY(!dm.Modified);
        // The refusal leaves the dataset in browse state, not editing.
        QCOMPARE(dm.kbmAssignment->State(), TDataSetState::dsBrowse);

        // The grid says the same of the same text typed into the open row's
        // Checked In (where it refuses it: an empty cell is an open row).
        if (!checkIn || typed.isEmpty())
            return;
        // Cleared so that value(0) below is the grid's message, not the dialog's.
        TMessageBox::Reset();
        app.frm->PageControl->setCurrentWidget(page.tabAssignments);
        TMessageBox::QueueAnswer(QMessageBox::Ok);
        // The open row is ANN's assignment; its Checked In cell gets the same text.
        QLineEdit *edit = openEditor(page.dbgAssignment, OpenAssignmentRow(dm), columnOf(page.dbgAssignment, dm.fldAssignmentCheckedIn));
        QVERIFY(edit);
        edit->selectAll();
        QTest::keyClicks(edit, typed);
        QTest::keyClick(edit, Qt::Key_Return);
        // Polled, because the grid's delegate commits through a queued call.
        QTRY_COMPARE(TMessageBox::Shown().value(0), "Vorrel: " + message);
        // Cancels an edit left by the refused commit before the editor is closed.
        if (dm.kbmAssignment->State() != TDataSetState::dsBrowse)
            dm.kbmAssignment->Cancel();
        page.dbgAssignment->CommitEditor();
    }

    // The calendar: Alt+Down in the date opens it on the day typed, the
    // arrow keys move, Enter puts the day into the text and OK records it.
    void calendar_picksTheDay()
    {
        TApp app;
        TdmMain &dm = *app.dm;
        addTerritories(dm, {"1"});
        QDate opened, picked;
        QString shown;
        auto out = whenShown<TfrmCheckOut>([&](TfrmCheckOut *d) {
            QTest::keyClicks(d->cbPublisher->lineEdit(), "ANN");
            d->edtDate->setFocus();
            d->edtDate->edtText->selectAll();
            // With the US locale from init, this is March 5.
            QTest::keyClicks(d->edtDate->edtText, "3/5/2020");
            // Alt+Down opens the calendar on the day typed, with the focus on the calendar.
            QTest::keyClick(d->edtDate->edtText, Qt::Key_Down, Qt::AltModifier);
            if (d->edtDate->CalendarShown()) {
                opened = d->edtDate->Calendar()->selectedDate();
                // In the calendar, Down moves a week on: March 5 becomes March 12.
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down); // a week on
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
            }
            shown = d->edtDate->text();
            // OK is clicked only once Enter has closed the calendar; a dialog still open is
            // rejected so trigger returns.
            if (!d->edtDate->CalendarShown())
                d->btnBox->button(QDialogButtonBox::Ok)->click();
            if (d->isVisible())
                d->reject();
        });
        app.frm->Assignments->actCheckOut->trigger();
        QCOMPARE(opened, QDate(2020, 3, 5));
        // The picked day is written back into the text in the locale's short form.
        QCOMPARE(shown, FormatShortDate(QDate(2020, 3, 12)));
        QCOMPARE(dm.fldAssignmentCheckedOut->AsDate(), QDate(2020, 3, 12));
    }

    // The publisher completes inline from the names used before: Tab or
    // Enter takes the whole name, written as before; a name that matches
    // none, or whose completion was deleted, stays as typed. What the field
    // shows when OK is pressed is what is recorded.
    void publisher_completesInline_data()
    {
        // The key is pressed after the letters; shown and stillOpen are read after that key, and
        // recorded is what the new assignment stores.
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("key");
        QTest::addColumn<QString>("shown");    // after the key
        QTest::addColumn<bool>("stillOpen");   // after the key
        QTest::addColumn<QString>("recorded");
        // Both past names start with "Ma"; the more recent, Maria Lopez, is the one completed.
        QTest::newRow("Tab takes the completion") << "Ma" << int(Qt::Key_Tab) << "Maria Lopez" << true << "Maria Lopez";
        QTest::newRow("Enter takes the completion, then OK")
            << "Ma" << int(Qt::Key_Return) << "Maria Lopez" << true << "Maria Lopez";
        // Typed in lower case, the name is completed in the case it was recorded with before.
        QTest::newRow("letter case of the name before") << "mark" << int(Qt::Key_Tab) << "Mark Twain" << true << "Mark Twain";
        QTest::newRow("typed on past every name") << "Mary Ann" << int(Qt::Key_Tab) << "Mary Ann" << true << "Mary Ann";
        // The backspace removes the selected completion and leaves "Ma" as typed.
        QTest::newRow("completion deleted") << "Ma\b" << int(Qt::Key_Tab) << "Ma" << true << "Ma";
        // With nothing left to complete, Enter acts as OK and closes the dialog.
        QTest::newRow("full name, Enter is OK") << "Mary Ann" << int(Qt::Key_Return) << "Mary Ann" << false << "Mary Ann";
        QTest::newRow("known name typed whole in other case, Enter is OK")
            << "maria lopez" << int(Qt::Key_Return) << "Maria Lopez" << false << "Maria Lopez";
    }
    void publisher_completesInline()
    {
        QFETCH(QString, typed);
        QFETCH(int, key);
        QFETCH(QString, shown);
        QFETCH(bool, stillOpen);
        QFETCH(QString, recorded);
        TApp app;
        TdmMain &dm = *app.dm;
        addTerritories(dm, {"1"});
        // Mark Twain, then Maria Lopez, both closed, give the two past names.
        CheckOutTerritory(dm, "Mark Twain", day(-40));
        CheckInTerritory(dm, day(-30));
        CheckOutTerritory(dm, "Maria Lopez", day(-20)); // the most recent comes first
        CheckInTerritory(dm, day(-10));
        QString completing, after, atOk;
        bool open = false;
        auto out = whenShown<TfrmCheckOut>([&](TfrmCheckOut *d) {
            QLineEdit *edit = d->cbPublisher->lineEdit();
            // Keys go in one by one, so the completer reacts to each letter; '\b' stands for
            // Backspace.
            for (const QChar c : typed) {
                if (c == '\b')
                    QTest::keyClick(edit, Qt::Key_Backspace);
                else
                    QTest::keyClick(edit, c.toLatin1());
            }
            completing = edit->text();
            QTest::keyClick(edit, Qt::Key(key));
            after = edit->text();
            open = d->isVisible();
            // If the key left the dialog open, the text at that moment is what OK records.
            if (d->isVisible()) {
                atOk = edit->text();
                d->btnBox->button(QDialogButtonBox::Ok)->click();
            }
            if (d->isVisible())
                d->reject();
        });
        app.frm->Assignments->actCheckOut->trigger();
        if (typed == "Ma")
            QCOMPARE(completing, QString("Maria Lopez")); // the rest shown, selected
        QCOMPARE(after, shown);
        QCOMPARE(open, stillOpen);
        if (stillOpen)
            QCOMPARE(atOk, recorded);
        // The two past assignments plus the new one, which is open.
        QCOMPARE(dm.kbmAssignment->RecordCount(), 3);
        QCOMPARE(OpenAssignmentRow(dm) >= 0, true);
        dm.kbmAssignment->SetCurrentRow(OpenAssignmentRow(dm));
        // The stored publisher is ANSI text and is converted before being compared.
        QCOMPARE(AnsiToUnicode(dm.fldAssignmentPublisher->AsString()), recorded);
    }

    // Each Show choice comes in its own order, shown as the heading's sort
    // and in Sort by; a heading clicked sorts within the choice; choosing
    // it again, after any sort, gives its order back. Sort by and Alt+D
    // sort from the keyboard.
    void overview_eachChoiceHasItsOrder_data()
    {
        // choice is the index in Show, numbers the expected order, column the sort the choice
        // shows, and count the text of the count label.
        QTest::addColumn<int>("choice");
        QTest::addColumn<QStringList>("numbers");
        QTest::addColumn<int>("column");
        QTest::addColumn<QString>("count");
        // 1 never worked; 2 worked 100 and 3 400 days ago; 4 out 200 days
        // after a check-in 300 days ago; 5 out 10 days, never worked before;
        // 6 worked 5 days ago.
        QTest::newRow("All") << 0 << QStringList{"1", "2", "3", "4", "5", "6"} << int(TOverviewModel::colNumber) << "6 territories";
        // Available sorts by Last Checked In, never worked first: 1, then 3 (400 days), 2 (100), 6
        // (5).
        QTest::newRow("Available") << 1 << QStringList{"1", "3", "2", "6"} << int(TOverviewModel::colLastIn) << "4 territories";
        // Out sorts by Out Since, oldest first: 4 (200 days), then 5 (10 days).
        QTest::newRow("Out") << 2 << QStringList{"4", "5"} << int(TOverviewModel::colOutSince) << "2 territories";
        // Only 4 has been out longer than the overdue months; the label uses the singular.
        QTest::newRow("Overdue") << 3 << QStringList{"4"} << int(TOverviewModel::colOutSince) << "1 territory";
        // Territory 3, last in 400 days ago, is listed with 1 and 5, which were never worked.
        QTest::newRow("Unworked") << 4 << QStringList{"1", "5", "3"} << int(TOverviewModel::colLastIn) << "3 territories";
    }
    void overview_eachChoiceHasItsOrder()
    {
        QFETCH(int, choice);
        QFETCH(QStringList, numbers);
        QFETCH(int, column);
        QFETCH(QString, count);
        TApp app;
        TdmMain &dm = *app.dm;
        addTerritories(dm, {"1", "2", "3", "4", "5", "6"});
        // Makes the territory with this number current, so the check-outs below apply to it.
        auto at = [&](const char *number) { QVERIFY(dm.kbmTerritory->Locate("Number", {QByteArray(number)}, false)); };
        at("2");
        CheckOutTerritory(dm, "ANN", day(-110));
        CheckInTerritory(dm, day(-100));
        at("3");
        CheckOutTerritory(dm, "ANN", day(-410));
        CheckInTerritory(dm, day(-400));
        at("4");
        CheckOutTerritory(dm, "BOB", day(-310));
        CheckInTerritory(dm, day(-300));
        CheckOutTerritory(dm, "CY", day(-200));
        at("5");
        CheckOutTerritory(dm, "DEE", day(-10));
        at("6");
        CheckOutTerritory(dm, "ANN", day(-15));
        CheckInTerritory(dm, day(-5));

        // Shown and activated, because the mnemonics and key clicks below need an active dialog.
        TfrmTerritoryOverview d(dm, app.frm.get());
        d.show();
        QVERIFY(QTest::qWaitForWindowExposed(&d));
        d.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&d));
        QHeaderView *header = d.lvTerritories->horizontalHeader();
        auto shown = [&] {
            QStringList list;
            for (int r = 0; r < d.Model->rowCount(); ++r)
                list << d.Model->Text(r, TOverviewModel::colNumber);
            return list;
        };
        auto clickHeading = [&](int section) {
            // Clicks the middle of the section's heading.
            QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                              QPoint(header->sectionViewportPosition(section) + header->sectionSize(section) / 2, header->height() / 2));
        };
        // as a user chooses: the list opened, the choice, Enter
        auto choose = [&](int index) {
            d.cbShow->setFocus();
            // Alt+Down opens the list of choices as a user would; the lambda waits for it to open
            // and close.
            QTest::keyClick(d.cbShow, Qt::Key_Down, Qt::AltModifier);
            QAbstractItemView *list = d.cbShow->view();
            QTRY_VERIFY(list->isVisible());
            list->setCurrentIndex(list->model()->index(index, 0));
            QTest::keyClick(list, Qt::Key_Return);
            QTRY_VERIFY(!list->isVisible());
        };
        auto showsChoiceOrder = [&] {
            QCOMPARE(shown(), numbers);
            QCOMPARE(header->sortIndicatorSection(), column);
            QCOMPARE(header->sortIndicatorOrder(), Qt::AscendingOrder);
            // The Sort by list is in column order, so its index equals the sorted column.
            QCOMPARE(d.cbSortBy->currentIndex(), column);
            QVERIFY(!d.chkDescending->isChecked());
        };
        // Numeric order, since "10"-style text order would differ for larger numbers.
        QStringList byNumber = numbers;
        std::sort(byNumber.begin(), byNumber.end(), [](const QString &a, const QString &b) { return a.toInt() < b.toInt(); });
        QStringList byNumberDown = byNumber;
        std::reverse(byNumberDown.begin(), byNumberDown.end());

        // sorted by Days first: the choice comes in its own order all the same
        clickHeading(TOverviewModel::colDays);
        QCOMPARE(header->sortIndicatorSection(), int(TOverviewModel::colDays));
        choose(choice);
        QCOMPARE(d.cbShow->currentIndex(), choice);
        showsChoiceOrder();
        QCOMPARE(d.lblCount->text(), count);

        // a heading sorts within the choice
        clickHeading(TOverviewModel::colNumber);
        // When the choice is already sorted by Number, a click on that heading reverses it.
        QCOMPARE(shown(), column == TOverviewModel::colNumber ? byNumberDown : byNumber);
        QCOMPARE(d.cbSortBy->currentIndex(), int(TOverviewModel::colNumber));
        choose(choice);
        showsChoiceOrder();

        // from the keyboard: Alt+B to Sort by, Home for Number, Alt+D down
        QTest::keyClick(&d, Qt::Key_B, Qt::AltModifier);
        QCOMPARE(QApplication::focusWidget(), d.cbSortBy);
        QTest::keyClick(d.cbSortBy, Qt::Key_Home);
        QCOMPARE(shown(), byNumber);
        QCOMPARE(header->sortIndicatorSection(), int(TOverviewModel::colNumber));
        // Alt+D checks Descending, which reverses the list.
        QTest::keyClick(&d, Qt::Key_D, Qt::AltModifier);
        QTRY_VERIFY(d.chkDescending->isChecked()); // a mnemonic clicks as the mouse does, a moment later
        QCOMPARE(shown(), byNumberDown);
        QCOMPARE(header->sortIndicatorOrder(), Qt::DescendingOrder);
        // Choosing the same entry again restores its own order and unchecks Descending.
        choose(choice);
        showsChoiceOrder();
    }

    // On first show every column fits its content, and the dialog is as
    // wide as all of them need, as far as the screen allows: at that width
    // the last column is whole in view.
    void overview_columnsFitOnFirstShow()
    {
        TApp app;
        TdmMain &dm = *app.dm;
        addTerritories(dm, {"1"});
        dm.kbmTerritory->Edit();
        // Long texts make the columns and the width of the dialog grow.
        dm.fldTerritoryLocality->SetAsString("Summerlin West, Sun City and Desert Shores");
        dm.fldTerritoryQueryDate->SetAsDateTime(QDateTime(day(-3), QTime(19, 41, 2)));
        dm.kbmTerritory->Post();
        CheckOutTerritory(dm, "Maria Esperanza Lopez-Villanueva", day(-30));
        TfrmTerritoryOverview d(dm, app.frm.get());
        d.show();
        QVERIFY(QTest::qWaitForWindowExposed(&d));
        QHeaderView *header = d.lvTerritories->horizontalHeader();
        // Each column is at least as wide as its content and its heading need.
        for (int c = 0; c < TOverviewModel::colCount; ++c)
            QVERIFY2(header->sectionSize(c) >= static_cast<QAbstractItemView *>(d.lvTerritories)->sizeHintForColumn(c)
                         && header->sectionSize(c) >= header->sectionSizeHint(c),
                     qPrintable(QString::number(c)));
        const int room = d.screen()->availableGeometry().width();
        // The width is FittingWidth, but at least 860 and at most the screen: with 1200 on a 1920
        // screen it is 1200, and with 700 it is 860.
        QCOMPARE(d.width(), qMin(qMax(860, d.FittingWidth()), room));
        d.resize(d.FittingWidth(), d.height());
        // At the fitting width there is nothing left to scroll sideways.
        QTRY_COMPARE(d.lvTerritories->horizontalScrollBar()->maximum(), 0);
        const int last = TOverviewModel::colCount - 1;
        QVERIFY(header->sectionViewportPosition(last) + header->sectionSize(last) <= d.lvTerritories->viewport()->width());
        QVERIFY(header->sectionSize(last) >= header->sectionSizeHint(last));
    }

    // The months beside Overdue read as words: "1 month", "4 months".
    void overview_overdueMonthsReadAsWords()
    {
        TApp app(false);
        TfrmTerritoryOverview d(*app.dm);
        // Four months is the value a new dialog starts with.
        QCOMPARE(d.edtOverdueMonths->text(), QString("4 months"));
        d.edtOverdueMonths->setValue(1);
        // A value of 1 takes the singular "month".
        QCOMPARE(d.edtOverdueMonths->text(), QString("1 month"));
        d.edtOverdueMonths->setValue(2);
        QCOMPARE(d.edtOverdueMonths->text(), QString("2 months"));
    }
};

VORREL_TEST_CLASS(AssignmentsUITest)
#include "tst_AssignmentsUI.moc"
