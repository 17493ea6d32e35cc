// Duplicate processing: exact duplicates go, residents of a street sharing a
// phone number merge into one whose alternate names list the others.
#include "database/uDuplicates.h"

#include "database/uTerritorySnapshot.h"
#include "database/uTerritoryTables.h"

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

void ProcessDuplicates(TTerritoryTables &t, const std::function<void(const QString &)> &log)
{
    if (t.kbmTerritory->IsEmpty())
        return;
    // A failure half-way would leave some residents merged and others not.
    TTerritorySnapshot::AllOrNothing(t, [&] {
        TControlsDisabled suspended({t.kbmResident});
        log(QStringLiteral("  Processing Duplicates"));
        const int exact = RemoveExactDuplicates(t);
        log(QStringLiteral("    Removed %1 Exact Duplicates").arg(exact));
        {
            TIndexSwitch byPhone(*t.kbmResident, QStringLiteral("idxPhone"));
            const int merged = ConsolidatePhoneDuplicates(t);
            log(QStringLiteral("    Consolidated %1 Phone Duplicates").arg(merged));
            log(QStringLiteral("  Finished Processing Duplicates"));
        }
        t.kbmStreet->First();
        t.kbmResident->First();
    });
}

int RemoveExactDuplicates(TTerritoryTables &t)
{
    // Residents equal in every field pack into the same bytes, so one pass with
    // a set per street finds what comparing every pair would: the first of each
    // group stays, the others go.
    int removed = 0;
    for (int s = 0; s < t.kbmStreet->RecordCount(); ++s) {
        t.kbmStreet->SetCurrentRow(s);
        if (t.kbmResident->RecordCount() < 2)
            continue;
        QSet<QByteArray> seen;
        t.kbmResident->First();
        for (int r = 0; r < t.kbmResident->RecordCount();) {
            t.kbmResident->SetCurrentRow(r);
            if (seen.contains(t.kbmResident->CurrentRowData())) {
                t.kbmResident->Delete();
                ++removed;
            } else {
                seen.insert(t.kbmResident->CurrentRowData());
                ++r;
            }
        }
    }
    return removed;
}

int ConsolidatePhoneDuplicates(TTerritoryTables &t)
{
    int merged = 0;
    auto set = [&t](TField *field, const QByteArray &value) {
        t.kbmResident->Edit();
        field->SetAsString(value);
        t.kbmResident->Post();
    };
    for (int s = 0; s < t.kbmStreet->RecordCount(); ++s) {
        t.kbmStreet->SetCurrentRow(s);
        if (t.kbmResident->RecordCount() < 2)
            continue;
        t.kbmResident->First();
        struct TResident
        {
            QByteArray First, Last, Address, Zip, Phone, AltNames;
        };
        auto snapshot = [&t] {
            return TResident{t.fldResidentFirstName->AsString(),     t.fldResidentLastName->AsString(),
                             t.fldResidentStreetAddress->AsString(), t.fldResidentZip->AsString(),
                             t.fldResidentPhone->AsString(),         t.fldResidentAltName->AsString()};
        };
        TResident p = snapshot();
        for (int r = 1; r < t.kbmResident->RecordCount(); ++r) {
            t.kbmResident->SetCurrentRow(r);
            if (!p.Phone.isEmpty() && t.fldResidentPhone->AsString() == p.Phone) {
                const QByteArray nameC = upperAscii(t.fldResidentFirstName->AsString() + ' ' + t.fldResidentLastName->AsString());
                const QByteArray nameP = upperAscii(p.First + ' ' + p.Last);
                if (nameC != nameP)
                    set(t.fldResidentAltName, p.AltNames + (p.AltNames.isEmpty() ? "" : ", ") + p.First + ' ' + p.Last);
                else if (!p.AltNames.isEmpty() && !ContainsAnyTerm(upperAscii(p.AltNames), nameC, 1))
                    set(t.fldResidentAltName, p.AltNames);
                if (t.fldResidentStreetAddress->AsString().size() < p.Address.size())
                    set(t.fldResidentStreetAddress, p.Address);
                if (t.fldResidentZip->AsString().size() < p.Zip.size())
                    set(t.fldResidentZip, p.Zip);
                // P stands right before C; deleting it leaves the cursor on C.
                t.kbmResident->SetCurrentRow(r - 1);
                t.kbmResident->Delete();
                --r;
                ++merged;
            }
            p = snapshot();
        }
    }
    return merged;
}
