#pragma once

// The paging of one search term's result list, the same for every engine that
// pages: the page addresses the term reached, the previous page's listings,
// and the rules that end the list.

#include <QByteArray>
#include <QByteArrayList>
#include <QSet>

class THTTPClient;

class TPager
{
public:
    // One pager per search term: nothing carries over to the next term.
    explicit TPager(THTTPClient &http) : FHTTP(http) {}

    // Fetches the list's next page (the first call: its first page). False,
    // with an empty page, when the list has ended: the address, or one a
    // redirect leads to, was reached before (a site that ignores its page
    // numbers, or sends them back to the first page), or a follow-on page is
    // answered "no such page" (404, 410). A redirect to the address just
    // asked (a cookie check) is followed like any other. Every other failure
    // (an error status, a refusal, a time-out, too many redirects, on any
    // page) is raised: the term's request failed.
    bool Fetch(const QByteArray &link, QByteArray &page);

    // Whether a page's listings repeat the previous page's (a site that shows
    // one page whatever is asked): the list has ended. Remembers them as the
    // previous page's. A page without listings repeats nothing.
    bool Repeats(const QByteArrayList &listings);

    // Pages fetched so far.
    int Pages() const { return FPages; }

    // One spelling per address: "http://h" and "http://H:80/" are one page.
    static QByteArray PageKey(const QByteArray &url);

private:
    THTTPClient &FHTTP;
    QSet<QByteArray> FReached;
    QByteArrayList FPrevious;
    int FPages = 0;
};
