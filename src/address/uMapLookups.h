#pragma once

// The search-term look-ups: the USPS ZIP code check, four map services and
// each people-search engine's own result page, opened in the browser.

#include "search/uPeopleSearch.h"

#include <QList>
#include <QString>

class TdmMain;

QByteArray UspsZipLookupURL(const TdmMain &dm, const TSearchData &term);
QByteArray GoogleMapsURL(const TdmMain &dm, const TSearchData &term);
QByteArray BingMapsURL(const TdmMain &dm, const TSearchData &term);
QByteArray YahooMapsURL(const TdmMain &dm, const TSearchData &term);
QByteArray MapQuestURL(const TdmMain &dm, const TSearchData &term);

// The menu's entries in order: tag and caption (tags 0-4 the look-ups,
// 5 + i engine i).
struct TLookupEntry
{
    int Tag;
    QString Caption;
};
QList<TLookupEntry> LookupEntries(const TdmMain &dm);

// The URL of an entry for a search term.
QByteArray LookupURL(const TdmMain &dm, int tag, const TSearchData &term);
// Posts a pending search-term edit, then opens the entry's page for the
// current search term; a refused post raises and opens nothing.
void OpenLookup(TdmMain &dm, int tag);
