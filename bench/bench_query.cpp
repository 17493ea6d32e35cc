// Territory query benchmark, against a local server that answers at once or D ms late:
//   bench_query [DATA_DIR]
// 1. A query of 50 search terms (Addresses engine) against fetching the same
//    URL sequence with one QNetworkAccessManager in a loop.
// 2. The three engines side by side against one after another, at 0 and 100 ms
//    a request, and how soon Abort ends a query whose requests wait.
// 3. A service file answering 100 ms late beside the three built-ins answering
//    at once: the run's time against each service's time alone.
// 4. Reading result pages with 40 MB of filler before their listings.
// 5. With DATA_DIR (the generated database): the first duplicate pass and query
//    after loading, and warm queries, of one territory in the whole database
//    against the same territory alone.
#include "database/uMainDM.h"
#include "search/uQueryRun.h"
#include "search/uServiceFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QLocale>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <functional>

namespace {

// One listing for each engine, written in the shape that engine's own result page uses; section 4
// places all three after 40 MB of filler, so each engine has to read through the filler to reach
// its listing.
const QByteArray kAddressesListing = "<div class=\"wp_detail_name\"><a>JOHN SMITH</a></div>"
                                    "<div class=\"listing_detail\">1 MAIN ST<br>TOWN, NV 89117<</div>";
const QByteArray kWhitePagesListing = "<div id=\"result_1\"><a href=\"/d/1\">1</a></div>";
const QByteArray kSearchBugListing = "<a href=\"/peoplefinder/details.aspx?TYPE=address\">JANE DOE</a><td class=\"ResultsData\">"
                                     "5 MAIN ST<br>TOWN, NV 89117\n<td class=\"ResultsData\">702-555-3333<";

// Answers every request Delay ms late (at once with 0): the three services'
// pages, two listings each; a big page for /big.
class TInstantServer : public QObject
{
public:
    // This is read each time a request's header block completes, so a change made between sections
    // applies to the next request. With a value above 0, the answer is written by a single-shot
    // timer whose context is the socket, so the answer is dropped if the socket is destroyed
    // first.
    int Delay = 0;
    // While this is non-empty, it replaces every engine's first result page (see Page), and only
    // it is sent with a Content-Type header; main sets it in section 4 and clears it again.
    QByteArray BigPage;
    QByteArray BigCharset = "windows-1252";

    // QTcpServer::listen with no port picks a free port on the loopback address; Host() reports
    // that port, so several servers can run at once.
    TInstantServer()
    {
        FServer.listen(QHostAddress::LocalHost);
        connect(&FServer, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *s = FServer.nextPendingConnection()) {
                connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
                // Bytes are gathered per socket in FBuffer because a request can arrive split
                // across reads, and one read can hold several requests.
                connect(s, &QTcpSocket::readyRead, s, [this, s] {
                    FBuffer[s] += s->readAll();
                    QByteArray &b = FBuffer[s];
                    // Each pass takes one complete header block; only the header block is
                    // consumed.
                    for (qsizetype end; (end = b.indexOf("\r\n\r\n")) >= 0;) {
                        // The target is the second space-separated token of the request line, e.g.
                        // "GET /addr/100+MAIN HTTP/1.1" gives "/addr/100+MAIN"; value(1) yields an
                        // empty array if the line is shorter.
                        const QByteArray target = b.left(end).split(' ').value(1);
                        // The +4 removes the blank-line terminator too, so the next indexOf finds
                        // the next request.
                        b.remove(0, end + 4);
                        // Targets is a record of every target in arrival order; main clears it
                        // before a run, replays it in section 1 and counts it in section 2.
                        Targets.append(target);
                        const QByteArray &body = Page(target);
                        // Page returns a reference to BigPage itself when it serves the filler
                        // page, so comparing addresses tells that case apart from the fixed pages.
                        const QByteArray type = &body == &BigPage ? "Content-Type: text/html; charset=" + BigCharset + "\r\n"
                                                                  : QByteArray();
                        // Content-Length marks where the answer ends, which lets the client keep
                        // the connection for the next request.
                        const QByteArray answer = "HTTP/1.1 200 OK\r\nContent-Length: " + QByteArray::number(body.size())
                            + "\r\n" + type + "\r\n" + body;
                        // The answer is captured by value, so the delayed write does not depend on
                        // this handler's locals.
                        if (Delay > 0)
                            QTimer::singleShot(Delay, s, [s, answer] { s->write(answer); });
                        else
                            s->write(answer);
                    }
                });
            }
        });
    }
    QByteArray Host() const { return "127.0.0.1:" + QByteArray::number(FServer.serverPort()); }
    QByteArrayList Targets;

private:
    // This maps a target to its page and returns a reference, so the caller can compare addresses.
    // The BigPage test comes first so that it overrides the result pages, while the forms
    // (/search/ReverseAddress/ and /tools/ without '?') stay as they are. Any target containing
    // "/p2" gets the empty page, so a request for a second result page finds no listings.
    const QByteArray &Page(const QByteArray &target) const
    {
        // This is a function-local static because it is returned by reference and must outlive the
        // call.
        static const QByteArray none = "<html></html>";
        // every engine's result page, with its listings after the filler
        if (!BigPage.isEmpty() && (target.startsWith("/addr/") || target.startsWith("/s?") || target.startsWith("/tools/?")
                                   || (target.startsWith("/tools/") && target.contains('?'))))
            return target.contains("/p2") ? none : BigPage;
        // For example, "/addr/100+MAIN" returns the two listings of kAddresses, and
        // "/addr/100+MAIN/p2" returns none.
        if (target.startsWith("/addr/"))
            return target.contains("/p2") ? none : kAddresses;
        if (target == "/search/ReverseAddress/")
            return kWhitePagesForm;
        if (target.startsWith("/s?"))
            return kWhitePagesResults;
        if (target.startsWith("/d/"))
            return kWhitePagesDetail;
        // On /tools/, a query string selects the results page; without one, the form page is
        // returned.
        if (target.startsWith("/tools/"))
            return target.contains("?") ? kSearchBugResults : kSearchBugForm;
        return none;
    }
    static inline const QByteArray kAddresses =
        "<div class=\"wp_detail_name\"><a>JOHN SMITH</a></div><div class=\"listing_header\">702-555-1234</div>"
        "<div class=\"listing_detail\">1 MAIN ST<br>TOWN, NV 89117<</div>"
        "<div class=\"wp_detail_name\"><a>ANN LEE</a></div><div class=\"listing_header\">702-555-9876</div>"
        "<div class=\"listing_detail\">3 MAIN ST<br>TOWN, NV 89117<</div>";
    static inline const QByteArray kWhitePagesForm = "<form action=\"/s\"><i id=\"reverse_address_search\"></form>";
    static inline const QByteArray kWhitePagesResults = "<div id=\"result_1\"><a href=\"/d/1\">1</a></div>"
                                                        "<div id=\"result_2\"><a href=\"/d/2\">2</a></div>";
    static inline const QByteArray kWhitePagesDetail = "<span class=\"given-name\">MARY</span><span class=\"family-name\">"
                                                       "ROE</span><span class=\"single_result_phone\">702-555-4444</span>";
    static inline const QByteArray kSearchBugForm
        = "<form name=\"byaddressForm\"><input type=\"hidden\" name=\"TYPE\" value=\"a\"></form>";
    static inline const QByteArray kSearchBugResults
        = "<a href=\"/peoplefinder/details.aspx?TYPE=address\">JANE DOE</a><td class=\"ResultsData\">5 MAIN ST<br>TOWN, NV "
          "89117\n<td class=\"ResultsData\">702-555-3333<";
    QTcpServer FServer;
    // This holds a socket's bytes whose header block has not yet fully arrived.
    QHash<QTcpSocket *, QByteArray> FBuffer;
};

// This points the three built-in hosts at the local server and switches the two named engines with
// allEngines. Sections 1 and 5 pass false; sections 2 to 4 pass true.
void useServer(TdmMain &dm, const TInstantServer &server, bool allEngines = false)
{
    for (const char *key : {"WhitePagesHost", "SearchBugHost", "AddressesHost"})
        dm.Settings().WriteString(QStringLiteral("Services\\") + QLatin1String(key), QString::fromLatin1(server.Host()));
    dm.SetSearchEngineEnabled(QStringLiteral("whitepages.com (USPS version)"), allEngines);
    dm.SetSearchEngineEnabled(QString::fromLatin1(server.Host()) + QStringLiteral(" (Reverse Address)"), allEngines);
    dm.Settings().KeepFileUnwritten();
}

// This returns the fastest of `runs` runs in milliseconds. Starting from 1e30 lets the first run
// always replace it; for example, runs of 12.0, 9.5 and 10.1 give 9.5.
double bestOf(int runs, const std::function<void()> &work)
{
    double best = 1e30;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer t;
        t.start();
        work();
        best = std::min(best, double(t.nsecsElapsed()) / 1e6);
    }
    return best;
}

// House numbers run from 100 upward, and street names cycle over ten values; for example, i = 13
// gives house 113 on "MAIN ST 3".
void addSearchTerms(TdmMain &dm, int count)
{
    for (int i = 0; i < count; ++i) {
        dm.kbmSearchData->Append();
        dm.fldSearchDataHouseNo->SetAsString(QByteArray::number(100 + i));
        dm.fldSearchDataStreetName->SetAsString("MAIN ST " + QByteArray::number(i % 10));
        dm.fldSearchDataCity->SetAsString("TOWN");
        dm.fldSearchDataState->SetAsString("NV");
        dm.fldSearchDataZip->SetAsString("89117-");
        dm.kbmSearchData->Post();
    }
}

} // namespace

int main(int argc, char *argv[])
{
    // Sockets, timers and QEventLoop in the sections below need the application object to exist
    // first.
    QCoreApplication app(argc, argv);
    // Loading makes the data folder current: name it before any load does.
    const QString dataDir = argc > 1 ? QDir(QString::fromLocal8Bit(argv[1])).absolutePath() : QString();
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    // Sections 1, 2, 4 and 5 share this server; section 3 adds a second, slower one.
    TInstantServer server;

    // 1. 50 search terms against the bare request loop.
    QTemporaryDir dir;
    TdmMain dm(dir.path());
    dm.DataModuleCreate();
    useServer(dm, server);
    dm.kbmTerritory->Append();
    dm.fldTerritoryNumber->SetAsString("1");
    dm.kbmTerritory->Post();
    addSearchTerms(dm, 50);
    // Clearing here makes urls hold exactly the warm-up query's requests.
    server.Targets.clear();
    QueryTerritory(dm); // warm-up, and the URL sequence
    const QByteArrayList urls = server.Targets;
    const double query = bestOf(5, [&] { QueryTerritory(dm); });
    QNetworkAccessManager nam;
    // This replays the same targets one at a time, each waited for in a local event loop. The
    // manager keeps its connection open between requests.
    const double loop = bestOf(5, [&] {
        for (const QByteArray &target : urls) {
            // fromEncoded keeps each target as the engine sent it, already encoded.
            QNetworkReply *reply = nam.get(QNetworkRequest(QUrl::fromEncoded("http://" + server.Host() + target)));
            QEventLoop wait;
            QObject::connect(reply, &QNetworkReply::finished, &wait, &QEventLoop::quit);
            wait.exec();
            reply->readAll();
            reply->deleteLater();
        }
    });
    // The engines close the connection after every search term (two requests here).
    QNetworkAccessManager nam2;
    // This is a second manager, so the first one's cached connection plays no part here.
    const double loopReconnecting = bestOf(5, [&] {
        for (qsizetype i = 0; i < urls.size(); ++i) {
            QNetworkReply *reply = nam2.get(QNetworkRequest(QUrl::fromEncoded("http://" + server.Host() + urls[i])));
            QEventLoop wait;
            QObject::connect(reply, &QNetworkReply::finished, &wait, &QEventLoop::quit);
            wait.exec();
            reply->readAll();
            reply->deleteLater();
            // A cleared cache after each odd index, e.g. i = 1, 3, 5, closes the connection after
            // every pair of requests.
            if (i % 2 == 1)
                nam2.clearConnectionCache();
        }
    });
    std::printf("query of 50 search terms (%lld requests): %.1f ms; the same requests in a bare loop: %.1f ms (ratio %.2f); "
                "bare loop closing the connection after each term as the engines do: %.1f ms (ratio %.2f)\n",
                qlonglong(urls.size()), query, loop, query / loop, loopReconnecting, query / loopReconnecting);

    // 2. The three engines side by side against one after another, with the
    // server answering D ms late.
    for (int delay : {0, 100}) {
        // The server reads Delay per request, so this takes effect for every query in this pass.
        server.Delay = delay;
        QTemporaryDir sideDir;
        TdmMain side(sideDir.path());
        side.DataModuleCreate();
        useServer(side, server, true);
        side.kbmTerritory->Append();
        side.fldTerritoryNumber->SetAsString("2");
        side.kbmTerritory->Post();
        addSearchTerms(side, 10);
        server.Targets.clear();
        // At 100 ms each query already waits on many delayed answers, so one run suffices there.
        const int runs = delay > 0 ? 1 : 5;
        const double oneAfterAnother = bestOf(runs, [&] { QueryTerritory(side, true); });
        // Targets is counted before the side-by-side runs add to it; for example, 5 runs with 300
        // targets give 60 requests per query.
        const qsizetype requests = server.Targets.size() / runs;
        const double sideBySide = bestOf(runs, [&] { QueryTerritory(side); });
        std::printf("query of 10 search terms, three engines, %lld requests, server %d ms late: side by side %.1f ms, "
                    "one after another %.1f ms (ratio %.2f)\n",
                    qlonglong(requests), delay, sideBySide, oneAfterAnother, sideBySide / oneAfterAnother);
        if (delay == 0)
            continue;
        // Abort while every engine waits for an answer.
        QElapsedTimer sinceAbort;
        // At 100 ms this fires at 350 ms, halfway between answers, so every engine has a request
        // pending. It can only fire while QueryTerritory runs the event loop.
        QTimer::singleShot(delay * 3 + delay / 2, [&] {
            side.Aborted = true;
            sinceAbort.start();
        });
        QueryTerritory(side);
        std::printf("abort while requests wait: the query returned %.1f ms after the click\n",
                    double(sinceAbort.nsecsElapsed()) / 1e6);
    }
    // The delay is reset so that sections 3 to 5 get immediate answers from the shared server.
    server.Delay = 0;

    // 3. A service file on its own server, 100 ms late a request, beside the
    // built-ins at their own pace: side by side, the run takes about as long
    // as the slowest service alone, not the sum of them.
    {
        TInstantServer slow;
        slow.Delay = 100;
        QList<TServiceProblem> problems;
        // The search path leads to /addr/, and the listing expression matches kAddresses' name
        // divs, so the slow server answers with two listings per term. The key's host setting is
        // written below in the built-ins' "…Host" form.
        const auto paced = ReadServiceText(QStringLiteral("pace.json"),
                                           "{ \"name\": \"Paced People\", \"key\": \"PacedPeople\",\n"
                                           "  \"host\": \"http://127.0.0.1:1\",\n"
                                           "  \"search\": { \"path\": \"/addr/{house}+{street+}\" },\n"
                                           "  \"listing\": \"//div[@class='wp_detail_name']\",\n"
                                           "  \"fields\": { \"name\": \"a\" } }",
                                           problems);
        // problems.value(0) gives a default problem if the list is empty.
        if (!paced) {
            std::printf("the paced service file does not read: %s\n", qPrintable(problems.value(0).ToString()));
            return 1;
        }
        // The file service is registered before the data module is created; it is removed again at
        // the end of this block so later sections see only the built-ins.
        SetFileServices({paced});
        QTemporaryDir paceDir;
        TdmMain pace(paceDir.path());
        pace.DataModuleCreate();
        useServer(pace, server, true);
        pace.Settings().WriteString(QStringLiteral("Services\\PacedPeopleHost"), QString::fromLatin1(slow.Host()));
        pace.kbmTerritory->Append();
        pace.fldTerritoryNumber->SetAsString("4");
        pace.kbmTerritory->Post();
        addSearchTerms(pace, 10);
        const int services = SearchEngineCount();
        // Each service alone (-1: all of them side by side); median of runs.
        auto timed = [&](int only) {
            for (int i = 0; i < services; ++i)
                SetSearchEngineEnabled(pace, i, only < 0 || i == only);
            std::vector<double> runs;
            for (int r = 0; r < 5; ++r) {
                QElapsedTimer t;
                t.start();
                QueryTerritory(pace);
                runs.push_back(double(t.nsecsElapsed()) / 1e6);
            }
            std::sort(runs.begin(), runs.end());
            // This is the median of the five sorted runs; for example, 98, 99, 100, 101, 140 gives
            // 100.
            return runs[runs.size() / 2];
        };
        double slowest = 0, sum = 0;
        for (int i = 0; i < services; ++i) {
            const double alone = timed(i);
            slowest = std::max(slowest, alone);
            sum += alone;
            std::printf("query of 10 search terms, %s alone: %.1f ms\n", qPrintable(SearchEngineName(pace, i)), alone);
        }
        const double all = timed(-1);
        std::printf("query of 10 search terms, the %d services side by side: %.1f ms; the slowest alone %.1f ms "
                    "(ratio %.2f), the sum of them alone %.1f ms\n",
                    services, all, slowest, all / slowest, sum);
        SetFileServices({});
    }

    // 4. Reading a big page: 40 MB of filler before its listings.
    {
        // 40 << 20 is 41,943,040 bytes of filler, followed by one listing for each engine.
        server.BigPage = QByteArray(40 << 20, 'x') + kAddressesListing + kWhitePagesListing + kSearchBugListing;
        QTemporaryDir bigDir;
        TdmMain one(bigDir.path());
        one.DataModuleCreate();
        useServer(one, server, true);
        one.kbmTerritory->Append();
        one.fldTerritoryNumber->SetAsString("3");
        one.kbmTerritory->Post();
        addSearchTerms(one, 1);
        for (const char *charset : {"windows-1252", "utf-8"}) {
            server.BigCharset = charset;
            const double ms = bestOf(3, [&] { QueryTerritory(one); });
            // Throughput counts three big pages per query; for example, about 40 MB in 400 ms
            // gives 3 × 40 / 0.4 = 300 MB/s.
            std::printf("a query of the three engines whose result pages (%s) have 40 MB of filler before their listings: "
                        "%.1f ms, %.0f MB/s\n",
                        charset, ms, 3 * double(server.BigPage.size()) / (1 << 20) / (ms / 1000));
        }
        server.BigPage.clear();
    }

    if (dataDir.isEmpty())
        return 0;
    // 5. One territory in the whole database, and alone: the first duplicate
    // pass and the first query after loading, then warm queries.
    auto coldAfterLoad = [&](const std::function<void(TdmMain &)> &work) {
        TdmMain cold(dataDir);
        cold.Settings().KeepFileUnwritten();
        cold.LoadTables();
        useServer(cold, server);
        cold.kbmTerritory->SetCurrentRow(cold.kbmTerritory->RecordCount() / 2);
        QElapsedTimer t;
        t.start();
        work(cold);
        return double(t.nsecsElapsed()) / 1e6;
    };
    const double coldDedupe = coldAfterLoad([](TdmMain &d) { d.ProcessDuplicates(); });
    const double coldQuery = coldAfterLoad([](TdmMain &d) { QueryTerritory(d); });
    TdmMain big(dataDir);
    big.Settings().KeepFileUnwritten();
    big.LoadTables();
    useServer(big, server);
    big.kbmTerritory->SetCurrentRow(big.kbmTerritory->RecordCount() / 2);
    addSearchTerms(big, 20);
    // This untimed query is the warm-up, so bestOf measures warm queries only.
    QueryTerritory(big); // its residents are now the query's
    const double inBig = bestOf(3, [&] { QueryTerritory(big); });

    QTemporaryDir aloneDir;
    TdmMain alone(aloneDir.path());
    alone.DataModuleCreate();
    useServer(alone, server);
    alone.kbmTerritory->Append();
    alone.fldTerritoryNumber->SetAsString(big.fldTerritoryNumber->AsString());
    alone.kbmTerritory->Post();
    // The count is read from big's search data after 20 terms were added there.
    addSearchTerms(alone, big.kbmSearchData->RecordCount()); // as many terms as the territory has there
    // The same territory alone: a copy of the database without the others, saved and loaded again.
    QTemporaryDir coldDir;
    // Only the *Table.csv files are copied, the same files LoadTables reads.
    for (const QString &name : QDir(dataDir).entryList({QStringLiteral("*Table.csv")}))
        QFile::copy(QDir(dataDir).filePath(name), QDir(coldDir.path()).filePath(name));
    {
        // This loads the copy and keeps the same middle territory that big uses, since the files
        // are the same.
        TdmMain strip(coldDir.path());
        strip.Settings().KeepFileUnwritten();
        strip.LoadTables();
        strip.kbmTerritory->SetCurrentRow(strip.kbmTerritory->RecordCount() / 2);
        const QByteArray keep = strip.fldTerritoryNumber->AsString();
        // Walking backwards means a deletion never shifts rows that are still to be visited.
        for (int r = strip.kbmTerritory->RecordCount() - 1; r >= 0; --r) {
            strip.kbmTerritory->SetCurrentRow(r);
            if (strip.fldTerritoryNumber->AsString() != keep)
                strip.kbmTerritory->Delete();
        }
        // The stripped tables are saved before the block ends, so coldAlone below loads only the
        // kept territory.
        strip.SaveTables();
    }
    TdmMain coldAlone(coldDir.path());
    coldAlone.Settings().KeepFileUnwritten();
    coldAlone.LoadTables();
    useServer(coldAlone, server);
    QElapsedTimer t;
    t.start();
    coldAlone.ProcessDuplicates();
    const double coldDedupeAlone = double(t.nsecsElapsed()) / 1e6;
    // start() restarts the timer, so the query is timed apart from the duplicate pass.
    t.start();
    QueryTerritory(coldAlone);
    const double coldQueryAlone = double(t.nsecsElapsed()) / 1e6;
    std::printf("first duplicate pass after loading: %.1f ms in the whole database, %.1f ms alone (ratio %.2f); "
                "first query after loading: %.1f ms, %.1f ms alone (ratio %.2f)\n",
                coldDedupe, coldDedupeAlone, coldDedupe / coldDedupeAlone, coldQuery, coldQueryAlone, coldQuery / coldQueryAlone);
    // This is a warm-up, so inAlone, like inBig, measures warm queries only.
    QueryTerritory(alone);
    const double inAlone = bestOf(3, [&] { QueryTerritory(alone); });
    std::printf("query of one territory (%d search terms): %.1f ms in the database of %lld residents, %.1f ms alone "
                "(%d search terms); ratio %.2f\n",
                big.kbmSearchData->RecordCount(), inBig, qlonglong(big.kbmResident->TotalRowCount()), inAlone,
                alone.kbmSearchData->RecordCount(), inBig / inAlone);
    return 0;
}
