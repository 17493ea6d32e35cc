#pragma once

#include <QDateTime>
#include <QString>
#include <QtGlobal>

// The program's file version and build date. This platform has no version
// resource or resource time stamp, so both are fixed at build time.

struct TFileVersion
{
    int Major = 0, Minor = 0, Release = 0, Build = 0;
};

TFileVersion ExeFileVersion();

// Formats the four version numbers (major, minor, release, build) through a
// printf-style pattern of %d conversions; unused numbers are ignored.
QString FormatVersion(const QString &pattern, const TFileVersion &version);
QString FormatExeVersion(const QString &pattern);

// Build time stamp in the MS-DOS date-time layout, 0 when unknown.
quint32 BuildTimeStamp();
QDateTime DosDateTimeToDateTime(quint32 stamp);

// Date-time patterns: yyyy/yy, mmmm/mmm/mm/m, dddd/ddd/dd/d, hh/h, nn/n, ss/s;
// text in double or single quotes and every other character are copied.
// Month and day names come from the default locale.
QString FormatDateTimePattern(const QString &pattern, const QDateTime &value);
QString FormatBuildDate(const QString &pattern);
