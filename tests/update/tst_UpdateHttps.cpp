/*
 * Tests the update check dialog over https against a local TLS server, using certificates made
 * once for the class. Each data row sets up the server so that one cause, refused connection,
 * silence, an expired or untrusted certificate, or an HTTP error status, makes the check fail. The
 * test then waits for the red failure text that names the reason. A second test confirms that a
 * trusted page is fetched over TLS with a single request.
 */
#include "../search/TestTLSServer.h"
#include "TestMain.h"
#include "update/uUpdateCheckForm.h"

#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

// The update check over https, and the reason a failed check names.
class UpdateHttpsTest : public QObject
{
    Q_OBJECT

    TTestCertificates FCerts;

private slots:
    void initTestCase()
    {
        // If the certificates cannot be made, every test in the class is stopped, with
        // FCerts.Error as the message.
        QVERIFY2(FCerts.Make(), qPrintable(FCerts.Error));
        // Trusting the authority lets the Good certificate pass validation, so only the Expired
        // and Untrusted cases fail on the certificate.
        FCerts.TrustAuthority();
    }

    void failedCheck_namesItsReason_data()
    {
        // Kind 0 closes the server, 1 silences the route, 2 and 3 swap in a bad certificate, and 4
        // asks for a path with no page.
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("reason");
        QTest::newRow("no connection") << 0 << "no connection (Connection refused)";
        QTest::newRow("time-out") << 1 << "time-out (Read timed out)";
        QTest::newRow("expired certificate") << 2 << "the site's certificate has expired";
        QTest::newRow("untrusted certificate") << 3 << "the site's certificate is not signed by a trusted authority";
        QTest::newRow("HTTP status") << 4 << "the site answered HTTP/1.1 404 Error";
    }
    void failedCheck_namesItsReason()
    {
        QFETCH(int, kind);
        QFETCH(QString, reason);
        TTestTLSServer server(kind == 2 ? FCerts.Expired : kind == 3 ? FCerts.Untrusted : FCerts.Good, FCerts.Key);
        if (kind == 1)
            server.Silent.insert("/download/");
        const QByteArray address = server.Https() + "/download/";
        // Taking the address before closing leaves a port that nothing listens on, so the
        // connection is refused.
        if (kind == 0)
            server.close();
        TfrmUpdateCheck dlg(QString::fromLatin1(address));
        // A 500 ms read time-out lets the silent case fail well inside the 10-second wait.
        dlg.HTTP().ReadTimeout = 500;
        dlg.open();
        const QString failed = QStringLiteral("*** Checking Website Failed  ***\n  Reason:  ") + reason
            + QStringLiteral("\nFile > Settings can switch this check off.");
        QTRY_VERIFY_WITH_TIMEOUT(dlg.moStatus->toPlainText().endsWith(failed), 10000);
        QVERIFY(dlg.btnAction->isVisible());
        QCOMPARE(dlg.moStatus->palette().color(QPalette::Text), QColor(Qt::red));
        // Refused connections and rejected certificates never reach a request, while a 404 does;
        // the silent case is not checked either way.
        QVERIFY(kind == 1 || server.Requests.isEmpty() == (kind != 4));
        dlg.reject();
        QVERIFY(!dlg.UpdateAvailable());
    }

    // A trusted https page is read over https from the first request.
    void httpsPage_isReadOverHttps()
    {
        TTestTLSServer server(FCerts.Good, FCerts.Key);
        // Refusing plain http, together with the single Secure request, shows that no plain http
        // request was made.
        server.AcceptPlain = false;
        // A 2099 release is newer than the running build, so an update is reported.
        server.Page("/download/", "<a href=\"files/2099-01-01_Setup_Vorrel-v1.0.0.0.exe\">new</a>");
        TfrmUpdateCheck dlg(QString::fromLatin1(server.Https() + "/download/"));
        dlg.open();
        QTRY_VERIFY_WITH_TIMEOUT(dlg.moStatus->toPlainText().endsWith("*** There is a program update available  ***"), 10000);
        QCOMPARE(server.Requests.size(), 1);
        QVERIFY(server.Requests[0].Secure);
        dlg.reject();
        QVERIFY(dlg.UpdateAvailable());
    }
};

VORREL_TEST_CLASS(UpdateHttpsTest)
#include "tst_UpdateHttps.moc"
