#include "ShellTestHelpers.h"
#include "TestMain.h"
#include "database/uMainDM.h"
#include "shell/uDBGrid.h"
#include "shell/uDataSource.h"
#include "shell/uFindForm.h"
#include "shell/uMainForm.h"

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QMenuBar>
#include <QTabWidget>
#include <QTableView>
#include <QTest>

namespace {

// Three territories, listed by locality in the grid (Alpha, Mid, Zeta) and
// by number in the matches (1, 2, 3):
//   1 Zeta   street A St: Ann Able, Ben Hernandez
//   2 Alpha  search term Oak St; street A St: Cat Cole; street B St: Dan Dorn,
//            Eve Eck, Fay Hernandez 702-826-2399
//   3 Mid    do not call 555-123-4567 "Hernandez family"
void fill(TdmMain &dm)
{
    auto territory = [&](const char *number, const char *locality) {
        dm.kbmTerritory->Append();
        dm.fldTerritoryNumber->SetAsString(number);
        dm.fldTerritoryLocality->SetAsString(locality);
        dm.kbmTerritory->Post();
    };
    auto street = [&](const char *name) {
        dm.kbmStreet->Append();
        dm.fldStreetName->SetAsString(name);
        dm.kbmStreet->Post();
    };
    auto resident = [&](const char *first, const char *last, const char *phone = "") {
        dm.kbmResident->Append();
        dm.fldResidentFirstName->SetAsString(first);
        dm.fldResidentLastName->SetAsString(last);
        dm.fldResidentPhone->SetAsString(phone);
        dm.kbmResident->Post();
    };
    territory("1", "Zeta");
    street("A St");
    resident("Ann", "Able");
    resident("Ben", "Hernandez");
    territory("2", "Alpha");
    dm.kbmSearchData->Append();
    dm.fldSearchDataStreetName->SetAsString("Oak St");
    dm.kbmSearchData->Post();
    street("A St");
    resident("Cat", "Cole");
    street("B St");
    resident("Dan", "Dorn");
    resident("Eve", "Eck");
    resident("Fay", "Hernandez", "702-826-2399");
    territory("3", "Mid");
    dm.kbmDoNotCall->Append();
    dm.fldDoNotCallPhone->SetAsString("555-123-4567");
    dm.fldDoNotCallNotes->SetAsString("Hernandez family");
    dm.kbmDoNotCall->Post();
    dm.kbmTerritory->SetIndexFieldNames("Locality");
    dm.kbmTerritory->First();
    dm.Modified = false;
}

// Ctrl+F from wherever the focus is; the bar opens with the focus in its box.
TfrmFind *openFind(TfrmMain &frm, QWidget *from)
{
    QTest::keyClick(from, Qt::Key_F, Qt::ControlModifier);
    TfrmFind *bar = frm.frmFind;
    if (bar && bar->isVisible() && bar->edtFind->hasFocus())
        return bar;
    return nullptr;
}

void typeText(TfrmFind *bar, const QString &text, int lines)
{
    bar->edtFind->selectAll();
    QTest::keyClicks(bar->edtFind, text);
    // the list fills once the typed keys are in
    QTRY_COMPARE(bar->lvFind->model()->rowCount(), lines);
}

// "number|page|table.field|value of the current row's matching field" after a jump.
QString where(TfrmMain &frm, TField *field)
{
    const QWidget *page = frm.PageControl->currentWidget();
    const QString pageName = page == frm.tabSearch ? "Search Data"
        : page == frm.tabContacts                  ? "Contact Data"
        : page == frm.tabDoNotCall                 ? "Do Not Call"
                                                   : "other";
    return QString::fromLatin1(frm.dmMain.fldTerritoryNumber->AsString()) + '|' + pageName + '|'
        + field->DataSet().Caption() + '.' + field->FieldName + '|' + QString::fromLatin1(field->AsString());
}

} // namespace

class FindFormTest : public QObject
{
    Q_OBJECT

private slots:
    void init() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }

    // Ctrl+F, the digits of a phone number and Enter: the territory, its page,
    // the street and the resident become current, the matching cell the
    // grid's current one; Escape closes the bar and leaves them so.
    void ctrlFDigitsAndEnter_goToTheResident()
    {
        TApp app;
        TfrmMain &frm = *app.frm;
        TdmMain &dm = *app.dm;
        fill(dm);
        frm.PageControl->setCurrentWidget(frm.tabSearch);
        QVERIFY(QTest::qWaitForWindowActive(&frm));
        QStringList menus;
        for (const QAction *menu : frm.menuBar()->actions())
            menus << menu->text().remove(u'&'); // the shown text, mnemonics aside
        QCOMPARE(menus, QStringList({"File", "Edit", "Actions", "Help"}));
        QCOMPARE(frm.menuBar()->actions()[1]->menu()->actions(), QList<QAction *>{frm.actFind});
        QCOMPARE(frm.actFind->text(), QStringLiteral("&Find..."));

        TfrmFind *bar = openFind(frm, frm.dbgTerritory);
        QVERIFY(bar);
        typeText(bar, "7028262399", 1);
        QCOMPARE(bar->lblFindCount->text(), QStringLiteral("1 match"));
        QCOMPARE(bar->lvFind->model()->index(0, 0).data().toString(), QStringLiteral("2 - Alpha"));
        QTest::keyClick(bar->edtFind, Qt::Key_Return);

        QCOMPARE(where(frm, dm.fldResidentPhone), QStringLiteral("2|Contact Data|ResidentTable.Phone|702-826-2399"));
        QCOMPARE(dm.fldStreetName->AsString(), QByteArray("B St"));
        QCOMPARE(dm.fldResidentFirstName->AsString(), QByteArray("Fay"));
        // the grids show it: Alpha is the first territory by locality
        QCOMPARE(frm.dbgTerritory->currentIndex().row(), 0);
        QCOMPARE(frm.dbgStreet->currentIndex().row(), 1);
        QCOMPARE(frm.dbgResident->currentIndex(),
                 frm.dsResident->index(2, columnOf(frm.dbgResident, dm.fldResidentPhone)));
        QCOMPARE(frm.lblTerritoryName->text(), QStringLiteral("2 - Alpha"));
        QCOMPARE(bar->lblFindCount->text(), QStringLiteral("Match 1 of 1"));
        QVERIFY(bar->edtFind->hasFocus()); // Enter again goes on from here
        QVERIFY(!dm.Modified);

        QTest::keyClick(bar->edtFind, Qt::Key_Escape);
        QVERIFY(!bar->isVisible());
        QCOMPARE(dm.fldResidentFirstName->AsString(), QByteArray("Fay"));
        QCOMPARE(frm.dbgResident->currentIndex().row(), 2);
        QTRY_VERIFY(frm.dbgResident->hasFocus());

        // opened again: the text is there, selected, to be typed over
        bar = openFind(frm, frm.dbgResident);
        QVERIFY(bar);
        QCOMPARE(bar->edtFind->selectedText(), QStringLiteral("7028262399"));
    }

    // Enter goes on through the matches and round to the first, Shift+Enter
    // back, a double click or Enter on a listed line to that line.
    void enterShiftEnterAndDoubleClick_stepThroughTheMatches()
    {
        TApp app;
        TfrmMain &frm = *app.frm;
        TdmMain &dm = *app.dm;
        fill(dm);
        TfrmFind *bar = openFind(frm, frm.dbgTerritory);
        QVERIFY(bar);
        typeText(bar, "HERNANDEZ", 3);
        QCOMPARE(bar->lblFindCount->text(), QStringLiteral("3 matches"));
        const QString ben = "1|Contact Data|ResidentTable.LastName|Hernandez";
        const QString fay = "2|Contact Data|ResidentTable.LastName|Hernandez";
        const QString family = "3|Do Not Call|DoNotCallTable.Notes|Hernandez family";
        auto key = [&](Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
            QTest::keyClick(bar->edtFind, Qt::Key_Return, modifiers);
        };
        key();
        QCOMPARE(where(frm, dm.fldResidentLastName), ben);
        QCOMPARE(dm.fldResidentFirstName->AsString(), QByteArray("Ben"));
        key();
        QCOMPARE(where(frm, dm.fldResidentLastName), fay);
        QCOMPARE(dm.fldResidentFirstName->AsString(), QByteArray("Fay"));
        key();
        QCOMPARE(where(frm, dm.fldDoNotCallNotes), family);
        QCOMPARE(frm.dbgDoNotCall->currentIndex().column(), columnOf(frm.dbgDoNotCall, dm.fldDoNotCallNotes));
        key();
        QCOMPARE(where(frm, dm.fldResidentLastName), ben);
        key(Qt::ShiftModifier);
        QCOMPARE(where(frm, dm.fldDoNotCallNotes), family);
        key(Qt::ShiftModifier);
        QCOMPARE(where(frm, dm.fldResidentLastName), fay);
        QCOMPARE(bar->lvFind->currentIndex().row(), 1);

        QTableView *list = bar->lvFind;
        const QRect line0 = list->visualRect(list->model()->index(0, 1));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, line0.center());
        QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, line0.center());
        QCOMPARE(where(frm, dm.fldResidentLastName), ben);
        list->setFocus();
        list->setCurrentIndex(list->model()->index(2, 0));
        QTest::keyClick(list, Qt::Key_Enter);
        QCOMPARE(where(frm, dm.fldDoNotCallNotes), family);
        QCOMPARE(bar->lblFindCount->text(), QStringLiteral("Match 3 of 3"));

        // another text starts again from no match gone to
        bar->edtFind->setFocus();
        typeText(bar, "HERNANDE", 3);
        QTRY_COMPARE(bar->lblFindCount->text(), QStringLiteral("3 matches"));
        QVERIFY(!bar->lvFind->currentIndex().isValid());
        key(Qt::ShiftModifier);
        QCOMPARE(where(frm, dm.fldDoNotCallNotes), family);
    }

    // A typed edit is written before the jump, and the jump finds what it
    // wrote: the search ran while the edit was still open.
    void openEdit_isPostedBeforeTheJump()
    {
        TApp app;
        TfrmMain &frm = *app.frm;
        TdmMain &dm = *app.dm;
        fill(dm);
        dm.kbmTerritory->Locate("Number", {QByteArray("1")}, false);
        frm.PageControl->setCurrentWidget(frm.tabContacts);
        QLineEdit *edit = openEditor(frm.dbgResident, 0, columnOf(frm.dbgResident, dm.fldResidentLastName));
        QVERIFY(edit);
        edit->selectAll();
        QTest::keyClicks(edit, "Zimmer");

        TfrmFind *bar = openFind(frm, edit);
        QVERIFY(bar);
        typeText(bar, "zimmer", 0); // not posted yet, so not found yet
        QTest::keyClick(bar->edtFind, Qt::Key_Return);
        QCOMPARE(dm.kbmResident->State(), TDataSetState::dsBrowse);
        QVERIFY(dm.Modified);
        QCOMPARE(where(frm, dm.fldResidentLastName), QStringLiteral("1|Contact Data|ResidentTable.LastName|Zimmer"));
        QCOMPARE(dm.fldResidentFirstName->AsString(), QByteArray("Ann"));
        QCOMPARE(bar->lvFind->model()->rowCount(), 1);
    }

    // The list stops at 1,000 lines; the count and Enter reach every match.
    void manyMatches_listTheFirst1000AndReachAll()
    {
        TApp app;
        TfrmMain &frm = *app.frm;
        TdmMain &dm = *app.dm;
        fill(dm);
        dm.kbmTerritory->Locate("Number", {QByteArray("3")}, false);
        dm.kbmStreet->Append();
        dm.fldStreetName->SetAsString("Long St");
        dm.kbmStreet->Post();
        for (int i = 0; i < 1234; ++i) {
            dm.kbmResident->Append();
            dm.fldResidentLastName->SetAsString("Smith");
            dm.fldResidentStreetAddress->SetAsString(QByteArray::number(10000 + i) + " Long St");
            dm.kbmResident->Post();
        }
        TfrmFind *bar = openFind(frm, frm.dbgTerritory);
        QVERIFY(bar);
        typeText(bar, "smith", TfrmFind::kMaxLines);
        QCOMPARE(bar->Count(), 1234);
        QCOMPARE(bar->lblFindCount->text(), QStringLiteral("1,234 matches (the first 1,000 listed)"));
        bar->GoTo(1100);
        QCOMPARE(dm.fldResidentStreetAddress->AsString(), QByteArray("11100 Long St"));
        QCOMPARE(frm.dbgResident->currentIndex().row(), 1100);
        QCOMPARE(bar->lblFindCount->text(), QStringLiteral("Match 1,101 of 1,234 (the first 1,000 listed)"));
        QTest::keyClick(bar->edtFind, Qt::Key_Return, Qt::ShiftModifier);
        QCOMPARE(dm.fldResidentStreetAddress->AsString(), QByteArray("11099 Long St"));
    }
    // After an edit the matches are searched again, and a jump goes to the
    // match it was aimed at: the same row when it still matches, otherwise
    // the match after it (before it, going back), never the one that now
    // happens to stand at the old place.
    void jumpAfterAnEdit_goesToTheMatchAimedAt_data()
    {
        QTest::addColumn<int>("from");       // the match gone to first
        QTest::addColumn<QString>("edit");   // the resident whose last name changes, "first last"
        QTest::addColumn<QString>("newName");
        QTest::addColumn<QString>("how");    // "Enter", "Shift+Enter", "double click N"
        QTest::addColumn<QString>("expected");
        QTest::newRow("current edited away, Enter") << 0 << "Ben 1/A St" << "Smith" << "Enter" << "Fay";
        QTest::newRow("current edited away, double click") << 0 << "Ben 1/A St" << "Smith" << "double click 1" << "Fay";
        QTest::newRow("aimed row edited away, Enter") << 0 << "Fay 2/B St" << "Smith" << "Enter" << "family";
        QTest::newRow("aimed row edited away, Shift+Enter") << 2 << "Fay 2/B St" << "Smith" << "Shift+Enter" << "Ben";
        QTest::newRow("new match before the aimed one, Enter") << 0 << "Cat 2/A St" << "Hernandez" << "Enter" << "Fay";
        QTest::newRow("aimed row still matches after its edit") << 0 << "Fay 2/B St" << "Hernandez-Cruz" << "Enter" << "Fay";
    }
    void jumpAfterAnEdit_goesToTheMatchAimedAt()
    {
        QFETCH(int, from);
        QFETCH(QString, edit);
        QFETCH(QString, newName);
        QFETCH(QString, how);
        QFETCH(QString, expected);
        TApp app;
        TfrmMain &frm = *app.frm;
        TdmMain &dm = *app.dm;
        fill(dm);
        QVERIFY(QTest::qWaitForWindowActive(&frm));
        TfrmFind *bar = openFind(frm, frm.dbgTerritory);
        QVERIFY(bar);
        typeText(bar, "hernandez", 3);
        bar->GoTo(from);
        QCOMPARE(bar->Current(), qsizetype(from));

        // the edit, made in the tables as a grid makes it
        const QStringList place = edit.section(' ', 1).split('/'); // "Fay 2/B St": territory 2, street B St
        QVERIFY(dm.kbmTerritory->Locate("Number", {place[0].toLatin1()}, false));
        QVERIFY(dm.kbmStreet->Locate("Name", {place[1].toLatin1()}, false));
        QVERIFY(dm.kbmResident->Locate("FirstName", {edit.section(' ', 0, 0).toLatin1()}, false));
        dm.kbmResident->Edit();
        dm.fldResidentLastName->SetAsString(newName.toLatin1());
        dm.kbmResident->Post();

        if (how == "Enter" || how == "Shift+Enter") {
            QTest::keyClick(bar->edtFind, Qt::Key_Return, how == "Enter" ? Qt::NoModifier : Qt::ShiftModifier);
        } else {
            QTableView *list = bar->lvFind;
            const QRect line = list->visualRect(list->model()->index(how.back().digitValue(), 1));
            QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, line.center());
            QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, line.center());
        }
        const QString now = frm.PageControl->currentWidget() == frm.tabDoNotCall
            ? QStringLiteral("family")
            : QString::fromLatin1(dm.fldResidentFirstName->AsString());
        QCOMPARE(now, expected);
        // the list and the count follow the matches as they are now
        QCOMPARE(bar->lvFind->currentIndex().row(), int(bar->Current()));
        QCOMPARE(bar->lvFind->model()->rowCount(), int(bar->Count()));
        QVERIFY(bar->lblFindCount->text().startsWith(QStringLiteral("Match %1 of %2").arg(bar->Current() + 1).arg(bar->Count())));
    }
};

VORREL_TEST_CLASS(FindFormTest)

#include "tst_FindForm.moc"
