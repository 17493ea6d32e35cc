#pragma once

// Duplicate processing of the current territory's residents: exact
// duplicates go, residents of a street sharing a phone number merge into one
// whose alternate names list the others.

#include <QString>

#include <functional>

class TTerritoryTables;

// Both steps, all or nothing; log receives the search log's lines.
void ProcessDuplicates(TTerritoryTables &tables, const std::function<void(const QString &)> &log);
int RemoveExactDuplicates(TTerritoryTables &tables);
int ConsolidatePhoneDuplicates(TTerritoryTables &tables); // expects ResidentTable ordered by idxPhone
