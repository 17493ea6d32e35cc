// People-search services described in files: the format's parts, the
// built-in services written as files against the engines' own pages, and a
// file service in a whole query run beside the built-in ones.

#include "../database/TestHelpers.h"
#include "TestHTTPServer.h"
#include "TestMain.h"
#include "database/uQueryProgress.h"
#include "search/uPeopleSearch.h"
#include "search/uQueryRun.h"
#include "search/uServiceFile.h"

#include <QDir>
#include <QTcpServer>
#include <QTest>

// Checks how people-search services described in JSON are turned into requests and results:
// filling request templates from a term, splitting names and address lines by a file's rules,
// reading listings from pages, and reporting each problem in a file with its line. Most tests
// build a small list service whose host is replaced through the "<Key>Host" setting, so a local
// TTestHTTPServer answers every request and records the targets for comparison. Later tests
// compare a file service with the built-in engines field by field and drive a whole territory
// query whose log and filed residents are checked. TFileServicesFor installs file services in the
// registry only for one scope. The metatype declaration lets TSearchData travel in QTest data
// columns.
Q_DECLARE_METATYPE(TSearchData)

namespace {

using TPages = QList<QPair<QByteArray, QByteArray>>;

// The term most tests search: house, street, city, state, zip. It fills the list service's path as
// /find?h=9501&s=W%20SAHARA%20AVE&z=89117, which is the target the paging and query tests
// register.
const TSearchData kSahara {"9501", "W SAHARA AVE", "LAS VEGAS", "NV", "89117"};

QString fixture(const QString &name)
{
    // SERVICES_DIR is a macro given by the build; the name is appended after a slash.
    return QStringLiteral(SERVICES_DIR "/") + name;
}

QByteArray page(const char *name)
{
    // Reads a fixture page from the pages subfolder as bytes, for the test server to return.
    return ReadFileText(fixture(QStringLiteral("pages/") + QLatin1String(name)));
}

std::shared_ptr<const TServiceDefinition> readOrFail(const QByteArray &json)
{
    QList<TServiceProblem> problems;
    // The text is read under the name t.json, so problem texts in the log name that file.
    auto s = ReadServiceText(QStringLiteral("t.json"), json, problems);
    // Printing each problem means a failing QVERIFY(s) afterwards has its reason in the test
    // output; the returned pointer is null when the text cannot be used.
    for (const TServiceProblem &p : problems)
        qWarning("%s", qPrintable(p.ToString()));
    return s;
}

// The registry's file services for one test; none again afterwards.
struct TFileServicesFor {
    // Installs the given definitions as the registry's file services; SearchEngineCount then
    // counts them after the built-ins, going from 3 to 4 in the registry test.
    explicit TFileServicesFor(const TServiceDefinitions &services) { SetFileServices(services); }
    // Clears them on scope exit, even when a QCOMPARE returns early, so later tests see only the
    // built-in engines.
    ~TFileServicesFor() { SetFileServices({}); }
};

QByteArray row(const TSearchResult &r)
{
    // Joins the seven fields a resident keeps with '|', so one comparison checks every field and
    // an empty field shows as two bars side by side.
    return QByteArrayList {r.FirstName, r.LastName, r.StreetAddress, r.City, r.State, r.Zip, r.Phone}.join('|');
}

// A small service over the local server: listings in divs, paged by a link.
QByteArray listService(const QByteArray &next = "\"next\": { \"link\": \"//a[@rel='next']/@href\" },",
                       const QByteArray &extra = {})
{
    return "{\n"
           "  \"name\": \"Test People\",\n"
           "  \"key\": \"TestPeople\",\n"
           "  \"host\": \"http://127.0.0.1:1\",\n"
           "  \"search\": { \"path\": \"/find?h={house}&s={street}&z={zip5}\" },\n"
           "  \"listing\": \"//div[@class='person']\",\n"
           "  \"fields\": { \"name\": \"b\", \"addressLine\": \"i\", \"street\": \"span\", \"phone\": \"u\" "
           "},\n"
           "  \"addressRule\": \"city, state zip\",\n"
           "  "
        + next + extra
        + "\n"
          "  \"empty\": \"//p[@class='none']\"\n"
          "}";
}

QByteArray personDiv(const QByteArray &name, const QByteArray &phone)
{
    // One listing in the list service's shape: name in b, street in span, the city-state-zip line
    // in i and phone in u. The address is always the same, so only name and phone tell listings
    // apart.
    return "<div class='person'><b>" + name + "</b><span>9501 W SAHARA AVE</span><i>LAS VEGAS, NV 89117</i><u>" + phone
        + "</u></div>";
}

// Records the run's progress; aborts at a chosen result.
class TProgress : public TQueryProgress {
public:
    // stop is the flag the run watches; the query test passes f.dm->Aborted. An abortAt of 0 never
    // matches, because Count is incremented before the comparison and so starts at 1.
    TProgress(bool &stop, int abortAt = 0) : FStop(stop), FAbortAt(abortAt) { }
    // Territory and engine status are ignored; only result counts and failures are recorded.
    void SetTerritory(const QString &) override { }
    void SetEngineTerm(int, const QString &, const QString &) override { }
    void SetEngineState(int, const QString &, const QString &) override { }
    void IncResultsCount() override
    {
        // With abortAt 2, the second counted result sets the stop flag while results are still
        // arriving.
        if (++Count == FAbortAt)
            FStop = true;
    }
    bool AcceptFailures(const QString &failures, const QString &) override
    {
        // Keeps each failure text offered and answers with Accept. The tests leave it true, and
        // the run then files what was found.
        Failures << failures;
        return Accept;
    }
    // The query test expects one entry here when the file service answers 503, and none otherwise.
    QStringList Failures;
    int Count = 0;
    bool Accept = true;

private:
    // Held by reference, so this object must not outlive the flag; the query test clears
    // QueryStatus before progress goes out of scope.
    bool &FStop;
    int FAbortAt;
};

} // namespace

// Each private slot is a QTest case. A slot with a _data companion runs once per row, fetching
// that row's columns by name with QFETCH.
class ServiceFileTest : public QObject {
    Q_OBJECT

private slots:
    // Every placeholder is filled from the term by the built-ins' encoder;
    // "+" before the brace puts "+" for the spaces first.
    void fillRequest_data()
    {
        QTest::addColumn<QByteArray>("request");
        QTest::addColumn<TSearchData>("term");
        QTest::addColumn<QByteArray>("filled");
        // Every placeholder in one template. Spaces become %20, {zip} keeps the +4 part, and
        // {zip5} keeps only the first five characters, so 89117-1234 gives 89117.
        QTest::newRow("each field") << QByteArray("/s?h={house}&s={street}&c={city}&st={state}&z={zip}&z5={zip5}")
                                    << TSearchData {"9501", "W SAHARA AVE", "LAS VEGAS", "NV", "89117-1234"}
                                    << QByteArray("/s?h=9501&s=W%20SAHARA%20AVE&c=LAS%20VEGAS&st=NV&z=89117-1234&z5=89117");
        // The + inside the braces, as in {street+}, writes + for each space. A literal + or %2C in
        // the template is left as written.
        QTest::newRow("spaces as plus") << QByteArray("/addr/{house}+{street+}/{city+}%2C+{state}") << kSahara
                                        << QByteArray("/addr/9501+W+SAHARA+AVE/LAS+VEGAS%2C+NV");
        // Reserved characters are percent-encoded with uppercase hex: # to %23, & to %26, % to
        // %25, * to %2A. The high byte stays a single byte and becomes %E9.
        QTest::newRow("reserved and high bytes")
            << QByteArray("/s?q={street}") << TSearchData {"", "MAIN #4 & 5% <A>*[]\xE9", "", "", ""}
            << QByteArray("/s?q=MAIN%20%234%20%26%205%25%20%3CA%3E%2A%5B%5D%E9");
        // A +, a comma or a slash inside a value is not encoded, so a street of 1+MAIN,/X comes
        // out unchanged.
        QTest::newRow("plus and comma stay")
            << QByteArray("{street}") << TSearchData {"", "1+MAIN,/X", "", "", ""} << QByteArray("1+MAIN,/X");
        // An empty field adds nothing, while the template's own %20 stays, giving %20MAIN.
        QTest::newRow("empty house") << QByteArray("/s?a={house}%20{street}") << TSearchData {"", "MAIN", "", "", ""}
                                     << QByteArray("/s?a=%20MAIN");
        // {zip5} of a zip shorter than five characters keeps what there is, 891.
        QTest::newRow("short zip") << QByteArray("{zip5}") << TSearchData {"", "", "", "", "891"} << QByteArray("891");
        // FillServiceRequest drops an unrecognised brace such as {y} and keeps the text around it,
        // although a file naming such a placeholder is refused when it is read.
        QTest::newRow("text around stays") << QByteArray("/x{y}/{state}") << TSearchData {"", "", "", "NV", ""}
                                           << QByteArray("/x/NV");
    }
    void fillRequest()
    {
        QFETCH(QByteArray, request);
        QFETCH(TSearchData, term);
        QFETCH(QByteArray, filled);
        QCOMPARE(FillServiceRequest(request, term), filled);
        // the same encoder as the built-ins
        QCOMPARE(FillServiceRequest("{city}", term), EncodeURIParam(term.City));
    }

    void splitName_data()
    {
        QTest::addColumn<int>("rule");
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<QByteArray>("split");
        // The rules are stored as int columns and cast back to TNameRule in splitName.
        const int words = int(TNameRule::Words), lastFirst = int(TNameRule::LastCommaFirst);
        // Under Words the final word is the last name and the rest the first name, with VAN kept
        // on the last name as in VAN DYKE; a single word is a last name alone.
        QTest::newRow("words: three") << words << QByteArray("JOHN A SMITH") << QByteArray("JOHN A|SMITH");
        QTest::newRow("words: four") << words << QByteArray("MARY ANN VAN DYKE") << QByteArray("MARY ANN|VAN DYKE");
        QTest::newRow("words: one") << words << QByteArray("SMITH") << QByteArray("|SMITH");
        // Words ignores commas: SMITH, JOHN splits at its space, leaving the comma on the first
        // part.
        QTest::newRow("words: a comma is a letter") << words << QByteArray("SMITH, JOHN") << QByteArray("SMITH,|JOHN");
        // LastCommaFirst swaps the parts around the comma, then trims and collapses runs of spaces
        // on both sides, as the next row checks.
        QTest::newRow("last, first") << lastFirst << QByteArray("SMITH, JOHN A") << QByteArray("JOHN A|SMITH");
        QTest::newRow("last, first: spaces")
            << lastFirst << QByteArray("  VAN  DYKE ,MARY   ANN ") << QByteArray("MARY ANN|VAN DYKE");
        // Without a comma, LastCommaFirst splits the words instead; a trailing comma with nothing
        // after it gives a last name only.
        QTest::newRow("last, first: no comma") << lastFirst << QByteArray("JOHN SMITH") << QByteArray("JOHN|SMITH");
        QTest::newRow("last, first: last only") << lastFirst << QByteArray("SMITH,") << QByteArray("|SMITH");
        // An empty name gives two empty parts, so the joined result is the bar alone.
        QTest::newRow("empty") << lastFirst << QByteArray("") << QByteArray("|");
    }
    void splitName()
    {
        QFETCH(int, rule);
        QFETCH(QByteArray, name);
        QFETCH(QByteArray, split);
        QByteArray first, last;
        SplitNameBy(TNameRule(rule), name, first, last);
        QCOMPARE(first + '|' + last, split);
    }

    void splitAddressLine_data()
    {
        QTest::addColumn<int>("rule");
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<QByteArray>("fields"); // street|city|state|zip
        // CityStateZip fills city, state and zip and leaves the street empty; StreetCityStateZip
        // also takes a leading street.
        const int csz = int(TAddressRule::CityStateZip), scsz = int(TAddressRule::StreetCityStateZip);
        QTest::newRow("city, state zip") << csz << QByteArray("LAS VEGAS, NV 89117") << QByteArray("|LAS VEGAS|NV|89117");
        // A ZIP+4 is kept whole, and a missing zip leaves Zip empty.
        QTest::newRow("zip+4") << csz << QByteArray("LAS VEGAS, NV 89117-1234") << QByteArray("|LAS VEGAS|NV|89117-1234");
        QTest::newRow("no zip") << csz << QByteArray("LAS VEGAS, NV") << QByteArray("|LAS VEGAS|NV|");
        // Without a comma, the state is still the word before the zip, so a three-word city
        // survives.
        QTest::newRow("no comma") << csz << QByteArray("NORTH LAS VEGAS NV 89031") << QByteArray("|NORTH LAS VEGAS|NV|89031");
        // With more than one comma, only the last one separates city from state, so APT 4, LAS
        // VEGAS stays whole in City.
        QTest::newRow("a comma in the city")
            << csz << QByteArray("APT 4, LAS VEGAS, NV 89117") << QByteArray("|APT 4, LAS VEGAS|NV|89117");
        QTest::newRow("street first") << scsz << QByteArray("9501 W SAHARA AVE, LAS VEGAS, NV 89117")
                                      << QByteArray("9501 W SAHARA AVE|LAS VEGAS|NV|89117");
        // A line with no comma under the street rule is all street; the other three fields stay
        // empty.
        QTest::newRow("street alone") << scsz << QByteArray("9501 W SAHARA AVE") << QByteArray("9501 W SAHARA AVE|||");
    }
    void splitAddressLine()
    {
        QFETCH(int, rule);
        QFETCH(QByteArray, line);
        QFETCH(QByteArray, fields);
        TSearchResult r;
        SplitAddressLineBy(TAddressRule(rule), line, r);
        QCOMPARE(r.StreetAddress + '|' + r.City + '|' + r.State + '|' + r.Zip, fields);
    }

    // A page read by the file: fields by XPath relative to each listing, a
    // term's value where the page has none, entities and white space as a
    // browser shows them, Windows-1252 in and out.
    void readPage_fieldsAsAPersonSeesThem()
    {
        // require names phone, so a listing without a phone is dropped. zip mapped to {zip5} fills
        // Zip from the term's 89117-0001 as 89117, which wins over the 89999 on the page.
        auto s = readOrFail(listService("\"next\": { \"link\": \"//a[@rel='next']/@href\" },", "\"require\": [\"phone\"],")
                                .replace("\"name\": \"b\"", "\"name\": \"b\", \"zip\": \"{zip5}\""));
        QVERIFY(s);
        // The page declares utf-8 yet carries the single byte C9, and the expected row keeps that
        // same byte.
        const QByteArray html = "<html><meta charset='utf-8'><div class='person'><b> JOS\xC9\n  &amp; "
                                "ANN\tLEE </b><i>LAS VEGAS, NV 89999</i>"
                                "<u>(702) 555-1234 x9</u></div>"
                                "<div class='person'><b>NO PHONE</b></div>"
                                "<div class='person'><b>AL&#xE9;</b><u>555 1234</u></div><a rel='next' "
                                "href='/p2?a=1&amp;b=2'>n</a>";
        const TServicePage read = ReadServicePage(*s, html, {"1", "MAIN", "X", "NV", "89117-0001"});
        QCOMPARE(read.Listings.size(), size_t(2));
        // The name's newline, tab and repeated spaces collapse to single spaces, and &amp; becomes
        // &. The phone is written as 702-555-1234, with the extension dropped.
        QCOMPARE(row(read.Listings[0]), QByteArray("JOS\xC9 &|ANN LEE||LAS VEGAS|NV|89117|702-555-1234"));
        // The entity &#xE9; becomes the single byte E9, and a seven-digit phone becomes 555-1234.
        // Zip still comes from the term, although this listing has no address line.
        QCOMPARE(row(read.Listings[1]), QByteArray("|AL\xE9||||89117|555-1234"));
        // The next link is read through its XPath with &amp; decoded, leaving a path on the same
        // host.
        QCOMPARE(read.NextLink, QByteArray("/p2?a=1&b=2"));
        QVERIFY(!read.SaysEmpty);
        // A page that matches the empty XPath says empty even when it also holds a listing.
        QVERIFY(ReadServicePage(*s, "<p class='none'>No one</p>" + personDiv("A B", "1"), kSahara).SaysEmpty);
        // A page with neither listings nor the marker yields zero listings.
        QCOMPARE(ReadServicePage(*s, "<html><body>nothing", kSahara).Listings.size(), size_t(0));
    }

    // A file that cannot be used names each problem with its line.
    void readFile_problemsNameTheirLine_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QStringList>("problems");
        // Each row edits the valid list service so that exactly the listed problems appear. The
        // expected texts are prefixes, matched with contains against "file:line: text".
        const QByteArray good = listService();
        // A JSON syntax error is placed at the line where parsing fails, here the key without a
        // colon.
        QTest::newRow("not JSON") << QByteArray("{\n \"name\": \"x\",\n \"key\" \"y\"\n}") << QStringList {"3: not JSON"};
        // Misspelled keys are reported, not ignored, both at the top level and inside fields.
        QTest::newRow("unknown key") << QByteArray(good).replace("\"empty\"", "\"emtpy\"")
                                     << QStringList {"10: unknown key \"emtpy\""};
        QTest::newRow("unknown field") << QByteArray(good).replace("\"street\": \"span\"", "\"road\": \"span\"")
                                       << QStringList {"7: unknown key \"road\""};
        // XPaths are compiled when the file is read, and the problem names the key path, such as
        // fields.addressLine.
        QTest::newRow("XPath that does not compile")
            << QByteArray(good).replace("//div[@class='person']", "//div[@class='person'")
            << QStringList {"6: listing: the XPath \"//div[@class='person'\" does not compile"};
        QTest::newRow("field XPath") << QByteArray(good).replace("\"addressLine\": \"i\"", "\"addressLine\": \"i[[\"")
                                     << QStringList {"7: fields.addressLine: the XPath"};
        QTest::newRow("host without scheme") << QByteArray(good).replace("http://127.0.0.1:1", "127.0.0.1:1")
                                             << QStringList {"4: host \"127.0.0.1:1\" does not begin with http:// or https://"};
        QTest::newRow("file scheme") << QByteArray(good).replace("http://127.0.0.1:1", "file:///etc")
                                     << QStringList {"4: host \"file:///etc\" does not begin"};
        // search.path must be a path on the host, not a full URL.
        QTest::newRow("another host in the path") << QByteArray(good).replace("\"/find?", "\"http://elsewhere/find?")
                                                  << QStringList {"5: search.path \"http://elsewhere/find?"};
        QTest::newRow("unknown placeholder")
            << QByteArray(good).replace("{zip5}", "{zip6}") << QStringList {"5: unknown placeholder {zip6}"};
        QTest::newRow("two problems")
            << QByteArray(good).replace("\"key\": \"TestPeople\",", "").replace("b\",", "b\", \"x\": 1,")
            << QStringList {"7: unknown key \"x\"", "1: \"key\" missing"};
        // A key already used by a built-in engine is refused.
        QTest::newRow("a built-in's key") << QByteArray(good).replace("TestPeople", "Addresses")
                                          << QStringList {"3: key \"Addresses\" is a built-in service's"};
        // Only GET is accepted as the method.
        QTest::newRow("POST") << QByteArray(good).replace("\"search\": {", "\"search\": { \"method\": \"POST\",")
                              << QStringList {"5: method \"POST\": only GET is asked"};
        // A numbered next clause must contain {page}, and a next clause gives a link or a page,
        // not both.
        QTest::newRow("page without number")
            << listService("\"next\": { \"page\": \"&p=2\" },") << QStringList {"9: page: \"{page}\" missing"};
        QTest::newRow("link and page") << listService("\"next\": { \"page\": \"&p={page}\", \"link\": \"//a\" },")
                                       << QStringList {"9: next: a link or a page, not both"};
        QTest::newRow("name rule") << QByteArray(good).replace("\"addressRule\": \"city, state zip\"",
                                                               "\"nameRule\": \"first last\"")
                                   << QStringList {"8: nameRule \"first last\""};
    }
    void readFile_problemsNameTheirLine()
    {
        QFETCH(QByteArray, json);
        QFETCH(QStringList, problems);
        QList<TServiceProblem> found;
        // Any listed problem makes the whole read fail and return null.
        QVERIFY(!ReadServiceText(QStringLiteral("dir/a.json"), json, found));
        QStringList texts;
        for (const TServiceProblem &p : found)
            texts << p.ToString();
        // The counts must match too, so a second report for the same fault fails the row.
        QCOMPARE(texts.size(), problems.size());
        for (qsizetype i = 0; i < problems.size(); ++i)
            QVERIFY2(texts.join('\n').contains("dir/a.json:" + problems[i]), qPrintable(texts.join('\n')));
    }

    // A folder's broken file is one warning naming file, line and problem;
    // the good files load, and a data folder's file stands for the package's.
    void loadFiles_leaveTheBrokenOut()
    {
        // The data folder is listed before the package folder, and both hold a file with the key
        // TestPeople.
        QTemporaryDir data, package;
        QDir().mkpath(data.filePath("Services"));
        WriteFileText(data.filePath("Services/a-good.json"), listService());
        WriteFileText(data.filePath("Services/b-broken.json"),
                      QByteArray(listService()).replace("\"host\": \"http:", "\"host\": \"ftp:"));
        // A file that does not end in .json is passed over without a warning.
        WriteFileText(data.filePath("Services/notes.txt"), "not a service");
        WriteFileText(package.filePath("same-key.json"), QByteArray(listService()).replace("Test People", "Package People"));
        WriteFileText(package.filePath("other.json"), QByteArray(listService()).replace("TestPeople", "OtherPeople"));
        QStringList warnings;
        const TServiceDefinitions services = LoadServiceFiles({data.filePath("Services"), package.path()}, warnings);
        // Two services load: the data folder's good file, whose name beats the package file with
        // the same key, and the package's OtherPeople. The ftp file is left out.
        QCOMPARE(services.size(), 2);
        QCOMPARE(services[0]->Name, QStringLiteral("Test People"));
        QCOMPARE(services[1]->Key, QStringLiteral("OtherPeople"));
        // Only the broken file warns; neither the shadowed package file nor the text file does.
        QCOMPARE(warnings.size(), 1);
        QVERIFY2(warnings[0].startsWith(data.filePath("Services/b-broken.json") + ":4: host \"ftp://127.0.0.1:1\""),
                 qPrintable(warnings[0]));
        QVERIFY(warnings[0].endsWith("This service is left out."));
    }

    // The three built-in services written as files read the same residents
    // from the engines' own pages as the engines do, as they are filed.
    void builtInAsFile_readsTheSameResidents_data()
    {
        // engine is the index into GetPeopleSearchClasses, in the registry's order.
        QTest::addColumn<int>("engine");
        QTest::addColumn<QString>("file");
        QTest::addColumn<TSearchData>("term");
        QTest::addColumn<int>("residents");
        QTest::newRow("WhitePages") << 0 << "WhitePages.json" << kSahara << 3;
        // This engine gets a ZIP+4 term, while its registered search target has ZIP=89117, so both
        // reads must cut the zip to five characters.
        QTest::newRow("SearchBug") << 1 << "SearchBug.json"
                                   << TSearchData {"9501", "W SAHARA AVE", "LAS VEGAS", "NV", "89117-1234"} << 2;
        // residents is the count the engine itself must find, checked below.
        QTest::newRow("Addresses") << 2 << "Addresses.json" << kSahara << 2;
    }
    void builtInAsFile_readsTheSameResidents()
    {
        QFETCH(int, engine);
        QFETCH(QString, file);
        QFETCH(TSearchData, term);
        QFETCH(int, residents);
        // One server answers for all three engines. Each registered target is a request that must
        // match exactly, query string included.
        TTestHTTPServer server;
        server.Page("/search/ReverseAddress/", page("whitepages-form.html"));
        server.Page("/search/ReverseAddress?street=9501+W+SAHARA+AVE&where=89117", page("whitepages-results-1.html"));
        server.Page("/search/ReverseAddress?page=2&x=1", page("whitepages-results-2.html"));
        server.Page("/details/1?a=1&b=2", page("whitepages-detail-1.html"));
        server.Page("/search/details/2", page("whitepages-detail-2.html"));
        server.Page("/details/5", page("whitepages-detail-5.html"));
        server.Page("/tools/reverse-address-search.aspx", page("searchbug-form.html"));
        server.Page("/tools/"
                    "reverse-address-search.aspx?TYPE=address&ADDRESS=9501%20W%20SAHARA%20AVE&CITY=LAS%"
                    "20VEGAS&STATE=NV&ZIP=89117",
                    page("searchbug-results.html"));
        server.Page("/addr/9501+W+SAHARA+AVE/LAS+VEGAS%2C+NV+89117", page("addresses-results-1.html"));
        server.Page("/addr/9501+W+SAHARA+AVE/LAS+VEGAS%2C+NV+89117/p2", page("addresses-results-2.html"));

        // The fixture database supplies the resident table's field sizes used by filed below.
        TFixture f;
        f.create();
        QList<TServiceProblem> problems;
        auto service = ReadServiceFile(fixture(file), problems);
        QVERIFY2(service, problems.isEmpty() ? "" : qPrintable(problems[0].ToString()));
        TSearchSettings settings;
        // Every built-in host and the file's own <Key>Host point at the local server, whatever key
        // the file uses.
        for (const char *key : {"WhitePagesHost", "SearchBugHost", "AddressesHost"})
            settings.Services.insert(QLatin1String(key), server.Host());
        settings.Services.insert(service->Key + "Host", server.Host());

        // The built-in and the file service get the same settings and term, and the server's
        // request count is taken between their searches.
        const std::unique_ptr<TPeopleSearch> builtIn = GetPeopleSearchClasses().at(size_t(engine)).Create(settings);
        TFileService asFile(settings, service);
        TSearchResults byEngine, byFile;
        builtIn->Search(term, byEngine);
        const qsizetype engineRequests = server.Requests.size();
        asFile.Search(term, byFile);
        QVERIFY(!builtIn->LastFailure());
        QVERIFY2(!asFile.LastFailure(), asFile.LastFailure() ? qPrintable(asFile.LastFailure()->message()) : "");
        QCOMPARE(server.Requests.size(), 2 * engineRequests); // the same pages, each asked once

        // as the resident table keeps them
        auto filed = [&](const TSearchResults &rs) {
            // Each field is cut to its table column's size, so the two need only agree on what
            // would be stored.
            QByteArrayList rows;
            for (const TSearchResult &r : rs)
                rows << QByteArrayList {r.FirstName.left(f.dm->fldResidentFirstName->Size),
                                        r.LastName.left(f.dm->fldResidentLastName->Size),
                                        r.StreetAddress.left(f.dm->fldResidentStreetAddress->Size),
                                        r.City.left(f.dm->fldResidentCity->Size),
                                        r.State.left(f.dm->fldResidentState->Size),
                                        r.Zip.left(f.dm->fldResidentZip->Size),
                                        r.Phone.left(f.dm->fldResidentPhone->Size)}
                            .join('|');
            return rows;
        };
        // Checking the engine's own count keeps two empty result sets from passing as equal.
        QCOMPARE(int(byEngine.size()), residents);
        QCOMPARE(filed(byFile), filed(byEngine));
    }

    // Paging as every engine pages: a link or numbered pages, the empty-result
    // marker, a page reached twice, "no such page" after the first.
    void paging_data()
    {
        QTest::addColumn<QByteArray>("next");
        QTest::addColumn<TPages>("pages"); // target, body ("404": that status)
        QTest::addColumn<QByteArrayList>("asked");
        QTest::addColumn<int>("found");
        QTest::addColumn<bool>("failed");
        using P = TPages;
        // The first page's target, as filled from kSahara.
        const QByteArray first = "/find?h=9501&s=W%20SAHARA%20AVE&z=89117";
        const QByteArray link = "\"next\": { \"link\": \"//a[@rel='next']/@href\" },";
        const QByteArray numbered = "\"next\": { \"page\": \"&page={page}\" },";
        // Link paging stops at a page with no next link.
        QTest::newRow("link to the end") << link
                                         << P {{first, personDiv("A", "1") + "<a rel='next' href='/p2'>"},
                                               {"/p2", personDiv("B", "2")}}
                                         << QByteArrayList {first, "/p2"} << 2 << false;
        // A link back to a page already asked is not followed again, so the search ends after two
        // requests.
        QTest::newRow("link back to the first") << link
                                                << P {{first, personDiv("A", "1") + "<a rel='next' href='/p2'>"},
                                                      {"/p2", personDiv("B", "2") + "<a rel='next' href='" + first + "'>"}}
                                                << QByteArrayList {first, "/p2"} << 2 << false;
        // Numbered paging adds &page=2, &page=3 and so on after the first page, which has no page
        // part, and stops at a page with no listings.
        QTest::newRow("numbered until empty")
            << numbered
            << P {{first, personDiv("A", "1")}, {first + "&page=2", personDiv("B", "2")}, {first + "&page=3", "<p>nothing</p>"}}
            << QByteArrayList {first, first + "&page=2", first + "&page=3"} << 2 << false;
        // A numbered page that repeats the one before ends paging, and its listing is not counted
        // twice.
        QTest::newRow("numbered, the same page again")
            << numbered << P {{first, personDiv("A", "1")}, {first + "&page=2", personDiv("A", "1")}}
            << QByteArrayList {first, first + "&page=2"} << 1 << false;
        // After the first page a 404 means there are no more pages and is not a failure; a 500
        // there fails the search but keeps the first page's result.
        QTest::newRow("numbered, 404 ends the list") << numbered << P {{first, personDiv("A", "1")}, {first + "&page=2", "404"}}
                                                     << QByteArrayList {first, first + "&page=2"} << 1 << false;
        QTest::newRow("numbered, 500 fails") << numbered << P {{first, personDiv("A", "1")}, {first + "&page=2", "500"}}
                                             << QByteArrayList {first, first + "&page=2"} << 1 << true;
        // A 404 on the first page is a failure, not an empty result.
        QTest::newRow("404 on the first page fails") << numbered << P {{first, "404"}} << QByteArrayList {first} << 0 << true;
        // The marker means nobody, so the listing beside it is discarded and no further page is
        // asked.
        QTest::newRow("the empty marker") << numbered << P {{first, "<p class='none'>nobody</p>" + personDiv("AD", "1")}}
                                          << QByteArrayList {first} << 0 << false;
        // An empty next clause means a single page.
        QTest::newRow("one page") << QByteArray() << P {{first, personDiv("A", "1") + personDiv("B", "2")}}
                                  << QByteArrayList {first} << 2 << false;
        // A next link to another host is not requested, and the search is marked failed while
        // keeping what was found.
        QTest::newRow("a link to another host is not followed")
            << link << P {{first, personDiv("A", "1") + "<a rel='next' href='http://elsewhere.test/p2'>"}}
            << QByteArrayList {first} << 1 << true;
    }
    void paging()
    {
        QFETCH(QByteArray, next);
        QFETCH(TPages, pages);
        QFETCH(QByteArrayList, asked);
        QFETCH(int, found);
        QFETCH(bool, failed);
        TTestHTTPServer server;
        for (const auto &[target, body] : pages) {
            // A body of "404" or "500" is registered as a response with that status instead of a
            // page.
            if (body == "404" || body == "500") {
                TTestResponse r;
                r.Status = body.toInt();
                server.Routes[target] = r;
            } else {
                server.Page(target, body);
            }
        }
        auto s = readOrFail(listService(next));
        QVERIFY(s);
        TSearchSettings settings;
        // The host setting is keyed by the file's key followed by Host.
        settings.Services.insert("TestPeopleHost", server.Host());
        TFileService engine(settings, s);
        TSearchResults results;
        engine.Search(kSahara, results);
        QByteArrayList targets;
        for (const TTestRequest &r : server.Requests)
            targets << r.Target;
        // The targets are compared in order, so an extra or repeated request fails the row.
        QCOMPARE(targets, asked);
        QCOMPARE(int(results.size()), found);
        QCOMPARE(bool(engine.LastFailure()), failed);
    }

    // A detail page per listing, with its Referer; a first request whose
    // cookie goes along.
    void detailPagesAndFirstRequest()
    {
        TTestHTTPServer server;
        // The cookie set by the first request is expected on the search request that follows.
        server.Page("/start", "<html>hello</html>", {{"Set-Cookie", "sid=7; Path=/"}});
        // Three listings: an absolute detail link, a relative one that resolves to /d/2, and one
        // with no link, which causes no request.
        server.Page("/find?z=89117", "<li><a href='/d/1'>1</a></li><li><a href='d/2'>2</a></li><li>no link</li>");
        server.Page("/d/1", "<h1>SMITH, JOHN</h1><p>(702) 555-1234</p>");
        server.Page("/d/2", "<h1></h1><p></p>"); // neither name nor phone: no resident
        // detail is an XPath relative to each listing, and fields are then read from the detail
        // page. The last, first rule turns SMITH, JOHN into JOHN SMITH.
        auto s = readOrFail("{ \"name\": \"D\", \"key\": \"Details\", \"host\": \"http://x.test\",\n"
                            "            \"search\": { \"first\": \"/start\", \"path\": \"/find?z={zip}\" },\n"
                            "            \"listing\": \"//li\", \"detail\": \"a/@href\",\n"
                            "            \"fields\": { \"name\": \"//h1\", \"phone\": \"//p\" }, \"nameRule\": "
                            "\"last, first\" }");
        QVERIFY(s);
        TSearchSettings settings;
        settings.Services.insert("DetailsHost", server.Host());
        TFileService engine(settings, s);
        TSearchResults results;
        engine.Search(kSahara, results);
        QCOMPARE(results.size(), size_t(1));
        QCOMPARE(row(results[0]), QByteArray("JOHN|SMITH|||||702-555-1234"));
        // Four requests: the first request, the search, and one detail per linked listing.
        QCOMPARE(server.Requests.size(), 4);
        QCOMPARE(server.Requests[2].Target, QByteArray("/d/1"));
        QCOMPARE(server.Requests[3].Target, QByteArray("/d/2"));
        // A detail request's Referer is the full URL of the results page it came from.
        QCOMPARE(server.Requests[2].Headers.value("referer"), "http://" + server.Host() + "/find?z=89117");
        QVERIFY(server.Requests[1].Headers.value("cookie").contains("sid=7"));
    }

    // A file service that refuses two terms in a row is asked no more in
    // the pass, as every service.
    void deadService_isGivenUp()
    {
        // Listening and then closing frees a local port that refuses connections, so each request
        // fails as Refused.
        QTcpServer closed;
        closed.listen(QHostAddress::LocalHost);
        const QByteArray host = "127.0.0.1:" + QByteArray::number(closed.serverPort());
        closed.close(); // nothing listens there now
        auto s = readOrFail(listService());
        TSearchSettings settings;
        settings.Services.insert("TestPeopleHost", host);
        TFileService engine(settings, s);
        // With three terms, two refusals in a row give up the service: the third term is marked
        // NotAsked, and the pass still counts as complete.
        const TEnginePass pass = RunSearchTerms(engine, 3, "Test People", {kSahara, kSahara, kSahara}, {}, {});
        QCOMPARE(pass.Terms.size(), size_t(3));
        QCOMPARE(pass.Terms[0].Failure->Kind, EHTTPError::Refused);
        QCOMPARE(pass.Terms[1].Failure->Kind, EHTTPError::Refused);
        QVERIFY(!pass.Terms[1].NotAsked);
        QVERIFY(pass.Terms[2].NotAsked);
        QVERIFY(pass.Complete);
    }

    // With service files the registry lists them after the built-in ones:
    // their names carry their host, their hosts and switches are settings of
    // the built-ins' kind.
    void registry_listsFileServicesAfterTheBuiltIns()
    {
        TFixture f;
        f.create();
        // Only the three built-ins are counted before any file service is installed.
        QCOMPARE(SearchEngineCount(), 3);
        auto s = readOrFail(listService());
        TFileServicesFor files({s});
        QCOMPARE(SearchEngineCount(), 4);
        // The file service takes index 3, and its display name shows the file's host until a
        // setting overrides it.
        QCOMPARE(SearchEngineName(*f.dm, 3), QStringLiteral("Test People (127.0.0.1:1)"));
        // The engine URL joins the host and the filled search path.
        QCOMPARE(SearchEngineURL(*f.dm, 3, kSahara), QByteArray("http://127.0.0.1:1/find?h=9501&s=W%20SAHARA%20AVE&z=89117"));
        // Writing Services\TestPeopleHost changes both the name and the origin; the name shows the
        // host without its scheme.
        f.dm->Settings().WriteString("Services\\TestPeopleHost", "https://people.example");
        QCOMPARE(SearchEngineName(*f.dm, 3), QStringLiteral("Test People (people.example)"));
        QCOMPARE(SearchEngineOrigin(*f.dm, 3), QByteArray("https://people.example"));
        QVERIFY(SearchEngineEnabled(*f.dm, 3));
        SetSearchEngineEnabled(*f.dm, 3, false);
        QCOMPARE(f.dm->Settings().ReadBool("SearchEngines\\Test People (people.example)", true), false);
        // The built-ins keep indexes 0 to 2 and their names.
        QCOMPARE(SearchEngineNames(*f.dm).mid(0, 3),
                 (QStringList {"whitepages.com (USPS version)", "www.searchbug.com (Reverse Address)",
                               "Addresses.com (Reverse Address)"}));
    }

    // A file service in a whole query run beside a built-in one: asked side
    // by side, filed and logged after it as a run one after another would.
    void queryRun_fileServiceBesideTheBuiltIns_data()
    {
        QTest::addColumn<bool>("oneAfterAnother");
        QTest::addColumn<int>("abortAt");
        QTest::addColumn<bool>("fileServiceFails");
        QTest::newRow("side by side") << false << 0 << false;
        QTest::newRow("one after another") << true << 0 << false;
        QTest::newRow("file service fails, the user files anyway") << false << 0 << true;
        // abortAt 2 sets the stop flag at the second counted result.
        QTest::newRow("abort files nothing") << false << 2 << false;
    }
    void queryRun_fileServiceBesideTheBuiltIns()
    {
        QFETCH(bool, oneAfterAnother);
        QFETCH(int, abortAt);
        QFETCH(bool, fileServiceFails);
        TTestHTTPServer addresses, people;
        addresses.Page("/addr/9501+W+SAHARA+AVE/LAS+VEGAS%2C+NV+89117", page("addresses-results-1.html"));
        addresses.Page("/addr/9501+W+SAHARA+AVE/LAS+VEGAS%2C+NV+89117/p2", page("addresses-results-2.html"));
        // A 503 for the search target fails the file service on its only request.
        if (fileServiceFails) {
            TTestResponse r;
            r.Status = 503;
            people.Routes["/find?h=9501&s=W%20SAHARA%20AVE&z=89117"] = r;
        } else {
            // Two listings, one without a phone; this service has no require key, so both are
            // expected to be filed.
            people.Page("/find?h=9501&s=W%20SAHARA%20AVE&z=89117",
                        personDiv("JANE ROE", "702-555-7777") + personDiv("JIM ROE", ""));
        }
        TFixture f;
        f.create();
        f.dm->Settings().WriteString("Services\\AddressesHost", QString::fromLatin1(addresses.Host()));
        f.dm->Settings().WriteString("Services\\TestPeopleHost", QString::fromLatin1(people.Host()));
        TFileServicesFor files({readOrFail(listService())});
        // Disabling engines 0 and 1 leaves the third built-in and the file service to run.
        SetSearchEngineEnabled(*f.dm, 0, false);
        SetSearchEngineEnabled(*f.dm, 1, false);
        // Duplicate removal is off, so the filed set is exactly what both services found.
        f.dm->SetRemoveDuplicates(false);
        f.addTerritory("7", "West");
        f.dm->kbmSearchData->Append();
        f.dm->fldSearchDataHouseNo->SetAsString("9501");
        f.dm->fldSearchDataStreetName->SetAsString("W SAHARA AVE");
        f.dm->fldSearchDataCity->SetAsString("LAS VEGAS");
        f.dm->fldSearchDataState->SetAsString("NV");
        // The zip is stored with a trailing hyphen, and the log line shows it as 89117.
        f.dm->fldSearchDataZip->SetAsString("89117-");
        f.dm->kbmSearchData->Post();
        QStringList log;
        f.dm->SearchLog = [&](const QString &line) { log << line; };
        // Progress stops the run by setting f.dm->Aborted.
        TProgress progress(f.dm->Aborted, abortAt);
        f.dm->QueryStatus = &progress;
        // oneAfterAnother chooses the sequential run; the same log is expected either way.
        const TQueryResult result = QueryTerritory(*f.dm, oneAfterAnother);
        // Cleared before progress goes out of scope.
        f.dm->QueryStatus = nullptr;

        const QString name = "Test People (" + QString::fromLatin1(people.Host()) + ")";
        if (abortAt > 0) {
            // An aborted run leaves the resident table empty.
            QCOMPARE(result, TQueryResult::Aborted);
            QCOMPARE(f.dm->kbmResident->RecordCount(), 0);
            return;
        }
        QCOMPARE(result, TQueryResult::Filed);
        // Each service's block is logged whole and in engine order, built-in first, even when both
        // were asked side by side.
        QStringList expected = {"### Querying Web Databases For Territory:  # 7 - West",
                                "",
                                "Starting the search on Addresses.com (Reverse Address)",
                                "    FOUND 2 result(s) from query: 9501 W SAHARA AVE, LAS VEGAS, NV  89117",
                                "TOTAL Contacts Found: 2",
                                "Finished searching on Addresses.com (Reverse Address)",
                                "",
                                "Starting the search on " + name};
        // A failed service still logs its zero count, then the failure, then its total.
        if (fileServiceFails)
            expected << "    FOUND 0 result(s) from query: 9501 W SAHARA AVE, LAS VEGAS, NV  89117"
                     << "    FAILED: HTTP/1.1 503 Error"
                     << "TOTAL Contacts Found: 0";
        else
            expected << "    FOUND 2 result(s) from query: 9501 W SAHARA AVE, LAS VEGAS, NV  89117"
                     << "TOTAL Contacts Found: 2";
        expected << "Finished searching on " + name << "";
        QCOMPARE(log, expected);
        QCOMPARE(progress.Failures.size(), fileServiceFails ? 1 : 0);
        QStringList residents;
        for (f.dm->kbmResident->First(); !f.dm->kbmResident->Eof(); f.dm->kbmResident->Next())
            residents << QString::fromLatin1(f.dm->fldResidentFirstName->AsString() + " " + f.dm->fldResidentLastName->AsString()
                                             + " " + f.dm->fldResidentPhone->AsString());
        // The built-in's two residents from its fixture pages; the second has no phone.
        QStringList filed = {"JOHN SMITH 702-555-1234", "ANN LEE "};
        if (!fileServiceFails)
            filed << "JANE ROE 702-555-7777"
                  << "JIM ROE ";
        residents.sort(); // the grid's order; the log above shows the filing order
        filed.sort();
        QCOMPARE(residents, filed);
    }
};

// Registers the class with the project's test runner; the moc include supplies the meta-object
// code that Q_OBJECT needs for a class defined in a .cpp file.
VORREL_TEST_CLASS(ServiceFileTest)
#include "tst_ServiceFile.moc"
