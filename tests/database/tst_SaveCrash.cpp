/*
 * Kills a child process partway through saving a large generated database, at five delays, then
 * loads the folder in this process and checks that the table files are either all the untouched
 * originals or all the finished save's output. One child run (gen) makes the original folder and
 * another (save) saves a copy to completion, which gives the expected new contents. Each killed
 * run starts from a fresh copy of the original. Each delay counts from the child's "saving" line.
 */
#include "TestHelpers.h"
#include "TestMain.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTest>

#include <csignal>

namespace {

// Only these six files are read and copied, so any other file in a folder is neither compared nor
// reset between kills.
const QStringList kFiles = {"TerritoryTable.csv", "SearchDataTable.csv", "StreetTable.csv",
                            "ResidentTable.csv",  "DoNotCallTable.csv",  "NameFilterTable.csv"};

QMap<QString, QByteArray> readAll(const QString &dir)
{
    QMap<QString, QByteArray> files;
    for (const QString &name : kFiles)
        files.insert(name, ReadFileText(dir + '/' + name));
    return files;
}

// QFile::copy does not overwrite an existing file, so each target is removed first. A failed
// QVERIFY here returns only from this helper, and the caller goes on.
void copyFolder(const QString &from, const QString &to)
{
    for (const QString &name : kFiles) {
        QFile::remove(to + '/' + name);
        QVERIFY(QFile::copy(from + '/' + name, to + '/' + name));
    }
}

} // namespace

class SaveCrashTest : public QObject
{
    Q_OBJECT

private slots:
    // A save of the 1,000,000-resident database killed at several moments
    // leaves, once the folder is loaded again, all table files as they were
    // or all as the save meant them.
    void killedSave_leavesOldOrNewFiles()
    {
        // The sanitizer run takes a smaller database: the same saves, in minutes.
        const int residents = qEnvironmentVariableIsSet("VORREL_SAVE_CRASH_RESIDENTS")
            ? qEnvironmentVariableIntValue("VORREL_SAVE_CRASH_RESIDENTS")
            : 1000000;
        // oldDir keeps the generated files untouched, newDir takes one finished save to learn its
        // output, and work is reset from oldDir before each kill.
        QTemporaryDir oldDir, newDir, work;
        QProcess gen;
        gen.start(QStringLiteral(SAVE_CHILD), {"gen", oldDir.path(), QString::number(residents)});
        QVERIFY(gen.waitForFinished(120000));
        QCOMPARE(gen.exitCode(), 0);
        const QMap<QString, QByteArray> before = readAll(oldDir.path());

        copyFolder(oldDir.path(), newDir.path());
        QProcess full;
        full.start(QStringLiteral(SAVE_CHILD), {"save", newDir.path()});
        QVERIFY(full.waitForFinished(120000));
        QCOMPARE(full.exitCode(), 0);
        const QMap<QString, QByteArray> after = readAll(newDir.path());
        // If a save left any file unchanged, old and new could not be told apart for it, so every
        // file must differ.
        for (const QString &name : kFiles)
            QVERIFY2(before[name] != after[name], qPrintable(name));

        QSet<QString> seen; // which files each kill left new, to see that kills fell inside the save
        // The delays are in milliseconds after the "saving" line. A kill may land before, inside
        // or after the save and still pass; seen only logs which outcome each delay met.
        for (int delay : {0, 20, 100, 300, 700}) {
            copyFolder(oldDir.path(), work.path());
            QProcess child;
            child.start(QStringLiteral(SAVE_CHILD), {"save", work.path()});
            QVERIFY(child.waitForReadyRead(120000));
            QCOMPARE(child.readLine(), QByteArray("saving\n"));
            QTest::qSleep(delay);
            ::kill(pid_t(child.processId()), SIGKILL);
            QVERIFY(child.waitForFinished(60000));
            // The load finishes or undoes the save the kill stopped.
            TRecordingNotifier notifier;
            TdmMain dm(work.path(), &notifier);
            dm.Settings().KeepFileUnwritten();
            // Whether the load undid or completed the save, it must neither fail nor warn, and it
            // must hold every generated resident.
            QCOMPARE(failureOf([&] { dm.LoadTables(); }), QString());
            QCOMPARE(notifier.Warnings, QStringList());
            QCOMPARE(dm.kbmResident->TotalRowCount(), residents);
            const QMap<QString, QByteArray> now = readAll(work.path());
            QString state;
            for (const QString &name : kFiles) {
                // Each file on its own must be old or new; the next check then requires all of
                // them to agree.
                QVERIFY2(now[name] == before[name] || now[name] == after[name], qPrintable(QString("%1 after %2 ms").arg(name).arg(delay)));
                state += now[name] == after[name] ? 'N' : 'O';
            }
            // A mix such as NNOOOO would mean the load kept part of one save and part of the
            // other.
            QVERIFY2(state == QString(kFiles.size(), 'N') || state == QString(kFiles.size(), 'O'),
                     qPrintable(QString("%1 after %2 ms").arg(state).arg(delay)));
            // Neither a pending copy nor the commit record may outlive the load.
            QCOMPARE(QDir(work.path()).entryList({"*.saving", "Vorrel.commit*"}, QDir::Files), QStringList());
            seen.insert(state);
        }
        qInfo() << "files new (N) or old (O) after each kill:" << seen.values();
    }
};

VORREL_TEST_CLASS(SaveCrashTest)
#include "tst_SaveCrash.moc"
