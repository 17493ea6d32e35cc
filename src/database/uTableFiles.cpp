#include "database/uTableFiles.h"

#include "common/uErrors.h"
#include "common/uFileUtils.h"
#include "common/uFilesChanging.h"
#include "tableengine/uCSVStreamFormat.h"
#include "tableengine/uMemTable.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QIODevice>

#include <algorithm>
#include <optional>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

const char *const SCommitRecordName = "Vorrel.commit";
const char *const SDiskFullText = "The disk is full: nothing was saved. Free some space and save again.";

// File names are relative: the data module makes the folder the current one
// before it loads or saves, and messages name a file as the user knows it.

namespace {

// Compares what is written to it with a file's bytes, keeping none of them.
class TCompareDevice : public QIODevice
{
public:
    explicit TCompareDevice(QIODevice &file) : FFile(file) { open(QIODevice::WriteOnly); }
    // Whether everything written equals the whole file.
    bool Same() const { return FSame && FFile.atEnd(); }

protected:
    qint64 readData(char *, qint64) override { return -1; }
    qint64 writeData(const char *data, qint64 length) override
    {
        if (FSame) {
            FRead.resize(size_t(length));
            FSame = FFile.read(FRead.data(), length) == length && std::memcmp(FRead.data(), data, size_t(length)) == 0;
        }
        return length;
    }

private:
    QIODevice &FFile;
    std::vector<char> FRead;
    bool FSame = true;
};

const char *const SPendingSuffix = ".saving";
const char *const SRecordFirstLine = "Vorrel save";
const char *const SRecordLastLine = "end";

QString pendingName(const QString &fileName)
{
    return fileName + QLatin1String(SPendingSuffix);
}

// Renames over an existing file in one step, as QFile::rename does not.
bool replaceFile(const QString &from, const QString &to)
{
    return std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
}

// Makes the names in the folder (renames, new and removed files) last.
void syncFolder(const QString &folder)
{
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

bool diskFull(const QFileDevice &file)
{
    return file.error() == QFileDevice::ResourceError || errno == ENOSPC;
}

// Writes, flushes and syncs the bytes a writer gives; the file is closed after.
void writeDurably(const QString &path, const QString &name, const std::function<void(QFile &)> &write)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        if (diskFull(file))
            throw EVorrelError(QString::fromLatin1(SDiskFullText));
        throw EVorrelError(FileCreateErrorText(name, file.errorString()));
    }
    errno = 0;
    try {
        write(file);
    } catch (const EVorrelError &) {
        if (diskFull(file))
            throw EVorrelError(QString::fromLatin1(SDiskFullText));
        throw;
    }
    if (!file.flush() || ::fsync(file.handle()) != 0) {
        if (diskFull(file) || errno == ENOSPC)
            throw EVorrelError(QString::fromLatin1(SDiskFullText));
        throw EVorrelError(FileWriteErrorText(name, file.errorString()));
    }
    file.close();
}

// One recorded save: the files to put in place, each with the backup name
// its old contents move to first (empty: none).
struct TRecordedFile
{
    QString Name, Backup;
};

QByteArray recordText(const QList<TRecordedFile> &files)
{
    QByteArray text = QByteArray(SRecordFirstLine) + "\r\n";
    for (const TRecordedFile &f : files)
        text += "file\t" + QFile::encodeName(f.Name) + '\t' + QFile::encodeName(f.Backup) + "\r\n";
    return text + SRecordLastLine + "\r\n";
}

// The files of a whole record; nothing when it is not one this program
// finished writing.
std::optional<QList<TRecordedFile>> readRecord(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QList<QByteArray> lines = file.readAll().split('\n');
    QList<TRecordedFile> files;
    bool first = true, ended = false;
    for (QByteArray line : lines) {
        if (line.endsWith('\r'))
            line.chop(1);
        if (first) {
            if (line != SRecordFirstLine)
                return std::nullopt;
            first = false;
        } else if (line == SRecordLastLine) {
            ended = true;
            break;
        } else {
            const QList<QByteArray> parts = line.split('\t');
            if (parts.size() != 3 || parts[0] != "file" || parts[1].isEmpty() || parts[1].contains('/'))
                return std::nullopt;
            files.append({QFile::decodeName(parts[1]), QFile::decodeName(parts[2])});
        }
    }
    if (!ended)
        return std::nullopt;
    return files;
}

// Puts a recorded save's files in place; safe to run again after a stop.
void applyRecord(const QList<TRecordedFile> &files)
{
    for (const TRecordedFile &f : files) {
        const QString pending = pendingName(f.Name);
        if (!QFile::exists(pending))
            continue; // already in place
        if (!f.Backup.isEmpty() && QFile::exists(f.Name) && !QFile::exists(f.Backup) && !replaceFile(f.Name, f.Backup))
            throw EVorrelError(QStringLiteral("Cannot rename file \"%1\" to \"%2\". %3")
                                   .arg(f.Name, f.Backup, QString::fromLocal8Bit(std::strerror(errno))));
        if (!replaceFile(pending, f.Name))
            throw EVorrelError(QStringLiteral("Cannot rename file \"%1\" to \"%2\". %3")
                                   .arg(pending, f.Name, QString::fromLocal8Bit(std::strerror(errno))));
    }
}

QString changedOutsideText(const QString &name)
{
    return QStringLiteral("%1 was changed outside Vorrel since it was loaded; nothing was saved").arg(name);
}

} // namespace

TTableFiles::TTableFiles(const QString &folder, QList<TTableFile> files) : FFolder(folder), FFiles(std::move(files))
{
}

QString TTableFiles::FileNameOf(const TMemTable *table) const
{
    for (const TTableFile &tf : FFiles)
        if (tf.Table == table)
            return tf.FileName;
    return {};
}

TMemTable *TTableFiles::TableOf(const QString &fileName) const
{
    for (const TTableFile &tf : FFiles)
        if (tf.FileName == fileName)
            return tf.Table;
    return nullptr;
}

bool TTableFiles::Exists(const TMemTable *table) const
{
    return QFile::exists(FileNameOf(table));
}

QString TTableFiles::PathOf(const QString &fileName) const
{
    return QDir(FFolder).filePath(fileName);
}

void TTableFiles::RenameOldFiles()
{
    for (const TTableFile &tf : FFiles) {
        if (tf.OnlyWithRows)
            continue; // newer than the old names
        QString old = tf.FileName;
        old.replace(QLatin1String(".csv"), QLatin1String(".cvs"));
        if (QFile::exists(old) && !QFile::exists(tf.FileName))
            QFile::rename(old, tf.FileName);
    }
}

TTableFiles::TFileStamp TTableFiles::StampOf(const QString &fileName)
{
    const QFileInfo info(fileName);
    if (!info.isFile())
        return {}; // a folder in its place is no file to overwrite
    return {true, info.size(), info.lastModified()};
}

void TTableFiles::BeginLoad(bool partly)
{
    FStamps.clear();
    for (const TTableFile &tf : FFiles)
        FStamps.insert(tf.FileName, StampOf(tf.FileName));
    // A table file that is not loaded in full must never be lost: saving
    // moves it aside first (see SaveFiles).
    FKept.clear();
    FDamaged.clear();
    FValueWarnings.clear();
    FPartly = partly;
    for (const TTableFile &tf : FFiles)
        if (QFile::exists(tf.FileName))
            FKept.insert(tf.Table);
}

bool TTableFiles::ChangedSinceLoad() const
{
    for (const TTableFile &tf : FFiles)
        if (StampOf(tf.FileName) != FStamps.value(tf.FileName))
            return true;
    return false;
}

void TTableFiles::LoadFile(TMemTable *table, int threads, const std::function<bool(const char *)> &keep)
{
    const qsizetype warned = FValueWarnings.size();
    TCSVLoadOptions options;
    options.Threads = threads;
    options.Keep = keep;
    TCSVStreamFormat::LoadFromFile(*table, FileNameOf(table), &FValueWarnings, options);
    // A file whose load stopped halfway stays kept, and so does one with a
    // value the table does not hold as the file does.
    if (FValueWarnings.size() == warned)
        FKept.remove(table);
    else
        FDamaged.insert(table);
}

void TTableFiles::MarkNotLoaded(TMemTable *table)
{
    FKept.insert(table);
    FDamaged.remove(table);
}

QStringList TTableFiles::KeptFiles() const
{
    QStringList names;
    for (const TTableFile &tf : FFiles)
        if (FKept.contains(tf.Table))
            names.append(tf.FileName);
    return names;
}

QStringList TTableFiles::NotLoadedFiles(const QSet<const TMemTable *> &skip) const
{
    QStringList names;
    for (const TTableFile &tf : FFiles)
        if (FKept.contains(tf.Table) && !FDamaged.contains(tf.Table) && !skip.contains(tf.Table))
            names.append(tf.FileName);
    return names;
}

bool TTableFiles::FileHolds(TMemTable &table, const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    TCompareDevice compare(file);
    TCSVStreamFormat::SaveToDevice(table, compare, path);
    return compare.Same();
}

QStringList TTableFiles::ChangedFiles() const
{
    QStringList changed;
    for (const TTableFile &tf : FFiles) {
        const QString path = PathOf(tf.FileName);
        const TFileStamp now = StampOf(path);
        // A file gone from disk loses nothing when it is written again.
        if (!now.Exists || now == FStamps.value(tf.FileName))
            continue;
        // Another copy that saved the same tables (or a resave) wrote what
        // this save would write.
        if (!FileHolds(*tf.Table, path))
            changed.append(tf.FileName);
    }
    return changed;
}

bool TTableFiles::NeverWritten(const TTableFile &tf) const
{
    return tf.OnlyWithRows && tf.Table->TotalRowCount() == 0 && !QFile::exists(tf.FileName);
}

void TTableFiles::CheckSavable() const
{
    // Writing them would lose every row the load left out.
    if (FPartly)
        throw EVorrelError(QStringLiteral("Only the residents a search needs were loaded; nothing was saved"));
}

bool TTableFiles::SavePending() const
{
    return QFile::exists(QLatin1String(SCommitRecordName));
}

bool TTableFiles::RecoverSave()
{
    const TFilesChanging changing;
    const QString record = QString::fromLatin1(SCommitRecordName);
    bool acted = false;
    if (QFile::exists(record)) {
        if (const auto files = readRecord(record)) {
            applyRecord(*files);
            syncFolder(FFolder);
        }
        // A record that is not whole was never acted on: the pending files go.
        QFile::remove(record);
        acted = true;
    }
    if (QFile::remove(pendingName(record)))
        acted = true;
    for (const TTableFile &tf : FFiles)
        if (QFileInfo(pendingName(tf.FileName)).isFile() && QFile::remove(pendingName(tf.FileName)))
            acted = true;
    if (acted)
        syncFolder(FFolder);
    return acted;
}

void TTableFiles::SaveFiles(const QList<TTableFile> &files)
{
    const TFilesChanging changing;
    // A target that no file can replace stops the save before anything is written.
    for (const TTableFile &tf : files) {
        const QFileInfo target(tf.FileName);
        if (target.exists() && !target.isFile())
            throw EVorrelError(FileCreateErrorText(tf.FileName, QStringLiteral("A folder of that name is in the way.")));
    }
    QList<TRecordedFile> recorded;
    QStringList written;
    auto removeWritten = [&] {
        for (const QString &name : std::as_const(written))
            QFile::remove(name);
    };
    try {
        for (const TTableFile &tf : files) {
            const QString pending = pendingName(tf.FileName);
            written.append(pending);
            writeDurably(pending, tf.FileName, [&](QFile &file) { TCSVStreamFormat::SaveToDevice(*tf.Table, file, tf.FileName); });
            const bool keepOld = FKept.contains(tf.Table) && QFile::exists(tf.FileName);
            recorded.append({tf.FileName, keepOld ? FreeBackupName(tf.FileName) : QString()});
        }
        const QString recordPending = pendingName(QString::fromLatin1(SCommitRecordName));
        written.append(recordPending);
        const QByteArray text = recordText(recorded);
        writeDurably(recordPending, QString::fromLatin1(SCommitRecordName), [&](QFile &file) {
            if (file.write(text) != text.size())
                throw EVorrelError(FileWriteErrorText(QString::fromLatin1(SCommitRecordName), file.errorString()));
        });
        if (!replaceFile(recordPending, QString::fromLatin1(SCommitRecordName)))
            throw EVorrelError(FileWriteErrorText(QString::fromLatin1(SCommitRecordName),
                                                  QString::fromLocal8Bit(std::strerror(errno))));
    } catch (...) {
        removeWritten();
        throw;
    }
    // From here the save is made: a stop is completed by the next load.
    syncFolder(FFolder);
    applyRecord(recorded);
    syncFolder(FFolder);
    QFile::remove(QString::fromLatin1(SCommitRecordName));
    syncFolder(FFolder);
    for (const TTableFile &tf : files) {
        FKept.remove(tf.Table);
        FStamps.insert(tf.FileName, StampOf(tf.FileName));
    }
}

void TTableFiles::SaveAll(const QStringList &overwrite)
{
    CheckSavable();
    for (const QString &name : ChangedFiles())
        if (!overwrite.contains(name))
            throw EVorrelError(changedOutsideText(name));
    QList<TTableFile> files;
    for (const TTableFile &tf : FFiles)
        if (!NeverWritten(tf))
            files.append(tf);
    SaveFiles(files);
}

QStringList TTableFiles::SaveChanged()
{
    CheckSavable();
    QStringList differ, missing;
    for (const TTableFile &tf : FFiles) {
        if (NeverWritten(tf))
            continue;
        if (!QFile::exists(tf.FileName))
            missing.append(tf.FileName);
        else if (!FileHolds(*tf.Table, tf.FileName))
            differ.append(tf.FileName);
    }
    if (differ.isEmpty() && std::all_of(missing.cbegin(), missing.cend(), [this](const QString &name) {
            return TableOf(name)->TotalRowCount() == 0;
        }))
        return {};
    // A file that is missing is written with the others, so that tables that
    // load only in pairs find their partner.
    for (const QString &name : std::as_const(differ))
        if (StampOf(name) != FStamps.value(name))
            throw EVorrelError(changedOutsideText(name));
    QList<TTableFile> files;
    QStringList written;
    for (const TTableFile &tf : FFiles) {
        if (!differ.contains(tf.FileName) && !missing.contains(tf.FileName))
            continue;
        files.append(tf);
        written.append(tf.FileName);
    }
    SaveFiles(files);
    return written;
}
