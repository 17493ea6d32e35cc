#pragma once

// The do-not-call list's entry rule and the name filter of the reports.

#include <QByteArray>

class TMemTable;
class TTerritoryTables;

// Puts the current resident's number on the current territory's list; a
// number already on a list is left as it is, without a word.
void AddResidentToDoNotCall(TTerritoryTables &tables);
// Refuses a do-not-call entry whose number another entry already holds, in
// any form, naming the territory whose list holds it (and its form there).
void CheckDoNotCallEntry(const TTerritoryTables &tables, TMemTable &table);
// The same for a number about to be typed into the entry being edited, so
// that it is refused before it is stored.
void CheckDoNotCallNumber(const TTerritoryTables &tables, TMemTable &table, const QByteArray &phone);
// Whether the current resident's last or alternate names hold a filtered name.
bool MatchesNameFilter(const TTerritoryTables &tables);
