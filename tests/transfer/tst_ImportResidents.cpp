/*
 * Tests the residents part of TImportTerms and its round trip with TExportContacts. A fixture
 * holds territories 1 and 2 and a street of territory 1, and its helpers print streets, residents,
 * do-not-call entries and every changed table as sorted text, with null shown as "~". Each test
 * writes list.csv, sets RemoveDuplicates and CreateTerritories, reads the file and calls Plan or
 * Import. The tests compare those texts, the summary and the rejected-rows file, and check that a
 * failed import leaves the tables, counters and current record as they were.
 */
#include "../database/TestHelpers.h"
#include "TestMain.h"

#include "tableengine/uRowReader.h"
#include "transfer/uExportContacts.h"
#include "transfer/uImportTerms.h"

#include <QTest>

namespace {

QString text(const TRowReader &reader, int field)
{
    // Null shows as "~" so a null field is told apart from an empty one, as in the expected "||"
    // against "~".
    return reader.Null(field) ? QStringLiteral("~")
                              : QString::fromLatin1(reader.Text(field).data(), qsizetype(reader.Text(field).size()));
}

// Territory 1 "North" with the street OAK ST of Dover; territory 2 "South".
struct TResidentsFixture : TFixture
{
    TResidentsFixture()
    {
        create();
        addTerritory("1", "North");
        // The street is appended right after territory 1, making OAK ST that territory's;
        // setFields fills the listed fields from the '|'-separated values in order.
        dm->kbmStreet->Append();
        setFields({dm->fldStreetName, dm->fldStreetCity, dm->fldStreetState, dm->fldStreetZip}, "OAK ST|DOVER|DE|19901");
        dm->kbmStreet->Post();
        addTerritory("2", "South");
        // Cleared so a test can tell whether the import set Modified.
        dm->Modified = false;
    }

    QHash<qint64, QString> numbers() const
    {
        QHash<qint64, QString> result;
        TRowReader reader(*dm->kbmTerritory);
        // Maps each territory ID to its number for the printing helpers.
        reader.ReadAll([&] { result.insert(reader.Number(dm->fldTerritoryID->Index()), text(reader, dm->fldTerritoryNumber->Index())); });
        return result;
    }

    // Each street as "territory|name|city|state|zip", sorted.
    QStringList streets() const
    {
        const QHash<qint64, QString> territories = numbers();
        QStringList result;
        TRowReader reader(*dm->kbmStreet);
        reader.ReadAll([&] {
            // A street whose territory ID is not found prints as "?".
            result << territories.value(reader.Number(dm->fldStreetTerrID->Index()), "?") + '|'
                    + text(reader, dm->fldStreetName->Index()) + '|' + text(reader, dm->fldStreetCity->Index()) + '|'
                    + text(reader, dm->fldStreetState->Index()) + '|' + text(reader, dm->fldStreetZip->Index());
        });
        result.sort();
        return result;
    }

    // Each resident as "territory|street|first|last|phone|alternate names|address|city|state|zip",
    // null as "~", sorted.
    QStringList residents() const
    {
        const QHash<qint64, QString> territories = numbers();
        QHash<qint64, QString> streetOf;
        TRowReader streets(*dm->kbmStreet);
        streets.ReadAll([&] {
            // Maps each street ID to "territory|name", so a resident prints with its street's
            // territory and name.
            streetOf.insert(streets.Number(dm->fldStreetID->Index()),
                            territories.value(streets.Number(dm->fldStreetTerrID->Index()), "?") + '|'
                                + text(streets, dm->fldStreetName->Index()));
        });
        QStringList result;
        TRowReader reader(*dm->kbmResident);
        reader.ReadAll([&] {
            QStringList parts{streetOf.value(reader.Number(dm->fldResidentStreetID->Index()), "?")};
            for (const TField *f : {dm->fldResidentFirstName, dm->fldResidentLastName, dm->fldResidentPhone,
                                    dm->fldResidentAltName, dm->fldResidentStreetAddress, dm->fldResidentCity,
                                    dm->fldResidentState, dm->fldResidentZip})
                parts << text(reader, f->Index());
            result << parts.join('|');
        });
        result.sort();
        return result;
    }

    // Each do-not-call entry as "territory|phone|notes", sorted.
    QStringList doNotCall() const
    {
        const QHash<qint64, QString> territories = numbers();
        QStringList result;
        TRowReader reader(*dm->kbmDoNotCall);
        reader.ReadAll([&] {
            result << territories.value(reader.Number(dm->fldDoNotCallTerrID->Index()), "?") + '|'
                    + text(reader, dm->fldDoNotCallPhone->Index()) + '|' + text(reader, dm->fldDoNotCallNotes->Index());
        });
        result.sort();
        return result;
    }

    // Every table the import may change, as text, with the counters of new IDs.
    QStringList everything() const
    {
        // The territories print with their IDs and the search data with its first field as a
        // number and the next five as text; the AutoIncCounter values show IDs given out even if
        // the rows holding them were removed.
        QStringList all = residents() + streets() + doNotCall();
        TRowReader territories(*dm->kbmTerritory);
        territories.ReadAll([&] {
            all << QString::number(territories.Number(dm->fldTerritoryID->Index())) + ':'
                    + text(territories, dm->fldTerritoryNumber->Index()) + ':'
                    + text(territories, dm->fldTerritoryLocality->Index());
        });
        TRowReader terms(*dm->kbmSearchData);
        terms.ReadAll([&] {
            QStringList parts{QString::number(terms.Number(0))};
            for (int f = 1; f < 6; ++f)
                parts << text(terms, f);
            all << parts.join(':');
        });
        all << QStringLiteral("ids %1 %2").arg(dm->kbmTerritory->AutoIncCounter()).arg(dm->kbmStreet->AutoIncCounter());
        return all;
    }

    TImportSummary import(const QByteArray &file, bool removeDuplicates = true, bool createTerritories = false)
    {
        write("list.csv", file);
        // RemoveDuplicates is set before reading; CreateTerritories is set after ReadFile and
        // before Import.
        dm->SetRemoveDuplicates(removeDuplicates);
        TImportTerms importer(*dm);
        importer.ReadFile(path("list.csv"));
        importer.CreateTerritories = createTerritories;
        return importer.Import();
    }
};

// Address is split into House and Street, lines end in LF only, and there is no Do Not Call
// column.
const QByteArray kHeader = "Territory,House,Street,City,State,Zip,First Name,Last Name,Phone\n";

} // namespace

class ImportResidentsTest : public QObject
{
    Q_OBJECT

private slots:
    // A row with a name or a phone is a resident of its term's street, filed as
    // a query files what it finds; the summary counts them.
    void import_filesResidentsUnderTheirStreets_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<bool>("removeDuplicates");
        QTest::addColumn<QStringList>("streets");
        QTest::addColumn<QStringList>("residents");
        QTest::addColumn<QString>("summary");

        // The fixture's street, unchanged by every case here.
        const QString oak = "1|OAK ST|DOVER|DE|19901";
        // "Oak St" and "de" match OAK ST of DE regardless of letter case. House and street join
        // into "12 Oak St", the state is stored as "DE", and the phone is put into the form
        // 302-555-0100.
        QTest::newRow("the street there, letter case aside")
            << kHeader + "1,12,Oak St,Dover,de,19901,Ann,Lee,(302) 555-0100\n" << true << QStringList{oak}
            << QStringList{"1|OAK ST|Ann|Lee|302-555-0100|~|12 Oak St|Dover|DE|19901"}
            << "1 search term imported into 1 territory; 0 already there; 0 refused; 1 resident imported";
        // Territory 2 gets a new street ELM ST with the ZIP+4 kept whole; the missing first name
        // is stored empty, not null.
        QTest::newRow("a street made, for a ZIP+4 too")
            << kHeader + "2,4,Elm St,Camden,DE,19934-1234,,Orr,302.555.0101\n" << true
            << QStringList{oak, "2|ELM ST|CAMDEN|DE|19934-1234"}
            << QStringList{"2|ELM ST||Orr|302-555-0101|~|4 Elm St|Camden|DE|19934-1234"}
            << "1 search term imported into 1 territory; 0 already there; 0 refused; 1 resident imported";
        // A ten-digit number is written as ddd-ddd-dddd once a leading +1 or 1- is dropped; seven
        // digits, an extension or two numbers stay as typed.
        QTest::newRow("phones: ten digits in the grid's form, others as typed")
            << kHeader + "1,1,Oak St,Dover,DE,19901,A,One,+1 302 555 0102\n"
                         "1,2,Oak St,Dover,DE,19901,B,Two,555-0103\n"
                         "1,3,Oak St,Dover,DE,19901,C,Three,302-555-0104 x9\n"
                         "1,4,Oak St,Dover,DE,19901,D,Four,302-555-0105 or 555-0106\n"
                         "1,5,Oak St,Dover,DE,19901,E,Five,1-302-555-0107\n"
            << true << QStringList{oak}
            << QStringList{"1|OAK ST|A|One|302-555-0102|~|1 Oak St|Dover|DE|19901",
                           "1|OAK ST|B|Two|555-0103|~|2 Oak St|Dover|DE|19901",
                           "1|OAK ST|C|Three|302-555-0104 x9|~|3 Oak St|Dover|DE|19901",
                           "1|OAK ST|D|Four|302-555-0105 or 555-0106|~|4 Oak St|Dover|DE|19901",
                           "1|OAK ST|E|Five|302-555-0107|~|5 Oak St|Dover|DE|19901"}
            << "5 search terms imported into 1 territory; 0 already there; 0 refused; 5 residents imported";
        // Two identical rows and a third with another first name and the same phone in another
        // form.
        const QByteArray duplicates = kHeader
            + "1,12,Oak St,Dover,DE,19901,Ann,Lee,302-555-0100\n"
              "1,12,Oak St,Dover,DE,19901,Ann,Lee,302-555-0100\n"
              "1,12,Oak St,Dover,DE,19901,Bo,Lee,(302) 555-0100\n";
        // Merging leaves one resident with the last row's first name Bo and "Ann Lee" in the
        // alternate names; the repeated term counts as 2 already there.
        QTest::newRow("duplicates merged with RemoveDuplicates on")
            << duplicates << true << QStringList{oak}
            << QStringList{"1|OAK ST|Bo|Lee|302-555-0100|Ann Lee|12 Oak St|Dover|DE|19901"}
            << "1 search term imported into 1 territory; 2 already there; 0 refused; 3 residents imported "
               "(2 duplicates merged)";
        QTest::newRow("duplicates kept with it off")
            << duplicates << false << QStringList{oak}
            << QStringList{"1|OAK ST|Ann|Lee|302-555-0100|~|12 Oak St|Dover|DE|19901",
                           "1|OAK ST|Ann|Lee|302-555-0100|~|12 Oak St|Dover|DE|19901",
                           "1|OAK ST|Bo|Lee|302-555-0100|~|12 Oak St|Dover|DE|19901"}
            << "1 search term imported into 1 territory; 2 already there; 0 refused; 3 residents imported";
        // A row with neither name nor phone only adds its term; the row with a last name alone
        // becomes a resident.
        QTest::newRow("a term-only row among residents")
            << kHeader + "1,12,Oak St,Dover,DE,19901,,,\n1,14,Oak St,Dover,DE,19901,,Ray,\n" << true << QStringList{oak}
            << QStringList{"1|OAK ST||Ray||~|14 Oak St|Dover|DE|19901"}
            << "2 search terms imported into 1 territory; 0 already there; 0 refused; 1 resident imported";
        // A whole Name column is split at the comma as last then first, or otherwise with the last
        // word as the last name; a single word is a last name. Without a city, the term files
        // under a second OAK ST with empty city, state and zip.
        QTest::newRow("a whole name, either way round")
            << QByteArray("Territory,Address,Name,Telephone\n1,12 Oak St,\"Lee, Ann\",\n1,14 Oak St,Ann Marie Ray,\n"
                          "1,16 Oak St,Cher,\n")
            << true << QStringList{oak, "1|OAK ST|||"}
            << QStringList{"1|OAK ST|Ann Marie|Ray||~|14 Oak St|||", "1|OAK ST|Ann|Lee||~|12 Oak St|||",
                           "1|OAK ST||Cher||~|16 Oak St|||"}
            << "3 search terms imported into 1 territory; 0 already there; 0 refused; 3 residents imported";
        // Territory 9 is missing, and the second phone's 30 characters pass the 25-character
        // limit, so neither row brings a resident.
        QTest::newRow("a refused row brings no resident")
            << kHeader + "9,12,Oak St,Dover,DE,19901,Ann,Lee,302-555-0100\n"
                         "1,14,Oak St,Dover,DE,19901,Bo,Ray,302-555-0101234567890123456789\n"
            << true << QStringList{oak} << QStringList{}
            << "0 search terms imported into 0 territories; 0 already there; 2 refused (see REJECTED); 0 residents imported";
    }
    void import_filesResidentsUnderTheirStreets()
    {
        QFETCH(QByteArray, file);
        QFETCH(bool, removeDuplicates);
        QFETCH(QStringList, streets);
        QFETCH(QStringList, residents);
        QFETCH(QString, summary);
        TResidentsFixture f;
        const TImportSummary done = f.import(file, removeDuplicates);
        // The rejected file's path, in native separators, is replaced by REJECTED so the expected
        // text need not name the temporary directory.
        QCOMPARE(QString(done.Text()).replace(QDir::toNativeSeparators(f.path("list.rejected.csv")), "REJECTED"), summary);
        QCOMPARE(f.streets(), streets);
        QCOMPARE(f.residents(), residents);
        QCOMPARE(f.dm->Modified, !residents.isEmpty());
    }

    // A resident whose term is there already still comes in, under that
    // term's street; importing the same file again adds no resident when the
    // duplicate rules are on.
    void import_residentOnlyRow_andTheSameFileAgain()
    {
        TResidentsFixture f;
        const QByteArray file = kHeader + "1,12,Oak St,Dover,DE,19901,Ann,Lee,302-555-0100\n";
        // The first import brings the term alone, so the next one counts it already there yet
        // still files Ann under that term's street.
        f.import(kHeader + "1,12,Oak St,Dover,DE,19901,,,\n");
        QCOMPARE(f.import(file).Text(), "0 search terms imported into 0 territories; 1 already there; 0 refused; 1 resident imported");
        const QStringList once = f.residents();
        QCOMPARE(once, QStringList{"1|OAK ST|Ann|Lee|302-555-0100|~|12 Oak St|Dover|DE|19901"});
        // The third import merges Ann into herself, leaving the residents exactly as before.
        QCOMPARE(f.import(file).Text(), "0 search terms imported into 0 territories; 1 already there; 0 refused; 1 resident "
                                        "imported (1 duplicate merged)");
        QCOMPARE(f.residents(), once);
    }

    // A number marked Do Not Call goes onto its territory's list with the
    // row's notes, unless the same number, in any form, is on a list already.
    void import_doNotCall_bySameNumberRule()
    {
        TResidentsFixture f;
        // Added while territory 2 is the current record, the last one the fixture added; First
        // then makes territory 1 current for the next entry.
        f.addDoNotCall("302-555-0100"); // territory 2's
        f.dm->kbmTerritory->First();
        f.addDoNotCall("302-555-0103");
        // 0100 is on territory 2's list and 0103, written otherwise, on territory 1's, so neither
        // is added; only 0101 goes on, with its notes. Ed has no number, so he gets no entry.
        // "perhaps" is the one refused row, so "x" is not refused.
        const TImportSummary done = f.import(
            "Territory,Address,City,First Name,Last Name,Phone,Do Not Call,Notes\n"
            "1,12 Oak St,Dover,Ann,Lee,(302) 555-0100,yes,on 2's list\n"
            "1,14 Oak St,Dover,Bo,Ray,302 555 0101,Yes,asked twice\n"
            "1,16 Oak St,Dover,Cy,Orr,302-555-0102,,not marked\n"
            "1,18 Oak St,Dover,Di,Fox,1 (302) 555-0103,x,\n"
            "1,20 Oak St,Dover,Ed,Roe,,yes,no number\n"
            "1,22 Oak St,Dover,Flo,Poe,302-555-0105,perhaps,\n");
        QCOMPARE(f.doNotCall(), (QStringList{"1|302-555-0101|asked twice", "1|302-555-0103|~", "2|302-555-0100|~"}));
        QCOMPARE(done.DoNotCallAdded, 1);
        QCOMPARE(done.Residents, 5);
        QVERIFY2(done.Text().contains("; 1 refused") && done.Text().contains("; 1 number put on the Do Not Call list"),
                 qPrintable(done.Text()));
        QVERIFY(f.read("list.rejected.csv").contains("Do Not Call perhaps is neither yes nor no"));
    }

    // A resident's values are refused, naming the field, when they do not fit.
    void plan_refusesResidentValuesThatDoNotFit_data()
    {
        QTest::addColumn<QByteArray>("row");
        QTest::addColumn<QString>("reason");
        // 41 characters, one over the 40-character limit.
        QTest::newRow("first name") << "1,12 Oak St," + QByteArray(41, 'a') + ",Lee," << "First Name is longer than 40 characters";
        // 26 digits, one over the 25-character limit.
        QTest::newRow("phone") << QByteArray("1,12 Oak St,Ann,Lee,") + QByteArray(26, '5') << "Phone is longer than 25 characters";
        // The last name's bytes are the UTF-8 form of a character outside Windows-1252, and the
        // reason quotes it.
        QTest::newRow("not Windows-1252") << QByteArray("1,12 Oak St,Ann,Li \xE6\x9D\x8E,")
                                          << QString::fromUtf8("Last Name holds '\xE6\x9D\x8E'");
    }
    void plan_refusesResidentValuesThatDoNotFit()
    {
        QFETCH(QByteArray, row);
        QFETCH(QString, reason);
        TResidentsFixture f;
        f.write("list.csv", "Territory,Address,First Name,Last Name,Phone\n" + row + "\n");
        TImportTerms importer(*f.dm);
        importer.ReadFile(f.path("list.csv"));
        // Plan alone is enough: a value that does not fit is refused with a reason naming the
        // field before anything is imported.
        const QList<TImportRow> plan = importer.Plan();
        QCOMPARE(plan.size(), 1);
        QCOMPARE(plan[0].Status, TImportRow::Refused);
        QVERIFY2(plan[0].Reason.startsWith(reason), qPrintable(plan[0].Reason));
    }

    // An export, as CSV and as a workbook, imports back to the same residents
    // and puts its Do Not Call numbers on the list.
    void exportThenImport_givesTheSameResidents_data()
    {
        QTest::addColumn<QString>("fileName");
        QTest::newRow("CSV") << "export.csv";
        QTest::newRow("xlsx") << "export.xlsx";
    }
    void exportThenImport_givesTheSameResidents()
    {
        QFETCH(QString, fileName);
        TResidentsFixture from;
        from.addTerritory("12", "North");
        // Both helpers append rows at the tables' current positions, so a street follows territory
        // 12 and each resident follows the street posted last.
        auto street = [&](const QByteArray &values) {
            from.dm->kbmStreet->Append();
            setFields({from.dm->fldStreetName, from.dm->fldStreetCity, from.dm->fldStreetState, from.dm->fldStreetZip},
                      QString::fromLatin1(values));
            from.dm->kbmStreet->Post();
        };
        auto resident = [&](const QByteArray &values) {
            from.dm->kbmResident->Append();
            setFields({from.dm->fldResidentFirstName, from.dm->fldResidentLastName, from.dm->fldResidentPhone,
                       from.dm->fldResidentStreetAddress, from.dm->fldResidentCity, from.dm->fldResidentState,
                       from.dm->fldResidentZip},
                      QString::fromLatin1(values));
            from.dm->kbmResident->Post();
        };
        street("W SAHARA AVE|LAS VEGAS|NV|89117");
        resident("Ann|Lee|702-555-0101|9501 W Sahara Ave|Las Vegas|NV|89117");
        resident("Bob|Ray|702-555-0102 x9|9503 W Sahara Ave|Las Vegas|NV|89117-1234");
        // Edit works on the resident just posted, so Bob gets the alternate names.
        from.dm->kbmResident->Edit();
        from.dm->fldResidentAltName->SetAsString("Cy Ray, Di Ray");
        from.dm->kbmResident->Post();
        // The names are Windows-1252 bytes; the literal is split before "ez" because 'e' is a hex
        // digit and would otherwise become part of the \xF1 escape.
        resident("Jos\xE9|N\xFA\xF1" "ez||9505 W Sahara Ave|Las Vegas|NV|89117");
        // A resident with only a last name and phone, so empty fields must survive the round trip.
        resident("|Moss|702-555-0104||||");
        street("ELM ST|BOSTON|MA|02134");
        resident("Eve|Orr|617-555-0105|12 Elm St|Boston|MA|02134");
        from.addDoNotCall("702-555-0101");

        TResidentsFixture to;
        to.addTerritory("12", "North");
        const QString file = to.path(fileName);
        // FormatOf picks CSV or xlsx from the file's extension, and the export writes the five
        // residents.
        QCOMPARE(TExportContacts(*from.dm).WriteFile(file, std::nullopt, TExportContacts::FormatOf(file)), 5);
        TImportTerms importer(*to.dm);
        importer.ReadFile(file);
        const TImportSummary done = importer.Import();
        QCOMPARE(done.Residents, 5);
        QCOMPARE(done.Refused, 0);

        // Streets, names, alternate names and empty fields all come back as they were in the
        // source.
        QCOMPARE(to.residents(), from.residents());
        // The do-not-call entry comes back on territory 12 without notes.
        QCOMPARE(to.doNotCall(), QStringList{"12|702-555-0101|~"});
    }

    // A change that fails half-way takes out everything the import added:
    // territories, terms, streets, residents, do-not-call entries, merges.
    void import_failingHalfWay_addsNothing()
    {
        TResidentsFixture f;
        // First makes territory 1 and OAK ST current, so Lee and the do-not-call entry belong to
        // them.
        f.dm->kbmTerritory->First();
        f.dm->kbmStreet->First();
        f.addResident("Lee", "302-555-0100");
        f.addDoNotCall("302-555-0199");
        f.dm->Modified = false;
        const QStringList before = f.everything();
        // The hook throws only for the last row's resident, after the earlier rows have added a
        // merge, streets, a territory and do-not-call entries.
        f.dm->kbmResident->BeforePost = [&f](TMemTable &) {
            if (f.dm->fldResidentLastName->AsString() == "Fail")
                throw EVorrelError(QStringLiteral("the disk is on fire"));
        };
        // trimmed drops the header's newline so Do Not Call can be appended as a tenth column. The
        // rows bring a merge with Lee, the new streets Elm St and Ash St, and territory 7, which
        // only CreateTerritories allows.
        const QByteArray file = kHeader.trimmed() + ",Do Not Call\n"
                                                    "1,12,Oak St,Dover,DE,19901,Bo,Lee,302-555-0100,yes\n"
                                                    "1,14,Elm St,Dover,DE,19901,Cy,Ray,302-555-0101,yes\n"
                                                    "2,16,Ash St,Dover,DE,19901,Di,Orr,302-555-0102,\n"
                                                    "7,18,Fir St,Milford,DE,19963,Ed,Fail,302-555-0103,yes\n";
        QVERIFY_THROWS_EXCEPTION(EVorrelError, f.import(file, true, true));
        // Equal text, including the ID counters, shows every added row and every ID handed out was
        // taken back.
        QCOMPARE(f.everything(), before);
        QVERIFY(!f.dm->Modified);
        // The current territory record is restored to territory 1 as well.
        QCOMPARE(f.dm->fldTerritoryNumber->AsString(), QByteArray("1"));

        f.dm->kbmResident->BeforePost = nullptr;
        // Without the hook the same file succeeds: territories 1, 2 and 7, Bo merged into Lee, and
        // 0100, 0101 and 0103 put on the list.
        QCOMPARE(f.import(file, true, true).Text(),
                 "4 search terms imported into 3 territories; 0 already there; 0 refused; 4 residents imported (1 "
                 "duplicate merged); 3 numbers put on the Do Not Call list");
    }

    void summaryText_residents_data()
    {
        QTest::addColumn<int>("residents");
        QTest::addColumn<int>("merged");
        QTest::addColumn<int>("doNotCall");
        QTest::addColumn<QString>("text");
        const QString terms = "0 search terms imported into 0 territories; 0 already there; 0 refused";
        QTest::newRow("none") << 0 << 0 << 0 << terms + "; 0 residents imported";
        QTest::newRow("one") << 1 << 0 << 0 << terms + "; 1 resident imported";
        QTest::newRow("one merged") << 2 << 1 << 0 << terms + "; 2 residents imported (1 duplicate merged)";
        QTest::newRow("many") << 30 << 12 << 2
                              << terms + "; 30 residents imported (12 duplicates merged); 2 numbers put on the Do Not Call list";
        QTest::newRow("one number") << 3 << 0 << 1 << terms + "; 3 residents imported; 1 number put on the Do Not Call list";
    }
    void summaryText_residents()
    {
        QFETCH(int, residents);
        QFETCH(int, merged);
        QFETCH(int, doNotCall);
        QFETCH(QString, text);
        TImportSummary summary;
        // WithResidents adds the residents part to the text; Text uses the singular for 1 and
        // leaves out the merge and do-not-call parts when their counts are 0.
        summary.WithResidents = true;
        summary.Residents = residents;
        summary.DuplicatesMerged = merged;
        summary.DoNotCallAdded = doNotCall;
        QCOMPARE(summary.Text(), text);
    }
};

VORREL_TEST_CLASS(ImportResidentsTest)
#include "tst_ImportResidents.moc"
