// The do-not-call list and the name filter of the reports.
#include "database/uNameFilter.h"

#include "database/uTerritoryTables.h"

#include "common/uAnsiCodec.h"
#include "common/uErrors.h"
#include "common/uTextUtils.h"
#include "database/uDoNotCallList.h"
#include "database/uPhoneNumber.h"
#include "tableengine/uRowReader.h"

void AddResidentToDoNotCall(TTerritoryTables &t)
{
    const QByteArray phone = t.fldResidentPhone->AsString();
    if (phone.isEmpty())
        return;
    try {
        t.kbmDoNotCall->Append();
        t.fldDoNotCallPhone->SetAsString(phone);
        t.kbmDoNotCall->Post();
    } catch (const EVorrelError &) {
        // Already on a list: nothing is added and nothing is said.
        t.kbmDoNotCall->Cancel();
    }
}

namespace {

bool HoldsEveryNumberOf(std::string_view held, const QByteArray &phone)
{
    QByteArray key, heldKey;
    for (TPhoneNumbers numbers(std::string_view(phone.constData(), size_t(phone.size()))); numbers.Next(key);) {
        bool found = false;
        for (TPhoneNumbers heldNumbers(held); !found && heldNumbers.Next(heldKey);)
            found = heldKey == key;
        if (!found)
            return false;
    }
    return true;
}

} // namespace

void CheckDoNotCallNumber(const TTerritoryTables &t, TMemTable &table, const QByteArray &phone)
{
    if (phone.isEmpty())
        return;
    const TRow *self = nullptr;
    if (table.State() == TDataSetState::dsEdit) {
        TRowReader current(table);
        current.ReadCurrent();
        self = current.Row();
        // A file may hold two forms of one number; an entry that keeps its
        // numbers may still be edited.
        if (HoldsEveryNumberOf(current.Text(t.fldDoNotCallPhone->Index()), phone))
            return;
    }
    const TDoNotCallList list(t);
    const qint64 territory = t.fldDoNotCallTerrID->IsNull() ? -1 : t.fldDoNotCallTerrID->AsInteger();
    const TDoNotCallEntry *held = list.Find(phone, territory, self);
    if (!held)
        return;
    // The same text too: the list's unique index would only say "duplicate".
    QByteArray message = phone + " is already on the Do Not Call list";
    if (const QByteArray name = list.TerritoryName(held->TerrID); !name.isEmpty())
        message += " of territory " + name;
    if (held->Phone != phone)
        message += " as " + held->Phone;
    throw EVorrelError(AnsiToUnicode(message));
}

void CheckDoNotCallEntry(const TTerritoryTables &t, TMemTable &table)
{
    CheckDoNotCallNumber(t, table, t.fldDoNotCallPhone->AsString());
}

bool MatchesNameFilter(const TTerritoryTables &t)
{
    const QByteArray subject = t.fldResidentLastName->AsString() + ' ' + t.fldResidentAltName->AsString();
    for (t.kbmNameFilter->First(); !t.kbmNameFilter->Eof(); t.kbmNameFilter->Next())
        if (ContainsAnyTerm(subject, t.fldNameFilterName->AsString(), -1))
            return true;
    return false;
}
