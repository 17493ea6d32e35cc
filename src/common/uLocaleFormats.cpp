#include "common/uLocaleFormats.h"

#include <QLocale>
#include <QRegularExpression>

QString ShortDateFormat()
{
    QString format = QLocale().dateFormat(QLocale::ShortFormat);
    if (!format.contains(QLatin1String("yyyy")))
        format.replace(QLatin1String("yy"), QLatin1String("yyyy"));
    return format;
}

QString LongTimeFormat()
{
    QString format = QLocale().timeFormat(QLocale::LongFormat);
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
    if (t.hour() == 0 && t.minute() == 0 && t.second() == 0)
        return date;
    return date + QLatin1Char(' ') + QLocale().toString(t, LongTimeFormat());
}

QDate ParseShortDate(const QString &text)
{
    const QLocale locale;
    const QString trimmed = text.trimmed();
    QDate date = locale.toDate(trimmed, ShortDateFormat());
    if (!date.isValid())
        date = locale.toDate(trimmed, locale.dateFormat(QLocale::ShortFormat));
    return date;
}

QTime ParseTimeOfDay(const QString &text)
{
    const QLocale locale;
    QString rest = text.trimmed();
    int marker = 0; // 1 AM, 2 PM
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
    static const QRegularExpression re(QStringLiteral("^\\s*(\\d{1,2}):(\\d{1,2})(?::(\\d{1,2})(?:\\.(\\d{1,3}))?)?\\s*$"));
    const auto m = re.match(rest);
    if (!m.hasMatch())
        return {};
    int h = m.captured(1).toInt();
    if (marker != 0) {
        if (h < 1 || h > 12)
            return {};
        h = h % 12 + (marker == 2 ? 12 : 0);
    }
    return QTime(h, m.captured(2).toInt(), m.captured(3).toInt(), m.captured(4).leftJustified(3, QLatin1Char('0')).toInt());
}

QDateTime ParseDateTimeText(const QString &text)
{
    const QString trimmed = text.trimmed();
    const qsizetype space = trimmed.indexOf(QLatin1Char(' '));
    const QDate date = ParseShortDate(space < 0 ? trimmed : trimmed.left(space));
    if (!date.isValid())
        return {};
    if (space < 0)
        return QDateTime(date, QTime(0, 0));
    const QTime time = ParseTimeOfDay(trimmed.mid(space + 1));
    return time.isValid() ? QDateTime(date, time) : QDateTime();
}
