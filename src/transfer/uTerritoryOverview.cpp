/*
 * Holds the standing of each territory and presents it as a table of fixed columns. Title and Text
 * give each column's heading and cell text, and WriteCSV, CSV and Html put those same texts into a
 * CSV file or a printable HTML page. SetRows must come first, since it supplies both the rows and
 * the day from which the Days column is counted. Sorting takes two steps: SortedOrder returns an
 * order of row indices without moving anything, and Reorder then moves the rows into it.
 */
#include "transfer/uTerritoryOverview.h"

#include "common/uAnsiCodec.h"
#include "common/uLocaleFormats.h"
#include "transfer/uSpreadsheetCSV.h"

#include <QBuffer>
#include <QCollator>

#include <algorithm>

namespace {

const char *const kTitles[] = {"Number", "Locality", "Checked Out To", "Out Since", "Days", "Last Checked In",
                               "Worked (12 Months)", "Last Query Time", "Numbers", "Called", "Reached"};

QString dateText(const QDate &date)
{
    // An invalid date gives an empty cell rather than a formatted one.
    return date.isValid() ? FormatShortDate(date) : QString();
}

} // namespace

QString TTerritoryOverview::Title(int column)
{
    // A column out of range gives an empty title.
    return column >= 0 && column < colCount ? QString::fromLatin1(kTitles[column]) : QString();
}

QString TTerritoryOverview::CountText(qsizetype count)
{
    // 1 gives "1 territory", 0 gives "0 territories".
    return count == 1 ? QStringLiteral("1 territory") : QStringLiteral("%1 territories").arg(count);
}

void TTerritoryOverview::SetRows(QList<TTerritoryStanding> rows, const QDate &today)
{
    FRows = std::move(rows);
    // today is kept for the Days column and for sorting by it.
    FToday = today;
}

QString TTerritoryOverview::Text(qsizetype row, int column) const
{
    const TTerritoryStanding &s = FRows[row];
    switch (column) {
    case colNumber:
        return AnsiToUnicode(s.Number);
    case colLocality:
        return AnsiToUnicode(s.Locality);
    case colPublisher:
        return AnsiToUnicode(s.Publisher);
    case colOutSince:
        return dateText(s.OutSince);
    case colDays: {
        // A negative count from Days gives an empty cell.
        const int days = s.Days(FToday);
        return days < 0 ? QString() : QString::number(days);
    }
    case colLastIn:
        return dateText(s.LastIn);
    case colWorked:
        return QString::number(s.TimesWorked);
    case colQueryTime:
        return s.QueryTime.isValid() ? FormatDateTimeText(s.QueryTime) : QString();
    case colNumbers:
        return QString::number(s.Numbers);
    case colCalled:
        return QString::number(s.NumbersCalled);
    case colReached:
        return QString::number(s.NumbersReached);
    }
    return {};
}

std::vector<int> TTerritoryOverview::SortedOrder(int column, bool ascending) const
{
    const bool up = ascending;
    // Each comparison gives -1, 0 or 1 in the order asked for.
    auto dates = [up](const QDate &a, const QDate &b) -> int {
        if (a == b)
            return 0;
        if (!a.isValid() || !b.isValid())
            return a.isValid() ? -1 : 1;
        return (a < b) == up ? -1 : 1;
    };
    // A null date is before every other.
    auto datesNullFirst = [up](const QDate &a, const QDate &b) -> int {
        if (a == b)
            return 0;
        // Unlike dates, the direction applies here: ascending puts unset dates first, descending
        // last.
        const bool less = !a.isValid() || (b.isValid() && a < b);
        return less == up ? -1 : 1;
    };
    // An empty value sorts after every other in both directions; two empty ones are equal.
    auto numbers = [up](qint64 a, qint64 b, bool aEmpty, bool bEmpty) -> int {
        if (aEmpty || bEmpty)
            return aEmpty == bEmpty ? 0 : (aEmpty ? 1 : -1);
        if (a == b)
            return 0;
        return (a < b) == up ? -1 : 1;
    };
    QCollator collator;
    // Numeric mode compares runs of digits as numbers, so 9 comes before 10.
    collator.setNumericMode(true);
    auto texts = [&](const QByteArray &a, const QByteArray &b) -> int {
        if (a == b)
            return 0;
        // Empty texts go last in both directions, as empty numbers do.
        if (a.isEmpty() || b.isEmpty())
            return a.isEmpty() ? 1 : -1;
        const int c = collator.compare(AnsiToUnicode(a), AnsiToUnicode(b));
        return c == 0 ? 0 : ((c < 0) == up ? -1 : 1);
    };
    const QDate today = FToday;
    auto compare = [&](const TTerritoryStanding &a, const TTerritoryStanding &b) -> int {
        switch (column) {
        case colNumber:
            return a.Number == b.Number ? 0 : (NumberLess(a.Number, b.Number) == up ? -1 : 1);
        case colLocality:
            return texts(a.Locality, b.Locality);
        case colPublisher:
            return texts(a.Publisher, b.Publisher);
        case colOutSince:
            return dates(a.OutSince, b.OutSince);
        case colDays:
            // A negative Days, shown as an empty cell, is sorted as empty.
            return numbers(a.Days(today), b.Days(today), a.Days(today) < 0, b.Days(today) < 0);
        case colLastIn:
            return datesNullFirst(a.LastIn, b.LastIn);
        case colWorked:
            return numbers(a.TimesWorked, b.TimesWorked, false, false);
        case colQueryTime:
            // An invalid query time is empty and sorts last.
            return numbers(a.QueryTime.isValid() ? a.QueryTime.toMSecsSinceEpoch() : 0,
                           b.QueryTime.isValid() ? b.QueryTime.toMSecsSinceEpoch() : 0, !a.QueryTime.isValid(),
                           !b.QueryTime.isValid());
        case colNumbers:
            return numbers(a.Numbers, b.Numbers, false, false);
        case colCalled:
            return numbers(a.NumbersCalled, b.NumbersCalled, false, false);
        case colReached:
            return numbers(a.NumbersReached, b.NumbersReached, false, false);
        }
        return 0;
    };
    std::vector<int> order(size_t(FRows.size()));
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = int(i);
    // Equal rows fall back to Number ascending whatever the direction, and stable_sort keeps the
    // given order where the Numbers are equal too.
    std::stable_sort(order.begin(), order.end(), [&](int x, int y) {
        const int c = compare(FRows[x], FRows[y]);
        return c != 0 ? c < 0 : NumberLess(FRows[x].Number, FRows[y].Number);
    });
    return order;
}

TTerritoryOverview::TSortKey TTerritoryOverview::ChoiceOrder(TStandingFilter filter)
{
    switch (filter) {
    case TStandingFilter::All:
        break;
    case TStandingFilter::Available:
    case TStandingFilter::Unworked:
        return {colLastIn, true}; // never worked first, then the oldest check-in
    case TStandingFilter::Out:
    case TStandingFilter::Overdue:
        return {colOutSince, true}; // the longest out first
    }
    // All and any other filter sort by Number ascending.
    return {colNumber, true};
}

void TTerritoryOverview::Reorder(const std::vector<int> &order)
{
    // order must hold each row index once, as SortedOrder gives it: each row is moved out of
    // FRows, so a repeated index would take a row already moved.
    QList<TTerritoryStanding> sorted;
    sorted.reserve(FRows.size());
    for (const int from : order)
        sorted.append(std::move(FRows[from]));
    FRows = std::move(sorted);
}

void TTerritoryOverview::WriteCSV(QIODevice &device) const
{
    // Comma-separated, and a value that would start a formula is written as text, as the defaults
    // give.
    TSpreadsheetWriter writer(device);
    QStringList cells;
    for (int c = 0; c < colCount; ++c)
        cells << Title(c);
    writer.WriteRow(cells);
    for (qsizetype r = 0; r < FRows.size(); ++r) {
        cells.clear();
        for (int c = 0; c < colCount; ++c)
            cells << Text(r, c);
        writer.WriteRow(cells);
    }
    // The writer's destructor does not flush, so this writes the last rows.
    writer.Flush();
}

QByteArray TTerritoryOverview::CSV() const
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    // The file is built in memory through a QBuffer over the returned array.
    buffer.open(QIODevice::WriteOnly);
    WriteCSV(buffer);
    return bytes;
}

QByteArray TTerritoryOverview::Html(const QString &shown, const QDate &printed) const
{
    // thead as a table-header-group repeats the column titles on each printed page, and rows are
    // kept whole across page breaks.
    QString html = QStringLiteral(
        "<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"utf-8\">\n<title>Territory Overview</title>\n<style>\n"
        "@page {margin: 15mm 12mm}\nbody {font-family: Arial, Helvetica, sans-serif; font-size: 10pt}\n"
        "table {border-collapse: collapse; width: 100%}\nthead {display: table-header-group}\n"
        "th {text-align: left; border-bottom: 1.5pt solid #000; padding: 1mm 2mm}\n"
        "td {padding: 0.6mm 2mm; border-bottom: 0.5pt solid #999}\ntr {break-inside: avoid; page-break-inside: avoid}\n"
        "td.n {text-align: right}\n</style>\n</head>\n<body>\n");
    html += QStringLiteral("<h1>Territory Overview: %1</h1>\n<p>%2, %3</p>\n")
                .arg(shown.toHtmlEscaped(), FormatShortDate(printed).toHtmlEscaped(), CountText(FRows.size()));
    html += QStringLiteral("<table>\n<thead><tr>");
    for (int c = 0; c < colCount; ++c)
        html += QStringLiteral("<th>") + Title(c) + QStringLiteral("</th>");
    html += QStringLiteral("</tr></thead>\n<tbody>\n");
    for (qsizetype r = 0; r < FRows.size(); ++r) {
        html += QStringLiteral("<tr>");
        for (int c = 0; c < colCount; ++c)
            html += (IsNumberColumn(c) ? QStringLiteral("<td class=\"n\">") : QStringLiteral("<td>"))
                + Text(r, c).toHtmlEscaped() + QStringLiteral("</td>");
        html += QStringLiteral("</tr>\n");
    }
    html += QStringLiteral("</tbody>\n</table>\n</body>\n</html>\n");
    return html.toUtf8();
}
