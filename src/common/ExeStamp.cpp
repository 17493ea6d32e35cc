/*
 * Provides the program's version and build time from values fixed in BuildInfo.h, and formats them
 * with small pattern languages. The build time is packed into one 32-bit DOS-style stamp and
 * unpacked to a QDateTime, so its seconds come back even. FormatBuildDate chains the two with the
 * date pattern formatter.
 */
#include "common/ExeStamp.h"

#include "BuildInfo.h"

#include <QDateTime>
#include <QLocale>

TFileVersion ExeFileVersion()
{
    return {VORREL_VERSION_MAJOR, VORREL_VERSION_MINOR, VORREL_VERSION_PATCH, VORREL_VERSION_TWEAK};
}

QString FormatVersion(const QString &pattern, const TFileVersion &version)
{
    // Each "%d" takes the next number in this order and a fifth gives nothing; "%d.%d.%d" with
    // 1,2,3,4 gives "1.2.3".
    const int numbers[4] = {version.Major, version.Minor, version.Release, version.Build};
    int next = 0;
    QString result;
    for (qsizetype i = 0; i < pattern.size(); ++i) {
        if (pattern[i] == u'%' && i + 1 < pattern.size()) {
            if (pattern[i + 1] == u'd') {
                result += next < 4 ? QString::number(numbers[next++]) : QString();
                ++i;
                continue;
            }
            // A '%' before any other character, or at the end, is copied as it is.
            if (pattern[i + 1] == u'%') {
                result += u'%';
                ++i;
                continue;
            }
        }
        result += pattern[i];
    }
    return result;
}

QString FormatExeVersion(const QString &pattern)
{
    return FormatVersion(pattern, ExeFileVersion());
}

quint32 BuildTimeStamp()
{
    // Bits 25-31 hold the year minus 1980, 21-24 the month, 16-20 the day, 11-15 the hour, 5-10
    // the minute and 0-4 half the seconds: 13:45:31 packs as 13<<11 | 45<<5 | 15.
    return quint32(VORREL_BUILD_YEAR - 1980) << 25 | quint32(VORREL_BUILD_MONTH) << 21
        | quint32(VORREL_BUILD_DAY) << 16 | quint32(VORREL_BUILD_HOUR) << 11
        | quint32(VORREL_BUILD_MINUTE) << 5 | quint32(VORREL_BUILD_SECOND / 2);
}

QDateTime DosDateTimeToDateTime(quint32 stamp)
{
    const QDate date(int(stamp >> 25) + 1980, int(stamp >> 21 & 0xF), int(stamp >> 16 & 0x1F));
    // Seconds are doubled back, so 31 returns as 30.
    const QTime time(int(stamp >> 11 & 0x1F), int(stamp >> 5 & 0x3F), int(stamp & 0x1F) * 2);
    return QDateTime(date, time);
}

QString FormatDateTimePattern(const QString &pattern, const QDateTime &value)
{
    const QLocale locale;
    const QDate d = value.date();
    const QTime t = value.time();
    auto two = [](int n) { return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0')); };
    QString result;
    for (qsizetype i = 0; i < pattern.size();) {
        // A run of one letter in either case is one field, so "MM" and "mm" both give the
        // two-digit month; "n" is minutes, since "m" is the month.
        const QChar c = pattern[i].toLower();
        qsizetype run = 1;
        while (i + run < pattern.size() && pattern[i + run].toLower() == c)
            ++run;
        if (c == u'"' || c == u'\'') {
            // Quoted text is copied without its quotes, up to the next same quote or to the end if
            // there is none.
            const qsizetype close = pattern.indexOf(pattern[i], i + 1);
            const qsizetype stop = close < 0 ? pattern.size() : close;
            result += pattern.mid(i + 1, stop - i - 1);
            i = stop + 1;
            continue;
        }
        // One or two "y" give the two-digit year; three or more give the full year.
        if (c == u'y')
            result += run <= 2 ? two(d.year() % 100) : QString::number(d.year());
        else if (c == u'm')
            result += run == 1   ? QString::number(d.month())
                : run == 2       ? two(d.month())
                : run == 3       ? locale.monthName(d.month(), QLocale::ShortFormat)
                                 : locale.monthName(d.month(), QLocale::LongFormat);
        else if (c == u'd')
            result += run == 1   ? QString::number(d.day())
                : run == 2       ? two(d.day())
                : run == 3       ? locale.dayName(d.dayOfWeek(), QLocale::ShortFormat)
                                 : locale.dayName(d.dayOfWeek(), QLocale::LongFormat);
        else if (c == u'h')
            result += run == 1 ? QString::number(t.hour()) : two(t.hour());
        else if (c == u'n')
            result += run == 1 ? QString::number(t.minute()) : two(t.minute());
        else if (c == u's')
            result += run == 1 ? QString::number(t.second()) : two(t.second());
        else
            result += pattern.mid(i, run);
        i += run;
    }
    return result;
}

QString FormatBuildDate(const QString &pattern)
{
    return FormatDateTimePattern(pattern, DosDateTimeToDateTime(BuildTimeStamp()));
}
