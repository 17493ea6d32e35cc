/*
 * Runs the vorrel-cli program as a child process on temporary table folders and checks its exit
 * codes, its standard output and error text, and the bytes and times of the files it leaves
 * behind. TFolder builds a shared starting folder with two territories. Most tests create one, may
 * rewrite or remove a single file, take a snapshot, run one command and compare. Tests that need
 * web answers start TTestHTTPServer in this process, so they launch the tool through QProcess and
 * wait with QTRY_ macros, which keep this event loop turning while they wait. Each data-driven
 * test has a _data method that fills the rows, and its test method fetches them.
 */
#include "../database/TestHelpers.h"
#include "../search/TestHTTPServer.h"
#include "CliTestHelpers.h"
#include "TestMain.h"

#include <QDir>
#include <QElapsedTimer>
#include <QDirIterator>
#include <QFileInfo>
#include <QMap>
#include <QLocale>
#include <QProcess>
#include <QSignalSpy>
#include <QTcpServer>

#include <csignal>
#include <fcntl.h>
#include <pty.h>
#include <limits>
#include <unistd.h>
#include <QTest>

namespace {

// A folder with two territories, one street each, and a duplicate resident.
struct TFolder : TFixture
{
    // Builds the folder through the data module and then releases it, so the tool's run depends
    // only on the files saved to disk.
    TFolder()
    {
        create();
        // Territories "1" and "2" share the locality "L" and the street "Elm St", as the expected
        // find and report outputs show. That is why the same resident names appear under both
        // territory numbers.
        fillOneTerritory("1");
        fillOneTerritory("2");
        addResident("Carter"); // the same as the one before: an exact duplicate
        dm->SaveTables();
        // Called before the module is released. check_printsRowCountsAndWritesNothing asserts that
        // Vorrel.ini is absent after check, which only holds if the fixture never wrote it either.
        dm->Settings().KeepFileUnwritten();
        // Drops the data module before any command runs, so no in-process state carries over into
        // the tool's view of the folder.
        dm.reset();
    }
    // Puts --dir and the folder ahead of the command, so every run targets this folder and never
    // the default folder that defaultFolder tests.
    QStringList dirArgs(const QStringList &rest) const { return QStringList{"--dir", dir.path()} + rest; }
};

} // namespace

// Every slot is a separate QtTest case. Every case except help_explainsTheCommands and
// defaultFolder builds its own fresh folder, so no case depends on files another case left behind.
class CliTest : public QObject
{
    Q_OBJECT

private slots:
    // The counts come straight from TFolder. Two territories give 2 rows in the territory,
    // search-data, street and do-not-call tables, while the resident rows from the two fills plus
    // the extra Carter come to 5.
    void check_printsRowCountsAndWritesNothing()
    {
        TFolder f;
        // The resident bytes are read before the run, so the final comparison proves that check
        // rewrote nothing.
        const QByteArray before = f.read("ResidentTable.csv");
        const TRun r = cli(f.dirArgs({"check"}));
        QCOMPARE(r.ExitCode, 0);
        QCOMPARE(r.Out, QStringLiteral("TerritoryTable.csv: 2 rows\nSearchDataTable.csv: 2 rows\nStreetTable.csv: 2 rows\n"
                                       "ResidentTable.csv: 5 rows\nDoNotCallTable.csv: 2 rows\nNameFilterTable.csv: 0 rows\n"));
        QVERIFY(!QFile::exists(f.path("Vorrel.ini")));
        QCOMPARE(f.read("ResidentTable.csv"), before);
    }

    // A load error or warning stops every command before it writes anything.
    void loadProblems_stopEveryCommandAndChangeNoByte_data()
    {
        // Each row replaces or removes one table file, runs one command, and names the error text
        // expected on standard error.
        QTest::addColumn<QString>("file");
        QTest::addColumn<QByteArray>("bytes"); // empty: the file is removed
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("error");
        const QByteArray badResident = "\"StreetID\",\"LastName\",\r\n\"0\",\"A\",\r\n\"bad\",\"B\",\r\n";
        const QByteArray badTerritory = "\"ID\",\"Number\",\r\n\"x\",\"1\",\r\n";
        // The window's lines on what a save would do are left out: the tool never saves after a warning.
        const QString residentWarning = "vorrel-cli: File Load Warning: Street/Resident Tables not loaded (Old or incorrect format)\n"
                                        "ResidentTable.csv, line 3\n";
        const QString territoryError = "vorrel-cli: 'x' is not a valid integer value for field 'ID'\nTerritoryTable.csv, line 2\n";
        // Removing SearchDataTable.csv makes the warning name TerritoryTable.csv and
        // DoNotCallTable.csv, so those tables are left unloaded along with the missing file.
        const QString missingPartner = "vorrel-cli: File Load Warning: These table files were not loaded: TerritoryTable.csv, "
                                       "DoNotCallTable.csv\n";
        // Seven command lines times three faults gives 21 rows. The joined arguments go into each
        // row name so that every tag stays unique.
        for (const QStringList &args : {QStringList{"check"}, QStringList{"resave"}, QStringList{"dedupe", "--all"},
                                        QStringList{"dedupe", "1"}, QStringList{"report", "--all"}, QStringList{"query", "--all"},
                                        QStringList{"find", "Baker"}}) {
            const QString name = args.join(' ');
            QTest::newRow(qPrintable("bad StreetID, " + name)) << "ResidentTable.csv" << badResident << args << residentWarning;
            QTest::newRow(qPrintable("bad territory ID, " + name)) << "TerritoryTable.csv" << badTerritory << args << territoryError;
            QTest::newRow(qPrintable("no SearchDataTable.csv, " + name)) << "SearchDataTable.csv" << QByteArray() << args << missingPartner;
        }
    }
    void loadProblems_stopEveryCommandAndChangeNoByte()
    {
        QFETCH(QString, file);
        QFETCH(QByteArray, bytes);
        QFETCH(QStringList, args);
        QFETCH(QString, error);
        TFolder f;
        // An empty byte array in a row means the file is deleted rather than overwritten with
        // nothing.
        if (bytes.isEmpty())
            QVERIFY(QFile::remove(f.path(file)));
        else
            f.write(file, bytes);
        // The snapshot is taken after the fault is in place, so any later difference comes from
        // the tool alone.
        const auto before = snapshot(f.dir.path());
        const TRun r = cli(f.dirArgs(args));
        // find says "nothing matched" with 1, so its failures are 2
        QCOMPARE(r.ExitCode, args[0] == "find" ? 2 : 1);
        QVERIFY2(r.Err.contains(error), qPrintable(r.Err));
        // Nothing may reach standard output, not even check's row counts, once loading has failed.
        QCOMPARE(r.Out, QString());
        QCOMPARE(snapshot(f.dir.path()), before);
        // Only the two warning faults get this extra check. The territory ID error is a plain
        // error and has no closing line about saving.
        if (error.contains("File Load Warning")) {
            // check says what check does, not what saving would do
            QVERIFY2(!r.Err.contains("Saving"), qPrintable(r.Err));
            // check and the other commands end with different final lines. check names itself,
            // while every other command reports that the tables did not load in full.
            QVERIFY2(r.Err.endsWith(args[0] == "check" ? "; check never saves, so nothing was saved\n"
                                                      : "vorrel-cli: The tables did not load in full; nothing was saved\n"),
                     qPrintable(r.Err));
        }
    }

    // A value longer than its field is named on standard error with file,
    // line and field; check and find go on (check exits with 1), the
    // commands that write stop before writing.
    void longValue_isNamedAndOnlyReadingCommandsGoOn_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("exitCode");
        QTest::newRow("check") << QStringList{"check"} << 1;
        QTest::newRow("find") << QStringList{"find", "Baker"} << 0;
        QTest::newRow("resave") << QStringList{"resave"} << 1;
        QTest::newRow("dedupe") << QStringList{"dedupe", "--all"} << 1;
    }
    void longValue_isNamedAndOnlyReadingCommandsGoOn()
    {
        QFETCH(QStringList, args);
        QFETCH(int, exitCode);
        TFolder f;
        f.write("TerritoryTable.csv", "\"ID\",\"Number\",\"Locality\",\"Notes\",\r\n\"0\",\"1\",\"L\",\"" + QByteArray(3009, 'n')
                                          + "\",\r\n\"1\",\"2\",\"L\",,\r\n");
        const auto before = snapshot(f.dir.path());
        const TRun r = cli(f.dirArgs(args));
        QCOMPARE(r.ExitCode, exitCode);
        // The warning must lead standard error and give the file, the line, the field, the actual
        // length and the limit.
        QVERIFY2(r.Err.startsWith("vorrel-cli: File Load Warning: These values were not loaded as the files hold them:\n"
                                  "TerritoryTable.csv, line 2, field Notes: the value has 3009 characters, the field holds 100; "
                                  "the rest was not loaded\n"),
                 qPrintable(r.Err));
        QVERIFY2(!r.Err.contains("Saving"), qPrintable(r.Err));
        // check and find still print their normal output despite the warning. find exits 0 because
        // "Baker" still matches. The writing commands print nothing and exit 1.
        const bool reads = args[0] == "check" || args[0] == "find";
        QCOMPARE(r.Out.isEmpty(), !reads);
        // check still counts both territory rows, because only the long value was cut short and
        // the row itself loaded.
        if (args[0] == "check")
            QVERIFY(r.Out.contains("TerritoryTable.csv: 2 rows\n"));
        QCOMPARE(snapshot(f.dir.path()), before);
    }

    // The same folder saved from cron (C) and from desktops under en_US and
    // ko_KR gives the same bytes.
    void resave_givesTheSameBytesUnderEveryLocale()
    {
        TFolder f;
        // The two times use different layouts: one is 24-hour and the other puts PM before the
        // time. Both must be rewritten in a single layout that does not depend on the locale.
        f.write("TerritoryTable.csv", "\"ID\",\"Number\",\"Locality\",\"Last Query Time\",\r\n"
                                      "\"0\",\"1\",\"L\",\"05/03/2010 14:01:07\",\r\n\"1\",\"2\",\"L\",\"05/03/2010 PM 8:35:43\",\r\n");
        QMap<QString, QByteArray> files;
        // The three runs resave the same folder one after another. The first run only records its
        // snapshot, and each later run must match the snapshot left by the run before it.
        for (const char *locale : {"en_US.UTF-8", "C", "ko_KR.UTF-8"}) {
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            // LC_ALL and LANG are both set, so the child process takes this locale regardless of
            // the parent's locale settings.
            env.insert("LC_ALL", locale);
            env.insert("LANG", locale);
            QProcess p;
            p.setProcessEnvironment(env);
            p.start(QStringLiteral(VORREL_CLI), f.dirArgs({"resave"}));
            QVERIFY(p.waitForFinished(60000));
            QCOMPARE(p.exitCode(), 0);
            const auto now = snapshot(f.dir.path());
            if (!files.isEmpty())
                QCOMPARE(now, files);
            files = now;
        }
        // Worked through: 14:01:07 comes out as 2:01:07 PM, and the PM-first 8:35:43 comes out as
        // 8:35:43 PM.
        QVERIFY(f.read("TerritoryTable.csv").contains("\"05/03/2010 2:01:07 PM\""));
        QVERIFY(f.read("TerritoryTable.csv").contains("\"05/03/2010 8:35:43 PM\""));
    }

    void resave_keepsTheBytes()
    {
        TFolder f;
        const QByteArray before = f.read("ResidentTable.csv");
        QFile::remove(f.path("TerritoryTable.csv"));
        // The rewritten territory file drops the Locality column and holds "%%" in Notes, so the
        // save must pass the percent signs through without treating them as format markers.
        f.write("TerritoryTable.csv", "\"ID\",\"Number\",\"Notes\",\r\n\"0\",\"1\",\"a%%b\",\r\n\"1\",\"2\",,\r\n");
        QCOMPARE(cli(f.dirArgs({"resave"})).ExitCode, 0);
        // The resident file was not touched, so resaving it must reproduce its exact bytes.
        QCOMPARE(f.read("ResidentTable.csv"), before);
        QVERIFY(f.read("TerritoryTable.csv").contains("\"a%%b\""));
    }

    void dedupe_printsLogAndSaves()
    {
        TFolder f;
        const TRun r = cli(f.dirArgs({"dedupe", "--all"}));
        QCOMPARE(r.ExitCode, 0);
        QCOMPARE(r.Out, QStringLiteral("Territory #1\n  Processing Duplicates\n    Removed 0 Exact Duplicates\n"
                                       "    Consolidated 1 Phone Duplicates\n  Finished Processing Duplicates\n"
                                       "Territory #2\n  Processing Duplicates\n    Removed 1 Exact Duplicates\n"
                                       "    Consolidated 1 Phone Duplicates\n  Finished Processing Duplicates\n"));
        QCOMPARE(cli(f.dirArgs({"check"})).Out.split('\n').value(3), QStringLiteral("ResidentTable.csv: 2 rows"));
    }

    // A query with the folder's settings: the log on standard output, then
    // the tables saved; Vorrel.ini is read, never written.
    void query_printsTheLogAndSaves()
    {
        TTestHTTPServer server;
        TFolder f;
        // Both other engines are switched off, so only the Addresses service is queried, on the
        // local server. AddressesSite is the name that appears in the log lines.
        const QByteArray ini = "[SearchEngines]\r\nwhitepages.com (USPS version)=FALSE\r\n"
                               "www.searchbug.com (Reverse Address)=FALSE\r\n\r\n[Services]\r\nAddressesHost="
            + server.Host() + "\r\nAddressesSite=addr.test\r\n\r\n";
        f.write("Vorrel.ini", ini);
        // The registered path must be exactly what the tool requests for territory 1's street. The
        // page holds one listing, which becomes the single FOUND result.
        server.Page("/addr/+Elm+St/%2C++", "<div class=\"wp_detail_name\"><a>JOHN SMITH</a></div>"
                                           "<div class=\"listing_detail\">1 Elm St<br>TOWN, IL 60601<</div>");
        QProcess p;
        // A QProcess with QTRY waiting is used because the server answers from this test process's
        // event loop, and a blocking wait would starve it.
        p.start(QStringLiteral(VORREL_CLI), f.dirArgs({"query", "1"}));
        QTRY_VERIFY_WITH_TIMEOUT(p.state() == QProcess::NotRunning, 30000);
        QCOMPARE(p.exitCode(), 0);
        QCOMPARE(QString::fromLatin1(p.readAllStandardOutput()),
                 QStringLiteral("### Querying Web Databases For Territory:  # 1 - L\n\n"
                                "Starting the search on addr.test (Reverse Address)\n"
                                "    FOUND 1 result(s) from query:  Elm St, ,   \n"
                                "TOTAL Contacts Found: 1\n"
                                "Finished searching on addr.test (Reverse Address)\n\n"
                                "  Processing Duplicates\n    Removed 0 Exact Duplicates\n"
                                "    Consolidated 0 Phone Duplicates\n  Finished Processing Duplicates\n"));
        QCOMPARE(QString::fromLatin1(p.readAllStandardError()), QString()); // no terminal: no progress lines
        // The surname from the listing is now filed in the resident table.
        QVERIFY(f.read("ResidentTable.csv").contains("\"SMITH\""));
        QVERIFY(!f.read("ResidentTable.csv").contains("\"Carter\",\"555-0100\",,,,,,\r\n\"0\""));
        // The ini file must come back byte for byte, which proves the tool read its settings
        // without writing them back.
        QCOMPARE(f.read("Vorrel.ini"), ini);
    }

    // A street the query files past the highest ID would repeat an ID: the
    // query stops with the message, exit 1, and nothing is saved.
    void query_stopsBeforeAnIDWouldWrap()
    {
        TTestHTTPServer server;
        TFixture f;
        f.create();
        f.fillOneTerritory("1");
        // The only street is given the largest int as its ID. Any street the query files next
        // would then need an ID past 2147483647, which the message quotes.
        f.dm->kbmStreet->Edit();
        f.dm->fldStreetID->SetAsInteger(std::numeric_limits<int>::max());
        f.dm->kbmStreet->Post();
        f.dm->SaveTables();
        f.dm->Settings().KeepFileUnwritten();
        f.dm.reset();
        f.write("Vorrel.ini", "[SearchEngines]\r\nwhitepages.com (USPS version)=FALSE\r\nwww.searchbug.com (Reverse Address)=FALSE\r\n"
                              "[Services]\r\nAddressesHost=" + server.Host() + "\r\n");
        // Every request gets a page with no listings, so the query runs through and then tries to
        // file, which is where the ID limit is reached.
        server.AnswerAll("<html>no one</html>");
        const auto before = snapshot(f.dir.path());
        QProcess p; // the server answers from this process's event loop
        // With --accept-failures, a failed request alone would not keep the territory from being
        // filed, as query_failedRequestsLeaveTheTerritory shows. The stop asserted here therefore
        // comes from the ID check.
        p.start(QStringLiteral(VORREL_CLI), {"--dir", f.dir.path(), "--accept-failures", "query", "1"});
        QTRY_VERIFY_WITH_TIMEOUT(p.state() == QProcess::NotRunning, 30000);
        QCOMPARE(p.exitCode(), 1);
        const QString err = QString::fromLocal8Bit(p.readAllStandardError());
        QVERIFY2(err.contains("StreetTable: no row can be added, the IDs have reached their highest value (2147483647)"),
                 qPrintable(err));
        // Comparing against the whole snapshot proves that the stop happened before any table was
        // written.
        QCOMPARE(snapshot(f.dir.path()), before);
    }

    // A territory whose requests failed is left as it was, named on standard
    // error, with exit 1; --accept-failures files what was found. When no
    // request went through there is nothing to file, with or without it.
    void query_failedRequestsLeaveTheTerritory_data()
    {
        QTest::addColumn<bool>("accept");
        QTest::addColumn<bool>("reached"); // Addresses answers; SearchBug always refuses
        QTest::newRow("without --accept-failures") << false << true;
        QTest::newRow("with --accept-failures") << true << true;
        QTest::newRow("nothing reached, without --accept-failures") << false << false;
        QTest::newRow("nothing reached, with --accept-failures") << true << false;
    }
    void query_failedRequestsLeaveTheTerritory()
    {
        QFETCH(bool, accept);
        QFETCH(bool, reached);
        // Every request sent to this host gets "connection refused", which is the reason quoted in
        // every expected line.
        const QByteArray refused = RefusedHost();
        TTestHTTPServer server;
        // Whenever Addresses is reached, it returns one listing for every request, so any
        // territory that gets filed gains the resident "NEW ONE".
        server.AnswerAll("<div class=\"wp_detail_name\"><a>NEW ONE</a></div><div class=\"listing_detail\">1 ELM ST<br>X, IL 1<</div>");
        TFolder f;
        // White Pages is switched off. SearchBug always goes to the refusing host, and Addresses
        // goes to the server only when reached is true. Each territory therefore sends two
        // requests, of which one or both fail.
        f.write("Vorrel.ini", "[SearchEngines]\r\nwhitepages.com (USPS version)=FALSE\r\n[Services]\r\nSearchBugHost=" + refused
                                  + "\r\nAddressesHost=" + (reached ? server.Host() : refused) + "\r\n");
        ageFiles(f.dir.path());
        const auto before = snapshot(f.dir.path());
        // File times are compared as well as bytes, so a file rewritten with identical content
        // would still fail the test.
        const auto timesBefore = fileTimes(f.dir.path());
        QStringList args = f.dirArgs({"query", "--all"});
        // The option is prepended and so comes before --dir. Option order before the command does
        // not matter to the tool.
        if (accept)
            args.prepend("--accept-failures");
        QProcess p; // the server answers from this process's event loop
        p.start(QStringLiteral(VORREL_CLI), args);
        QTRY_VERIFY_WITH_TIMEOUT(p.state() == QProcess::NotRunning, 30000);
        const QString out = QString::fromLocal8Bit(p.readAllStandardOutput());
        const QString err = QString::fromLocal8Bit(p.readAllStandardError());
        const QString searchBug = QString::fromLatin1(refused) + " (Reverse Address)";
        // Only the row with accept and reached both true exits 0. Every other combination,
        // including accept with nothing reached, exits 1.
        QCOMPARE(p.exitCode(), accept && reached ? 0 : 1);
        QVERIFY(out.contains("    FAILED: connection refused\n"));
        // Territory 1's fixture resident Baker is replaced by the listing's NEW ONE. Only the
        // start of standard error is checked here, because territory 2's line follows.
        if (accept && reached) {
            QVERIFY(!f.read("ResidentTable.csv").contains("\"Baker\""));
            QVERIFY(f.read("ResidentTable.csv").contains("\"ONE\""));
            QVERIFY2(err.startsWith("vorrel-cli: Territory #1 got what was found although 1 request failed (" + searchBug
                                    + ": connection refused)\n"),
                     qPrintable(err));
            return;
        }
        if (reached) {
            QCOMPARE(err, "vorrel-cli: Territory #1 was left as it was: 1 request failed (" + searchBug
                              + ": connection refused)\nvorrel-cli: Territory #2 was left as it was: 1 request failed ("
                              + searchBug + ": connection refused)\n");
        } else {
            // When nothing is reached, each territory's message names both refused requests.
            // Standard output separately reports that the contact data was left as it was.
            QString lines;
            for (const char *n : {"1", "2"})
                lines += QStringLiteral("vorrel-cli: No web service was reached for territory %1 - L: 2 requests failed (%2: "
                                        "connection refused; Addresses.com (Reverse Address): connection refused). Its "
                                        "contact data and query time were left as they were.\n")
                             .arg(QLatin1String(n), searchBug);
            QCOMPARE(err, lines);
            QVERIFY(out.contains("No web service was reached: the territory's contact data was left as it was.\n"));
        }
        // nothing filed: no file written, every byte and time as it was
        QCOMPARE(snapshot(f.dir.path()), before);
        QCOMPARE(fileTimes(f.dir.path()), timesBefore);
    }

    // On a terminal each engine's state is a progress line: its term, a wait,
    // "failed: <reason>" or "done"; a line is never the engine's last one again
    // (a service given up after its second failed term ends "failed" once).
    void query_onATerminal_printsEachStateOnce()
    {
        // Three engines are set up for three outcomes. White Pages goes to a refusing host,
        // SearchBug to a server that never answers, and Addresses to a working server. The
        // 2-second read timeout makes SearchBug's wait short.
        TTestHTTPServer working, silent;
        working.AnswerAll("<div class=\"wp_detail_name\"><a>NEW ONE</a></div><div class=\"listing_detail\">1 ELM ST<br>X, IL 1<</div>");
        silent.AnswerNone();
        const QByteArray refused = RefusedHost();
        TFolder f;
        f.write("Vorrel.ini", "[Services]\r\nWhitePagesHost=" + refused + "\r\nSearchBugHost=" + silent.Host()
                                  + "\r\nAddressesHost=" + working.Host() + "\r\nReadTimeoutSeconds=2\r\n");
        int master = -1, slave = -1;
        // A pseudo-terminal is opened. The master end is made non-blocking so that drain returns
        // as soon as no output is pending.
        QVERIFY(openpty(&master, &slave, nullptr, nullptr, nullptr) == 0);
        fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
        QProcess p; // the servers answer from this process's event loop
        // Only the child's standard error is connected to the terminal. The tool prints its
        // progress lines there, while standard output stays a pipe for readAllStandardOutput.
        p.setChildProcessModifier([slave] { dup2(slave, STDERR_FILENO); });
        p.start(QStringLiteral(VORREL_CLI), f.dirArgs({"query", "--all"}));
        QByteArray terminal;
        auto drain = [&] {
            char buf[4096];
            for (ssize_t n; (n = read(master, buf, sizeof buf)) > 0;)
                terminal.append(buf, n);
        };
        // drain runs inside the wait condition, so the terminal's buffer keeps being emptied while
        // the child runs and its progress writes never stall.
        QTRY_VERIFY_WITH_TIMEOUT((drain(), p.state() == QProcess::NotRunning), 60000);
        // This process's copy of the slave end is closed before the last drain, so the final read
        // loop ends once the remaining output has been read.
        close(slave);
        drain();
        close(master);
        QCOMPARE(p.exitCode(), 1);
        // The progress states belong on the terminal alone and must not leak into standard output.
        QVERIFY(!p.readAllStandardOutput().contains("failed: no"));
        const QString whitePages = "whitepages.com (USPS version)", searchBug = QString::fromLatin1(silent.Host()) + " (Reverse Address)";
        QHash<QString, QStringList> lines; // by engine, "[territory] state"
        // Carriage returns are stripped first, because the terminal turns each newline into a
        // carriage return and newline, and each engine's progress is collected in order.
        for (const QString &line : QString::fromLocal8Bit(terminal).remove('\r').split('\n', Qt::SkipEmptyParts)) {
            for (const QString &engine : {whitePages, searchBug, QStringLiteral("Addresses.com (Reverse Address)")}) {
                // Worked example: "[1 - L] whitepages.com (USPS version): failed: no connection"
                // has at pointing at "]". left(at+1) gives "[1 - L]", and mid(at+size+4) skips the
                // "] ", the engine name and ": ", leaving "[1 - L] failed: no connection".
                const qsizetype at = line.indexOf("] " + engine + ": ");
                if (line.startsWith('[') && at > 0)
                    lines[engine] << line.left(at + 1) + ' ' + line.mid(at + engine.size() + 4);
            }
        }
        const QString t1 = "[1 - L] ", t2 = "[2 - L] ";
        // White Pages shows exactly a term and a failure for each territory, four lines in all.
        QVERIFY2(lines[whitePages].size() == 4 && lines[whitePages][1] == t1 + "failed: no connection"
                     && lines[whitePages][2].startsWith(t2) && lines[whitePages][3] == t2 + "failed: no connection",
                 qPrintable(QString::fromLocal8Bit(terminal)));
        // Both territories search for the same term, because both were filled with the same
        // street.
        QCOMPARE(lines[whitePages][0].mid(t1.size()), lines[whitePages][2].mid(t2.size())); // the term
        // Exactly two wait lines at the first second of the 2-second timeout appear for SearchBug.
        // Its final line is territory 2's "failed: no answer".
        const QStringList waits = lines[searchBug].filter("waiting for " + searchBug + " (1 s of 2)");
        QCOMPARE(waits.size(), 2);
        QCOMPARE(lines[searchBug].last(), t2 + "failed: no answer");
        QCOMPARE(lines["Addresses.com (Reverse Address)"].last(), t2 + "done");
        // Two neighbouring lines of the same engine must never be identical, so no state is
        // printed twice in a row.
        for (const QStringList &engine : lines)
            for (qsizetype i = 1; i < engine.size(); ++i)
                QVERIFY2(engine[i] != engine[i - 1], qPrintable(engine.join(" | ")));
    }

    // A territory without search terms is not queried: named alone it is an
    // error, under --all it is named and passed over.
    void query_territoryWithoutTerms_isNotQueried_data()
    {
        QTest::addColumn<QString>("which");
        QTest::addColumn<int>("exitCode");
        QTest::newRow("named alone") << "1" << 1;
        QTest::newRow("--all") << "--all" << 0;
    }
    void query_territoryWithoutTerms_isNotQueried()
    {
        QFETCH(QString, which);
        QFETCH(int, exitCode);
        TTestHTTPServer server;
        server.AnswerAll("<div class=\"wp_detail_name\"><a>NEW ONE</a></div><div class=\"listing_detail\">1 ELM ST<br>X, IL 1<</div>");
        TFixture f;
        f.create();
        f.fillOneTerritory("1");
        // Deleting the search-data row right after territory 1 is filled leaves territory 1 with
        // no search terms, while territory 2 keeps its own.
        f.dm->kbmSearchData->Delete();
        f.fillOneTerritory("2");
        f.dm->SaveTables();
        f.dm->Settings().KeepFileUnwritten();
        f.dm.reset();
        f.write("Vorrel.ini", "[SearchEngines]\r\nwhitepages.com (USPS version)=FALSE\r\nwww.searchbug.com (Reverse Address)=FALSE\r\n"
                              "[Services]\r\nAddressesHost=" + server.Host() + "\r\n");
        const QByteArray residents = f.read("ResidentTable.csv");
        QProcess p;
        // TFixture has no dirArgs, so the folder arguments are written out by hand.
        p.start(QStringLiteral(VORREL_CLI), {"--dir", f.dir.path(), "query", which});
        QTRY_VERIFY_WITH_TIMEOUT(p.state() == QProcess::NotRunning, 30000);
        QCOMPARE(p.exitCode(), exitCode);
        QCOMPARE(QString::fromLocal8Bit(p.readAllStandardError()), QStringLiteral("vorrel-cli: Territory 1 has no search terms\n"));
        const QByteArray after = f.read("ResidentTable.csv");
        // Territory 1's Baker row is still in place whether the run was an error or was passed
        // over.
        QVERIFY(after.contains("\"Baker\",\"555-0100\",,,,,,\r\n\"0\"")); // territory 1's residents stay
        // Only --all goes on to query territory 2 and file the listing. Naming territory 1 alone
        // stops with exit 1 and leaves the resident file byte for byte as it was.
        QCOMPARE(after.contains("\"ONE\""), which == u"--all");
        if (which != u"--all")
            QCOMPARE(after, residents);
    }

    // A dedupe that merges nothing writes no file; one that merges writes
    // only the table that changed.
    void dedupe_writesOnlyWhatChanged()
    {
        TFolder f;
        // The files are aged first, so a rewrite shows up as a new time even within the same
        // second.
        ageFiles(f.dir.path());
        const auto original = fileTimes(f.dir.path());
        QCOMPARE(cli(f.dirArgs({"dedupe", "--all"})).ExitCode, 0);
        auto after = fileTimes(f.dir.path());
        // The first dedupe merges the fixture's duplicates. The resident table's time must change
        // while every other file's time stays the same.
        QVERIFY(after.value(f.path("ResidentTable.csv")) != original.value(f.path("ResidentTable.csv")));
        after.remove(f.path("ResidentTable.csv"));
        QMap<QString, QDateTime> others = original;
        others.remove(f.path("ResidentTable.csv"));
        QCOMPARE(after, others);

        // The second run works on a folder that is already deduped, so it merges nothing and must
        // leave every byte and time as it was.
        ageFiles(f.dir.path());
        const auto before = snapshot(f.dir.path());
        const auto timesBefore = fileTimes(f.dir.path());
        const TRun r = cli(f.dirArgs({"dedupe", "--all"}));
        QCOMPARE(r.ExitCode, 0);
        QVERIFY(r.Out.contains("Removed 0 Exact Duplicates\n    Consolidated 0 Phone Duplicates"));
        QCOMPARE(snapshot(f.dir.path()), before);
        QCOMPARE(fileTimes(f.dir.path()), timesBefore);
    }

    // Ctrl+C during a request that never answers: exit 130, no file changed.
    void query_interruptedSavesNothing()
    {
        TTestHTTPServer server;
        TFolder f;
        f.write("Vorrel.ini", "[Services]\r\nWhitePagesHost=" + server.Host() + "\r\n");
        // Requests to this route get no answer, so the query hangs inside its first request.
        server.Routes["/search/ReverseAddress/"].NoAnswer = true;
        const QByteArray residents = f.read("ResidentTable.csv");
        QProcess p;
        p.start(QStringLiteral(VORREL_CLI), f.dirArgs({"query", "--all"}));
        // The signal is sent only once the server has seen a request, so it arrives while the
        // request is open.
        QTRY_VERIFY_WITH_TIMEOUT(!server.Requests.isEmpty(), 30000);
        ::kill(pid_t(p.processId()), SIGINT);
        QTRY_VERIFY_WITH_TIMEOUT(p.state() == QProcess::NotRunning, 30000);
        // 130 is 128 plus SIGINT's number 2, the exit code shells use for a process ended by
        // Ctrl+C.
        QCOMPARE(p.exitCode(), 130);
        QCOMPARE(f.read("ResidentTable.csv"), residents);
    }

    // Ctrl+C while the table files are written: the save is finished first,
    // then the command ends with 130; no temporary file, record or lock stays.
    void resave_interruptedWhileSaving_finishesTheSaveFirst()
    {
        TFolder f;
        QByteArray residents = f.read("ResidentTable.csv");
        // headerEnd is the offset just past the header's CRLF. The row taken is the first data row
        // including its CRLF.
        const qsizetype headerEnd = residents.indexOf("\r\n") + 2;
        const QByteArray row = residents.mid(headerEnd, residents.indexOf("\r\n", headerEnd) + 2 - headerEnd);
        residents.truncate(headerEnd);
        // 300000 copies of that row make the file large enough that writing it takes long enough
        // to be interrupted.
        residents += row.repeated(300000); // a save that takes a while
        f.write("ResidentTable.csv", residents);
        QProcess p;
        p.start(QStringLiteral(VORREL_CLI), f.dirArgs({"resave"}));
        QVERIFY(p.waitForStarted());
        const QDir dir(f.dir.path());
        QElapsedTimer waited;
        waited.start();
        // Polling continues until a *.saving file appears, which shows the save has started. Each
        // waitForFinished(1) call is a one-millisecond pause, and the loop gives up after 30
        // seconds.
        while (p.state() == QProcess::Running && dir.entryList({"*.saving"}, QDir::Files).isEmpty()
               && waited.elapsed() < 30000)
            p.waitForFinished(1);
        QVERIFY2(p.state() == QProcess::Running, "the save ended before it could be interrupted");
        ::kill(pid_t(p.processId()), SIGINT);
        QVERIFY(p.waitForFinished(60000));
        QCOMPARE(p.exitCode(), 130);
        // After the interrupted save, no temporary, commit or lock file may be left in the folder.
        QCOMPARE(dir.entryList({"*.saving", "Vorrel.commit", "Vorrel.lock"}, QDir::Files), QStringList());
        // The finished save must reproduce the large file exactly, and check must then load the
        // folder without problems.
        QCOMPARE(f.read("ResidentTable.csv"), residents);
        QCOMPARE(cli(f.dirArgs({"check"})).ExitCode, 0);
    }

    // While a command that saves runs, it holds the folder's lock: another
    // command that would write stops, one that reads says the folder is in use.
    void query_holdsTheLockWhileItRuns()
    {
        TTestHTTPServer server;
        TFolder f;
        f.write("Vorrel.ini", "[Services]\r\nWhitePagesHost=" + server.Host() + "\r\n");
        server.Routes["/search/ReverseAddress/"].NoAnswer = true;
        const QByteArray residents = f.read("ResidentTable.csv");
        QProcess p;
        p.start(QStringLiteral(VORREL_CLI), f.dirArgs({"query", "--all"}));
        QTRY_VERIFY_WITH_TIMEOUT(!server.Requests.isEmpty(), 30000);
        const QString folder = QDir::toNativeSeparators(QDir(f.dir.path()).absolutePath());
        // The expected message names the folder as an absolute native path together with the
        // running query's process ID.
        const QString held = QStringLiteral("%1 is in use by vorrel-cli (process %2)").arg(folder).arg(p.processId());

        // resave is a writing command, so it stops with exit 1 and the lock file's path and rules.
        TRun r = cli(f.dirArgs({"resave"}));
        QCOMPARE(r.ExitCode, 1);
        QCOMPARE(r.Err, "vorrel-cli: " + held + "; wait until it has finished\n" + "Lock file: " + QDir::toNativeSeparators(QDir(f.dir.path()).absoluteFilePath("Vorrel.lock")) + " (given up when its program ends; taken over when it has stood unchanged for 2 minutes while Vorrel watched it, whatever the computers' clocks say)" + "\n");
        // check is a reading command, so it goes on with exit 0 and only notes that the folder is
        // in use.
        r = cli(f.dirArgs({"check"}));
        QCOMPARE(r.ExitCode, 0);
        QCOMPARE(r.Err, "vorrel-cli: " + held + "; read the table files as last saved\n");
        QVERIFY(r.Out.contains("ResidentTable.csv: 5 rows"));

        ::kill(pid_t(p.processId()), SIGINT);
        QTRY_VERIFY_WITH_TIMEOUT(p.state() == QProcess::NotRunning, 30000);
        QCOMPARE(p.exitCode(), 130);
        QCOMPARE(f.read("ResidentTable.csv"), residents);
        // the lock of the interrupted run is stale: the next command takes it over
        r = cli(f.dirArgs({"resave"}));
        QCOMPARE(r.ExitCode, 0);
        QCOMPARE(r.Err, QString());
        // The resave that took over the stale lock removes the lock file when it ends.
        QVERIFY(!QFile::exists(f.path("Vorrel.lock")));
    }

    // A table file changed on disk while a command ran stops its save: the
    // change stays, nothing is written.
    void query_stopsWhenAFileChangedUnderIt()
    {
        TTestHTTPServer server;
        TFolder f;
        // All three engines point at the one server, whose reverse-address route never answers, so
        // the query waits there.
        f.write("Vorrel.ini", "[Services]\r\nWhitePagesHost=" + server.Host() + "\r\nSearchBugHost=" + server.Host()
                                  + "\r\nAddressesHost=" + server.Host() + "\r\n");
        server.Routes["/search/ReverseAddress/"].NoAnswer = true;
        QProcess p;
        p.start(QStringLiteral(VORREL_CLI), f.dirArgs({"query", "1"}));
        QTRY_VERIFY_WITH_TIMEOUT(!server.Requests.isEmpty(), 30000);
        const QByteArray territories = f.read("TerritoryTable.csv");
        const QByteArray edited = f.read("ResidentTable.csv").replace("Carter", "Edited");
        // The edit is made on disk while the query waits, between loading and saving.
        f.writeChanged("ResidentTable.csv", edited);
        // the request fails; the query ends and goes to save
        for (QTcpSocket *socket : server.Server.findChildren<QTcpSocket *>())
            socket->abort();
        server.Server.close();
        QTRY_VERIFY_WITH_TIMEOUT(p.state() == QProcess::NotRunning, 30000);
        QCOMPARE(p.exitCode(), 1);
        QVERIFY2(QString::fromLocal8Bit(p.readAllStandardError())
                     .endsWith("vorrel-cli: ResidentTable.csv was changed outside Vorrel since it was loaded; nothing was saved\n"),
                 "changed file");
        // The outside edit survives, so the tool's save was refused as a whole.
        QCOMPARE(f.read("ResidentTable.csv"), edited);
        QCOMPARE(f.read("TerritoryTable.csv"), territories); // no query time stamped
    }

    // One tab-separated line per match; the exit code says whether anything
    // matched, as grep's does; nothing is written.
    void find_printsOneLinePerMatch_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("out");
        QTest::addColumn<QString>("err");
        // Each output line has these columns: territory number, locality, street, name, phone, and
        // the table and field that matched. The lower-case "baker" matching Baker shows that
        // matching ignores case.
        QTest::newRow("a name in both territories")
            << "baker" << 0
            << "1\tL\tElm St\tBaker\t555-0100\tResidentTable.LastName\n2\tL\tElm St\tBaker\t555-0100\tResidentTable.LastName\n"
            << "";
        // The punctuated search text matches the stored 555-000-0002 on territory 2's do-not-call
        // list.
        QTest::newRow("a punctuated number on a do-not-call list")
            << "(555) 000-0002" << 0 << "2\tL\t\t\t555-000-0002\tDoNotCallTable.Phone\n" << "";
        // A search term matches both its search-data row and the street name for each territory,
        // so four lines are printed in territory order.
        QTest::newRow("a search term") << "ELM" << 0
                                       << "1\tL\tElm St\t\t\tSearchDataTable.StreetName\n1\tL\tElm St\t\t\tStreetTable.Name\n"
                                          "2\tL\tElm St\t\t\tSearchDataTable.StreetName\n2\tL\tElm St\t\t\tStreetTable.Name\n"
                                       << "";
        QTest::newRow("nothing matches") << "Zebra" << 1 << "" << "";
        QTest::newRow("a letter no table file holds")
            << QString::fromUtf8("\u0141\u00F3d\u017A") << 1 << ""
            << QString::fromUtf8("vorrel-cli: '\u0141' cannot be stored in the table files; nothing matches\n");
    }
    void find_printsOneLinePerMatch()
    {
        QFETCH(QString, text);
        QFETCH(int, exitCode);
        QFETCH(QString, out);
        QFETCH(QString, err);
        TFolder f;
        // Every row also checks that find leaves every file in the folder unchanged.
        const auto before = snapshot(f.dir.path());
        const TRun r = cli(f.dirArgs({"find", text}));
        QCOMPARE(r.Err, err);
        QCOMPARE(r.Out, out);
        QCOMPARE(r.ExitCode, exitCode);
        QCOMPARE(snapshot(f.dir.path()), before);
    }

    // find reads no name filter: one that does not load stops check, not
    // find. A letter beyond ASCII comes out in UTF-8.
    void find_readsNoNameFilter()
    {
        TFolder f;
        // The name filter lists "Baker" twice, which check rejects with exit 1 but find never
        // reads.
        f.write("NameFilterTable.csv", "\"Name\",\r\n\"Baker\",\r\n\"Baker\",\r\n");
        // Two raw bytes are appended to the street name. find must print them as the two UTF-8
        // letters shown in the expected lines.
        f.write("StreetTable.csv", f.read("StreetTable.csv").replace("\"Elm St\"", "\"Elm St \xe9\x80\""));
        QCOMPARE(cli(f.dirArgs({"check"})).ExitCode, 1);
        const TRun r = cli(f.dirArgs({"find", "baker"}));
        QCOMPARE(r.Err, QString());
        QCOMPARE(r.Out, QString::fromUtf8("1\tL\tElm St \u00e9\u20ac\tBaker\t555-0100\tResidentTable.LastName\n"
                                          "2\tL\tElm St \u00e9\u20ac\tBaker\t555-0100\tResidentTable.LastName\n"));
        QCOMPARE(r.ExitCode, 0);
    }

    // A text that begins with "-" is find's text, not options, with "--"
    // before it or without; after "--" even "--all" is text.
    void find_textBeginningWithADash_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("sameAs"); // the text the output equals that of; empty: nothing matches
        // The rows cover "--" before the text, no "--", an option after the text, text that
        // matches nothing, and "--all" read as text.
        QTest::newRow("-- -0100") << QStringList{"find", "--", "-0100"} << "555-0100";
        QTest::newRow("-0100") << QStringList{"find", "-0100"} << "555-0100";
        QTest::newRow("-0100, then an option") << QStringList{"find", "-0100", "--dir", "DIR"} << "555-0100";
        QTest::newRow("-- -2399") << QStringList{"find", "--", "-2399"} << "";
        QTest::newRow("-2399") << QStringList{"find", "-2399"} << "";
        QTest::newRow("-- --all") << QStringList{"find", "--", "--all"} << "";
    }
    void find_textBeginningWithADash()
    {
        QFETCH(QStringList, args);
        QFETCH(QString, sameAs);
        TFolder f;
        // Only the row with an option after the text carries the DIR placeholder, which is
        // replaced with the folder so that --dir follows the text. Every other row gets --dir
        // placed in front.
        const QStringList withDir = args.contains("DIR") ? QStringList(args).replaceInStrings("DIR", f.dir.path()) : f.dirArgs(args);
        const TRun r = cli(withDir);
        QCOMPARE(r.Err, QString());
        if (sameAs.isEmpty()) {
            QCOMPARE(r.ExitCode, 1);
            QCOMPARE(r.Out, QString());
            return;
        }
        QCOMPARE(r.ExitCode, 0);
        // The expected output comes from a plain find on the full number, so the dash-led text
        // must give exactly the same lines.
        const TRun expected = cli(f.dirArgs({"find", sameAs}));
        QVERIFY(!expected.Out.isEmpty());
        QCOMPARE(r.Out, expected.Out);
    }

    void report_writesFilesAndPrintsPaths()
    {
        TFolder f;
        TRun r = cli(f.dirArgs({"report", "2"}));
        QCOMPARE(r.ExitCode, 0);
        // The report goes to Reports under the folder's absolute path, named after the territory
        // number and locality, and the path is printed.
        const QString path = QDir(f.dir.path()).absolutePath() + "/Reports/Territory #2 - L.html";
        QCOMPARE(r.Out, path + "\n");
        QVERIFY(ReadFileText(path).contains("Carter"));
        r = cli(f.dirArgs({"report", "--all"}));
        // --all writes one report per territory, so two paths are printed.
        QCOMPARE(r.Out.count('\n'), 2);
    }

    // phone-list writes the pages and nothing else, also in a folder the
    // window holds; each page is the territory's own.
    void phoneList_writesPagesOnlyAndPrintsPaths()
    {
        TFolder f;
        const auto tablesBefore = snapshot(f.dir.path(), false);
        TRun r = cli(f.dirArgs({"phone-list", "2"}));
        QCOMPARE(r.ExitCode, 0);
        const QString path = QDir(f.dir.path()).absolutePath() + "/Reports/Territory #2 - L Phone.html";
        QCOMPARE(r.Out, path + "\n");
        const QByteArray page = ReadFileText(path);
        // The phone page shows the name in bold and links the number as digits only.
        QVERIFY(page.contains("<b>Carter</b>") && page.contains("href=\"tel:5550100\""));
        r = cli(f.dirArgs({"phone-list", "--all"}));
        QCOMPARE(r.ExitCode, 0);
        // --all prints territory 1's page first, then territory 2's.
        QCOMPARE(r.Out.split('\n', Qt::SkipEmptyParts),
                 QStringList({QDir(f.dir.path()).absolutePath() + "/Reports/Territory #1 - L Phone.html", path}));
        // The table files must match the snapshot taken before any phone-list run.
        QCOMPARE(snapshot(f.dir.path(), false), tablesBefore);
        r = cli(f.dirArgs({"phone-list", "99"}));
        QCOMPARE(r.ExitCode, 1);
        QCOMPARE(r.Err.trimmed(), QStringLiteral("vorrel-cli: Territory '99' not found"));
    }

    void badCommandLines_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("error");
        // Usage errors exit 2, while an unknown territory exits 1 because the command line itself
        // was valid.
        QTest::newRow("no command") << QStringList{} << 2 << "vorrel-cli: no command given";
        QTest::newRow("unknown command") << QStringList{"frobnicate"} << 2 << "vorrel-cli: wrong command line";
        QTest::newRow("report without territory") << QStringList{"report"} << 2 << "vorrel-cli: wrong command line";
        QTest::newRow("unknown territory") << QStringList{"report", "99"} << 1 << "vorrel-cli: Territory '99' not found";
        QTest::newRow("unknown option") << QStringList{"check", "-x"} << 2 << "vorrel-cli: Unknown option 'x'.";
        QTest::newRow("find without text") << QStringList{"find"} << 2 << "vorrel-cli: wrong command line";
        QTest::newRow("find with a blank text") << QStringList{"find", " "} << 2 << "vorrel-cli: wrong command line";
        QTest::newRow("find with two texts") << QStringList{"find", "a", "b"} << 2 << "vorrel-cli: wrong command line";
        QTest::newRow("find, unknown option") << QStringList{"find", "--frobnicate", "a"} << 2
                                              << "vorrel-cli: Unknown option 'frobnicate'.";
        QTest::newRow("find in no folder") << QStringList{"--dir", "/nonexistent/folder", "find", "a"} << 2
                                           << "vorrel-cli: no such folder: /nonexistent/folder";
    }
    void badCommandLines()
    {
        QFETCH(QStringList, args);
        QFETCH(int, exitCode);
        QFETCH(QString, error);
        TFolder f;
        // Every row runs behind --dir with a real folder, except the last row, whose own later
        // --dir names a folder that does not exist.
        const TRun r = cli(f.dirArgs(args));
        QCOMPARE(r.ExitCode, exitCode);
        QVERIFY2(r.Err.startsWith(error), qPrintable(r.Err));
    }

    void help_explainsTheCommands()
    {
        const TRun r = cli({"--help"});
        QCOMPARE(r.ExitCode, 0);
        // The help text must show each command with its argument form and the dash examples from
        // find_textBeginningWithADash.
        for (const char *word : {"check", "resave", "dedupe NUMBER|--all", "report NUMBER|--all", "find [--] TEXT", "--dir",
                                 "(find -2399)", "(find -- --all)", "  import FILE ", "  export NUMBER|--all "})
            QVERIFY2(r.Out.contains(word), word);
    }
    // Without --dir the tool works in its own folder while it may write there,
    // otherwise in the user's data folder. A copy of the tool runs from a
    // folder of its own; root runs it as "nobody", for whom read-only holds.
    void defaultFolder_data()
    {
        QTest::addColumn<bool>("ownWritable");
        QTest::addColumn<bool>("userFolder"); // whether the user's data folder exists
        QTest::addColumn<bool>("dir");        // --dir names a third folder
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("expected"); // in the output, or in the error when it fails
        // The own folder's table lists one name, the user's two, the --dir folder three.
        QTest::newRow("own folder writable") << true << true << false << 0 << "NameFilterTable.csv: 1 rows";
        QTest::newRow("own folder read-only") << false << true << false << 0 << "NameFilterTable.csv: 2 rows";
        QTest::newRow("read-only, --dir") << false << true << true << 0 << "NameFilterTable.csv: 3 rows";
        QTest::newRow("writable, --dir") << true << true << true << 0 << "NameFilterTable.csv: 3 rows";
        QTest::newRow("read-only, no user data folder yet") << false << false << false << 1
                                                            << "vorrel-cli: no such folder: %1/home/.local/share/Vorrel";
        // A relative XDG_DATA_HOME ("data", whose Vorrel folder lists four names) is ignored.
        QTest::newRow("read-only, relative XDG_DATA_HOME") << false << true << false << 0 << "NameFilterTable.csv: 2 rows";
    }
    void defaultFolder()
    {
        QFETCH(bool, ownWritable);
        QFETCH(bool, userFolder);
        QFETCH(bool, dir);
        QFETCH(int, exitCode);
        QFETCH(QString, expected);
        // root is opened up for group and others, so the unprivileged user that setpriv switches
        // to can still reach the folders inside it.
        QTemporaryDir root;
        const auto open = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup | QFile::ExeGroup
            | QFile::ReadOther | QFile::ExeOther;
        QVERIFY(QFile::setPermissions(root.path(), open));
        // fill creates a folder holding the given number of name-filter rows. The row count check
        // prints shows which folder the tool read.
        auto fill = [](const QString &folder, int names) {
            QVERIFY(QDir().mkpath(folder));
            TdmMain dm(folder);
            dm.Settings().KeepFileUnwritten();
            dm.LoadTables();
            for (int i = 0; i < names; ++i) {
                dm.kbmNameFilter->Append();
                dm.fldNameFilterName->SetAsString(QByteArray("Name") + QByteArray::number(i));
                dm.kbmNameFilter->Post();
            }
            dm.SaveTables();
        };
        const QString bin = root.filePath("bin");
        fill(bin, 1);
        if (userFolder)
            fill(root.filePath("home/.local/share/Vorrel"), 2);
        fill(root.filePath("other"), 3);
        // Only the XDG row's tag contains "XDG", and it alone adds the data/Vorrel folder with
        // four names.
        const bool relativeXdg = QString(QTest::currentDataTag()).contains("XDG");
        if (relativeXdg)
            fill(root.filePath("data/Vorrel"), 4);
        const QString exe = bin + "/vorrel-cli";
        QVERIFY(QFile::copy(QStringLiteral(VORREL_CLI), exe));
        QVERIFY(QFile::setPermissions(exe, open));
        const auto everyone = open | QFile::WriteGroup | QFile::WriteOther;
        // The tool's own folder is either writable by everyone or has no write bit for anyone,
        // which decides whether the tool works there.
        QVERIFY(QFile::setPermissions(bin, ownWritable ? everyone : open & ~QFile::WriteOwner));

        QStringList args = dir ? QStringList{"--dir", root.filePath("other"), "check"} : QStringList{"check"};
        QString program = exe;
        // Root ignores write permissions, so under root the tool is run through setpriv as uid and
        // gid 65534 with no supplementary groups.
        if (::geteuid() == 0) {
            args = QStringList{"--reuid=65534", "--regid=65534", "--clear-groups", "--", exe} + args;
            program = "setpriv";
        }
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Any XDG_DATA_HOME inherited from the system environment is removed. HOME is set inside
        // root, so the user's data folder resolves to root/home/.local/share/Vorrel.
        env.remove("XDG_DATA_HOME");
        if (relativeXdg)
            env.insert("XDG_DATA_HOME", "data");
        env.insert("HOME", root.filePath("home"));
        QProcess p;
        p.setProcessEnvironment(env);
        // The working directory is root, so the relative "data" would resolve to root/data if the
        // tool honoured it.
        p.setWorkingDirectory(root.path());
        p.start(program, args);
        QVERIFY(p.waitForFinished(60000));
        // Write permission on bin is restored before anything else, so that QTemporaryDir can
        // delete the folder's contents afterwards.
        QFile::setPermissions(bin, open);
        const QString out = QString::fromLocal8Bit(p.readAllStandardOutput());
        const QString err = QString::fromLocal8Bit(p.readAllStandardError());
        QVERIFY2(p.exitCode() == exitCode, qPrintable(err));
        // In the error row, %1 is replaced by root's path. The expected text is looked for in
        // standard output on success and in standard error on failure.
        QVERIFY2((exitCode == 0 ? out : err).contains(expected.replace("%1", root.path())), qPrintable(out + err));
    }
};

VORREL_TEST_CLASS(CliTest)
#include "tst_Cli.moc"
