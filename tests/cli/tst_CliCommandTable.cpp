// vorrel-cli's table of commands against what the user reads about it: the
// tool's own help.

#include "CliTestHelpers.h"
#include "TestMain.h"
#include "cli/uCliCommands.h"

#include <QTest>

namespace {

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
                                             << "--date is for assign and return" << "assignments";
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
};

VORREL_TEST_CLASS(CliCommandTableTest)
#include "tst_CliCommandTable.moc"
