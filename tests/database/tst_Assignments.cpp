/*
 * Tests the rules for checking territories out and in. Assignments are rows of the assignment
 * table tied to the current territory, and a refused append, edit or move must leave the rows, the
 * Modified flag and the saved file unchanged. Each test builds a TFixture, adds territories and
 * assignments, often saves, and then compares rows, messages or file bytes; several load the saved
 * files into a second fixture to prove a round trip. Dates are offsets from one captured day, and
 * expected messages are built with the same short date format the code uses.
 */
#include "TestHelpers.h"
#include "TestMain.h"
#include "common/uLocaleFormats.h"
#include "database/uAssignments.h"
#include "database/uFind.h"

#include <QLocale>
#include <QTest>

namespace {

// Captured once, so every offset in a run counts from the same day, even if the run crosses
// midnight.
const QDate kToday = QDate::currentDate();

QDate day(int offset)
{
    return kToday.addDays(offset);
}

QString d(int offset)
{
    // Formats dates as the refusal messages do, which is why the locale is fixed before any table
    // is built.
    return FormatShortDate(day(offset));
}

// Appends an assignment of the current territory; a refusal leaves no row.
QString addAssignment(TdmMain &dm, const QByteArray &publisher, const QDate &out, const QDate &in)
{
    // An empty result means the row was posted; otherwise the result is the message of the error
    // that refused it.
    return failureOf([&] {
        dm.kbmAssignment->Append();
        try {
            dm.fldAssignmentPublisher->SetAsString(publisher);
            dm.fldAssignmentCheckedOut->SetAsDate(out);
            dm.fldAssignmentCheckedIn->SetAsDate(in);
            dm.kbmAssignment->Post();
        } catch (...) {
            // Cancel drops the appended row before the error travels on, so a refusal leaves
            // neither a half-filled row nor the table in insert state.
            dm.kbmAssignment->Cancel();
            throw;
        }
    });
}

// Every stored assignment row, as packed bytes, in the table's order.
QByteArrayList allRows(TdmMain &dm)
{
    // Moves the current row as it reads. The raw row data lets a test prove that a refusal changed
    // no byte of any row.
    QByteArrayList rows;
    for (int r = 0; r < dm.kbmAssignment->RecordCount(); ++r) {
        dm.kbmAssignment->SetCurrentRow(r);
        rows << dm.kbmAssignment->CurrentRowData();
    }
    return rows;
}

// The header line of the assignment file: quoted names each followed by a comma, ending in CR LF.
const QByteArray kHeader = "\"ID\",\"TerrID\",\"Publisher\",\"Checked Out\",\"Checked In\",\"Notes\",\r\n";

} // namespace

class AssignmentsTest : public QObject
{
    Q_OBJECT

private slots:
    // Before the _data() tables, which format the dates of their messages.
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }

    // Territory 12 holds JOHN SMITH [-100, -60] and ANNA BELL [-60, -30]; with
    // "open", PETER ROSS has had it since -20. A new assignment is added, or
    // with "edit" ANNA BELL's row takes the values; a refusal changes nothing.
    void rules_data()
    {
        QTest::addColumn<bool>("open");
        QTest::addColumn<bool>("edit");
        QTest::addColumn<QByteArray>("publisher");
        QTest::addColumn<int>("out"); // days from today; 999: empty
        QTest::addColumn<int>("in");  // days from today; 999: empty
        QTest::addColumn<QString>("refusal");
        const int none = 999;
        // Touching ends are allowed. A check-out on -30, the day ANNA BELL came back, is accepted,
        // and so is a span that ends on -100, the day JOHN SMITH took the territory out.
        QTest::newRow("out the day the last came back") << false << false << QByteArray("MARIA LOPEZ") << -30 << none << QString();
        QTest::newRow("history before the first") << false << false << QByteArray("MARIA LOPEZ") << -200 << -100 << QString();
        // A span may start and end on the same day, today included.
        QTest::newRow("out and in on one day") << false << false << QByteArray("MARIA LOPEZ") << -10 << -10 << QString();
        QTest::newRow("out and in today") << false << false << QByteArray("MARIA LOPEZ") << 0 << 0 << QString();
        // The span -29 to -20 fits exactly between ANNA BELL's return and PETER ROSS's check-out.
        QTest::newRow("between the last and the open one") << true << false << QByteArray("MARIA LOPEZ") << -29 << -20 << QString();
        // An edited row is not compared with itself: ANNA BELL's new span, -55 to -25, overlaps
        // only her own old span.
        QTest::newRow("edit: own dates move") << false << true << QByteArray("ANNA BELL") << -55 << -25 << QString();
        // A blank publisher is refused with a message that names only the territory and the
        // check-out date.
        QTest::newRow("blank publisher") << false << false << QByteArray("   ") << -5 << none
                                         << QString("Territory 12: the publisher is blank (checked out %1)").arg(d(-5));
        QTest::newRow("no check-out date") << false << false << QByteArray("MARIA LOPEZ") << none << none
                                           << QString("Territory 12, MARIA LOPEZ: Checked Out is empty");
        QTest::newRow("in before out") << false << false << QByteArray("MARIA LOPEZ") << -5 << -6
                                       << QString("Territory 12, MARIA LOPEZ: Checked In %1 is before Checked Out %2").arg(d(-6), d(-5));
        QTest::newRow("out tomorrow") << false << false << QByteArray("MARIA LOPEZ") << 1 << none
                                      << QString("Territory 12, MARIA LOPEZ: Checked Out %1 is after today (%2)").arg(d(1), d(0));
        QTest::newRow("in tomorrow") << false << false << QByteArray("MARIA LOPEZ") << -5 << 1
                                     << QString("Territory 12, MARIA LOPEZ: Checked In %1 is after today (%2)").arg(d(1), d(0));
        // An overlap with a closed span lists both spans in full: -70 to -65 lies inside JOHN
        // SMITH's -100 to -60.
        QTest::newRow("inside a closed one")
            << false << false << QByteArray("MARIA LOPEZ") << -70 << -65
            << QString("Territory 12: MARIA LOPEZ, checked out %1, checked in %2 overlaps JOHN SMITH, checked out %3, checked in %4")
                   .arg(d(-70), d(-65), d(-100), d(-60));
        // An open span runs to today, so starting at -40 overlaps ANNA BELL's -60 to -30.
        QTest::newRow("open from inside a closed one")
            << false << false << QByteArray("MARIA LOPEZ") << -40 << none
            << QString("Territory 12: MARIA LOPEZ, checked out %1 overlaps ANNA BELL, checked out %2, checked in %3")
                   .arg(d(-40), d(-60), d(-30));
        // A second open assignment gets its own message, naming who holds the territory and since
        // when, instead of an overlap message.
        QTest::newRow("second open one") << true << false << QByteArray("MARIA LOPEZ") << -5 << none
                                         << QString("Territory 12 is already checked out to PETER ROSS since %1; it cannot go to "
                                                    "MARIA LOPEZ on %2")
                                                .arg(d(-20), d(-5));
        // A closed span after the open one's start overlaps it, and the open span is printed
        // without a check-in date.
        QTest::newRow("closed while the open one is out")
            << true << false << QByteArray("MARIA LOPEZ") << -10 << -5
            << QString("Territory 12: MARIA LOPEZ, checked out %1, checked in %2 overlaps PETER ROSS, checked out %3")
                   .arg(d(-10), d(-5), d(-20));
        QTest::newRow("edit: moved into another's span")
            << false << true << QByteArray("ANNA BELL") << -70 << -30
            << QString("Territory 12: ANNA BELL, checked out %1, checked in %2 overlaps JOHN SMITH, checked out %3, checked in %4")
                   .arg(d(-70), d(-30), d(-100), d(-60));
        // Reopening ANNA BELL's row at -60 counts as a second open assignment while PETER ROSS is
        // out, and her check-out date is given as the day the territory cannot go to her.
        QTest::newRow("edit: reopened while another is out")
            << true << true << QByteArray("ANNA BELL") << -60 << none
            << QString("Territory 12 is already checked out to PETER ROSS since %1; it cannot go to ANNA BELL on %2").arg(d(-20), d(-60));
    }
    void rules()
    {
        QFETCH(bool, open);
        QFETCH(bool, edit);
        QFETCH(QByteArray, publisher);
        QFETCH(int, out);
        QFETCH(int, in);
        QFETCH(QString, refusal);
        TFixture f;
        f.create();
        // Territory 11 is added first, so the end of the test can show that territory 12's
        // assignments stay out of its view.
        f.addTerritory("11");
        f.addTerritory("12");
        // Assignments are appended to the current territory, so 12 is located before any are
        // added.
        QVERIFY(f.dm->kbmTerritory->Locate("Number", {QByteArray("12")}, false));
        QCOMPARE(addAssignment(*f.dm, "JOHN SMITH", day(-100), day(-60)), QString());
        QCOMPARE(addAssignment(*f.dm, "ANNA BELL", day(-60), day(-30)), QString());
        if (open)
            QCOMPARE(addAssignment(*f.dm, "PETER ROSS", day(-20), QDate()), QString());
        // Saving clears Modified and fixes the file bytes, so a refusal can be checked against
        // both.
        f.dm->SaveTables();
        const QByteArray saved = f.read("AssignmentTable.csv");
        const QByteArrayList before = allRows(*f.dm);
        const QDate outDate = out == 999 ? QDate() : day(out), inDate = in == 999 ? QDate() : day(in);

        QString message;
        if (edit) {
            QVERIFY(f.dm->kbmAssignment->Locate("Publisher", {QByteArray("ANNA BELL")}, false));
            f.dm->kbmAssignment->Edit();
            f.dm->fldAssignmentCheckedOut->SetAsDate(outDate);
            f.dm->fldAssignmentCheckedIn->SetAsDate(inDate);
            message = failureOf([&] { f.dm->kbmAssignment->Post(); });
            if (!message.isEmpty()) {
                QCOMPARE(f.dm->kbmAssignment->State(), TDataSetState::dsEdit); // the user may correct it
                f.dm->kbmAssignment->Cancel();
            }
        } else {
            message = addAssignment(*f.dm, publisher, outDate, inDate);
        }
        QCOMPARE(message, refusal);
        if (!refusal.isEmpty()) {
            QCOMPARE(allRows(*f.dm), before);
            // A refusal must not set Modified, and a save afterwards must write exactly the same
            // bytes.
            QVERIFY(!f.dm->Modified);
            f.dm->SaveTables();
            QCOMPARE(f.read("AssignmentTable.csv"), saved);
        } else {
            QVERIFY(f.dm->Modified);
            // An edit keeps the row count; an accepted add gives one more row.
            QCOMPARE(f.dm->kbmAssignment->RecordCount(), before.size() + (edit ? 0 : 1));
        }
        // territory 11 never had any
        QVERIFY(f.dm->kbmTerritory->Locate("Number", {QByteArray("11")}, false));
        // RecordCount counts only the current territory's assignments, so 11 shows none.
        QCOMPARE(f.dm->kbmAssignment->RecordCount(), 0);
    }

    void checkOutAndIn_followTheRulesAndChangeNothingWhenRefused()
    {
        TFixture f;
        f.create();
        f.addTerritory("7");
        // The publisher's name is stored with its whitespace collapsed and trimmed.
        CheckOutTerritory(*f.dm, "  MARIA\tLOPEZ ", day(-3));
        // OpenAssignmentRow gives the row of the open assignment, 0 here, or -1 when there is
        // none.
        QCOMPARE(OpenAssignmentRow(*f.dm), 0);
        QCOMPARE(f.dm->fldAssignmentPublisher->AsString(), QByteArray("MARIA LOPEZ"));
        // Saved here so that Modified is false, which lets the refused calls below be shown to
        // leave it false.
        f.dm->SaveTables();
        QCOMPARE(failureOf([&] { CheckOutTerritory(*f.dm, "JOHN SMITH", day(-1)); }),
                 QString("Territory 7 is already checked out to MARIA LOPEZ since %1; it cannot go to JOHN SMITH on %2").arg(d(-3), d(-1)));
        // A check-in before the check-out is refused by the same rule as an edited row. It leaves
        // the table in browse state with the open row untouched.
        QCOMPARE(failureOf([&] { CheckInTerritory(*f.dm, day(-4)); }),
                 QString("Territory 7, MARIA LOPEZ: Checked In %1 is before Checked Out %2").arg(d(-4), d(-3)));
        QCOMPARE(f.dm->kbmAssignment->State(), TDataSetState::dsBrowse);
        QCOMPARE(f.dm->kbmAssignment->RecordCount(), 1);
        QVERIFY(f.dm->fldAssignmentCheckedIn->IsNull());
        QVERIFY(!f.dm->Modified);

        CheckInTerritory(*f.dm, day(-1));
        QCOMPARE(OpenAssignmentRow(*f.dm), -1);
        // Once the assignment is closed, a further check-in is refused outright.
        QCOMPARE(failureOf([&] { CheckInTerritory(*f.dm, day(0)); }), QString("Territory 7 is not checked out"));
        CheckOutTerritory(*f.dm, "JOHN SMITH", day(-1));
        // newest first
        QCOMPARE(f.dm->kbmAssignment->RowValue(0, f.dm->fldAssignmentPublisher->Index()), TValue(QByteArray("JOHN SMITH")));
        QCOMPARE(f.dm->kbmAssignment->RowValue(1, f.dm->fldAssignmentPublisher->Index()), TValue(QByteArray("MARIA LOPEZ")));
        QCOMPARE(PublisherNames(*f.dm), (QList<QByteArray>{"JOHN SMITH", "MARIA LOPEZ"}));
    }

    // Saves, checks the exact bytes, loads them into a second fixture and saves again, which must
    // give the same bytes.
    void file_roundTripsInTheTableFormat()
    {
        TFixture f;
        f.create();
        f.addTerritory("101");
        // The first row is appended directly, so its notes can hold quotes, a percent sign and a
        // line break.
        f.dm->kbmAssignment->Append();
        f.dm->fldAssignmentPublisher->SetAsString("MARIA LOPEZ");
        f.dm->fldAssignmentCheckedOut->SetAsDate(QDate(2024, 3, 5));
        f.dm->fldAssignmentCheckedIn->SetAsDate(QDate(2024, 4, 1));
        f.dm->fldAssignmentNotes->SetAsString("5% \"back\"\r\nlate");
        f.dm->kbmAssignment->Post();
        // Non-ASCII bytes in the publisher must pass through save and load unchanged.
        QCOMPARE(addAssignment(*f.dm, "Jos\xe9 P\xe9rez", QDate(2024, 4, 1), QDate()), QString());
        f.dm->SaveTables();
        const QByteArray bytes = f.read("AssignmentTable.csv");
        // Rows are written newest first, with dates as day/month/year and an open check-in as an
        // empty field. In notes, % and quotes are doubled, CR is written as %c and LF as %n.
        QCOMPARE(bytes, kHeader + "\"1\",\"0\",\"Jos\xe9 P\xe9rez\",\"01/04/2024\",,,\r\n"
                                  "\"0\",\"0\",\"MARIA LOPEZ\",\"05/03/2024\",\"01/04/2024\",\"5%% \"\"back\"\"%c%nlate\",\r\n");

        TFixture g;
        // The second folder gets only the territory, search data and assignment files, and the
        // absence of the others must cause neither an error nor a warning.
        g.write("TerritoryTable.csv", f.read("TerritoryTable.csv"));
        g.write("SearchDataTable.csv", f.read("SearchDataTable.csv"));
        g.write("AssignmentTable.csv", bytes);
        QCOMPARE(g.create(), QString());
        QVERIFY(g.notifier.Warnings.isEmpty());
        QCOMPARE(g.dm->kbmAssignment->RecordCount(), 2);
        QCOMPARE(g.dm->kbmAssignment->RowValue(1, g.dm->fldAssignmentNotes->Index()), TValue(QByteArray("5% \"back\"\r\nlate")));
        // Row 0 is the newer, open assignment, so its check-in is null after loading.
        QVERIFY(IsNullValue(g.dm->kbmAssignment->RowValue(0, g.dm->fldAssignmentCheckedIn->Index())));
        g.dm->SaveTables();
        QCOMPARE(g.read("AssignmentTable.csv"), bytes);
        // the next check-out continues the IDs
        CheckInTerritory(*g.dm, QDate(2024, 5, 1));
        CheckOutTerritory(*g.dm, "ANNA BELL", QDate(2024, 5, 2));
        // IDs 0 and 1 were loaded, so the next ID is 2.
        QCOMPARE(g.dm->fldAssignmentID->AsInteger(), 2);
    }

    // A row read from the file is stored as the file holds it: a row that ends
    // before its dates gets none, while a row added afterwards starts today.
    void fileRowWithoutDates_loadsWithoutThem()
    {
        TFixture f;
        f.create();
        f.addTerritory("4");
        f.dm->SaveTables();
        // The row stops after the publisher, with no fields for the dates or the notes.
        f.write("AssignmentTable.csv", kHeader + "\"0\",\"0\",\"HAND EDITED\",\r\n");
        TFixture g;
        // Only these three files are copied; the rest of the new folder stays empty.
        for (const QString name : {"TerritoryTable.csv", "SearchDataTable.csv", "AssignmentTable.csv"})
            g.write(name, f.read(name));
        QCOMPARE(g.create(), QString());
        QCOMPARE(g.dm->kbmAssignment->RecordCount(), 1);
        QCOMPARE(g.dm->fldAssignmentPublisher->AsString(), QByteArray("HAND EDITED"));
        QVERIFY(g.dm->fldAssignmentCheckedOut->IsNull());
        QVERIFY(g.dm->fldAssignmentCheckedIn->IsNull());
        g.dm->kbmAssignment->Append();
        // A new row starts with today's date as its check-out.
        QCOMPARE(g.dm->fldAssignmentCheckedOut->AsDate(), kToday);
        g.dm->kbmAssignment->Cancel();
    }

    // An assignment edit that is refused keeps its territory current, however
    // the territory would be left, and changes nothing.
    void refusedEdit_keepsItsTerritoryCurrent_data()
    {
        // Sets how the territory table is moved while an assignment edit is pending: 0 is First, 1
        // Prior, 2 Locate and 3 Append.
        QTest::addColumn<int>("move");
        QTest::newRow("first") << 0;
        QTest::newRow("prior") << 1;
        QTest::newRow("locate") << 2;
        QTest::newRow("new territory") << 3;
    }

    void refusedEdit_keepsItsTerritoryCurrent()
    {
        QFETCH(int, move);
        TFixture f;
        f.create();
        f.addTerritory("1");
        CheckOutTerritory(*f.dm, "ANNA BELL", day(-30));
        f.addTerritory("2");
        CheckOutTerritory(*f.dm, "MARIA LOPEZ", day(-10));
        // Cleared so the test can tell whether the refused move marks the module as changed.
        f.dm->Modified = false;
        // Territory 2 is current, and MARIA LOPEZ's row is its only assignment. A check-in at -20,
        // before her check-out at -10, cannot be posted.
        f.dm->kbmAssignment->Edit();
        f.dm->fldAssignmentCheckedIn->SetAsDate(day(-20));
        TMemTable &territories = *f.dm->kbmTerritory;
        // Moving the territory makes the pending edit post, and the edit's refusal must stop the
        // move itself.
        const QString refusal = failureOf([&] {
            switch (move) {
            case 0: territories.First(); break;
            case 1: territories.Prior(); break;
            case 2: territories.Locate("Number", {QByteArray("1")}, false); break;
            default: territories.Append(); break;
            }
        });
        QCOMPARE(refusal, QString("Territory 2, MARIA LOPEZ: Checked In %1 is before Checked Out %2").arg(d(-20), d(-10)));
        // The territory table stays in browse state on territory 2, even for Append, and no third
        // territory appears.
        QCOMPARE(territories.State(), TDataSetState::dsBrowse);
        QCOMPARE(territories.RecordCount(), 2);
        QCOMPARE(f.dm->fldTerritoryNumber->AsString(), QByteArray("2"));
        // The edit stays open so the user may correct it; Cancel then restores the null check-in.
        QCOMPARE(f.dm->kbmAssignment->State(), TDataSetState::dsEdit);
        QCOMPARE(f.dm->kbmAssignment->RecordCount(), 1);
        QCOMPARE(f.dm->fldAssignmentPublisher->AsString(), QByteArray("MARIA LOPEZ"));
        f.dm->kbmAssignment->Cancel();
        QVERIFY(f.dm->fldAssignmentCheckedIn->IsNull());
        QVERIFY(!f.dm->Modified);
        // Moving to territory 1 now succeeds and shows that territory's own assignment.
        territories.First();
        QCOMPARE(f.dm->fldAssignmentPublisher->AsString(), QByteArray("ANNA BELL"));
    }

    // A folder of the six files alone loads without a word and is saved as it was.
    void folderWithoutTheFile_loadsAndSavesItsSixFilesAsBefore()
    {
        TFixture f;
        f.create();
        f.fillOneTerritory("1");
        f.fillOneTerritory("2");
        f.dm->SaveTables();
        // With no assignment ever added, saving writes no assignment file.
        QVERIFY(!QFile::exists(f.path("AssignmentTable.csv")));
        QHash<QString, QByteArray> files;
        for (const TdmMain::TTableFile &tf : f.dm->OriginalTableFiles())
            files.insert(tf.FileName, f.read(tf.FileName));
        // OriginalTableFiles gives six names, none of them the assignment file, which does not
        // exist.
        QCOMPARE(files.size(), 6);

        TFixture g;
        for (auto it = files.cbegin(); it != files.cend(); ++it)
            g.write(it.key(), it.value());
        QCOMPARE(g.create(), QString());
        QVERIFY(g.notifier.Warnings.isEmpty());
        QVERIFY(g.dm->KeptTableFiles().isEmpty());
        // Forcing Modified makes SaveTables rewrite the files, and each rewritten file must
        // reproduce its bytes exactly.
        g.dm->Modified = true;
        g.dm->SaveTables();
        for (auto it = files.cbegin(); it != files.cend(); ++it)
            QCOMPARE(g.read(it.key()), it.value());
        QVERIFY(!QFile::exists(g.path("AssignmentTable.csv")));

        // the first assignment makes the file; emptied again, it stays as a header
        CheckOutTerritory(*g.dm, "MARIA LOPEZ", kToday);
        g.dm->SaveTables();
        QVERIFY(g.read("AssignmentTable.csv").startsWith(kHeader));
        // Deleting the only assignment leaves a file holding just the header, rather than removing
        // the file.
        g.dm->kbmAssignment->Delete();
        g.dm->SaveTables();
        QCOMPARE(g.read("AssignmentTable.csv"), kHeader);
        // The other six files stay byte for byte as they were.
        for (auto it = files.cbegin(); it != files.cend(); ++it)
            QCOMPARE(g.read(it.key()), it.value());
    }

    void deletingATerritory_deletesItsAssignmentsOnly()
    {
        TFixture f;
        f.create();
        f.addTerritory("1");
        // Territory 1 gets a closed and an open assignment, and territory 2 gets one open
        // assignment, three in all.
        CheckOutTerritory(*f.dm, "MARIA LOPEZ", day(-9));
        CheckInTerritory(*f.dm, day(-5));
        CheckOutTerritory(*f.dm, "JOHN SMITH", day(-2));
        f.addTerritory("2");
        CheckOutTerritory(*f.dm, "ANNA BELL", day(-1));
        QCOMPARE(f.dm->kbmAssignment->TotalRowCount(), 3);
        QVERIFY(f.dm->kbmTerritory->Locate("Number", {QByteArray("1")}, false));
        // Deleting the territory removes its two assignments and keeps territory 2's.
        f.dm->kbmTerritory->Delete();
        QCOMPARE(f.dm->kbmAssignment->TotalRowCount(), 1);
        f.dm->SaveTables();
        QVERIFY(f.read("AssignmentTable.csv").contains("\"ANNA BELL\""));
        QVERIFY(!f.read("AssignmentTable.csv").contains("MARIA"));
    }

    // A damaged file is named, the rest loads, and the first save keeps it as .bak.
    void damagedFile_isWarnedAboutAndKept()
    {
        TFixture f;
        f.create();
        f.fillOneTerritory("1");
        f.dm->SaveTables();
        const QByteArray damaged = kHeader + "\"0\",\"0\",\"MARIA LOPEZ\",\"31/02/2024\",,,\r\n";
        f.write("AssignmentTable.csv", damaged);
        TFixture g;
        // AllTableFiles includes files that were never written, hence the existence check.
        for (const TdmMain::TTableFile &tf : f.dm->AllTableFiles())
            if (QFile::exists(f.path(tf.FileName)))
                g.write(tf.FileName, f.read(tf.FileName));
        QCOMPARE(g.create(), QString());
        QCOMPARE(g.dm->kbmTerritory->RecordCount(), 1);
        QCOMPARE(g.dm->kbmResident->TotalRowCount(), 2);
        QCOMPARE(g.dm->kbmAssignment->TotalRowCount(), 0);
        // The warnings name the damaged file with its line and with the .bak name it will be kept
        // under.
        QCOMPARE(g.dm->KeptTableFiles(), QStringList{"AssignmentTable.csv"});
        QVERIFY(g.notifier.Warnings.join('\n').contains("AssignmentTable.csv, line 2"));
        QVERIFY(g.notifier.Warnings.join('\n').contains("AssignmentTable.csv.bak"));
        // The first save keeps the damaged bytes as .bak and writes a new file from the rows
        // loaded, which here are none, so only the header remains.
        g.dm->SaveTables();
        QCOMPARE(g.read("AssignmentTable.csv.bak"), damaged);
        QCOMPARE(g.read("AssignmentTable.csv"), kHeader);
    }

    // Find looks in publishers and assignment notes, and names the row as its grid shows it.
    void find_looksInPublishersAndNotes()
    {
        TFixture f;
        f.create();
        // Territory 1 is added last, so the assignments below go to it; territory 2 shows that the
        // match names the right territory number.
        f.addTerritory("2", "Lakeview");
        f.addTerritory("1", "North");
        CheckOutTerritory(*f.dm, "MARIA LOPEZ", day(-30));
        CheckInTerritory(*f.dm, day(-20));
        CheckOutTerritory(*f.dm, "JOHN SMITH", day(-5));
        // Edits the current assignment, JOHN SMITH's newer one, so that its notes mention the
        // other publisher.
        f.dm->kbmAssignment->Edit();
        f.dm->fldAssignmentNotes->SetAsString("keys with Lopez");
        f.dm->kbmAssignment->Post();
        TFind find(*f.dm);
        // The lower-case search finds both the upper-case publisher and the mixed-case notes.
        find.Run("lopez");
        QCOMPARE(find.Count(), 2);
        const TFindMatch notes = find.Match(0), publisher = find.Match(1);
        QCOMPARE(notes.Where(), QString("AssignmentTable.Notes"));
        // For an assignment match, Resident holds the publisher, and Place is the row's index in
        // its territory's newest-first list.
        QCOMPARE(notes.Resident, QByteArray("JOHN SMITH"));
        QCOMPARE(notes.Place, 0); // newest first
        QCOMPARE(publisher.Where(), QString("AssignmentTable.Publisher"));
        QCOMPARE(publisher.Place, 1);
        QCOMPARE(publisher.Number, QByteArray("1"));
        QCOMPARE(publisher.Value, QByteArray("MARIA LOPEZ"));
    }

    void standings_listAndOrderTheTerritories_data()
    {
        // filter holds the enum as an int so it can sit in a data table column; months 0 asks for
        // the default period.
        QTest::addColumn<int>("filter");
        QTest::addColumn<int>("months");
        QTest::addColumn<QByteArrayList>("numbers");
        // 2 never worked; 10 out 200 days; 3 out 10 days; 1 in 400 days ago;
        // 20 in 30 days ago; 4 in 30 days ago too
        QTest::newRow("all, numbers as numbers") << int(TStandingFilter::All) << 0 << QByteArrayList{"1", "2", "3", "4", "10", "20"};
        // Available lists the territories that are not out: the never-worked one first, then by
        // oldest return. Territories 4 and 20 both came back on -30 and are listed 4 before 20.
        QTest::newRow("available") << int(TStandingFilter::Available) << 0 << QByteArrayList{"2", "1", "4", "20"};
        // Out lists the longest out first: 10 since -200, then 3 since -10.
        QTest::newRow("out") << int(TStandingFilter::Out) << 0 << QByteArrayList{"10", "3"};
        // Only territory 10 has been out longer than four months. Its 200 days fall short of seven
        // months, so the next row lists none.
        QTest::newRow("overdue, 4 months by default") << int(TStandingFilter::Overdue) << 0 << QByteArrayList{"10"};
        QTest::newRow("overdue after 7 months") << int(TStandingFilter::Overdue) << 7 << QByteArrayList{};
        // Unworked lists territories not returned within the period: 2 never worked and 10 never
        // came back, then 3 (returned at -450) and 1 (returned at -400), oldest return first. With
        // 14 months, territory 1's return at -400 falls inside the period and drops it from the
        // list.
        QTest::newRow("unworked in 12 months") << int(TStandingFilter::Unworked) << 0 << QByteArrayList{"2", "10", "3", "1"};
        QTest::newRow("unworked in 14 months") << int(TStandingFilter::Unworked) << 14 << QByteArrayList{"2", "10", "3"};
    }
    void standings_listAndOrderTheTerritories()
    {
        QFETCH(int, filter);
        QFETCH(int, months);
        QFETCH(QByteArrayList, numbers);
        TFixture f;
        f.create();
        // Added out of order, so the All row shows sorting by numeric value, with 10 after 4
        // rather than after 1.
        for (const char *n : {"10", "2", "3", "1", "20", "4"})
            f.addTerritory(n);
        // QVERIFY returns only from the lambda, so a failed locate is recorded but the enclosing
        // test carries on.
        auto on = [&](const QByteArray &n) { QVERIFY(f.dm->kbmTerritory->Locate("Number", {n}, false)); };
        on("10");
        CheckOutTerritory(*f.dm, "A", day(-200));
        on("3");
        CheckOutTerritory(*f.dm, "B", day(-500));
        CheckInTerritory(*f.dm, day(-450));
        CheckOutTerritory(*f.dm, "C", day(-10));
        on("1");
        CheckOutTerritory(*f.dm, "D", day(-420));
        CheckInTerritory(*f.dm, day(-400));
        on("20");
        CheckOutTerritory(*f.dm, "E", day(-40));
        CheckInTerritory(*f.dm, day(-30));
        on("4");
        CheckOutTerritory(*f.dm, "F", day(-300));
        CheckInTerritory(*f.dm, day(-200));
        CheckOutTerritory(*f.dm, "G", day(-60));
        CheckInTerritory(*f.dm, day(-30));
        const QList<TTerritoryStanding> list = TerritoryStandings(*f.dm, TStandingFilter(filter), months, kToday);
        QByteArrayList got;
        for (const TTerritoryStanding &s : list)
            got << s.Number;
        QCOMPARE(got, numbers);
        if (filter == int(TStandingFilter::All)) {
            // In the number order 1, 2, 3, 4, the second entry is territory 2, the third is
            // territory 3 and the fourth is territory 4.
            const TTerritoryStanding &three = list[2], &four = list[3], &two = list[1];
            QCOMPARE(three.Publisher, QByteArray("C"));
            QCOMPARE(three.OutSince, day(-10));
            QCOMPARE(three.LastIn, day(-450));
            // Days counts from the check-out for a territory that is out and from the last return
            // for one that is in; territory 2, never worked, gives -1.
            QCOMPARE(three.Days(kToday), 10);
            // TimesWorked is 0 for territory 3, whose only return lies 450 days back, and 2 for
            // territory 4, which was returned twice within the year.
            QCOMPARE(three.TimesWorked, 0);
            QCOMPARE(four.TimesWorked, 2);
            QCOMPARE(four.Days(kToday), 30);
            QVERIFY(four.Publisher.isEmpty());
            QCOMPARE(two.Days(kToday), -1);
        }
    }
};

VORREL_TEST_CLASS(AssignmentsTest)
#include "tst_Assignments.moc"
