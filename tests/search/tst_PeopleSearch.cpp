/*
 * Exercises the people-search layer from its small helpers (SplitName, FormatPhone,
 * EncodeURIParam) through the three site engines up to the territory query run (QueryTerritory,
 * FetchTerritory) and the texts it shows. TSearchFixture builds a data module whose three service
 * host settings all name one TTestHTTPServer; tests register pages by target, or answer through
 * Fallback, Answer or OnRequest, then compare the recorded request targets, headers and the
 * results returned. TRecordingProgress is the progress display: it records lines, per-engine
 * states, questions and the result count, and can raise the stop flag at a chosen result.
 * TListEngine drives the store protocol of TPeopleSearch with no network at all. The private
 * helpers fill search terms, serve the standard pages for the 9501 and 9601 terms and read the
 * current territory's streets and residents back.
 */
#include "../database/TestHelpers.h"
#include "TestHTTPServer.h"
#include "TestMain.h"
#include "database/uQueryProgress.h"
#include "search/uEngineState.h"
#include "search/uPeopleSearch.h"
#include "search/uQueryContext.h"
#include "search/uQueryRun.h"

#include <QLocale>
#include <QTest>
#include <QTimer>

#include <memory>

// The QList<TServiceFailure> data column of failedRequestsQuestion can only be held in a QVariant
// once TServiceFailure is a declared metatype.
Q_DECLARE_METATYPE(TServiceFailure)

namespace {

// Its fields run house number, street, city, state and zip, as the URLs built from it show, e.g.
// "/addr/9501+W+SAHARA+AVE/LAS+VEGAS%2C+NV+89117".
const TSearchData kSahara{"9501", "W SAHARA AVE", "LAS VEGAS", "NV", "89117"};

// A data module whose services all live on the test server.
struct TSearchFixture : TFixture
{
    // Each fixture starts a server of its own; Page, Routes, Fallback, Answer and OnRequest decide
    // what the test's engines see, and Requests keeps what they asked, in arrival order.
    TTestHTTPServer server;
    TSearchFixture()
    {
        // The data module has to exist before its Settings can be written; all three "Services\\"
        // keys get the same host, so every engine made from SearchSettingsOf(*dm) talks to this
        // server.
        create();
        for (const char *key : {"WhitePagesHost", "SearchBugHost", "AddressesHost"})
            dm->Settings().WriteString(QStringLiteral("Services\\") + key, QString::fromLatin1(server.Host()));
        dm->Settings().KeepFileUnwritten();
    }
    // A fresh TSearchResults on each call, so a second call shows only that term's results.
    TSearchResults search(TPeopleSearch &engine, const TSearchData &term = kSahara)
    {
        TSearchResults results;
        engine.Search(term, results);
        return results;
    }
    // The targets of the recorded requests in order; tests compare whole lists, proving both which
    // pages were asked and that no other page was.
    QByteArrayList targets() const
    {
        QByteArrayList t;
        for (const TTestRequest &r : server.Requests)
            t << r.Target;
        return t;
    }
};

// An engine that stores what it is given, to test the protocol without a network.
class TListEngine : public TPeopleSearch
{
public:
    // count is how many results DoSearch stores; failAtEnd makes it throw once all of them are
    // stored.
    TListEngine(TdmMain &dm, int count, bool failAtEnd) : TPeopleSearch(SearchSettingsOf(dm)), FCount(count), FFail(failAtEnd) {}

protected:
    // Each result's LastName is its index as text, "0", "1", ..., so a test can tell from the
    // results which ones came back and in what order.
    void DoSearch() override
    {
        StartResults();
        for (int i = 0; i < FCount; ++i) {
            TSearchResult r;
            r.LastName = QByteArray::number(i);
            // A false return means the query was told to stop; returning at once is how an engine
            // honours an abort, and what was stored before stays.
            if (!StoreResult(r))
                return;
        }
        // Thrown only after every result was stored, so the "failure after five" row checks that
        // results stored before a failure are returned.
        if (FFail)
            throw EVorrelError("the page broke");
    }

private:
    int FCount;
    bool FFail;
};

// Records the query's progress; aborts at a chosen result; answers the
// question on failed requests as told.
class TRecordingProgress : public TQueryProgress
{
public:
    // Delegates with the data module's Aborted flag as the stop flag, so reaching abortAt acts
    // like the user clicking Abort.
    explicit TRecordingProgress(TdmMain &dm, int abortAt = 0) : TRecordingProgress(dm.Aborted, abortAt) {}
    // The stop flag is taken by reference; a fetch without a data module passes its own bool, the
    // one its context also reads.
    explicit TRecordingProgress(bool &stop, int abortAt = 0) : FStop(stop), FAbortAt(abortAt) {}
    void SetTerritory(const QString &t) override { Lines << "territory " + t; }
    void SetEngineTerm(int engine, const QString &name, const QString &term) override
    {
        Lines << QStringLiteral("%1 %2: %3").arg(engine).arg(name, term);
    }
    void SetEngineState(int engine, const QString &, const QString &state) override
    {
        States[engine] << state;
    }
    // Count is raised before the compare, so the first call gives 1 and abortAt 0 never matches: 0
    // means never stop. With abortAt 3 the third result sets the flag.
    void IncResultsCount() override
    {
        if (++Count == FAbortAt)
            FStop = true;
    }
    // Returns Accept, true unless a test clears it; that answer decides whether the query files
    // what it found despite the failures.
    bool AcceptFailures(const QString &failures, const QString &question) override
    {
        Failures << failures;
        Questions << question;
        return Accept;
    }
    QStringList Lines, Failures, Questions;
    QHash<int, QStringList> States; // by engine, in the order shown
    int Count = 0;
    bool Accept = true;

private:
    // The flag belongs to the caller, dm.Aborted or a local bool, and has to outlive this
    // recorder.
    bool &FStop;
    int FAbortAt;
};

} // namespace

class PeopleSearchTest : public QObject
{
    Q_OBJECT

private slots:
    // Runs before every test function; with the default locale fixed to US English, any text
    // formatted through QLocale matches the expected strings on any machine.
    void init() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }

    // Per the rows: an empty name gives false and empty outputs; otherwise the last word is the
    // last name, except four words, which split two and two; leading, trailing and doubled blanks
    // are dropped.
    void splitName_data()
    {
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QByteArray>("first");
        QTest::addColumn<QByteArray>("last");
        QTest::newRow("empty") << QByteArray() << false << QByteArray() << QByteArray();
        QTest::newRow("one word") << QByteArray("SMITH") << true << QByteArray() << QByteArray("SMITH");
        QTest::newRow("two words") << QByteArray("JOHN SMITH") << true << QByteArray("JOHN") << QByteArray("SMITH");
        QTest::newRow("three words") << QByteArray("JOHN A SMITH") << true << QByteArray("JOHN A") << QByteArray("SMITH");
        QTest::newRow("four words") << QByteArray("MARY ANN VAN DYKE") << true << QByteArray("MARY ANN") << QByteArray("VAN DYKE");
        QTest::newRow("extra spaces") << QByteArray(" JOHN  SMITH ") << true << QByteArray("JOHN") << QByteArray("SMITH");
    }
    void splitName()
    {
        QFETCH(QByteArray, name);
        QFETCH(bool, ok);
        QFETCH(QByteArray, first);
        QFETCH(QByteArray, last);
        // Preset so each row proves SplitName writes both outputs, clearing them too when it
        // returns false.
        QByteArray f = "x", l = "y";
        QCOMPARE(SplitName(name, f, l), ok);
        QCOMPARE(f, first);
        QCOMPARE(l, last);
    }

    // Per the rows: ten digits group as 3-3-4, an eleventh leading digit is dropped whether 1 or
    // 9, seven group as 3-4, five come back as they are; a trailing extension marked x, X, ext,
    // ext. or extension, in any case, with or without blanks, is cut before the digits are
    // counted.
    void formatPhone_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QByteArray>("phone");
        QTest::newRow("ten digits") << QByteArray("(702) 555-1234") << QByteArray("702-555-1234");
        QTest::newRow("eleven with 1") << QByteArray("1-702-555-1234") << QByteArray("702-555-1234");
        QTest::newRow("eleven with 9") << QByteArray("97025551234") << QByteArray("702-555-1234");
        QTest::newRow("seven") << QByteArray("555 1234") << QByteArray("555-1234");
        QTest::newRow("five") << QByteArray("12345") << QByteArray("12345");
        QTest::newRow("empty") << QByteArray() << QByteArray();
        QTest::newRow("extension x") << QByteArray("702.555.9253 x9") << QByteArray("702-555-9253");
        QTest::newRow("extension X, no blanks") << QByteArray("702.555.9253X12") << QByteArray("702-555-9253");
        QTest::newRow("extension x, blank after") << QByteArray("702.555.9253 x 9") << QByteArray("702-555-9253");
        QTest::newRow("extension ext") << QByteArray("(702) 555-9253 ext 45") << QByteArray("702-555-9253");
        QTest::newRow("extension ext.") << QByteArray("702-555-9253 Ext. 4") << QByteArray("702-555-9253");
        QTest::newRow("extension ext., no blanks") << QByteArray("702-555-9253ext.4") << QByteArray("702-555-9253");
        QTest::newRow("extension extension") << QByteArray("702-555-9253 extension 123") << QByteArray("702-555-9253");
        QTest::newRow("extension EXTENSION, trailing blank") << QByteArray("702-555-9253 EXTENSION 1 ") << QByteArray("702-555-9253");
        QTest::newRow("country code and extension") << QByteArray("1-702-555-9253 x9") << QByteArray("702-555-9253");
        QTest::newRow("seven digits and extension") << QByteArray("555-9253 x91") << QByteArray("555-9253");
        QTest::newRow("x without digits after it") << QByteArray("702.555.9253 x") << QByteArray("702-555-9253");
        // "box" ends in x but is a word, so it marks no extension: 702 555 925 and the 3 give ten
        // digits, 702-555-9253.
        QTest::newRow("a word ending in x is no extension") << QByteArray("702.555.925 box 3") << QByteArray("702-555-9253");
        // "x9" is not at the end, so it is no extension: the digits 7029 and 5559253 make eleven,
        // the first, 7, is dropped, and 0295559253 groups as 029-555-9253.
        QTest::newRow("only at the end") << QByteArray("702 x9 5559253") << QByteArray("029-555-9253");
    }
    void formatPhone()
    {
        QFETCH(QByteArray, text);
        QFETCH(QByteArray, phone);
        QCOMPARE(FormatPhone(text), phone);
    }

    // Checks all 256 byte values: bytes up to 0x20, from 0x81 up and the characters #%&*<>[]
    // become "%" and two upper-case hex digits, e.g. 0x0a gives "%0A" through rightJustified and
    // toUpper; every other byte stays itself.
    void parameterEncoding_coversEveryByte()
    {
        for (int b = 0; b < 256; ++b) {
            const QByteArray one(1, char(b));
            const bool encoded = b <= 0x20 || b >= 0x81 || QByteArray("#%&*<>[]").contains(char(b));
            const QByteArray expected = encoded ? "%" + QByteArray::number(b, 16).rightJustified(2, '0').toUpper() : one;
            QCOMPARE(EncodeURIParam(one), expected);
        }
        QCOMPARE(EncodeURIParam("9501 W SAHARA"), QByteArray("9501%20W%20SAHARA"));
        // "+", "=", "/" and "," pass unchanged, while "&" becomes %26 so it cannot start another
        // parameter.
        QCOMPARE(EncodeURIParam("1+MAIN&x=/,"), QByteArray("1+MAIN%26x=/,"));
        QCOMPARE(EncodeURIParam("MAIN ST & 5TH ST"), QByteArray("MAIN%20ST%20%26%205TH%20ST"));
        // AddURIParam appends "?" before the first parameter and "&" before later ones, encoding
        // the value: "1 2" becomes "1%202", and an empty value still adds "b=".
        TURI uri = TURI::Parse("http://h:81/p");
        AddURIParam(uri, "a", "1 2");
        AddURIParam(uri, "b", "");
        QCOMPARE(uri.FullText(), QByteArray("http://h:81/p?a=1%202&b="));
    }

    // The store protocol: aborts keep what was stored, more than 200 results
    // all come back, a failure keeps the results before it.
    void search_storeProtocol_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<bool>("fail");
        QTest::addColumn<int>("abortAt");
        QTest::addColumn<int>("returned");
        // Ten results offered, the third result raises the stop flag, three come back; over 200
        // all 450 come back; the throw after five keeps all five.
        QTest::newRow("abort after three") << 10 << false << 3 << 3;
        QTest::newRow("over 200") << 450 << false << 0 << 450;
        QTest::newRow("failure after five") << 5 << true << 0 << 5;
    }
    void search_storeProtocol()
    {
        QFETCH(int, count);
        QFETCH(bool, fail);
        QFETCH(int, abortAt);
        QFETCH(int, returned);
        TFixture f;
        f.create();
        // QueryStatus must point at the recorder for the engine's progress calls to reach it; it
        // is cleared at the end because the recorder lives on this stack frame.
        TRecordingProgress progress(*f.dm, abortAt);
        f.dm->QueryStatus = &progress;
        TListEngine engine(*f.dm, count, fail);
        TSearchResults results;
        engine.Search(kSahara, results);
        QCOMPARE(int(results.size()), returned);
        for (int i = 0; i < returned; ++i)
            QCOMPARE(results[size_t(i)].LastName, QByteArray::number(i));
        // The abort stays set in the data module until cleared; without this the second Search
        // would stop at its first result again.
        f.dm->Aborted = false;
        // The same engine and results object are reused: the expected size is the full count, so
        // the earlier abort or throw left nothing behind and the results are replaced, not added
        // to.
        engine.Search(kSahara, results); // ready for the next term
        QCOMPARE(int(results.size()), fail ? count : count);
        f.dm->QueryStatus = nullptr;
    }

    void search_failingFirstRequestReturnsNothingAndStaysReady()
    {
        TSearchFixture f;
        f.server.Server.close(); // nothing listens there any more
        TWhitePages engine(SearchSettingsOf(*f.dm));
        // Searching twice proves a failed first request leaves the engine able to run the next
        // term, which fails the same way instead of throwing.
        QVERIFY(f.search(engine).empty());
        QVERIFY(f.search(engine).empty());
        // The term text joins house and street, city, state, then two blanks before the zip.
        QCOMPARE(engine.SearchTermText(), QByteArray("9501 W SAHARA AVE, LAS VEGAS, NV  89117"));
    }

    void whitePages_walksResultsDetailsAndPages()
    {
        TSearchFixture f;
        // The form page: its action gives the search path and the cookie set here must come back
        // on the search request, where blanks in street are sent as "+".
        f.server.Page("/search/ReverseAddress/", "<html><form method=\"get\" action=\"/search/ReverseAddress\">"
                                                  "<input id=\"reverse_address_search\"></form></html>",
                      {{"Set-Cookie", "sid=abc; Path=/"}});
        // Results 1, 2 and 4: the walk stops at the missing result_3, so /details/4 is never
        // asked. "&amp;" in a link is decoded before the request, and the relative "details/2"
        // resolves against /search/ to /search/details/2.
        f.server.Page("/search/ReverseAddress?street=9501+W+SAHARA+AVE&where=89117",
                      "<div id=\"result_1\"><a href=\"/details/1?a=1&amp;b=2\">1</a></div>"
                      "<div id=\"result_2\"><a href=\"details/2\">2</a></div>"
                      "<div id=\"result_4\"><a href=\"/details/4\">4</a></div>"
                      "<a href=\"/search/ReverseAddress?page=2&amp;x=1\" class=\"next_button\">Next</a>");
        // Page 2's Next link points at page 2 itself; the engine does not ask for it again, so the
        // walk ends after its one result.
        f.server.Page("/search/ReverseAddress?page=2&x=1",
                      "<div id=\"result_1\"><a href=\"/details/5\">5</a></div>"
                      "<a href=\"/search/ReverseAddress?page=2&amp;x=1\" class=\"next_button\">again</a>");
        // The house number in the <p> and the street-address span are joined with a blank, "9501"
        // and "W SAHARA AVE" giving "9501 W SAHARA AVE"; the phone (702) 555-1234 is stored as
        // 702-555-1234.
        f.server.Page("/details/1?a=1&b=2", "<span class=\"given-name\">JOHN A</span> <span class=\"family-name\">SMITH</span>"
                                            "<div class=\"address adr\"><p>9501</p><span class=\"street-address\">W SAHARA AVE</span>"
                                            "<span class=\"locality\">LAS VEGAS</span><span class=\"region\">NV</span>"
                                            "<span class=\"postal-code\">89117</span>"
                                            "<span class=\"single_result_phone\">(702) 555-1234</span>");
        f.server.Page("/search/details/2", "<span class=\"single_result_phone\">702.555.9999</span>");
        // Only the first given-name counts, so the later "x" does not replace ANN; the empty <p>
        // adds nothing before the street address.
        f.server.Page("/details/5", "<span class=\"given-name\">ANN</span><span class=\"family-name\">LEE</span>"
                                    "<span class=\"given-name\">x</span><div class=\"address adr\"><p></p>"
                                    "<span class=\"street-address\">9503 W SAHARA AVE</span>");
        TWhitePages engine(SearchSettingsOf(*f.dm));
        const TSearchResults r = f.search(engine);
        QCOMPARE(f.targets(), (QByteArrayList{"/search/ReverseAddress/", "/search/ReverseAddress?street=9501+W+SAHARA+AVE&where=89117",
                                              "/details/1?a=1&b=2", "/search/details/2", "/search/ReverseAddress?page=2&x=1",
                                              "/details/5"}));
        const QByteArray base = "http://" + f.server.Host();
        // Requests[1] is the search: its referer is the form page's full URL, base plus path, and
        // it carries the form page's cookie.
        const TTestRequest &submit = f.server.Requests[1];
        QCOMPARE(submit.Headers.value("referer"), base + "/search/ReverseAddress/");
        QCOMPARE(submit.Headers.value("content-type"), QByteArray("application/x-www-form-urlencoded"));
        QVERIFY(submit.Headers.value("cookie").contains("sid=abc"));
        // The first detail request and the page-2 request, Requests[2] and [4], both name the
        // first results page as referer, not the request made just before.
        QCOMPARE(f.server.Requests[2].Headers.value("referer"), base + "/search/ReverseAddress?street=9501+W+SAHARA+AVE&where=89117");
        QCOMPARE(f.server.Requests[4].Headers.value("referer"), base + "/search/ReverseAddress?street=9501+W+SAHARA+AVE&where=89117");
        QCOMPARE(r.size(), size_t(3));
        QCOMPARE(r[0].FirstName + "|" + r[0].LastName + "|" + r[0].StreetAddress + "|" + r[0].City + "|" + r[0].State + "|" + r[0].Zip
                     + "|" + r[0].Phone,
                 QByteArray("JOHN A|SMITH|9501 W SAHARA AVE|LAS VEGAS|NV|89117|702-555-1234"));
        // The second result comes from a detail page with only a phone, so its name and street
        // stay empty.
        QCOMPARE(r[1].Phone + "|" + r[1].LastName + "|" + r[1].StreetAddress, QByteArray("702-555-9999||"));
        QCOMPARE(r[2].FirstName + " " + r[2].LastName + "|" + r[2].StreetAddress, QByteArray("ANN LEE|9503 W SAHARA AVE"));
    }

    void whitePages_termsAndSearchURL()
    {
        TSearchFixture f;
        TWhitePages engine(SearchSettingsOf(*f.dm));
        // A minimal form page; its action "/s" is where the search goes.
        f.server.Page("/search/ReverseAddress/", "<form action=\"/s\"><i id=\"reverse_address_search\"></form>");
        // No house number and no zip: street carries the street name alone and where stays empty.
        f.search(engine, {"", "W SAHARA AVE", "LAS VEGAS", "NV", ""});
        QCOMPARE(f.server.Requests.value(1).Target, QByteArray("/s?street=W+SAHARA+AVE&where="));
        // The static GetSearchURL joins the empty house with a blank, giving
        // "%20W%20SAHARA%20AVE"; with no zip, where holds city and state, "LAS VEGAS, NV", its
        // comma unencoded.
        QCOMPARE(TWhitePages::GetSearchURL(*f.dm, {"", "W SAHARA AVE", "LAS VEGAS", "NV", ""}),
                 "http://" + f.server.Host() + "/search/ReverseAddress?street=%20W%20SAHARA%20AVE&where=LAS%20VEGAS,%20NV");
        QCOMPARE(TWhitePages::GetName(*f.dm), QStringLiteral("whitepages.com (USPS version)"));
    }

    void searchBug_cutsTheZipAndReadsListings()
    {
        TSearchFixture f;
        // The form page sets k=1; the search request must send that cookie back.
        f.server.Page("/tools/reverse-address-search.aspx",
                      "<form name=\"byaddressForm\"><input type=\"hidden\" name=\"TYPE\" value=\"address\"></form>",
                      {{"Set-Cookie", "k=1"}});
        // A listing: the details link holding the name, then a ResultsData cell of street, <br>,
        // and "city, state zip"; a second ResultsData cell, when present, holds the phone.
        const QByteArray listing = "<a href=\"/peoplefinder/details.aspx?TYPE=address&id=%1\">%2</a>"
                                   "<td class=\"ResultsData\">%3<br>LAS VEGAS, NV 89117\n</td>";
        QByteArray page;
        page += QByteArray(listing).replace("%1", "1").replace("%2", "JOHN SMITH").replace("%3", "9501 W SAHARA AVE")
            + "<td class=\"ResultsData\">(702) 555-1234</td>";
        page += QByteArray(listing).replace("%1", "2").replace("%2", "ANN LEE").replace("%3", "9503 W SAHARA AVE")
            + "<td class=\"ResultsData\">702-555-9999</td>";
        // The third listing has no phone cell, and the expected results leave it out: two results
        // from three listings.
        page += QByteArray(listing).replace("%1", "3").replace("%2", "NO CELL").replace("%3", "9505 W SAHARA AVE");
        f.server.Page("/tools/reverse-address-search.aspx?TYPE=address&ADDRESS=9501%20W%20SAHARA%20AVE&CITY=LAS%20VEGAS&STATE=NV&ZIP=89117",
                      page);
        TSearchBug engine(SearchSettingsOf(*f.dm));
        // The zip "89117-1234" reaches the search URL as 89117 only, and SearchTermText shows
        // 89117 too.
        const TSearchResults r = f.search(engine, {"9501", "W SAHARA AVE", "LAS VEGAS", "NV", "89117-1234"});
        QCOMPARE(f.server.Requests.size(), 2);
        QVERIFY(f.server.Requests[1].Headers.value("cookie").contains("k=1"));
        QCOMPARE(r.size(), size_t(2));
        // The expected State is "NV 89117", everything after the city's comma, while Zip holds the
        // five digits alone.
        QCOMPARE(r[0].FirstName + "|" + r[0].LastName + "|" + r[0].StreetAddress + "|" + r[0].City + "|" + r[0].State + "|" + r[0].Zip
                     + "|" + r[0].Phone,
                 QByteArray("JOHN|SMITH|9501 W SAHARA AVE|LAS VEGAS|NV 89117|89117|702-555-1234"));
        QCOMPARE(engine.SearchTermText(), QByteArray("9501 W SAHARA AVE, LAS VEGAS, NV  89117"));
        // With no house number the ADDRESS value starts with an encoded blank, "%20MAIN", and the
        // zip is cut to five digits here as well.
        QCOMPARE(TSearchBug::GetSearchURL(*f.dm, {"", "MAIN", "A B", "NV", "89117-1234"}),
                 "http://" + f.server.Host() + "/tools/reverse-address-search.aspx?TYPE=address&ADDRESS=%20MAIN&CITY=A%20B&STATE=NV&ZIP=89117");
    }

    void addresses_pagesUntilAPageHasNoListing()
    {
        TSearchFixture f;
        // The Addresses path holds the street and "city, state zip" as two segments, blanks as "+"
        // and the comma as %2C.
        const QByteArray path = "/addr/9501+W+SAHARA+AVE/LAS+VEGAS%2C+NV+89117";
        QCOMPARE(TAddresses::GetSearchURL(*f.dm, kSahara), "http://" + f.server.Host() + path);
        // An empty house number leaves a "+" before MAIN.
        QVERIFY(TAddresses::GetSearchURL(*f.dm, {"", "MAIN ST", "X", "NV", "1"}).endsWith("/addr/+MAIN+ST/X%2C+NV+1"));
        // JOHN's listing_header comes after his name and before his detail block; ANN's comes
        // after her detail, and the expected results give her no phone.
        f.server.Page(path, "<div class=\"wp_detail_name\"><a href=\"x\">JOHN SMITH</a></div>"
                            "<div class=\"listing_header\">(702) 555-1234</div>"
                            "<div class=\"listing_detail\">9501 W SAHARA AVE<br>LAS VEGAS, NV 89117</div>"
                            "<div class=\"wp_detail_name\"><a href=\"y\">ANN LEE</a></div>"
                            "<div class=\"listing_detail\">9503 W SAHARA AVE<br>LAS VEGAS, NV 89117</div>"
                            "<div class=\"listing_header\">999-999-9999</div>");
        // The next page is the path plus "/p2"; it has no listing, so paging stops there and no
        // "/p3" is asked.
        f.server.Page(path + "/p2", "<html>no more</html>");
        TAddresses engine(SearchSettingsOf(*f.dm));
        const TSearchResults r = f.search(engine);
        QCOMPARE(f.targets(), (QByteArrayList{path, path + "/p2"}));
        QCOMPARE(r.size(), size_t(2));
        QCOMPARE(r[0].FirstName + "|" + r[0].LastName + "|" + r[0].StreetAddress + "|" + r[0].City + "|" + r[0].State + "|" + r[0].Zip
                     + "|" + r[0].Phone,
                 QByteArray("JOHN|SMITH|9501 W SAHARA AVE|LAS VEGAS|NV|89117|702-555-1234"));
        QCOMPARE(r[1].Phone, QByteArray()); // its header follows its detail block
        QCOMPARE(TAddresses::GetName(*f.dm), QStringLiteral("Addresses.com (Reverse Address)"));
    }

    // A site that shows the same page whatever page is asked for, or sends
    // every page number back to the first page: the term ends by itself and
    // files each listing once.
    void paging_endsWhenTheSiteRepeatsItself_data()
    {
        QTest::addColumn<bool>("whitePages");
        QTest::addColumn<bool>("redirects"); // else: the page number is ignored
        QTest::newRow("Addresses, page ignored") << false << false;
        QTest::newRow("Addresses, page sent back") << false << true;
        QTest::newRow("WhitePages, page ignored") << true << false;
        QTest::newRow("WhitePages, page sent back") << true << true;
    }
    void paging_endsWhenTheSiteRepeatsItself()
    {
        QFETCH(bool, whitePages);
        QFETCH(bool, redirects);
        TSearchFixture f;
        const QByteArray base = "http://" + f.server.Host();
        QByteArray first;
        QByteArrayList expected;
        // WhitePages: page 1 lists results 1 and 2 and links Next to /s?page=2; the fallback
        // answers every target that has no page of its own.
        if (whitePages) {
            f.server.Page("/search/ReverseAddress/", "<form action=\"/s\"><i id=\"reverse_address_search\"></form>");
            first = "/s?street=9501+W+SAHARA+AVE&where=89117";
            const QByteArray listing = "<div id=\"result_1\"><a href=\"/d/1\">1</a></div><div id=\"result_2\"><a href=\"/d/2\">2</a></div>"
                                       "<a href=\"/s?page=2\" class=\"next_button\">Next</a>";
            f.server.Page(first, listing);
            f.server.Page("/d/1", "<span class=\"single_result_phone\">702-555-0001</span>");
            f.server.Page("/d/2", "<span class=\"single_result_phone\">702-555-0002</span>");
            // Page ignored: the same two results with a Next link numbered by the asked target's
            // length, "/s?page=2" being 9 bytes, so the link reads "/s?page=9". Page sent back: a
            // 302 to the first page's full URL.
            f.server.Fallback = [=](const QByteArray &target) {
                TTestResponse r;
                if (redirects)
                    r.Status = 302, r.Headers = {{"Location", base + first}};
                else
                    r.Body = QByteArray(listing).replace("page=2", "page=" + QByteArray::number(target.size()));
                return r;
            };
            // Only one follow-on page is asked: its results repeat 1 and 2, or it redirects to the
            // first page, which is not asked again; no detail page is asked twice.
            expected = {"/search/ReverseAddress/", first, "/d/1", "/d/2", "/s?page=2"};
        } else {
            // Addresses: the fallback repeats the same listing for any page, or answers 301 with
            // the first path as a relative Location.
            first = "/addr/9501+W+SAHARA+AVE/LAS+VEGAS%2C+NV+89117";
            const QByteArray listing = "<div class=\"wp_detail_name\"><a>JOHN SMITH</a></div>"
                                       "<div class=\"listing_detail\">9501 W SAHARA AVE<br>LAS VEGAS, NV 89117<</div>";
            f.server.Page(first, listing);
            f.server.Fallback = [=](const QByteArray &) {
                TTestResponse r;
                if (redirects)
                    r.Status = 301, r.Headers = {{"Location", first}};
                else
                    r.Body = listing;
                return r;
            };
            // /p2 is asked once: it repeats the first page's listing or points back to it, and
            // paging stops.
            expected = {first, first + "/p2"};
        }
        std::unique_ptr<TPeopleSearch> engine;
        if (whitePages)
            engine = std::make_unique<TWhitePages>(SearchSettingsOf(*f.dm));
        else
            engine = std::make_unique<TAddresses>(SearchSettingsOf(*f.dm));
        const TSearchResults r = f.search(*engine);
        QCOMPARE(f.targets(), expected);
        // Repeated listings are filed once: two results for WhitePages, one for Addresses.
        QCOMPARE(int(r.size()), whitePages ? 2 : 1);
        // the next term pages afresh
        f.server.Requests.clear();
        // The same engine on the same term makes the same requests and finds the same count, so
        // what it kept to detect repeats does not carry over to the next term.
        QCOMPARE(int(f.search(*engine).size()), whitePages ? 2 : 1);
        QCOMPARE(f.targets(), expected);
    }

    // Redirects and the answers to follow-on pages, for both engines that
    // page. Each page of the list is served as its row says: "ok" (a page
    // with a listing of its own), "cookie" (302 to itself with a cookie
    // until the cookie comes back), "self once" (302 to itself once, no
    // cookie), "self forever", "none" (a page without listings) or an error
    // status. A cookie check gives what a plain page gives; only 404 and 410
    // end a list, on a follow-on page; every other failure is the term's.
    void paging_redirectsAndFollowOnStatuses_data()
    {
        QTest::addColumn<bool>("whitePages");
        QTest::addColumn<QStringList>("pages");
        QTest::addColumn<int>("found");
        QTest::addColumn<QString>("failure"); // the start of the reason; empty: no failure
        // Every row is made once for each engine, its name prefixed with the engine's.
        for (const bool wp : {false, true}) {
            const QString e = wp ? QStringLiteral("WhitePages, ") : QStringLiteral("Addresses, ");
            // Addresses pages until a page has no listing, so its lists end with a "none" page;
            // WhitePages ends at a page without a Next link, which listing(n) leaves off the last
            // page.
            const QStringList end = wp ? QStringList() : QStringList{"none"};
            auto row = [&](const char *name, const QStringList &pages, int found, const QString &failure) {
                QTest::newRow(qPrintable(e + QLatin1String(name))) << wp << pages << found << failure;
            };
            row("plain pages", QStringList{"ok", "ok"} + end, 2, QString());
            row("cookie check on the first page", QStringList{"cookie", "ok"} + end, 2, QString());
            row("cookie check on page 2", QStringList{"ok", "cookie"} + end, 2, QString());
            row("redirect to itself once, no cookie", QStringList{"self once", "ok"} + end, 2, QString());
            // An endless redirect on page 1 finds nothing and fails with "Too many redirects".
            row("redirect to itself forever", {"self forever"}, 0, "Too many redirects");
            row("page 2 redirects to itself forever", {"ok", "self forever"}, 1, "Too many redirects");
            // 404 and 410 on a follow-on page end the list without a failure, keeping page 1's
            // result.
            row("page 2: 404", {"ok", "404"}, 1, QString());
            row("page 2: 410", {"ok", "410"}, 1, QString());
            // Any other status on page 2 fails the term, the reason starting with the status line,
            // yet page 1's result is still returned.
            row("page 2: 500", {"ok", "500"}, 1, "HTTP/1.1 500");
            row("page 2: 503", {"ok", "503"}, 1, "HTTP/1.1 503");
            row("page 2: 429", {"ok", "429"}, 1, "HTTP/1.1 429");
            // The cookie check on page 2 costs an extra request but still yields its listing, so
            // two are found before page 3's 503.
            row("page 3: 503 after a cookie check", {"ok", "cookie", "503"}, 2, "HTTP/1.1 503");
            // On the first page even 404 and 410 fail the term.
            row("first page: 404", {"404"}, 0, "HTTP/1.1 404");
            row("first page: 410", {"410"}, 0, "HTTP/1.1 410");
        }
    }
    void paging_redirectsAndFollowOnStatuses()
    {
        QFETCH(bool, whitePages);
        QFETCH(QStringList, pages);
        QFETCH(int, found);
        QFETCH(QString, failure);
        TSearchFixture f;
        const QByteArray first = whitePages ? "/s?street=9501+W+SAHARA+AVE&where=89117" : "/addr/9501+W+SAHARA+AVE/LAS+VEGAS%2C+NV+89117";
        // Page 1 is the term's own URL; page n is "/s?page=n" for WhitePages and first plus "/pn"
        // for Addresses, e.g. target(3) is first + "/p3".
        auto target = [&](int n) -> QByteArray {
            if (n == 1)
                return first;
            return whitePages ? "/s?page=" + QByteArray::number(n) : first + "/p" + QByteArray::number(n);
        };
        // A WhitePages page holds one result linking /d/n and a Next link while n is below the
        // list's length; an Addresses page names "PERSON n", so the split leaves n as LastName.
        auto listing = [&](int n) -> QByteArray {
            if (whitePages) {
                QByteArray page = "<div id=\"result_1\"><a href=\"/d/" + QByteArray::number(n) + "\">x</a></div>";
                if (n < pages.size())
                    page += "<a href=\"" + target(n + 1) + "\" class=\"next_button\">Next</a>";
                return page;
            }
            return "<div class=\"wp_detail_name\"><a>PERSON " + QByteArray::number(n)
                + "</a></div><div class=\"listing_detail\">9501 W SAHARA AVE<br>LAS VEGAS, NV 89117<</div>";
        };
        f.server.Page("/search/ReverseAddress/", "<form action=\"/s\"><i id=\"reverse_address_search\"></form>");
        // Detail page /d/n carries phone 702-555-000n, so a WhitePages result's phone tells which
        // page it came from.
        for (int n = 1; n <= 3; ++n)
            f.server.Page("/d/" + QByteArray::number(n), "<span class=\"single_result_phone\">702-555-000" + QByteArray::number(n) + "</span>");
        QHash<QByteArray, int> asked;
        // Answers only targets that are pages of the row's list and returns false for the others;
        // the form and detail pages are registered with Page. asked counts each target's requests
        // for the checks at the end.
        f.server.Answer = [&](const TTestRequest &request, TTestResponse &response) {
            const int times = ++asked[request.Target];
            int n = 0;
            // n is the position of the asked target in the list, 0 when it is none of them.
            for (int i = 1; i <= pages.size(); ++i)
                if (request.Target == target(i))
                    n = i;
            if (n == 0)
                return false;
            const QString how = pages[n - 1];
            // An absolute Location naming the very target asked, so following it asks the same
            // target again.
            const QList<QPair<QByteArray, QByteArray>> toItself = {{"Location", "http://" + f.server.Host() + request.Target}};
            if (how == u"ok") {
                response.Body = listing(n);
            } else if (how == u"none") {
                response.Body = "<html>no one</html>";
            } else if (how == u"cookie") {
                // The first visit sets check=n and redirects to itself; the client has to store
                // the cookie and send it on the redirected request, which then gets the listing.
                if (request.Headers.value("cookie").contains("check=" + QByteArray::number(n))) {
                    response.Body = listing(n);
                } else {
                    response.Status = 302;
                    response.Headers = toItself;
                    response.Headers.append({"Set-Cookie", "check=" + QByteArray::number(n) + "; Path=/"});
                }
            } else if (how == u"self once" && times == 1) {
                response.Status = 302;
                response.Headers = toItself;
            } else if (how == u"self once") {
                response.Body = listing(n);
            } else if (how == u"self forever") {
                response.Status = 302;
                response.Headers = toItself;
            } else {
                // Any other word is a status number, e.g. "503", with a body the engine must not
                // read as a listing.
                response.Status = how.toInt();
                response.Body = "error page";
            }
            return true;
        };
        std::unique_ptr<TPeopleSearch> engine;
        if (whitePages)
            engine = std::make_unique<TWhitePages>(SearchSettingsOf(*f.dm));
        else
            engine = std::make_unique<TAddresses>(SearchSettingsOf(*f.dm));
        const TSearchResults r = f.search(*engine);
        QCOMPARE(int(r.size()), found);
        // Results are compared by position: the i-th has phone 702-555-000(i+1), or for Addresses
        // LastName "i+1", so pages are filed in order.
        for (int i = 0; i < found; ++i) {
            if (whitePages)
                QCOMPARE(r[size_t(i)].Phone, "702-555-000" + QByteArray::number(i + 1));
            else
                QCOMPARE(r[size_t(i)].LastName, QByteArray::number(i + 1));
        }
        // Compares only the start of the reason, as many characters as the row's failure has.
        QCOMPARE(engine->LastFailure() ? engine->LastFailure()->Reason().left(failure.size()) : QString(), failure);
        // Only page 1's endless redirect is counted; page 2's row ends in "redirects to itself
        // forever" and does not match.
        if (QString(QTest::currentDataTag()).endsWith("redirect to itself forever"))
            QCOMPARE(asked.value(first), 16); // the request and its 15 redirects
        // a list that ended asks for no page past its end
        if (failure.isEmpty() && pages.last() != u"ok")
            QCOMPARE(asked.value(target(int(pages.size()) + 1)), 0);
    }

    // What the term holds reaches the site: bytes past ASCII as their
    // Windows-1252 value, and "#", "?", "%" in a path value escaped, so a
    // page number is not cut off behind a "#".
    void requestLine_carriesTheTermsBytes_data()
    {
        QTest::addColumn<int>("engine");
        QTest::addColumn<QByteArray>("street");
        QTest::addColumn<QByteArray>("city");
        QTest::addColumn<QByteArray>("target");
        // Engine 2 builds /addr/ paths; the byte \xc9 is sent as %C9, not as UTF-8.
        QTest::newRow("accented city") << 2 << QByteArray("MAIN ST") << QByteArray("MONTR\xc9" "AL")
                                       << QByteArray("/addr/1+MAIN+ST/MONTR%C9AL%2C+NV+89117");
        // "#" becomes %23, so the rest of the path is not taken as a fragment.
        QTest::newRow("# in the street") << 2 << QByteArray("MAIN ST #4") << QByteArray("X")
                                         << QByteArray("/addr/1+MAIN+ST+%234/X%2C+NV+89117");
        QTest::newRow("? and %") << 2 << QByteArray("WHY? 100%") << QByteArray("X") << QByteArray("/addr/1+WHY%3F+100%25/X%2C+NV+89117");
        // The control byte 0x01, DEL 0x7F and 0xFF are all escaped in the path.
        QTest::newRow("control, DEL, 0xFF") << 2 << QByteArray("A\x01" "B\x7f" "C") << QByteArray("\xff")
                                            << QByteArray("/addr/1+A%01B%7FC/%FF%2C+NV+89117");
        // Engine 0 goes through the form page; in its query \xc9 and \x80 are sent as %C9 and %80,
        // blanks as "+".
        QTest::newRow("euro sign in a query") << 0 << QByteArray("CAF\xc9 \x80") << QByteArray("X")
                                              << QByteArray("/s?street=1+CAF%C9+%80&where=89117");
        // An "&" in a query value would start a parameter " 5TH ST".
        QTest::newRow("& in a query") << 0 << QByteArray("MAIN ST & 5TH ST") << QByteArray("X")
                                      << QByteArray("/s?street=1+MAIN+ST+%26+5TH+ST&where=89117");
        // "+" and "=" are left as they are in a query value, so "A+B=C" arrives unchanged.
        QTest::newRow("+ and = in a query stay") << 0 << QByteArray("A+B=C") << QByteArray("X")
                                                 << QByteArray("/s?street=1+A+B=C&where=89117");
    }
    void requestLine_carriesTheTermsBytes()
    {
        QFETCH(int, engine);
        QFETCH(QByteArray, street);
        QFETCH(QByteArray, city);
        QFETCH(QByteArray, target);
        TSearchFixture f;
        f.server.Page("/search/ReverseAddress/", "<form action=\"/s\"><i id=\"reverse_address_search\"></form>");
        f.server.Page(target, "<div class=\"wp_detail_name\"><a>JOHN SMITH</a></div>"
                              "<div class=\"listing_detail\">1 MAIN ST<br>X, NV 89117<</div>");
        // The engine is made by its registry index, so the row's number picks the request format.
        const std::unique_ptr<TPeopleSearch> e = GetPeopleSearchClasses().at(size_t(engine)).Create(SearchSettingsOf(*f.dm));
        f.search(*e, {"1", street, city, "NV", "89117"});
        // Engine 0 asks for the form page first, so its search is the second request; for engine 2
        // it is the first. The whole request line is compared.
        const QByteArray line = f.server.Requests.value(engine == 0 ? 1 : 0).Line;
        QCOMPARE(line, "GET " + target + " HTTP/1.1");
        if (engine == 2) // the page had a listing: its next page is asked for, suffix and all
            QCOMPARE(f.server.Requests.value(1).Target, target + "/p2");
    }

    // Links to other schemes fail like a failed request; a UTF-8 page is
    // stored as Windows-1252; Abort ends a request that never answers.
    void httpClient_schemesCharsetsAndAbort()
    {
        TSearchFixture f;
        // A client used alone, outside any engine; failureOf gives the text a call failed with,
        // which the checks test by its start or content.
        THTTPClient http;
        QVERIFY(failureOf([&] { http.Get("file:///etc/passwd"); }).startsWith("Only http and https"));
        // é arrives in UTF-8 and is returned as \xe9; the CJK character, which has no Windows-1252
        // byte, becomes "?".
        f.server.Page("/utf8", QString::fromUtf8("caf\u00e9 \u4e2d").toUtf8(), {{"Content-Type", "text/html; charset=UTF-8"}});
        f.server.Page("/meta", "<meta charset=\"utf-8\">\xc3\xa9");
        f.server.Page("/raw", "\xe9");
        QCOMPARE(http.Get("http://" + f.server.Host() + "/utf8"), QByteArray("caf\xe9 ?"));
        // "/meta" resolves against the last URL asked, on the same host; the meta tag alone brings
        // the same conversion, \xc3\xa9 to \xe9.
        QCOMPARE(http.Get("/meta"), QByteArray("<meta charset=\"utf-8\">\xe9"));
        // "raw" resolves against the previous URL too; with no charset anywhere the byte \xe9
        // comes back as sent.
        QCOMPARE(http.Get("raw"), QByteArray("\xe9"));
        QVERIFY(failureOf([&] { http.Get("/missing"); }).contains("404"));

        // A server that trickles a byte now and then never trips the read
        // time-out; the deadline of the whole request ends it.
        f.server.Page("/trickle", QByteArray(100, 'x'));
        // One byte every 200 ms: 100 bytes would take 20 seconds, far past the one-second total
        // deadline, while no gap lasts long enough for the read time-out.
        f.server.Routes["/trickle"].TrickleMs = 200;
        http.TotalTimeout = 1000;
        QVERIFY(failureOf([&] { http.Get("/trickle"); }).startsWith("No complete answer from 127.0.0.1 within 1 seconds"));
        // 0 turns the whole-request deadline off again for the requests below.
        http.TotalTimeout = 0;

        f.server.Routes["/never"].NoAnswer = true;
        bool abort = false;
        // AbortRequested is how the client asks whether to stop; the timer sets the flag after 100
        // ms, while Get still waits on /never, which never answers.
        http.AbortRequested = [&] { return abort; };
        QTimer::singleShot(100, [&] { abort = true; });
        // the read time-out would say "Read timed out", after two minutes
        QCOMPARE(failureOf([&] { http.Get("/never"); }), QStringLiteral("The request was aborted"));
    }

    // The query run, each case of one table: what the log, the streets and the
    // residents hold afterwards. Unserved pages fail their requests; the
    // question that follows is answered Yes, so what was found is filed.
    void queryTerritory_data()
    {
        QTest::addColumn<QList<int>>("engines");   // enabled registry indexes
        QTest::addColumn<QStringList>("terms");    // "house|street|city"
        QTest::addColumn<bool>("dedupe");
        QTest::addColumn<int>("abortAt");
        QTest::addColumn<QStringList>("streets");  // "name|city" in order
        QTest::addColumn<int>("residents");
        // Two houses on one street: one street filed with one resident from each house.
        QTest::newRow("two houses, one street") << QList<int>{2} << QStringList{"9501|W SAHARA AVE|LAS VEGAS", "9601|W SAHARA AVE|LAS VEGAS"}
                                                << false << 0 << QStringList{"W SAHARA AVE|LAS VEGAS"} << 2;
        // the second term's page is not served: it finds nothing, but its street is the first one's
        QTest::newRow("letter case shares a street") << QList<int>{2} << QStringList{"9501|W SAHARA AVE|LAS VEGAS", "9601|W SAHARA AVE|Las Vegas"}
                                                     << true << 0 << QStringList{"W SAHARA AVE|LAS VEGAS"} << 1;
        // The EMPTY ST page is served without a listing, so the street is listed with no
        // residents.
        QTest::newRow("nothing found still lists the street") << QList<int>{2} << QStringList{"1|EMPTY ST|X"} << true << 0
                                                              << QStringList{"EMPTY ST|X"} << 0;
        // Engines 1 and 2, stop at the first result: the old street and resident remain.
        QTest::newRow("abort files nothing") << QList<int>{1, 2} << QStringList{"9501|W SAHARA AVE|LAS VEGAS", "9601|W SAHARA AVE|LAS VEGAS"}
                                             << false << 1 << QStringList{"Old St|"} << 1;
        // Engines 1 and 2 each find someone with phone 702-555-1234 per serveSahara: without
        // duplicate processing both stay, with it they become one.
        QTest::newRow("duplicates stay without processing") << QList<int>{1, 2} << QStringList{"9501|W SAHARA AVE|LAS VEGAS"} << false
                                                            << 0 << QStringList{"W SAHARA AVE|LAS VEGAS"} << 2;
        QTest::newRow("duplicates merged by phone") << QList<int>{1, 2} << QStringList{"9501|W SAHARA AVE|LAS VEGAS"} << true << 0
                                                    << QStringList{"W SAHARA AVE|LAS VEGAS"} << 1;
    }
    void queryTerritory()
    {
        QFETCH(QList<int>, engines);
        QFETCH(QStringList, terms);
        QFETCH(bool, dedupe);
        QFETCH(int, abortAt);
        QFETCH(QStringList, streets);
        QFETCH(int, residents);
        TSearchFixture f;
        for (int i = 0; i < SearchEngineCount(); ++i)
            SetSearchEngineEnabled(*f.dm, i, engines.contains(i));
        f.dm->SetRemoveDuplicates(dedupe);
        // Serves the Addresses and the second engine's pages for the 9501 and 9601 terms; the
        // EMPTY ST page is added below.
        serveSahara(f.server);
        f.server.Page("/addr/1+EMPTY+ST/X%2C+NV+89117", "<html>no one lives here</html>");
        // The old street and resident: a filed query replaces them, an aborted one leaves them.
        f.addTerritory("101", "North Side");
        f.addStreet("Old St"); // replaced by the query
        f.addResident("Old");
        addTerms(f, terms);
        QStringList log;
        // Collects each log line in the order the run writes them.
        f.dm->SearchLog = [&](const QString &line) { log << line; };
        TRecordingProgress progress(*f.dm, abortAt);
        f.dm->QueryStatus = &progress;
        const TQueryResult result = QueryTerritory(*f.dm);
        f.dm->QueryStatus = nullptr;

        QCOMPARE(streetsAndResidents(f).first, streets);
        QCOMPARE(streetsAndResidents(f).second, residents);
        // Whatever the outcome, the log opens with a heading naming the territory's number and
        // name, then an empty line.
        QCOMPARE(log.value(0), QStringLiteral("### Querying Web Databases For Territory:  # 101 - North Side"));
        QCOMPARE(log.value(1), QString());
        if (abortAt > 0) {
            QCOMPARE(result, TQueryResult::Aborted);
            QVERIFY(f.dm->fldTerritoryQueryDate->IsNull());
            // After an abort the log holds only the heading, the empty line and this sentence, and
            // the query date stays empty.
            QCOMPARE(log.mid(2), QStringList{"Query aborted: the territory's contact data was left as it was."});
            return;
        }
        QCOMPARE(result, TQueryResult::Filed);
        QVERIFY(!f.dm->fldTerritoryQueryDate->IsNull());
        int totals = 0;
        // "TOTAL Contacts Found: " is 22 characters, so mid(22) is each engine's number; their sum
        // must equal the progress count, one increment per result.
        for (const QString &line : log)
            if (line.startsWith("TOTAL Contacts Found: "))
                totals += line.mid(22).toInt();
        QCOMPARE(progress.Count, totals);
        // One "Starting the search on" line per enabled engine.
        QCOMPARE(log.filter("Starting the search on ").size(), engines.size());
        // The Addresses part of the log: a start line, one FOUND line per term in the term's text,
        // the total and a finish line.
        if (QByteArray(QTest::currentDataTag()) == "two houses, one street")
            QCOMPARE(log.mid(2, 5), (QStringList{"Starting the search on Addresses.com (Reverse Address)",
                                                 "    FOUND 1 result(s) from query: 9501 W SAHARA AVE, LAS VEGAS, NV  89117",
                                                 "    FOUND 1 result(s) from query: 9601 W SAHARA AVE, LAS VEGAS, NV  89117",
                                                 "TOTAL Contacts Found: 2", "Finished searching on Addresses.com (Reverse Address)"}));
        if (QByteArray(QTest::currentDataTag()) == "letter case shares a street") {
            // The second term's city "Las Vegas" makes a URL that is not served, so it gets a 404:
            // its FOUND 0 line is followed by a FAILED line, and the question counts one failed
            // search and the one found.
            QCOMPARE(log.mid(4, 2), (QStringList{"    FOUND 0 result(s) from query: 9601 W SAHARA AVE, Las Vegas, NV  89117",
                                                 "    FAILED: HTTP/1.1 404 Error"}));
            QCOMPARE(progress.Questions,
                     QStringList{"Some searches failed: Addresses.com (Reverse Address) (the site answered with error 404, 1 search "
                                 "failed). Replace this territory's residents with the 1 found anyway? No keeps the residents you have."});
        } else {
            QVERIFY(progress.Questions.isEmpty());
        }
    }

    // The engines ask their services side by side, each service one request
    // at a time; the files and the log are those of a run that asks one
    // engine after another.
    void queryTerritory_sideBySideFilesAsOneAfterAnother()
    {
        // One server per service, so each service's request sequence can be compared on its own.
        TTestHTTPServer servers[3];
        // Runs the whole query once, engine after engine when oneAfterAnother is true, and returns
        // the saved table files, filling the log and one request sequence per server; "not filed"
        // stands for any other result so the comparison fails.
        auto run = [&](bool oneAfterAnother, QStringList &log, QList<QByteArrayList> &requests) -> QByteArray {
            TSearchFixture f;
            f.dm->Settings().WriteString(QStringLiteral("Services\\WhitePagesHost"), QString::fromLatin1(servers[0].Host()));
            f.dm->Settings().WriteString(QStringLiteral("Services\\SearchBugHost"), QString::fromLatin1(servers[1].Host()));
            f.dm->Settings().WriteString(QStringLiteral("Services\\AddressesHost"), QString::fromLatin1(servers[2].Host()));
            f.dm->SetRemoveDuplicates(true);
            f.addTerritory("101", "North Side");
            addTerms(f, {"9501|W SAHARA AVE|LAS VEGAS", "9601|W SAHARA AVE|LAS VEGAS", "1|EMPTY ST|X"});
            f.dm->SearchLog = [&](const QString &line) { log << line; };
            for (TTestHTTPServer &s : servers)
                s.Requests.clear();
            TRecordingProgress progress(*f.dm);
            f.dm->QueryStatus = &progress;
            const TQueryResult result = QueryTerritory(*f.dm, oneAfterAnother);
            f.dm->QueryStatus = nullptr;
            if (result != TQueryResult::Filed)
                return "not filed";
            f.dm->kbmTerritory->Edit(); // the time stamp is not what is compared
            f.dm->fldTerritoryQueryDate->Clear();
            f.dm->kbmTerritory->Post();
            // Writes the tables so the files can be read back and compared byte for byte between
            // the two runs.
            f.dm->SaveTables();
            QByteArray files;
            for (const TdmMain::TTableFile &tf : f.dm->OriginalTableFiles())
                files += f.read(tf.FileName);
            for (TTestHTTPServer &s : servers) {
                QByteArrayList sequence;
                // Each request is reduced to its line, referer and cookie: both runs must agree in
                // order and headers for each service.
                for (const TTestRequest &r : s.Requests)
                    sequence << r.Line + " | " + r.Headers.value("referer") + " | " + r.Headers.value("cookie");
                requests << sequence;
            }
            return files;
        };
        for (int i = 0; i < 3; ++i) {
            // Every server answers all three engines' pages; for EMPTY ST the Addresses page is
            // empty and the second engine's search page holds "none".
            serveSahara(servers[i]);
            servers[i].Page("/addr/1+EMPTY+ST/X%2C+NV+89117", "<html></html>");
            servers[i].Page("/tools/reverse-address-search.aspx?TYPE=a&ADDRESS=1%20EMPTY%20ST&CITY=X&STATE=NV&ZIP=89117", "none");
            servers[i].Page("/search/ReverseAddress/", "<form action=\"/s\"><i id=\"reverse_address_search\"></form>",
                            {{"Set-Cookie", "wp=1"}});
            // Any other target: a "/s?" search gets one result linking /d/1, anything else, /d/1
            // included, gets a page with a phone.
            servers[i].Fallback = [](const QByteArray &target) {
                TTestResponse r;
                r.Body = target.startsWith("/s?") ? "<div id=\"result_1\"><a href=\"/d/1\">1</a></div>"
                                                  : "<span class=\"single_result_phone\">702-555-7777</span>";
                return r;
            };
            // Delays of 10, 40 and 90 ms for servers 0, 1 and 2, (i+1) squared times 10, so in the
            // side-by-side run the services answer at different speeds.
            for (auto it = servers[i].Routes.begin(); it != servers[i].Routes.end(); ++it)
                it->DelayMs = 10 * (i + 1) * (i + 1);
        }
        QStringList sequentialLog, parallelLog;
        QList<QByteArrayList> sequentialRequests, parallelRequests;
        const QByteArray sequential = run(true, sequentialLog, sequentialRequests);
        const QByteArray parallel = run(false, parallelLog, parallelRequests);
        QCOMPARE(parallel, sequential);
        QCOMPARE(parallelLog, sequentialLog);
        QCOMPARE(parallelRequests, sequentialRequests);
        QVERIFY(parallelLog.contains("TOTAL Contacts Found: 3")); // WhitePages: a detail page per term
        // MaxPending 1: no service ever had two requests open at once.
        for (TTestHTTPServer &s : servers)
            QCOMPARE(s.MaxPending, 1);
    }

    // Aborts at several moments, each while the k-th request waits for its
    // answer: nothing is filed, and no worker asks for anything afterwards.
    void queryTerritory_abortFilesNothing_data()
    {
        QTest::addColumn<int>("atRequest");
        // k counts requests over the whole run, from 1.
        for (int k : {1, 2, 4, 6, 9})
            QTest::newRow(qPrintable(QStringLiteral("request %1").arg(k))) << k;
    }
    void queryTerritory_abortFilesNothing()
    {
        QFETCH(int, atRequest);
        TSearchFixture f;
        serveSahara(f.server);
        // 20 ms per page keeps each request open long enough for the abort to land while it waits.
        for (auto it = f.server.Routes.begin(); it != f.server.Routes.end(); ++it)
            it->DelayMs = 20;
        f.addTerritory("101", "North Side");
        f.addStreet("Old St");
        f.addResident("Old");
        addTerms(f, {"9501|W SAHARA AVE|LAS VEGAS", "9601|W SAHARA AVE|LAS VEGAS"});
        // Cleared so the check below shows the aborted query modified nothing.
        f.dm->Modified = false;
        const QByteArray before = f.dm->fldTerritoryQueryDate->AsString();
        // Runs on each request; when the count reaches atRequest it queues the abort.
        f.server.OnRequest = [&](const TTestRequest &) {
            if (f.server.Requests.size() == atRequest)
                QTimer::singleShot(0, [&] { f.dm->Aborted = true; }); // a click, on the main thread
        };
        QCOMPARE(QueryTerritory(*f.dm), TQueryResult::Aborted);
        QCOMPARE(streetsAndResidents(f), qMakePair(QStringList{"Old St|"}, 1));
        QCOMPARE(f.dm->fldTerritoryQueryDate->AsString(), before);
        QVERIFY(!f.dm->Modified);
        // After a further wait the request count must not grow: no worker keeps asking once
        // QueryTerritory has returned.
        const qsizetype asked = f.server.Requests.size();
        QTest::qWait(100);
        QCOMPARE(f.server.Requests.size(), asked);
    }

    // A service that refuses for two terms in a row is asked no more; the log
    // tells failed terms from empty ones; a No leaves the territory as it was.
    void queryTerritory_failedRequestsAskFirst()
    {
        TSearchFixture f;
        // Addresses gets a server of its own; f.server, closed below, is what the other two
        // engines try to reach.
        TTestHTTPServer addresses;
        serveSahara(addresses);
        f.dm->Settings().WriteString(QStringLiteral("Services\\AddressesHost"), QString::fromLatin1(addresses.Host()));
        // The second engine's name is its host plus " (Reverse Address)", so the expected question
        // is built from the server's host.
        const QString searchBug = QString::fromLatin1(f.server.Host()) + " (Reverse Address)";
        f.server.Server.close(); // WhitePages and SearchBug: connection refused
        f.addTerritory("101", "North Side");
        f.addStreet("Old St");
        f.addResident("Old");
        addTerms(f, {"9501|W SAHARA AVE|LAS VEGAS", "9601|W SAHARA AVE|LAS VEGAS", "1|EMPTY ST|X"});
        f.dm->Modified = false;
        QStringList log;
        f.dm->SearchLog = [&](const QString &line) { log << line; };
        TRecordingProgress progress(*f.dm);
        // No: the query must be declined, leaving streets, residents, the query date and Modified
        // as they were.
        progress.Accept = false;
        f.dm->QueryStatus = &progress;
        QCOMPARE(QueryTerritory(*f.dm), TQueryResult::Declined);
        f.dm->QueryStatus = nullptr;
        QCOMPARE(streetsAndResidents(f), qMakePair(QStringList{"Old St|"}, 1));
        QVERIFY(f.dm->fldTerritoryQueryDate->IsNull());
        QVERIFY(!f.dm->Modified);
        // Each refusing engine had two refused terms and one not asked, "3 searches not made";
        // Addresses had one 404, "1 search failed", and found 2. Because one failure is a site's
        // error, the question opens "Some searches failed".
        QCOMPARE(progress.Questions,
                 QStringList{"Some searches failed: whitepages.com (USPS version) (no connection, 3 searches not made); " + searchBug
                             + " (no connection, 3 searches not made); Addresses.com (Reverse Address) (the site answered with "
                               "error 404, 1 search failed). Replace this territory's residents with the 2 found anyway? No keeps the "
                               "residents you have."});
        // The log expects the EMPTY ST term first; after the second refusal in a row the third
        // term is marked not asked.
        QCOMPARE(log.mid(2, 8), (QStringList{"Starting the search on whitepages.com (USPS version)",
                                             "    FOUND 0 result(s) from query: 1 EMPTY ST, X, NV  89117",
                                             "    FAILED: connection refused",
                                             "    FOUND 0 result(s) from query: 9501 W SAHARA AVE, LAS VEGAS, NV  89117",
                                             "    FAILED: connection refused",
                                             "    FOUND 0 result(s) from query: 9601 W SAHARA AVE, LAS VEGAS, NV  89117",
                                             "    FAILED: not asked: the service failed for two terms in a row",
                                             "TOTAL Contacts Found: 0"}));
        QCOMPARE(log.last(), QStringLiteral("Requests failed: the territory's contact data was left as it was."));
        // Addresses still found one for the 9601 term, yet the question was asked.
        QVERIFY(log.contains("    FOUND 1 result(s) from query: 9601 W SAHARA AVE, LAS VEGAS, NV  89117"));

        // Same territory, run again and answered Yes: both streets are filed, and the two JOHN
        // SMITH listings, sharing 702-555-1234, end as one resident.
        progress.Accept = true; // Yes files what was found
        f.dm->QueryStatus = &progress;
        QCOMPARE(QueryTerritory(*f.dm), TQueryResult::Filed);
        f.dm->QueryStatus = nullptr;
        QCOMPARE(streetsAndResidents(f), qMakePair(QStringList{"EMPTY ST|X", "W SAHARA AVE|LAS VEGAS"}, 1)); // one phone: merged
    }

    // A query that asks nothing, or reaches nothing, says why and changes
    // nothing: no question, no query time, no Modified, the old streets and
    // residents in place.
    void queryTerritory_changesNothingWithoutAnAnswer_data()
    {
        QTest::addColumn<QList<int>>("engines");
        QTest::addColumn<QString>("service"); // "refused", "404" or "ok"
        QTest::addColumn<QStringList>("terms");
        QTest::addColumn<int>("result");
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("requests");
        const QStringList sahara{"9501|W SAHARA AVE|LAS VEGAS"};
        // Three engines and two asked terms each: 6 requests failed, each engine's third term not
        // asked; the closed server records none.
        QTest::newRow("every service refused")
            << QList<int>{0, 1, 2} << "refused" << QStringList{"9501|W SAHARA AVE|LAS VEGAS", "9601|W SAHARA AVE|LAS VEGAS", "1|EMPTY ST|X"}
            << int(TQueryResult::Unreached)
            << "No web service was reached for territory 101 - North Side: 6 requests failed (whitepages.com (USPS version): "
               "connection refused, 1 term not asked; SERVER (Reverse Address): connection refused, 1 term not asked; "
               "Addresses.com (Reverse Address): connection refused, 1 term not asked). Its contact data and query time were "
               "left as they were."
            << 0;
        // One engine, one term, a 404: Unreached, with the single request recorded.
        QTest::newRow("every first page answered 404")
            << QList<int>{2} << "404" << sahara << int(TQueryResult::Unreached)
            << "No web service was reached for territory 101 - North Side: 1 request failed (Addresses.com (Reverse Address): "
               "HTTP/1.1 404 Error). Its contact data and query time were left as they were."
            << 1;
        // No terms, or no engine switched on: NotQueried, and nothing is asked.
        QTest::newRow("no search terms") << QList<int>{0, 1, 2} << "ok" << QStringList{} << int(TQueryResult::NotQueried)
                                         << "Territory 101 has no search terms" << 0;
        QTest::newRow("every web site switched off")
            << QList<int>{} << "ok" << sahara << int(TQueryResult::NotQueried)
            << "Territory 101 was not queried: every web site is switched off (File > Settings)" << 0;
    }
    void queryTerritory_changesNothingWithoutAnAnswer()
    {
        QFETCH(QList<int>, engines);
        QFETCH(QString, service);
        QFETCH(QStringList, terms);
        QFETCH(int, result);
        QFETCH(QString, message);
        QFETCH(int, requests);
        TSearchFixture f;
        for (int i = 0; i < SearchEngineCount(); ++i)
            SetSearchEngineEnabled(*f.dm, i, engines.contains(i));
        // The second engine's name holds the server host, known only at run time, so the
        // placeholder is filled here.
        message.replace("SERVER", QString::fromLatin1(f.server.Host()));
        if (service == u"refused")
            f.server.Server.close();
        else if (service == u"ok")
            serveSahara(f.server);
        f.addTerritory("101", "North Side");
        f.addStreet("Old St");
        f.addResident("Old");
        addTerms(f, terms);
        f.dm->Modified = false;
        QStringList log;
        f.dm->SearchLog = [&](const QString &line) { log << line; };
        // Adds the Unchanged hook to the recorder, collecting the messages shown when the
        // territory is left as it was; the inherited constructors let it take the data module.
        struct TUnchanged : TRecordingProgress
        {
            using TRecordingProgress::TRecordingProgress;
            void Unchanged(const QString &m) override { Messages << m; }
            QStringList Messages;
        } progress(*f.dm);
        f.dm->QueryStatus = &progress;
        QCOMPARE(int(QueryTerritory(*f.dm)), result);
        f.dm->QueryStatus = nullptr;
        // Exactly the one message, and no question was asked.
        QCOMPARE(progress.Messages, QStringList{message});
        QVERIFY(progress.Questions.isEmpty());
        QCOMPARE(streetsAndResidents(f), qMakePair(QStringList{"Old St|"}, 1));
        QVERIFY(f.dm->fldTerritoryQueryDate->IsNull());
        QVERIFY(!f.dm->Modified);
        QCOMPARE(int(f.server.Requests.size()), requests);
        // A NotQueried run logs only its reason, and NotQueriedReason gives the same text from the
        // data module.
        if (result == int(TQueryResult::NotQueried)) {
            QCOMPARE(log, QStringList{message});
            QCOMPARE(NotQueriedReason(*f.dm), message);
        } else {
            // An unreached run logs each failure and ends with this sentence.
            QVERIFY(log.contains("    FAILED: " + QString(service == u"refused" ? "connection refused" : "HTTP/1.1 404 Error")));
            QCOMPARE(log.last(), QStringLiteral("No web service was reached: the territory's contact data was left as it was."));
        }
    }

    // A failure while filing (the street IDs run out, a table operation
    // fails, duplicate processing or the time stamp fails) leaves the
    // territory as it was, byte for byte, and the user sees the error.
    void queryTerritory_failedFilingLeavesTheTerritoryAsItWas_data()
    {
        QTest::addColumn<int>("otherStreetID"); // another territory's street; 0: none
        QTest::addColumn<QString>("failAfter");  // the log line after which a change fails; empty: none
        QTest::addColumn<QString>("error");
        // top is the highest int, 2147483647; another territory's street holding it leaves no ID
        // for the first new street.
        const int top = std::numeric_limits<int>::max();
        const QString ids = "StreetTable: no row can be added, the IDs have reached their highest value (2147483647)";
        QTest::newRow("ID limit at the first street") << top << QString() << ids;
        // 2147483646: one more street gets 2147483647, the next runs out, after the first street's
        // residents were filed.
        QTest::newRow("ID limit at the second street, residents filed") << top - 1 << QString() << ids;
        // failAfter names the log line after which the next resident post or delete, or the
        // territory post, throws "disk full".
        QTest::newRow("a resident's post fails") << 0 << "Starting the search on Addresses.com (Reverse Address)" << "disk full";
        QTest::newRow("duplicate processing fails") << 0 << "  Processing Duplicates" << "disk full";
        QTest::newRow("the query time cannot be stamped") << 0 << "  Finished Processing Duplicates" << "disk full";
    }
    void queryTerritory_failedFilingLeavesTheTerritoryAsItWas()
    {
        QFETCH(int, otherStreetID);
        QFETCH(QString, failAfter);
        QFETCH(QString, error);
        TSearchFixture f;
        f.dm->SetRemoveDuplicates(true);
        serveSahara(f.server);
        // OAK ST gives a third street with a resident, so filing touches several streets.
        f.server.Page("/addr/1+OAK+ST/LAS+VEGAS%2C+NV+89117",
                      "<div class=\"wp_detail_name\"><a>ANN OAK</a></div><div class=\"listing_detail\">1 OAK ST<br>LAS VEGAS, NV 89117<</div>");
        // Every page not registered gets a page with no one, so the other engines find nothing
        // rather than fail.
        f.server.AnswerAll("<html>no one</html>");
        f.addTerritory("100", "Other");
        f.addTerritory("101", "North Side");
        f.addStreet("Old St");
        f.addResident("Old");
        f.addResident("Older", "555-0101");
        f.addStreet("Elm St");
        f.addResident("Elm");
        addTerms(f, {"9501|W SAHARA AVE|LAS VEGAS", "9601|W SAHARA AVE|LAS VEGAS", "1|OAK ST|LAS VEGAS"});
        // Moves to territory 100 to add Far St there with the chosen ID, then back to 101, the
        // territory the query runs on.
        if (otherStreetID > 0) {
            QVERIFY(f.dm->kbmTerritory->Locate(QStringLiteral("Number"), {QByteArray("100")}, false));
            f.addStreet("Far St");
            f.dm->kbmStreet->Edit();
            f.dm->fldStreetID->SetAsInteger(otherStreetID);
            f.dm->kbmStreet->Post();
            QVERIFY(f.dm->kbmTerritory->Locate(QStringLiteral("Number"), {QByteArray("101")}, false));
        }
        // A set query date saved to file: the comparison must find it neither cleared nor
        // restamped.
        f.dm->kbmTerritory->Edit();
        f.dm->fldTerritoryQueryDate->SetAsDateTime(QDateTime(QDate(2010, 3, 5), QTime(14, 1, 7)));
        f.dm->kbmTerritory->Post();
        f.dm->SaveTables();
        auto files = [&] {
            QByteArray bytes;
            for (const TdmMain::TTableFile &tf : f.dm->OriginalTableFiles())
                bytes += tf.FileName.toLatin1() + ":\n" + f.read(tf.FileName);
            return bytes;
        };
        // The files as saved before the query, and the street table's auto-increment counter,
        // which a failed filing must give back too.
        const QByteArray before = files();
        const qint64 counter = f.dm->kbmStreet->AutoIncCounter();
        QVERIFY(!f.dm->Modified);

        bool armed = false;
        QStringList log;
        // armed turns on once the failAfter line is logged and stays on; with an empty failAfter
        // it never does, and the failure comes from the ID limit alone.
        f.dm->SearchLog = [&](const QString &line) {
            log << line;
            armed = armed || (!failAfter.isEmpty() && line == failAfter);
        };
        bool failed = false; // once: putting the rows back must work
        // Wraps an existing handler: the original runs first, then the throw, so the row was
        // already posted when the error comes.
        auto failing = [&](std::function<void(TMemTable &)> handler) {
            return [&armed, &failed, handler](TMemTable &t) {
                handler(t);
                if (armed && !failed) {
                    failed = true;
                    throw EVorrelError(QStringLiteral("disk full"));
                }
            };
        };
        // Resident posts and deletes can fail; the territory's post is wrapped only for the stamp
        // row, so elsewhere the stamp is posted normally.
        f.dm->kbmResident->AfterPost = failing(f.dm->kbmResident->AfterPost);
        f.dm->kbmResident->AfterDelete = failing(f.dm->kbmResident->AfterDelete);
        if (failAfter.startsWith("  Finished"))
            f.dm->kbmTerritory->AfterPost = failing(f.dm->kbmTerritory->AfterPost);
        TRecordingProgress progress(*f.dm);
        f.dm->QueryStatus = &progress;
        QString message;
        // The error reaches the caller as EVorrelError, whose message is what the user sees.
        try {
            QueryTerritory(*f.dm);
        } catch (const EVorrelError &e) {
            message = e.message();
        }
        f.dm->QueryStatus = nullptr;
        QCOMPARE(message, error);
        // Afterwards the last log line, Modified, the counter, the current territory 101 and its
        // browse state, not left editing, all show nothing was kept.
        QCOMPARE(log.last(), QStringLiteral("Filing failed: the territory's contact data was left as it was."));
        QVERIFY(!f.dm->Modified);
        QCOMPARE(f.dm->kbmStreet->AutoIncCounter(), counter);
        QCOMPARE(f.dm->fldTerritoryNumber->AsString(), QByteArray("101"));
        QCOMPARE(f.dm->kbmTerritory->State(), TDataSetState::dsBrowse);
        // Disarmed so saving runs through; the files must then equal those saved before, byte for
        // byte.
        armed = false;
        f.dm->SaveTables();
        QCOMPARE(files(), before);
    }

    // The query files into the territory it started on, whatever became of
    // the current row meanwhile; a territory deleted meanwhile gets nothing.
    void queryTerritory_filesIntoTheTerritoryItStartedOn_data()
    {
        QTest::addColumn<QString>("meanwhile");
        QTest::newRow("another territory made current") << "move";
        QTest::newRow("territories ordered by locality") << "order";
        QTest::newRow("the territory deleted") << "delete";
    }
    void queryTerritory_filesIntoTheTerritoryItStartedOn()
    {
        QFETCH(QString, meanwhile);
        TSearchFixture f;
        // Only engine 2, so the requests are a single engine's.
        for (int i = 0; i < SearchEngineCount(); ++i)
            SetSearchEngineEnabled(*f.dm, i, i == 2);
        serveSahara(f.server);
        f.addTerritory("100", "Zeta");
        f.addStreet("Other St");
        f.addResident("Other");
        f.addTerritory("101", "Alpha");
        addTerms(f, {"9501|W SAHARA AVE|LAS VEGAS"});
        // Runs while the query is under way: makes the first territory current, or orders by
        // Locality and goes to the last row, or deletes 101 while it is current.
        f.server.OnRequest = [&](const TTestRequest &) {
            if (meanwhile == u"move") {
                f.dm->kbmTerritory->First();
            } else if (meanwhile == u"order") {
                f.dm->kbmTerritory->SetIndexFieldNames(QStringLiteral("Locality"));
                f.dm->kbmTerritory->Last();
            } else if (!f.dm->kbmTerritory->IsEmpty() && f.dm->fldTerritoryNumber->AsString() == "101") {
                f.dm->kbmTerritory->Delete();
            }
        };
        f.dm->Modified = false;
        QString error;
        try {
            // If QueryTerritory throws, this compare never runs and the message is kept for the
            // checks below.
            QCOMPARE(QueryTerritory(*f.dm), TQueryResult::Filed);
        } catch (const EVorrelError &e) {
            error = e.message();
        }
        f.server.OnRequest = nullptr;
        // Territory 100 is untouched: its street and resident remain and its query date is empty.
        QVERIFY(f.dm->kbmTerritory->Locate(QStringLiteral("Number"), {QByteArray("100")}, false));
        QCOMPARE(streetsAndResidents(f), qMakePair(QStringList{"Other St|"}, 1));
        QVERIFY(f.dm->fldTerritoryQueryDate->IsNull());
        if (meanwhile == u"delete") {
            // A territory deleted meanwhile: an error naming it, nothing filed, one territory
            // left.
            QCOMPARE(error, QStringLiteral("Territory 101 - Alpha was deleted while it was queried; nothing was filed"));
            QCOMPARE(f.dm->kbmTerritory->RecordCount(), 1);
            return;
        }
        QCOMPARE(error, QString());
        // 101 got the street, its resident and the query date.
        QVERIFY(f.dm->kbmTerritory->Locate(QStringLiteral("Number"), {QByteArray("101")}, false));
        QCOMPARE(streetsAndResidents(f), qMakePair(QStringList{"W SAHARA AVE|LAS VEGAS"}, 1));
        QVERIFY(!f.dm->fldTerritoryQueryDate->IsNull());
    }

    // The fetch works from what it is handed, without a data module: the
    // engines the context switches on, by the names and at the addresses it
    // gives, tell its progress display, and its stop signal ends them all.
    void fetchTerritory_needsOnlyItsContext_data()
    {
        QTest::addColumn<bool>("stopped"); // at the first request, as a click would
        QTest::newRow("runs to the end") << false;
        QTest::newRow("stopped") << true;
    }
    void fetchTerritory_needsOnlyItsContext()
    {
        QFETCH(bool, stopped);
        TTestHTTPServer server;
        serveSahara(server);
        for (auto it = server.Routes.begin(); it != server.Routes.end(); ++it)
            it->DelayMs = stopped ? 500 : 0; // the stop comes while the first requests wait
        TQueryContext context;
        for (int i = 0; i < SearchEngineCount(); ++i)
            context.Engines.push_back({i, QStringLiteral("engine %1").arg(i), i != 0});
        for (const char *key : {"WhitePagesHost", "SearchBugHost", "AddressesHost"})
            context.Search.Services.insert(QLatin1String(key), server.Host());
        bool stop = false;
        // The first request raises the flag, as a click would at that moment.
        if (stopped)
            server.OnRequest = [&](const TTestRequest &) { stop = true; };
        // The recorder and the context share the one stop flag.
        TRecordingProgress progress(stop);
        context.Progress = &progress;
        context.Stop = &stop;
        QStringList log;
        context.Log = [&](const QString &line) { log << line; };
        const QString term1 = "9501 W SAHARA AVE, LAS VEGAS, NV  89117", term2 = "9601 W SAHARA AVE, LAS VEGAS, NV  89117";

        // Two terms; passes come only for the engines switched on, 1 and 2, in index order, named
        // as the context says.
        const std::vector<TEnginePass> passes = FetchTerritory(context, {kSahara, {"9601", "W SAHARA AVE", "LAS VEGAS", "NV", "89117"}});
        QCOMPARE(int(passes.size()), 2);
        QCOMPARE(passes[0].Name, QStringLiteral("engine 1"));
        QCOMPARE(passes[1].Name, QStringLiteral("engine 2"));
        QVERIFY(log.isEmpty()); // the filing logs, not the fetch
        QVERIFY(!progress.States.contains(0));
        QVERIFY(!targetsOf(server).contains("/search/ReverseAddress/"));
        if (stopped) {
            for (const TEnginePass &p : passes)
                QVERIFY(!p.Complete);
            QCOMPARE(progress.Count, 0);
            // At most one request per worker, the one each was making when the flag went up.
            QVERIFY2(server.Requests.size() <= 2, targetsOf(server).join(' ').constData()); // each worker's first
            return;
        }
        for (const TEnginePass &p : passes) {
            QVERIFY(p.Complete);
            // Two found per engine, one per term, so the progress count is 2 engines times 2
            // terms, 4.
            QCOMPARE(p.Found(), 2);
            QCOMPARE(p.FailedCount(), 0);
        }
        QCOMPARE(progress.Count, 4);
        // Progress lines read engine index, name and term.
        QVERIFY(progress.Lines.contains("1 engine 1: " + term2));
        QCOMPARE(progress.States[2], (QStringList{term1, term2, "done"}));
        // Two terms times two engines times two requests each gives 8, with no page asked twice.
        QCOMPARE(server.Requests.size(), 8); // each page of each term once
    }

    // A setting of the run that cannot be read is said once, naming it, and
    // its default holds: the engine is asked, the duplicates are merged.
    void queryTerritory_unreadableSettingIsSaidAndItsDefaultHolds_data()
    {
        QTest::addColumn<QString>("key");
        QTest::newRow("an engine's switch") << "SearchEngines\\SERVER (Reverse Address)";
        QTest::newRow("the duplicate switch") << "frmMain\\RemoveDuplicates";
    }
    void queryTerritory_unreadableSettingIsSaidAndItsDefaultHolds()
    {
        QFETCH(QString, key);
        TSearchFixture f;
        serveSahara(f.server);
        // Filled with the host, as the second engine's name holds it.
        key.replace("SERVER", QString::fromLatin1(f.server.Host()));
        // Engine 0's pages are not served here, so it is switched off to keep its failures out of
        // the run.
        SetSearchEngineEnabled(*f.dm, 0, false); // its pages are not served here
        // "maybe" is neither a boolean nor a whole number, so the setting cannot be read.
        f.dm->Settings().WriteString(key, QStringLiteral("maybe"));
        QStringList said;
        // Collects what is said about settings that cannot be read.
        f.dm->Settings().SetBadValueReporter([&](const QString &text) { said << text; });
        f.addTerritory("101", "North Side");
        addTerms(f, {"9501|W SAHARA AVE|LAS VEGAS"});
        QStringList log;
        f.dm->SearchLog = [&](const QString &line) { log << line; };
        // Two runs read the setting twice, yet it is reported once.
        for (int run = 0; run < 2; ++run) {
            TQueryResult result{};
            QCOMPARE(failureOf([&] { result = QueryTerritory(*f.dm); }), QString());
            QVERIFY2(result == TQueryResult::Filed, qPrintable(log.join('\n')));
        }
        QCOMPARE(said.size(), 1);
        // The report names the key, then its section in brackets, "of" and the file, then the
        // value and the default TRUE.
        QVERIFY2(said[0].startsWith(key.section('\\', 1) + " in [" + key.section('\\', 0, 0) + "] of ")
                     && said[0].endsWith("is 'maybe', which is neither TRUE, FALSE nor a whole number; the default TRUE is used."),
                 qPrintable(said[0]));
        QVERIFY(!f.server.Requests.isEmpty());
        QVERIFY(streetsAndResidents(f).second > 0);
    }

    // The question names each service, says why in plain words and what
    // Yes and No do.
    void failedRequestsQuestion_data()
    {
        QTest::addColumn<QList<TServiceFailure>>("failures");
        QTest::addColumn<int>("found");
        QTest::addColumn<QString>("question");
        // One service, all its failures unreached: "A service could not be reached"; 2 searches
        // takes the plural.
        QTest::newRow("one service unreached")
            << QList<TServiceFailure>{{"WhitePages", "no connection", 2, true}} << 11
            << "A service could not be reached: WhitePages (no connection, 2 searches not made). Replace this territory's "
               "residents with the 11 found anyway? No keeps the residents you have.";
        // Two unreached services: "Some services"; 1 search takes the singular; 1 found.
        QTest::newRow("two services, one search, one found")
            << QList<TServiceFailure>{{"WhitePages", "no connection", 1, true}, {"SearchBug", "no answer", 3, true}} << 1
            << "Some services could not be reached: WhitePages (no connection, 1 search not made); SearchBug (no answer, 3 "
               "searches not made). Replace this territory's residents with the 1 found anyway? No keeps the residents you have.";
        // A site's error, the last field false, opens the question with "Some searches failed" and
        // counts searches failed, not made.
        QTest::newRow("a site's error") << QList<TServiceFailure>{{"Addresses", "the site answered with error 503", 1, false}}
                                        << 4
                                        << "Some searches failed: Addresses (the site answered with error 503, 1 search failed). "
                                           "Replace this territory's residents with the 4 found anyway? No keeps the residents you "
                                           "have.";
        // Nothing found: the question asks to remove the residents instead of replacing them with
        // 0.
        QTest::newRow("nothing found")
            << QList<TServiceFailure>{{"WhitePages", "no answer", 2, true}} << 0
            << "A service could not be reached: WhitePages (no answer, 2 searches not made). Remove this territory's residents "
               "anyway, although none were found? No keeps the residents you have.";
    }
    void failedRequestsQuestion()
    {
        QFETCH(QList<TServiceFailure>, failures);
        QFETCH(int, found);
        QFETCH(QString, question);
        QCOMPARE(FailedRequestsQuestion(failures, found), question);
    }

    void plainReason_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("words");
        QTest::newRow("refused") << int(EHTTPError::Refused) << 0 << "no connection";
        QTest::newRow("silent") << int(EHTTPError::TimedOut) << 0 << "no answer";
        QTest::newRow("status") << int(EHTTPError::Status) << 503 << "the site answered with error 503";
        QTest::newRow("other keeps its message") << int(EHTTPError::Other) << 0 << "Too many redirects";
    }
    void plainReason()
    {
        QFETCH(int, kind);
        QFETCH(int, status);
        QFETCH(QString, words);
        // Every kind gets the same message; only Other passes it on.
        const EHTTPError e(EHTTPError::TKind(kind), QStringLiteral("Too many redirects"), status);
        QCOMPARE(PlainReason(e), words);
        QCOMPARE(EngineFailedText(e), "failed: " + words);
    }

    // A refusing and a silent service: the states say what each engine
    // does; both are given up after two terms and not asked again in the
    // next territory of the same run, while the working one is "done".
    void queryTerritories_statesInWords_deadServicesGivenUpForTheRun()
    {
        TSearchFixture f; // Addresses: answers
        serveSahara(f.server);
        TTestHTTPServer refusing, silent;
        // The host is read before closing, so the address stays known while nothing listens there.
        const QByteArray refusingHost = refusing.Host();
        refusing.Server.close(); // nothing listens there: connection refused
        // The silent server takes requests and never answers; with a 2 s read time-out each
        // request fails with no answer.
        silent.AnswerNone();
        f.dm->Settings().WriteString(QStringLiteral("Services\\WhitePagesHost"), QString::fromLatin1(refusingHost));
        f.dm->Settings().WriteString(QStringLiteral("Services\\SearchBugHost"), QString::fromLatin1(silent.Host()));
        f.dm->Settings().WriteInteger(QStringLiteral("Services\\ReadTimeoutSeconds"), 2);
        f.dm->SetRemoveDuplicates(false);
        // Engine names as the settings give them, used to build the expected texts.
        const QString whitePages = SearchEngineName(*f.dm, 0), searchBug = SearchEngineName(*f.dm, 1);
        // A busy machine may make any request wait a second or two.
        auto noWaits = [](QStringList states) {
            states.removeIf([](const QString &state) { return state.startsWith("waiting for "); });
            return states;
        };
        for (const char *number : {"101", "102"}) {
            f.addTerritory(number, "North Side");
            addTerms(f, {"9501|W SAHARA AVE|LAS VEGAS", "9601|W SAHARA AVE|LAS VEGAS"});
        }
        QStringList log;
        f.dm->SearchLog = [&](const QString &line) { log << line; };
        // Shared by both calls, it carries each service's failures, so the second territory knows
        // which services were given up.
        TServiceStreaks streaks;
        TRecordingProgress first(*f.dm), second(*f.dm);

        QVERIFY(f.dm->kbmTerritory->Locate(QStringLiteral("Number"), {QByteArray("101")}, false));
        f.dm->QueryStatus = &first;
        QCOMPARE(QueryTerritory(*f.dm, false, &streaks), TQueryResult::Filed);
        // Two requests, one per term; after them the service is given up.
        QCOMPARE(silent.Requests.size(), 2);
        const QString term1 = "9501 W SAHARA AVE, LAS VEGAS, NV  89117", term2 = "9601 W SAHARA AVE, LAS VEGAS, NV  89117";
        // Per term its text and its failure, then one more failure when the service is given up.
        QCOMPARE(noWaits(first.States[0]), (QStringList{term1, "failed: no connection", term2, "failed: no connection", "failed: no connection"}));
        QCOMPARE(first.States[1].first(), term1);
        // The waiting state counts the seconds of the 2 s read time-out.
        QVERIFY2(first.States[1].contains("waiting for " + searchBug + " (1 s of 2)"), qPrintable(first.States[1].join(" | ")));
        QCOMPARE(first.States[1].filter("failed: no answer").size(), 3); // two terms, then given up
        QCOMPARE(first.States[1].last(), "failed: no answer");
        QCOMPARE(noWaits(first.States[2]), (QStringList{term1, term2, "done"}));

        QVERIFY(f.dm->kbmTerritory->Locate(QStringLiteral("Number"), {QByteArray("102")}, false));
        log.clear();
        f.dm->QueryStatus = &second;
        QCOMPARE(QueryTerritory(*f.dm, false, &streaks), TQueryResult::Filed);
        f.dm->QueryStatus = nullptr;
        QCOMPARE(silent.Requests.size(), 2); // not asked again
        // In the next territory each given-up service shows one failed state and is not asked.
        QCOMPARE(second.States[0], QStringList{"failed: no connection"});
        QCOMPARE(second.States[1], QStringList{"failed: no answer"});
        QCOMPARE(noWaits(second.States[2]), (QStringList{term1, term2, "done"}));
        // Four not-asked lines: two given-up engines times two terms.
        QCOMPARE(log.filter("    FAILED: not asked: the service failed for two terms in a row").size(), 4);
        // 2 found: Addresses, one per term, with duplicate processing off.
        QCOMPARE(second.Questions,
                 QStringList{"Some services could not be reached: " + whitePages + " (no connection, 2 searches not made); "
                             + searchBug + " (no answer, 2 searches not made). Replace this territory's residents with the 2 "
                                           "found anyway? No keeps the residents you have."});
        // what vorrel-cli names: the reason each was given up for, not an empty one
        QCOMPARE(first.Failures, QStringList{"4 requests failed (" + whitePages + ": connection refused; " + searchBug
                                             + ": time-out)"});
        // The second run's summary names the reason each service had been given up for.
        QCOMPARE(second.Failures, QStringList{"services that had failed were not asked (" + whitePages
                                              + ": connection refused, 2 terms not asked; " + searchBug
                                              + ": time-out, 2 terms not asked)"});
        // Territory 102 ends with the two residents found.
        QCOMPARE(streetsAndResidents(f).second, 2);
    }

private:
    // Addresses: one listing per house number; SearchBug: JANE SMITH with the same phone.
    static void serveSahara(TTestHTTPServer &server)
    {
        // For 9501 and 9601 an Addresses page: JOHN SMITH with his phone header before the detail
        // block.
        for (const char *house : {"9501", "9601"})
            server.Page("/addr/" + QByteArray(house) + "+W+SAHARA+AVE/LAS+VEGAS%2C+NV+89117",
                        "<div class=\"wp_detail_name\"><a>JOHN SMITH</a></div><div class=\"listing_header\">702-555-1234</div>"
                        "<div class=\"listing_detail\">" + QByteArray(house) + " W SAHARA AVE<br>LAS VEGAS, NV 89117<</div>");
        // The form page sets TYPE to "a", so the searches that follow carry TYPE=a.
        server.Page("/tools/reverse-address-search.aspx", "<form name=\"byaddressForm\"><input type=\"hidden\" name=\"TYPE\" value=\"a\">");
        // The second engine's search pages: JANE SMITH with the same phone as JOHN, so duplicate
        // processing merges the two engines' results for a house.
        for (const char *house : {"9501", "9601"})
            server.Page("/tools/reverse-address-search.aspx?TYPE=a&ADDRESS=" + QByteArray(house)
                            + "%20W%20SAHARA%20AVE&CITY=LAS%20VEGAS&STATE=NV&ZIP=89117",
                        "<a href=\"/peoplefinder/details.aspx?TYPE=address\">JANE SMITH</a><td class=\"ResultsData\">"
                            + QByteArray(house) + " W SAHARA AVE<br>LAS VEGAS, NV 89117\n<td class=\"ResultsData\">702-555-1234<");
    }

    // One search-data row per "house|street|city", always state NV and zip "89117-"; the requests
    // show 89117, the dash dropped.
    static void addTerms(TFixture &f, const QStringList &terms)
    {
        for (const QString &t : terms) {
            const QStringList p = t.split('|');
            f.dm->kbmSearchData->Append();
            f.dm->fldSearchDataHouseNo->SetAsString(p[0].toLatin1());
            f.dm->fldSearchDataStreetName->SetAsString(p[1].toLatin1());
            f.dm->fldSearchDataCity->SetAsString(p[2].toLatin1());
            f.dm->fldSearchDataState->SetAsString("NV");
            f.dm->fldSearchDataZip->SetAsString("89117-");
            f.dm->kbmSearchData->Post();
        }
    }

    static QByteArrayList targetsOf(const TTestHTTPServer &server)
    {
        QByteArrayList t;
        for (const TTestRequest &r : server.Requests)
            t << r.Target;
        return t;
    }

    // The territory's streets ("name|city") and the number of their residents.
    static QPair<QStringList, int> streetsAndResidents(TFixture &f)
    {
        QStringList streets;
        int residents = 0;
        // Stops at Eof and on an empty table alike; each street's residents are counted while that
        // street is current.
        for (f.dm->kbmStreet->First(); !f.dm->kbmStreet->Eof() && !f.dm->kbmStreet->IsEmpty(); f.dm->kbmStreet->Next()) {
            streets << QString::fromLatin1(f.dm->fldStreetName->AsString() + "|" + f.dm->fldStreetCity->AsString());
            residents += f.dm->kbmResident->RecordCount();
        }
        return {streets, residents};
    }
};

VORREL_TEST_CLASS(PeopleSearchTest)
#include "tst_PeopleSearch.moc"
