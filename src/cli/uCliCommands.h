#pragma once

// vorrel-cli's commands and options as one table: each command's name, its
// arguments, whether it writes (and so takes the folder's lock), its help and
// the function that runs it. The command line parser, the help texts and the
// tests of the manual page and the bash completion all read this table, so a
// new command is one entry here and a run function in its group's unit.

#include "database/uAssignments.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

class TCliSession;

// What the options of a command line say.
struct TCliOptions
{
    std::optional<QString> Dir;        // --dir
    bool AcceptFailures = false;       // query --accept-failures
    QString Territory;                 // import --territory
    bool CreateTerritories = false;    // import --create-territories
    QString Sheet;                     // import --sheet; empty: a workbook's first
    QString Output;                    // export --output, absolute; empty: standard output
    QDate Date = QDate::currentDate(); // assign, return and call --date
    std::optional<QString> Publisher;  // call --publisher; unset: who had the territory out
    QString Note;                      // call --note
    TStandingFilter Filter = TStandingFilter::All; // assignments --available, --out, ...
    int Months = 0;                    // of --overdue or --unworked; 0: the default
    QString Term;                      // service test --term; null: none given
};

struct TCliOption
{
    // Which commands take the option.
    enum class TScope {
        EveryCommand,
        ItsCommands,          // another command refuses it, naming the ones it is for
        ItsCommandsOthersPass // the tool's first options: every command has always let them pass
    };
    QString Name;                // without its dashes: "date" for --date
    QString ValueName = {};      // "YYYY-MM-DD"; empty when it takes no value
    bool ValueOptional = false;  // "--overdue [MONTHS]": the next word when it is a number
    TScope Scope = TScope::ItsCommands;
    QString Choice = {};         // options of one choice exclude each other ("standing")
    QString Help;
    // Stores the option (and its value) in the options; a wrong value is the
    // returned message, empty when it is right.
    QString (*Apply)(TCliOptions &options, const QString &value) = nullptr;
};

struct TCliCommand
{
    QString Name;
    QString Arguments = {};      // as the help shows them: "NUMBER|--all", "[--] TEXT"
    int ArgumentCount = 0;
    // Arguments it may take beyond ArgumentCount (service: list, check FILE, test FILE PAGE).
    int MoreArguments = 0;
    // Its argument is a text that may begin with "-" (find -2399) and must not be blank.
    bool TextArgument = false;
    // It writes the table files: it takes the folder's lock or stops; a
    // command that only reads goes on without the lock.
    bool Writes = false;
    QStringList Options = {};    // the names of its own options (--dir goes with every command)
    QString Summary;             // its line in `vorrel-cli --help`
    QString Help;                // `vorrel-cli help NAME`, after the usage line
    // 1; find's is 2, as grep's, for 1 says that nothing matched.
    int FailureExitCode = 1;
    // Runs the command on its folder; null for help, which the command line
    // parser answers itself, before any folder is opened.
    int (*Run)(TCliSession &session) = nullptr;
};

const QList<TCliCommand> &CliCommands();
const QList<TCliOption> &CliOptions();
const TCliCommand *FindCliCommand(const QString &name);
const TCliOption *FindCliOption(const QString &name);
// The names of the commands that take the option.
QStringList CommandsTaking(const TCliOption &option);
