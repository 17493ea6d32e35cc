/*
 * Qt Test cases for recording phone calls against a territory's residents and for everything that
 * reads those calls back. Most tests build a TCallFolder, whose territory 7 is current, and record
 * calls through record(); it returns an empty string when RecordCall accepts the entry and the
 * refusal text otherwise. The tests then check the call table, the do-not-call list, the default
 * publisher, last-outcome look-ups, per-territory counts, search, and the CallTable.csv file. They
 * cover both how that file is written and how it is reloaded into a fresh TFixture. Any test that
 * moves to territory 8 must select territory 7 again before recording calls meant for it.
 */
#include "TestHelpers.h"
#include "TestMain.h"
#include "common/uLocaleFormats.h"
#include "database/uAssignments.h"
#include "database/uCalls.h"
#include "database/uDoNotCallList.h"
#include "database/uFind.h"
#include "database/uLastCalls.h"
#include "database/uPhoneNumber.h"

#include <QTest>

namespace {

// Evaluated once at start-up, so every day() offset in a run shares one reference date even if the
// run crosses midnight.
const QDate kToday = QDate::currentDate();

// Offsets count from kToday: day(-3) is three days back, and day(1) is tomorrow, which trips the
// after-today rule.
QDate day(int offset)
{
    return kToday.addDays(offset);
}

// Header row of CallTable.csv, trailing comma and CRLF included; saved files are compared byte for
// byte against it plus the expected rows.
const QByteArray kHeader = "\"ID\",\"TerrID\",\"Phone\",\"Called\",\"Publisher\",\"Outcome\",\"Notes\",\r\n";

// Territory 7 (Elm St: Baker 702-555-0101, Carter "555-0199 / (702) 555-0102")
// and territory 8 (Oak Av: Dunn 702-555-0301); territory 7 is current.
struct TCallFolder : TFixture
{
    // Territory 8 is built first and 7 last, and 7 is then located again so that record() and
    // terrID() work on it until a test selects another.
    TCallFolder()
    {
        create();
        addTerritory("8");
        addSearchTerm("Oak Av");
        addStreet("Oak Av");
        addResident("Dunn", "702-555-0301");
        addTerritory("7");
        addSearchTerm("Elm St");
        addStreet("Elm St");
        addResident("Baker", "702-555-0101");
        addResident("Carter", "555-0199 / (702) 555-0102");
        addStreet("Ash Ct"); // the last street current: the rule looks past it
        selectTerritory("7");
    }
    // QVERIFY inside a helper returns only from this helper, so a failed locate is logged but the
    // calling test keeps running on whatever row is current.
    void selectTerritory(const QByteArray &number)
    {
        QVERIFY(dm->kbmTerritory->Locate("Number", {number}, false));
    }
    // The entry is braced as phone, date, outcome, publisher (std::nullopt asks for the default)
    // and notes.
    QString record(const TCallEntry &call)
    {
        return failureOf([&] { RecordCall(*dm, call); });
    }
    // Reads the current territory row, so the value follows every selectTerritory call.
    qint64 terrID() const { return dm->fldTerritoryID->AsInteger(); }
};

// Every stored row of a table, as packed bytes.
QByteArrayList rowsOf(TMemTable &table)
{
    QByteArrayList rows;
    // The cursor is saved and restored so a snapshot never moves the row that later field reads
    // and deletes act on.
    const int keep = table.CurrentRow();
    for (int r = 0; r < table.RecordCount(); ++r) {
        table.SetCurrentRow(r);
        rows << table.CurrentRowData();
    }
    table.SetCurrentRow(keep);
    return rows;
}

} // namespace

// Each slot builds its own fixture, so no test sees another's calls or files.
class CallsTest : public QObject
{
    Q_OBJECT

private slots:
    // An empty refusal means the call must be recorded, with the outcome stored in its normalised
    // spelling; for example "call  BACK" becomes "Call back".
    void rules_refuseNamingTerritoryNumberAndReason_data()
    {
        QTest::addColumn<QByteArray>("phone");
        QTest::addColumn<int>("dayOffset");
        QTest::addColumn<QByteArray>("outcome");
        QTest::addColumn<QString>("refusal"); // empty: recorded
        QTest::addColumn<QByteArray>("stored"); // the outcome as stored
        QTest::newRow("a resident's number") << QByteArray("702-555-0101") << 0 << QByteArray("Talked") << QString() << QByteArray("Talked");
        // Matching ignores formatting, and "1-702-555-0102" matches the second number in Carter's
        // two-number field.
        QTest::newRow("the same number written otherwise") << QByteArray("(702) 555 0101") << -3 << QByteArray("No answer")
                                                         << QString() << QByteArray("No answer");
        QTest::newRow("the second number of a field") << QByteArray("1-702-555-0102") << -1 << QByteArray("Message left")
                                                      << QString() << QByteArray("Message left");
        QTest::newRow("an outcome in other letters") << QByteArray("702-555-0101") << 0 << QByteArray("call  BACK")
                                                     << QString() << QByteArray("Call back");
        QTest::newRow("a number of no resident") << QByteArray("702-555-0999") << 0 << QByteArray("Talked")
                                                 << QString("Territory 7, 702-555-0999: no resident of the territory has this number")
                                                 << QByteArray();
        // 702-555-0301 belongs to territory 8, so the resident check is made against the current
        // territory only.
        QTest::newRow("another territory's resident") << QByteArray("702-555-0301") << 0 << QByteArray("Talked")
                                                      << QString("Territory 7, 702-555-0301: no resident of the territory has this number")
                                                      << QByteArray();
        // "702-555-0101 x12" is 16 characters, inside the 20-character limit that the 27-character
        // "extension 1234" form exceeds.
        QTest::newRow("a number with an extension of its own") << QByteArray("702-555-0101 x12") << 0 << QByteArray("Talked")
                                                               << QString() << QByteArray("Talked");
        QTest::newRow("a date after today") << QByteArray("702-555-0101") << 1 << QByteArray("Talked")
                                            << QString("Territory 7, 702-555-0101: Called %1 is after today (%2)")
                                                   .arg(FormatShortDate(day(1)), FormatShortDate(day(0)))
                                            << QByteArray();
        QTest::newRow("no outcome") << QByteArray("702-555-0101") << 0 << QByteArray("Busy")
                                    << QString("Territory 7, 702-555-0101: 'Busy' is no outcome; it is one of Talked, No "
                                               "answer, Message left, Call back, Do not call, Not in service")
                                    << QByteArray();
        // With no number to show, the message carries only the territory prefix.
        QTest::newRow("a blank number") << QByteArray("  ") << 0 << QByteArray("Talked")
                                        << QString("Territory 7: the number is blank") << QByteArray();
        QTest::newRow("a number too long") << QByteArray("702-555-0101 extension 1234") << 0 << QByteArray("Talked")
                                           << QString("Territory 7, 702-555-0101 extension 1234: Phone is longer than 20 characters")
                                           << QByteArray();
    }
    // On refusal nothing may change: the call table stays empty and back in browse state, the
    // do-not-call list is unchanged and the data stays unmodified. On success, exactly one row
    // carries the stored outcome, the date and the current territory's ID.
    void rules_refuseNamingTerritoryNumberAndReason()
    {
        QFETCH(QByteArray, phone);
        QFETCH(int, dayOffset);
        QFETCH(QByteArray, outcome);
        QFETCH(QString, refusal);
        QFETCH(QByteArray, stored);
        TCallFolder f;
        // Saving first leaves Modified false, so the assertions below show only what recording
        // changed.
        f.dm->SaveTables();
        const QByteArrayList listBefore = rowsOf(*f.dm->kbmDoNotCall);
        const QString message = f.record({phone, day(dayOffset), outcome, QByteArray("ANN"), "note"});
        QCOMPARE(message, refusal);
        if (!refusal.isEmpty()) {
            QCOMPARE(f.dm->kbmCall->TotalRowCount(), 0);
            QCOMPARE(f.dm->kbmCall->State(), TDataSetState::dsBrowse);
            QCOMPARE(rowsOf(*f.dm->kbmDoNotCall), listBefore);
            QVERIFY(!f.dm->Modified);
            return;
        }
        QCOMPARE(f.dm->kbmCall->TotalRowCount(), 1);
        QCOMPARE(f.dm->fldCallOutcome->AsString(), stored);
        QCOMPARE(f.dm->fldCallCalled->AsDate(), day(dayOffset));
        QCOMPARE(f.dm->fldCallTerrID->AsInteger(), f.terrID());
        QVERIFY(f.dm->Modified);
    }

    // The grid's way in meets the same check as RecordCall's.
    void directPost_meetsTheSameRules()
    {
        // Append then Post bypasses RecordCall. After the refused Post the row is still being
        // edited, so changing the phone and posting again succeeds, and the Called date left unset
        // is filled with today.
        TCallFolder f;
        f.dm->kbmCall->Append();
        f.dm->fldCallPhone->SetText("702-555-0301");
        f.dm->fldCallOutcome->SetAsString("Talked");
        QCOMPARE(failureOf([&] { f.dm->kbmCall->Post(); }),
                 QString("Territory 7, 702-555-0301: no resident of the territory has this number"));
        f.dm->fldCallPhone->SetText("702-555-0102");
        f.dm->kbmCall->Post();
        QCOMPARE(f.dm->fldCallCalled->AsDate(), kToday);
    }

    // The default is whoever had the territory out on the call's date; with no check-out covering
    // it, the publisher of the last recorded call is used.
    void publisher_defaultsToWhoHadItOut_elseTheLastUsed()
    {
        TCallFolder f;
        // nobody yet: blank
        QCOMPARE(f.record({"702-555-0101", day(-40), "Talked", std::nullopt, {}}), QString());
        QCOMPARE(f.dm->fldCallPublisher->AsString(), QByteArray());
        CheckOutTerritory(*f.dm, "MARIA LOPEZ", day(-30));
        CheckInTerritory(*f.dm, day(-20));
        // Maria has it out from -30, is checked in at -20, and John takes it out that same day.
        CheckOutTerritory(*f.dm, "JOHN SMITH", day(-20));
        struct TCase
        {
            int Day;
            QByteArray Expected;
        };
        // -30 is Maria's check-out day and counts as hers; -20 goes to John, so a check-out
        // outweighs the check-in made on the same day; 0 is still within John's time out.
        for (const TCase &c : {TCase{-25, "MARIA LOPEZ"}, TCase{-30, "MARIA LOPEZ"}, TCase{-20, "JOHN SMITH"},
                               TCase{0, "JOHN SMITH"}})
            QCOMPARE(DefaultCallPublisher(*f.dm, f.terrID(), day(c.Day)), c.Expected);
        QCOMPARE(f.record({"702-555-0101", day(-25), "No answer", std::nullopt, {}}), QString());
        QCOMPARE(f.dm->fldCallPublisher->AsString(), QByteArray("MARIA LOPEZ"));
        // before any check-out: whoever recorded the last call
        QCOMPARE(f.record({"702-555-0101", day(-35), "No answer", QByteArray("ANNA BELL"), {}}), QString());
        QCOMPARE(DefaultCallPublisher(*f.dm, f.terrID(), day(-33)), QByteArray("ANNA BELL"));
        // Territory 8 was never checked out and has no calls, yet it gets ANNA BELL, so the
        // fallback is not kept per territory.
        f.selectTerritory("8");
        QCOMPARE(f.record({"702-555-0301", day(-1), "Talked", std::nullopt, {}}), QString());
        QCOMPARE(f.dm->fldCallPublisher->AsString(), QByteArray("ANNA BELL"));
    }

    // A Do-not-call outcome in any letter case adds a list entry in the same step, keeping the
    // phone as typed, the call's date and its notes.
    void doNotCall_reachesTheListInTheSameStep_once()
    {
        TCallFolder f;
        QCOMPARE(f.record({"(702) 555-0101", day(-2), "do not call", QByteArray("ANN"), "asked politely"}), QString());
        QCOMPARE(f.dm->kbmDoNotCall->RecordCount(), 1);
        QCOMPARE(f.dm->fldDoNotCallPhone->AsString(), QByteArray("(702) 555-0101"));
        QCOMPARE(f.dm->fldDoNotCallDate->AsDate(), day(-2));
        QCOMPARE(f.dm->fldDoNotCallNotes->AsString(), QByteArray("asked politely"));
        TDoNotCallList list(*f.dm);
        // The list matches the number in another format.
        QVERIFY(list.Find(QByteArray("702-555-0101"), f.terrID()));
        // the number again, in another form: the list keeps its one entry
        QCOMPARE(f.record({"702.555.0101", day(-1), "Do not call", QByteArray("ANN"), {}}), QString());
        QCOMPARE(f.dm->kbmCall->RecordCount(), 2);
        QCOMPARE(f.dm->kbmDoNotCall->RecordCount(), 1);
        // a number on another territory's list is not listed twice
        f.selectTerritory("8");
        // An entry already on territory 8's list keeps territory 7's Do-not-call call from adding
        // another: the total stays at two.
        f.addDoNotCall("702-555-0102");
        f.selectTerritory("7");
        QCOMPARE(f.record({"702-555-0102", day(0), "Do not call", QByteArray("ANN"), {}}), QString());
        QCOMPARE(f.dm->kbmDoNotCall->TotalRowCount(), 2);
        // deleting the call leaves the list as it is
        const QByteArrayList listed = rowsOf(*f.dm->kbmDoNotCall);
        // Deletes every call row from the cursor until it is empty.
        while (!f.dm->kbmCall->IsEmpty())
            f.dm->kbmCall->Delete();
        QCOMPARE(rowsOf(*f.dm->kbmDoNotCall), listed);
    }

    // The last outcome is the one with the latest Called date; among calls on one day, the one
    // recorded later wins.
    void lastOutcome_andNumbersNoLongerOffered()
    {
        TCallFolder f;
        const qint64 id = f.terrID();
        QVERIFY(!LastCallOutcome(*f.dm, id, "702-555-0102"));
        QCOMPARE(f.record({"702-555-0102", day(-5), "Not in service", QByteArray("ANN"), {}}), QString());
        QCOMPARE(f.record({"702-555-0102", day(-9), "Talked", QByteArray("ANN"), {}}), QString()); // recorded later, older
        QCOMPARE(f.record({"702-555-0101", day(-5), "No answer", QByteArray("ANN"), {}}), QString());
        QCOMPARE(f.record({"702-555-0101", day(-5), "Call back", QByteArray("ANN"), {}}), QString()); // the same day, later
        // A two-number field is matched number by number, so the calls to 702-555-0102 are found
        // through Carter's combined entry.
        auto last = LastCallOutcome(*f.dm, id, "555-0199 / 702 555 0102");
        QVERIFY(last);
        QCOMPARE(last->Outcome, QByteArray("Not in service"));
        QCOMPARE(last->Called, day(-5));
        QCOMPARE(LastCallOutcome(*f.dm, id, "702-555-0101")->Outcome, QByteArray("Call back"));
        // A number whose last outcome is Not in service is no longer offered, while one left at
        // Call back still is.
        QVERIFY(NumberNotOffered(*f.dm, id, "(702) 555-0102"));
        QVERIFY(!NumberNotOffered(*f.dm, id, "702-555-0101"));
        // the other territory's calls are its own
        QVERIFY(!LastCallOutcome(*f.dm, id + 100, "702-555-0102"));
        // the resident stays, and is not put on the list
        QCOMPARE(f.dm->kbmResident->TotalRowCount(), 3);
        // Not in service neither removes the resident nor adds the number to the do-not-call list.
        QCOMPARE(f.dm->kbmDoNotCall->TotalRowCount(), 0);
    }

    // A query replaces the residents; the calls stay with the territory and
    // meet the new residents by their numbers.
    void requery_keepsTheCalls()
    {
        // The calls are compared as raw rows before and after the residents are cleared and
        // re-added with new names and number formats.
        TCallFolder f;
        QCOMPARE(f.record({"702-555-0101", day(-3), "Do not call", QByteArray("ANN"), {}}), QString());
        QCOMPARE(f.record({"702-555-0102", day(-3), "Talked", QByteArray("ANN"), "likes mornings"}), QString());
        const QByteArrayList calls = rowsOf(*f.dm->kbmCall);
        f.dm->ClearContactData();
        f.addStreet("Elm St");
        f.addResident("Baker-New", "(702) 555-0101");
        f.addResident("Ellis", "702 555 0102");
        QCOMPARE(rowsOf(*f.dm->kbmCall), calls);
        // The new residents' differently written numbers still find the earlier calls.
        QCOMPARE(LastCallOutcome(*f.dm, f.terrID(), "(702) 555-0101")->Outcome, QByteArray("Do not call"));
        QCOMPARE(LastCallOutcome(*f.dm, f.terrID(), "702 555 0102")->Outcome, QByteArray("Talked"));
        // a new call of the new resident's number passes the rule
        QCOMPARE(f.record({"702-555-0102", day(0), "Call back", QByteArray("ANN"), {}}), QString());
    }

    // CurrentTerritoryContents counts only the current territory's calls: one for 8, two for 7.
    void deletingTheTerritory_deletesItsCallsAndCountsThem()
    {
        TCallFolder f;
        QCOMPARE(f.record({"702-555-0101", day(-3), "Talked", QByteArray("ANN"), {}}), QString());
        QCOMPARE(f.record({"702-555-0102", day(-2), "Talked", QByteArray("ANN"), {}}), QString());
        f.selectTerritory("8");
        QCOMPARE(f.record({"702-555-0301", day(-2), "Talked", QByteArray("ANN"), {}}), QString());
        QCOMPARE(f.dm->CurrentTerritoryContents().Calls, 1);
        f.selectTerritory("7");
        QCOMPARE(f.dm->CurrentTerritoryContents().Calls, 2);
        // Deleting territory 7 removes its two calls and leaves territory 8's one.
        f.dm->kbmTerritory->Delete();
        QCOMPARE(f.dm->kbmCall->TotalRowCount(), 1);
        f.selectTerritory("8");
        // Once territory 8 is selected, the call cursor shows its surviving call.
        QCOMPARE(f.dm->fldCallPhone->AsString(), QByteArray("702-555-0301"));
    }

    // The 6 March call (ID 1) is written before ID 0. Dates are dd/MM/yyyy, and an empty publisher
    // becomes an unquoted empty field.
    void file_roundTripsInTheTableFormat()
    {
        TCallFolder f;
        QCOMPARE(f.record({"702-555-0101", QDate(2024, 3, 5), "No answer", QByteArray("Jos\xe9 P\xe9rez"), "5% \"back\"\r\nlate"}),
                 QString());
        QCOMPARE(f.record({"702-555-0102", QDate(2024, 3, 6), "Call back", QByteArray(), {}}), QString());
        f.dm->SaveTables();
        const QByteArray bytes = f.read("CallTable.csv");
        // In the notes, quotes are doubled and '%' is written as "%%"; both are undone on load.
        QCOMPARE(bytes, kHeader + "\"1\",\"1\",\"702-555-0102\",\"06/03/2024\",,\"Call back\",,\r\n"
                                  "\"0\",\"1\",\"702-555-0101\",\"05/03/2024\",\"Jos\xe9 P\xe9rez\",\"No answer\","
                                  "\"5%% \"\"back\"\" late\",\r\n"); // a typed line break is a blank
        // Every table file that exists is copied into a fresh fixture, which must load it without
        // error or warning.
        TFixture g;
        for (const TdmMain::TTableFile &tf : f.dm->AllTableFiles())
            if (QFile::exists(f.path(tf.FileName)))
                g.write(tf.FileName, f.read(tf.FileName));
        QCOMPARE(g.create(), QString());
        QVERIFY(g.notifier.Warnings.isEmpty());
        QCOMPARE(g.dm->kbmCall->TotalRowCount(), 2);
        QVERIFY(g.dm->kbmTerritory->Locate("Number", {QByteArray("7")}, false));
        // Loaded rows keep the file's order: row 0 is the 6 March call with a null publisher, and
        // row 1 holds the notes.
        QCOMPARE(g.dm->kbmCall->RowValue(1, g.dm->fldCallNotes->Index()), TValue(QByteArray("5% \"back\" late")));
        QVERIFY(IsNullValue(g.dm->kbmCall->RowValue(0, g.dm->fldCallPublisher->Index())));
        g.dm->SaveTables();
        // Saving the reloaded data reproduces the original bytes exactly.
        QCOMPARE(g.read("CallTable.csv"), bytes);
        // the next call continues the IDs
        RecordCall(*g.dm, {"702-555-0101", kToday, "Talked", QByteArray("ANN"), {}});
        // IDs 0 and 1 were loaded, so the next call gets ID 2.
        QCOMPARE(g.dm->fldCallID->AsInteger(), 2);
    }

    // A folder that never recorded a call loads without a word and is saved
    // as it was: no CallTable.csv, the other files byte for byte.
    void folderWithoutCalls_staysAsItWas()
    {
        // Seven table files exist after one territory, a check-out and a save, and none of them is
        // CallTable.csv.
        TFixture f;
        f.create();
        f.fillOneTerritory("1");
        CheckOutTerritory(*f.dm, "ANN", day(-1));
        f.dm->SaveTables();
        QMap<QString, QByteArray> before;
        for (const TdmMain::TTableFile &tf : f.dm->AllTableFiles())
            if (QFile::exists(f.path(tf.FileName)))
                before.insert(tf.FileName, f.read(tf.FileName));
        QVERIFY(!before.contains("CallTable.csv"));
        QCOMPARE(before.size(), 7);
        TFixture g;
        for (auto it = before.cbegin(); it != before.cend(); ++it)
            g.write(it.key(), it.value());
        QCOMPARE(g.create(), QString());
        QVERIFY(g.notifier.Warnings.isEmpty());
        // With no damaged file there is nothing kept aside.
        QVERIFY(g.dm->KeptTableFiles().isEmpty());
        g.dm->SaveTables();
        QVERIFY(!QFile::exists(g.path("CallTable.csv")));
        for (auto it = before.cbegin(); it != before.cend(); ++it)
            QCOMPARE(g.read(it.key()), it.value());
        // An unchanged load writes no file.
        QVERIFY(g.dm->SaveChangedTables().isEmpty());
        // the first call brings the file, and only it changes
        RecordCall(*g.dm, {"555-0100", kToday, "Talked", QByteArray("ANN"), {}});
        // One recorded call marks only the call table changed, and its file starts with the
        // standard header.
        QCOMPARE(g.dm->SaveChangedTables(), QStringList{"CallTable.csv"});
        QVERIFY(g.read("CallTable.csv").startsWith(kHeader));
    }

    // 31/02/2024 is no date, so the call file fails to load while the rest of the folder loads
    // normally.
    void damagedFile_isWarnedAboutAndKept()
    {
        TCallFolder f;
        f.dm->SaveTables();
        const QByteArray damaged = kHeader + "\"0\",\"1\",\"702-555-0101\",\"31/02/2024\",,\"Talked\",,\r\n";
        f.write("CallTable.csv", damaged);
        TFixture g;
        for (const TdmMain::TTableFile &tf : f.dm->AllTableFiles())
            if (QFile::exists(f.path(tf.FileName)))
                g.write(tf.FileName, f.read(tf.FileName));
        QCOMPARE(g.create(), QString());
        QCOMPARE(g.dm->kbmResident->TotalRowCount(), 3);
        QCOMPARE(g.dm->kbmCall->TotalRowCount(), 0);
        QCOMPARE(g.dm->KeptTableFiles(), QStringList{"CallTable.csv"});
        QVERIFY(g.notifier.Warnings.join('\n').contains("CallTable.csv, line 2"));
        g.dm->SaveTables();
        // On save, the damaged content is preserved in CallTable.csv.bak.
        QCOMPARE(g.read("CallTable.csv.bak"), damaged);
    }

    // A letter the single-byte files cannot hold is refused where it is typed.
    void lettersTheFilesCannotHold_areRefused()
    {
        // 101 notes characters against a 100-character limit: the refusal comes from the same
        // check and leaves no row behind.
        TCallFolder f;
        const QString message = f.record({"702-555-0101", kToday, "Talked", QByteArray("ANN"), QByteArray(101, 'x')});
        QCOMPARE(message, QString("Territory 7, 702-555-0101: Notes is longer than 100 characters"));
        QCOMPARE(f.dm->kbmCall->TotalRowCount(), 0);
    }

    void find_looksInCallNotes()
    {
        // The search ignores case and looks in call notes only, so the ROSALIND publisher on the
        // second call is not a match.
        TCallFolder f;
        QCOMPARE(f.record({"702-555-0101", day(-1), "Call back", QByteArray("ANN"), "ask for Rosalind"}), QString());
        QCOMPARE(f.record({"702-555-0102", day(-1), "Talked", QByteArray("ROSALIND"), "none"}), QString());
        TFind find(*f.dm);
        find.Run("rosalind");
        QCOMPARE(find.Count(), 1); // notes only: a publisher's name is no call's content
        // A match names the column, the territory number and the call's phone.
        const TFindMatch m = find.Match(0);
        QCOMPARE(m.Where(), QString("CallTable.Notes"));
        QCOMPARE(m.Number, QByteArray("7"));
        QCOMPARE(m.Phone, QByteArray("702-555-0101"));
    }
    // The last publisher is read once and then kept: it follows each call
    // recorded, and is read again once a call goes.
    void publisher_keptAsCallsAreRecordedAndDeleted()
    {
        // Each recorded call updates the kept last publisher, including one that takes the default
        // (the -2 call gets ANN).
        TCallFolder f;
        QCOMPARE(f.record({"702-555-0101", day(-3), "Talked", QByteArray("ANN"), {}}), QString());
        QCOMPARE(DefaultCallPublisher(*f.dm, f.terrID(), day(0)), QByteArray("ANN"));
        QCOMPARE(f.record({"702-555-0101", day(-2), "Talked", std::nullopt, {}}), QString());
        QCOMPARE(f.dm->fldCallPublisher->AsString(), QByteArray("ANN"));
        // BOB's call is dated earlier but recorded last, so BOB becomes the default.
        QCOMPARE(f.record({"702-555-0102", day(-4), "Talked", QByteArray("BOB"), {}}), QString()); // older, recorded last
        QCOMPARE(DefaultCallPublisher(*f.dm, f.terrID(), day(0)), QByteArray("BOB"));
        QVERIFY(f.dm->kbmCall->Locate("Publisher", {QByteArray("BOB")}, false));
        // Deleting BOB's call makes the default fall back to ANN, read again from the remaining
        // calls.
        f.dm->kbmCall->Delete();
        QCOMPARE(DefaultCallPublisher(*f.dm, f.terrID(), day(0)), QByteArray("ANN"));
        // a load reads them again
        f.dm->SaveTables();
        // The file is replaced with a single CARA call and loaded, so the kept publisher must be
        // read from the new data.
        f.write("CallTable.csv", kHeader + "\"1\",\"" + QByteArray::number(f.terrID())
                    + "\",\"702-555-0101\",\"01/01/2020\",\"CARA\",\"Talked\",,\r\n");
        f.dm->LoadTables();
        QCOMPARE(DefaultCallPublisher(*f.dm, f.terrID(), day(0)), QByteArray("CARA"));
    }

    // The grid's look-up gives what LastCallOutcome gives, for any form of a
    // number and either territory, and follows the calls as they change.
    void lastCalls_lookUpAsLastCallOutcome()
    {
        // Four calls on territory 7 and one on 8 give the look-up several numbers, a same-day pair
        // and an older call recorded later.
        TCallFolder f;
        const qint64 seven = f.terrID();
        QCOMPARE(f.record({"702-555-0102", day(-5), "Not in service", QByteArray("ANN"), {}}), QString());
        QCOMPARE(f.record({"702-555-0102", day(-9), "Talked", QByteArray("ANN"), {}}), QString());
        QCOMPARE(f.record({"702-555-0101", day(-5), "No answer", QByteArray("ANN"), {}}), QString());
        QCOMPARE(f.record({"702-555-0101", day(-5), "Call back", QByteArray("ANN"), {}}), QString());
        f.selectTerritory("8");
        const qint64 eight = f.terrID();
        QCOMPARE(f.record({"702-555-0301", day(-1), "Message left", QByteArray("ANN"), {}}), QString());
        const TLastCallLookup last(*f.dm);
        // True when both give no result, or both give the same outcome and date.
        auto same = [&](qint64 terr, const char *phone) {
            const auto a = last.Find(terr, phone), b = LastCallOutcome(*f.dm, terr, phone);
            return a.has_value() == b.has_value() && (!a || (a->Outcome == b->Outcome && a->Called == b->Called));
        };
        // Includes a two-number field, a number with a country code, a number with no calls and an
        // empty phone.
        const char *phones[] = {"702-555-0101", "(702) 555-0102", "555-0199 / 702 555 0102", "1-702-555-0301", "555-0199", ""};
        for (int round = 0; round < 2; ++round) {
            // Visiting 7, then 8, then 7 again checks that switching territories does not leave
            // stale answers.
            for (const qint64 terr : {seven, eight, seven})
                for (const char *phone : phones)
                    QVERIFY2(same(terr, phone), phone);
            if (round > 0)
                break;
            // a change: the next look-up sees it
            f.selectTerritory("7");
            // Recorded between rounds, so the second round shows the look-up follows new calls.
            QCOMPARE(f.record({"702-555-0101", day(0), "Talked", QByteArray("ANN"), {}}), QString());
        }
        QCOMPARE(last.Find(seven, "702-555-0101")->Outcome, QByteArray("Talked"));
        // With territory 7 current, the first call row is today's Talked call; deleting it brings
        // back Call back.
        f.dm->kbmCall->First();
        f.dm->kbmCall->Delete();
        QCOMPARE(last.Find(seven, "702-555-0101")->Outcome, QByteArray("Call back"));
        // The text is the outcome followed by a two-digit day and a short month name.
        QCOMPARE(LastCallText({"No answer", QDate(2025, 12, 3)}), QString("No answer 03 Dec"));
    }

    // The call phone is the first number in the resident's field, trimmed and kept as typed when
    // it fits.
    void callPhoneOfResident_firstNumberThatFits_data()
    {
        QTest::addColumn<QByteArray>("resident");
        QTest::addColumn<QByteArray>("call");
        QTest::newRow("one number") << QByteArray(" (702) 555-0101 ") << QByteArray("(702) 555-0101");
        QTest::newRow("country code") << QByteArray("1-702-555-0101") << QByteArray("1-702-555-0101");
        QTest::newRow("two numbers") << QByteArray("555-0199 / (702) 555-0102") << QByteArray("555-0199");
        // "(702) 555-0101 ext. 22" is 22 characters, over the 20 a call phone holds, so the number
        // comes back in the plain 702-555-0101 form.
        QTest::newRow("too long for a call") << QByteArray("(702) 555-0101 ext. 22") << QByteArray("702-555-0101");
        // Too few digits, words or blanks give no callable number.
        QTest::newRow("short") << QByteArray("555-01") << QByteArray();
        QTest::newRow("words") << QByteArray("unlisted") << QByteArray();
        QTest::newRow("blank") << QByteArray("  ") << QByteArray();
    }
    void callPhoneOfResident_firstNumberThatFits()
    {
        QFETCH(QByteArray, resident);
        QFETCH(QByteArray, call);
        QCOMPARE(CallPhoneOfResident(resident), call);
        // Any number returned must still match the resident's field.
        if (!call.isEmpty())
            QVERIFY(SamePhoneNumber(call, resident));
    }

    // Per territory: its callable numbers, those called since it went out
    // (or since it last went out, or ever), and those reached.
    void countCalls_numbersCalledAndReached_data()
    {
        // Each entry is "day phone outcome" for territory 7; offsets are days from today, so 1
        // marks "never" or "still out".
        QTest::addColumn<QStringList>("calls"); // "day phone outcome", territory 7
        QTest::addColumn<int>("out");           // the check-out day; 1: never
        QTest::addColumn<int>("in");            // the check-in day; 1: still out
        QTest::addColumn<QList<int>>("expected"); // numbers, called, reached
        using L = QList<int>;
        // Territory 7 holds three numbers: 702-555-0101, 555-0199 and 702-555-0102.
        QTest::newRow("no calls") << QStringList() << 1 << 1 << L{3, 0, 0};
        QTest::newRow("never out: every call")
            << QStringList{"-300 702-555-0101 Talked", "-2 555-0199 No answer"} << 1 << 1 << L{3, 2, 1};
        // With a check-out at -10, the -11 call is left out and the -10 call counts, so the window
        // includes the check-out day.
        QTest::newRow("out: from its day on")
            << QStringList{"-11 702-555-0101 Talked", "-10 555-0199 Call back", "-1 702.555.0102 Message left"} << -10 << 1
            << L{3, 2, 1};
        // Out at -9 and back at -5: only the -8 and -7 calls fall in the last time out.
        QTest::newRow("back in: since the last check-out")
            << QStringList{"-20 702-555-0101 Talked", "-8 702-555-0101 No answer", "-7 (702)555-0102 Talked"} << -9 << -5
            << L{3, 2, 1};
        // Reached is judged by the latest outcome, so Talked followed by No answer counts as
        // called but not reached.
        QTest::newRow("reached, then not") << QStringList{"-3 702-555-0101 Talked", "-2 702-555-0101 No answer"} << -5 << 1
                                           << L{3, 1, 0};
        // Not in service and Do not call take two of the three numbers out of the callable count.
        QTest::newRow("dead and do-not-call numbers are not callable")
            << QStringList{"-3 702-555-0101 Not in service", "-3 555-0199 Do not call", "-2 702-555-0102 Talked"} << -5 << 1
            << L{1, 1, 1};
    }
    void countCalls_numbersCalledAndReached()
    {
        QFETCH(QStringList, calls);
        QFETCH(int, out);
        QFETCH(int, in);
        QFETCH(QList<int>, expected);
        TCallFolder f;
        // An earlier check-out and check-in, 40 and 30 days before, make sure the window starts at
        // the latest check-out, not the first.
        if (out <= 0) {
            CheckOutTerritory(*f.dm, "ANN", day(out - 40));
            CheckInTerritory(*f.dm, day(out - 30));
            CheckOutTerritory(*f.dm, "ANN", day(out));
            if (in <= 0)
                CheckInTerritory(*f.dm, day(in));
        }
        for (const QString &call : calls) {
            // The first part is the day, the second the phone, and the rest, joined again, the
            // outcome, so "No answer" survives the split.
            const QStringList parts = call.split(' ');
            QCOMPARE(f.record({parts[1].toLatin1(), day(parts[0].toInt()), parts.mid(2).join(' ').toLatin1(), QByteArray("ANN"), {}}),
                     QString());
        }
        f.selectTerritory("8");
        // One call on territory 8 must give it 1, 1, 1, showing the counts are kept per territory.
        QCOMPARE(f.record({"702-555-0301", day(0), "Talked", QByteArray("ANN"), {}}), QString());
        QList<TTerritoryStanding> standings = TerritoryStandings(*f.dm, TStandingFilter::All);
        CountCalls(*f.dm, standings);
        QCOMPARE(standings.size(), 2);
        // The standings' order is not assumed; each territory is picked by number.
        const TTerritoryStanding &seven = standings[0].Number == "7" ? standings[0] : standings[1];
        const TTerritoryStanding &eight = standings[0].Number == "8" ? standings[0] : standings[1];
        QCOMPARE((QList<int>{seven.Numbers, seven.NumbersCalled, seven.NumbersReached}), expected);
        QCOMPARE((QList<int>{eight.Numbers, eight.NumbersCalled, eight.NumbersReached}), (QList<int>{1, 1, 1}));
    }
};

VORREL_TEST_CLASS(CallsTest)
#include "tst_Calls.moc"
