#pragma once

// The people-search engines: the search term and result records, the base
// class with its result store protocol, the registry of the three engines,
// and the parsing and formatting helpers they share.

#include "search/uHTTPClient.h"

#include <QByteArray>
#include <QSet>
#include <QString>

#include <memory>
#include <vector>

class TdmMain;

// One search term.
struct TSearchData
{
    QByteArray HouseNo, StreetName, City, State, Zip;
};

// One resident found; AltName is never filled by an engine.
struct TSearchResult
{
    QByteArray FirstName, LastName, StreetAddress, City, State, Zip, Phone;
    bool operator==(const TSearchResult &) const = default;
};
using TSearchResults = std::vector<TSearchResult>;

// "%s %s, %s, %s  %s": house number, street, city, state, ZIP.
QByteArray FormatSearchTerm(const TSearchData &term);
// SearchDataTable's current row, its ZIP as the grid shows it (five digits, or ZIP+4).
TSearchData CurrentSearchTerm(const TdmMain &dm);

class TPeopleSearch
{
public:
    explicit TPeopleSearch(TdmMain &dm);
    virtual ~TPeopleSearch();
    TPeopleSearch(const TPeopleSearch &) = delete;
    TPeopleSearch &operator=(const TPeopleSearch &) = delete;

    // Runs one search term. Failures of the service never leave here: the
    // results stored before one are returned.
    void Search(const TSearchData &term, TSearchResults &results);
    // The engine's copy of the term, as FormatSearchTerm writes it.
    QByteArray SearchTermText() const;
    THTTPClient &HTTP() { return *FHTTP; }

protected:
    virtual void DoSearch() = 0;
    // The result store protocol: 200 entries at the start, 200 more when full.
    void StartResults();
    // Stores a result and commits it; false when the query was aborted.
    bool StoreResult(const TSearchResult &result);
    // Counts the result just stored at FResultsCount; false when aborted.
    bool CommitResult();
    QByteArray ServiceHost(const QString &key) const;
    // Fetches a page of the running term that its paging leads to; false,
    // with nothing filed from it, when the term fetched that address before
    // (also when a redirect lands there): a site that ignores its page
    // numbers or sends them back to the first page never ends otherwise.
    bool GetNextPage(const QByteArray &link, QByteArray &page);

    TdmMain &FDM;
    int FResultsCount = 0;
    TSearchResults FSearchResults;
    TSearchData FSearchData;
    std::unique_ptr<THTTPClient> FHTTP;

private:
    QSet<QByteArray> FFetchedPages; // of the running term
};

// A registry entry: the class-level operations and the constructor.
struct TPeopleSearchClass
{
    QString (*GetName)(const TdmMain &dm);
    QByteArray (*GetSearchURL)(const TdmMain &dm, const TSearchData &term);
    std::unique_ptr<TPeopleSearch> (*Create)(TdmMain &dm);
};
using TPeopleSearchClasses = std::vector<TPeopleSearchClass>;

// TWhitePages, TSearchBug, TAddresses, in this order: the index is an
// engine's identity (query order, settings list, menu tags).
TPeopleSearchClasses GetPeopleSearchClasses();

int SearchEngineCount();
QString SearchEngineName(const TdmMain &dm, int index);
QByteArray SearchEngineURL(const TdmMain &dm, int index, const TSearchData &term);
bool SearchEngineEnabled(const TdmMain &dm, int index);
void SetSearchEngineEnabled(TdmMain &dm, int index, bool value);
// The display names of all engines, in registry order.
QStringList SearchEngineNames(const TdmMain &dm);

void ClearSearchResult(TSearchResult &result);
// Bytes 0x00-0x20, 0x81-0xFF and # % * < > [ ] as "%XX"; everything else as is.
QByteArray EncodeURIParam(const QByteArray &value);
void AddURIParam(TURI &uri, const QByteArray &name, const QByteArray &value);
bool SplitName(const QByteArray &fullName, QByteArray &firstName, QByteArray &lastName);
QByteArray FormatPhone(const QByteArray &text);
QByteArray TextAfterMarker(const QByteArray &page, const QByteArray &marker, const QByteArray &startDelimiter,
                           const QByteArray &endDelimiter);

class TWhitePages : public TPeopleSearch
{
public:
    using TPeopleSearch::TPeopleSearch;
    static QString GetName(const TdmMain &dm);
    static QByteArray GetSearchURL(const TdmMain &dm, const TSearchData &term);
    // One resident from a detail page; false when it has neither address nor phone.
    static bool ParseWhitePagesDetail(const QByteArray &detail, TSearchResult &result);

protected:
    void DoSearch() override;
};

class TSearchBug : public TPeopleSearch
{
public:
    using TPeopleSearch::TPeopleSearch;
    static QString GetName(const TdmMain &dm);
    static QByteArray GetSearchURL(const TdmMain &dm, const TSearchData &term);
    // The listing at or after p; p ends past it, or at 0 when there is none.
    static TSearchResult ParseSearchBugListing(const QByteArray &page, qsizetype &p, const QByteArray &zip);

protected:
    void DoSearch() override;
};

class TAddresses : public TPeopleSearch
{
public:
    using TPeopleSearch::TPeopleSearch;
    static QString GetName(const TdmMain &dm);
    static QByteArray GetSearchURL(const TdmMain &dm, const TSearchData &term);
    static TSearchResult ParseAddressesListing(const QByteArray &page, qsizetype &p);

protected:
    void DoSearch() override;
};
