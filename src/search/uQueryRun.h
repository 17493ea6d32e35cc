#pragma once

// The territory query: every enabled engine over every search term of the
// current territory, filed as streets and residents, with the search log,
// duplicate processing and the territory's query time.

#include "search/uPeopleSearch.h"

class TdmMain;

// The whole run for TerritoryTable's current row.
void QueryTerritory(TdmMain &dm);
// One engine's pass over the territory's search terms; the number of results.
int RunSearchTerms(TdmMain &dm, TPeopleSearch &engine);
