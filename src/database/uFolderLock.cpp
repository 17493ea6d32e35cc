/*
 * Keeps a folder to one writer through a QLockFile in it, and judges a lock held elsewhere stale
 * by watching it from this process, never by the file's age. TryLock and the thread that Hold
 * starts both go through RefreshOrTake. It renews the file time of a lock this object holds, takes
 * a free lock, or hands one held by another to WatchedUntilStale, which times how long that file's
 * bytes and modification time stay the same. FMutex guards the QLockFile, the watch and the list
 * of other holders, so the holding thread and the caller's thread never work on them at once.
 * FFound keeps what the last TryLock found, for the text methods.
 */
#include "database/uFolderLock.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSysInfo>
#include <QThread>

const char *const SFolderLockFileName = "Vorrel.lock";

namespace {

std::unique_ptr<QLockFile> makeLock(const QString &fileName)
{
    auto lock = std::make_unique<QLockFile>(fileName);
    // Never by the file's age: that compares another computer's clock with
    // this one's. The watch below decides instead; QLockFile keeps its rule
    // for a process that has ended on this computer.
    lock->setStaleLockTime(0);
    return lock;
}

} // namespace

TFolderLock::TFolderLock(const QString &folder, std::chrono::milliseconds staleAfter)
    : FFolder(QDir::toNativeSeparators(QDir(folder).absolutePath())),
      FFileName(QDir(folder).absoluteFilePath(QString::fromLatin1(SFolderLockFileName))), FStaleAfter(staleAfter),
      FLock(makeLock(FFileName))
{
}

TFolderLock::~TFolderLock()
{
    Unlock();
}

QString TFolderLock::FileName() const
{
    return QDir::toNativeSeparators(FFileName);
}

bool TFolderLock::IsLocked() const
{
    std::lock_guard guard(FMutex);
    return FLock->isLocked();
}

bool TFolderLock::TryLock()
{
    std::lock_guard guard(FMutex);
    // Cleared first, so a lock taken now leaves no holder, error or host from an earlier attempt
    // for InUse and the text methods.
    FFound = THolder();
    const bool held = RefreshOrTake(FFound);
    if (!held)
        NoteOtherHolder(FFound);
    return held;
}

bool TFolderLock::RefreshOrTake(THolder &found)
{
    // Renewing a lock this object holds, or taking a free one without waiting, counts as held; the
    // watch is cleared so that a later holder's file is timed from scratch.
    if (RefreshHeld() || FLock->tryLock(0)) {
        FWatch = TLockWatch();
        return true;
    }
    // Only LockFailedError means another process holds the file; any other error skips the watch
    // and leaves the holder empty, so InUse is false.
    found.Error = FLock->error();
    // With the default two minutes, the first sight of a file starts the timer and answers false.
    // Only a call at least 120000 ms later that finds the same contents and time lets the file be
    // forcibly removed and taken.
    if (found.Error == QLockFile::LockFailedError && WatchedUntilStale() && FLock->removeStaleLockFile()
        && FLock->tryLock(0)) {
        FWatch = TLockWatch();
        found = THolder();
        return true;
    }
    QString host;
    if (found.Error == QLockFile::LockFailedError && !FLock->getLockInfo(&found.Pid, &host, &found.Program))
        found.Pid = 0;
    if (!host.isEmpty() && host != QSysInfo::machineHostName())
        found.Host = host;
    return false;
}

bool TFolderLock::WatchedUntilStale()
{
    QFile file(FFileName);
    if (!file.open(QIODevice::ReadOnly))
        return false; // gone meanwhile: the next attempt takes it
    const QByteArray contents = file.readAll();
    const QDateTime modified = QFileInfo(FFileName).lastModified();
    // A change in either the bytes or the modification time restarts the timer; only a change
    // after the first sighting counts in Changes, which TakeWhenStale reads as a sign that the
    // holder lives.
    if (!FWatch.Seen || contents != FWatch.Contents || modified != FWatch.Modified) {
        if (FWatch.Seen)
            ++FWatch.Changes;
        FWatch.Seen = true;
        FWatch.Contents = contents;
        FWatch.Modified = modified;
        FWatch.Unchanged.start();
        return false;
    }
    return FWatch.Unchanged.elapsed() >= FStaleAfter.count();
}

bool TFolderLock::TakeWhenStale(const std::function<void()> &onQuiet)
{
    // A live holder refreshes every second; a file system that keeps times
    // to two seconds shows it every other refresh.
    constexpr int kQuietMs = 5000;
    int changesBefore;
    {
        std::lock_guard guard(FMutex);
        changesBefore = FWatch.Changes;
    }
    bool told = false;
    for (;;) {
        // Each pass sleeps 200 ms, then tries again through TryLock, which also feeds the watch; a
        // free or stale lock ends the wait with true.
        QThread::msleep(200);
        if (TryLock())
            return true;
        if (!InUse())
            return false;
        bool quiet;
        {
            std::lock_guard guard(FMutex);
            // Any change since the wait began means the holder still refreshes its file: one
            // touching it every second moves Changes within about two seconds, and the wait gives
            // up.
            if (FWatch.Changes != changesBefore)
                return false;
            quiet = FWatch.Seen && FWatch.Unchanged.elapsed() >= kQuietMs;
        }
        if (quiet && !told) {
            told = true;
            onQuiet();
        }
    }
}

bool TFolderLock::OwnsFile() const
{
    QFile file(FFileName);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QList<QByteArray> lines = file.readAll().split('\n');
    // Compares the first line with this process's id and the third with this computer's name; a
    // file with fewer than three lines is not this process's.
    return lines.size() >= 3 && lines[0].toLongLong() == QCoreApplication::applicationPid()
        && QString::fromUtf8(lines[2]) == QSysInfo::machineHostName();
}

void TFolderLock::LetGoOfForeignFile()
{
    // QLockFile's unlock would delete the new holder's file.
    (void)FLock.release();
    FLock = makeLock(FFileName);
}

bool TFolderLock::RefreshHeld()
{
    if (!FLock->isLocked())
        return false;
    if (!OwnsFile()) { // taken over, or removed by hand
        LetGoOfForeignFile();
        return false;
    }
    QFile file(FFileName);
    // ExistingOnly keeps the refresh from making a new file if it vanished after OwnsFile; only
    // the modification time changes, and that is what other processes' watches notice.
    if (file.open(QIODevice::ReadWrite | QIODevice::ExistingOnly))
        file.setFileTime(QDateTime::currentDateTime(), QFileDevice::FileModificationTime);
    return true;
}

void TFolderLock::NoteOtherHolder(const THolder &holder)
{
    if (holder.Pid > 0 && !FOtherHolders.contains(HolderTextOf(holder)))
        FOtherHolders.append(HolderTextOf(holder));
}

QStringList TFolderLock::OtherHolders() const
{
    std::lock_guard guard(FMutex);
    return FOtherHolders;
}

void TFolderLock::ForgetOtherHolders()
{
    std::lock_guard guard(FMutex);
    FOtherHolders.clear();
}

void TFolderLock::Unlock()
{
    StopHolding();
    // StopHolding runs before FMutex is taken because the holding thread takes FMutex on each
    // pass; joining it while holding the mutex could wait forever.
    std::lock_guard guard(FMutex);
    if (FLock->isLocked() && !OwnsFile())
        LetGoOfForeignFile(); // another holder's file stays
    else
        FLock->unlock();
}

bool TFolderLock::Hold(TWhenHeldElsewhere whenHeldElsewhere)
{
    const bool held = TryLock();
    if (FHolding.joinable())
        return held;
    FWhenHeldElsewhere = whenHeldElsewhere;
    FStopping = false;
    FHolding = std::thread([this] {
        std::unique_lock stop(FStopMutex);
        while (!FStopHolding.wait_for(stop, std::chrono::seconds(1), [this] { return FStopping; })) {
            std::lock_guard guard(FMutex);
            // GoWithout only renews a lock already held and never takes a free one; TakeWhenFree
            // also takes the lock once it is free or stale, and notes who held it meanwhile.
            if (FWhenHeldElsewhere == TWhenHeldElsewhere::GoWithout) {
                RefreshHeld();
            } else {
                THolder found;
                if (!RefreshOrTake(found))
                    NoteOtherHolder(found);
            }
        }
    });
    return held;
}

void TFolderLock::StopHolding()
{
    if (!FHolding.joinable())
        return;
    {
        std::lock_guard stop(FStopMutex);
        FStopping = true;
    }
    FStopHolding.notify_all();
    FHolding.join();
}

bool TFolderLock::IsTool(const THolder &holder)
{
    return holder.Pid > 0 && holder.Program == QLatin1String("vorrel-cli");
}

bool TFolderLock::HeldByTool() const
{
    return IsTool(FFound);
}

QString TFolderLock::HolderHost() const
{
    return FFound.Host;
}

QString TFolderLock::InUseText() const
{
    const QString on = FFound.Host.isEmpty() ? QString() : QStringLiteral(" on %1").arg(FFound.Host);
    if (HeldByTool())
        return QStringLiteral("%1 is in use by vorrel-cli%3 (process %2)").arg(FFolder).arg(FFound.Pid).arg(on);
    if (HeldByOther())
        return QStringLiteral("%1 is open in Vorrel%3 (process %2)").arg(FFolder).arg(FFound.Pid).arg(on);
    return QStringLiteral("%1 is in use by another program").arg(FFolder);
}

QString TFolderLock::HolderTextOf(const THolder &holder)
{
    const QString on = holder.Host.isEmpty() ? QString() : QStringLiteral(" on %1").arg(holder.Host);
    // With no host and not the tool, the holder is another window of this program on this
    // computer.
    if (IsTool(holder))
        return QStringLiteral("vorrel-cli%2 (process %1)").arg(holder.Pid).arg(on);
    if (!holder.Host.isEmpty())
        return QStringLiteral("Vorrel%2 (process %1)").arg(holder.Pid).arg(on);
    return QStringLiteral("another Vorrel window (process %1)").arg(holder.Pid);
}

QString TFolderLock::HolderText() const
{
    return HolderTextOf(FFound);
}

QString TFolderLock::LockFileAdvice() const
{
    return QStringLiteral("Lock file: %1 (given up when its program ends; taken over when it has stood unchanged for "
                          "2 minutes while Vorrel watched it, whatever the computers' clocks say)")
        .arg(FileName());
}

QString TFolderLock::InUseMessage() const
{
    // Any error but a held lock means the lock file could not be made, whoever holds the folder.
    if (FFound.Error != QLockFile::LockFailedError)
        return QStringLiteral("%1 cannot be locked for writing: %2 cannot be created").arg(FFolder, FileName());
    const QString how = HeldByTool()               ? QStringLiteral("; wait until it has finished")
                        : FFound.Host.isEmpty() ? QStringLiteral("; close it first")
                                                : QStringLiteral("; close it there first");
    return InUseText() + how + QStringLiteral("\r\n") + LockFileAdvice();
}
