/*
 * Runs the service subcommands of vorrel-cli: RunService picks list, check or test by its first
 * argument and exact argument count, and anything else prints the command's help with exit code 2.
 * list loads the folder's service files into the registry before reading it. check and test read
 * one service file by path. test also reads a saved page from disk, prints the requests the
 * service would send, and then prints the residents, detail links and next page that it finds in
 * that page.
 */
#include "cli/uCliServiceCommands.h"

#include "cli/uCliCommandLine.h"
#include "cli/uCliSession.h"
#include "common/uAnsiCodec.h"
#include "search/uHTTPClient.h"
#include "search/uPeopleSearch.h"
#include "search/uServiceFile.h"

#include <QFile>

#include <cstdio>

namespace {

// A wrong command line of the service command: the message and its help.
int wrongServiceLine(const TCliSession &session)
{
    CliError(QStringLiteral("wrong command line"));
    std::fputs(qPrintable(CliCommandHelp(session.Command)), stderr);
    return 2;
}

int listServices(TCliSession &session)
{
    // The folder's files are loaded first so that SearchEngineCount and the names below include
    // them.
    LoadCliFileServices(session);
    const TdmMain &dm = session.dm;
    for (int i = 0; i < SearchEngineCount(); ++i)
        CliOut(QStringLiteral("%1\t%2\t%3")
                   .arg(SearchEngineName(dm, i), QString::fromLatin1(SearchEngineOrigin(dm, i)),
                        SearchEngineEnabled(dm, i) ? QStringLiteral("enabled") : QStringLiteral("disabled")));
    return 0;
}

std::shared_ptr<const TServiceDefinition> readService(const QString &path, bool toStandardOutput)
{
    QList<TServiceProblem> problems;
    // A null result means the file cannot be used; its problems are still in the list and are
    // printed before returning.
    auto service = ReadServiceFile(path, problems);
    for (const TServiceProblem &p : problems) {
        // check prints problems on standard output because they are its report; test sends them to
        // standard error so they stay apart from the parsed results.
        if (toStandardOutput)
            CliOut(p.ToString());
        else
            CliError(p.ToString());
    }
    return service;
}

int checkService(const QString &path)
{
    auto service = readService(path, true);
    if (!service)
        return 1;
    CliOut(QStringLiteral("%1: no problems (%2, key %3)").arg(path, service->Name, service->Key));
    return 0;
}

// "HOUSE|STREET|CITY|STATE|ZIP"
bool termOf(const QString &text, TSearchData &term)
{
    // Exactly four separators are needed: "1|Main St|Town|ST|12345" gives five parts, "||||" also
    // passes with empty fields, and a sixth part fails; term is assigned only on success.
    const QStringList parts = text.split(QLatin1Char('|'));
    if (parts.size() != 5)
        return false;
    term = {UnicodeToAnsi(parts[0]), UnicodeToAnsi(parts[1]), UnicodeToAnsi(parts[2]), UnicodeToAnsi(parts[3]),
            UnicodeToAnsi(parts[4])};
    return true;
}

int testService(TCliSession &session, const QString &path, const QString &pagePath)
{
    TSearchData term;
    // A null option means --term was not given; a malformed term stops with 2 before any file is
    // read.
    const bool hasTerm = !session.Options.Term.isNull();
    if (hasTerm && !termOf(session.Options.Term, term)) {
        CliError(QStringLiteral("--term takes \"HOUSE|STREET|CITY|STATE|ZIP\", not '%1'").arg(session.Options.Term));
        return 2;
    }
    auto service = readService(path, false);
    if (!service)
        return 1;
    QFile file(pagePath);
    if (!file.open(QIODevice::ReadOnly)) {
        CliError(QStringLiteral("Cannot open file \"%1\". %2").arg(pagePath, file.errorString()));
        return 1;
    }
    // A page saved from a browser, read as a page from the service would be.
    const QByteArray page = BodyAsAnsi(file.readAll(), QByteArray());
    // For example, key "xy" looks up "xyHost", and the address is passed to FileServiceOrigin
    // under that same name.
    const QString hostKey = service->Key + QStringLiteral("Host");
    const QByteArray origin = FileServiceOrigin(*service, {{hostKey, UnicodeToAnsi(session.dm.ServiceAddress(hostKey))}});
    // Without a term the request shows its placeholders as written.
    auto request = [&](const QByteArray &r) { return origin + (hasTerm ? FillServiceRequest(r, term) : r); };
    if (!service->FirstRequest.isEmpty())
        CliOut(QStringLiteral("first request: GET ") + AnsiToUnicode(request(service->FirstRequest)));
    CliOut(QStringLiteral("request: GET ") + AnsiToUnicode(request(service->SearchRequest)));

    const TServicePage read = ReadServicePage(*service, page, term);
    if (read.SaysEmpty) {
        CliOut(QStringLiteral("the page says that nothing was found"));
        return 0;
    }
    for (const TSearchResult &r : read.Listings)
        CliOut(
            AnsiToUnicode(QByteArrayList {r.FirstName, r.LastName, r.StreetAddress, r.City, r.State, r.Zip, r.Phone}.join('\t')));
    for (const QByteArray &link : read.DetailLinks)
        CliOut(QStringLiteral("detail page: ") + AnsiToUnicode(link));
    CliOut(QStringLiteral("%1 resident(s), %2 detail page(s)").arg(read.Listings.size()).arg(read.DetailLinks.size()));
    // There are three kinds of paging: a NextLink pattern reports the link found on this page or
    // "none"; a PageSuffix is filled with the first page number and appended to the search
    // request; neither means one page.
    if (!service->NextLink.isEmpty())
        CliOut(QStringLiteral("next page: ") + (read.NextLink.isEmpty() ? QStringLiteral("none") : AnsiToUnicode(read.NextLink)));
    else if (!service->PageSuffix.isEmpty())
        CliOut(QStringLiteral("next page: ")
               + AnsiToUnicode(request(service->SearchRequest)
                               + FillServiceRequest(service->PageSuffix, term, service->FirstPageNumber)));
    else
        CliOut(QStringLiteral("next page: none (the service has one page)"));
    return 0;
}

} // namespace

void LoadCliFileServices(TCliSession &session)
{
    QStringList warnings;
    // Warnings are gathered over the whole load and printed only after SetFileServices has the
    // result, each behind the shared caption.
    SetFileServices(LoadServiceFiles(ServiceFolders(session.dm.AppFolder()), warnings));
    for (const QString &warning : warnings)
        CliError(QLatin1String(SServiceFileWarningCaption) + QLatin1String(": ") + warning);
}

int RunService(TCliSession &session)
{
    const QStringList &a = session.Args;
    const QString what = a.value(0);
    // Argument counts must match exactly ("list", "check FILE", "test FILE PAGE"), so "check"
    // without a path falls through to the help.
    if (what == QLatin1String("list") && a.size() == 1)
        return listServices(session);
    if (what == QLatin1String("check") && a.size() == 2)
        return checkService(a[1]);
    if (what == QLatin1String("test") && a.size() == 3)
        return testService(session, a[1], a[2]);
    return wrongServiceLine(session);
}
