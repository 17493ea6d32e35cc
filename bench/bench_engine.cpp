// The table engine at scale: work on one territory in the generated database
// of 1,000,000 residents against the same work in a database of one territory
// alone, then SaveTables and LoadTables against Python's csv module.
//   bench_engine BIG_DIR ALONE_DIR [benchmark flags]
// Both folders are saved over: pass copies. run-engine-bench makes them.
// Arg 0 is the big database, 1 the territory alone; each figure is the time of
// the work alone (manual time), the preparing of each round left out.
#include "common/uErrors.h"
#include "database/uMainDM.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QLocale>
#include <QProcess>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <string>

namespace {

std::unique_ptr<TdmMain> gBig, gAlone;
QString gBigDir;
// The milliseconds of every timed iteration, by benchmark name.
std::map<std::string, std::vector<double>> gTimes;

template <typename Work>
void timed(benchmark::State &state, const std::string &name, Work work)
{
    QElapsedTimer t;
    t.start();
    work();
    const double seconds = double(t.nsecsElapsed()) / 1e9;
    state.SetIterationTime(seconds);
    gTimes[name].push_back(seconds * 1e3);
}

TdmMain &db(int which)
{
    return which == 0 ? *gBig : *gAlone;
}

const char *dbName(int which)
{
    return which == 0 ? "big" : "alone";
}

// The territory the work is done on: one in the middle of the big database.
void goToTerritory(TdmMain &dm)
{
    dm.kbmTerritory->SetCurrentRow(dm.kbmTerritory->RecordCount() / 2);
}

// Gives every street of the current territory duplicates to process: an exact
// copy of every fifth resident and a same-phone resident of another name for
// every third.
void seedDuplicates(TdmMain &dm)
{
    TMemTable &r = *dm.kbmResident;
    for (int s = 0; s < dm.kbmStreet->RecordCount(); ++s) {
        dm.kbmStreet->SetCurrentRow(s);
        const int count = r.RecordCount();
        std::vector<std::vector<TValue>> copies;
        for (int i = 0; i < count; ++i) {
            if (i % 5 && i % 3)
                continue;
            std::vector<TValue> values;
            for (int f = 0; f < r.FieldCount(); ++f)
                values.push_back(r.RowValue(i, f));
            if (i % 5)
                values[size_t(dm.fldResidentFirstName->Index())] = QByteArray("OTHER");
            copies.push_back(std::move(values));
        }
        for (const auto &values : copies) {
            r.Append();
            for (int f = 1; f < r.FieldCount(); ++f)
                r.Field(f).SetValue(values[size_t(f)]);
            r.Post();
        }
    }
}

void appendStreet(TdmMain &dm)
{
    dm.kbmStreet->Append();
    dm.fldStreetName->SetAsString("ZZ BENCH ST");
    dm.kbmStreet->Post();
}

void appendResidents(TdmMain &dm, int count)
{
    for (int i = 0; i < count; ++i) {
        dm.kbmResident->Append();
        dm.fldResidentFirstName->SetAsString("FIRST" + QByteArray::number(i % 97));
        dm.fldResidentLastName->SetAsString("LAST" + QByteArray::number(i % 89));
        dm.fldResidentPhone->SetAsString("702-555-" + QByteArray::number(1000 + i % 9000));
        dm.fldResidentStreetAddress->SetAsString(QByteArray::number(i) + " ZZ BENCH ST");
        dm.kbmResident->Post();
    }
}

// The street appended last, the one the benchmarks add and remove.
void goToBenchStreet(TdmMain &dm)
{
    if (!dm.kbmStreet->Locate("Name", {QByteArray("ZZ BENCH ST")}, false))
        throw EVorrelError(QStringLiteral("the benchmark street is missing"));
}

void BM_ProcessDuplicates(benchmark::State &state)
{
    TdmMain &dm = db(int(state.range(0)));
    const std::string name = std::string("ProcessDuplicates/") + dbName(int(state.range(0)));
    for (auto _ : state) {
        goToTerritory(dm);
        seedDuplicates(dm);
        timed(state, name, [&] { dm.ProcessDuplicates(); });
    }
}

void BM_Append10000(benchmark::State &state)
{
    TdmMain &dm = db(int(state.range(0)));
    const std::string name = std::string("Append10000/") + dbName(int(state.range(0)));
    for (auto _ : state) {
        goToTerritory(dm);
        appendStreet(dm);
        timed(state, name, [&] { appendResidents(dm, 10000); });
        goToBenchStreet(dm);
        dm.kbmStreet->Delete();
    }
}

void BM_Delete10000(benchmark::State &state)
{
    TdmMain &dm = db(int(state.range(0)));
    const std::string name = std::string("Delete10000/") + dbName(int(state.range(0)));
    for (auto _ : state) {
        goToTerritory(dm);
        appendStreet(dm);
        appendResidents(dm, 10000);
        goToBenchStreet(dm);
        timed(state, name, [&] {
            dm.kbmResident->First();
            while (!dm.kbmResident->IsEmpty())
                dm.kbmResident->Delete();
        });
        dm.kbmStreet->Delete();
    }
}

// A territory of 10 streets of 100 residents, 5 search terms and 10
// do-not-call entries, deleted with everything that hangs on it.
void BM_CascadeDelete(benchmark::State &state)
{
    TdmMain &dm = db(int(state.range(0)));
    const std::string name = std::string("CascadeDelete/") + dbName(int(state.range(0)));
    int serial = 0;
    for (auto _ : state) {
        dm.kbmTerritory->Append();
        dm.fldTerritoryNumber->SetAsString("ZZ" + QByteArray::number(serial++));
        dm.kbmTerritory->Post();
        for (int i = 0; i < 5; ++i) {
            dm.kbmSearchData->Append();
            dm.fldSearchDataStreetName->SetAsString("STREET " + QByteArray::number(i));
            dm.kbmSearchData->Post();
        }
        for (int i = 0; i < 10; ++i) {
            dm.kbmDoNotCall->Append();
            dm.fldDoNotCallPhone->SetAsString("ZZ-" + QByteArray::number(serial) + "-" + QByteArray::number(i));
            dm.kbmDoNotCall->Post();
        }
        for (int s = 0; s < 10; ++s) {
            appendStreet(dm);
            appendResidents(dm, 100);
        }
        timed(state, name, [&] { dm.kbmTerritory->Delete(); });
    }
}

void BM_SaveTables(benchmark::State &state)
{
    for (auto _ : state)
        timed(state, "SaveTables", [&] { gBig->SaveTables(); });
}

void BM_LoadTables(benchmark::State &state)
{
    for (auto _ : state)
        timed(state, "LoadTables", [&] { gBig->LoadTables(); });
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (argc < 3) {
        std::fprintf(stderr, "usage: bench_engine BIG_DIR ALONE_DIR [benchmark flags]\n");
        return 2;
    }
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    gBigDir = QDir(QString::fromLocal8Bit(argv[1])).absolutePath();
    gBig = std::make_unique<TdmMain>(gBigDir);
    gAlone = std::make_unique<TdmMain>(QDir(QString::fromLocal8Bit(argv[2])).absolutePath());
    gBig->LoadTables();
    gAlone->LoadTables();
    std::printf("big database: %lld residents; alone: %lld residents\n", qlonglong(gBig->kbmResident->TotalRowCount()),
                qlonglong(gAlone->kbmResident->TotalRowCount()));
    // The phone order is built when duplicate processing first asks for it and
    // kept up to date from then on; its first build is shown apart.
    for (int which : {0, 1}) {
        QElapsedTimer t;
        t.start();
        TIndexSwitch byPhone(*db(which).kbmResident, QStringLiteral("idxPhone"));
        std::printf("first use of idxPhone (%s): %.1f ms\n", dbName(which), double(t.nsecsElapsed()) / 1e6);
    }

    for (int which : {0, 1}) {
        benchmark::RegisterBenchmark("ProcessDuplicates", BM_ProcessDuplicates)->Arg(which)->Iterations(20)
            ->UseManualTime()->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark("Append10000", BM_Append10000)->Arg(which)->Iterations(5)
            ->UseManualTime()->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark("Delete10000", BM_Delete10000)->Arg(which)->Iterations(5)
            ->UseManualTime()->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark("CascadeDelete", BM_CascadeDelete)->Arg(which)->Iterations(20)
            ->UseManualTime()->Unit(benchmark::kMillisecond);
    }
    benchmark::RegisterBenchmark("SaveTables", BM_SaveTables)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("LoadTables", BM_LoadTables)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    std::printf("\nmedians, milliseconds (ratio: the 1,000,000-resident database / one territory alone)\n");
    for (const char *work : {"ProcessDuplicates", "Append10000", "Delete10000", "CascadeDelete"}) {
        const double big = median(gTimes[std::string(work) + "/big"]);
        const double alone = median(gTimes[std::string(work) + "/alone"]);
        std::printf("  %-18s big %9.2f   alone %9.2f   ratio %.2f\n", work, big, alone, alone > 0 ? big / alone : 0);
    }

    // Python's csv module on the same files, in the same run.
    QProcess python;
    python.start(QStringLiteral("python3"),
                 {QStringLiteral(BENCH_DIR "/csv_python.py"), gBigDir, QStringLiteral("3")});
    if (!python.waitForFinished(600000) || python.exitCode() != 0) {
        std::printf("python3 csv comparison failed: %s\n", python.readAllStandardError().constData());
        return 1;
    }
    double reader = 0, writer = 0;
    for (const QByteArray &line : python.readAllStandardOutput().split('\n')) {
        if (line.startsWith("reader_seconds="))
            reader = line.mid(15).toDouble() * 1e3;
        if (line.startsWith("writer_seconds="))
            writer = line.mid(15).toDouble() * 1e3;
    }
    const double save = median(gTimes["SaveTables"]), load = median(gTimes["LoadTables"]);
    std::printf("  SaveTables %.0f ms, python csv.writer (QUOTE_ALL) %.0f ms: ratio %.2f (goal <= 0.20)\n", save, writer,
                save / writer);
    std::printf("  LoadTables %.0f ms, python csv.reader %.0f ms: ratio %.2f (goal <= 0.50)\n", load, reader,
                load / reader);
    return 0;
}
