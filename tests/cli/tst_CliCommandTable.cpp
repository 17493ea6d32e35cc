// vorrel-cli's table of commands against what the user reads about it: the
// tool's own help, the manual page and the bash completion. A command or an
// option added to the table that one of them misses fails here.

#include "CliTestHelpers.h"
#include "TestMain.h"
#include "cli/uCliCommands.h"

#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTest>

namespace {

QString packagingFile(const char *name)
{
    return QStringLiteral(VORREL_PACKAGING_DIR "/") + QLatin1String(name);
}

// The lines of a manual page section, from ".SH NAME" to the next ".SH".
QStringList manualSection(const QString &name)
{
    const QStringList lines = QString::fromUtf8(ReadFileText(packagingFile("vorrel-cli.1.in"))).split(QLatin1Char('\n'));
    const qsizetype start = lines.indexOf(QStringLiteral(".SH ") + name);
    if (start < 0)
        return {};
    qsizetype end = start + 1;
    while (end < lines.size() && !lines[end].startsWith(QLatin1String(".SH ")))
        ++end;
    return lines.mid(start + 1, end - start - 1);
}

// The words of a roff line as printed: "\-" is "-", quotes, brackets and
// font changes left out.
QStringList roffWords(QString line)
{
    line.remove(QRegularExpression(QStringLiteral("^\\.[A-Z]+ ?")));
    line.replace(QLatin1String("\\-"), QLatin1String("-"));
    line.remove(QRegularExpression(QStringLiteral("\\\\f[BIRP]")));
    line.remove(QRegularExpression(QStringLiteral("[\"\\[\\]|,]")));
    return line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

// The words of each tagged paragraph's tag (the line after ".TP").
QSet<QString> taggedWords(const QStringList &section)
{
    QSet<QString> words;
    for (qsizetype i = 0; i + 1 < section.size(); ++i)
        if (section[i] == QLatin1String(".TP"))
            for (const QString &word : roffWords(section[i + 1]))
                words.insert(word);
    return words;
}

QSet<QString> allWords(const QStringList &section)
{
    QSet<QString> words;
    for (const QString &line : section)
        for (const QString &word : roffWords(line))
            words.insert(word);
    return words;
}

// What the completion offers for the words typed so far (the last one is
// being typed). _init_completion and _filedir come from bash-completion,
// which need not be on the machine: the stand-ins do what they do here.
QStringList completions(const QStringList &words)
{
    const QString script = QStringLiteral(
        "_init_completion() { words=(\"${COMP_WORDS[@]}\"); cword=$COMP_CWORD; cur=${words[cword]}; "
        "prev=${words[cword-1]}; }\n"
        "_filedir() { COMPREPLY=(\"<file>\"); }\n"
        "source \"$COMPLETION\" || exit 3\n"
        "COMP_WORDS=(\"$@\"); COMP_CWORD=$(($# - 1)); _vorrel_cli; printf '%s\\n' \"${COMPREPLY[@]}\"\n");
    QProcess bash;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("COMPLETION"), packagingFile("vorrel-cli.bash-completion"));
    bash.setProcessEnvironment(env);
    bash.start(QStringLiteral("bash"), QStringList{"-c", script, "bash"} + words);
    if (!bash.waitForFinished(30000) || bash.exitCode() != 0)
        return {QStringLiteral("<bash failed: %1>").arg(QString::fromLocal8Bit(bash.readAllStandardError()))};
    return QString::fromLocal8Bit(bash.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

QStringList commandNames()
{
    QStringList names;
    for (const TCliCommand &c : CliCommands())
        names << c.Name;
    return names;
}

// What a command's options are typed as, with --all for a command of one
// territory or all, and --help, which every command takes.
QStringList optionWords(const TCliCommand &command)
{
    QStringList words{QStringLiteral("--help")};
    for (const QString &name : command.Options)
        words << QStringLiteral("--") + name;
    if (command.Arguments.contains(QLatin1String("--all")))
        words << QStringLiteral("--all");
    return words;
}

QStringList missing(const QStringList &expected, const QStringList &offered)
{
    QStringList absent;
    for (const QString &word : expected)
        if (!offered.contains(word))
            absent << word;
    return absent;
}

} // namespace

class CliCommandTableTest : public QObject
{
    Q_OBJECT

private slots:
    // --help lists every command of the table on a line of its own, with its
    // arguments, in the block that the package check reads.
    void help_listsEveryCommandOnOneLine()
    {
        const TRun r = cli({"--help"});
        QCOMPARE(r.ExitCode, 0);
        QCOMPARE(r.Err, QString());
        const QStringList lines = r.Out.split(QLatin1Char('\n'));
        const qsizetype start = lines.indexOf(QStringLiteral("Commands:"));
        QVERIFY(start >= 0);
        const qsizetype end = lines.indexOf(QString(), start);
        const QStringList block = lines.mid(start + 1, end - start - 1);
        QCOMPARE(block.size(), CliCommands().size());
        for (qsizetype i = 0; i < block.size(); ++i) {
            const TCliCommand &c = CliCommands()[i];
            const QString syntax = c.Arguments.isEmpty() ? c.Name : c.Name + QLatin1Char(' ') + c.Arguments;
            QVERIFY2(block[i].startsWith(QStringLiteral("  ") + syntax + QLatin1Char(' ')), qPrintable(block[i]));
            QVERIFY2(block[i].endsWith(c.Summary), qPrintable(block[i]));
        }
    }

    // "help NAME", "NAME --help" and "NAME -h" print the command's usage, its
    // help and each of its options, and change nothing in the folder.
    void commandHelp_data()
    {
        QTest::addColumn<QString>("name");
        for (const TCliCommand &c : CliCommands())
            QTest::newRow(qPrintable(c.Name)) << c.Name;
    }
    void commandHelp()
    {
        QFETCH(QString, name);
        const TCliCommand *command = FindCliCommand(name);
        QTemporaryDir dir;
        const TRun help = cli({"--dir", dir.path(), "help", name});
        QCOMPARE(help.ExitCode, 0);
        QCOMPARE(help.Err, QString());
        QVERIFY2(help.Out.startsWith("Usage: vorrel-cli [--dir DIR] " + name), qPrintable(help.Out));
        QVERIFY2(help.Out.simplified().contains(command->Help.simplified()), qPrintable(help.Out));
        for (const QString &option : command->Options)
            QVERIFY2(help.Out.contains("  --" + option), qPrintable(option));
        QVERIFY(help.Out.contains("  --dir DIR ") && help.Out.contains("  -h, --help "));
        for (const char *asked : {"--help", "-h"}) {
            const TRun r = cli({"--dir", dir.path(), name, asked});
            QCOMPARE(r.ExitCode, 0);
            QCOMPARE(r.Out, help.Out);
        }
        QCOMPARE(snapshot(dir.path()), (QMap<QString, QByteArray>()));
    }

    // A wrong command line of a known command is followed by that command's
    // help; of no known command, by the list of commands.
    void wrongCommandLine_isFollowedByItsHelp_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("error");
        QTest::addColumn<QString>("helpOf"); // empty: the list of commands
        QTest::newRow("assign without a name") << QStringList{"assign", "1"} << "wrong command line" << "assign";
        QTest::newRow("a filter of another command") << QStringList{"return", "1", "--available"}
                                                     << "--available is for assignments" << "return";
        QTest::newRow("a date for the list") << QStringList{"assignments", "--date", "2026-01-01"}
                                             << "--date is for assign, return and call" << "assignments";
        QTest::newRow("two filters") << QStringList{"assignments", "--out", "--overdue", "3"}
                                     << "give one of --available, --out, --overdue and --unworked" << "assignments";
        QTest::newRow("unknown command") << QStringList{"frobnicate"} << "wrong command line" << "";
        QTest::newRow("help of no command") << QStringList{"help", "frobnicate"} << "wrong command line" << "help";
        QTest::newRow("help of two commands") << QStringList{"help", "find", "check"} << "wrong command line" << "help";
    }
    void wrongCommandLine_isFollowedByItsHelp()
    {
        QFETCH(QStringList, args);
        QFETCH(QString, error);
        QFETCH(QString, helpOf);
        QTemporaryDir dir;
        const TRun r = cli(QStringList{"--dir", dir.path()} + args);
        QCOMPARE(r.ExitCode, 2);
        QCOMPARE(r.Out, QString());
        const TRun help = cli(helpOf.isEmpty() ? QStringList{"--help"} : QStringList{"help", helpOf});
        QCOMPARE(r.Err, "vorrel-cli: " + error + "\n" + help.Out);
    }

    // The manual page names every command in its synopsis and describes it,
    // and describes every option.
    void manualPage_describesEveryCommandAndOption()
    {
        const QSet<QString> synopsis = allWords(manualSection("SYNOPSIS"));
        const QSet<QString> commands = taggedWords(manualSection("COMMANDS"));
        const QSet<QString> options = taggedWords(manualSection("OPTIONS"));
        QVERIFY(!synopsis.isEmpty() && !commands.isEmpty() && !options.isEmpty());
        QStringList absent;
        for (const TCliCommand &c : CliCommands()) {
            if (!synopsis.contains(c.Name))
                absent << "the command " + c.Name + " in SYNOPSIS";
            if (!commands.contains(c.Name))
                absent << "the command " + c.Name + " in COMMANDS";
        }
        for (const TCliOption &o : CliOptions())
            if (!options.contains("--" + o.Name))
                absent << "the option --" + o.Name + " in OPTIONS";
        if (!options.contains("--help"))
            absent << "the option --help in OPTIONS";
        QVERIFY2(absent.isEmpty(), qPrintable("vorrel-cli.1.in lacks " + absent.join(", ")));
    }

    // The completion offers every command where a command is typed and after
    // "help", and every option of a command after it.
    void bashCompletion_offersEveryCommandAndOption_data()
    {
        QTest::addColumn<QStringList>("typed");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("a command") << QStringList{"vorrel-cli", ""} << commandNames() + QStringList{"--dir", "--help"};
        QTest::newRow("a command after --dir") << QStringList{"vorrel-cli", "--dir", "/tmp", ""} << commandNames();
        QTest::newRow("the command help tells") << QStringList{"vorrel-cli", "help", ""} << commandNames();
        for (const TCliCommand &c : CliCommands())
            QTest::newRow(qPrintable("options of " + c.Name))
                << QStringList{"vorrel-cli", "--dir", "/tmp", c.Name, "--"} << optionWords(c);
    }
    void bashCompletion_offersEveryCommandAndOption()
    {
        QFETCH(QStringList, typed);
        QFETCH(QStringList, expected);
        const QStringList offered = completions(typed);
        QVERIFY2(missing(expected, offered).isEmpty(),
                 qPrintable("vorrel-cli.bash-completion does not offer " + missing(expected, offered).join(' ')
                            + " after \"" + typed.join(' ') + "\"; it offers " + offered.join(' ')));
    }
};

VORREL_TEST_CLASS(CliCommandTableTest)
#include "tst_CliCommandTable.moc"
