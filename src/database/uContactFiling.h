#pragma once

// Residents filed under the streets of the current territory: the one way in
// for what a query finds and for residents imported from a list, so both get
// the same streets and the same stored values.

#include <QByteArray>

class TTerritoryTables;

// The current territory's street with these values, letter case aside; one is
// appended when there is none. Values are cut to the street fields' sizes, as
// they are stored, so a long city finds the street it made before. The street
// is StreetTable's current row afterwards, and ResidentTable shows its residents.
void FindOrAppendStreet(TTerritoryTables &tables, const QByteArray &name, const QByteArray &city, const QByteArray &state,
                        const QByteArray &zip);

struct TResidentValues
{
    QByteArray FirstName, LastName, StreetAddress, City, State, Zip, Phone;
    QByteArray AltName; // left null when empty, as a query leaves it
};

// Appends the resident to the current street.
void AppendResident(TTerritoryTables &tables, const TResidentValues &resident);
