/*
 * Keeps the current territory's streets, each with its residents, as plain values and rebuilds
 * them on Restore. The constructor makes each street current in turn, so the resident table,
 * linked to the current street, shows only that street's residents. Restore deletes the
 * territory's streets, which takes their residents along, and appends the copies in their old
 * order. The territory current at Restore must be the one taken.
 */
#include "database/uTerritorySnapshot.h"

#include "database/uTerritoryTables.h"

namespace {

std::vector<TValue> rowValues(const TMemTable &table, int row)
{
    std::vector<TValue> values;
    values.reserve(size_t(table.FieldCount()));
    for (int f = 0; f < table.FieldCount(); ++f)
        values.push_back(table.RowValue(row, f));
    return values;
}

void appendRow(TMemTable &table, const std::vector<TValue> &values)
{
    table.Append();
    for (int f = 0; f < table.FieldCount(); ++f)
        table.Field(f).SetValue(values[size_t(f)]);
    table.Post();
}

} // namespace

TTerritorySnapshot::TTerritorySnapshot(TTerritoryTables &dm) : FDM(dm)
{
    FModified = dm.Modified;
    FStreetIDs = dm.kbmStreet->AutoIncCounter();
    FQueryTime = dm.fldTerritoryQueryDate->Value();
    dm.kbmStreet->CheckBrowseMode();
    dm.kbmResident->CheckBrowseMode();
    const int streets = dm.kbmStreet->RecordCount();
    FStreets.reserve(size_t(streets));
    for (int s = 0; s < streets; ++s) {
        // Making street s current limits the resident table to that street's residents, so the
        // count and rows 0 to n-1 read below belong to this street only.
        dm.kbmStreet->SetCurrentRow(s);
        TStreet street;
        street.Values = rowValues(*dm.kbmStreet, s);
        const int residents = dm.kbmResident->RecordCount();
        street.Residents.reserve(size_t(residents));
        for (int r = 0; r < residents; ++r)
            street.Residents.push_back(rowValues(*dm.kbmResident, r));
        FStreets.push_back(std::move(street));
    }
    dm.kbmStreet->First();
}

void TTerritorySnapshot::Restore()
{
    // Residents go first, then streets, then the territory: each detail is cancelled before its
    // master.
    for (TMemTable *table : {FDM.kbmResident, FDM.kbmStreet, FDM.kbmTerritory})
        if (table->State() == TDataSetState::dsEdit || table->State() == TDataSetState::dsInsert)
            table->Cancel();
    TControlsDisabled suspended({FDM.kbmResident});
    FDM.ClearContactData();
    // The rows come back with their own IDs; no new ID is handed out, so an
    // exhausted counter does not stand in the way.
    FDM.kbmStreet->ResetAutoInc();
    for (const TStreet &street : FStreets) {
        appendRow(*FDM.kbmStreet, street.Values);
        for (const std::vector<TValue> &resident : street.Residents)
            appendRow(*FDM.kbmResident, resident);
    }
    FDM.kbmStreet->SetAutoIncCounter(FStreetIDs);
    if (FDM.fldTerritoryQueryDate->Value() != FQueryTime) {
        FDM.kbmTerritory->Edit();
        FDM.fldTerritoryQueryDate->SetValue(FQueryTime);
        FDM.kbmTerritory->Post();
    }
    FDM.kbmStreet->First();
    FDM.kbmResident->First();
    // This comes last because the deletes and posts above set Modified through the tables'
    // AfterPost and AfterDelete handlers.
    FDM.Modified = FModified;
}
