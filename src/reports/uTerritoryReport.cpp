#include "reports/uTerritoryReport.h"

#include "common/uAnsiCodec.h"
#include "common/uFileUtils.h"
#include "common/uLocaleFormats.h"
#include "common/uTextUtils.h"
#include "database/uMainDM.h"

namespace {

QByteArray fillIn(const QByteArray &text, const char *placeholder, const QByteArray &value)
{
    return ReplaceAll(text, placeholder, value);
}

QByteArray shortDate(const QDate &date)
{
    return HtmlEscape(UnicodeToAnsi(FormatShortDate(date)));
}

} // namespace

QByteArray CutBand(QByteArray &text, const QByteArray &startMarker, const QByteArray &endMarker)
{
    qsizetype pos = 1;
    const QByteArray inner = ExtractBetween(text, startMarker, endMarker, pos);
    if (pos == 0)
        return {};
    // pos is just past the end marker; the inner text starts right before it.
    const qsizetype endOfMarker = pos - 1;
    const qsizetype start = endOfMarker - endMarker.size() - inner.size();
    text.remove(start, inner.size() + endMarker.size());
    return inner;
}

QByteArray HtmlEscape(const QByteArray &text)
{
    QByteArray result;
    result.reserve(text.size());
    for (char c : text) {
        switch (c) {
        case '&': result += "&amp;"; break;
        case '<': result += "&lt;"; break;
        case '>': result += "&gt;"; break;
        case '"': result += "&quot;"; break;
        default: result += c;
        }
    }
    return result;
}

TReportTemplate TTerritoryReport::LoadReportTemplate() const
{
    TReportTemplate t;
    t.Page = ReadFileText(FDM.ReportTemplateFile());
    t.Street = CutBand(t.Page, "{%StreetBand%}", "{%/StreetBand%}");
    t.Contact = CutBand(t.Street, "{%ContactBand%}", "{%/ContactBand%}");
    return t;
}

QString TTerritoryReport::ReportFileName() const
{
    // Both parts are cleaned, so no territory number can lead out of the folder.
    const QByteArray name = "Territory #" + CleanFileName(FDM.fldTerritoryNumber->AsString(), '_') + " - "
        + CleanFileName(FDM.fldTerritoryLocality->AsString(), '_') + ".html";
    return FDM.ReportsFolder() + AnsiToUnicode(name);
}

QByteArray TTerritoryReport::BuildTerritoryReport(const TReportTemplate &t) const
{
    TdmMain &dm = FDM;
    TControlsDisabled suspended({dm.kbmStreet, dm.kbmResident, dm.kbmDoNotCall, dm.kbmNameFilter});
    int territoryCount = 0;
    QByteArray streets;
    qsizetype streetsFill = 0;
    for (dm.kbmStreet->First(); !dm.kbmStreet->Eof(); dm.kbmStreet->Next()) {
        const quint8 phoneFilter = dm.ReportPhoneFilter();
        const bool byName = dm.FilterByName();
        int streetCount = 0;
        QByteArray contacts;
        qsizetype contactsFill = 0;
        for (dm.kbmResident->First(); !dm.kbmResident->Eof(); dm.kbmResident->Next()) {
            const QByteArray phone = dm.fldResidentPhone->AsString();
            if ((phoneFilter == 1 && phone.isEmpty()) || (phoneFilter == 2 && !phone.isEmpty()))
                continue;
            if (byName && !dm.MatchesNameFilter())
                continue;
            ++territoryCount;
            ++streetCount;
            const QByteArray altName = dm.fldResidentAltName->AsString();
            QByteArray notes;
            if (dm.kbmDoNotCall->Locate(QStringLiteral("Phone"), {dm.fldResidentPhone->Value()}, false))
                notes = "*** DO NOT CALL *** - " + shortDate(dm.fldDoNotCallDate->AsDate()) + " - "
                    + HtmlEscape(dm.fldDoNotCallNotes->AsString());
            QByteArray row = t.Contact;
            row = fillIn(row, "{%FullName%}",
                         HtmlEscape(dm.fldResidentFirstName->AsString() + ' ' + dm.fldResidentLastName->AsString()));
            row = fillIn(row, "{%AltNames%}", altName.isEmpty() ? QByteArray() : "&nbsp; (" + HtmlEscape(altName) + ")<br>");
            row = fillIn(row, "{%FullAddress%}",
                         HtmlEscape(dm.fldResidentStreetAddress->AsString()) + ", " + HtmlEscape(dm.fldResidentCity->AsString())
                             + ", " + HtmlEscape(dm.fldResidentState->AsString()) + ' '
                             + HtmlEscape(dm.fldResidentZip->AsString()));
            row = fillIn(row, "{%StreetAddress%}", HtmlEscape(dm.fldResidentStreetAddress->AsString()));
            row = fillIn(row, "{%Phone%}", HtmlEscape(phone));
            row = fillIn(row, "{%Notes%}", notes);
            AppendToBuffer(row, contacts, contactsFill);
        }
        contacts.truncate(contactsFill);
        QByteArray section = t.Street;
        section = fillIn(section, "{%StreetName%}", HtmlEscape(dm.fldStreetName->AsString()));
        section = fillIn(section, "{%StreetResCount%}", QByteArray::number(streetCount));
        section = fillIn(section, "{%ContactBand%}", contacts);
        AppendToBuffer(section, streets, streetsFill);
    }
    streets.truncate(streetsFill);
    const QDateTime queried = dm.fldTerritoryQueryDate->AsDateTime();
    QByteArray page = t.Page;
    page = fillIn(page, "{%TerrNo%}", HtmlEscape(dm.fldTerritoryNumber->AsString()));
    page = fillIn(page, "{%Locality%}", HtmlEscape(dm.fldTerritoryLocality->AsString()));
    page = fillIn(page, "{%TerrResCount%}", QByteArray::number(territoryCount));
    page = fillIn(page, "{%CreationDate%}", shortDate(queried.isValid() ? queried.date() : QDate::currentDate()));
    page = fillIn(page, "{%StreetBand%}", streets);
    return page;
}

void TTerritoryReport::CreateTerritoryReport(const TReportTemplate &t) const
{
    const QByteArray report = BuildTerritoryReport(t);
    WriteFileText(ReportFileName(), report);
}

void TTerritoryReport::CreateSelectedReport() const
{
    CreateTerritoryReport(LoadReportTemplate());
    FDM.kbmStreet->First();
    FDM.kbmResident->First();
}

void TTerritoryReport::CreateAllReports() const
{
    const TReportTemplate t = LoadReportTemplate();
    for (FDM.kbmTerritory->First(); !FDM.kbmTerritory->Eof(); FDM.kbmTerritory->Next())
        CreateTerritoryReport(t);
    FirstAllTables();
}

void TTerritoryReport::FirstAllTables() const
{
    for (TMemTable *t : {FDM.kbmTerritory, FDM.kbmSearchData, FDM.kbmStreet, FDM.kbmResident, FDM.kbmDoNotCall,
                         FDM.kbmNameFilter})
        t->First();
}
