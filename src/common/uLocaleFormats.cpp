/*
 * Builds date and time formats from the default locale and parses dates and times leniently
 * against them. Output uses ShortDateFormat and LongTimeFormat. Parsing tries the exact forms the
 * grids show first. Then it tries two-digit years, forms without leading zeros, and year-first
 * dates. Last come typed times with AM/PM markers from any locale. FileTimeText is the one output
 * that ignores the locale, so table files stay the same whatever the user's settings.
 */
#include "common/uLocaleFormats.h"

#include <QHash>
#include <QLocale>
#include <QRegularExpression>

namespace {

bool isPlainLetters(const QString &text)
{
    // An empty marker is not letters, so a locale without one adds nothing to the table.
    if (text.isEmpty())
        return false;
    for (const QChar c : text)
        if (!((c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z')))
            return false;
    return true;
}

// The plain-letter AM/PM markers of every locale with a 12-hour clock,
// upper-cased; true for PM. A file written under any of them reads anywhere.
const QHash<QString, bool> &asciiMarkers()
{
    // The table is built on the first call only; initialising a function-local static runs once
    // even across threads.
    static const QHash<QString, bool> markers = [] {
        QHash<QString, bool> m;
        for (const QLocale &l : QLocale::matchingLocales(QLocale::AnyLanguage, QLocale::AnyScript, QLocale::AnyTerritory)) {
            // Only locales whose long time format holds an 'a' or 'A', the AM/PM field, contribute
            // markers.
            if (!l.timeFormat(QLocale::LongFormat).contains(QLatin1Char('a'), Qt::CaseInsensitive))
                continue;
            if (isPlainLetters(l.amText()))
                m.insert(l.amText().toUpper(), false);
            if (isPlainLetters(l.pmText()))
                m.insert(l.pmText().toUpper(), true);
        }
        return m;
    }();
    return markers;
}

// The short date format with a two-digit year, for typed dates.
QString twoDigitYearFormat()
{
    QString format = ShortDateFormat();
    // "dd/MM/yyyy" becomes "dd/MM/yy".
    format.replace(QLatin1String("yyyy"), QLatin1String("yy"));
    return format;
}

// A format whose day and month may be typed without their leading zero:
// "dd/MM/yyyy" reads "3/12/2026" too.
QString withoutLeadingZeros(QString format)
{
    // The lookarounds leave name fields such as "ddd" and "MMM" alone. Each pass shortens one
    // match and searches again, so "dd/MM/yyyy" goes to "d/MM/yyyy" and then to "d/M/yyyy".
    static const QRegularExpression twoDigits(QStringLiteral("(?<![dM])(dd|MM)(?![dM])"));
    for (auto m = twoDigits.match(format); m.hasMatch(); m = twoDigits.match(format))
        format.replace(m.capturedStart(), 2, m.captured().left(1));
    return format;
}

QDate withExpandedYear(const QDate &date)
{
    if (!date.isValid())
        return date;
    // Whatever century toDate gave the two-digit year, only its last two digits are kept and moved
    // into the window.
    const int year = ExpandTwoDigitYear(date.year() % 100);
    return QDate(year, date.month(), date.day());
}

} // namespace

QString ShortDateFormat()
{
    QString format = QLocale().dateFormat(QLocale::ShortFormat);
    // This runs only when "yyyy" is absent, so a "yy" format becomes "yyyy" and an existing "yyyy"
    // is never doubled.
    if (!format.contains(QLatin1String("yyyy")))
        format.replace(QLatin1String("yy"), QLatin1String("yyyy"));
    return format;
}

QString LongTimeFormat()
{
    QString format = QLocale().timeFormat(QLocale::LongFormat);
    // Removes the time-zone field. trimmed then drops the space left in front of it, so "h:mm:ss
    // AP t" becomes "h:mm:ss AP".
    format.remove(QLatin1Char('t'));
    return format.trimmed();
}

QString FormatShortDate(const QDate &date)
{
    return QLocale().toString(date, ShortDateFormat());
}

QString FormatDateTimeText(const QDateTime &value)
{
    const QString date = FormatShortDate(value.date());
    const QTime t = value.time();
    // Only the hour, minute and second are checked, so a time with milliseconds alone still shows
    // as a bare date.
    if (t.hour() == 0 && t.minute() == 0 && t.second() == 0)
        return date;
    return date + QLatin1Char(' ') + QLocale().toString(t, LongTimeFormat());
}

int ExpandTwoDigitYear(int year)
{
    const int current = QDate::currentDate().year();
    // In 2026, 30 gives 2030, while 80 gives 2080, which is more than 2076 and drops to 1980.
    // Exactly 76 stays 2076.
    year += current / 100 * 100;
    if (year > current + 50)
        year -= 100;
    else if (year <= current - 50)
        year += 100;
    return year;
}

QDate ParseShortDate(const QString &text)
{
    const QLocale locale;
    const QString trimmed = text.trimmed();
    // The four-digit forms come first, so a full year is never cut down by a two-digit reading.
    for (const QString &format : {ShortDateFormat(), withoutLeadingZeros(ShortDateFormat())})
        if (const QDate date = locale.toDate(trimmed, format); date.isValid())
            return date;
    for (const QString &format : {twoDigitYearFormat(), withoutLeadingZeros(twoDigitYearFormat())})
        if (const QDate date = withExpandedYear(locale.toDate(trimmed, format)); date.isValid())
            return date;
    // The year first (2026-12-03) reads the same under every locale.
    static const QRegularExpression yearFirst(QStringLiteral("^\\d{4}-\\d{1,2}-\\d{1,2}$"));
    // The C locale reads the digits the same whatever the user's locale.
    if (yearFirst.match(trimmed).hasMatch())
        return QLocale::c().toDate(trimmed, QStringLiteral("yyyy-M-d"));
    return {};
}

QTime ParseTimeOfDay(const QString &text)
{
    const QLocale locale;
    QString rest = text.trimmed();
    int marker = 0; // 1 AM, 2 PM
    // The locale's markers are tried before the English ones. i % 2 is 0 for AM entries and 1 for
    // PM entries, so marker becomes 1 or 2. The end of the text is checked before its start.
    const QString markers[4] = {locale.amText(), locale.pmText(), QStringLiteral("AM"), QStringLiteral("PM")};
    for (int i = 0; i < 4 && marker == 0; ++i) {
        const QString &m = markers[i];
        if (m.isEmpty())
            continue;
        if (rest.endsWith(m, Qt::CaseInsensitive)) {
            rest.chop(m.size());
            marker = i % 2 + 1;
        } else if (rest.startsWith(m, Qt::CaseInsensitive)) {
            rest.remove(0, m.size());
            marker = i % 2 + 1;
        }
    }
    if (marker == 0) {
        // This step runs only when no known marker matched. A run of ASCII letters at either end
        // is looked up in every locale's markers. An unknown word makes the whole text invalid
        // rather than being ignored.
        static const QRegularExpression lettersRe(QStringLiteral("^([A-Za-z]+)|([A-Za-z]+)$"));
        const auto m = lettersRe.match(rest);
        if (m.hasMatch()) {
            const auto found = asciiMarkers().constFind(m.captured().toUpper());
            if (found == asciiMarkers().constEnd())
                return {};
            marker = found.value() ? 2 : 1;
            rest.remove(m.capturedStart(), m.capturedLength());
        }
    }
    static const QRegularExpression re(QStringLiteral("^\\s*(\\d{1,2}):(\\d{1,2})(?::(\\d{1,2})(?:\\.(\\d{1,3}))?)?\\s*$"));
    const auto m = re.match(rest);
    if (!m.hasMatch())
        return {};
    int h = m.captured(1).toInt();
    if (marker != 0) {
        // With a marker, hours must be 1-12. h % 12 turns 12 into 0, so "12:05 AM" is 00:05,
        // "12:05 PM" is 12:05 and "7:41 PM" is 19:41.
        if (h < 1 || h > 12)
            return {};
        h = h % 12 + (marker == 2 ? 12 : 0);
    }
    // Missing seconds and fraction read as 0. The fraction is padded on the right to milliseconds,
    // so ".5" gives 500 ms. Out-of-range minutes or seconds give an invalid QTime.
    return QTime(h, m.captured(2).toInt(), m.captured(3).toInt(), m.captured(4).leftJustified(3, QLatin1Char('0')).toInt());
}

QDateTime ParseDateTimeText(const QString &text)
{
    const QLocale locale;
    const QString trimmed = text.trimmed();
    // The grid's own forms first: whatever a cell shows reads back unchanged.
    QDateTime value = locale.toDateTime(trimmed, ShortDateFormat() + QLatin1Char(' ') + LongTimeFormat());
    if (value.isValid())
        return value;
    const QDateTime twoDigit = locale.toDateTime(trimmed, twoDigitYearFormat() + QLatin1Char(' ') + LongTimeFormat());
    // Only the date part is moved into the year window; the time is kept as parsed.
    if (twoDigit.isValid())
        return QDateTime(withExpandedYear(twoDigit.date()), twoDigit.time());
    const QDate dateOnly = ParseShortDate(trimmed);
    if (dateOnly.isValid())
        return QDateTime(dateOnly, QTime(0, 0));
    // Typed forms: a date, a space and a time such as "7:41 PM"; the date may
    // hold spaces of its own.
    for (qsizetype space = trimmed.indexOf(QLatin1Char(' ')); space > 0;
         space = trimmed.indexOf(QLatin1Char(' '), space + 1)) {
        const QDate date = ParseShortDate(trimmed.left(space));
        if (!date.isValid())
            continue;
        const QTime time = ParseTimeOfDay(trimmed.mid(space + 1));
        if (time.isValid())
            return QDateTime(date, time);
    }
    return {};
}

QByteArray FileTimeText(const QTime &time)
{
    // One form under every locale, so the same data always gives the same
    // bytes; it is the form the files of the first users hold.
    const int hour = time.hour() % 12 == 0 ? 12 : time.hour() % 12;
    auto two = [](int n) { return QByteArray::number(n).rightJustified(2, '0'); };
    return QByteArray::number(hour) + ':' + two(time.minute()) + ':' + two(time.second())
        + (time.hour() < 12 ? " AM" : " PM");
}
