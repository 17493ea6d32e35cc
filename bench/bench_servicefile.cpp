// A service file's reading of a result page: 200 listings in a page of 1 MB,
// the rest of it what a site carries around them (menus, scripts, adverts).
// Target: at most 20 ms for the page.
#include "search/uServiceFile.h"

#include <benchmark/benchmark.h>

namespace {

QByteArray makePage()
{
    QByteArray listings;
    for (int i = 0; i < 200; ++i)
        listings += "<div class=\"hit\"><h3><a href=\"/p/" + QByteArray::number(i) + "\">SMITH" + QByteArray::number(i)
            + ", JOHN A</a></h3><div class=\"addr\">" + QByteArray::number(9500 + i)
            + " W SAHARA AVE<br>LAS VEGAS, NV 89117</div><span class=\"tel\">(702) 555-" + QByteArray::number(1000 + i)
            + "</span></div>\n";
    QByteArray filler;
    for (int i = 0; filler.size() < (1 << 20) - listings.size() - 200; ++i)
        filler += "<li class=\"menu\"><a href=\"/m/" + QByteArray::number(i) + "\">Menu item " + QByteArray::number(i)
            + "</a><script>var x" + QByteArray::number(i) + " = 1;</script></li>\n";
    return "<html><body><ul>" + filler.left(filler.size() / 2) + "</ul>" + listings + "<ul>" + filler.mid(filler.size() / 2)
        + "</ul><a class=\"next\" href=\"/reverse?pg=2\">Next</a></body></html>";
}

// The worked example of docs/SERVICES.md; with descendant the whole-page
// expressions take the descendant axis instead of "//", which libxml2 walks
// without collecting every node of the page first.
std::shared_ptr<const TServiceDefinition> service(bool descendant)
{
    QByteArray json = "{\n"
                      "  \"name\": \"People Example\", \"key\": \"PeopleExample\", \"host\": \"https://www.people.example\",\n"
                      "  \"search\": { \"path\": \"/reverse?num={house}&street={street}&zip={zip5}\" },\n"
                      "  \"listing\": \"//div[@class='hit']\",\n"
                      "  \"fields\": { \"name\": \"h3/a\", \"street\": \"div[@class='addr']/text()[1]\",\n"
                      "              \"addressLine\": \"div[@class='addr']/text()[2]\", \"phone\": \"span[@class='tel']\" },\n"
                      "  \"nameRule\": \"last, first\",\n"
                      "  \"next\": { \"link\": \"//a[@class='next']/@href\" },\n"
                      "  \"empty\": \"//p[@class='empty']\"\n"
                      "}";
    if (descendant)
        json.replace("\"//", "\"/descendant::");
    QList<TServiceProblem> problems;
    return ReadServiceText(QStringLiteral("bench.json"), json, problems);
}

void BM_ReadServicePage_200Listings_1MB(benchmark::State &state)
{
    const QByteArray page = makePage();
    const auto s = service(state.range(0) != 0);
    const TSearchData term{"9501", "W SAHARA AVE", "LAS VEGAS", "NV", "89117"};
    size_t found = 0;
    for (auto _ : state) {
        const TServicePage read = ReadServicePage(*s, page, term);
        found = read.Listings.size();
        benchmark::DoNotOptimize(read.Listings.data());
    }
    if (found != 200)
        state.SkipWithError("the page did not give its 200 listings");
    state.counters["page_bytes"] = double(page.size());
    state.counters["listings"] = double(found);
}
BENCHMARK(BM_ReadServicePage_200Listings_1MB)->ArgName("descendant")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
