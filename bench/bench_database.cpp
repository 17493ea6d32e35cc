// Loads, saves and browses a generated database (see gen_database):
//   bench_database DIR [runs]
// DIR is loaded and saved over in place: pass a copy of the generated data.
// Prints LoadTables and SaveTables times, the peak memory after the first
// load, and the time of 10,000 moves of the current territory and street.
#include "database/uMainDM.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLocale>
#include <QRandomGenerator>

#include <algorithm>
#include <cstdio>

namespace {

long statusKb(const char *key)
{
    QFile f("/proc/self/status");
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith(key))
            return line.mid(int(qstrlen(key))).trimmed().split(' ').first().toLong();
    return -1;
}

double seconds(const std::function<void()> &work)
{
    QElapsedTimer t;
    t.start();
    work();
    return double(t.nsecsElapsed()) / 1e9;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: bench_database DIR [runs]\n");
        return 2;
    }
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    const QString dir = QDir(QString::fromLocal8Bit(argv[1])).absolutePath();
    const int runs = argc > 2 ? std::max(1, atoi(argv[2])) : 3;
    qint64 fileBytes = 0;
    for (const QFileInfo &fi : QDir(dir).entryInfoList({"*Table.csv"}, QDir::Files))
        fileBytes += fi.size();

    const long baseKb = statusKb("VmRSS:");
    TdmMain dm(dir);
    std::vector<double> loads, saves;
    loads.push_back(seconds([&] { dm.LoadTables(); }));
    const long peakKb = statusKb("VmHWM:");
    for (int i = 1; i < runs; ++i)
        loads.push_back(seconds([&] { dm.LoadTables(); }));
    for (int i = 0; i < runs; ++i)
        saves.push_back(seconds([&] { dm.SaveTables(); }));

    // Moves of the current territory and street, as a user clicking through the grids.
    QRandomGenerator rng(7);
    const int territories = dm.kbmTerritory->RecordCount();
    long shown = 0;
    const double moves = seconds([&] {
        for (int i = 0; i < 10000; ++i) {
            dm.kbmTerritory->SetCurrentRow(int(rng.bounded(territories)));
            if (dm.kbmStreet->RecordCount() > 0)
                dm.kbmStreet->SetCurrentRow(int(rng.bounded(dm.kbmStreet->RecordCount())));
            shown += dm.kbmResident->RecordCount();
        }
    });

    std::printf("database: %lld residents, six files %.1f MB\n", qlonglong(dm.kbmResident->TotalRowCount()),
                double(fileBytes) / 1e6);
    std::printf("LoadTables: median %.3f s, best %.3f s (%d runs), the first in this process %.3f s\n", median(loads),
                *std::min_element(loads.begin(), loads.end()), runs, loads.front());
    std::printf("SaveTables: median %.3f s, best %.3f s, %.0f MB/s\n", median(saves),
                *std::min_element(saves.begin(), saves.end()), double(fileBytes) / 1e6 / median(saves));
    std::printf("peak memory after first load: %.1f MB (process before load %.1f MB), %.2f x the files\n",
                double(peakKb) / 1024, double(baseKb) / 1024, double(peakKb) * 1024 / double(fileBytes));
    std::printf("10,000 territory+street moves: %.1f ms (%.2f us each, %.0f residents shown on average)\n",
                moves * 1e3, moves * 1e6 / 10000, double(shown) / 10000);
    std::printf("load_seconds=%.3f\n", median(loads));
    return 0;
}
