#pragma once

// The territory query, in two phases. Fetch: every enabled engine runs its
// pass over the territory's search terms on a worker of its own, side by
// side, touching no table. File: on the main thread, the streets and residents
// are replaced in registry order, term by term, so the files, the IDs and the
// search log are those of a run that asked one engine after another. A run
// with failed requests files only with the user's consent; an aborted run
// files nothing.

#include "search/uPeopleSearch.h"
#include "search/uQueryContext.h"

#include <map>
#include <optional>

class TdmMain;

// What one engine found for one search term.
struct TTermOutcome
{
    TSearchData Term;           // as the table holds it: it names the street
    QByteArray SearchTermText;  // the engine's copy of it, for the log
    TSearchResults Results;
    std::optional<EHTTPError> Failure; // the request that did not go through
    bool NotAsked = false; // skipped: the service had failed for two terms in a row
    bool Reached = false;  // a request of the term brought a page
};

// One engine's pass over the territory's search terms.
struct TEnginePass
{
    int Index = 0;
    QString Name;
    std::vector<TTermOutcome> Terms;
    bool Complete = false; // every term was searched: not cut short by an abort
    std::optional<EHTTPError> GivenUpFor; // why terms were not asked

    int Found() const;
    int FailedCount() const;
    // "<name>: <reason>" of the first failure; empty without one.
    QString FailureSummary() const;
};

// Terms in a row that each service (by registry index) could not be reached
// for, carried from one territory to the next of a run over several: a
// service given up in one territory is not asked in the next.
struct TServiceStreak
{
    int Count = 0;
    std::optional<EHTTPError> Last; // the failure that ended the streak's last term
};
struct TServiceStreaks
{
    std::map<int, TServiceStreak> Unreachable;
};

// Filed: the territory got what was found. Declined: requests failed and
// the user said No. Aborted. NoTerritory. NotQueried: no search terms or no
// engine switched on. Unreached: every request failed. The last three say why
// through the progress display's Unchanged; none of them changes anything.
enum class TQueryResult { Filed, Declined, Aborted, NoTerritory, NotQueried, Unreached };

// The whole run for TerritoryTable's current row, filed into that territory
// (found again by its ID) however the current row moved meanwhile; filing
// either completes or leaves the territory as it was. oneAfterAnother asks
// the engines in turn instead of side by side (to compare, and to measure).
// streaks, when given, carries the given-up services over to the next call.
// The run's settings, log, progress display and stop signal are the data
// module's, read once at the start (QueryContextOf).
TQueryResult QueryTerritory(TdmMain &dm, bool oneAfterAnother = false, TServiceStreaks *streaks = nullptr);
// The same run with what it needs handed in; dm gives only the tables.
TQueryResult QueryTerritory(TdmMain &dm, const TQueryContext &context, bool oneAfterAnother = false,
                            TServiceStreaks *streaks = nullptr);

// Why the current territory is not queried at all ("Territory N has no
// search terms"); empty when it is.
QString NotQueriedReason(TdmMain &dm);
QString NotQueriedReason(const TdmMain &dm, const TQueryContext &context);

// The territory's search terms in the order the table gives them.
std::vector<TSearchData> TerritorySearchTerms(TdmMain &dm);

// The fetch phase: each enabled engine of the context on a worker thread;
// returns when all have finished or, once the context's stop signal is set,
// have been stopped. With oneAfterAnother the workers run in turn, as a
// plain sequential run would. It touches no table and no data module.
std::vector<TEnginePass> FetchTerritory(const TQueryContext &context, const std::vector<TSearchData> &terms,
                                        bool oneAfterAnother = false, TServiceStreaks *streaks = nullptr);

// One engine's pass over the terms, on the thread that calls it. A service
// that refuses or does not answer for two terms in a row is asked no more;
// its remaining terms fail without a request. unreachable, when given, is
// the streak the pass starts with and ends with; onFailed hears each failure.
TEnginePass RunSearchTerms(TPeopleSearch &engine, int index, const QString &name, const std::vector<TSearchData> &terms,
                           const std::function<bool()> &aborted, const std::function<void(const QString &term)> &onTerm,
                           const std::function<void(const EHTTPError &failure)> &onFailed = {},
                           TServiceStreak *unreachable = nullptr);

// The failed-request question for the passes, in plain words.
QString FailedRequestsQuestion(const std::vector<TEnginePass> &passes);

// The file phase's log (to the context's) and tables for the passes; files
// nothing when file is false.
void FileEnginePasses(TdmMain &dm, const TQueryContext &context, const std::vector<TEnginePass> &passes, bool file);
