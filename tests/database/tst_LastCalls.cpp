// The last calls of a territory read in one pass give, for every number,
// what asking for that one number gives.
#include "TestHelpers.h"
#include "TestMain.h"
#include "database/uCalls.h"
#include "database/uLastCalls.h"

#include <QRandomGenerator>
#include <QTest>

// Runs twice, once with the call table in its own order and once indexed by Phone, so the one-pass
// reader must not depend on the order the call table is read in.
class LastCallsTest : public QObject
{
    Q_OBJECT

private slots:
    void lastCalls_agreeWithTheOneNumberQuestion_data()
    {
        QTest::addColumn<QString>("order"); // the calls' order while they are read; empty: their own
        QTest::newRow("the calls' own order") << QString();
        QTest::newRow("another order") << QStringLiteral("Phone");
    }
    void lastCalls_agreeWithTheOneNumberQuestion()
    {
        QFETCH(QString, order);
        TFixture f;
        f.create();
        // Forms of a few numbers, as residents and callers write them.
        const QList<QByteArrayList> forms = {
            {"702-556-0113", "(702) 556-0113", "1-702-556-0113", "7025560113 x4"},
            {"702-556-0124", "702.556.0124"},
            {"556-0135", "556 0135"},
            {"702-556-0146", "+1 702 556 0146"},
        };
        // The second entry holds two numbers and the third an extension; "702-556-0157" matches no
        // form in the call list, and "55601" is a shorter fragment.
        const QByteArrayList residentPhones = {"702-556-0113", "(702) 556-0124 / 556-0135", "1-702-556-0146 ext. 2",
                                               "702-556-0157", "55601"};
        // Both territories get the same street and residents, so each phone exists in two
        // territories and the comparison must keep their calls apart.
        for (const QByteArray number : {"12", "13"}) {
            f.addTerritory(number);
            f.addStreet("Elm");
            for (const QByteArray &phone : residentPhones)
                f.addResident("Lee", phone);
        }
        // A fixed seed gives the same 200 calls on every run, so a failure can be repeated.
        QRandomGenerator rng(20261217);
        for (int i = 0; i < 200; ++i) {
            // rng.bounded(3) is nonzero for 1 and 2, so territory 12 is current in about two of
            // three rounds and 13 in the rest.
            QVERIFY(f.dm->kbmTerritory->Locate("Number", {QByteArray(rng.bounded(3) ? "12" : "13")}, false));
            const QByteArrayList &number = forms[rng.bounded(int(forms.size()))];
            // bounded(12) gives 0 to 11, so all 200 calls fall on January 1 to 12 and many share a
            // day, which tests how ties on the date are decided.
            const QDate day = QDate(2025, 1, 1).addDays(rng.bounded(12)); // many calls share a day
            RecordCall(*f.dm, {number[rng.bounded(int(number.size()))], day,
                               CallOutcomes()[rng.bounded(int(CallOutcomes().size()))], QByteArray("ANN"), {}});
        }
        if (!order.isEmpty())
            f.dm->kbmCall->SetIndexFieldNames(order);
        QByteArrayList asked = residentPhones;
        for (const QByteArrayList &number : forms)
            asked += number;
        // An empty number, a number never called and a fragment check that both ways agree on
        // finding nothing.
        asked += QByteArrayList{"", "702-556-0999", "556-01"};
        int found = 0;
        for (const QByteArray number : {"12", "13"}) {
            QVERIFY(f.dm->kbmTerritory->Locate("Number", {number}, false));
            const qint64 terrID = f.dm->fldTerritoryID->AsInteger();
            const TLastCalls lastCalls(*f.dm, terrID);
            for (const QByteArray &phone : asked) {
                const std::string_view text(phone.constData(), size_t(phone.size()));
                const auto one = LastCallOutcome(*f.dm, terrID, text);
                const auto all = lastCalls.Find(text);
                // The phone is the failure message, so a mismatch names the asked form.
                QVERIFY2(one.has_value() == all.has_value(), phone.constData());
                if (one) {
                    QCOMPARE(all->Outcome, one->Outcome);
                    QCOMPARE(all->Called, one->Called);
                    ++found;
                }
                QCOMPARE(lastCalls.NotOffered(text), NumberNotOffered(*f.dm, terrID, text));
            }
        }
        // Makes sure the agreement was checked on real calls and not only on numbers neither way
        // finds.
        QVERIFY(found > 20);
    }
};

VORREL_TEST_CLASS(LastCallsTest)
#include "tst_LastCalls.moc"
