/*
 * Checks the territory overview list against a fixture of three territories whose check-outs and
 * check-ins are set in days relative to today. The fixture turns these into standings with
 * TerritoryStandings and loads them into a TTerritoryOverview through SetRows. The tests then read
 * the list back as CSV, as HTML or as its Number column, in its current row order. Sorting is two
 * steps: SortedOrder computes an order and Reorder applies it. The order a filter gives must also
 * be what its ChoiceOrder column and direction produce.
 */
#include "../database/TestHelpers.h"
#include "TestMain.h"

#include "common/uLocaleFormats.h"
#include "database/uAssignments.h"
#include "transfer/uTerritoryOverview.h"

#include <QLocale>
#include <QTest>

#include <tuple>

namespace {

QDate day(int offset)
{
    // Offsets from today keep the day counts fixed on any run: day(-5) always yields Days 5 in the
    // expected CSV.
    return QDate::currentDate().addDays(offset);
}

// Territory 2 out to a name a web page could have made a formula, 3 worked
// 20 days ago, 10 never worked; localities a spreadsheet could misread.
struct TOverviewFixture : TFixture
{
    TOverviewFixture()
    {
        // Territories are added as 10, 3, 2, so a list that comes out 2, 3, 10 shows a sort and
        // not the order of insertion.
        create();
        addTerritory("10", "Hill, \"East\"");
        addTerritory("3", "-North");
        // Out 50 days ago and back 20 days ago, territory 3 shows Days 20 and one check-in within
        // 12 months.
        CheckOutTerritory(*dm, "JOHN SMITH", day(-50));
        CheckInTerritory(*dm, day(-20));
        addTerritory("2", "=cmd|' /C calc'!A0");
        CheckOutTerritory(*dm, "@Ann", day(-5));
    }

    TTerritoryOverview list(TStandingFilter filter = TStandingFilter::All) const
    {
        TTerritoryOverview overview;
        // The standings and SetRows get the same day(0), so Days and dates count from one
        // reference date.
        overview.SetRows(TerritoryStandings(*dm, filter, 0, day(0)), day(0));
        return overview;
    }

    static QStringList numbers(const TTerritoryOverview &list)
    {
        // Collects each row's Number text in the list's current order, so filters and Reorder show
        // up as a plain list to compare.
        QStringList result;
        for (qsizetype r = 0; r < list.RowCount(); ++r)
            result << list.Text(r, TTerritoryOverview::colNumber);
        return result;
    }
};

} // namespace

class TerritoryOverviewTest : public QObject
{
    Q_OBJECT

private slots:
    // Runs before each test, so the dates and numbers in the expected strings don't depend on the
    // machine's locale.
    void init() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }

    // The list saves as the contact export does: a byte-order mark, CR LF,
    // quotes where needed and no value a spreadsheet would run.
    void csv_isSpreadsheetCSVWithoutFormulas()
    {
        TOverviewFixture f;
        const QByteArray csv = f.list().CSV();
        // The rows come in number order. Cells starting with =, - or @ get a leading apostrophe.
        // The locality with a comma and quotes is quoted, with its quotes doubled. Territory 10,
        // never worked, leaves its dates and Days empty and counts 0.
        QCOMPARE(csv, QByteArray("\xEF\xBB\xBF" "Number,Locality,Checked Out To,Out Since,Days,Last Checked In,"
                                 "Worked (12 Months),Last Query Time,Numbers,Called,Reached\r\n"
                                 "2,'=cmd|' /C calc'!A0,'@Ann,")
                          + FormatShortDate(day(-5)).toUtf8() + ",5,,0,,0,0,0\r\n"
                          + "3,'-North,,,20," + FormatShortDate(day(-20)).toUtf8() + ",1,,0,0,0\r\n"
                          + "10,\"Hill, \"\"East\"\"\",,,,,0,,0,0,0\r\n");
    }

    void sortedOrder_data()
    {
        QTest::addColumn<int>("column");
        QTest::addColumn<bool>("ascending");
        QTest::addColumn<QStringList>("numbers");
        using O = TTerritoryOverview;
        // A text sort would put "10" before "2", so 2, 3, 10 proves the numbers compare as
        // numbers.
        QTest::newRow("number, as numbers") << int(O::colNumber) << true << QStringList{"2", "3", "10"};
        QTest::newRow("number, down") << int(O::colNumber) << false << QStringList{"10", "3", "2"};
        // Days are 5 for 2, 20 for 3 and empty for 10. The empty row stays last in both
        // directions.
        QTest::newRow("days, never worked last") << int(O::colDays) << true << QStringList{"2", "3", "10"};
        QTest::newRow("days down, never worked still last") << int(O::colDays) << false << QStringList{"3", "2", "10"};
        QTest::newRow("publisher, empty last") << int(O::colPublisher) << true << QStringList{"2", "3", "10"};
        // Only 3 has a check-in. An empty Last Checked In sorts as the oldest: last when
        // descending, first when ascending, with 2 before 10 among the empties.
        QTest::newRow("last in down, never worked last") << int(O::colLastIn) << false << QStringList{"3", "2", "10"};
        QTest::newRow("last in up, never worked first") << int(O::colLastIn) << true << QStringList{"2", "10", "3"};
        // 2 and 10 are both worked 0 times and 3 once, so the tie keeps number order.
        QTest::newRow("worked, ties in number order") << int(O::colWorked) << true << QStringList{"2", "10", "3"};
    }
    void sortedOrder()
    {
        QFETCH(int, column);
        QFETCH(bool, ascending);
        QFETCH(QStringList, numbers);
        TOverviewFixture f;
        TTerritoryOverview list = f.list();
        // SortedOrder leaves the list as it is; only Reorder moves the rows.
        list.Reorder(list.SortedOrder(column, ascending));
        QCOMPARE(TOverviewFixture::numbers(list), numbers);
    }

    // Each choice comes in the order of a column, so that the list can show
    // it as the heading's sort: sorting by that column gives it again.
    void choiceOrder_isTheOrderOfItsColumn_data()
    {
        QTest::addColumn<int>("filter");
        QTest::addColumn<QStringList>("numbers");
        // 10 never worked, 3 worked 20 days ago, 2 out 5 days (never worked
        // before), 4 worked 300 and 5 400 days ago, 6 out 200 days after a
        // check-in 250 days ago, 7 worked 300 days ago like 4.
        QTest::newRow("all: by number") << int(TStandingFilter::All) << QStringList{"2", "3", "4", "5", "6", "7", "10"};
        // 10 was never worked, then comes the longest time since check-in: 5 at 400 days, then 4
        // and 7 at 300 days in number order, then 3 at 20. Territories 2 and 6 are out.
        QTest::newRow("available: never worked, then longest since")
            << int(TStandingFilter::Available) << QStringList{"10", "5", "4", "7", "3"};
        QTest::newRow("out: longest out first") << int(TStandingFilter::Out) << QStringList{"6", "2"};
        QTest::newRow("overdue") << int(TStandingFilter::Overdue) << QStringList{"6"};
        // 2 and 10 were never checked in, and 5 was last in 400 days ago. 4, 7 and 3 came back
        // within the year.
        QTest::newRow("unworked: never worked, then oldest check-in")
            << int(TStandingFilter::Unworked) << QStringList{"2", "10", "5"};
    }
    void choiceOrder_isTheOrderOfItsColumn()
    {
        QFETCH(int, filter);
        QFETCH(QStringList, numbers);
        TOverviewFixture f;
        // Each tuple gives a territory number and its check-out and check-in offsets. 4 and 7
        // share a check-in day to force a tie.
        for (const auto &[number, out, in] : {std::tuple{"4", -310, -300}, std::tuple{"5", -410, -400}, std::tuple{"7", -305, -300}}) {
            f.addTerritory(number);
            CheckOutTerritory(*f.dm, "ANN", day(out));
            CheckInTerritory(*f.dm, day(in));
        }
        // Territory 6 is worked, then out again for 200 days. It is the only one out long enough
        // to be overdue, while 2 has been out only 5 days.
        f.addTerritory("6");
        CheckOutTerritory(*f.dm, "BOB", day(-260));
        CheckInTerritory(*f.dm, day(-250));
        CheckOutTerritory(*f.dm, "CY", day(-200));
        TTerritoryOverview list = f.list(TStandingFilter(filter));
        QCOMPARE(TOverviewFixture::numbers(list), numbers);
        const TTerritoryOverview::TSortKey key = TTerritoryOverview::ChoiceOrder(TStandingFilter(filter));
        // Sorting by the column ChoiceOrder names must leave the filter's order unchanged.
        list.Reorder(list.SortedOrder(key.Column, key.Ascending));
        QCOMPARE(TOverviewFixture::numbers(list), numbers);
        // and from the order of another column back to it
        list.Reorder(list.SortedOrder(TTerritoryOverview::colNumber, false));
        list.Reorder(list.SortedOrder(key.Column, key.Ascending));
        QCOMPARE(TOverviewFixture::numbers(list), numbers);
    }

    void html_escapesValuesAndAlignsNumbers()
    {
        TOverviewFixture f;
        // Only territory 2 is out, so the heading counts "1 territory", against "3 territories"
        // for All. The title is HTML-escaped.
        const QString html = QString::fromUtf8(f.list(TStandingFilter::Out).Html("Out <now>", QDate(2026, 3, 4)));
        QVERIFY(html.contains("<h1>Territory Overview: Out &lt;now&gt;</h1>\n<p>3/4/2026, 1 territory</p>"));
        QVERIFY(QString::fromUtf8(f.list().Html("All", QDate(2026, 3, 4))).contains("<p>3/4/2026, 3 territories</p>"));
        // In HTML the values keep their text as it is: the apostrophe guard belongs to CSV alone.
        QVERIFY(html.contains("<td>2</td><td>=cmd|' /C calc'!A0</td><td>@Ann</td>"));
        // Numeric cells carry class "n", which aligns them apart from text cells.
        QVERIFY(html.contains("<td class=\"n\">5</td>"));
        QVERIFY(!html.contains("North"));
    }
};

VORREL_TEST_CLASS(TerritoryOverviewTest)
#include "tst_TerritoryOverview.moc"
