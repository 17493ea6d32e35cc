#pragma once

// One writer per data folder: the window holds this lock for as long as it
// runs, and every vorrel-cli command that saves holds it while it works. It is
// the file "Vorrel.lock" in the folder (a QLockFile). Its holder refreshes the
// file's time every second while it runs. A lock that this process has watched
// for two minutes without seeing it change is stale wherever it was written (a
// USB stick or a network share used from two computers); no clock is compared
// with another, so a computer whose clock is wrong neither loses its lock nor
// keeps a dead one. One whose process has ended on this computer is stale at
// once. A stale lock is taken over.
//
// The program that works on a folder makes one TFolderLock for it, holds it
// with Hold() and hands it to whatever needs to know whether it may write.

#include <QLockFile>
#include <QString>
#include <QStringList>

#include <QByteArray>
#include <QDateTime>
#include <QElapsedTimer>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

extern const char *const SFolderLockFileName; // "Vorrel.lock"
// A lock seen unchanged for this long is taken over.
constexpr std::chrono::milliseconds kFolderLockStale = std::chrono::minutes(2);

class TFolderLock
{
public:
    explicit TFolderLock(const QString &folder, std::chrono::milliseconds staleAfter = kFolderLockStale);
    ~TFolderLock(); // a lock held goes with the object

    // What holding does while another process holds the folder.
    enum class TWhenHeldElsewhere {
        GoWithout,   // vorrel-cli: a command that only reads runs without the lock
        TakeWhenFree // the window: read-only until the holder lets the folder go
    };
    // Takes the lock when it is free or stale, and holds it until Unlock: a
    // thread of this object's own refreshes the lock file every second (so it
    // never goes stale while this process runs, whether or not an event loop
    // does) and, with TakeWhenFree, takes the lock as soon as it is free.
    // Whether the lock is held now.
    bool Hold(TWhenHeldElsewhere whenHeldElsewhere);
    // Takes the lock now when it is free or stale, or refreshes it when this
    // object holds it; false while another running process holds it, when it
    // was taken over meanwhile (the other holder's file is left alone), or
    // when the lock file cannot be made.
    bool TryLock();
    // For a program that cannot wait in the background (vorrel-cli), after a
    // TryLock found the folder held: watches the holder's lock until it
    // changes (its holder lives: false), stands unchanged for the stale time
    // (taken over: true) or its holder lets go (taken: true). onQuiet runs
    // once when the lock has not changed for a few seconds, to say why this
    // waits.
    bool TakeWhenStale(const std::function<void()> &onQuiet);
    bool IsLocked() const;
    // Lets the lock go and stops holding it.
    void Unlock();

    // After a TryLock that failed: whether another process holds the lock,
    // which one, on which computer, and whether it is vorrel-cli.
    bool InUse() const { return FFound.Error == QLockFile::LockFailedError; }
    bool HeldByOther() const { return FFound.Pid > 0; }
    qint64 HolderPid() const { return FFound.Pid; }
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
    // Who held the folder (HolderText) at a moment this object could not take
    // the lock, since ForgetOtherHolders: they may have changed the table files.
    QStringList OtherHolders() const;
    void ForgetOtherHolders();

    const QString &Folder() const { return FFolder; }
    QString FileName() const;

private:
    // Who holds the lock file, as a failed attempt to take it found it.
    struct THolder
    {
        QLockFile::LockError Error = QLockFile::NoError;
        qint64 Pid = 0;
        QString Host; // empty on this computer
        QString Program;
    };
    static bool IsTool(const THolder &holder);
    static QString HolderTextOf(const THolder &holder);
    // What this process last saw of another holder's lock file, and since
    // when (a steady clock of this computer) it has not changed.
    struct TLockWatch
    {
        bool Seen = false;
        QByteArray Contents;
        QDateTime Modified;
        QElapsedTimer Unchanged;
        int Changes = 0;
    };
    // With FMutex held: whether the lock file held by another has stood
    // unchanged for the stale time; notes a change.
    bool WatchedUntilStale();
    // With FMutex held: refreshes the lock held, or takes it when it is free
    // or was taken over; otherwise says who holds it.
    bool RefreshOrTake(THolder &found);
    // With FMutex held: refreshes the lock held; false when it was lost.
    bool RefreshHeld();
    // With FMutex held: lets go of a lock file that is no longer this
    // object's without deleting it.
    void LetGoOfForeignFile();
    void NoteOtherHolder(const THolder &holder);
    bool OwnsFile() const;
    void StopHolding();

    QString FFolder;
    QString FFileName;
    mutable std::mutex FMutex; // the lock file, the other holders; the holding thread takes it
    std::chrono::milliseconds FStaleAfter;
    std::unique_ptr<QLockFile> FLock;
    TLockWatch FWatch;
    THolder FFound; // by the last TryLock; only its caller's thread reads it
    QStringList FOtherHolders;
    TWhenHeldElsewhere FWhenHeldElsewhere = TWhenHeldElsewhere::GoWithout;
    std::thread FHolding;
    std::mutex FStopMutex;
    std::condition_variable FStopHolding;
    bool FStopping = false;
};
