#pragma once

// The people-search engines: the search term and result records, the base
// class with its result store protocol, the registry of the three engines,
// and the parsing and formatting helpers they share.

#include "search/uHTTPClient.h"

#include <QByteArray>
#include <QHash>
#include <QSet>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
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

// What an engine object works with, taken from the data module on the main
// thread before it starts: an engine may then run on a thread of its own.
struct TSearchSettings
{
    // The service addresses of section Services, by key ("AddressesHost").
    QHash<QString, QByteArray> Services;
    // Asked after each stored result and while a request waits.
    std::function<bool()> Aborted;
    // Told of each stored result.
    std::function<void()> ResultStored;
    // ms without data that end a request (Services\ReadTimeoutSeconds).
    int ReadTimeout = 120000;
};

// The service addresses and the read time-out of the data module's
// settings, read now; no hooks.
TSearchSettings ServiceSettingsOf(TdmMain &dm);
// The same with the data module's Aborted flag and query dialog as hooks:
// an engine that runs on its own, outside a query.
TSearchSettings SearchSettingsOf(TdmMain &dm);

class TPeopleSearch
{
public:
    explicit TPeopleSearch(const TSearchSettings &settings);
    virtual ~TPeopleSearch();
    TPeopleSearch(const TPeopleSearch &) = delete;
    TPeopleSearch &operator=(const TPeopleSearch &) = delete;

    // Runs one search term. Failures of the service never leave here: the
    // results stored before one are returned.
    void Search(const TSearchData &term, TSearchResults &results);
    // The engine's copy of the term, as FormatSearchTerm writes it.
    QByteArray SearchTermText() const;
    // Why the last Search's request failed; null when none did (a page
    // without results, or one the engine could not read, is no failure).
    const std::optional<EHTTPError> &LastFailure() const { return FLastFailure; }
    THTTPClient &HTTP() { return *FHTTP; }

protected:
    virtual void DoSearch() = 0;
    // The result store protocol: 200 entries at the start, 200 more when full.
    void StartResults();
    // Stores a result and commits it; false when the query was aborted.
    bool StoreResult(const TSearchResult &result);
    // Counts the result just stored at FResultsCount; false when aborted.
    bool CommitResult();
    QByteArray ServiceHost(const QString &key) const { return FSettings.Services.value(key); }

    TSearchSettings FSettings;
    int FResultsCount = 0;
    TSearchResults FSearchResults;
    TSearchData FSearchData;
    std::unique_ptr<THTTPClient> FHTTP;

private:
    std::optional<EHTTPError> FLastFailure;
};

// A registry entry: the class-level operations and the constructor. A file
// service's entry carries its description along.
struct TPeopleSearchClass
{
    std::function<QString(const TdmMain &dm)> GetName;
    std::function<QByteArray(const TdmMain &dm, const TSearchData &term)> GetSearchURL;
    std::function<std::unique_ptr<TPeopleSearch>(const TSearchSettings &settings)> Create;
    // Scheme and host of the service as the settings name it.
    std::function<QByteArray(const TdmMain &dm)> GetOrigin;
};
using TPeopleSearchClasses = std::vector<TPeopleSearchClass>;

// TWhitePages, TSearchBug, TAddresses, in this order, then the file services
// (uServiceFile) in the order they were loaded: the index is an engine's
// identity (query order, settings list, menu tags).
TPeopleSearchClasses GetPeopleSearchClasses();
// The three built-in engines alone.
constexpr int BuiltInSearchEngineCount = 3;

int SearchEngineCount();
QString SearchEngineName(const TdmMain &dm, int index);
QByteArray SearchEngineURL(const TdmMain &dm, int index, const TSearchData &term);
QByteArray SearchEngineOrigin(const TdmMain &dm, int index);
bool SearchEngineEnabled(const TdmMain &dm, int index);
void SetSearchEngineEnabled(TdmMain &dm, int index, bool value);
// The display names of all engines, in registry order.
QStringList SearchEngineNames(const TdmMain &dm);

void ClearSearchResult(TSearchResult &result);
// Bytes 0x00-0x20, 0x81-0xFF and # % & * < > [ ] as "%XX"; everything else as is.
QByteArray EncodeURIParam(const QByteArray &value);
void AddURIParam(TURI &uri, const QByteArray &name, const QByteArray &value);
bool SplitName(const QByteArray &fullName, QByteArray &firstName, QByteArray &lastName);
// Seven or ten digits in the dashed form, eleven without their first; an
// extension at the end ("x9", "ext. 9") is left out first.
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
    static QByteArray SearchURL(const QByteArray &host, const TSearchData &term);
    static TSearchResult ParseAddressesListing(const QByteArray &page, qsizetype &p);

protected:
    void DoSearch() override;
};
