#pragma once

// The do-not-call list's entry rule and the name filter of the reports.

class TMemTable;
class TTerritoryTables;

// Puts the current resident's number on the current territory's list; a
// number already on a list is left as it is, without a word.
void AddResidentToDoNotCall(TTerritoryTables &tables);
// Refuses a do-not-call entry whose number another entry already holds in
// another form, naming that entry's territory and form.
void CheckDoNotCallEntry(const TTerritoryTables &tables, TMemTable &table);
// Whether the current resident's last or alternate names hold a filtered name.
bool MatchesNameFilter(const TTerritoryTables &tables);
