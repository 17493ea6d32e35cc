/*
 * Tests the search-term import, contact export and call-result import dialogs against a TApp
 * fixture. Each test builds a TApp, adds territories, writes an input file into the app's folder
 * and reads it with TImportTerms or TImportCalls. It then drives TfrmImport or TfrmImportCalls
 * through their widgets and checks the preview grid, the summary label and what reaches the data
 * module. Dialogs opened from menu actions run modally and block trigger(), so polling timers such
 * as whenShown must be started before the action, and TMessageBox::QueueAnswer must queue the
 * reply to the final message box beforehand.
 */
#include "ShellTestHelpers.h"
#include "TestMain.h"

#include "transfer/uImportTerms.h"
#include "tableengine/uRowReader.h"
#include "shell/uImportCallsForm.h"
#include "shell/uImportForm.h"
#include "transfer/uImportCalls.h"
#include "common/uLocaleFormats.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QStringEncoder>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <QFileDialog>
#include <QInputDialog>

#include <functional>
#include <memory>

namespace {

// A semicolon-separated file without a territory column: 25 streets, the
// third with a city that cannot be stored.
QByteArray streetsFile()
{
    // The header row fixes the delimiter the dialog should detect (Semicolon) and names the two
    // columns mapped to Street and City.
    QByteArray file = "Street Name;City\r\n";
    // Writes 25 data rows after the header; only i == 3 gets two non-ASCII bytes as its city, so
    // zero-based preview row 2 is the one refused.
    for (int i = 1; i <= 25; ++i)
        file += "Street " + QByteArray::number(i) + (i == 3 ? ";Caf\xC3\xA9\r\n" : ";Dover\r\n");
    return file;
}

// Collects the text of column c in every row of the grid, top to bottom; it assumes every cell in
// that column holds an item.
QStringList column(QTableWidget *grid, int c)
{
    QStringList values;
    for (int r = 0; r < grid->rowCount(); ++r)
        values << grid->item(r, c)->text();
    return values;
}

// Counts the rows of kbmSearchData by counting ReadAll's callbacks, so tests can compare the
// stored search terms before and after an import.
int searchTermsOf(TdmMain &dm)
{
    int n = 0;
    TRowReader reader(*dm.kbmSearchData);
    reader.ReadAll([&] { ++n; });
    return n;
}

// Runs work once on the next modal dialog of type T that shows.
template <class T>
std::unique_ptr<QTimer> whenShown(std::function<void(T *)> work)
{
    // The timer is owned by the returned pointer, so the caller must keep it alive until the modal
    // dialog has been handled; destroying a QTimer stops it.
    auto timer = std::make_unique<QTimer>();
    QTimer *t = timer.get();
    // Fires every 20 ms; qobject_cast yields null while no modal widget is active or it is another
    // type, so the timer keeps polling until a T appears.
    QObject::connect(t, &QTimer::timeout, [t, work] {
        if (auto *dialog = qobject_cast<T *>(QApplication::activeModalWidget())) {
            // Stopping before work runs keeps work to a single run even when work spins the event
            // loop (QTRY_COMPARE, key clicks) and the timer would otherwise fire again.
            t->stop();
            work(dialog);
        }
    });
    timer->start(20);
    return timer;
}

} // namespace

// Each slot builds its own TApp, so no state carries from one test to the next.
class ImportFormTest : public QObject
{
    Q_OBJECT

private slots:
    // Checks that the preview follows the character set and column choices, that nothing is
    // written before Import, and that a second import of the same file finds everything already
    // there.
    void preview_followsTheColumns_andImportAddsToTheCurrentTerritory()
    {
        TApp app;
        addTerritories(*app.dm, {"1", "2"});
        // The file has no territory column, so every row goes to the territory passed to the
        // dialog; column 1 of the preview then shows "2" for each row.
        app.dm->kbmTerritory->Last(); // territory 2 is current
        WriteFileText(app.path("streets.csv"), streetsFile());
        TImportTerms import(*app.dm);
        import.ReadFile(app.path("streets.csv"));
        TfrmImport dialog(import, app.dm->fldTerritoryNumber->AsString(), app.frm.get());
        dialog.show();
        // The widgets are read only after the dialog is on screen, once it has settled its
        // detected choices.
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));

        QCOMPARE(dialog.cbDelimiter->currentText(), QString("Semicolon"));
        QCOMPARE(dialog.cbCharset->currentText(), QString("UTF-8"));
        QCOMPARE(dialog.cbColumns.size(), 2);
        QCOMPARE(dialog.cbColumns[0]->currentText(), QString("Street"));
        QCOMPARE(dialog.cbColumns[1]->currentText(), QString("City"));
        // The file has 25 rows, but the preview stops at kPreviewRows.
        QCOMPARE(dialog.grdPreview->rowCount(), TfrmImport::kPreviewRows);
        QCOMPARE(column(dialog.grdPreview, 1).mid(0, 3), (QStringList{"2", "2", "2"}));
        // Row 2 is "Street 3"; column 9 holds each row's status, quoting the character that cannot
        // be stored.
        QCOMPARE(dialog.grdPreview->item(2, 9)->text(), QString::fromUtf8("refused: City holds '\xC3\xA9' (not printable ASCII)"));
        QCOMPARE(dialog.grdPreview->item(1, 9)->text(), QString("new"));
        // 25 rows less the one refused give 24 to import.
        QCOMPARE(dialog.lblSummary->text(), QString("24 search terms to import; 0 already there; 1 refused"));
        QCOMPARE(dialog.lblColumns->text(), QString("Columns: \"Street Name\" as Street, \"City\" as City"));

        // Read as Windows-1252, the city holds two letters that cannot be stored.
        dialog.cbCharset->setCurrentIndex(dialog.cbCharset->findText("Windows-1252"));
        // Read as Windows-1252, the same two bytes become two characters; only the start of the
        // message, quoting the first, is compared.
        QVERIFY(dialog.grdPreview->item(2, 9)->text().startsWith(QString::fromUtf8("refused: City holds '\xC3\x83'")));

        // The city ignored, every row can be imported, none with a city.
        dialog.cbColumns[1]->setCurrentIndex(dialog.cbColumns[1]->findText("(ignored)"));
        // With City ignored the third row no longer carries the bad value, so all 25 rows count.
        QCOMPARE(dialog.lblSummary->text(), QString("25 search terms to import; 0 already there; 0 refused"));
        QCOMPARE(dialog.lblColumns->text(), QString("Columns: \"Street Name\" as Street; ignored: \"City\""));
        // Column 4 of the preview is blank in every row once City is ignored.
        QCOMPARE(column(dialog.grdPreview, 4), QStringList(TfrmImport::kPreviewRows, QString()));
        // The preview writes nothing: no search terms are stored and Modified stays false.
        QCOMPARE(searchTermsOf(*app.dm), 0);
        QVERIFY(!app.dm->Modified);

        // Return imports, wherever the dialog put the focus.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        // Imported() and an Accepted result are both needed; one without the other would mean the
        // dialog closed without importing or imported without closing.
        QVERIFY(dialog.Imported());
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QCOMPARE(dialog.Summary().Text(), QString("25 search terms imported into 1 territory; 0 already there; 0 refused"));
        QCOMPARE(searchTermsOf(*app.dm), 25);
        // The import leaves territory 2 current.
        QCOMPARE(app.dm->fldTerritoryNumber->AsString(), QByteArray("2"));
        QCOMPARE(app.frm->dbgSearchData->model()->rowCount(), 25);
        // Called directly so the caption is refreshed without waiting for the event loop to go
        // idle.
        app.frm->AppEventsIdle();
        QVERIFY(app.frm->windowTitle().endsWith(" [Modified]"));

        // Again: everything is there already and Import is disabled; Cancel adds nothing.
        TImportTerms again(*app.dm);
        // A fresh TImportTerms reads the file again, now compared with the 25 terms already
        // stored.
        again.ReadFile(app.path("streets.csv"));
        TfrmImport second(again, "2", app.frm.get());
        second.show();
        // City ignored again, so the rows compare with the terms stored without a city and all 25
        // count as already there.
        second.cbColumns[1]->setCurrentIndex(second.cbColumns[1]->findText("(ignored)"));
        QCOMPARE(second.lblSummary->text(), QString("0 search terms to import; 25 already there; 0 refused"));
        // With nothing new to import the button stays disabled.
        QVERIFY(!second.btnImport->isEnabled());
        QTest::keyClick(&second, Qt::Key_Escape);
        QCOMPARE(second.result(), int(QDialog::Rejected));
        QCOMPARE(searchTermsOf(*app.dm), 25);
        // Cancelling writes no file of rejected rows beside the input.
        QVERIFY(!QFile::exists(app.path("streets.rejected.csv")));
    }

    // A list of residents: the preview shows each row's resident and phone
    // and counts them; a row of residents whose terms are there can still be
    // imported, and a column chosen away takes its residents with it.
    void preview_showsTheResidents_andImportFilesThem()
    {
        TApp app;
        addTerritories(*app.dm, {"1"});
        // The quoted "Ray, Bo" keeps its comma inside one field; the third row has no name or
        // phone, so it gives a search term but no resident.
        WriteFileText(app.path("people.csv"), "Street Address,Name,Phone,Do Not Call\r\n"
                                              "12 Oak St,Ann Lee,(302) 555-0100,\r\n"
                                              "14 Oak St,\"Ray, Bo\",3025550101,yes\r\n"
                                              "16 Oak St,,,\r\n");
        TImportTerms import(*app.dm);
        import.ReadFile(app.path("people.csv"));
        TfrmImport dialog(import, "1", app.frm.get());
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QCOMPARE(dialog.cbColumns[1]->currentText(), QString("Name"));
        QCOMPARE(dialog.lblSummary->text(),
                 QString("3 search terms to import; 0 already there; 0 refused; 2 residents to import (1 marked Do Not Call)"));
        // The preview turns "Ray, Bo" into "Bo Ray"; the empty third row shows an empty name.
        QCOMPARE(column(dialog.grdPreview, 7), (QStringList{"Ann Lee", "Bo Ray", ""}));
        // Both phone forms, with parentheses and bare digits, are shown in one dashed form.
        QCOMPARE(column(dialog.grdPreview, 8), (QStringList{"302-555-0100", "302-555-0101", ""}));
        QCOMPARE(dialog.grdPreview->item(1, 9)->text(), QString("new; Do Not Call"));

        // Ignoring the Phone column drops the Do Not Call count from the summary, while the
        // resident count stays 2.
        dialog.cbColumns[2]->setCurrentIndex(dialog.cbColumns[2]->findText("(ignored)"));
        QCOMPARE(dialog.lblSummary->text(), QString("3 search terms to import; 0 already there; 0 refused; 2 residents to import"));
        // Phone is mapped back before importing, so the Do Not Call number is filed.
        dialog.cbColumns[2]->setCurrentIndex(dialog.cbColumns[2]->findText("Phone"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QVERIFY(dialog.Imported());
        QCOMPARE(dialog.Summary().Text(), QString("3 search terms imported into 1 territory; 0 already there; 0 refused; 2 "
                                                  "residents imported; 1 number put on the Do Not Call list"));
        app.frm->AppEventsIdle();
        // Two residents land in the grid and one number lands in the Do Not Call table.
        QCOMPARE(app.frm->dbgResident->model()->rowCount(), 2);
        QCOMPARE(app.dm->kbmDoNotCall->RecordCount(), 1);

        // The same file again: the terms are there, the residents can come in again.
        TImportTerms again(*app.dm);
        again.ReadFile(app.path("people.csv"));
        TfrmImport second(again, "1", app.frm.get());
        second.show();
        // The terms are matched as already there, yet both residents still count as new, so Import
        // stays enabled.
        QCOMPARE(second.lblSummary->text(),
                 QString("0 search terms to import; 3 already there; 0 refused; 2 residents to import (1 marked Do Not Call)"));
        QVERIFY(second.btnImport->isEnabled());
        QCOMPARE(column(second.grdPreview, 9), (QStringList{"term already there; resident new",
                                                            "term already there; resident new; Do Not Call", "already there"}));
    }

    // The dialog shows why a file cannot be imported, the same words as
    // vorrel-cli, and Import stays off until a choice mends it.
    void refusal_isShown_untilAChoiceMendsIt()
    {
        TApp app;
        addTerritories(*app.dm, {"1"});
        // UTF-16 without a byte-order mark, a column named twice
        const QString text = "Territory,Street,street\r\n1,Elm St,Oak St\r\n";
        // Written as UTF-16LE, every ASCII character carries a zero high byte, which the detection
        // must still recognise.
        WriteFileText(app.path("twice.csv"), QStringEncoder(QStringEncoder::Utf16LE).encode(text));
        TImportTerms import(*app.dm);
        import.ReadFile(app.path("twice.csv"));
        TfrmImport dialog(import, "1", app.frm.get());
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));

        // The character set is detected as UTF-16 even without a byte-order mark.
        QCOMPARE(dialog.cbCharset->currentText(), QString("UTF-16"));
        // While the file is refused, the summary label shows TImportTerms' refusal text word for
        // word.
        QCOMPARE(dialog.lblSummary->text(), import.Refusal());
        QVERIFY2(dialog.lblSummary->text().contains("column 2 \"Street\" and column 3 \"street\" are both the Street column"),
                 qPrintable(dialog.lblSummary->text()));
        QVERIFY(!dialog.btnImport->isEnabled());

        // Read as UTF-8 the bytes hold NUL: refused, naming the character set.
        dialog.cbCharset->setCurrentIndex(dialog.cbCharset->findText("UTF-8"));
        QVERIFY2(dialog.lblSummary->text().contains("as UTF-8: line 1 holds a NUL character"),
                 qPrintable(dialog.lblSummary->text()));
        QVERIFY(!dialog.btnImport->isEnabled());

        dialog.cbCharset->setCurrentIndex(dialog.cbCharset->findText("UTF-16"));
        // Back in UTF-16, ignoring the third column leaves one Street column, and the single data
        // row gives one term.
        dialog.cbColumns[2]->setCurrentIndex(dialog.cbColumns[2]->findText("(ignored)"));
        QCOMPARE(dialog.lblSummary->text(), QString("1 search term to import; 0 already there; 0 refused"));
        QVERIFY(dialog.btnImport->isEnabled());
        // A mouse click on the button imports just as Return does.
        QTest::mouseClick(dialog.btnImport, Qt::LeftButton);
        QVERIFY(dialog.Imported());
        QCOMPARE(searchTermsOf(*app.dm), 1);
    }

    // The save dialog offers a workbook first; choosing CSV makes the name
    // typed a .csv, and the file is written in the format chosen.
    void exportContacts_offersAWorkbookFirst_andWritesTheFormatChosen_data()
    {
        // chooseCsv says whether the CSV filter is picked in the save dialog; written is the file
        // name expected in the app's folder.
        QTest::addColumn<bool>("chooseCsv");
        QTest::addColumn<QString>("written");
        QTest::newRow("the default") << false << "out.xlsx";
        QTest::newRow("CSV chosen") << true << "out.csv";
    }
    void exportContacts_offersAWorkbookFirst_andWritesTheFormatChosen()
    {
        QFETCH(bool, chooseCsv);
        QFETCH(QString, written);
        TApp app;
        addTerritories(*app.dm, {"12"});
        app.dm->kbmStreet->Append();
        app.dm->fldStreetName->SetAsString("Elm St");
        app.dm->kbmStreet->Post();
        app.dm->kbmResident->Append();
        app.dm->fldResidentLastName->SetAsString("Baker");
        // The ZIP is stored with a trailing dash; the CSV line checked below holds "02134" without
        // it.
        app.dm->fldResidentZip->SetAsString("02134-");
        app.dm->kbmResident->Post();

        QStringList filters;
        QString suggested;
        const QString folder = app.path(QString());
        // Any QInputDialog the export shows is accepted with the choice it opens with.
        auto choose = whenShown<QInputDialog>([](QInputDialog *d) { d->accept(); });
        // Runs inside the file dialog's modal loop, so filters and suggested are captured by
        // reference and read after trigger() returns.
        auto save = whenShown<QFileDialog>([&](QFileDialog *d) {
            filters = d->nameFilters();
            suggested = QFileInfo(d->selectedFiles().value(0)).fileName();
            if (chooseCsv) {
                // "fileTypeCombo" and "fileNameEdit" are the object names of the widget-based
                // QFileDialog's own combo and name box.
                auto *types = d->findChild<QComboBox *>(QStringLiteral("fileTypeCombo"));
                QVERIFY(types);
                // A key press emits activated as a user's choice does, which setCurrentIndex would
                // not; the default suffix follows a little later, hence QTRY_COMPARE.
                QTest::keyClick(types, Qt::Key_Down); // as a user picks it: activated
                QCOMPARE(types->currentIndex(), 1);
                QTRY_COMPARE(d->defaultSuffix(), QString("csv"));
            }
            // Points the dialog at the app's folder so the bare name "out" is saved there.
            d->setDirectory(folder);
            auto *name = d->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
            QVERIFY(name);
            name->selectAll();
            QTest::keyClicks(name, QStringLiteral("out")); // typed without an ending
            static_cast<QDialog *>(d)->accept(); // QFileDialog's own, as its Save button calls it
        });
        // Queues the OK that answers the message box shown when the export ends.
        TMessageBox::QueueAnswer(QMessageBox::Ok);
        // Runs the whole export synchronously; the two timers above must already be polling.
        app.frm->findChild<QAction *>(QStringLiteral("actExportContacts"))->trigger();
        QCOMPARE(filters.value(0), QString("Excel workbook (*.xlsx)"));
        QCOMPARE(filters.value(1), QString("CSV files (*.csv)"));
        QCOMPARE(suggested, QString("Territory 12 - Loc 12.xlsx"));
        // On failure, the messages shown are printed to explain why the file is missing.
        QVERIFY2(QFile::exists(app.path(written)), qPrintable(TMessageBox::Shown().join('\n')));
        const QByteArray bytes = ReadFileText(app.path(written));
        // The CSV must begin with the UTF-8 byte-order mark and the workbook with the ZIP
        // signature an .xlsx file starts with.
        if (chooseCsv)
            QVERIFY(bytes.startsWith("\xEF\xBB\xBFTerritory,") && bytes.contains(",Baker,,,,,,02134,\r\n"));
        else
            QVERIFY(bytes.startsWith("PK\x03\x04"));
        // The message names the written file with native separators.
        QCOMPARE(TMessageBox::Shown().value(0),
                 "Export Contact Data: 1 resident exported to " + QDir::toNativeSeparators(app.path(written)));
    }

    // A workbook: its sheet is chosen instead of a delimiter and a character
    // set; the ZIPs mended and the columns ignored show before anything is written.
    void preview_ofAWorkbook_choosesTheSheet_andShowsTheZipsMended()
    {
        TApp app;
        addTerritories(*app.dm, {"12"});
        TImportTerms import(*app.dm);
        import.ReadFile(QDir(QStringLiteral(TRANSFER_FIXTURES)).filePath("addresses.xlsx"));
        TfrmImport dialog(import, "12", app.frm.get());
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        // For a workbook, the sheet combo replaces the delimiter and character set choices.
        QVERIFY(dialog.cbSheet->isVisible());
        QVERIFY(!dialog.cbCharset->isVisible() && !dialog.cbDelimiter->isVisible());
        QCOMPARE(dialog.cbSheet->count(), 2);
        QCOMPARE(dialog.cbSheet->currentText(), QString("Addresses"));
        QCOMPARE(dialog.lblSummary->text(),
                 QString("4 search terms to import; 0 already there; 1 refused; 2 ZIPs mended (a spreadsheet had cut the "
                         "leading 0)"));
        QVERIFY2(dialog.lblColumns->text().endsWith(", \"Notes\" as Do Not Call Notes"), qPrintable(dialog.lblColumns->text()));
        // The ZIP is shown with its leading 0 restored and a trailing dash, and the row is marked
        // as mended.
        QCOMPARE(dialog.grdPreview->item(0, 6)->text(), QString("02134-"));
        QCOMPARE(dialog.grdPreview->item(0, 9)->text(), QString("new (ZIP mended)"));
        // A house number a spreadsheet turned into a date is refused.
        QVERIFY(dialog.grdPreview->item(2, 9)->text().startsWith("refused: House Number 01/02/26 is a date"));

        // The other sheet, picked as a user does.
        dialog.cbSheet->setFocus();
        // Down on the focused combo picks the next sheet, and the columns and summary are worked
        // out again from it.
        QTest::keyClick(dialog.cbSheet, Qt::Key_Down);
        QCOMPARE(dialog.cbSheet->currentText(), QString("Other"));
        QCOMPARE(dialog.lblColumns->text(), QString("Columns: \"Terr\" as Territory, \"Street Address\" as Address"));
        QCOMPARE(dialog.lblSummary->text(), QString("1 search term to import; 0 already there; 0 refused"));
        // Switching sheets writes nothing.
        QCOMPARE(searchTermsOf(*app.dm), 0);
    }

    // File > Import Call Results...: the file chosen, a preview of what will
    // be recorded, already recorded and refused with nothing recorded yet,
    // then Return records the calls and the summary is shown.
    void importCallResults_previewsThenRecords()
    {
        TApp app;
        addTerritories(*app.dm, {"2", "10"});
        auto territory = [&](const QByteArray &number) {
            QVERIFY(app.dm->kbmTerritory->Locate(QStringLiteral("Number"), {number}, false));
        };
        territory("2");
        app.dm->kbmStreet->Append();
        app.dm->fldStreetName->SetAsString("Elm St");
        app.dm->kbmStreet->Post();
        // Territory 2 gets two residents with phones; the third phone in the file matches none of
        // them, so its row is refused.
        for (const char *phone : {"702-555-0101", "702-555-0102"}) {
            app.dm->kbmResident->Append();
            app.dm->fldResidentLastName->SetAsString("Baker");
            app.dm->fldResidentPhone->SetAsString(phone);
            app.dm->kbmResident->Post();
        }
        // Territory 10 is made current to show the import does not change the territory shown.
        territory("10");
        // Cleared so the check below proves the preview recorded nothing.
        app.dm->Modified = false;
        // Yesterday in ISO form goes into the file; the preview must show it as a locale short
        // date.
        const QString yesterday = QDate::currentDate().addDays(-1).toString(Qt::ISODate);
        WriteFileText(app.path("2 calls.csv"), ("Territory,Phone,Called,Outcome,Publisher,Notes\r\n"
                                               "2,702-555-0101," + yesterday + ",Talked,ANN,\r\n"
                                               "2,702-555-0102," + yesterday + ",Do not call,ANN,moved\r\n"
                                               "2,702-555-0999," + yesterday + ",Talked,ANN,\r\n").toLatin1());

        QStringList summary, results, calledShown;
        QString fileShown;
        // Starts true so the check fails if the preview was never shown.
        bool recordedWhilePreviewed = true;
        // The file typed into the open dialog; again on the next tick while the
        // dialog has not yet taken it (it looks at the folder in a thread of its own).
        QTimer open;
        // Once the preview dialog is the active modal widget the timer stops, so it never fires
        // into it.
        QObject::connect(&open, &QTimer::timeout, [&] {
            if (auto *d = qobject_cast<QFileDialog *>(QApplication::activeModalWidget())) {
                auto *name = d->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
                QVERIFY(name);
                name->setText(app.path("2 calls.csv"));
                static_cast<QDialog *>(d)->accept();
            } else if (qobject_cast<TfrmImportCalls *>(QApplication::activeModalWidget())) {
                open.stop();
            }
        });
        open.start(20);
        auto preview = whenShown<TfrmImportCalls>([&](TfrmImportCalls *d) {
            fileShown = d->lblFile->text();
            summary << d->lblSummary->text();
            for (int r = 0; r < d->grdPreview->rowCount(); ++r) {
                // Column 7 holds each row's result and column 3 its called date.
                results << d->grdPreview->item(r, 7)->text();
                calledShown << d->grdPreview->item(r, 3)->text();
            }
            // Before Import, neither the modified flag nor any call or Do Not Call row may show a
            // write.
            recordedWhilePreviewed = app.dm->Modified || app.dm->kbmCall->TotalRowCount() > 0
                || app.dm->kbmDoNotCall->TotalRowCount() > 0;
            // Import is where the dialog puts the focus: Return presses it.
            QTest::keyClick(d->btnImport, Qt::Key_Return);
            // An accepted dialog is already hidden; rejecting a visible one lets its modal loop
            // return, so trigger() can finish.
            if (d->isVisible()) // a test that fails must not leave the dialog waiting
                d->reject();
            // Focus is checked after Return, and it must still be on btnImport.
            QCOMPARE(d->focusWidget(), d->btnImport);
        });
        TMessageBox::QueueAnswer(QMessageBox::Ok);
        app.frm->findChild<QAction *>(QStringLiteral("actImportCallResults"))->trigger();

        QCOMPARE(fileShown, QDir::toNativeSeparators(app.path("2 calls.csv")));
        QCOMPARE(summary, QStringList{"2 calls to record, 0 already recorded, 1 refused; 1 number to go on the do-not-call list"});
        QCOMPARE(results, (QStringList{"new", "new (onto the do-not-call list)",
                                       "refused: Territory 2, 702-555-0999: no resident of the territory has this number"}));
        QCOMPARE(calledShown.value(0), FormatShortDate(QDate::currentDate().addDays(-1)));
        QVERIFY(!recordedWhilePreviewed);
        // Refused rows go to a file named after the input with ".rejected.csv".
        const QString rejected = app.path("2 calls.rejected.csv");
        QCOMPARE(TMessageBox::Shown(),
                 QStringList{"Import Call Results: 2 calls recorded, 0 already recorded, 1 refused (see "
                             + QDir::toNativeSeparators(rejected) + "); 1 number put on the do-not-call list"});
        QCOMPARE(app.dm->kbmCall->TotalRowCount(), 2);
        QVERIFY(QFile::exists(rejected));
        // The territory shown stays; its list and the caption follow at once.
        QCOMPARE(app.dm->fldTerritoryNumber->AsString(), QByteArray("10"));
        // Territory 10 shows no Do Not Call rows; making territory 2 current shows the one added.
        QCOMPARE(app.frm->dbgDoNotCall->model()->rowCount(), 0);
        territory("2");
        QCOMPARE(app.frm->dbgDoNotCall->model()->rowCount(), 1);
        app.frm->AppEventsIdle();
        QVERIFY(app.frm->windowTitle().endsWith(" [Modified]"));
    }

    // A file refused whole shows why, and Import stays off; Escape records nothing.
    void importCallResults_refusalAndCancel()
    {
        TApp app;
        addTerritories(*app.dm, {"2"});
        // No Called column, so the file is refused whole and no rows are previewed.
        WriteFileText(app.path("calls.csv"), "Territory,Phone,Outcome\r\n2,702-555-0101,Talked\r\n");
        TImportCalls refused(*app.dm);
        refused.ReadFile(app.path("calls.csv"));
        TfrmImportCalls dialog(refused, app.frm.get());
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QCOMPARE(dialog.lblSummary->text(), refused.Refusal());
        QVERIFY(dialog.lblSummary->text().contains("names no Called column"));
        QVERIFY(!dialog.btnImport->isEnabled());
        QCOMPARE(dialog.grdPreview->rowCount(), 0);

        // The rewritten file names Called, yet its single row is refused.
        WriteFileText(app.path("calls.csv"), "Territory,Phone,Called,Outcome\r\n2,702-555-0101,2026-01-01,Talked\r\n");
        TImportCalls cancelled(*app.dm);
        cancelled.ReadFile(app.path("calls.csv"));
        TfrmImportCalls second(cancelled, app.frm.get());
        second.show();
        QVERIFY(QTest::qWaitForWindowExposed(&second));
        QCOMPARE(second.lblSummary->text(), QString("0 calls to record, 0 already recorded, 1 refused"));
        QVERIFY(second.btnImport->isEnabled()); // the refused rows would still go to their file
        QTest::keyClick(&second, Qt::Key_Escape);
        QCOMPARE(second.result(), int(QDialog::Rejected));
        QVERIFY(!second.Imported());
        // Escape writes no rejected file and leaves the data unmodified.
        QVERIFY(!QFile::exists(app.path("calls.rejected.csv")));
        QVERIFY(!app.dm->Modified);
    }

    void fileMenu_holdsImportAndExport()
    {
        TApp app;
        // The File menu is the first action on the menu bar.
        QMenu *file = app.frm->menuBar()->actions().first()->menu();
        QStringList captions;
        for (QAction *a : file->actions())
            captions << a->text().remove(u'&'); // the shown text, mnemonics aside
        QVERIFY2(captions.contains("Import Search Terms...") && captions.contains("Export Contact Data...")
                     && captions.contains("Import Call Results..."),
                 qPrintable(captions.join(", ")));
    }
};

VORREL_TEST_CLASS(ImportFormTest)
#include "tst_ImportForm.moc"
