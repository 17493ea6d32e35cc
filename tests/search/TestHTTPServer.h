#pragma once

// A small HTTP/1.1 server on 127.0.0.1 for the engine tests: answers from a
// table of request targets, records every request it received, and can leave
// a request unanswered.

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <algorithm>
#include <functional>
#include <memory>

struct TTestRequest
{
    QByteArray Line;   // "GET /path?query HTTP/1.1"
    QByteArray Target; // "/path?query"
    QHash<QByteArray, QByteArray> Headers; // names in lower case
};

struct TTestResponse
{
    int Status = 200;
    QByteArray Body;
    QList<QPair<QByteArray, QByteArray>> Headers;
    bool NoAnswer = false;
    // Sends the body one byte at a time, this many ms apart.
    int TrickleMs = 0;
    // Answers this many ms late.
    int DelayMs = 0;
};

class TTestHTTPServer : public QObject
{
public:
    TTestHTTPServer()
    {
        Server.listen(QHostAddress::LocalHost);
        QObject::connect(&Server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = Server.nextPendingConnection())
                Serve(socket);
        });
    }

    // "127.0.0.1:port", as a host setting takes it.
    QByteArray Host() const { return "127.0.0.1:" + QByteArray::number(Server.serverPort()); }

    void Page(const QByteArray &target, const QByteArray &body, const QList<QPair<QByteArray, QByteArray>> &headers = {})
    {
        TTestResponse r;
        r.Body = body;
        r.Headers = headers;
        Routes[target] = r;
    }

    QHash<QByteArray, TTestResponse> Routes;
    // Answers a request from all it holds (a cookie, say) when it returns
    // true; asked before the routes.
    std::function<bool(const TTestRequest &, TTestResponse &)> Answer;
    // Answers a target that has no route (a 404 when unset).
    std::function<TTestResponse(const QByteArray &target)> Fallback;
    // Answers every target without a route with this page.
    void AnswerAll(const QByteArray &body)
    {
        Fallback = [body](const QByteArray &) {
            TTestResponse r;
            r.Body = body;
            return r;
        };
    }
    // Leaves every target without a route unanswered: a silent service.
    void AnswerNone()
    {
        Fallback = [](const QByteArray &) {
            TTestResponse r;
            r.NoAnswer = true;
            return r;
        };
    }
    QList<TTestRequest> Requests;
    // Called with each request as it arrives, before it is answered.
    std::function<void(const TTestRequest &)> OnRequest;
    // Requests received and not yet answered, now and at most.
    int Pending = 0, MaxPending = 0;
    QTcpServer Server;

private:
    void Trickle(QTcpSocket *socket, const QByteArray &body, int ms)
    {
        auto *timer = new QTimer(socket);
        auto sent = std::make_shared<qsizetype>(0);
        QObject::connect(timer, &QTimer::timeout, socket, [socket, timer, body, sent] {
            if (*sent >= body.size()) {
                timer->stop();
                return;
            }
            socket->write(body.mid((*sent)++, 1));
        });
        timer->start(ms);
    }

    void Serve(QTcpSocket *socket)
    {
        auto buffer = std::make_shared<QByteArray>();
        QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        QObject::connect(socket, &QTcpSocket::readyRead, this, [this, socket, buffer] {
            buffer->append(socket->readAll());
            for (qsizetype end; (end = buffer->indexOf("\r\n\r\n")) >= 0;) {
                const QByteArray head = buffer->left(end);
                buffer->remove(0, end + 4);
                TTestRequest request;
                const QList<QByteArray> lines = head.split('\n');
                request.Line = lines.value(0).trimmed();
                request.Target = request.Line.split(' ').value(1);
                for (qsizetype i = 1; i < lines.size(); ++i) {
                    const qsizetype colon = lines[i].indexOf(':');
                    if (colon > 0)
                        request.Headers.insert(lines[i].left(colon).trimmed().toLower(), lines[i].mid(colon + 1).trimmed());
                }
                Requests.append(request);
                if (OnRequest)
                    OnRequest(request);
                const auto found = Routes.constFind(request.Target);
                TTestResponse response;
                if (Answer && Answer(request, response)) {
                    // answered from the whole request
                } else if (found != Routes.constEnd()) {
                    response = *found;
                } else if (Fallback) {
                    response = Fallback(request.Target);
                } else {
                    response.Status = 404;
                    response.Body = "not found";
                }
                if (response.NoAnswer)
                    continue;
                MaxPending = std::max(MaxPending, ++Pending);
                QByteArray out = "HTTP/1.1 " + QByteArray::number(response.Status) + (response.Status < 400 ? " OK" : " Error")
                    + "\r\nContent-Length: " + QByteArray::number(response.Body.size()) + "\r\n";
                for (const auto &[name, value] : response.Headers)
                    out += name + ": " + value + "\r\n";
                out += "\r\n";
                if (response.TrickleMs > 0) {
                    --Pending;
                    socket->write(out);
                    Trickle(socket, response.Body, response.TrickleMs);
                    continue;
                }
                if (response.DelayMs > 0) {
                    QTimer::singleShot(response.DelayMs, socket, [this, socket, all = out + response.Body] {
                        --Pending;
                        socket->write(all);
                    });
                    continue;
                }
                --Pending;
                socket->write(out + response.Body);
            }
        });
    }
};

// "127.0.0.1:port" of a port where nothing listens: a refused connection.
inline QByteArray RefusedHost()
{
    QTcpServer closed;
    if (!closed.listen(QHostAddress::LocalHost))
        return "127.0.0.1:1";
    return "127.0.0.1:" + QByteArray::number(closed.serverPort());
}
