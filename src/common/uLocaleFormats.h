#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>

// The user's date and time formats as the program uses them (QLocale patterns).

// Short date with a four-digit year: locales that give "yy" get "yyyy", so that
// dates in grids and reports never lose their century.
QString ShortDateFormat();
// Hours, minutes, seconds and the AM/PM marker of the locale, without a time zone.
QString LongTimeFormat();

QString FormatShortDate(const QDate &date);
// Date, then the long time unless the time is exactly midnight.
QString FormatDateTimeText(const QDateTime &value);

// Reads a date in the short date format (a two-digit year is taken as well).
QDate ParseShortDate(const QString &text);
// Reads a date in the short date format, optionally followed by a time.
QDateTime ParseDateTimeText(const QString &text);
// Reads a time of day: h:mm[:ss[.zzz]] with an optional AM/PM marker (the
// locale's own or the English one) before or after it. Invalid when it is none.
QTime ParseTimeOfDay(const QString &text);
