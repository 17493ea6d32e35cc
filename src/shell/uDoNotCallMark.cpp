/*
 * Installs on the resident data source a mark for each resident phone found on the do-not-call
 * list, and refreshes the marks whenever that list's table changes. The mark's text serves as its
 * tip. It is empty when the value is not a byte string or no entry matches. Otherwise it also
 * names the entry's territory when that is not the current one, and the number as listed when it
 * differs from the resident's.
 */
#include "shell/uDoNotCallMark.h"

#include "common/uAnsiCodec.h"
#include "database/uDoNotCallList.h"
#include "database/uMainDM.h"
#include "shell/uDataSource.h"

#include <memory>

void MarkDoNotCallResidents(TDataSource &residents, TdmMain &dm)
{
    // The lambda below captures this pointer, so the list lives as long as the mark function does.
    auto list = std::make_shared<TDoNotCallList>(dm);
    residents.MarkField = dm.fldResidentPhone->Index();
    residents.MarkOf = [list, &dm](const TValue &value) -> QString {
        const QByteArray *phone = std::get_if<QByteArray>(&value);
        if (!phone)
            return {};
        const qint64 territory = dm.fldTerritoryID->IsNull() ? -1 : dm.fldTerritoryID->AsInteger();
        const TDoNotCallEntry *entry = list->Find(*phone, territory);
        if (!entry)
            return {};
        QString tip = QStringLiteral("On the Do Not Call list");
        // A match from another territory's list names that territory.
        if (entry->TerrID != territory)
            tip += QStringLiteral(" of territory ") + AnsiToUnicode(list->TerritoryName(entry->TerrID));
        if (entry->Phone != *phone)
            tip += QStringLiteral(" as ") + AnsiToUnicode(entry->Phone);
        return tip;
    };
    // Entries are added, changed and removed while the residents are shown.
    TMemTable *entries = dm.kbmDoNotCall;
    // Every kind of change to the list's table, including a full reset, refreshes all marks alike.
    auto refresh = [&residents] { residents.RefreshMarks(); };
    QObject::connect(entries, &TMemTable::DataReset, &residents, refresh);
    QObject::connect(entries, &TMemTable::RowInserted, &residents, refresh);
    QObject::connect(entries, &TMemTable::RowRemoved, &residents, refresh);
    QObject::connect(entries, &TMemTable::RowChanged, &residents, refresh);
}
