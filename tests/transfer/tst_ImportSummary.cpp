/*
 * Checks the text the import of search terms shows about its columns and its result. It covers
 * which header names match which column and which are ignored, and how a street column and an
 * address column are told apart by which one holds house numbers. It also covers the singular and
 * plural in the summary counts, and the locality a created territory takes. Each test builds a
 * TSummaryFixture with one territory, writes a CSV, reads it with TImportTerms, checks ColumnsText
 * or the summary, then reads the stored terms back through TRowReader.
 */
#include "../database/TestHelpers.h"
#include "TestMain.h"

#include "transfer/uImportTerms.h"
#include "tableengine/uRowReader.h"

#include <QTest>

namespace {

// Territory 1, without search terms.
struct TSummaryFixture : TFixture
{
    TSummaryFixture()
    {
        create();
        addTerritory("1", "North");
        // Cleared after the setup rows so the import starts from an unmodified state.
        dm->Modified = false;
    }
    // Every search term as "territory|house|street", in the table's order.
    QStringList terms() const
    {
        // Territory IDs are mapped to their numbers first, so each term can be shown by its
        // territory's number rather than by its ID.
        QHash<qint64, QString> numbers;
        TRowReader territories(*dm->kbmTerritory);
        territories.ReadAll([&] {
            numbers.insert(territories.Number(dm->fldTerritoryID->Index()),
                           QString::fromLatin1(territories.Text(dm->fldTerritoryNumber->Index())));
        });
        QStringList result;
        TRowReader reader(*dm->kbmSearchData);
        reader.ReadAll([&] {
            // A term whose territory ID has no row shows as "?", which no expected list holds, so
            // such a term fails the comparison.
            result << numbers.value(reader.Number(dm->fldSearchDataTerrID->Index()), "?") + '|'
                    + QString::fromLatin1(reader.Text(dm->fldSearchDataHouseNo->Index())) + '|'
                    + QString::fromLatin1(reader.Text(dm->fldSearchDataStreetName->Index()));
        });
        return result;
    }
    // Each territory as "number|locality".
    QStringList territories() const
    {
        QStringList result;
        TRowReader reader(*dm->kbmTerritory);
        // Read in the order of the index named idxNumber, the order the expected lists are written
        // in.
        reader.ReadAllBy(QStringLiteral("idxNumber"), [&] {
            result << QString::fromLatin1(reader.Text(dm->fldTerritoryNumber->Index())) + '|'
                    + QString::fromLatin1(reader.Text(dm->fldTerritoryLocality->Index()));
        });
        return result;
    }
};

// A header with both a Street and a Street Address column; the rows the tests add after it put the
// house numbers only in Street Address.
const QByteArray kExportHeader = "Territory,Locality,Street,First Name,Last Name,Phone,Alternate Names,Street Address,"
                                 "City,State,Zip,Do Not Call\n";

} // namespace

class ImportSummaryTest : public QObject
{
    Q_OBJECT

private slots:
    // The columns matched (and as what) and those ignored; of a street and an
    // address column, the one with house numbers is the address, and it says so.
    void columnsText_andTheAddressChosen_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QString>("columns");
        QTest::addColumn<QStringList>("terms");

        // The trailing semicolon gives a fifth column with no header, shown as "column 5"; with no
        // house number column the house number stays empty and the street is upper-cased.
        QTest::newRow("matched and ignored")
            << QByteArray("Terr;Street;City;Remark;\n1;Oak St;Dover;call late;x\n")
            << "Columns: \"Terr\" as Territory, \"Street\" as Street, \"City\" as City; ignored: \"Remark\", column 5"
            << QStringList{"1||OAK ST"};
        // Name, Phone and Notes are matched, but the stored term still holds only the territory
        // and the street.
        QTest::newRow("a list of residents: names, phones and notes")
            << QByteArray("Territory,Street,Name,Phone,Notes\n1,Oak St,Ann Lee,3025550100,call late\n")
            << "Columns: \"Territory\" as Territory, \"Street\" as Street, \"Name\" as Name, \"Phone\" as Phone, \"Notes\" "
               "as Do Not Call Notes"
            << QStringList{"1||OAK ST"};
        // Street Address holds "12 Oak St", so it is split into house 12 and street OAK ST; Street
        // is only a fallback for rows where Street Address is empty.
        QTest::newRow("a contact export: Street Address has the house numbers")
            << kExportHeader + "1,North,Oak St,Ann,Lee,555-0100,,12 Oak St,Dover,DE,19901,\n"
                               "1,North,Oak St,Bo,Ray,555-0101,,14 Oak St,Dover,DE,19901,\n"
            << "Columns: \"Territory\" as Territory, \"First Name\" as First Name, \"Last Name\" as Last Name, \"Phone\" as "
               "Phone, \"Alternate Names\" as Alternate Names, \"Street Address\" as Address, \"City\" as City, \"State\" as "
               "State, \"Zip\" as Zip, \"Do Not Call\" as Do Not Call; ignored: \"Locality\", \"Street\" (\"Street Address\" "
               "holds the house numbers: it is the address, and \"Street\" is read only where it is empty)"
            << QStringList{"1|12|OAK ST", "1|14|OAK ST"};
        // The reverse case: Street holds the numbers and becomes the address, and Street Address
        // ("Rear" or empty) is not even a fallback.
        QTest::newRow("Street has the house numbers")
            << QByteArray("Territory,Street,Street Address\n1,12 Oak St,Rear\n1,14 Oak St,\n")
            << "Columns: \"Territory\" as Territory, \"Street\" as Address; ignored: \"Street Address\" (\"Street\" holds the "
               "house numbers: it is the address, and \"Street Address\" is ignored)"
            << QStringList{"1|12|OAK ST", "1|14|OAK ST"};
        // Neither column starts with a number, so Street stays the street and no house number is
        // stored.
        QTest::newRow("neither has house numbers")
            << QByteArray("Territory,Street,Street Address\n1,Oak St,Rear\n")
            << "Columns: \"Territory\" as Territory, \"Street\" as Street; ignored: \"Street Address\" (neither \"Street\" "
               "nor \"Street Address\" holds house numbers: \"Street\" is the street, and \"Street Address\" is ignored)"
            << QStringList{"1||OAK ST"};
        // A House column supplies the number, so no choice is made and no explanation is added.
        QTest::newRow("with a house number column both are what they say")
            << QByteArray("Territory,House,Street,Street Address\n1,3,Oak St,3 Oak St\n")
            << "Columns: \"Territory\" as Territory, \"House\" as House Number, \"Street\" as Street, \"Street Address\" as "
               "Address"
            << QStringList{"1|3|OAK ST"};
        // With nothing matched, Import adds no term.
        QTest::newRow("nothing matched") << QByteArray("Remark,Age\nLee,55\n")
                                         << "Columns: none matched; ignored: \"Remark\", \"Age\"" << QStringList{};
    }
    void columnsText_andTheAddressChosen()
    {
        QFETCH(QByteArray, file);
        QFETCH(QString, columns);
        QFETCH(QStringList, terms);
        TSummaryFixture f;
        f.write("in.csv", file);
        TImportTerms import(*f.dm);
        import.ReadFile(f.path("in.csv"));
        // ColumnsText is taken after ReadFile and before Import, so it reflects the matching
        // alone; the stored terms then show which column was used as the address.
        QCOMPARE(import.ColumnsText(), columns);
        import.Import();
        QCOMPARE(f.terms(), terms);
    }

    // The choice is named only while the columns are as matched.
    void columnsText_afterAColumnIsChanged_namesNoChoice()
    {
        TSummaryFixture f;
        f.write("in.csv", kExportHeader + "1,North,Oak St,Ann,Lee,555-0100,,12 Oak St,Dover,DE,19901,\n");
        TImportTerms import(*f.dm);
        import.ReadFile(f.path("in.csv"));
        QVERIFY(import.ColumnsText().contains("holds the house numbers"));
        import.Columns[1] = TImportColumn::City;
        // Columns[1] is the Locality column; once it is set by hand the text names it as City and
        // drops the explanation, which holds only for the columns as matched.
        QVERIFY(import.ColumnsText().contains("\"Locality\" as City"));
        QVERIFY(!import.ColumnsText().contains("holds the house numbers"));
    }

    void summaryText_countsInTheSingularForOne_data()
    {
        QTest::addColumn<int>("imported");
        QTest::addColumn<int>("territories");
        QTest::addColumn<QString>("text");
        // Only a count of exactly 1 takes the singular: 0 and 21 take "terms" and "territories",
        // each count judged on its own.
        QTest::newRow("one and one") << 1 << 1 << "1 search term imported into 1 territory; 0 already there; 0 refused";
        QTest::newRow("none") << 0 << 0 << "0 search terms imported into 0 territories; 0 already there; 0 refused";
        QTest::newRow("many into one") << 21 << 1 << "21 search terms imported into 1 territory; 0 already there; 0 refused";
        QTest::newRow("many into many") << 2 << 2 << "2 search terms imported into 2 territories; 0 already there; 0 refused";
    }
    void summaryText_countsInTheSingularForOne()
    {
        QFETCH(int, imported);
        QFETCH(int, territories);
        QFETCH(QString, text);
        // The summary is filled directly without an import, so Text() is checked alone;
        // AlreadyThere and Refused are left as they are and show as 0.
        TImportSummary summary;
        summary.Imported = imported;
        summary.Territories = territories;
        QCOMPARE(summary.Text(), text);
    }

    // A territory made by the import is named after the city most of its
    // rows name; a tie goes to the city named first; no city, no locality.
    // A territory that was there keeps its own.
    void createTerritories_takeTheCityMostRowsName()
    {
        TSummaryFixture f;
        // Territory 5 names Dover once and Camden twice, so it takes CAMDEN; 6 names no city and
        // gets an empty locality; 7 names Milford and Lewes once each, and the tie goes to
        // MILFORD; 1 existed as North and keeps it although its row names Lewes.
        f.write("in.csv", "Territory,Street,City\n"
                          "5,Oak St,Dover\n5,Elm St,Camden\n5,Ash St,Camden\n"
                          "6,Pine St,\n"
                          "7,A St,Milford\n7,B St,Lewes\n"
                          "1,C St,Lewes\n");
        TImportTerms import(*f.dm);
        import.ReadFile(f.path("in.csv"));
        import.CreateTerritories = true;
        // Seven rows go into four territories: 5, 6 and 7 created, 1 already there;
        // CreateTerritories was set before Import.
        QCOMPARE(import.Import().Text(), "7 search terms imported into 4 territories; 0 already there; 0 refused");
        QCOMPARE(f.territories(), (QStringList{"1|North", "5|CAMDEN", "6|", "7|MILFORD"}));
    }
};

VORREL_TEST_CLASS(ImportSummaryTest)
#include "tst_ImportSummary.moc"
