/*
 * Runs the assignment commands. Each one loads the session first and returns its nonzero stop code
 * unchanged. assign and return select the territory by number, change its assignment, save the
 * changed tables and print a line read back from the stored record. assignments prints one
 * tab-separated row per standing, and record prints the assignment record.
 */
#include "cli/uCliAssignments.h"

#include "cli/uCliSession.h"
#include "common/uAnsiCodec.h"
#include "common/uErrors.h"
#include "database/uAssignments.h"
#include "reports/uAssignmentRecord.h"

namespace {

// An invalid date, such as an unset one, prints as an empty column.
QString isoDate(const QDate &date)
{
    return date.isValid() ? date.toString(Qt::ISODate) : QString();
}

void selectTerritory(TdmMain &dm, const QString &number)
{
    // A number with a letter the files cannot hold could never match a stored Number, so it is
    // reported as not found without a look-up.
    const QString letter = FirstNonAnsiChar(number);
    if (!letter.isEmpty() || !dm.kbmTerritory->Locate(QStringLiteral("Number"), {UnicodeToAnsi(number)}, false))
        throw EVorrelError(QStringLiteral("Territory '%1' not found").arg(number));
}

} // namespace

int RunAssign(TCliSession &session)
{
    if (const int stop = session.Load())
        return stop;
    TdmMain &dm = session.dm;
    selectTerritory(dm, session.Args.value(0));
    // A letter the files cannot hold is refused, never stored as "?".
    const QString name = session.Args.value(1);
    const QStringList letters = NonAnsiChars(name);
    if (!letters.isEmpty())
        throw EVorrelError(QStringLiteral("%1, %2: '%3' cannot be stored in the table files")
                               .arg(CurrentTerritoryName(dm), name.simplified(), letters.join(QStringLiteral("', '"))));
    // The publisher's name is converted only after the check above, so no letter is lost in the
    // conversion.
    CheckOutTerritory(dm, UnicodeToAnsi(name), session.Options.Date);
    dm.SaveChangedTables(); // only the assignments' file changes
    // The publisher is read back from the assignment field, so the line shows what was stored.
    CliOut(QStringLiteral("%1 checked out to %2 on %3")
               .arg(CurrentTerritoryName(dm), AnsiToUnicode(dm.fldAssignmentPublisher->AsString()),
                    isoDate(session.Options.Date)));
    return 0;
}

int RunReturn(TCliSession &session)
{
    if (const int stop = session.Load())
        return stop;
    TdmMain &dm = session.dm;
    selectTerritory(dm, session.Args.value(0));
    CheckInTerritory(dm, session.Options.Date);
    dm.SaveChangedTables();
    CliOut(QStringLiteral("%1 checked in from %2 on %3")
               .arg(CurrentTerritoryName(dm), AnsiToUnicode(dm.fldAssignmentPublisher->AsString()),
                    isoDate(session.Options.Date)));
    return 0;
}

int RunAssignments(TCliSession &session)
{
    if (const int stop = session.Load())
        return stop;
    const QDate today = QDate::currentDate();
    const TCliOptions &o = session.Options;
    // A positive months value is used as given. Without one, the overdue filter uses the settings'
    // overdue months, and any other filter keeps the given value, e.g. 0.
    const int months = o.Months > 0 || o.Filter != TStandingFilter::Overdue ? o.Months : OverdueMonths(session.dm.Settings());
    for (const TTerritoryStanding &s : TerritoryStandings(session.dm, o.Filter, months, today)) {
        // A negative day count prints as an empty column.
        const int days = s.Days(today);
        CliOut(QStringList{CliColumn(s.Number), CliColumn(s.Locality), CliColumn(s.Publisher), isoDate(s.OutSince),
                           isoDate(s.LastIn), days < 0 ? QString() : QString::number(days)}
                   .join(QLatin1Char('\t')));
    }
    return 0;
}

int RunRecord(TCliSession &session)
{
    if (const int stop = session.Load())
        return stop;
    CliOut(CreateAssignmentRecord(session.dm));
    return 0;
}
