#pragma once

#include <QByteArray>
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

// A year given with one or two digits, moved into the 50-year window around
// the current year (files and typed dates alike).
int ExpandTwoDigitYear(int year);

// Reads a date as the grids show it; a two-digit year is taken as well.
QDate ParseShortDate(const QString &text);
// Reads a date, optionally followed by a time, as the grids show it or as typed.
QDateTime ParseDateTimeText(const QString &text);
// Reads a time of day: h:mm[:ss[.zzz]] with an optional AM/PM marker (the
// locale's own, the English one or any locale's in plain ASCII letters)
// before or after it. Invalid when it is none.
QTime ParseTimeOfDay(const QString &text);

// The time of day as table files hold it, whatever the locale: "h:mm:ss AM"
// or "h:mm:ss PM". ParseTimeOfDay reads it, and the forms that other
// locales once wrote ("14:01:07", "PM 8:35:43"), under any locale.
QByteArray FileTimeText(const QTime &time);
