#include "ShellTestHelpers.h"
#include "TestMain.h"
#include "database/uMainDM.h"
#include "shell/uDataSource.h"
#include "shell/uMainForm.h"
#include "shell/uMessageBox.h"

#include <QAbstractItemModelTester>
#include <QAction>
#include <QApplication>
#include <QBrush>
#include <QFont>
#include <QTest>

namespace {

// Territory 101 with one street of residents; territory 102 holds one of
// their numbers in another form; 101's own list another.
void addResidents(TApp &app)
{
    TdmMain &dm = *app.dm;
    addTerritories(dm, {"101", "102"});
    dm.kbmTerritory->Last();
    dm.kbmDoNotCall->Append();
    dm.fldDoNotCallPhone->SetAsString("702-556-0124");
    dm.kbmDoNotCall->Post();
    dm.kbmTerritory->First();
    dm.kbmDoNotCall->Append();
    dm.fldDoNotCallPhone->SetAsString("702-556-0113");
    dm.kbmDoNotCall->Post();
    dm.kbmStreet->Append();
    dm.fldStreetName->SetAsString("Elm St");
    dm.kbmStreet->Post();
    int house = 0;
    for (const char *phone : {"", "(702) 556-0113", "1-702-556-0124", "702-556-0145"}) {
        dm.kbmResident->Append();
        dm.fldResidentLastName->SetAsString(phone);
        dm.fldResidentStreetAddress->SetAsString(QByteArray::number(++house) + " Elm St");
        dm.fldResidentPhone->SetAsString(phone);
        dm.kbmResident->Post();
    }
    dm.kbmResident->First();
}

// What the resident grid shows of row's mark: its tip, "" when unmarked.
QString tipOf(TApp &app, int row)
{
    const QAbstractItemModel *m = app.frm->dbgResident->model();
    return m->data(m->index(row, 0), Qt::ToolTipRole).toString();
}

void typeText(const QString &text)
{
    for (const QChar c : text) {
        QWidget *target = QApplication::focusWidget();
        QVERIFY(target);
        QTest::keyClick(target, c.toLatin1());
    }
}

} // namespace

class DoNotCallMarkTest : public QObject
{
    Q_OBJECT

private slots:
    // A resident on any territory's list is marked in every form of its
    // number: the row tinted, the number struck through, a tip naming the list.
    void residentGrid_marksListedNumbersInAnyForm()
    {
        TApp app;
        addResidents(app);
        TDataSource &ds = app.frm->dbgResident->DataSource();
        QAbstractItemModelTester tester(&ds, QAbstractItemModelTester::FailureReportingMode::QtTest);
        // rows by address: "", "(702) 556-0113", "1-702-556-0124", "702-556-0145"
        QCOMPARE(ds.rowCount(), 4);
        QCOMPARE(tipOf(app, 0), QString());
        QCOMPARE(tipOf(app, 1), QStringLiteral("On the Do Not Call list as 702-556-0113"));
        QCOMPARE(tipOf(app, 2), QStringLiteral("On the Do Not Call list of territory #102 - Loc 102 as 702-556-0124"));
        QCOMPARE(tipOf(app, 3), QString());

        const int phone = columnOf(app.frm->dbgResident, app.dm->fldResidentPhone);
        for (int column = 0; column < ds.columnCount(); ++column) {
            QVERIFY(ds.data(ds.index(1, column), Qt::BackgroundRole).value<QBrush>().color().isValid());
            QVERIFY(!ds.data(ds.index(3, column), Qt::BackgroundRole).isValid());
            QCOMPARE(ds.data(ds.index(1, column), Qt::FontRole).value<QFont>().strikeOut(), column == phone);
        }
        QCOMPARE(ds.data(ds.index(1, phone), Qt::DisplayRole).toString(), QStringLiteral("(702) 556-0113"));
    }

    // Adding a number to the list from the grid's menu marks its row at once,
    // and a number listed in another form adds nothing and says nothing.
    void addToDoNotCall_marksTheRowAndAddsNoSecondForm()
    {
        TApp app;
        addResidents(app);
        TDataSource &ds = app.frm->dbgResident->DataSource();
        int marksChanged = 0;
        connect(&ds, &QAbstractItemModel::dataChanged, this,
                [&](const QModelIndex &, const QModelIndex &, const QList<int> &roles) { marksChanged += roles.contains(Qt::ToolTipRole); });
        app.dm->kbmResident->SetCurrentRow(3);
        TMessageBox::QueueAnswer(QMessageBox::Yes);
        app.frm->actAddToDoNotCall->trigger();
        QCOMPARE(app.dm->kbmDoNotCall->TotalRowCount(), 3);
        QCOMPARE(tipOf(app, 3), QStringLiteral("On the Do Not Call list"));
        QVERIFY(marksChanged > 0);

        app.dm->kbmResident->SetCurrentRow(2);
        TMessageBox::Reset();
        TMessageBox::QueueAnswer(QMessageBox::Yes);
        app.frm->actAddToDoNotCall->trigger();
        QCOMPARE(TMessageBox::Shown().size(), 1); // the question, and nothing after it
        QCOMPARE(app.dm->kbmDoNotCall->TotalRowCount(), 3);
        QCOMPARE(app.dm->kbmDoNotCall->State(), TDataSetState::dsBrowse);
    }

    // A number typed on the Do Not Call page that a list already holds (this
    // territory's or another's, in the same form or another) is refused as
    // it leaves its cell, with the message that names that list's territory;
    // the editor keeps what was typed, nothing is stored or posted, and no
    // word of the table engine reaches the user.
    void typedEntry_onAList_isRefusedNamingItsTerritory_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QByteArray>("held"); // on the list, as stored
        QTest::addColumn<bool>("ownList");
        QTest::addColumn<QString>("message");
        const QString other = QStringLiteral(" is already on the Do Not Call list of territory #102 - Loc 102");
        const QString own = QStringLiteral(" is already on the Do Not Call list of territory #101 - Loc 101");
        for (const char *typed : {"7025550177", "(702) 555-0177", "702.555.0177"}) {
            const QString row = QString::fromLatin1(typed);
            QTest::newRow(qPrintable(row + ", other list, same form"))
                << row << QByteArray("702-555-0177") << false << "702-555-0177" + other;
            QTest::newRow(qPrintable(row + ", other list, other form"))
                << row << QByteArray("(702) 555-0177") << false << "702-555-0177" + other + " as (702) 555-0177";
            QTest::newRow(qPrintable(row + ", own list, same form"))
                << row << QByteArray("702-555-0177") << true << "702-555-0177" + own;
            QTest::newRow(qPrintable(row + ", own list, other form"))
                << row << QByteArray("1 702 555 0177") << true << "702-555-0177" + own + " as 1 702 555 0177";
        }
    }
    void typedEntry_onAList_isRefusedNamingItsTerritory()
    {
        QFETCH(QString, typed);
        QFETCH(QByteArray, held);
        QFETCH(bool, ownList);
        QFETCH(QString, message);
        TApp app;
        QVERIFY(QTest::qWaitForWindowActive(app.frm.get()));
        addTerritories(*app.dm, {"101", "102"});
        if (!ownList)
            app.dm->kbmTerritory->Last();
        app.dm->kbmDoNotCall->Append();
        app.dm->fldDoNotCallPhone->SetAsString(held);
        app.dm->kbmDoNotCall->Post();
        app.dm->kbmTerritory->First();
        app.frm->PageControl->setCurrentWidget(app.frm->tabDoNotCall);
        TDBGrid *grid = app.frm->dbgDoNotCall;
        grid->setFocus();
        QTest::keyClick(grid, Qt::Key_Insert);
        QTRY_COMPARE(app.dm->kbmDoNotCall->State(), TDataSetState::dsInsert);
        grid->setCurrentIndex(grid->model()->index(app.dm->kbmDoNotCall->InsertRow(), columnOf(grid, app.dm->fldDoNotCallPhone)));
        TMessageBox::Answerer() = [](const QString &, const QString &) { return QMessageBox::Ok; };
        typeText(typed);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QCOMPARE(TMessageBox::Shown(), QStringList{"Vorrel: " + message});
        QVERIFY(grid->Editing());
        QVERIFY(app.dm->fldDoNotCallPhone->IsNull());
        QCOMPARE(app.dm->kbmDoNotCall->State(), TDataSetState::dsInsert);
        QCOMPARE(app.dm->kbmDoNotCall->TotalRowCount(), 1);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        QTRY_VERIFY(!grid->Editing());
        TMessageBox::Answerer() = nullptr;
    }

    // A value a grid's list holds only once, typed again, is refused in a
    // sentence that names the list, the value and what to do.
    void repeatedValue_isRefusedInASentence()
    {
        TApp app(true, "[frmMain]\r\nFilterByName=TRUE\r\n");
        QVERIFY(QTest::qWaitForWindowActive(app.frm.get()));
        app.dm->kbmNameFilter->Append();
        app.dm->fldNameFilterName->SetAsString("Smith");
        app.dm->kbmNameFilter->Post();
        app.frm->PageControl->setCurrentWidget(app.frm->tabNameFilter);
        TDBGrid *grid = app.frm->dbgNameFilter;
        grid->setFocus();
        QTest::keyClick(grid, Qt::Key_Insert);
        QTRY_COMPARE(app.dm->kbmNameFilter->State(), TDataSetState::dsInsert);
        TMessageBox::Answerer() = [](const QString &, const QString &) { return QMessageBox::Ok; };
        typeText("Smith");
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QTRY_COMPARE(TMessageBox::Shown().size(), 1);
        QCOMPARE(TMessageBox::Shown().value(0),
                 QStringLiteral("Vorrel: \"Smith\" is already on the Name Filter, which holds each Name only once.\r\n"
                                "Change the Name, or press Escape to abandon this entry."));
        QCOMPARE(app.dm->kbmNameFilter->State(), TDataSetState::dsInsert);
        QCOMPARE(app.dm->kbmNameFilter->TotalRowCount(), 1);
        TMessageBox::Answerer() = nullptr;
    }

    // The number typed into a resident's row is marked as it is posted, and
    // unmarked when it is changed to a number no list holds.
    void editedNumber_isMarkedAsPosted()
    {
        TApp app;
        addResidents(app);
        TDBGrid *grid = app.frm->dbgResident;
        const int phone = columnOf(grid, app.dm->fldResidentPhone);
        typeAndEnter(grid, 3, phone, "702.556.0113");
        app.dm->kbmResident->CheckBrowseMode();
        int row = -1;
        for (int r = 0; r < grid->model()->rowCount(); ++r)
            if (grid->model()->index(r, phone).data().toString() == u"702.556.0113")
                row = r;
        QVERIFY(row >= 0);
        QCOMPARE(app.dm->fldResidentPhone->AsString(), QByteArray("702.556.0113"));
        QCOMPARE(tipOf(app, row), QStringLiteral("On the Do Not Call list as 702-556-0113"));
        typeAndEnter(grid, row, phone, "702.556.0199");
        app.dm->kbmResident->CheckBrowseMode();
        QCOMPARE(app.dm->fldResidentPhone->AsString(), QByteArray("702.556.0199"));
        for (int r = 0; r < grid->model()->rowCount(); ++r)
            if (grid->model()->index(r, phone).data().toString() == u"702.556.0199")
                QCOMPARE(tipOf(app, r), QString());
    }
};

VORREL_TEST_CLASS(DoNotCallMarkTest)
#include "tst_DoNotCallMark.moc"
