/*
 * Runs people searches against web services: it builds the search settings from the data module,
 * keeps the registry of engines and their index-based accessors, and holds the text helpers shared
 * by the site parsers. Search resets the per-term state and calls the engine's DoSearch. DoSearch
 * fetches pages through FHTTP and calls StartResults once, then StoreResult for each listing.
 * StoreResult returns false once an abort is requested, and DoSearch stops there. When DoSearch
 * ends, Search trims the results to the stored count and hands them to the caller, leaving the
 * object empty for the next term.
 */
#include "search/uPeopleSearch.h"

#include "common/uAnsiCodec.h"
#include "common/uErrors.h"
#include "common/uTextUtils.h"
#include "database/uMainDM.h"
#include "database/uQueryProgress.h"
#include "search/uPager.h"
#include "search/uSecureWeb.h"
#include "search/uServiceFile.h"

#include <QSet>

// ------------------------------------------------------------ TPeopleSearch

TSearchSettings ServiceSettingsOf(TdmMain &dm)
{
    TSearchSettings settings;
    // One service address per built-in key, and below one per file-defined service under its key
    // plus "Host", all converted to the ANSI byte form the URL builders use.
    for (const char *key : {"WhitePagesHost", "WhitePagesSite", "SearchBugHost", "AddressesHost", "AddressesSite"})
        settings.Services.insert(QLatin1String(key), UnicodeToAnsi(dm.ServiceAddress(QLatin1String(key))));
    // A shorter wait for a slow line or a test; never none at all.
    for (const std::shared_ptr<const TServiceDefinition> &service : FileServices()) {
        const QString key = service->Key + QStringLiteral("Host");
        settings.Services.insert(key, UnicodeToAnsi(dm.ServiceAddress(key)));
    }
    const int seconds = dm.Settings().ReadInteger(QStringLiteral("Services\\ReadTimeoutSeconds"), 120);
    // Only 1 to 3600 seconds is taken; anything else falls back to 120. For example, 30 gives
    // 30000 ms, while 0 or 4000 gives 120000 ms.
    settings.ReadTimeout = (seconds > 0 && seconds <= 3600 ? seconds : 120) * 1000;
    return settings;
}

TSearchSettings SearchSettingsOf(TdmMain &dm)
{
    TSearchSettings settings = ServiceSettingsOf(dm);
    // Both callbacks capture dm by reference, so the data module must outlive the settings and
    // every search built from them.
    settings.Aborted = [&dm] { return dm.Aborted; };
    settings.ResultStored = [&dm] {
        if (dm.QueryStatus)
            dm.QueryStatus->IncResultsCount();
    };
    return settings;
}

TPeopleSearch::TPeopleSearch(const TSearchSettings &settings)
    : FSettings(settings), FHTTP(std::make_unique<THTTPClient>())
{
    // Cookie checks and site hops can chain several redirects before a page lands.
    FHTTP->MaxRedirects = 15;
    FHTTP->ReadTimeout = FSettings.ReadTimeout;
    // Abort reaches the request in flight, not only the next stored result.
    FHTTP->AbortRequested = FSettings.Aborted;
}

TPeopleSearch::~TPeopleSearch() = default;

void TPeopleSearch::Search(const TSearchData &term, TSearchResults &results)
{
    // Both checks hold between terms because the end of Search clears the vector and the count; a
    // second Search running on the same object would trip them.
    if (!FSearchResults.empty())
        throw EVorrelError(QStringLiteral("FSearchResults is not empty"));
    if (FResultsCount != 0)
        throw EVorrelError(QStringLiteral("FResultsCount is not 0"));
    FSearchData = term;
    FLastFailure.reset();
    // An HTTP failure is kept in FLastFailure for the caller; any other exception is swallowed, so
    // the results stored before it still reach the caller.
    try {
        DoSearch();
    } catch (const EHTTPError &e) {
        FLastFailure = e;
    } catch (...) {
        // A strange page: the results so far count.
    }
    // Drops the unused padding of StartResults: with 3 results stored, the 200 slots shrink to 3.
    // When DoSearch threw before StartResults, both the vector and the count are empty and nothing
    // changes.
    if (FSearchResults.size() != size_t(FResultsCount))
        FSearchResults.resize(size_t(FResultsCount));
    results = std::move(FSearchResults);
    // The connection stays for the next term: one TLS handshake per service and run.
    FSearchResults.clear();
    FResultsCount = 0;
}

QByteArray FormatSearchTerm(const TSearchData &term)
{
    // Gives "12 Oak St, Town, ST  12345": two blanks come before the ZIP.
    return term.HouseNo + ' ' + term.StreetName + ", " + term.City + ", " + term.State + "  " + term.Zip;
}

TSearchData CurrentSearchTerm(const TdmMain &dm)
{
    return {dm.fldSearchDataHouseNo->AsString(), dm.fldSearchDataStreetName->AsString(), dm.fldSearchDataCity->AsString(),
            dm.fldSearchDataState->AsString(), dm.fldSearchDataZip->Text()};
}

QByteArray TPeopleSearch::SearchTermText() const
{
    return FormatSearchTerm(FSearchData);
}

void TPeopleSearch::StartResults()
{
    // Slots are filled in place by StoreResult and the count marks how many are real; Search trims
    // the rest.
    FSearchResults.assign(200, TSearchResult());
    FResultsCount = 0;
}

bool TPeopleSearch::StoreResult(const TSearchResult &result)
{
    // Grows 200 slots at a time: the 201st result resizes the vector to 400.
    if (FSearchResults.size() == size_t(FResultsCount))
        FSearchResults.resize(FSearchResults.size() + 200);
    FSearchResults[size_t(FResultsCount)] = result;
    return CommitResult();
}

bool TPeopleSearch::CommitResult()
{
    // The count is raised before the abort check, so a result stored just as the search is aborted
    // is still kept.
    ++FResultsCount;
    if (FSettings.ResultStored)
        FSettings.ResultStored();
    // False once the abort callback says so; every DoSearch loop returns on false.
    return !(FSettings.Aborted && FSettings.Aborted());
}

// --------------------------------------------------------------- registry

namespace {
QByteArray originOf(const TdmMain &dm, const char *key)
{
    return ServiceOrigin(UnicodeToAnsi(dm.ServiceAddress(QLatin1String(key))));
}
} // namespace

TPeopleSearchClasses GetPeopleSearchClasses()
{
    // The order here fixes each engine's index for all the SearchEngine functions: the three
    // built-in engines come first, then one per file-defined service in the order FileServices
    // gives.
    TPeopleSearchClasses classes = {
        {&TWhitePages::GetName, &TWhitePages::GetSearchURL,
         [](const TSearchSettings &s) -> std::unique_ptr<TPeopleSearch> { return std::make_unique<TWhitePages>(s); },
         [](const TdmMain &dm) { return originOf(dm, "WhitePagesHost"); }},
        {&TSearchBug::GetName, &TSearchBug::GetSearchURL,
         [](const TSearchSettings &s) -> std::unique_ptr<TPeopleSearch> { return std::make_unique<TSearchBug>(s); },
         [](const TdmMain &dm) { return originOf(dm, "SearchBugHost"); }},
        {&TAddresses::GetName, &TAddresses::GetSearchURL,
         [](const TSearchSettings &s) -> std::unique_ptr<TPeopleSearch> { return std::make_unique<TAddresses>(s); },
         [](const TdmMain &dm) { return originOf(dm, "AddressesHost"); }},
    };
    // Each call rebuilds the whole list, including the file-defined services.
    for (const std::shared_ptr<const TServiceDefinition> &service : FileServices()) {
        // The origin is recomputed from the data module on every call, so a changed host setting
        // takes effect without rebuilding anything.
        auto origin = [service](const TdmMain &dm) {
            return FileServiceOrigin(*service, {{service->Key + QStringLiteral("Host"),
                                                 UnicodeToAnsi(dm.ServiceAddress(service->Key + QStringLiteral("Host")))}});
        };
        classes.push_back(
            {[service, origin](const TdmMain &dm) { return FileServiceDisplayName(*service, origin(dm)); },
             [service, origin](const TdmMain &dm, const TSearchData &term) {
                 return FileServiceSearchURL(*service, origin(dm), term);
             },
             [service](const TSearchSettings &s) -> std::unique_ptr<TPeopleSearch> {
                 return std::make_unique<TFileService>(s, service);
             },
             origin});
    }
    return classes;
}

int SearchEngineCount()
{
    return int(GetPeopleSearchClasses().size());
}

QString SearchEngineName(const TdmMain &dm, int index)
{
    // at throws std::out_of_range for an index outside the registry.
    return GetPeopleSearchClasses().at(size_t(index)).GetName(dm);
}

QByteArray SearchEngineURL(const TdmMain &dm, int index, const TSearchData &term)
{
    return GetPeopleSearchClasses().at(size_t(index)).GetSearchURL(dm, term);
}

QByteArray SearchEngineOrigin(const TdmMain &dm, int index)
{
    return GetPeopleSearchClasses().at(size_t(index)).GetOrigin(dm);
}

bool SearchEngineEnabled(const TdmMain &dm, int index)
{
    // Enabling is keyed by display name, so two engines with one name share the setting.
    return dm.SearchEngineEnabled(SearchEngineName(dm, index));
}

void SetSearchEngineEnabled(TdmMain &dm, int index, bool value)
{
    dm.SetSearchEngineEnabled(SearchEngineName(dm, index), value);
}

QStringList SearchEngineNames(const TdmMain &dm)
{
    QStringList names;
    // SearchEngineCount rebuilds the registry on each pass of this loop.
    for (int i = 0; i < SearchEngineCount(); ++i)
        names.append(SearchEngineName(dm, i));
    return names;
}

// ------------------------------------------------------------ shared helpers

void ClearSearchResult(TSearchResult &result)
{
    result = TSearchResult();
}

QByteArray EncodeURIParam(const QByteArray &value)
{
    static const char hex[] = "0123456789ABCDEF";
    QByteArray out;
    out.reserve(value.size() * 3);
    for (const char ch : value) {
        const auto b = static_cast<unsigned char>(ch);
        // "&" would end the value and start another parameter.
        const bool encode = b <= 0x20 || b >= 0x81 || b == '#' || b == '%' || b == '&' || b == '*' || b == '<' || b == '>'
            || b == '[' || b == ']';
        if (encode) {
            out.append('%');
            out.append(hex[b >> 4]);
            out.append(hex[b & 15]);
        } else {
            out.append(ch);
        }
    }
    return out;
}

void AddURIParam(TURI &uri, const QByteArray &name, const QByteArray &value)
{
    const QByteArray param = name + '=' + EncodeURIParam(value);
    // The first parameter starts the query and later ones follow an "&".
    uri.Query = uri.Query.isEmpty() ? param : uri.Query + '&' + param;
}

bool SplitName(const QByteArray &fullName, QByteArray &firstName, QByteArray &lastName)
{
    firstName.clear();
    lastName.clear();
    const QByteArrayList words = SplitText(fullName, " ", false);
    if (words.isEmpty())
        return false;
    // One word is taken as the last name. Two words are first and last name. With three or more,
    // the first two form the first name and the rest the last name: "Mary Ann Van Dyke" gives
    // "Mary Ann" and "Van Dyke".
    if (words.size() == 1) {
        lastName = words[0];
    } else if (words.size() == 2) {
        firstName = words[0];
        lastName = words[1];
    } else {
        firstName = words[0] + ' ' + words[1];
        for (qsizetype i = 2; i < words.size(); ++i)
            lastName += words[i] + ' ';
    }
    firstName = TrimBlanks(firstName);
    lastName = TrimBlanks(lastName);
    // False when the text held no words or only blanks.
    return !firstName.isEmpty() || !lastName.isEmpty();
}

namespace {

bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}

bool isAsciiLetter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// The text before an extension at its end ("x9", "ext. 12", "Extension 3"),
// or the whole text when it ends in none: the extension's digits would
// otherwise be counted into the number.
QByteArray withoutExtension(const QByteArray &text)
{
    qsizetype end = text.size();
    while (end > 0 && isBlank(text[end - 1]))
        --end;
    const qsizetype digitsEnd = end;
    // Walks back over the trailing digits. With no trailing digits there is no extension to cut.
    while (end > 0 && text[end - 1] >= '0' && text[end - 1] <= '9')
        --end;
    if (end == digitsEnd)
        return text;
    while (end > 0 && isBlank(text[end - 1]))
        --end;
    const QByteArray before = text.left(end).toLower();
    // The text before the digits, lowercased, is matched against each marker. "555-1234 ext. 12"
    // matches "ext." and keeps "555-1234 "; "x9" alone keeps nothing.
    for (const char *marker : {"extension", "ext.", "ext", "x"}) {
        if (!before.endsWith(marker))
            continue;
        const qsizetype start = end - qsizetype(qstrlen(marker));
        // "Box 9" is no extension.
        if (start > 0 && isAsciiLetter(text[start - 1]))
            return text;
        return text.left(start);
    }
    return text;
}

} // namespace

QByteArray FormatPhone(const QByteArray &text)
{
    // With eleven digits the first one is dropped: "1 (212) 555-1234 x9" gives "12125551234", then
    // "212-555-1234". Seven digits give "555-1234". Any other count comes back as bare digits.
    QByteArray d = KeepChars(withoutExtension(text), "0123456789");
    if (d.size() == 11)
        d = d.mid(1);
    if (d.size() == 7)
        return d.left(3) + '-' + d.mid(3);
    if (d.size() == 10)
        return d.left(3) + '-' + d.mid(3, 3) + '-' + d.mid(6);
    return d;
}

QByteArray TextAfterMarker(const QByteArray &page, const QByteArray &marker, const QByteArray &startDelimiter,
                           const QByteArray &endDelimiter)
{
    // FindFrom counts from 1 and gives 0 when the marker is absent, so each call searches the
    // whole page from its start and a missing marker gives an empty field.
    qsizetype p = FindFrom(page, marker, 1);
    if (p == 0)
        return {};
    return TrimBlanks(ExtractBetween(page, startDelimiter, endDelimiter, p));
}

// -------------------------------------------------------------- WhitePages

QString TWhitePages::GetName(const TdmMain &dm)
{
    return ServiceHostName(dm.ServiceAddress(QStringLiteral("WhitePagesSite"))) + QStringLiteral(" (USPS version)");
}

QByteArray TWhitePages::GetSearchURL(const TdmMain &dm, const TSearchData &term)
{
    // A ZIP is preferred; without one, the place is "City, State".
    const QByteArray where = !term.Zip.isEmpty() ? term.Zip : term.City + ", " + term.State;
    return ServiceOrigin(UnicodeToAnsi(dm.ServiceAddress(QStringLiteral("WhitePagesHost")))) + "/search/ReverseAddress"
        + "?street=" + EncodeURIParam(term.HouseNo + ' ' + term.StreetName) + "&where=" + EncodeURIParam(where);
}

bool TWhitePages::ParseWhitePagesDetail(const QByteArray &detail, TSearchResult &result)
{
    ClearSearchResult(result);
    const QByteArray given = TextAfterMarker(detail, "class=\"given-name\"", ">", "<");
    const QByteArray family = TextAfterMarker(detail, "class=\"family-name\"", ">", "<");
    // Each field is looked up from the top of the detail page, so the order of the fields on the
    // page does not matter.
    SplitName(given + ' ' + family, result.FirstName, result.LastName);
    const QByteArray a = TextAfterMarker(detail, "class=\"address adr\"", "<p>", "<");
    const QByteArray s = TextAfterMarker(detail, "class=\"street-address\"", ">", "<");
    result.StreetAddress = TrimBlanks(a + ' ' + s);
    result.City = TextAfterMarker(detail, "class=\"locality\"", ">", "<");
    result.State = TextAfterMarker(detail, "class=\"region\"", ">", "<");
    result.Zip = TextAfterMarker(detail, "class=\"postal-code\"", ">", "<");
    result.Phone = FormatPhone(TextAfterMarker(detail, "single_result_phone", ">", "<"));
    // A listing with neither a street nor a phone is rejected and left empty.
    if (result.StreetAddress.isEmpty() && result.Phone.isEmpty()) {
        ClearSearchResult(result);
        return false;
    }
    return true;
}

void TWhitePages::DoSearch()
{
    THTTPClient &http = *FHTTP;
    QByteArray page = http.Get(ServiceOrigin(ServiceHost(QStringLiteral("WhitePagesHost"))) + "/search/ReverseAddress/");
    // The form is found by its id, then its action is read from the "<form" tag before it.
    qsizetype p = FindFrom(page, "id=\"reverse_address_search\"", 1);
    p = FindBackFrom(page, "<form", p);
    const QByteArray action = ExtractBetween(page, "action=\"", "\"", p);

    http.Referer = http.URL.FullText();
    http.ContentType = "application/x-www-form-urlencoded";
    http.URL.Path = action;
    // Spaces become "+" before EncodeURIParam, which leaves "+" as it is.
    QByteArray street = ReplaceChar(FSearchData.StreetName, ' ', '+');
    if (!FSearchData.HouseNo.isEmpty())
        street = FSearchData.HouseNo + '+' + street;
    AddURIParam(http.URL, "street", street);
    AddURIParam(http.URL, "where", FSearchData.Zip);
    TPager pager(http);
    // A first page already reached or refused ends the search before StartResults, so no results
    // come back.
    if (!pager.Fetch(http.URL.FullText(), page))
        return;

    StartResults();
    for (;;) {
        http.Referer = http.URL.FullText();
        // Kept as a copy because each detail Get moves http.URL to that detail's address.
        const TURI resultPage = http.URL;
        QByteArrayList links;
        p = 1;
        // Collects result_1, result_2 and so on, until the first missing number ends the page's
        // list.
        for (int n = 1; p > 0; ++n) {
            p = FindFrom(page, "id=\"result_" + QByteArray::number(n) + '"', p);
            if (p <= 0)
                break;
            links << ReplaceAll(ExtractBetween(page, "<a href=\"", "\"", p), "&amp;", "&");
        }
        if (pager.Repeats(links))
            return;
        for (const QByteArray &link : links) {
            const QByteArray detail = http.Get(SameSiteOverHttps(resultPage.Resolve(link), resultPage));
            TSearchResult result;
            if (ParseWhitePagesDetail(detail, result) && !StoreResult(result))
                return;
        }
        p = FindFrom(page, "class=\"next_button\"", 1);
        if (p == 0)
            return;
        // The link is taken from the href that comes before the next button's class.
        p = FindBackFrom(page, "href=", p);
        if (p == 0)
            return; // a next button that links nowhere
        const QByteArray next = ReplaceAll(ExtractBetween(page, "\"", "\"", p), "&amp;", "&");
        // The site's own port stays: a page served elsewhere than port 80 pages on.
        const TURI &at = http.URL;
        const QByteArray nextURL = at.Protocol + "://" + at.Host + (at.Port.isEmpty() ? QByteArray() : ':' + at.Port) + next;
        http.Referer = resultPage.FullText();
        if (!pager.Fetch(nextURL, page))
            return;
    }
}

// --------------------------------------------------------------- SearchBug

QString TSearchBug::GetName(const TdmMain &dm)
{
    return ServiceHostName(dm.ServiceAddress(QStringLiteral("SearchBugHost"))) + QStringLiteral(" (Reverse Address)");
}

QByteArray TSearchBug::GetSearchURL(const TdmMain &dm, const TSearchData &term)
{
    return ServiceOrigin(UnicodeToAnsi(dm.ServiceAddress(QStringLiteral("SearchBugHost"))))
        + "/tools/reverse-address-search.aspx?TYPE=address" + "&ADDRESS=" + EncodeURIParam(term.HouseNo + ' ' + term.StreetName)
        + "&CITY=" + EncodeURIParam(term.City) + "&STATE=" + EncodeURIParam(term.State) + "&ZIP=" + term.Zip.left(5);
}

TSearchResult TSearchBug::ParseSearchBugListing(const QByteArray &page, qsizetype &p, const QByteArray &zip)
{
    TSearchResult r;
    // Every ExtractBetween moves p past what it read, so the fields are read in page order after
    // the listing's detail link.
    p = FindFrom(page, "href=\"/peoplefinder/details.aspx?TYPE=address", p);
    if (p <= 0) {
        p = 0;
        return r;
    }
    SplitName(TrimBlanks(ExtractBetween(page, ">", "<", p)), r.FirstName, r.LastName);
    p = FindFrom(page, "class=\"ResultsData\"", p);
    r.StreetAddress = TrimBlanks(ExtractBetween(page, ">", "<", p));
    r.City = TrimBlanks(ExtractBetween(page, ">", ",", p));
    r.State = TrimBlanks(ExtractBetween(page, " ", "\n", p));
    p = FindFrom(page, "class=\"ResultsData\"", p);
    r.Phone = FormatPhone(ExtractBetween(page, ">", "<", p));
    r.Zip = zip;
    // A listing whose second data cell is missing is cleared and ends the list.
    if (p < 1) {
        ClearSearchResult(r);
        p = 0;
    }
    return r;
}

void TSearchBug::DoSearch()
{
    THTTPClient &http = *FHTTP;
    // A ZIP+4 such as "12345-6789" is cut to "12345", both in the query and in every stored
    // result.
    FSearchData.Zip = FSearchData.Zip.left(5);
    const QByteArray form = ServiceOrigin(ServiceHost(QStringLiteral("SearchBugHost"))) + "/tools/reverse-address-search.aspx";
    QByteArray page = http.Get(form);
    qsizetype p = FindFrom(page, "name=\"byaddressForm\"", 1);
    // The hidden TYPE value is read from the form so that the query sends back what the site
    // expects.
    const QByteArray type = ExtractBetween(page, "<input type=\"hidden\" name=\"TYPE\" value=\"", "\"", p);

    http.Referer = http.URL.FullText();
    http.ContentType = "application/x-www-form-urlencoded";
    http.URL = TURI::Parse(form);
    AddURIParam(http.URL, "TYPE", type);
    AddURIParam(http.URL, "ADDRESS", FSearchData.HouseNo + ' ' + FSearchData.StreetName);
    AddURIParam(http.URL, "CITY", FSearchData.City);
    AddURIParam(http.URL, "STATE", FSearchData.State);
    AddURIParam(http.URL, "ZIP", FSearchData.Zip);
    page = http.Get(http.URL.FullText());

    StartResults();
    p = 1;
    // There is only one result page. Each listing is parsed from where the previous one ended, and
    // p falls to 0 when no further listing is found.
    do {
        const TSearchResult result = ParseSearchBugListing(page, p, FSearchData.Zip);
        if (p > 0 && !StoreResult(result))
            return;
    } while (p >= 1);
}

// --------------------------------------------------------------- Addresses

QString TAddresses::GetName(const TdmMain &dm)
{
    return ServiceHostName(dm.ServiceAddress(QStringLiteral("AddressesSite"))) + QStringLiteral(" (Reverse Address)");
}

namespace {
// The path keeps a term's values as they are, but for the three characters
// that would end the path or start an escape: "MAIN ST #4" is not cut at "#".
QByteArray pathValue(const QByteArray &value)
{
    QByteArray out;
    out.reserve(value.size());
    for (const char ch : value) {
        switch (ch) {
        // "MAIN ST #4" becomes "MAIN ST %234". SearchURL then turns the blanks into "+".
        case '#': out += "%23"; break;
        case '?': out += "%3F"; break;
        case '%': out += "%25"; break;
        default: out += ch;
        }
    }
    return out;
}
} // namespace

QByteArray TAddresses::GetSearchURL(const TdmMain &dm, const TSearchData &term)
{
    return SearchURL(UnicodeToAnsi(dm.ServiceAddress(QStringLiteral("AddressesHost"))), term);
}

QByteArray TAddresses::SearchURL(const QByteArray &host, const TSearchData &term)
{
    // Gives origin + "/addr/12+Oak+St/Town%2C+ST+12345" for a term with house number 12; the comma
    // between city and state is escaped.
    const QByteArray url = ServiceOrigin(host) + "/addr/"
        + pathValue(term.HouseNo) + '+' + pathValue(term.StreetName) + '/' + pathValue(term.City) + "%2C+"
        + pathValue(term.State) + '+' + pathValue(term.Zip);
    return ReplaceChar(url, ' ', '+');
}

TSearchResult TAddresses::ParseAddressesListing(const QByteArray &page, qsizetype &p)
{
    TSearchResult r;
    p = FindFrom(page, "wp_detail_name", p);
    p = FindFrom(page, ">", p);
    if (p < 1) {
        p = 0;
        return r;
    }
    // Moves one past the ">" that closes the name tag before the name is read.
    p = p + 1;
    SplitName(TrimBlanks(ExtractBetween(page, ">", "<", p)), r.FirstName, r.LastName);
    const qsizetype mark = p;
    p = FindFrom(page, "listing_detail", p);
    const qsizetype d = p;
    r.StreetAddress = TrimBlanks(ExtractBetween(page, ">", "<", p));
    r.City = TrimBlanks(ExtractBetween(page, ">", ",", p));
    r.State = TrimBlanks(ExtractBetween(page, " ", " ", p));
    // Steps back so that the blank that ended the state can start the ZIP.
    p = p - 1; // the space that ended the state starts the ZIP
    r.Zip = TrimBlanks(ExtractBetween(page, " ", "<", p));
    qsizetype h = FindFrom(page, "listing_header", mark);
    // The phone is read only when a "listing_header" found after the name lies before this
    // listing's detail.
    if (d > h)
        r.Phone = FormatPhone(ExtractBetween(page, ">", "<", h));
    if (p < 1) {
        ClearSearchResult(r);
        p = 0;
    }
    return r;
}

namespace {
// A listing as the pager compares it with the previous page's.
QByteArray listingKey(const TSearchResult &r)
{
    // Joined by NUL bytes so that fields cannot run together: "AB" + "C" and "A" + "BC" give
    // different keys.
    return QByteArrayList{r.FirstName, r.LastName, r.StreetAddress, r.City, r.State, r.Zip, r.Phone}.join('\0');
}
} // namespace

void TAddresses::DoSearch()
{
    const QByteArray base = SearchURL(ServiceHost(QStringLiteral("AddressesHost")), FSearchData);
    QByteArray url = base;
    StartResults();
    TPager pager(*FHTTP);
    // The first page is the base address, and later pages add "/p2", "/p3" and so on.
    for (int pageNumber = 1;;) {
        QByteArray page;
        if (!pager.Fetch(url, page))
            return;
        TSearchResults listings;
        QByteArrayList keys;
        qsizetype p = 1;
        do {
            const TSearchResult result = ParseAddressesListing(page, p);
            if (p > 0) {
                listings.push_back(result);
                keys << listingKey(result);
            }
        } while (p >= 1);
        // The whole page is parsed before anything is stored, so a page that is empty or repeats
        // the previous one adds no results.
        if (listings.empty() || pager.Repeats(keys))
            return;
        for (const TSearchResult &result : listings)
            if (!StoreResult(result))
                return;
        ++pageNumber;
        url = base + "/p" + QByteArray::number(pageNumber);
    }
}
