// Text builder and page scan speed: the report builds multi-megabyte texts from
// small pieces, the engines scan whole result pages.
#include "common/uTextUtils.h"

#include <benchmark/benchmark.h>

// Appends the nine pieces in whole rounds until the running count reaches 10 MB. AppendToBuffer is
// given the buffer and a separate count. The buffer is cut to that count before DoNotOptimize sees
// it.
static void BM_AppendToBuffer_10MB(benchmark::State &state)
{
    const QByteArray pieces[] = {"<tr><td>", "Smith", "</td><td>", "John Q", "</td><td>",
                                 "1234 N Main St", "</td><td>", "555-123-4567", "</td></tr>\r\n"};
    const qsizetype target = 10 * 1024 * 1024;
    for (auto _ : state) {
        QByteArray buffer;
        qsizetype count = 0;
        // The inner loop always finishes a full round, so count can pass the target by up to one
        // round of pieces.
        while (count < target)
            for (const QByteArray &p : pieces)
                AppendToBuffer(p, buffer, count);
        buffer.truncate(count);
        benchmark::DoNotOptimize(buffer.constData());
        // The byte total grows by each iteration's count, so the reported rate is built bytes per
        // unit of time.
        state.SetBytesProcessed(state.bytes_processed() + count);
    }
}
BENCHMARK(BM_AppendToBuffer_10MB)->Unit(benchmark::kMillisecond);

// Adds listing lines while the page is below 1 MiB minus 200 bytes, then one footer marker line,
// so the marker is the last thing on the page.
static QByteArray makePage()
{
    QByteArray page;
    page.reserve(1 << 20);
    int i = 0;
    while (page.size() < (1 << 20) - 200)
        page += "<div class=\"listing\"><span class=\"name\">Person " + QByteArray::number(i++)
            + "</span><span class=\"addr\">12 Elm St</span></div>\n";
    page += "<div class=\"Footer-Marker\">end</div>";
    return page;
}

// Finds the marker near the end of a 1 MB page: a full scan.
static void BM_FindFrom_1MB(benchmark::State &state)
{
    const QByteArray page = makePage();
    // Argument 0 gives the exact marker, 1 a lower-case pattern with a "?", and 2 the exact marker
    // with a "?". Argument 1 is also the only case started at -1, and its label calls it "ignore
    // case".
    const QByteArray pattern = state.range(0) == 0 ? "class=\"Footer-Marker\""
        : state.range(0) == 1                      ? "class=\"footer-?arker\""
                                                   : "class=\"Footer-?arker\"";
    const qsizetype start = state.range(0) == 1 ? -1 : 1;
    for (auto _ : state) {
        benchmark::DoNotOptimize(FindFrom(page, pattern, start));
        state.SetBytesProcessed(state.bytes_processed() + page.size());
    }
    state.SetLabel(state.range(0) == 0 ? "exact" : state.range(0) == 1 ? "ignore case + ?" : "exact + ?");
}
BENCHMARK(BM_FindFrom_1MB)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

// Scans a page the way the engines do: ExtractBetween over every listing.
static void BM_ExtractBetween_1MB(benchmark::State &state)
{
    const QByteArray page = makePage();
    for (auto _ : state) {
        // pos starts at 1 and ExtractBetween moves it on; the scan ends once pos is no longer
        // positive. n also counts the last call, the one that ended the scan.
        qsizetype pos = 1, n = 0;
        while (pos > 0) {
            benchmark::DoNotOptimize(ExtractBetween(page, "<span class=\"name\">", "</span>", pos));
            ++n;
        }
        // Set again on every iteration; each page holds the same listings, so the value does not
        // change between iterations.
        state.counters["hits"] = double(n);
        state.SetBytesProcessed(state.bytes_processed() + page.size());
    }
}
BENCHMARK(BM_ExtractBetween_1MB)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
