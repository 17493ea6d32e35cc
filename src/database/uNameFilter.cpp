// The do-not-call list and the name filter of the reports.
#include "database/uMainDM.h"

#include "common/uErrors.h"
#include "common/uTextUtils.h"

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

bool TdmMain::MatchesNameFilter()
{
    const QByteArray subject = fldResidentLastName->AsString() + ' ' + fldResidentAltName->AsString();
    for (kbmNameFilter->First(); !kbmNameFilter->Eof(); kbmNameFilter->Next())
        if (ContainsAnyTerm(subject, fldNameFilterName->AsString(), -1))
            return true;
    return false;
}
