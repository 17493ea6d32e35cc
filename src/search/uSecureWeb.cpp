/*
 * Normalizes service host settings into an origin or a bare host name, moves same-host http links
 * from https pages onto https, and turns certificate errors into one sentence. ServiceOrigin and
 * ServiceHostName share schemeLength, so both agree on where the scheme ends.
 */
#include "search/uSecureWeb.h"

#include "search/uHTTPClient.h"

#include <QRegularExpression>
#include <QSslError>

namespace {

// Length of a leading "scheme://", or 0.
qsizetype schemeLength(const QString &setting)
{
    static const QRegularExpression re(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]*://"));
    const QRegularExpressionMatch m = re.match(setting);
    return m.hasMatch() ? m.capturedLength() : 0;
}

QString withoutTrailingSlashes(QString text)
{
    while (text.endsWith(u'/'))
        text.chop(1);
    return text;
}

} // namespace

QByteArray ServiceOrigin(const QByteArray &hostSetting)
{
    const QString setting = QString::fromLatin1(hostSetting.trimmed());
    const qsizetype n = schemeLength(setting);
    if (n == 0)
        return "http://" + withoutTrailingSlashes(setting).toLatin1();
    return setting.left(n).toLower().toLatin1() + withoutTrailingSlashes(setting.mid(n)).toLatin1();
}

QString ServiceHostName(const QString &hostSetting)
{
    const QString setting = hostSetting.trimmed();
    return withoutTrailingSlashes(setting.mid(schemeLength(setting)));
}

QByteArray SameSiteOverHttps(const QByteArray &link, const TURI &page)
{
    if (page.Protocol != "https")
        return link;
    TURI to = TURI::Parse(link);
    // Hosts compare without case; any other scheme, such as ftp or an already https link, passes
    // through unchanged.
    if (to.Protocol != "http" || to.Host.toLower() != page.Host.toLower())
        return link;
    // The same port, or each scheme's own: another port may be another service.
    const bool samePort = to.Port == page.Port || ((to.Port.isEmpty() || to.Port == "80") && (page.Port.isEmpty() || page.Port == "443"));
    if (!samePort)
        return link;
    to.Protocol = "https";
    to.Port = page.Port == "443" ? QByteArray() : page.Port;
    return to.FullText();
}

QString CertificateFailureReason(const QList<QSslError> &errors)
{
    // The first error with words of its own wins, whatever its place in the list.
    for (const QSslError &e : errors) {
        switch (e.error()) {
        case QSslError::CertificateExpired:
            return QStringLiteral("the site's certificate has expired");
        case QSslError::CertificateNotYetValid:
            return QStringLiteral("the site's certificate is not valid yet");
        case QSslError::HostNameMismatch:
            return QStringLiteral("the site's certificate is for another name");
        case QSslError::CertificateRevoked:
            return QStringLiteral("the site's certificate has been revoked");
        case QSslError::SelfSignedCertificate:
        case QSslError::SelfSignedCertificateInChain:
        case QSslError::UnableToGetLocalIssuerCertificate:
        case QSslError::UnableToGetIssuerCertificate:
        case QSslError::UnableToVerifyFirstCertificate:
        case QSslError::CertificateUntrusted:
        case QSslError::CertificateRejected:
            return QStringLiteral("the site's certificate is not signed by a trusted authority");
        default:
            break;
        }
    }
    // No error in the list has words of its own: the first one's Qt text is given. An empty list
    // gets the general sentence.
    if (!errors.isEmpty())
        return QStringLiteral("the site's certificate was refused: ") + errors.first().errorString();
    return QStringLiteral("no secure connection to the site could be made");
}
