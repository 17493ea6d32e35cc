#include "../search/TestHTTPServer.h"
#include "TestMain.h"
#include "common/uErrors.h"
#include "update/uUpdateCheck.h"
#include "update/uUpdateCheckForm.h"

#include <QFontMetrics>
#include <QPlainTextEdit>
#include <QTextDocument>
#include <QPushButton>
#include <QTcpServer>
#include <QTest>
#include <QTimer>

namespace {

QByteArray link(const QByteArray &target)
{
    return "<a href=\"" + target + "\">download</a>\n";
}

const QByteArray kTwoReleases = "<html>" + link("files/2012-01-01_Setup_Vorrel-v0.9.0.0.exe")
    + link("files/2012-11-23_Setup_Vorrel-v0.8.8.0.exe") + link("files/readme.txt") + "</html>";

} // namespace

class UpdateCheckTest : public QObject
{
    Q_OBJECT

private slots:
    // Release values of pages and builds; -1 when reading the page fails.
    void releaseValues_data()
    {
        QTest::addColumn<QByteArray>("page");
        QTest::addColumn<qint64>("build");
        QTest::addColumn<qint64>("site");
        QTest::addColumn<bool>("newer");
        const qint64 nov23 = 20121123LL * 10000 + 880;
        QTest::newRow("same build") << kTwoReleases << nov23 << nov23 << false;
        QTest::newRow("older build") << kTwoReleases << 20120601LL * 10000 + 880 << nov23 << true;
        QTest::newRow("no .exe") << link("2013-01-01_Setup_Vorrel-v0.9.0.0.zip") << nov23 << 20130101LL * 10000 << true;
        QTest::newRow("no digits before _") << link("setup/_Setup_Vorrel-v1.0.exe") << nov23 << qint64(1000) << false;
        QTest::newRow("marker in other case") << link("2013-01-01_setup_vorrel-v0.9.0.0.exe") << nov23 << qint64(0) << false;
        QTest::newRow("no links") << QByteArray("<html>nothing</html>") << nov23 << qint64(0) << false;
        QTest::newRow("folder with digits") << link("files2/2012-11-23_Setup_Vorrel-v0.8.8.0.exe") << nov23
                                            << 220121123LL * 10000 + 880 << true;
        QTest::newRow("version over 32 bits") << link("2013-01-01_Setup_Vorrel-v99999999999.exe") << nov23 << qint64(-1) << false;
    }
    void releaseValues()
    {
        QFETCH(QByteArray, page);
        QFETCH(qint64, build);
        QFETCH(qint64, site);
        QFETCH(bool, newer);
        qint64 value = -1;
        QString error;
        try {
            value = LatestSiteRelease(page);
        } catch (const EVorrelError &e) {
            error = e.message();
        }
        QCOMPARE(value, site);
        if (site < 0)
            QCOMPARE(error, QStringLiteral("'99999999999' is not a valid integer value"));
        QCOMPARE(value > build, newer);
        QCOMPARE(RunningRelease(), 20121123LL * 10000 + 880); // this build: 23 November 2012, 0.8.8.0
    }

    // The dialog against a local page: newer stays open and says true even
    // when closed by its close box; the same release closes by itself; no
    // server gives the red failure line and false.
    void dialog_data()
    {
        QTest::addColumn<QByteArray>("page"); // empty: no server
        QTest::addColumn<QString>("lastLine");
        QTest::addColumn<bool>("closesItself");
        QTest::addColumn<bool>("result");
        QTest::newRow("newer") << QByteArray(link("2013-02-02_Setup_Vorrel-v0.9.0.0.exe"))
                               << "*** There is a program update available  ***" << false << true;
        QTest::newRow("same") << kTwoReleases << "You have the latest version." << true << false;
        QTest::newRow("no server") << QByteArray()
                                   << "*** Checking Website Failed  ***\n  Reason:  no connection (Connection refused)\n"
                                      "File > Settings can switch this check off."
                                   << false << false;
    }
    void dialog()
    {
        QFETCH(QByteArray, page);
        QFETCH(QString, lastLine);
        QFETCH(bool, closesItself);
        QFETCH(bool, result);
        TTestHTTPServer server;
        server.Page("/download/", page);
        QByteArray address = "http://" + server.Host() + "/download/";
        if (page.isEmpty())
            server.Server.close();
        TfrmUpdateCheck dlg(QString::fromLatin1(address));
        dlg.open();
        QTRY_VERIFY_WITH_TIMEOUT(dlg.moStatus->toPlainText().endsWith(lastLine), 10000);
        QVERIFY(dlg.moStatus->toPlainText().startsWith("Checking website for most recent version...\n  Site:  " + address + "\n\n"));
        if (closesItself) {
            QTRY_VERIFY_WITH_TIMEOUT(!dlg.isVisible(), 10000);
            QVERIFY(!dlg.btnAction->isVisible());
        } else {
            QTest::qWait(100);
            QVERIFY(dlg.isVisible());
            QVERIFY(dlg.btnAction->isVisible());
            dlg.reject(); // the close box
        }
        QCOMPARE(dlg.UpdateAvailable(), result);
        const QColor colour = dlg.moStatus->palette().color(QPalette::Text);
        if (page.isEmpty()) {
            QCOMPARE(colour, QColor(Qt::red));
            // the way out fits on one line of the box
            const QFontMetrics metrics(dlg.moStatus->font());
            QVERIFY(metrics.horizontalAdvance(QString::fromLatin1(SSwitchOffCheck)) + 2 * dlg.moStatus->document()->documentMargin()
                    < dlg.moStatus->viewport()->width());
        }
    }

    // A server that sends a byte now and then is cut off at the check's
    // deadline, with the failure line, as a failed check is.
    void tricklingServer_failsAtTheDeadline()
    {
        TTestHTTPServer server;
        server.Page("/download/", kTwoReleases);
        server.Routes["/download/"].TrickleMs = 200;
        TfrmUpdateCheck dlg(QString::fromLatin1("http://" + server.Host() + "/download/"));
        QCOMPARE(dlg.HTTP().TotalTimeout, 40000);
        dlg.HTTP().TotalTimeout = 1500; // the test's own, shorter deadline
        dlg.open();
        QTRY_VERIFY_WITH_TIMEOUT(dlg.moStatus->toPlainText().contains("*** Checking Website Failed  ***\n  Reason:  time-out ("), 20000);
        QVERIFY(dlg.moStatus->toPlainText().endsWith("\nFile > Settings can switch this check off."));
        QVERIFY(dlg.btnAction->isVisible());
        QCOMPARE(dlg.moStatus->palette().color(QPalette::Text), QColor(Qt::red));
        dlg.reject();
    }

    // Closing the dialog while the page is being fetched cancels the fetch.
    void closingWhileFetching_cancelsAndSaysNoUpdate()
    {
        TTestHTTPServer server;
        server.Routes["/slow"].NoAnswer = true;
        TfrmUpdateCheck dlg(QString::fromLatin1("http://" + server.Host() + "/slow"));
        // The close box, clicked while the fetch waits (the test's own loop waits inside it).
        QTimer::singleShot(300, &dlg, [&] { dlg.reject(); });
        dlg.open();
        QTRY_VERIFY_WITH_TIMEOUT(!dlg.isVisible(), 10000); // well before the 20-second time-outs
        QCOMPARE(server.Requests.size(), 1);
        QTest::qWait(100);
        QVERIFY(!dlg.UpdateAvailable());
        QVERIFY(!dlg.moStatus->toPlainText().contains("Failed"));
    }
};

VORREL_TEST_CLASS(UpdateCheckTest)
#include "tst_UpdateCheck.moc"
