/*
 * Tests the address dialog and the lookup menu against a database fixture holding one territory
 * and at most one search term. TTermFixture writes a term from a "house|street|city|state|zip"
 * string and reads it back in the same form, so each test can compare what the dialog stored.
 * Data-driven tests check the lookup URLs built for each tag, what the dialog shows for a stored
 * term, and what OK writes or refuses. The other tests drive the widgets with simulated keys:
 * typing filters, letters the table files cannot hold, tab order, keys typed on a focused button,
 * and Cancel on a new record.
 */
#include "../database/TestHelpers.h"
#include "TestMain.h"
#include "address/uAddressForm.h"
#include "address/uMapLookups.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QLineEdit>
#include <QLocale>
#include <QTest>

namespace {

// These five values appear, URL-encoded, in every expected URL in lookupURLs_data.
const TSearchData kSahara{"9501", "W SAHARA AVE", "LAS VEGAS", "NV", "89117"};

// A territory with one search term stored as given ("house|street|city|state|zip").
struct TTermFixture : TFixture
{
    // With no term, only the territory exists and the search data has no record.
    explicit TTermFixture(const QByteArray &term = {})
    {
        create();
        addTerritory("1");
        if (term.isEmpty())
            return;
        // Missing parts come back empty from value(), so "|OAK|||" or a shorter string leaves the
        // rest of the fields empty.
        const QByteArrayList p = term.split('|');
        dm->kbmSearchData->Append();
        dm->fldSearchDataHouseNo->SetAsString(p.value(0));
        dm->fldSearchDataStreetName->SetAsString(p.value(1));
        dm->fldSearchDataCity->SetAsString(p.value(2));
        dm->fldSearchDataState->SetAsString(p.value(3));
        dm->fldSearchDataZip->SetAsString(p.value(4));
        dm->kbmSearchData->Post();
    }
    // The fields are joined in the constructor's order, so stored() can be compared with the
    // string a fixture was built from.
    QByteArray stored() const
    {
        return dm->fldSearchDataHouseNo->AsString() + '|' + dm->fldSearchDataStreetName->AsString() + '|'
            + dm->fldSearchDataCity->AsString() + '|' + dm->fldSearchDataState->AsString() + '|'
            + dm->fldSearchDataZip->AsString();
    }
};

} // namespace

class AddressTest : public QObject
{
    Q_OBJECT

private slots:
    // init runs before every test function; a fixed locale keeps text that depends on the locale
    // the same on every machine.
    void init() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }

    void lookupURLs_data()
    {
        // The tag picks the lookup entry, with the numbers as LookupEntries lists them; the last
        // row uses tag 7.
        QTest::addColumn<int>("tag");
        QTest::addColumn<QByteArray>("url");
        QTest::newRow("USPS") << 0 << QByteArray("https://tools.usps.com/go/ZipLookupResultsAction!input.action?resultMode=0"
                                                 "&address1=9501%20W%20SAHARA%20AVE&city=LAS%20VEGAS&state=NV&zip=89117");
        QTest::newRow("Google") << 1 << QByteArray("http://maps.google.com/maps?q=9501%20W%20SAHARA%20AVE,LAS%20VEGAS,NV,89117");
        QTest::newRow("Bing") << 2 << QByteArray("http://www.bing.com/maps/?where1=9501%20W%20SAHARA%20AVE,%20LAS%20VEGAS,%20NV%2089117");
        QTest::newRow("Yahoo") << 3 << QByteArray("http://maps.yahoo.com/maps_result?addr=9501%20W%20SAHARA%20AVE&csz=LAS%20VEGAS+NV+89117");
        QTest::newRow("MapQuest") << 4 << QByteArray("http://www.mapquest.com/maps/map.adp?searchtype=address"
                                                     "&address=9501%20W%20SAHARA%20AVE&city=LAS%20VEGAS&state=NV&zipcode=89117");
        QTest::newRow("engine 2") << 7 << QByteArray("https://www.addresses.com/addr/9501+W+SAHARA+AVE/LAS+VEGAS%2C+NV+89117");
    }
    void lookupURLs()
    {
        QFETCH(int, tag);
        QFETCH(QByteArray, url);
        TTermFixture f;
        QCOMPARE(LookupURL(*f.dm, tag, kSahara), url);
    }

    void lookupMenu_entriesAndCurrentTerm()
    {
        // An empty house number and a ZIP stored with a trailing hyphen are the two cases the URL
        // check below covers.
        TTermFixture f("|MAIN ST|X|NV|89117-");
        QStringList captions;
        QList<int> tags;
        for (const TLookupEntry &e : LookupEntries(*f.dm)) {
            captions << e.Caption;
            tags << e.Tag;
        }
        // Every entry is listed, tags 0 to 7 in this order, whatever the current term holds.
        QCOMPARE(tags, (QList<int>{0, 1, 2, 3, 4, 5, 6, 7}));
        QCOMPARE(captions, (QStringList{"USPS Address Checker", "Search maps.google.com", "Search www.bing.com maps",
                                        "Search maps.yahoo.com", "Search www.mapquest.com", "whitepages.com (USPS version)",
                                        "www.searchbug.com (Reverse Address)", "Addresses.com (Reverse Address)"}));
        // an empty house number gives an encoded space; the stored hyphen is not looked up
        QCOMPARE(GoogleMapsURL(*f.dm, CurrentSearchTerm(*f.dm)), QByteArray("http://maps.google.com/maps?q=%20MAIN%20ST,X,NV,89117"));
    }

    // What the dialog shows for a stored search term.
    void loadFromSearchTerm_data()
    {
        QTest::addColumn<QByteArray>("stored");
        QTest::addColumn<QString>("shown"); // number|direction|street|suffix|city|state|zip
        QTest::addColumn<QString>("preview");
        // The stored city is shown upper-cased, "W" is split off as the direction, "AVE" becomes
        // the suffix entry with its long name, and the stored trailing hyphen does not appear in
        // the ZIP box.
        QTest::newRow("direction and suffix") << QByteArray("9501|W SAHARA AVE|Las Vegas|NV|89117-")
                                              << "9501|W|SAHARA|AVE (AVENUE)|LAS VEGAS|NV (NEVADA)|89117"
                                              << "9501 W SAHARA AVE, LAS VEGAS, NV, 89117";
        QTest::newRow("direction only") << QByteArray("|N MAIN|||") << "|N|MAIN||||" << "N MAIN";
        // A spelled-out word is not taken as a direction; it stays part of the street, and RD is
        // still split off as the suffix.
        QTest::newRow("NORTH is no direction") << QByteArray("|NORTH RD|||") << "||NORTH|RD (ROAD)|||" << "NORTH RD";
        // OAK has as many letters as a suffix but matches none, so it stays in the street box.
        QTest::newRow("a street as long as a suffix") << QByteArray("|OAK|||") << "||OAK||||" << "OAK";
        QTest::newRow("apostrophe dropped") << QByteArray("|O'NEIL|||") << "||ONEIL||||" << "ONEIL";
        // A state not in the list leaves the box empty and is left out of the preview, while a
        // nine-digit ZIP is kept whole.
        QTest::newRow("unknown state") << QByteArray("|ELM|X|ZZ|12345-6789") << "||ELM||X||12345-6789" << "ELM, X, 12345-6789";
    }
    void loadFromSearchTerm()
    {
        QFETCH(QByteArray, stored);
        QFETCH(QString, shown);
        QFETCH(QString, preview);
        TTermFixture f(stored);
        TfrmAddress dlg(*f.dm);
        const QString have = QStringList{dlg.edtNumber->text(), dlg.cbDirection->currentText(), dlg.edtStreet->text(),
                                         dlg.cbSuffix->currentText(), dlg.edtCity->text(), dlg.cbState->currentText(),
                                         dlg.edtZipCode->text()}
                                 .join('|');
        QCOMPARE(have, shown);
        QCOMPARE(dlg.moResult->text(), preview);
        // The list sizes do not depend on the term loaded.
        QCOMPARE(dlg.cbSuffix->count(), 38);
        QCOMPARE(dlg.cbState->count(), 52);
    }

    // OK writes the term in the one form of a term (the ZIP as the grid
    // stores it); a short ZIP is refused.
    void ok_writesOrRefuses_data()
    {
        QTest::addColumn<QByteArray>("stored");
        QTest::addColumn<QString>("zip");
        QTest::addColumn<QByteArray>("written"); // empty: refused
        // Nothing typed still writes a term: five empty fields joined by four bars.
        QTest::newRow("all empty") << QByteArray() << QString() << QByteArray("||||");
        QTest::newRow("ZIP+4") << QByteArray("9501|W SAHARA AVE|LAS VEGAS|NV|89117-") << "89117-1234"
                               << QByteArray("9501|W SAHARA AVE|LAS VEGAS|NV|89117-1234");
        // Two digits after the hyphen are dropped, leaving the five digits with the hyphen as the
        // grid stores them.
        QTest::newRow("seven digits cut") << QByteArray("9501|W SAHARA AVE|LAS VEGAS|NV|") << "89117-12"
                                          << QByteArray("9501|W SAHARA AVE|LAS VEGAS|NV|89117-");
        // Five digits gain the trailing hyphen, the same form that a stored five-digit ZIP has.
        QTest::newRow("five digits as the grid stores them") << QByteArray("1|ELM|X||") << "89117" << QByteArray("1|ELM|X||89117-");
        QTest::newRow("four digits refused") << QByteArray("9501|W SAHARA AVE|LAS VEGAS|NV|") << "8911" << QByteArray();
        QTest::newRow("unknown state stores none") << QByteArray("1|ELM|X|ZZ|") << QString() << QByteArray("1|ELM|X||");
    }
    void ok_writesOrRefuses()
    {
        QFETCH(QByteArray, stored);
        QFETCH(QString, zip);
        QFETCH(QByteArray, written);
        TTermFixture f(stored);
        // The fixture with no term has no record, so OK must append one; with a term it edits that
        // record, and the count stays the same.
        const int termsBefore = f.dm->kbmSearchData->RecordCount();
        TfrmAddress dlg(*f.dm);
        QString error;
        // The message is caught here so the test can check it and go on without anything waiting
        // on the user.
        dlg.OnError = [&](const QString &message) { error = message; };
        dlg.edtZipCode->setText(zip);
        // open() shows the dialog without blocking, so accept can be called and the dialog's
        // visibility checked afterwards.
        dlg.open();
        dlg.accept();
        if (written.isEmpty()) {
            QCOMPARE(error, QStringLiteral("Not enough digits in Zip Code"));
            QVERIFY(dlg.isVisible());
            QCOMPARE(dlg.edtZipCode->text(), zip);
            return;
        }
        QCOMPARE(error, QString());
        QVERIFY(!dlg.isVisible());
        QCOMPARE(f.stored(), written);
        // For example, 0 records before means 1 after, and 1 before stays 1.
        QCOMPARE(f.dm->kbmSearchData->RecordCount(), std::max(termsBefore, 1));
        QVERIFY(f.dm->Modified);
    }

    // Typing: one space at most in a row, a "-" only after five characters,
    // upper case; the lists open when typed into.
    void typing_followsTheBoxRules()
    {
        TTermFixture f;
        TfrmAddress dlg(*f.dm);
        dlg.show();
        // The second space and the "!" are dropped and the letters are upper-cased: "w  sahara!"
        // becomes "W SAHARA".
        QTest::keyClicks(dlg.edtStreet, "w  sahara!");
        QCOMPARE(dlg.edtStreet->text(), QStringLiteral("W SAHARA"));
        // The hyphen after two characters is refused and the one after five is kept, giving
        // 89117-1234.
        QTest::keyClicks(dlg.edtZipCode, "89-117-1234");
        QCOMPARE(dlg.edtZipCode->text(), QStringLiteral("89117-1234"));
        // The leading hyphen is kept in the house number and the letter is dropped.
        QTest::keyClicks(dlg.edtNumber, "-12a3");
        QCOMPARE(dlg.edtNumber->text(), QStringLiteral("-123"));
        // The empty direction, suffix, city and state leave no gaps in the preview.
        QCOMPARE(dlg.moResult->text(), QStringLiteral("-123 W SAHARA, 89117-1234"));
    }

    // A letter Windows-1252 cannot hold never reaches the term: the boxes
    // drop it when typed or pasted (letters A-Z only), and OK refuses a box
    // that holds one anyway, with the dialog left open as it was.
    void nonAnsiLetters_areNeverStored()
    {
        TTermFixture f("1|ELM ST|TOWN|IL|60601-");
        const QByteArray before = f.stored();
        TfrmAddress dlg(*f.dm);
        dlg.show();
        dlg.edtCity->clear();
        // A key event with no key code but with text behaves like typing a character that has no
        // key of its own.
        QTest::sendKeyEvent(QTest::Click, dlg.edtCity, Qt::Key_unknown, QStringLiteral("\u0141"), Qt::NoModifier);
        QCOMPARE(dlg.edtCity->text(), QString());
        dlg.edtCity->setFocus();
        dlg.edtCity->insert(QStringLiteral("\u0141\u00D3D\u0179")); // what a paste does
        QCOMPARE(dlg.edtCity->text(), QString());

        QString error;
        dlg.OnError = [&](const QString &message) { error = message; };
        // setText goes past the typing filter, so the box holds all four letters, as the check
        // after accept expects.
        dlg.edtCity->setText(QStringLiteral("\u0141\u00D3D\u0179"));
        dlg.accept();
        // Only the letters Windows-1252 cannot hold are named; the accented O between them is not.
        QCOMPARE(error, QStringLiteral("Invalid input value.  Use escape key to abandon changes\r\n"
                                       "'\u0141' and '\u0179' cannot be stored in the table files"));
        QVERIFY(dlg.isVisible());
        QCOMPARE(dlg.edtCity->text(), QStringLiteral("\u0141\u00D3D\u0179"));
        QCOMPARE(f.stored(), before);
        // A refused OK leaves the record in browse mode, not in edit.
        QCOMPARE(f.dm->kbmSearchData->State(), TDataSetState::dsBrowse);
    }

    // The preview is a label: never in the tab order. Tab and Shift+Tab go
    // round the fields and stay among them; the buttons are reached by Enter,
    // Escape or a click.
    void tabOrder_goesRoundTheFieldsOnly_data()
    {
        QTest::addColumn<bool>("backwards");
        QTest::newRow("Tab") << false;
        QTest::newRow("Shift+Tab") << true;
    }
    void tabOrder_goesRoundTheFieldsOnly()
    {
        QFETCH(bool, backwards);
        TTermFixture f;
        TfrmAddress dlg(*f.dm);
        dlg.show();
        QVERIFY(QTest::qWaitForWindowActive(&dlg));
        QVERIFY(qobject_cast<QLabel *>(dlg.moResult));
        QCOMPARE(dlg.moResult->focusPolicy(), Qt::NoFocus);
        QList<QWidget *> fields{dlg.edtNumber, dlg.cbDirection, dlg.edtStreet, dlg.cbSuffix, dlg.edtCity, dlg.cbState, dlg.edtZipCode};
        dlg.edtNumber->setFocus();
        QTRY_VERIFY(dlg.edtNumber->hasFocus());
        // The start field stays first. Going backwards, the expected visits are ZIP, state, city,
        // suffix, street, direction, number, then ZIP again.
        if (backwards)
            std::reverse(fields.begin() + 1, fields.end());
        QStringList visited;
        // Eight presses for seven fields check that focus wraps round once and does not leave the
        // fields.
        for (int i = 0; i < fields.size() + 1; ++i) {
            QTest::keyClick(QApplication::focusWidget(), backwards ? Qt::Key_Backtab : Qt::Key_Tab,
                            backwards ? Qt::ShiftModifier : Qt::NoModifier);
            visited << QApplication::focusWidget()->objectName();
        }
        QStringList expected;
        for (int i = 1; i <= fields.size() + 1; ++i)
            expected << fields[i % fields.size()]->objectName();
        QCOMPARE(visited, expected);
    }

    // What is typed while a button has the focus (after a click) never
    // presses it: the dialog stays open, the focus goes back to the fields
    // and the term is not written.
    void keysTypedOnAButton_neverPressIt_data()
    {
        QTest::addColumn<bool>("ok");
        QTest::newRow("OK") << true;
        QTest::newRow("Cancel") << false;
    }
    void keysTypedOnAButton_neverPressIt()
    {
        QFETCH(bool, ok);
        TTermFixture f("1|ELM ST|TOWN|IL|60601-");
        const QByteArray before = f.stored();
        TfrmAddress dlg(*f.dm);
        dlg.show();
        QVERIFY(QTest::qWaitForWindowActive(&dlg));
        QPushButton *button = ok ? dlg.btnOK : dlg.btnCancel;
        // A button that takes focus only by a click is never reached by Tab.
        QCOMPARE(button->focusPolicy(), Qt::ClickFocus);
        button->setFocus();
        QTRY_VERIFY(button->hasFocus());
        // The leading space would press a focused push button by default; the test types it on
        // purpose.
        QTest::keyClicks(button, " ONEIL ST");
        QVERIFY(dlg.isVisible());
        QCOMPARE(dlg.result(), 0);
        QVERIFY(!button->hasFocus());
        QCOMPARE(f.stored(), before);
        QCOMPARE(f.dm->kbmSearchData->State(), TDataSetState::dsBrowse);
        // Enter still means OK.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QVERIFY(!dlg.isVisible());
        QCOMPARE(dlg.result(), int(QDialog::Accepted));
    }

    // Cancel writes nothing: a new term stays in insert mode with its defaults.
    void cancel_leavesTheNewTermAsItWas()
    {
        TTermFixture f("1|ELM ST|TOWN|IL|60601-");
        // Append leaves the dataset in insert mode; the test expects the new record's city to read
        // TOWN as the dialog opens.
        f.dm->kbmSearchData->Append();
        TfrmAddress dlg(*f.dm);
        QCOMPARE(dlg.edtCity->text(), QStringLiteral("TOWN"));
        dlg.edtStreet->setText("OAK");
        dlg.open();
        dlg.reject();
        QCOMPARE(f.dm->kbmSearchData->State(), TDataSetState::dsInsert);
        QCOMPARE(f.dm->fldSearchDataCity->AsString(), QByteArray("TOWN"));
        QVERIFY(f.dm->fldSearchDataStreetName->IsNull());
    }
};

// Adds this class to the registry that TestMain's main runs.
VORREL_TEST_CLASS(AddressTest)
#include "tst_Address.moc"
