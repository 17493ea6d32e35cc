#include "cli/uCliAssignments.h"

#include "common/uAnsiCodec.h"
#include "common/uErrors.h"
#include "database/uMainDM.h"
#include "reports/uAssignmentRecord.h"

namespace {

const QStringList kCommands = {"assign", "return", "assignments", "record"};

QString isoDate(const QDate &date)
{
    return date.isValid() ? date.toString(Qt::ISODate) : QString();
}

// A value holding a tab or a line break would break its line apart.
QString column(const QByteArray &value)
{
    QString text = AnsiToUnicode(value);
    for (QChar &c : text)
        if (c == u'\t' || c == u'\r' || c == u'\n')
            c = u' ';
    return text;
}

void selectTerritory(TdmMain &dm, const QString &number)
{
    const QString letter = FirstNonAnsiChar(number);
    if (!letter.isEmpty() || !dm.kbmTerritory->Locate(QStringLiteral("Number"), {UnicodeToAnsi(number)}, false))
        throw EVorrelError(QStringLiteral("Territory '%1' not found").arg(number));
}

} // namespace

bool IsAssignmentCommand(const QString &command)
{
    return kCommands.contains(command);
}

int AssignmentArgumentCount(const QString &command)
{
    return command == QLatin1String("assign") ? 2 : command == QLatin1String("return") ? 1 : 0;
}

bool AssignmentCommandWrites(const QString &command)
{
    return command == QLatin1String("assign") || command == QLatin1String("return");
}

TAssignmentOptions TakeAssignmentOptions(QStringList &arguments)
{
    TAssignmentOptions o;
    // The command is the first word that is no option nor the folder after --dir.
    QString command;
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        if (arguments[i] == QLatin1String("--dir")) {
            ++i;
            continue;
        }
        if (!arguments[i].startsWith(QLatin1Char('-'))) {
            command = arguments[i];
            break;
        }
    }
    if (!IsAssignmentCommand(command))
        return o;
    int filters = 0;
    for (qsizetype i = 1; i < arguments.size();) {
        const QString a = arguments[i];
        if (a == QLatin1String("--dir")) {
            i += 2;
            continue;
        }
        if (a == QLatin1String("--date") || a.startsWith(QLatin1String("--date="))) {
            const bool inline_ = a.startsWith(QLatin1String("--date="));
            const QString value = inline_ ? a.mid(7) : arguments.value(i + 1);
            arguments.remove(i, inline_ ? 1 : std::min<qsizetype>(2, arguments.size() - i));
            o.Date = QDate::fromString(value, Qt::ISODate);
            if (!o.Date.isValid() || value.size() != 10)
                o.Error = QStringLiteral("--date takes a date as YYYY-MM-DD, not '%1'").arg(value);
            else if (command != QLatin1String("assign") && command != QLatin1String("return"))
                o.Error = QStringLiteral("--date is for assign and return");
            continue;
        }
        const QHash<QString, TStandingFilter> filterNames = {{"--available", TStandingFilter::Available},
                                                              {"--out", TStandingFilter::Out},
                                                              {"--overdue", TStandingFilter::Overdue},
                                                              {"--unworked", TStandingFilter::Unworked}};
        if (filterNames.contains(a)) {
            o.Filter = filterNames.value(a);
            ++filters;
            arguments.removeAt(i);
            if (o.Filter == TStandingFilter::Overdue || o.Filter == TStandingFilter::Unworked) {
                bool number = false;
                const int months = arguments.value(i).toInt(&number);
                if (number && i < arguments.size()) {
                    arguments.removeAt(i);
                    if (months < 1 || months > 1200)
                        o.Error = QStringLiteral("%1 takes a number of months from 1 to 1200").arg(a);
                    o.Months = months;
                }
            }
            if (command != QLatin1String("assignments"))
                o.Error = QStringLiteral("%1 is for assignments").arg(a);
            continue;
        }
        ++i;
    }
    if (filters > 1)
        o.Error = QStringLiteral("give one of --available, --out, --overdue and --unworked");
    return o;
}

int RunAssignmentCommand(TdmMain &dm, const QString &command, const QStringList &args, const TAssignmentOptions &options,
                         const std::function<void(const QString &)> &out)
{
    if (command == QLatin1String("assign")) {
        selectTerritory(dm, args.value(0));
        // A letter the files cannot hold is refused, never stored as "?".
        const QString name = args.value(1);
        const QStringList letters = NonAnsiChars(name);
        if (!letters.isEmpty())
            throw EVorrelError(QStringLiteral("%1, %2: '%3' cannot be stored in the table files")
                                   .arg(CurrentTerritoryName(dm), name.simplified(), letters.join(QStringLiteral("', '"))));
        CheckOutTerritory(dm, UnicodeToAnsi(name), options.Date);
        dm.SaveChangedTables(); // only the assignments' file changes
        out(QStringLiteral("%1 checked out to %2 on %3")
                .arg(CurrentTerritoryName(dm), AnsiToUnicode(dm.fldAssignmentPublisher->AsString()), isoDate(options.Date)));
    } else if (command == QLatin1String("return")) {
        selectTerritory(dm, args.value(0));
        CheckInTerritory(dm, options.Date);
        dm.SaveChangedTables();
        out(QStringLiteral("%1 checked in from %2 on %3")
                .arg(CurrentTerritoryName(dm), AnsiToUnicode(dm.fldAssignmentPublisher->AsString()), isoDate(options.Date)));
    } else if (command == QLatin1String("assignments")) {
        const QDate today = QDate::currentDate();
        const int months = options.Months > 0 || options.Filter != TStandingFilter::Overdue ? options.Months
                                                                                               : OverdueMonths(dm.Settings());
        for (const TTerritoryStanding &s : TerritoryStandings(dm, options.Filter, months, today)) {
            const int days = s.Days(today);
            out(QStringList{column(s.Number), column(s.Locality), column(s.Publisher), isoDate(s.OutSince), isoDate(s.LastIn),
                            days < 0 ? QString() : QString::number(days)}
                    .join(QLatin1Char('\t')));
        }
    } else if (command == QLatin1String("record")) {
        out(CreateAssignmentRecord(dm));
    }
    return 0;
}
