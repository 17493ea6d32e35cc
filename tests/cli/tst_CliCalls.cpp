/*
 * Tests the command line's call, calls, import-calls, find and report commands, and how they use
 * the do-not-call list, on a folder built by TCallFolder. A call is checked against the residents'
 * numbers in the named territory. It is credited to the publisher in the assignments' file unless
 * --publisher is given. Each test compares snapshots of the folder, and for imports also of the
 * folder holding the input file. These show that only the call table, and on "Do not call" the
 * do-not-call table, are written, and that refusals, wrong command lines and a locked folder write
 * nothing. Exit codes follow the same scheme: 0 for done, 1 for refused or partly refused, 2 for a
 * wrong command line or an input file it cannot use.
 */
#include "../database/TestHelpers.h"
#include "CliTestHelpers.h"
#include "TestMain.h"
#include "common/uLocaleFormats.h"
#include "database/uFolderLock.h"

#include <QDir>
#include <QTest>

#include <memory>

namespace {

// Gives the day offset days from today in ISO form, which is the form --date and the import files
// use and the tool prints.
QString iso(int offset)
{
    return QDate::currentDate().addDays(offset).toString(Qt::ISODate);
}

// Territory 2 (Elm St: Baker 702-555-0101, Carter 702-555-0102) and
// territory 10 (Oak Av: Dunn 702-555-0301); no call yet. Territory 2 was
// checked out to MARIA LOPEZ 20 days ago.
struct TCallFolder : TFixture
{
    // Territory 10 is added before territory 2, so orderings by territory number are not simply
    // the order of creation.
    TCallFolder()
    {
        create();
        addTerritory("10");
        addSearchTerm("Oak Av");
        addStreet("Oak Av");
        addResident("Dunn", "702-555-0301");
        addTerritory("2");
        addSearchTerm("Elm St");
        addStreet("Elm St");
        addResident("Baker", "702-555-0101");
        addResident("Carter", "702-555-0102");
        dm->SaveTables();
        dm->Settings().KeepFileUnwritten();
        dm.reset();
        // The assignments' file is written by hand after the data manager is released, so
        // SaveTables does not overwrite it. Its single open row, checked out 20 days ago with no
        // check-in, supplies the publisher MARIA LOPEZ that calls made without --publisher are
        // credited to.
        WriteFileText(path("AssignmentTable.csv"),
                      "\"ID\",\"TerrID\",\"Publisher\",\"Checked Out\",\"Checked In\",\"Notes\",\r\n\"0\",\"1\",\"MARIA LOPEZ\",\""
                          + FormatFileDate(QDate::currentDate().addDays(-20)) + "\",,,\r\n");
    }
    // Writes a date the way the table files store it, as two-digit day, two-digit month and
    // four-digit year, joined by slashes.
    static QByteArray FormatFileDate(const QDate &date) { return date.toString("dd/MM/yyyy").toLatin1(); }
    QStringList args(const QStringList &rest) const { return QStringList{"--dir", dir.path()} + rest; }
};

} // namespace

class CliCallsTest : public QObject
{
    Q_OBJECT

private slots:
    // The number is typed as "(702) 555-0101" but still matches Baker's 702-555-0101. It is kept
    // and echoed as typed, and the outcome "no answer" is printed as "No answer".
    void call_recordsWritesOnlyTheCallsFileAndRefuses()
    {
        TCallFolder f;
        const auto before = snapshot(f.dir.path());
        ageFiles(f.dir.path());
        const auto aged = fileTimes(f.dir.path());
        TRun r = cli(f.args({"call", "2", "(702) 555-0101", "no answer", "--date", iso(-3), "--note", "try evenings"}));
        QCOMPARE(r.Err, QString());
        QCOMPARE(r.ExitCode, 0);
        QCOMPARE(r.Out, QString("Territory 2, (702) 555-0101: No answer on %1 by MARIA LOPEZ\n").arg(iso(-3)));
        // the calls' file is new; every other file is as it was, and not written again
        QCOMPARE(rewrittenUnchanged(f.dir.path(), before, aged), QStringList());
        // CallTable.csv did not exist before this call. Once it is taken out of the snapshot, the
        // rest of the folder must equal the snapshot from before the call.
        auto now = snapshot(f.dir.path());
        QVERIFY(now.contains(f.path("CallTable.csv")));
        now.remove(f.path("CallTable.csv"));
        QCOMPARE(now, before);
        QVERIFY(f.read("CallTable.csv").contains("\"(702) 555-0101\",\"" + TCallFolder::FormatFileDate(QDate::currentDate().addDays(-3))
                                                 + "\",\"MARIA LOPEZ\",\"No answer\",\"try evenings\""));

        const auto recorded = snapshot(f.dir.path());
        struct TRefusal
        {
            QStringList Args;
            QString Error;
        };
        // 702-555-0301 is Dunn's number in territory 10, not in 2. The other refusals are a date
        // tomorrow, an outcome not in the list, a character the file cannot store, and an unknown
        // territory.
        const QList<TRefusal> refusals = {
            {{"call", "2", "702-555-0301", "Talked"}, "Territory 2, 702-555-0301: no resident of the territory has this number"},
            {{"call", "2", "702-555-0101", "Talked", "--date", iso(1)},
             "Territory 2, 702-555-0101: Called " + FormatShortDate(QDate::currentDate().addDays(1)) + " is after today"},
            {{"call", "2", "702-555-0101", "Busy"}, "Territory 2, 702-555-0101: 'Busy' is no outcome"},
            {{"call", "2", "702-555-0101", "Talked", "--note", "\u0141ukasz"}, "Territory 2, 702-555-0101: '\u0141' cannot be stored"},
            {{"call", "9", "702-555-0101", "Talked"}, "Territory '9' not found"},
        };
        for (const TRefusal &refusal : refusals) {
            r = cli(f.args(refusal.Args));
            QVERIFY2(r.ExitCode == 1, qPrintable(refusal.Args.join(' ')));
            QVERIFY2(r.Err.contains(refusal.Error), qPrintable(r.Err));
            QVERIFY(r.Out.isEmpty());
            QCOMPARE(snapshot(f.dir.path()), recorded);
        }
    }

    // The call carries no --date, so it is dated today, and --publisher takes the place of the
    // assignment's publisher.
    void doNotCall_writesTheListToo()
    {
        TCallFolder f;
        const QByteArray listBefore = f.read("DoNotCallTable.csv");
        TRun r = cli(f.args({"call", "2", "702-555-0102", "Do not call", "--publisher", "ANNA BELL"}));
        QCOMPARE(r.ExitCode, 0);
        QCOMPARE(r.Out, QString("Territory 2, 702-555-0102: Do not call on %1 by ANNA BELL\n").arg(iso(0)));
        QVERIFY(f.read("DoNotCallTable.csv") != listBefore);
        QVERIFY(f.read("DoNotCallTable.csv").contains("\"702-555-0102\""));
        // the report marks the number at once, and only it
        r = cli(f.args({"report", "2"}));
        QCOMPARE(r.ExitCode, 0);
        const QByteArray html = ReadFileText(r.Out.trimmed());
        QCOMPARE(html.count("DO NOT CALL"), 1);
        const qsizetype mark = html.indexOf("DO NOT CALL");
        // The last 702-555-0102 before the mark comes after the last 702-555-0101, so the one mark
        // belongs to Carter's number.
        QVERIFY(html.lastIndexOf("702-555-0102", mark) > html.lastIndexOf("702-555-0101", mark));
    }

    // The list is ordered by territory number (2 before 10), then newest call first. Of two calls
    // on the same day, the one recorded later (Call back) comes first. The tab in a note is
    // printed as a space, so the tab-separated columns stay intact.
    void calls_listsNewestFirstByTerritoryNumber()
    {
        TCallFolder f;
        for (const QStringList &a : QList<QStringList>{
                 {"call", "10", "702-555-0301", "Talked", "--date", iso(-9), "--publisher", "JOHN SMITH"},
                 {"call", "2", "702-555-0101", "No answer", "--date", iso(-5)},
                 {"call", "2", "702-555-0102", "Message left", "--date", iso(-1), "--note", "tab\there"},
                 {"call", "2", "702-555-0101", "Call back", "--date", iso(-5)}})
            QCOMPARE(cli(f.args(a)).ExitCode, 0);
        const auto before = snapshot(f.dir.path());
        const QString a = QString("2\t702-555-0102\t%1\tMessage left\tMARIA LOPEZ\ttab here").arg(iso(-1));
        const QString b = QString("2\t702-555-0101\t%1\tCall back\tMARIA LOPEZ\t").arg(iso(-5));
        const QString c = QString("2\t702-555-0101\t%1\tNo answer\tMARIA LOPEZ\t").arg(iso(-5));
        const QString d = QString("10\t702-555-0301\t%1\tTalked\tJOHN SMITH\t").arg(iso(-9));
        TRun r = cli(f.args({"calls", "--all"}));
        QCOMPARE(r.ExitCode, 0);
        QCOMPARE(r.Out.split('\n', Qt::SkipEmptyParts), (QStringList{a, b, c, d}));
        r = cli(f.args({"calls", "10"}));
        QCOMPARE(r.Out.split('\n', Qt::SkipEmptyParts), QStringList{d});
        // Territory 7 does not exist, so calls refuses with exit code 1.
        QCOMPARE(cli(f.args({"calls", "7"})).ExitCode, 1);
        QCOMPARE(snapshot(f.dir.path()), before);
        // find looks in the notes
        r = cli(f.args({"find", "tab"}));
        QCOMPARE(r.ExitCode, 0);
        QVERIFY2(r.Out.contains("CallTable.Notes"), qPrintable(r.Out));
    }

    // import-calls: what each results file leaves in the folder and the exit code it ends with.
    void importCalls_exitCodesAndWhatIsWritten_data()
    {
        QTest::addColumn<QByteArray>("rows");    // after the header; {-N}: N days ago
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("out");        // %R: the rejected file
        QTest::addColumn<QStringList>("written"); // the table files that change
        QTest::addColumn<int>("again");           // already recorded when the file comes again

        // Both rows are valid. When the file comes again, both count as already recorded.
        QTest::newRow("all in")
            << QByteArray("2,702-555-0101,{-2},No answer,,\r\n2,702-555-0102,{-1},Talked,ANNA BELL,nice\r\n") << 0
            << "2 calls recorded, 0 already recorded, 0 refused\n" << QStringList{"CallTable.csv"} << 2;
        // The second row names Dunn's number under territory 2 and is refused. The first row is
        // still saved, but the exit code is 1.
        QTest::newRow("some refused, the others saved")
            << QByteArray("2,702-555-0101,{-2},No answer,,\r\n2,702-555-0301,{-1},Talked,,\r\n") << 1
            << "1 call recorded, 0 already recorded, 1 refused (see %R)\n" << QStringList{"CallTable.csv"} << 1;
        QTest::newRow("do not call writes the list too")
            << QByteArray("2,702-555-0102,{-1},Do not call,,\r\n") << 0
            << "1 call recorded, 0 already recorded, 0 refused; 1 number put on the do-not-call list\n"
            << QStringList{"CallTable.csv", "DoNotCallTable.csv"} << 1;
        // The first row is refused because 702-555-0101 is not in territory 10, and the second
        // because its date is tomorrow. With nothing saved, no table file is touched.
        QTest::newRow("all refused: no table file written")
            << QByteArray("10,702-555-0101,{-1},Talked,,\r\n2,702-555-0101,{+1},Talked,,\r\n") << 1
            << "0 calls recorded, 0 already recorded, 2 refused (see %R)\n" << QStringList{} << 0;
    }
    void importCalls_exitCodesAndWhatIsWritten()
    {
        QFETCH(QByteArray, rows);
        QFETCH(int, exitCode);
        QFETCH(QString, out);
        QFETCH(QStringList, written);
        QFETCH(int, again);
        TCallFolder f;
        QTemporaryDir outside;
        const QString input = QDir(outside.path()).filePath("2 calls.csv");
        QByteArray file = "Territory,Phone,Called,Outcome,Publisher,Notes\r\n" + rows;
        // Turns each placeholder into a real day: {-2} becomes iso(-2), {-1} becomes iso(-1), and
        // {+1} becomes iso(1).
        for (int n : {-2, -1, 1})
            file.replace(QString("{%1%2}").arg(n < 0 ? "-" : "+").arg(std::abs(n)).toLatin1(), iso(n).toLatin1());
        WriteFileText(input, file);
        const auto before = snapshot(f.dir.path());
        ageFiles(f.dir.path());
        const auto aged = fileTimes(f.dir.path());

        TRun r = cli(f.args({"import-calls", input}));
        QCOMPARE(r.Err, QString());
        QCOMPARE(r.ExitCode, exitCode);
        // Refused rows go into a file next to the input, named after it with .rejected.csv. It
        // must exist exactly when the output points to it.
        const QString rejected = QDir(outside.path()).filePath("2 calls.rejected.csv");
        QCOMPARE(r.Out, QString(out).replace("%R", rejected));
        QCOMPARE(QFile::exists(rejected), out.contains("%R"));
        QCOMPARE(rewrittenUnchanged(f.dir.path(), before, aged), QStringList());
        auto now = snapshot(f.dir.path());
        // Collects the names of the files whose content differs from before, including files that
        // are new. This must equal the table files the row expects to change.
        QStringList changed;
        for (auto it = now.cbegin(); it != now.cend(); ++it)
            if (before.value(it.key()) != it.value())
                changed << QFileInfo(it.key()).fileName();
        QCOMPARE(changed, written);

        // The same file again: nothing more is recorded, nothing is written.
        const auto imported = snapshot(f.dir.path());
        // Importing the same file again records nothing more. Only the rows saved the first time
        // count as already recorded; refused rows are tried and refused again.
        r = cli(f.args({"import-calls", input}));
        QVERIFY2(r.Out.startsWith(QString("0 calls recorded, %1 already recorded").arg(again)), qPrintable(r.Out));
        QCOMPARE(snapshot(f.dir.path()), imported);
    }

    // A file it cannot read or refuses whole, a wrong command line, a folder
    // in use: nothing is written, beside the file or in the folder.
    void importCalls_writesNothingWhenItCannotImport_data()
    {
        QTest::addColumn<QByteArray>("file"); // empty: no file
        QTest::addColumn<QStringList>("more");
        QTest::addColumn<bool>("locked");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("error");
        const QByteArray good = "Territory,Phone,Called,Outcome\r\n2,702-555-0101," + iso(-1).toLatin1() + ",Talked\r\n";
        QTest::newRow("no such file") << QByteArray() << QStringList{} << false << 2 << "Cannot open file";
        QTest::newRow("a column missing") << QByteArray("Territory,Phone,Outcome\r\n2,702-555-0101,Talked\r\n")
                                          << QStringList{} << false << 2 << "names no Called column";
        // The explicit length keeps the bytes after the embedded NUL, where a plain C string would
        // stop.
        QTest::newRow("not text") << QByteArray("Territory,Phone,Called,Outcome\r\n2,\0,x,y\r\n", 40) << QStringList{}
                                  << false << 2 << "holds a NUL character";
        QTest::newRow("a sheet of a CSV file") << good << QStringList{"--sheet", "Calls"} << false << 2
                                               << "--sheet is for .xlsx and .ods workbooks";
        QTest::newRow("two files") << good << QStringList{"other.csv"} << false << 2 << "wrong command line";
        QTest::newRow("folder open in the window") << good << QStringList{} << true << 1 << "is open in Vorrel";
    }
    void importCalls_writesNothingWhenItCannotImport()
    {
        QFETCH(QByteArray, file);
        QFETCH(QStringList, more);
        QFETCH(bool, locked);
        QFETCH(int, exitCode);
        QFETCH(QString, error);
        TCallFolder f;
        QTemporaryDir outside;
        const QString input = QDir(outside.path()).filePath("results.csv");
        if (!file.isEmpty())
            WriteFileText(input, file);
        // The lock is taken only for the row that asks for it, and it is released when the test
        // ends.
        std::unique_ptr<TFolderLock> lock;
        if (locked) {
            lock = std::make_unique<TFolderLock>(f.dir.path());
            QVERIFY(lock->Hold(TFolderLock::TWhenHeldElsewhere::GoWithout));
        }
        const auto before = snapshot(f.dir.path());
        // The folder holding the input is snapshotted too, so a rejected-rows file written there
        // would also fail the test.
        const auto beside = snapshot(outside.path());
        const TRun r = cli(f.args(QStringList{"import-calls", input} + more));
        QCOMPARE(r.ExitCode, exitCode);
        QVERIFY2(r.Err.contains(error), qPrintable(r.Err));
        QCOMPARE(r.Out, QString());
        QCOMPARE(snapshot(f.dir.path()), before);
        QCOMPARE(snapshot(outside.path()), beside);
    }

    // Each row is a command line the parser must reject: a missing outcome, a non-ISO date, an
    // option that belongs to another command, or calls with no territory.
    void wrongCommandLines_exitWith2_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::newRow("call without an outcome") << QStringList{"call", "2", "702-555-0101"};
        QTest::newRow("a date in another form") << QStringList{"call", "2", "702-555-0101", "Talked", "--date", "16/12/2026"};
        QTest::newRow("a publisher for the list") << QStringList{"calls", "2", "--publisher", "ANN"};
        QTest::newRow("calls without a territory") << QStringList{"calls"};
        QTest::newRow("a note for assign") << QStringList{"assign", "2", "ANN", "--note", "x"};
    }
    void wrongCommandLines_exitWith2()
    {
        QFETCH(QStringList, args);
        TCallFolder f;
        const auto before = snapshot(f.dir.path());
        const TRun r = cli(f.args(args));
        QCOMPARE(r.ExitCode, 2);
        QVERIFY(!r.Err.isEmpty());
        QCOMPARE(snapshot(f.dir.path()), before);
    }

    // A folder open in the window is not written; the list still reads it.
    void lockedFolder_refusesCallButLists()
    {
        TCallFolder f;
        // One call is recorded before the lock is taken, so the list and check below have one row
        // to show.
        QCOMPARE(cli(f.args({"call", "2", "702-555-0101", "Talked"})).ExitCode, 0);
        TFolderLock lock(f.dir.path());
        QVERIFY(lock.Hold(TFolderLock::TWhenHeldElsewhere::GoWithout));
        const auto before = snapshot(f.dir.path());
        TRun r = cli(f.args({"call", "2", "702-555-0102", "Talked"}));
        QCOMPARE(r.ExitCode, 1);
        QVERIFY(r.Err.contains("is open in Vorrel"));
        QCOMPARE(snapshot(f.dir.path()), before);
        r = cli(f.args({"calls", "--all"}));
        QCOMPARE(r.ExitCode, 0);
        QCOMPARE(r.Out.count('\n'), 1);
        // check still reads the locked folder and reports each table's row count, ending with the
        // assignments' file and the call table, one row each.
        r = cli(f.args({"check"}));
        QCOMPARE(r.ExitCode, 0);
        QVERIFY2(r.Out.endsWith("AssignmentTable.csv: 1 rows\nCallTable.csv: 1 rows\n"), qPrintable(r.Out));
    }
};

VORREL_TEST_CLASS(CliCallsTest)
#include "tst_CliCalls.moc"
