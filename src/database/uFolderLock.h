#pragma once

// One writer per data folder: the window holds this lock for as long as it
// runs, and every vorrel-cli command that saves holds it while it works. It is
// the file "Vorrel.lock" in the folder (a QLockFile). Its holder refreshes the
// file's time while it runs; a lock not refreshed for two minutes is stale
// wherever it was written (a USB stick or a network share used from two
// computers), and one whose process has ended on this computer is stale at
// once. A stale lock is taken over.

#include <QLockFile>
#include <QString>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

class TdmMain;

extern const char *const SFolderLockFileName; // "Vorrel.lock"
// A lock not refreshed for this long is taken over.
constexpr int kFolderLockStaleMs = 2 * 60 * 1000;

class TFolderLock
{
public:
    explicit TFolderLock(const QString &folder);
    ~TFolderLock(); // a lock held goes with the object

    // Takes the lock when it is free or stale; false while another running
    // process holds it, or when the lock file cannot be made.
    bool TryLock();
    bool IsLocked() const;
    void Unlock();
    // Sets the lock file's time to now while this object holds it. False
    // when the lock was lost meanwhile (the file is gone or another holder's:
    // taken over after this process did not refresh it for two minutes); the
    // other holder's file is left alone.
    bool Refresh();
    // Refreshes the lock on a thread of its own every second until Unlock
    // (vorrel-cli, whose work does not run an event loop).
    void KeepFresh();

    // After a TryLock that failed: whether another process holds the lock,
    // which one, on which computer, and whether it is vorrel-cli.
    bool InUse() const { return !IsLocked() && FError == QLockFile::LockFailedError; }
    bool HeldByOther() const { return FHolderPid > 0; }
    qint64 HolderPid() const { return FHolderPid; }
    bool HeldByTool() const;
    // The holder's computer when it is not this one, else empty.
    QString HolderHost() const;
    // Who holds the folder: "<folder> is open in Vorrel (process N)",
    // "<folder> is in use by vorrel-cli (process N)", with " on <host>" after
    // the program's name when the holder runs on another computer.
    QString InUseText() const;
    // Who holds it, for a window that wants to save: "another Vorrel window
    // (process N)", "vorrel-cli (process N)", "Vorrel on <host> (process N)".
    QString HolderText() const;
    // Why nothing may be written, for vorrel-cli: the text above, how to go
    // on, and the lock file; or why the lock file cannot be made.
    QString InUseMessage() const;
    // How to go on when the lock is held: the lock file and when it is taken over.
    QString LockFileAdvice() const;

    const QString &Folder() const { return FFolder; }
    QString FileName() const;

private:
    bool OwnsFile() const;
    void StopRefreshing();

    QString FFolder;
    QString FFileName;
    mutable std::mutex FMutex;
    std::unique_ptr<QLockFile> FLock;
    QLockFile::LockError FError = QLockFile::NoError;
    qint64 FHolderPid = 0;
    QString FHolderHost;
    QString FHolderProgram;
    std::thread FRefresher;
    std::mutex FStopMutex;
    std::condition_variable FStopRefresh;
    bool FStopping = false;
};

// The lock of a data module's folder, made on first use and gone with the
// module. The window takes it before the tables are loaded and keeps it
// while it runs.
TFolderLock &FolderLockOf(TdmMain &dm);
