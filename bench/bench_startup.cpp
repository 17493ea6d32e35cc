// Start-up and browsing of the main window on a database folder:
//   bench_startup DIR
// Measures the time from entering main() to the main window shown and painted
// (data module creation and loading included), and the time to select another
// territory in the territory grid until the detail grids have repainted.
#include "database/uFolderLock.h"
#include "database/uMainDM.h"
#include "shell/uDBGrid.h"
#include "shell/uDataSource.h"
#include "shell/uMainForm.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLocale>
#include <QRandomGenerator>
#include <QTest>

#include <cstdio>

int main(int argc, char *argv[])
{
    QElapsedTimer clock;
    clock.start();
    if (argc < 2) {
        std::fprintf(stderr, "usage: bench_startup DIR\n");
        return 2;
    }
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Vorrel"));
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));

    TFolderLock lock(QString::fromLocal8Bit(argv[1]));
    TdmMain dm(QString::fromLocal8Bit(argv[1]));
    lock.Hold(TFolderLock::TWhenHeldElsewhere::TakeWhenFree); // as the program does, before loading
    dm.DataModuleCreate();
    const double loaded = double(clock.nsecsElapsed()) / 1e6;
    TfrmMain frm(dm, lock);
    frm.CheckUpdatesAtShow = false; // the network is not what is measured
    frm.show();
    if (!QTest::qWaitForWindowExposed(&frm))
        return 1;
    frm.repaint();
    const double shown = double(clock.nsecsElapsed()) / 1e6;

    frm.PageControl->setCurrentWidget(frm.tabContacts);
    QRandomGenerator rng(11);
    const int territories = dm.kbmTerritory->RecordCount();
    const int switches = 200;
    QElapsedTimer t;
    t.start();
    for (int i = 0; i < switches; ++i) {
        frm.dbgTerritory->setCurrentIndex(frm.dsTerritory->index(int(rng.bounded(territories)), 0));
        frm.repaint(); // the grids redraw the new territory's rows
    }
    const double perSwitch = double(t.nsecsElapsed()) / 1e6 / switches;

    std::printf("start to data loaded: %.0f ms\n", loaded);
    std::printf("start to main window shown: %.0f ms\n", shown);
    std::printf("territory switch with repaint: %.2f ms (mean of %d, %lld residents in the database)\n", perSwitch,
                switches, qlonglong(dm.kbmResident->TotalRowCount()));
    return 0;
}
