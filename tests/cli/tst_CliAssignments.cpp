/*
 * Tests the command line's assign, return, assignments and record commands against a temporary
 * folder that TAssignFolder fills and then lets go of. Each test runs the tool through cli, which
 * gives back the exit code, standard output and standard error, and compares folder snapshots
 * taken before and after. Exit code 0 means the command did its work, 1 means it refused and left
 * every file as it was, and 2 means the command line itself was wrong. The last test holds the
 * folder lock itself, and expects writes to be refused while lists still read.
 */
#include "../database/TestHelpers.h"
#include "CliTestHelpers.h"
#include "TestMain.h"
#include "common/uLocaleFormats.h"
#include "database/uAssignments.h"
#include "database/uFolderLock.h"

#include <QTest>

namespace {

// Gives the day offset days from today in ISO form, which is the form --date takes and the tool
// prints; for example, iso(-10) is ten days ago.
QString iso(int offset)
{
    return QDate::currentDate().addDays(offset).toString(Qt::ISODate);
}

// Territories 1, 2, 10 and 3; nothing assigned yet.
struct TAssignFolder : TFixture
{
    // Each territory gets the town "Town <number>" and one search term. The tables are saved and
    // dm is reset, so the fixture's own data manager no longer holds the files when the command
    // line runs.
    TAssignFolder()
    {
        create();
        for (const char *n : {"1", "2", "10", "3"}) {
            addTerritory(n, QByteArray("Town ") + n);
            addSearchTerm("Elm St");
        }
        dm->SaveTables();
        dm->Settings().KeepFileUnwritten();
        dm.reset();
    }
    // Puts --dir and the fixture's folder in front of every command line, so each command acts on
    // this folder.
    QStringList args(const QStringList &rest) const { return QStringList{"--dir", dir.path()} + rest; }
};

} // namespace

class CliAssignmentsTest : public QObject
{
    Q_OBJECT

private slots:
    // Checks out territory 1 ten days ago, then tries each refusal in turn. Every refusal must
    // exit 1, print nothing on standard output and leave the folder byte for byte as it was after
    // the first assign.
    void assignAndReturn_saveOrRefuseWithExitCodes()
    {
        TAssignFolder f;
        TRun r = cli(f.args({"assign", "1", "MARIA LOPEZ", "--date", iso(-10)}));
        QCOMPARE(r.ExitCode, 0);
        QCOMPARE(r.Out, QString("Territory 1 checked out to MARIA LOPEZ on %1\n").arg(iso(-10)));
        QVERIFY(f.read("AssignmentTable.csv").contains("\"MARIA LOPEZ\""));

        const auto before = snapshot(f.dir.path());
        struct TRefusal
        {
            QStringList Args;
            QString Error;
        };
        // The return dated iso(-11) is one day before the check-out at iso(-10). The 61 characters
        // go one past the limit of 60. The Polish letters are named one by one as not storable.
        const QList<TRefusal> refusals = {
            {{"assign", "1", "JOHN SMITH"}, "Territory 1 is already checked out to MARIA LOPEZ since"},
            {{"return", "1", "--date", iso(1)}, "Checked In " + FormatShortDate(QDate::currentDate().addDays(1)) + " is after today"},
            {{"return", "1", "--date", iso(-11)}, "is before Checked Out"},
            {{"assign", "2", "JOHN SMITH", "--date", iso(2)}, "Territory 2, JOHN SMITH: Checked Out"},
            {{"assign", "2", "  "}, "Territory 2: the publisher is blank"},
            {{"assign", "2", QString(61, 'A')}, "Territory 2: Publisher is longer than 60 characters"},
            {{"assign", "2", "\u0141UKASZ \u015aWI\u0104TEK"}, "Territory 2, \u0141UKASZ \u015aWI\u0104TEK: '\u0141', '\u015a', '\u0104' cannot be stored"},
            {{"return", "2"}, "Territory 2 is not checked out"},
            {{"assign", "9", "JOHN SMITH"}, "Territory '9' not found"},
        };
        for (const TRefusal &refusal : refusals) {
            r = cli(f.args(refusal.Args));
            QVERIFY2(r.ExitCode == 1, qPrintable(refusal.Args.join(' ')));
            QVERIFY2(r.Err.contains(refusal.Error), qPrintable(r.Err));
            QVERIFY(r.Out.isEmpty());
            QCOMPARE(snapshot(f.dir.path()), before);
        }

        // only the assignments' file is written again
        ageFiles(f.dir.path());
        // The files were aged before this call, so rewrittenUnchanged can list any file whose time
        // moved while its content stayed the same as in before; an empty list means only the
        // changed assignments' file was written.
        const auto aged = fileTimes(f.dir.path());
        r = cli(f.args({"return", "1", "--date", iso(-2)}));
        QCOMPARE(r.ExitCode, 0);
        QCOMPARE(rewrittenUnchanged(f.dir.path(), before, aged), QStringList());
        QVERIFY(snapshot(f.dir.path()) != before);
        QCOMPARE(r.Out, QString("Territory 1 checked in from MARIA LOPEZ on %1\n").arg(iso(-2)));
        // out again the day it came back
        r = cli(f.args({"assign", "1", "JOHN SMITH", "--date", iso(-2)}));
        QCOMPARE(r.ExitCode, 0);
        r = cli(f.args({"assign", "10", "ANNA BELL"}));
        QCOMPARE(r.ExitCode, 0);
        // A fresh fixture gets copies of the three tables and loads them. This proves the files
        // the tool wrote read back: three rows, made by MARIA LOPEZ, JOHN SMITH and ANNA BELL.
        TFixture g;
        for (const char *name : {"TerritoryTable.csv", "SearchDataTable.csv", "AssignmentTable.csv"})
            g.write(name, f.read(name));
        g.create();
        QCOMPARE(g.dm->kbmAssignment->TotalRowCount(), 3);
        QVERIFY(g.dm->kbmTerritory->Locate("Number", {QByteArray("10")}, false));
        // Of the three check-outs, only ANNA BELL's has today's date (the others are -10 and -2),
        // because that assign was given no --date.
        QCOMPARE(g.dm->kbmAssignment->RowValue(0, g.dm->fldAssignmentCheckedOut->Index()), TValue(QDate::currentDate()));
    }

    // Each row is a command line the parser must reject: a missing argument, a date that is not a
    // real ISO date, clashing or misplaced options, or zero months.
    void wrongCommandLines_exitWith2_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::newRow("assign without a name") << QStringList{"assign", "1"};
        QTest::newRow("a date that is none") << QStringList{"assign", "1", "X", "--date", "2026-13-01"};
        QTest::newRow("a date in another form") << QStringList{"return", "1", "--date", "16/12/2026"};
        QTest::newRow("two filters") << QStringList{"assignments", "--out", "--available"};
        QTest::newRow("a filter of another command") << QStringList{"return", "1", "--available"};
        QTest::newRow("zero months") << QStringList{"assignments", "--overdue", "0"};
        QTest::newRow("assignments with an argument") << QStringList{"assignments", "1"};
        QTest::newRow("a date for the list") << QStringList{"assignments", "--date", "2026-01-01"};
    }
    void wrongCommandLines_exitWith2()
    {
        QFETCH(QStringList, args);
        TAssignFolder f;
        const auto before = snapshot(f.dir.path());
        const TRun r = cli(f.args(args));
        QCOMPARE(r.ExitCode, 2);
        QVERIFY(!r.Err.isEmpty());
        QCOMPARE(snapshot(f.dir.path()), before);
    }

    // The list prints tab-separated columns: number, town, publisher, checked out, checked in, and
    // days. Days counts from the check-out while a territory is out and from the check-in once it
    // is back, and stays empty if the territory was never worked.
    void assignments_listsInTheOrderOfEachChoice()
    {
        TAssignFolder f;
        // 1: out 200 days; 2: in 30 days ago; 3: in 400 days ago; 10: never
        for (const QStringList &a : QList<QStringList>{{"assign", "1", "MARIA LOPEZ", "--date", iso(-200)},
                                                       {"assign", "2", "JOHN SMITH", "--date", iso(-40)},
                                                       {"return", "2", "--date", iso(-30)},
                                                       {"assign", "3", "ANNA BELL", "--date", iso(-420)},
                                                       {"return", "3", "--date", iso(-400)}})
            QCOMPARE(cli(f.args(a)).ExitCode, 0);
        const auto before = snapshot(f.dir.path());
        auto lines = [&](const QStringList &a) {
            const TRun r = cli(f.args(QStringList{"assignments"} + a));
            return r.ExitCode == 0 ? r.Out.split('\n', Qt::SkipEmptyParts) : QStringList{"exit " + QString::number(r.ExitCode)};
        };
        const QString one = QString("1\tTown 1\tMARIA LOPEZ\t%1\t\t200").arg(iso(-200));
        const QString two = QString("2\tTown 2\t\t\t%1\t30").arg(iso(-30));
        const QString three = QString("3\tTown 3\t\t\t%1\t400").arg(iso(-400));
        const QString ten = "10\tTown 10\t\t\t\t";
        QCOMPARE(lines({}), (QStringList{one, two, three, ten}));
        // The available territories are listed never-worked first and then longest back first: 10,
        // then 3 (400 days), then 2 (30 days).
        QCOMPARE(lines({"--available"}), (QStringList{ten, three, two}));
        QCOMPARE(lines({"--out"}), QStringList{one});
        QCOMPARE(lines({"--overdue"}), QStringList{one});
        // Seven months is more than 200 days, so territory 1 is no longer overdue. With the
        // default of four months it is, as the line above shows.
        QCOMPARE(lines({"--overdue", "7"}), QStringList{});
        QCOMPARE(lines({"--unworked"}), (QStringList{one, ten, three}));
        // With 24 months, territory 3 (back 400 days ago) drops out, while 1 and 10 stay.
        QCOMPARE(lines({"--unworked", "24"}), (QStringList{one, ten}));
        QCOMPARE(snapshot(f.dir.path()), before);

        // a hand-edited setting that is no number: said, and the default used
        f.write("Vorrel.ini", "[Assignments]\r\nOverdueMonths=four\r\n");
        // The bad setting is only warned about on standard error. The exit code stays 0, and the
        // list is the same as with the default.
        const TRun r = cli(f.args({"assignments", "--overdue"}));
        QCOMPARE(r.ExitCode, 0);
        QCOMPARE(r.Out.split('\n', Qt::SkipEmptyParts), QStringList{one});
        QCOMPARE(r.Err, QStringLiteral("vorrel-cli: OverdueMonths in [Assignments] of %1 is 'four', which is not a whole "
                                       "number; the default 4 is used.\n")
                            .arg(QDir::toNativeSeparators(f.path("Vorrel.ini"))));
    }

    // The report's path is printed on its own line.
    void record_writesTheReportAndPrintsItsPath()
    {
        TAssignFolder f;
        QCOMPARE(cli(f.args({"assign", "2", "Jos\u00e9 P\u00e9rez", "--date", iso(-3)})).ExitCode, 0);
        const TRun r = cli(f.args({"record"}));
        QCOMPARE(r.ExitCode, 0);
        const QString path = f.path("Reports/Assignment Record.html");
        QCOMPARE(r.Out, path + "\n");
        const QByteArray html = ReadFileText(path);
        // é is searched for as the single byte 0xE9, so the report is not written in UTF-8.
        QVERIFY(html.contains("Jos\xe9 P\xe9rez"));
        // The territories come in numeric order, 2, 3, 10; in text order, "10" would sort before
        // "2" and "3".
        QVERIFY(html.indexOf(">2<") < html.indexOf(">3<"));
        QVERIFY(html.indexOf(">3<") < html.indexOf(">10<"));
    }

    // A folder open in the window is not written; the list still reads it.
    void lockedFolder_refusesAssignButLists()
    {
        // The test holds the lock with GoWithout, as a window that has the folder open would.
        TAssignFolder f;
        TFolderLock lock(f.dir.path());
        QVERIFY(lock.Hold(TFolderLock::TWhenHeldElsewhere::GoWithout));
        const auto before = snapshot(f.dir.path());
        TRun r = cli(f.args({"assign", "1", "MARIA LOPEZ"}));
        QCOMPARE(r.ExitCode, 1);
        QVERIFY(r.Err.contains("is open in Vorrel"));
        QCOMPARE(snapshot(f.dir.path()), before);
        r = cli(f.args({"assignments", "--available"}));
        QCOMPARE(r.ExitCode, 0);
        // One line for each of the four territories, since nothing is checked out.
        QCOMPARE(r.Out.count('\n'), 4);
    }
};

VORREL_TEST_CLASS(CliAssignmentsTest)
#include "tst_CliAssignments.moc"
