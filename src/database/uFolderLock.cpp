#include "database/uFolderLock.h"

#include "database/uMainDM.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QSysInfo>

#include <chrono>

const char *const SFolderLockFileName = "Vorrel.lock";

namespace {

// Keeps a module's lock among the module's children.
class TFolderLockHolder : public QObject
{
public:
    TFolderLockHolder(const QString &folder, QObject *parent) : QObject(parent), Lock(folder) {}
    TFolderLock Lock;
};

std::unique_ptr<QLockFile> makeLock(const QString &fileName)
{
    auto lock = std::make_unique<QLockFile>(fileName);
    lock->setStaleLockTime(kFolderLockStaleMs);
    return lock;
}

} // namespace

TFolderLock::TFolderLock(const QString &folder)
    : FFolder(QDir::toNativeSeparators(QDir(folder).absolutePath())),
      FFileName(QDir(folder).absoluteFilePath(QString::fromLatin1(SFolderLockFileName))), FLock(makeLock(FFileName))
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
    FHolderPid = 0;
    FHolderHost.clear();
    FHolderProgram.clear();
    if (FLock->isLocked() || FLock->tryLock(0)) {
        FError = QLockFile::NoError;
        return true;
    }
    FError = FLock->error();
    QString host;
    if (FError == QLockFile::LockFailedError && !FLock->getLockInfo(&FHolderPid, &host, &FHolderProgram))
        FHolderPid = 0;
    if (!host.isEmpty() && host != QSysInfo::machineHostName())
        FHolderHost = host;
    return false;
}

bool TFolderLock::OwnsFile() const
{
    QFile file(FFileName);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QList<QByteArray> lines = file.readAll().split('\n');
    return lines.size() >= 3 && lines[0].toLongLong() == QCoreApplication::applicationPid()
        && QString::fromUtf8(lines[2]) == QSysInfo::machineHostName();
}

bool TFolderLock::Refresh()
{
    std::lock_guard guard(FMutex);
    if (!FLock->isLocked())
        return false;
    if (!OwnsFile()) {
        // Taken over, or removed by hand: QLockFile's unlock would delete the
        // new holder's file, so the old object is let go without it.
        (void)FLock.release();
        FLock = makeLock(FFileName);
        return false;
    }
    QFile file(FFileName);
    if (file.open(QIODevice::ReadWrite | QIODevice::ExistingOnly))
        file.setFileTime(QDateTime::currentDateTime(), QFileDevice::FileModificationTime);
    return true;
}

void TFolderLock::Unlock()
{
    StopRefreshing();
    std::lock_guard guard(FMutex);
    if (FLock->isLocked() && !OwnsFile()) {
        (void)FLock.release(); // another holder's file stays
        FLock = makeLock(FFileName);
        return;
    }
    FLock->unlock();
}

void TFolderLock::KeepFresh()
{
    if (FRefresher.joinable())
        return;
    FStopping = false;
    FRefresher = std::thread([this] {
        std::unique_lock stop(FStopMutex);
        while (!FStopRefresh.wait_for(stop, std::chrono::seconds(1), [this] { return FStopping; }))
            Refresh();
    });
}

void TFolderLock::StopRefreshing()
{
    if (!FRefresher.joinable())
        return;
    {
        std::lock_guard stop(FStopMutex);
        FStopping = true;
    }
    FStopRefresh.notify_all();
    FRefresher.join();
}

bool TFolderLock::HeldByTool() const
{
    return HeldByOther() && FHolderProgram == QLatin1String("vorrel-cli");
}

QString TFolderLock::HolderHost() const
{
    return FHolderHost;
}

QString TFolderLock::InUseText() const
{
    const QString on = FHolderHost.isEmpty() ? QString() : QStringLiteral(" on %1").arg(FHolderHost);
    if (HeldByTool())
        return QStringLiteral("%1 is in use by vorrel-cli%3 (process %2)").arg(FFolder).arg(FHolderPid).arg(on);
    if (HeldByOther())
        return QStringLiteral("%1 is open in Vorrel%3 (process %2)").arg(FFolder).arg(FHolderPid).arg(on);
    return QStringLiteral("%1 is in use by another program").arg(FFolder);
}

QString TFolderLock::HolderText() const
{
    const QString on = FHolderHost.isEmpty() ? QString() : QStringLiteral(" on %1").arg(FHolderHost);
    if (HeldByTool())
        return QStringLiteral("vorrel-cli%2 (process %1)").arg(FHolderPid).arg(on);
    if (!FHolderHost.isEmpty())
        return QStringLiteral("Vorrel%2 (process %1)").arg(FHolderPid).arg(on);
    return QStringLiteral("another Vorrel window (process %1)").arg(FHolderPid);
}

QString TFolderLock::LockFileAdvice() const
{
    return QStringLiteral("Lock file: %1 (given up when its program ends; taken over when it has not been refreshed "
                          "for 2 minutes, also when it was left on another computer)")
        .arg(FileName());
}

QString TFolderLock::InUseMessage() const
{
    if (FError != QLockFile::LockFailedError)
        return QStringLiteral("%1 cannot be locked for writing: %2 cannot be created").arg(FFolder, FileName());
    const QString how = HeldByTool()                ? QStringLiteral("; wait until it has finished")
                        : FHolderHost.isEmpty() ? QStringLiteral("; close it first")
                                                : QStringLiteral("; close it there first");
    return InUseText() + how + QStringLiteral("\r\n") + LockFileAdvice();
}

TFolderLock &FolderLockOf(TdmMain &dm)
{
    for (QObject *child : dm.children())
        if (auto *holder = dynamic_cast<TFolderLockHolder *>(child))
            return holder->Lock;
    return (new TFolderLockHolder(dm.AppFolder(), &dm))->Lock;
}
