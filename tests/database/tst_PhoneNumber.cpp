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
    TListFixture()
    {
        create();
        addTerritory("1", "North");
        addDoNotCall("(702) 556-0113");
        addTerritory("2", "South");
    }
};

} // namespace

class PhoneNumberTest : public QObject
{
    Q_OBJECT

private slots:
    void init() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }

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
        QTest::newRow("one digit apart") << n << QByteArray("702-556-0114") << false;
        QTest::newRow("other area code") << n << QByteArray("802-556-0113") << false;
        QTest::newRow("country code other than 1") << n << QByteArray("2-702-556-0113") << false;
        QTest::newRow("leading 1 of a ten-digit number") << QByteArray("170-255-6011") << QByteArray("702556011") << false;
        QTest::newRow("without the area code") << n << QByteArray("556-0113") << false;
        QTest::newRow("seven digits, other form") << QByteArray("556-0113") << QByteArray("556 0113") << true;
        QTest::newRow("six digits, same text") << QByteArray("556-011") << QByteArray("556-011") << true;
        QTest::newRow("six digits, other form") << QByteArray("556-011") << QByteArray("556011") << false;
        QTest::newRow("short number, other extension") << QByteArray("0113 x9") << QByteArray("0113 x8") << false;
        QTest::newRow("letters only, same text") << QByteArray("unknown") << QByteArray("unknown") << true;
        QTest::newRow("letter case of a short text") << QByteArray("unknown") << QByteArray("Unknown") << false;
        QTest::newRow("empty is no number") << QByteArray() << QByteArray() << false;
        QTest::newRow("empty and a number") << QByteArray() << n << false;
    }
    void sameNumber()
    {
        QFETCH(QByteArray, a);
        QFETCH(QByteArray, b);
        QFETCH(bool, same);
        QCOMPARE(SamePhoneNumber(a, b), same);
        QCOMPARE(SamePhoneNumber(b, a), same);
        QCOMPARE(PhoneNumberKey(a) == PhoneNumberKey(b) && !a.isEmpty(), same);
    }

    // Of several entries of one number, the territory's own comes first,
    // and of those the one written as asked; then the first in list order.
    void list_findsOwnEntryAndSameTextFirst_data()
    {
        QTest::addColumn<QByteArray>("asked");
        QTest::addColumn<qint64>("territory");
        QTest::addColumn<QByteArray>("found"); // its phone, "-" for none
        QTest::newRow("own list, same text") << QByteArray("702-556-0113") << qint64(1) << QByteArray("702-556-0113");
        QTest::newRow("own list, other form") << QByteArray("7025560113") << qint64(1) << QByteArray("(702) 556-0113");
        QTest::newRow("other list, same text first") << QByteArray("1-702-556-0113") << qint64(7) << QByteArray("1-702-556-0113");
        QTest::newRow("other list, first in order") << QByteArray("702.556.0113") << qint64(7) << QByteArray("1-702-556-0113");
        QTest::newRow("not listed") << QByteArray("702-556-0114") << qint64(1) << QByteArray("-");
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
        QCOMPARE(list.Find(QByteArray("7025560113"), 1)->TerrID, 0);
        QCOMPARE(list.TerritoryName(0), QByteArray("#1 - North"));
        f.addDoNotCall("702-556-0120");
        QVERIFY(list.Find(QByteArray("(702) 556-0120"), 1));
        f.dm->kbmDoNotCall->Edit();
        f.dm->fldDoNotCallPhone->SetAsString("702-556-0121");
        f.dm->kbmDoNotCall->Post();
        QVERIFY(!list.Find(QByteArray("702-556-0120"), 1));
        QVERIFY(list.Find(QByteArray("702-556-0121"), 1));
        f.dm->kbmDoNotCall->Delete();
        QVERIFY(!list.Find(QByteArray("702-556-0121"), 1));
        f.dm->kbmTerritory->First();
        f.dm->kbmTerritory->Edit();
        f.dm->fldTerritoryLocality->SetAsString("Far North");
        f.dm->kbmTerritory->Post();
        QCOMPARE(list.TerritoryName(0), QByteArray("#1 - Far North"));
    }

    // A number already listed in another form is refused with a message
    // that names the territory whose list holds it; the row stays for the
    // user to correct or abandon. The same text keeps the unique index's words.
    void typedEntry_listedInAnotherForm_isRefusedNamingTheTerritory_data()
    {
        QTest::addColumn<QByteArray>("typed");
        QTest::addColumn<bool>("ownTerritory");
        QTest::addColumn<QString>("message");
        const QString held = QStringLiteral(" is already on the Do Not Call list of territory #1 - North as (702) 556-0113");
        QTest::newRow("other territory") << QByteArray("702-556-0113") << false << "702-556-0113" + held;
        QTest::newRow("same territory") << QByteArray("702-556-0113") << true << "702-556-0113" + held;
        QTest::newRow("country code") << QByteArray("1-702-556-0113") << false << "1-702-556-0113" + held;
        QTest::newRow("same text") << QByteArray("(702) 556-0113") << false << QStringLiteral("Duplicate index value. Operation aborted.");
        QTest::newRow("another number") << QByteArray("702-556-0114") << false << QString();
    }
    void typedEntry_listedInAnotherForm_isRefusedNamingTheTerritory()
    {
        QFETCH(QByteArray, typed);
        QFETCH(bool, ownTerritory);
        QFETCH(QString, message);
        TListFixture f;
        if (ownTerritory)
            f.dm->kbmTerritory->First();
        f.dm->kbmDoNotCall->Append();
        f.dm->fldDoNotCallPhone->SetAsString(typed);
        QCOMPARE(failureOf([&] { f.dm->kbmDoNotCall->Post(); }), message);
        QCOMPARE(f.dm->kbmDoNotCall->State(), message.isEmpty() ? TDataSetState::dsBrowse : TDataSetState::dsInsert);
        QCOMPARE(f.dm->kbmDoNotCall->TotalRowCount(), message.isEmpty() ? 2 : 1);
    }

    // Changing an entry into another form of a number another entry holds is
    // refused like typing it anew.
    void editedEntry_becomingAListedNumber_isRefused()
    {
        TListFixture f;
        f.addDoNotCall("702-556-0120");
        f.dm->kbmDoNotCall->Edit();
        f.dm->fldDoNotCallPhone->SetAsString("702-556-0113");
        QCOMPARE(failureOf([&] { f.dm->kbmDoNotCall->Post(); }),
                 QStringLiteral("702-556-0113 is already on the Do Not Call list of territory #1 - North as (702) 556-0113"));
        f.dm->kbmDoNotCall->Cancel();
        QCOMPARE(f.dm->fldDoNotCallPhone->AsString(), QByteArray("702-556-0120"));
    }

    // Add to "Do Not Call" List with a number listed in another form adds
    // nothing and says nothing.
    void addResident_listedInAnotherForm_addsNothingSilently_data()
    {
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
        f.dm->Modified = false;
        f.dm->AddResidentToDoNotCall();
        QCOMPARE(f.dm->kbmDoNotCall->TotalRowCount(), 1 + added);
        QCOMPARE(f.dm->kbmDoNotCall->State(), TDataSetState::dsBrowse);
        QCOMPARE(f.dm->Modified, added > 0);
        QVERIFY(f.notifier.Warnings.isEmpty());
    }

    // A file that holds one number in two forms loads, and its entries stay
    // editable as long as each keeps its number.
    void fileWithTwoFormsOfANumber_loadsAndStaysEditable()
    {
        TListFixture f;
        f.dm->kbmDoNotCall->BeforePost = nullptr; // as an earlier version wrote it
        f.addDoNotCall("702-556-0113");
        f.addDoNotCall("702-556-0120");
        f.dm->SaveTables();
        f.dm.reset();
        QCOMPARE(f.create(), QString());
        QVERIFY(f.notifier.Warnings.isEmpty());
        QCOMPARE(f.dm->kbmDoNotCall->TotalRowCount(), 3);
        f.dm->kbmTerritory->Last();
        QCOMPARE(f.dm->kbmDoNotCall->RecordCount(), 2);
        f.dm->kbmDoNotCall->First();
        QCOMPARE(f.dm->fldDoNotCallPhone->AsString(), QByteArray("702-556-0113"));
        f.dm->kbmDoNotCall->Edit();
        f.dm->fldDoNotCallNotes->SetAsString("asked twice");
        f.dm->fldDoNotCallPhone->SetAsString("7025560113");
        QCOMPARE(failureOf([&] { f.dm->kbmDoNotCall->Post(); }), QString());
        f.dm->kbmDoNotCall->Next();
        f.dm->kbmDoNotCall->Edit();
        f.dm->fldDoNotCallPhone->SetAsString("1 702 556 0113");
        QVERIFY(!failureOf([&] { f.dm->kbmDoNotCall->Post(); }).isEmpty());
    }
};

VORREL_TEST_CLASS(PhoneNumberTest)
#include "tst_PhoneNumber.moc"
