#include "ShellTestHelpers.h"
#include "TestMain.h"
#include "common/uLocaleFormats.h"
#include "database/uAssignments.h"
#include "shell/uAssignmentsPage.h"
#include "shell/uCheckOutForm.h"
#include "shell/uDBGrid.h"
#include "shell/uFindForm.h"
#include "shell/uTerritoryOverviewForm.h"

#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableView>
#include <QTimer>

#include <functional>
#include <memory>

namespace {

// Runs work once on the next modal dialog of type T that shows.
template <class T>
std::unique_ptr<QTimer> whenShown(std::function<void(T *)> work)
{
    auto timer = std::make_unique<QTimer>();
    QTimer *t = timer.get();
    QObject::connect(t, &QTimer::timeout, [t, work] {
        if (auto *dialog = qobject_cast<T *>(QApplication::activeModalWidget())) {
            t->stop();
            work(dialog);
        }
    });
    timer->start(20);
    return timer;
}

QDate day(int offset)
{
    return QDate::currentDate().addDays(offset);
}

} // namespace

class AssignmentsUITest : public QObject
{
    Q_OBJECT

private slots:
    void init() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }

    void checkOutAndIn_fromTheWindow()
    {
        TApp app;
        TdmMain &dm = *app.dm;
        addTerritories(dm, {"1", "2"});
        TAssignmentsPage &page = *app.frm->Assignments;
        QCOMPARE(app.frm->PageControl->tabText(app.frm->PageControl->indexOf(page.tabAssignments)), QString("Assignments"));
        QCOMPARE(app.frm->PageControl->indexOf(page.tabAssignments), app.frm->PageControl->indexOf(app.frm->tabDoNotCall) + 1);

        // Ctrl+Shift+O: the publisher typed, the date of four days ago
        auto typed = whenShown<TfrmCheckOut>([](TfrmCheckOut *d) {
            QCOMPARE(d->edtDate->date(), QDate::currentDate());
            QTest::keyClicks(d->cbPublisher->lineEdit(), "MARIA LOPEZ");
            d->edtDate->setDate(day(-4));
            d->btnBox->button(QDialogButtonBox::Ok)->click();
        });
        app.frm->activateWindow();
        QTest::keyClick(app.frm.get(), Qt::Key_O, Qt::ControlModifier | Qt::ShiftModifier);
        QCOMPARE(dm.kbmAssignment->RecordCount(), 1);
        QCOMPARE(dm.fldAssignmentPublisher->AsString(), QByteArray("MARIA LOPEZ"));
        QCOMPARE(dm.fldAssignmentCheckedOut->AsDate(), day(-4));
        QVERIFY(dm.fldAssignmentCheckedIn->IsNull());
        QCOMPARE(app.frm->PageControl->currentWidget(), page.tabAssignments);
        QTRY_COMPARE(page.lblAssignmentCount->text(), QString("(1)"));
        QVERIFY(dm.Modified);

        // out already: No to checking it in leaves it as it was
        TMessageBox::QueueAnswer(QMessageBox::No);
        page.actCheckOut->trigger();
        QCOMPARE(TMessageBox::Shown().last(),
                 QString("Check Out: Territory 1 is checked out to MARIA LOPEZ since %1.\r\nCheck it in today?").arg(FormatShortDate(day(-4))));
        QCOMPARE(dm.kbmAssignment->RecordCount(), 1);

        // Check In: a date before the check-out is refused, the dialog stays; then yesterday
        bool refused = false;
        auto checkIn = whenShown<TfrmCheckIn>([&refused](TfrmCheckIn *d) {
            QCOMPARE(d->lblWho->text(), QString("MARIA LOPEZ, since %1").arg(FormatShortDate(day(-4))));
            TMessageBox::QueueAnswer(QMessageBox::Ok);
            d->edtDate->setDate(day(-5));
            d->btnBox->button(QDialogButtonBox::Ok)->click();
            refused = d->isVisible() && TMessageBox::Shown().last().contains("is before Checked Out");
            d->edtDate->setDate(day(-1));
            d->btnBox->button(QDialogButtonBox::Ok)->click();
        });
        QCOMPARE(page.actCheckIn->shortcut(), QKeySequence("Ctrl+Shift+I"));
        page.actCheckIn->trigger();
        QVERIFY(refused);
        QCOMPARE(dm.kbmAssignment->RecordCount(), 1);
        QCOMPARE(dm.fldAssignmentCheckedIn->AsDate(), day(-1));
        QCOMPARE(OpenAssignmentRow(dm), -1);

        // the names used before are offered, the most recent first
        QStringList offered;
        auto second = whenShown<TfrmCheckOut>([&offered](TfrmCheckOut *d) {
            for (int i = 0; i < d->cbPublisher->count(); ++i)
                offered << d->cbPublisher->itemText(i);
            QTest::keyClicks(d->cbPublisher->lineEdit(), "JOHN SMITH");
            d->btnBox->button(QDialogButtonBox::Ok)->click();
        });
        page.actCheckOut->trigger();
        QCOMPARE(offered, QStringList{"MARIA LOPEZ"});
        QCOMPARE(dm.kbmAssignment->RecordCount(), 2);
        // newest first in the grid
        QCOMPARE(page.dbgAssignment->model()->index(0, columnOf(page.dbgAssignment, dm.fldAssignmentPublisher)).data().toString(),
                 QString("JOHN SMITH"));
        app.frm->actSave->trigger();
        QVERIFY(ReadFileText(app.path("AssignmentTable.csv")).contains("\"JOHN SMITH\""));
    }

    // An edit in the grid that breaks a rule is refused; the row keeps its value.
    void gridEdit_breakingARule_isRefused()
    {
        TApp app;
        TdmMain &dm = *app.dm;
        addTerritories(dm, {"1"});
        CheckOutTerritory(dm, "MARIA LOPEZ", day(-10));
        CheckInTerritory(dm, day(-5));
        dm.Modified = false;
        TAssignmentsPage &page = *app.frm->Assignments;
        app.frm->PageControl->setCurrentWidget(page.tabAssignments);
        TMessageBox::QueueAnswer(QMessageBox::Ok);
        const QString tomorrow = FormatShortDate(day(1));
        QLineEdit *edit = openEditor(page.dbgAssignment, 0, columnOf(page.dbgAssignment, dm.fldAssignmentCheckedIn));
        QVERIFY(edit);
        edit->selectAll();
        QTest::keyClicks(edit, tomorrow);
        QTest::keyClick(edit, Qt::Key_Return);
        QTRY_VERIFY(TMessageBox::Shown().join('\n').contains("is after today"));
        if (dm.kbmAssignment->State() != TDataSetState::dsBrowse)
            dm.kbmAssignment->Cancel();
        page.dbgAssignment->CommitEditor();
        QCOMPARE(dm.kbmAssignment->RowValue(0, dm.fldAssignmentCheckedIn->Index()), TValue(day(-5)));
        QVERIFY(!dm.Modified);
    }

    void overview_listsSortsAndJumps()
    {
        TApp app;
        TdmMain &dm = *app.dm;
        addTerritories(dm, {"10", "2", "3"});
        QVERIFY(dm.kbmTerritory->Locate("Number", {QByteArray("10")}, false));
        CheckOutTerritory(dm, "MARIA LOPEZ", day(-300));
        QVERIFY(dm.kbmTerritory->Locate("Number", {QByteArray("3")}, false));
        CheckOutTerritory(dm, "JOHN SMITH", day(-50));
        CheckInTerritory(dm, day(-20));
        dm.kbmTerritory->First();
        QCOMPARE(dm.fldTerritoryNumber->AsString(), QByteArray("10")); // the table orders by text

        QStringList all, available, overdue, byDays;
        auto overview = whenShown<TfrmTerritoryOverview>([&](TfrmTerritoryOverview *d) {
            auto numbers = [d] {
                QStringList list;
                for (int r = 0; r < d->Model->rowCount(); ++r)
                    list << d->Model->Text(r, TOverviewModel::colNumber);
                return list;
            };
            all = numbers();
            QCOMPARE(d->Model->Text(2, TOverviewModel::colPublisher), QString("MARIA LOPEZ"));
            QCOMPARE(d->Model->Text(2, TOverviewModel::colDays), QString("300"));
            QCOMPARE(d->Model->Text(1, TOverviewModel::colLastIn), FormatShortDate(day(-20)));
            QCOMPARE(d->Model->Text(1, TOverviewModel::colWorked), QString("1"));
            d->lvTerritories->sortByColumn(TOverviewModel::colDays, Qt::DescendingOrder);
            byDays = numbers();
            d->cbShow->setCurrentIndex(3);
            overdue = numbers();
            d->cbShow->setCurrentIndex(1);
            available = numbers();
            // Enter on territory 3 makes it current and closes the list
            d->lvTerritories->setFocus();
            d->lvTerritories->setCurrentIndex(d->Model->index(1, 0));
            QTest::keyClick(d->lvTerritories, Qt::Key_Return);
        });
        QTest::keyClick(app.frm.get(), Qt::Key_T, Qt::ControlModifier);
        QCOMPARE(all, (QStringList{"2", "3", "10"}));
        QCOMPARE(byDays, (QStringList{"10", "3", "2"})); // never worked last
        QCOMPARE(overdue, QStringList{"10"});
        QCOMPARE(available, (QStringList{"2", "3"}));
        QCOMPARE(dm.fldTerritoryNumber->AsString(), QByteArray("3"));
        QCOMPARE(app.frm->PageControl->currentWidget(), app.frm->Assignments->tabAssignments);
        QVERIFY(!QApplication::activeModalWidget());
    }

    // Ctrl+F finds a publisher and jumps to the Assignments page, on its row.
    void find_jumpsToTheAssignment()
    {
        TApp app;
        TdmMain &dm = *app.dm;
        addTerritories(dm, {"1", "2"});
        CheckOutTerritory(dm, "MARIA LOPEZ", day(-30));
        CheckInTerritory(dm, day(-20));
        CheckOutTerritory(dm, "JOHN SMITH", day(-5));
        dm.kbmTerritory->Last();
        app.frm->actFind->trigger();
        TfrmFind *bar = app.frm->frmFind;
        QVERIFY(bar);
        QTest::keyClicks(bar->edtFind, "lopez");
        QTRY_COMPARE(bar->lvFind->model()->rowCount(), 1);
        QTest::keyClick(bar->edtFind, Qt::Key_Return);
        QCOMPARE(dm.fldTerritoryNumber->AsString(), QByteArray("1"));
        QCOMPARE(app.frm->PageControl->currentWidget(), app.frm->Assignments->tabAssignments);
        QCOMPARE(dm.kbmAssignment->CurrentRow(), 1);
        QCOMPARE(dm.fldAssignmentPublisher->AsString(), QByteArray("MARIA LOPEZ"));
    }

    void overview_savesCSVAndHtml()
    {
        TApp app(false);
        TdmMain &dm = *app.dm;
        addTerritories(dm, {"1"});
        dm.kbmTerritory->Edit();
        dm.fldTerritoryLocality->SetAsString("North \"A\"");
        dm.kbmTerritory->Post();
        CheckOutTerritory(dm, "Jos\xe9", day(-2));
        TfrmTerritoryOverview d(dm);
        // spreadsheet CSV as the contact export writes it: BOM, quotes only where needed
        QCOMPARE(d.ListAsCSV(), "\xEF\xBB\xBF" + QString("Number,Locality,Checked Out To,Out Since,Days,Last Checked In,"
                                        "Worked (12 Months),Last Query Time\r\n"
                                        "1,\"North \"\"A\"\"\",Jos\u00e9,%1,2,,0,\r\n")
                                    .arg(FormatShortDate(day(-2)))
                                    .toUtf8());
        const QString html = QString::fromUtf8(d.ListAsHtml());
        QVERIFY(html.contains("<td>North &quot;A&quot;</td><td>Jos\u00e9</td>"));
        QVERIFY(html.contains("thead {display: table-header-group}"));
    }

    // Ctrl+Shift+I and Ctrl+Shift+O work with the focus in a grid, as typed.
    void shortcuts_workFromTheGrids_data()
    {
        QTest::addColumn<QString>("grid");
        QTest::addColumn<int>("key");
        QTest::addColumn<QString>("shown");
        const QString in = "Check In Territory 1";
        const QString out = QString("Check Out: Territory 1 is checked out to MARIA LOPEZ since %1.\r\nCheck it in today?")
                                .arg(FormatShortDate(day(-3)));
        QTest::newRow("check in, territories") << "dbgTerritory" << int(Qt::Key_I) << in;
        QTest::newRow("check in, assignments") << "dbgAssignment" << int(Qt::Key_I) << in;
        QTest::newRow("check out, territories") << "dbgTerritory" << int(Qt::Key_O) << out;
        QTest::newRow("check out, assignments") << "dbgAssignment" << int(Qt::Key_O) << out;
    }

    void shortcuts_workFromTheGrids()
    {
        QFETCH(QString, grid);
        QFETCH(int, key);
        QFETCH(QString, shown);
        TApp app;
        addTerritories(*app.dm, {"1"});
        CheckOutTerritory(*app.dm, "MARIA LOPEZ", day(-3));
        app.frm->PageControl->setCurrentWidget(app.frm->Assignments->tabAssignments);
        // shortcuts go to the active window only
        app.frm->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(app.frm.get()));
        auto *view = app.frm->findChild<QWidget *>(grid);
        QVERIFY(view);
        view->setFocus();
        QCOMPARE(QApplication::focusWidget(), view);
        QString title;
        auto checkIn = whenShown<TfrmCheckIn>([&title](TfrmCheckIn *d) {
            title = d->windowTitle();
            d->reject();
        });
        if (key == Qt::Key_O)
            TMessageBox::QueueAnswer(QMessageBox::No);
        QTest::keyClick(view, Qt::Key(key), Qt::ControlModifier | Qt::ShiftModifier);
        QCOMPARE(key == Qt::Key_I ? title : TMessageBox::Shown().value(0), shown);
        QCOMPARE(OpenAssignmentRow(*app.dm), 0); // still out: both were declined
    }

    // The months beside Overdue read as words: "1 month", "4 months".
    void overview_overdueMonthsReadAsWords()
    {
        TApp app(false);
        TfrmTerritoryOverview d(*app.dm);
        QCOMPARE(d.edtOverdueMonths->text(), QString("4 months"));
        d.edtOverdueMonths->setValue(1);
        QCOMPARE(d.edtOverdueMonths->text(), QString("1 month"));
        d.edtOverdueMonths->setValue(2);
        QCOMPARE(d.edtOverdueMonths->text(), QString("2 months"));
    }
};

VORREL_TEST_CLASS(AssignmentsUITest)
#include "tst_AssignmentsUI.moc"
