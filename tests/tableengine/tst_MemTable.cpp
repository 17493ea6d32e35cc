/*
 * Exercises TMemTable through its public API: auto-increment counters, index collation and
 * uniqueness, where the cursor lands after post and delete, master-detail filtering, navigation,
 * locating, copying, nested notification suppression and text conversion of field values. TPair
 * builds the shared master-detail fixture, and column reads one field across the visible rows in
 * the active order, so each check compares a whole ordering at once. Expected failures go through
 * failureOf, whose returned message is compared with the text the table raises, or with an empty
 * string when the call succeeds.
 */
#include "TableTestHelpers.h"
#include "TestMain.h"
#include "common/uErrors.h"
#include "tableengine/uMemTable.h"

#include <QLocale>
#include <QSignalSpy>
#include <QTest>

#include <limits>

namespace {

// A master with an ID and a name, and a detail linked on its first index field.
struct TPair
{
    // Holds the auto-increment ID and a Name with a unique index; its current row decides which
    // detail rows are visible.
    TMemTable master{"master"};
    // Filtered by MasterID against the master's current ID.
    TMemTable detail{"detail"};

    // Both detail indexes start with MasterID, the field linked to the master's ID, so either can
    // be active without losing the link. The true argument makes idxName unique, which the
    // duplicate-key tests rely on.
    TPair()
    {
        master.AddField("ID", TFieldType::ftAutoInc);
        master.AddField("Name", TFieldType::ftString, 10);
        master.AddIndex("idxName", "Name", true);
        detail.AddField("MasterID", TFieldType::ftInteger);
        detail.AddField("Text", TFieldType::ftString, 5);
        detail.AddField("Other", TFieldType::ftString, 5);
        detail.AddIndex("idxText", "MasterID;Text");
        detail.AddIndex("idxOther", "MasterID;Other");
        detail.SetIndexName("idxText");
        detail.SetMasterSource(&master, "ID");
        master.Open();
        detail.Open();
    }

    // Leaves the new master row current, so details added next attach to it; IDs count from 0.
    void addMaster(const QByteArray &name)
    {
        master.Append();
        master.FieldByName("Name").SetAsString(name);
        master.Post();
    }

    // MasterID is never set here: the detail takes it from the master's current row, as
    // masterDetail_showsLinkedRowsAndFollowsMaster sees with "1" after the second master.
    void addDetail(const QByteArray &text, const QByteArray &other = "x")
    {
        detail.Append();
        detail.FieldByName("Text").SetAsString(text);
        detail.FieldByName("Other").SetAsString(other);
        detail.Post();
    }
};

// Walks rows 0 to RecordCount() in the active index order, so the list shows both the order and
// the master-detail filter.
QByteArrayList column(TMemTable &t, const QString &field)
{
    QByteArrayList values;
    const int f = t.FieldByName(field).Index();
    for (int r = 0; r < t.RecordCount(); ++r) {
        const TValue v = t.RowValue(r, f);
        // Nulls become "<null>" so a null and an empty text stay distinguishable in the
        // comparisons.
        values.append(IsNullValue(v) ? QByteArray("<null>") : t.Field(f).ValueToText(v));
    }
    return values;
}

} // namespace

class MemTableTest : public QObject
{
    Q_OBJECT

private slots:
    // Runs before every test function; fixing the default locale keeps string collation and the
    // M/D/Y date texts in fieldText_convertsByType the same on every machine.
    void init() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }

    void autoIncrement_followsCounterRules()
    {
        TPair p;
        p.addMaster("a");
        p.addMaster("b");
        QCOMPARE(column(p.master, "ID"), (QByteArrayList{"0", "1"}));

        p.master.Append(); // a cancelled insert consumes no number
        // The number is already visible while inserting, yet Cancel returns it, so "c" also gets
        // 2.
        QCOMPARE(p.master.FieldByName("ID").AsInteger(), 2);
        p.master.Cancel();
        p.addMaster("c");
        QCOMPARE(p.master.FieldByName("ID").AsInteger(), 2);

        p.master.Edit(); // posting a larger value raises the counter
        p.master.FieldByName("ID").SetAsInteger(41);
        p.master.Post();
        // Posting 41 moved the counter past it, so the next ID is 42, not 3.
        p.addMaster("d");
        QCOMPARE(p.master.FieldByName("ID").AsInteger(), 42);

        p.master.EmptyTable(); // emptying keeps the counter
        p.addMaster("e");
        QCOMPARE(p.master.FieldByName("ID").AsInteger(), 43);

        p.master.EmptyTable();
        // Only ResetAutoInc brings the counter back to 0.
        p.master.ResetAutoInc();
        p.addMaster("f");
        QCOMPARE(p.master.FieldByName("ID").AsInteger(), 0);
    }

    // The next ID past the highest would wrap and repeat one: the insert is
    // refused before anything changes.
    void autoIncrement_refusesToWrapPastTheHighestID()
    {
        TPair p;
        p.addMaster("a");
        p.master.Edit();
        // With max - 1 taken, "b" receives exactly the highest int and the counter has nowhere
        // left to go.
        p.master.FieldByName("ID").SetAsInteger(std::numeric_limits<int>::max() - 1);
        p.master.Post();
        p.addMaster("b");
        QCOMPARE(p.master.FieldByName("ID").AsInteger(), std::numeric_limits<int>::max());
        // The caption is the prefix of the refusal message.
        p.master.SetCaption(QStringLiteral("MasterTable"));
        QCOMPARE(failureOf([&] { p.master.Append(); }),
                 QStringLiteral("MasterTable: no row can be added, the IDs have reached their highest value (2147483647)"));
        // The refused Append leaves the table browsing with both rows unchanged.
        QCOMPARE(p.master.State(), TDataSetState::dsBrowse);
        QCOMPARE(column(p.master, "ID"), (QByteArrayList{"2147483646", "2147483647"}));
        // Insert goes through the same check as Append.
        QVERIFY(failureOf([&] { p.master.Insert(); }).startsWith("MasterTable: "));
        p.detail.Append(); // a table without an ID counter is not concerned
        p.detail.Cancel();
    }

    void index_ordersByLocaleCollationWithTiesInAddedOrder_data()
    {
        QTest::addColumn<QByteArrayList>("values");
        QTest::addColumn<QByteArrayList>("expected");
        // Keys compare as text, so "10" sorts between "1" and "2".
        QTest::newRow("numbers are text") << QByteArrayList{"2", "10", "1"} << QByteArrayList{"1", "10", "2"};
        QTest::newRow("letters before case") << QByteArrayList{"b", "B", "a", "A"} << QByteArrayList{"a", "A", "b", "B"};
        // A null key sorts before an empty text, which sorts before any letter.
        QTest::newRow("null first") << QByteArrayList{"x", "<null>", ""} << QByteArrayList{"<null>", "", "x"};
        QTest::newRow("accents after base letter") << QByteArrayList{"f", "\xE9", "e"} << QByteArrayList{"e", "\xE9", "f"};
    }
    void index_ordersByLocaleCollationWithTiesInAddedOrder()
    {
        QFETCH(QByteArrayList, values);
        QFETCH(QByteArrayList, expected);
        TMemTable t("t");
        t.AddField("Key", TFieldType::ftString, 10);
        t.AddField("Seq", TFieldType::ftInteger);
        t.AddIndex("idxKey", "Key");
        t.SetIndexName("idxKey");
        t.Open();
        for (int i = 0; i < values.size(); ++i) {
            t.Append();
            // The "<null>" marker leaves Key unset, so the row holds a null.
            if (values[i] != "<null>")
                t.FieldByName("Key").SetAsString(values[i]);
            t.FieldByName("Seq").SetAsInteger(i);
            t.Post();
        }
        QCOMPARE(column(t, "Key"), expected);
        // equal keys keep the order they were added in
        t.Append();
        // The new row's key equals the last row's key; landing at the end shows a tie goes after
        // the rows already there.
        t.FieldByName("Key").SetAsString(expected.last() == "<null>" ? QByteArray() : expected.last());
        t.FieldByName("Seq").SetAsInteger(99);
        t.Post();
        QCOMPARE(column(t, "Seq").last(), QByteArray("99"));
    }

    void uniqueIndex_refusesEqualKeysAndKeepsRowEditable_data()
    {
        QTest::addColumn<QByteArray>("first");
        QTest::addColumn<QByteArray>("second");
        QTest::addColumn<bool>("refused");
        QTest::newRow("same text") << QByteArray("a") << QByteArray("a") << true;
        // Two nulls count as equal keys in a unique index, as do two empty texts.
        QTest::newRow("two nulls") << QByteArray("<null>") << QByteArray("<null>") << true;
        QTest::newRow("two empty texts") << QByteArray("") << QByteArray("") << true;
        QTest::newRow("case differs") << QByteArray("a") << QByteArray("A") << false;
        // A null and an empty text are different keys, like texts differing only in case.
        QTest::newRow("null and empty") << QByteArray("<null>") << QByteArray("") << false;
    }
    void uniqueIndex_refusesEqualKeysAndKeepsRowEditable()
    {
        QFETCH(QByteArray, first);
        QFETCH(QByteArray, second);
        QFETCH(bool, refused);
        TPair p;
        auto add = [&](const QByteArray &name) {
            p.master.Append();
            if (name != "<null>")
                p.master.FieldByName("Name").SetAsString(name);
            p.master.Post();
        };
        add(first);
        const QString error = failureOf([&] { add(second); });
        if (!refused) {
            QCOMPARE(error, QString());
            QCOMPARE(p.master.RecordCount(), 2);
            return;
        }
        QCOMPARE(error, QStringLiteral("Duplicate index value. Operation aborted."));
        // The refused row stays in insert state and uncounted, so it can be corrected and posted
        // again.
        QCOMPARE(p.master.State(), TDataSetState::dsInsert);
        QCOMPARE(p.master.RecordCount(), 1);
        p.master.FieldByName("Name").SetAsString("other");
        p.master.Post();
        QCOMPARE(p.master.RecordCount(), 2);

        // an edit that would collide is refused as well and stays in edit state
        p.master.Edit();
        // TValue() is the null value, giving back the key the first row already holds.
        p.master.FieldByName("Name").SetValue(first == "<null>" ? TValue() : TValue(first));
        QVERIFY(!failureOf([&] { p.master.Post(); }).isEmpty());
        // A refused edit also stays in edit state; Cancel then restores the posted "other".
        QCOMPARE(p.master.State(), TDataSetState::dsEdit);
        p.master.Cancel();
        QCOMPARE(p.master.FieldByName("Name").AsString(), QByteArray("other"));
    }

    void postError_canReplaceMessage()
    {
        TPair p;
        // The handler receives the message by reference and may rewrite it before it is raised.
        p.master.OnPostError = [](TMemTable &, QString &message) { message = "mine: " + message; };
        p.addMaster("a");
        QCOMPARE(failureOf([&] { p.addMaster("a"); }), QStringLiteral("mine: Duplicate index value. Operation aborted."));
    }

    void post_keepsRowCurrentAtItsNewPlace()
    {
        TMemTable t("t");
        t.AddField("Key", TFieldType::ftString, 10);
        t.AddIndex("idxKey", "Key");
        t.SetIndexName("idxKey");
        t.Open();
        for (const char *k : {"b", "d", "f"}) {
            t.Append();
            t.FieldByName("Key").SetAsString(k);
            t.Post();
            QCOMPARE(t.FieldByName("Key").AsString(), QByteArray(k));
        }
        t.First();
        t.Edit();
        t.FieldByName("Key").SetAsString("z");
        t.Post();
        // After the edit the row sorts to the end, and the cursor follows it to row 2 instead of
        // staying at row 0.
        QCOMPARE(t.CurrentRow(), 2);
        QCOMPARE(t.FieldByName("Key").AsString(), QByteArray("z"));
        QCOMPARE(column(t, "Key"), (QByteArrayList{"d", "f", "z"}));
    }

    void textField_isCutToItsSize()
    {
        TPair p;
        p.addMaster("abcdefghijKLMNOP");
        // Name holds 10 characters, so the 16-character text keeps only its first 10.
        QCOMPARE(p.master.FieldByName("Name").AsString(), QByteArray("abcdefghij"));
    }

    void masterDetail_showsLinkedRowsAndFollowsMaster()
    {
        TPair p;
        p.addMaster("one");
        p.addDetail("b");
        p.addDetail("a");
        p.addMaster("two");
        // Master "two" is current and has no details yet, so the detail shows nothing.
        QCOMPARE(p.detail.RecordCount(), 0);
        p.addDetail("c");
        QCOMPARE(column(p.detail, "MasterID"), QByteArrayList{"1"});

        p.master.First(); // "one", ordered by insertion
        QCOMPARE(column(p.detail, "Text"), (QByteArrayList{"a", "b"}));
        // Moving the master puts the detail cursor back on its first row.
        QCOMPARE(p.detail.CurrentRow(), 0);

        // another index with the same first field keeps the link
        p.detail.Last();
        p.detail.SetIndexName("idxOther");
        QCOMPARE(p.detail.RecordCount(), 2);
        // Under idxText the last row was "b", and that same row stays current after the switch.
        QCOMPARE(p.detail.FieldByName("Text").AsString(), QByteArray("b"));
        p.master.Next();
        QCOMPARE(column(p.detail, "Text"), QByteArrayList{"c"});
    }

    void masterDetail_newDetailRowGetsMasterValueBeforeNewRecordHandler()
    {
        TPair p;
        p.addMaster("one");
        p.addMaster("two");
        TValue seen;
        p.detail.OnNewRecord = [&](TMemTable &t) { seen = t.FieldByName("MasterID").Value(); };
        p.detail.Append();
        // MasterID already holds 1, the current master "two", when OnNewRecord runs.
        QCOMPARE(seen, TValue(1));
    }

    void masterDetail_masterPostWithSameKeyKeepsDetailCursor()
    {
        TPair p;
        p.addMaster("one");
        p.addDetail("a");
        p.addDetail("b");
        p.detail.Last();
        p.master.Edit();
        p.master.FieldByName("Name").SetAsString("uno");
        p.master.Post();
        // The master keeps its ID, so the detail rows stay the same and the cursor stays on row 1.
        QCOMPARE(p.detail.CurrentRow(), 1);
    }

    void navigation_setsEofAndBof()
    {
        TPair p;
        // An empty table is at both ends at once.
        QVERIFY(p.master.Eof() && p.master.Bof());
        p.addMaster("a");
        p.addMaster("b");
        p.master.First();
        QVERIFY(p.master.Bof() && !p.master.Eof());
        int seen = 0;
        for (p.master.First(); !p.master.Eof(); p.master.Next())
            ++seen;
        QCOMPARE(seen, 2);
        // Next past the last row sets Eof but leaves the cursor on that row, 1.
        QCOMPARE(p.master.CurrentRow(), 1);
    }

    void delete_movesToNextRowAndRunsEvents()
    {
        TPair p;
        QStringList events;
        p.master.BeforeDelete = [&](TMemTable &t) { events << "before " + t.FieldByName("Name").AsString(); };
        p.master.AfterDelete = [&](TMemTable &) { events << "after"; };
        for (const char *n : {"a", "b", "c"})
            p.addMaster(n);
        p.master.First();
        p.master.Next();
        // Deleting "b" moves to the row after it, "c"; BeforeDelete still sees the doomed row's
        // name.
        p.master.Delete();
        QCOMPARE(events, (QStringList{"before b", "after"}));
        QCOMPARE(p.master.FieldByName("Name").AsString(), QByteArray("c"));
        p.master.Delete();
        // Deleting the last row moves back to the previous one, "a".
        QCOMPARE(p.master.FieldByName("Name").AsString(), QByteArray("a"));
    }

    void checkBrowseMode_dropsUntouchedInsertAndPostsChangedOne()
    {
        TPair p;
        p.master.Append();
        // An insert with no changes is dropped, not posted.
        p.master.CheckBrowseMode();
        QCOMPARE(p.master.RecordCount(), 0);
        p.master.Append();
        p.master.FieldByName("Name").SetAsString("x");
        // A changed insert is posted, and the table returns to browse.
        p.master.CheckBrowseMode();
        QCOMPARE(p.master.RecordCount(), 1);
        QCOMPARE(p.master.State(), TDataSetState::dsBrowse);
    }

    void newRecordDefaults_doNotCountAsChanges()
    {
        TPair p;
        p.master.OnNewRecord = [](TMemTable &t) { t.FieldByName("Name").SetAsString("default"); };
        p.master.Append();
        // Values set in OnNewRecord do not mark the row modified, so CheckBrowseMode drops it as
        // untouched.
        QVERIFY(!p.master.Modified());
        p.master.CheckBrowseMode();
        QCOMPARE(p.master.RecordCount(), 0);
    }

    void locate_exactOrIgnoringCaseWithinVisibleRows()
    {
        TPair p;
        p.addMaster("one");
        p.addDetail("Elm", "1");
        p.addDetail("Oak", "2");
        p.addMaster("two");
        p.addDetail("Pine", "3");
        p.master.First();
        QVERIFY(!p.detail.Locate("Text", {QByteArray("oak")}, false));
        // The third argument makes the text comparison ignore case.
        QVERIFY(p.detail.Locate("Text", {QByteArray("oak")}, true));
        QCOMPARE(p.detail.FieldByName("Other").AsString(), QByteArray("2"));
        // Several fields are named with semicolons, one value per field.
        QVERIFY(p.detail.Locate("Text;Other", {QByteArray("Elm"), QByteArray("1")}, false));
        QCOMPARE(p.detail.CurrentRow(), 0);
        // Rows of a master that is not current cannot be found.
        QVERIFY(!p.detail.Locate("Text", {QByteArray("Pine")}, false)); // another master's row
    }

    void loadFromDataSet_copiesStructureAndVisibleRows()
    {
        TPair p;
        p.addMaster("one");
        p.addDetail("b");
        p.addDetail("a");
        p.addMaster("two");
        p.addDetail("c");
        p.master.First();
        TMemTable copy("copy");
        copy.LoadFromDataSet(p.detail);
        QCOMPARE(copy.FieldCount(), 3);
        QCOMPARE(copy.Field(1).FieldName, QStringLiteral("Text"));
        // Only master "one"'s rows are copied, in the source's active order, so "a" comes before
        // "b".
        QCOMPARE(column(copy, "Text"), (QByteArrayList{"a", "b"}));
        QCOMPARE(p.detail.RecordCount(), 2); // the source is untouched
    }

    void disableControls_holdsNotificationsUntilEnabled()
    {
        TPair p;
        QSignalSpy resets(&p.master, &TMemTable::DataReset);
        p.master.DisableControls();
        p.master.DisableControls();
        p.addMaster("a");
        p.addMaster("b");
        p.master.EnableControls();
        // Each DisableControls needs its own EnableControls; only the outermost one sends a single
        // DataReset, however many posts came before.
        QCOMPARE(resets.count(), 0);
        p.master.EnableControls();
        QCOMPARE(resets.count(), 1);
        QCOMPARE(p.master.RecordCount(), 2);
    }

    void setIndexFieldNames_ordersByFieldList()
    {
        TMemTable t("t");
        t.AddField("A", TFieldType::ftString, 5);
        t.AddField("B", TFieldType::ftInteger);
        t.Open();
        for (auto [a, b] : {std::pair{"x", 2}, {"y", 1}, {"x", 1}}) {
            t.Append();
            t.FieldByName("A").SetAsString(a);
            t.FieldByName("B").SetAsInteger(b);
            t.Post();
        }
        // With no index set, rows appear in the order they were added.
        QCOMPARE(column(t, "B"), (QByteArrayList{"2", "1", "1"})); // insertion order
        t.SetIndexFieldNames("A;B");
        QCOMPARE(column(t, "A"), (QByteArrayList{"x", "x", "y"}));
        QCOMPARE(column(t, "B"), (QByteArrayList{"1", "2", "1"}));
        QCOMPARE(t.IndexFieldNames(), QStringLiteral("A;B"));
        t.SetIndexFieldNames("B");
        // Ordering by B alone leaves ("y",1) and ("x",1) tied, so they keep the order they were
        // added in.
        QCOMPARE(column(t, "A"), (QByteArrayList{"y", "x", "x"}));
    }

    void fieldText_convertsByType_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QByteArray>("shown");
        QTest::addColumn<QString>("error");
        QTest::newRow("integer") << int(TFieldType::ftInteger) << QByteArray("-12") << QByteArray("-12") << QString();
        QTest::newRow("bad integer") << int(TFieldType::ftInteger) << QByteArray("12a") << QByteArray() << QStringLiteral("'12a' is not a valid integer value");
        // Empty text clears the field, leaving the shown text empty with no error.
        QTest::newRow("empty clears") << int(TFieldType::ftInteger) << QByteArray("") << QByteArray() << QString();
        QTest::newRow("date") << int(TFieldType::ftDate) << QByteArray("3/5/2010") << QByteArray("3/5/2010") << QString();
        QTest::newRow("bad date") << int(TFieldType::ftDate) << QByteArray("31/31/2010") << QByteArray() << QStringLiteral("'31/31/2010' is not a valid date");
        QTest::newRow("date-time") << int(TFieldType::ftDateTime) << QByteArray("3/5/2010 7:41:02 PM") << QByteArray("3/5/2010 7:41:02 PM") << QString();
        // A date-time at midnight is shown as its date alone.
        QTest::newRow("date-time midnight") << int(TFieldType::ftDateTime) << QByteArray("3/5/2010") << QByteArray("3/5/2010") << QString();
        QTest::newRow("bad date-time") << int(TFieldType::ftDateTime) << QByteArray("3/5/2010 25:00") << QByteArray() << QStringLiteral("'3/5/2010 25:00' is not a valid date and time");
    }
    void fieldText_convertsByType()
    {
        QFETCH(int, type);
        QFETCH(QByteArray, text);
        QFETCH(QByteArray, shown);
        QFETCH(QString, error);
        TMemTable t("t");
        TField &f = t.AddField("F", TFieldType(type));
        t.Open();
        t.Append();
        QCOMPARE(failureOf([&] { f.SetText(text); }), error);
        // After a refused text the field stays empty.
        QCOMPARE(f.Text(), shown);
    }
};

VORREL_TEST_CLASS(MemTableTest)
#include "tst_MemTable.moc"
