// The do-not-call list and the name filter of the reports.
#include "database/uMainDM.h"

#include "common/uAnsiCodec.h"
#include "common/uErrors.h"
#include "common/uTextUtils.h"
#include "database/uDoNotCallList.h"
#include "database/uPhoneNumber.h"
#include "tableengine/uRowReader.h"

void TdmMain::AddResidentToDoNotCall()
{
    const QByteArray phone = fldResidentPhone->AsString();
    if (phone.isEmpty())
        return;
    try {
        kbmDoNotCall->Append();
        fldDoNotCallPhone->SetAsString(phone);
        kbmDoNotCall->Post();
    } catch (const EVorrelError &) {
        // Already on a list: nothing is added and nothing is said.
        kbmDoNotCall->Cancel();
    }
}

void TdmMain::kbmDoNotCallBeforePost(TMemTable &table)
{
    const QByteArray phone = fldDoNotCallPhone->AsString();
    const QByteArray key = PhoneNumberKey(phone);
    if (key.isEmpty())
        return;
    const TRow *self = nullptr;
    if (table.State() == TDataSetState::dsEdit) {
        TRowReader current(table);
        current.ReadCurrent();
        self = current.Row();
        // A file may hold two forms of one number; an entry that keeps its
        // number may still be edited.
        if (PhoneNumberKey(current.Text(fldDoNotCallPhone->Index())) == key)
            return;
    }
    const TDoNotCallList list(*this);
    const qint64 territory = fldDoNotCallTerrID->IsNull() ? -1 : fldDoNotCallTerrID->AsInteger();
    const TDoNotCallEntry *held = list.Find(phone, territory, self);
    // The same text is refused by the list's unique index, in its own words.
    if (!held || held->Phone == phone)
        return;
    QByteArray message = phone + " is already on the Do Not Call list";
    if (const QByteArray name = list.TerritoryName(held->TerrID); !name.isEmpty())
        message += " of territory " + name;
    message += " as " + held->Phone;
    throw EVorrelError(AnsiToUnicode(message));
}

bool TdmMain::MatchesNameFilter()
{
    const QByteArray subject = fldResidentLastName->AsString() + ' ' + fldResidentAltName->AsString();
    for (kbmNameFilter->First(); !kbmNameFilter->Eof(); kbmNameFilter->Next())
        if (ContainsAnyTerm(subject, fldNameFilterName->AsString(), -1))
            return true;
    return false;
}
