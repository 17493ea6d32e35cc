#pragma once

// A local https server for the tests, with certificates that openssl makes at
// test time under a test certificate authority. The authority is handed to
// the client through Qt's default TLS configuration of the test process; the
// system's store is never touched.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QList>
#include <QProcess>
#include <QSet>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslSocket>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTimer>

#include <functional>
#include <memory>

// A test authority and server certificates signed by it.
struct TTestCertificates
{
    QTemporaryDir Dir;
    QSslCertificate Authority;
    QSslKey Key;                 // of every server certificate
    QSslCertificate Good;        // localhost and 127.0.0.1
    QSslCertificate Expired;     // the same names, expired
    QSslCertificate WrongName;   // only for other.test
    QSslCertificate Untrusted;   // the right names, signed by an authority nobody trusts
    QString Error;               // why Make failed

    bool Make()
    {
        if (!Dir.isValid())
            return fail(QStringLiteral("no temporary folder"));
        const QString ec = QStringLiteral("ec_paramgen_curve:prime256v1");
        auto authority = [&](const QString &name, const QString &cn) {
            return run({"req", "-x509", "-newkey", "ec", "-pkeyopt", ec, "-nodes", "-keyout", name + ".key", "-out",
                        name + ".pem", "-days", "2", "-subj", "/CN=" + cn, "-addext",
                        "basicConstraints=critical,CA:TRUE", "-addext", "keyUsage=critical,keyCertSign,cRLSign"});
        };
        if (!authority("ca", "Vorrel Test Authority") || !authority("stranger", "Unknown Authority"))
            return false;
        if (!run({"req", "-newkey", "ec", "-pkeyopt", ec, "-nodes", "-keyout", "server.key", "-out", "server.csr", "-subj",
                  "/CN=localhost"})
            || !run({"req", "-new", "-key", "server.key", "-out", "other.csr", "-subj", "/CN=other.test"}))
            return false;
        // Qt matches the common name too: a certificate for another name has both for that name.
        auto sign = [&](const QString &name, const QString &ca, const QString &days, const QString &names) {
            const QString csr = names.contains(QStringLiteral("localhost")) ? "server.csr" : "other.csr";
            QFile ext(Dir.filePath(name + ".ext"));
            if (!ext.open(QIODevice::WriteOnly)
                || ext.write(("subjectAltName=" + names + "\nextendedKeyUsage=serverAuth\n").toLatin1()) < 0)
                return fail(QStringLiteral("cannot write ") + ext.fileName());
            ext.close();
            return run({"x509", "-req", "-in", csr, "-CA", ca + ".pem", "-CAkey", ca + ".key", "-set_serial",
                        QString::number(qHash(name) & 0xffffff), "-days", days, "-extfile", name + ".ext", "-out",
                        name + ".pem"});
        };
        const QString local = QStringLiteral("DNS:localhost,IP:127.0.0.1");
        if (!sign("good", "ca", "2", local) || !sign("expired", "ca", "-1", local)
            || !sign("wrongname", "ca", "2", "DNS:other.test") || !sign("untrusted", "stranger", "2", local))
            return false;
        Authority = load("ca.pem");
        Good = load("good.pem");
        Expired = load("expired.pem");
        WrongName = load("wrongname.pem");
        Untrusted = load("untrusted.pem");
        QFile key(Dir.filePath("server.key"));
        if (key.open(QIODevice::ReadOnly))
            Key = QSslKey(key.readAll(), QSsl::Ec);
        if (Authority.isNull() || Good.isNull() || Expired.isNull() || WrongName.isNull() || Untrusted.isNull() || Key.isNull())
            return fail(QStringLiteral("openssl made certificates Qt cannot read"));
        return true;
    }

    // Trusts the test authority alone in this process, from now on.
    void TrustAuthority() const
    {
        QSslConfiguration conf = QSslConfiguration::defaultConfiguration();
        conf.setCaCertificates({Authority});
        QSslConfiguration::setDefaultConfiguration(conf);
    }

private:
    bool fail(const QString &why)
    {
        Error = why;
        return false;
    }
    bool run(const QStringList &args)
    {
        QProcess p;
        p.setWorkingDirectory(Dir.path());
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(QStringLiteral("openssl"), args);
        if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
            return fail(QStringLiteral("openssl %1: %2 %3")
                            .arg(args.join(u' '), p.errorString(), QString::fromLocal8Bit(p.readAll())));
        return true;
    }
    QSslCertificate load(const QString &name) const
    {
        QFile f(Dir.filePath(name));
        return f.open(QIODevice::ReadOnly) ? QSslCertificate(f.readAll()) : QSslCertificate();
    }
};

struct TTLSRequest
{
    QByteArray Line;   // "GET /path?query HTTP/1.1"
    QByteArray Target; // "/path?query"
    QHash<QByteArray, QByteArray> Headers; // names in lower case
    bool Secure = false;
    int Connection = 0; // 1 for the server's first connection, and so on
};

struct TTLSResponse
{
    int Status = 200;
    QByteArray Body;
    QList<QPair<QByteArray, QByteArray>> Headers;
};

// Answers http and https on one port (the first byte of a connection tells
// them apart, so that strict transport security can send a client from one
// to the other on the same address), or https only. Keeps connections open
// between requests, as a real site does.
class TTestTLSServer : public QTcpServer
{
public:
    bool AcceptPlain = true;
    QSslCertificate Certificate;
    QSslKey Key;
    QHash<QByteArray, TTLSResponse> Routes;
    // Answers what has no route (a 404 when unset).
    std::function<TTLSResponse(const TTLSRequest &)> Fallback;
    QList<TTLSRequest> Requests;
    // Targets that are never answered.
    QSet<QByteArray> Silent;
    int Connections = 0;
    int Handshakes = 0; // completed on the server's side
    // Delays the start of every TLS handshake by this many ms, as a
    // network's round trips would.
    int ConnectDelayMs = 0;

    TTestTLSServer(const QSslCertificate &certificate, const QSslKey &key) : Certificate(certificate), Key(key)
    {
        listen(QHostAddress::LocalHost);
    }

    QByteArray Port() const { return QByteArray::number(serverPort()); }
    // "https://localhost:port", as a host setting names it.
    QByteArray Https() const { return "https://localhost:" + Port(); }
    QByteArray Http() const { return "http://localhost:" + Port(); }

    void Page(const QByteArray &target, const QByteArray &body, const QList<QPair<QByteArray, QByteArray>> &headers = {})
    {
        TTLSResponse r;
        r.Body = body;
        r.Headers = headers;
        Routes[target] = r;
    }

    QByteArrayList Targets() const
    {
        QByteArrayList t;
        for (const TTLSRequest &r : Requests)
            t << (r.Secure ? "https " : "http ") + r.Target;
        return t;
    }

protected:
    void incomingConnection(qintptr descriptor) override
    {
        auto *socket = new QSslSocket(this);
        if (!socket->setSocketDescriptor(descriptor)) {
            delete socket;
            return;
        }
        const int number = ++Connections;
        socket->setLocalCertificate(Certificate);
        socket->setPrivateKey(Key);
        socket->setPeerVerifyMode(QSslSocket::VerifyNone);
        QObject::connect(socket, &QSslSocket::disconnected, socket, &QObject::deleteLater);
        QObject::connect(socket, &QSslSocket::encrypted, this, [this] { ++Handshakes; });
        // A client that refuses the certificate just hangs up.
        QObject::connect(socket, &QSslSocket::sslErrors, socket, [socket] { socket->ignoreSslErrors(); });
        auto buffer = std::make_shared<QByteArray>();
        enum TState { Undecided, Handshaking, Serving };
        auto state = std::make_shared<TState>(Undecided);
        QObject::connect(socket, &QSslSocket::encrypted, socket, [state] { *state = Serving; });
        QObject::connect(socket, &QSslSocket::readyRead, this, [this, socket, buffer, state, number] {
            if (*state == Handshaking)
                return;
            if (*state == Undecided) {
                char first = 0;
                if (socket->peek(&first, 1) == 1 && first == 0x16) {
                    // Left unread: the handshake takes it from there.
                    *state = Handshaking;
                    QTimer::singleShot(ConnectDelayMs, socket, [socket] { socket->startServerEncryption(); });
                    return;
                }
                if (!AcceptPlain) {
                    socket->disconnectFromHost();
                    return;
                }
                *state = Serving;
            }
            buffer->append(socket->readAll());
            serve(socket, *buffer, number);
        });
    }

private:
    void serve(QSslSocket *socket, QByteArray &buffer, int connection)
    {
        for (qsizetype end; (end = buffer.indexOf("\r\n\r\n")) >= 0;) {
            const QByteArray head = buffer.left(end);
            buffer.remove(0, end + 4);
            TTLSRequest request;
            const QList<QByteArray> lines = head.split('\n');
            request.Line = lines.value(0).trimmed();
            request.Target = request.Line.split(' ').value(1);
            request.Secure = socket->isEncrypted();
            request.Connection = connection;
            for (qsizetype i = 1; i < lines.size(); ++i) {
                const qsizetype colon = lines[i].indexOf(':');
                if (colon > 0)
                    request.Headers.insert(lines[i].left(colon).trimmed().toLower(), lines[i].mid(colon + 1).trimmed());
            }
            Requests.append(request);
            if (Silent.contains(request.Target))
                continue;
            TTLSResponse response;
            const auto found = Routes.constFind(request.Target);
            if (found != Routes.constEnd()) {
                response = *found;
            } else if (Fallback) {
                response = Fallback(request);
            } else {
                response.Status = 404;
                response.Body = "not found";
            }
            QByteArray out = "HTTP/1.1 " + QByteArray::number(response.Status) + (response.Status < 400 ? " OK" : " Error")
                + "\r\nContent-Length: " + QByteArray::number(response.Body.size()) + "\r\n";
            for (const auto &[name, value] : response.Headers)
                out += name + ": " + value + "\r\n";
            out += "\r\n" + response.Body;
            socket->write(out);
        }
    }
};
