/*
 * Builds, in one read of one territory's calls, a hash from each phone key to that key's newest
 * call, and answers lookups from it. TLastCallLookup keeps one such table and builds it again when
 * the call table's change count or the territory asked for differs.
 */
#include "database/uLastCalls.h"

#include "database/uPhoneNumber.h"
#include "database/uTerritoryTables.h"
#include "tableengine/uRowReader.h"

TLastCalls::TLastCalls(const TTerritoryTables &dm, qint64 terrID)
{
    const int fTerr = dm.fldCallTerrID->Index(), fPhone = dm.fldCallPhone->Index(), fCalled = dm.fldCallCalled->Index(),
              fOutcome = dm.fldCallOutcome->Index(), fID = dm.fldCallID->Index();
    TRowReader reader(*dm.kbmCall);
    QByteArray key;
    auto one = [&] {
        // Rows without a call date are skipped; a row without an ID gets -1 and so loses a
        // same-day tie to any row that has one.
        if (reader.Null(fCalled))
            return;
        TNewest call;
        call.Call.Called = QDate::fromJulianDay(reader.Number(fCalled));
        call.ID = reader.Null(fID) ? -1 : reader.Number(fID);
        const std::string_view outcome = reader.Text(fOutcome);
        for (TPhoneNumbers numbers(reader.Text(fPhone)); numbers.Next(key);) {
            const auto it = FByKey.constFind(key);
            // Per key, a later day wins, and on the same day the higher ID; for example, two calls
            // on one day with IDs 5 and 7 leave ID 7.
            if (it != FByKey.cend() && !call.NewerThan(*it))
                continue;
            if (call.Call.Outcome.isEmpty())
                call.Call.Outcome = QByteArray(outcome.data(), qsizetype(outcome.size()));
            FByKey.insert(key, call);
        }
    };
    // The calls' own order groups them by territory; any other order is read whole.
    if (const auto group = reader.Group(fTerr, terrID)) {
        reader.ReadGroup(*group, one);
        return;
    }
    reader.ReadAll([&] {
        if (!reader.Null(fTerr) && reader.Number(fTerr) == terrID)
            one();
    });
}

std::optional<TLastCall> TLastCalls::Find(std::string_view phone) const
{
    const TNewest *newest = nullptr;
    for (TPhoneNumbers numbers(phone); numbers.Next(FKey);) {
        const auto it = FByKey.constFind(FKey);
        if (it != FByKey.cend() && (!newest || it->NewerThan(*newest)))
            newest = &*it;
    }
    if (!newest)
        return std::nullopt;
    return newest->Call;
}

bool TLastCalls::NotOffered(std::string_view phone) const
{
    const auto last = Find(phone);
    return last && (last->Outcome == SOutcomeDoNotCall || last->Outcome == SOutcomeNotInService);
}

std::optional<TLastCall> TLastCallLookup::Find(qint64 terrID, std::string_view phone) const
{
    const quint64 changes = FDM.kbmCall->Changes();
    // The cache starts with no table, so the first Find always reads the calls.
    if (!FCalls || changes != FChanges || terrID != FTerrID) {
        FCalls.emplace(FDM, terrID);
        FChanges = changes;
        FTerrID = terrID;
    }
    return FCalls->Find(phone);
}
