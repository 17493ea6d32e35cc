// Import and export at scale:
//   bench_transfer DIR [export]
// Import: a spreadsheet's CSV file of 100,000 addresses for 1,000 territories,
// read, checked and added (the preview's whole-file check included), into a
// database of those territories alone and into the generated
// 1,000,000-resident database of DIR; then the same file again, which adds
// nothing; the same addresses as an .xlsx workbook. Export: every resident of
// the generated database as CSV and as .xlsx, against loading it. Each time is
// the best of three runs.
#include "transfer/uExportContacts.h"
#include "transfer/uImportTerms.h"
#include "transfer/uSpreadsheetXlsx.h"
#include "database/uMainDM.h"
#include "tableengine/uRowReader.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QTemporaryDir>

#include <algorithm>
#include <ctime>
#include <cstdio>
#include <functional>
#include <limits>
#include <memory>

namespace {

// Rows in the generated address file: 100 per territory when there are 1,000 territories.
constexpr int kRows = 100000;

// Processor time of the whole process, from CLOCK_PROCESS_CPUTIME_ID, in milliseconds.
double cpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

// The best wall time of three runs; gCpu gets the processor time of that run,
// which a machine shared with other work leaves nearly as it is.
double gCpu = 0;

// prepare runs before each of the three runs and is not timed. gCpu changes only when a run beats
// the best so far, so afterwards it belongs to the fastest run. Read it right after the call,
// because the next bestOf3 overwrites it.
double bestOf3(const std::function<void()> &prepare, const std::function<void()> &work)
{
    double best = std::numeric_limits<double>::max();
    for (int run = 0; run < 3; ++run) {
        prepare();
        QElapsedTimer t;
        t.start();
        const double cpu = cpuMs();
        work();
        const double ms = double(t.nsecsElapsed()) / 1e6;
        if (ms < best) {
            best = ms;
            gCpu = cpuMs() - cpu;
        }
    }
    return best;
}

// 100 addresses per territory, in a semicolon-separated file with an address
// column, as a spreadsheet writes it.
QByteArray addressFile(const QList<QByteArray> &numbers)
{
    // The file opens with the three-byte UTF-8 mark, which writeWorkbook removes with mid(3). The
    // reserve assumes about 48 bytes a row.
    QByteArray file = "\xEF\xBB\xBF" "Territory;Street Address;City;State;Zip Code\r\n";
    file.reserve(kRows * 48);
    for (int i = 0; i < kRows; ++i) {
        // Territories are taken in turn, and the house number is 100 + i divided by the territory
        // count. With 1,000 territories, rows 0 to 999 get 100, rows 1,000 to 1,999 get 101, and
        // row 99,999 gets 199. The zip cycles through 89000 + i % 999.
        const QByteArray &number = numbers[i % numbers.size()];
        file += number + ';' + QByteArray::number(100 + i / numbers.size()) + " W Sahara Ave " + number
            + ";Las Vegas;NV;" + QByteArray::number(89000 + i % 999) + "\r\n";
    }
    return file;
}

// Copies only the files named *Table.csv. An existing copy is removed first, because QFile::copy
// does not replace a file.
void copyTables(const QString &from, const QString &to)
{
    const QDir data(from);
    for (const QString &name : data.entryList({QStringLiteral("*Table.csv")}, QDir::Files)) {
        QFile::remove(QDir(to).filePath(name));
        QFile::copy(data.filePath(name), QDir(to).filePath(name));
    }
}

// The Number field of every territory row, in the table's order.
QList<QByteArray> territoryNumbers(TdmMain &dm)
{
    QList<QByteArray> numbers;
    TRowReader reader(*dm.kbmTerritory);
    reader.ReadAll([&] {
        const std::string_view n = reader.Text(dm.fldTerritoryNumber->Index());
        numbers.append(QByteArray(n.data(), qsizetype(n.size())));
    });
    return numbers;
}

// The same file as a workbook: one sheet of text cells.
void writeWorkbook(const QByteArray &csv, const QString &fileName)
{
    // Drops the byte order mark and splits on LF. Each line keeps its CR until trimmed() removes
    // it. The header line's fields become the workbook's column names.
    QList<QByteArray> lines = csv.mid(3).split('\n');
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly))
        std::exit(1);
    TXlsxWriter writer(file, QStringLiteral("Addresses"), QString::fromLatin1(lines.takeFirst().trimmed()).split(u';'));
    for (const QByteArray &line : lines) {
        // The file ends with CRLF, so the last piece of the split is empty and is skipped here.
        if (line.trimmed().isEmpty())
            continue;
        for (const QByteArray &value : line.trimmed().split(';'))
            writer.AddAnsi(std::string_view(value.constData(), size_t(value.size())));
        writer.EndRow();
    }
    writer.Finish();
    if (!file.commit())
        std::exit(1);
}

// prepare builds a new data module on folder, keeps its settings file unwritten, loads the tables
// and applies fill. Every timed run that uses prepare therefore starts from the same data.
void importRuns(const char *what, const QString &folder, const std::function<void(TdmMain &)> &fill, bool create)
{
    std::unique_ptr<TdmMain> dm;
    QByteArray file;
    TImportSummary summary;
    auto prepare = [&] {
        dm = std::make_unique<TdmMain>(folder);
        dm->Settings().KeepFileUnwritten();
        dm->LoadTables();
        fill(*dm);
    };
    prepare();
    QList<QByteArray> numbers = territoryNumbers(*dm);
    // A folder with no territories gets numbers 1 to 1,000, so each row of the file names a
    // territory that does not yet exist.
    if (numbers.isEmpty())
        for (int t = 1; t <= 1000; ++t)
            numbers.append(QByteArray::number(t));
    // The CSV is written to the folder once, before the timed runs, and every run reads that same
    // file.
    file = addressFile(numbers);
    const QString fileName = QDir(folder).filePath(QStringLiteral("addresses.csv"));
    QFile out(fileName);
    if (!out.open(QIODevice::WriteOnly) || out.write(file) != file.size())
        std::exit(1);
    out.close();

    // With preview set, Plan checks the whole file first; its result is thrown away, so only its
    // time counts.
    auto run = [&](bool preview) {
        TImportTerms import(*dm);
        import.ReadFile(fileName);
        import.CreateTerritories = create;
        if (preview)
            (void)import.Plan();
        summary = import.Import();
    };
    const double first = bestOf3(prepare, [&] { run(false); });
    const double firstCpu = gCpu;
    // summary is overwritten by every run, so this keeps the summary of the last of the three
    // runs, not of the fastest one.
    const TImportSummary added = summary;
    const double withPreview = bestOf3(prepare, [&] { run(true); });
    const double withPreviewCpu = gCpu;
    // The empty prepare keeps the data module left by the last preview run, which already holds
    // these rows. All three runs therefore re-import a file that is already in the database.
    const double again = bestOf3([] {}, [&] { run(false); });
    std::printf("import %d rows into %s: %.0f ms, processor %.0f ms (%s)\n", kRows, what, first, firstCpu,
                qPrintable(added.Text()));
    std::printf("  with the preview's check of the whole file first: %.0f ms, processor %.0f ms\n", withPreview,
                withPreviewCpu);
    std::printf("  the same file again: %.0f ms, processor %.0f ms (%s)\n", again, gCpu, qPrintable(summary.Text()));
    const QString workbook = QDir(folder).filePath(QStringLiteral("addresses.xlsx"));
    writeWorkbook(file, workbook);
    // The workbook runs start from a new data module again through prepare.
    const double xlsx = bestOf3(prepare, [&] {
        TImportTerms import(*dm);
        import.ReadFile(workbook);
        import.CreateTerritories = create;
        summary = import.Import();
    });
    std::printf("  the same rows as .xlsx (%.1f MB): %.0f ms, processor %.0f ms (%s)\n",
                double(QFileInfo(workbook).size()) / 1e6, xlsx, gCpu, qPrintable(summary.Text()));
    QFile::remove(workbook);
    QFile::remove(fileName);
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: bench_transfer DIR\n");
        return 2;
    }
    const QString data = QString::fromLocal8Bit(argv[1]);
    // alone starts empty. big gets a copy of DIR's table files, so no run works on DIR itself.
    QTemporaryDir alone, big;
    copyTables(data, big.path());

    // The import runs are skipped only when the second argument is exactly "export".
    if (argc < 3 || QByteArray(argv[2]) != "export") {
        // First with no territories and CreateTerritories on. Then fill appends territories
        // numbered 1 to 1,000 in memory, and the rows go into those existing territories.
        importRuns("1,000 new territories, created", alone.path(), [](TdmMain &) {}, true);
        importRuns("1,000 territories alone", alone.path(), [](TdmMain &dm) {
            for (int t = 1; t <= 1000; ++t) {
                dm.kbmTerritory->Append();
                dm.fldTerritoryNumber->SetAsString(QByteArray::number(t));
                dm.kbmTerritory->Post();
            }
        }, false);
        importRuns("the 1,000,000-resident database", big.path(), [](TdmMain &) {}, false);
    }

    std::unique_ptr<TdmMain> dm;
    // Each load run first drops the previous module, so every load starts from nothing. The module
    // from the last run stays for the exports.
    const double load = bestOf3([&] { dm.reset(); }, [&] {
        dm = std::make_unique<TdmMain>(big.path());
        dm->Settings().KeepFileUnwritten();
        dm->LoadTables();
    });
    const double loadCpu = gCpu;
    const QString exported = QDir(big.path()).filePath(QStringLiteral("contacts.csv"));
    qsizetype residents = 0;
    // The export times are printed as multiples of the load's wall time and processor time.
    const double exportAll = bestOf3([] {}, [&] { residents = TExportContacts(*dm).WriteFile(exported); });
    std::printf("\nload the 1,000,000-resident database: %.0f ms, processor %.0f ms\n", load, loadCpu);
    std::printf("export all %lld residents: %.0f ms (%.2f x the load), processor %.0f ms (%.2f x), %.0f MB\n",
                static_cast<long long>(residents), exportAll, exportAll / load, gCpu, gCpu / loadCpu,
                double(QFileInfo(exported).size()) / 1e6);
    const QString workbook = QDir(big.path()).filePath(QStringLiteral("contacts.xlsx"));
    const double exportXlsx = bestOf3([] {}, [&] {
        residents = TExportContacts(*dm).WriteFile(workbook, std::nullopt, TExportFormat::Xlsx);
    });
    std::printf("export all %lld residents as .xlsx: %.0f ms (%.2f x the load), processor %.0f ms (%.2f x), %.0f MB\n",
                static_cast<long long>(residents), exportXlsx, exportXlsx / load, gCpu, gCpu / loadCpu,
                double(QFileInfo(workbook).size()) / 1e6);
    return 0;
}
