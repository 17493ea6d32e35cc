/*
 * Splits and resolves URLs as raw bytes, converts fetched bodies to Windows-1252, and runs each
 * GET through a hand-followed redirect loop. Get resolves the link against URL, percent-encodes it
 * with WireBytes, and either hands it to the Fetch seam or sends it through the shared
 * QNetworkAccessManager, spinning a local event loop while a 25 ms timer polls for abort, waiting
 * seconds and time-outs. Each reply updates URL, which Target and later relative links resolve
 * against, so calls on one client build on one another.
 */
#include "search/uHTTPClient.h"

#include "common/uAnsiCodec.h"
#include "common/uErrors.h"
#include "search/uSecureWeb.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QSslError>
#include <QStringDecoder>
#include <QTimer>
#include <QUrl>

// ------------------------------------------------------------------- TURI

TURI TURI::Parse(const QByteArray &url)
{
    TURI u;
    QByteArray rest = url;
    // The fragment never reaches Host, Path or Query.
    const qsizetype hash = rest.indexOf('#');
    if (hash >= 0)
        rest.truncate(hash);
    // A "://" at index 0 or none at all leaves Protocol and Host empty, and the whole text is read
    // as path and query.
    const qsizetype scheme = rest.indexOf("://");
    if (scheme > 0) {
        u.Protocol = rest.left(scheme).toLower();
        rest = rest.mid(scheme + 3);
        qsizetype end = rest.size();
        for (const char c : {'/', '?'}) {
            const qsizetype at = rest.indexOf(c);
            if (at >= 0 && at < end)
                end = at;
        }
        QByteArray authority = rest.left(end);
        rest = rest.mid(end);
        const qsizetype at = authority.lastIndexOf('@');
        if (at >= 0)
            authority = authority.mid(at + 1);
        const qsizetype colon = authority.lastIndexOf(':');
        // An IPv6 literal such as "[::1]" keeps its colons; "[::1]:8080" still splits into Host
        // "[::1]" and Port "8080".
        if (colon >= 0 && !authority.endsWith(']')) {
            u.Port = authority.mid(colon + 1);
            authority.truncate(colon);
        }
        u.Host = authority;
    }
    const qsizetype query = rest.indexOf('?');
    u.Path = query >= 0 ? rest.left(query) : rest;
    u.Query = query >= 0 ? rest.mid(query + 1) : QByteArray();
    if (!u.Host.isEmpty() && u.Path.isEmpty())
        u.Path = "/";
    return u;
}

QByteArray TURI::FullText() const
{
    QByteArray text = Protocol + "://" + Host;
    if (!Port.isEmpty())
        text += ':' + Port;
    // A Path without a leading slash gets one, so Host and Path never run together.
    text += Path.startsWith('/') ? Path : '/' + Path;
    if (!Query.isEmpty())
        text += '?' + Query;
    return text;
}

namespace {

// Removes "." and ".." segments, as a browser does.
QByteArray normalisedPath(const QByteArray &path)
{
    // out keeps the leading empty segment of an absolute path, and the size check below stops ".."
    // from removing it, so "/../a" gives "/a".
    QByteArrayList out;
    const QByteArrayList parts = path.split('/');
    for (qsizetype i = 0; i < parts.size(); ++i) {
        const QByteArray &p = parts[i];
        if (p == ".") {
            // A trailing "." or ".." leaves the result ending in "/": "/a/b/.." gives "/a/".
            if (i == parts.size() - 1)
                out << QByteArray();
        } else if (p == "..") {
            if (out.size() > 1)
                out.removeLast();
            if (i == parts.size() - 1)
                out << QByteArray();
        } else {
            out << p;
        }
    }
    QByteArray joined = out.join('/');
    // A path that did not start with "/" is given one.
    return joined.startsWith('/') ? joined : '/' + joined;
}

bool hasScheme(const QByteArray &link)
{
    // Any scheme counts, so "mailto:" and "javascript:" links come back unchanged and fail later
    // in Get as not http.
    static const QRegularExpression re(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]*:"));
    return re.match(QString::fromLatin1(link)).hasMatch();
}

} // namespace

QByteArray TURI::Resolve(const QByteArray &link) const
{
    const QByteArray ref = link.trimmed();
    if (hasScheme(ref))
        return ref;
    TURI base = *this;
    if (ref.startsWith("//"))
        return Protocol + ':' + ref;
    const qsizetype hash = ref.indexOf('#');
    const QByteArray plain = hash >= 0 ? ref.left(hash) : ref;
    // An empty link or a bare "#frag" resolves to this URL itself, query included.
    if (plain.isEmpty())
        return FullText();
    // A link of only "?q=2" keeps the current path and replaces the query.
    if (plain.startsWith('?')) {
        base.Query = plain.mid(1);
        return base.FullText();
    }
    const qsizetype q = plain.indexOf('?');
    const QByteArray path = q >= 0 ? plain.left(q) : plain;
    // A link without "?" clears the base's query rather than keeping it.
    base.Query = q >= 0 ? plain.mid(q + 1) : QByteArray();
    if (path.startsWith('/'))
        base.Path = normalisedPath(path);
    else
        base.Path = normalisedPath(Path.left(Path.lastIndexOf('/') + 1) + path);
    return base.FullText();
}

// ------------------------------------------------------------ charsets

QByteArray BodyAsAnsi(const QByteArray &body, const QByteArray &contentType)
{
    // The Content-Type header's charset wins; the meta element is looked at only when the header
    // names none.
    static const QRegularExpression charsetRe(QStringLiteral("charset\\s*=\\s*[\"']?([A-Za-z0-9._:-]+)"),
                                              QRegularExpression::CaseInsensitiveOption);
    QString charset;
    auto m = charsetRe.match(QString::fromLatin1(contentType));
    if (m.hasMatch()) {
        charset = m.captured(1);
    } else {
        // A meta element near the top of the page.
        static const QRegularExpression metaRe(QStringLiteral("<meta[^>]*charset\\s*=\\s*[\"']?([A-Za-z0-9._:-]+)"),
                                               QRegularExpression::CaseInsensitiveOption);
        // Only the first 8192 bytes are searched; fromLatin1 maps each byte to one character, so
        // the pattern sees the raw bytes.
        m = metaRe.match(QString::fromLatin1(body.left(8192)));
        if (m.hasMatch())
            charset = m.captured(1);
    }
    charset = charset.toLower();
    // Windows-1252, its Latin-1 and ASCII names, and no declared charset all return the bytes
    // unconverted.
    if (charset.isEmpty() || charset == u"windows-1252" || charset == u"cp1252" || charset == u"iso-8859-1"
        || charset == u"latin1" || charset == u"iso8859-1" || charset == u"us-ascii" || charset == u"ascii")
        return body;
    QStringDecoder decoder(charset.toLatin1().constData());
    if (!decoder.isValid())
        return body; // a charset this build cannot read: the bytes as they came
    const QString text = decoder.decode(body);
    // Other charsets such as UTF-8 are decoded first and then written as Windows-1252.
    return UnicodeToAnsi(text);
}

// ------------------------------------------------------------ THTTPClient

QString EHTTPError::Reason() const
{
    // Certificate, Status and Other give back the message the error was made with; the other kinds
    // have fixed words.
    switch (Kind) {
    case Refused: return QStringLiteral("connection refused");
    case TimedOut: return QStringLiteral("time-out");
    case NotHTTP: return QStringLiteral("not an http address");
    case TooLarge: return QStringLiteral("too large");
    case Aborted: return QStringLiteral("aborted");
    case Certificate:
    case Status:
    case Other: break;
    }
    return message();
}

QByteArray WireBytes(const QByteArray &url)
{
    static const char hex[] = "0123456789ABCDEF";
    QByteArray out;
    out.reserve(url.size());
    for (const char ch : url) {
        const auto b = static_cast<unsigned char>(ch);
        // Only bytes 0x21 to 0x7E pass unchanged: a space becomes "%20" and byte 0xE9 "%E9", while
        // an existing "%" passes as it is, so text already encoded is not encoded twice.
        if (b > 0x20 && b < 0x7F) {
            out.append(ch);
        } else {
            out.append('%');
            out.append(hex[b >> 4]);
            out.append(hex[b & 15]);
        }
    }
    return out;
}

THTTPClient::THTTPClient() : FManager(std::make_unique<QNetworkAccessManager>())
{
    // Manual redirects hand each 3xx reply back to Get, which checks the protocol and
    // RedirectAllowed before following it.
    FManager->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
    // A site that asks for https once is asked over https for the rest of the run.
    FManager->setStrictTransportSecurityEnabled(true);
}

THTTPClient::~THTTPClient() = default;

void THTTPClient::Disconnect()
{
    FManager->clearConnectionCache();
}

QByteArray THTTPClient::Target(const QByteArray &link) const
{
    // Before any request has set a host, the link is taken as a full address; after that, it
    // resolves against URL.
    return WireBytes(URL.Host.isEmpty() ? link.trimmed() : URL.Resolve(link));
}

QByteArray THTTPClient::Get(const QByteArray &link)
{
    QByteArray url = Target(link);
    QElapsedTimer sinceStart;
    sinceStart.start();
    // sinceStart spans every hop, so TotalTimeout covers the redirects of one Get, while
    // ConnectTimeout restarts with each hop.
    for (int redirects = 0;; ++redirects) {
        const TURI target = TURI::Parse(url);
        if (target.Protocol != "http" && target.Protocol != "https")
            throw EHTTPError(EHTTPError::NotHTTP,
                             QStringLiteral("Only http and https addresses are requested: %1").arg(AnsiToUnicode(url)));
        // The Fetch seam answers at status 200 with no redirects and no charset conversion, and
        // still counts as an answered request.
        if (Fetch) {
            URL = target;
            StatusCode = 200;
            QByteArray page = Fetch(url);
            ++Answered;
            return page;
        }
        QUrl qurl = QUrl::fromEncoded(url, QUrl::StrictMode);
        if (!qurl.isValid())
            qurl = QUrl::fromEncoded(url, QUrl::TolerantMode);
        if (!qurl.isValid() || qurl.host().isEmpty())
            throw EHTTPError(EHTTPError::NotHTTP, QStringLiteral("Not a valid address: %1").arg(AnsiToUnicode(url)));

        QNetworkRequest request(qurl);
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
        // Qt cancels a transfer that is idle for this long; that shows up below as
        // OperationCanceledError.
        request.setTransferTimeout(ReadTimeout);
        request.setRawHeader("Accept", "text/html, */*");
        // The address of an https page (the searched address in its query)
        // never goes out in the clear, on a link or on a redirect's hop.
        if (!Referer.isEmpty() && !(TURI::Parse(Referer).Protocol == "https" && target.Protocol == "http"))
            request.setRawHeader("Referer", Referer);
        if (!ContentType.isEmpty())
            request.setRawHeader("Content-Type", ContentType);

        std::unique_ptr<QNetworkReply> reply(FManager->get(request));
        QEventLoop loop;
        // Each flag is set before the abort it causes, so after the loop the real reason is told
        // apart from the cancel that the abort itself produces.
        bool aborted = false, tooLarge = false, noAnswer = false, pastDeadline = false;
        QObject::connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
        QElapsedTimer lastData;
        lastData.start();
        int waited = 0; // whole seconds told to Waiting
        // A 0 goes to Waiting only after a wait of a second or more was told, so steady data sends
        // nothing.
        auto dataCame = [&] {
            lastData.restart();
            if (waited > 0 && Waiting)
                Waiting(0);
            waited = 0;
        };
        // The body is aborted as soon as the bytes received pass MaxBodySize, without waiting for
        // the whole page.
        QObject::connect(reply.get(), &QNetworkReply::downloadProgress, &loop, [&](qint64 received, qint64) {
            dataCame();
            if (received > MaxBodySize) {
                tooLarge = true;
                reply->abort();
            }
        });
        // Collected only to build the failure reason; nothing calls ignoreSslErrors, so a
        // handshake with errors does not complete.
        QList<QSslError> certificateErrors; // never ignored
        QObject::connect(reply.get(), &QNetworkReply::sslErrors, &loop,
                         [&](const QList<QSslError> &errors) { certificateErrors += errors; });
        bool firstByte = false;
        // The first headers count as the first byte, ending the ConnectTimeout watch for this hop.
        QObject::connect(reply.get(), &QNetworkReply::metaDataChanged, &loop, [&] {
            firstByte = true;
            dataCame();
        });
        QElapsedTimer started;
        started.start();
        QTimer poll;
        poll.setInterval(25);
        QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
            // With 1.2 s since the last data, 1200 / 1000 = 1 is above waited 0, so Waiting(1) is
            // called once; the next call comes after 2 s.
            if (Waiting && !reply->isFinished() && lastData.elapsed() / 1000 > waited) {
                waited = int(lastData.elapsed() / 1000);
                Waiting(waited);
            }
            // A requested abort is checked before the time-outs, and each abort fires at most once
            // because of its flag.
            if (AbortRequested && !aborted && AbortRequested()) {
                aborted = true;
                reply->abort();
            } else if (ConnectTimeout > 0 && !firstByte && started.elapsed() > ConnectTimeout && !noAnswer) {
                noAnswer = true;
                reply->abort();
            } else if (TotalTimeout > 0 && sinceStart.elapsed() > TotalTimeout && !pastDeadline) {
                pastDeadline = true;
                reply->abort();
            }
        });
        poll.start();
        // exec is skipped when the reply has already finished, so the loop never waits for a
        // finished signal that has already passed.
        if (!reply->isFinished())
            loop.exec(); // user input too: Abort must be clickable while a request waits
        poll.stop();

        if (aborted)
            throw EHTTPError(EHTTPError::Aborted, QStringLiteral("The request was aborted"));
        if (tooLarge)
            throw EHTTPError(EHTTPError::TooLarge, QStringLiteral("The page is larger than 64 MB"));
        if (noAnswer)
            throw EHTTPError(EHTTPError::TimedOut, QStringLiteral("No answer from %1").arg(AnsiToUnicode(target.Host)));
        if (pastDeadline)
            throw EHTTPError(EHTTPError::TimedOut, QStringLiteral("No complete answer from %1 within %2 seconds")
                                   .arg(AnsiToUnicode(target.Host))
                                   .arg(TotalTimeout / 1000));

        // URL becomes this hop's address before any error below is raised, so after a failure it
        // still names the last address asked.
        URL = target;
        // Strict transport security can send an http request over https; URL then records https
        // and drops an explicit port 80.
        if (reply->url().scheme() == u"https" && target.Protocol == "http") {
            // Strict transport security sent it over https.
            URL.Protocol = "https";
            if (URL.Port == "80")
                URL.Port.clear();
        }
        // Certificate failures are reported before the status code, since no trustworthy status
        // came back.
        if (!certificateErrors.isEmpty() || reply->error() == QNetworkReply::SslHandshakeFailedError)
            throw EHTTPError(EHTTPError::Certificate, CertificateFailureReason(certificateErrors));
        StatusCode = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        const QByteArray location = reply->rawHeader("Location");
        if (StatusCode >= 300 && StatusCode < 400 && !location.isEmpty()) {
            // With MaxRedirects 15, fifteen redirects are followed and a sixteenth raises the
            // error.
            if (redirects >= MaxRedirects)
                throw EHTTPError(EHTTPError::Other, QStringLiteral("Too many redirects"));
            // The Location resolves against the hop just made, so a relative redirect stays on the
            // host that sent it.
            url = WireBytes(URL.Resolve(location));
            // Following it would send the searched address and the cookies in
            // the clear; only page links of the site's own are upgraded.
            if (URL.Protocol == "https" && TURI::Parse(url).Protocol == "http")
                throw EHTTPError(EHTTPError::Certificate, QStringLiteral("the site sent the search to an unencrypted address"));
            // A refused redirect returns an empty body with StatusCode still the 3xx, and Answered
            // is not counted.
            if (RedirectAllowed && !RedirectAllowed(url)) {
                URL = TURI::Parse(url);
                return {};
            }
            continue;
        }
        // A 3xx without a Location gets here and, below 400, goes on to return its body.
        if (StatusCode >= 400)
            throw EHTTPError(EHTTPError::Status,
                             QStringLiteral("HTTP/1.1 %1 %2")
                                 .arg(StatusCode)
                                 .arg(reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString()),
                             StatusCode);
        if (reply->error() != QNetworkReply::NoError) {
            // Our own aborts are told apart above; a cancel here is the read time-out.
            switch (reply->error()) {
            case QNetworkReply::OperationCanceledError:
            case QNetworkReply::TimeoutError:
                // Since our own aborts were handled above, a cancel here is Qt's idle-transfer
                // time-out.
                throw EHTTPError(EHTTPError::TimedOut, QStringLiteral("Read timed out"));
            case QNetworkReply::ConnectionRefusedError:
            case QNetworkReply::HostNotFoundError:
            case QNetworkReply::TemporaryNetworkFailureError:
            case QNetworkReply::NetworkSessionFailedError:
            case QNetworkReply::UnknownNetworkError:
                // Failures to resolve or reach the host count as Refused, which the query treats
                // as a service not reached.
                throw EHTTPError(EHTTPError::Refused, reply->errorString());
            default:
                throw EHTTPError(EHTTPError::Other, reply->errorString());
            }
        }
        const QByteArray body = reply->readAll();
        // The size is checked again on the body as read, not only while it was downloading.
        if (body.size() > MaxBodySize)
            throw EHTTPError(EHTTPError::TooLarge, QStringLiteral("The page is larger than 64 MB"));
        ++Answered;
        return BodyAsAnsi(body, reply->rawHeader("Content-Type"));
    }
}
