#include "search/uQueryRun.h"

#include "common/uAnsiCodec.h"
#include "database/uMainDM.h"
#include "database/uQueryProgress.h"

#include <QCoreApplication>

namespace {

// The term's street among the territory's streets, letter case aside; a new
// one when there is none. Values are cut to the street fields' sizes, as they
// are stored, so a long city finds the street it made before.
void findOrAppendStreet(TdmMain &dm, const TSearchData &term)
{
    const QList<TValue> key = {term.StreetName.left(dm.fldStreetName->Size), term.City.left(dm.fldStreetCity->Size),
                               term.State.left(dm.fldStreetState->Size), term.Zip.left(dm.fldStreetZip->Size)};
    if (dm.kbmStreet->Locate(QStringLiteral("Name;City;State;Zip"), key, true))
        return;
    dm.kbmStreet->Append();
    dm.fldStreetName->SetAsString(term.StreetName);
    dm.fldStreetCity->SetAsString(term.City);
    dm.fldStreetState->SetAsString(term.State);
    dm.fldStreetZip->SetAsString(term.Zip);
    dm.kbmStreet->Post();
}

void appendResident(TdmMain &dm, const TSearchResult &r)
{
    dm.kbmResident->Append();
    dm.fldResidentFirstName->SetAsString(r.FirstName);
    dm.fldResidentLastName->SetAsString(r.LastName);
    dm.fldResidentStreetAddress->SetAsString(r.StreetAddress);
    dm.fldResidentCity->SetAsString(r.City);
    dm.fldResidentState->SetAsString(r.State);
    dm.fldResidentZip->SetAsString(r.Zip);
    dm.fldResidentPhone->SetAsString(r.Phone);
    dm.kbmResident->Post();
}

} // namespace

int RunSearchTerms(TdmMain &dm, TPeopleSearch &engine)
{
    dm.Aborted = false;
    int total = 0;
    dm.kbmSearchData->First();
    while (!dm.kbmSearchData->Eof() && !dm.kbmSearchData->IsEmpty()) {
        const TSearchData term = CurrentSearchTerm(dm);
        QCoreApplication::processEvents();
        if (dm.Aborted || dm.QueryStopped)
            return total;
        if (dm.QueryStatus)
            dm.QueryStatus->SetSearchTerm(AnsiToUnicode(FormatSearchTerm(term)));
        TSearchResults results;
        engine.Search(term, results);
        total += int(results.size());
        dm.AddLogLine(QStringLiteral("    FOUND %1 result(s) from query: %2")
                          .arg(results.size())
                          .arg(AnsiToUnicode(engine.SearchTermText())));
        findOrAppendStreet(dm, term);
        for (const TSearchResult &r : results)
            appendResident(dm, r);
        dm.kbmSearchData->Next();
    }
    return total;
}

void QueryTerritory(TdmMain &dm)
{
    // The time stamp at the end would append a territory nobody asked for.
    if (dm.kbmTerritory->IsEmpty())
        return;
    {
        TControlsDisabled suspended({dm.kbmResident});
        dm.ClearContactData();
        const QString territory = AnsiToUnicode(dm.fldTerritoryNumber->AsString()) + QStringLiteral(" - ")
            + AnsiToUnicode(dm.fldTerritoryLocality->AsString());
        dm.AddLogLine(QStringLiteral("### Querying Web Databases For Territory:  # ") + territory);
        dm.AddLogLine(QString());
        if (dm.QueryStatus)
            dm.QueryStatus->SetTerritory(territory);
        const TPeopleSearchClasses classes = GetPeopleSearchClasses();
        dm.QueryStopped = false;
        for (size_t i = 0; i < classes.size() && !dm.QueryStopped; ++i) {
            if (!SearchEngineEnabled(dm, int(i)))
                continue;
            const std::unique_ptr<TPeopleSearch> engine = classes[i].Create(dm);
            const QString name = classes[i].GetName(dm);
            dm.AddLogLine(QStringLiteral("Starting the search on ") + name);
            if (dm.QueryStatus)
                dm.QueryStatus->SetWebsite(name);
            const int found = RunSearchTerms(dm, *engine);
            dm.AddLogLine(QStringLiteral("TOTAL Contacts Found: %1").arg(found));
            dm.AddLogLine(QStringLiteral("Finished searching on ") + name);
            dm.AddLogLine(QString());
        }
    }
    if (dm.RemoveDuplicates())
        dm.ProcessDuplicates();
    dm.kbmSearchData->First();
    dm.kbmStreet->First();
    dm.kbmResident->First();
    dm.kbmTerritory->Edit();
    // The files keep whole seconds; so does the query time.
    const QDateTime now = QDateTime::currentDateTime();
    dm.fldTerritoryQueryDate->SetAsDateTime(QDateTime(now.date(), QTime(now.time().hour(), now.time().minute(), now.time().second())));
    dm.kbmTerritory->Post();
}
