/*
 * Fills a territory's HTML report from a template made of three nested bands: the page, a street
 * band inside it and a contact band inside that. `LoadReportTemplate` cuts the bands apart and
 * `CompileBand` splits each band into literals and slots. `BuildTerritoryReport` walks the streets
 * and their residents, fills the contact band once per kept resident, fills the street band once
 * per street around those contacts, and fills the page once around all the streets. Values are
 * escaped by `AppendValue` and `HtmlValue` before they go into a band. `FillBand` places them by
 * slot, or by replacing the placeholders in turn when that could differ.
 */
#include "reports/uTerritoryReport.h"

#include <QFile>

#include "common/uAnsiCodec.h"
#include "common/uFileUtils.h"
#include "common/uLocaleFormats.h"
#include "common/uTextUtils.h"
#include "database/uAssignments.h"
#include "database/uDoNotCallList.h"
#include "database/uLastCalls.h"
#include "database/uMainDM.h"
#include "tableengine/uRowReader.h"

#include <QFile>
#include <QHash>

// Placeholders added to a level later are replaced before the first ones:
// a template without them is filled exactly as before.
const QByteArrayList &ContactPlaceholders()
{
    // The order of this list is the order of the contact values array in `BuildTerritoryReport`
    // and the order in which the slow fill replaces placeholders.
    static const QByteArrayList p = {"{%LastCall%}", "{%CallClass%}", "{%CallMark%}", "{%RowClass%}", "{%DoNotCall%}",
                                     "{%DoNotCallNote%}", "{%FullName%}", "{%AltNames%}", "{%FullAddress%}",
                                     "{%StreetAddress%}", "{%Phone%}", "{%Notes%}"};
    return p;
}

const QByteArrayList &StreetPlaceholders()
{
    // The order matches the street values array: name, count, then the filled contacts.
    static const QByteArrayList p = {"{%StreetName%}", "{%StreetResCount%}", "{%ContactBand%}"};
    return p;
}

const QByteArrayList &PagePlaceholders()
{
    // The order matches the page values array in `BuildTerritoryReport`; `{%StreetBand%}` takes
    // the filled streets.
    static const QByteArrayList p = {"{%PrintDate%}", "{%QueryDate%}", "{%TerrNotes%}", "{%TerrNo%}", "{%Locality%}",
                                     "{%TerrResCount%}", "{%CreationDate%}", "{%Publisher%}", "{%CheckedOut%}",
                                     "{%StreetBand%}"};
    return p;
}

namespace {

// Copies the text in runs between special bytes and writes each special byte as its character
// reference. With `Brace` set, "{" becomes "&#123;", so no value can contain the start of a
// placeholder.
template <bool Brace>
void appendReferences(QByteArray &out, std::string_view text)
{
    const char *run = text.data();
    const char *end = run + text.size();
    for (const char *p = run; p < end; ++p) {
        const char *reference;
        qsizetype size;
        switch (*p) {
        case '&': reference = "&amp;", size = 5; break;
        case '<': reference = "&lt;", size = 4; break;
        case '>': reference = "&gt;", size = 4; break;
        case '"': reference = "&quot;", size = 6; break;
        // Without `Brace`, `continue` moves on to the next byte and leaves "{" in the current run.
        case '{':
            if (!Brace)
                continue;
            reference = "&#123;", size = 6;
            break;
        default: continue;
        }
        out.append(run, p - run);
        out.append(reference, size);
        run = p + 1;
    }
    // Appends the run after the last special byte, which is the whole text when there is none.
    out.append(run, end - run);
}

} // namespace

void AppendEscaped(QByteArray &out, std::string_view text)
{
    appendReferences<false>(out, text);
}

void AppendValue(QByteArray &out, std::string_view text)
{
    appendReferences<true>(out, text);
}

// Reserves the input size as a lower bound, since each reference only lengthens the text.
QByteArray HtmlValue(const QByteArray &text)
{
    QByteArray result;
    result.reserve(text.size());
    AppendValue(result, std::string_view(text.constData(), size_t(text.size())));
    return result;
}

// Splits a band into the literals between its placeholders and the index of the placeholder at
// each gap. `Plain` stays false when `allowPlain` is off, when the band already holds the marker
// byte, or when there are more than 64 placeholders; the last limit keeps each index to one
// character after '0'.
TCompiledBand CompileBand(const QByteArray &band, const QByteArrayList &placeholders, bool allowPlain)
{
    TCompiledBand c;
    c.Text = band;
    c.Placeholders = placeholders;
    if (!allowPlain || band.contains('\x01') || placeholders.size() > 64)
        return c;
    // Replacing each placeholder in turn by a mark of its own finds the
    // occurrences just as replacing them by the values does.
    QByteArray marked = band;
    for (qsizetype i = 0; i < placeholders.size(); ++i)
        marked = ReplaceAll(marked, placeholders[i], QByteArray("\x01") + char('0' + i));
    qsizetype from = 0;
    // Each hit steps past both the marker and its index. Continuing the example gives Literals
    // ["x", "y", ""] and Slots [0, 1].
    for (qsizetype at; (at = marked.indexOf('\x01', from)) >= 0; from = at + 2) {
        c.Literals.push_back(marked.mid(from, at - from));
        c.Slots.push_back(marked[at + 1] - '0');
    }
    c.Literals.push_back(marked.mid(from));
    // A literal that ends with the start of a placeholder, or begins with its
    // end, could meet a value and make a placeholder that replacing in turn
    // would fill: such bands are filled the slow, exact way.
    for (size_t k = 0; k < c.Literals.size(); ++k) {
        const QByteArray &lit = c.Literals[k];
        for (const QByteArray &p : placeholders) {
            for (qsizetype n = 1; n < p.size(); ++n) {
                // A literal that ends with a prefix of a placeholder, or starts with one of its
                // suffixes, could join with a neighbouring value into that placeholder.
                if ((k + 1 < c.Literals.size() && lit.endsWith(p.left(n))) || (k > 0 && lit.startsWith(p.right(n))))
                    return c;
            }
        }
    }
    // Only a band that passed every check above is filled by slot.
    c.Plain = true;
    return c;
}

// `values` holds one pointer per placeholder of the band, in the band's placeholder order.
void FillBand(const TCompiledBand &band, const QByteArray *const values[], QByteArray &out)
{
    bool plain = band.Plain;
    // A value with a "{" could complete a placeholder replaced after it.
    for (qsizetype i = 0; plain && i + 1 < band.Placeholders.size(); ++i)
        plain = !values[i]->contains('{');
    // The slow path gives the same result as replacing each placeholder in list order over the
    // whole band.
    if (!plain) {
        QByteArray text = band.Text;
        for (qsizetype i = 0; i < band.Placeholders.size(); ++i)
            text = ReplaceAll(text, band.Placeholders[i], *values[i]);
        out.append(text);
        return;
    }
    // There is one more literal than there are slots, so literal k+1 always follows slot k.
    out.append(band.Literals[0]);
    for (size_t k = 0; k < band.Slots.size(); ++k) {
        out.append(*values[band.Slots[k]]);
        out.append(band.Literals[k + 1]);
    }
}

// Removes the inner text and the end marker but leaves the start marker where the band was. That
// start marker is the placeholder through which the outer band takes the filled inner bands. When
// the markers are not found, the text is unchanged and the band is empty.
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

// An invalid date gives an empty text. A character of the formatted date that survives the round
// trip through Windows-1252 is escaped as a byte; any other becomes "&#" and its code point in
// decimal.
QByteArray HtmlShortDate(const QDate &date)
{
    if (!date.isValid())
        return {};
    QByteArray out;
    for (const char32_t c : FormatShortDate(date).toUcs4()) {
        const QString one = QString::fromUcs4(&c, 1);
        const QByteArray ansi = UnicodeToAnsi(one);
        if (AnsiToUnicode(ansi) == one)
            out += HtmlEscape(ansi);
        else
            out += "&#" + QByteArray::number(quint32(c)) + ';';
    }
    return out;
}

// Unlike `HtmlValue`, this leaves "{" as it is.
QByteArray HtmlEscape(const QByteArray &text)
{
    QByteArray result;
    result.reserve(text.size());
    AppendEscaped(result, std::string_view(text.constData(), size_t(text.size())));
    return result;
}

// With `MayWriteTemplate` set, a missing template file is written first and then always read.
// Otherwise the file is read only when it exists, and the built-in template is used when it does
// not.
TReportTemplate TTerritoryReport::LoadReportTemplate() const
{
    TReportTemplate t;
    if (MayWriteTemplate)
        FDM.WriteMissingReportTemplate();
    t.Page = MayWriteTemplate || QFile::exists(FDM.ReportTemplateFile()) ? ReadFileText(FDM.ReportTemplateFile())
                                                                          : TdmMain::BuiltInReportTemplate();
    // The street band is cut from the page before the contact band is cut from the street band,
    // because the contact band lies inside it.
    t.Street = CutBand(t.Page, "{%StreetBand%}", "{%/StreetBand%}");
    t.Contact = CutBand(t.Street, "{%ContactBand%}", "{%/ContactBand%}");
    return t;
}

QByteArray TerritoryFileStem(const TdmMain &dm)
{
    // Both parts are cleaned, so no territory number can lead out of the folder.
    return "Territory #" + CleanFileName(dm.fldTerritoryNumber->AsString(), '_') + " - "
        + CleanFileName(dm.fldTerritoryLocality->AsString(), '_');
}

QString TTerritoryReport::ReportFileName() const
{
    return FDM.ReportsFolder() + AnsiToUnicode(TerritoryFileStem(FDM) + ".html");
}

// Fills by slot wherever `CompileBand` allows it.
QByteArray TTerritoryReport::BuildTerritoryReport(const TReportTemplate &t) const
{
    return BuildTerritoryReport(t, true);
}

QByteArray TTerritoryReport::BuildTerritoryReport(const TReportTemplate &t, bool fastFill) const
{
    TdmMain &dm = FDM;
    // Suspends the four tables' controls while the walk moves their cursors.
    TControlsDisabled suspended({dm.kbmStreet, dm.kbmResident, dm.kbmDoNotCall, dm.kbmNameFilter});
    // Bands are compiled anew for each report, including every report of a run.
    const TCompiledBand contactBand = CompileBand(t.Contact, ContactPlaceholders(), fastFill);
    const TCompiledBand streetBand = CompileBand(t.Street, StreetPlaceholders(), fastFill);
    const TCompiledBand pageBand = CompileBand(t.Page, PagePlaceholders(), fastFill);

    TMemTable &residents = *dm.kbmResident;
    const int fFirst = dm.fldResidentFirstName->Index(), fLast = dm.fldResidentLastName->Index(),
              fPhone = dm.fldResidentPhone->Index(), fAlt = dm.fldResidentAltName->Index(),
              fAddress = dm.fldResidentStreetAddress->Index(), fCity = dm.fldResidentCity->Index(),
              fState = dm.fldResidentState->Index(), fZip = dm.fldResidentZip->Index();
    TRowReader cells(residents);
    const qint64 territoryID = dm.fldTerritoryID->IsNull() ? -1 : dm.fldTerritoryID->AsInteger();
    // A template that shows no outcome costs no pass over the calls.
    std::optional<TLastCalls> lastCalls;
    for (const char *p : {"{%LastCall%}", "{%CallClass%}", "{%CallMark%}"})
        if (!lastCalls && t.Contact.contains(p))
            lastCalls.emplace(dm, territoryID);

    // Buffers reused for every row, street and territory: their capacity
    // stays, so a run of reports allocates and faults in their memory once.
    static thread_local QByteArray streets, contacts, fullName, altNames, fullAddress, streetAddress, phone, notes,
        rowClass, doNotCall, doNotCallNote, lastCall, callClass, callMark;
    streets.resize(0);
    int territoryCount = 0;
    for (dm.kbmStreet->First(); !dm.kbmStreet->Eof(); dm.kbmStreet->Next()) {
        // The phone filter is read again for each street. Value 1 skips rows without a phone,
        // value 2 skips rows with one, and any other value keeps all rows.
        const quint8 phoneFilter = dm.ReportPhoneFilter();
        const bool byName = dm.FilterByName();
        int streetCount = 0;
        contacts.resize(0);
        for (residents.First(); !residents.Eof(); residents.Next()) {
            cells.ReadCurrent();
            const std::string_view phoneText = cells.Text(fPhone);
            if ((phoneFilter == 1 && phoneText.empty()) || (phoneFilter == 2 && !phoneText.empty()))
                continue;
            if (byName && !dm.MatchesNameFilter())
                continue;
            // Counts only rows that pass both filters, for the street count and the territory
            // count.
            ++territoryCount;
            ++streetCount;

            fullName.resize(0);
            AppendValue(fullName, cells.Text(fFirst));
            fullName.append(' ');
            // The separating blank is always written, so a resident with neither name gives " ".
            AppendValue(fullName, cells.Text(fLast));

            altNames.resize(0);
            // An alternative name is wrapped for display only when it is present; otherwise the
            // buffer stays empty.
            if (const std::string_view alt = cells.Text(fAlt); !alt.empty()) {
                altNames.append("&nbsp; (");
                AppendValue(altNames, alt);
                altNames.append(")<br>");
            }

            streetAddress.resize(0);
            AppendValue(streetAddress, cells.Text(fAddress));
            fullAddress.resize(0);
            // The full address starts from the already-escaped street address, so that part is not
            // escaped twice.
            fullAddress.append(streetAddress);
            fullAddress.append(", ");
            AppendValue(fullAddress, cells.Text(fCity));
            fullAddress.append(", ");
            AppendValue(fullAddress, cells.Text(fState));
            fullAddress.append(' ');
            AppendValue(fullAddress, cells.Text(fZip));

            phone.resize(0);
            AppendValue(phone, phoneText);

            DoNotCallValues(FDoNotCall.Find(phoneText, territoryID), territoryID, notes, rowClass, doNotCall, doNotCallNote);
            static const QByteArray noPhone = "NoPhone";
            // "NoPhone" replaces the class set by `DoNotCallValues`, and `LastCallValues` starts
            // its call class from it.
            if (phoneText.empty())
                rowClass = noPhone;
            LastCallValues(lastCalls ? lastCalls->Find(phoneText) : std::nullopt, rowClass, doNotCall, lastCall, callClass,
                           callMark);
            // The order must match `ContactPlaceholders`.
            const QByteArray *values[] = {&lastCall, &callClass, &callMark, &rowClass, &doNotCall, &doNotCallNote,
                                          &fullName, &altNames, &fullAddress, &streetAddress, &phone, &notes};
            FillBand(contactBand, values, contacts);
        }
        const QByteArray streetName = HtmlValue(dm.fldStreetName->AsString());
        const QByteArray count = QByteArray::number(streetCount);
        const QByteArray *values[] = {&streetName, &count, &contacts};
        FillBand(streetBand, values, streets);
    }
    // A valid query date is used both as the query date and as the creation date; without one, the
    // query date reads "not queried" and the creation date is the print date.
    const QDateTime queried = dm.fldTerritoryQueryDate->AsDateTime();
    const QByteArray printDate = HtmlShortDate(QDate::currentDate());
    const QByteArray queryDate = queried.isValid() ? HtmlShortDate(queried.date()) : QByteArray("not queried");
    const QByteArray territoryNotes = HtmlValue(dm.fldTerritoryNotes->AsString());
    const QByteArray number = HtmlValue(dm.fldTerritoryNumber->AsString());
    const QByteArray locality = HtmlValue(dm.fldTerritoryLocality->AsString());
    const QByteArray count = QByteArray::number(territoryCount);
    const QByteArray creationDate = queried.isValid() ? queryDate : printDate;
    // Who has the territory and since when; empty while it is in.
    QByteArray publisher, checkedOut;
    // `OpenAssignmentRow` returns a negative row when there is no open assignment, and both values
    // then stay empty.
    if (const int open = OpenAssignmentRow(dm); open >= 0) {
        const TValue who = dm.kbmAssignment->RowValue(open, dm.fldAssignmentPublisher->Index());
        const TValue since = dm.kbmAssignment->RowValue(open, dm.fldAssignmentCheckedOut->Index());
        // Each value is used only when it holds the expected type.
        if (const auto *text = std::get_if<QByteArray>(&who))
            publisher = HtmlValue(*text);
        if (const auto *day = std::get_if<QDate>(&since))
            checkedOut = HtmlShortDate(*day);
    }
    const QByteArray *values[] = {&printDate, &queryDate, &territoryNotes, &number, &locality, &count, &creationDate,
                                  &publisher, &checkedOut, &streets};
    QByteArray page;
    // Reserves room for the streets, the page text and some slack for the remaining values.
    page.reserve(streets.size() + t.Page.size() + 256);
    FillBand(pageBand, values, page);
    return page;
}

// Sets the four outputs for one row. An unlisted number gets class "Call" and empty mark, notes
// and note; a listed one gets the do-not-call class and mark. For example, the notes read "*** DO
// NOT CALL *** - date - entry notes (list of territory 7)" and the note reads "Listed date: entry
// notes (list of territory 7)".
void TTerritoryReport::DoNotCallValues(const TDoNotCallEntry *entry, qint64 territoryID, QByteArray &notes,
                                       QByteArray &rowClass, QByteArray &doNotCall, QByteArray &note) const
{
    static const QByteArray call = "Call", doNotCallClass = "DoNotCall", doNotCallMark = "DO NOT CALL";
    notes.resize(0);
    note.resize(0);
    if (!entry) {
        rowClass = call;
        doNotCall.resize(0);
        return;
    }
    rowClass = doNotCallClass;
    doNotCall = doNotCallMark;
    const QByteArray date = HtmlShortDate(entry->Date);
    const QByteArray entryNotes = HtmlValue(entry->Notes);
    QByteArray otherList;
    if (entry->TerrID != territoryID)
        otherList = "(list of territory " + HtmlValue(FDoNotCall.TerritoryName(entry->TerrID)) + ")";

    notes.append("*** DO NOT CALL *** - ");
    notes.append(date);
    notes.append(" - ");
    notes.append(entryNotes);
    if (!otherList.isEmpty())
        notes.append(entryNotes.isEmpty() ? otherList : ' ' + otherList);

    note.append("Listed");
    if (entry->Date.isValid())
        note.append(' ' + date);
    if (!entry->Notes.isEmpty())
        note.append(": " + HtmlValue(entry->Notes));
    if (!otherList.isEmpty())
        note.append(' ' + otherList);
}

// The call class and call mark start as the row class and the do-not-call mark, so a row without a
// last call shows the same as its row.
void TTerritoryReport::LastCallValues(const std::optional<TLastCall> &last, const QByteArray &rowClass,
                                      const QByteArray &doNotCall, QByteArray &lastCall, QByteArray &callClass,
                                      QByteArray &callMark)
{
    static const QByteArray doNotCallClass = "DoNotCall", doNotCallMark = "DO NOT CALL", notInServiceClass = "NotInService",
                            notInServiceMark = "NOT IN SERVICE";
    lastCall.resize(0);
    callClass = rowClass;
    callMark = doNotCall;
    if (!last)
        return;
    AppendValue(lastCall, std::string_view(last->Outcome.constData(), size_t(last->Outcome.size())));
    // A last call without a valid date shows only its outcome.
    if (last->Called.isValid()) {
        lastCall.append(' ');
        lastCall.append(HtmlShortDate(last->Called));
    }
    // A number on a list keeps the list's mark; the last outcome marks the others.
    if (!doNotCall.isEmpty())
        return;
    // Only the outcomes "do not call" and "not in service" change the class and the mark; any
    // other outcome leaves them as the row's.
    if (last->Outcome == SOutcomeDoNotCall) {
        callClass = doNotCallClass;
        callMark = doNotCallMark;
    } else if (last->Outcome == SOutcomeNotInService) {
        callClass = notInServiceClass;
        callMark = notInServiceMark;
    }
}

void TTerritoryReport::CreateTerritoryReport(const TReportTemplate &t) const
{
    // Writes to the file named after the current territory's number and locality.
    const QByteArray report = BuildTerritoryReport(t);
    WriteFileText(ReportFileName(), report);
}

void TTerritoryReport::CreateSelectedReport() const
{
    // Rewinds the street and resident tables after the report.
    CreateTerritoryReport(LoadReportTemplate());
    FDM.kbmStreet->First();
    FDM.kbmResident->First();
}

// Loads the template once and reuses it for every territory, then rewinds all tables.
void TTerritoryReport::CreateAllReports() const
{
    const TReportTemplate t = LoadReportTemplate();
    for (FDM.kbmTerritory->First(); !FDM.kbmTerritory->Eof(); FDM.kbmTerritory->Next())
        CreateTerritoryReport(t);
    FirstAllTables();
}

void TTerritoryReport::FirstAllTables() const
{
    FDM.FirstAllTables();
}
