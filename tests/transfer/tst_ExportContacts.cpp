/*
 * Checks that the contact export writes exactly the expected bytes: a UTF-8 byte order mark and a
 * header, then one row per resident with its territory, locality and street, with territories
 * ordered by number as text. A fixture builds two territories, their streets, residents and a
 * do-not-call entry. Each test compares the written buffer or file with fixed byte strings and
 * checks the row count that Write returns.
 */
#include "../database/TestHelpers.h"
#include "TestMain.h"

#include "transfer/uExportContacts.h"

#include <QBuffer>
#include <QTest>

namespace {

// Territory 2 (Riverside): Oak Ave with José Núñez and a name a web page made
// a formula, Birch Rd with Ann Cole; territory 10 (Hillcrest, "10" sorts
// before "2"): Elm St with Tom Baker, whose number territory 2 does not call,
// written there in another form, and Ann Baker, whose number is another.
struct TExportFixture : TFixture
{
    TExportFixture()
    {
        create();
        addTerritory("2", "Riverside");
        street("Oak Ave");
        // The Latin-1 bytes given here are expected back as UTF-8 in kTerritory2, and the
        // alternate name with a comma and quotes comes out quoted with its quotes doubled.
        resident("Jos\xE9|N\xFA\xF1" "ez|702-826-2399|Pepe, \"P\"|12 Oak Ave|Las Vegas|NV|89102");
        // Each value here that begins with =, -, @ or + is expected with a leading apostrophe in
        // kTerritory2.
        resident("=HYPERLINK(\"x\")|Smith|-5|@a|+1|||");
        street("Birch Rd");
        resident("Ann|Cole||||||");
        // Tom Baker's field adds a leading 1 and an extension, yet his row still ends in yes, so
        // the match is on the number rather than the text.
        addDoNotCall("(312) 555-0100"); // Tom Baker's number in another form
        addTerritory("10", "Hillcrest");
        street("Elm St");
        resident("Tom|Baker|1 (312) 555-0100 x12||3 Elm St|Dover|DE|19901");
        resident("Ann|Baker|312-555-0101||5 Elm St|Dover|DE|19901");
        // Empty Rd has no residents and writes no row, so the counts of 5 and 3 cover residents
        // only.
        addStreet("Empty Rd");
    }
    void street(const QByteArray &name) { addStreet(name); }
    // "First|Last|Phone|AltName|Address|City|State|Zip"
    void resident(const QByteArray &values)
    {
        dm->kbmResident->Append();
        const QList<QByteArray> parts = values.split('|');
        TField *fields[] = {dm->fldResidentFirstName, dm->fldResidentLastName, dm->fldResidentPhone,
                            dm->fldResidentAltName,   dm->fldResidentStreetAddress, dm->fldResidentCity,
                            dm->fldResidentState,     dm->fldResidentZip};
        // Empty parts are skipped so the field stays null, and parts.value gives an empty array
        // past the end, so fewer than eight parts is allowed.
        for (int i = 0; i < 8; ++i)
            if (!parts.value(i).isEmpty())
                fields[i]->SetAsString(parts.value(i));
        dm->kbmResident->Post();
    }
};

const QByteArray kHeader = "\xEF\xBB\xBF" "Territory,Locality,Street,First Name,Last Name,Phone,Alternate Names,"
                           "Street Address,City,State,Zip,Do Not Call\r\n";
const QByteArray kTerritory10 = "10,Hillcrest,Elm St,Tom,Baker,1 (312) 555-0100 x12,,3 Elm St,Dover,DE,19901,yes\r\n"
                                "10,Hillcrest,Elm St,Ann,Baker,312-555-0101,,5 Elm St,Dover,DE,19901,\r\n";
const QByteArray kTerritory2 = "2,Riverside,Birch Rd,Ann,Cole,,,,,,,\r\n"
                               "2,Riverside,Oak Ave,\"'=HYPERLINK(\"\"x\"\")\",Smith,'-5,'@a,'+1,,,,\r\n"
                               "2,Riverside,Oak Ave,Jos\xC3\xA9,N\xC3\xBA\xC3\xB1" "ez,702-826-2399,\"Pepe, \"\"P\"\"\",12 Oak Ave,Las Vegas,NV,89102,\r\n";

} // namespace

class ExportContactsTest : public QObject
{
    Q_OBJECT

private slots:
    void write_data()
    {
        QTest::addColumn<QByteArray>("territory"); // empty: all
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("count");
        // Territory 10 gives two rows and territory 2 gives three, which makes 5.
        QTest::newRow("all, in number order") << QByteArray() << kHeader + kTerritory10 + kTerritory2 << 5;
        QTest::newRow("one territory") << QByteArray("2") << kHeader + kTerritory2 << 3;
    }

    void write()
    {
        QFETCH(QByteArray, territory);
        QFETCH(QByteArray, bytes);
        QFETCH(int, count);
        TExportFixture f;
        // Left empty, the id is passed as nullopt, which exports every territory.
        std::optional<qint64> id;
        if (!territory.isEmpty()) {
            QVERIFY(f.dm->kbmTerritory->Locate("Number", {TValue(territory)}, false));
            id = f.dm->fldTerritoryID->AsInteger();
        }
        // Moving away from the located territory shows that Write goes by the id passed and not by
        // the current record.
        f.dm->kbmTerritory->First(); // the territory exported is not the current one
        QBuffer buffer;
        buffer.open(QIODevice::WriteOnly);
        QCOMPARE(TExportContacts(*f.dm).Write(buffer, id), qsizetype(count));
        // The line-by-line comparison names the first differing row before the exact byte check.
        QCOMPARE(QString::fromUtf8(buffer.data()).split("\r\n"), QString::fromUtf8(bytes).split("\r\n"));
        QCOMPARE(buffer.data(), bytes);
    }

    // The column says yes when any number of the resident's field is any
    // number of an entry; an extension is never read as another number.
    void write_marksAFieldWhenAnyOfItsNumbersIsListed_data()
    {
        QTest::addColumn<QByteArray>("entry");
        QTest::addColumn<QByteArray>("phone");
        QTest::addColumn<bool>("listed");
        const QByteArray two = "702-555-0113/702-555-0150";
        QTest::newRow("first of two listed") << QByteArray("702-555-0113") << two << true;
        QTest::newRow("second of two listed") << QByteArray("(702) 555-0150") << two << true;
        QTest::newRow("neither of two listed") << QByteArray("702-555-0199") << two << false;
        // The trailing -2 is read as an extension, so the number still matches the entry.
        QTest::newRow("hyphen extension") << QByteArray("702-555-0113") << QByteArray("702-555-0113-2") << true;
        QTest::newRow("entry of two, second") << two << QByteArray("702.555.0150 x3") << true;
        QTest::newRow("entry of two, another") << two << QByteArray("702-555-0199") << false;
    }
    void write_marksAFieldWhenAnyOfItsNumbersIsListed()
    {
        QFETCH(QByteArray, entry);
        QFETCH(QByteArray, phone);
        QFETCH(bool, listed);
        TExportFixture f;
        f.addDoNotCall(entry);
        f.dm->kbmStreet->First();
        f.resident("Lee|Ray|" + phone + "|||||");
        QBuffer buffer;
        buffer.open(QIODevice::WriteOnly);
        TExportContacts(*f.dm).Write(buffer, std::nullopt);
        // Splitting on LF leaves each CR in place, hence the check for ",yes\r".
        const QList<QByteArray> lines = buffer.data().split('\n');
        const auto line = std::find_if(lines.begin(), lines.end(), [](const QByteArray &l) { return l.contains(",Lee,Ray,"); });
        QVERIFY(line != lines.end());
        QCOMPARE(line->endsWith(",yes\r"), listed);
    }

    void writeFile_namesAFileItCannotCreate_andWritesTheSameBytes()
    {
        TExportFixture f;
        // The missing directory makes file creation fail, and failureOf returns the error message
        // that is raised.
        QVERIFY(failureOf([&] { TExportContacts(*f.dm).WriteFile(f.path("missing/out.csv")); }).startsWith("Cannot create file"));
        TExportContacts(*f.dm).WriteFile(f.path("out.csv"));
        QCOMPARE(f.read("out.csv"), kHeader + kTerritory10 + kTerritory2);
    }
};

VORREL_TEST_CLASS(ExportContactsTest)
#include "tst_ExportContacts.moc"
