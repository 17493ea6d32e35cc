#include "cli/uCliTerritoryCommands.h"

#include "cli/uCliServiceCommands.h"
#include "cli/uCliSession.h"
#include "common/uAnsiCodec.h"
#include "database/uQueryProgress.h"
#include "reports/uPhoneCallingList.h"
#include "reports/uTerritoryReport.h"
#include "search/uQueryRun.h"

#include <QDir>
#include <QHash>
#include <QRegularExpression>

#include <cstdio>
#include <unistd.h>

namespace {

// One line per search term on a terminal; nothing when standard error is a
// file. Failed requests file what was found only when the user said so.
class TTerminalProgress : public TQueryProgress
{
public:
    void SetTerritory(const QString &text) override { FTerritory = text; }
    void SetEngineTerm(int, const QString &, const QString &) override {}
    // The query dialog's states; a wait is told at 1 s and then every 10 s,
    // so that three services waiting side by side do not flood the screen.
    // A line the engine's last one already said (a service given up ends
    // "failed" as its last term did) is not printed again.
    void SetEngineState(int engine, const QString &name, const QString &state) override
    {
        static const QRegularExpression wait(QStringLiteral("^waiting for .* \\((\\d+) s of \\d+\\)$"));
        const QRegularExpressionMatch m = wait.match(state);
        if (m.hasMatch() && m.captured(1).toInt() != 1 && m.captured(1).toInt() % 10 != 0)
            return;
        if (!Terminal || state.isEmpty())
            return;
        const QString line = QStringLiteral("[%1] %2: %3\n").arg(FTerritory, name, state);
        if (FLastLine.value(engine) == line)
            return;
        FLastLine.insert(engine, line);
        std::fputs(qPrintable(line), stderr);
    }
    void IncResultsCount() override {}
    bool AcceptFailures(const QString &failures, const QString &) override
    {
        Failures = failures;
        return AcceptAll;
    }
    void Unchanged(const QString &message) override { Why = message; }
    bool Terminal = false;
    bool AcceptAll = false;
    QString Failures, Why;

private:
    QString FTerritory;
    QHash<int, QString> FLastLine; // by engine
};

} // namespace

int RunDedupe(TCliSession &session)
{
    if (const int stop = session.Load())
        return stop;
    TdmMain &dm = session.dm;
    dm.SearchLog = [](const QString &line) { CliOut(line); };
    for (int row : session.TerritoryRows(session.Args.value(0))) {
        dm.kbmTerritory->SetCurrentRow(row);
        CliOut(QStringLiteral("Territory #") + AnsiToUnicode(dm.fldTerritoryNumber->AsString()));
        dm.ProcessDuplicates();
    }
    dm.SaveChangedTables(); // a dedupe that merged nothing leaves every file as it was
    return 0;
}

int RunQuery(TCliSession &session)
{
    if (const int stop = session.Load())
        return stop;
    LoadCliFileServices(session);
    TdmMain &dm = session.dm;
    const QString which = session.Args.value(0);
    dm.SearchLog = [](const QString &line) { CliOut(line); };
    TTerminalProgress progress;
    progress.Terminal = isatty(STDERR_FILENO);
    progress.AcceptAll = session.Options.AcceptFailures;
    dm.QueryStatus = &progress;
    TServiceStreaks streaks; // a service given up is not asked again in the next territory
    int exitCode = 0;
    for (int row : session.TerritoryRows(which)) {
        dm.kbmTerritory->SetCurrentRow(row);
        progress.Failures.clear();
        progress.Why.clear();
        const TQueryResult result = QueryTerritory(dm, false, &streaks);
        const QString number = AnsiToUnicode(dm.fldTerritoryNumber->AsString());
        if (result == TQueryResult::NotQueried || result == TQueryResult::Unreached) {
            CliError(progress.Why);
            // --all passes over a territory without terms; one named alone was not done
            if (!dm.kbmSearchData->IsEmpty() || which != QLatin1String("--all"))
                exitCode = 1;
        } else if (result == TQueryResult::Declined) {
            CliError(QStringLiteral("Territory #%1 was left as it was: %2").arg(number, progress.Failures));
            exitCode = 1;
        } else if (!progress.Failures.isEmpty()) {
            // a script must see that what was filed is not all there is
            CliError(QStringLiteral("Territory #%1 got what was found although %2").arg(number, progress.Failures));
        }
    }
    dm.QueryStatus = nullptr;
    dm.SaveChangedTables(); // a query that filed nothing leaves every file as it was
    if (TCliSession::Interrupted())
        return 130;
    return exitCode;
}

int RunReport(TCliSession &session)
{
    TdmMain &dm = session.dm;
    QDir().mkdir(dm.ReportsFolder()); // a failure shows when a report is written
    if (const int stop = session.Load())
        return stop;
    TTerritoryReport report(dm);
    // A missing Report_Template.html is written again only by the lock's
    // holder; without the lock the report takes the built-in template.
    report.MayWriteTemplate = session.Lock.IsLocked();
    const TReportTemplate t = report.LoadReportTemplate();
    for (int row : session.TerritoryRows(session.Args.value(0))) {
        dm.kbmTerritory->SetCurrentRow(row);
        report.CreateTerritoryReport(t);
        CliOut(report.ReportFileName());
    }
    return 0;
}

int RunPhoneList(TCliSession &session)
{
    if (const int stop = session.Load())
        return stop;
    TdmMain &dm = session.dm;
    for (int row : session.TerritoryRows(session.Args.value(0))) {
        dm.kbmTerritory->SetCurrentRow(row);
        CliOut(CreatePhoneCallingList(dm));
    }
    return 0;
}
