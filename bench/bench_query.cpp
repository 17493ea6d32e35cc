// Territory query benchmark, against a local server that answers at once:
//   bench_query [DATA_DIR]
// 1. A query of 50 search terms (Addresses engine) against fetching the same
//    URL sequence with one QNetworkAccessManager in a loop.
// 2. With DATA_DIR (the generated database): the query of one territory in the
//    whole database against the same query in a database of that territory alone.
#include "database/uMainDM.h"
#include "search/uQueryRun.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLocale>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <cstdio>
#include <functional>

namespace {

// Answers every request at once: two listings on a first page, none after.
class TInstantServer : public QObject
{
public:
    TInstantServer()
    {
        FServer.listen(QHostAddress::LocalHost);
        connect(&FServer, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *s = FServer.nextPendingConnection()) {
                connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
                connect(s, &QTcpSocket::readyRead, s, [this, s] {
                    FBuffer[s] += s->readAll();
                    QByteArray &b = FBuffer[s];
                    for (qsizetype end; (end = b.indexOf("\r\n\r\n")) >= 0;) {
                        const QByteArray target = b.left(end).split(' ').value(1);
                        b.remove(0, end + 4);
                        Targets.append(target);
                        const QByteArray body = target.contains("/p2") ? QByteArray("<html></html>") : kPage;
                        s->write("HTTP/1.1 200 OK\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body);
                    }
                });
            }
        });
    }
    QByteArray Host() const { return "127.0.0.1:" + QByteArray::number(FServer.serverPort()); }
    QByteArrayList Targets;

private:
    static inline const QByteArray kPage =
        "<div class=\"wp_detail_name\"><a>JOHN SMITH</a></div><div class=\"listing_header\">702-555-1234</div>"
        "<div class=\"listing_detail\">1 MAIN ST<br>TOWN, NV 89117<</div>"
        "<div class=\"wp_detail_name\"><a>ANN LEE</a></div><div class=\"listing_header\">702-555-9876</div>"
        "<div class=\"listing_detail\">3 MAIN ST<br>TOWN, NV 89117<</div>";
    QTcpServer FServer;
    QHash<QTcpSocket *, QByteArray> FBuffer;
};

void useServer(TdmMain &dm, const TInstantServer &server)
{
    dm.Settings().WriteString(QStringLiteral("Services\\AddressesHost"), QString::fromLatin1(server.Host()));
    dm.SetSearchEngineEnabled(QStringLiteral("whitepages.com (USPS version)"), false);
    dm.SetSearchEngineEnabled(QStringLiteral("www.searchbug.com (Reverse Address)"), false);
    dm.FlushSettingsOnDestroy = false;
}

double bestOf(int runs, const std::function<void()> &work)
{
    double best = 1e30;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer t;
        t.start();
        work();
        best = std::min(best, double(t.nsecsElapsed()) / 1e6);
    }
    return best;
}

void addSearchTerms(TdmMain &dm, int count)
{
    for (int i = 0; i < count; ++i) {
        dm.kbmSearchData->Append();
        dm.fldSearchDataHouseNo->SetAsString(QByteArray::number(100 + i));
        dm.fldSearchDataStreetName->SetAsString("MAIN ST " + QByteArray::number(i % 10));
        dm.fldSearchDataCity->SetAsString("TOWN");
        dm.fldSearchDataState->SetAsString("NV");
        dm.fldSearchDataZip->SetAsString("89117-");
        dm.kbmSearchData->Post();
    }
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    // Loading makes the data folder current: name it before any load does.
    const QString dataDir = argc > 1 ? QDir(QString::fromLocal8Bit(argv[1])).absolutePath() : QString();
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    TInstantServer server;

    // 1. 50 search terms against the bare request loop.
    QTemporaryDir dir;
    TdmMain dm(dir.path());
    dm.DataModuleCreate();
    useServer(dm, server);
    dm.kbmTerritory->Append();
    dm.fldTerritoryNumber->SetAsString("1");
    dm.kbmTerritory->Post();
    addSearchTerms(dm, 50);
    server.Targets.clear();
    QueryTerritory(dm); // warm-up, and the URL sequence
    const QByteArrayList urls = server.Targets;
    const double query = bestOf(5, [&] { QueryTerritory(dm); });
    QNetworkAccessManager nam;
    const double loop = bestOf(5, [&] {
        for (const QByteArray &target : urls) {
            QNetworkReply *reply = nam.get(QNetworkRequest(QUrl::fromEncoded("http://" + server.Host() + target)));
            QEventLoop wait;
            QObject::connect(reply, &QNetworkReply::finished, &wait, &QEventLoop::quit);
            wait.exec();
            reply->readAll();
            reply->deleteLater();
        }
    });
    // The engines close the connection after every search term (two requests here).
    QNetworkAccessManager nam2;
    const double loopReconnecting = bestOf(5, [&] {
        for (qsizetype i = 0; i < urls.size(); ++i) {
            QNetworkReply *reply = nam2.get(QNetworkRequest(QUrl::fromEncoded("http://" + server.Host() + urls[i])));
            QEventLoop wait;
            QObject::connect(reply, &QNetworkReply::finished, &wait, &QEventLoop::quit);
            wait.exec();
            reply->readAll();
            reply->deleteLater();
            if (i % 2 == 1)
                nam2.clearConnectionCache();
        }
    });
    std::printf("query of 50 search terms (%lld requests): %.1f ms; the same requests in a bare loop: %.1f ms (ratio %.2f); "
                "bare loop closing the connection after each term as the engines do: %.1f ms (ratio %.2f)\n",
                qlonglong(urls.size()), query, loop, query / loop, loopReconnecting, query / loopReconnecting);

    if (dataDir.isEmpty())
        return 0;
    // 2. One territory in the whole database, and alone.
    TdmMain big(dataDir);
    big.FlushSettingsOnDestroy = false;
    big.LoadTables();
    useServer(big, server);
    big.kbmTerritory->SetCurrentRow(big.kbmTerritory->RecordCount() / 2);
    addSearchTerms(big, 20);
    QueryTerritory(big); // its residents are now the query's
    const double inBig = bestOf(3, [&] { QueryTerritory(big); });

    QTemporaryDir aloneDir;
    TdmMain alone(aloneDir.path());
    alone.DataModuleCreate();
    useServer(alone, server);
    alone.kbmTerritory->Append();
    alone.fldTerritoryNumber->SetAsString(big.fldTerritoryNumber->AsString());
    alone.kbmTerritory->Post();
    addSearchTerms(alone, big.kbmSearchData->RecordCount()); // as many terms as the territory has there
    QueryTerritory(alone);
    const double inAlone = bestOf(3, [&] { QueryTerritory(alone); });
    std::printf("query of one territory (%d search terms): %.1f ms in the database of %lld residents, %.1f ms alone "
                "(%d search terms); ratio %.2f\n",
                big.kbmSearchData->RecordCount(), inBig, qlonglong(big.kbmResident->TotalRowCount()), inAlone,
                alone.kbmSearchData->RecordCount(), inBig / inAlone);
    return 0;
}
