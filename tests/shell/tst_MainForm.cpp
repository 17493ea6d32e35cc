/*
 * Qt Test cases that drive the main window end to end: each builds a TApp fixture (its data module
 * dm, its window frm and a folder reached through path()), changes the in-memory tables directly
 * or through grid keystrokes, then checks the window's labels, actions and message boxes and the
 * CSV, INI and report files in that folder. Message boxes are answered ahead of time with
 * TMessageBox::QueueAnswer and read back with Shown(). Modal dialogs are answered from timers that
 * fire inside their own event loops. Query tests start a local TTestHTTPServer and point the
 * service hosts at it through the INI text given to TApp. init resets the default locale before
 * every test, because some tests change it.
 */
#include "../search/TestHTTPServer.h"
#include "ShellTestHelpers.h"
#include "TestMain.h"
#include "common/uFileUtils.h"
#include "common/uLocaleFormats.h"
#include "database/uMainDM.h"
#include "shell/uDBGrid.h"
#include "shell/uDBNavigator.h"
#include "shell/uDataSource.h"
#include "shell/uMainForm.h"
#include "search/uQueryStatus.h"
#include "shell/uMessageBox.h"
#include "shell/uAboutForm.h"
#include "shell/uSettingsForm.h"
#include "update/uUpdateCheckForm.h"
#include "address/uAddressForm.h"

#include <QAbstractItemModelTester>
#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QComboBox>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPointer>
#include <QRegularExpression>
#include <QLocale>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QTabWidget>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>


namespace {
// Territory 101 with a street OLD ST from an earlier query and the search term MAIN ST.
void addQueriedTerritory(TApp &app)
{
    addTerritories(*app.dm, {"101"});
    // The street is appended after addTerritories, while territory 101 is current; the query tests
    // check whether OLD ST survives or is replaced by the search term MAIN ST.
    app.dm->kbmStreet->Append();
    app.dm->fldStreetName->SetAsString("OLD ST");
    app.dm->kbmStreet->Post();
    app.dm->kbmSearchData->Append();
    app.dm->fldSearchDataStreetName->SetAsString("MAIN ST");
    app.dm->kbmSearchData->Post();
    // Cleared so that tests can show a refused or aborted query leaves the data unmodified;
    // otherwise the setup appends alone would count as a change.
    app.dm->Modified = false;
}
} // namespace

// Each private slot is one test run by Qt Test. A slot whose name ends in _data supplies rows that
// its partner slot reads with QFETCH, and init runs before every test.
class MainFormTest : public QObject
{
    Q_OBJECT

private slots:
    // Pins US English before each test, so the dates and texts compared below are formatted one
    // way and a locale set by an earlier test does not carry over.
    void init() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }

    void caption_isTitleBuildDateAndVersion()
    {
        TApp app;
        // The title is fixed text, and the first page shown at start is the contacts tab.
        QCOMPARE(app.frm->windowTitle(), QStringLiteral("Vorrel (2012-Nov-23) v0.8.8"));
        QCOMPARE(app.frm->PageControl->currentWidget(), app.frm->tabContacts);
        // The tab text keeps its ampersand, the mnemonic marker, so the comparison includes it.
        QCOMPARE(app.frm->PageControl->tabText(0), QStringLiteral("&Search Data"));
        // "Name Filter" follows the setting, off by default
        QVERIFY(!app.frm->PageControl->isTabVisible(app.frm->PageControl->indexOf(app.frm->tabNameFilter)));
    }

    void typedTerritory_marksModifiedAndCtrlSSaves()
    {
        TApp app;
        // QTest keystrokes reach the grid only once the window is active, so every keyboard-driven
        // test waits for that first.
        QVERIFY(QTest::qWaitForWindowActive(app.frm.get()));
        TDBGrid *grid = app.frm->dbgTerritory;
        grid->setFocus();
        // Insert on the grid starts a new territory row; the table must be in dsInsert before the
        // number is typed into row 0.
        QTest::keyClick(grid, Qt::Key_Insert);
        QCOMPARE(app.dm->kbmTerritory->State(), TDataSetState::dsInsert);
        // typeAndEnter types into the cell and presses Enter, which posts the row: the table is
        // back in dsBrowse with one record.
        typeAndEnter(grid, 0, columnOf(grid, app.dm->fldTerritoryNumber), "101");
        QCOMPARE(app.dm->kbmTerritory->State(), TDataSetState::dsBrowse);
        QCOMPARE(app.dm->kbmTerritory->RecordCount(), 1);
        QCOMPARE(app.dm->fldTerritoryNumber->AsString(), QByteArray("101"));
        // QTRY polls, so the check does not depend on whether the title and count update at once.
        QTRY_VERIFY(app.frm->windowTitle().endsWith(" [Modified]"));
        QTRY_COMPARE(app.frm->lblTerritoryCount->text(), QStringLiteral("(1)"));
        // With no locality typed, the label shows the number, a dash and nothing after it.
        QCOMPARE(app.frm->lblTerritoryName->text(), QStringLiteral("101 - "));

        QTest::keyClick(app.frm->moLog, Qt::Key_S, Qt::ControlModifier); // from wherever the focus is
        // Size and content are checked separately, because a non-empty file could still lack the
        // quoted number.
        QVERIFY(QFile(app.path("TerritoryTable.csv")).size() > 0);
        QVERIFY(ReadFileText(app.path("TerritoryTable.csv")).contains("\"101\""));
        // After the save, the Modified suffix is gone from the title.
        QTRY_COMPARE(app.frm->windowTitle(), QStringLiteral("Vorrel (2012-Nov-23) v0.8.8"));
    }

    void openCellEditor_isSavedByCtrlS()
    {
        TApp app;
        QVERIFY(QTest::qWaitForWindowActive(app.frm.get()));
        TDBGrid *grid = app.frm->dbgTerritory;
        QTest::keyClick(grid, Qt::Key_Insert);
        // openEditor leaves the cell editor open, so the typed 55 is not yet in the field when
        // Ctrl+S arrives.
        QLineEdit *edit = openEditor(grid, 0, columnOf(grid, app.dm->fldTerritoryNumber));
        QVERIFY(edit);
        QTest::keyClicks(edit, "55");
        // Ctrl+S goes to the editor itself. The save has to commit the open edit first; otherwise
        // the file would lack 55 and Modified would stay set.
        QTest::keyClick(edit, Qt::Key_S, Qt::ControlModifier);
        QVERIFY(ReadFileText(app.path("TerritoryTable.csv")).contains("\"55\""));
        QVERIFY(!app.dm->Modified);
    }

    // TerritoryTable.csv without its partner file is not loaded; a search term
    // typed in the grid makes the "<unnamed>" territory, and saving keeps the
    // old file as TerritoryTable.csv.bak.
    void skippedTerritoryFile_survivesAsBakWhenSaved()
    {
        // false defers the window's start, so the territory file can be written before the data is
        // loaded.
        TApp app(false);
        // Three territories in CSV with CRLF line ends; without its partner file this is skipped
        // at load, so the territory table starts empty.
        const QByteArray territories = "\"ID\",\"Number\",\"Locality\",\r\n\"0\",\"101\",\"A\",\r\n"
                                       "\"1\",\"102\",\"B\",\r\n\"2\",\"103\",\"C\",\r\n";
        WriteFileText(app.path("TerritoryTable.csv"), territories);
        app.Start();
        QVERIFY(QTest::qWaitForWindowActive(app.frm.get()));
        app.frm->PageControl->setCurrentWidget(app.frm->tabSearch);
        TDBGrid *grid = app.frm->dbgSearchData;
        grid->setFocus();
        QTest::keyClick(grid, Qt::Key_Insert);
        // Posting a search term with no territory present creates the <unnamed> one, so the total
        // is one row, not the three in the skipped file.
        typeAndEnter(grid, 0, columnOf(grid, app.dm->fldSearchDataStreetName), "Elm St");
        QCOMPARE(app.dm->kbmTerritory->TotalRowCount(), 1);
        // The save must move the untouched file to .bak unchanged before it writes the new one;
        // the street name is stored in upper case.
        QTest::keyClick(grid, Qt::Key_S, Qt::ControlModifier);
        QCOMPARE(ReadFileText(app.path("TerritoryTable.csv.bak")), territories);
        QVERIFY(ReadFileText(app.path("TerritoryTable.csv")).contains("\"<unnamed>\""));
        QVERIFY(ReadFileText(app.path("SearchDataTable.csv")).contains("\"ELM ST\""));
    }

    void duplicateNumber_isRefusedAndRowStaysEditable()
    {
        TApp app;
        TDBGrid *grid = app.frm->dbgTerritory;
        const int number = columnOf(grid, app.dm->fldTerritoryNumber);
        QTest::keyClick(grid, Qt::Key_Insert);
        // The first row is posted with number 7.
        typeAndEnter(grid, 0, number, "7");
        QTest::keyClick(grid, Qt::Key_Insert);
        // The second row uses the same number 7. Its post is refused with a message, and the row
        // stays in dsInsert so the user can correct it.
        typeAndEnter(grid, 0, number, "7");
        QVERIFY(TMessageBox::Shown().contains(
            "Vorrel: Duplicate Territory Number:  Please enter a unique territory number"));
        QCOMPARE(app.dm->kbmTerritory->State(), TDataSetState::dsInsert);
        QCOMPARE(app.dm->kbmTerritory->RecordCount(), 1);
        // InsertRow gives the grid row of the pending insert, which need not be 0 once a record
        // exists; typing 8 there posts it, which gives two records.
        typeAndEnter(grid, app.dm->kbmTerritory->InsertRow(), number, "8");
        QCOMPARE(app.dm->kbmTerritory->RecordCount(), 2);
    }

    void incompleteMaskedValues_areRefused_data()
    {
        // zip picks the search-data ZIP column, otherwise the do-not-call phone column. incomplete
        // fails the mask, complete fills it, and stored is the field text after masking.
        QTest::addColumn<bool>("zip");
        QTest::addColumn<QString>("incomplete");
        QTest::addColumn<QString>("complete");
        QTest::addColumn<QByteArray>("stored");
        // Five ZIP digits are stored with a trailing dash, so 12345 becomes 12345-; nine digits
        // become 12345-6789; ten phone digits 5551234567 become 555-123-4567.
        QTest::newRow("zip") << true << "123" << "12345" << QByteArray("12345-");
        QTest::newRow("zip plus four") << true << "1234" << "123456789" << QByteArray("12345-6789");
        QTest::newRow("phone") << false << "555123" << "5551234567" << QByteArray("555-123-4567");
    }
    void incompleteMaskedValues_areRefused()
    {
        QFETCH(bool, zip);
        QFETCH(QString, incomplete);
        QFETCH(QString, complete);
        QFETCH(QByteArray, stored);
        TApp app;
        TMemTable *table = zip ? app.dm->kbmSearchData : app.dm->kbmDoNotCall;
        table->Append(); // creates the "<unnamed>" territory for a search term
        if (!zip)
            app.dm->kbmTerritory->Append(), app.dm->kbmTerritory->Post(), table->Append();
        // A value in another column gives the row content, while the masked field under test stays
        // empty.
        table->FieldByName(zip ? "HouseNo" : "Notes").SetAsString("x");
        table->Post();
        TDBGrid *grid = zip ? app.frm->dbgSearchData : app.frm->dbgDoNotCall;
        TField *field = zip ? app.dm->fldSearchDataZip : app.dm->fldDoNotCallPhone;
        const int column = columnOf(grid, field);

        // Grid row 0 is the row just posted, and its masked field is still null.
        QLineEdit *edit = openEditor(grid, 0, column);
        QVERIFY(edit);
        QTest::keyClicks(edit, incomplete);
        QTest::keyClick(edit, Qt::Key_Return);
        // Enter with too few digits is refused. The message names Escape as the way out, the
        // editor stays open, and nothing reaches the field.
        QCOMPARE(TMessageBox::Shown().last(), QStringLiteral("Vorrel: Invalid input value.  Use escape key to abandon changes"));
        QVERIFY(grid->Editing());
        QVERIFY(field->IsNull());

        QTest::keyClick(edit, Qt::Key_Escape); // abandons the edit
        QTRY_VERIFY(!grid->Editing());
        QVERIFY(field->IsNull());

        // A fresh editor takes the full digits; Enter now posts the row, and the field holds the
        // masked form from the _data row.
        edit = openEditor(grid, 0, column);
        QTest::keyClicks(edit, complete);
        QTest::keyClick(edit, Qt::Key_Return);
        QTRY_VERIFY(!grid->Editing());
        QCOMPARE(table->State(), TDataSetState::dsBrowse);
        QCOMPARE(field->AsString(), stored);
    }

    void closing_asksOnlyWithChangesAndFollowsTheAnswer()
    {
        TApp app;
        // close returns whether the window agreed to close; with nothing changed it closes without
        // asking.
        QVERIFY(app.frm->close()); // nothing changed: no question
        QVERIFY(TMessageBox::Shown().isEmpty());

        // Start reopens the window on the same folder after the close above.
        app.Start();
        app.dm->kbmTerritory->Append();
        app.dm->fldTerritoryNumber->SetAsString("1");
        app.dm->kbmTerritory->Post();

        // Cancel keeps the window: close returns false and the window stays visible.
        TMessageBox::QueueAnswer(QMessageBox::Cancel);
        QVERIFY(!app.frm->close());
        QVERIFY(app.frm->isVisible());
        QCOMPARE(TMessageBox::Shown().last(),
                 QStringLiteral("Vorrel Warning: The data has been modified.\r\nDo you want to SAVE your changes?"));

        // No closes without saving, so the territory file is never written.
        TMessageBox::QueueAnswer(QMessageBox::No);
        QVERIFY(app.frm->close());
        QVERIFY(!QFile::exists(app.path("TerritoryTable.csv")));

        app.Start();
        // This row is left in insert state, unlike the posted row above, to cover an edit still
        // open at close.
        app.dm->kbmTerritory->Append();
        app.dm->fldTerritoryNumber->SetAsString("2");
        TMessageBox::QueueAnswer(QMessageBox::Yes); // the pending row is posted, then saved
        QVERIFY(app.frm->close());
        QVERIFY(ReadFileText(app.path("TerritoryTable.csv")).contains("\"2\""));
    }

    // File > Exit, last in the File menu, closes as the close box does (the
    // save prompt included); Alt+F4 is its key wherever the focus is, and
    // Ctrl+Q stays the query's alone.
    void fileExit_closesAsTheCloseBoxDoes_data()
    {
        // byKey sends Alt+F4 to the grid; otherwise the Exit entry of the File menu is chosen.
        // modified decides whether the close must ask first.
        QTest::addColumn<bool>("byKey");
        QTest::addColumn<bool>("modified");
        QTest::newRow("menu, nothing changed") << false << false;
        QTest::newRow("menu, changed") << false << true;
        QTest::newRow("Alt+F4 in the grid, changed") << true << true;
    }
    void fileExit_closesAsTheCloseBoxDoes()
    {
        QFETCH(bool, byKey);
        QFETCH(bool, modified);
        TApp app;
        // The File menu is taken as the first menu-bar entry, and Exit must be its last action.
        QMenu *file = app.frm->menuBar()->actions().first()->menu();
        QCOMPARE(file->actions().last(), app.frm->actExit);
        QCOMPARE(app.frm->actExit->text(), QString("E&xit"));
        QVERIFY(app.frm->actExit->shortcuts().contains(QKeySequence(Qt::ALT | Qt::Key_F4)));
        QCOMPARE(app.frm->actQuerySelected->shortcut(), QKeySequence("Ctrl+Q"));
        // Counts every action in the window bound to Ctrl+Q. Exactly one, the query, may own it,
        // so the key cannot be ambiguous.
        int ctrlQ = 0;
        for (const QAction *a : app.frm->findChildren<QAction *>())
            ctrlQ += a->shortcuts().contains(QKeySequence("Ctrl+Q"));
        QCOMPARE(ctrlQ, 1);

        addTerritories(*app.dm, {"1"});
        // Setting Modified directly decides whether close asks, without touching the data.
        app.dm->Modified = modified;
        app.frm->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(app.frm.get()));
        // exit makes one closing attempt in the chosen way: a key sent to the focused grid, or
        // opening the File menu at the window's corner and pressing Return on Exit.
        auto exit = [&] {
            if (byKey) {
                app.frm->dbgTerritory->setFocus();
                QTest::keyClick(app.frm->dbgTerritory, Qt::Key_F4, Qt::AltModifier);
            } else {
                file->popup(app.frm->mapToGlobal(QPoint(0, 0)));
                // The popup must be visible before its active action can take the Return key.
                QTRY_VERIFY(file->isVisible());
                file->setActiveAction(app.frm->actExit);
                QTest::keyClick(file, Qt::Key_Return);
            }
        };
        // With changes, the first attempt is cancelled and must leave the window up; the second is
        // answered No, so the window closes without writing.
        if (modified) {
            TMessageBox::QueueAnswer(QMessageBox::Cancel);
            exit();
            QTRY_COMPARE(TMessageBox::Shown().value(0),
                         QStringLiteral("Vorrel Warning: The data has been modified.\r\nDo you want to SAVE your changes?"));
            QVERIFY(app.frm->isVisible());
            TMessageBox::QueueAnswer(QMessageBox::No);
        }
        exit();
        QTRY_VERIFY(!app.frm->isVisible());
        // Two prompts when modified (Cancel, then No) and none otherwise; the territory file is
        // never written in either case.
        QCOMPARE(TMessageBox::Shown().size(), modified ? 2 : 0);
        QVERIFY(!QFile::exists(app.path("TerritoryTable.csv")));
    }

    // Ctrl+R writes the report and leaves the page and the focus where they were.
    void ctrlR_leavesThePageAsItIs_data()
    {
        // page is the tab text without its ampersand; focus is the object name of the widget that
        // holds the focus when Ctrl+R is pressed.
        QTest::addColumn<QString>("page");
        QTest::addColumn<QString>("focus");
        QTest::newRow("Contact Data, residents") << "Contact Data" << "dbgResident";
        QTest::newRow("Do Not Call") << "Do Not Call" << "dbgDoNotCall";
        QTest::newRow("Assignments") << "Assignments" << "dbgAssignment";
        QTest::newRow("Search Log") << "Search Log" << "moLog";
        QTest::newRow("territories") << "Contact Data" << "dbgTerritory";
    }
    void ctrlR_leavesThePageAsItIs()
    {
        QFETCH(QString, page);
        QFETCH(QString, focus);
        TApp app;
        addTerritories(*app.dm, {"12"});
        QWidget *tab = nullptr;
        // Finds the tab by its text with mnemonic ampersands removed, so &Search Data compares as
        // Search Data.
        for (int i = 0; i < app.frm->PageControl->count(); ++i)
            if (app.frm->PageControl->tabText(i).remove('&') == page)
                tab = app.frm->PageControl->widget(i);
        QWidget *focused = app.frm->findChild<QWidget *>(focus);
        QVERIFY(tab && focused);
        app.frm->PageControl->setCurrentWidget(tab);
        app.frm->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(app.frm.get()));
        focused->setFocus();
        QTest::keyClick(focused, Qt::Key_R, Qt::ControlModifier);
        // The report file name is built from the territory number and locality; the only data here
        // comes from addTerritories.
        QVERIFY(QFile::exists(app.path("Reports/Territory #12 - Loc 12.html")));
        // The action must not switch pages, leave the page control disabled, move the focus or
        // show any message.
        QCOMPARE(app.frm->PageControl->currentWidget(), tab);
        QVERIFY(app.frm->PageControl->isEnabled());
        QCOMPARE(QApplication::focusWidget(), focused);
        QVERIFY(TMessageBox::Shown().isEmpty());
    }

    void closing_withFailingSaveKeepsWindowOpen()
    {
        TApp app;
        app.dm->kbmTerritory->Append();
        app.dm->fldTerritoryNumber->SetAsString("1");
        app.dm->kbmTerritory->Post();
        // A folder with the file's name makes it impossible to create TerritoryTable.csv.
        QVERIFY(QDir(app.dir.path()).mkdir("TerritoryTable.csv"));
        TMessageBox::QueueAnswer(QMessageBox::Yes);
        // Yes leads to a failed save. The window refuses to close, names the file it could not
        // create, and the data stays marked as modified.
        QVERIFY(!app.frm->close());
        QVERIFY(TMessageBox::Shown().last().startsWith("Vorrel: Cannot create file \"TerritoryTable.csv\""));
        QVERIFY(app.dm->Modified);
    }

    void settingsDialog_okWritesIniAndCancelLeavesItAlone()
    {
        // The window is not started. The dialog is built directly on the data module with two
        // engine names, and its controls show the defaults.
        TApp app(false);
        const QString ini = app.path("Vorrel.ini");
        {
            TfrmSettings dlg(*app.dm, nullptr, {"WhitePages.com", "Addresses.com"});
            QVERIFY(dlg.chkRemoveDuplicates->isChecked());
            QVERIFY(!dlg.chkNameFilter->isChecked());
            QVERIFY(dlg.chkAutoAddressForm->isChecked());
            QVERIFY(dlg.chkCheckUpdates->isChecked());
            // checkedId 0 is the first phone filter button.
            QCOMPARE(dlg.rgPhoneFilterItems->checkedId(), 0);
            QCOMPARE(dlg.lbSearchSites->count(), 2);
            dlg.chkNameFilter->setChecked(true);
            // reject must leave the INI unwritten, even though a box was ticked.
            dlg.reject();
        }
        QVERIFY(!QFile::exists(ini));
        {
            TfrmSettings dlg(*app.dm, nullptr, {"WhitePages.com", "Addresses.com"});
            dlg.chkRemoveDuplicates->setChecked(false);
            // Button id 2 becomes ReportPhoneFilter=2, and unchecking list item 1 writes the
            // second engine as FALSE.
            dlg.rgPhoneFilterItems->button(2)->setChecked(true);
            dlg.chkCheckUpdates->setChecked(false);
            dlg.lbSearchSites->item(1)->setCheckState(Qt::Unchecked);
            dlg.btnOK->click();
        }
        // OK writes both sections with CRLF lines and a blank line after each. FilterByName is
        // FALSE because the rejected dialog stored nothing.
        QCOMPARE(ReadFileText(ini), QByteArray("[frmMain]\r\nRemoveDuplicates=FALSE\r\nFilterByName=FALSE\r\n"
                                               "AutoAddressForm=TRUE\r\nReportPhoneFilter=2\r\nCheckUpdatesAtStart=FALSE\r\n\r\n"
                                               "[SearchEngines]\r\nWhitePages.com=TRUE\r\nAddresses.com=FALSE\r\n\r\n"));
    }

    // Vorrel.ini edited outside while the window runs: OK in Settings and
    // closing the window write only the keys the window changed, into the
    // file as it is then; with nothing changed the file is not written.
    void iniEditedOutside_survivesSettingsAndClosing()
    {
        // The INI starts with a Services section; the file is then rewritten on disk with another
        // host while the window runs.
        TApp app(true, "[Services]\r\nWhitePagesHost=a.test\r\n\r\n");
        const QString ini = app.path("Vorrel.ini");
        // Geometry is set so that NormPos can be checked after close: left 100, top 120, right
        // 100+900=1000, bottom 120+650=770.
        app.frm->setGeometry(100, 120, 900, 650);
        WriteFileText(ini, "[Services]\r\nWhitePagesHost=b.test:8080\r\n\r\n");
        {
            TfrmSettings dlg(*app.dm, app.frm.get(), {"WhitePages.com"});
            dlg.chkNameFilter->setChecked(true);
            dlg.btnOK->click();
        }
        // OK keeps the host as edited outside, b.test:8080, rather than restoring a.test from the
        // start, and adds the window's own sections after it.
        QCOMPARE(ReadFileText(ini), QByteArray("[Services]\r\nWhitePagesHost=b.test:8080\r\n\r\n"
                                               "[frmMain]\r\nRemoveDuplicates=TRUE\r\nFilterByName=TRUE\r\nAutoAddressForm=TRUE\r\n"
                                               "ReportPhoneFilter=0\r\nCheckUpdatesAtStart=TRUE\r\n\r\n"
                                               "[SearchEngines]\r\nWhitePages.com=TRUE\r\n\r\n"));
        // A second outside edit changes the host and adds a section of its own; closing must keep
        // both.
        QByteArray outside = ReadFileText(ini).replace("b.test:8080", "c.test") + "[Mine]\r\nx=1\r\n\r\n";
        WriteFileText(ini, outside);
        QVERIFY(app.frm->close());
        app.Stop();
        const QByteArray closed = ReadFileText(ini);
        // Checked by prefix and by contained lines, because closing also writes placement keys; on
        // failure the file text is printed.
        QVERIFY2(closed.startsWith("[Services]\r\nWhitePagesHost=c.test\r\n\r\n[frmMain]\r\nRemoveDuplicates=TRUE\r\n"
                                   "FilterByName=TRUE\r\n")
                     && closed.contains("NormPos=100,120,1000,770\r\n") && closed.contains("[Mine]\r\nx=1\r\n"),
                 closed.constData());

        // a run that changes nothing leaves the file as edited outside meanwhile
        app.Start();
        // d.test marks this run's outside edit. OK with nothing changed, followed by a close, must
        // leave the file exactly as written here.
        outside = QByteArray(closed).replace("c.test", "d.test");
        WriteFileText(ini, outside);
        {
            TfrmSettings dlg(*app.dm, app.frm.get(), {"WhitePages.com"});
            dlg.btnOK->click();
        }
        QVERIFY(app.frm->close());
        app.Stop();
        QCOMPARE(ReadFileText(ini), outside);
    }

    // Without internet the failed check would greet the user at every start.
    void updateCheckAtStart_followsTheSetting_data()
    {
        // setting is the CheckUpdatesAtStart line put into [frmMain], or empty for no key; checked
        // says whether the update dialog is expected at start.
        QTest::addColumn<QByteArray>("setting");
        QTest::addColumn<bool>("checked");
        QTest::newRow("no key: on") << QByteArray() << true;
        QTest::newRow("TRUE") << QByteArray("CheckUpdatesAtStart=TRUE\r\n") << true;
        QTest::newRow("FALSE") << QByteArray("CheckUpdatesAtStart=FALSE\r\n") << false;
    }
    void updateCheckAtStart_followsTheSetting()
    {
        QFETCH(QByteArray, setting);
        QFETCH(bool, checked);
        // Nothing listens on port 1: the check fails at once and its dialog stays open.
        TApp app(false, "[frmMain]\r\n" + setting + "[Services]\r\nUpdatePage=http://127.0.0.1:1/\r\n");
        // Set before Start; with it on, the INI key alone decides whether the check dialog
        // appears, as the three rows show.
        app.CheckUpdates = true;
        bool shown = false;
        QTimer poll;
        // Every 20 ms the timer looks for the update dialog as the active modal widget; rejecting
        // it ends the dialog's loop so that Start can return.
        connect(&poll, &QTimer::timeout, [&shown] {
            if (auto *dialog = qobject_cast<TfrmUpdateCheck *>(QApplication::activeModalWidget())) {
                shown = true;
                dialog->reject();
            }
        });
        poll.start(20);
        app.Start();
        // shown is read after Start returns, so any dialog has already run and been dismissed
        // during Start.
        QCOMPARE(shown, checked);
        QVERIFY(app.frm->isVisible());
    }

    void aboutBox_namesTheDataFolder()
    {
        TApp app;
        QString text;
        // A zero-delay shot fires inside the modal loop that trigger starts; it reads the folder
        // label and rejects the box so that trigger returns.
        QTimer::singleShot(0, [&text] {
            if (auto *about = qobject_cast<TfrmAbout *>(QApplication::activeModalWidget())) {
                text = about->lblDataFolder->text();
                about->reject();
            }
        });
        app.frm->actAbout->trigger();
        // The label holds a heading line followed by the fixture's data folder path.
        QCOMPARE(text, "Data folder:\n" + app.dir.path());
    }

    void settingsDialog_engineListItemsAre14PixelsHigh()
    {
        QTemporaryDir dir;
        // A data module on a throwaway folder is enough here; no main window is needed.
        TdmMain dm(dir.path());
        dm.Settings().KeepFileUnwritten();
        TfrmSettings dlg(dm, nullptr, {"One", "Two"});
        // show lays the list out, so visualItemRect gives the real row height.
        dlg.show();
        QCOMPARE(dlg.lbSearchSites->count(), 2);
        QCOMPARE(dlg.lbSearchSites->visualItemRect(dlg.lbSearchSites->item(1)).height(), 14);
    }

    // A setting that cannot be read is said once, naming key, value and file,
    // and its default holds: the dialog opens showing it, and OK writes it.
    void settingsDialog_badIniValueIsSaidOnceAndTheDefaultShown()
    {
        TApp app(true, "[frmMain]\r\nFilterByName=abc\r\n");
        // The message names the key, the section, the full native path, the bad value and the
        // default used.
        const QString said = QStringLiteral("Vorrel: FilterByName in [frmMain] of %1 is 'abc', which is neither TRUE, FALSE "
                                            "nor a whole number; the default FALSE is used.")
                                 .arg(QDir::toNativeSeparators(app.path("Vorrel.ini")));
        // The window reads the setting at start and reports it then.
        QCOMPARE(TMessageBox::Shown(), QStringList{said}); // when the window read it
        bool opened = false;
        // After 200 ms, inside the settings dialog's loop, accepts whatever dialog is modal;
        // opened proves the dialog was reached.
        QTimer::singleShot(200, [&opened] {
            if (auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget())) {
                opened = true;
                dialog->accept();
            }
        });
        app.frm->actSettings->trigger();
        QVERIFY(opened);
        // Opening the dialog reads the same bad value again but shows no second message.
        QCOMPARE(TMessageBox::Shown(), QStringList{said}); // not a second time
        // FlushSettings writes the default FALSE in place of abc.
        app.dm->FlushSettings();
        QVERIFY(ReadFileText(app.path("Vorrel.ini")).contains("FilterByName=FALSE"));
    }

    void badIniValuesAtStart_areSaidAndTheWindowOpens()
    {
        // Two bad values and a valid NormPos: only the two bad ones are reported, in the order
        // they are written, and the window still opens with the Name Filter page hidden by the
        // default.
        TApp app(true, "[frmMain]\r\nFilterByName=maybe\r\nFormVersion=x\r\nNormPos=10,10,500,500\r\n");
        const QString ini = QDir::toNativeSeparators(app.path("Vorrel.ini"));
        QCOMPARE(TMessageBox::Shown(),
                 (QStringList{QStringLiteral("Vorrel: FilterByName in [frmMain] of %1 is 'maybe', which is neither TRUE, "
                                             "FALSE nor a whole number; the default FALSE is used.").arg(ini),
                              QStringLiteral("Vorrel: FormVersion in [frmMain] of %1 is 'x', which is not a whole number; "
                                             "the default 0 is used.").arg(ini)}));
        QVERIFY(app.frm->isVisible());
        QVERIFY(!app.frm->PageControl->isTabVisible(app.frm->PageControl->indexOf(app.frm->tabNameFilter)));
    }

    void nameFilterPage_followsSettingWithoutRestart()
    {
        TApp app;
        const int page = app.frm->PageControl->indexOf(app.frm->tabNameFilter);
        // Queues a zero-delay answer that sets the box and presses OK once the dialog is modal; it
        // must be queued before trigger, which blocks in the dialog's loop.
        auto answerDialog = [](bool nameFilter) {
            QTimer::singleShot(0, [nameFilter] {
                auto *dlg = qobject_cast<TfrmSettings *>(QApplication::activeModalWidget());
                QVERIFY(dlg);
                dlg->chkNameFilter->setChecked(nameFilter);
                dlg->btnOK->click();
            });
        };
        answerDialog(true);
        app.frm->actSettings->trigger();
        // The page is shown or hidden on OK, with no restart.
        QVERIFY(app.frm->PageControl->isTabVisible(page));
        answerDialog(false);
        app.frm->actSettings->trigger();
        QVERIFY(!app.frm->PageControl->isTabVisible(page));
    }

    void windowPlacement_survivesRestart()
    {
        TApp app;
        // Closing writes the placement. NormPos stores left, top, right and bottom, so 100,120
        // with size 900x650 gives 100,120,1000,770.
        app.frm->setGeometry(100, 120, 900, 650);
        QVERIFY(app.frm->close());
        app.Stop();
        const QByteArray ini = ReadFileText(app.path("Vorrel.ini"));
        QVERIFY2(ini.contains("FormVersion=0\r\n") && ini.contains("NormPos=100,120,1000,770\r\n"), ini.constData());
        app.Start();
        // After the restart, the window gets the same geometry back from the INI.
        QCOMPARE(app.frm->geometry(), QRect(100, 120, 900, 650));

        // a place no screen shows (a monitor that is gone): centred, same size
        QVERIFY(app.frm->close());
        app.Stop();
        QByteArray offScreen = ReadFileText(app.path("Vorrel.ini"));
        // Left 5000 and right 5900 keep the 900 width but put the window where no screen is.
        offScreen.replace("NormPos=100,120,1000,770", "NormPos=5000,120,5900,770");
        WriteFileText(app.path("Vorrel.ini"), offScreen);
        app.Start();
        QCOMPARE(app.frm->geometry().size(), QSize(900, 650));
        const QPoint off = app.frm->geometry().center() - app.frm->screen()->availableGeometry().center();
        // The window must be centred on its screen's available area, within 2 pixels for rounding;
        // on failure the offset is printed.
        QVERIFY2(off.manhattanLength() <= 2, qPrintable(QStringLiteral("%1,%2").arg(off.x()).arg(off.y())));

        // another screen resolution: centred at the designed size
        QVERIFY(app.frm->close());
        app.Stop();
        QByteArray changed = ReadFileText(app.path("Vorrel.ini"));
        changed.replace(QRegularExpression("PixelsPerInch=\\d+").pattern().toLatin1(), "");
        // A 1 put in front of the stored PixelsPerInch digits gives a value unlike the screen's,
        // so the saved size is dropped and the client area takes its designed 793x554.
        WriteFileText(app.path("Vorrel.ini"), changed.replace("PixelsPerInch=", "PixelsPerInch=1"));
        app.Start();
        QCOMPARE(app.frm->centralWidget()->size(), QSize(793, 554));
    }

    void selectedTerritoryLabel_andTitleClickSorting()
    {
        TApp app;
        // add appends and posts one territory; a default QDateTime leaves the query date empty.
        auto add = [&](const char *number, const char *locality, QDateTime queried = {}) {
            app.dm->kbmTerritory->Append();
            app.dm->fldTerritoryNumber->SetAsString(number);
            app.dm->fldTerritoryLocality->SetAsString(locality);
            app.dm->fldTerritoryQueryDate->SetAsDateTime(queried);
            app.dm->kbmTerritory->Post();
        };
        add("2", "Beta");
        add("10", "Alpha");
        add("101", "North Side", QDateTime(QDate(2010, 3, 5), QTime(19, 41, 2)));
        // The label shows the number, the locality and, once the territory is queried, the date in
        // short US form.
        QCOMPARE(app.frm->lblTerritoryName->text(), QStringLiteral("101 - North Side (3/5/2010)"));
        app.dm->kbmTerritory->First(); // loading ordered the table by number, as text
        QCOMPARE(app.frm->lblTerritoryName->text(), QStringLiteral("10 - Alpha"));

        TDBGrid *grid = app.frm->dbgTerritory;
        const int locality = columnOf(grid, app.dm->fldTerritoryLocality);
        // Header clicks are simulated by emitting sectionClicked. Ordered by locality, row 2 is
        // North Side, after Alpha and Beta.
        emit grid->horizontalHeader()->sectionClicked(locality);
        QCOMPARE(grid->model()->index(2, locality).data().toString(), QStringLiteral("North Side"));
        // Ordered by number as text, 10 and 101 come before 2, so 2 is in row 2.
        emit grid->horizontalHeader()->sectionClicked(columnOf(grid, app.dm->fldTerritoryNumber));
        QCOMPARE(grid->model()->index(2, 0).data().toString(), QStringLiteral("2"));
        emit grid->horizontalHeader()->sectionClicked(locality);
        // A click on locality after another column sorts by locality again, and the index is named
        // by its field.
        QCOMPARE(app.dm->kbmTerritory->IndexFieldNames(), QStringLiteral("Locality"));

        // a date in digits Windows-1252 lacks is shown as the grid shows it
        QLocale::setDefault(QLocale(QStringLiteral("ar_EG")));
        app.dm->kbmTerritory->Edit();
        app.dm->fldTerritoryQueryDate->SetAsDateTime(QDateTime(QDate(2010, 3, 5), QTime(19, 41, 2)));
        app.dm->kbmTerritory->Post();
        // FormatShortDate gives the expected text in the Egyptian Arabic locale; the label must
        // show those digits, not question marks.
        const QString shown = FormatShortDate(QDate(2010, 3, 5));
        QVERIFY(!shown.contains(u'3')); // Arabic digits
        QVERIFY(app.frm->lblTerritoryName->text().endsWith(" (" + shown + ")"));
        QVERIFY(!app.frm->lblTerritoryName->text().contains(u'?'));
    }

    void countersFollowSelection_andDetailGridsShowCurrentRows()
    {
        TApp app;
        // Territory 1 gets three streets and territory 2 gets one; each street is appended while
        // its territory is current.
        for (const char *n : {"1", "2"}) {
            app.dm->kbmTerritory->Append();
            app.dm->fldTerritoryNumber->SetAsString(n);
            app.dm->kbmTerritory->Post();
            for (int s = 0; s < (n[0] == '1' ? 3 : 1); ++s) {
                app.dm->kbmStreet->Append();
                app.dm->fldStreetName->SetAsString("Street " + QByteArray::number(s));
                app.dm->kbmStreet->Post();
            }
        }
        // Territory 2, posted last, is current, so the street count shows one.
        QTRY_COMPARE(app.frm->lblStreetCount->text(), QStringLiteral("(1)"));
        // Selecting grid row 0 moves the table to territory 1. The street count and the street
        // grid's rows follow, while the territory count stays at 2.
        app.frm->dbgTerritory->setCurrentIndex(app.frm->dsTerritory->index(0, 0));
        QCOMPARE(app.dm->fldTerritoryNumber->AsString(), QByteArray("1"));
        QTRY_COMPARE(app.frm->lblStreetCount->text(), QStringLiteral("(3)"));
        QCOMPARE(app.frm->dsStreet->rowCount(), 3);
        QCOMPARE(app.frm->lblTerritoryCount->text(), QStringLiteral("(2)"));
    }

    void navigatorDelete_asksAndOnlyOkDeletes()
    {
        TApp app;
        app.dm->kbmTerritory->Append();
        app.dm->fldTerritoryNumber->SetAsString("1");
        app.dm->kbmTerritory->Post();
        TMessageBox::QueueAnswer(QMessageBox::Cancel);
        // The navigator's delete button asks with the territory number, and Cancel keeps the row.
        app.frm->navTerritory->Click(TDBNavigator::nbDelete);
        QCOMPARE(TMessageBox::Shown().last(), QStringLiteral("Confirm: Delete territory 1?"));
        QCOMPARE(app.dm->kbmTerritory->RecordCount(), 1);
        TMessageBox::QueueAnswer(QMessageBox::Ok);
        // Ctrl+Delete in the grid asks in the same way, and Ok deletes.
        QTest::keyClick(app.frm->dbgTerritory, Qt::Key_Delete, Qt::ControlModifier);
        QCOMPARE(app.dm->kbmTerritory->RecordCount(), 0);
        // Button returns no insert button for the street navigator.
        QVERIFY(!app.frm->navStreet->Button(TDBNavigator::nbInsert)); // streets and residents have no insert
    }

    void addToDoNotCall_asksThenAddsOnce()
    {
        TApp app;
        app.dm->kbmTerritory->Append();
        app.dm->fldTerritoryNumber->SetAsString("1");
        app.dm->kbmTerritory->Post();
        app.dm->kbmStreet->Append();
        app.dm->fldStreetName->SetAsString("Elm");
        app.dm->kbmStreet->Post();
        app.dm->kbmResident->Append();
        // The resident's phone number is what the action offers to add to the do-not-call list.
        app.dm->fldResidentPhone->SetAsString("555-123-4567");
        app.dm->kbmResident->Post();
        TMessageBox::QueueAnswer(QMessageBox::No);
        app.frm->actAddToDoNotCall->trigger();
        QCOMPARE(TMessageBox::Shown().last(), QStringLiteral("Do Not Call List: Add \"555-123-4567\" to Do-Not-Call List?"));
        QCOMPARE(app.dm->kbmDoNotCall->RecordCount(), 0);
        // Two Yes answers: the first adds the number, and the second finds it already there and
        // adds nothing, so three prompts in all and one record.
        for (int i = 0; i < 2; ++i) {
            TMessageBox::QueueAnswer(QMessageBox::Yes);
            app.frm->actAddToDoNotCall->trigger();
        }
        QCOMPARE(app.dm->kbmDoNotCall->RecordCount(), 1);
        QCOMPARE(TMessageBox::Shown().size(), 3); // the second Yes adds nothing and says nothing
    }

    void createAll_writesReportsAndSaysDone()
    {
        TApp app;
        for (const char *n : {"1", "2"}) {
            app.dm->kbmTerritory->Append();
            app.dm->fldTerritoryNumber->SetAsString(n);
            app.dm->fldTerritoryLocality->SetAsString("Town");
            app.dm->kbmTerritory->Post();
        }
        // Writes one report per territory, two files, then shows a single done message; afterwards
        // the controls are enabled again.
        app.frm->actCreateAll->trigger();
        QCOMPARE(TMessageBox::Shown(), QStringList{"Vorrel: Done Creating Territory Report(s)"});
        QCOMPARE(QDir(app.path("Reports")).entryList(QDir::Files).size(), 2);
        QVERIFY(app.frm->PageControl->isEnabled());

        // a report that cannot be written: the error, controls enabled again, no done message
        QVERIFY(QDir(app.path("Reports")).removeRecursively());
        // A file named Reports stands where the folder must be created, so writing the report
        // fails.
        WriteFileText(app.path("Reports"), "a file where the folder was");
        // Reset clears the recorded messages, so only those from this step are counted.
        TMessageBox::Reset();
        app.frm->actOpenReport->trigger();
        QCOMPARE(TMessageBox::Shown().size(), 1);
        QVERIFY2(TMessageBox::Shown().first().startsWith("Vorrel: Cannot create file"), qPrintable(TMessageBox::Shown().first()));
        // After the failure the page control is enabled and no override cursor is left set.
        QVERIFY(app.frm->PageControl->isEnabled() && !QApplication::overrideCursor());
    }

    // Actions > Phone Calling List writes the current territory's page, and
    // only that one, and leaves the window as it was.
    void phoneCallingList_writesTheCurrentTerritorysPage()
    {
        TApp app;
        for (const char *n : {"1", "2"}) {
            app.dm->kbmTerritory->Append();
            app.dm->fldTerritoryNumber->SetAsString(n);
            app.dm->fldTerritoryLocality->SetAsString("Town/Hill");
            app.dm->kbmTerritory->Post();
        }
        QCOMPARE(app.frm->actPhoneCallingList->text(), QStringLiteral("Phone Calling &List"));
        // Finds the menu that holds the phone-list action; the report action must be in the same
        // menu.
        QMenu *actions = nullptr;
        for (QAction *entry : app.frm->menuBar()->actions())
            if (entry->menu() && entry->menu()->actions().contains(app.frm->actPhoneCallingList))
                actions = entry->menu();
        QVERIFY(actions && actions->actions().contains(app.frm->actOpenReport));
        // Saved first so that Modified starts false; writing the list must not set it.
        app.dm->SaveTables();
        app.frm->actPhoneCallingList->trigger();
        // Only territory 2, the current one after the posts, gets a page. The slash in the
        // locality becomes an underscore in the file name, while the heading keeps it as typed.
        QCOMPARE(QDir(app.path("Reports")).entryList(QDir::Files), QStringList{"Territory #2 - Town_Hill Phone.html"});
        QVERIFY(ReadFileText(app.path("Reports/Territory #2 - Town_Hill Phone.html")).contains("<h1>Vorrel #2 &nbsp; Town/Hill</h1>"));
        QVERIFY(app.frm->PageControl->isEnabled() && !QApplication::overrideCursor());
        QVERIFY(!app.dm->Modified);
    }

    void disableUI_andEnableUI()
    {
        TApp app;
        // DisableUI switches to the search page and disables the pages and the territory grid but
        // not the navigator; EnableUI turns them back on and clears any override cursor.
        app.frm->DisableUI();
        QCOMPARE(app.frm->PageControl->currentWidget(), app.frm->tabSearch);
        QVERIFY(!app.frm->PageControl->isEnabled() && !app.frm->dbgTerritory->isEnabled());
        QVERIFY(app.frm->navTerritory->isEnabled());
        app.frm->EnableUI();
        QVERIFY(app.frm->PageControl->isEnabled() && app.frm->dbgResident->isEnabled());
        QVERIFY(!QApplication::overrideCursor());
    }

    // Ctrl+Q: the dialog runs the query and closes itself; the log page comes
    // to the front. (Addresses alone, on a local server that knows no one.)
    void ctrlQ_queriesTheSelectedTerritory()
    {
        TTestHTTPServer server;
        // Every request gets a page with no listing, so the query finds nobody.
        server.AnswerAll("<html>no one</html>");
        // Two engines are switched off and the remaining one's host is the local server, so only
        // one search is made.
        TApp app(true, "[SearchEngines]\r\nwhitepages.com (USPS version)=FALSE\r\nwww.searchbug.com (Reverse Address)=FALSE\r\n"
                       "[Services]\r\nAddressesHost=" + server.Host() + "\r\n");
        QVERIFY(QTest::qWaitForWindowActive(app.frm.get()));
        addQueriedTerritory(app);
        // The old text must be replaced by the query's log, not appended to.
        app.frm->moLog->setPlainText("old lines");
        QTest::keyClick(app.frm->dbgTerritory, Qt::Key_Q, Qt::ControlModifier);
        // The log shows the territory heading, one search on MAIN ST with zero results, and the
        // duplicate pass with nothing removed.
        QCOMPARE(app.frm->moLog->toPlainText(),
                 QStringLiteral("### Querying Web Databases For Territory:  # 101 - Loc 101\n\n"
                                "Starting the search on Addresses.com (Reverse Address)\n"
                                "    FOUND 0 result(s) from query:  MAIN ST, ,   \nTOTAL Contacts Found: 0\n"
                                "Finished searching on Addresses.com (Reverse Address)\n\n  Processing Duplicates\n"
                                "    Removed 0 Exact Duplicates\n    Consolidated 0 Phone Duplicates\n  Finished Processing Duplicates"));
        QCOMPARE(app.frm->PageControl->currentWidget(), app.frm->tabSearchLog);
        // The territory's streets now come from the search term, so OLD ST gives way to MAIN ST,
        // and the query date is set.
        QCOMPARE(app.dm->fldStreetName->AsString(), QByteArray("MAIN ST"));
        QVERIFY(!app.dm->fldTerritoryQueryDate->IsNull());
        // After the run the data module holds no status dialog, no modal widget is left, and no
        // message was shown.
        QVERIFY(app.dm->QueryStatus == nullptr);
        QVERIFY(app.frm->dbgTerritory->isEnabled());
        QVERIFY(QApplication::activeModalWidget() == nullptr);
        QVERIFY(TMessageBox::Shown().isEmpty());
    }

    // A territory that would ask nothing is not queried: no dialog, the
    // reason in a message, the territory and the log as they were.
    void ctrlQ_withNothingToAsk_saysWhy_data()
    {
        QTest::addColumn<bool>("terms");
        QTest::addColumn<QString>("message");
        // With terms false the search term is deleted; with terms true it is kept, but every
        // engine is switched off.
        QTest::newRow("no search terms") << false << "Vorrel: Territory 101 has no search terms";
        QTest::newRow("every web site off")
            << true << "Vorrel: Territory 101 was not queried: every web site is switched off (File > Settings)";
    }
    void ctrlQ_withNothingToAsk_saysWhy()
    {
        QFETCH(bool, terms);
        QFETCH(QString, message);
        // Every service host points at port 1, so nothing could answer even if a request were
        // sent.
        QByteArray ini = "[Services]\r\nAddressesHost=127.0.0.1:1\r\nSearchBugHost=127.0.0.1:1\r\nWhitePagesHost=127.0.0.1:1\r\n";
        if (terms)
            ini += "[SearchEngines]\r\nwhitepages.com (USPS version)=FALSE\r\n127.0.0.1:1 (Reverse Address)=FALSE\r\n"
                   "Addresses.com (Reverse Address)=FALSE\r\n";
        TApp app(true, ini);
        QVERIFY(QTest::qWaitForWindowActive(app.frm.get()));
        addQueriedTerritory(app);
        if (!terms) {
            // Deleting the only search term is itself a change, so Modified is cleared again.
            app.dm->kbmSearchData->Delete();
            app.dm->Modified = false;
        }
        app.frm->moLog->setPlainText("old lines");
        bool dialogShown = false;
        QTimer poll;
        // Polls every 1 ms and records whether a query status dialog ever became the modal widget.
        connect(&poll, &QTimer::timeout, [&] { dialogShown = dialogShown || qobject_cast<TfrmQueryStatus *>(QApplication::activeModalWidget()); });
        poll.start(1);
        app.frm->actQuerySelected->trigger();
        QVERIFY(!dialogShown);
        QCOMPARE(TMessageBox::Shown(), QStringList{message});
        // The log, the street, the query date, Modified and the grid's state must all be as they
        // were.
        QCOMPARE(app.frm->moLog->toPlainText(), QStringLiteral("old lines"));
        QCOMPARE(app.dm->fldStreetName->AsString(), QByteArray("OLD ST"));
        QVERIFY(app.dm->fldTerritoryQueryDate->IsNull());
        QVERIFY(!app.dm->Modified);
        QVERIFY(app.frm->dbgTerritory->isEnabled());
    }

    // Escape and the close box do nothing before the run has started: the
    // query never runs without its dialog. Once it has run, the dialog
    // closes itself.
    void queryDialog_ignoresEscapeAndCloseBeforeTheStart()
    {
        TTestHTTPServer server;
        // A listing page with one name and address, so a completed run has something to file.
        server.AnswerAll("<div class=\"wp_detail_name\"><a>NEW ONE</a></div><div class=\"listing_detail\">1 MAIN ST<br>X, NV 1<</div>");
        TApp app(true, "[SearchEngines]\r\nwhitepages.com (USPS version)=FALSE\r\nwww.searchbug.com (Reverse Address)=FALSE\r\n"
                       "[Services]\r\nAddressesHost=" + server.Host() + "\r\n");
        QVERIFY(QTest::qWaitForWindowActive(app.frm.get()));
        addQueriedTerritory(app);
        // Built and shown by hand rather than through the action, so keys and close reach it
        // before its run begins.
        TfrmQueryStatus dialog(*app.dm, app.frm.get());
        app.dm->QueryStatus = &dialog;
        dialog.show(); // the run starts from the event loop
        // Escape and close are sent before the event loop runs, so the run has not started: the
        // dialog stays up and the server has seen no request.
        QTest::keyClick(&dialog, Qt::Key_Escape);
        dialog.close();
        QVERIFY(dialog.isVisible());
        QVERIFY(server.Requests.isEmpty());
        QTRY_VERIFY(!dialog.isVisible()); // the run ended and closed it
        // Cleared by the test that set it, so the data module does not keep a pointer to this
        // local dialog.
        app.dm->QueryStatus = nullptr;
        // The finished run accepts the dialog, after requests were made and the found street was
        // filed with a query date.
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QVERIFY(!server.Requests.isEmpty());
        QCOMPARE(app.dm->fldStreetName->AsString(), QByteArray("MAIN ST"));
        QVERIFY(!app.dm->fldTerritoryQueryDate->IsNull());
    }

    // A new search term opens the address dialog (the setting is on by
    // default); OK files the typed term, Cancel leaves the new row as it was.
    void newSearchTerm_opensTheAddressDialog_data()
    {
        QTest::addColumn<bool>("ok");
        QTest::newRow("OK") << true;
        QTest::newRow("Cancel") << false;
    }
    void newSearchTerm_opensTheAddressDialog()
    {
        QFETCH(bool, ok);
        // Start is deferred so that AddressDialogs can be set first.
        TApp app(false);
        app.AddressDialogs = true;
        app.Start();
        QVERIFY(QTest::qWaitForWindowActive(app.frm.get()));
        app.frm->PageControl->setCurrentWidget(app.frm->tabSearch);
        // Answers the dialog once it is up (it runs a loop of its own).
        TfrmAddress *dialog = nullptr;
        bool wasInserting = false;
        QTimer answer;
        // Polls every 20 ms until the address dialog is modal, then stops itself, records that the
        // search row was in insert state, fills the fields and answers OK or Cancel.
        connect(&answer, &QTimer::timeout, &answer, [&] {
            dialog = qobject_cast<TfrmAddress *>(QApplication::activeModalWidget());
            if (!dialog)
                return;
            answer.stop();
            wasInserting = app.dm->kbmSearchData->State() == TDataSetState::dsInsert;
            dialog->edtNumber->setText("9501");
            dialog->cbDirection->setCurrentText("W");
            dialog->edtStreet->setText("SAHARA");
            dialog->cbSuffix->setCurrentIndex(1);
            ok ? dialog->accept() : dialog->reject();
        });
        answer.start(20);
        QTest::keyClick(app.frm->dbgSearchData, Qt::Key_Insert);
        // QTRY waits for the timer to stop, which happens only once the dialog was found and
        // answered.
        QTRY_VERIFY(!answer.isActive());
        QVERIFY(wasInserting);
        if (ok) {
            QCOMPARE(app.dm->kbmSearchData->State(), TDataSetState::dsBrowse);
            // Direction W, street SAHARA and suffix item 1 are filed as W SAHARA AVE, with 9501 as
            // the house number.
            QCOMPARE(app.dm->fldSearchDataStreetName->AsString(), QByteArray("W SAHARA AVE"));
            QCOMPARE(app.dm->fldSearchDataHouseNo->AsString(), QByteArray("9501"));
        } else {
            // Cancel leaves the row pending and its street empty.
            QCOMPARE(app.dm->kbmSearchData->State(), TDataSetState::dsInsert);
            QVERIFY(app.dm->fldSearchDataStreetName->IsNull());
        }
    }

    // The search-term menu: eight entries, on a right click, the menu key or
    // Shift+F10; an entry first posts what is being typed.
    void searchTermMenu_entriesAndKeys()
    {
        TApp app;
        QVERIFY(QTest::qWaitForWindowActive(app.frm.get()));
        QCOMPARE(app.frm->mnuPopSearch->actions().size(), 8);
        // The eighth entry carries 7 as its data, its position in the menu.
        QCOMPARE(app.frm->mnuPopSearch->actions().at(7)->data().toInt(), 7);
        app.frm->PageControl->setCurrentWidget(app.frm->tabSearch);
        app.dm->kbmTerritory->Append();
        app.dm->kbmTerritory->Post();
        TDBGrid *grid = app.frm->dbgSearchData;
        grid->setFocus();
        int requested = 0;
        connect(grid, &QWidget::customContextMenuRequested, grid, [&] { ++requested; });
        app.frm->mnuPopSearch->setEnabled(false); // counted, not shown
        // Shift+F10 and the menu key each emit customContextMenuRequested; the counter proves that
        // both do.
        QTest::keyClick(grid, Qt::Key_F10, Qt::ShiftModifier);
        QTest::keyClick(grid, Qt::Key_Menu);
        QCOMPARE(requested, 2);

        QTest::keyClick(grid, Qt::Key_Insert);
        grid->setCurrentIndex(grid->model()->index(0, columnOf(grid, app.dm->fldSearchDataStreetName)));
        // The first key typed on the cell opens its editor, which then has the focus and takes the
        // rest of the text.
        QTest::keyClicks(grid, "E");
        QLineEdit *edit = qobject_cast<QLineEdit *>(QApplication::focusWidget());
        QVERIFY(edit);
        QTest::keyClicks(edit, "lm St");
        app.frm->mnuPopSearch->actions().at(1)->trigger(); // the map look-up (offscreen the browser is not started)
        // Triggering an entry posts the typed term first: the row is back in browse state and
        // stored in upper case.
        QCOMPARE(app.dm->kbmSearchData->State(), TDataSetState::dsBrowse);
        QCOMPARE(app.dm->fldSearchDataStreetName->AsString(), QByteArray("ELM ST"));
    }

    // The actions on the current territory are off while there is none, and
    // on as soon as one is being typed.
    void territoryActions_followTheTerritoryTable()
    {
        TApp app(false);
        QCOMPARE(app.frm->actQuerySelected->shortcut(), QKeySequence("Ctrl+Q"));
        QCOMPARE(app.frm->actOpenReport->shortcut(), QKeySequence("Ctrl+R"));
        QCOMPARE(app.frm->actSave->shortcut(), QKeySequence("Ctrl+S"));
        QCOMPARE(app.frm->actAddToDoNotCall->text(), QStringLiteral("&Add to \"Do Not Call\" List"));
        // The six actions that work on the current territory.
        const QList<QAction *> onTerritory = {app.frm->actQuerySelected, app.frm->actOpenReport, app.frm->actPhoneCallingList,
                                              app.frm->actProcessDuplicates, app.frm->actAddToDoNotCall, app.frm->actAddressEdit};
        auto enabled = [&] {
            QList<bool> on;
            for (QAction *a : onTerritory)
                on << a->isEnabled();
            return on;
        };
        const QList<bool> allOff(onTerritory.size(), false), allOn(onTerritory.size(), true);
        // With an empty table all six are off, while Create All and Save stay on.
        QCOMPARE(enabled(), allOff);
        QVERIFY(app.frm->actCreateAll->isEnabled() && app.frm->actSave->isEnabled());
        // An appended but unposted row already turns them on, and Cancel turns them off again.
        app.dm->kbmTerritory->Append();
        QCOMPARE(enabled(), allOn);
        app.dm->kbmTerritory->Cancel();
        QCOMPARE(enabled(), allOff);
        // A posted territory turns them on, and deleting the only one turns them off.
        addTerritories(*app.dm, {"101"});
        QCOMPARE(enabled(), allOn);
        app.dm->kbmTerritory->Delete();
        QCOMPARE(enabled(), allOff);
    }

    // With no territory nothing is queried, merged or reported: a blank new
    // row, dropped when pending edits are posted, does not turn into one.
    void noTerritory_queryReportAndDuplicatesDoNothing()
    {
        TApp app;
        QVERIFY(QTest::qWaitForWindowActive(app.frm.get()));
        app.dm->kbmTerritory->Append(); // the actions are on while it is typed
        QVERIFY(app.frm->actQuerySelected->isEnabled());
        // The query action drops the blank row instead of querying it, so the table is empty and
        // in browse state.
        app.frm->actQuerySelected->trigger();
        QVERIFY(app.dm->kbmTerritory->IsEmpty());
        QCOMPARE(app.dm->kbmTerritory->State(), TDataSetState::dsBrowse);
        // Each action drops the blank row, so a new one is appended before each action to test all
        // of them.
        app.dm->kbmTerritory->Append();
        app.frm->actOpenReport->trigger();
        app.dm->kbmTerritory->Append();
        app.frm->actPhoneCallingList->trigger();
        app.dm->kbmTerritory->Append();
        app.frm->actProcessDuplicates->trigger();
        // Ctrl+Q is also sent with an empty table; no log, report, message or modification results
        // from any of these steps.
        QTest::keyClick(app.frm->dbgTerritory, Qt::Key_Q, Qt::ControlModifier);
        QVERIFY(app.dm->kbmTerritory->IsEmpty());
        QVERIFY(!app.dm->Modified);
        QCOMPARE(app.frm->moLog->toPlainText(), QString());
        QVERIFY(QDir(app.path("Reports")).entryList(QDir::Files).isEmpty());
        QVERIFY(TMessageBox::Shown().isEmpty());
    }

    // Abort, the close box and Escape end the whole query while requests
    // wait: the dialog closes, and the territory stays as it was.
    void closingTheQueryDialog_stopsTheWholeQuery_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("Abort") << "Abort";
        QTest::newRow("close box") << "close box";
        QTest::newRow("Escape") << "Escape";
    }
    void closingTheQueryDialog_stopsTheWholeQuery()
    {
        QFETCH(QString, how);
        TTestHTTPServer server;
        // The reverse-address route never answers, so its request keeps waiting while the dialog
        // is up.
        server.Routes["/tools/reverse-address-search.aspx"].NoAnswer = true;
        server.AnswerAll("<div class=\"wp_detail_name\"><a>NEW ONE</a></div><div class=\"listing_detail\">1 MAIN ST<br>X, NV 1<</div>");
        const QByteArray host = server.Host();
        TApp app(true, "[SearchEngines]\r\nwhitepages.com (USPS version)=FALSE\r\n[Services]\r\nSearchBugHost=" + host
                           + "\r\nAddressesHost=" + host + "\r\n");
        QVERIFY(QTest::qWaitForWindowActive(app.frm.get()));
        addQueriedTerritory(app);
        QPointer<QDialog> dialog;
        QTimer poll; // acts once the dialog is up and SearchBug's request waits
        connect(&poll, &QTimer::timeout, [&] {
            dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget());
            // Does nothing until a dialog is modal, requests have arrived and Pending is not above
            // zero, and then only once the stalled route's request is among them.
            if (!dialog || !server.Requests.size() || server.Pending > 0)
                return;
            bool waiting = false;
            for (const TTestRequest &r : server.Requests)
                waiting = waiting || r.Target == "/tools/reverse-address-search.aspx";
            if (!waiting)
                return;
            poll.stop();
            // Ends the query in the way the row names: Escape, the close box or the Abort button.
            if (how == u"Escape")
                QTest::keyClick(dialog, Qt::Key_Escape);
            else if (how == u"close box")
                dialog->close();
            else
                QTest::mouseClick(dialog->findChild<QPushButton *>("btnAbort"), Qt::LeftButton);
        });
        poll.start(20);
        app.frm->actQuerySelected->trigger();
        QVERIFY(!poll.isActive());
        // QPointer becomes null once the dialog is deleted.
        QVERIFY(!dialog); // closed and freed
        // The territory keeps its one old street and no query date, Modified stays clear, and the
        // log ends with the abort note.
        QCOMPARE(app.dm->kbmStreet->RecordCount(), 1);
        QCOMPARE(app.dm->fldStreetName->AsString(), QByteArray("OLD ST"));
        QVERIFY(app.dm->fldTerritoryQueryDate->IsNull());
        QVERIFY(!app.dm->Modified);
        QVERIFY(app.frm->moLog->toPlainText().endsWith("Query aborted: the territory's contact data was left as it was."));
        QVERIFY(app.frm->dbgTerritory->isEnabled());
    }

    // Failed requests: the window asks before the territory's data is
    // replaced; No leaves it as it was, Yes files what was found. When no
    // request went through it asks nothing and says so.
    void failedRequests_askBeforeReplacing()
    {
        // RefusedHost gives a host on which the connection attempt fails.
        const QByteArray refused = RefusedHost();
        TTestHTTPServer server;
        server.AnswerAll("<div class=\"wp_detail_name\"><a>NEW ONE</a></div><div class=\"listing_detail\">1 MAIN ST<br>X, NV 1<</div>");
        // The second engine uses the refused host and the third uses the local server, which finds
        // one name.
        TApp app(true, "[SearchEngines]\r\nwhitepages.com (USPS version)=FALSE\r\n"
                       "[Services]\r\nSearchBugHost=" + refused + "\r\nAddressesHost=" + server.Host() + "\r\n");
        QVERIFY(QTest::qWaitForWindowActive(app.frm.get()));
        addQueriedTerritory(app);
        // No to replacing: the warning counts one search not made and one resident found, and the
        // territory stays as it was.
        TMessageBox::QueueAnswer(QMessageBox::No);
        app.frm->actQuerySelected->trigger();
        QCOMPARE(TMessageBox::Shown(),
                 QStringList{"Vorrel Warning: A service could not be reached: " + refused + " (Reverse Address) (no connection, "
                             "1 search not made). Replace this territory's residents with the 1 found anyway? No keeps the "
                             "residents you have."});
        QCOMPARE(app.dm->fldStreetName->AsString(), QByteArray("OLD ST"));
        QVERIFY(app.dm->fldTerritoryQueryDate->IsNull());
        QVERIFY(!app.dm->Modified);
        QVERIFY(app.frm->moLog->toPlainText().contains("    FAILED: connection refused\n"));
        QVERIFY(app.frm->moLog->toPlainText().endsWith("Requests failed: the territory's contact data was left as it was."));

        TMessageBox::Reset();
        // The same query answered Yes: the found resident replaces the data, the street becomes
        // MAIN ST, the query date is set and the data is marked modified.
        TMessageBox::QueueAnswer(QMessageBox::Yes);
        app.frm->actQuerySelected->trigger();
        QCOMPARE(TMessageBox::Shown().size(), 1);
        QCOMPARE(app.dm->kbmStreet->RecordCount(), 1);
        QCOMPARE(app.dm->fldStreetName->AsString(), QByteArray("MAIN ST"));
        QVERIFY(!app.dm->fldTerritoryQueryDate->IsNull());
        QVERIFY(app.dm->Modified);

        // every service refused: no question, nothing changed, the reason shown
        app.dm->Settings().WriteString(QStringLiteral("Services\\AddressesHost"), QString::fromLatin1(refused));
        app.dm->kbmTerritory->Edit();
        app.dm->fldTerritoryQueryDate->Clear();
        app.dm->kbmTerritory->Post();
        app.dm->Modified = false;
        TMessageBox::Reset();
        app.frm->actQuerySelected->trigger();
        // With both requests failed there is no question, only a warning that lists each failure.
        QCOMPARE(TMessageBox::Shown(),
                 QStringList{"Vorrel Warning: No web service was reached for territory 101 - Loc 101: 2 requests failed (" + refused
                             + " (Reverse Address): connection refused; Addresses.com (Reverse Address): connection refused). Its "
                               "contact data and query time were left as they were."});
        QCOMPARE(app.dm->fldStreetName->AsString(), QByteArray("MAIN ST"));
        QVERIFY(app.dm->fldTerritoryQueryDate->IsNull());
        QVERIFY(!app.dm->Modified);
        QVERIFY(app.frm->moLog->toPlainText().endsWith("No web service was reached: the territory's contact data was left as it was."));
    }

    // At the designed size every control stands where the design puts it;
    // wider, the territory grid grows up to 450 and the pages fill the rest.
    void formResize_keepsTheDesignAndThePagesBesideTheGrid()
    {
        TApp app;
        const QWidget *client = app.frm->centralWidget();
        QCOMPARE(client->size(), QSize(793, 554));
        // The territory grid sits at the left, below the 64-pixel band of labels and buttons, and
        // runs to the bottom.
        QCOMPARE(app.frm->dbgTerritory->geometry(), QRect(0, 64, 269, 554 - 64));
        QCOMPARE(app.frm->PageControl->geometry(), QRect(269, 36, 524, 518));
        QCOMPARE(app.frm->lblTerritoryName->x(), 153);
        QCOMPARE(app.frm->lblSelected->geometry().left(), 2);
        QCOMPARE(app.frm->btnOpenReport->geometry().right(), 793 - 3);
        QCOMPARE(app.frm->btnOpenReport->width(), 161);
        QCOMPARE(app.frm->btnQuerySelected->width(), 117);
        // Grid width is 269 plus the widening: 800 gives 276 and 900 gives 376, while 1400 would
        // give 876 but is capped at 450. The pages start at the grid's right edge and reach the
        // client's.
        for (int width : {800, 900, 1400}) {
            app.frm->resize(width, 600);
            // Waits until the layout has caught up with the resize.
            QTRY_COMPARE(client->width(), app.frm->width());
            QCOMPARE(app.frm->dbgTerritory->width(), std::min(269 + width - 793, 450));
            QCOMPARE(app.frm->PageControl->x(), app.frm->dbgTerritory->width());
            QCOMPARE(app.frm->PageControl->x() + app.frm->PageControl->width(), client->width());
        }
    }

    // Every grid draws its titles in the window's grid font, and every title fits its column.
    void gridTitles_shareOneFontAndFitTheirColumns()
    {
        TApp app;
        for (TDBGrid *grid : {app.frm->dbgTerritory, app.frm->dbgSearchData, app.frm->dbgStreet, app.frm->dbgResident,
                              app.frm->dbgDoNotCall, app.frm->dbgNameFilter}) {
            const QFont font = grid->horizontalHeader()->font();
            QCOMPARE(font.family(), QStringLiteral("Arial"));
            QCOMPARE(font.pixelSize(), 11);
            const QFontMetrics metrics(font);
            for (int c = 0; c < grid->model()->columnCount(); ++c) {
                const QString title = grid->model()->headerData(c, Qt::Horizontal).toString();
                // Each column must be wider than its title's text width plus 6 pixels; on failure
                // the grid and the title are named.
                QVERIFY2(grid->columnWidth(c) > metrics.horizontalAdvance(title) + 6, qPrintable(grid->objectName() + ": " + title));
            }
        }
        // Clicking column 1 shows the sort indicator on that column.
        app.frm->dbgTerritory->horizontalHeader()->sectionClicked(1); // Locality
        QCOMPARE(app.frm->dbgTerritory->horizontalHeader()->sortIndicatorSection(), 1);
        QVERIFY(app.frm->dbgTerritory->horizontalHeader()->isSortIndicatorShown());
    }

    // What a date cell shows can be typed back unchanged, in any locale; a
    // typed two-digit year lands in the 50 years around this one.
    void dateCells_typeBackUnchanged_data()
    {
        QTest::addColumn<QString>("locale");
        // C is the neutral locale; the others differ in date order, separators and digits.
        for (const char *name : {"en_US", "de_DE", "fi_FI", "da_DK", "ko_KR", "ar_EG", "el_GR", "fr_CA", "C"})
            QTest::newRow(name) << QString::fromLatin1(name);
    }
    void dateCells_typeBackUnchanged()
    {
        QFETCH(QString, locale);
        QLocale::setDefault(QLocale(locale));
        TApp app(false);
        TDataSource *ds = app.frm->dsTerritory;
        const QDateTime queried(QDate(2010, 3, 5), QTime(19, 41, 2));
        app.dm->kbmTerritory->Append();
        app.dm->fldTerritoryNumber->SetAsString("1");
        app.dm->fldTerritoryQueryDate->SetAsDateTime(queried);
        app.dm->kbmTerritory->Post();
        // The cell is found by mapping the field's index to a grid column.
        const QModelIndex cell = ds->index(0, ds->ColumnOfField(app.dm->fldTerritoryQueryDate->Index()));
        const QString shown = cell.data().toString();
        QCOMPARE(shown, FormatDateTimeText(queried));
        // The shown text with a trailing space must parse back to the same date and time, so the
        // space is ignored.
        QVERIFY(ds->setData(cell, shown + QLatin1Char(' '), Qt::EditRole));
        app.dm->kbmTerritory->Post();
        QCOMPARE(app.dm->fldTerritoryQueryDate->AsDateTime(), queried);

        const int year = QDate::currentDate().year() - 60; // two digits of 60 years ago: 40 years ahead
        // The locale's short date format with the year cut to two digits, written in the current
        // locale.
        const QString typed = QLocale().toString(QDate(year, 3, 5), QString(ShortDateFormat()).replace("yyyy", "yy"));
        QVERIFY(ds->setData(cell, typed, Qt::EditRole));
        app.dm->kbmTerritory->Post();
        // The year is read a century later: the two digits of the current year minus 60 land at
        // the current year plus 40, at midnight because no time was typed.
        QCOMPARE(app.dm->fldTerritoryQueryDate->AsDateTime(), QDateTime(QDate(year + 100, 3, 5), QTime(0, 0)));

        // A new do-not-call row gets today's date, and a short date typed in the locale's own form
        // is read back as the same day.
        app.dm->kbmDoNotCall->Append();
        app.dm->kbmDoNotCall->Post();
        TDataSource *dnc = app.frm->dsDoNotCall;
        const QModelIndex dateCell = dnc->index(0, dnc->ColumnOfField(app.dm->fldDoNotCallDate->Index()));
        QCOMPARE(dateCell.data().toString(), FormatShortDate(QDate::currentDate()));
        QVERIFY(dnc->setData(dateCell, FormatShortDate(QDate(1999, 12, 31)), Qt::EditRole));
        app.dm->kbmDoNotCall->Post();
        QCOMPARE(app.dm->fldDoNotCallDate->AsDate(), QDate(1999, 12, 31));
    }

    void dataSource_passesModelTester()
    {
        TApp app(false);
        // The tester checks the model's signals and counts on every change made below, and reports
        // failures through Qt Test.
        QAbstractItemModelTester tester(app.frm->dsTerritory, QAbstractItemModelTester::FailureReportingMode::QtTest);
        for (const char *n : {"3", "1", "2"}) {
            app.dm->kbmTerritory->Append();
            app.dm->fldTerritoryNumber->SetAsString(n);
            app.dm->kbmTerritory->Post();
        }
        // Insert adds a pending fourth row; Cancel removes it and Delete removes the current row,
        // which leaves two.
        app.dm->kbmTerritory->Insert();
        QCOMPARE(app.frm->dsTerritory->rowCount(), 4);
        app.dm->kbmTerritory->Cancel();
        app.dm->kbmTerritory->Delete();
        QCOMPARE(app.frm->dsTerritory->rowCount(), 2);
    }
};

VORREL_TEST_CLASS(MainFormTest)
#include "tst_MainForm.moc"
