// One load of a folder's table files, and the floor beneath it:
//   bench_load DIR [threads]
// First reads the six files' bytes as a load reads them (1 MB at a time, no
// parsing), then loads the tables with LoadTables; prints
//   read_seconds=...  load_seconds=...  residents=...
// threads: 1 reads each file line by line on one thread; 0 (default) as the
// program does.
#include "tableengine/uCSVStreamFormat.h"
#include "database/uMainDM.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>

#include <cstdio>
#include <cstdlib>
#include <vector>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: bench_load DIR [threads]\n");
        return 2;
    }
    const QString dir = QDir(QString::fromLocal8Bit(argv[1])).absolutePath();
    const int threads = argc > 2 ? std::atoi(argv[2]) : 0;

    QElapsedTimer timer;
    timer.start();
    std::vector<char> block(size_t(1) << 20);
    qint64 bytes = 0;
    for (const QFileInfo &fi : QDir(dir).entryInfoList({"*Table.csv"}, QDir::Files)) {
        QFile file(fi.filePath());
        if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
            return 1;
        for (qint64 got; (got = file.read(block.data(), qint64(block.size()))) > 0;)
            bytes += got;
    }
    const double read = double(timer.nsecsElapsed()) / 1e9;

    TdmMain dm(dir);
    dm.Settings().KeepFileUnwritten();
    TLoadOptions options;
    options.RenameOldFiles = false;
    options.Threads = threads;
    timer.restart();
    dm.LoadTables(options);
    const double load = double(timer.nsecsElapsed()) / 1e9;
    std::printf("read_seconds=%.4f\nload_seconds=%.4f\nbytes=%lld\nresidents=%lld\n", read, load, qlonglong(bytes),
                qlonglong(dm.kbmResident->TotalRowCount()));
    return 0;
}
