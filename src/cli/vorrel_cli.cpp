// vorrel-cli: batch work on the data files of a folder, without the window.
#include "cli/uCliAssignments.h"
#include "common/uAnsiCodec.h"
#include "common/uErrors.h"
#include "common/uFileUtils.h"
#include "transfer/uExportContacts.h"
#include "database/uFind.h"
#include "transfer/uImportTerms.h"
#include "database/uFolderLock.h"
#include "database/uMainDM.h"
#include "database/uUserNotifier.h"
#include "database/uQueryProgress.h"
#include "reports/uTerritoryReport.h"
#include "search/uQueryRun.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>

#include <csignal>
#include <cstdio>
#include <memory>
#include <unistd.h>

namespace {

void out(const QString &line)
{
    std::fputs(qPrintable(line + QLatin1Char('\n')), stdout);
}

void err(const QString &text)
{
    // A message's second line names the file and the line where a load stopped.
    const QString lines = QString(text).replace(QLatin1String("\r\n"), QLatin1String("\n"));
    std::fputs(qPrintable(QStringLiteral("vorrel-cli: ") + lines + QLatin1Char('\n')), stderr);
}

// Load warnings mean the tables in memory are not what the files hold:
// nothing may be saved or reported from them.
class TRecordingNotifier : public TUserNotifier
{
public:
    void Warning(const QString &caption, const QString &text) override
    {
        Warnings.append(caption + QLatin1String(": ") + text);
    }
    QStringList Warnings;
};

// Ctrl+C ends a query at once and saves nothing; one that comes while the
// tables are being written waits for the files to be whole.
volatile std::sig_atomic_t g_saving = 0;
volatile std::sig_atomic_t g_interrupted = 0;

extern "C" void onInterrupt(int)
{
    if (!g_saving)
        _exit(130);
    g_interrupted = 1;
}

// One line per search term on a terminal; nothing when standard error is a
// file. Failed requests file what was found only when the user said so.
class TTerminalProgress : public TQueryProgress
{
public:
    void SetTerritory(const QString &text) override { FTerritory = text; }
    void SetEngineTerm(int, const QString &, const QString &) override {}
    // The query dialog's states; a wait is told at 1 s and then every 10 s,
    // so that three services waiting side by side do not flood the screen.
    // A line the engine's last one already said (a service given up ends
    // "failed" as its last term did) is not printed again.
    void SetEngineState(int engine, const QString &name, const QString &state) override
    {
        static const QRegularExpression wait(QStringLiteral("^waiting for .* \\((\\d+) s of \\d+\\)$"));
        const QRegularExpressionMatch m = wait.match(state);
        if (m.hasMatch() && m.captured(1).toInt() != 1 && m.captured(1).toInt() % 10 != 0)
            return;
        if (!Terminal || state.isEmpty())
            return;
        const QString line = QStringLiteral("[%1] %2: %3\n").arg(FTerritory, name, state);
        if (FLastLine.value(engine) == line)
            return;
        FLastLine.insert(engine, line);
        std::fputs(qPrintable(line), stderr);
    }
    void IncResultsCount() override {}
    bool AcceptFailures(const QString &failures, const QString &) override
    {
        Failures = failures;
        return AcceptAll;
    }
    void Unchanged(const QString &message) override { Why = message; }
    bool Terminal = false;
    bool AcceptAll = false;
    QString Failures, Why;

private:
    QString FTerritory;
    QHash<int, QString> FLastLine; // by engine
};

// The territories a command works on: one by its number, or all of them.
QList<int> territoryRows(TdmMain &dm, const QString &which)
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

// find follows grep: 1 says that nothing matched, so a failure is 2.
int failure(const QString &command)
{
    return command == QLatin1String("find") ? 2 : 1;
}

// One line per match: number, locality, street, resident, phone, table.field.
int find(TFind &finder, const QString &text)
{
    const QString letter = FirstNonAnsiChar(text);
    if (!letter.isEmpty()) {
        err(QStringLiteral("'%1' cannot be stored in the table files; nothing matches").arg(letter));
        return 1;
    }
    finder.Run(UnicodeToAnsi(text));
    // The lines go out in UTF-8 through one buffer, written in large pieces.
    QByteArray lines;
    auto flush = [&] {
        std::fwrite(lines.constData(), 1, size_t(lines.size()), stdout);
        lines.clear();
    };
    // A value holding a tab or a line break would break its line apart.
    auto column = [&](const QByteArray &value) {
        for (const char c : value) {
            const auto b = static_cast<unsigned char>(c);
            if (c == '\t' || c == '\r' || c == '\n')
                lines += ' ';
            else if (b < 0x80)
                lines += c;
            else
                lines += QString(QChar(AnsiCharToUnicode(b))).toUtf8();
        }
        lines += '\t';
    };
    for (qsizetype i = 0; i < finder.Count(); ++i) {
        const TFindMatch m = finder.Match(i);
        for (const QByteArray *value : {&m.Number, &m.Locality, &m.Street, &m.Resident, &m.Phone})
            column(*value);
        lines += m.Where().toUtf8();
        lines += '\n';
        if (lines.size() >= (1 << 16))
            flush();
    }
    flush();
    std::fflush(stdout);
    return finder.Count() > 0 ? 0 : 1;
}

// What import and export take besides their argument.
struct TTransferOptions
{
    QString Territory;       // import --territory
    bool CreateTerritories = false;
    QString Output;          // export --output; standard output when empty
};

// Adds the file's new search terms and saves; 1 when rows were refused.
int importTerms(TdmMain &dm, TImportTerms &import, const TTransferOptions &options)
{
    import.DefaultTerritory = UnicodeToAnsi(options.Territory);
    import.CreateTerritories = options.CreateTerritories;
    const TImportSummary summary = import.Import();
    if (dm.Modified) {
        g_saving = 1;
        dm.SaveChangedTables(); // the files the import did not touch keep their time
        g_saving = 0;
    }
    out(summary.Text());
    return summary.Refused > 0 ? 1 : 0;
}

int exportContacts(TdmMain &dm, const QString &which, const TTransferOptions &options)
{
    std::optional<qint64> id;
    if (which != QLatin1String("--all")) {
        dm.kbmTerritory->SetCurrentRow(territoryRows(dm, which).value(0));
        id = dm.fldTerritoryID->AsInteger();
    }
    TExportContacts exporter(dm);
    if (!options.Output.isEmpty()) {
        exporter.WriteFile(options.Output, id);
        return 0;
    }
    QFile output;
    if (!output.open(stdout, QIODevice::WriteOnly))
        throw EVorrelError(QStringLiteral("Cannot write to standard output. %1").arg(output.errorString()));
    exporter.Write(output, id);
    output.flush();
    return 0;
}

int run(const QString &folder, const QString &command, const QStringList &args, bool acceptFailures,
        const TTransferOptions &transfer = {}, const TAssignmentOptions &assignment = {})
{
    TRecordingNotifier notifier;
    TdmMain dm(folder, &notifier);
    dm.Settings().KeepFileUnwritten();
    // find reads no name filter, and keeps only the residents that hold its text.
    std::unique_ptr<TFind> finder;
    if (command == QLatin1String("find"))
        finder = std::make_unique<TFind>(dm);
    TImportTerms import(dm);
    if (command == QLatin1String("import")) {
        try {
            import.ReadFile(args.value(0));
        } catch (const EVorrelError &e) {
            err(e.message());
            return 2; // a file it cannot read
        }
    }

    // One writer per folder: a command that writes to it holds the lock the
    // window holds, or stops before it reads; one that only reads goes on and
    // says that the folder is in use.
    TLoadOptions loadOptions;
    TFolderLock lock(folder);
    // report writes a missing Report_Template.html only while it holds the
    // lock; without it the report takes the built-in template.
    const bool writes = command != QLatin1String("check") && command != QLatin1String("find")
        && command != QLatin1String("export") && command != QLatin1String("report")
        && (!IsAssignmentCommand(command) || AssignmentCommandWrites(command));
    if (!lock.Hold(TFolderLock::TWhenHeldElsewhere::GoWithout)) {
        if (writes) {
            err(lock.InUseMessage());
            return 1;
        }
        if (lock.InUse())
            err(lock.InUseText() + QStringLiteral("; read the table files as last saved"));
        loadOptions.RenameOldFiles = false;
    }

    try {
        if (finder) {
            loadOptions.LoadNameFilter = false;
            loadOptions.KeepResident = finder->ResidentHolding(UnicodeToAnsi(args.value(0)));
        }
        if (command == QLatin1String("report"))
            QDir().mkdir(dm.ReportsFolder()); // a failure shows when a report is written
        dm.LoadTables(loadOptions);
    } catch (const EVorrelError &) {
        for (const QString &warning : notifier.Warnings)
            err(warning);
        throw;
    }
    const bool reads = command == QLatin1String("check") || command == QLatin1String("find");
    if (!notifier.Warnings.isEmpty()) {
        // The warnings' lines on what a save would do are the window's: this
        // tool never saves after a load warning.
        for (const QString &warning : notifier.Warnings) {
            QStringList lines = warning.split(QStringLiteral("\r\n"));
            lines.removeIf([](const QString &line) { return line.startsWith(QLatin1String("Saving ")); });
            err(lines.join(QStringLiteral("\r\n")));
        }
        // Every row is there when only values were cut: check and find go on.
        if (!reads || !dm.NotLoadedTableFiles().isEmpty()) {
            err(command == QLatin1String("check")
                    ? QStringLiteral("The tables did not load in full; check never saves, so nothing was saved")
                    : QStringLiteral("The tables did not load in full; nothing was saved"));
            return failure(command);
        }
    }

    if (command == QLatin1String("check")) {
        for (const TdmMain::TTableFile &tf : dm.OriginalTableFiles())
            out(QStringLiteral("%1: %2 rows").arg(tf.FileName).arg(tf.Table->TotalRowCount()));
        if (QFile::exists(QString::fromLatin1(SAssignmentFileName)))
            out(QStringLiteral("%1: %2 rows").arg(QString::fromLatin1(SAssignmentFileName)).arg(dm.kbmAssignment->TotalRowCount()));
        return notifier.Warnings.isEmpty() ? 0 : 1;
    } else if (IsAssignmentCommand(command)) {
        return RunAssignmentCommand(dm, command, args, assignment, out);
    } else if (command == QLatin1String("find")) {
        return find(*finder, args.value(0));
    } else if (command == QLatin1String("import")) {
        return importTerms(dm, import, transfer);
    } else if (command == QLatin1String("export")) {
        return exportContacts(dm, args.value(0), transfer);
    } else if (command == QLatin1String("resave")) {
        dm.SaveTables();
    } else if (command == QLatin1String("dedupe")) {
        dm.SearchLog = [](const QString &line) { out(line); };
        for (int row : territoryRows(dm, args.value(0))) {
            dm.kbmTerritory->SetCurrentRow(row);
            out(QStringLiteral("Territory #") + AnsiToUnicode(dm.fldTerritoryNumber->AsString()));
            dm.ProcessDuplicates();
        }
        dm.SaveChangedTables(); // a dedupe that merged nothing leaves every file as it was
    } else if (command == QLatin1String("query")) {
        dm.SearchLog = [](const QString &line) { out(line); };
        TTerminalProgress progress;
        progress.Terminal = isatty(STDERR_FILENO);
        progress.AcceptAll = acceptFailures;
        dm.QueryStatus = &progress;
        TServiceStreaks streaks; // a service given up is not asked again in the next territory
        int exitCode = 0;
        for (int row : territoryRows(dm, args.value(0))) {
            dm.kbmTerritory->SetCurrentRow(row);
            progress.Failures.clear();
            progress.Why.clear();
            const TQueryResult result = QueryTerritory(dm, false, &streaks);
            const QString number = AnsiToUnicode(dm.fldTerritoryNumber->AsString());
            if (result == TQueryResult::NotQueried || result == TQueryResult::Unreached) {
                err(progress.Why);
                // --all passes over a territory without terms; one named alone was not done
                if (!dm.kbmSearchData->IsEmpty() || args.value(0) != QLatin1String("--all"))
                    exitCode = 1;
            } else if (result == TQueryResult::Declined) {
                err(QStringLiteral("Territory #%1 was left as it was: %2").arg(number, progress.Failures));
                exitCode = 1;
            } else if (!progress.Failures.isEmpty()) {
                // a script must see that what was filed is not all there is
                err(QStringLiteral("Territory #%1 got what was found although %2").arg(number, progress.Failures));
            }
        }
        dm.QueryStatus = nullptr;
        g_saving = 1;
        dm.SaveChangedTables(); // a query that filed nothing leaves every file as it was
        g_saving = 0;
        if (g_interrupted)
            return 130;
        return exitCode;
    } else if (command == QLatin1String("report")) {
        TTerritoryReport report(dm);
        report.MayWriteTemplate = lock.IsLocked();
        const TReportTemplate t = report.LoadReportTemplate();
        for (int row : territoryRows(dm, args.value(0))) {
            dm.kbmTerritory->SetCurrentRow(row);
            report.CreateTerritoryReport(t);
            out(report.ReportFileName());
        }
    }
    return 0;
}

// find's TEXT may begin with "-" (find -2399): a word after "find" that
// begins with one "-" and is no option of the tool is the text, and goes
// behind "--", where the parser reads no options.
QStringList findTextBehindDashes(QStringList arguments)
{
    static const QStringList withValue = {QStringLiteral("--dir"), QStringLiteral("--territory"), QStringLiteral("--output")};
    bool sawCommand = false, isFind = false;
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString &a = arguments[i];
        if (a == QLatin1String("--"))
            break;
        if (withValue.contains(a)) {
            ++i;
            continue;
        }
        if (a.startsWith(QLatin1String("--")))
            continue;
        if (a.startsWith(QLatin1Char('-')) && a.size() > 1) {
            if (isFind && a != QLatin1String("-h") && a != QLatin1String("-?")) {
                const QString text = arguments.takeAt(i);
                arguments << QStringLiteral("--") << text;
                break;
            }
            continue;
        }
        if (!sawCommand) {
            sawCommand = true;
            isFind = a == QLatin1String("find");
        }
    }
    return arguments;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("vorrel-cli"));
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Works on the Vorrel data files of a folder (the table files, Report_Template.html, Vorrel.ini).\n\n"
        "Commands:\n"
        "  check                load the tables; print each table's row count and any load warning\n"
        "  resave               load and save all six tables\n"
        "  dedupe NUMBER|--all  process the duplicates of one or all territories, print the log, save\n"
        "  query NUMBER|--all   query the web services for one or all territories with the folder's\n"
        "                       settings, print the search log, save (Ctrl+C: stop, save nothing);\n"
        "                       a territory whose requests failed is left as it was (exit code 1)\n"
        "                       unless --accept-failures is given\n"
        "  report NUMBER|--all  write the reports with the folder's settings; print each file's path\n"
        "  find [--] TEXT       find TEXT in all territories (letter case ignored; digits also find phone\n"
        "                       numbers however they are punctuated); print one line per match: number,\n"
        "                       locality, street, resident, phone, table.field, tab-separated; exit code\n"
        "                       0 when something matched, 1 when nothing did, 2 on an error. TEXT may\n"
        "                       begin with \"-\" (find -2399); after \"--\" every word is text, also one\n"
        "                       that begins with \"--\" (find -- --all)\n"
        "  import FILE          add the search terms of a spreadsheet's CSV file (--territory,\n"
        "                       --create-territories), save; print what was imported and refused\n"
        "  export NUMBER|--all  write the residents of one or all territories as CSV for a spreadsheet,\n"
        "                       to standard output or to --output FILE\n"
        "  assign NUMBER NAME [--date YYYY-MM-DD]  check a territory out to NAME (default today), save;\n"
        "                       a refusal (overlap, date after today, already out) exits 1 and saves nothing\n"
        "  return NUMBER [--date YYYY-MM-DD]       check a territory in (default today), save\n"
        "  assignments [--available | --out | --overdue [MONTHS] | --unworked [MONTHS]]\n"
        "                       one line per territory: number, locality, publisher, checked out, last\n"
        "                       checked in (YYYY-MM-DD), days out or since last worked, tab-separated;\n"
        "                       --available: the one to hand out next first; --overdue: out longer than\n"
        "                       MONTHS (default: the setting, 4); --unworked: no check-in in MONTHS (12)\n"
        "  record               write Reports/Assignment Record.html; print its path\n\n"
        "A load error or load warning stops every command before anything is written; errors and\n"
        "warnings go to standard error and the exit code is 1 (2 for a wrong command line).\n"
        "A folder open in Vorrel is locked (Vorrel.lock): resave, dedupe, query, import, assign and\n"
        "return stop there; check, find, export, report, assignments and record read it as last saved.\n"
        "report writes a missing Report_Template.html again from the built-in template when it may\n"
        "take the lock, and otherwise uses the built-in one. A table file changed on disk while a\n"
        "command ran stops its save."));
    parser.addHelpOption();
    const QCommandLineOption dirOption(QStringLiteral("dir"), QStringLiteral("The data folder (default: the tool's own folder when it may be written, "
                                                                   "otherwise the user's data folder, as for the program)."),
                                       QStringLiteral("DIR"));
    parser.addOption(dirOption);
    const QCommandLineOption acceptOption(QStringLiteral("accept-failures"),
                                          QStringLiteral("query: file what was found also when requests failed (without it such a "
                                                         "territory is left as it was and the exit code is 1)."));
    parser.addOption(acceptOption);
    const QCommandLineOption territoryOption(QStringLiteral("territory"),
                                             QStringLiteral("import: the territory of rows without a territory value."),
                                             QStringLiteral("NUMBER"));
    parser.addOption(territoryOption);
    const QCommandLineOption createOption(QStringLiteral("create-territories"),
                                          QStringLiteral("import: create the territories that do not exist."));
    parser.addOption(createOption);
    const QCommandLineOption outputOption(QStringLiteral("output"), QStringLiteral("export: the file to write."),
                                          QStringLiteral("FILE"));
    parser.addOption(outputOption);
    parser.addPositionalArgument(QStringLiteral("command"), QStringLiteral("check, resave, dedupe, report, query, find, import, export, assign, return, assignments or record"));
    parser.addPositionalArgument(QStringLiteral("argument"), QStringLiteral("a territory number, or --all; for find, the text; for import, the file"),
                                 QStringLiteral("[NUMBER|--all|TEXT|FILE]"));
    // "--all" is an argument of dedupe and report, not an option of the tool
    // (after "--" it is find's text).
    QStringList arguments = findTextBehindDashes(app.arguments());
    const TAssignmentOptions assignment = TakeAssignmentOptions(arguments);
    bool all = false;
    for (qsizetype i = 1; i < arguments.size() && arguments[i] != QLatin1String("--");) {
        if (arguments[i] == QLatin1String("--all")) {
            arguments.removeAt(i);
            all = true;
        } else {
            ++i;
        }
    }
    // An unknown option is a wrong command line too (exit code 2, never find's 1).
    if (!parser.parse(arguments)) {
        err(parser.errorText());
        std::fputs(qPrintable(parser.helpText()), stderr);
        return 2;
    }
    parser.process(arguments); // --help and --help-all

    QStringList positional = parser.positionalArguments();
    if (all)
        positional.append(QStringLiteral("--all"));
    const QString command = positional.value(0);
    const QStringList args = positional.mid(1);
    const bool oneArgument = command == QLatin1String("dedupe") || command == QLatin1String("report")
        || command == QLatin1String("query") || command == QLatin1String("find") || command == QLatin1String("import")
        || command == QLatin1String("export");
    const int argumentCount = IsAssignmentCommand(command) ? AssignmentArgumentCount(command) : oneArgument ? 1 : 0;
    if (!(QStringList{"check", "resave", "dedupe", "report", "query", "find", "import", "export"}.contains(command)
          || IsAssignmentCommand(command))
        || args.size() != argumentCount || (command == QLatin1String("find") && args[0].trimmed().isEmpty())
        || !assignment.Error.isEmpty()) {
        err(command.isEmpty() ? QStringLiteral("no command given")
                              : assignment.Error.isEmpty() ? QStringLiteral("wrong command line") : assignment.Error);
        std::fputs(qPrintable(parser.helpText()), stderr);
        return 2;
    }
    const QString folder = parser.isSet(dirOption) ? QDir(parser.value(dirOption)).absolutePath() : DataFolder();
    if (!QDir(folder).exists()) {
        err(QStringLiteral("no such folder: %1").arg(folder));
        return failure(command);
    }
    std::signal(SIGINT, onInterrupt);
    try {
        TTransferOptions transfer;
        transfer.Territory = parser.value(territoryOption);
        transfer.CreateTerritories = parser.isSet(createOption);
        // the tool works in the data folder; a path given is the caller's
        if (parser.isSet(outputOption))
            transfer.Output = QFileInfo(parser.value(outputOption)).absoluteFilePath();
        return run(folder, command, args, parser.isSet(acceptOption), transfer, assignment);
    } catch (const EVorrelError &e) {
        err(e.message());
    } catch (const std::exception &e) {
        err(QString::fromLocal8Bit(e.what()));
    }
    return failure(command);
}
