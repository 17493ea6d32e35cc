#include "reports/uAssignmentRecord.h"

#include "common/uAnsiCodec.h"
#include "common/uFileUtils.h"
#include "common/uLocaleFormats.h"
#include "database/uAssignments.h"
#include "database/uMainDM.h"
#include "reports/uTerritoryReport.h"

#include <QDir>
#include <QHash>

#include <algorithm>

const char *const SAssignmentRecordFile = "Assignment Record.html";

namespace {

struct TLine
{
    QByteArray Publisher;
    QDate Out, In;
};

// Letter and A4 alike: no page size, margins that fit both; a block of rows
// never breaks across pages and the table head repeats on each.
const char *const kHead =
    "<!DOCTYPE html>\r\n<html>\r\n<head>\r\n"
    "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=windows-1252\">\r\n"
    "<title>Assignment Record</title>\r\n<style type=\"text/css\">\r\n"
    "@page {margin: 15mm 12mm}\r\n"
    "body {font-family: Arial, Helvetica, sans-serif; font-size: 10pt; margin: 0}\r\n"
    "h1 {font-size: 14pt; margin: 0 0 2mm 0}\r\n"
    "p.printed {margin: 0 0 4mm 0; font-size: 9pt}\r\n"
    "table.record {width: 100%; border-collapse: collapse}\r\n"
    "table.record thead {display: table-header-group}\r\n"
    "table.record th {text-align: left; border-bottom: 1.5pt solid #000; padding: 1mm 2mm}\r\n"
    "table.record td {padding: 0.6mm 2mm; vertical-align: top}\r\n"
    "table.record tbody {break-inside: avoid; page-break-inside: avoid}\r\n"
    "table.record tbody tr:first-child td {border-top: 0.5pt solid #000}\r\n"
    "td.number {font-weight: bold; white-space: nowrap}\r\n"
    "td.date {white-space: nowrap}\r\n"
    "</style>\r\n</head>\r\n<body>\r\n";

// Rows of a block: a page of Letter or A4 holds them under the headings,
// with room for some names that take two lines.
constexpr qsizetype kRowsPerBlock = 36;

} // namespace

QString AssignmentRecordFileName(const TdmMain &dm)
{
    return dm.ReportsFolder() + QString::fromLatin1(SAssignmentRecordFile);
}

QByteArray BuildAssignmentRecord(const TdmMain &dm, const QDate &today)
{
    const QDate from = today.addYears(-2);
    // Each territory's assignments of the last two years, in one pass.
    QHash<qint64, QList<TLine>> lines;
    ForEachAssignment(dm, [&](const TAssignmentDates &a) {
        if (!a.In.isValid() || a.In >= from || a.Out >= from)
            lines[a.TerrID].append({QByteArray(a.Publisher.data(), qsizetype(a.Publisher.size())), a.Out, a.In});
    });
    QByteArray html = kHead;
    html += "<h1>Assignment Record</h1>\r\n<p class=\"printed\">Printed " + HtmlShortDate(today)
        + " &nbsp;&middot;&nbsp; assignments since " + HtmlShortDate(from) + "</p>\r\n";
    html += "<table class=\"record\">\r\n<thead><tr><th>Terr. No.</th><th>Locality</th><th>Last Completed</th>"
            "<th>Publisher</th><th>Checked Out</th><th>Checked In</th></tr></thead>\r\n";
    for (const TTerritoryStanding &s : TerritoryStandings(dm, TStandingFilter::All, 0, today)) {
        QList<TLine> list = lines.value(s.TerrID);
        std::sort(list.begin(), list.end(), [](const TLine &a, const TLine &b) { return a.Out < b.Out; });
        // A block is kept whole on a page; a territory longer than a page
        // goes on in blocks that name it again.
        for (qsizetype first = 0; first == 0 || first < list.size(); first += kRowsPerBlock) {
            const qsizetype count = std::min<qsizetype>(kRowsPerBlock, list.size() - first);
            const QByteArray rows = QByteArray::number(std::max<qsizetype>(1, count));
            html += "<tbody>\r\n<tr><td class=\"number\" rowspan=\"" + rows + "\">" + HtmlEscape(s.Number) + "</td><td rowspan=\""
                + rows + "\">" + HtmlEscape(s.Locality) + (first > 0 ? " (continued)" : "") + "</td><td class=\"date\" rowspan=\""
                + rows + "\">" + (first > 0 ? QByteArray() : HtmlShortDate(s.LastIn)) + "</td>";
            if (count <= 0)
                html += "<td></td><td></td><td></td></tr>\r\n";
            for (qsizetype i = first; i < first + count; ++i) {
                if (i > first)
                    html += "<tr>";
                html += "<td>" + HtmlEscape(list[i].Publisher) + "</td><td class=\"date\">" + HtmlShortDate(list[i].Out)
                    + "</td><td class=\"date\">" + HtmlShortDate(list[i].In) + "</td></tr>\r\n";
            }
            html += "</tbody>\r\n";
        }
    }
    html += "</table>\r\n</body>\r\n</html>\r\n";
    return html;
}

QString CreateAssignmentRecord(const TdmMain &dm)
{
    QDir().mkpath(dm.ReportsFolder());
    const QString path = AssignmentRecordFileName(dm);
    WriteFileText(path, BuildAssignmentRecord(dm));
    return path;
}
