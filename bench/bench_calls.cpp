// Calls at scale, on a generated database (see gen_database):
//   bench_calls DIR [runs]
// DIR is read, and a CallTable.csv of 500,000 calls is written into it for the
// second load and removed again: pass a copy of the generated data. Prints
// LoadTables without and with the calls, and the time of recording one call
// (the calls' rules with the same-number look-up among the territory's
// residents, the post, and a do-not-call entry for every sixth). Last, in a
// folder of its own: the resident grid's Last call column for a street of
// 1,000 residents whose territory has 5,000 calls.
#include "common/uFileUtils.h"
#include "database/uCalls.h"
#include "database/uLastCalls.h"
#include "database/uMainDM.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLocale>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

constexpr int kCallRows = 500000;

double ms(const std::function<void()> &work)
{
    QElapsedTimer t;
    t.start();
    work();
    return double(t.nsecsElapsed()) / 1e6;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// A phone of a resident of the current territory, or empty.
QByteArray somePhone(TdmMain &dm)
{
    for (dm.kbmStreet->First(); !dm.kbmStreet->Eof(); dm.kbmStreet->Next())
        for (dm.kbmResident->First(); !dm.kbmResident->Eof(); dm.kbmResident->Next())
            if (!dm.fldResidentPhone->AsString().isEmpty())
                return dm.fldResidentPhone->AsString().left(20);
    return {};
}

// kCallRows calls spread over the territories, each of a number of its own,
// in the order the program writes the file (territory, newest first), since a
// CallTable.csv is the program's own file.
QByteArray callTable(TdmMain &dm)
{
    QByteArray text = "\"ID\",\"TerrID\",\"Phone\",\"Called\",\"Publisher\",\"Outcome\",\"Notes\",\r\n";
    const int territories = dm.kbmTerritory->RecordCount();
    const QDate today = QDate::currentDate();
    std::vector<int> order(kCallRows);
    for (int i = 0; i < kCallRows; ++i)
        order[i] = i;
    const auto newestFirst = [territories](int a, int b) {
        const int terrA = a % territories, terrB = b % territories;
        if (terrA != terrB)
            return terrA < terrB;
        if (a % 700 != b % 700)
            return a % 700 < b % 700;
        return a > b;
    };
    std::sort(order.begin(), order.end(), newestFirst);
    for (const int i : order) {
        const QByteArray outcome = CallOutcomes()[i % CallOutcomes().size()];
        text += "\"" + QByteArray::number(i) + "\",\"" + QByteArray::number(i % territories) + "\",\"702-555-"
            + QByteArray::number(i % 10000).rightJustified(4, '0') + "\",\""
            + today.addDays(-(i % 700)).toString(QStringLiteral("dd/MM/yyyy")).toLatin1() + "\",\"PUBLISHER "
            + QByteArray::number(i % 300) + "\",\"" + outcome + "\"," + (i % 4 == 0 ? QByteArray("\"call again\"") : QByteArray())
            + ",\r\n";
    }
    return text;
}

// The Last call text of every resident of a street of 1,000 whose territory
// has 5,000 calls, as the grid asks for it: the first time after a call was
// recorded (the territory's calls read again) and once more as it stands.
int lastCallColumn(int runs)
{
    QTemporaryDir dir;
    TdmMain dm(dir.path());
    dm.LoadTables(); // an empty folder: empty tables
    dm.kbmTerritory->Append();
    dm.fldTerritoryNumber->SetAsString("1");
    dm.kbmTerritory->Post();
    dm.kbmStreet->Append();
    dm.fldStreetName->SetAsString("MAIN ST");
    dm.kbmStreet->Post();
    std::vector<QByteArray> phones;
    for (int i = 0; i < 1000; ++i) {
        phones.push_back("702-555-" + QByteArray::number(i).rightJustified(4, '0'));
        dm.kbmResident->Append();
        dm.fldResidentLastName->SetAsString("RESIDENT " + QByteArray::number(i));
        dm.fldResidentPhone->SetAsString(phones.back());
        dm.kbmResident->Post();
    }
    const QDate today = QDate::currentDate();
    for (int i = 0; i < 5000; ++i)
        RecordCall(dm, {phones[size_t(i * 7 % 1000)], today.addDays(-(i % 300)), CallOutcomes()[i % 6], QByteArray("BENCH"), {}});
    const TLastCallLookup last(dm);
    const qint64 terr = dm.fldTerritoryID->AsInteger();
    std::vector<double> cold, warm;
    qsizetype shown = 0;
    auto column = [&] {
        shown = 0;
        for (const QByteArray &phone : phones)
            if (const auto call = last.Find(terr, std::string_view(phone.constData(), size_t(phone.size()))))
                shown += LastCallText(*call).size();
    };
    for (int r = 0; r < std::max(runs, 5); ++r) {
        RecordCall(dm, {phones[size_t(r)], today, "Talked", QByteArray("BENCH"), {}});
        cold.push_back(ms(column));
        warm.push_back(ms(column));
    }
    std::printf("Last call column, 1,000 residents, %lld calls: median %.3f ms after a call, %.3f ms again (target <= 50 ms; %lld characters)\n",
                static_cast<long long>(dm.kbmCall->TotalRowCount()), median(cold), median(warm), static_cast<long long>(shown));
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    if (argc < 2) {
        std::fprintf(stderr, "usage: bench_calls DIR [runs]\n");
        return 2;
    }
    const QString dir = QString::fromLocal8Bit(argv[1]);
    const int runs = argc > 2 ? std::max(1, atoi(argv[2])) : 3;
    const QString callFile = dir + QStringLiteral("/CallTable.csv");
    QFile::remove(callFile);

    TdmMain dm(dir);
    std::vector<double> without, with;
    for (int r = 0; r < runs; ++r)
        without.push_back(ms([&] { dm.LoadTables(); }));
    WriteFileText(callFile, callTable(dm));
    for (int r = 0; r < runs; ++r)
        with.push_back(ms([&] { dm.LoadTables(); }));
    QFile::remove(callFile);
    const double base = median(without), added = median(with) - base;
    std::printf("LoadTables without calls: %.0f ms, with %d calls: %.0f ms (adds %.2fx, target <= 0.25x)\n", base,
                kCallRows, median(with), added / base);
    std::printf("calls loaded: %lld\n", static_cast<long long>(dm.kbmCall->TotalRowCount()));

    // One call in each of 300 territories picked at random, among the calls loaded.
    std::vector<double> record;
    QRandomGenerator random(41);
    const int territories = dm.kbmTerritory->RecordCount();
    for (int i = 0; i < 300; ++i) {
        dm.kbmTerritory->SetCurrentRow(int(random.bounded(territories)));
        const QByteArray phone = somePhone(dm);
        if (phone.isEmpty())
            continue;
        const QByteArray outcome = CallOutcomes()[i % CallOutcomes().size()];
        record.push_back(ms([&] { RecordCall(dm, {phone, QDate::currentDate(), outcome, std::nullopt, "bench"}); }));
    }
    if (record.empty()) {
        std::printf("no resident with a phone\n");
        return 1;
    }
    std::printf("record a call (%zu calls): median %.3f ms, max %.3f ms (target <= 10 ms)\n", record.size(), median(record),
                *std::max_element(record.begin(), record.end()));
    return lastCallColumn(runs);
}
