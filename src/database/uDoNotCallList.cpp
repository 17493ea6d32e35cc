/*
 * Do-not-call entries are read into FEntries and indexed by phone key in FByKey, then reused until
 * kbmDoNotCall's change count moves. Find runs Update first, so every lookup sees the table as it
 * now stands. Territory names are cached the same way, against kbmTerritory's change count. Rows
 * are read through TRowReader, so no table cursor moves.
 */
#include "database/uDoNotCallList.h"

#include "database/uTerritoryTables.h"
#include "database/uPhoneNumber.h"
#include "tableengine/uRowReader.h"

TDoNotCallList::TDoNotCallList(const TTerritoryTables &dm) : FDM(dm)
{
}

void TDoNotCallList::Update() const
{
    const TMemTable &table = *FDM.kbmDoNotCall;
    // With its ~0 starting value the first call reads the table; after that it reads again only
    // when Changes() has moved.
    if (table.Changes() == FEntriesChanges)
        return;
    FEntries.clear();
    FByKey.clear();
    const int fTerr = FDM.fldDoNotCallTerrID->Index(), fPhone = FDM.fldDoNotCallPhone->Index(),
              fDate = FDM.fldDoNotCallDate->Index(), fNotes = FDM.fldDoNotCallNotes->Index();
    TRowReader reader(table);
    // By the list's own order (territory, then as entered), so that the
    // first of two forms is the one a look from the top finds.
    reader.ReadAllBy(QStringLiteral("idxTerrID"), [&] {
        TDoNotCallEntry e;
        e.Row = reader.Row();
        e.TerrID = reader.Null(fTerr) ? -1 : reader.Number(fTerr);
        const std::string_view phone = reader.Text(fPhone);
        e.Phone = QByteArray(phone.data(), qsizetype(phone.size()));
        if (!reader.Null(fDate))
            e.Date = QDate::fromJulianDay(reader.Number(fDate));
        const std::string_view notes = reader.Text(fNotes);
        e.Notes = QByteArray(notes.data(), qsizetype(notes.size()));
        // An entry of several numbers is found by each of them.
        const int place = int(FEntries.size());
        for (TPhoneNumbers numbers(phone); numbers.Next(FKey);) {
            std::vector<int> &places = FByKey[FKey];
            // An entry whose text yields the same key twice is listed under it once; entries
            // arrive in list order, so each vector stays ascending.
            if (places.empty() || places.back() != place)
                places.push_back(place);
        }
        FEntries.push_back(std::move(e));
    });
    FEntriesChanges = table.Changes();
}

const TDoNotCallEntry *TDoNotCallList::Find(std::string_view phone, qint64 terrID, const TRow *except) const
{
    Update();
    if (FByKey.isEmpty() || phone.empty())
        return nullptr;
    const TDoNotCallEntry *best = nullptr;
    int bestRank = 4, bestPlace = 0;
    // A field of several numbers is listed when any of them is.
    for (TPhoneNumbers numbers(phone); numbers.Next(FKey);) {
        const auto it = FByKey.constFind(FKey);
        if (it == FByKey.constEnd())
            continue;
        for (const int place : *it) {
            const TDoNotCallEntry &e = FEntries[size_t(place)];
            if (e.Row == except)
                continue;
            // Rank 0 means same territory and same text; 1 means same territory, other form; 2
            // means other territory, same text; 3 means other territory, other form. The starting
            // value of 4 lets any match win.
            const int rank = (e.TerrID == terrID ? 0 : 2)
                + (e.Phone == QByteArray::fromRawData(phone.data(), qsizetype(phone.size())) ? 0 : 1);
            // Equal ranks keep the earlier place, the entry nearer the top of the list.
            if (rank < bestRank || (rank == bestRank && place < bestPlace)) {
                best = &e;
                bestRank = rank;
                bestPlace = place;
            }
        }
    }
    return best;
}

QByteArray TDoNotCallList::TerritoryName(qint64 terrID) const
{
    const TMemTable &table = *FDM.kbmTerritory;
    if (table.Changes() != FTerritoriesChanges) {
        FTerritoryNames.clear();
        const int fID = FDM.fldTerritoryID->Index(), fNumber = FDM.fldTerritoryNumber->Index(),
                  fLocality = FDM.fldTerritoryLocality->Index();
        TRowReader reader(table);
        reader.ReadAll([&] {
            if (reader.Null(fID))
                return;
            const std::string_view number = reader.Text(fNumber), locality = reader.Text(fLocality);
            QByteArray name;
            // Number 12 with locality North gives "#12 - North"; a number alone gives "#12", a
            // locality alone "North".
            if (!number.empty())
                name = '#' + QByteArray(number.data(), qsizetype(number.size()));
            if (!locality.empty())
                name += (name.isEmpty() ? "" : " - ") + QByteArray(locality.data(), qsizetype(locality.size()));
            FTerritoryNames.insert(reader.Number(fID), name);
        });
        FTerritoriesChanges = table.Changes();
    }
    // An ID without a row, or a row with neither number nor locality, gives an empty name.
    return FTerritoryNames.value(terrID);
}
