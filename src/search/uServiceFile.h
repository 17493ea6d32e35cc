#pragma once

// People-search services described in files: a site whose pages changed, or
// a new one, is brought back by a JSON file in the data folder's Services
// folder instead of a new build. The file names the service's host, the
// request a search term makes, and how a result page lists its residents as
// XPath 1.0 over the page parsed as HTML (docs/SERVICES.md).

#include "search/uPeopleSearch.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <memory>

// How a whole name is cut into first and last name.
enum class TNameRule {
    Words, // "JOHN A SMITH": the rule of the built-in services
    LastCommaFirst // "SMITH, JOHN A"
};

// How a whole address line is cut into its fields.
enum class TAddressRule {
    CityStateZip, // "LAS VEGAS, NV 89117"
    StreetCityStateZip // "9501 W SAHARA AVE, LAS VEGAS, NV 89117"
};

// One field of a listing: an XPath over the listing (or its detail page), or
// a value of the search term ("{zip5}") when the page does not print it.
struct TServiceField {
    QByteArray XPath;
    QByteArray TermValue; // the placeholder's name: "zip5"
};

struct TServiceDefinition {
    QString FileName; // where it was read, for messages
    QString Name; // display name, before the host
    QString Key; // "<Key>Host" in section Services overrides Host
    int KeyLine = 1;
    QByteArray Host; // the default: scheme and host
    QByteArray FirstRequest; // asked before the search (cookies); empty: none
    QByteArray SearchRequest; // path and query, with placeholders
    QByteArray Listing; // one node per resident
    QByteArray Detail; // a listing's link to its detail page; empty: none
    QMap<QString, TServiceField> Fields;
    TNameRule NameRule = TNameRule::Words;
    TAddressRule AddressRule = TAddressRule::CityStateZip;
    QByteArray NextLink; // the next page's link over the whole page; or
    QByteArray PageSuffix; // appended to the search request, "{page}" numbered
    int FirstPageNumber = 2;
    QByteArray Empty; // true on a page that says nothing was found
    QStringList Require; // fields of which one must hold a value; empty: any field
};
using TServiceDefinitions = QList<std::shared_ptr<const TServiceDefinition>>;

// The field names a file may give, in filing order.
const QStringList &ServiceFieldNames();

// "FILE:LINE: problem".
struct TServiceProblem {
    QString File;
    int Line = 0;
    QString Text;
    QString ToString() const;
};

// Reads and checks a service file; null with every problem listed when it
// cannot be used.
std::shared_ptr<const TServiceDefinition> ReadServiceFile(const QString &path, QList<TServiceProblem> &problems);
std::shared_ptr<const TServiceDefinition> ReadServiceText(const QString &fileName, const QByteArray &text,
                                                          QList<TServiceProblem> &problems);

// The folders service files are read from, the data folder's first: a file
// there stands for a package file of the same key.
QStringList ServiceFolders(const QString &dataFolder);
// Every *.json of the folders; a file that cannot be used is one warning
// naming file, line and problem, and is left out.
TServiceDefinitions LoadServiceFiles(const QStringList &folders, QStringList &warnings);

// The file services the registry lists after the built-in ones. Set once at
// start-up by the window or vorrel-cli, on the main thread.
void SetFileServices(const TServiceDefinitions &services);
TServiceDefinitions FileServices();
// Caption of the load warning of a service file.
extern const char *const SServiceFileWarningCaption;

// The service's origin: its "<Key>Host" setting, else the file's host.
QByteArray FileServiceOrigin(const TServiceDefinition &service, const QHash<QString, QByteArray> &services);
// A request of the file filled for the term: {house} {street} {city} {state}
// {zip} {zip5} encoded as the built-ins encode parameters, a "+" before the
// closing brace for "+" in place of spaces ({street+}); {page} the number.
QByteArray FillServiceRequest(const QByteArray &request, const TSearchData &term, int page = 0);
// The search request's whole address for the term.
QByteArray FileServiceSearchURL(const TServiceDefinition &service, const QByteArray &origin, const TSearchData &term);
// The display name "<Name> (<host>)".
QString FileServiceDisplayName(const TServiceDefinition &service, const QByteArray &origin);

// What one result page holds.
struct TServicePage {
    bool SaysEmpty = false; // the empty-result marker is there
    TSearchResults Listings; // read from the page (no detail pages)
    QByteArrayList DetailLinks; // with a detail page: each listing's link, in order
    QByteArray NextLink; // as the page gives it, entities decoded
};

// Reads a result page (Windows-1252 text). The term gives the fields taken
// from it and the ZIP some pages leave out.
TServicePage ReadServicePage(const TServiceDefinition &service, const QByteArray &page, const TSearchData &term);
// Reads a detail page: one resident, or false when it has none.
bool ReadServiceDetail(const TServiceDefinition &service, const QByteArray &page, const TSearchData &term, TSearchResult &result);

// Cuts a whole name or address line by the rules.
bool SplitNameBy(TNameRule rule, const QByteArray &fullName, QByteArray &firstName, QByteArray &lastName);
void SplitAddressLineBy(TAddressRule rule, const QByteArray &line, TSearchResult &result);

// The engine of a file service.
class TFileService : public TPeopleSearch {
public:
    TFileService(const TSearchSettings &settings, std::shared_ptr<const TServiceDefinition> service);

protected:
    void DoSearch() override;

private:
    std::shared_ptr<const TServiceDefinition> FService;
};
