#pragma once

// What every vorrel-cli command shares: its output, the data module and the
// lock of its folder, the load that stops at a warning, and Ctrl+C.

#include "cli/uCliCommands.h"
#include "database/uFolderLock.h"
#include "database/uLoadOptions.h"
#include "database/uMainDM.h"
#include "database/uUserNotifier.h"

// A line on standard output.
void CliOut(const QString &line);
// "vorrel-cli: " and the text on standard error; a message's second line
// names the file and the line where a load stopped.
void CliError(const QString &text);
// A value for a tab-separated line: a tab or a line break in it would break
// the line apart, so each becomes a space.
QString CliColumn(const QByteArray &value);

// Load warnings mean the tables in memory are not what the files hold:
// nothing may be saved or reported from them.
class TRecordingNotifier : public TUserNotifier
{
public:
    void Warning(const QString &caption, const QString &text) override;
    QStringList Warnings;
};

// What a command does after a load warning.
struct TLoadRules
{
    // Every row is there when only values were cut: a command that only
    // reads may go on (check and find).
    bool GoOnWhenEveryRowLoaded = false;
    QString NothingSaved = QStringLiteral("The tables did not load in full; nothing was saved");
};

// One command's run on its folder.
class TCliSession
{
public:
    TCliSession(const TCliCommand &command, const QString &folder, const QStringList &args, const TCliOptions &options);

    // One writer per folder: a command that writes holds the lock the window
    // holds, or stops before it reads; one that only reads goes on and says
    // that the folder is in use. Then the tables are loaded. 0 when the
    // command may go on, else the exit code it ends with (what stopped it is
    // on standard error).
    int Load(const TLoadRules &rules = {});
    bool LoadWarned() const { return !Notifier.Warnings.isEmpty(); }
    // Whether Ctrl+C came while files were written (the command then ends
    // with 130 once they are whole).
    static bool Interrupted();
    // The territories a command works on: one by its number, or all of them (--all).
    QList<int> TerritoryRows(const QString &which);

    const TCliCommand &Command;
    const QStringList Args;
    const TCliOptions Options;
    // What the command needs of the load (find: no name filter, only the
    // residents that hold its text).
    TLoadOptions LoadOptions;
    TRecordingNotifier Notifier;
    TdmMain dm;
    TFolderLock Lock; // given up before the data module goes
};

// Runs a command on the folder that the options name, or on the default data
// folder; its exit code.
int RunCliCommand(const TCliCommand &command, const QStringList &args, const TCliOptions &options);
