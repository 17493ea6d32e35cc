#pragma once

#include <functional>

class QMenu;
class TdmMain;

// Fills the search-term menu: the five look-ups, then one entry per engine;
// each entry's data is its tag, and a click calls onClick with it.
void BuildSearchMenu(TdmMain &dm, QMenu *menu, const std::function<void(int tag)> &onClick);
