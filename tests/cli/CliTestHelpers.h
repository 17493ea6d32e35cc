#pragma once

// Running vorrel-cli (VORREL_CLI, defined by the test target) and looking at
// a whole folder, for the tests that check what the tool leaves on disk.

#include "common/uFileUtils.h"

#include <QDateTime>
#include <QDirIterator>
#include <QFileInfo>
#include <QMap>
#include <QProcess>
#include <QStringList>

struct TRun
{
    int ExitCode = -1;
    QString Out, Err;
};

// Runs the tool to its end; for commands that need no server of this process.
inline TRun cli(const QStringList &args)
{
    QProcess p;
    p.start(QStringLiteral(VORREL_CLI), args);
    p.waitForFinished(60000);
    return {p.exitCode(), QString::fromLocal8Bit(p.readAllStandardOutput()), QString::fromLocal8Bit(p.readAllStandardError())};
}

// Every file and folder under a folder with its bytes; Reports left out when asked.
inline QMap<QString, QByteArray> snapshot(const QString &folder, bool withReports = true)
{
    QMap<QString, QByteArray> files;
    QDirIterator it(folder, QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (!withReports && path.contains(QLatin1String("/Reports")))
            continue;
        files.insert(path, QFileInfo(path).isFile() ? ReadFileText(path) : QByteArray("<dir>"));
    }
    return files;
}

// Every file under a folder with its modification time: a file written again
// with the same bytes shows here.
inline QMap<QString, QDateTime> fileTimes(const QString &folder)
{
    QMap<QString, QDateTime> times;
    QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        times.insert(path, QFileInfo(path).lastModified());
    }
    return times;
}

// Sets every file's modification time back a day, so that a file written
// again, however soon, shows a different time.
inline void ageFiles(const QString &folder)
{
    QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile file(it.next());
        if (file.open(QIODevice::ReadWrite))
            file.setFileTime(QDateTime::currentDateTime().addDays(-1), QFileDevice::FileModificationTime);
    }
}

// The files that hold the same bytes as before but were written again since
// ageFiles(): a command should write only what it changes.
inline QStringList rewrittenUnchanged(const QString &folder, const QMap<QString, QByteArray> &bytesBefore,
                                      const QMap<QString, QDateTime> &agedTimes)
{
    QStringList rewritten;
    const QMap<QString, QByteArray> now = snapshot(folder);
    const QMap<QString, QDateTime> times = fileTimes(folder);
    for (auto it = agedTimes.cbegin(); it != agedTimes.cend(); ++it)
        if (now.value(it.key()) == bytesBefore.value(it.key()) && times.value(it.key()) != it.value())
            rewritten << it.key();
    return rewritten;
}
