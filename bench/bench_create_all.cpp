// "Create All Territories" against loading the same database:
//   bench_create_all DATA_DIR
// Copies the table files into a temporary folder, loads them (timed), writes
// every territory's report there (timed), and prints the ratio.
#include "database/uMainDM.h"
#include "reports/uTerritoryReport.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLocale>
#include <QTemporaryDir>

#include <cstdio>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: bench_create_all DATA_DIR\n");
        return 2;
    }
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    const QDir data(QDir(QString::fromLocal8Bit(argv[1])).absolutePath());
    QTemporaryDir work;
    // Only the *Table.csv files are copied, into a fresh folder, so nothing in the given folder is
    // written to.
    for (const QString &name : data.entryList({QStringLiteral("*Table.csv")}, QDir::Files))
        QFile::copy(data.filePath(name), work.filePath(name));
    TdmMain dm(work.path());
    dm.Settings().KeepFileUnwritten();
    QElapsedTimer t;
    t.start();
    // DataModuleCreate is what the load figure measures.
    dm.DataModuleCreate();
    const double load = double(t.nsecsElapsed()) / 1e6;
    t.restart();
    // The reports go into dm.ReportsFolder(), whose files are summed below.
    TTerritoryReport(dm).CreateAllReports();
    const double reports = double(t.nsecsElapsed()) / 1e6;
    qint64 bytes = 0;
    const QDir out(dm.ReportsFolder());
    // Only files directly in the reports folder are counted.
    for (const QFileInfo &f : out.entryInfoList(QDir::Files))
        bytes += f.size();
    // MB/s is megabytes over report seconds, e.g. 300 MB in 2,000 ms gives 150 MB/s; the ratio is
    // report time over load time, e.g. 6,000 ms against 2,000 ms gives 3.00.
    std::printf("LoadTables: %.0f ms; CreateAllReports: %.0f ms for %lld territories, %.0f MB of HTML (%.0f MB/s); "
                "ratio %.2f (aim: 3 or less)\n",
                load, reports, qlonglong(dm.kbmTerritory->RecordCount()), double(bytes) / 1e6,
                double(bytes) / 1e6 / (reports / 1000), reports / load);
    return 0;
}
