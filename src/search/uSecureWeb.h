#pragma once

// What the program needs to reach the services over https: the origin a host
// setting names (its scheme, bare meaning http), the host it is shown by, and
// certificate failures told in plain words.

#include <QByteArray>
#include <QList>
#include <QString>

class QSslError;
struct TURI;

// "scheme://host[:port]" of a service host setting: "https://www.example.test"
// stays as it is, a bare "127.0.0.1:8080" is asked over http. Trailing "/"
// dropped, the scheme in lower case.
QByteArray ServiceOrigin(const QByteArray &hostSetting);
// The setting without its scheme and trailing "/": what display names and
// the on/off keys are made of.
QString ServiceHostName(const QString &hostSetting);

// A link that a page of an https site gives to its own host over plain http,
// asked over https: the searched address must not leave in the clear because
// of a careless link. Other links stay as they are.
QByteArray SameSiteOverHttps(const QByteArray &link, const TURI &page);

// Why a site's certificate was refused, as the search log and the update
// check say it ("the site's certificate has expired"); the first error that
// has words of its own decides.
QString CertificateFailureReason(const QList<QSslError> &errors);
