/*
 * Runs one territory's query and files what it finds. The territory's search terms are read from
 * SearchData, and FetchTerritory asks each enabled engine for them on threads of its own, all at
 * once or one after another. Workers report progress to the calling thread through queued calls.
 * QueryTerritory then files nothing if the run was aborted or no service was reached, and asks
 * before filing results that came with failed requests. Otherwise it finds the territory again and
 * replaces its contact data in one snapshot. Streaks carried between territories stop asking a
 * service that refused, timed out or failed its certificate for two terms in a row.
 */
#include "search/uQueryRun.h"

#include "common/uAnsiCodec.h"
#include "database/uContactFiling.h"
#include "database/uMainDM.h"
#include "database/uQueryProgress.h"
#include "database/uTerritorySnapshot.h"
#include "search/uEngineState.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>
#include <QTimer>

#include <atomic>

namespace {

void appendResident(TdmMain &dm, const TSearchResult &r)
{
    // The result's fields go over in their order; the record's last field is left empty.
    AppendResident(dm, {r.FirstName, r.LastName, r.StreetAddress, r.City, r.State, r.Zip, r.Phone, {}});
}

// "N requests failed (per service: the reason)"; in a territory where only
// services given up before were left out, that is what it says.
QString failuresText(const std::vector<TEnginePass> &passes)
{
    // Only requests actually sent are counted, so when every failure is a term that was not asked,
    // failed stays 0 and the "not asked" wording is used. Example: two timed-out terms plus one
    // not asked gives "2 requests failed (Name: timed out, 1 term not asked)".
    int failed = 0;
    QStringList services;
    for (const TEnginePass &p : passes) {
        for (const TTermOutcome &t : p.Terms)
            failed += t.Failure && !t.NotAsked ? 1 : 0;
        if (p.FailedCount() > 0)
            services << p.FailureSummary();
    }
    if (failed == 0)
        return QStringLiteral("services that had failed were not asked (%1)").arg(services.join(QStringLiteral("; ")));
    return QStringLiteral("%1 request%2 failed (%3)")
        .arg(failed)
        .arg(failed == 1 ? QString() : QStringLiteral("s"))
        .arg(services.join(QStringLiteral("; ")));
}

void stampQueryTime(TdmMain &dm)
{
    dm.kbmTerritory->Edit();
    // The files keep whole seconds; so does the query time.
    const QDateTime now = QDateTime::currentDateTime();
    // Rebuilt from hour, minute and second alone, so 10:15:42.738 is stored as 10:15:42.
    dm.fldTerritoryQueryDate->SetAsDateTime(QDateTime(now.date(), QTime(now.time().hour(), now.time().minute(), now.time().second())));
    dm.kbmTerritory->Post();
}

} // namespace

// Includes the results of terms whose request failed, since Search returns whatever was stored
// before the failure.
int TEnginePass::Found() const
{
    int n = 0;
    for (const TTermOutcome &t : Terms)
        n += int(t.Results.size());
    return n;
}

// Terms that were not asked carry a Failure too, so they count here.
int TEnginePass::FailedCount() const
{
    int n = 0;
    for (const TTermOutcome &t : Terms)
        n += t.Failure ? 1 : 0;
    return n;
}

// The reason is that of the first term actually asked that failed. When only not-asked terms
// failed, the reason comes from GivenUpFor. Example: one timed-out term followed by two not asked
// gives "Name: timed out, 2 terms not asked".
QString TEnginePass::FailureSummary() const
{
    int notAsked = 0;
    QString first;
    for (const TTermOutcome &t : Terms) {
        if (t.NotAsked)
            ++notAsked;
        else if (t.Failure && first.isEmpty())
            first = t.Failure->Reason();
    }
    if (first.isEmpty() && notAsked == 0)
        return {};
    if (first.isEmpty() && GivenUpFor)
        first = GivenUpFor->Reason(); // given up in an earlier territory of the run
    QString text = Name + QStringLiteral(": ") + first;
    if (notAsked > 0)
        text += QStringLiteral(", %1 term%2 not asked").arg(notAsked).arg(notAsked == 1 ? QString() : QStringLiteral("s"));
    return text;
}

QString FailedRequestsQuestion(const std::vector<TEnginePass> &passes)
{
    // Builds one entry for each pass with any failed term; every pass, failed or not, adds its
    // results to found.
    QList<TServiceFailure> failures;
    int found = 0;
    for (const TEnginePass &p : passes) {
        found += p.Found();
        TServiceFailure f;
        f.Name = p.Name;
        for (const TTermOutcome &t : p.Terms) {
            if (!t.Failure)
                continue;
            ++f.Failed;
            if (t.NotAsked)
                continue;
            const EHTTPError::TKind kind = t.Failure->Kind;
            // Unreached is and-ed, so any asked failure of another kind clears it for good;
            // not-asked terms leave it as it is.
            f.Unreached = f.Unreached
                && (kind == EHTTPError::Refused || kind == EHTTPError::TimedOut || kind == EHTTPError::Certificate);
            if (f.Reason.isEmpty())
                f.Reason = PlainReason(*t.Failure);
        }
        if (f.Failed == 0)
            continue;
        if (f.Reason.isEmpty() && p.GivenUpFor)
            f.Reason = PlainReason(*p.GivenUpFor);
        else if (f.Reason.isEmpty())
            f.Reason = QStringLiteral("not asked");
        failures << f;
    }
    return FailedRequestsQuestion(failures, found);
}

// Walks SearchData in row order and puts the cursor back on the first row; the IsEmpty test keeps
// an empty table from yielding a term.
std::vector<TSearchData> TerritorySearchTerms(TdmMain &dm)
{
    std::vector<TSearchData> terms;
    for (dm.kbmSearchData->First(); !dm.kbmSearchData->Eof() && !dm.kbmSearchData->IsEmpty(); dm.kbmSearchData->Next())
        terms.push_back(CurrentSearchTerm(dm));
    dm.kbmSearchData->First();
    return terms;
}

TEnginePass RunSearchTerms(TPeopleSearch &engine, int index, const QString &name, const std::vector<TSearchData> &terms,
                           const std::function<bool()> &aborted, const std::function<void(const QString &term)> &onTerm,
                           const std::function<void(const EHTTPError &failure)> &onFailed, TServiceStreak *unreachable)
{
    TEnginePass pass;
    pass.Index = index;
    pass.Name = name;
    TServiceStreak own;
    // With a caller's streak, failures carry over from earlier territories of the run; without
    // one, the streak starts at zero here.
    TServiceStreak &streak = unreachable ? *unreachable : own; // terms in a row the service refused or did not answer
    for (const TSearchData &term : terms) {
        // An abort returns the pass with Complete still false, so nothing of it is filed.
        if (aborted && aborted())
            return pass;
        TTermOutcome outcome;
        outcome.Term = term;
        // Example: Refused, then TimedOut leaves Count at 2, and every later term is recorded as a
        // not-asked failure without a request; onTerm is not called for it.
        if (streak.Count >= 2) {
            outcome.SearchTermText = FormatSearchTerm(term);
            outcome.Failure = EHTTPError(EHTTPError::Other, QStringLiteral("not asked: the service failed for two terms in a row"));
            outcome.NotAsked = true;
            if (!pass.GivenUpFor)
                pass.GivenUpFor = streak.Last;
            pass.Terms.push_back(std::move(outcome));
            continue;
        }
        if (onTerm)
            onTerm(AnsiToUnicode(FormatSearchTerm(term)));
        // Comparing the client's Answered counter before and after tells whether the service
        // replied at all, even when the term failed.
        const int answered = engine.HTTP().Answered;
        engine.Search(term, outcome.Results);
        if (aborted && aborted())
            return pass; // what the cancelled request left is not a result
        outcome.SearchTermText = engine.SearchTermText();
        outcome.Failure = engine.LastFailure();
        outcome.Reached = !outcome.Failure || engine.HTTP().Answered > answered;
        // A certificate that fails now fails for the next term too.
        const bool unanswered = outcome.Failure
            && (outcome.Failure->Kind == EHTTPError::Refused || outcome.Failure->Kind == EHTTPError::TimedOut
                || outcome.Failure->Kind == EHTTPError::Certificate);
        // Any other outcome, a success or a failure of another kind, resets the streak to zero.
        if (unanswered) {
            ++streak.Count;
            streak.Last = outcome.Failure;
        } else {
            streak = TServiceStreak();
        }
        if (outcome.Failure && onFailed)
            onFailed(*outcome.Failure);
        pass.Terms.push_back(std::move(outcome));
    }
    // Set only when every term went through without an abort.
    pass.Complete = true;
    return pass;
}

std::vector<TEnginePass> FetchTerritory(const TQueryContext &context, const std::vector<TSearchData> &terms,
                                        bool oneAfterAnother, TServiceStreaks *streaks)
{
    // One per enabled engine. Each holds its own copy of the settings with its own hooks, and a
    // streak copied from the caller's.
    struct TWorker
    {
        TPeopleSearchClass Class;
        int Index = 0;
        QString Name;
        TSearchSettings Settings;
        TEnginePass Pass;
        TServiceStreak Streak;
        std::unique_ptr<QThread> Thread;
    };
    std::atomic<bool> stop{false};
    QObject relay; // lives on this thread: the workers' progress is shown from here
    TQueryProgress *progress = context.Progress;
    const TPeopleSearchClasses classes = GetPeopleSearchClasses();
    std::vector<std::unique_ptr<TWorker>> workers;
    for (const TQueryEngine &engine : context.Engines) {
        // A switch that could not be read at start throws here, before any worker is made.
        if (!engine.Enabled.Value())
            continue;
        auto w = std::make_unique<TWorker>();
        w->Class = classes.at(size_t(engine.Index));
        w->Index = engine.Index;
        w->Name = engine.Name;
        w->Settings = context.Search;
        if (streaks)
            w->Streak = streaks->Unreachable[engine.Index];
        w->Settings.Aborted = [&stop] { return stop.load(); };
        w->Settings.ResultStored = [&relay, progress] {
            if (progress)
                QMetaObject::invokeMethod(&relay, [progress] { progress->IncResultsCount(); }, Qt::QueuedConnection);
        };
        TWorker *worker = w.get();
        // The thread's body runs on the worker thread. It touches the progress display only
        // through queued calls to relay.
        w->Thread.reset(QThread::create([worker, &terms, &stop, &relay, progress] {
            auto state = [&](const QString &text) {
                if (progress)
                    QMetaObject::invokeMethod(
                        &relay, [progress, worker, text] { progress->SetEngineState(worker->Index, worker->Name, text); },
                        Qt::QueuedConnection);
            };
            auto show = [&](const QString &term) {
                if (progress)
                    QMetaObject::invokeMethod(
                        &relay, [progress, worker, term] { progress->SetEngineTerm(worker->Index, worker->Name, term); },
                        Qt::QueuedConnection);
            };
            QString current;
            std::optional<EHTTPError> lastFailure; // of the term asked last
            auto onTerm = [&](const QString &term) {
                current = term;
                // Cleared for each new term so that, at the end, it holds only the failure of the
                // term asked last.
                lastFailure.reset();
                show(term);
                state(term);
            };
            try {
                const std::unique_ptr<TPeopleSearch> engine = worker->Class.Create(worker->Settings);
                const int of = engine->HTTP().ReadTimeout / 1000;
                // A positive count shows the waiting text with the time-out in seconds; zero puts
                // the current term back.
                engine->HTTP().Waiting = [&](int seconds) {
                    state(seconds > 0 ? EngineWaitingText(worker->Name, seconds, of) : current);
                };
                worker->Pass = RunSearchTerms(
                    *engine, worker->Index, worker->Name, terms, [&stop] { return stop.load(); }, onTerm,
                    [&](const EHTTPError &failure) {
                        lastFailure = failure;
                        state(EngineFailedText(failure));
                    },
                    &worker->Streak);
            } catch (...) {
                // Nothing the engines do is meant to escape; an incomplete pass files nothing.
                worker->Pass.Complete = false;
            }
            show(QString());
            // A service given up, or failing at its last term, ends "failed".
            if (worker->Streak.Count >= 2 && worker->Streak.Last)
                lastFailure = worker->Streak.Last;
            state(lastFailure ? EngineFailedText(*lastFailure) : EngineDoneText());
        }));
        workers.push_back(std::move(w));
    }

    if (!workers.empty()) {
        QEventLoop loop;
        // next counts the workers started and finished those done. In one-after-another mode the
        // next worker is started from the previous one's finished signal.
        size_t next = 0, finished = 0;
        // Done when every started worker has finished and none is left to start.
        auto allDone = [&] { return finished == next && (stop || next == workers.size()); };
        auto startNext = [&] {
            if (next < workers.size())
                workers[next++]->Thread->start();
        };
        for (auto &w : workers)
            QObject::connect(w->Thread.get(), &QThread::finished, &loop, [&] {
                ++finished;
                if (oneAfterAnother && !stop)
                    startNext();
                if (allDone())
                    loop.quit();
            });
        QTimer poll; // Abort is a click on this thread; the workers read the atomic
        // Polls every 5 ms and copies the stop request into the atomic that the workers' Aborted
        // hooks read.
        QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
            if (context.StopRequested()) {
                stop = true;
                if (allDone())
                    loop.quit();
            }
        });
        poll.start(5);
        // Parallel mode starts every worker here; one-after-another mode starts only the first.
        do
            startNext();
        while (!oneAfterAnother && next < workers.size());
        loop.exec();
        // Threads never started return from wait at once; running ones are joined before their
        // workers are read.
        for (auto &w : workers)
            w->Thread->wait();
    }
    QCoreApplication::sendPostedEvents(&relay); // the last counts reach the dialog
    std::vector<TEnginePass> passes;
    // After a stop every pass is marked incomplete and the caller's streaks are left as they were;
    // otherwise each engine's streak is handed back for the next territory.
    for (auto &w : workers) {
        if (stop)
            w->Pass.Complete = false;
        else if (streaks)
            streaks->Unreachable[w->Index] = w->Streak;
        passes.push_back(std::move(w->Pass));
    }
    return passes;
}

// With file false it only logs, as when nothing is to be filed. Filing finds or appends each
// term's street even when it found nothing, then appends its residents.
void FileEnginePasses(TdmMain &dm, const TQueryContext &context, const std::vector<TEnginePass> &passes, bool file)
{
    for (const TEnginePass &pass : passes) {
        context.AddLogLine(QStringLiteral("Starting the search on ") + pass.Name);
        for (const TTermOutcome &t : pass.Terms) {
            context.AddLogLine(QStringLiteral("    FOUND %1 result(s) from query: %2")
                              .arg(t.Results.size())
                              .arg(AnsiToUnicode(t.SearchTermText)));
            if (t.Failure)
                context.AddLogLine(QStringLiteral("    FAILED: ") + t.Failure->Reason());
            if (!file)
                continue;
            FindOrAppendStreet(dm, t.Term.StreetName, t.Term.City, t.Term.State, t.Term.Zip);
            for (const TSearchResult &r : t.Results)
                appendResident(dm, r);
        }
        context.AddLogLine(QStringLiteral("TOTAL Contacts Found: %1").arg(pass.Found()));
        context.AddLogLine(QStringLiteral("Finished searching on ") + pass.Name);
        context.AddLogLine(QString());
    }
}

QString NotQueriedReason(TdmMain &dm)
{
    // Builds a fresh context, so the settings are read at this moment.
    return NotQueriedReason(dm, QueryContextOf(dm));
}

QString NotQueriedReason(const TdmMain &dm, const TQueryContext &context)
{
    // An empty territory table gives no reason here; QueryTerritory reports that case as
    // NoTerritory.
    if (dm.kbmTerritory->IsEmpty())
        return {};
    const QString number = AnsiToUnicode(dm.fldTerritoryNumber->AsString());
    // Nothing would be asked, so nothing could replace what the territory holds.
    if (dm.kbmSearchData->IsEmpty())
        return QStringLiteral("Territory %1 has no search terms").arg(number);
    // A switch that could not be read rethrows from here.
    if (!context.AnyEngineEnabled())
        return QStringLiteral("Territory %1 was not queried: every web site is switched off (File > Settings)").arg(number);
    return {};
}

namespace {

// The module's search log is the run's while the guard lives.
class TSearchLogFor
{
public:
    // Installs the run's log on the module and restores the saved one on destruction, also when
    // the guarded call throws.
    TSearchLogFor(TdmMain &dm, const TQueryContext &context) : FDM(dm), FSaved(dm.SearchLog) { dm.SearchLog = context.Log; }
    ~TSearchLogFor() { FDM.SearchLog = std::move(FSaved); }
    TSearchLogFor(const TSearchLogFor &) = delete;
    TSearchLogFor &operator=(const TSearchLogFor &) = delete;

private:
    TdmMain &FDM;
    std::function<void(const QString &line)> FSaved;
};

// The territory the run started on, wherever the current row went meanwhile.
void findTerritoryAgain(TdmMain &dm, int id, const QString &territory)
{
    // Pending edits are posted first. Then, if the current row is another territory, Locate moves
    // to the one with the run's ID, or the run stops with an error and files nothing.
    dm.PostPendingEdits();
    if (dm.kbmTerritory->IsEmpty() || dm.fldTerritoryID->AsInteger() != id) {
        if (!dm.kbmTerritory->Locate(QStringLiteral("ID"), {TValue(id)}, false))
            throw EVorrelError(QStringLiteral("Territory %1 was deleted while it was queried; nothing was filed").arg(territory));
    }
}

} // namespace

TQueryResult QueryTerritory(TdmMain &dm, bool oneAfterAnother, TServiceStreaks *streaks)
{
    // Reads a fresh context from the data module.
    return QueryTerritory(dm, QueryContextOf(dm), oneAfterAnother, streaks);
}

TQueryResult QueryTerritory(TdmMain &dm, const TQueryContext &context, bool oneAfterAnother, TServiceStreaks *streaks)
{
    // The time stamp at the end would append a territory nobody asked for.
    if (dm.kbmTerritory->IsEmpty())
        return TQueryResult::NoTerritory;
    const QString reason = NotQueriedReason(dm, context);
    if (!reason.isEmpty()) {
        context.AddLogLine(reason);
        if (context.Progress)
            context.Progress->Unchanged(reason);
        return TQueryResult::NotQueried;
    }
    // Cleared before fetching, so an Abort left from an earlier run does not end this one at once.
    if (context.Stop)
        *context.Stop = false;
    // ID and name are taken now, because the current row may move while the fetch runs its event
    // loop.
    const int territoryID = dm.fldTerritoryID->AsInteger();
    const QString territory = AnsiToUnicode(dm.fldTerritoryNumber->AsString()) + QStringLiteral(" - ")
        + AnsiToUnicode(dm.fldTerritoryLocality->AsString());
    context.AddLogLine(QStringLiteral("### Querying Web Databases For Territory:  # ") + territory);
    context.AddLogLine(QString());
    if (context.Progress)
        context.Progress->SetTerritory(territory);

    const std::vector<TEnginePass> passes = FetchTerritory(context, TerritorySearchTerms(dm), oneAfterAnother, streaks);
    // A stop request or any incomplete pass makes the whole run aborted; the data is left
    // untouched.
    bool complete = !context.StopRequested();
    for (const TEnginePass &p : passes)
        complete = complete && p.Complete;
    if (!complete) {
        context.AddLogLine(QStringLiteral("Query aborted: the territory's contact data was left as it was."));
        return TQueryResult::Aborted;
    }
    bool failed = false, reached = false;
    for (const TEnginePass &p : passes) {
        // Not-asked terms count as failures here too.
        failed = failed || p.FailedCount() > 0;
        for (const TTermOutcome &t : p.Terms)
            reached = reached || t.Reached;
    }
    if (!reached) {
        // Nothing came back, so there is nothing to replace the territory's data with.
        FileEnginePasses(dm, context, passes, false);
        context.AddLogLine(QStringLiteral("No web service was reached: the territory's contact data was left as it was."));
        if (context.Progress)
            context.Progress->Unchanged(QStringLiteral("No web service was reached for territory %1: %2. Its contact data "
                                                       "and query time were left as they were.")
                                            .arg(territory, failuresText(passes)));
        return TQueryResult::Unreached;
    }
    // Without failures the results are filed. With failures they are filed only if a progress
    // display exists and AcceptFailures agrees, so with no display failures always mean Declined.
    const bool file = !failed
        || (context.Progress && context.Progress->AcceptFailures(failuresText(passes), FailedRequestsQuestion(passes)));
    if (!file) {
        FileEnginePasses(dm, context, passes, false);
        context.AddLogLine(QStringLiteral("Requests failed: the territory's contact data was left as it was."));
        return TQueryResult::Declined;
    }

    findTerritoryAgain(dm, territoryID, territory);
    try {
        // Clearing, filing, removing duplicates and stamping the time all run as one AllOrNothing
        // call. The resident controls stay suspended only while the old data is cleared and the
        // new is filed.
        TTerritorySnapshot::AllOrNothing(dm, [&] {
            {
                TControlsDisabled suspended({dm.kbmResident});
                dm.ClearContactData();
                FileEnginePasses(dm, context, passes, true);
            }
            // A RemoveDuplicates setting that could not be read at start throws here, inside the
            // AllOrNothing call.
            if (context.RemoveDuplicates.Value()) {
                // The duplicate pass logs through the module: to the run's log too.
                TSearchLogFor log(dm, context);
                dm.ProcessDuplicates();
            }
            // Cursors go back to their first rows before the stamp, which edits the current
            // territory row.
            dm.kbmSearchData->First();
            dm.kbmStreet->First();
            dm.kbmResident->First();
            stampQueryTime(dm);
        });
    } catch (...) {
        // The failure is logged and then rethrown unchanged to the caller.
        context.AddLogLine(QStringLiteral("Filing failed: the territory's contact data was left as it was."));
        throw;
    }
    return TQueryResult::Filed;
}
