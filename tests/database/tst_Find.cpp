#include "TestHelpers.h"
#include "TestMain.h"

#include "database/uFind.h"

#include <QLocale>
#include <QTest>

namespace {

// Two territories; "10" sorts before "2", as territory numbers are text.
//   2  Riverside, notes "Key under the mat"
//      search term 100 Oak Ave, Springfield 62701-
//      street Birch Rd: Ann Cole
//      street Oak Ave: Maria Hernandez 702-826-2399; the byte-coded José Ñúñez (312) 555-0147,
//                      also known as Pepe Nunez
//      do not call 555-010-9999 "asked twice"
//  10  Hillcrest
//      street Elm St: Tom Baker 312.555.0100, also known as Tommy Hernandez
//      do not call 702-555-0000
struct TFindFixture : TFixture
{
    TFindFixture()
    {
        create();
        addTerritory("2", "Riverside");
        dm->kbmTerritory->Edit();
        dm->fldTerritoryNotes->SetAsString("Key under the mat");
        dm->kbmTerritory->Post();
        dm->kbmSearchData->Append();
        setFields({dm->fldSearchDataHouseNo, dm->fldSearchDataStreetName, dm->fldSearchDataCity, dm->fldSearchDataZip},
                  "100|Oak Ave|Springfield|62701-");
        dm->kbmSearchData->Post();
        street("Oak Ave", "Springfield");
        resident("Maria|Hernandez|702-826-2399||12 Oak Ave");
        resident(QString::fromLatin1("Jos\xE9|\xD1\xFA\xF1" "ez|(312) 555-0147|Pepe Nunez|14 Oak Ave"));
        street("Birch Rd");
        resident("Ann|Cole||");
        doNotCall("555-010-9999", "asked twice");

        addTerritory("10", "Hillcrest");
        street("Elm St");
        resident("Tom|Baker|312.555.0100|Tommy Hernandez|3 Elm St");
        doNotCall("702-555-0000");
    }

    void street(const QByteArray &name, const QByteArray &city = {})
    {
        dm->kbmStreet->Append();
        dm->fldStreetName->SetAsString(name);
        if (!city.isEmpty())
            dm->fldStreetCity->SetAsString(city);
        dm->kbmStreet->Post();
    }
    // "First|Last|Phone|AltName|Address"
    void resident(const QString &values)
    {
        dm->kbmResident->Append();
        setFields({dm->fldResidentFirstName, dm->fldResidentLastName, dm->fldResidentPhone, dm->fldResidentAltName,
                   dm->fldResidentStreetAddress},
                  values);
        dm->kbmResident->Post();
    }
    void doNotCall(const QByteArray &phone, const QByteArray &notes = {})
    {
        dm->kbmDoNotCall->Append();
        dm->fldDoNotCallPhone->SetAsString(phone);
        if (!notes.isEmpty())
            dm->fldDoNotCallNotes->SetAsString(notes);
        dm->kbmDoNotCall->Post();
    }
};

// Each match as "territory number|table.field|value".
QStringList lines(const TFind &find)
{
    QStringList result;
    for (qsizetype i = 0; i < find.Count(); ++i) {
        const TFindMatch m = find.Match(i);
        result << QString::fromLatin1(m.Number) + '|' + m.Where() + '|' + QString::fromLatin1(m.Value);
    }
    return result;
}

// A large database is searched on two threads; twoThreads does so in a small one.
QStringList found(TdmMain &dm, const QByteArray &text, bool twoThreads = false)
{
    TFind find(dm);
    if (twoThreads)
        find.TwoThreadRows = 0;
    find.Run(text);
    return lines(find);
}

} // namespace

class FindTest : public QObject
{
    Q_OBJECT

private slots:
    void init() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }

    void matchingRules_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QStringList>("expected");
        const QStringList hernandez{"10|ResidentTable.AltName|Tommy Hernandez", "2|ResidentTable.LastName|Hernandez"};
        QTest::newRow("last and alternate names, territory 10 first") << QByteArray("hernandez") << hernandez;
        QTest::newRow("letter case ignored") << QByteArray("HERNANDEZ") << hernandez;
        QTest::newRow("blanks at the ends do not count") << QByteArray("  Hernandez ") << hernandez;
        QTest::newRow("letter case beyond ASCII")
            << QByteArray("\xF1\xDA\xD1" "EZ") << QStringList{QString::fromLatin1("2|ResidentTable.LastName|\xD1\xFA\xF1" "ez")};
        const QStringList maria{"2|ResidentTable.Phone|702-826-2399"};
        QTest::newRow("digits against a punctuated phone") << QByteArray("7028262399") << maria;
        QTest::newRow("punctuated text against the phone") << QByteArray("(702) 826-2399") << maria;
        QTest::newRow("part of a phone") << QByteArray("826-2399") << maria;
        QTest::newRow("dots") << QByteArray("702.826.2399") << maria;
        QTest::newRow("digits run across punctuation")
            << QByteArray("3125550") << QStringList{"10|ResidentTable.Phone|312.555.0100", "2|ResidentTable.Phone|(312) 555-0147"};
        QTest::newRow("digits find do-not-call numbers too")
            << QByteArray("702") << QStringList{"10|DoNotCallTable.Phone|702-555-0000", "2|ResidentTable.Phone|702-826-2399"};
        QTest::newRow("a do-not-call number") << QByteArray("5550109999") << QStringList{"2|DoNotCallTable.Phone|555-010-9999"};
        QTest::newRow("a do-not-call note") << QByteArray("TWICE") << QStringList{"2|DoNotCallTable.Notes|asked twice"};
        QTest::newRow("digits with a letter are plain text") << QByteArray("702 8x") << QStringList{};
        QTest::newRow("a territory's notes") << QByteArray("under the") << QStringList{"2|TerritoryTable.Notes|Key under the mat"};
        QTest::newRow("the end of a longer text") << QByteArray("MAT") << QStringList{"2|TerritoryTable.Notes|Key under the mat"};
        QTest::newRow("a territory number, and digits elsewhere")
            << QByteArray("10") << QStringList{"10|TerritoryTable.Number|10", "10|ResidentTable.Phone|312.555.0100",
                                               "2|SearchDataTable.HouseNo|100", "2|DoNotCallTable.Phone|555-010-9999"};
        QTest::newRow("a locality") << QByteArray("crest") << QStringList{"10|TerritoryTable.Locality|Hillcrest"};
        // Within a territory: its search terms, then each street with its residents.
        QTest::newRow("search term, street, residents in grid order")
            << QByteArray("oak") << QStringList{"2|SearchDataTable.StreetName|Oak Ave", "2|StreetTable.Name|Oak Ave",
                                                  "2|ResidentTable.StreetAddress|12 Oak Ave",
                                                  "2|ResidentTable.StreetAddress|14 Oak Ave"};
        QTest::newRow("a row's first matching field only") << QByteArray("tom") << QStringList{"10|ResidentTable.FirstName|Tom"};
        QTest::newRow("cities")
            << QByteArray("springfield") << QStringList{"2|SearchDataTable.City|Springfield", "2|StreetTable.City|Springfield"};
        QTest::newRow("a search term's ZIP") << QByteArray("62701") << QStringList{"2|SearchDataTable.Zip|62701-"};
        QTest::newRow("an alternate name") << QByteArray("pepe") << QStringList{"2|ResidentTable.AltName|Pepe Nunez"};
        QTest::newRow("nothing found") << QByteArray("Zebra") << QStringList{};
        QTest::newRow("only blanks find nothing") << QByteArray("   ") << QStringList{};
    }
    void matchingRules()
    {
        QFETCH(QByteArray, text);
        QFETCH(QStringList, expected);
        TFindFixture f;
        QCOMPARE(found(*f.dm, text), expected);
        QCOMPARE(found(*f.dm, text, true), expected);
    }

    // A search that loads only the residents holding its text finds what a
    // search over every resident finds; tables so loaded are never saved.
    void keptResidents_findWhatAllResidentsFind_data()
    {
        matchingRules_data();
        QTest::newRow("a percent sign, escaped in the file")
            << QByteArray("F%o") << QStringList{"10|ResidentTable.FirstName|Half%Off"};
    }
    void keptResidents_findWhatAllResidentsFind()
    {
        QFETCH(QByteArray, text);
        QFETCH(QStringList, expected);
        TFindFixture f;
        f.dm->SaveTables();
        // Residents enough for the file to be read in pieces on threads, on
        // the street of the territory made last.
        const QByteArray streetID = QByteArray::number(f.dm->fldStreetID->AsInteger());
        QByteArray file = f.read(QStringLiteral("ResidentTable.csv"));
        file += '"' + streetID + "\",\"Half%%Off\",\"Water\",,,,,,,\r\n";
        const QByteArray filler = '"' + streetID + "\",\"Filler\",\"Person\",,,\"Zz Way\",,,,\r\n";
        for (int i = 0; i < 40000; ++i)
            file += filler;
        f.write(QStringLiteral("ResidentTable.csv"), file);
        QVERIFY(file.size() > 1 << 20);

        f.dm->LoadTables();
        const QStringList all = found(*f.dm, text);
        QCOMPARE(all, expected);
        TLoadOptions options;
        options.KeepResident = TFind(*f.dm).ResidentHolding(text); // needs no finder behind it
        options.Threads = 2; // one thread reads line by line and keeps every row
        f.dm->LoadTables(options);
        QCOMPARE(found(*f.dm, text), all);
        QCOMPARE(found(*f.dm, text, true), all);
        QVERIFY(f.dm->kbmResident->TotalRowCount() < 10);

        f.dm->Modified = true;
        QCOMPARE(failureOf([&] { f.dm->SaveTables(); }),
                 QStringLiteral("Only the residents a search needs were loaded; nothing was saved"));
        QCOMPARE(failureOf([&] { f.dm->SaveChangedTables(); }),
                 QStringLiteral("Only the residents a search needs were loaded; nothing was saved"));
        QCOMPARE(f.read(QStringLiteral("ResidentTable.csv")), file);
    }

    // A match names what a user needs to find it: its territory, street and
    // resident, and the places of its rows in the grids once its territory
    // (and street) is current.
    void match_namesItsRowsAndTheirPlacesInTheGrids()
    {
        TFindFixture f;
        TFind find(*f.dm);
        find.Run("(702) 826-2399");
        QCOMPARE(find.Count(), 1);
        const TFindMatch m = find.Match(0);
        QCOMPARE(m.Number, QByteArray("2"));
        QCOMPARE(m.Locality, QByteArray("Riverside"));
        QCOMPARE(m.Street, QByteArray("Oak Ave"));
        QCOMPARE(m.Resident, QByteArray("Maria Hernandez"));
        QCOMPARE(m.Phone, QByteArray("702-826-2399"));
        QCOMPARE(m.Where(), QStringLiteral("ResidentTable.Phone"));

        TdmMain &dm = *f.dm;
        QVERIFY(dm.kbmTerritory->Locate("ID", {m.TerrID}, false));
        QCOMPARE(dm.fldTerritoryNumber->AsString(), QByteArray("2"));
        dm.kbmStreet->SetCurrentRow(m.StreetPlace);
        QCOMPARE(m.StreetPlace, 1); // Birch Rd comes first
        QCOMPARE(dm.fldStreetID->AsInteger(), m.StreetID);
        dm.kbmResident->SetCurrentRow(m.Place);
        QCOMPARE(dm.fldResidentLastName->AsString(), QByteArray("Hernandez"));

        find.Run("Tom");
        QCOMPARE(find.Count(), 1);
        const TFindMatch tom = find.Match(0);
        QCOMPARE(tom.Number, QByteArray("10"));
        QCOMPARE(tom.Street, QByteArray("Elm St"));
        QCOMPARE(tom.Phone, QByteArray("312.555.0100"));

        find.Run("birch");
        const TFindMatch street = find.Match(0);
        QCOMPARE(street.Street, QByteArray("Birch Rd"));
        QCOMPARE(street.StreetPlace, 0);
        QCOMPARE(street.Place, 0);
        dm.kbmStreet->SetCurrentRow(0);
        QCOMPARE(street.StreetID, dm.fldStreetID->AsInteger());

        find.Run("62701");
        const TFindMatch term = find.Match(0);
        QCOMPARE(term.Street, QByteArray("100 Oak Ave")); // a search term's house number and street
        QCOMPARE(term.StreetID, -1);
        QCOMPARE(term.Place, 0);
        QCOMPARE(term.Resident, QByteArray());
    }

    // Typing on looks only among the matches of the text before; that must
    // give what a search from scratch gives, also where a text turns into
    // digits that find phones whatever their punctuation.
    void typingOn_findsWhatAFreshSearchFinds_data()
    {
        QTest::addColumn<QByteArrayList>("texts");
        QTest::newRow("a name") << QByteArrayList{"h", "he", "her", "hern", "hernandez", "hernandez x"};
        QTest::newRow("a bracket, then digits") << QByteArrayList{"(", "(7", "(70", "(702) 8", "(702) 826-2399"};
        QTest::newRow("digits, then a letter") << QByteArrayList{"5", "55", "555-0", "555-0a"};
        QTest::newRow("back and on") << QByteArrayList{"ma", "m", "ma", "mar", "xmar"};
    }
    void typingOn_findsWhatAFreshSearchFinds()
    {
        QFETCH(QByteArrayList, texts);
        TFindFixture f;
        for (bool twoThreads : {false, true}) {
            TFind typing(*f.dm);
            if (twoThreads)
                typing.TwoThreadRows = 0;
            for (const QByteArray &text : texts) {
                typing.Run(text);
                QCOMPARE(lines(typing), found(*f.dm, text));
            }
        }
    }

    // A search in slices, abandoned for the next text now and then, or
    // interrupted by a change to the tables, finds what one search finds.
    void inSlices_findsWhatOneSearchFinds()
    {
        TFindFixture f;
        for (int t = 0; t < 40; ++t) { // a slice takes a few territories
            f.addTerritory(QByteArray::number(100 + t), "Elsewhere");
            f.street("Main St");
            f.resident("Lee|Hernandez|702-555-" + QString::number(1000 + t) + "||1 Main St");
        }
        for (bool twoThreads : {false, true}) {
            TFind find(*f.dm);
            if (twoThreads)
                find.TwoThreadRows = 0;
            auto finish = [&] {
                int slices = 1;
                while (!find.Continue(0))
                    ++slices;
                return slices;
            };
            find.Begin("h");
            QVERIFY(find.Pending());
            QVERIFY(finish() > 1);
            QVERIFY(!find.Pending());
            QCOMPARE(lines(find), found(*f.dm, "h"));
            find.Begin("her"); // among the matches of "h"
            finish();
            QCOMPARE(lines(find), found(*f.dm, "her"));
            find.Begin("e");
            QVERIFY(!find.Continue(0));
            find.Begin("el"); // "e" was left halfway: all rows are read again
            finish();
            QCOMPARE(lines(find), found(*f.dm, "el"));
            find.Begin("702-555");
            QVERIFY(!find.Continue(0));
            f.resident("Ben|Baker|702-555-9999"); // between two slices
            finish();
            QVERIFY(!find.Stale());
            QCOMPARE(lines(find), found(*f.dm, "702-555"));
            find.Begin("");
            QVERIFY(find.Continue(0));
            QCOMPARE(find.Count(), 0);
        }
    }

    // A change to any table makes earlier matches stale, and the next
    // search reads the tables again, also when the text only grew.
    void changedTables_makeMatchesStaleAndAreReadAgain()
    {
        TFindFixture f;
        TFind find(*f.dm);
        find.Run("Bak");
        QCOMPARE(find.Count(), 1);
        QVERIFY(!find.Stale());
        f.resident("Ben|Baker|"); // on Elm St, the current street
        QVERIFY(find.Stale());
        find.Run("Bake");
        QVERIFY(!find.Stale());
        QCOMPARE(lines(find), QStringList({"10|ResidentTable.LastName|Baker", "10|ResidentTable.LastName|Baker"}));

        f.dm->kbmResident->First();
        f.dm->kbmResident->Delete();
        QVERIFY(find.Stale());
        find.Run("Bake");
        QCOMPARE(find.Count(), 1);

        // the residents' order changes the places of their rows
        f.dm->kbmResident->SetIndexName("idxPhone");
        QVERIFY(find.Stale());
    }
};

VORREL_TEST_CLASS(FindTest)

#include "tst_Find.moc"
