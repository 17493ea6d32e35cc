// Report building and duplicate processing on one large territory:
// the report with 10,000 and 20,000 residents, duplicate processing of one
// street with 5,000 and 10,000 residents.
#include "database/uMainDM.h"
#include "reports/uTerritoryReport.h"

#include <QCoreApplication>
#include <QLocale>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

// There are eight names each, matching rng.bounded(8); the last surname carries an apostrophe and
// an ampersand.
const char *const kFirst[] = {"James", "Mary", "Robert", "Patricia", "John", "Jennifer", "Michael", "Linda"};
const char *const kLast[] = {"Smith", "Johnson", "Williams", "Brown", "Jones", "Garcia", "Miller", "O'Brien & Co"};

// One territory; `streets` streets sharing `residents` residents. About one in
// ten residents repeats the one before, one in five shares its phone number.
void fillTerritory(TdmMain &dm, int streets, int residents)
{
    // The fixed seed makes every call produce the same residents.
    QRandomGenerator rng(42);
    dm.kbmTerritory->Append();
    dm.fldTerritoryNumber->SetAsString("1");
    dm.fldTerritoryLocality->SetAsString("Springfield");
    dm.kbmTerritory->Post();
    for (int s = 0; s < streets; ++s) {
        dm.kbmStreet->Append();
        dm.fldStreetName->SetAsString("Street " + QByteArray::number(s));
        dm.kbmStreet->Post();
        QByteArray phone;
        // Integer division drops any remainder; for example, 10,000 residents on 100 streets gives
        // 100 per street.
        for (int r = 0; r < residents / streets; ++r) {
            // A roll of 0 or 1 keeps the previous phone, and a roll of 9 leaves the phone empty.
            // The first resident on each street always draws a new phone.
            const int roll = rng.bounded(10);
            if (roll > 1 || phone.isEmpty())
                phone = "217-" + QByteArray::number(rng.bounded(100, 999)) + '-' + QByteArray::number(rng.bounded(1000, 9999));
            dm.kbmResident->Append();
            dm.fldResidentFirstName->SetAsString(kFirst[rng.bounded(8)]);
            dm.fldResidentLastName->SetAsString(kLast[rng.bounded(8)]);
            dm.fldResidentPhone->SetAsString(roll == 9 ? QByteArray() : phone);
            dm.fldResidentStreetAddress->SetAsString(QByteArray::number(rng.bounded(1, 500)) + " Street " + QByteArray::number(s));
            dm.fldResidentCity->SetAsString("Springfield");
            dm.fldResidentState->SetAsString("IL");
            dm.fldResidentZip->SetAsString("62701");
            dm.kbmResident->Post();
        }
    }
    // This leaves the street cursor on the first street after filling.
    dm.kbmStreet->First();
}

void BM_BuildTerritoryReport(benchmark::State &state)
{
    QTemporaryDir dir;
    TdmMain dm(dir.path());
    dm.Settings().KeepFileUnwritten();
    dm.DataModuleCreate();
    fillTerritory(dm, 100, int(state.range(0)));
    // The template is loaded once, outside the timed loop.
    const TTerritoryReport report(dm);
    const TReportTemplate t = report.LoadReportTemplate();
    qint64 bytes = 0;
    for (auto _ : state) {
        const QByteArray page = report.BuildTerritoryReport(t);
        benchmark::DoNotOptimize(page.constData());
        // This keeps the last page's size, which feeds the bytes rate and the report_MB counter.
        bytes = page.size();
    }
    state.SetBytesProcessed(state.iterations() * bytes);
    state.counters["report_MB"] = double(bytes) / 1e6;
}
BENCHMARK(BM_BuildTerritoryReport)->Arg(10000)->Arg(20000)->Unit(benchmark::kMillisecond);

void BM_ProcessDuplicates_OneStreet(benchmark::State &state)
{
    QTemporaryDir dir;
    TdmMain dm(dir.path());
    dm.Settings().KeepFileUnwritten();
    dm.DataModuleCreate();
    qint64 removed = 0;
    for (auto _ : state) {
        // Rebuilding the territory is excluded from the timing, since ProcessDuplicates changes
        // the data each pass.
        state.PauseTiming();
        dm.kbmTerritory->First();
        // This removes the territory row left by the last iteration before a new one is filled.
        if (!dm.kbmTerritory->IsEmpty())
            dm.kbmTerritory->Delete();
        fillTerritory(dm, 1, int(state.range(0)));
        const qint64 before = dm.kbmResident->TotalRowCount();
        state.ResumeTiming();
        dm.ProcessDuplicates();
        // The count of rows removed is taken from the last iteration only.
        removed = before - dm.kbmResident->TotalRowCount();
    }
    state.counters["residents_removed"] = double(removed);
}
BENCHMARK(BM_ProcessDuplicates_OneStreet)->Arg(5000)->Arg(10000)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    // The application object must exist before any data module is created.
    QCoreApplication app(argc, argv);
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
