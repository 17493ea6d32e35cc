#pragma once

// Reading the maker's download page: the installer links, their release
// dates and versions, and the release value they are compared by.

#include <QByteArray>

extern const char *const SInstallerMarker; // "_Setup_Vorrel-v"

// The next link text ("<a href=" up to ">") holding the installer marker;
// position ends past it, or at 0 with an empty result when there is none.
QByteArray FindSetupLink(const QByteArray &page, qsizetype &position);
// The digits before the link text's first underscore, as an integer.
int LinkReleaseDate(const QByteArray &link);
// The digits between "-v" and ".exe", padded to four digits.
int LinkVersion(const QByteArray &link);
// Digits only, right-padded with zeros to four; raises the conversion error
// when they do not fit 32 bits.
int VersionDigitsToInt(const QByteArray &text);
// The greatest date x 10000 + version of the page's installer links; 0 without any.
qint64 LatestSiteRelease(const QByteArray &page);
// The running program's build date x 10000 + its version.
qint64 RunningRelease();
