#include "ShellTestHelpers.h"
#include "TestMain.h"
#include "common/uLocaleFormats.h"
#include "database/uCalls.h"
#include "shell/uAssignmentsPage.h"
#include "shell/uCallsPage.h"
#include "shell/uDBGrid.h"
#include "shell/uFindForm.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QMenuBar>
#include <QSignalSpy>
#include <QTabWidget>

namespace {

// Territory 1: Elm St (Baker 702-555-0101, Carter without a number, Dunn
// "555-0199 / 702-555-0102"), then Oak Av (Ellis 702-555-0301); territory 2:
// Fir Ln (Ford 702-555-0401). Territory 1, Elm St and Baker current, the
// residents in front.
void fill(TdmMain &dm)
{
    auto street = [&dm](const char *name, std::initializer_list<std::pair<const char *, const char *>> residents) {
        dm.kbmStreet->Append();
        dm.fldStreetName->SetAsString(name);
        dm.kbmStreet->Post();
        for (const auto &[last, phone] : residents) {
            dm.kbmResident->Append();
            dm.fldResidentLastName->SetAsString(last);
            if (*phone)
                dm.fldResidentPhone->SetAsString(phone);
            dm.kbmResident->Post();
        }
    };
    addTerritories(dm, {"1", "2"});
    dm.kbmTerritory->Locate("Number", {QByteArray("2")}, false);
    street("Fir Ln", {{"Ford", "702-555-0401"}});
    dm.kbmTerritory->Locate("Number", {QByteArray("1")}, false);
    street("Elm St", {{"Baker", "702-555-0101"}, {"Carter", ""}, {"Dunn", "555-0199 / 702-555-0102"}});
    street("Oak Av", {{"Ellis", "702-555-0301"}});
    dm.kbmStreet->First();
    dm.kbmResident->First();
    dm.Modified = false;
}

QString lastCallShown(TfrmMain &frm, int row)
{
    const int column = frm.dsResident->ColumnOfField(frm.dmMain.fldResidentPhone->Index()) + 1;
    return frm.dsResident->index(row, column).data().toString();
}

QString today(const char *outcome)
{
    return QString::fromLatin1(outcome) + ' ' + QLocale().toString(QDate::currentDate(), "dd MMM");
}

// Every call of the current territory: "phone outcome", newest first.
QStringList callsOf(TdmMain &dm)
{
    QStringList calls;
    ForEachCall(dm, dm.fldTerritoryID->AsInteger(), [&](const TCallRow &c) {
        calls << QString::fromLatin1(c.Phone + ' ' + c.Outcome);
    });
    return calls;
}

} // namespace

class CallsUITest : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        TMessageBox::Reset();
    }

    // The column right of the number shows its last call in this territory,
    // by the same-number rule, and follows a call recorded any way.
    void lastCallColumn_showsTheLastCallAndFollowsNewOnes()
    {
        TApp app;
        TfrmMain &frm = *app.frm;
        TdmMain &dm = *app.dm;
        fill(dm);
        frm.PageControl->setCurrentWidget(frm.tabContacts);
        const int column = frm.dsResident->ColumnOfField(dm.fldResidentPhone->Index()) + 1;
        QCOMPARE(frm.dsResident->headerData(column, Qt::Horizontal, Qt::DisplayRole).toString(), QString("Last call"));
        QVERIFY(!(frm.dsResident->flags(frm.dsResident->index(0, column)) & Qt::ItemIsEditable));
        QCOMPARE(frm.dsResident->FieldOfColumn(column), -1);
        // the phone's own column stays where it was
        QCOMPARE(frm.dsResident->FieldOfColumn(column - 1), dm.fldResidentPhone->Index());
        for (int row = 0; row < 3; ++row)
            QCOMPARE(lastCallShown(frm, row), QString());

        RecordCall(dm, {"702-555-0102", QDate(2025, 12, 3), "no answer", QByteArray("ANN"), {}});
        RecordCall(dm, {"(702) 555-0101", QDate::currentDate().addDays(-1), "Talked", QByteArray("ANN"), {}});
        QCOMPARE(lastCallShown(frm, 2), QString("No answer 03 Dec")); // Dunn, by his second number
        QCOMPARE(lastCallShown(frm, 1), QString());                   // Carter has no number

        // a newer call is shown at once: the grid is told the column changed
        QSignalSpy changed(frm.dsResident, &QAbstractItemModel::dataChanged);
        RecordCall(dm, {"702.555.0101", QDate::currentDate(), "Message left", QByteArray("ANN"), {}});
        QVERIFY(!changed.isEmpty());
        QCOMPARE(lastCallShown(frm, 0), today("Message left"));
        // the newest gone, the one before is the last again
        changed.clear();
        dm.kbmCall->First(); // newest first
        dm.kbmCall->Delete();
        QVERIFY(!changed.isEmpty());
        QCOMPARE(lastCallShown(frm, 0), QString("Talked ") + QLocale().toString(QDate::currentDate().addDays(-1), "dd MMM"));

        // another territory's calls of the same number are not this one's
        dm.kbmTerritory->Locate("Number", {QByteArray("2")}, false);
        dm.kbmResident->Append();
        dm.fldResidentPhone->SetAsString("702-555-0101");
        dm.kbmResident->Post();
        QCOMPARE(lastCallShown(frm, dm.kbmResident->CurrentRow()), QString());
    }

    // Ctrl+1 ... Ctrl+6 record the six outcomes in their order for today and
    // go on to the next resident with a number (past one without, on to the
    // next street); on the last one the grid stays. A resident without a
    // number is refused as other refusals are, and nothing moves.
    void ctrlDigit_recordsTheOutcomeAndMovesOn_data()
    {
        QTest::addColumn<QByteArray>("start");   // the resident current before the key
        QTest::addColumn<int>("digit");
        QTest::addColumn<QString>("recorded");   // "phone outcome", empty for nothing
        QTest::addColumn<QByteArray>("next");    // the resident current after it
        QTest::addColumn<QString>("refusal");
        QTest::newRow("Ctrl+1, past Carter") << QByteArray("Baker") << 1 << "702-555-0101 Talked" << QByteArray("Dunn") << "";
        QTest::newRow("Ctrl+2") << QByteArray("Baker") << 2 << "702-555-0101 No answer" << QByteArray("Dunn") << "";
        QTest::newRow("Ctrl+3") << QByteArray("Baker") << 3 << "702-555-0101 Message left" << QByteArray("Dunn") << "";
        QTest::newRow("Ctrl+4, the next street") << QByteArray("Dunn") << 4 << "555-0199 Call back" << QByteArray("Ellis") << "";
        QTest::newRow("Ctrl+5, the list too") << QByteArray("Baker") << 5 << "702-555-0101 Do not call" << QByteArray("Dunn") << "";
        QTest::newRow("Ctrl+6, the last one stays") << QByteArray("Ellis") << 6 << "702-555-0301 Not in service"
                                                    << QByteArray("Ellis") << "";
        QTest::newRow("no number") << QByteArray("Carter") << 1 << "" << QByteArray("Carter")
                                   << "Vorrel: Territory 1, Carter: no phone number to record a call for";
    }
    void ctrlDigit_recordsTheOutcomeAndMovesOn()
    {
        QFETCH(QByteArray, start);
        QFETCH(int, digit);
        QFETCH(QString, recorded);
        QFETCH(QByteArray, next);
        QFETCH(QString, refusal);
        TApp app;
        TfrmMain &frm = *app.frm;
        TdmMain &dm = *app.dm;
        fill(dm);
        frm.PageControl->setCurrentWidget(frm.tabContacts);
        if (start == "Ellis")
            dm.kbmStreet->Locate("Name", {QByteArray("Oak Av")}, false);
        QVERIFY(dm.kbmResident->Locate("LastName", {start}, false));
        frm.dbgResident->setFocus();
        QVERIFY(QTest::qWaitForWindowActive(&frm));
        if (!refusal.isEmpty())
            TMessageBox::QueueAnswer(QMessageBox::Ok);
        QTest::keyClick(frm.dbgResident, Qt::Key(Qt::Key_0 + digit), Qt::ControlModifier);

        QCOMPARE(callsOf(dm), recorded.isEmpty() ? QStringList() : QStringList{recorded});
        QCOMPARE(TMessageBox::Shown(), refusal.isEmpty() ? QStringList() : QStringList{refusal});
        QCOMPARE(dm.fldResidentLastName->AsString(), next);
        QCOMPARE(frm.dbgResident->currentIndex().row(), dm.kbmResident->CurrentRow());
        if (recorded.isEmpty()) {
            QVERIFY(!dm.Modified);
            return;
        }
        dm.kbmCall->First();
        QCOMPARE(dm.fldCallCalled->AsDate(), QDate::currentDate());
        QCOMPARE(dm.kbmDoNotCall->RecordCount(), digit == 5 ? 1 : 0);
        QVERIFY(dm.Modified);
    }

    // Calling down a street: one key after the other, each on the next number;
    // the keys are off where no resident is shown.
    void ctrlDigits_goDownTheListAndAreOffElsewhere()
    {
        TApp app;
        TfrmMain &frm = *app.frm;
        TdmMain &dm = *app.dm;
        fill(dm);
        frm.PageControl->setCurrentWidget(frm.tabContacts);
        frm.dbgResident->setFocus();
        QVERIFY(QTest::qWaitForWindowActive(&frm));
        QTest::keyClick(frm.dbgResident, Qt::Key_2, Qt::ControlModifier);
        QTest::keyClick(frm.dbgResident, Qt::Key_4, Qt::ControlModifier);
        QTest::keyClick(frm.dbgResident, Qt::Key_1, Qt::ControlModifier);
        QCOMPARE(callsOf(dm), (QStringList{"702-555-0301 Talked", "555-0199 Call back", "702-555-0101 No answer"}));
        QCOMPARE(lastCallShown(frm, 0), today("Talked")); // Ellis, the only one on Oak Av
        dm.kbmStreet->First();
        QCOMPARE(lastCallShown(frm, 0), today("No answer"));
        QCOMPARE(lastCallShown(frm, 2), today("Call back"));

        frm.PageControl->setCurrentWidget(frm.tabSearch);
        QVERIFY(!frm.Calls->actRecordOutcome[0]->isEnabled());
        QTest::keyClick(frm.dbgSearchData, Qt::Key_1, Qt::ControlModifier);
        QCOMPARE(callsOf(dm).size(), 3);
        frm.PageControl->setCurrentWidget(frm.tabContacts);
        QVERIFY(frm.Calls->actRecordOutcome[0]->isEnabled());
    }

    // Actions > Record Call holds the six outcomes in their order, each with
    // its key and a letter of its own.
    void recordCallMenu_sixOutcomesWithKeysAndLetters()
    {
        TApp app;
        QMenu *menu = app.frm->Calls->mnuRecordCall;
        QCOMPARE(QKeySequence::mnemonic(menu->title()).isEmpty(), false);
        QStringList shown, letters;
        QList<QKeySequence> keys;
        for (QAction *a : menu->actions()) {
            shown << QString(a->text()).remove(u'&');
            letters << QKeySequence::mnemonic(a->text()).toString();
            keys << a->shortcut();
        }
        QStringList outcomes;
        for (const QByteArray &o : CallOutcomes())
            outcomes << QString::fromLatin1(o);
        QCOMPARE(shown, outcomes);
        QCOMPARE(keys, (QList<QKeySequence>{QKeySequence("Ctrl+1"), QKeySequence("Ctrl+2"), QKeySequence("Ctrl+3"),
                                            QKeySequence("Ctrl+4"), QKeySequence("Ctrl+5"), QKeySequence("Ctrl+6")}));
        QVERIFY(!letters.contains(QString()));
        letters.removeDuplicates();
        QCOMPARE(letters.size(), 6);
        // in the Actions menu and in the resident grid's menu
        QVERIFY(app.frm->mnuPopDoNotCall->actions().contains(menu->menuAction()));
        bool inActions = false;
        for (QAction *entry : app.frm->menuBar()->actions())
            if (entry->menu() && entry->menu()->actions().contains(app.frm->actQuerySelected))
                inActions = entry->menu()->actions().contains(menu->menuAction());
        QVERIFY(inActions);
    }

    // The calls page after Assignments: the territory's calls newest first,
    // the notes typed in (and saved with the rest), a row deleted after the
    // question; nothing else is typed in, and Insert adds no row.
    void callsPage_editsNotesAndDeletesRows()
    {
        TApp app;
        TfrmMain &frm = *app.frm;
        TdmMain &dm = *app.dm;
        fill(dm);
        TCallsPage &page = *frm.Calls;
        QCOMPARE(frm.PageControl->indexOf(page.tabCalls), frm.PageControl->indexOf(frm.Assignments->tabAssignments) + 1);
        RecordCall(dm, {"702-555-0101", QDate::currentDate().addDays(-2), "No answer", QByteArray("ANN"), {}});
        RecordCall(dm, {"702-555-0102", QDate::currentDate(), "Talked", QByteArray("ANN"), {}});
        RecordCall(dm, {"702-555-0301", QDate::currentDate().addDays(-1), "Call back", QByteArray("ANN"), {}});
        dm.Modified = false;
        frm.PageControl->setCurrentWidget(page.tabCalls);
        TDBGrid *grid = page.dbgCall;
        QStringList titles;
        for (int c = 0; c < grid->model()->columnCount(); ++c)
            titles << grid->model()->headerData(c, Qt::Horizontal).toString();
        QCOMPARE(titles, (QStringList{"Called", "Phone", "Outcome", "Publisher", "Notes"}));
        QCOMPARE(grid->model()->index(0, 1).data().toString(), QString("702-555-0102"));
        QCOMPARE(grid->model()->index(1, 1).data().toString(), QString("702-555-0301"));
        QCOMPARE(grid->model()->index(2, 1).data().toString(), QString("702-555-0101"));
        QTRY_COMPARE(page.lblCallCount->text(), QString("(3)"));
        // a call recorded elsewhere leaves the grid's column as it was, not in Notes
        QCOMPARE(grid->currentIndex().column(), 0);
        for (TField *f : {dm.fldCallCalled, dm.fldCallPhone, dm.fldCallOutcome, dm.fldCallPublisher})
            QVERIFY(!(grid->model()->flags(grid->model()->index(0, columnOf(grid, f))) & Qt::ItemIsEditable));

        typeAndEnter(grid, 1, columnOf(grid, dm.fldCallNotes), "call after 6");
        QVERIFY(dm.kbmCall->Locate("Phone", {QByteArray("702-555-0301")}, false));
        QCOMPARE(dm.fldCallNotes->AsString(), QByteArray("call after 6"));
        QVERIFY(dm.Modified);
        frm.findChild<QAction *>("actSave")->trigger();
        QVERIFY(app.dm->ChangedTableFiles().isEmpty());
        QVERIFY(ReadFileText(app.path("CallTable.csv")).contains("\"call after 6\""));

        grid->setFocus();
        QTest::keyClick(grid, Qt::Key_Insert);
        QCOMPARE(dm.kbmCall->State(), TDataSetState::dsBrowse);
        QCOMPARE(dm.kbmCall->RecordCount(), 3);

        grid->setCurrentIndex(grid->model()->index(0, 0));
        TMessageBox::QueueAnswer(QMessageBox::Ok);
        QTest::keyClick(grid, Qt::Key_Delete, Qt::ControlModifier);
        QCOMPARE(TMessageBox::Shown().last(), QString("Confirm: Delete record?"));
        QCOMPARE(callsOf(dm), (QStringList{"702-555-0301 Call back", "702-555-0101 No answer"}));
        QTRY_COMPARE(page.lblCallCount->text(), QString("(2)"));
        // the other territory shows none of them
        dm.kbmTerritory->Locate("Number", {QByteArray("2")}, false);
        QCOMPARE(grid->model()->rowCount(), 0);
    }

    // Find's match in a call's notes brings the calls page with that call.
    void find_callNoteGoesToTheCallsPage()
    {
        TApp app;
        TfrmMain &frm = *app.frm;
        TdmMain &dm = *app.dm;
        fill(dm);
        RecordCall(dm, {"702-555-0101", QDate::currentDate().addDays(-1), "Call back", QByteArray("ANN"), "after supper"});
        RecordCall(dm, {"702-555-0102", QDate::currentDate(), "Talked", QByteArray("ANN"), {}});
        dm.kbmTerritory->Locate("Number", {QByteArray("2")}, false);
        frm.PageControl->setCurrentWidget(frm.tabSearch);
        QVERIFY(QTest::qWaitForWindowActive(&frm));
        QTest::keyClick(frm.dbgTerritory, Qt::Key_F, Qt::ControlModifier);
        TfrmFind *bar = frm.frmFind;
        QVERIFY(bar && bar->edtFind->hasFocus());
        QTest::keyClicks(bar->edtFind, "supper");
        QTRY_COMPARE(bar->lvFind->model()->rowCount(), 1);
        QTest::keyClick(bar->edtFind, Qt::Key_Return);
        QCOMPARE(frm.PageControl->currentWidget(), frm.Calls->tabCalls);
        QCOMPARE(dm.fldTerritoryNumber->AsString(), QByteArray("1"));
        QCOMPARE(dm.fldCallNotes->AsString(), QByteArray("after supper"));
        QCOMPARE(frm.Calls->dbgCall->currentIndex(),
                 frm.Calls->dsCall->index(1, columnOf(frm.Calls->dbgCall, dm.fldCallNotes)));
    }
};

VORREL_TEST_CLASS(CallsUITest)
#include "tst_CallsUI.moc"
