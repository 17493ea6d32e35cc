/*
 * Holds the tool's one table of options and one table of commands, each built once as a
 * function-local static and handed out by reference, and answers lookups into them by name. Each
 * option carries an Apply function that stores its value in a TCliOptions and returns a message
 * for a wrong value. Each command carries the run function from its group's unit, except help,
 * which has none. The two tables are joined only through the option names a command lists and an
 * option's Scope, as CommandsTaking shows; a name in a command's Options that no option has is
 * matched by nothing.
 */
#include "cli/uCliCommands.h"

#include "cli/uCliAssignments.h"
#include "cli/uCliServiceCommands.h"
#include "cli/uCliCalls.h"
#include "cli/uCliTableCommands.h"
#include "cli/uCliTerritoryCommands.h"
#include "cli/uCliTransferCommands.h"

#include <QFileInfo>

namespace {

using TScope = TCliOption::TScope;

// Shared by the four options of the "standing" choice. For --available and --out both option and
// months are empty, so only the filter is set. For --overdue and --unworked, months is the
// optional value: "--overdue 6" gives Overdue with Months 6, while "--overdue 0" or "--overdue
// six" gives "--overdue takes a number of months from 1 to 1200".
QString setFilter(TCliOptions &o, TStandingFilter filter, const QString &option, const QString &months)
{
    // The filter is set before the value is checked, so a refused MONTHS still leaves the filter
    // chosen; the caller acts on the returned message.
    o.Filter = filter;
    // No value given: Months stays as it was, 0 unless set before, which TCliOptions treats as the
    // default.
    if (months.isEmpty())
        return {};
    // toInt yields 0 for text that is not a number and for one too large for an int, and 0 is then
    // refused by the range check below.
    o.Months = months.toInt();
    // Both bounds are inclusive: 1 and 1200 pass, 0, 1201 and negative numbers return the message.
    if (o.Months < 1 || o.Months > 1200)
        return QStringLiteral("%1 takes a number of months from 1 to 1200").arg(option);
    return {};
}

// The options' table. An entry that leaves Scope out gets ItsCommands, the struct's default, so a
// command that does not list it refuses it. Every Apply here is a lambda without captures, which
// is what lets it convert to the plain function pointer Apply holds; a lambda that captured
// anything would not compile here.
const QList<TCliOption> &options()
{
    // Built on the first call and never changed after, so pointers into it stay valid until exit.
    // With designated initializers the fields of an entry must come in the order TCliOption
    // declares them (Name, ValueName, ValueOptional, Scope, Choice, Help, Apply), or the entry
    // does not compile.
    static const QList<TCliOption> options = {
        {.Name = "dir",
         .ValueName = "DIR",
         .Scope = TScope::EveryCommand,
         .Help = "The data folder (default: the tool's own folder when it may be written, otherwise the user's "
                 "data folder, as for the program).",
         .Apply = [](TCliOptions &o, const QString &v) { o.Dir = v; return QString(); }},
        {.Name = "accept-failures",
         .Scope = TScope::ItsCommandsOthersPass,
         .Help = "File what was found also when requests failed (without it such a territory is left as it was "
                 "and the exit code is 1).",
         .Apply = [](TCliOptions &o, const QString &) { o.AcceptFailures = true; return QString(); }},
        {.Name = "territory",
         .ValueName = "NUMBER",
         .Scope = TScope::ItsCommandsOthersPass,
         .Help = "The territory of rows without a territory value.",
         .Apply = [](TCliOptions &o, const QString &v) { o.Territory = v; return QString(); }},
        {.Name = "create-territories",
         .Scope = TScope::ItsCommandsOthersPass,
         .Help = "Create the territories that do not exist.",
         .Apply = [](TCliOptions &o, const QString &) { o.CreateTerritories = true; return QString(); }},
        {.Name = "sheet",
         .ValueName = "NAME",
         .Help = "The sheet of an .xlsx or .ods workbook to import (default: the first).",
         .Apply = [](TCliOptions &o, const QString &v) { o.Sheet = v; return QString(); }},
        {.Name = "output",
         .ValueName = "FILE",
         .Scope = TScope::ItsCommandsOthersPass,
         .Help = "The file to write (default: standard output).",
         // the tool works in the data folder; a path given is the caller's
         .Apply = [](TCliOptions &o, const QString &v) { o.Output = QFileInfo(v).absoluteFilePath(); return QString(); }},
        {.Name = "date",
         .ValueName = "YYYY-MM-DD",
         .Help = "The day it happened (default: today).",
         .Apply = [](TCliOptions &o, const QString &v) {
             // QDate::fromString gives an invalid date for text it cannot read as an ISO date.
             o.Date = QDate::fromString(v, Qt::ISODate);
             // Besides being valid, the text must be exactly ten characters, the length of
             // YYYY-MM-DD, so a form with a one-digit month or day, or anything longer, is refused
             // whatever the parser made of it.
             if (!o.Date.isValid() || v.size() != 10)
                 return QStringLiteral("--date takes a date as YYYY-MM-DD, not '%1'").arg(v);
             // An empty message tells the caller the value was accepted.
             return QString();
         }},
        {.Name = "publisher",
         .ValueName = "NAME",
         .Help = "Who called (default: whoever had the territory checked out that day, else the publisher of the "
                 "call recorded last).",
         .Apply = [](TCliOptions &o, const QString &v) { o.Publisher = v; return QString(); }},
        {.Name = "note",
         .ValueName = "TEXT",
         .Help = "A note kept with the call.",
         .Apply = [](TCliOptions &o, const QString &v) { o.Note = v; return QString(); }},
        {.Name = "available",
         .Choice = "standing",
         .Help = "Only the territories not checked out, the one to hand out next first.",
         .Apply = [](TCliOptions &o, const QString &) { return setFilter(o, TStandingFilter::Available, {}, {}); }},
        {.Name = "out",
         .Choice = "standing",
         .Help = "Only the territories checked out, the longest out first.",
         .Apply = [](TCliOptions &o, const QString &) { return setFilter(o, TStandingFilter::Out, {}, {}); }},
        {.Name = "overdue",
         .ValueName = "MONTHS",
         .ValueOptional = true,
         .Choice = "standing",
         .Help = "Only the territories out longer than MONTHS (default: the setting, 4), the longest out first.",
         .Apply = [](TCliOptions &o, const QString &v) { return setFilter(o, TStandingFilter::Overdue, "--overdue", v); }},
        {.Name = "unworked",
         .ValueName = "MONTHS",
         .ValueOptional = true,
         .Choice = "standing",
         .Help = "Only the territories without a check-in in MONTHS (default 12), never worked first.",
         .Apply = [](TCliOptions &o, const QString &v) { return setFilter(o, TStandingFilter::Unworked, "--unworked", v); }},
        {.Name = "term",
         .ValueName = "HOUSE|STREET|CITY|STATE|ZIP",
         .Help = "The search term the request is filled with (default: none, the placeholders as written).",
         .Apply = [](TCliOptions &o, const QString &v) { o.Term = v.isNull() ? QStringLiteral("") : v; return QString(); }},
    };
    // A reference to the static list, so FindCliOption can return pointers into it.
    return options;
}

// The commands' table. ArgumentCount is the number of arguments a command needs and MoreArguments
// what it may take beyond that, so service takes from 1 to 3 words. The names in a command's
// Options must match option names in options() exactly, without dashes, since CommandsTaking
// compares them with contains. --dir is listed by no command because its scope is EveryCommand.
// help has no Run and Writes stays false, as the parser answers it itself. find alone sets
// FailureExitCode to 2, because its 1 means nothing matched.
const QList<TCliCommand> &commands()
{
    // Same rules as the options' table: built once, never changed, and each entry's fields in
    // TCliCommand's declared order. Every name in the table is distinct, which keeps
    // FindCliCommand's first match the only one.
    static const QList<TCliCommand> commands = {
        {.Name = "check",
         .Summary = "load the tables; print each table's row count and any load warning",
         .Help = "Loads the tables and prints each table file's row count. A load warning goes to standard error "
                 "and the exit code is 1; when only values were cut, every row is there and the counts follow. "
                 "It never saves.",
         .Run = RunCheck},
        {.Name = "resave",
         .Writes = true,
         .Summary = "load and save every table file",
         .Help = "Loads the tables and saves every table file again, also one that did not change (the "
                 "assignments' table only when the folder has one).",
         .Run = RunResave},
        {.Name = "dedupe",
         .Arguments = "NUMBER|--all",
         .ArgumentCount = 1,
         .Writes = true,
         .Summary = "process the duplicates of one or all territories, print the log, save",
         .Help = "Processes the duplicates of one territory (by its number) or of all of them, prints the log and "
                 "saves the tables that changed.",
         .Run = RunDedupe},
        {.Name = "query",
         .Arguments = "NUMBER|--all",
         .ArgumentCount = 1,
         .Writes = true,
         .Options = {"accept-failures"},
         .Summary = "query the web services for one or all territories, print the search log, save",
         .Help = "Queries the web services for one territory or all of them with the folder's settings, prints "
                 "the search log on standard output and saves. On a terminal, one progress line per search term "
                 "goes to standard error. Ctrl+C stops the query at once and saves nothing (exit code 130). A "
                 "territory whose requests failed is left as it was and named on standard error, and the exit "
                 "code is 1, unless --accept-failures is given; the other territories are queried and saved.",
         .Run = RunQuery},
        {.Name = "report",
         .Arguments = "NUMBER|--all",
         .ArgumentCount = 1,
         .Summary = "write the reports with the folder's settings; print each file's path",
         .Help = "Writes the report of one territory or of all of them into the Reports folder with the folder's "
                 "settings and prints each file's path. A missing Report_Template.html is written again from the "
                 "built-in template when the tool may take the folder's lock; with the folder open in Vorrel the "
                 "built-in template is used and no template file is written.",
         .Run = RunReport},
        {.Name = "phone-list",
         .Arguments = "NUMBER|--all",
         .ArgumentCount = 1,
         .Summary = "write the calling lists for a phone of one or all territories; print each file's path",
         .Help = "Writes Reports/<territory> Phone.html for one territory or for each of them and prints each "
                 "file's path: one page that needs no network and no other file, with an entry per number to call "
                 "(name, street address, a tel: link to dial it) and the six outcomes to tap. A number on a "
                 "do-not-call list, or whose last outcome is \"Do not call\" or \"Not in service\", is shown "
                 "without a link. What is tapped stays in the browser for that page; Results gives it as CSV "
                 "(Territory,Phone,Called,Outcome,Publisher,Notes) to copy or to save as \"<territory> calls "
                 "<YYYY-MM-DD>.csv\". A page written again starts with nothing tapped.",
         .Run = RunPhoneList},
        {.Name = "find",
         .Arguments = "[--] TEXT",
         .ArgumentCount = 1,
         .TextArgument = true,
         .Summary = "print where TEXT is found; it may begin with \"-\" (find -2399) or \"--\" (find -- --all)",
         .Help = "Finds TEXT in all territories: their numbers, localities and notes, search terms, streets, "
                 "residents, do-not-call entries and call notes, letter case ignored; digits also find phone numbers however "
                 "they are punctuated. Prints one line per match: number, locality, street, resident, phone and "
                 "table.field, tab-separated. The exit code is 0 when something matched, 1 when nothing did and 2 "
                 "on an error or a wrong command line. TEXT may begin with \"-\" (find -2399); after \"--\" every "
                 "word is text, also one that begins with \"--\" (find -- --all).",
         .FailureExitCode = 2,
         .Run = RunFind},
        {.Name = "import",
         .Arguments = "FILE",
         .ArgumentCount = 1,
         .Writes = true,
         .Options = {"territory", "create-territories", "sheet"},
         .Summary = "add the search terms and residents of a spreadsheet (CSV, .xlsx, .ods), save; print the counts",
         .Help = "Adds the search terms of a spreadsheet's CSV file or of a sheet of an .xlsx or .ods workbook "
                 "(cells as the spreadsheet shows them; a ZIP that became a number of four digits gets its "
                 "leading 0 back) and saves; a row with a name or a phone is also a resident of its term's "
                 "street, filed as a query files one (duplicates merged when RemoveDuplicates is on, a number "
                 "marked Do Not Call put on the list), so an export imports back. It is one change: all of it "
                 "or nothing. Prints the columns matched and ignored, how many terms were "
                 "imported, how many were already there, how many were refused and how many residents came "
                 "in. Refused rows go with their "
                 "reason to NAME.rejected.csv beside the file. The exit code is 1 when rows were refused (the "
                 "others are saved) and 2 for a file it cannot read or refuses whole (a column named twice, "
                 "bytes that are not text), which writes nothing.",
         .Run = RunImport},
        {.Name = "export",
         .Arguments = "NUMBER|--all",
         .ArgumentCount = 1,
         .Options = {"output"},
         .Summary = "write the residents of one or all territories for a spreadsheet (.xlsx or CSV)",
         .Help = "Writes the residents of one territory or of all of them for a spreadsheet: as CSV (UTF-8 with a "
                 "byte-order mark) to standard output or to the --output file, or as an .xlsx workbook of text "
                 "cells when the --output file's name ends with .xlsx.",
         .Run = RunExport},
        {.Name = "assign",
         .Arguments = "NUMBER NAME",
         .ArgumentCount = 2,
         .Writes = true,
         .Options = {"date"},
         .Summary = "check a territory out to NAME (default today), save",
         .Help = "Checks a territory out to NAME on the --date given, or today, and saves. A refusal (an overlap "
                 "with another assignment, a date after today, a territory already out) exits 1 and saves "
                 "nothing.",
         .Run = RunAssign},
        {.Name = "return",
         .Arguments = "NUMBER",
         .ArgumentCount = 1,
         .Writes = true,
         .Options = {"date"},
         .Summary = "check a territory in (default today), save",
         .Help = "Checks a territory in on the --date given, or today, and saves. A refusal (a date after today "
                 "or before the check-out, a territory not out) exits 1 and saves nothing.",
         .Run = RunReturn},
        {.Name = "assignments",
         .Options = {"available", "out", "overdue", "unworked"},
         .Summary = "one line per territory: who has it, since when, when it was last checked in",
         .Help = "Prints one line per territory: number, locality, publisher, checked out, last checked in "
                 "(YYYY-MM-DD), days out or since last worked, tab-separated; every territory by its number, or "
                 "those that one of the options names.",
         .Run = RunAssignments},
        {.Name = "record",
         .Summary = "write Reports/Assignment Record.html; print its path",
         .Help = "Writes the assignment record of every territory to Reports/Assignment Record.html and prints "
                 "its path.",
         .Run = RunRecord},
        {.Name = "service",
         .Arguments = "list|check FILE|test FILE PAGE",
         .ArgumentCount = 1,
         .MoreArguments = 2,
         .Options = {"term"},
         .Summary = "list the people-search services; check a service file or try it on a saved page",
         .Help = "\"service list\" prints each people-search service, the built-in ones and those of the "
                 "service files (Services in the folder and the package's), with its host and whether it is "
                 "enabled, tab-separated. \"service check FILE\" names every problem of a service file with its "
                 "line; the exit code is 1 when it has one. \"service test FILE PAGE\" prints the request the "
                 "service would send for the --term given, the residents it reads from a result page saved from a "
                 "browser (first name, last name, street address, city, state, ZIP and phone, tab-separated) and "
                 "the next page it found. Nothing is asked on the network.",
         .Run = RunService},
        {.Name = "call",
         .Arguments = "NUMBER PHONE OUTCOME",
         .ArgumentCount = 3,
         .Writes = true,
         .Options = {"date", "publisher", "note"},
         .Summary = "record a call's outcome for a number of a territory, save",
         .Help = "Records a call of PHONE in territory NUMBER on the --date given, or today, and saves. OUTCOME is "
                 "one of Talked, \"No answer\", \"Message left\", \"Call back\", \"Do not call\" and \"Not in "
                 "service\" (letter case aside); \"Do not call\" also puts the number on the territory's do-not-call "
                 "list unless it is on a list already. A refusal (a number of no resident of the territory, a date "
                 "after today, another outcome) exits 1 and saves nothing.",
         .Run = RunCall},
        {.Name = "calls",
         .Arguments = "NUMBER|--all",
         .ArgumentCount = 1,
         .Summary = "one line per call of one or all territories, the newest first",
         .Help = "Prints one line per call of one territory or of all of them: territory number, phone, date "
                 "(YYYY-MM-DD), outcome, publisher and notes, tab-separated; the territories by number, each one's "
                 "calls newest first.",
         .Run = RunCalls},
        {.Name = "import-calls",
         .Arguments = "FILE",
         .ArgumentCount = 1,
         .Writes = true,
         .Options = {"sheet"},
         .Summary = "record the call outcomes of a results file or spreadsheet (CSV, .xlsx, .ods), save; print the counts",
         .Help = "Records the calls of the results file a phone calling list gives, or of the same columns typed into "
                 "a spreadsheet's CSV file or a sheet of an .xlsx or .ods workbook: Territory, Phone, Called "
                 "(YYYY-MM-DD or dd/mm/yyyy), Outcome, Publisher and Notes, in any order and letter case (Publisher "
                 "and Notes may be left out). Each row is checked as the call command checks a call; a row already "
                 "recorded (the same territory, number, day and outcome) is skipped. Saves CallTable.csv, and "
                 "DoNotCallTable.csv when a \"Do not call\" came in, and prints how many calls were recorded, how "
                 "many were already recorded and how many were refused. Refused rows go with their reason to "
                 "NAME.rejected.csv beside the file. The exit code is 1 when rows were refused (the others are "
                 "saved) or the folder is in use, and 2 for a file it cannot read or refuses whole (a column missing "
                 "or named twice, bytes that are not text), which writes nothing.",
         .Run = RunImportCalls},
        {.Name = "help",
         .Arguments = "[COMMAND]",
         .ArgumentCount = 1,
         .Summary = "print this list, or a command's arguments and options",
         .Help = "Prints the list of commands, or the usage, help and options of COMMAND (as \"vorrel-cli "
                 "COMMAND --help\" does)."},
    };
    return commands;
}

} // namespace

// The public way to the table, which lives in the anonymous namespace; every call returns the same
// static object.
const QList<TCliCommand> &CliCommands()
{
    // No copy is made; the reference is to the list commands() built.
    return commands();
}

// As CliCommands, for the options' table.
const QList<TCliOption> &CliOptions()
{
    return options();
}

// A linear search with QString's exact, letter-case-sensitive comparison, so "Check" finds
// nothing. It returns null for a name no command has.
const TCliCommand *FindCliCommand(const QString &name)
{
    // The loop binds by reference, so &c below points into the static table rather than at a copy
    // that would vanish with the loop.
    for (const TCliCommand &c : commands())
        if (c.Name == name)
            return &c;
    // Null tells the caller the word is not a command.
    return nullptr;
}

// Names are stored without dashes, so "date" finds --date while "--date" returns null; the
// comparison is exact, as in FindCliCommand.
const TCliOption *FindCliOption(const QString &name)
{
    // Bound by reference for the same reason as in FindCliCommand: the returned pointer must point
    // into the static table.
    for (const TCliOption &o : options())
        if (o.Name == name)
            return &o;
    // Null: no option has this name.
    return nullptr;
}

// An EveryCommand option (--dir) yields every command's name, help included. Any other scope
// yields only the commands that list it, in table order: "date" gives assign, return, call;
// "sheet" gives import, import-calls; "accept-failures" gives query alone, since
// ItsCommandsOthersPass does not widen the list.
QStringList CommandsTaking(const TCliOption &option)
{
    // Filled in table order, as the loop below finds the commands.
    QStringList names;
    // Scope is tested first, so for an EveryCommand option a command's own Options list does not
    // matter.
    for (const TCliCommand &c : commands())
        if (option.Scope == TScope::EveryCommand || c.Options.contains(option.Name))
            names << c.Name;
    // Empty when the option is of no command's list and its scope is not EveryCommand.
    return names;
}
