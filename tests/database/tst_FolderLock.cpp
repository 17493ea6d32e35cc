#include "LockTestHelpers.h"
#include "TestMain.h"
#include "common/uFileUtils.h"
#include "database/uFolderLock.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

namespace {

QString lockFile(const QTemporaryDir &dir)
{
    return dir.filePath(QString::fromLatin1(SFolderLockFileName));
}

// A lock file as Vorrel on another computer writes it, refreshed just now.
QByteArray writeLockFromOtherHost(const QTemporaryDir &dir)
{
    const QByteArray contents = "4242\nvorrel\notherhost\notherhost-machine-id\notherhost-boot-id\n";
    WriteFileText(lockFile(dir), contents);
    return contents;
}

void setLockFileTime(const QTemporaryDir &dir, int secondsFromNow)
{
    QFile file(lockFile(dir));
    QVERIFY(file.open(QIODevice::ReadWrite));
    QVERIFY(file.setFileTime(QDateTime::currentDateTime().addSecs(secondsFromNow), QFileDevice::FileModificationTime));
}

void ageLockFile(const QTemporaryDir &dir, int seconds)
{
    QFile file(lockFile(dir));
    QVERIFY(file.open(QIODevice::ReadWrite));
    QVERIFY(file.setFileTime(QDateTime::currentDateTime().addSecs(-seconds), QFileDevice::FileModificationTime));
}

} // namespace

class FolderLockTest : public QObject
{
    Q_OBJECT

private slots:
    // The holder refreshes the lock file by itself, whether or not an event
    // loop runs; a lock taken over meanwhile is given up and the new
    // holder's file is left alone.
    void hold_refreshesTheFileAndGivesUpALockTakenOver_data()
    {
        QTest::addColumn<bool>("takeWhenFree");
        QTest::newRow("vorrel-cli") << false;
        QTest::newRow("window") << true;
    }
    void hold_refreshesTheFileAndGivesUpALockTakenOver()
    {
        QFETCH(bool, takeWhenFree);
        const auto whenHeldElsewhere = takeWhenFree ? TFolderLock::TWhenHeldElsewhere::TakeWhenFree
                                                    : TFolderLock::TWhenHeldElsewhere::GoWithout;
        QTemporaryDir dir;
        QByteArray foreign;
        {
            TFolderLock lock(dir.path());
            QVERIFY(lock.Hold(whenHeldElsewhere));
            ageLockFile(dir, 100);
            // no event loop: the lock's own thread does it
            const QDateTime deadline = QDateTime::currentDateTime().addSecs(5);
            while (QFileInfo(lockFile(dir)).lastModified() < QDateTime::currentDateTime().addSecs(-60)
                   && QDateTime::currentDateTime() < deadline)
                QThread::msleep(50);
            QVERIFY(QFileInfo(lockFile(dir)).lastModified() > QDateTime::currentDateTime().addSecs(-60));

            foreign = writeLockFromOtherHost(dir);
            QTRY_VERIFY_WITH_TIMEOUT(!lock.IsLocked(), 5000);
            QVERIFY(!lock.TryLock());
            QCOMPARE(lock.HolderText(), QStringLiteral("Vorrel on otherhost (process 4242)"));
        }
        QCOMPARE(ReadFileText(lockFile(dir)), foreign);
    }

    // Another computer's lock is stale only when it has been watched standing
    // unchanged for the stale time, whatever its time says compared with this
    // computer's clock: a refreshed one is never taken over, a silent one is.
    void foreignLock_isStaleOnlyWhenWatchedUnchanged_data()
    {
        QTest::addColumn<int>("clockOffset"); // the other computer's clock, seconds from this one's
        QTest::addColumn<bool>("refreshed");
        for (const int offset : {150, -150, -3 * 24 * 3600, 0}) {
            const QByteArray clock = offset == 0 ? "same clock" : QByteArray::number(offset) + " s off";
            QTest::newRow(clock + ", refreshed") << offset << true;
            QTest::newRow(clock + ", left") << offset << false;
        }
    }
    void foreignLock_isStaleOnlyWhenWatchedUnchanged()
    {
        QFETCH(int, clockOffset);
        QFETCH(bool, refreshed);
        QTemporaryDir dir;
        const QByteArray foreign = writeLockFromOtherHost(dir);
        setLockFileTime(dir, clockOffset);
        std::unique_ptr<TLockRefresher> holder;
        if (refreshed)
            holder = std::make_unique<TLockRefresher>(lockFile(dir), std::chrono::seconds(clockOffset));

        // the full stale time: never taken at first sight, whatever the clocks
        TFolderLock patient(dir.path());
        QVERIFY(!patient.TryLock());
        QCOMPARE(patient.HolderHost(), QStringLiteral("otherhost"));

        TFolderLock lock(dir.path(), std::chrono::milliseconds(1500));
        QVERIFY(!lock.TryLock());
        bool toldQuiet = false;
        const bool taken = lock.TakeWhenStale([&] { toldQuiet = true; });
        QCOMPARE(taken, !refreshed);
        QCOMPARE(lock.IsLocked(), !refreshed);
        QVERIFY(!toldQuiet); // the stale time here is shorter than the quiet time
        holder.reset();
        if (refreshed) {
            QCOMPARE(ReadFileText(lockFile(dir)), foreign);
            QVERIFY(lock.InUse());
            return;
        }
        QVERIFY(ReadFileText(lockFile(dir)) != foreign);
        QVERIFY(!patient.TryLock());
        QVERIFY(patient.HolderHost().isEmpty());
        lock.Unlock();
        QVERIFY(!QFile::exists(lockFile(dir)));
    }

    // The window watches in the background: it takes a silent lock once it
    // has seen it unchanged for the stale time.
    void holdTakeWhenFree_takesALockLeftUnchanged()
    {
        QTemporaryDir dir;
        writeLockFromOtherHost(dir);
        setLockFileTime(dir, 150);
        TFolderLock lock(dir.path(), std::chrono::milliseconds(1500));
        QVERIFY(!lock.Hold(TFolderLock::TWhenHeldElsewhere::TakeWhenFree));
        QTRY_VERIFY_WITH_TIMEOUT(lock.IsLocked(), 10000);
        QCOMPARE(lock.OtherHolders(), QStringList{"Vorrel on otherhost (process 4242)"});
    }

    // TryLock on a lock held notices one taken over since the last refresh.
    void tryLock_noticesALockTakenOver()
    {
        QTemporaryDir dir;
        TFolderLock lock(dir.path());
        QVERIFY(lock.TryLock());
        QVERIFY(lock.TryLock()); // still ours
        const QByteArray foreign = writeLockFromOtherHost(dir);
        QVERIFY(!lock.TryLock());
        QVERIFY(lock.InUse());
        QCOMPARE(lock.HolderHost(), QStringLiteral("otherhost"));
        QCOMPARE(lock.OtherHolders(), QStringList{"Vorrel on otherhost (process 4242)"});
        lock.Unlock();
        QCOMPARE(ReadFileText(lockFile(dir)), foreign);
    }

    // A window that finds the folder held takes the lock when the holder lets
    // it go, and remembers who held it until told to forget.
    void holdTakeWhenFree_takesTheLockWhenItsHolderLetsGo()
    {
        QTemporaryDir dir;
        TFolderLock first(dir.path());
        QVERIFY(first.Hold(TFolderLock::TWhenHeldElsewhere::GoWithout));
        TFolderLock second(dir.path());
        QVERIFY(!second.Hold(TFolderLock::TWhenHeldElsewhere::TakeWhenFree));
        QVERIFY(second.InUse());
        const QString holder = QStringLiteral("another Vorrel window (process %1)").arg(QCoreApplication::applicationPid());
        QCOMPARE(second.HolderText(), holder);
        QCOMPARE(second.OtherHolders(), QStringList{holder});

        first.Unlock();
        QTRY_VERIFY_WITH_TIMEOUT(second.IsLocked(), 5000);
        QVERIFY(QFile::exists(lockFile(dir)));
        QCOMPARE(second.OtherHolders(), QStringList{holder});
        second.ForgetOtherHolders();
        QCOMPARE(second.OtherHolders(), QStringList());
        QVERIFY(!first.TryLock());
        second.Unlock();
        QVERIFY(!QFile::exists(lockFile(dir)));
    }
};

VORREL_TEST_CLASS(FolderLockTest)
#include "tst_FolderLock.moc"
