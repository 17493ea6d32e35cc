#pragma once

// A resident whose number is on a do-not-call list, the territory's own or
// another's, is shown marked in the resident grid, so that nobody calls it
// from the screen either.

class TDataSource;
class TdmMain;

void MarkDoNotCallResidents(TDataSource &residents, TdmMain &dm);
