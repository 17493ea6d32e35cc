/*
 * Works out which release a download page offers and which one is running, each as one number: the
 * release date's digits times 10000 plus a four-digit version. LatestSiteRelease walks the page
 * link by link and keeps the greatest value. RunningRelease builds the same kind of value from the
 * build date and file version of the executable, so the two can be compared directly.
 */
#include "update/uUpdateCheck.h"

#include "common/ExeStamp.h"
#include "common/uFileUtils.h"
#include "common/uTextUtils.h"

const char *const SInstallerMarker = "_Setup_Vorrel-v";

QByteArray FindSetupLink(const QByteArray &page, qsizetype &position)
{
    do {
        // ExtractBetween moves position past each link. The loop ends once position falls below 1,
        // which is what the header says happens when no link is left.
        const QByteArray link = ExtractBetween(page, "<a href=", ">", position);
        if (ContainsAnyTerm(link, SInstallerMarker, 1))
            return link;
    } while (position >= 1);
    return {};
}

int LinkReleaseDate(const QByteArray &link)
{
    return DigitsToInt(CopyUntil(link, "_", 1));
}

int LinkVersion(const QByteArray &link)
{
    qsizetype position = 1;
    return VersionDigitsToInt(ExtractBetween(link, "-v", ".exe", position));
}

int VersionDigitsToInt(const QByteArray &text)
{
    QByteArray digits = KeepDigits(text);
    // Padding on the right makes versions with fewer parts comparable: "1.2" gives "12" and then
    // 1200, which is less than 1.2.3's 1230.
    while (digits.size() < 4)
        digits.append('0');
    return DigitsToInt(digits);
}

qint64 LatestSiteRelease(const QByteArray &page)
{
    qint64 best = 0;
    qsizetype position = 1;
    do {
        const QByteArray link = FindSetupLink(page, position);
        // For a link whose version is 1.2.3, this adds 1230 to the date digits times 10000. A
        // later date therefore always wins, and a higher version only decides between links with
        // the same date.
        const qint64 value = qint64(LinkReleaseDate(link)) * 10000 + LinkVersion(link);
        if (value > best)
            best = value;
    } while (position >= 1);
    return best;
}

qint64 RunningRelease()
{
    return qint64(DigitsToInt(FormatBuildDate(QStringLiteral("yyyy-mm-dd")).toLatin1())) * 10000
        + VersionDigitsToInt(FormatExeVersion(QStringLiteral("%d.%d.%d.%d")).toLatin1());
}
