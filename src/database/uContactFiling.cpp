/*
 * Streets and residents are appended through the table cursors: FindOrAppendStreet leaves the
 * wanted street current so that a later AppendResident files the resident under it.
 */
#include "database/uContactFiling.h"

#include "database/uTerritoryTables.h"

void FindOrAppendStreet(TTerritoryTables &t, const QByteArray &name, const QByteArray &city, const QByteArray &state,
                        const QByteArray &zip)
{
    // Each value is cut to its field's size before the search, so a value longer than the field
    // still finds the street stored from it.
    const QList<TValue> key = {name.left(t.fldStreetName->Size), city.left(t.fldStreetCity->Size),
                               state.left(t.fldStreetState->Size), zip.left(t.fldStreetZip->Size)};
    // The last argument asks Locate to ignore letter case.
    if (t.kbmStreet->Locate(QStringLiteral("Name;City;State;Zip"), key, true))
        return;
    t.kbmStreet->Append();
    t.fldStreetName->SetAsString(name);
    t.fldStreetCity->SetAsString(city);
    t.fldStreetState->SetAsString(state);
    t.fldStreetZip->SetAsString(zip);
    t.kbmStreet->Post();
}

void AppendResident(TTerritoryTables &t, const TResidentValues &r)
{
    t.kbmResident->Append();
    t.fldResidentFirstName->SetAsString(r.FirstName);
    t.fldResidentLastName->SetAsString(r.LastName);
    t.fldResidentStreetAddress->SetAsString(r.StreetAddress);
    t.fldResidentCity->SetAsString(r.City);
    t.fldResidentState->SetAsString(r.State);
    t.fldResidentZip->SetAsString(r.Zip);
    t.fldResidentPhone->SetAsString(r.Phone);
    // Skipping an empty AltName leaves the field null rather than holding empty text.
    if (!r.AltName.isEmpty())
        t.fldResidentAltName->SetAsString(r.AltName);
    t.kbmResident->Post();
}
