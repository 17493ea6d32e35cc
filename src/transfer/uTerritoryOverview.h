#pragma once

// The Territory Overview's list: every territory's standing as the columns
// the overview shows (who has it, since when, how long, when it was last
// worked and how often in the last 12 months), sorted by any column, saved as
// spreadsheet CSV and as a page to print. The dialog only shows it.

#include "database/uAssignments.h"

#include <QByteArray>
#include <QDate>
#include <QList>
#include <QString>

#include <vector>

class QIODevice;

class TTerritoryOverview
{
public:
    // The call counts come last: Numbers, Called, Reached (uCalls' CountCalls).
    enum TColumn {
        colNumber,
        colLocality,
        colPublisher,
        colOutSince,
        colDays,
        colLastIn,
        colWorked,
        colQueryTime,
        colNumbers,
        colCalled,
        colReached,
        colCount
    };

    static QString Title(int column);
    // "1 territory", "2 territories".
    static QString CountText(qsizetype count);
    // Days, times worked and the call counts: numbers, set flush right.
    static bool IsNumberColumn(int column) { return column == colDays || column == colWorked || column >= colNumbers; }

    // Days are counted to today.
    void SetRows(QList<TTerritoryStanding> rows, const QDate &today);
    qsizetype RowCount() const { return FRows.size(); }
    const TTerritoryStanding &Row(qsizetype row) const { return FRows[row]; }
    // The text of a cell as the list shows it.
    QString Text(qsizetype row, int column) const;

    // The rows in the order of a column: numbers as numbers, dates as dates,
    // texts in the user's collation; empty values last either way, but for
    // Last Checked In, where never worked is the oldest there is; equal ones
    // in number order. Each place holds the row that goes there.
    std::vector<int> SortedOrder(int column, bool ascending) const;

    // The column whose order a choice of standings comes in
    // (TerritoryStandings): sorting by it gives that order again.
    struct TSortKey
    {
        int Column;
        bool Ascending;
    };
    static TSortKey ChoiceOrder(TStandingFilter filter);
    // Puts the rows in an order SortedOrder gave.
    void Reorder(const std::vector<int> &order);

    // Spreadsheet CSV: a line of titles, then a line per row as shown.
    void WriteCSV(QIODevice &device) const;
    QByteArray CSV() const;
    // A page to print: the choice shown as its heading and the day it was printed.
    QByteArray Html(const QString &shown, const QDate &printed) const;

private:
    QList<TTerritoryStanding> FRows;
    QDate FToday;
};
