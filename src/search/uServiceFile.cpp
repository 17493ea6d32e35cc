/*
 * Reads service definitions from JSON files, checking every key and reporting each problem with
 * its file and line, so that a file with any problem is left out. LoadServiceFiles gathers the
 * files of several folders, and the first folder wins a key. SetFileServices and FileServices
 * share the current set under a mutex. A definition supplies request paths with term placeholders
 * and XPath expressions. TParsedPage runs those expressions over a page parsed by libxml2's HTML
 * parser, and readFields and ReadServicePage use it to produce listings, detail links and next
 * links. TFileService::DoSearch drives the pages through TPager, following detail and next links
 * only on the service's own host.
 */
#include "search/uServiceFile.h"

#include "common/uAnsiCodec.h"
#include "common/uTextUtils.h"
#include "search/uLibxmlArena.h"
#include "search/uPager.h"
#include "search/uSecureWeb.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>
#include <QRegularExpression>

#include <libxml/HTMLparser.h>
#include <libxml/xpath.h>
#include <libxml/xpathInternals.h>

#include <algorithm>
#include <mutex>

const char *const SServiceFileWarningCaption = "Service file";

namespace {

// XPath steps one evaluation may take: a sane expression over a page of
// 64 MB stays far below, a runaway one ends with no value.
constexpr unsigned long kXPathOpLimit = 50'000'000;

// call_once lets the arena hooks go in before the parser is initialized, exactly once, whichever
// thread gets here first.
void ensureLibxml()
{
    static std::once_flag once;
    std::call_once(once, [] {
        InstallLibxmlArenaHooks();
        xmlInitParser();
    });
}

// libxml2 reports to standard error unless told otherwise; this keeps the
// last message of the calling thread for a problem text instead.
thread_local QString t_lastXmlError;
// Each message overwrites the one before, so the last one stands; a null error or message is
// ignored.
void keepXmlError(void *, xmlErrorPtr error)
{
    if (error && error->message)
        t_lastXmlError = QString::fromUtf8(error->message).trimmed();
}
// Constructing it clears the thread's last message, so a message seen later comes from this scope.
// Destroying it puts back the default reporting.
struct TQuietLibxml {
    TQuietLibxml()
    {
        ensureLibxml();
        t_lastXmlError.clear();
        xmlSetStructuredErrorFunc(nullptr, keepXmlError);
    }
    ~TQuietLibxml() { xmlSetStructuredErrorFunc(nullptr, nullptr); }
};

// The term values a request or a field may name; "page" is allowed only in next.page.
const QStringList kPlaceholders = {"house", "street", "city", "state", "zip", "zip5"};

// An unknown name gives empty. zip5 keeps the first five characters: "12345-6789" gives "12345".
QByteArray termValue(const QString &name, const TSearchData &term)
{
    if (name == QLatin1String("house"))
        return term.HouseNo;
    if (name == QLatin1String("street"))
        return term.StreetName;
    if (name == QLatin1String("city"))
        return term.City;
    if (name == QLatin1String("state"))
        return term.State;
    if (name == QLatin1String("zip"))
        return term.Zip;
    if (name == QLatin1String("zip5"))
        return term.Zip.left(5);
    return {};
}

const QRegularExpression &placeholderRe()
{
    // Captures the name and an optional "+": "{street+}" gives street and "+", which
    // FillServiceRequest turns into spaces becoming "+". "{}" matches with an empty name.
    static const QRegularExpression re(QStringLiteral("\\{([A-Za-z0-9]*)(\\+?)\\}"));
    return re;
}

// ----------------------------------------------------------------- reading

// The line of a key: each name of the path looked for after the one before.
int lineOfKey(const QByteArray &text, const QStringList &path)
{
    qsizetype pos = 0;
    for (const QString &name : path) {
        const QRegularExpression re(QLatin1Char('"') + QRegularExpression::escape(name) + QStringLiteral("\"\\s*:"));
        const QRegularExpressionMatch m = re.match(QString::fromUtf8(text), pos);
        if (!m.hasMatch())
            break;
        pos = m.capturedStart();
    }
    // The line is one more than the count of newlines before the match: a match on the third line
    // has two newlines before it.
    return int(QString::fromUtf8(text).left(pos).count(QLatin1Char('\n'))) + 1;
}

// Reads one file's text into a definition, appending problems to the caller's list.
class TServiceReader {
public:
    TServiceReader(const QString &fileName, const QByteArray &text, QList<TServiceProblem> &problems)
        : FFile(fileName),
          FText(text),
          FProblems(problems)
    {
    }

    std::shared_ptr<const TServiceDefinition> Read()
    {
        QJsonParseError error;
        const QJsonDocument doc = QJsonDocument::fromJson(FText, &error);
        if (error.error != QJsonParseError::NoError) {
            // The parser's offset counts bytes, and the newlines before it give the line.
            const int line = int(FText.left(error.offset).count('\n')) + 1;
            problem(line, QStringLiteral("not JSON: %1").arg(error.errorString()));
            return nullptr;
        }
        if (!doc.isObject()) {
            problem(1, QStringLiteral("not a JSON object"));
            return nullptr;
        }
        // Problems already in the caller's list do not count against this file; only those added
        // from here do.
        const int before = int(FProblems.size());
        auto s = std::make_shared<TServiceDefinition>();
        s->FileName = FFile;
        const QJsonObject o = doc.object();
        knownKeys(o, {},
                  {"name", "key", "host", "search", "listing", "detail", "fields", "nameRule", "addressRule", "next", "empty",
                   "require"});
        s->Name = text(o, {"name"}, true);
        s->Key = text(o, {"key"}, true);
        // Kept for the warning about another file with the same key in the same folder.
        s->KeyLine = lineOfKey(FText, {"key"});
        static const QRegularExpression keyRe(QStringLiteral("^[A-Za-z][A-Za-z0-9]*$"));
        if (!s->Key.isEmpty() && !keyRe.match(s->Key).hasMatch())
            problem({"key"}, QStringLiteral("key \"%1\": letters and digits only, a letter first").arg(s->Key));
        // Compared without case, as LoadServiceFiles compares keys lowercased.
        for (const char *builtIn : {"WhitePages", "SearchBug", "Addresses"})
            if (s->Key.compare(QLatin1String(builtIn), Qt::CaseInsensitive) == 0)
                problem({"key"}, QStringLiteral("key \"%1\" is a built-in service's").arg(s->Key));
        // A missing or blank host is already reported by text(); this checks only the scheme of
        // one given.
        s->Host = text(o, {"host"}, true).toLatin1();
        if (!s->Host.isEmpty() && !s->Host.startsWith("http://") && !s->Host.startsWith("https://"))
            problem({"host"},
                    QStringLiteral("host \"%1\" does not begin with http:// or https://").arg(QString::fromLatin1(s->Host)));

        // A missing search block gives an empty object, so the required path below is then
        // reported missing too.
        const QJsonObject search = object(o, {"search"}, true);
        knownKeys(search, {"search"}, {"method", "path", "first"});
        const QString method = text(search, {"search", "method"}, false);
        if (!method.isEmpty() && method != QLatin1String("GET"))
            problem({"search", "method"}, QStringLiteral("method \"%1\": only GET is asked").arg(method));
        s->SearchRequest = request(search, {"search", "path"}, true);
        s->FirstRequest = request(search, {"search", "first"}, false);

        s->Listing = xpath(o, {"listing"}, true);
        s->Detail = xpath(o, {"detail"}, false);

        const QJsonObject fields = object(o, {"fields"}, true);
        knownKeys(fields, {"fields"}, ServiceFieldNames());
        // A field whose whole value is one placeholder takes the term's value: "{city}" fills city
        // from the term. Any other value is an XPath, so "{city} x" must compile as one.
        for (const QString &name : ServiceFieldNames()) {
            if (!fields.contains(name))
                continue;
            const QString value = text(fields, {"fields", name}, true);
            TServiceField field;
            const QRegularExpressionMatch m = placeholderRe().match(value);
            if (m.hasMatch() && m.capturedLength() == value.size()) {
                if (!kPlaceholders.contains(m.captured(1)))
                    problem({"fields", name}, QStringLiteral("unknown placeholder %1").arg(value));
                field.TermValue = m.captured(1).toLatin1();
            } else {
                field.XPath = xpath(fields, {"fields", name}, true);
            }
            s->Fields.insert(name, field);
        }
        if (!fields.isEmpty() && s->Fields.isEmpty() && int(FProblems.size()) == before)
            problem({"fields"}, QStringLiteral("fields names no field"));

        // An empty rule and "words" leave NameRule at its default; addressRule below works the
        // same way.
        const QString nameRule = text(o, {"nameRule"}, false);
        if (nameRule == QLatin1String("last, first"))
            s->NameRule = TNameRule::LastCommaFirst;
        else if (!nameRule.isEmpty() && nameRule != QLatin1String("words"))
            problem({"nameRule"}, QStringLiteral("nameRule \"%1\": \"words\" or \"last, first\"").arg(nameRule));
        const QString addressRule = text(o, {"addressRule"}, false);
        if (addressRule == QLatin1String("street, city, state zip"))
            s->AddressRule = TAddressRule::StreetCityStateZip;
        else if (!addressRule.isEmpty() && addressRule != QLatin1String("city, state zip"))
            problem({"addressRule"},
                    QStringLiteral("addressRule \"%1\": \"city, state zip\" or \"street, city, state zip\"").arg(addressRule));

        // next is optional; given, it must name exactly one of link (an XPath) and page (a suffix
        // with {page}).
        if (o.contains(QLatin1String("next"))) {
            const QJsonObject next = object(o, {"next"}, true);
            knownKeys(next, {"next"}, {"link", "page", "from"});
            s->NextLink = xpath(next, {"next", "link"}, false);
            s->PageSuffix = request(next, {"next", "page"}, false);
            if (next.contains(QLatin1String("from"))) {
                const QJsonValue from = next.value(QLatin1String("from"));
                // The number must be whole and not below zero: 2.5 and -1 are refused, 3 is taken.
                if (!from.isDouble() || from.toDouble() != double(from.toInt()) || from.toInt() < 0)
                    problem({"next", "from"}, QStringLiteral("from: a whole number"));
                else
                    s->FirstPageNumber = from.toInt();
            }
            if (!s->NextLink.isEmpty() && !s->PageSuffix.isEmpty())
                problem({"next"}, QStringLiteral("next: a link or a page, not both"));
            else if (!next.contains(QLatin1String("page")) && !next.contains(QLatin1String("link")))
                problem({"next"}, QStringLiteral("next: give its link or its page"));
            if (!s->PageSuffix.isEmpty() && !s->PageSuffix.contains("{page}"))
                problem({"next", "page"}, QStringLiteral("page: \"{page}\" missing"));
        }
        s->Empty = xpath(o, {"empty"}, false);

        if (o.contains(QLatin1String("require"))) {
            const QJsonValue require = o.value(QLatin1String("require"));
            if (!require.isArray()) {
                problem({"require"}, QStringLiteral("require: a list of field names"));
            } else {
                // A value that is not a string reads as empty text and is reported as no field.
                for (const QJsonValue &v : require.toArray()) {
                    if (!ServiceFieldNames().contains(v.toString()))
                        problem({"require"}, QStringLiteral("require: \"%1\" is no field").arg(v.toString()));
                    else
                        s->Require << v.toString();
                }
            }
        }
        // Any problem of this file means no definition at all, never one in part.
        if (int(FProblems.size()) != before)
            return nullptr;
        return s;
    }

private:
    void problem(int line, const QString &text) { FProblems.append({FFile, line, text}); }
    void problem(const QStringList &path, const QString &text) { problem(lineOfKey(FText, path), text); }

    void knownKeys(const QJsonObject &o, const QStringList &path, const QStringList &known)
    {
        for (const QString &key : o.keys())
            if (!known.contains(key))
                problem(path + QStringList {key}, QStringLiteral("unknown key \"%1\"").arg(key));
    }

    // A missing required key is reported at its parent's line with its dotted name: a missing
    // search.path points to the line of "search".
    QJsonValue value(const QJsonObject &o, const QStringList &path, bool required)
    {
        const QJsonValue v = o.value(path.last());
        if (v.isUndefined() && required)
            problem(path.mid(0, path.size() - 1), QStringLiteral("\"%1\" missing").arg(path.join(QLatin1Char('.'))));
        return v;
    }

    QString text(const QJsonObject &o, const QStringList &path, bool required)
    {
        const QJsonValue v = value(o, path, required);
        if (v.isUndefined())
            return {};
        if (!v.isString()) {
            problem(path, QStringLiteral("%1: a text").arg(path.join(QLatin1Char('.'))));
            return {};
        }
        // A blank required text is reported and still returned, and the problem rejects the file.
        if (v.toString().trimmed().isEmpty() && required)
            problem(path, QStringLiteral("%1 is empty").arg(path.join(QLatin1Char('.'))));
        return v.toString();
    }

    QJsonObject object(const QJsonObject &o, const QStringList &path, bool required)
    {
        const QJsonValue v = value(o, path, required);
        if (!v.isUndefined() && !v.isObject())
            problem(path, QStringLiteral("%1: an object").arg(path.join(QLatin1Char('.'))));
        // A non-object is reported and read as an empty object.
        return v.toObject();
    }

    // A request on the service's own host: a path, its placeholders known.
    QByteArray request(const QJsonObject &o, const QStringList &path, bool required)
    {
        const QString value = text(o, path, required);
        if (value.isEmpty())
            return {};
        const QString name = path.join(QLatin1Char('.'));
        // Paths must start at the host root; next.page is exempt, because it is appended to the
        // search path.
        if (path.last() != QLatin1String("page") && !value.startsWith(QLatin1Char('/')))
            problem(path, QStringLiteral("%1 \"%2\": a path on the service's host, beginning with /").arg(name, value));
        // Each character outside printable ASCII, space included, adds a problem of its own.
        for (const QChar c : value)
            if (c.unicode() < 0x21 || c.unicode() > 0x7E)
                problem(path, QStringLiteral("%1: spaces and characters beyond ASCII go in as %XX").arg(name));
        auto it = placeholderRe().globalMatch(value);
        while (it.hasNext()) {
            const QString placeholder = it.next().captured(1);
            const bool known = kPlaceholders.contains(placeholder)
                || (path.last() == QLatin1String("page") && placeholder == QLatin1String("page"));
            if (!known)
                problem(path, QStringLiteral("unknown placeholder {%1}").arg(placeholder));
        }
        return value.toLatin1();
    }

    QByteArray xpath(const QJsonObject &o, const QStringList &path, bool required)
    {
        const QString expression = text(o, path, required);
        if (expression.isEmpty())
            return {};
        // Compiling is only a check, so the compiled form is freed and the text is kept.
        // TParsedPage compiles it again for each page, and the quiet scope catches libxml2's
        // reason for the problem text.
        TQuietLibxml quiet;
        xmlXPathCompExprPtr compiled = xmlXPathCompile(reinterpret_cast<const xmlChar *>(expression.toUtf8().constData()));
        if (!compiled) {
            problem(path,
                    QStringLiteral("%1: the XPath \"%2\" does not compile%3")
                        .arg(path.join(QLatin1Char('.')), expression,
                             t_lastXmlError.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(t_lastXmlError)));
            return {};
        }
        xmlXPathFreeCompExpr(compiled);
        return expression.toUtf8();
    }

    QString FFile;
    QByteArray FText;
    QList<TServiceProblem> &FProblems;
};

// ------------------------------------------------------------ page reading

// Text as a browser shows it: runs of white space one space, none at the ends.
QByteArray shownText(const xmlChar *utf8)
{
    // Null gives empty, and the result is converted to ANSI bytes.
    if (!utf8)
        return {};
    return UnicodeToAnsi(QString::fromUtf8(reinterpret_cast<const char *>(utf8)).simplified());
}

// One page parsed for XPath. Member order matters: FQuiet comes first, so libxml2 is set up before
// the arena and the parse and reporting is restored last. FArena outlives the destructor body that
// frees the tree.
class TParsedPage {
public:
    explicit TParsedPage(const QByteArray &ansiPage)
    {
        // Windows-1252 bytes in, UTF-8 for libxml2: no charset of the page's
        // own is read again, and nothing outside the text is loaded. ASCII
        // is both already.
        const bool ascii = std::all_of(ansiPage.cbegin(), ansiPage.cend(), [](char c) { return uchar(c) < 0x80; });
        const QByteArray utf8 = ascii ? ansiPage : AnsiToUnicode(ansiPage).toUtf8();
        // NONET keeps the parser off the network, IGNORE_ENC ignores the page's own charset
        // declaration, and RECOVER parses broken markup as far as it goes.
        FDoc = htmlReadMemory(utf8.constData(), int(utf8.size()), nullptr, "UTF-8",
                              HTML_PARSE_RECOVER | HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING | HTML_PARSE_NONET
                                  | HTML_PARSE_IGNORE_ENC | HTML_PARSE_COMPACT);
        // The parse's complaints are kept by libxml2 in the arena; gone with
        // it, they would be freed again by the thread's next complaint.
        xmlResetLastError();
        // What XPath allocates comes and goes many times over; the heap
        // reuses that better than an arena that only grows.
        FArena.StopAllocating();
        if (FDoc)
            FContext = xmlXPathNewContext(FDoc);
        // With no document there is no context, and every evaluate then gives null.
        if (FContext)
            FContext->opLimit = kXPathOpLimit;
    }
    ~TParsedPage()
    {
        // Compiled expressions and the context go before the document they refer to.
        for (xmlXPathCompExprPtr compiled : std::as_const(FCompiled))
            xmlXPathFreeCompExpr(compiled);
        if (FContext)
            xmlXPathFreeContext(FContext);
        // The arena takes the tree with it.
        if (FDoc && !FArena.Holds())
            xmlFreeDoc(FDoc);
    }
    TParsedPage(const TParsedPage &) = delete;
    TParsedPage &operator=(const TParsedPage &) = delete;

    // The nodes of an expression from the node (the page when null).
    QList<xmlNodePtr> Nodes(const QByteArray &xpath, xmlNodePtr at = nullptr)
    {
        QList<xmlNodePtr> nodes;
        xmlXPathObjectPtr r = evaluate(xpath, at);
        if (r && r->type == XPATH_NODESET && r->nodesetval)
            for (int i = 0; i < r->nodesetval->nodeNr; ++i)
                nodes.append(r->nodesetval->nodeTab[i]);
        if (r)
            xmlXPathFreeObject(r);
        return nodes;
    }
    // The string value of an expression (of its first node, for a node set).
    QByteArray Text(const QByteArray &xpath, xmlNodePtr at = nullptr)
    {
        xmlXPathObjectPtr r = evaluate(xpath, at);
        if (!r)
            return {};
        xmlChar *s = xmlXPathCastToString(r);
        const QByteArray text = shownText(s);
        xmlFree(s);
        xmlXPathFreeObject(r);
        return text;
    }
    // libxml2's boolean cast applies, so a non-empty node set is true. A failed expression is
    // false, so it never marks a page empty.
    bool Holds(const QByteArray &xpath)
    {
        xmlXPathObjectPtr r = evaluate(xpath, nullptr);
        if (!r)
            return false;
        const bool yes = xmlXPathCastToBoolean(r) != 0;
        xmlXPathFreeObject(r);
        return yes;
    }

private:
    xmlXPathObjectPtr evaluate(const QByteArray &xpath, xmlNodePtr at)
    {
        // The cache also keeps a failed compile, as null, so a bad expression is not compiled
        // again for every listing.
        if (!FContext)
            return nullptr;
        // Each field's expression is compiled once per page, not per listing.
        auto found = FCompiled.constFind(xpath);
        if (found == FCompiled.cend())
            found = FCompiled.insert(xpath, xmlXPathCompile(reinterpret_cast<const xmlChar *>(xpath.constData())));
        if (!*found)
            return nullptr;
        // The context node is set on each call; with no node the expression runs from the
        // document.
        FContext->node = at ? at : reinterpret_cast<xmlNodePtr>(FDoc);
        // Resetting the count applies the step limit to each evaluation, not to the page as a
        // whole.
        FContext->opCount = 0;
        return xmlXPathCompiledEval(*found, FContext);
    }

    TQuietLibxml FQuiet;
    TLibxmlArena FArena;
    htmlDocPtr FDoc = nullptr;
    xmlXPathContextPtr FContext = nullptr;
    QHash<QByteArray, xmlXPathCompExprPtr> FCompiled;
};

// The listing's fields in filing order; false when it has none the file requires.
bool readFields(const TServiceDefinition &s, TParsedPage &page, xmlNodePtr at, const TSearchData &term, TSearchResult &r)
{
    ClearSearchResult(r);
    QHash<QString, QByteArray> values;
    // Term-valued fields take the term, the rest are XPath from the listing node; the hash order
    // does not matter, because filing below follows a fixed order.
    for (auto it = s.Fields.cbegin(); it != s.Fields.cend(); ++it) {
        const TServiceField &f = it.value();
        if (!f.TermValue.isEmpty())
            values.insert(it.key(), termValue(QString::fromLatin1(f.TermValue), term));
        else
            values.insert(it.key(), page.Text(f.XPath, at));
    }
    if (values.contains(QStringLiteral("name")))
        SplitNameBy(s.NameRule, values.value(QStringLiteral("name")), r.FirstName, r.LastName);
    if (values.contains(QStringLiteral("addressLine")))
        SplitAddressLineBy(s.AddressRule, values.value(QStringLiteral("addressLine")), r);
    auto set = [&](const char *name, QByteArray &field) {
        const auto v = values.constFind(QLatin1String(name));
        if (v != values.cend() && (!v->isEmpty() || field.isEmpty()))
            field = *v;
    };
    set("firstName", r.FirstName);
    set("lastName", r.LastName);
    set("street", r.StreetAddress);
    set("city", r.City);
    set("state", r.State);
    set("zip", r.Zip);
    if (values.contains(QStringLiteral("phone")))
        r.Phone = FormatPhone(values.value(QStringLiteral("phone")));
    // name counts when either part is set, addressLine when any part of the address is set; an
    // unknown name never counts.
    const auto has = [&](const QString &name) {
        if (name == QLatin1String("name"))
            return !r.FirstName.isEmpty() || !r.LastName.isEmpty();
        if (name == QLatin1String("addressLine"))
            return !r.StreetAddress.isEmpty() || !r.City.isEmpty() || !r.State.isEmpty() || !r.Zip.isEmpty();
        const QByteArray *fields[] = {&r.FirstName, &r.LastName, &r.StreetAddress, &r.City, &r.State, &r.Zip, &r.Phone};
        static const QStringList names = {"firstName", "lastName", "street", "city", "state", "zip", "phone"};
        const qsizetype i = names.indexOf(name);
        return i >= 0 && !fields[i]->isEmpty();
    };
    bool keep = false;
    for (const QString &name : s.Require.isEmpty() ? ServiceFieldNames() : s.Require)
        keep = keep || has(name);
    if (!keep)
        ClearSearchResult(r);
    return keep;
}

// Guards g_services, which SetFileServices replaces and FileServices copies.
QMutex g_servicesLock;
TServiceDefinitions g_services;

} // namespace

// ----------------------------------------------------------------- public

const QStringList &ServiceFieldNames()
{
    static const QStringList names = {"name", "firstName", "lastName", "addressLine", "street", "city", "state", "zip", "phone"};
    return names;
}

QString TServiceProblem::ToString() const
{
    return QStringLiteral("%1:%2: %3").arg(File).arg(Line).arg(Text);
}

std::shared_ptr<const TServiceDefinition> ReadServiceText(const QString &fileName, const QByteArray &text,
                                                          QList<TServiceProblem> &problems)
{
    return TServiceReader(fileName, text, problems).Read();
}

std::shared_ptr<const TServiceDefinition> ReadServiceFile(const QString &path, QList<TServiceProblem> &problems)
{
    QFile file(path);
    // A service file is a few kilobytes; one larger is no service file.
    if (!file.open(QIODevice::ReadOnly)) {
        problems.append({path, 0, QStringLiteral("cannot be read: %1").arg(file.errorString())});
        return nullptr;
    }
    // The limit is 1 << 20, that is 1,048,576 bytes.
    if (file.size() > 1 << 20) {
        problems.append({path, 0, QStringLiteral("larger than 1 MB")});
        return nullptr;
    }
    return ReadServiceText(path, file.readAll(), problems);
}

QStringList ServiceFolders(const QString &dataFolder)
{
    // The data folder comes first, so its files win over the package's when LoadServiceFiles meets
    // the same key twice.
    return {QDir(dataFolder).filePath(QStringLiteral("Services")), QStringLiteral(VORREL_SERVICES_DIR)};
}

TServiceDefinitions LoadServiceFiles(const QStringList &folders, QStringList &warnings)
{
    // The definition checks below compile XPath, so libxml2 is set up here as well.
    ensureLibxml(); // on the main thread, before any worker parses a page
    TServiceDefinitions services;
    QSet<QString> keys;
    for (const QString &folder : folders) {
        // Files are read in name order, so of two same-folder files with one key the first by name
        // stays.
        const QFileInfoList files = QDir(folder).entryInfoList({QStringLiteral("*.json")}, QDir::Files, QDir::Name);
        QSet<QString> keysHere;
        for (const QFileInfo &info : files) {
            QList<TServiceProblem> problems;
            auto service = ReadServiceFile(info.filePath(), problems);
            if (!service) {
                QStringList lines;
                for (const TServiceProblem &p : problems)
                    lines << p.ToString();
                warnings << QStringLiteral("%1\r\nThis service is left out.").arg(lines.join(QStringLiteral("\r\n")));
                continue;
            }
            const QString key = service->Key.toLower();
            // Within one folder a repeated key is warned about and dropped, compared lowercased,
            // so "Acme" and "ACME" clash.
            if (keysHere.contains(key)) {
                warnings << QStringLiteral("%1:%2: key \"%3\" is another file's in the same folder\r\nThis service is left out.")
                                .arg(info.filePath())
                                .arg(service->KeyLine)
                                .arg(service->Key);
                continue;
            }
            // Added before the check across folders, so duplicates in the package folder are still
            // found when the data folder already had that key.
            keysHere.insert(key);
            // A key from an earlier folder wins without a warning: data folder "Acme" hides
            // package "acme".
            if (keys.contains(key))
                continue; // the data folder's file stands for the package's
            keys.insert(key);
            services.append(service);
        }
    }
    return services;
}

void SetFileServices(const TServiceDefinitions &services)
{
    QMutexLocker lock(&g_servicesLock);
    g_services = services;
}

TServiceDefinitions FileServices()
{
    QMutexLocker lock(&g_servicesLock);
    // A copy of the list of shared pointers: workers keep their definitions alive after the set is
    // replaced.
    return g_services;
}

QByteArray FileServiceOrigin(const TServiceDefinition &service, const QHash<QString, QByteArray> &services)
{
    // The settings key is the service key plus "Host", so key Acme reads AcmeHost. A blank setting
    // falls back to the file's host.
    const QByteArray setting = services.value(service.Key + QStringLiteral("Host")).trimmed();
    return ServiceOrigin(setting.isEmpty() ? service.Host : setting);
}

QByteArray FillServiceRequest(const QByteArray &request, const TSearchData &term, int page)
{
    QByteArray out;
    // Latin-1 maps each byte to one character, so the match positions also index the bytes of
    // request.
    const QString text = QString::fromLatin1(request);
    qsizetype at = 0;
    auto it = placeholderRe().globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        out += request.mid(at, m.capturedStart() - at);
        at = m.capturedEnd();
        const QString name = m.captured(1);
        // {page} takes the number; "/s?p={page}" with page 3 gives "/s?p=3".
        if (name == QLatin1String("page")) {
            out += QByteArray::number(page);
            continue;
        }
        // An unknown name adds nothing, so the placeholder drops out. "{street+}" with "Main St"
        // puts "Main+St" through EncodeURIParam.
        QByteArray value = termValue(name, term);
        if (!m.captured(2).isEmpty())
            value = ReplaceChar(value, ' ', '+');
        out += EncodeURIParam(value);
    }
    return out + request.mid(at);
}

QByteArray FileServiceSearchURL(const TServiceDefinition &service, const QByteArray &origin, const TSearchData &term)
{
    return origin + FillServiceRequest(service.SearchRequest, term);
}

QString FileServiceDisplayName(const TServiceDefinition &service, const QByteArray &origin)
{
    // "Name (host)", the host without scheme or trailing "/".
    return service.Name + QStringLiteral(" (") + ServiceHostName(QString::fromLatin1(origin)) + QLatin1Char(')');
}

TServicePage ReadServicePage(const TServiceDefinition &service, const QByteArray &pageText, const TSearchData &term)
{
    TServicePage result;
    TParsedPage page(pageText);
    // A page that says it is empty yields no listings, no detail links and no next link.
    if (!service.Empty.isEmpty() && page.Holds(service.Empty)) {
        result.SaysEmpty = true;
        return result;
    }
    for (xmlNodePtr listing : page.Nodes(service.Listing)) {
        // With a detail expression each listing gives only its link, with empty links skipped; the
        // fields are read on the detail pages instead.
        if (!service.Detail.isEmpty()) {
            const QByteArray link = page.Text(service.Detail, listing);
            if (!link.isEmpty())
                result.DetailLinks << link;
            continue;
        }
        TSearchResult r;
        if (readFields(service, page, listing, term, r))
            result.Listings.push_back(r);
    }
    // The next link is read from the whole page, not from a listing.
    if (!service.NextLink.isEmpty())
        result.NextLink = page.Text(service.NextLink);
    return result;
}

bool ReadServiceDetail(const TServiceDefinition &service, const QByteArray &pageText, const TSearchData &term,
                       TSearchResult &result)
{
    TParsedPage page(pageText);
    // The whole detail page is one listing, searched from the document.
    return readFields(service, page, nullptr, term, result);
}

bool SplitNameBy(TNameRule rule, const QByteArray &fullName, QByteArray &firstName, QByteArray &lastName)
{
    const qsizetype comma = fullName.indexOf(',');
    // The words rule, or a name without a comma, goes to SplitName. Otherwise "Doe ,  Jane  Q"
    // gives last name "Doe" and first name "Jane Q".
    if (rule == TNameRule::Words || comma < 0)
        return SplitName(fullName, firstName, lastName);
    lastName = CollapseRuns(TrimBlanks(fullName.left(comma)), ' ');
    firstName = CollapseRuns(TrimBlanks(fullName.mid(comma + 1)), ' ');
    return !firstName.isEmpty() || !lastName.isEmpty();
}

void SplitAddressLineBy(TAddressRule rule, const QByteArray &line, TSearchResult &result)
{
    QByteArray rest = TrimBlanks(line);
    // The street ends at the first comma: "12 Oak St, Springfield, IL 62701" leaves "Springfield,
    // IL 62701". Without any comma the whole line is the street and the rest is empty.
    if (rule == TAddressRule::StreetCityStateZip) {
        const qsizetype comma = rest.indexOf(',');
        result.StreetAddress = TrimBlanks(comma < 0 ? rest : rest.left(comma));
        rest = comma < 0 ? QByteArray() : TrimBlanks(rest.mid(comma + 1));
    }
    // The last comma splits the city from "state zip": "Springfield, IL 62701" gives Springfield,
    // IL and 62701, the words after the state joined as the ZIP.
    const qsizetype comma = rest.lastIndexOf(',');
    QByteArrayList words = SplitText(comma < 0 ? rest : rest.mid(comma + 1), " ", false);
    if (comma >= 0) {
        result.City = TrimBlanks(rest.left(comma));
        result.State = words.value(0);
        result.Zip = words.mid(1).join(' ');
        return;
    }
    // No comma: a ZIP at the end, a two-letter state before it, the city first.
    if (!words.isEmpty() && !words.last().isEmpty() && words.last()[0] >= '0' && words.last()[0] <= '9')
        result.Zip = words.takeLast();
    if (!words.isEmpty() && words.last().size() == 2)
        result.State = words.takeLast();
    result.City = words.join(' ');
}

// ------------------------------------------------------------ the engine

TFileService::TFileService(const TSearchSettings &settings, std::shared_ptr<const TServiceDefinition> service)
    : TPeopleSearch(settings),
      FService(std::move(service))
{
}

namespace {
// A file service asks its own host alone; where its redirects lead is the
// client's affair, under the rules of every service.
QByteArray ownHostOnly(const QByteArray &url, const QByteArray &origin)
{
    const TURI to = TURI::Parse(url), own = TURI::Parse(origin);
    // Only the host is compared, without case; the scheme and port may differ. The exception
    // leaves DoSearch, ending this term's search.
    if (to.Host.toLower() != own.Host.toLower())
        throw EHTTPError(EHTTPError::Other, QStringLiteral("A link to another host is not followed: %1").arg(AnsiToUnicode(url)));
    return url;
}

QByteArray listingKey(const TSearchResult &r)
{
    // The NUL separator keeps fields from running together, so ("Ann","Lee") and ("An","nLee")
    // give different keys.
    return QByteArrayList {r.FirstName, r.LastName, r.StreetAddress, r.City, r.State, r.Zip, r.Phone}.join('\0');
}
} // namespace

void TFileService::DoSearch()
{
    const TServiceDefinition &s = *FService;
    THTTPClient &http = *FHTTP;
    const QByteArray origin = FileServiceOrigin(s, FSettings.Services);
    // The optional first request goes before the search, and the address it ended on, after any
    // redirects, is the search's referer.
    if (!s.FirstRequest.isEmpty()) {
        http.Get(origin + FillServiceRequest(s.FirstRequest, FSearchData));
        http.Referer = http.URL.FullText();
    }
    const QByteArray search = FileServiceSearchURL(s, origin, FSearchData);
    QByteArray url = search;
    // The first page is the search URL alone; pageNumber numbers the second page onward.
    int pageNumber = s.FirstPageNumber;
    StartResults();
    TPager pager(http);
    for (;;) {
        QByteArray pageText;
        if (!pager.Fetch(url, pageText))
            return;
        // A copy of the listing page's address, because the detail requests below move http.URL.
        const TURI at = http.URL;
        const TServicePage page = ReadServicePage(s, pageText, FSearchData);
        if (page.SaysEmpty)
            return;
        QByteArrayList keys = page.DetailLinks;
        for (const TSearchResult &r : page.Listings)
            keys << listingKey(r);
        // A page whose links and listings repeat ones already seen ends the search instead of
        // looping.
        if (pager.Repeats(keys))
            return;
        for (const QByteArray &link : page.DetailLinks) {
            // Each detail request has the listing page as its referer, not the detail page before
            // it.
            http.Referer = at.FullText();
            const QByteArray detail = http.Get(ownHostOnly(SameSiteOverHttps(at.Resolve(link), at), origin));
            TSearchResult result;
            // A detail page without a required field is skipped; a false StoreResult ends the
            // search.
            if (ReadServiceDetail(s, detail, FSearchData, result) && !StoreResult(result))
                return;
        }
        for (const TSearchResult &result : page.Listings)
            if (!StoreResult(result))
                return;
        if (!s.NextLink.isEmpty()) {
            if (page.NextLink.isEmpty())
                return;
            url = ownHostOnly(SameSiteOverHttps(at.Resolve(page.NextLink), at), origin);
        } else if (!s.PageSuffix.isEmpty()) {
            // Numbered pages go on while pages hold listings.
            if (keys.isEmpty())
                return;
            // The suffix goes onto the first search URL: with from 2 the pages are search, search
            // plus page 2, then page 3, until a page holds no listings or links.
            url = search + FillServiceRequest(s.PageSuffix, FSearchData, pageNumber++);
        } else {
            // With no next rule only the first page is read.
            return;
        }
        // The next page is asked with this one as its referer.
        http.Referer = at.FullText();
    }
}
