#include "../database/TestHelpers.h"
#include "CliTestHelpers.h"
#include "TestMain.h"
#include "common/uLocaleFormats.h"
#include "database/uFolderLock.h"

#include <QTest>

namespace {

QString iso(int offset)
{
    return QDate::currentDate().addDays(offset).toString(Qt::ISODate);
}

// Territory 2 (Elm St: Baker 702-555-0101, Carter 702-555-0102) and
// territory 10 (Oak Av: Dunn 702-555-0301); no call yet. Territory 2 was
// checked out to MARIA LOPEZ 20 days ago.
struct TCallFolder : TFixture
{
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
        WriteFileText(path("AssignmentTable.csv"),
                      "\"ID\",\"TerrID\",\"Publisher\",\"Checked Out\",\"Checked In\",\"Notes\",\r\n\"0\",\"1\",\"MARIA LOPEZ\",\""
                          + FormatFileDate(QDate::currentDate().addDays(-20)) + "\",,,\r\n");
    }
    static QByteArray FormatFileDate(const QDate &date) { return date.toString("dd/MM/yyyy").toLatin1(); }
    QStringList args(const QStringList &rest) const { return QStringList{"--dir", dir.path()} + rest; }
};

} // namespace

class CliCallsTest : public QObject
{
    Q_OBJECT

private slots:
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
        QVERIFY(html.lastIndexOf("702-555-0102", mark) > html.lastIndexOf("702-555-0101", mark));
    }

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
        QCOMPARE(cli(f.args({"calls", "7"})).ExitCode, 1);
        QCOMPARE(snapshot(f.dir.path()), before);
        // find looks in the notes
        r = cli(f.args({"find", "tab"}));
        QCOMPARE(r.ExitCode, 0);
        QVERIFY2(r.Out.contains("CallTable.Notes"), qPrintable(r.Out));
    }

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
        r = cli(f.args({"check"}));
        QCOMPARE(r.ExitCode, 0);
        QVERIFY2(r.Out.endsWith("AssignmentTable.csv: 1 rows\nCallTable.csv: 1 rows\n"), qPrintable(r.Out));
    }
};

VORREL_TEST_CLASS(CliCallsTest)
#include "tst_CliCalls.moc"
