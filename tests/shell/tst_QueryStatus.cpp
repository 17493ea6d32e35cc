/*
 * Runs a contact-data query over two services at once and checks what the status dialog shows
 * while the failed-request question is open. One service points at a host that refuses
 * connections, and the other at a local HTTP server that answers every request with a single
 * listing. The message-box answerer runs while the question is up, so it can read the modal status
 * dialog's Abort button and rows at that moment. The test then checks the warning text, the
 * captured dialog state, and that answering No leaves the data module unmodified.
 */
#include "../search/TestHTTPServer.h"
#include "ShellTestHelpers.h"
#include "TestMain.h"
#include "database/uMainDM.h"
#include "search/uQueryStatus.h"
#include "shell/uMainForm.h"
#include "shell/uMessageBox.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>

class QueryStatusTest : public QObject
{
    Q_OBJECT

private slots:
    // While the failed-request question is open, its Yes and No are the only
    // answers: Abort is disabled, and each service's row says how it ended.
    void failedRequestQuestion_abortDisabledWhileOpen_rowsSayHowEachEnded()
    {
        const QByteArray refused = RefusedHost();
        TTestHTTPServer server;
        // Every request gets this one listing page, so the Addresses service finishes and its row
        // reads "done".
        server.AnswerAll("<div class=\"wp_detail_name\"><a>NEW ONE</a></div><div class=\"listing_detail\">1 MAIN ST<br>X, NV 1<</div>");
        // The USPS search engine is switched off and the two service hosts are set, so only the
        // refused host and the local server are queried.
        TApp app(true, "[SearchEngines]\r\nwhitepages.com (USPS version)=FALSE\r\n[Services]\r\nSearchBugHost=" + refused
                           + "\r\nAddressesHost=" + server.Host() + "\r\n");
        QVERIFY(QTest::qWaitForWindowActive(app.frm.get()));
        addTerritories(*app.dm, {"101"});
        app.dm->kbmSearchData->Append();
        app.dm->fldSearchDataStreetName->SetAsString("MAIN ST");
        app.dm->kbmSearchData->Post();
        // Cleared after the setup edits, so the final check sees only what the query and the No
        // answer changed.
        app.dm->Modified = false;

        bool abortEnabled = true, abortVisible = false;
        QStringList rows;
        // The answerer is called while the question is open, so this is the only point where the
        // dialog can be read with the question still pending.
        TMessageBox::Answerer() = [&](const QString &, const QString &) {
            auto *dialog = qobject_cast<TfrmQueryStatus *>(QApplication::activeModalWidget());
            if (dialog) {
                abortEnabled = dialog->btnAbort->isEnabled();
                abortVisible = dialog->btnAbort->isVisible();
                for (int i = 0; i < 3; ++i)
                    if (dialog->lblSearchTerm[size_t(i)]->isVisible())
                        rows << dialog->lblWebsite[size_t(i)]->text() + " " + dialog->lblSearchTerm[size_t(i)]->toolTip();
            }
            // No is the answer that must leave the territory's data as it was.
            return QMessageBox::No;
        };
        app.frm->actQuerySelected->trigger();
        // The lambda captures locals by reference, so it is removed before they go out of scope.
        TMessageBox::Answerer() = nullptr;
        QCOMPARE(TMessageBox::Shown().size(), 1);
        QVERIFY(TMessageBox::Shown()[0].startsWith("Vorrel Warning: A service could not be reached: " + refused
                                                   + " (Reverse Address) (no connection, 1 search not made)."));
        QVERIFY(abortVisible);
        QVERIFY(!abortEnabled);
        // Rows are listed in the dialog's own order, and hidden rows are skipped.
        QCOMPARE(rows, (QStringList{refused + " (Reverse Address): failed: no connection", "Addresses.com (Reverse Address): done"}));
        QVERIFY(!app.dm->Modified); // No kept the territory as it was
    }
};

VORREL_TEST_CLASS(QueryStatusTest)
#include "tst_QueryStatus.moc"
