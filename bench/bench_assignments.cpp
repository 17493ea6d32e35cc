// Assignments at scale: 1,000 territories with 50 assignments each, generated
// into a temporary folder:
//   bench_assignments [runs]
// Prints what AssignmentTable.csv adds to LoadTables, the Territory Overview's
// opening and column sorts, and a check-out's time. Needs a platform plugin
// (QT_QPA_PLATFORM=offscreen).
#include "common/uFileUtils.h"
#include "database/uAssignments.h"
#include "database/uMainDM.h"
#include "shell/uTerritoryOverviewForm.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLocale>
#include <QTableView>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

// With 50 assignments for each of 1,000 territories, the generated table holds 50,000 rows, and
// every load and sort below is measured on that.
constexpr int kTerritories = 1000;
constexpr int kPerTerritory = 50;

// Runs the work once and returns the wall time in milliseconds, taken from nanoseconds so that a
// check-out well under a millisecond still shows.
double ms(const std::function<void()> &work)
{
    QElapsedTimer t;
    t.start();
    work();
    return double(t.nsecsElapsed()) / 1e6;
}

// Takes the samples by value so the sort leaves the caller's vector alone; with an even count it
// picks the upper middle, e.g. index 2 of 4 samples. It needs at least one sample, which the clamp
// on runs provides.
double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

QByteArray fileDate(const QDate &d)
{
    // Day first, so 5 March 2024 is written "05/03/2024".
    return d.toString(QStringLiteral("dd/MM/yyyy")).toLatin1();
}

// Every territory with one search term; every third one out now.
void generate(const QString &dir, bool withAssignments)
{
    QByteArray territories = "\"ID\",\"Number\",\"Type\",\"Locality\",\"Last Query Time\",\"Notes\",\r\n";
    QByteArray terms = "\"TerrID\",\"HouseNo\",\"StreetName\",\"City\",\"State\",\"Zip\",\r\n";
    QByteArray assignments = "\"ID\",\"TerrID\",\"Publisher\",\"Checked Out\",\"Checked In\",\"Notes\",\r\n";
    const QDate today = QDate::currentDate();
    int id = 0;
    for (int t = 0; t < kTerritories; ++t) {
        const QByteArray n = QByteArray::number(t);
        territories += "\"" + n + "\",\"" + QByteArray::number(t + 1) + "\",,\"Locality " + n + "\",,,\r\n";
        terms += "\"" + n + "\",\"1\",\"ELM ST\",\"SPRINGFIELD\",\"IL\",\"62701-\",\r\n";
        for (int k = 0; k < kPerTerritory; ++k) {
            // Checked-out dates step 30 days apart, from 1,500 days back for k = 0 to 30 days back
            // for k = 49; t % 25 shifts each territory by up to 24 more days. Each check-in is 20
            // days after its check-out, so one territory's assignments never overlap.
            const QDate out = today.addDays(-(kPerTerritory - k) * 30 - (t % 25));
            // Only the newest assignment of territories 0, 3, 6, … has no check-in date, which
            // leaves 334 territories out.
            const bool open = k == kPerTerritory - 1 && t % 3 == 0;
            assignments += "\"" + QByteArray::number(id++) + "\",\"" + n + "\",\"PUBLISHER " + QByteArray::number((t * 7 + k) % 300)
                + "\",\"" + fileDate(out) + "\"," + (open ? QByteArray() : "\"" + fileDate(out.addDays(20)) + "\"") + ",,\r\n";
        }
    }
    // Both folders get the same territories and search terms, and only one gets
    // AssignmentTable.csv, so the gap between the two loads is what the assignments cost.
    WriteFileText(dir + "/TerritoryTable.csv", territories);
    WriteFileText(dir + "/SearchDataTable.csv", terms);
    if (withAssignments)
        WriteFileText(dir + "/AssignmentTable.csv", assignments);
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    // Seven runs unless given; atoi returns 0 for a non-number, and max raises that to 1.
    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 7;
    QTemporaryDir with, without;
    generate(with.path(), true);
    generate(without.path(), false);

    std::vector<double> loadWith, loadWithout;
    TdmMain dmWithout(without.path());
    dmWithout.Settings().KeepFileUnwritten();
    TdmMain dm(with.path());
    dm.Settings().KeepFileUnwritten();
    // Alternating the two loads inside each run spreads warm-up and cache effects over both series
    // instead of favouring one.
    for (int i = 0; i < runs; ++i) {
        loadWithout.push_back(ms([&] { dmWithout.LoadTables(); }));
        loadWith.push_back(ms([&] { dm.LoadTables(); }));
    }
    std::printf("%d territories, %lld assignments\n", kTerritories, qlonglong(dm.kbmAssignment->TotalRowCount()));
    std::printf("LoadTables: %.1f ms with AssignmentTable.csv, %.1f ms without: it adds %.1f ms (median of %d)\n",
                median(loadWith), median(loadWithout), median(loadWith) - median(loadWithout), runs);

    // The same rows as Vorrel writes them: newest first within a territory.
    dm.SaveTables();
    // SaveTables has rewritten the with folder's file, so these loads read rows in the program's
    // own order.
    std::vector<double> loadSaved;
    for (int i = 0; i < runs; ++i)
        loadSaved.push_back(ms([&] { dm.LoadTables(); }));
    std::printf("LoadTables after a save (the file in Vorrel's order): %.1f ms, it adds %.1f ms\n", median(loadSaved),
                median(loadSaved) - median(loadWithout));

    std::vector<double> opens, standings;
    for (int i = 0; i < runs; ++i) {
        // Timed apart from the dialog, so the share of the standings in the opening time shows.
        standings.push_back(ms([&] { (void)TerritoryStandings(dm, TStandingFilter::Available); }));
        TfrmTerritoryOverview *dialog = nullptr;
        opens.push_back(ms([&] {
            dialog = new TfrmTerritoryOverview(dm);
            dialog->show();
            // Processing events lets the shown dialog handle its pending work, so the time covers
            // more than construction.
            QCoreApplication::processEvents();
        }));
        // Deleted outside the timed part.
        delete dialog;
    }
    std::printf("Territory Overview opens in %.1f ms (the standings alone %.1f ms)\n", median(opens), median(standings));

    TfrmTerritoryOverview dialog(dm);
    dialog.show();
    QCoreApplication::processEvents();
    for (int column = 0; column < TOverviewModel::colCount; ++column) {
        std::vector<double> sorts;
        for (int i = 0; i < runs; ++i)
            sorts.push_back(ms([&] {
                // The order flips between runs (ascending when i is even), so each sort reorders
                // the rows instead of repeating the order already shown.
                dialog.lvTerritories->sortByColumn(column, i % 2 ? Qt::DescendingOrder : Qt::AscendingOrder);
                QCoreApplication::processEvents();
            }));
        std::printf("sort by %-20s %.1f ms\n", qPrintable(dialog.Model->headerData(column, Qt::Horizontal, Qt::DisplayRole).toString()),
                    median(sorts));
    }

    // A check-out of a territory that is in, among its 50 assignments; the row
    // goes again so that every run checks out the same way.
    std::vector<double> checkOuts;
    for (int i = 0; i < runs; ++i) {
        // IDs 1, 4, 7, … up to 298 all have t % 3 == 1, so their newest assignment has a check-in
        // date and the territory is in; i % 100 keeps the ID within the 1,000 territories.
        dm.kbmTerritory->Locate(QStringLiteral("ID"), {1 + 3 * (i % 100)}, false);
        checkOuts.push_back(ms([&] { CheckOutTerritory(dm, "MARIA LOPEZ", QDate::currentDate()); }));
        // The delete acts on the current assignment row and stays outside the timed part.
        dm.kbmAssignment->Delete();
    }
    std::printf("check-out: %.3f ms\n", median(checkOuts));
    return 0;
}
