#include "database/uFolderLock.h"

#include <QDir>

const char *const SFolderLockFileName = "Vorrel.lock";

TFolderLock::TFolderLock(const QString &folder)
    : FFolder(QDir::toNativeSeparators(QDir(folder).absolutePath())),
      FLock(QDir(folder).absoluteFilePath(QString::fromLatin1(SFolderLockFileName)))
{
    // A window holds the lock for hours: only a lock whose process has ended
    // is stale, never one that is merely old.
    FLock.setStaleLockTime(0);
}

QString TFolderLock::FileName() const
{
    return QDir(FFolder).absoluteFilePath(QString::fromLatin1(SFolderLockFileName));
}

bool TFolderLock::TryLock()
{
    FHolderPid = 0;
    FHolderProgram.clear();
    if (FLock.isLocked() || FLock.tryLock(0))
        return true;
    QString host;
    if (FLock.error() == QLockFile::LockFailedError && !FLock.getLockInfo(&FHolderPid, &host, &FHolderProgram))
        FHolderPid = 0;
    return false;
}

bool TFolderLock::HeldByTool() const
{
    return HeldByOther() && FHolderProgram == QLatin1String("vorrel-cli");
}

QString TFolderLock::InUseText() const
{
    if (HeldByTool())
        return QStringLiteral("%1 is in use by vorrel-cli (process %2)").arg(FFolder).arg(FHolderPid);
    if (HeldByOther())
        return QStringLiteral("%1 is open in Vorrel (process %2)").arg(FFolder).arg(FHolderPid);
    return QStringLiteral("%1 is in use by another program").arg(FFolder);
}

QString TFolderLock::InUseMessage() const
{
    if (FLock.error() != QLockFile::LockFailedError)
        return QStringLiteral("%1 cannot be locked for writing: %2 cannot be created").arg(FFolder, FileName());
    return InUseText() + (HeldByTool() ? QStringLiteral("; wait until it has finished") : QStringLiteral("; close it first"));
}
