/*
 * Tests how the search client handles https across the search engines. It checks how a stored
 * service address becomes an origin and a host name, which links get upgraded to https, and which
 * redirects and Referer headers may pass from an https page to plain http. It also checks how
 * certificate and downgrade failures are reported. Each query test builds THttpsFixture (two
 * search terms in one territory, search log captured), points services at a local TLS test server
 * filled by serveServices, runs query(), and compares the filed residents with every request the
 * server recorded. TAnsweringProgress records the final message and any question, and the
 * certificates are made once in initTestCase before any test connects.
 */
#include "../database/TestHelpers.h"
#include "TestHTTPServer.h"
#include "TestMain.h"
#include "TestTLSServer.h"
#include "database/uQueryProgress.h"
#include "search/uEngineState.h"
#include "search/uPeopleSearch.h"
#include "search/uQueryRun.h"
#include "search/uSecureWeb.h"

#include <QLocale>
#include <QTest>

#include <memory>

namespace {

// Progress reporter that ignores territory, term and count updates and keeps only text: each
// failure question goes to Questions and is answered with Accept (false unless a test changes it),
// and each Unchanged message goes to Messages.
class TAnsweringProgress : public TQueryProgress
{
public:
    void SetTerritory(const QString &) override {}
    void SetEngineTerm(int, const QString &, const QString &) override {}
    void IncResultsCount() override {}
    bool AcceptFailures(const QString &, const QString &question) override
    {
        Questions << question;
        return Accept;
    }
    void Unchanged(const QString &message) override { Messages << message; }
    QStringList Questions, Messages;
    bool Accept = false;
};

// The three services' pages for the terms 9501 and 9601 W SAHARA AVE: one
// resident each, with a cookie set by the first page of each service.
void serveServices(TTestTLSServer &server)
{
    // Every service's first page sets this same cookie, so a later request of that service that
    // carries sid=abc shows the cookie was kept; the round test checks it on engine 0's results
    // request.
    const QList<QPair<QByteArray, QByteArray>> cookie = {{"Set-Cookie", "sid=abc; Path=/"}};
    // Engine 0's form page, keyed by the exact target with its trailing slash; the https tests
    // later expect their Referer to start with this address.
    server.Page("/search/ReverseAddress/", "<form action=\"/search/ReverseAddress\"><i id=\"reverse_address_search\"></form>",
                cookie);
    server.Page("/tools/reverse-address-search.aspx",
                "<form name=\"byaddressForm\"><input type=\"hidden\" name=\"TYPE\" value=\"a\">", cookie);
    // For each house number this registers engine 0's results and detail pages, engine 1's results
    // page and engine 2's address page. Each target is spelled exactly as the request line must
    // spell it, with its own plus and percent encoding, or the route is not found.
    for (const QByteArray house : {"9501", "9601"}) {
        // The detail link is HTML-escaped (&amp;) while the detail route below uses a plain &, so
        // the detail is only found if the client decodes the entity before asking.
        server.Page("/search/ReverseAddress?street=" + house + "+W+SAHARA+AVE&where=89117",
                    "<div id=\"result_1\"><a href=\"/details/" + house + "?a=1&amp;b=2\">1</a></div>");
        server.Page("/details/" + house + "?a=1&b=2",
                    "<span class=\"given-name\">ANN</span><span class=\"family-name\">LEE</span>"
                    "<div class=\"address adr\"><p>" + house + "</p><span class=\"street-address\">W SAHARA AVE</span>"
                    "<span class=\"single_result_phone\">702-555-" + house + "</span>");
        // The fixture stores the ZIP as 89117-, yet this target names 89117, so a request only
        // matches once the dash is gone; spaces are written %20 here, not +.
        server.Page("/tools/reverse-address-search.aspx?TYPE=a&ADDRESS=" + house + "%20W%20SAHARA%20AVE&CITY=LAS%20VEGAS&STATE=NV&ZIP=89117",
                    "<a href=\"/peoplefinder/details.aspx?TYPE=address\">JANE SMITH</a><td class=\"ResultsData\">" + house
                        + " W SAHARA AVE<br>LAS VEGAS, NV 89117\n<td class=\"ResultsData\">702-555-1234<");
        // Engine 2's address is a path rather than a query: house and street joined by +, then
        // city, a comma as %2C, state and ZIP.
        server.Page("/addr/" + house + "+W+SAHARA+AVE/LAS+VEGAS%2C+NV+89117",
                    "<div class=\"wp_detail_name\"><a>JOHN SMITH</a></div><div class=\"listing_header\">702-555-0000</div>"
                    "<div class=\"listing_detail\">" + house + " W SAHARA AVE<br>LAS VEGAS, NV 89117<</div>");
    }
}

// Settings key per engine index 0, 1 and 2, read by setHost; the index must be the same one passed
// to SetSearchEngineEnabled.
const char *const kHostKeys[] = {"WhitePagesHost", "SearchBugHost", "AddressesHost"};

// Fixture with territory 7 (Sahara) and two search terms, 9501 and 9601 W SAHARA AVE in LAS VEGAS,
// NV. The settings file is kept unwritten and duplicate removal is off before any query runs.
struct THttpsFixture : TFixture
{
    THttpsFixture()
    {
        // create() comes first; every later step works through dm, which it sets up.
        create();
        dm->Settings().KeepFileUnwritten();
        dm->SetRemoveDuplicates(false);
        addTerritory("7", "Sahara");
        for (const QByteArray house : {"9501", "9601"}) {
            dm->kbmSearchData->Append();
            dm->fldSearchDataHouseNo->SetAsString(house);
            dm->fldSearchDataStreetName->SetAsString("W SAHARA AVE");
            dm->fldSearchDataCity->SetAsString("LAS VEGAS");
            dm->fldSearchDataState->SetAsString("NV");
            // Stored with a trailing dash, which the service page addresses leave out.
            dm->fldSearchDataZip->SetAsString("89117-");
            dm->kbmSearchData->Post();
        }
        // Every search-log line lands in Log; query() clears Log first, so a test only sees the
        // lines of its last run.
        dm->SearchLog = [this](const QString &line) { Log << line; };
    }
    void setHost(int engine, const QByteArray &value)
    {
        dm->Settings().WriteString(QStringLiteral("Services\\") + QLatin1String(kHostKeys[engine]), QString::fromLatin1(value));
    }
    TQueryResult query()
    {
        Log.clear();
        // Progress is attached only for the run and QueryStatus is set back to null before
        // returning; Progress itself is not cleared, so questions and messages add up over several
        // runs.
        dm->QueryStatus = &Progress;
        const TQueryResult r = QueryTerritory(*dm);
        dm->QueryStatus = nullptr;
        return r;
    }
    // Every resident of the territory, "last|street address|phone", in order.
    QStringList residents()
    {
        QStringList out;
        // For each position of kbmStreet, kbmResident is walked from First; the IsEmpty checks end
        // a loop at once on an empty table. A row reads like LEE|9501 W SAHARA AVE|702-555-9501.
        for (dm->kbmStreet->First(); !dm->kbmStreet->Eof() && !dm->kbmStreet->IsEmpty(); dm->kbmStreet->Next())
            for (dm->kbmResident->First(); !dm->kbmResident->Eof() && !dm->kbmResident->IsEmpty(); dm->kbmResident->Next())
                out << QString::fromLatin1(dm->fldResidentLastName->AsString() + "|" + dm->fldResidentStreetAddress->AsString()
                                           + "|" + dm->fldResidentPhone->AsString());
        return out;
    }
    QStringList Log;
    TAnsweringProgress Progress;
};

// A request as the site sees it, the scheme taken out of the Referer.
QByteArray seen(const TTLSRequest &r)
{
    QByteArray referer = r.Headers.value("referer");
    referer.replace("https://", "//").replace("http://", "//");
    // Gives for example "GET /x HTTP/1.1 | referer //localhost:4433/r | cookie sid=abc | type ",
    // and an absent header leaves its part empty.
    return r.Line + " | referer " + referer + " | cookie " + r.Headers.value("cookie") + " | type "
        + r.Headers.value("content-type");
}

// The exact reason text; tests compare it with both EHTTPError::Reason() and PlainReason(), and
// inside the query failure messages and log lines.
const QString kDowngrade = QStringLiteral("the site sent the search to an unencrypted address");

// A 302 whose only header is Location and whose body is empty; the redirect tests point these at
// plain, secure or relative targets.
TTLSResponse redirectTo(const QByteArray &location)
{
    TTLSResponse r;
    r.Status = 302;
    r.Headers = {{"Location", location}};
    return r;
}

} // namespace

// Each *_data slot fills rows and its matching slot runs once per row; FCerts holds the
// certificates every test shares.
class HttpsTest : public QObject
{
    Q_OBJECT

    TTestCertificates FCerts;

private slots:
    // If making the certificates fails, its error text becomes the failure message; trusting the
    // authority lets FCerts.Good pass verification in every later test.
    void initTestCase()
    {
        QVERIFY2(FCerts.Make(), qPrintable(FCerts.Error));
        FCerts.TrustAuthority();
    }
    // The locale is reset before every test, so text the client formats, such as the counts in its
    // messages, comes out in US English whatever the machine's locale.
    void init() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }

    void serviceOrigin_data()
    {
        QTest::addColumn<QByteArray>("setting");
        QTest::addColumn<QByteArray>("origin");
        QTest::addColumn<QString>("hostName");
        QTest::newRow("bare host") << QByteArray("www.example.test") << QByteArray("http://www.example.test") << "www.example.test";
        QTest::newRow("bare with port") << QByteArray("127.0.0.1:8080") << QByteArray("http://127.0.0.1:8080") << "127.0.0.1:8080";
        QTest::newRow("https") << QByteArray("https://www.example.test") << QByteArray("https://www.example.test")
                               << "www.example.test";
        QTest::newRow("http with port") << QByteArray("http://127.0.0.1:8080") << QByteArray("http://127.0.0.1:8080")
                                        << "127.0.0.1:8080";
        QTest::newRow("capitals, slash, blanks") << QByteArray(" HTTPS://Www.Example.test:8443/ ")
                                                 << QByteArray("https://Www.Example.test:8443") << "Www.Example.test:8443";
        // Asked as written: the client refuses it as it refuses every other scheme.
        QTest::newRow("other scheme") << QByteArray("ftp://files.test") << QByteArray("ftp://files.test") << "files.test";
    }
    void serviceOrigin()
    {
        QFETCH(QByteArray, setting);
        QFETCH(QByteArray, origin);
        QFETCH(QString, hostName);
        QCOMPARE(ServiceOrigin(setting), origin);
        QCOMPARE(ServiceHostName(QString::fromLatin1(setting)), hostName);
    }

    // Only a plain link to the page's own host and port (or each scheme's
    // own port) is asked over https; its path and query keep their bytes.
    void sameSiteOverHttps_data()
    {
        QTest::addColumn<QByteArray>("page");
        QTest::addColumn<QByteArray>("link");
        QTest::addColumn<QByteArray>("asked");
        // The http link to the page's own host and port 8443 is upgraded, keeping %20 and the
        // query exactly as written.
        QTest::newRow("same host and port") << QByteArray("https://h.test:8443/r") << QByteArray("http://h.test:8443/d?a=1&b=%20")
                                            << QByteArray("https://h.test:8443/d?a=1&b=%20");
        // The page's default 443 and the link's explicit :80 count as the same port, each being
        // its scheme's own. The :80 goes with the upgrade, and the host keeps its capitals.
        QTest::newRow("default ports") << QByteArray("https://h.test/r") << QByteArray("http://H.TEST:80/d")
                                       << QByteArray("https://H.TEST/d");
        // The page names :443 and the link names no port: still the same site, and the result
        // carries no port.
        QTest::newRow("443 named") << QByteArray("https://h.test:443/r") << QByteArray("http://h.test/d")
                                   << QByteArray("https://h.test/d");
        // Another host or another port leaves the link plain and unchanged; so does an http page,
        // since nothing is upgraded from a plain page.
        QTest::newRow("other host") << QByteArray("https://h.test/r") << QByteArray("http://other.test/d")
                                    << QByteArray("http://other.test/d");
        QTest::newRow("other port") << QByteArray("https://h.test/r") << QByteArray("http://h.test:8080/d")
                                    << QByteArray("http://h.test:8080/d");
        QTest::newRow("plain page") << QByteArray("http://h.test/r") << QByteArray("http://h.test/d")
                                    << QByteArray("http://h.test/d");
        QTest::newRow("already https") << QByteArray("https://h.test/r") << QByteArray("https://h.test/d")
                                       << QByteArray("https://h.test/d");
        // A scheme other than http or https is passed through untouched.
        QTest::newRow("other scheme") << QByteArray("https://h.test/r") << QByteArray("ftp://h.test/d")
                                      << QByteArray("ftp://h.test/d");
    }
    void sameSiteOverHttps()
    {
        QFETCH(QByteArray, page);
        QFETCH(QByteArray, link);
        QFETCH(QByteArray, asked);
        // TURI::Parse gives the page address the link is compared against.
        QCOMPARE(SameSiteOverHttps(link, TURI::Parse(page)), asked);
    }

    // A result page over https that links its details with a plain http
    // address of its own host: every request of the query stays encrypted.
    void query_plainLinkOnHttpsPageAskedOverHttps()
    {
        THttpsFixture f;
        TTestTLSServer server(FCerts.Good, FCerts.Key);
        serveServices(server);
        // The results pages are registered again so the detail link is absolute and names the
        // server's own plain http address, replacing the relative links serveServices set.
        for (const QByteArray house : {"9501", "9601"})
            server.Page("/search/ReverseAddress?street=" + house + "+W+SAHARA+AVE&where=89117",
                        "<div id=\"result_1\"><a href=\"" + server.Http() + "/details/" + house
                            + "?a=1&amp;b=2\">1</a></div>");
        // Only engine 0 runs; its host is set to the https address of the same server the link
        // names over http.
        SetSearchEngineEnabled(*f.dm, 1, false);
        SetSearchEngineEnabled(*f.dm, 2, false);
        f.setHost(0, server.Https());
        QCOMPARE(f.query(), TQueryResult::Filed);
        QCOMPARE(f.residents(), (QStringList{"LEE|9501 W SAHARA AVE|702-555-9501", "LEE|9601 W SAHARA AVE|702-555-9601"}));
        // Six requests: form, results and detail for each of the two terms. Every one arrived over
        // TLS, so the plain detail link was upgraded before it was asked.
        QCOMPARE(server.Requests.size(), 6);
        for (const TTLSRequest &r : server.Requests)
            QVERIFY2(r.Secure, r.Line.constData());
    }

    // The built-in addresses name https; a file that stored an old plain
    // default gets the https one; anything else is read as stored.
    void serviceAddress_defaultsAreHttps_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("stored"); // null: absent
        QTest::addColumn<QString>("read");
        // An absent key reads as the built-in https address.
        QTest::newRow("WhitePages default") << "WhitePagesHost" << QString() << "https://www.whitepages.com";
        QTest::newRow("SearchBug default") << "SearchBugHost" << QString() << "https://www.searchbug.com";
        QTest::newRow("Addresses default") << "AddressesHost" << QString() << "https://www.addresses.com";
        QTest::newRow("update page default") << "UpdatePage" << QString() << "https://vorrel.org/download/";
        QTest::newRow("product page default") << "ProductPage" << QString() << "https://vorrel.org/";
        QTest::newRow("old WhitePages") << "WhitePagesHost" << "www.whitepages.com" << "https://www.whitepages.com";
        // Recognising an old plain default ignores the case and a trailing slash and turns it into
        // the https default.
        QTest::newRow("old SearchBug, other case") << "SearchBugHost" << "WWW.SearchBug.com/" << "https://www.searchbug.com";
        QTest::newRow("old Addresses, http named") << "AddressesHost" << "http://www.addresses.com" << "https://www.addresses.com";
        QTest::newRow("old update page") << "UpdatePage" << "http://vorrel.org/download/" << "https://vorrel.org/download/";
        // A host that is not an old default, or an old default host on another port, is read
        // exactly as stored.
        QTest::newRow("own host") << "AddressesHost" << "127.0.0.1:8080" << "127.0.0.1:8080";
        QTest::newRow("old host, other port") << "AddressesHost" << "www.addresses.com:8080" << "www.addresses.com:8080";
        QTest::newRow("own http page") << "UpdatePage" << "http://mirror.test/download/" << "http://mirror.test/download/";
    }
    void serviceAddress_defaultsAreHttps()
    {
        QFETCH(QString, key);
        QFETCH(QString, stored);
        QFETCH(QString, read);
        TFixture f;
        f.create();
        f.dm->Settings().KeepFileUnwritten();
        // A null value leaves the key unwritten, so ServiceAddress has to fall back on its
        // built-in default.
        if (!stored.isNull())
            f.dm->Settings().WriteString(QStringLiteral("Services\\") + key, stored);
        QCOMPARE(f.dm->ServiceAddress(key), read);
    }

    // The names (and with them the [SearchEngines] keys) leave the scheme
    // out; the browser's result pages keep it.
    void displayNames_leaveTheSchemeOut()
    {
        TFixture f;
        f.create();
        f.dm->Settings().KeepFileUnwritten();
        QCOMPARE(SearchEngineNames(*f.dm), (QStringList{"whitepages.com (USPS version)", "www.searchbug.com (Reverse Address)",
                                                        "Addresses.com (Reverse Address)"}));
        const TSearchData term{"9501", "W SAHARA AVE", "LAS VEGAS", "NV", "89117"};
        for (int i = 0; i < SearchEngineCount(); ++i)
            QVERIFY2(SearchEngineURL(*f.dm, i, term).startsWith("https://www."), SearchEngineURL(*f.dm, i, term).constData());
        // Settings changed after create() show at once in the names and URLs.
        f.dm->Settings().WriteString(QStringLiteral("Services\\SearchBugHost"), QStringLiteral("https://sb.test:8443"));
        f.dm->Settings().WriteString(QStringLiteral("Services\\AddressesSite"), QStringLiteral("https://addresses.test/"));
        QCOMPARE(SearchEngineName(*f.dm, 1), QStringLiteral("sb.test:8443 (Reverse Address)"));
        // Engine 2's name follows Services\AddressesSite, with its scheme and trailing slash
        // dropped.
        QCOMPARE(SearchEngineName(*f.dm, 2), QStringLiteral("addresses.test (Reverse Address)"));
        QVERIFY(SearchEngineURL(*f.dm, 1, term).startsWith("https://sb.test:8443/tools/reverse-address-search.aspx?TYPE=address"));
        SetSearchEngineEnabled(*f.dm, 1, false);
        // Disabling writes FALSE under the displayed name, which carries the port but no scheme,
        // so the key follows the configured host.
        QCOMPARE(f.dm->Settings().ReadString(QStringLiteral("SearchEngines\\sb.test:8443 (Reverse Address)"), {}),
                 QStringLiteral("FALSE"));
    }

    // The same query with every service on a bare host, an http:// and an
    // https:// one: the same requests, headers and cookies in the same
    // order, the same residents; https from the first request; and one
    // connection, one handshake, per service for the whole run.
    void query_sameRequestsOverHttpsOnOneConnectionPerService()
    {
        THttpsFixture f;
        // Three servers, one per service, each serving the pages of all services; each is owned
        // through a unique_ptr, so growing the vector never moves a server itself.
        std::vector<std::unique_ptr<TTestTLSServer>> servers;
        for (int i = 0; i < 3; ++i) {
            servers.push_back(std::make_unique<TTestTLSServer>(FCerts.Good, FCerts.Key));
            serveServices(*servers.back());
        }
        // asked[round][service] holds the seen() lines of that service's requests in that round;
        // found[round] holds the residents filed in that round.
        QList<QByteArrayList> asked[3];
        QStringList found[3];
        const QList<QByteArray> prefixes = {"", "http://", "https://"};
        for (int round = 0; round < 3; ++round) {
            for (int i = 0; i < 3; ++i) {
                servers[size_t(i)]->Requests.clear();
                // The counters are reset so each round counts only its own connections and
                // handshakes.
                servers[size_t(i)]->Connections = servers[size_t(i)]->Handshakes = 0;
                f.setHost(i, prefixes[round] + "localhost:" + servers[size_t(i)]->Port());
            }
            QCOMPARE(f.query(), TQueryResult::Filed);
            found[round] = f.residents();
            for (int i = 0; i < 3; ++i) {
                const TTestTLSServer &s = *servers[size_t(i)];
                QByteArrayList requests;
                for (const TTLSRequest &r : s.Requests) {
                    requests << seen(r);
                    QCOMPARE(r.Secure, round == 2);
                    QCOMPARE(r.Connection, 1);
                }
                asked[round] << requests;
                QCOMPARE(s.Connections, 1);
                // One handshake per service in the https round and none in the plain rounds.
                QCOMPARE(s.Handshakes, round == 2 ? 1 : 0);
            }
        }
        // Six residents: three services times two terms.
        QCOMPARE(found[0].size(), 6);
        QCOMPARE(found[1], found[0]);
        QCOMPARE(found[2], found[0]);
        QCOMPARE(asked[0][0].size(), 6); // WhitePages: form, results, detail per term
        // Index 1 is engine 0's results request, which comes after its form page set the cookie.
        QVERIFY(asked[0][0][1].contains("cookie sid=abc"));
        // Engine 2's first request is the address page itself, with no form page before it.
        QVERIFY(asked[0][2][0].contains("GET /addr/9501+W+SAHARA+AVE/LAS+VEGAS%2C+NV+89117 HTTP/1.1"));
        // Whole lists must match. seen() drops the scheme from the Referer, so the rounds may
        // differ only in scheme, never in targets, headers, cookies or order.
        QCOMPARE(asked[1], asked[0]);
        QCOMPARE(asked[2], asked[0]);
    }

    // A bare or http:// host whose site sends plain http on to https: the
    // query gets there through the redirect; once the site has said
    // Strict-Transport-Security, nothing more of the run goes out plain.
    void query_plainHostRedirectedToHttps_data()
    {
        QTest::addColumn<QByteArray>("prefix");
        QTest::addColumn<bool>("strict");
        QTest::addColumn<int>("plainRequests");
        // Addresses builds all four page addresses (two terms, two pages) from the setting.
        QTest::newRow("bare host") << QByteArray() << false << 4;
        QTest::newRow("http:// host") << QByteArray("http://") << false << 4;
        // With strict transport only the very first request goes out plain; after the site's
        // answer carries Strict-Transport-Security, the client asks every later address over https
        // itself.
        QTest::newRow("bare host, strict transport") << QByteArray() << true << 1;
        QTest::newRow("http:// host, strict transport") << QByteArray("http://") << true << 1;
    }
    void query_plainHostRedirectedToHttps()
    {
        QFETCH(QByteArray, prefix);
        QFETCH(bool, strict);
        QFETCH(int, plainRequests);
        THttpsFixture f;
        TTestTLSServer server(FCerts.Good, FCerts.Key);
        serveServices(server);
        // When strict, max-age=600 is added to every route's headers before they are copied below.
        const QList<QPair<QByteArray, QByteArray>> sts = {{"Strict-Transport-Security", "max-age=600"}};
        for (auto &route : server.Routes)
            if (strict)
                route.Headers += sts;
        // The routes are copied into the lambda and then cleared, so every request reaches
        // Fallback, which can tell a plain request from a secure one.
        auto routes = server.Routes;
        server.Routes.clear();
        // server is captured by reference for its Https() address; routes and sts are captured by
        // value.
        server.Fallback = [&, routes, sts](const TTLSRequest &r) {
            TTLSResponse response;
            if (!r.Secure) {
                // Any plain request, whatever its target, gets a 301 to the same target on the
                // server's https origin.
                response.Status = 301;
                response.Headers = {{"Location", server.Https() + r.Target}};
            } else if (routes.contains(r.Target)) {
                response = routes.value(r.Target);
            } else {
                response.Status = 404;
                // An unknown target over https is a 404, which also carries the header in strict
                // mode.
                if (strict)
                    response.Headers = sts;
            }
            return response;
        };
        // Only engine 2 runs; its residents are the SMITH rows below.
        SetSearchEngineEnabled(*f.dm, 0, false);
        SetSearchEngineEnabled(*f.dm, 1, false);
        f.setHost(2, prefix + "localhost:" + server.Port());
        QCOMPARE(f.query(), TQueryResult::Filed);
        QCOMPARE(f.residents(), (QStringList{"SMITH|9501 W SAHARA AVE|702-555-0000", "SMITH|9601 W SAHARA AVE|702-555-0000"}));
        int plain = 0;
        for (const TTLSRequest &r : server.Requests)
            plain += r.Secure ? 0 : 1;
        QCOMPARE(plain, plainRequests);
        // Four secure requests (two pages for each of two terms) plus the plain ones. Without
        // strict each of the four starts plain and is redirected, 8 in all; with it there are 5.
        QCOMPARE(server.Requests.size(), 4 + plainRequests);
        QVERIFY(!server.Requests.first().Secure);
    }

    // A certificate that is not trusted, has expired or names another host
    // fails the request like a refusal: the reason in plain words in the
    // log, two terms in a row end the service; with no service reached the
    // territory is left as it was, without a question.
    void query_certificateFailuresAreFailedRequests_data()
    {
        QTest::addColumn<int>("which");
        QTest::addColumn<QString>("reason");
        QTest::newRow("untrusted") << 0 << "the site's certificate is not signed by a trusted authority";
        QTest::newRow("expired") << 1 << "the site's certificate has expired";
        QTest::newRow("wrong name") << 2 << "the site's certificate is for another name";
    }
    void query_certificateFailuresAreFailedRequests()
    {
        QFETCH(int, which);
        QFETCH(QString, reason);
        // Indexed by the row's which: 0 untrusted, 1 expired, 2 wrong name.
        const QSslCertificate certs[] = {FCerts.Untrusted, FCerts.Expired, FCerts.WrongName};
        THttpsFixture f;
        // a third term, which the service is no longer asked
        f.dm->kbmSearchData->Append();
        f.dm->fldSearchDataHouseNo->SetAsString("1");
        f.dm->fldSearchDataStreetName->SetAsString("X ST");
        f.dm->kbmSearchData->Post();
        // The server presents the failing certificate with the shared key.
        TTestTLSServer server(certs[which], FCerts.Key);
        serveServices(server);
        for (int i = 0; i < 3; ++i)
            f.setHost(i, server.Https());
        QCOMPARE(f.query(), TQueryResult::Unreached);
        // No request line ever arrives, and no handshake completes.
        QVERIFY(server.Requests.isEmpty());
        QCOMPARE(server.Handshakes, 0);
        // Each service tries terms 1 and 2, each on a fresh connection that fails at the
        // handshake, and then skips term 3.
        QCOMPARE(server.Connections, 6); // two terms of three services
        // Engine 1's displayed name is built from the test server's host and port.
        const QString searchBug = QStringLiteral("localhost:") + QString::fromLatin1(server.Port()) + " (Reverse Address)";
        // Nothing was reached, so no question is asked. The single message names each service's
        // reason and its one term not asked, and leaves the territory's contact data as it was.
        QVERIFY(f.Progress.Questions.isEmpty());
        QCOMPARE(f.Progress.Messages.size(), 1);
        QVERIFY2(f.Progress.Messages[0].contains(
                     QStringLiteral("6 requests failed (whitepages.com (USPS version): %1, 1 term not asked; %2: %1, 1 term not "
                                    "asked; Addresses.com (Reverse Address): %1, 1 term not asked). Its contact data and query "
                                    "time were left as they were.")
                         .arg(reason, searchBug)),
                 qPrintable(f.Progress.Messages[0]));
        const QStringList failed = f.Log.filter(QStringLiteral("    FAILED: "));
        // Nine FAILED lines: three services times (two failures plus one not asked); the first
        // three belong to the service asked first.
        QCOMPARE(failed.size(), 9);
        QCOMPARE(failed.mid(0, 3), (QStringList{"    FAILED: " + reason, "    FAILED: " + reason,
                                                "    FAILED: not asked: the service failed for two terms in a row"}));
    }

    // A redirect from an https page to plain http is refused before
    // anything goes out plain, whatever host it names and however it is
    // written; redirects that stay encrypted, or that start plain, are
    // followed as before.
    void httpClient_redirectFromHttpsToHttpRefused_data()
    {
        QTest::addColumn<QByteArray>("start"); // "https" or "http", then the path on the TLS server
        QTest::addColumn<bool>("refused");
        QTest::newRow("to a plain server") << QByteArray("https /to-plain-server") << true;
        QTest::newRow("to its own host over http") << QByteArray("https /to-own-host-plain") << true;
        QTest::newRow("scheme in capitals") << QByteArray("https /capital-scheme") << true;
        // /via-https first hops over https to /to-plain-server and is then refused at the second
        // hop.
        QTest::newRow("after a hop over https") << QByteArray("https /via-https") << true;
        // A relative Location keeps the https of the page it came from and is followed.
        QTest::newRow("over https, relative") << QByteArray("https /relative") << false;
        // Starting plain, a redirect from http to http is followed as before.
        QTest::newRow("plain page to plain server") << QByteArray("http /to-plain-server") << false;
    }
    void httpClient_redirectFromHttpsToHttpRefused()
    {
        QFETCH(QByteArray, start);
        QFETCH(bool, refused);
        TTestTLSServer tls(FCerts.Good, FCerts.Key);
        TTestHTTPServer plain;
        plain.Page("/page", "plain page");
        tls.Page("/page", "secure page");
        tls.Routes["/to-plain-server"] = redirectTo("http://" + plain.Host() + "/page");
        // Same host and port as the TLS server but over http: still a downgrade.
        tls.Routes["/to-own-host-plain"] = redirectTo(tls.Http() + "/page");
        tls.Routes["/capital-scheme"] = redirectTo("HTTP://" + plain.Host() + "/page");
        tls.Routes["/via-https"] = redirectTo(tls.Https() + "/to-plain-server");
        tls.Routes["/relative"] = redirectTo("/page");
        const QByteArrayList parts = start.split(' ');
        // For example, "https /relative" becomes tls.Https() + "/relative".
        const QByteArray url = (parts[0] == "https" ? tls.Https() : tls.Http()) + parts[1];
        THTTPClient http;
        if (!refused) {
            const QByteArray page = http.Get(url);
            // A followed redirect must end at the page of the scheme it started with: the secure
            // page from https, the plain server's page from http.
            QCOMPARE(page, parts[0] == "https" ? QByteArray("secure page") : QByteArray("plain page"));
            return;
        }
        try {
            // Get must throw; getting past it fails the row.
            http.Get(url);
            QFAIL("a redirect from https to http was followed");
        } catch (const EHTTPError &e) {
            QCOMPARE(e.Reason(), kDowngrade);
            QCOMPARE(PlainReason(e), kDowngrade);
        }
        // The plain server heard nothing, and every request the TLS server got was encrypted, so
        // the refusal came before any plain request went out.
        QCOMPARE(plain.Requests.size(), 0);
        for (const TTLSRequest &r : tls.Requests)
            QVERIFY2(r.Secure, r.Line.constData());
        // The client's URL is left on the last https address it asked.
        QCOMPARE(http.URL.Protocol, QByteArray("https"));
    }

    // A service that sends its searches to plain http fails like one whose
    // certificate fails: the reason in the log and in the message, two terms
    // in a row end the service, and the plain address never hears of it.
    void query_redirectToHttpIsAFailedRequest()
    {
        THttpsFixture f;
        f.dm->kbmSearchData->Append();
        f.dm->fldSearchDataHouseNo->SetAsString("1");
        f.dm->fldSearchDataStreetName->SetAsString("X ST");
        f.dm->kbmSearchData->Post();
        TTestHTTPServer plain;
        plain.AnswerAll("plain page");
        TTestTLSServer server(FCerts.Good, FCerts.Key);
        server.AcceptPlain = false;
        // Every request, whatever its target, is sent on to the plain server with the same target.
        server.Fallback = [&plain](const TTLSRequest &r) { return redirectTo("http://" + plain.Host() + r.Target); };
        for (int i = 0; i < 3; ++i)
            f.setHost(i, server.Https());
        QCOMPARE(f.query(), TQueryResult::Unreached);
        // The plain server is never asked: each service's first request is refused at its
        // redirect.
        QCOMPARE(plain.Requests.size(), 0);
        QCOMPARE(server.Requests.size(), 6); // the first request of two terms of three services
        const QString searchBug = QStringLiteral("localhost:") + QString::fromLatin1(server.Port()) + " (Reverse Address)";
        QVERIFY(f.Progress.Questions.isEmpty());
        QCOMPARE(f.Progress.Messages.size(), 1);
        // The same message shape as for certificate failures, with the downgrade reason for every
        // service.
        QVERIFY2(f.Progress.Messages[0].contains(
                     QStringLiteral("6 requests failed (whitepages.com (USPS version): %1, 1 term not asked; %2: %1, 1 term not "
                                    "asked; Addresses.com (Reverse Address): %1, 1 term not asked).")
                         .arg(kDowngrade, searchBug)),
                 qPrintable(f.Progress.Messages[0]));
        const QStringList failed = f.Log.filter(QStringLiteral("    FAILED: "));
        QCOMPARE(failed.size(), 9);
        // Each service fails twice with the downgrade reason and then skips its third term.
        QCOMPARE(failed.mid(0, 3), (QStringList{"    FAILED: " + kDowngrade, "    FAILED: " + kDowngrade,
                                                "    FAILED: not asked: the service failed for two terms in a row"}));
    }

    // The Referer a request carries, on each hop, by the page it comes from
    // and the address it goes to: an https page's address never goes to an
    // http one; everything else keeps it as before.
    void httpClient_refererNeverFromHttpsToHttp_data()
    {
        // "{https}", "{HTTPS}" and "{http}" stand for the test server's origins.
        QTest::addColumn<QByteArray>("referer");
        QTest::addColumn<QByteArray>("link");
        QTest::addColumn<QByteArrayList>("seen"); // "scheme target <- referer" per request received
        // Pages the Referer comes from, before the origins are filled in.
        const QByteArray httpsPage = "{https}/results", httpPage = "{http}/results";
        // From an https page to an http address the Referer is sent empty.
        QTest::newRow("https page, http link") << httpsPage << QByteArray("{http}/detail")
                                               << QByteArrayList{"http /detail <- "};
        // The https page is recognised even with its scheme in capitals.
        QTest::newRow("https page in capitals, http link") << QByteArray("{HTTPS}/results") << QByteArray("{http}/detail")
                                                           << QByteArrayList{"http /detail <- "};
        // Both hops go to http, so neither carries the Referer.
        QTest::newRow("https page, http link redirected over http")
            << httpsPage << QByteArray("{http}/to-plain") << QByteArrayList{"http /to-plain <- ", "http /detail <- "};
        // The http hop has none, yet the https hop after it carries the https page's address
        // again: each hop is judged by its own target, and the Referer is not lost.
        QTest::newRow("https page, http link redirected to https")
            << httpsPage << QByteArray("{http}/to-secure")
            << QByteArrayList{"http /to-secure <- ", "https /detail <- " + httpsPage};
        QTest::newRow("https page, https link") << httpsPage << QByteArray("{https}/detail")
                                                << QByteArrayList{"https /detail <- " + httpsPage};
        QTest::newRow("https page, https link redirected over https")
            << httpsPage << QByteArray("{https}/to-secure")
            << QByteArrayList{"https /to-secure <- " + httpsPage, "https /detail <- " + httpsPage};
        // From an http page the Referer goes everywhere, to https as well.
        QTest::newRow("http page, http link") << httpPage << QByteArray("{http}/detail")
                                              << QByteArrayList{"http /detail <- " + httpPage};
        QTest::newRow("http page, https link") << httpPage << QByteArray("{https}/detail")
                                               << QByteArrayList{"https /detail <- " + httpPage};
    }
    void httpClient_refererNeverFromHttpsToHttp()
    {
        QFETCH(QByteArray, referer);
        QFETCH(QByteArray, link);
        QFETCH(QByteArrayList, seen);
        TTestTLSServer server(FCerts.Good, FCerts.Key);
        server.Page("/detail", "detail");
        server.Routes["/to-plain"] = redirectTo(server.Http() + "/detail");
        server.Routes["/to-secure"] = redirectTo(server.Https() + "/detail");
        auto filled = [&server](QByteArray text) {
            return text.replace("{https}", server.Https())
                .replace("{HTTPS}", "HTTPS://localhost:" + server.Port())
                .replace("{http}", server.Http());
        };
        THTTPClient http;
        http.Referer = filled(referer);
        QCOMPARE(http.Get(filled(link)), QByteArray("detail"));
        QByteArrayList received, expected;
        for (const TTLSRequest &r : server.Requests)
            received << (r.Secure ? "https " : "http ") + r.Target + " <- " + r.Headers.value("referer");
        for (const QByteArray &s : seen)
            expected << filled(s);
        QCOMPARE(received, expected);
        QCOMPARE(http.Referer, filled(referer)); // set by the engine, kept for its next request
    }

    // A result page over https whose detail link names another host over
    // plain http: the detail is still read, without the result page's
    // address (the searched street) in its Referer.
    void query_httpsResultPageLinkingPlainHostSendsNoReferer()
    {
        THttpsFixture f;
        TTestTLSServer server(FCerts.Good, FCerts.Key);
        serveServices(server);
        TTestHTTPServer plain;
        for (const QByteArray house : {"9501", "9601"}) {
            // The result link names the plain server with an absolute http address.
            server.Page("/search/ReverseAddress?street=" + house + "+W+SAHARA+AVE&where=89117",
                        "<div id=\"result_1\"><a href=\"http://" + plain.Host() + "/details/" + house
                            + "?a=1&amp;b=2\">1</a></div>");
            // The plain server gets the same detail bodies that serveServices gave the TLS server,
            // copied from its routes.
            plain.Page("/details/" + house + "?a=1&b=2", server.Routes.value("/details/" + house + "?a=1&b=2").Body);
        }
        SetSearchEngineEnabled(*f.dm, 1, false);
        SetSearchEngineEnabled(*f.dm, 2, false);
        f.setHost(0, server.Https());
        QCOMPARE(f.query(), TQueryResult::Filed);
        QCOMPARE(f.residents(), (QStringList{"LEE|9501 W SAHARA AVE|702-555-9501", "LEE|9601 W SAHARA AVE|702-555-9601"}));
        // One detail request per term reached the plain server, and neither carries a Referer
        // header at all.
        QCOMPARE(plain.Requests.size(), 2);
        for (const TTestRequest &r : plain.Requests)
            QVERIFY2(!r.Headers.contains("referer"), r.Headers.value("referer").constData());
        // The https requests still carry it.
        QVERIFY(server.Requests.last().Headers.value("referer").startsWith(server.Https() + "/search/ReverseAddress/"));
    }

    // No setting, and no answer of the site, lets a failing certificate
    // through: the client asked directly fails with the reason, again and
    // again, while a trusted site on the same client works.
    void httpClient_certificateFailureHasItsKind()
    {
        // Both servers share the key; only the expired certificate differs.
        TTestTLSServer bad(FCerts.Expired, FCerts.Key), good(FCerts.Good, FCerts.Key);
        bad.Page("/", "secret");
        good.Page("/", "fine");
        THTTPClient http;
        // Asked twice: a failure does not let the site through on the second try.
        for (int i = 0; i < 2; ++i) {
            try {
                http.Get(bad.Https() + "/");
                QFAIL("an expired certificate was accepted");
            } catch (const EHTTPError &e) {
                // Kind marks it as a certificate failure, and Reason gives the plain words the log
                // shows.
                QCOMPARE(e.Kind, EHTTPError::Certificate);
                QCOMPARE(e.Reason(), QStringLiteral("the site's certificate has expired"));
            }
        }
        // The same client still works with a trusted site after the failures.
        QCOMPARE(http.Get(good.Https() + "/"), QByteArray("fine"));
        // The expired site never received a request.
        QVERIFY(bad.Requests.isEmpty());
    }
};

// The class is declared in this .cpp file, so its moc output is included right after.
VORREL_TEST_CLASS(HttpsTest)
#include "tst_Https.moc"
