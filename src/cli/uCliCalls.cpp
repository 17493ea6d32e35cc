/*
 * Runs the call commands. call checks that its texts fit the table files, then records one call on
 * the first matching territory, saves, and prints the stored values. calls collects every call's
 * line in one pass, keyed by territory ID, and prints them in territory-number order. import-calls
 * reads and checks the results file before it loads the session, so a bad file returns 2 without
 * loading. It saves only when the import changed something and returns 1 when rows were refused.
 */
#include "cli/uCliCalls.h"

#include "cli/uCliSession.h"
#include "common/uAnsiCodec.h"
#include "common/uErrors.h"
#include "database/uAssignments.h"
#include "database/uCalls.h"
#include "transfer/uImportCalls.h"

#include <QHash>

#include <algorithm>


int RunCall(TCliSession &session)
{
    if (const int stop = session.Load())
        return stop;
    TdmMain &dm = session.dm;
    // The call goes to the first row of the territories matching the first argument.
    dm.kbmTerritory->SetCurrentRow(session.TerritoryRows(session.Args.value(0)).value(0));
    const QString phone = session.Args.value(1);
    const TCliOptions &o = session.Options;
    // A letter the files cannot hold is refused, never stored as "?".
    QStringList letters;
    // The phone, the publisher (when given) and the note are checked together, so a single error
    // names every letter found.
    for (const QString &text : {phone, o.Publisher.value_or(QString()), o.Note})
        letters += NonAnsiChars(text);
    if (!letters.isEmpty())
        throw EVorrelError(QStringLiteral("%1, %2: '%3' cannot be stored in the table files")
                               .arg(CurrentTerritoryName(dm), phone.simplified(), letters.join(QStringLiteral("', '"))));
    // Publisher stays unset unless --publisher was given.
    TCallEntry call{UnicodeToAnsi(phone), o.Date, UnicodeToAnsi(session.Args.value(2)), std::nullopt, UnicodeToAnsi(o.Note)};
    if (o.Publisher)
        call.Publisher = UnicodeToAnsi(*o.Publisher);
    RecordCall(dm, call);
    // Only the calls' file changes, and the do-not-call list's with a "Do not call".
    dm.SaveChangedTables();
    // The printed values are read back from the call fields after RecordCall, so they show what
    // was stored.
    const QByteArray publisher = dm.fldCallPublisher->AsString();
    CliOut(QStringLiteral("%1, %2: %3 on %4%5")
               .arg(CurrentTerritoryName(dm), AnsiToUnicode(dm.fldCallPhone->AsString()),
                    AnsiToUnicode(dm.fldCallOutcome->AsString()), o.Date.toString(Qt::ISODate),
                    publisher.isEmpty() ? QString() : QStringLiteral(" by ") + AnsiToUnicode(publisher)));
    return 0;
}

int RunCalls(TCliSession &session)
{
    if (const int stop = session.Load())
        return stop;
    TdmMain &dm = session.dm;
    struct TTerritory
    {
        qint64 ID;
        QByteArray Number;
    };
    QList<TTerritory> territories;
    // Rows without an ID are skipped; a null number becomes an empty one.
    for (const int row : session.TerritoryRows(session.Args.value(0))) {
        const TValue id = dm.kbmTerritory->RowValue(row, dm.fldTerritoryID->Index());
        const TValue number = dm.kbmTerritory->RowValue(row, dm.fldTerritoryNumber->Index());
        if (!IsNullValue(id))
            territories.append({std::get<int>(id), IsNullValue(number) ? QByteArray() : std::get<QByteArray>(number)});
    }
    // The sort is stable, so territories with equal numbers keep their row order.
    std::stable_sort(territories.begin(), territories.end(),
                     [](const TTerritory &a, const TTerritory &b) { return NumberLess(a.Number, b.Number); });
    // One pass over the calls, already newest first within a territory.
    QHash<qint64, QStringList> lines;
    // With exactly one territory, ForEachCall gets its ID; otherwise -1. Output walks only the
    // listed territories, so lines under other IDs are never printed.
    const qint64 only = territories.size() == 1 ? territories.first().ID : -1;
    ForEachCall(dm, only, [&](const TCallRow &c) {
        lines[c.TerrID].append(QStringList{CliColumn(c.Phone), c.Called.toString(Qt::ISODate), CliColumn(c.Outcome),
                                           CliColumn(c.Publisher), CliColumn(c.Notes)}
                                   .join(QLatin1Char('\t')));
    });
    // Each territory's lines keep the order in which ForEachCall produced them.
    for (const TTerritory &t : territories)
        for (const QString &line : lines.value(t.ID))
            CliOut(CliColumn(t.Number) + QLatin1Char('\t') + line);
    return 0;
}

int RunImportCalls(TCliSession &session)
{
    const QString fileName = session.Args.value(0);
    TImportCalls import(session.dm);
    try {
        import.ReadFile(fileName);
        if (!session.Options.Sheet.isEmpty()) {
            // --sheet is accepted only for workbooks; on a CSV file it is an error with exit code
            // 2.
            if (!import.IsWorkbook()) {
                CliError(QStringLiteral("--sheet is for .xlsx and .ods workbooks; \"%1\" is a CSV file").arg(fileName));
                return 2;
            }
            import.SetSheet(session.Options.Sheet);
        }
    } catch (const EVorrelError &e) {
        CliError(e.message());
        return 2; // a file it cannot read, or a sheet it does not have
    }
    // Not text, or a column missing or named twice: nothing is written.
    if (const QString refusal = import.Refusal(); !refusal.isEmpty()) {
        CliError(refusal);
        return 2;
    }
    // The data is loaded only once the file has been read and accepted.
    if (const int stop = session.Load())
        return stop;
    const TCallImportSummary summary = import.Import();
    // Only the calls' file changes, and the do-not-call list's with a "Do not call".
    if (session.dm.Modified)
        session.dm.SaveChangedTables();
    if (const QString ignored = import.IgnoredColumnsText(); !ignored.isEmpty())
        CliOut(ignored);
    CliOut(summary.Text());
    // Exit code 1 when any row was refused, even though the accepted rows are saved.
    return summary.Refused > 0 ? 1 : 0;
}
