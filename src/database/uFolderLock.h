#pragma once

// One writer per data folder: the window holds this lock for as long as it
// runs, and every vorrel-cli command that saves holds it while it works. It is
// the file "Vorrel.lock" in the folder (a QLockFile); a lock left behind by a
// process that has ended is taken over.

#include <QLockFile>
#include <QString>

extern const char *const SFolderLockFileName; // "Vorrel.lock"

class TFolderLock
{
public:
    explicit TFolderLock(const QString &folder);
    ~TFolderLock() = default; // a lock held goes with the object

    // Takes the lock when it is free or stale; false while another running
    // process holds it, or when the lock file cannot be made.
    bool TryLock();
    bool IsLocked() const { return FLock.isLocked(); }
    void Unlock() { FLock.unlock(); }

    // After a TryLock that failed: whether another process holds the lock,
    // which one, and whether it is vorrel-cli (rather than a window).
    bool InUse() const { return !IsLocked() && FLock.error() == QLockFile::LockFailedError; }
    bool HeldByOther() const { return FHolderPid > 0; }
    qint64 HolderPid() const { return FHolderPid; }
    bool HeldByTool() const;
    // Who holds the folder: "<folder> is open in Vorrel (process N)", or
    // "<folder> is in use by vorrel-cli (process N)".
    QString InUseText() const;
    // Why nothing may be written: the text above and "; close it first" (for
    // vorrel-cli "; wait until it has finished"), or why the lock file
    // cannot be made.
    QString InUseMessage() const;

    const QString &Folder() const { return FFolder; }
    QString FileName() const;

private:
    QString FFolder;
    QLockFile FLock;
    qint64 FHolderPid = 0;
    QString FHolderProgram;
};
