#pragma once

// The do-not-call entries of every territory, looked up by number with the
// one same-number rule (uPhoneNumber), without moving a cursor. The lookups
// follow the tables: a change to DoNotCallTable or TerritoryTable is seen by
// the next lookup.

#include <QByteArray>
#include <QDate>
#include <QHash>

#include <string_view>
#include <vector>

class TTerritoryTables;
struct TRow;

struct TDoNotCallEntry
{
    const TRow *Row = nullptr;
    qint64 TerrID = -1; // -1: no territory
    QByteArray Phone;
    QDate Date; // invalid when the entry has none
    QByteArray Notes;
};

class TDoNotCallList
{
public:
    explicit TDoNotCallList(const TTerritoryTables &dm);

    // The entry that holds the same number as phone, or nullptr; an entry
    // of territory terrID comes before another territory's, and one written
    // exactly as phone before another form (the first in the list's order).
    // except: a row to leave out (the one being edited).
    const TDoNotCallEntry *Find(std::string_view phone, qint64 terrID, const TRow *except = nullptr) const;
    const TDoNotCallEntry *Find(const QByteArray &phone, qint64 terrID, const TRow *except = nullptr) const
    {
        return Find(std::string_view(phone.constData(), size_t(phone.size())), terrID, except);
    }

    // "#12 - North/East": a territory as a user names it; empty for none.
    QByteArray TerritoryName(qint64 terrID) const;

private:
    void Update() const;

    const TTerritoryTables &FDM;
    mutable quint64 FEntriesChanges = ~quint64(0), FTerritoriesChanges = ~quint64(0);
    mutable std::vector<TDoNotCallEntry> FEntries;
    mutable QHash<QByteArray, std::vector<int>> FByKey; // places in FEntries, in list order
    mutable QHash<qint64, QByteArray> FTerritoryNames;
    mutable QByteArray FKey; // reused by every look-up
};
