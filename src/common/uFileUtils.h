#pragma once

#include <QByteArray>
#include <QString>

// Folder of the running executable, without a trailing separator.
QString AppFolder();

// The folder of the data files: the program's own while the user may write
// there (a build tree, an unpacked copy), otherwise the user's data folder.
// The folder the program is installed into is never used for data, not even
// when root runs it.
QString DataFolderFor(const QString &appFolder, const QString &installFolder, const QString &userFolder);
// The user's data folder, e.g. ~/.local/share/Vorrel; the same for the
// window and vorrel-cli.
QString UserDataFolder();
QString DataFolder();

// Messages of the file layer: the file in double quotes, then the system's reason.
QString FileOpenErrorText(const QString &path, const QString &reason);
QString FileCreateErrorText(const QString &path, const QString &reason);
QString FileWriteErrorText(const QString &path, const QString &reason);

// Whole-file reads and writes, byte for byte. Failures raise EVorrelError naming
// the file in double quotes with the system's reason.
QByteArray ReadFileText(const QString &path);
void AppendFileText(const QString &path, QByteArray &text);
void WriteFileText(const QString &path, const QByteArray &text);

// The first of "<path>.bak", "<path>.bak2", "<path>.bak3" ... that does not exist.
QString FreeBackupName(const QString &path);

// The digits of the text read as a signed 32-bit integer; 0 without digits.
// Raises "'%s' is not a valid integer value" when the digits overflow.
int DigitsToInt(const QByteArray &text);
