#pragma once

// What a territory query is handed when it starts: the settings it reads,
// where its log lines go, its progress display and its stop signal. The
// fetch phase works from this alone; only the filing touches the tables.

#include "search/uPeopleSearch.h"

#include <exception>
#include <functional>
#include <vector>

class TdmMain;
class TQueryProgress;

// A setting read when the run starts. One that could not be read fails
// where the run first needs it, as reading it at that moment would have.
template <typename T>
class TSettingAtStart
{
public:
    TSettingAtStart() = default;
    TSettingAtStart(T value) : FValue(std::move(value)) {}
    template <typename Reader>
    static TSettingAtStart Read(Reader &&read)
    {
        TSettingAtStart setting;
        try {
            setting.FValue = read();
        } catch (...) {
            setting.FFailure = std::current_exception();
        }
        return setting;
    }
    const T &Value() const
    {
        if (FFailure)
            std::rethrow_exception(FFailure);
        return FValue;
    }

private:
    T FValue{};
    std::exception_ptr FFailure;
};

// One engine of the registry, as the settings named and switched it.
struct TQueryEngine
{
    int Index = 0; // in the registry: the engine's identity
    QString Name;  // display name, made of its service's address
    TSettingAtStart<bool> Enabled;
};

struct TQueryContext
{
    // Every engine of the registry, in its order.
    std::vector<TQueryEngine> Engines;
    // What each engine object is made with: the service addresses and the
    // read time-out. The fetch gives each worker its own stop and result hooks.
    TSearchSettings Search;
    TSettingAtStart<bool> RemoveDuplicates = true;
    // Receives every line of the search log; unset, lines go nowhere.
    std::function<void(const QString &line)> Log;
    // The progress display; not owned, may be null.
    TQueryProgress *Progress = nullptr;
    // The stop signal: cleared when the run starts asking, set on the main
    // thread (Abort) to end the run at once; nothing is filed then. Null:
    // the run is never stopped.
    bool *Stop = nullptr;

    void AddLogLine(const QString &line) const
    {
        if (Log)
            Log(line);
    }
    bool StopRequested() const { return Stop && *Stop; }
    // Whether any engine is switched on, asked in registry order.
    bool AnyEngineEnabled() const;
};

// The run's settings, read from the data module now; its log, progress
// display and stop signal are the module's SearchLog, QueryStatus and Aborted.
TQueryContext QueryContextOf(TdmMain &dm);
