#pragma once

// The engines' HTTP client: GET of exact byte URLs over QNetworkAccessManager,
// waiting in a local event loop so the window keeps painting; one cookie store
// per client; Referer and Content-Type that stay set; a current URL that the
// engines read and change.

#include "common/uErrors.h"

#include <QByteArray>

#include <functional>
#include <memory>

class QNetworkAccessManager;

// A URL split as the engines use it. Path runs from the first "/" after the
// host to the query, document included; Query is the text after "?".
struct TURI
{
    QByteArray Protocol; // "http", "https", ...
    QByteArray Host;
    QByteArray Port;     // empty: the protocol's own
    QByteArray Path;
    QByteArray Query;

    static TURI Parse(const QByteArray &url);
    QByteArray FullText() const;
    // A link as a page gives it, resolved against this URL.
    QByteArray Resolve(const QByteArray &link) const;
};

// A request that did not go through, and why: the query tells a failed
// request from a page without results, and stops asking a service that
// refuses or does not answer.
class EHTTPError : public EVorrelError
{
public:
    // Certificate: the site cannot be asked securely, by its certificate or
    // by a redirect from https to plain http; it fails like a refusal.
    enum TKind { Refused, TimedOut, Status, NotHTTP, TooLarge, Aborted, Certificate, Other };
    EHTTPError(TKind kind, const QString &message, int statusCode = 0)
        : EVorrelError(message), Kind(kind), StatusCode(statusCode)
    {
    }
    TKind Kind;
    int StatusCode; // of an error status (Kind Status)
    // The reason as the search log gives it.
    QString Reason() const;
};

class THTTPClient
{
public:
    THTTPClient();
    ~THTTPClient();
    THTTPClient(const THTTPClient &) = delete;
    THTTPClient &operator=(const THTTPClient &) = delete;

    // Fetches the URL (relative ones resolve against the previous request) and
    // returns the body as Windows-1252 text. Raises EVorrelError for a failed
    // connection, a time-out, an error status, too many redirects, a redirect
    // from https to http, a scheme other than http and https, a body over
    // MaxBodySize, or an abort. No Referer of an https page goes to an http address.
    QByteArray Get(const QByteArray &url);
    // The address a Get of the link would ask for first: resolved against the
    // previous request and written as it goes on the wire.
    QByteArray Target(const QByteArray &link) const;

    // The last request as sent, after redirects; the engines may change it.
    TURI URL;
    QByteArray Referer;
    QByteArray ContentType;
    int MaxRedirects = 15;
    int ReadTimeout = 120000;   // ms without data
    int ConnectTimeout = 0;     // ms to the first byte; 0: none
    // ms from the start of a Get to its end, redirects included; 0: none.
    // A server that trickles a byte now and then never trips the read time-out.
    int TotalTimeout = 0;
    static constexpr qint64 MaxBodySize = qint64(64) << 20;
    // Polled while a request waits, from the client's own thread: when it
    // says true the request is cancelled and fails at once.
    std::function<bool()> AbortRequested;
    // Told each whole second that a request has waited without data (1, 2,
    // ...), and 0 when data comes after such a wait; from the client's thread.
    std::function<void(int seconds)> Waiting;
    // The status code the last request received, for the tests and the update check.
    int StatusCode = 0;
    // Requests that brought a page: a service that never answered one was
    // not reached at all.
    int Answered = 0;

    // Asked before a redirect is followed; false stops there, with an empty
    // body and URL set to where the redirect pointed.
    std::function<bool(const QByteArray &url)> RedirectAllowed;

    // Test seam (fuzzing, tests): when set, it answers every request that
    // would go on the wire, with the page for that URL or an exception.
    std::function<QByteArray(const QByteArray &url)> Fetch;

    // Closes the connections; cookies stay.
    void Disconnect();

private:
    std::unique_ptr<QNetworkAccessManager> FManager;
};

// Every byte outside printable ASCII as "%XX" of its Windows-1252 value, so
// that no byte is read as UTF-8 on the way to the wire.
QByteArray WireBytes(const QByteArray &url);

// A body in the charset its headers or meta element declare, as Windows-1252
// ("?" for characters it lacks); without a declared charset, as it is.
QByteArray BodyAsAnsi(const QByteArray &body, const QByteArray &contentType);
