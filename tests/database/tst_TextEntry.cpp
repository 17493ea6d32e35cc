/*
 * Tests how typed text reaches a fixed-size field. EnterText cleans the text by one of three
 * rules, then refuses it with a message naming the field and its size when it still does not fit.
 * FirstCharNotKept names the first character a rule would drop. Grid cells set through
 * SetDisplayString and check-outs through CheckOutTerritory are refused with the same kind of
 * message. A refusal is read as the message failureOf returns, and each case checks that the field
 * or table kept its earlier value.
 */
#include "TestHelpers.h"
#include "TestMain.h"

#include "database/uAssignments.h"
#include "database/uTextEntry.h"

#include <QTest>

class TextEntryTest : public QObject
{
    Q_OBJECT

private slots:
    // Cleaned by the rule, then refused when it does not fit a field of 8:
    // what is refused leaves the value as it was.
    void enterText_cleansThenRefusesWhatDoesNotFit_data()
    {
        QTest::addColumn<int>("rule");
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QByteArray>("stored");
        QTest::addColumn<QString>("error");
        // The rules travel through the data table as ints and are cast back to TTextRule by the
        // test.
        const int ascii = int(TTextRule::PrintableAscii), names = int(TTextRule::Names), typed = int(TTextRule::AsTyped);
        const QString tooLong = "Street is longer than 8 characters";
        QTest::newRow("blanks collapse and trim") << ascii << QByteArray("  Main\tSt  ") << QByteArray("Main St") << QString();
        // Under PrintableAscii the byte 0xE9 is dropped and the line break becomes one blank,
        // which gives Caf Rd.
        QTest::newRow("accent and line break") << ascii << QByteArray("Caf\xE9\r\nRd") << QByteArray("Caf Rd") << QString();
        QTest::newRow("nothing left is empty") << ascii << QByteArray("\t\r\n") << QByteArray("") << QString();
        QTest::newRow("exactly the size") << ascii << QByteArray("12345678") << QByteArray("12345678") << QString();
        // Length counts after cleaning: 15 bytes clean to "a b c", five, which fits in 8.
        QTest::newRow("fits once cleaned") << ascii << QByteArray("  a    b    c  ") << QByteArray("a b c") << QString();
        QTest::newRow("one too many") << ascii << QByteArray("123456789") << QByteArray("old") << tooLong;
        // The 11 bytes clean to "1234 5678", which is 9, still one over.
        QTest::newRow("too long once cleaned") << ascii << QByteArray(" 1234 5678 ") << QByteArray("old") << tooLong;
        QTest::newRow("names keep accents") << names << QByteArray(" Jos\xE9  R\xFA ") << QByteArray("Jos\xE9 R\xFA") << QString();
        // Under Names, the byte 0xA0 is read as a blank and collapses like one.
        QTest::newRow("names: no-break space is a blank") << names << QByteArray("Ann\xA0Lee") << QByteArray("Ann Lee") << QString();
        QTest::newRow("names: control bytes") << names << QByteArray("\x01" "Ann\x7F") << QByteArray("Ann") << QString();
        // The accented first byte is kept and counts as one, which makes nine.
        QTest::newRow("names: too long") << names << QByteArray("\xC9" "douard L") << QByteArray("old") << tooLong;
        QTest::newRow("as typed keeps blanks") << typed << QByteArray(" 7 ") << QByteArray(" 7 ") << QString();
        // AsTyped keeps the two leading blanks, so the text is 9 long.
        QTest::newRow("as typed: too long") << typed << QByteArray("  abcdefg") << QByteArray("old") << tooLong;
    }
    void enterText_cleansThenRefusesWhatDoesNotFit()
    {
        QFETCH(int, rule);
        QFETCH(QByteArray, text);
        QFETCH(QByteArray, stored);
        QFETCH(QString, error);
        TMemTable t("t");
        TField &f = t.AddField("Street", TFieldType::ftString, 8);
        t.Open();
        t.Append();
        f.SetAsString("old");
        // The field starts as old, so a refusal shows as that value left in place. A text cleaned
        // to nothing must still store empty rather than null.
        QCOMPARE(failureOf([&] { EnterText(f, text, TTextRule(rule)); }), error);
        QCOMPARE(f.AsString(), stored);
        QVERIFY(!f.IsNull());
    }

    // The expected result is empty when every character passes the rule. Otherwise it names the
    // first offender: a printable one in quotes, a control by its U+ code, and the no-break space
    // by name.
    void firstCharNotKept_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("rule");
        QTest::addColumn<QString>("named");
        const int ascii = int(TTextRule::PrintableAscii), names = int(TTextRule::Names);
        QTest::newRow("plain") << "Elm St ~!" << ascii << QString();
        QTest::newRow("accent, ASCII") << "Caf\u00e9" << ascii << "'\u00e9'";
        QTest::newRow("accent, names") << "Caf\u00e9 \u20ac" << names << QString();
        QTest::newRow("line break") << "a\nb" << names << "U+000A";
        QTest::newRow("C1 control") << "a\u0085" << ascii << "U+0085";
        QTest::newRow("no-break space") << "a\u00a0b" << names << "a non-breaking space";
        // This character falls outside the code page, so even the Names rule, which keeps accents,
        // names it.
        QTest::newRow("outside the code page") << "\u0141ukasz" << names << "'\u0141'";
        // The emoji is a surrogate pair in the QString, yet it is named as one character.
        QTest::newRow("surrogate pair") << "x\U0001F600" << ascii << "'\U0001F600'";
        QTest::newRow("as typed names nothing") << "a\n\u0141" << int(TTextRule::AsTyped) << QString();
    }
    void firstCharNotKept()
    {
        QFETCH(QString, text);
        QFETCH(int, rule);
        QFETCH(QString, named);
        QCOMPARE(FirstCharNotKept(text, TTextRule(rule)), named);
    }

    // A value typed into a grid cell, with a cleaning rule or without one,
    // is refused naming the field and its size, never cut; the row keeps
    // its value. The grid sends a cell's text through SetDisplayString.
    void typedCell_longerThanItsField_isRefused_data()
    {
        // Each row picks a table by objectName and gives the size the message states. The street
        // table's Name field is shown with the label Street Name.
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("error");
        QTest::newRow("locality, cleaned") << "kbmTerritory" << "Locality" << "Locality is longer than 48 characters";
        QTest::newRow("number, as typed") << "kbmTerritory" << "Number" << "Number is longer than 10 characters";
        QTest::newRow("zip") << "kbmSearchData" << "Zip" << "Zip is longer than 10 characters";
        QTest::newRow("street name label") << "kbmStreet" << "Name" << "Street Name is longer than 50 characters";
        QTest::newRow("resident") << "kbmResident" << "FirstName" << "FirstName is longer than 40 characters";
        QTest::newRow("publisher, names") << "kbmAssignment" << "Publisher" << "Publisher is longer than 60 characters";
        QTest::newRow("name filter") << "kbmNameFilter" << "Name" << "Name is longer than 100 characters";
    }
    void typedCell_longerThanItsField_isRefused()
    {
        QFETCH(QString, table);
        QFETCH(QString, field);
        QFETCH(QString, error);
        TFixture f;
        f.create();
        f.fillOneTerritory("1");
        TMemTable *t = nullptr;
        // kbmDoNotCall is not searched, so no row may name it.
        for (TMemTable *each : {f.dm->kbmTerritory, f.dm->kbmSearchData, f.dm->kbmStreet, f.dm->kbmResident,
                                f.dm->kbmAssignment, f.dm->kbmNameFilter})
            if (each->objectName() == table)
                t = each;
        QVERIFY(t);
        TField &fld = t->FieldByName(field);
        t->Append();
        // "12" is set first so that the refused value can be seen not to replace it.
        fld.SetDisplayString("12");
        // Size+1 characters are refused while exactly Size is accepted, so the limit is inclusive.
        QCOMPARE(failureOf([&] { fld.SetDisplayString(QString(fld.Size + 1, u'7')); }), error);
        QCOMPARE(fld.AsString(), QByteArray("12"));
        QCOMPARE(failureOf([&] { fld.SetDisplayString(QString(fld.Size, u'7')); }), QString());
        QCOMPARE(fld.AsString(), QByteArray(fld.Size, '7'));
    }

    // A check-out with a name too long for the table adds no assignment.
    void checkOut_ofANameTooLong_isRefusedAndAddsNothing()
    {
        TFixture f;
        f.create();
        f.addTerritory("1");
        // Modified is cleared so that the check below shows a refused check-out marks nothing as
        // changed.
        f.dm->Modified = false;
        // 61 bytes is one over the 60 of Publisher, and the message is prefixed with the
        // territory.
        const QString error = failureOf([&] { CheckOutTerritory(*f.dm, QByteArray(61, 'A'), QDate::currentDate()); });
        QCOMPARE(error, QString("Territory 1: Publisher is longer than 60 characters"));
        QCOMPARE(f.dm->kbmAssignment->TotalRowCount(), 0);
        // The table is back in browse, so no half-appended assignment is left.
        QCOMPARE(f.dm->kbmAssignment->State(), TDataSetState::dsBrowse);
        QVERIFY(!f.dm->Modified);
        // blanks around a name of 60 do not count
        QCOMPARE(failureOf([&] { CheckOutTerritory(*f.dm, "  " + QByteArray(60, 'A') + "  ", QDate::currentDate()); }), QString());
        // The name is trimmed before the size check, so 64 bytes with four blanks store as 60.
        QCOMPARE(f.dm->fldAssignmentPublisher->AsString(), QByteArray(60, 'A'));
    }
};

VORREL_TEST_CLASS(TextEntryTest)
#include "tst_TextEntry.moc"
