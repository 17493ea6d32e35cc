/*
 * Tests the search-term rules: each address part is brought to one stored form, terms in different
 * forms compare through one key, and posting a term its territory already holds asks before it is
 * kept. The first two tests call the uSearchTerm functions directly. The last runs through a
 * fixture's data module, whose ConfirmSameSearchTerm hook is replaced to record the question and
 * return a chosen answer. A refusal comes out of Post as EVorrelAbort, and the unposted row is
 * then cancelled.
 */
#include "TestHelpers.h"
#include "TestMain.h"
#include "database/uSearchTerm.h"

#include <QTest>

namespace {

// The four parts are passed as views into the items of p, which live until SearchTermKey returns.
// Every row must give all four parts, empty ones included, as "|Desert  Inn Rd||" does.
QByteArray keyOf(const QByteArray &term) // "house|street|city|zip"
{
    const QByteArrayList p = term.split('|');
    auto v = [&](int i) {
        const QByteArray &b = p[i];
        return std::string_view(b.constData(), size_t(b.size()));
    };
    return SearchTermKey(v(0), v(1), v(2), v(3));
}

} // namespace

class SearchTermTest : public QObject
{
    Q_OBJECT

private slots:
    // The one form of a term's parts, as the address entry form stores them.
    void partsTakeTheFormsForm_data()
    {
        QTest::addColumn<QString>("part");
        QTest::addColumn<QByteArray>("given");
        QTest::addColumn<QByteArray>("stored"); // "none": no ZIP code
        QTest::newRow("street apostrophe") << "street" << QByteArray("1217 O'Neil St") << QByteArray("1217 ONEIL ST");
        QTest::newRow("street blanks") << "street" << QByteArray("  Desert   Inn Rd ") << QByteArray("DESERT INN RD");
        QTest::newRow("street ampersand and hyphen") << "street" << QByteArray("A & B-C Way") << QByteArray("A BC WAY");
        QTest::newRow("street marks") << "street" << QByteArray("Main St.,Apt 2") << QByteArray("MAIN ST APT 2");
        QTest::newRow("street already in form") << "street" << QByteArray("W SAHARA AVE") << QByteArray("W SAHARA AVE");
        QTest::newRow("city marks dropped") << "city" << QByteArray("St. Louis") << QByteArray("ST LOUIS");
        QTest::newRow("city blanks") << "city" << QByteArray(" las  vegas ") << QByteArray("LAS VEGAS");
        QTest::newRow("house letter") << "house" << QByteArray(" 12 1/2b ") << QByteArray("12 1/2B");
        QTest::newRow("state") << "state" << QByteArray("nv") << QByteArray("NV");
        // Five digits gain a trailing hyphen and nine gain one after the fifth, so 891211234 and
        // 89121-1234 store alike.
        QTest::newRow("zip five") << "zip" << QByteArray("89121") << QByteArray("89121-");
        QTest::newRow("zip five with hyphen") << "zip" << QByteArray("89121-") << QByteArray("89121-");
        QTest::newRow("zip nine") << "zip" << QByteArray("891211234") << QByteArray("89121-1234");
        QTest::newRow("zip plus four") << "zip" << QByteArray("89121-1234") << QByteArray("89121-1234");
        // A blank ZIP stores as empty, while one of the wrong length or with letters gives no
        // value, shown here as none.
        QTest::newRow("zip empty") << "zip" << QByteArray(" ") << QByteArray("");
        QTest::newRow("zip short") << "zip" << QByteArray("8912") << QByteArray("none");
        QTest::newRow("zip letters") << "zip" << QByteArray("8912A") << QByteArray("none");
    }
    void partsTakeTheFormsForm()
    {
        QFETCH(QString, part);
        QFETCH(QByteArray, given);
        QFETCH(QByteArray, stored);
        QByteArray have;
        if (part == "street")
            have = TermStreet(given);
        else if (part == "city")
            have = TermCity(given);
        else if (part == "house")
            have = TermHouseNo(given);
        else if (part == "state")
            have = TermState(given);
        else
            have = TermZip(given).value_or("none");
        QCOMPARE(have, stored);
        // A stored form stays as it is.
        if (part == "street")
            QCOMPARE(TermStreet(have), have);
        else if (part == "city")
            QCOMPARE(TermCity(have), have);
    }

    // One same-term rule: letter case, runs of blanks, a ZIP's trailing
    // hyphen and the marks the form drops make no other term.
    void sameTerm_acrossForms_data()
    {
        QTest::addColumn<QByteArray>("a");
        QTest::addColumn<QByteArray>("b");
        QTest::addColumn<bool>("same");
        // The apostrophe, letter case and the ZIP's trailing hyphen all fall away in the key, so
        // the import's form matches the entry form's.
        QTest::newRow("form and import") << QByteArray("1217|ONEIL ST|LAS VEGAS|89121") << QByteArray("1217|O'Neil St|Las Vegas|89121-") << true;
        QTest::newRow("blanks") << QByteArray("|Desert  Inn Rd||") << QByteArray("|DESERT INN RD||") << true;
        QTest::newRow("zip plus four") << QByteArray("1|A||89121-1234") << QByteArray("1|a||891211234") << true;
        QTest::newRow("other house") << QByteArray("1217|ONEIL ST||89121") << QByteArray("1219|ONEIL ST||89121") << false;
        // 89121 against 89122- differ in a digit, and 89121 against an empty ZIP are also two
        // terms.
        QTest::newRow("other zip") << QByteArray("1|A||89121") << QByteArray("1|A||89122-") << false;
        QTest::newRow("zip and none") << QByteArray("1|A||89121") << QByteArray("1|A||") << false;
    }
    void sameTerm_acrossForms()
    {
        QFETCH(QByteArray, a);
        QFETCH(QByteArray, b);
        QFETCH(bool, same);
        QCOMPARE(keyOf(a) == keyOf(b), same);
    }

    // A post of a term the territory holds already, in any form, asks first;
    // No keeps it out, Yes posts it. Another territory's term asks nothing.
    void samePost_asksFirst_data()
    {
        QTest::addColumn<QByteArray>("street");
        QTest::addColumn<bool>("otherTerritory");
        QTest::addColumn<bool>("answer");
        QTest::addColumn<int>("asked");
        QTest::addColumn<int>("terms");
        // asked counts questions, and terms counts territory 1's search terms at the end: one when
        // No refuses, two when Yes posts or no question comes.
        QTest::newRow("same, no") << QByteArray("ONEIL ST") << false << false << 1 << 1;
        QTest::newRow("same, yes") << QByteArray("oneil  st") << false << true << 1 << 2;
        QTest::newRow("other territory") << QByteArray("ONEIL ST") << true << false << 0 << 1;
        QTest::newRow("other street") << QByteArray("ELM ST") << false << false << 0 << 2;
    }
    void samePost_asksFirst()
    {
        QFETCH(QByteArray, street);
        QFETCH(bool, otherTerritory);
        QFETCH(bool, answer);
        QFETCH(int, asked);
        QFETCH(int, terms);
        TFixture f;
        f.create();
        f.addTerritory("1");
        f.addTerritory("2");
        // The first term goes into territory 1; its O'Neil St and 89121 must match the later ONEIL
        // ST and 89121-.
        f.dm->kbmTerritory->First();
        f.dm->kbmSearchData->Append();
        f.dm->fldSearchDataHouseNo->SetAsString("1217");
        f.dm->fldSearchDataStreetName->SetAsString("O'Neil St");
        f.dm->fldSearchDataZip->SetAsString("89121");
        f.dm->kbmSearchData->Post();
        QStringList questions;
        f.dm->ConfirmSameSearchTerm = [&](const QString &q) {
            questions << q;
            return answer;
        };
        // Last moves to territory 2, where the same term is no repeat of territory 1's.
        if (otherTerritory)
            f.dm->kbmTerritory->Last();
        f.dm->kbmSearchData->Append();
        f.dm->fldSearchDataHouseNo->SetAsString("1217");
        f.dm->fldSearchDataStreetName->SetAsString(street);
        f.dm->fldSearchDataZip->SetAsString("89121-");
        bool refused = false;
        // With a No answer, Post throws EVorrelAbort and the row stays unposted, so Cancel drops
        // it below.
        try {
            f.dm->kbmSearchData->Post();
        } catch (const EVorrelAbort &) {
            refused = true;
        }
        QCOMPARE(questions.size(), asked);
        if (asked)
            QCOMPARE(questions[0], QStringLiteral("Territory 1 already has the search term 1217 ONEIL ST, 89121.\r\nAdd it again?"));
        QCOMPARE(refused, asked > 0 && !answer);
        if (refused)
            f.dm->kbmSearchData->Cancel();
        // Back on territory 1, RecordCount counts only that territory's terms.
        f.dm->kbmTerritory->First();
        QCOMPARE(f.dm->kbmSearchData->RecordCount(), terms);
        // Editing a term into itself asks nothing.
        questions.clear();
        // State is not among SearchTermKey's parts, so the edited row keeps its key. Because the
        // row itself does not count, only the Yes case, with a second equal term, asks once.
        f.dm->kbmSearchData->First();
        f.dm->kbmSearchData->Edit();
        f.dm->fldSearchDataState->SetAsString("NV");
        f.dm->kbmSearchData->Post();
        QCOMPARE(questions.size(), asked && answer ? 1 : 0);
    }
};

VORREL_TEST_CLASS(SearchTermTest)
#include "tst_SearchTerm.moc"
