// Duplicate processing: exact duplicates go, residents of a street sharing a
// phone number merge into one whose alternate names list the others.
#include "database/uMainDM.h"
#include "database/uTerritorySnapshot.h"

#include "common/uTextUtils.h"

#include <QSet>

namespace {

QByteArray upperAscii(QByteArray text)
{
    for (char &c : text)
        if (c >= 'a' && c <= 'z')
            c -= 'a' - 'A';
    return text;
}

} // namespace

void TdmMain::ProcessDuplicates()
{
    if (kbmTerritory->IsEmpty())
        return;
    // A failure half-way would leave some residents merged and others not.
    TTerritorySnapshot::AllOrNothing(*this, [this] {
        TControlsDisabled suspended({kbmResident});
        AddLogLine(QStringLiteral("  Processing Duplicates"));
        const int exact = RemoveExactDuplicates();
        AddLogLine(QStringLiteral("    Removed %1 Exact Duplicates").arg(exact));
        {
            TIndexSwitch byPhone(*kbmResident, QStringLiteral("idxPhone"));
            const int merged = ConsolidatePhoneDuplicates();
            AddLogLine(QStringLiteral("    Consolidated %1 Phone Duplicates").arg(merged));
            AddLogLine(QStringLiteral("  Finished Processing Duplicates"));
        }
        kbmStreet->First();
        kbmResident->First();
    });
}

int TdmMain::RemoveExactDuplicates()
{
    // Residents equal in every field pack into the same bytes, so one pass with
    // a set per street finds what comparing every pair would: the first of each
    // group stays, the others go.
    int removed = 0;
    for (int s = 0; s < kbmStreet->RecordCount(); ++s) {
        kbmStreet->SetCurrentRow(s);
        if (kbmResident->RecordCount() < 2)
            continue;
        QSet<QByteArray> seen;
        kbmResident->First();
        for (int r = 0; r < kbmResident->RecordCount();) {
            kbmResident->SetCurrentRow(r);
            if (seen.contains(kbmResident->CurrentRowData())) {
                kbmResident->Delete();
                ++removed;
            } else {
                seen.insert(kbmResident->CurrentRowData());
                ++r;
            }
        }
    }
    return removed;
}

int TdmMain::ConsolidatePhoneDuplicates()
{
    int merged = 0;
    auto set = [this](TField *field, const QByteArray &value) {
        kbmResident->Edit();
        field->SetAsString(value);
        kbmResident->Post();
    };
    for (int s = 0; s < kbmStreet->RecordCount(); ++s) {
        kbmStreet->SetCurrentRow(s);
        if (kbmResident->RecordCount() < 2)
            continue;
        kbmResident->First();
        struct TResident
        {
            QByteArray First, Last, Address, Zip, Phone, AltNames;
        };
        auto snapshot = [this] {
            return TResident{fldResidentFirstName->AsString(),     fldResidentLastName->AsString(),
                             fldResidentStreetAddress->AsString(), fldResidentZip->AsString(),
                             fldResidentPhone->AsString(),         fldResidentAltName->AsString()};
        };
        TResident p = snapshot();
        for (int r = 1; r < kbmResident->RecordCount(); ++r) {
            kbmResident->SetCurrentRow(r);
            if (!p.Phone.isEmpty() && fldResidentPhone->AsString() == p.Phone) {
                const QByteArray nameC = upperAscii(fldResidentFirstName->AsString() + ' ' + fldResidentLastName->AsString());
                const QByteArray nameP = upperAscii(p.First + ' ' + p.Last);
                if (nameC != nameP)
                    set(fldResidentAltName, p.AltNames + (p.AltNames.isEmpty() ? "" : ", ") + p.First + ' ' + p.Last);
                else if (!p.AltNames.isEmpty() && !ContainsAnyTerm(upperAscii(p.AltNames), nameC, 1))
                    set(fldResidentAltName, p.AltNames);
                if (fldResidentStreetAddress->AsString().size() < p.Address.size())
                    set(fldResidentStreetAddress, p.Address);
                if (fldResidentZip->AsString().size() < p.Zip.size())
                    set(fldResidentZip, p.Zip);
                // P stands right before C; deleting it leaves the cursor on C.
                kbmResident->SetCurrentRow(r - 1);
                kbmResident->Delete();
                --r;
                ++merged;
            }
            p = snapshot();
        }
    }
    return merged;
}
