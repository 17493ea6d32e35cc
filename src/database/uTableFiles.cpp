#include "database/uTableFiles.h"

#include "common/uErrors.h"
#include "common/uFileUtils.h"
#include "tableengine/uCSVStreamFormat.h"
#include "tableengine/uMemTable.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QIODevice>

#include <algorithm>
#include <cstring>
#include <vector>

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
    // moves it aside first (see SaveFile).
    FKept.clear();
    FDamaged.clear();
    FValueWarnings.clear();
    FPartly = partly;
    for (const TTableFile &tf : FFiles)
        if (QFile::exists(tf.FileName))
            FKept.insert(tf.Table);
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

void TTableFiles::SaveFile(const TTableFile &tf)
{
    if (FKept.contains(tf.Table) && QFile::exists(tf.FileName)) {
        const QString backup = FreeBackupName(tf.FileName);
        QFile file(tf.FileName);
        if (!file.rename(backup))
            throw EVorrelError(QStringLiteral("Cannot rename file \"%1\" to \"%2\". %3")
                                   .arg(tf.FileName, backup, file.errorString()));
    }
    FKept.remove(tf.Table);
    TCSVStreamFormat::SaveToFile(*tf.Table, tf.FileName);
    FStamps.insert(tf.FileName, StampOf(tf.FileName));
}

void TTableFiles::SaveAll(const QStringList &overwrite)
{
    CheckSavable();
    for (const QString &name : ChangedFiles())
        if (!overwrite.contains(name))
            throw EVorrelError(changedOutsideText(name));
    for (const TTableFile &tf : FFiles)
        if (!NeverWritten(tf))
            SaveFile(tf);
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
    QStringList written;
    for (const TTableFile &tf : FFiles) {
        if (!differ.contains(tf.FileName) && !missing.contains(tf.FileName))
            continue;
        SaveFile(tf);
        written.append(tf.FileName);
    }
    return written;
}
