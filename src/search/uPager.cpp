#include "search/uPager.h"

#include "search/uHTTPClient.h"

QByteArray TPager::PageKey(const QByteArray &url)
{
    TURI u = TURI::Parse(url);
    if ((u.Protocol == "http" && u.Port == "80") || (u.Protocol == "https" && u.Port == "443"))
        u.Port.clear();
    u.Host = u.Host.toLower();
    return u.FullText();
}

bool TPager::Fetch(const QByteArray &link, QByteArray &page)
{
    page.clear();
    if (FReached.contains(PageKey(FHTTP.Target(link))))
        return false;
    // Only a page already reached stops a redirect: the address just asked
    // has not been reached yet, so a cookie check that sends it back to
    // itself is followed, within the client's redirect limit.
    bool reachedBefore = false;
    FHTTP.RedirectAllowed = [this, &reachedBefore](const QByteArray &url) {
        reachedBefore = FReached.contains(PageKey(url));
        return !reachedBefore;
    };
    struct TRedirectsAsUsual
    {
        THTTPClient &http;
        ~TRedirectsAsUsual() { http.RedirectAllowed = nullptr; }
    } restore{FHTTP};
    try {
        page = FHTTP.Get(link);
    } catch (const EHTTPError &e) {
        // Past the last page a site answers that there is no such page; any
        // other answer means the list could not be read to its end.
        if (FPages > 0 && e.Kind == EHTTPError::Status && (e.StatusCode == 404 || e.StatusCode == 410))
            return false;
        throw;
    }
    const QByteArray landed = PageKey(FHTTP.URL.FullText());
    if (reachedBefore || FReached.contains(landed)) {
        page.clear();
        return false;
    }
    FReached.insert(landed);
    ++FPages;
    return true;
}

bool TPager::Repeats(const QByteArrayList &listings)
{
    const bool repeats = !listings.isEmpty() && listings == FPrevious;
    FPrevious = listings;
    return repeats;
}
