/*
 * Drives the main window's data grids with real key presses, mouse clicks and modal boxes, then
 * checks the data set state, field values, editor focus and saved table file that result. Each
 * test builds a TApp, waits for its window to be active, fills tables through addTerritories or
 * direct Append and Post, and then acts on a TDBGrid through its cell editor. typeText and
 * currentEditor follow the focus the way a keyboard does, so the grid can open an editor on the
 * first key and take the rest of the keys in it. TMessageBox records the boxes shown, and tests
 * read that list; init fixes the default locale before each test and cleanup resets TMessageBox
 * after each one.
 */
#include "ShellTestHelpers.h"
#include "TestMain.h"
#include "common/uLocaleFormats.h"
#include "shell/uDBNavigator.h"

#include <QApplication>
#include <QFile>
#include <QHeaderView>
#include <QLocale>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>
#include <QToolButton>

namespace {

// Boxes are real modal windows, closed with Enter once they are up: the focus
// leaves the cell editor meanwhile, as it does for a user.
void useRealBoxes()
{
    // The answerer shows a real critical box and returns what exec returns. The timer is given the
    // box as its context, so it is dropped if the box goes away, and 50 ms after exec starts the
    // box's own event loop it presses Return on the box.
    TMessageBox::Answerer() = [](const QString &caption, const QString &text) {
        QMessageBox box(QMessageBox::Critical, caption, text, QMessageBox::Ok);
        QTimer::singleShot(50, &box, [&box] { QTest::keyClick(&box, Qt::Key_Return); });
        return QMessageBox::StandardButton(box.exec());
    };
}

// Reads the Number cell of a table row by row and field index rather than through the current
// record, so a loop over the row count can read every row.
QByteArray numberAt(TdmMain &dm, int row)
{
    return std::get<QByteArray>(dm.kbmTerritory->RowValue(row, dm.fldTerritoryNumber->Index()));
}

// Types as a keyboard does: each key goes to whatever has the focus, so the
// first one opens a cell editor and the rest go into it.
void typeText(const QString &text)
{
    // The focus widget is looked up again for each character, because the first key may move the
    // focus from the grid into a newly opened editor. toLatin1 gives a single key code, so text
    // typed this way should stay within Latin-1.
    for (const QChar c : text) {
        QWidget *target = QApplication::focusWidget();
        // On failure QVERIFY returns only from this helper; the failure is still recorded, but the
        // calling test goes on.
        QVERIFY(target);
        QTest::keyClick(target, c.toLatin1());
    }
}

QLineEdit *currentEditor(TDBGrid *grid)
{
    // The grid shows its editor as the index widget of the current cell. That widget may be a
    // QLineEdit itself or a container that holds one, which findChild finds; with no editor open
    // the result is null.
    QWidget *editor = grid->indexWidget(grid->currentIndex());
    auto *edit = qobject_cast<QLineEdit *>(editor);
    return edit || !editor ? edit : editor->findChild<QLineEdit *>();
}

} // namespace

class DBGridTest : public QObject
{
    Q_OBJECT

private slots:
    // US English is fixed so that parsed dates and shown numbers don't depend on the machine that
    // runs the tests.
    void init() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }
    void cleanup() { TMessageBox::Reset(); }

    // An incomplete masked value is refused by a real box; afterwards the user
    // is back in the cell with the text as typed, and Escape abandons it.
    void refusedMask_keepsEditorThroughTheBox_data()
    {
        // zip picks the search tab's zip field, and otherwise the do-not-call phone field. typed
        // is an incomplete value for that field's mask, and leaveKey is the key that tries to
        // leave the cell.
        QTest::addColumn<bool>("zip");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("leaveKey");
        // Each of the three leaving keys is paired with both fields, six rows in all, and each row
        // is named with the key's own text.
        for (const int key : {int(Qt::Key_Return), int(Qt::Key_Tab), int(Qt::Key_Down)}) {
            const QString name = QKeySequence(key).toString();
            QTest::newRow(qPrintable("zip 123, " + name)) << true << "123" << key;
            QTest::newRow(qPrintable("phone 217555, " + name)) << false << "217555" << key;
        }
    }
    void refusedMask_keepsEditorThroughTheBox()
    {
        QFETCH(bool, zip);
        QFETCH(QString, typed);
        QFETCH(int, leaveKey);
        TApp app;
        QVERIFY(QTest::qWaitForWindowActive(app.frm.get()));
        if (!zip)
            addTerritories(*app.dm, {"101"});
        app.frm->PageControl->setCurrentWidget(zip ? app.frm->tabSearch : app.frm->tabDoNotCall);
        TDBGrid *grid = zip ? app.frm->dbgSearchData : app.frm->dbgDoNotCall;
        TField *field = zip ? app.dm->fldSearchDataZip : app.dm->fldDoNotCallPhone;
        grid->setFocus();
        // QTRY_COMPARE processes events and polls until the state is dsInsert or the timeout
        // passes, since the insert may finish after keyClick returns.
        QTest::keyClick(grid, Qt::Key_Insert);
        QTRY_COMPARE(grid->DataSet().State(), TDataSetState::dsInsert);
        // The current cell is moved to the inserted row, in the column of the field under test, so
        // the first typed key opens the editor there.
        grid->setCurrentIndex(grid->model()->index(grid->DataSet().InsertRow(), columnOf(grid, field)));
        // Real boxes are set just before typing, so the refusal box takes the focus from the
        // editor as it would for a user.
        useRealBoxes();
        typeText(typed);
        // QPointer becomes null if the editor is destroyed while the box runs, so a replaced
        // editor fails the check instead of being dereferenced.
        QPointer<QLineEdit> edit = currentEditor(grid);
        QVERIFY(edit);
        QTest::keyClick(edit, Qt::Key(leaveKey));
        // value(0) gives an empty string when no box was shown, so a missing box fails the compare
        // rather than crashing.
        QCOMPARE(TMessageBox::Shown().value(0), QStringLiteral("Vorrel: Invalid input value.  Use escape key to abandon changes"));
        // The focus returns to the editor only after the box's event loop has ended, hence the
        // polling check.
        QTRY_VERIFY(edit && edit->hasFocus());
        QVERIFY(grid->Editing());
        // Everything but digits is removed, so mask literals drop out and the digits left must
        // equal the typed text, e.g. 217555.
        QCOMPARE(edit->text().remove(QRegularExpression("[^0-9]")), typed);
        QVERIFY(field->IsNull());

        QTest::keyClick(edit, Qt::Key_Escape);
        QTRY_VERIFY(!grid->Editing());
        QVERIFY(field->IsNull());
        // Escape leaves the cell editor but not the insert: the data set stays in dsInsert with
        // the field still null.
        QCOMPARE(grid->DataSet().State(), TDataSetState::dsInsert);
        // Exactly one box was shown, so Escape raised none of its own.
        QCOMPARE(TMessageBox::Shown().size(), 1);
    }

    // Insert and Ctrl+Delete reach the grid while a cell editor has the focus;
    // what the editor holds is written first.
    void insertAndDelete_fromAnOpenEditor_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<QString>("typedFirst");
        QTest::addColumn<QByteArrayList>("numbers");
        // Numbers are compared after a byte sort, so the new row "2" comes after "101" and "102"
        // because the comparison goes character by character.
        QTest::newRow("Insert, nothing typed") << int(Qt::Key_Insert) << QString() << QByteArrayList{"101", "102", "2"};
        // Typing 109 over 101 must be written before the insert starts, so 101 no longer appears.
        QTest::newRow("Insert after typing") << int(Qt::Key_Insert) << "109" << QByteArrayList{"102", "109", "2"};
        QTest::newRow("Ctrl+Delete") << int(Qt::Key_Delete) << QString() << QByteArrayList{"102"};
    }
    void insertAndDelete_fromAnOpenEditor()
    {
        QFETCH(int, key);
        QFETCH(QString, typedFirst);
        QFETCH(QByteArrayList, numbers);
        TApp app;
        QVERIFY(QTest::qWaitForWindowActive(app.frm.get()));
        addTerritories(*app.dm, {"101", "102"});
        TDBGrid *grid = app.frm->dbgTerritory;
        const int number = columnOf(grid, app.dm->fldTerritoryNumber);
        QLineEdit *edit = openEditor(grid, 0, number);
        QVERIFY(edit);
        edit->selectAll(); // a click on the current cell opens it so
        if (!typedFirst.isEmpty())
            QTest::keyClicks(edit, typedFirst);
        if (key == Qt::Key_Delete) {
            // One Ok is queued for the box the delete raises, before the key is sent.
            TMessageBox::QueueAnswer(QMessageBox::Ok);
            QTest::keyClick(edit, Qt::Key_Delete, Qt::ControlModifier);
            QTRY_COMPARE(app.dm->kbmTerritory->RecordCount(), 1);
        } else {
            QTest::keyClick(edit, Qt::Key_Insert);
            QTRY_COMPARE(app.dm->kbmTerritory->State(), TDataSetState::dsInsert);
            // The editor must close when the insert begins, so the next typed key opens a new
            // editor on the new row.
            QTRY_VERIFY(!grid->Editing());
            typeText("2");
            QLineEdit *next = currentEditor(grid);
            QVERIFY(next);
            // Tab moves to the next column, which the checks below show to be Locality, and "Zeta
            // Town" is typed there.
            QTest::keyClick(next, Qt::Key_Tab);
            typeText("Zeta Town");
            QTest::keyClick(currentEditor(grid), Qt::Key_Return);
            QTRY_COMPARE(app.dm->kbmTerritory->State(), TDataSetState::dsBrowse);
            // Locate moves the table to the row numbered 2, so the Locality field read next
            // belongs to that row.
            QVERIFY(app.dm->kbmTerritory->Locate("Number", {QByteArray("2")}, false));
            QCOMPARE(app.dm->fldTerritoryLocality->AsString(), QByteArray("Zeta Town"));
        }
        // Rows are read by index and then sorted, so the check does not depend on where the new
        // row was placed.
        QByteArrayList have;
        for (int r = 0; r < app.dm->kbmTerritory->RecordCount(); ++r)
            have << numberAt(*app.dm, r);
        std::sort(have.begin(), have.end());
        QCOMPARE(have, numbers);
        if (!typedFirst.isEmpty()) { // the typed number went to the row it was typed in
            QVERIFY(app.dm->kbmTerritory->Locate("Number", {typedFirst.toLatin1()}, false));
            // The row that now holds 109 keeps the locality "Loc 101", which shows the typed
            // number changed the row it was typed in and not the new one.
            QCOMPARE(app.dm->fldTerritoryLocality->AsString(), QByteArray("Loc 101"));
        }
    }

    // After a delete the grid and the table agree on the row that took the
    // deleted one's place: the next, or the new last row. The row is picked
    // with a click and the real box is answered, as a user does.
    void delete_leavesTheCursorOnTheRowThatTakesItsPlace_data()
    {
        QTest::addColumn<bool>("residents");
        QTest::addColumn<int>("row");
        // Three rows are tested on each grid, six cases in all.
        for (const bool residents : {false, true}) {
            const char *grid = residents ? "residents" : "territories";
            QTest::addRow("%s, first row", grid) << residents << 0;
            QTest::addRow("%s, middle row", grid) << residents << 1;
            QTest::addRow("%s, last row", grid) << residents << 2;
        }
    }
    void delete_leavesTheCursorOnTheRowThatTakesItsPlace()
    {
        QFETCH(bool, residents);
        QFETCH(int, row);
        TApp app;
        QVERIFY(QTest::qWaitForWindowActive(app.frm.get()));
        addTerritories(*app.dm, {"101", "102", "103"});
        TDBGrid *grid = app.frm->dbgTerritory;
        TField *field = app.dm->fldTerritoryNumber;
        // In the residents case one street and three residents are added, and the resident grid on
        // the Contacts tab becomes the grid under test.
        if (residents) {
            app.dm->kbmStreet->Append();
            app.dm->fldStreetName->SetAsString("Elm");
            app.dm->kbmStreet->Post();
            for (const char *name : {"Adams", "Baker", "Clark"}) {
                app.dm->kbmResident->Append();
                app.dm->fldResidentLastName->SetAsString(name);
                app.dm->kbmResident->Post();
            }
            app.frm->PageControl->setCurrentWidget(app.frm->tabContacts);
            grid = app.frm->dbgResident;
            field = app.dm->fldResidentLastName;
        }
        const int column = columnOf(grid, field);
        auto textAt = [&](int r) { return grid->model()->index(r, column).data().toString(); };
        // The expected text is read before the delete: deleting row 0 leaves the text of row 1,
        // row 1 leaves row 2, and row 2, the last, leaves row 1 as the new last row once one of
        // the three rows is gone.
        const QString expected = textAt(row < 2 ? row + 1 : 1);
        // The click goes to the centre of the cell, so the data set's current row follows it, as
        // the next check confirms.
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(grid->model()->index(row, column)).center());
        QCOMPARE(grid->DataSet().CurrentRow(), row);
        // This box offers Ok and Cancel, and its Ok button is clicked with the mouse 50 ms after
        // the box opens.
        TMessageBox::Answerer() = [](const QString &caption, const QString &text) {
            QMessageBox box(QMessageBox::Question, caption, text, QMessageBox::Ok | QMessageBox::Cancel);
            QTimer::singleShot(50, &box, [&box] { QTest::mouseClick(box.button(QMessageBox::Ok), Qt::LeftButton); });
            return QMessageBox::StandardButton(box.exec());
        };
        QTest::keyClick(grid, Qt::Key_Delete, Qt::ControlModifier);
        QTRY_COMPARE(grid->DataSet().RecordCount(), 2);
        // A short wait lets any queued repositioning run before the field and the grid's current
        // row are checked.
        QTest::qWait(50);
        QCOMPARE(QString::fromUtf8(field->AsString()), expected);
        // The grid's current index and the data set's current row must name the same row.
        QCOMPARE(grid->currentIndex().row(), grid->DataSet().CurrentRow());
    }

    // After a post the cursor goes where the key or the click sent it, and the
    // next keystrokes edit that row, as the saved file shows.
    void cursorAfterPost_goesWhereTheKeySendsIt_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<QString>("firstField");  // edited in row 1 (territory 102)
        QTest::addColumn<QString>("firstText");
        QTest::addColumn<QByteArray>("secondRowNumber"); // the territory the second typing lands in...
        QTest::addColumn<QString>("secondField");        // ...and its field
        // With the edit on row 1 (territory 102), Down lands on 103, Up on 101, and Enter stays on
        // 102.
        QTest::newRow("Down") << "Down" << "Locality" << "First" << QByteArray("103") << "Locality";
        QTest::newRow("Up") << "Up" << "Locality" << "First" << QByteArray("101") << "Locality";
        QTest::newRow("Enter") << "Enter" << "Locality" << "First" << QByteArray("102") << "Locality";
        // Tab from Notes, the last column, wraps to the Number column of the next row, 103.
        QTest::newRow("Tab from the last column") << "Tab" << "Notes" << "First" << QByteArray("103") << "Number";
        QTest::newRow("click on row 0") << "Click" << "Locality" << "First" << QByteArray("101") << "Locality";
        // 102 becomes 300 and moves to the end; Down meant the row below, 103
        QTest::newRow("Down, the post moves the row") << "Down" << "Number" << "300" << QByteArray("103") << "Number";
    }
    void cursorAfterPost_goesWhereTheKeySendsIt()
    {
        QFETCH(QString, how);
        QFETCH(QString, firstField);
        QFETCH(QString, firstText);
        QFETCH(QByteArray, secondRowNumber);
        QFETCH(QString, secondField);
        TApp app;
        QVERIFY(QTest::qWaitForWindowActive(app.frm.get()));
        addTerritories(*app.dm, {"101", "102", "103"});
        TMemTable &t = *app.dm->kbmTerritory;
        TDBGrid *grid = app.frm->dbgTerritory;
        // Row 1 holds territory 102, and the editor opens on the column of firstField.
        QLineEdit *edit = openEditor(grid, 1, columnOf(grid, &t.FieldByName(firstField)));
        QVERIFY(edit);
        edit->selectAll();
        QTest::keyClicks(edit, firstText);
        if (how == QLatin1String("Click")) {
            const QRect cell = grid->visualRect(grid->model()->index(0, columnOf(grid, &t.FieldByName(secondField))));
            QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
        } else {
            // Any value of how other than Down, Up or Tab is sent as Return.
            const Qt::Key key = how == "Down" ? Qt::Key_Down : how == "Up" ? Qt::Key_Up : how == "Tab" ? Qt::Key_Tab : Qt::Key_Return;
            QTest::keyClick(edit, key);
        }
        // Either the editor has closed or the grid now has a different one, and both show that the
        // first edit has been left.
        QTRY_VERIFY(!grid->Editing() || currentEditor(grid) != edit);
        QTRY_COMPARE(t.State(), TDataSetState::dsBrowse);
        const QByteArray secondText = secondField == "Number" ? "999" : "Second";
        // With no editor open, the focus is put on the grid so typeText's first key reaches it and
        // opens an editor on the current cell.
        if (!grid->Editing())
            grid->setFocus();
        typeText(secondText);
        QTest::keyClick(currentEditor(grid), Qt::Key_Return);
        QTRY_COMPARE(t.State(), TDataSetState::dsBrowse);

        // Ctrl+S writes the tables to disk, and the checks below read TerritoryTable.csv as saved.
        QTest::keyClick(grid, Qt::Key_S, Qt::ControlModifier);
        const QByteArray file = ReadFileText(app.path("TerritoryTable.csv"));
        // In the Enter case both texts go into 102's Locality, so the second overwrites the first
        // and only the second is checked.
        const bool sameCell = secondRowNumber == "102" && secondField == firstField;
        if (!sameCell) {
            // Each fragment is a CSV row prefix with an empty second column. A renumbered row
            // keeps its locality ("300" with "Loc 102"), and Notes is matched as the fifth column.
            const QByteArray first = firstField == "Number" ? "\"300\",,\"Loc 102\""
                                   : firstField == "Notes"  ? "\"102\",,\"Loc 102\",,\"First\""
                                                            : "\"102\",,\"First\"";
            QVERIFY2(file.contains(first), file.constData());
        }
        // A row renumbered to 999 is found by its unchanged locality, e.g. "999" followed by "Loc
        // 103".
        const QByteArray second = secondField == "Number" ? "\"999\",,\"Loc " + secondRowNumber + "\""
                                                          : "\"" + secondRowNumber + "\",,\"Second\"";
        QVERIFY2(file.contains(second), file.constData());
        QCOMPARE(grid->currentIndex().column(), columnOf(grid, &t.FieldByName(secondField)));
    }

    // A typed value the field refuses leaves the modified mark as it was.
    void refusedValue_leavesModifiedAlone_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("message");
        // Both texts fail the date-time field, and the message quotes each one exactly as typed.
        QTest::newRow("bad date-time") << "32/13/2010" << "Vorrel: '32/13/2010' is not a valid date and time";
        QTest::newRow("letters") << "soon" << "Vorrel: 'soon' is not a valid date and time";
    }
    void refusedValue_leavesModifiedAlone()
    {
        QFETCH(QString, typed);
        QFETCH(QString, message);
        TApp app;
        QVERIFY(QTest::qWaitForWindowActive(app.frm.get()));
        addTerritories(*app.dm, {"101"});
        // The title must equal BaseCaption before the edit, so the last check can show the refused
        // value did not change it.
        QTRY_COMPARE(app.frm->windowTitle(), app.frm->BaseCaption());
        TDBGrid *grid = app.frm->dbgTerritory;
        QLineEdit *edit = openEditor(grid, 0, columnOf(grid, app.dm->fldTerritoryQueryDate));
        QTest::keyClicks(edit, typed);
        QTest::keyClick(edit, Qt::Key_Return);
        QCOMPARE(TMessageBox::Shown().value(0), message);
        QVERIFY(grid->Editing()); // the text stays for the user to mend
        QTest::keyClick(currentEditor(grid), Qt::Key_Escape);
        QTRY_VERIFY(!grid->Editing());
        // Return on the grid with no editor open must leave the table in dsBrowse with nothing
        // posted.
        QTest::keyClick(grid, Qt::Key_Return);
        QCOMPARE(app.dm->kbmTerritory->State(), TDataSetState::dsBrowse);
        QVERIFY(!app.dm->Modified);
        // Called directly, so whatever it refreshes runs before the title is compared.
        app.frm->AppEventsIdle();
        QCOMPARE(app.frm->windowTitle(), app.frm->BaseCaption());
    }

    // Every navigator button acts on what is being typed: the editor's text
    // is written first. While an editor holds a change, Post and Cancel are on.
    void navigatorButtons_actOnTheRowBeingTyped_data()
    {
        QTest::addColumn<int>("button");
        QTest::addColumn<QByteArrayList>("numbers"); // afterwards, in order
        // Every button except Cancel writes 300 and keeps it, reading after 101 in row order;
        // Cancel drops the new row.
        QTest::newRow("Post") << int(TDBNavigator::nbPost) << QByteArrayList{"101", "300"};
        QTest::newRow("Next") << int(TDBNavigator::nbNext) << QByteArrayList{"101", "300"};
        QTest::newRow("First") << int(TDBNavigator::nbFirst) << QByteArrayList{"101", "300"};
        // For Insert, the typed row is posted before a second insert begins, and that second
        // insert is cancelled afterwards.
        QTest::newRow("Insert") << int(TDBNavigator::nbInsert) << QByteArrayList{"101", "300"};
        QTest::newRow("Cancel") << int(TDBNavigator::nbCancel) << QByteArrayList{"101"};
    }
    void navigatorButtons_actOnTheRowBeingTyped()
    {
        QFETCH(int, button);
        QFETCH(QByteArrayList, numbers);
        TApp app;
        QVERIFY(QTest::qWaitForWindowActive(app.frm.get()));
        addTerritories(*app.dm, {"101"});
        TDBNavigator *nav = app.frm->navTerritory;
        TDBGrid *grid = app.frm->dbgTerritory;
        QTest::mouseClick(nav->Button(TDBNavigator::nbInsert), Qt::LeftButton);
        QTRY_COMPARE(app.dm->kbmTerritory->State(), TDataSetState::dsInsert);
        QVERIFY(!nav->Button(TDBNavigator::nbPost)->isEnabled() || app.dm->kbmTerritory->State() != TDataSetState::dsBrowse);
        grid->setFocus();
        // InsertRow is the grid row of the record being inserted, so typing goes into its Number
        // cell.
        grid->setCurrentIndex(grid->model()->index(app.dm->kbmTerritory->InsertRow(), columnOf(grid, app.dm->fldTerritoryNumber)));
        typeText("300");
        QVERIFY(grid->Editing());
        QVERIFY(nav->Button(TDBNavigator::nbPost)->isEnabled());
        QVERIFY(nav->Button(TDBNavigator::nbCancel)->isEnabled());
        QTest::mouseClick(nav->Button(TDBNavigator::TButton(button)), Qt::LeftButton);
        QTRY_VERIFY(!grid->Editing());
        if (button == TDBNavigator::nbInsert)
            app.dm->kbmTerritory->Cancel();
        QCOMPARE(app.dm->kbmTerritory->State(), TDataSetState::dsBrowse);
        QByteArrayList have;
        for (int r = 0; r < app.dm->kbmTerritory->RecordCount(); ++r)
            have << numberAt(*app.dm, r);
        QCOMPARE(have, numbers);
        // None of the buttons raises a box.
        QVERIFY(TMessageBox::Shown().isEmpty());
    }

    // An incomplete masked value is refused before saving or closing: nothing
    // is saved, the window stays open, the row and its text stay.
    void incompleteMask_stopsSavingAndClosing_data()
    {
        QTest::addColumn<bool>("closing");
        QTest::newRow("Ctrl+S") << false;
        QTest::newRow("closing the window") << true;
    }
    void incompleteMask_stopsSavingAndClosing()
    {
        QFETCH(bool, closing);
        TApp app;
        QVERIFY(QTest::qWaitForWindowActive(app.frm.get()));
        addTerritories(*app.dm, {"101"});
        // Saved first, so the bytes read from DoNotCallTable.csv are the saved state that must
        // stay unchanged.
        app.dm->SaveTables();
        const QByteArray before = ReadFileText(app.path("DoNotCallTable.csv"));
        app.frm->PageControl->setCurrentWidget(app.frm->tabDoNotCall);
        TDBGrid *grid = app.frm->dbgDoNotCall;
        grid->setFocus();
        QTest::keyClick(grid, Qt::Key_Insert);
        QTRY_COMPARE(app.dm->kbmDoNotCall->State(), TDataSetState::dsInsert);
        grid->setCurrentIndex(grid->model()->index(0, columnOf(grid, app.dm->fldDoNotCallPhone)));
        typeText("555");
        if (closing) {
            TMessageBox::QueueAnswer(QMessageBox::Yes); // would save, if it were asked
            // close() returns false, which means the window refused to close.
            QVERIFY(!app.frm->close());
            QVERIFY(app.frm->isVisible());
        } else {
            QTest::keyClick(currentEditor(grid), Qt::Key_S, Qt::ControlModifier);
        }
        QCOMPARE(TMessageBox::Shown().value(0), QStringLiteral("Vorrel: Invalid input value.  Use escape key to abandon changes"));
        // Only the refusal box was shown, so the queued Yes was never used.
        QCOMPARE(TMessageBox::Shown().size(), 1);
        QCOMPARE(ReadFileText(app.path("DoNotCallTable.csv")), before);
        QVERIFY(grid->Editing());
        // Only the leading 555 is checked, not what follows it in the masked text.
        QCOMPARE(currentEditor(grid)->text().left(3), QStringLiteral("555"));
        QCOMPARE(app.dm->kbmDoNotCall->State(), TDataSetState::dsInsert);
    }

    // An editor takes no more characters than its field holds.
    void cellEditor_takesNoMoreThanTheFieldHolds()
    {
        TApp app;
        QVERIFY(QTest::qWaitForWindowActive(app.frm.get()));
        addTerritories(*app.dm, {"101"});
        TDBGrid *grid = app.frm->dbgTerritory;
        QLineEdit *edit = openEditor(grid, 0, columnOf(grid, app.dm->fldTerritoryNumber));
        edit->selectAll();
        // Fifteen digits are typed and only the first ten are kept, so the Number field holds
        // "1234567890".
        QTest::keyClicks(edit, "123456789012345");
        QTest::keyClick(edit, Qt::Key_Return);
        QTRY_COMPARE(app.dm->kbmTerritory->State(), TDataSetState::dsBrowse);
        QCOMPARE(app.dm->fldTerritoryNumber->AsString(), QByteArray("1234567890"));
    }
};

VORREL_TEST_CLASS(DBGridTest)
#include "tst_DBGrid.moc"
