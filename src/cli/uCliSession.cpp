/*
 * Holds the shared run of each vorrel-cli command. RunCliCommand checks the folder, installs the
 * Ctrl+C handler and builds a TCliSession, whose constructor wires the notifier and a settings
 * reporter into the data module. A command then calls Load, which takes or goes without the folder
 * lock, loads the tables, and turns the collected warnings into error lines and an exit code. The
 * flag set by the handler replaces the final exit code with 130.
 */
#include "cli/uCliSession.h"

#include "common/uAnsiCodec.h"
#include "common/uErrors.h"
#include "common/uFileUtils.h"
#include "common/uFilesChanging.h"

#include <QDir>

#include <csignal>
#include <cstdio>
#include <unistd.h>

namespace {

// Ctrl+C ends a command at once and saves nothing; one that comes while
// files are written or put in place waits for them to be whole, and the
// command ends with the same code after that.
volatile std::sig_atomic_t g_interrupted = 0;

extern "C" void onInterrupt(int)
{
    // _exit ends the process without destructors or stdio flushing; it is taken only when
    // FilesChanging reports no write under way.
    if (!FilesChanging())
        _exit(130);
    g_interrupted = 1;
}

} // namespace

void CliOut(const QString &line)
{
    std::fputs(qPrintable(line + QLatin1Char('\n')), stdout);
}

void CliError(const QString &text)
{
    const QString lines = QString(text).replace(QLatin1String("\r\n"), QLatin1String("\n"));
    std::fputs(qPrintable(QStringLiteral("vorrel-cli: ") + lines + QLatin1Char('\n')), stderr);
}

QString CliColumn(const QByteArray &value)
{
    QString text = AnsiToUnicode(value);
    for (QChar &c : text)
        if (c == u'\t' || c == u'\r' || c == u'\n')
            c = u' ';
    return text;
}

void TRecordingNotifier::Warning(const QString &caption, const QString &text)
{
    Warnings.append(caption + QLatin1String(": ") + text);
}

TCliSession::TCliSession(const TCliCommand &command, const QString &folder, const QStringList &args,
                         const TCliOptions &options)
    : Command(command), Args(args), Options(options), dm(folder, &Notifier), Lock(folder)
{
    dm.Settings().KeepFileUnwritten();
    // Settings are read after the load's warnings are out: said at once.
    dm.Settings().SetBadValueReporter([](const QString &text) { CliError(text); });
}

int TCliSession::Load(const TLoadRules &rules)
{
    bool held = Lock.Hold(TFolderLock::TWhenHeldElsewhere::GoWithout);
    if (!held && Command.Writes) {
        // A lock left on another computer is only known by watching it.
        held = Lock.InUse() && Lock.TakeWhenStale([this] {
            CliError(Lock.InUseText()
                     + QStringLiteral("; its lock has not changed for 5 seconds and is taken over when it stays "
                                      "unchanged for 2 minutes (Ctrl+C stops waiting)"));
        });
        if (!held) {
            CliError(Lock.InUseMessage());
            return 1;
        }
    }
    if (!held) {
        if (Lock.InUse())
            CliError(Lock.InUseText() + QStringLiteral("; read the table files as last saved"));
        // Without the lock, the load must neither rename old files nor act as the lock's holder.
        LoadOptions.RenameOldFiles = false;
        LoadOptions.HoldsLock = false;
    }
    try {
        dm.LoadTables(LoadOptions);
    } catch (const EVorrelError &) {
        // Warnings gathered before the failure are printed first; RunCliCommand prints the error
        // itself after the rethrow.
        for (const QString &warning : Notifier.Warnings)
            CliError(warning);
        throw;
    }
    if (Notifier.Warnings.isEmpty())
        return 0;
    // The warnings' lines on what a save would do are the window's: this
    // tool never saves after a load warning.
    for (const QString &warning : Notifier.Warnings) {
        QStringList lines = warning.split(QStringLiteral("\r\n"));
        // Splitting on "\r\n" lets each "Saving " line drop alone while the rest of the warning
        // keeps its form.
        lines.removeIf([](const QString &line) { return line.startsWith(QLatin1String("Saving ")); });
        CliError(lines.join(QStringLiteral("\r\n")));
    }
    // A command allowed to go on still stops when NotLoadedTableFiles lists any file; otherwise
    // NothingSaved is printed and the command's failure code returned.
    if (rules.GoOnWhenEveryRowLoaded && dm.NotLoadedTableFiles().isEmpty())
        return 0;
    CliError(rules.NothingSaved);
    return Command.FailureExitCode;
}

bool TCliSession::Interrupted()
{
    return g_interrupted;
}

QList<int> TCliSession::TerritoryRows(const QString &which)
{
    QList<int> rows;
    if (which == QLatin1String("--all")) {
        for (int r = 0; r < dm.kbmTerritory->RecordCount(); ++r)
            rows.append(r);
    } else if (dm.kbmTerritory->Locate(QStringLiteral("Number"), {UnicodeToAnsi(which)}, false)) {
        rows.append(dm.kbmTerritory->CurrentRow());
    } else {
        throw EVorrelError(QStringLiteral("Territory '%1' not found").arg(which));
    }
    return rows;
}

int RunCliCommand(const TCliCommand &command, const QStringList &args, const TCliOptions &options)
{
    const QString folder = options.Dir ? QDir(*options.Dir).absolutePath() : DataFolder();
    if (!QDir(folder).exists()) {
        CliError(QStringLiteral("no such folder: %1").arg(folder));
        return command.FailureExitCode;
    }
    // The handler is set after the folder check and before the session loads or writes anything.
    std::signal(SIGINT, onInterrupt);
    try {
        TCliSession session(command, folder, args, options);
        const int code = command.Run(session);
        // 130 replaces the command's own code, and the same happens after a caught exception
        // below.
        return TCliSession::Interrupted() ? 130 : code;
    } catch (const EVorrelError &e) {
        CliError(e.message());
    } catch (const std::exception &e) {
        CliError(QString::fromLocal8Bit(e.what()));
    }
    return TCliSession::Interrupted() ? 130 : command.FailureExitCode;
}
