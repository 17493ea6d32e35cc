/*
 * Adds one action per LookupEntries entry, in that order, storing the tag as the action's data; a
 * click calls onClick with that tag.
 */
#include "address/uSearchMenu.h"

#include "address/uMapLookups.h"

#include <QAction>
#include <QMenu>

void BuildSearchMenu(TdmMain &dm, QMenu *menu, const std::function<void(int tag)> &onClick)
{
    for (const TLookupEntry &entry : LookupEntries(dm)) {
        QAction *item = menu->addAction(entry.Caption);
        item->setData(entry.Tag);
        const int tag = entry.Tag;
        QObject::connect(item, &QAction::triggered, menu, [onClick, tag] { onClick(tag); });
    }
}
