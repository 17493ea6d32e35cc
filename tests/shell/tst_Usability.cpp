// What a new user meets first: menus from the keyboard, a new row typed from
// its first column, a delete question that names what goes, a refusal told
// once, a report template that comes back, the save that was declined.
#include "../cli/CliTestHelpers.h"
#include "ShellTestHelpers.h"
#include "TestMain.h"
#include "database/uAssignments.h"
#include "database/uFolderLock.h"
#include "shell/uAboutForm.h"
#include "shell/uDBNavigator.h"
#include "shell/uFindForm.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTimer>

#include <numeric>

namespace {

// Residents per street; streets, terms and do-not-call entries of territory 104.
struct TContents
{
    // Number of search terms to add; each is named "Term 0", "Term 1" and so on.
    int Terms = 0;
    // One entry per street, holding that street's resident count; {10, 5} means two streets with
    // 15 residents in all.
    QList<int> Streets;
    int DoNotCall = 0;
    QList<int> Assignments; // days ago each went out; each came back the next day
};

} // namespace

// Registers TContents so it can serve as a QTest data column and be read back with QFETCH.
Q_DECLARE_METATYPE(TContents)

namespace {

// Posts the territory first, then appends its terms, streets, residents, do-not-call entries and
// assignments. No territory field is set on the child rows, so the counts checked later depend on
// them landing under the territory just posted. Each street's residents are appended right after
// that street is posted.
void addContents(TdmMain &dm, const char *number, const TContents &c, int phoneBase)
{
    dm.kbmTerritory->Append();
    dm.fldTerritoryNumber->SetAsString(number);
    dm.fldTerritoryLocality->SetAsString("Locality");
    dm.kbmTerritory->Post();
    for (int i = 0; i < c.Terms; ++i) {
        dm.kbmSearchData->Append();
        dm.fldSearchDataStreetName->SetAsString("Term " + QByteArray::number(i));
        dm.kbmSearchData->Post();
    }
    for (int s = 0; s < c.Streets.size(); ++s) {
        dm.kbmStreet->Append();
        dm.fldStreetName->SetAsString("Street " + QByteArray::number(s));
        dm.kbmStreet->Post();
        for (int r = 0; r < c.Streets[s]; ++r) {
            dm.kbmResident->Append();
            dm.fldResidentLastName->SetAsString("Name " + QByteArray::number(r));
            dm.kbmResident->Post();
        }
    }
    for (int i = 0; i < c.DoNotCall; ++i) {
        dm.kbmDoNotCall->Append();
        // phoneBase keeps two territories' numbers apart: base 0 with i = 7 gives 702-555-0007,
        // and base 100 gives 702-555-0100 for i = 0. rightJustified pads the number to four
        // digits.
        dm.fldDoNotCallPhone->SetAsString("702-555-" + QByteArray::number(phoneBase + i).rightJustified(4, '0'));
        dm.kbmDoNotCall->Post();
    }
    for (const int daysAgo : c.Assignments) {
        // Each assignment is checked out daysAgo days ago and checked in one day later: 30 goes
        // out 30 days ago and comes back 29 days ago.
        CheckOutTerritory(dm, "MARIA LOPEZ", QDate::currentDate().addDays(-daysAgo));
        CheckInTerritory(dm, QDate::currentDate().addDays(1 - daysAgo));
    }
}

// The deletion checks subtract the deleted territory's rows from this count, taken before and
// after the delete.
qsizetype totalRows(TMemTable *table)
{
    return table->TotalRowCount();
}

// Boxes are real modal windows, closed with Enter once they are up: the focus
// leaves the cell editor meanwhile, as it does for a user.
void useRealBoxes()
{
    // Replaces the scripted answers with a real modal QMessageBox, so focus leaves the cell editor
    // just as it does when a user sees a box. exec's result is returned as the button pressed.
    TMessageBox::Answerer() = [](const QString &caption, const QString &text) {
        QMessageBox box(QMessageBox::Critical, caption, text, QMessageBox::Ok);
        // The timer is tied to the box, so the Return press is dropped if the box is already gone;
        // 50 ms lets the box come up before the key arrives.
        QTimer::singleShot(50, &box, [&box] { QTest::keyClick(&box, Qt::Key_Return); });
        return QMessageBox::StandardButton(box.exec());
    };
}

// Compares captions with '&' removed, so "&File" matches "File". Returns null when no top-level
// menu has that caption.
QMenu *menuNamed(QMenuBar *bar, const QString &shown)
{
    for (QAction *a : bar->actions())
        if (QString(a->text()).remove(u'&') == shown)
            return a->menu();
    return nullptr;
}

} // namespace

class UsabilityTest : public QObject
{
    Q_OBJECT

private slots:
    void init() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }
    void cleanup() { TMessageBox::Reset(); }

    // Every menu and item has a mnemonic of its own within its menu, and the
    // shown captions stay as they were.
    void menus_haveAMnemonicEach()
    {
        TApp app;
        QMenuBar *bar = app.frm->menuBar();
        // The expected top-level menus and their item captions in order; separators are not listed
        // because the loop skips them.
        const QList<QPair<QString, QStringList>> expected = {
            {"File", {"Save", "Import Search Terms...", "Export Contact Data...", "Import Call Results...", "Settings...", "Exit"}},
            {"Edit", {"Find..."}},
            {"Actions",
             {"Query Contact Data", "Open Territory Report", "Create All Territories", "Phone Calling List", "Manually Process Duplicates",
              "Check Out...", "Check In", "Territory Overview", "Assignment Record", "Record Call"}},
            {"Help", {"Website...", "About"}},
        };
        // QKeySequence::mnemonic yields the Alt+letter marked by '&' in the caption, or an empty
        // sequence when there is none; this is turned into an empty string.
        auto mnemonicOf = [](const QAction *a) {
            const QKeySequence key = QKeySequence::mnemonic(a->text());
            return key.isEmpty() ? QString() : key.toString();
        };
        QStringList barKeys;
        QCOMPARE(bar->actions().size(), expected.size());
        for (int m = 0; m < expected.size(); ++m) {
            QAction *menuAction = bar->actions()[m];
            QCOMPARE(QString(menuAction->text()).remove(u'&'), expected[m].first);
            const QString key = mnemonicOf(menuAction);
            // A bar key must exist and be new among the bar's menus. Item keys are collected again
            // for each menu, so they only need to be unique within their own menu.
            QVERIFY2(!key.isEmpty() && !barKeys.contains(key), qPrintable(menuAction->text()));
            barKeys << key;
            QStringList shown, keys;
            for (QAction *item : menuAction->menu()->actions()) {
                if (item->isSeparator())
                    continue;
                shown << QString(item->text()).remove(u'&');
                const QString itemKey = mnemonicOf(item);
                QVERIFY2(!itemKey.isEmpty() && !keys.contains(itemKey), qPrintable(item->text()));
                keys << itemKey;
            }
            QCOMPARE(shown, expected[m].second);
        }
        // This action's caption is checked on its own, apart from the menu lists above.
        QCOMPARE(QString(app.frm->actAddToDoNotCall->text()).remove(u'&'), QStringLiteral("Add to \"Do Not Call\" List"));
    }

    // Alt and a letter, Alt alone then a letter, and F10 open the menus; a
    // letter in an open menu runs its item.
    void menus_openFromTheKeyboard_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<QString>("menu");
        QTest::newRow("Alt+F") << "Alt+F" << "File";
        QTest::newRow("Alt+A") << "Alt+A" << "Actions";
        QTest::newRow("Alt+H") << "Alt+H" << "Help";
        QTest::newRow("Alt, then E") << "Alt,E" << "Edit";
        QTest::newRow("F10") << "F10" << "File";
    }
    void menus_openFromTheKeyboard()
    {
        QFETCH(QString, how);
        QFETCH(QString, menu);
        TApp app;
        QVERIFY(QTest::qWaitForWindowActive(app.frm.get()));
        addTerritories(*app.dm, {"101"});
        app.frm->dbgTerritory->setFocus();
        QWidget *focus = QApplication::focusWidget();
        QVERIFY(focus);
        // F10 goes to the focused widget, just as a user presses it in the grid.
        if (how == "F10") {
            QTest::keyClick(focus, Qt::Key_F10);
        } else if (how.startsWith("Alt,")) {
            // A bare Alt press and release activates the menu bar. The wait below makes sure it
            // has an active action before the letter is sent to the bar.
            QTest::keyPress(focus, Qt::Key_Alt, Qt::AltModifier);
            QTest::keyRelease(focus, Qt::Key_Alt, Qt::NoModifier);
            QTRY_VERIFY(app.frm->menuBar()->activeAction());
            QTest::keyClick(app.frm->menuBar(), how.back().toLatin1());
        } else {
            // Alt plus the row's last character, for example 'F' from "Alt+F".
            QTest::keyClick(focus, how.back().toLatin1(), Qt::AltModifier);
        }
        QMenu *expected = menuNamed(app.frm->menuBar(), menu);
        QVERIFY(expected);
        // QTRY because the popup opens through the event loop.
        QTRY_COMPARE(QApplication::activePopupWidget(), expected);
        // Escape closes the popup, so the next test row starts with no menu open.
        QTest::keyClick(expected, Qt::Key_Escape);
        QTRY_VERIFY(!expected->isVisible());
    }

    void menuItem_runsFromItsLetter()
    {
        TApp app;
        QVERIFY(QTest::qWaitForWindowActive(app.frm.get()));
        app.frm->dbgTerritory->setFocus();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_E, Qt::AltModifier);
        QMenu *edit = menuNamed(app.frm->menuBar(), "Edit");
        QTRY_COMPARE(QApplication::activePopupWidget(), edit);
        // 'F' is the mnemonic of "Find..." in the Edit menu. The find form must then appear with
        // its search box focused.
        QTest::keyClick(edit, Qt::Key_F);
        QTRY_VERIFY(app.frm->frmFind && app.frm->frmFind->isVisible());
        QTRY_VERIFY(app.frm->frmFind->edtFind->hasFocus());
    }

    // The about box closes with its OK button.
    void aboutBox_hasAnOkButton()
    {
        TApp app;
        bool clicked = false;
        // A zero-delay timer fires inside the about box's modal event loop once trigger has opened
        // it. If no TfrmAbout is up, clicked stays false and the check after trigger fails.
        QTimer::singleShot(0, [&clicked] {
            if (auto *about = qobject_cast<TfrmAbout *>(QApplication::activeModalWidget())) {
                QVERIFY(about->btnOK->isVisible());
                QCOMPARE(about->btnOK->text(), QStringLiteral("OK"));
                QTest::mouseClick(about->btnOK, Qt::LeftButton);
                clicked = true;
            }
        });
        app.frm->actAbout->trigger();
        // trigger returns only after the modal box closes, so clicked is already settled here.
        QVERIFY(clicked);
        QVERIFY(!QApplication::activeModalWidget());
    }

    // A new row, from the navigator's "+" or the Insert key, starts in the
    // grid's first column whatever column was current; what is typed next
    // goes into it.
    void newRow_startsInTheFirstColumn_data()
    {
        QTest::addColumn<QString>("grid");
        QTest::addColumn<bool>("navigator");
        for (const char *grid : {"territory", "search term", "do not call", "name filter"}) {
            QTest::newRow(qPrintable(QString(grid) + ", +")) << grid << true;
            QTest::newRow(qPrintable(QString(grid) + ", Insert")) << grid << false;
        }
    }
    void newRow_startsInTheFirstColumn()
    {
        QFETCH(QString, grid);
        QFETCH(bool, navigator);
        TApp app;
        QVERIFY(QTest::qWaitForWindowActive(app.frm.get()));
        addTerritories(*app.dm, {"101", "102"});
        TfrmMain &frm = *app.frm;
        // The same grid name picks both the grid and its navigator.
        TDBGrid *g = grid == "territory" ? frm.dbgTerritory
            : grid == "search term"      ? frm.dbgSearchData
            : grid == "do not call"      ? frm.dbgDoNotCall
                                         : frm.dbgNameFilter;
        TDBNavigator *nav = grid == "territory" ? frm.navTerritory
            : grid == "search term"             ? frm.navSearchData
            : grid == "do not call"             ? frm.navDoNotCall
                                                : frm.navNameFilter;
        // The name filter tab is made visible before the test switches to it.
        if (g == frm.dbgNameFilter)
            frm.PageControl->setTabVisible(frm.PageControl->indexOf(frm.tabNameFilter), true);
        // The territory grid needs no tab switch; each other grid's page is its parent widget.
        if (g != frm.dbgTerritory)
            frm.PageControl->setCurrentWidget(g->parentWidget());
        g->setFocus();
        // The last column is made current first, so a new row landing in column 0 shows that the
        // insert moved the column. This only happens when the grid has rows.
        const int last = g->model()->columnCount() - 1;
        if (g->model()->rowCount() > 0)
            g->setCurrentIndex(g->model()->index(0, last));
        if (navigator)
            nav->Click(TDBNavigator::nbInsert);
        else
            QTest::keyClick(g, Qt::Key_Insert);
        // Polled, because the Insert key and the navigator click may reach the dataset through the
        // event loop.
        QTRY_COMPARE(g->DataSet().State(), TDataSetState::dsInsert);
        // The grid's current row must be the row the dataset is inserting.
        QCOMPARE(g->currentIndex().row(), g->DataSet().InsertRow());
        QCOMPARE(g->currentIndex().column(), 0);
        // Only the territory grid goes on to check what typing stores.
        if (g != frm.dbgTerritory)
            return;
        // the number goes into Number, the locality into Locality
        for (const char c : QByteArray("104"))
            QTest::keyClick(QApplication::focusWidget(), c);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QTest::keyClicks(QApplication::focusWidget(), "Empty Town");
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QTRY_COMPARE(app.dm->kbmTerritory->State(), TDataSetState::dsBrowse);
        QVERIFY(TMessageBox::Shown().isEmpty());
        QCOMPARE(app.dm->fldTerritoryNumber->AsString(), QByteArray("104"));
        QCOMPARE(app.dm->fldTerritoryLocality->AsString(), QByteArray("Empty Town"));
        // A new territory gets no query date from being entered.
        QVERIFY(app.dm->fldTerritoryQueryDate->IsNull());
    }

    // Deleting a territory names it and counts what goes with it, in words
    // that fit the numbers; Cancel deletes nothing, OK all of it and nothing
    // of another territory.
    void deleteTerritory_namesWhatGoesWithIt_data()
    {
        QTest::addColumn<TContents>("contents");
        QTest::addColumn<QString>("question");
        // 3 terms, two streets of 10 and 5 residents (15 in all), and 1 do-not-call entry. Counts
        // of zero are left out of the question, and singular or plural follows each number.
        QTest::newRow("some of each") << TContents{3, {10, 5}, 1, {}}
                                      << "Delete territory 104 (Locality) with its 3 search terms, 2 streets, "
                                         "15 residents and 1 do-not-call entry?";
        QTest::newRow("one of each") << TContents{1, {1}, 1, {}}
                                     << "Delete territory 104 (Locality) with its 1 search term, 1 street, "
                                        "1 resident and 1 do-not-call entry?";
        QTest::newRow("streets without residents") << TContents{0, {0, 0}, 2, {}}
                                                   << "Delete territory 104 (Locality) with its 2 streets and 2 do-not-call "
                                                      "entries?";
        QTest::newRow("search terms only") << TContents{2, {}, 0, {}} << "Delete territory 104 (Locality) with its 2 search terms?";
        QTest::newRow("assignments") << TContents{1, {}, 0, {30, 20}}
                                     << "Delete territory 104 (Locality) with its 1 search term and 2 assignments?";
        QTest::newRow("one assignment") << TContents{0, {}, 0, {5}} << "Delete territory 104 (Locality) with its 1 assignment?";
        QTest::newRow("nothing with it") << TContents{} << "Delete territory 104 (Locality)?";
    }
    void deleteTerritory_namesWhatGoesWithIt()
    {
        QFETCH(TContents, contents);
        QFETCH(QString, question);
        TApp app;
        TdmMain &dm = *app.dm;
        addContents(dm, "104", contents, 0);
        // Territory 200 has 1 term, one street of 2 residents, 1 entry and an assignment 40 days
        // ago. phoneBase 100 keeps its phone number apart from territory 104's.
        addContents(dm, "200", TContents{1, {2}, 1, {40}}, 100); // another territory's rows stay
        // Makes 104 the current territory, so both delete actions below act on it.
        QVERIFY(dm.kbmTerritory->Locate("Number", {QByteArray("104")}, false));
        const qsizetype terms = totalRows(dm.kbmSearchData), streets = totalRows(dm.kbmStreet),
                        residents = totalRows(dm.kbmResident), dnc = totalRows(dm.kbmDoNotCall),
                        assignments = totalRows(dm.kbmAssignment);

        // Cancel is queued for the first question, which comes from Ctrl+Delete in the grid.
        TMessageBox::QueueAnswer(QMessageBox::Cancel);
        QTest::keyClick(app.frm->dbgTerritory, Qt::Key_Delete, Qt::ControlModifier);
        QCOMPARE(TMessageBox::Shown(), QStringList{"Confirm: " + question});
        // Cancel leaves both territories and their rows as they were.
        QCOMPARE(dm.kbmTerritory->RecordCount(), 2);
        QCOMPARE(totalRows(dm.kbmResident), residents);

        TMessageBox::QueueAnswer(QMessageBox::Ok);
        // The second attempt goes through the navigator's Delete. Shown keeps every box, so its
        // question is entry 1.
        app.frm->navTerritory->Click(TDBNavigator::nbDelete);
        QCOMPARE(TMessageBox::Shown().value(1), "Confirm: " + question);
        QCOMPARE(dm.kbmTerritory->RecordCount(), 1);
        QCOMPARE(dm.fldTerritoryNumber->AsString(), QByteArray("200"));
        QCOMPARE(totalRows(dm.kbmSearchData), terms - contents.Terms);
        QCOMPARE(totalRows(dm.kbmStreet), streets - contents.Streets.size());
        // Residents removed equal the sum of the per-street counts, for example 10 + 5 = 15.
        QCOMPARE(totalRows(dm.kbmResident), residents - std::accumulate(contents.Streets.begin(), contents.Streets.end(), 0));
        QCOMPARE(totalRows(dm.kbmDoNotCall), dnc - contents.DoNotCall);
        QCOMPARE(totalRows(dm.kbmAssignment), assignments - contents.Assignments.size());
        // What is left is exactly territory 200's rows: 2 residents and 1 assignment.
        QCOMPARE(totalRows(dm.kbmResident), 2);
        QCOMPARE(totalRows(dm.kbmAssignment), 1);
    }

    // A letter the files cannot hold is told once per attempt, naming every
    // such letter of the text: a click on another row takes the focus from
    // the editor and then presses, and only one box comes of it.
    void refusedLetters_areToldOncePerClick_data()
    {
        QTest::addColumn<QString>("where");
        QTest::newRow("another row") << "row";
        QTest::newRow("Enter") << "enter";
    }
    void refusedLetters_areToldOncePerClick()
    {
        QFETCH(QString, where);
        TApp app;
        QVERIFY(QTest::qWaitForWindowActive(app.frm.get()));
        addTerritories(*app.dm, {"101", "102"});
        TDBGrid *grid = app.frm->dbgTerritory;
        QPointer<QLineEdit> edit = openEditor(grid, 0, columnOf(grid, app.dm->fldTerritoryNotes));
        QVERIFY(edit);
        const QString text = QStringLiteral("Caf\u00E9 \u0141\u00F3d\u017A \u0141 \u738B");
        QApplication::clipboard()->setText(text);
        // The text is put in with a paste, and the editor must hold it whole before any attempt to
        // store it.
        QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(edit->text(), text);
        // Real boxes are switched on only after the paste, so the box takes focus from the editor
        // the way it does for a user.
        useRealBoxes();
        const QString refusal = QStringLiteral("Vorrel: Invalid input value.  Use escape key to abandon changes\r\n"
                                               "'\u0141', '\u017A' and '\u738B' cannot be stored in the table files");
        // One attempt to leave the cell: Return in the editor, or a click on another row.
        auto attempt = [&] {
            if (where == "enter") {
                QTest::keyClick(edit, Qt::Key_Return);
            } else {
                // As a window system delivers a click on another row: the
                // focus moves from the editor to the grid, then the press arrives.
                grid->setFocus(Qt::MouseFocusReason);
                // The press lands at the centre of row 1's first cell, after focus has already
                // left the editor.
                QTest::mouseClick(grid->viewport(), Qt::LeftButton, Qt::NoModifier,
                                  grid->visualRect(grid->model()->index(1, 0)).center());
            }
        };
        attempt();
        // Once the box is closed by its timed Return, focus must come back to the still-open
        // editor.
        QTRY_VERIFY(edit && edit->hasFocus());
        QTest::qWait(100); // a second box would be up by now
        QCOMPARE(TMessageBox::Shown(), QStringList{refusal});
        // The refused edit keeps the grid editing with the text unchanged, and the click did not
        // move the current row.
        QVERIFY(grid->Editing());
        QCOMPARE(edit->text(), text);
        QCOMPARE(app.dm->kbmTerritory->CurrentRow(), 0);
        // another attempt is told again, once
        attempt();
        QTRY_VERIFY(edit && edit->hasFocus());
        QTest::qWait(100);
        // Shown accumulates, so the second attempt must add exactly one more refusal.
        QCOMPARE(TMessageBox::Shown(), QStringList({refusal, refusal}));
        // Escape abandons the edit, and Notes keeps its null value.
        QTest::keyClick(edit, Qt::Key_Escape);
        QTRY_VERIFY(!grid->Editing());
        QVERIFY(app.dm->fldTerritoryNotes->IsNull());
    }

    // Report_Template.html removed while the window runs: the window, holding
    // the folder's lock, writes it again from the built-in one for the
    // report; a window without the lock reports from the built-in template
    // and writes no template file.
    void missingTemplate_isWrittenAgainByTheLockHolder_data()
    {
        QTest::addColumn<bool>("all");
        QTest::addColumn<bool>("holdsLock");
        QTest::newRow("Ctrl+R, lock held") << false << true;
        QTest::newRow("Create All, lock held") << true << true;
        QTest::newRow("Ctrl+R, lock held elsewhere") << false << false;
    }
    void missingTemplate_isWrittenAgainByTheLockHolder()
    {
        QFETCH(bool, all);
        QFETCH(bool, holdsLock);
        TApp app;
        QVERIFY(QTest::qWaitForWindowActive(app.frm.get()));
        addTerritories(*app.dm, {"101"});
        const QString name = app.path("Report_Template.html");
        // At startup the template file holds the built-in template, and the test keeps it to
        // compare with later.
        const QByteArray builtIn = ReadFileText(name);
        QCOMPARE(builtIn, TdmMain::BuiltInReportTemplate());
        std::unique_ptr<TFolderLock> otherLock;
        std::unique_ptr<TdmMain> otherDM;
        std::unique_ptr<TfrmMain> other;
        TfrmMain *frm = app.frm.get();
        if (!holdsLock) { // a second window on the folder runs without the lock
            otherLock = std::make_unique<TFolderLock>(app.dir.path());
            otherDM = std::make_unique<TdmMain>(app.dir.path());
            // The app already holds the lock, so asking to take it when free leaves this window
            // without it, as the check below confirms.
            otherLock->Hold(TFolderLock::TWhenHeldElsewhere::TakeWhenFree);
            otherDM->DataModuleCreate();
            other = std::make_unique<TfrmMain>(*otherDM, *otherLock);
            other->CheckUpdatesAtShow = false;
            QVERIFY(!other->HoldsFolderLock());
            // The second data module has its own tables, so territory 101 is added there for its
            // report.
            addTerritories(*otherDM, {"101"});
            frm = other.get();
        }
        // The template is removed only after the second window is set up, so neither window saw it
        // missing at creation.
        QVERIFY(QFile::remove(name));
        TMessageBox::QueueAnswer(QMessageBox::Ok); // "Done", when it comes
        if (all)
            frm->actCreateAll->trigger();
        else
            frm->actOpenReport->trigger();
        // Only Create All ends with a "Done" box; the single report opened with Ctrl+R shows none.
        QCOMPARE(TMessageBox::Shown(), all ? QStringList{"Vorrel: Done Creating Territory Report(s)"} : QStringList());
        TMessageBox::Reset();
        // Only the window holding the lock writes the template again, and it writes the built-in
        // text.
        QCOMPARE(QFile::exists(name), holdsLock);
        if (holdsLock)
            QCOMPARE(ReadFileText(name), builtIn);
        // Either way the report is produced from a template, and no "{%" marker is left unfilled
        // in it.
        const QByteArray report = ReadFileText(app.path("Reports/Territory #101 - Loc 101.html"));
        QVERIFY(report.contains("101"));
        QVERIFY(!report.contains("{%"));
    }
};

VORREL_TEST_CLASS(UsabilityTest)
#include "tst_Usability.moc"
