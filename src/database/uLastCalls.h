#pragma once

// The last outcome of every number of one territory, read from its calls in
// one pass, so that a list of many residents asks for each number in O(1)
// instead of going over the territory's calls once per resident. Gives what
// LastCallOutcome gives for each number (the same-number rule, the newest
// day, of one day the call recorded last).

#include "database/uCalls.h"

#include <QByteArray>
#include <QHash>

#include <optional>
#include <string_view>

class TTerritoryTables;

class TLastCalls
{
public:
    TLastCalls(const TTerritoryTables &tables, qint64 terrID);

    // The newest call of any number the phone text holds; unset for none.
    std::optional<TLastCall> Find(std::string_view phone) const;
    // Its last outcome is "Do not call" or "Not in service".
    bool NotOffered(std::string_view phone) const;

private:
    struct TNewest
    {
        TLastCall Call;
        qint64 ID = -1;
        bool NewerThan(const TNewest &other) const
        {
            return Call.Called > other.Call.Called || (Call.Called == other.Call.Called && ID > other.ID);
        }
    };
    QHash<QByteArray, TNewest> FByKey;
    mutable QByteArray FKey;
};

// The last calls of whichever territory is asked for, read again only when
// CallTable changed or another territory is asked for: what a grid asks for
// every row it shows, while calls are recorded beside it.
class TLastCallLookup
{
public:
    explicit TLastCallLookup(const TTerritoryTables &tables) : FDM(tables) {}
    // As LastCallOutcome.
    std::optional<TLastCall> Find(qint64 terrID, std::string_view phone) const;

private:
    const TTerritoryTables &FDM;
    mutable quint64 FChanges = ~quint64(0);
    mutable qint64 FTerrID = -1;
    mutable std::optional<TLastCalls> FCalls;
};
