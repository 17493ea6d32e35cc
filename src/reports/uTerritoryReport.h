#pragma once

// The HTML territory report: one page per territory, made from the user's
// template by filling its placeholders and repeating its street and contact
// bands. Reads the tables of the data module through their current views.

#include "database/uCalls.h"
#include "database/uDoNotCallList.h"
#include "database/uMainDM.h"

#include <QByteArray>
#include <QByteArrayList>
#include <QDate>
#include <QString>

#include <optional>
#include <string_view>
#include <vector>


struct TReportTemplate
{
    QByteArray Page;    // the template with the street band's inside cut out
    QByteArray Street;  // the street band with the contact band's inside cut out
    QByteArray Contact; // the contact band
};

// Cuts the text between the first start marker and the first end marker after
// it out of text (the start marker stays) and returns it; without both markers
// the text stays as it is and the result is empty.
QByteArray CutBand(QByteArray &text, const QByteArray &startMarker, const QByteArray &endMarker);

// Ampersand, less-than, greater-than and double quote as character references.
QByteArray HtmlEscape(const QByteArray &text);
// A date in the user's short form, empty for none; a digit or letter the
// code page lacks (Arabic digits) goes in as a character reference, not "?".
QByteArray HtmlShortDate(const QDate &date);
void AppendEscaped(QByteArray &out, std::string_view text);
// A value a user or a web page supplied, as the report puts it in: escaped,
// and a "{" as a character reference, so that no value ever becomes or
// completes a placeholder: "{%StreetBand%}" in a name prints as itself.
QByteArray HtmlValue(const QByteArray &text);
void AppendValue(QByteArray &out, std::string_view text);

// The placeholders of each level, in the order they are replaced.
const QByteArrayList &ContactPlaceholders();
const QByteArrayList &StreetPlaceholders();
const QByteArrayList &PagePlaceholders();

// A band cut once into literal pieces and placeholder slots. Filling it piece
// by piece gives what replacing its placeholders in turn gives; where a band
// or a value could make them differ, it is filled by replacing in turn.
struct TCompiledBand
{
    QByteArray Text;
    QByteArrayList Placeholders;
    std::vector<QByteArray> Literals; // one more than Slots
    std::vector<int> Slots;           // placeholder index of each gap
    bool Plain = false;
};
TCompiledBand CompileBand(const QByteArray &band, const QByteArrayList &placeholders, bool allowPlain = true);
// Appends the band filled with one value per placeholder (in their order).
void FillBand(const TCompiledBand &band, const QByteArray *const values[], QByteArray &out);

// The current territory as the Reports folder's file names give it:
// "Territory #12 - North_East".
QByteArray TerritoryFileStem(const TdmMain &dm);

class TTerritoryReport
{
public:
    explicit TTerritoryReport(TdmMain &dm) : FDM(dm), FDoNotCall(dm) {}

    // A missing template file is written again from the built-in template
    // by the one who holds the folder's lock; without it the built-in
    // template is used and no template file is written.
    bool MayWriteTemplate = false;
    TReportTemplate LoadReportTemplate() const;
    // The current territory's report file: always inside the Reports folder.
    QString ReportFileName() const;
    // Builds the current territory's report text.
    QByteArray BuildTerritoryReport(const TReportTemplate &t) const;
    // fastFill false: every band by replacing its placeholders in turn (the
    // reference the fast way is checked against).
    QByteArray BuildTerritoryReport(const TReportTemplate &t, bool fastFill) const;
    void CreateTerritoryReport(const TReportTemplate &t) const;
    void CreateSelectedReport() const;
    void CreateAllReports() const;
    void FirstAllTables() const;

private:
    // A resident's do-not-call values: the first template's notes, the
    // row's class ("DoNotCall", else "Call"), the mark and the note of the
    // built-in template.
    void DoNotCallValues(const TDoNotCallEntry *entry, qint64 territoryID, QByteArray &notes, QByteArray &rowClass,
                         QByteArray &doNotCall, QByteArray &note) const;

    // A number's last call ("No answer 3/2/2025"), and its row's class and
    // mark when that outcome ends its calling: the do-not-call values, or
    // "DoNotCall" / "NotInService" with their marks.
    static void LastCallValues(const std::optional<TLastCall> &last, const QByteArray &rowClass,
                               const QByteArray &doNotCall, QByteArray &lastCall, QByteArray &callClass,
                               QByteArray &callMark);

    TdmMain &FDM;
    TDoNotCallList FDoNotCall; // every territory's list
};
