/*
 * Builds the browser URLs for a search term's look-ups and lists them as tagged menu entries. Each
 * URL starts from a service address taken from TdmMain, with trailing slashes removed, and the
 * term's fields go in as encoded parameters. Tags 0 to 4 are the USPS check and the four map
 * services; every tag from 5 up is people-search engine tag - 5. LookupEntries and LookupURL must
 * keep the same tag order. OpenLookup posts any pending search-term edit before it reads the
 * current term.
 */
#include "address/uMapLookups.h"

#include "common/uAnsiCodec.h"
#include "common/uFileUtils.h"
#include "database/uUserNotifier.h"
#include "database/uMainDM.h"

#include <QUrl>

namespace {

QByteArray base(const TdmMain &dm, const char *key)
{
    QByteArray b = UnicodeToAnsi(dm.ServiceAddress(QString::fromLatin1(key)));
    while (b.endsWith('/'))
        b.chop(1);
    return b;
}

// For menu captions: the host part of the service address, or the whole address when it parses
// without a host (for example, one given with no scheme).
QString hostOf(const TdmMain &dm, const char *key)
{
    const QString address = dm.ServiceAddress(QString::fromLatin1(key));
    const QString host = QUrl(address).host();
    return host.isEmpty() ? address : host;
}

// House number and street name joined by one space and encoded as a single parameter value.
QByteArray street(const TSearchData &t)
{
    return EncodeURIParam(t.HouseNo + ' ' + t.StreetName);
}

} // namespace

QByteArray UspsZipLookupURL(const TdmMain &dm, const TSearchData &t)
{
    return base(dm, "UspsLookup") + "/go/ZipLookupResultsAction!input.action?resultMode=0&address1=" + street(t)
        + "&city=" + EncodeURIParam(t.City) + "&state=" + EncodeURIParam(t.State) + "&zip=" + t.Zip;
}

QByteArray GoogleMapsURL(const TdmMain &dm, const TSearchData &t)
{
    return base(dm, "GoogleMaps") + "/maps?q=" + street(t) + ',' + EncodeURIParam(t.City) + ',' + EncodeURIParam(t.State)
        + ',' + t.Zip;
}

QByteArray BingMapsURL(const TdmMain &dm, const TSearchData &t)
{
    // This service takes the whole address as one encoded parameter, e.g. "12 Main St, Town, ST
    // 12345".
    return base(dm, "BingMaps") + "/maps/?where1="
        + EncodeURIParam(t.HouseNo + ' ' + t.StreetName + ", " + t.City + ", " + t.State + ' ' + t.Zip);
}

QByteArray YahooMapsURL(const TdmMain &dm, const TSearchData &t)
{
    // The csz parameter joins city, state and ZIP with '+'; each part is encoded separately.
    return base(dm, "YahooMaps") + "/maps_result?addr=" + street(t) + "&csz=" + EncodeURIParam(t.City) + '+'
        + EncodeURIParam(t.State) + '+' + t.Zip;
}

QByteArray MapQuestURL(const TdmMain &dm, const TSearchData &t)
{
    return base(dm, "MapQuest") + "/maps/map.adp?searchtype=address&address=" + street(t) + "&city=" + EncodeURIParam(t.City)
        + "&state=" + EncodeURIParam(t.State) + "&zipcode=" + t.Zip;
}

QList<TLookupEntry> LookupEntries(const TdmMain &dm)
{
    // Captions are built from the configured addresses, so a changed address changes its menu
    // text.
    QList<TLookupEntry> entries = {
        {0, QStringLiteral("USPS Address Checker")},
        {1, QStringLiteral("Search ") + hostOf(dm, "GoogleMaps")},
        {2, QStringLiteral("Search ") + hostOf(dm, "BingMaps") + QStringLiteral(" maps")},
        {3, QStringLiteral("Search ") + hostOf(dm, "YahooMaps")},
        {4, QStringLiteral("Search ") + hostOf(dm, "MapQuest")},
    };
    // Engine i gets tag 5 + i; LookupURL's default case takes the 5 back off.
    for (int i = 0; i < SearchEngineCount(); ++i)
        entries.append({5 + i, SearchEngineName(dm, i)});
    return entries;
}

QByteArray LookupURL(const TdmMain &dm, int tag, const TSearchData &term)
{
    switch (tag) {
    case 0: return UspsZipLookupURL(dm, term);
    case 1: return GoogleMapsURL(dm, term);
    case 2: return BingMapsURL(dm, term);
    case 3: return YahooMapsURL(dm, term);
    case 4: return MapQuestURL(dm, term);
    // Any tag outside 0 to 4 is an engine: tag 7 gives engine 2.
    default: return SearchEngineURL(dm, tag - 5, term);
    }
}

void OpenLookup(TdmMain &dm, int tag)
{
    // Posting first makes CurrentSearchTerm read the edited values rather than the stored ones.
    if (dm.kbmSearchData->State() == TDataSetState::dsEdit || dm.kbmSearchData->State() == TDataSetState::dsInsert)
        dm.kbmSearchData->Post();
    // With no notifier, the URL is not opened.
    if (TUserNotifier *desktop = dm.Notifier())
        desktop->OpenAddress(AnsiToUnicode(LookupURL(dm, tag, CurrentSearchTerm(dm))));
}
