// Any bytes as a page of a web service: each engine reads it as every page it
// asks for (form, result, detail, listing pages), without the network; the
// URL and charset readers of the HTTP client take it too.
#include "FuzzMain.h"
#include "common/uErrors.h"
#include "database/uMainDM.h"
#include "search/uPeopleSearch.h"

#include <QTemporaryDir>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzInit();
    static QTemporaryDir dir;
    static TdmMain dm(dir.path());
    dm.Settings().KeepFileUnwritten();
    if (size == 0)
        return 0;
    const QByteArray page(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));
    const int which = data[0] % 6;
    if (which == 3) {
        const TURI base = TURI::Parse("http://h:81/a/b/c?x=1");
        for (const QByteArray &line : page.split('\n')) {
            TURI::Parse(line).FullText();
            base.Resolve(line);
        }
        BodyAsAnsi(page, page.left(64));
        return 0;
    }
    if (which == 4) {
        TSearchResult r;
        TWhitePages::ParseWhitePagesDetail(page, r);
        qsizetype p = 1;
        do
            TSearchBug::ParseSearchBugListing(page, p, "89117");
        while (p >= 1);
        p = 1;
        do
            TAddresses::ParseAddressesListing(page, p);
        while (p >= 1);
        return 0;
    }
    const int engine = which % 3;
    std::unique_ptr<TPeopleSearch> search = GetPeopleSearchClasses()[size_t(engine)].Create(SearchSettingsOf(dm));
    int requests = 0;
    search->HTTP().Fetch = [&](const QByteArray &) {
        // A service that answers the same page for ever would page for ever.
        if (++requests > 30)
            throw EVorrelError(QStringLiteral("enough"));
        return page;
    };
    TSearchResults results;
    search->Search({"9501", "W SAHARA AVE", "LAS VEGAS", "NV", "89117-1234"}, results);
    return 0;
}
