/*
 * Tests that TDataSource, a Qt item model over a TMemTable, reports table changes to its views
 * with row-level signals, rereads detail tables when the master row moves, and refuses cells
 * longer than their field. Each test builds a TFixture database and wraps its tables in
 * TDataSource models. A QAbstractItemModelTester checks each model's consistency. TModelSignals
 * counts the signals the model emits, while the test drives the table directly and reads the
 * results back through rowCount, index and data.
 */
#include "TestMain.h"
#include "../database/TestHelpers.h"
#include "shell/uDataSource.h"

#include <QAbstractItemModelTester>
#include <QLocale>
#include <QSignalSpy>
#include <QTest>

namespace {

// Counts what a model told its views.
struct TModelSignals
{
    // The spies connect here, so only signals emitted after construction are counted; building
    // this after the TDataSource keeps the initial load out of the counts.
    explicit TModelSignals(TDataSource &ds)
        : Resets(&ds, &QAbstractItemModel::modelReset), Inserted(&ds, &QAbstractItemModel::rowsInserted),
          Removed(&ds, &QAbstractItemModel::rowsRemoved), Moved(&ds, &QAbstractItemModel::rowsMoved),
          Changed(&ds, &QAbstractItemModel::dataChanged)
    {
    }
    QString Counts() const
    {
        // Changed is spied but left out of this string, so an edit posted in place compares as all
        // zeros even though its cells changed.
        return QStringLiteral("reset %1, inserted %2, removed %3, moved %4")
            .arg(Resets.count()).arg(Inserted.count()).arg(Removed.count()).arg(Moved.count());
    }
    QSignalSpy Resets, Inserted, Removed, Moved, Changed;
};

// Reads each row's column 0 display text in model order, so both ordering and an unposted new row
// (which shows as an empty entry) appear in the list.
QByteArrayList shownNumbers(TDataSource &ds)
{
    QByteArrayList numbers;
    for (int r = 0; r < ds.rowCount(); ++r)
        numbers << ds.index(r, 0).data().toString().toLatin1();
    return numbers;
}

} // namespace

class DataSourceTest : public QObject
{
    Q_OBJECT

private slots:
    // Fixes the default locale so any locale-dependent text the model produces is the same on
    // every machine.
    void init() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }

    // Posts, inserts and deletes reach the views row by row; only order
    // changes reset the model. The model tester checks every step.
    void rowChanges_areTold_rowByRow_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("counts");
        QTest::addColumn<QByteArrayList>("shown"); // column 0 (Number) afterwards
        // The table starts as 2, 4, 6 ordered by Number with row 1 ("4") current, so Append adds
        // the blank row at the end while Insert puts it before "4".
        QTest::newRow("append") << "append" << "reset 0, inserted 1, removed 0, moved 0" << QByteArrayList{"2", "4", "6", ""};
        QTest::newRow("insert in the middle") << "insert" << "reset 0, inserted 1, removed 0, moved 0"
                                              << QByteArrayList{"2", "", "4", "6"};
        QTest::newRow("cancel an insert") << "insert,cancel" << "reset 0, inserted 1, removed 1, moved 0"
                                          << QByteArrayList{"2", "4", "6"};
        QTest::newRow("post an insert in its place") << "insert 3,post" << "reset 0, inserted 1, removed 0, moved 0"
                                                      << QByteArrayList{"2", "3", "4", "6"};
        // "9" is inserted at row 1 and belongs after "6" once posted, so the model reports one
        // insert then one move instead of a reset.
        QTest::newRow("post an insert that moves") << "insert 9,post" << "reset 0, inserted 1, removed 0, moved 1"
                                                    << QByteArrayList{"2", "4", "6", "9"};
        QTest::newRow("post an edit in place") << "edit 5,post" << "reset 0, inserted 0, removed 0, moved 0"
                                                << QByteArrayList{"2", "5", "6"};
        QTest::newRow("post an edit that moves down") << "edit 8,post" << "reset 0, inserted 0, removed 0, moved 1"
                                                       << QByteArrayList{"2", "6", "8"};
        // Last makes "6" current; editing it to 1 sends it to the top, giving 1, 2, 4.
        QTest::newRow("post an edit that moves up") << "last,edit 1,post" << "reset 0, inserted 0, removed 0, moved 1"
                                                     << QByteArrayList{"1", "2", "4"};
        QTest::newRow("delete") << "delete" << "reset 0, inserted 0, removed 1, moved 0" << QByteArrayList{"2", "6"};
        // Localities c, b, a ordered ascending give numbers 6, 4, 2, and a change of order is
        // reported as a single reset.
        QTest::newRow("order by another field") << "order" << "reset 1, inserted 0, removed 0, moved 0"
                                                << QByteArrayList{"6", "4", "2"};
    }
    void rowChanges_areTold_rowByRow()
    {
        QFETCH(QString, action);
        QFETCH(QString, counts);
        QFETCH(QByteArrayList, shown);
        TFixture f;
        f.create();
        f.addTerritory("2", "c");
        f.addTerritory("4", "b");
        f.addTerritory("6", "a");
        TMemTable &t = *f.dm->kbmTerritory;
        t.SetIndexFieldNames("Number");
        // Row 1 is "4" because the index orders by Number; insert, edit and delete act on that
        // row.
        t.SetCurrentRow(1);
        TDataSource ds(t);
        QAbstractItemModelTester tester(&ds, QAbstractItemModelTester::FailureReportingMode::QtTest);
        TModelSignals spy(ds);
        for (const QString &step : action.split(',')) {
            // Takes the text after the first space, so "insert 9" gives "9"; one-word steps give
            // an empty argument.
            const QString arg = step.section(' ', 1);
            if (step == "append")
                t.Append();
            else if (step.startsWith("insert"))
                t.Insert();
            else if (step.startsWith("edit"))
                t.Edit();
            else if (step == "cancel")
                t.Cancel();
            else if (step == "post")
                t.Post();
            else if (step == "delete")
                t.Delete();
            else if (step == "last")
                t.Last();
            else if (step == "order")
                t.SetIndexFieldNames("Locality");
            // The value is set after the step so it lands on the record that step has just put
            // into insert or edit state.
            if (!arg.isEmpty())
                f.dm->fldTerritoryNumber->SetAsString(arg.toLatin1());
        }
        QCOMPARE(spy.Counts(), counts);
        QCOMPARE(shownNumbers(ds), shown);
        // While a row is being inserted, the model shows one more row than the table's
        // RecordCount.
        QCOMPARE(ds.rowCount(), t.RecordCount() + (t.State() == TDataSetState::dsInsert ? 1 : 0));
        // After every sequence of actions the model must still point at a valid current row.
        QCOMPARE(ds.CurrentModelRow() >= 0, true);
    }

    // A master row change rereads its details; the master's own model is not reset.
    void masterMove_refreshesDetailsOnly()
    {
        TFixture f;
        f.create();
        f.fillOneTerritory("1");
        f.fillOneTerritory("2");
        TDataSource territories(*f.dm->kbmTerritory);
        TDataSource streets(*f.dm->kbmStreet);
        TDataSource residents(*f.dm->kbmResident);
        QAbstractItemModelTester t1(&territories, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QAbstractItemModelTester t2(&streets, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QAbstractItemModelTester t3(&residents, QAbstractItemModelTester::FailureReportingMode::QtTest);
        // The spies start after all three models exist, so only the effects of First and the added
        // resident are counted.
        TModelSignals master(territories), detail(residents);
        f.dm->kbmTerritory->First();
        QCOMPARE(master.Resets.count(), 0);
        // Moving the master resets the resident model once, while the territory model itself is
        // not reset.
        QCOMPARE(detail.Resets.count(), 1);
        QCOMPARE(residents.rowCount(), 2);
        f.addResident("Dane");
        // The new resident arrives as one inserted row, and the reset count stays at the one
        // caused by First.
        QCOMPARE(detail.Counts(), QStringLiteral("reset 1, inserted 1, removed 0, moved 0"));
        QCOMPARE(residents.rowCount(), 3);
    }

    // A cell typed longer than its field is refused with a message naming
    // the field and its size; the row keeps its value and is not modified.
    void cellLongerThanItsField_isRefusedNotCut()
    {
        TFixture f;
        f.create();
        f.addTerritory("1", "North");
        // Clears the flag so the test can show that a refused cell leaves it unset.
        f.dm->Modified = false;
        TDataSource ds(*f.dm->kbmTerritory);
        QStringList errors;
        ds.OnError = [&](const QString &message) { errors << message; };
        const int locality = ds.ColumnOfField(f.dm->fldTerritoryLocality->Index());
        QVERIFY(locality >= 0);
        // 49 characters is one over the 48 limit, so setData returns false, reports through
        // OnError and never starts an edit.
        QVERIFY(!ds.setData(ds.index(0, locality), QString(49, u'x'), Qt::EditRole));
        QCOMPARE(errors, QStringList{"Locality is longer than 48 characters"});
        QCOMPARE(f.dm->kbmTerritory->State(), TDataSetState::dsBrowse);
        QCOMPARE(f.dm->fldTerritoryLocality->AsString(), QByteArray("North"));
        QVERIFY(!f.dm->Modified);
        // Exactly 48 characters is accepted, and setData leaves the table in edit state, so Post
        // is needed to store the value.
        QVERIFY(ds.setData(ds.index(0, locality), QString(48, u'x'), Qt::EditRole));
        f.dm->kbmTerritory->Post();
        QCOMPARE(f.dm->fldTerritoryLocality->AsString(), QByteArray(48, 'x'));
    }
};

VORREL_TEST_CLASS(DataSourceTest)
#include "tst_DataSource.moc"
