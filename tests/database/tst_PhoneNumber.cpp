/*
 * Tests the phone-number matching of the database layer and the Do Not Call rules built on it.
 * SamePhoneNumber and PhoneNumberKey compare numbers apart from their punctuation, a leading
 * country code 1 and extensions. PhoneInGridForm rewrites a typed number into the grid's form, and
 * TPhoneNumbers splits a field into one key per number. TDoNotCallList finds entries by those keys
 * and prefers the asking territory's own entries. The data module's posting, resident-adding and
 * loading paths use that matching to refuse a number already listed. Each list test builds a fresh
 * fixture, and each Do Not Call entry belongs to the territory added or selected last.
 */
#include "TestHelpers.h"
#include "TestMain.h"
#include "tableengine/uCSVStreamFormat.h"
#include "database/uDoNotCallList.h"
#include "database/uMainDM.h"
#include "database/uPhoneNumber.h"

#include <QLocale>
#include <QTest>

namespace {

// Territory 1 ("North") holds an entry in the form a resident's number
// gets when it is added from the resident grid; territory 2 is current.
struct TListFixture : TFixture
{
    // The order of these steps matters: the entry goes to North because North is current when it
    // is added. South is added last, so it is current afterwards, and an entry appended later
    // belongs to South unless a test first moves to North.
    TListFixture()
    {
        create();
        addTerritory("1", "North");
        addDoNotCall("(702) 556-0113");
        addTerritory("2", "South");
    }
};

} // namespace

// Each test builds its own fixture, so no database state carries from one test or data row to the
// next.
class PhoneNumberTest : public QObject
{
    Q_OBJECT

private slots:
    // Runs before every test row and pins the default locale to US English, so parsing and the
    // expected messages do not hinge on the machine's locale.
    void init() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }

    // Rows of two texts and whether they name the same number. A number is its ten digits, with
    // any 1 in front dropped. Anything after the tenth digit, even without a separator, counts as
    // an extension. Pieces shorter than ten digits match when their digits agree at seven, but
    // only on equal text at six.
    void sameNumber_data()
    {
        QTest::addColumn<QByteArray>("a");
        QTest::addColumn<QByteArray>("b");
        QTest::addColumn<bool>("same");
        const QByteArray n = "702-556-0113";
        QTest::newRow("same text") << n << n << true;
        QTest::newRow("brackets and blank") << n << QByteArray("(702) 556-0113") << true;
        QTest::newRow("digits only") << n << QByteArray("7025560113") << true;
        QTest::newRow("dots") << n << QByteArray("702.556.0113") << true;
        QTest::newRow("blanks") << n << QByteArray(" 702 556 0113 ") << true;
        QTest::newRow("slashes") << n << QByteArray("702/556/0113") << true;
        QTest::newRow("country code 1") << n << QByteArray("1-702-556-0113") << true;
        QTest::newRow("plus country code") << n << QByteArray("+1 (702) 556-0113") << true;
        QTest::newRow("country code, digits only") << n << QByteArray("17025560113") << true;
        QTest::newRow("extension x") << n << QByteArray("702-556-0113 x9") << true;
        QTest::newRow("extension ext.") << n << QByteArray("702-556-0113 ext. 9") << true;
        QTest::newRow("extension Ext, no blank") << n << QByteArray("702-556-0113Ext12") << true;
        QTest::newRow("extension #") << n << QByteArray("702-556-0113 #9") << true;
        QTest::newRow("two extensions") << QByteArray("702-556-0113 x1") << QByteArray("702-556-0113 x2") << true;
        QTest::newRow("a word before it") << n << QByteArray("Tel: 702-556-0113") << true;
        QTest::newRow("extension after a hyphen") << n << QByteArray("702-556-0113-2") << true;
        QTest::newRow("extension after a blank") << n << QByteArray("702 556 0113 25") << true;
        // "70255601132" has eleven digits and does not start with 1, so the first ten, 7025560113,
        // are the number and the 2 is an extension.
        QTest::newRow("extension run into the digits") << n << QByteArray("70255601132") << true;
        QTest::newRow("country code and hyphen extension") << n << QByteArray("1-702-556-0113-2") << true;
        // The key is always the first ten digits, so "702-556-0113-2" gives 7025560113 and never
        // the shifted 0255601132.
        QTest::newRow("hyphen extension is not the area code") << QByteArray("702-556-0113-2") << QByteArray("025-560-1132") << false;
        QTest::newRow("first of two numbers") << n << QByteArray("702-556-0113/702-556-0150") << true;
        QTest::newRow("one digit apart") << n << QByteArray("702-556-0114") << false;
        QTest::newRow("other area code") << n << QByteArray("802-556-0113") << false;
        // A leading 2 is not a country code, so the first ten digits are 2702556011, which differs
        // from 7025560113.
        QTest::newRow("country code other than 1") << n << QByteArray("2-702-556-0113") << false;
        // With only ten digits, the leading 1 is kept, giving 1702556011. The other side has nine
        // digits and so is no full number.
        QTest::newRow("leading 1 of a ten-digit number") << QByteArray("170-255-6011") << QByteArray("702556011") << false;
        QTest::newRow("without the area code") << n << QByteArray("556-0113") << false;
        QTest::newRow("seven digits, other form") << QByteArray("556-0113") << QByteArray("556 0113") << true;
        QTest::newRow("six digits, same text") << QByteArray("556-011") << QByteArray("556-011") << true;
        QTest::newRow("six digits, other form") << QByteArray("556-011") << QByteArray("556011") << false;
        QTest::newRow("short number, other extension") << QByteArray("0113 x9") << QByteArray("0113 x8") << false;
        QTest::newRow("letters only, same text") << QByteArray("unknown") << QByteArray("unknown") << true;
        // Texts without a number compare by their exact text, so letter case alone makes them
        // differ.
        QTest::newRow("letter case of a short text") << QByteArray("unknown") << QByteArray("Unknown") << false;
        // Two empty fields must not match, even though their keys are equal.
        QTest::newRow("empty is no number") << QByteArray() << QByteArray() << false;
        QTest::newRow("empty and a number") << QByteArray() << n << false;
    }
    void sameNumber()
    {
        QFETCH(QByteArray, a);
        QFETCH(QByteArray, b);
        QFETCH(bool, same);
        // Both argument orders are checked, because the comparison must be symmetric.
        QCOMPARE(SamePhoneNumber(a, b), same);
        QCOMPARE(SamePhoneNumber(b, a), same);
        // The key alone must decide every row. The isEmpty guard is needed because two empty texts
        // give equal keys but are no number.
        QCOMPARE(PhoneNumberKey(a) == PhoneNumberKey(b) && !a.isEmpty(), same);
    }

    // Each number of a field, in order: several numbers between "/", ",",
    // ";" or " or ", each of ten digits (eleven behind a 1) and what follows
    // them an extension. Pieces that are no full number give no key; a field
    // without any full number keeps its whole text.
    // A typed number takes the grid's form only when it is one number of ten
    // digits with nothing else than punctuation; anything else stays as typed.
    void phoneInGridForm_data()
    {
        // The grid form is ddd-ddd-dddd. The rows show which typed texts are rewritten to it and
        // which are left as typed.
        QTest::addColumn<QByteArray>("typed");
        QTest::addColumn<QByteArray>("stored");
        QTest::newRow("brackets") << QByteArray("(702) 555-0100") << QByteArray("702-555-0100");
        QTest::newRow("dots") << QByteArray("702.555.0100") << QByteArray("702-555-0100");
        QTest::newRow("digits") << QByteArray("7025550100") << QByteArray("702-555-0100");
        QTest::newRow("country code") << QByteArray("+1 702 555 0100") << QByteArray("702-555-0100");
        QTest::newRow("leading 1") << QByteArray("1-702-555-0100") << QByteArray("702-555-0100");
        QTest::newRow("seven digits") << QByteArray("555-0100") << QByteArray("555-0100");
        // Eleven digits that do not start with 1 are not rewritten.
        QTest::newRow("eleven, not a 1") << QByteArray("27025550100") << QByteArray("27025550100");
        QTest::newRow("extension") << QByteArray("702-555-0100 x9") << QByteArray("702-555-0100 x9");
        QTest::newRow("two numbers") << QByteArray("702-555-0100/0101") << QByteArray("702-555-0100/0101");
        QTest::newRow("plus inside") << QByteArray("702+555-0100") << QByteArray("702+555-0100");
        // Empty text stays empty.
        QTest::newRow("empty") << QByteArray("") << QByteArray("");
    }
    void phoneInGridForm()
    {
        QFETCH(QByteArray, typed);
        QFETCH(QByteArray, stored);
        QCOMPARE(PhoneInGridForm(typed), stored);
    }

    void numbersOfAField_data()
    {
        QTest::addColumn<QByteArray>("field");
        QTest::addColumn<QByteArrayList>("keys");
        // A key is the bare ten digits, with no punctuation, country code or extension.
        const QByteArray a = "7025550113", b = "7025550150";
        QTest::newRow("one number") << QByteArray("(702) 555-0113") << QByteArrayList{a};
        QTest::newRow("slash") << QByteArray("702-555-0113/702-555-0150") << QByteArrayList{a, b};
        QTest::newRow("slash with blanks") << QByteArray("702-555-0113 / (702) 555-0150") << QByteArrayList{a, b};
        QTest::newRow("comma") << QByteArray("702-555-0113, 702-555-0150") << QByteArrayList{a, b};
        QTest::newRow("semicolon") << QByteArray("702.555.0113;702.555.0150") << QByteArrayList{a, b};
        QTest::newRow("or") << QByteArray("702-555-0113 or 702-555-0150") << QByteArrayList{a, b};
        QTest::newRow("OR in capitals") << QByteArray("702-555-0113 OR 1-702-555-0150") << QByteArrayList{a, b};
        QTest::newRow("three numbers") << QByteArray("702-555-0113/702-555-0150/702-555-0199")
                                       << QByteArrayList{a, b, "7025550199"};
        QTest::newRow("extensions on both") << QByteArray("702-555-0113 x9 / 702-555-0150 ext. 12") << QByteArrayList{a, b};
        QTest::newRow("hyphen extensions on both") << QByteArray("702-555-0113-2/702-555-0150-3") << QByteArrayList{a, b};
        QTest::newRow("slashes within a number") << QByteArray("702/555/0113") << QByteArrayList{a};
        QTest::newRow("words before each") << QByteArray("Home: 702-555-0113; Work: 702-555-0150") << QByteArrayList{a, b};
        // Seven-digit numbers give seven-digit keys when the field holds nothing longer.
        QTest::newRow("two seven-digit numbers") << QByteArray("555-0113/555-0150") << QByteArrayList{"5550113", "5550150"};
        QTest::newRow("a short piece after a number") << QByteArray("702-555-0113, 9") << QByteArrayList{a};
        // The short piece "0113" is skipped, and only the full number gives a key.
        QTest::newRow("a short piece before a number") << QByteArray("0113; 702-555-0150") << QByteArrayList{b};
        // Repeated numbers are not merged: each occurrence gives its own key.
        QTest::newRow("the same number twice") << QByteArray("702-555-0113/7025550113") << QByteArrayList{a, a};
        // When no piece is a full number, the single key is "=" followed by the whole text, so it
        // can never equal a digit key.
        QTest::newRow("no full number") << QByteArray("0113, 0150") << QByteArrayList{"=0113, 0150"};
        QTest::newRow("letters only") << QByteArray("unknown") << QByteArrayList{"=unknown"};
        // An empty field gives no keys at all.
        QTest::newRow("empty") << QByteArray() << QByteArrayList{};
    }
    void numbersOfAField()
    {
        QFETCH(QByteArray, field);
        QFETCH(QByteArrayList, keys);
        QByteArrayList found;
        // Seeded with text that is no key, so a Next that reported a number without writing one
        // would leave "left over" in found and fail the comparison.
        QByteArray key = "left over";
        // The string_view points into field's bytes, so field must stay alive and unchanged for
        // the whole loop. Next fills key and returns false once the field is used up.
        for (TPhoneNumbers numbers(std::string_view(field.constData(), size_t(field.size()))); numbers.Next(key);)
            found << key;
        QCOMPARE(found, keys);
        // PhoneNumberKey is the field's first key. For an empty field, keys.value(0) is an empty
        // QByteArray, so the field's key must be empty too.
        QCOMPARE(PhoneNumberKey(field), keys.value(0));
        // SamePhoneNumber matches on any number of the field, not only the first. So each real
        // key, including the second of two numbers, must match the whole field. "=" keys are whole
        // texts, not numbers, and are skipped.
        for (const QByteArray &k : keys)
            if (!k.startsWith('='))
                QVERIFY2(SamePhoneNumber(field, k), k.constData());
    }

    // A field of two numbers is marked by an entry holding either, and an
    // entry of two numbers marks a field holding either.
    void list_findsAFieldOfSeveralNumbersByAny_data()
    {
        // The entry goes to the only territory, and the look-up asks as territory 0.
        QTest::addColumn<QByteArray>("entry");
        QTest::addColumn<QByteArray>("asked");
        QTest::addColumn<bool>("found");
        const QByteArray two = "702-555-0113/702-555-0150";
        QTest::newRow("field, first number listed") << QByteArray("702-555-0113") << two << true;
        QTest::newRow("field, second number listed") << QByteArray("702-555-0150") << two << true;
        QTest::newRow("field, neither listed") << QByteArray("702-555-0199") << two << false;
        QTest::newRow("field with or, second listed") << QByteArray("702-555-0150") << QByteArray("702-555-0113 or 702.555.0150") << true;
        QTest::newRow("field with extension") << QByteArray("702-555-0113") << QByteArray("702-555-0113-2") << true;
        QTest::newRow("entry, first number asked") << two << QByteArray("702-555-0113") << true;
        QTest::newRow("entry, second number asked") << two << QByteArray("(702) 555-0150 x4") << true;
        QTest::newRow("entry, other number asked") << two << QByteArray("702-555-0199") << false;
        // The hyphen extension 2 does not shift the key, so 0255601132 is not found.
        QTest::newRow("hyphen extension is no other number") << QByteArray("025-550-1132") << QByteArray("702-555-0113-2") << false;
    }
    void list_findsAFieldOfSeveralNumbersByAny()
    {
        QFETCH(QByteArray, entry);
        QFETCH(QByteArray, asked);
        QFETCH(bool, found);
        TFixture f;
        f.create();
        f.addTerritory("1");
        f.addDoNotCall(entry);
        const TDoNotCallList list(*f.dm);
        const TDoNotCallEntry *e = list.Find(asked, 0);
        // Comparing the found entry's stored text shows which entry matched, and "-" stands for no
        // match.
        QCOMPARE(e ? e->Phone : QByteArray("-"), found ? entry : QByteArray("-"));
    }

    // Of several entries of one number, the territory's own comes first,
    // and of those the one written as asked; then the first in list order.
    void list_findsOwnEntryAndSameTextFirst_data()
    {
        // Two lists hold the same number: the first territory as "1-702-556-0113", the second as
        // "(702) 556-0113" and "702-556-0113", in that order.
        QTest::addColumn<QByteArray>("asked");
        QTest::addColumn<qint64>("territory");
        QTest::addColumn<QByteArray>("found"); // its phone, "-" for none
        QTest::newRow("own list, same text") << QByteArray("702-556-0113") << qint64(1) << QByteArray("702-556-0113");
        // Neither own entry has the text "7025560113", so the first own entry in order wins.
        QTest::newRow("own list, other form") << QByteArray("7025560113") << qint64(1) << QByteArray("(702) 556-0113");
        // Territory 7 owns none of the entries, so only the same-text rule and list order decide.
        QTest::newRow("other list, same text first") << QByteArray("1-702-556-0113") << qint64(7) << QByteArray("1-702-556-0113");
        // No entry is written with dots, so the earliest entry, the first territory's, is
        // returned.
        QTest::newRow("other list, first in order") << QByteArray("702.556.0113") << qint64(7) << QByteArray("1-702-556-0113");
        QTest::newRow("not listed") << QByteArray("702-556-0114") << qint64(1) << QByteArray("-");
        // An empty text is no number and finds nothing.
        QTest::newRow("no number") << QByteArray() << qint64(1) << QByteArray("-");
    }
    void list_findsOwnEntryAndSameTextFirst()
    {
        QFETCH(QByteArray, asked);
        QFETCH(qint64, territory);
        QFETCH(QByteArray, found);
        TFixture f;
        f.create();
        f.addTerritory("0");
        f.addDoNotCall("1-702-556-0113");
        f.addTerritory("1");
        // Two forms on one list: as a file of an earlier version may hold them.
        f.dm->kbmDoNotCall->BeforePost = nullptr;
        f.addDoNotCall("(702) 556-0113");
        f.addDoNotCall("702-556-0113");
        // Built once and kept const, the list must still see every later table change made below.
        const TDoNotCallList list(*f.dm);
        const TDoNotCallEntry *e = list.Find(asked, territory);
        QCOMPARE(e ? e->Phone : QByteArray("-"), found);
    }

    // The list follows the tables: an entry added, changed or removed, or a
    // territory renamed, is seen by the next look-up.
    void list_followsTheTables()
    {
        TListFixture f;
        const TDoNotCallList list(*f.dm);
        // The entry of the first territory reports TerrID 0, and TerritoryName(0) gives "#number -
        // locality".
        QCOMPARE(list.Find(QByteArray("7025560113"), 1)->TerrID, 0);
        QCOMPARE(list.TerritoryName(0), QByteArray("#1 - North"));
        // The new entry is found right away, in another form than it was added in.
        f.addDoNotCall("702-556-0120");
        QVERIFY(list.Find(QByteArray("(702) 556-0120"), 1));
        // After this edit the old number must vanish from the list and the new one appear.
        f.dm->kbmDoNotCall->Edit();
        f.dm->fldDoNotCallPhone->SetAsString("702-556-0121");
        f.dm->kbmDoNotCall->Post();
        QVERIFY(!list.Find(QByteArray("702-556-0120"), 1));
        QVERIFY(list.Find(QByteArray("702-556-0121"), 1));
        // Deletes the current record, which is the entry just edited.
        f.dm->kbmDoNotCall->Delete();
        QVERIFY(!list.Find(QByteArray("702-556-0121"), 1));
        // Renaming the first territory's locality must show in the name that the list gives for
        // it.
        f.dm->kbmTerritory->First();
        f.dm->kbmTerritory->Edit();
        f.dm->fldTerritoryLocality->SetAsString("Far North");
        f.dm->kbmTerritory->Post();
        QCOMPARE(list.TerritoryName(0), QByteArray("#1 - Far North"));
    }

    // A number already listed in another form is refused with a message
    // that names the territory whose list holds it; the row stays for the
    // user to correct or abandon; the same text too.
    void typedEntry_listedInAnotherForm_isRefusedNamingTheTerritory_data()
    {
        QTest::addColumn<QByteArray>("typed");
        QTest::addColumn<bool>("ownTerritory");
        QTest::addColumn<QString>("message");
        // The message gives the typed text, then the territory holding the number, then " as
        // <stored text>" when the stored form differs. The "as" part is dropped when the texts are
        // equal.
        const QString held = QStringLiteral(" is already on the Do Not Call list of territory #1 - North as (702) 556-0113");
        QTest::newRow("other territory") << QByteArray("702-556-0113") << false << "702-556-0113" + held;
        // An entry on the typist's own list is refused just the same.
        QTest::newRow("same territory") << QByteArray("702-556-0113") << true << "702-556-0113" + held;
        QTest::newRow("country code") << QByteArray("1-702-556-0113") << false << "1-702-556-0113" + held;
        QTest::newRow("same text") << QByteArray("(702) 556-0113") << false
                                   << QStringLiteral("(702) 556-0113 is already on the Do Not Call list of territory #1 - North");
        // An empty message means the post is expected to succeed.
        QTest::newRow("another number") << QByteArray("702-556-0114") << false << QString();
    }
    void typedEntry_listedInAnotherForm_isRefusedNamingTheTerritory()
    {
        QFETCH(QByteArray, typed);
        QFETCH(bool, ownTerritory);
        QFETCH(QString, message);
        TListFixture f;
        // Without this move, South is current, so the typed entry would belong to South.
        if (ownTerritory)
            f.dm->kbmTerritory->First();
        f.dm->kbmDoNotCall->Append();
        f.dm->fldDoNotCallPhone->SetAsString(typed);
        // failureOf yields the message that Post reports, and an empty string when Post succeeds.
        QCOMPARE(failureOf([&] { f.dm->kbmDoNotCall->Post(); }), message);
        // A refused post leaves the row in insert state, still unsaved, so the row count stays at
        // the fixture's single entry.
        QCOMPARE(f.dm->kbmDoNotCall->State(), message.isEmpty() ? TDataSetState::dsBrowse : TDataSetState::dsInsert);
        QCOMPARE(f.dm->kbmDoNotCall->TotalRowCount(), message.isEmpty() ? 2 : 1);
    }

    // Changing an entry into another form of a number another entry holds is
    // refused like typing it anew.
    void editedEntry_becomingAListedNumber_isRefused()
    {
        TListFixture f;
        // The new entry becomes the current record, and the edit below changes it.
        f.addDoNotCall("702-556-0120");
        f.dm->kbmDoNotCall->Edit();
        f.dm->fldDoNotCallPhone->SetAsString("702-556-0113");
        QCOMPARE(failureOf([&] { f.dm->kbmDoNotCall->Post(); }),
                 QStringLiteral("702-556-0113 is already on the Do Not Call list of territory #1 - North as (702) 556-0113"));
        // Cancelling the refused edit must restore the entry's earlier number.
        f.dm->kbmDoNotCall->Cancel();
        QCOMPARE(f.dm->fldDoNotCallPhone->AsString(), QByteArray("702-556-0120"));
    }

    // Add to "Do Not Call" List with a number listed in another form adds
    // nothing and says nothing.
    void addResident_listedInAnotherForm_addsNothingSilently_data()
    {
        // Only the resident whose number is not yet listed adds a row.
        QTest::addColumn<QByteArray>("residentPhone");
        QTest::addColumn<int>("added");
        QTest::newRow("other form") << QByteArray("702-556-0113") << 0;
        QTest::newRow("with extension") << QByteArray("702.556.0113 ext. 4") << 0;
        QTest::newRow("same text") << QByteArray("(702) 556-0113") << 0;
        QTest::newRow("not listed") << QByteArray("702-556-0114") << 1;
    }
    void addResident_listedInAnotherForm_addsNothingSilently()
    {
        QFETCH(QByteArray, residentPhone);
        QFETCH(int, added);
        TListFixture f;
        f.addStreet("Elm St");
        f.addResident("Lee", residentPhone);
        // Modified is cleared so the check below sees only what AddResidentToDoNotCall changed.
        f.dm->Modified = false;
        f.dm->AddResidentToDoNotCall();
        QCOMPARE(f.dm->kbmDoNotCall->TotalRowCount(), 1 + added);
        QCOMPARE(f.dm->kbmDoNotCall->State(), TDataSetState::dsBrowse);
        QCOMPARE(f.dm->Modified, added > 0);
        // Silence is checked too: a listed number gives no warning.
        QVERIFY(f.notifier.Warnings.isEmpty());
    }

    // A file that holds one number in two forms loads, and its entries stay
    // editable as long as each keeps its number.
    void fileWithTwoFormsOfANumber_loadsAndStaysEditable()
    {
        TListFixture f;
        // With the check removed, South's list gets the same number as North's, in another form.
        f.dm->kbmDoNotCall->BeforePost = nullptr; // as an earlier version wrote it
        f.addDoNotCall("702-556-0113");
        f.addDoNotCall("702-556-0120");
        f.dm->SaveTables();
        // The data module is destroyed so that create() builds a new one from the saved tables.
        f.dm.reset();
        // create() returns an error text, and it must be empty, since the duplicate forms may not
        // stop the load.
        QCOMPARE(f.create(), QString());
        QVERIFY(f.notifier.Warnings.isEmpty());
        // Three entries in all: North's one and South's two.
        QCOMPARE(f.dm->kbmDoNotCall->TotalRowCount(), 3);
        f.dm->kbmTerritory->Last();
        // The Do Not Call table shows only the current territory's entries, here South's two.
        QCOMPARE(f.dm->kbmDoNotCall->RecordCount(), 2);
        f.dm->kbmDoNotCall->First();
        QCOMPARE(f.dm->fldDoNotCallPhone->AsString(), QByteArray("702-556-0113"));
        f.dm->kbmDoNotCall->Edit();
        f.dm->fldDoNotCallNotes->SetAsString("asked twice");
        // Rewriting the entry into another form of its own number, together with a notes change,
        // must post.
        f.dm->fldDoNotCallPhone->SetAsString("7025560113");
        QCOMPARE(failureOf([&] { f.dm->kbmDoNotCall->Post(); }), QString());
        f.dm->kbmDoNotCall->Next();
        f.dm->kbmDoNotCall->Edit();
        // The second entry, holding 702-556-0120, would take a number that other entries hold, so
        // the post must be refused.
        f.dm->fldDoNotCallPhone->SetAsString("1 702 556 0113");
        QVERIFY(!failureOf([&] { f.dm->kbmDoNotCall->Post(); }).isEmpty());
    }
};

// The .moc include is needed because the Q_OBJECT class is declared in this .cpp file.
VORREL_TEST_CLASS(PhoneNumberTest)
#include "tst_PhoneNumber.moc"
