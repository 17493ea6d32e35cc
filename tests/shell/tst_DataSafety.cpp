// One writer per data folder, no silent overwrite of a table file changed on
// disk, no typed or pasted letter stored as "?".
#include "../cli/CliTestHelpers.h"
#include "../database/LockTestHelpers.h"
#include "../database/TestHelpers.h"
#include "../search/TestHTTPServer.h"
#include "ShellTestHelpers.h"
#include "TestMain.h"
#include "database/uFolderLock.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QLockFile>
#include <QMap>
#include <QMessageBox>
#include <QPointer>
#include <QProcess>
#include <QSysInfo>
#include <QTimer>

#include <csignal>

namespace {

// One territory with a search term, a street and two residents, saved.
void fillAndSave(TApp &app)
{
    TdmMain &dm = *app.dm;
    dm.kbmTerritory->Append();
    dm.fldTerritoryNumber->SetAsString("1");
    dm.fldTerritoryLocality->SetAsString("L");
    dm.kbmTerritory->Post();
    dm.kbmSearchData->Append();
    dm.fldSearchDataStreetName->SetAsString("Elm St");
    dm.kbmSearchData->Post();
    dm.kbmStreet->Append();
    dm.fldStreetName->SetAsString("Elm St");
    dm.kbmStreet->Post();
    for (const char *name : {"Baker", "Carter"}) {
        dm.kbmResident->Append();
        dm.fldResidentLastName->SetAsString(name);
        dm.kbmResident->Post();
    }
    app.frm->actSave->trigger();
    QVERIFY(!dm.Modified);
}

QString nativeFolder(const TApp &app)
{
    return QDir::toNativeSeparators(QDir(app.dir.path()).absolutePath());
}

// How a refusal says to go on: the lock file and when it is taken over.
QString lockAdvice(const TApp &app)
{
    return "Lock file: " + QDir::toNativeSeparators(app.path("Vorrel.lock"))
        + " (given up when its program ends; taken over when it has stood unchanged for 2 minutes while Vorrel watched it, "
          "whatever the computers' clocks say)";
}

// A lock file of process pid on a computer (another one unless host is
// empty), last refreshed ageSecs ago.
void writeForeignLock(const QString &folder, qint64 pid, const QByteArray &program, const QByteArray &host, int ageSecs)
{
    const QString name = QDir(folder).filePath(QString::fromLatin1(SFolderLockFileName));
    const QByteArray ids = host.isEmpty() ? QSysInfo::machineUniqueId() + "\n" + QSysInfo::bootUniqueId()
                                          : host + "-machine-id\n" + host + "-boot-id";
    WriteFileText(name, QByteArray::number(pid) + "\n" + program + "\n"
                            + (host.isEmpty() ? QSysInfo::machineHostName().toUtf8() : host) + "\n" + ids + "\n");
    QFile file(name);
    QVERIFY(file.open(QIODevice::ReadWrite));
    QVERIFY(file.setFileTime(QDateTime::currentDateTime().addSecs(-ageSecs), QFileDevice::FileModificationTime));
}

// A lock file as a process that has ended left it behind.
void writeStaleLock(const QString &folder)
{
    QProcess ended;
    ended.start(QStringLiteral("sleep"), {QStringLiteral("0")});
    QVERIFY(ended.waitForStarted());
    const qint64 pid = ended.processId();
    QVERIFY(ended.waitForFinished());
    const QString name = QDir(folder).filePath(QString::fromLatin1(SFolderLockFileName));
    QByteArray contents;
    {
        QLockFile lock(name);
        QVERIFY(lock.tryLock(0));
        QFile file(name);
        QVERIFY(file.open(QIODevice::ReadOnly));
        contents = file.readAll();
    }
    contents = QByteArray::number(pid) + contents.mid(contents.indexOf('\n'));
    WriteFileText(name, contents);
}

// Types text as a keyboard would, one character (or surrogate pair) a key.
void typeInto(QWidget *target, const QString &text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        const qsizetype n = text[i].isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
        QTest::sendKeyEvent(QTest::Click, target, Qt::Key_unknown, text.mid(i, n), Qt::NoModifier);
        i += n - 1;
    }
}

} // namespace

class FolderLockTest : public QObject
{
    Q_OBJECT

private slots:
    // With the window open on a folder, each vorrel-cli command that would
    // write stops and changes no byte; check and report read it and say so.
    // A stale lock is taken over; another folder is not affected.
    void cliCommands_onAFolderOpenInTheWindow_data()
    {
        QTest::addColumn<QString>("holder"); // "window", "stale", "window elsewhere"
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<bool>("withTemplate");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("err"); // %1: the folder and holder; "refused", "read" or empty
        const QStringList refusing[] = {{"resave"}, {"dedupe", "--all"}, {"dedupe", "1"}, {"query", "--all"}, {"query", "1"}};
        for (const QStringList &args : refusing)
            QTest::newRow(qPrintable("window holds it: " + args.join(' '))) << "window" << args << true << 1 << "refused";
        // the report takes the built-in template and writes no template file
        QTest::newRow("window holds it: report without template") << "window" << QStringList{"report", "--all"} << false << 0 << "read";
        QTest::newRow("window holds it: check") << "window" << QStringList{"check"} << true << 0 << "read";
        QTest::newRow("window holds it: report") << "window" << QStringList{"report", "--all"} << true << 0 << "read";
        QTest::newRow("window holds it: find") << "window" << QStringList{"find", "carter"} << true << 0 << "read";
        QTest::newRow("stale lock: resave") << "stale" << QStringList{"resave"} << true << 0 << "";
        QTest::newRow("stale lock: report without template") << "stale" << QStringList{"report", "1"} << false << 0 << "";
        QTest::newRow("window elsewhere: resave") << "window elsewhere" << QStringList{"resave"} << true << 0 << "";
        QTest::newRow("window elsewhere: dedupe") << "window elsewhere" << QStringList{"dedupe", "--all"} << true << 0 << "";
    }
    void cliCommands_onAFolderOpenInTheWindow()
    {
        QFETCH(QString, holder);
        QFETCH(QStringList, args);
        QFETCH(bool, withTemplate);
        QFETCH(int, exitCode);
        QFETCH(QString, err);
        TApp app;
        fillAndSave(app);
        if (!withTemplate)
            QVERIFY(QFile::remove(app.path("Report_Template.html")));
        TApp elsewhere;
        if (holder == "stale") {
            app.Stop();
            writeStaleLock(app.dir.path());
        } else if (holder == "window elsewhere") {
            app.Stop();
        }
        QCOMPARE(app.frm != nullptr, holder == "window");

        const auto before = snapshot(app.dir.path(), err != "read" || args[0] != "report");
        const TRun r = cli(QStringList{"--dir", app.dir.path()} + args);
        QCOMPARE(r.ExitCode, exitCode);
        const QString held = QStringLiteral("vorrel-cli: %1 is open in Vorrel (process %2)")
                                 .arg(nativeFolder(app))
                                 .arg(QCoreApplication::applicationPid());
        if (err == "refused") {
            QCOMPARE(r.Err, held + "; close it first\n" + lockAdvice(app) + "\n");
            QCOMPARE(r.Out, QString());
            QCOMPARE(snapshot(app.dir.path()), before);
        } else if (err == "read") {
            QCOMPARE(r.Err, held + "; read the table files as last saved\n");
            QVERIFY(!r.Out.isEmpty());
            QCOMPARE(snapshot(app.dir.path(), args[0] != "report"), before);
        } else {
            QCOMPARE(r.Err, QString());
            QVERIFY(!QFile::exists(app.path(QString::fromLatin1(SFolderLockFileName)))); // released
        }
        if (holder == "window")
            QVERIFY(app.frm->HoldsFolderLock());
    }

    void window_takesOverAStaleLock()
    {
        TApp app;
        app.Stop();
        writeStaleLock(app.dir.path());
        app.Start();
        QVERIFY(app.frm->HoldsFolderLock());
        QVERIFY(TMessageBox::Shown().isEmpty());
        QCOMPARE(cli({"--dir", app.dir.path(), "resave"}).ExitCode, 1);
        app.Stop();
        QVERIFY(!QFile::exists(app.path(QString::fromLatin1(SFolderLockFileName))));
    }

    // A lock left behind or held elsewhere: one whose process has ended here
    // is taken over; one that its holder refreshes is not, here or on another
    // computer, whatever that computer's clock says: the window opens
    // read-only, and its save and vorrel-cli name the holder and the lock
    // file. When a live holder ends, the window takes the lock.
    void leftOrForeignLocks_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("clockOffset"); // the holder's clock, seconds from this one's
        QTest::addColumn<bool>("taken");
        QTest::newRow("a dead process here") << "dead" << 0 << true;
        QTest::newRow("another computer, clock 3 minutes behind") << "elsewhere" << -180 << false;
        QTest::newRow("another computer, clock 150 s ahead") << "elsewhere" << 150 << false;
        QTest::newRow("another computer, same clock") << "elsewhere" << 0 << false;
        QTest::newRow("a live holder here") << "live" << 0 << false;
    }
    void leftOrForeignLocks()
    {
        QFETCH(QString, kind);
        QFETCH(int, clockOffset);
        QFETCH(bool, taken);
        TApp app;
        fillAndSave(app);
        app.Stop();
        QProcess holder; // a running program whose process ID the lock names
        if (kind == "dead") {
            writeStaleLock(app.dir.path());
        } else if (kind == "elsewhere") {
            writeForeignLock(app.dir.path(), 4242, "vorrel", "otherhost", -clockOffset);
        } else {
            holder.start(QStringLiteral("sleep"), {QStringLiteral("60")});
            QVERIFY(holder.waitForStarted());
            writeForeignLock(app.dir.path(), holder.processId(), "sleep", {}, 0);
        }
        std::unique_ptr<TLockRefresher> refresher;
        if (kind != "dead")
            refresher = std::make_unique<TLockRefresher>(app.path("Vorrel.lock"), std::chrono::seconds(clockOffset));
        const QByteArray lockBefore = ReadFileText(app.path("Vorrel.lock"));
        app.Start();
        QCOMPARE(app.frm->HoldsFolderLock(), taken);
        QTRY_COMPARE(app.frm->windowTitle().contains(" [Read-only]"), !taken);
        app.dm->kbmTerritory->Edit();
        app.dm->fldTerritoryNotes->SetAsString("typed");
        app.dm->kbmTerritory->Post();
        const QByteArray territories = ReadFileText(app.path("TerritoryTable.csv"));
        app.frm->actSave->trigger();
        if (taken) {
            QVERIFY(TMessageBox::Shown().isEmpty());
            QVERIFY(!app.dm->Modified);
            QCOMPARE(cli({"--dir", app.dir.path(), "resave"}).ExitCode, 1);
            app.Stop();
            QVERIFY(!QFile::exists(app.path("Vorrel.lock")));
            return;
        }
        const QString who = kind == "elsewhere" ? QStringLiteral("Vorrel on otherhost (process 4242)")
                                            : QStringLiteral("another Vorrel window (process %1)").arg(holder.processId());
        QCOMPARE(TMessageBox::Shown().value(0),
                 QStringLiteral("Vorrel: %1 is open in %2; nothing was saved.\r\n%3\r\n%4")
                     .arg(nativeFolder(app), who,
                          kind == "elsewhere" ? "Close Vorrel there, then save again here." : "Close that window, then save again here.",
                          lockAdvice(app)));
        QVERIFY(app.dm->Modified);
        QCOMPARE(ReadFileText(app.path("TerritoryTable.csv")), territories);
        const TRun r = cli({"--dir", app.dir.path(), "resave"});
        QCOMPARE(r.ExitCode, 1);
        QVERIFY2(r.Err.endsWith(lockAdvice(app) + "\n"), qPrintable(r.Err));
        if (kind == "elsewhere") {
            QVERIFY2(r.Err.startsWith(QStringLiteral("vorrel-cli: %1 is open in Vorrel on otherhost (process 4242); close it there first\n")
                                          .arg(nativeFolder(app))),
                     qPrintable(r.Err));
            app.Stop();
            refresher.reset();
            QCOMPARE(ReadFileText(app.path("Vorrel.lock")), lockBefore); // the other computer's lock stays
            return;
        }
        refresher.reset();
        holder.kill();
        QVERIFY(holder.waitForFinished());
        QTRY_VERIFY_WITH_TIMEOUT(app.frm->HoldsFolderLock(), 5000);
        QTRY_VERIFY(!app.frm->windowTitle().contains(" [Read-only]"));
        app.frm->actSave->trigger();
        QVERIFY(!app.dm->Modified);
        QVERIFY(ReadFileText(app.path("TerritoryTable.csv")).contains("typed"));
    }

    // The holder refreshes its lock file's time while it runs; a lock taken
    // over meanwhile (this process did not refresh it for two minutes) is
    // given up, and the new holder's file is left alone.
    void window_refreshesItsLockAndGivesUpOneTakenOver()
    {
        TApp app;
        QVERIFY(app.frm->HoldsFolderLock());
        {
            QFile file(app.path("Vorrel.lock"));
            QVERIFY(file.open(QIODevice::ReadWrite));
            QVERIFY(file.setFileTime(QDateTime::currentDateTime().addSecs(-100), QFileDevice::FileModificationTime));
        }
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(app.path("Vorrel.lock")).lastModified() > QDateTime::currentDateTime().addSecs(-60), 5000);

        writeForeignLock(app.dir.path(), 4242, "vorrel", "otherhost", 0);
        const QByteArray foreign = ReadFileText(app.path("Vorrel.lock"));
        QTRY_VERIFY_WITH_TIMEOUT(!app.frm->HoldsFolderLock(), 5000);
        QTRY_VERIFY(app.frm->windowTitle().contains(" [Read-only]"));
        app.Stop();
        QCOMPARE(ReadFileText(app.path("Vorrel.lock")), foreign);
    }

    // A second window on the folder opens as the first one does, without a
    // word, but read-only: its saves are refused while the first holds the
    // lock. It takes the lock when the first one closes, and its save then
    // names who changed the files.
    void secondWindow_isReadOnlyUntilTheFirstCloses()
    {
        TApp app;
        fillAndSave(app);
        TFolderLock lock2(app.dir.path());
        TdmMain dm2(app.dir.path());
        lock2.Hold(TFolderLock::TWhenHeldElsewhere::TakeWhenFree);
        dm2.DataModuleCreate();
        TfrmMain second(dm2, lock2);
        second.CheckUpdatesAtShow = false;
        second.show();
        QVERIFY(QTest::qWaitForWindowExposed(&second));
        QVERIFY(TMessageBox::Shown().isEmpty());
        QVERIFY(app.frm->HoldsFolderLock());
        QVERIFY(!second.HoldsFolderLock());
        QTRY_VERIFY(second.windowTitle().endsWith(" [Read-only]"));
        QVERIFY(!app.frm->windowTitle().contains(" [Read-only]"));

        // the second window's save is refused and writes nothing
        dm2.kbmTerritory->Append();
        dm2.fldTerritoryNumber->SetAsString("2");
        dm2.kbmTerritory->Post();
        const auto before = snapshot(app.dir.path());
        second.actSave->trigger();
        QCOMPARE(TMessageBox::Shown().value(0),
                 QStringLiteral("Vorrel: %1 is open in another Vorrel window (process %2); nothing was saved.\r\n"
                                "Close that window, then save again here.\r\n")
                         .arg(nativeFolder(app))
                         .arg(QCoreApplication::applicationPid())
                     + lockAdvice(app));
        QVERIFY(dm2.Modified);
        QCOMPARE(snapshot(app.dir.path()), before);

        // the first window saves without a question: nobody else wrote
        app.dm->kbmTerritory->Append();
        app.dm->fldTerritoryNumber->SetAsString("3");
        app.dm->kbmTerritory->Post();
        app.frm->actSave->trigger();
        QCOMPARE(TMessageBox::Shown().size(), 1);
        QVERIFY(!app.dm->Modified);
        QVERIFY(app.frm->close());
        app.Stop();
        QTRY_VERIFY_WITH_TIMEOUT(second.HoldsFolderLock(), 5000);
        QTRY_VERIFY(!second.windowTitle().contains(" [Read-only]"));

        // now the second window saves, after a question that names who wrote
        TMessageBox::QueueAnswer(QMessageBox::Yes);
        second.actSave->trigger();
        QCOMPARE(TMessageBox::Shown().value(1),
                 QStringLiteral("Vorrel Warning: TerritoryTable.csv was changed by another Vorrel window (process %1) since it "
                                "was loaded. Overwrite it with the data shown here?")
                     .arg(QCoreApplication::applicationPid()));
        QVERIFY(!dm2.Modified);
        QVERIFY(ReadFileText(app.path("TerritoryTable.csv")).contains("\"2\""));
        const TRun r = cli({"--dir", app.dir.path(), "resave"});
        QCOMPARE(r.ExitCode, 1);
        QVERIFY2(r.Err.contains("; close it first\n"), qPrintable(r.Err));
    }

    // While vorrel-cli holds the folder, the window saves nothing and says
    // why; once the tool has ended the window takes the lock and saves.
    void windowSave_waitsForTheToolHoldingTheFolder()
    {
        TTestHTTPServer server;
        TApp app(true, "[Services]\r\nWhitePagesHost=" + server.Host() + "\r\nSearchBugHost=" + server.Host()
                     + "\r\nAddressesHost=" + server.Host() + "\r\n");
        fillAndSave(app);
        app.Stop();
        server.Routes["/search/ReverseAddress/"].NoAnswer = true;
        QProcess query;
        query.start(QStringLiteral(VORREL_CLI), {"--dir", app.dir.path(), "query", "1"});
        QTRY_VERIFY_WITH_TIMEOUT(!server.Requests.isEmpty(), 30000);

        app.Start();
        QVERIFY(!app.frm->HoldsFolderLock());
        const QByteArray territories = ReadFileText(app.path("TerritoryTable.csv"));
        app.dm->kbmTerritory->Edit();
        app.dm->fldTerritoryNotes->SetAsString("typed in the window");
        app.dm->kbmTerritory->Post();
        app.frm->actSave->trigger();
        QCOMPARE(TMessageBox::Shown().last(),
                 QStringLiteral("Vorrel: %1 is in use by vorrel-cli (process %2); nothing was saved. Save again when it has finished.\r\n")
                         .arg(nativeFolder(app))
                         .arg(query.processId())
                     + lockAdvice(app));
        QTRY_VERIFY(app.frm->windowTitle().contains(" [Read-only]"));
        QVERIFY(app.dm->Modified);
        QCOMPARE(ReadFileText(app.path("TerritoryTable.csv")), territories);

        ::kill(pid_t(query.processId()), SIGINT); // the tool ends without saving
        QTRY_VERIFY_WITH_TIMEOUT(query.state() == QProcess::NotRunning, 30000);
        QTRY_VERIFY_WITH_TIMEOUT(app.frm->HoldsFolderLock(), 5000);
        const int boxes = int(TMessageBox::Shown().size());
        app.frm->actSave->trigger();
        QCOMPARE(TMessageBox::Shown().size(), boxes);
        QVERIFY(!app.dm->Modified);
        QVERIFY(ReadFileText(app.path("TerritoryTable.csv")).contains("typed in the window"));
    }
};

class ChangedFileTest : public QObject
{
    Q_OBJECT

private slots:
    // A table file changed on disk since the window loaded or saved it is
    // replaced only after the user's Yes; No and Cancel save nothing and keep
    // the window modified (and open, when the save came from closing it).
    void changedFile_isOverwrittenOnlyAfterYes_data()
    {
        QTest::addColumn<bool>("closing");
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("twoFiles");
        for (const bool closing : {false, true}) {
            const QString how = closing ? "closing, " : "Ctrl+S, ";
            QTest::newRow(qPrintable(how + "Yes")) << closing << int(QMessageBox::Yes) << false;
            QTest::newRow(qPrintable(how + "No")) << closing << int(QMessageBox::No) << false;
            QTest::newRow(qPrintable(how + "Cancel")) << closing << int(QMessageBox::Cancel) << false;
        }
        QTest::newRow("Ctrl+S, two files, Yes") << false << int(QMessageBox::Yes) << true;
        QTest::newRow("Ctrl+S, two files, No") << false << int(QMessageBox::No) << true;
    }
    void changedFile_isOverwrittenOnlyAfterYes()
    {
        QFETCH(bool, closing);
        QFETCH(int, answer);
        QFETCH(bool, twoFiles);
        TApp app;
        QVERIFY(QTest::qWaitForWindowActive(app.frm.get()));
        fillAndSave(app);
        QVERIFY(TMessageBox::Shown().isEmpty());
        const QByteArray outside = ReadFileText(app.path("ResidentTable.csv")).replace("Carter", "Edited");
        TFixture::WriteChanged(app.path("ResidentTable.csv"), outside);
        if (twoFiles)
            TFixture::WriteChanged(app.path("NameFilterTable.csv"), "\"Name\",\r\n\"SMITH\",\r\n");
        const auto before = snapshot(app.dir.path());

        app.dm->kbmTerritory->Edit();
        app.dm->fldTerritoryNotes->SetAsString("edited here");
        app.dm->kbmTerritory->Post();
        if (closing) {
            TMessageBox::QueueAnswer(QMessageBox::Yes); // save the changes
            TMessageBox::QueueAnswer(QMessageBox::StandardButton(answer));
            QCOMPARE(app.frm->close(), answer == QMessageBox::Yes);
        } else {
            TMessageBox::QueueAnswer(QMessageBox::StandardButton(answer));
            QTest::keyClick(app.frm->dbgTerritory, Qt::Key_S, Qt::ControlModifier);
        }
        // No and Cancel say that nothing was saved, so no one takes the other tables for saved.
        const bool declined = answer != QMessageBox::Yes;
        QCOMPARE(TMessageBox::Shown().value(closing ? 1 : 0),
                 twoFiles ? QStringLiteral("Vorrel Warning: ResidentTable.csv and NameFilterTable.csv were changed outside "
                                           "Vorrel since they were loaded. Overwrite them with the data shown here?")
                          : QStringLiteral("Vorrel Warning: ResidentTable.csv was changed outside Vorrel since it was loaded. "
                                           "Overwrite it with the data shown here?"));
        QCOMPARE(TMessageBox::Shown().size(), (closing ? 2 : 1) + (declined ? 1 : 0));
        if (declined)
            QCOMPARE(TMessageBox::Shown().last(), QStringLiteral("Vorrel: Nothing was saved. The changes in this window are "
                                                                 "kept; save again when you want to write them."));
        if (answer == QMessageBox::Yes) {
            QVERIFY(!app.dm->Modified);
            QVERIFY(ReadFileText(app.path("TerritoryTable.csv")).contains("edited here"));
            QVERIFY(ReadFileText(app.path("ResidentTable.csv")).contains("Carter"));
            if (!closing) { // saved as shown: the next save asks nothing
                app.frm->actSave->trigger();
                QCOMPARE(TMessageBox::Shown().size(), 1);
            }
        } else {
            QCOMPARE(snapshot(app.dir.path()), before);
            QVERIFY(app.dm->Modified);
            QVERIFY(app.frm->isVisible());
            QTRY_VERIFY(app.frm->windowTitle().endsWith(" [Modified]"));
        }
    }
};

class NonAnsiTextTest : public QObject
{
    Q_OBJECT

private slots:
    // A letter Windows-1252 cannot hold, typed or pasted into a grid cell, is
    // refused with the refusal box naming each such letter; the editor stays open with the
    // text as typed and nothing is stored. Escape abandons it.
    void nonAnsiText_isRefusedInTheGrid_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("paste");
        QTest::addColumn<QString>("named");
        QTest::newRow("typed \u0141") << QStringLiteral("\u0141ukasz") << false << QStringLiteral("'\u0141'");
        QTest::newRow("typed \u738B") << QStringLiteral("\u738B") << false << QStringLiteral("'\u738B'");
        QTest::newRow("typed \u1EC5") << QStringLiteral("Nguy\u1EC5n \u738B") << false << QStringLiteral("'\u1EC5' and '\u738B'");
        QTest::newRow("typed emoji") << QStringLiteral("Smith \U0001F600") << false << QStringLiteral("'\U0001F600'");
        QTest::newRow("pasted line") << QStringLiteral("Caf\u00E9 \u0141\u00F3d\u017A, ul. Nowa 5") << true << QStringLiteral("'\u0141' and '\u017A'");
    }
    void nonAnsiText_isRefusedInTheGrid()
    {
        QFETCH(QString, text);
        QFETCH(bool, paste);
        QFETCH(QString, named);
        TApp app;
        QVERIFY(QTest::qWaitForWindowActive(app.frm.get()));
        fillAndSave(app);
        // real boxes take the focus from the editor, as they do for a user
        TMessageBox::Answerer() = [](const QString &caption, const QString &message) {
            QMessageBox box(QMessageBox::Critical, caption, message, QMessageBox::Ok);
            QTimer::singleShot(50, &box, [&box] { QTest::keyClick(&box, Qt::Key_Return); });
            return QMessageBox::StandardButton(box.exec());
        };
        TDBGrid *grid = app.frm->dbgTerritory;
        QPointer<QLineEdit> edit = openEditor(grid, 0, columnOf(grid, app.dm->fldTerritoryNotes));
        QVERIFY(edit);
        edit->selectAll();
        if (paste) {
            QApplication::clipboard()->setText(text);
            QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier);
        } else {
            typeInto(edit, text);
        }
        QCOMPARE(edit->text(), text);
        QTest::keyClick(edit, Qt::Key_Return);
        QCOMPARE(TMessageBox::Shown().value(0), "Vorrel: Invalid input value.  Use escape key to abandon changes\r\n" + named
                                                    + " cannot be stored in the table files");
        QCOMPARE(TMessageBox::Shown().size(), 1);
        QVERIFY(edit);
        QVERIFY(grid->Editing());
        QCOMPARE(edit->text(), text);
        QVERIFY(app.dm->fldTerritoryNotes->IsNull());
        QVERIFY(!app.dm->Modified);

        // saving first writes the editor: refused again, nothing saved (the
        // save is a user's next action, an event of its own)
        QCoreApplication::processEvents();
        const auto before = snapshot(app.dir.path());
        app.frm->actSave->trigger();
        QCOMPARE(TMessageBox::Shown().size(), 2);
        QCOMPARE(TMessageBox::Shown().value(1), TMessageBox::Shown().value(0));
        QCOMPARE(snapshot(app.dir.path()), before);
        QVERIFY(grid->Editing());

        QTest::keyClick(edit, Qt::Key_Escape);
        QTRY_VERIFY(!grid->Editing());
        QVERIFY(app.dm->fldTerritoryNotes->IsNull());
        QCOMPARE(app.dm->kbmTerritory->State(), TDataSetState::dsBrowse);
    }

    // Letters Windows-1252 holds are stored as its bytes.
    void windows1252Letters_areStoredAsTheirBytes()
    {
        TApp app;
        QVERIFY(QTest::qWaitForWindowActive(app.frm.get()));
        fillAndSave(app);
        TDBGrid *grid = app.frm->dbgTerritory;
        QLineEdit *edit = openEditor(grid, 0, columnOf(grid, app.dm->fldTerritoryNumber));
        QVERIFY(edit);
        edit->selectAll();
        typeInto(edit, QStringLiteral("R\u00E9\u20AC\u0160"));
        QTest::keyClick(edit, Qt::Key_Return);
        QTRY_COMPARE(app.dm->kbmTerritory->State(), TDataSetState::dsBrowse);
        QVERIFY(TMessageBox::Shown().isEmpty());
        QCOMPARE(app.dm->fldTerritoryNumber->AsString(), QByteArray("R\xE9\x80\x8A"));
    }
};

VORREL_TEST_CLASS(FolderLockTest)
VORREL_TEST_CLASS(ChangedFileTest)
VORREL_TEST_CLASS(NonAnsiTextTest)
#include "tst_DataSafety.moc"
