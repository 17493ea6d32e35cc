// One connection per service: a territory of 20 search terms, the three
// engines one after another against three local https servers (one per
// service), with each term on a new connection (as before: the client
// disconnected after every term) and with one connection kept for the run.
// The servers count the TLS handshakes; a delay before each handshake
// stands for a real network's round trips.
//   bench_tls
#include "../tests/search/TestTLSServer.h"
#include "search/uQueryRun.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <cstdio>
#include <memory>
#include <vector>

namespace {

// The answer to every request any server gets, chosen by the request target, so that each engine
// finds the form, result and detail pages it asks for. Any other target gets a page with nothing
// to read. A target under /addr/ that ends in "/p2" also falls through to that empty page. Every
// answer sets the same session cookie.
TTLSResponse page(const TTLSRequest &r)
{
    TTLSResponse out;
    const QByteArray &t = r.Target;
    if (t == "/search/ReverseAddress/")
        out.Body = "<form action=\"/search/ReverseAddress\"><i id=\"reverse_address_search\"></form>";
    else if (t.startsWith("/search/ReverseAddress?"))
        out.Body = "<div id=\"result_1\"><a href=\"/details/1\">1</a></div>";
    else if (t.startsWith("/details/"))
        out.Body = "<span class=\"given-name\">ANN</span><span class=\"family-name\">LEE</span>"
                   "<span class=\"single_result_phone\">702-555-0001</span>";
    else if (t == "/tools/reverse-address-search.aspx")
        out.Body = "<form name=\"byaddressForm\"><input type=\"hidden\" name=\"TYPE\" value=\"a\">";
    else if (t.startsWith("/tools/reverse-address-search.aspx?"))
        out.Body = "<a href=\"/peoplefinder/details.aspx?TYPE=address\">JANE SMITH</a><td class=\"ResultsData\">"
                   "1 MAIN ST<br>TOWN, NV 89117\n<td class=\"ResultsData\">702-555-3333<";
    else if (t.startsWith("/addr/") && !t.endsWith("/p2"))
        out.Body = "<div class=\"wp_detail_name\"><a>JOHN SMITH</a></div>"
                   "<div class=\"listing_detail\">1 MAIN ST<br>TOWN, NV 89117<</div>";
    else
        out.Body = "<html>nothing</html>";
    out.Headers = {{"Set-Cookie", "sid=1; Path=/"}};
    return out;
}

// The totals of one run. Handshakes, connections and requests are summed over the three servers,
// results found are summed over the engines, and Ms is the wall time of the engine loop.
struct TFigures
{
    int Handshakes = 0, Connections = 0, Requests = 0, Found = 0;
    double Ms = 0;
};

TFigures run(const TTestCertificates &certs, int delayMs, bool connectionPerTerm)
{
    // One server per service key, https only, each waiting delayMs before a handshake and
    // answering through page. The settings point each key at its own server's https address.
    std::vector<std::unique_ptr<TTestTLSServer>> servers;
    TSearchSettings settings;
    const char *keys[] = {"WhitePagesHost", "SearchBugHost", "AddressesHost"};
    for (const char *key : keys) {
        servers.push_back(std::make_unique<TTestTLSServer>(certs.Good, certs.Key));
        servers.back()->AcceptPlain = false;
        servers.back()->ConnectDelayMs = delayMs;
        servers.back()->Fallback = page;
        settings.Services.insert(QLatin1String(key), servers.back()->Https());
    }
    std::vector<TSearchData> terms;
    // Twenty terms that differ only in house number, 100 to 119.
    for (int i = 0; i < 20; ++i)
        terms.push_back({QByteArray::number(100 + i), "MAIN ST", "TOWN", "NV", "89117"});
    TFigures f;
    QElapsedTimer timer;
    timer.start();
    // The engines run one after another on the same terms; each engine's index in the class list
    // is passed to RunSearchTerms.
    const TPeopleSearchClasses classes = GetPeopleSearchClasses();
    for (size_t i = 0; i < classes.size(); ++i) {
        const std::unique_ptr<TPeopleSearch> engine = classes[i].Create(settings);
        TPeopleSearch *e = engine.get();
        // When connectionPerTerm is set, each call of the callback drops the engine's HTTP
        // connection, so the next request must open a new connection and handshake again.
        // Otherwise one connection per engine serves every term.
        const TEnginePass pass = RunSearchTerms(*engine, int(i), QString(), terms, nullptr, [e, connectionPerTerm](const QString &) {
            if (connectionPerTerm)
                e->HTTP().Disconnect();
        });
        f.Found += pass.Found();
        // Failures are only printed; they do not change the figures.
        if (pass.FailedCount() > 0)
            std::fprintf(stderr, "engine %zu: %s\n", i, qPrintable(pass.FailureSummary()));
    }
    f.Ms = double(timer.nsecsElapsed()) / 1e6;
    // The servers are read after every engine has finished, so their counts cover all three
    // engines.
    for (const auto &s : servers) {
        f.Handshakes += s->Handshakes;
        f.Connections += s->Connections;
        f.Requests += int(s->Requests.size());
    }
    return f;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // The certificates are made and trusted once, and all four runs share them.
    TTestCertificates certs;
    if (!certs.Make()) {
        std::fprintf(stderr, "bench_tls: %s\n", qPrintable(certs.Error));
        return 1;
    }
    certs.TrustAuthority();
    std::printf("One territory of 20 terms, three services over https on 127.0.0.1\n");
    std::printf("%-26s %10s %10s %11s %9s %9s %10s\n", "connections", "delay ms", "requests", "connections", "handshakes",
                "results", "wall ms");
    // Four runs: no delay and a 20 ms delay, each first with a new connection per term and then
    // with one connection kept per service.
    for (const int delay : {0, 20}) {
        for (const bool perTerm : {true, false}) {
            const TFigures f = run(certs, delay, perTerm);
            std::printf("%-26s %10d %10d %11d %9d %9d %10.0f\n", perTerm ? "one per term (before)" : "one per service (now)", delay,
                        f.Requests, f.Connections, f.Handshakes, f.Found, f.Ms);
        }
    }
    return 0;
}
