/*
 * Finds the program and data folders and wraps whole-file reads and writes so that every failure
 * raises an EVorrelError whose message names the file. DataFolder passes AppFolder, the build's
 * install folder and UserDataFolder to DataFolderFor, which picks one. The other helpers turn
 * digit text into an int with an overflow check and pick an unused backup name.
 */
#include "common/uFileUtils.h"

#include "BuildInfo.h"
#include "common/uErrors.h"
#include "common/uTextUtils.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <limits>

QString AppFolder()
{
    return QCoreApplication::applicationDirPath();
}

QString DataFolderFor(const QString &appFolder, const QString &installFolder, const QString &userFolder)
{
    const QFileInfo app(appFolder);
    const QString canonical = app.canonicalFilePath();
    // Canonical paths resolve symlinks and relative parts, so the install folder is recognised
    // however it is reached. A folder that does not exist has an empty canonical path and never
    // counts as installed.
    const bool installed = !canonical.isEmpty() && canonical == QFileInfo(installFolder).canonicalFilePath();
    // A folder that is not the install folder is still used only if it exists as a folder and is
    // writable.
    return !installed && app.isDir() && app.isWritable() ? appFolder : userFolder;
}

QString UserDataFolder()
{
    // Not AppDataLocation: that depends on the application name, which
    // differs between the window and vorrel-cli.
    QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    // A relative XDG_DATA_HOME is ignored, as the base-directory rules say: it
    // would name another folder once the current folder changes.
    if (base.isEmpty() || QDir::isRelativePath(base))
        base = QDir::homePath() + QStringLiteral("/.local/share");
    return base + QStringLiteral("/Vorrel");
}

QString DataFolder()
{
    return DataFolderFor(AppFolder(), QStringLiteral(VORREL_INSTALL_BINDIR), UserDataFolder());
}

QString FileOpenErrorText(const QString &path, const QString &reason)
{
    return QStringLiteral("Cannot open file \"%1\". %2").arg(path, reason);
}

QString FileCreateErrorText(const QString &path, const QString &reason)
{
    return QStringLiteral("Cannot create file \"%1\". %2").arg(path, reason);
}

QString FileWriteErrorText(const QString &path, const QString &reason)
{
    return QStringLiteral("Cannot write file \"%1\". %2").arg(path, reason);
}

void AppendFileText(const QString &path, QByteArray &text)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw EVorrelError(FileOpenErrorText(path, file.errorString()));
    // readAll can stop on an error after a successful open, so the error state is checked before
    // appending. On failure, text is left as it was.
    const QByteArray content = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw EVorrelError(FileOpenErrorText(path, file.errorString()));
    text.append(content);
}

QByteArray ReadFileText(const QString &path)
{
    QByteArray text;
    AppendFileText(path, text);
    return text;
}

void WriteFileText(const QString &path, const QByteArray &text)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw EVorrelError(FileCreateErrorText(path, file.errorString()));
    if (file.write(text) != text.size() || !file.flush())
        throw EVorrelError(FileWriteErrorText(path, file.errorString()));
}

int DigitsToInt(const QByteArray &text)
{
    // The value builds up in 64 bits, so it is compared with int's maximum before it can overflow.
    // Each step adds at most one digit, so it stays far inside the qint64 range.
    const QByteArray digits = KeepDigits(text);
    qint64 value = 0;
    for (char c : digits) {
        // For example, the digits "2147483648" pass int's maximum only on the last digit and raise
        // the error there.
        value = value * 10 + (c - '0');
        if (value > std::numeric_limits<int>::max())
            throw EVorrelError(QStringLiteral("'%1' is not a valid integer value").arg(QString::fromLatin1(digits)));
    }
    return int(value);
}

QString FreeBackupName(const QString &path)
{
    QString name = path + QStringLiteral(".bak");
    // Numbering starts at 2, so the names run .bak, .bak2, .bak3; the first name that does not
    // exist wins.
    for (int n = 2; QFileInfo::exists(name); ++n)
        name = path + QStringLiteral(".bak%1").arg(n);
    return name;
}
