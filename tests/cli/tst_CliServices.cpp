// vorrel-cli and the people-search services: the list, a service file's
// check and its trial on a saved page, and a query that asks a file service.

#include "../database/TestHelpers.h"
#include "../search/TestHTTPServer.h"
#include "CliTestHelpers.h"
#include "TestMain.h"

#include <QDir>
#include <QProcess>
#include <QTest>

namespace {

QByteArray peopleService(const QByteArray &host = "https://www.people.example")
{
    return "{\n"
           "  \"name\": \"People Example\",\n"
           "  \"key\": \"PeopleExample\",\n"
           "  \"host\": \""
        + host
        + "\",\n"
          "  \"search\": { \"path\": \"/reverse?num={house}&street={street}&zip={zip5}\" },\n"
          "  \"listing\": \"//div[@class='hit']\",\n"
          "  \"fields\": {\n"
          "    \"name\": \"h3/a\",\n"
          "    \"street\": \"div[@class='addr']/text()[1]\",\n"
          "    \"addressLine\": \"div[@class='addr']/text()[2]\",\n"
          "    \"phone\": \"span[@class='tel']\"\n"
          "  },\n"
          "  \"nameRule\": \"last, first\",\n"
          "  \"next\": { \"link\": \"//a[@class='next']/@href\" },\n"
          "  \"empty\": \"//p[@class='empty']\"\n"
          "}";
}

// There are two hits: the first has a phone and the second has none. Each address div holds two
// text nodes split by <br>, the street and then "TOWN, IL 60601". The next link's href is written
// with &amp;, and the tests expect it printed as a plain &.
const QByteArray kResultPage =
    "<div class=\"hit\"><h3><a href=\"/p/1\">SMITH, JOHN A</a></h3>"
    "<div class=\"addr\">1 Elm St<br>TOWN, IL 60601</div><span class=\"tel\">(702) 555-1234</span></div>"
    "<div class=\"hit\"><h3><a href=\"/p/2\">LEE, ANN</a></h3>"
    "<div class=\"addr\">3 Elm St<br>TOWN, IL 60601</div></div>"
    "<a class=\"next\" href=\"/reverse?num=1&amp;pg=2\">Next</a>";

// A folder with one territory whose one term is "Elm St".
struct TServiceFolder : TFixture {
    // The data manager saves the tables and is then dropped, so the vorrel-cli process reads the
    // folder only from the files on disk. The Services subfolder is made empty here, and the tests
    // that need a file service write into it.
    TServiceFolder()
    {
        create();
        fillOneTerritory("1");
        dm->SaveTables();
        dm->Settings().KeepFileUnwritten();
        dm.reset();
        QDir().mkpath(path("Services"));
    }
    // Puts --dir and this fixture's folder in front of the arguments, so each cli run works on the
    // fixture.
    QStringList dirArgs(const QStringList &rest) const { return QStringList {"--dir", dir.path()} + rest; }
};

} // namespace

// The tests run vorrel-cli as a separate program and compare its exit code, its output and the
// folder's files.
class CliServicesTest : public QObject {
    Q_OBJECT

private slots:
    // Each service with its host and switch, the built-in ones first; a
    // broken file is named on standard error and left out.
    void list_namesEachServiceItsHostAndSwitch()
    {
        // The folder holds one good service file and one broken file.
        TServiceFolder f;
        f.write("Services/people.json", peopleService());
        f.write("Services/broken.json", QByteArray(peopleService()).replace("\"listing\"", "\"listings\""));
        // Vorrel.ini turns off searchbug and the file service under [SearchEngines]. The
        // [Services] key PeopleExampleHost (the file's "key" plus "Host") replaces the file's
        // host, and the listed name then carries that host, as in "People Example
        // (people.test:8080)".
        f.write("Vorrel.ini",
                "[SearchEngines]\r\nwww.searchbug.com (Reverse Address)=FALSE\r\n"
                "People Example (people.test:8080)=FALSE\r\n\r\n"
                "[Services]\r\nPeopleExampleHost=http://people.test:8080\r\n");
        // Listing is expected to leave the folder exactly as it was, Vorrel.ini included.
        const auto before = snapshot(f.dir.path());
        const TRun r = cli(f.dirArgs({"service", "list"}));
        QCOMPARE(r.ExitCode, 0);
        // The three built-in services come first in a fixed order, and the file service follows.
        // whitepages and Addresses are not named in the ini, and they show as enabled.
        QCOMPARE(r.Out,
                 QStringLiteral("whitepages.com (USPS version)\thttps://www.whitepages.com\tenabled\n"
                                "www.searchbug.com (Reverse Address)\thttps://www.searchbug.com\tdisabled\n"
                                "Addresses.com (Reverse Address)\thttps://www.addresses.com\tenabled\n"
                                "People Example (people.test:8080)\thttp://people.test:8080\tdisabled\n"));
        const QString broken = f.path("Services/broken.json");
        // The broken file goes to standard error as "PATH:LINE: problem" lines, followed by the
        // note that the service is left out.
        QCOMPARE(r.Err,
                 "vorrel-cli: Service file: " + broken + ":6: unknown key \"listings\"\n" + broken
                     + ":1: \"listing\" missing\nThis service is left out.\n");
        QCOMPARE(snapshot(f.dir.path()), before);
    }

    void check_namesEveryProblemWithItsLine_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<int>("exitCode");
        // Each expected line follows "FILE:", so the good row's text begins with a space.
        QTest::addColumn<QStringList>("lines"); // after "FILE:"
        QTest::newRow("good") << peopleService() << 0 << QStringList {" no problems (People Example, key PeopleExample)"};
        QTest::newRow("two problems") << QByteArray(peopleService()).replace("https://", "ftp://").replace("h3/a", "h3/a[") << 1
                                      << QStringList {
                                             "4: host \"ftp://www.people.example\" does not begin with http:// or https://",
                                             "8: fields.name: the XPath \"h3/a[\" does not compile"};
        QTest::newRow("not JSON") << QByteArray("{\n  \"name\": \"x\"\n  \"key\": \"y\"\n}") << 1 << QStringList {"3: not JSON"};
    }
    void check_namesEveryProblemWithItsLine()
    {
        QFETCH(QByteArray, json);
        QFETCH(int, exitCode);
        QFETCH(QStringList, lines);
        TServiceFolder f;
        f.write("try.json", json);
        const QString file = f.path("try.json");
        const TRun r = cli(f.dirArgs({"service", "check", file}));
        QCOMPARE(r.ExitCode, exitCode);
        // Check reports its problems on standard output, so standard error stays empty even when
        // the exit code is 1.
        QCOMPARE(r.Err, QString());
        const QStringList out = r.Out.split('\n', Qt::SkipEmptyParts);
        QCOMPARE(out.size(), lines.size());
        for (qsizetype i = 0; i < lines.size(); ++i)
            QVERIFY2(out[i].startsWith(file + ":" + lines[i]), qPrintable(out[i]));
    }

    // The request for the term, the residents of the saved page in the
    // filing columns, and the next page; without a term, the placeholders.
    void test_printsRequestResidentsAndNextPage_data()
    {
        QTest::addColumn<QStringList>("term");
        QTest::addColumn<QString>("request");
        // The residents' zip is always 60601, taken from the page, even when the term gives 89117.
        QTest::addColumn<QString>("zip"); // of the residents: the page's
        // The term splits on "|" into HOUSE, STREET, CITY, STATE and ZIP. {house} becomes 9501,
        // {street} becomes W%20SAHARA%20AVE, and {zip5} takes the first five digits of 89117-1234,
        // which is 89117.
        QTest::newRow("with a term") << QStringList {"--term", "9501|W SAHARA AVE|LAS VEGAS|NV|89117-1234"}
                                     << "https://www.people.example/reverse?num=9501&street=W%20SAHARA%20AVE&zip=89117"
                                     << "60601";
        // Without --term the request is printed with its placeholders left unfilled.
        QTest::newRow("without") << QStringList {} << "https://www.people.example/reverse?num={house}&street={street}&zip={zip5}"
                                 << "60601";
    }
    void test_printsRequestResidentsAndNextPage()
    {
        QFETCH(QStringList, term);
        QFETCH(QString, request);
        QFETCH(QString, zip);
        TServiceFolder f;
        // The service file lies outside Services here, because test is given its path directly.
        f.write("people.json", peopleService());
        // saved from a browser: UTF-8, said so by the page
        f.write("result.html",
                "<html><head><meta charset=\"utf-8\"></head><body>" + kResultPage
                    + "<div class=\"hit\"><h3><a>M\xC3\x9CLLER, J\xC3\x96RG</a></h3></div></body></html>");
        const TRun r = cli(f.dirArgs(QStringList {"service", "test", f.path("people.json"), f.path("result.html")} + term));
        QCOMPARE(r.ExitCode, 0);
        QCOMPARE(r.Err, QString());
        // "last, first" splits "SMITH, JOHN A" into the first name JOHN A and the last name SMITH,
        // and (702) 555-1234 comes out as 702-555-1234. The third hit has no address and no phone,
        // so its columns are empty, yet it still counts as the third resident.
        QCOMPARE(r.Out,
                 "request: GET " + request
                     + "\n"
                       "JOHN A\tSMITH\t1 Elm St\tTOWN\tIL\t"
                     + zip
                     + "\t702-555-1234\n"
                       "ANN\tLEE\t3 Elm St\tTOWN\tIL\t"
                     + zip
                     + "\t\n"
                       "J\u00D6RG\tM\u00DCLLER\t\t\t\t\t\n"
                       "3 resident(s), 0 detail page(s)\n"
                       "next page: /reverse?num=1&pg=2\n");
    }

    void test_wrongLines_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("error");
        // A term with four parts instead of five is a wrong command line, and the exit code is 2.
        QTest::newRow("a term of four parts") << QStringList {"test", "people.json", "result.html", "--term", "1|A|B|C"} << 2
                                              << "--term takes \"HOUSE|STREET|CITY|STATE|ZIP\", not '1|A|B|C'";
        QTest::newRow("no page") << QStringList {"test", "people.json"} << 2 << "wrong command line";
        QTest::newRow("unknown word") << QStringList {"show"} << 2 << "wrong command line";
        // A page that cannot be opened ends with exit 1, not 2, since the command line itself is
        // well formed.
        QTest::newRow("a page that is not there")
            << QStringList {"test", "people.json", "missing.html"} << 1 << "Cannot open file";
        // --term is accepted after list and has no effect: exit 0 and nothing on standard error.
        QTest::newRow("--term elsewhere") << QStringList {"list", "--term", "1|A|B|C|D"} << 0 << "";
    }
    void test_wrongLines()
    {
        QFETCH(QStringList, args);
        QFETCH(int, exitCode);
        QFETCH(QString, error);
        TServiceFolder f;
        f.write("people.json", peopleService());
        // Bare .json and .html names become paths in the fixture's folder. missing.html gets a
        // path too but is never written.
        for (QString &arg : args)
            if (arg.endsWith(".json") || arg.endsWith(".html"))
                arg = f.path(arg);
        const TRun r = cli(f.dirArgs(QStringList {"service"} + args));
        QCOMPARE(r.ExitCode, exitCode);
        // An empty error means standard error must be empty as well.
        if (error.isEmpty())
            QCOMPARE(r.Err, QString());
        else
            QVERIFY2(r.Err.startsWith("vorrel-cli: " + error), qPrintable(r.Err));
    }

    // A query asks the folder's file service after the built-in ones and
    // files what it found; a broken file beside it is said and changes
    // nothing else.
    void query_asksTheFileService()
    {
        // The local server answers the file service's requests in place of the real host.
        TTestHTTPServer server;
        TServiceFolder f;
        f.write("Services/people.json", peopleService("http://" + server.Host()));
        f.write("Services/zz-broken.json", "{ nonsense");
        // All three built-in services are turned off, so only the file service is asked. Duplicate
        // removal is turned off as well.
        f.write("Vorrel.ini",
                "[SearchEngines]\r\nwhitepages.com (USPS version)=FALSE\r\n"
                "www.searchbug.com (Reverse Address)=FALSE\r\nAddresses.com (Reverse Address)=FALSE\r\n"
                "\r\n[frmMain]\r\nRemoveDuplicates=FALSE\r\n");
        // The term "Elm St" has no house number and no zip, so {house} and {zip5} come out empty,
        // giving num=&street=Elm%20St&zip=.
        server.Page("/reverse?num=&street=Elm%20St&zip=", kResultPage);
        // This second page is the one the next link points to. It holds only the "empty" marker,
        // so the search finds no more and the count stays at 2.
        server.Page("/reverse?num=1&pg=2", "<p class=\"empty\">No one else</p>");
        QProcess p;
        // The binary is started directly, and QTRY_VERIFY_WITH_TIMEOUT processes events while it
        // polls. This keeps the server in this test process answering while the tool runs.
        p.start(QStringLiteral(VORREL_CLI), f.dirArgs({"query", "1"}));
        QTRY_VERIFY_WITH_TIMEOUT(p.state() == QProcess::NotRunning, 30000);
        const QString name = "People Example (" + QString::fromLatin1(server.Host()) + ")";
        // The query line joins the term's parts with commas, and the empty parts leave the ", ,
        // " tail.
        QCOMPARE(QString::fromLatin1(p.readAllStandardOutput()),
                 "### Querying Web Databases For Territory:  # 1 - L\n\n"
                 "Starting the search on "
                     + name
                     + "\n"
                       "    FOUND 2 result(s) from query:  Elm St, ,   \n"
                       "TOTAL Contacts Found: 2\n"
                       "Finished searching on "
                     + name + "\n\n");
        QVERIFY(QString::fromLatin1(p.readAllStandardError())
                    .startsWith("vorrel-cli: Service file: " + f.path("Services/zz-broken.json") + ":1: not JSON"));
        QCOMPARE(p.exitCode(), 0);
        // The residents that were found are filed into ResidentTable.csv, each value in quotes.
        const QByteArray residents = f.read("ResidentTable.csv");
        for (const char *value : {"\"JOHN A\"", "\"SMITH\"", "\"702-555-1234\"", "\"ANN\"", "\"LEE\""})
            QVERIFY2(residents.contains(value), value);
    }
};

VORREL_TEST_CLASS(CliServicesTest)
#include "tst_CliServices.moc"
