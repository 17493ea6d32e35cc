#include "cli/uCliTransferCommands.h"

#include "cli/uCliSession.h"
#include "common/uAnsiCodec.h"
#include "common/uErrors.h"
#include "transfer/uExportContacts.h"
#include "transfer/uImportTerms.h"

#include <QFile>

#include <cstdio>
#include <optional>

// Adds the file's new search terms and saves; 1 when rows were refused.
int RunImport(TCliSession &session)
{
    TdmMain &dm = session.dm;
    TImportTerms import(dm);
    try {
        import.ReadFile(session.Args.value(0));
        if (!session.Options.Sheet.isEmpty()) {
            if (!import.IsWorkbook()) {
                CliError(QStringLiteral("--sheet is for .xlsx and .ods workbooks; \"%1\" is a CSV file").arg(session.Args.value(0)));
                return 2;
            }
            import.SetSheet(session.Options.Sheet);
        }
    } catch (const EVorrelError &e) {
        CliError(e.message());
        return 2; // a file it cannot read, or a sheet it does not have
    }
    // Not text in its character set, or a column named twice: nothing is written.
    if (const QString refusal = import.Refusal(); !refusal.isEmpty()) {
        CliError(refusal);
        return 2;
    }
    if (const int stop = session.Load())
        return stop;
    import.DefaultTerritory = UnicodeToAnsi(session.Options.Territory);
    import.CreateTerritories = session.Options.CreateTerritories;
    const TImportSummary summary = import.Import();
    if (dm.Modified)
        session.dm.SaveChangedTables(); // the files the import did not touch keep their time
    CliOut(import.ColumnsText());
    CliOut(summary.Text());
    return summary.Refused > 0 ? 1 : 0;
}

int RunExport(TCliSession &session)
{
    if (const int stop = session.Load())
        return stop;
    TdmMain &dm = session.dm;
    const QString which = session.Args.value(0);
    std::optional<qint64> id;
    if (which != QLatin1String("--all")) {
        dm.kbmTerritory->SetCurrentRow(session.TerritoryRows(which).value(0));
        id = dm.fldTerritoryID->AsInteger();
    }
    TExportContacts exporter(dm);
    qsizetype count = 0;
    if (!session.Options.Output.isEmpty()) {
        count = exporter.WriteFile(session.Options.Output, id, TExportContacts::FormatOf(session.Options.Output));
    } else {
        QFile output;
        if (!output.open(stdout, QIODevice::WriteOnly))
            throw EVorrelError(QStringLiteral("Cannot write to standard output. %1").arg(output.errorString()));
        count = exporter.Write(output, id);
        output.flush();
    }
    // A header alone is a file written as asked, but the user should know why.
    if (id && count == 0)
        CliError(QStringLiteral("Territory %1 has no residents").arg(AnsiToUnicode(dm.fldTerritoryNumber->AsString())));
    return 0;
}
