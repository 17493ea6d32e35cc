#pragma once

#include <QString>

// What a territory query shows while it runs: the query status dialog in the
// window, progress lines in the command-line tool, a recorder in tests. The
// calls come on the main thread, while the engines' workers fetch.
class TQueryProgress
{
public:
    virtual ~TQueryProgress() = default;
    virtual void SetTerritory(const QString &text) = 0;
    // The engine (registry index, display name) searches this term now; an
    // empty term: the engine has finished.
    virtual void SetEngineTerm(int engine, const QString &name, const QString &term) = 0;
    virtual void IncResultsCount() = 0;
    // The engine's state in words: its term, "waiting for <service> (N s of
    // 120)", "failed: <reason>" or "done".
    virtual void SetEngineState(int engine, const QString &name, const QString &state)
    {
        (void)engine;
        (void)name;
        (void)state;
    }
    // Requests failed ("N requests failed (per service: the reason)"):
    // whether to replace the territory's contact data with what was found all
    // the same, as the question asks. No by default.
    virtual bool AcceptFailures(const QString &failures, const QString &question)
    {
        (void)failures;
        (void)question;
        return false;
    }
    // The query changed nothing, and why: the territory has no search terms,
    // no engine is switched on, or no service was reached.
    virtual void Unchanged(const QString &message) { (void)message; }
};
