/*
 * Tests three data-module routines on a fresh TFixture each time: ProcessDuplicates,
 * MatchesNameFilter and AddResidentToDoNotCall. The data-driven duplicate case builds one street
 * of residents from pipe-separated strings and runs ProcessDuplicates. It then checks the log
 * lines, the Modified flag, the restored index and row, and the sorted residents that remain; a
 * second run must change nothing. The failure case makes the resident table's AfterDelete or
 * AfterPost handler throw after a chosen number of calls. It then saves again and requires the
 * table files to match, byte for byte, what was saved before the run.
 */
#include "TestHelpers.h"
#include "TestMain.h"

#include <QLocale>
#include <QTest>

namespace {

// A resident as "First|Last|Phone|AltName|Address|Zip"; missing parts are empty.
using TPeople = QStringList;

// Adds a street, then appends and posts one resident per entry, taking the fields in the order the
// TPeople comment gives.
void addPeople(TFixture &f, const QByteArray &street, const TPeople &people)
{
    f.addStreet(street);
    for (const QString &person : people) {
        f.dm->kbmResident->Append();
        setFields({f.dm->fldResidentFirstName, f.dm->fldResidentLastName, f.dm->fldResidentPhone,
                   f.dm->fldResidentAltName, f.dm->fldResidentStreetAddress, f.dm->fldResidentZip},
                  person);
        f.dm->kbmResident->Post();
    }
}

// The residents of the current street, in address order, in the same form.
TPeople people(TFixture &f)
{
    TPeople result;
    for (f.dm->kbmResident->First(); !f.dm->kbmResident->Eof(); f.dm->kbmResident->Next()) {
        QStringList p;
        for (TField *field : {f.dm->fldResidentFirstName, f.dm->fldResidentLastName, f.dm->fldResidentPhone,
                              f.dm->fldResidentAltName, f.dm->fldResidentStreetAddress, f.dm->fldResidentZip})
            p << QString::fromLatin1(field->AsString());
        // Trailing empty parts are dropped so the text matches the short form of the data rows;
        // "Ann|Baker|555-1|||" becomes "Ann|Baker|555-1", while inner gaps as in
        // "Ann|Baker|555-1|||1" stay.
        while (!p.isEmpty() && p.last().isEmpty())
            p.removeLast();
        result << p.join('|');
    }
    // Sorting makes the comparison independent of grid order, so each expected "after" list must
    // itself be sorted.
    result.sort();
    return result;
}

} // namespace

class DuplicatesTest : public QObject
{
    Q_OBJECT

private slots:
    // A fixed default QLocale before each test keeps any locale-dependent text or comparison the
    // same on every machine.
    void init() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }

    void processDuplicates_data()
    {
        QTest::addColumn<TPeople>("before");
        QTest::addColumn<TPeople>("after");
        // The expected counts are compared against the numbers in the two log lines.
        QTest::addColumn<int>("removed");
        QTest::addColumn<int>("merged");
        QTest::newRow("one resident unchanged") << TPeople{"Ann|Baker|555-1"} << TPeople{"Ann|Baker|555-1"} << 0 << 0;
        QTest::newRow("exact duplicate") << TPeople{"Ann|Baker|555-1|||1", "Ann|Baker|555-1|||1"}
                                         << TPeople{"Ann|Baker|555-1|||1"} << 1 << 0;
        QTest::newRow("three equal, one no phone")
            << TPeople{"Ann|Baker", "Ann|Baker", "Ann|Baker"} << TPeople{"Ann|Baker"} << 2 << 0;
        // All three share 555-1, so one merge is counted per resident folded in (two here), and
        // the survivor gets the others' names joined by ", " as its alternate name.
        QTest::newRow("the example: one phone, three names")
            << TPeople{"Carl|Carter|555-1", "Ann|Baker|555-1", "Bob|Carter|555-1"}
            << TPeople{"Carl|Carter|555-1|Ann Baker, Bob Carter"} << 0 << 2;
        QTest::newRow("case-only difference: merged without alternate name")
            << TPeople{"Ann|Baker|555-1", "ann|baker|555-1"} << TPeople{"Ann|Baker|555-1"} << 0 << 1; // lower case sorts first
        QTest::newRow("same name keeps the run's alternate names")
            << TPeople{"Ann|Baker|555-1", "Ann|Baker|555-1|Zed Y"} << TPeople{"Ann|Baker|555-1|Zed Y"} << 0 << 1;
        QTest::newRow("empty phones never merge")
            << TPeople{"Ann|Baker", "Bob|Carter"} << TPeople{"Ann|Baker", "Bob|Carter"} << 0 << 0;
        // The survivor keeps its own name, but takes the longer street address and ZIP from
        // whichever resident had them.
        QTest::newRow("longer address and zip win")
            << TPeople{"Ann|Baker|555-1||12 Elm Street|60601-1234", "Bob|Baker|555-1||12 Elm|60601"}
            << TPeople{"Bob|Baker|555-1|Ann Baker|12 Elm Street|60601-1234"} << 0 << 1;
        // Bob's old alternate name is not kept; it is replaced by the merged-away resident's name.
        QTest::newRow("alternate names replaced when names differ")
            << TPeople{"Ann|Baker|555-1", "Bob|Carter|555-1|Old Name"} << TPeople{"Bob|Carter|555-1|Ann Baker"} << 0 << 1;
        QTest::newRow("different phones stay")
            << TPeople{"Ann|Baker|555-1", "Ann|Baker|555-2"} << TPeople{"Ann|Baker|555-1", "Ann|Baker|555-2"} << 0 << 0;
    }
    void processDuplicates()
    {
        QFETCH(TPeople, before);
        QFETCH(TPeople, after);
        QFETCH(int, removed);
        QFETCH(int, merged);
        TFixture f;
        f.create();
        QStringList log;
        // Each log line is captured so the whole message sequence can be compared exactly.
        f.dm->SearchLog = [&](const QString &line) { log << line; };
        f.addTerritory("1");
        addPeople(f, "Elm St", before);
        // Cleared after setup, so only ProcessDuplicates can set it; it must end true exactly when
        // something was removed or merged.
        f.dm->Modified = false;
        f.dm->ProcessDuplicates();
        QCOMPARE(log, (QStringList{"  Processing Duplicates", QString("    Removed %1 Exact Duplicates").arg(removed),
                                   QString("    Consolidated %1 Phone Duplicates").arg(merged),
                                   "  Finished Processing Duplicates"}));
        QCOMPARE(f.dm->Modified, removed + merged > 0);
        // Processing must leave the resident table on idxStreetID and at its first row.
        QCOMPARE(f.dm->kbmResident->IndexName(), QStringLiteral("idxStreetID"));
        QCOMPARE(f.dm->kbmResident->CurrentRow(), 0);
        QCOMPARE(people(f), after);

        // a second run changes nothing
        log.clear();
        f.dm->ProcessDuplicates();
        // mid(1, 2) skips the heading and compares only the two counts.
        QCOMPARE(log.mid(1, 2), (QStringList{"    Removed 0 Exact Duplicates", "    Consolidated 0 Phone Duplicates"}));
        QCOMPARE(people(f), after);
    }

    // A failure half-way through either pass puts every street and resident
    // of the territory back as it was, byte for byte, and Modified with them.
    void processDuplicates_failureLeavesTheTerritoryAsItWas_data()
    {
        QTest::addColumn<QString>("failing"); // the table operation that fails
        QTest::addColumn<int>("after");       // how many of them succeed first
        // For example, "post" with 1 lets the first post through and throws on the second (done ==
        // 1).
        QTest::newRow("first exact duplicate's deletion") << "delete" << 0;
        QTest::newRow("a phone merge's second change") << "post" << 1;
        QTest::newRow("the second phone merge's deletion") << "delete" << 3;
    }
    void processDuplicates_failureLeavesTheTerritoryAsItWas()
    {
        QFETCH(QString, failing);
        QFETCH(int, after);
        TFixture f;
        f.create();
        f.addTerritory("100");
        // A duplicate in another territory, which must also come through unchanged.
        addPeople(f, "Far St", {"Far|Away|555-0100", "Far|Away|555-0100"});
        f.addTerritory("101");
        // Elm St gives an exact Ann Baker duplicate plus three names on 555-0100, and Oak St two
        // Fords on 555-0200, so both passes make enough deletions and posts for every failure row.
        addPeople(f, "Elm St", {"Ann|Baker|555-0100", "Ann|Baker|555-0100", "Bob|Carter|555-0100|x|1 Elm St|60601-1234",
                                "Carl|Carter|555-0100"});
        addPeople(f, "Oak St", {"Dee|Ford|555-0200", "Eve|Ford|555-0200"});
        // Saving first means the files hold the starting state that "before" captures.
        f.dm->SaveTables();
        // Concatenates the bytes of each table file in OriginalTableFiles order.
        auto files = [&] {
            QByteArray bytes;
            for (const TdmMain::TTableFile &tf : f.dm->OriginalTableFiles())
                bytes += f.read(tf.FileName);
            return bytes;
        };
        const QByteArray before = files();
        int done = 0;
        // Wraps the existing handler: it runs that handler first, then throws on call number after
        // + 1; done is captured by reference so the test can read it afterwards.
        auto fault = [&](std::function<void(TMemTable &)> handler) {
            return [&done, after, handler](TMemTable &t) {
                handler(t);
                if (done++ == after)
                    throw EVorrelError(QStringLiteral("disk full"));
            };
        };
        if (failing == u"delete")
            f.dm->kbmResident->AfterDelete = fault(f.dm->kbmResident->AfterDelete);
        else
            f.dm->kbmResident->AfterPost = fault(f.dm->kbmResident->AfterPost);
        QString error;
        try {
            f.dm->ProcessDuplicates();
        } catch (const EVorrelError &e) {
            error = e.message();
        }
        QCOMPARE(error, QStringLiteral("disk full"));
        // done > after proves the throwing call was really reached.
        QVERIFY(done > after);
        QVERIFY(!f.dm->Modified);
        QCOMPARE(f.dm->kbmResident->IndexName(), QStringLiteral("idxStreetID"));
        // The handlers are removed before saving again, so the rolled-back tables are written out
        // and can be compared with the earlier save.
        f.dm->kbmResident->AfterDelete = nullptr;
        f.dm->kbmResident->AfterPost = nullptr;
        f.dm->SaveTables();
        QCOMPARE(files(), before);
    }

    void sharedPhoneOnOtherStreets_isNotMerged()
    {
        TFixture f;
        f.create();
        f.addTerritory("1");
        // The same phone appears on two streets and in two territories; only the exact duplicate
        // on Elm St in territory 1 is a candidate.
        addPeople(f, "Elm St", {"Ann|Baker|555-1", "Ann|Baker|555-1"});
        addPeople(f, "Oak St", {"Bob|Carter|555-1"});
        f.addTerritory("2");
        addPeople(f, "Elm St", {"Ann|Baker|555-1"});
        // addTerritory("2") left territory 2 current, so territory 1 is made current again before
        // processing.
        f.dm->kbmTerritory->First();
        f.dm->ProcessDuplicates();
        QCOMPARE(f.dm->kbmResident->TotalRowCount(), 3);
        // Processing must leave the street cursor on the first row.
        QCOMPARE(f.dm->kbmStreet->CurrentRow(), 0);
    }

    void nameFilter_data()
    {
        QTest::addColumn<QStringList>("entries");
        // Parts missing from the string become empty through QStringList::value.
        QTest::addColumn<QString>("person"); // "Last|AltName|First"
        QTest::addColumn<bool>("matches");
        QTest::newRow("anywhere, any case") << QStringList{"smith"} << "Goldsmith||Ann" << true;
        QTest::newRow("upper case name") << QStringList{"smith"} << "SMITHERS" << true;
        // '&' separates terms, and a match on any one of them counts.
        QTest::newRow("any of several terms") << QStringList{"jones&smith"} << "Smith" << true;
        // A filter made only of separators has no terms, so nothing matches.
        QTest::newRow("only ampersands") << QStringList{"&&&"} << "Smith" << false;
        QTest::newRow("wildcard") << QStringList{"sm?th"} << "Smyth" << true;
        QTest::newRow("first name does not count") << QStringList{"ann"} << "Baker||Ann" << false;
        QTest::newRow("alternate names do") << QStringList{"ann"} << "Baker|Ann Carter|Bob" << true;
        QTest::newRow("empty filter table") << QStringList{} << "Smith" << false;
        QTest::newRow("second entry") << QStringList{"brown", "baker"} << "Baker" << true;
    }
    void nameFilter()
    {
        QFETCH(QStringList, entries);
        QFETCH(QString, person);
        QFETCH(bool, matches);
        TFixture f;
        f.create();
        for (const QString &e : entries) {
            f.dm->kbmNameFilter->Append();
            // Fields hold bytes, so entries are stored as Latin-1.
            f.dm->fldNameFilterName->SetAsString(e.toLatin1());
            f.dm->kbmNameFilter->Post();
        }
        f.addTerritory("1");
        f.addStreet("Elm");
        const QStringList p = person.split('|');
        f.dm->kbmResident->Append();
        f.dm->fldResidentLastName->SetAsString(p.value(0).toLatin1());
        f.dm->fldResidentAltName->SetAsString(p.value(1).toLatin1());
        f.dm->fldResidentFirstName->SetAsString(p.value(2).toLatin1());
        f.dm->kbmResident->Post();
        QCOMPARE(f.dm->MatchesNameFilter(), matches);
    }

    void addResidentToDoNotCall_addsOnceAndSilently()
    {
        TFixture f;
        f.create();
        f.addTerritory("1");
        f.addStreet("Elm");
        f.addResident("Baker", "555-123-4567");
        f.addResident("Carter", "");
        // Both addresses are empty, so last-name order puts Baker first.
        f.dm->kbmResident->First(); // Baker, by address then last name
        f.dm->AddResidentToDoNotCall();
        QCOMPARE(f.dm->kbmDoNotCall->RecordCount(), 1);
        QCOMPARE(f.dm->fldDoNotCallPhone->AsString(), QByteArray("555-123-4567"));
        QCOMPARE(f.dm->fldDoNotCallDate->AsDate(), QDate::currentDate());
        // Only the phone and date are set; notes stay null.
        QVERIFY(f.dm->fldDoNotCallNotes->IsNull());

        f.addTerritory("2"); // already listed, in another territory
        f.addStreet("Oak");
        f.addResident("Dunn", "555-123-4567");
        // The phone is already listed from territory 1, so nothing is added even from another
        // territory.
        f.dm->AddResidentToDoNotCall();
        QCOMPARE(f.dm->kbmDoNotCall->TotalRowCount(), 1);
        // dsBrowse shows that no append or edit was left open by the skipped add.
        QCOMPARE(f.dm->kbmDoNotCall->State(), TDataSetState::dsBrowse);

        f.dm->kbmTerritory->First();
        f.dm->kbmResident->Last(); // Carter, no phone
        // A resident with an empty phone adds nothing.
        f.dm->AddResidentToDoNotCall();
        QCOMPARE(f.dm->kbmDoNotCall->TotalRowCount(), 1);
    }
};

VORREL_TEST_CLASS(DuplicatesTest)
#include "tst_Duplicates.moc"
