/*
 * Parses vorrel-cli's command line and builds its help texts. ParseCommandLine first finds the
 * command word, then rewrites the arguments with normalized so QCommandLineParser can read the
 * option values that are optional, the moved --all and a text argument beginning with '-'. It then
 * applies each option to the command's options in the order given, checks option scopes and the
 * one-of choices, and finally checks the argument counts. Usage is always set, and Help or Error
 * is set depending on the outcome. The help texts are laid out by wrapped and columns within
 * kHelpWidth columns.
 */
#include "cli/uCliCommandLine.h"

#include <QCommandLineParser>
#include <QHash>

#include <algorithm>

namespace {

constexpr int kHelpWidth = 79;

// Only the long "--name" form is looked up; a short word such as "-x" gives null.
const TCliOption *optionOf(const QString &word)
{
    return word.startsWith(QLatin1String("--")) ? FindCliOption(word.mid(2)) : nullptr;
}

// An option whose value is the next word.
bool takesNextWord(const QString &word)
{
    const TCliOption *option = optionOf(word);
    // True for options whose value is required; an option whose value is optional takes the next
    // word only when it is a number.
    return option && !option->ValueName.isEmpty() && !option->ValueOptional;
}

bool isNumber(const QString &word)
{
    // Uses toInt, so "6" and "-3" count as numbers and "6x" does not.
    bool number = false;
    (void)word.toInt(&number);
    return number;
}

bool isOptionWord(const QString &word)
{
    // A lone "-" is not an option word, so it is read as a positional word.
    return word.startsWith(QLatin1Char('-')) && word.size() > 1;
}

// "a, b and c"
QString listed(const QStringList &names)
{
    // No names give "" and one name gives that name; ["a", "b", "c"] gives "a, b and c".
    if (names.size() < 2)
        return names.join(QString());
    return QStringList(names.mid(0, names.size() - 1)).join(QStringLiteral(", ")) + QStringLiteral(" and ")
        + names.last();
}

QString optionSyntax(const TCliOption &option)
{
    // The help option is shown with its short form as well.
    if (option.Name == QLatin1String("help"))
        return QStringLiteral("-h, --help");
    const QString name = QStringLiteral("--") + option.Name;
    if (option.ValueName.isEmpty())
        return name;
    // An optional value is shown in brackets, "--name [VALUE]"; a required one without them.
    return option.ValueOptional ? QStringLiteral("%1 [%2]").arg(name, option.ValueName)
                                : QStringLiteral("%1 %2").arg(name, option.ValueName);
}

// The text in lines of at most the help's width, each after indent spaces.
QString wrapped(const QString &text, int indent = 0)
{
    // The indent counts toward the width. A word longer than the width still goes on a line of its
    // own, unbroken, and empty text gives one line of indent spaces.
    QString result;
    QString line(indent, QLatin1Char(' '));
    bool empty = true;
    for (const QString &word : text.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        // The !empty test puts at least one word on every line, so a long word cannot loop
        // forever.
        if (!empty && line.size() + 1 + word.size() > kHelpWidth) {
            result += line + QLatin1Char('\n');
            line = QString(indent, QLatin1Char(' '));
            empty = true;
        }
        line += (empty ? QString() : QStringLiteral(" ")) + word;
        empty = false;
    }
    return result + line + QLatin1Char('\n');
}

// "  NAME  text" rows, the texts in one column; a long one wraps under itself.
QString columns(const QList<QPair<QString, QString>> &rows, bool wrap)
{
    qsizetype width = 0;
    for (const auto &row : rows)
        width = std::max(width, row.first.size());
    // The widest name plus 2 leading and 2 separating spaces: with a widest name of 10, the texts
    // start at column 14.
    const int indent = int(width) + 4;
    QString text;
    for (const auto &row : rows) {
        const QString name = QStringLiteral("  ") + row.first.leftJustified(width) + QStringLiteral("  ");
        // The first line's indent is cut off with mid because the name column already fills it;
        // the lines after it keep the indent, so they wrap under the text.
        text += wrap ? name + wrapped(row.second, indent).mid(indent) : name + row.second + QLatin1Char('\n');
    }
    return text;
}

QString commandSyntax(const TCliCommand &command)
{
    return command.Arguments.isEmpty() ? command.Name : command.Name + QLatin1Char(' ') + command.Arguments;
}

QList<QPair<QString, QString>> optionRows(const QList<const TCliOption *> &options)
{
    QList<QPair<QString, QString>> rows;
    for (const TCliOption *o : options)
        rows.append({optionSyntax(*o), o->Help});
    return rows;
}

QList<const TCliOption *> toolOptions()
{
    QList<const TCliOption *> options;
    for (const TCliOption &o : CliOptions())
        if (o.Scope == TCliOption::TScope::EveryCommand)
            options.append(&o);
    return options;
}

// The parser's own: -h, -?, --help (and --help-all, which says the same).
const TCliOption kHelpOption = {.Name = QStringLiteral("help"),
                                .Scope = TCliOption::TScope::EveryCommand,
                                .Help = QStringLiteral("Print this text; with a command, that command's help.")};

// The options' words as the parser reads them: "--overdue 6" as
// "--overdue=6" and a lone "--overdue" as "--overdue=", "--all" taken out,
// and a TEXT that begins with "-" behind "--", where no option is read.
QStringList normalized(const QStringList &arguments, const TCliCommand *command, bool &all)
{
    // The program name is kept as the first word, as the parser expects.
    QStringList words = arguments.mid(0, 1);
    QString dashText;
    bool sawCommand = false;
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString &a = arguments[i];
        if (a == QLatin1String("--")) {
            // Everything from "--" on is copied unchanged and nothing after it is rewritten.
            words += arguments.mid(i);
            break;
        }
        if (a == QLatin1String("--all")) {
            // --all is taken out here and added back by ParseCommandLine as the last positional
            // word.
            all = true;
            continue;
        }
        const TCliOption *option = optionOf(a);
        if (option && option->ValueOptional) {
            // Only a numeric next word is joined: "--overdue 6" becomes "--overdue=6". In
            // "--overdue x", the option becomes "--overdue=" and x is read on the next pass.
            const bool number = i + 1 < arguments.size() && isNumber(arguments[i + 1]);
            words << a + QLatin1Char('=') + (number ? arguments[++i] : QString());
            continue;
        }
        words << a;
        // A required value is taken as the next word even when it begins with '-'.
        if (takesNextWord(a)) {
            if (i + 1 < arguments.size())
                words << arguments[++i];
            continue;
        }
        if (!isOptionWord(a)) {
            // The first word that is neither an option nor a value marks the command as seen.
            sawCommand = true;
            continue;
        }
        // After the command, the first single-dash word other than -h or -? is moved to the end
        // behind "--" for a command with a text argument, so "-abc" is read as text. Later dash
        // words stay where they are.
        if (sawCommand && dashText.isNull() && command && command->TextArgument && !a.startsWith(QLatin1String("--"))
            && a != QLatin1String("-h") && a != QLatin1String("-?")) {
            words.removeLast();
            dashText = a;
        }
    }
    if (!dashText.isNull())
        words << QStringLiteral("--") << dashText;
    return words;
}

// The command: the first word that is no option nor an option's value.
QString commandWord(const QStringList &arguments)
{
    // Skips option values by the same rules as normalized, so both agree on which word is the
    // command; after "--", the next word is the command.
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString &a = arguments[i];
        if (a == QLatin1String("--"))
            return arguments.value(i + 1);
        const TCliOption *option = optionOf(a);
        if (takesNextWord(a) || (option && option->ValueOptional && isNumber(arguments.value(i + 1))))
            ++i;
        else if (!isOptionWord(a))
            return a;
    }
    return {};
}

} // namespace

QString CliCommandHelp(const TCliCommand &command)
{
    QList<const TCliOption *> options;
    QString usage = QStringLiteral("Usage: vorrel-cli [--dir DIR] ") + commandSyntax(command);
    // Each of the command's own options is added to the usage line in brackets and listed first
    // under Options, before the options for every command and then help.
    for (const QString &name : command.Options) {
        options.append(FindCliOption(name));
        usage += QStringLiteral(" [%1]").arg(optionSyntax(*options.last()));
    }
    QString text = usage + QLatin1Char('\n') + wrapped(command.Help);
    // Only runnable commands get the sentence about the lock; help has none.
    if (command.Run)
        text += wrapped(command.Writes ? QStringLiteral("It writes the table files: while the folder is open in Vorrel "
                                                        "or in use by vorrel-cli (Vorrel.lock), it stops and changes "
                                                        "nothing.")
                                       : QStringLiteral("It saves no table: while the folder is open in Vorrel, it "
                                                        "reads the table files as last saved."));
    options.append(toolOptions());
    options.append(&kHelpOption);
    return text + QStringLiteral("\nOptions:\n") + columns(optionRows(options), true);
}

QString CliOverviewHelp()
{
    QList<QPair<QString, QString>> commands;
    QStringList writing, reading;
    for (const TCliCommand &c : CliCommands()) {
        commands.append({commandSyntax(c), c.Summary});
        // Only runnable commands are listed in the lock sentence, sorted by whether they write.
        if (c.Run)
            (c.Writes ? writing : reading) << c.Name;
    }
    QList<const TCliOption *> options = toolOptions();
    options.append(&kHelpOption);
    return QStringLiteral("Usage: vorrel-cli [--dir DIR] COMMAND [ARGUMENTS] [OPTIONS]\n"
                          "Works on the Vorrel data files of a folder (the table files, Report_Template.html, "
                          "Vorrel.ini).\n\nCommands:\n")
        + columns(commands, false) + QStringLiteral("\nOptions:\n") + columns(optionRows(options), true)
        + QLatin1Char('\n')
        + wrapped(QStringLiteral("\"vorrel-cli help COMMAND\" or \"vorrel-cli COMMAND --help\" tells a command's "
                                 "arguments and options."))
        + wrapped(QStringLiteral("A load error or load warning stops every command before anything is written; "
                                 "errors and warnings go to standard error and the exit code is 1 (2 for a wrong "
                                 "command line, 130 for an interrupted query)."))
        + wrapped(QStringLiteral("A folder open in Vorrel is locked (Vorrel.lock): %1 stop there; %2 read it as last "
                                 "saved. A table file changed on disk while a command ran stops its save.")
                      .arg(listed(writing), listed(reading)));
}

TCommandLine ParseCommandLine(const QStringList &arguments)
{
    TCommandLine line;
    // The command is found before normalizing because normalized needs its TextArgument flag; it
    // is null for an unknown word.
    const TCliCommand *command = FindCliCommand(commandWord(arguments));
    bool all = false;
    const QStringList words = normalized(arguments, command, all);
    // Usage is set before parsing, so even a parse error comes back with the matching help text.
    line.Usage = command ? CliCommandHelp(*command) : CliOverviewHelp();

    QCommandLineParser parser;
    parser.addHelpOption(); // -h, -?, --help, --help-all
    // Every option is registered whatever the command; scope is checked after parsing.
    for (const TCliOption &o : CliOptions())
        parser.addOption(o.ValueName.isEmpty() ? QCommandLineOption(o.Name, o.Help)
                                               : QCommandLineOption(o.Name, o.Help, o.ValueName));
    // An unknown option is a wrong command line too (exit code 2, never find's 1).
    if (!parser.parse(words)) {
        line.Error = parser.errorText();
        return line;
    }
    QStringList positional = parser.positionalArguments();
    if (all)
        positional.append(QStringLiteral("--all"));
    const QString name = positional.value(0);
    line.Command = FindCliCommand(name);
    line.Args = positional.mid(1);
    // A help flag returns at once, before option errors or argument counts are checked.
    if (parser.isSet(QStringLiteral("help")) || parser.isSet(QStringLiteral("help-all"))) {
        line.Help = line.Command ? CliCommandHelp(*line.Command) : CliOverviewHelp();
        return line;
    }

    if (line.Command && !line.Command->Run) { // help [COMMAND]
        const TCliCommand *about = FindCliCommand(line.Args.value(0));
        // help takes at most one argument, and that argument must name a command.
        if (line.Args.size() > 1 || (!line.Args.isEmpty() && !about)) {
            line.Error = QStringLiteral("wrong command line");
            return line;
        }
        line.Help = about ? CliCommandHelp(*about) : CliOverviewHelp();
        return line;
    }
    // Each option in the order given; the last wrong one is named.
    QString optionError;
    QHash<QString, int> choices; // how many options of each choice were given
    QHash<QString, int> seen;    // how many times each option, for its values
    // optionNames lists an option once for each time it was given, so seen indexes that
    // occurrence's value: in "--x a --x b", the first pass gets "a" and the second "b".
    for (const QString &optionName : parser.optionNames()) {
        const TCliOption *option = FindCliOption(optionName);
        if (!option)
            continue; // help
        const QString value = option->ValueName.isEmpty() ? QString() : parser.values(optionName).value(seen[optionName]++);
        // A command-specific option on another command is an error and is not applied; without a
        // known command, the scope is not checked.
        if (option->Scope == TCliOption::TScope::ItsCommands && line.Command
            && !line.Command->Options.contains(option->Name)) {
            optionError = QStringLiteral("--%1 is for %2").arg(option->Name, listed(CommandsTaking(*option)));
            continue;
        }
        if (!option->Choice.isEmpty())
            ++choices[option->Choice];
        // Apply returns an error text, empty on success; each later error replaces the one before.
        const QString wrong = option->Apply(line.Options, value);
        if (!wrong.isEmpty())
            optionError = wrong;
    }
    // Any choice group given two or more times replaces the option error with the group's names;
    // the hash order decides which group is named when several are given too often.
    for (auto it = choices.cbegin(); it != choices.cend(); ++it) {
        if (it.value() < 2)
            continue;
        QStringList names;
        for (const TCliOption &o : CliOptions())
            if (o.Choice == it.key())
                names << QStringLiteral("--") + o.Name;
        optionError = QStringLiteral("give one of %1").arg(listed(names));
    }

    // Errors are reported in order of precedence: no command, then an option error, then an
    // unknown command, a wrong argument count or a blank text argument. With ArgumentCount 2 and
    // MoreArguments 1, two or three arguments pass.
    if (name.isEmpty())
        line.Error = QStringLiteral("no command given");
    else if (!optionError.isEmpty())
        line.Error = optionError;
    else if (!line.Command || line.Args.size() < line.Command->ArgumentCount
             || line.Args.size() > line.Command->ArgumentCount + line.Command->MoreArguments
             || (line.Command->TextArgument && line.Args[0].trimmed().isEmpty()))
        line.Error = QStringLiteral("wrong command line");
    return line;
}
