#pragma once

// The table files of one folder: which table is kept in which file, what each
// file looked like when this run last loaded or saved it, and the rule that
// a file not loaded in full is never lost (it becomes "<name>.bak" before a
// save replaces it). Knows tables and files, not what the tables hold.

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>

class TMemTable;

extern const char *const SCommitRecordName; // "Vorrel.commit"
extern const char *const SDiskFullText;

class TTableFiles
{
public:
    struct TTableFile
    {
        TMemTable *Table;
        QString FileName;
        // Written only once the file exists or the table holds rows, so that
        // a folder that never used it stays as it was.
        bool OnlyWithRows = false;
    };

    TTableFiles(const QString &folder, QList<TTableFile> files);

    const QString &Folder() const { return FFolder; }
    const QList<TTableFile> &Files() const { return FFiles; }
    QString FileNameOf(const TMemTable *table) const;
    TMemTable *TableOf(const QString &fileName) const;
    bool Exists(const TMemTable *table) const;

    // Old ".cvs" names of the files become ".csv" where no ".csv" file exists.
    void RenameOldFiles();

    // A save is one change of the folder: every file is written in full to
    // "<name>.saving" first; then the commit record SCommitRecordName names
    // them, and only then are they renamed into place and the record
    // removed. A save stopped at any moment is completed (record written) or
    // undone (no record) by RecoverSave, which the folder's writer runs
    // before it reads anything.
    // Whether a save has been recorded and not yet finished.
    bool SavePending() const;
    // Completes a recorded save or removes what an unrecorded one wrote;
    // true when there was anything to do.
    bool RecoverSave();

    // Before a load: every file that exists counts as kept until it loads in
    // full, and the files' stamps are taken (a change made while they are
    // read counts). partly: some rows will be left out on purpose, so no save
    // may follow.
    void BeginLoad(bool partly);
    // Appends the file's rows to its table; keep: the rows to store (the
    // others are read and checked all the same).
    void LoadFile(TMemTable *table, int threads, const std::function<bool(const char *)> &keep = nullptr);
    // A load that stopped: the table's file stays kept.
    void MarkNotLoaded(TMemTable *table);

    // Whether a file changed (or appeared or went) since BeginLoad.
    bool ChangedSinceLoad() const;

    // Files that exist but were not loaded in full in this run.
    QStringList KeptFiles() const;
    // Of those, the ones not loaded at all or only in part (not only values
    // cut); skip: files not asked for.
    QStringList NotLoadedFiles(const QSet<const TMemTable *> &skip = {}) const;
    // "<file>, line N, field F: ..." of the last load.
    const QStringList &ValueWarnings() const { return FValueWarnings; }

    // Files changed on disk (size or time, or a file that appeared) since
    // this run loaded or saved them, and that a save would change.
    QStringList ChangedFiles() const;
    // Writes every file (those changed on disk only when named in overwrite;
    // otherwise nothing is written and the save fails).
    void SaveAll(const QStringList &overwrite);
    // Writes only the files whose bytes would change, and any that is
    // missing; returns the files written.
    QStringList SaveChanged();

private:
    struct TFileStamp
    {
        bool Exists = false;
        qint64 Size = 0;
        QDateTime Modified;
        bool operator==(const TFileStamp &) const = default;
    };
    static TFileStamp StampOf(const QString &fileName);
    // Whether the file holds exactly the bytes a save of the table would write.
    static bool FileHolds(TMemTable &table, const QString &path);
    QString PathOf(const QString &fileName) const;
    bool NeverWritten(const TTableFile &tf) const;
    void CheckSavable() const;
    // Writes the files as one change (see RecoverSave).
    void SaveFiles(const QList<TTableFile> &files);

    QString FFolder;
    QList<TTableFile> FFiles;
    QSet<const TMemTable *> FKept;
    QSet<const TMemTable *> FDamaged; // loaded in full, with value warnings
    bool FPartly = false;
    QStringList FValueWarnings;
    QHash<QString, TFileStamp> FStamps;
};
