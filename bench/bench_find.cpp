// Finding a text in the generated database of 1,000,000 residents:
//   bench_find DIR [benchmark flags]
// The table files of DIR are copied to a folder of their own and loaded once.
// First the search alone (TFind::Run, loading left out) for a phone number
// typed as digits and as it is punctuated, a last name, one letter, a text
// found nowhere, and a text typed on from the one before; then, in the main
// window (offscreen), the time of each keystroke in the find bar with the
// list filled and drawn, and of Enter going to the match.
#include "database/uFind.h"
#include "database/uFolderLock.h"
#include "database/uMainDM.h"
#include "shell/uFindForm.h"
#include "shell/uMainForm.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QTemporaryDir>
#include <QTest>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <limits>
#include <map>
#include <memory>
#include <string>

namespace {

std::unique_ptr<TdmMain> gDM;
std::map<std::string, std::vector<double>> gTimes; // milliseconds by benchmark name
std::map<std::string, qsizetype> gCounts;

double msSince(const QElapsedTimer &t)
{
    return double(t.nsecsElapsed()) / 1e6;
}

// A phone number of a resident in the middle of the database: digits, and as
// it is usually written, "(702) 826-2399".
QByteArray gPhone, gPhoneDigits, gPhoneWritten;

void findPhone()
{
    TdmMain &dm = *gDM;
    dm.kbmTerritory->SetCurrentRow(dm.kbmTerritory->RecordCount() / 2);
    dm.kbmStreet->SetCurrentRow(dm.kbmStreet->RecordCount() / 2);
    dm.kbmResident->SetCurrentRow(dm.kbmResident->RecordCount() / 2);
    gPhone = dm.fldResidentPhone->AsString();
    for (char c : gPhone)
        if (c >= '0' && c <= '9')
            gPhoneDigits += c;
    gPhoneWritten = "(" + gPhoneDigits.left(3) + ") " + gPhoneDigits.mid(3, 3) + "-" + gPhoneDigits.mid(6);
}

// Times one search as the iteration's time, and keeps its time and count for the summary.
void timedRun(benchmark::State &state, const std::string &name, TFind &find, const QByteArray &text)
{
    QElapsedTimer t;
    t.start();
    find.Run(text);
    const double ms = msSince(t);
    state.SetIterationTime(ms / 1e3);
    gTimes[name].push_back(ms);
    gCounts[name] = find.Count();
}

void BM_Find(benchmark::State &state, const std::string &name, const QByteArray &text, bool oneThread)
{
    for (auto _ : state) {
        TFind find(*gDM);
        if (oneThread)
            find.TwoThreadRows = std::numeric_limits<qsizetype>::max();
        timedRun(state, name, find, text);
    }
}

// The last keystroke of a text typed one letter after the other.
void BM_TypeOn(benchmark::State &state, const std::string &name, const QByteArray &text)
{
    for (auto _ : state) {
        TFind find(*gDM);
        for (qsizetype n = 1; n < text.size(); ++n)
            find.Run(text.left(n));
        timedRun(state, name, find, text);
    }
}

// The lines the window lists: the first 1,000 matches with their texts.
void BM_ListLines(benchmark::State &state)
{
    TFind find(*gDM);
    find.Run("e");
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        std::vector<TFindMatch> lines;
        for (qsizetype i = 0; i < std::min<qsizetype>(find.Count(), TfrmFind::kMaxLines); ++i)
            lines.push_back(find.Match(i));
        benchmark::DoNotOptimize(lines.data());
        const double ms = msSince(t);
        state.SetIterationTime(ms / 1e3);
        gTimes["1,000 list lines"].push_back(ms);
    }
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// Keystrokes in the find bar of the main window: each one until the list is
// filled and the window drawn again.
void windowKeystrokes()
{
    TFolderLock lock(gDM->AppFolder());
    TfrmMain frm(*gDM, lock);
    frm.CheckUpdatesAtShow = false;
    frm.show();
    if (!QTest::qWaitForWindowExposed(&frm))
        return;
    frm.actFind->trigger();
    TfrmFind *bar = frm.frmFind;
    auto settle = [&] {
        // the search runs on a zero timer once the typed keys are in
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        frm.repaint();
        bar->repaint();
    };
    // The search runs in slices between the keys: a key waits at most for
    // the slice under way. Keys come 100 ms apart, as typed.
    auto untilListed = [&] {
        while (bar->Searching())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        settle();
    };
    std::printf("\nfind bar of the main window, %lld residents: ms until each typed key is shown, keys 100 ms apart;\n"
                "then ms from the last key until the matches are listed and drawn\n",
                qlonglong(gDM->kbmResident->TotalRowCount()));
    for (const QByteArray &text : {gPhoneDigits, QByteArray("Hernandez")}) {
        bar->edtFind->clear();
        untilListed();
        std::printf("  typing %s:", text.constData());
        double worst = 0;
        QElapsedTimer sinceLast;
        for (char c : text) {
            QElapsedTimer t;
            t.start();
            QTest::keyClick(bar->edtFind, c);
            QCoreApplication::processEvents(); // the key, and at most one slice of the search
            bar->edtFind->repaint();
            const double ms = msSince(t);
            worst = std::max(worst, ms);
            std::printf(" %.0f", ms);
            sinceLast.start();
            if (c != text.back())
                while (sinceLast.elapsed() < 100)
                    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        }
        untilListed();
        std::printf("  (worst %.0f; listed %.0f ms after the last key; %s)\n", worst, msSince(sinceLast),
                    qPrintable(bar->lblFindCount->text()));
    }
    bar->edtFind->setText(QString::fromLatin1(gPhoneWritten));
    settle();
    QElapsedTimer t;
    t.start();
    QTest::keyClick(bar->edtFind, Qt::Key_Return);
    settle();
    std::printf("  Enter on \"%s\": %.0f ms to territory %s, resident %s %s (%s)\n", gPhoneWritten.constData(), msSince(t),
                gDM->fldTerritoryNumber->AsString().constData(), gDM->fldResidentFirstName->AsString().constData(),
                gDM->fldResidentLastName->AsString().constData(), gDM->fldResidentPhone->AsString().constData());
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: bench_find DIR [benchmark flags]\n");
        return 2;
    }
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    QTemporaryDir work;
    const QDir data(QString::fromLocal8Bit(argv[1]));
    for (const QString &name : data.entryList({QStringLiteral("*Table.csv")}, QDir::Files))
        QFile::copy(data.filePath(name), work.filePath(name));
    gDM = std::make_unique<TdmMain>(work.path());
    gDM->Settings().KeepFileUnwritten();
    QElapsedTimer load;
    load.start();
    gDM->LoadTables();
    std::printf("loaded %lld residents in %.0f ms\n", qlonglong(gDM->kbmResident->TotalRowCount()), msSince(load));
    findPhone();

    const std::pair<std::string, QByteArray> texts[] = {
        {"phone digits", gPhoneDigits}, {"phone as written", gPhoneWritten}, {"Hernandez", "Hernandez"},
        {"one letter", "e"},            {"found nowhere", "Zebra"}};
    for (const auto &[name, text] : texts) {
        benchmark::RegisterBenchmark(("Find/" + name).c_str(), BM_Find, name, text, false)
            ->Iterations(9)->UseManualTime()->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("FindOneThread/" + name).c_str(), BM_Find, name + ", one thread", text, true)
            ->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);
    }
    benchmark::RegisterBenchmark("TypeOn/phone digits", BM_TypeOn, std::string("phone digits, last key"), gPhoneDigits)
        ->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("TypeOn/Hernandez", BM_TypeOn, std::string("Hernandez, last key"), QByteArray("Hernandez"))
        ->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("ListLines", BM_ListLines)->Iterations(9)->UseManualTime()->Unit(benchmark::kMillisecond);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    std::printf("\nmedians, milliseconds (goal: a search <= 100 ms beyond loading)\n");
    std::printf("  %-24s %7s %11s\n", "", "search", "one thread");
    for (const auto &[name, text] : texts)
        std::printf("  %-24s %7.1f %11.1f   %lld matches (\"%s\")\n", name.c_str(), median(gTimes[name]),
                    median(gTimes[name + ", one thread"]), qlonglong(gCounts[name]), text.constData());
    for (const char *name : {"phone digits, last key", "Hernandez, last key"})
        std::printf("  %-24s %7.1f   %lld matches\n", name, median(gTimes[name]), qlonglong(gCounts[name]));
    std::printf("  %-24s %7.1f\n", "1,000 list lines", median(gTimes["1,000 list lines"]));

    windowKeystrokes();
    return 0;
}
