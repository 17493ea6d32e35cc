#pragma once

// The current territory's streets and residents as they are, so that a change
// to them that fails half-way (a query's filing, duplicate processing) can put
// them back: the territory never stays half-filed.

#include "tableengine/uField.h"

#include <vector>

class TTerritoryTables;

class TTerritorySnapshot
{
public:
    // Takes the current territory's streets and residents, its query time,
    // the street IDs' counter and Modified.
    explicit TTerritorySnapshot(TTerritoryTables &dm);

    // Cancels an edit in progress and puts the territory's streets and
    // residents back as they were, IDs, order and Modified included. The
    // territory taken must be the current one.
    void Restore();

    // Runs work; when it fails, restores and passes the failure on.
    template <class TWork>
    static void AllOrNothing(TTerritoryTables &dm, TWork &&work)
    {
        TTerritorySnapshot snapshot(dm);
        try {
            work();
        } catch (...) {
            snapshot.Restore();
            throw;
        }
    }

private:
    struct TStreet
    {
        std::vector<TValue> Values;
        std::vector<std::vector<TValue>> Residents;
    };
    TTerritoryTables &FDM;
    std::vector<TStreet> FStreets;
    TValue FQueryTime;
    qint64 FStreetIDs = -1;
    bool FModified = false;
};
