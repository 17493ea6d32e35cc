#include "TestMain.h"
#include "tableengine/uBulkLoad.h"
#include "tableengine/uMemIndex.h"
#include "tableengine/uMemTable.h"

#include <QRandomGenerator>
#include <QTest>

#include <algorithm>
#include <deque>
#include <map>

namespace {

constexpr int kLoadRows = 200001;
constexpr int kGroup = 70; // the middle row falls inside a group

bool seqLess(const TRow *a, const TRow *b)
{
    return a->Seq < b->Seq;
}

// Every way of reading the index agrees with the sorted reference.
void checkAgainst(const TMemIndex &index, const std::vector<TRow *> &reference)
{
    QCOMPARE(index.Size(), qsizetype(reference.size()));
    QCOMPARE(index.ToVector(), reference);
    QVERIFY(index.At(-1) == nullptr);
    QVERIFY(index.At(index.Size()) == nullptr);
    for (size_t i = 0; i < reference.size(); i += 1 + reference.size() / 50) {
        QCOMPARE(index.At(qsizetype(i)), reference[i]);
        QCOMPARE(index.Find(reference[i], seqLess), qsizetype(i));
        const quint32 key = reference[i]->Seq;
        QCOMPARE(index.PartitionPoint([&](const TRow *r) { return r->Seq < key; }), qsizetype(i));
        // A slice that starts inside one chunk and ends in another.
        const size_t end = std::min(reference.size(), i + 1500);
        std::vector<TRow *> slice;
        index.ForEach(qsizetype(i), qsizetype(end), [&](TRow *r) { slice.push_back(r); });
        QVERIFY(std::equal(slice.begin(), slice.end(), reference.begin() + qsizetype(i), reference.begin() + qsizetype(end)));
        QCOMPARE(slice.size(), end - i);
    }
}

} // namespace

class MemIndexTest : public QObject
{
    Q_OBJECT

private slots:
    // Grows past many chunk splits, then shrinks to nothing through emptied
    // chunks, checked against a sorted vector all the way.
    void randomChangesMatchASortedVector()
    {
        QRandomGenerator rng(4711);
        std::deque<TRow> pool;
        std::vector<TRow *> reference;
        TMemIndex index;
        auto insert = [&] {
            TRow &row = pool.emplace_back();
            row.Seq = rng.generate();
            if (std::any_of(reference.begin(), reference.end(), [&](TRow *r) { return r->Seq == row.Seq; }))
                return; // the order is strict: keys never repeat
            reference.insert(std::upper_bound(reference.begin(), reference.end(), &row, seqLess), &row);
            index.Insert(&row, seqLess);
        };
        auto remove = [&] {
            const size_t at = rng.bounded(quint32(reference.size()));
            TRow *row = reference[at];
            QVERIFY(index.Remove(row, seqLess));
            QVERIFY(!index.Remove(row, seqLess));
            QCOMPARE(index.Find(row, seqLess), qsizetype(-1));
            reference.erase(reference.begin() + qsizetype(at));
        };
        for (int step = 0; step < 6000; ++step) {
            if (rng.bounded(4) != 0 || reference.empty())
                insert();
            else
                remove();
            if (step % 997 == 0)
                checkAgainst(index, reference);
        }
        // Rows appended behind the last one, as the insertion order takes them.
        for (int i = 0; i < 2500; ++i) {
            TRow &row = pool.emplace_back();
            row.Seq = 0xFFFFF000u + quint32(i);
            reference.push_back(&row);
            index.Insert(&row, seqLess);
        }
        checkAgainst(index, reference);
        while (!reference.empty()) {
            remove();
            if (reference.size() % 1111 == 0)
                checkAgainst(index, reference);
        }
        checkAgainst(index, reference);

        index.Assign(std::vector<TRow *>(pool.size() > 3000 ? 3000 : pool.size()));
        QCOMPARE(index.Size(), qsizetype(3000));
        index.Clear();
        QCOMPARE(index.Size(), qsizetype(0));
        QVERIFY(index.At(0) == nullptr);
    }

    void removeByAddressFindsARowTheOrderWouldMiss()
    {
        std::deque<TRow> pool(3000);
        std::vector<TRow *> rows;
        for (quint32 i = 0; i < pool.size(); ++i) {
            pool[i].Seq = i;
            rows.push_back(&pool[i]);
        }
        TMemIndex index;
        index.Assign(rows);
        pool[2000].Seq = 5; // its key changed behind the index's back
        QVERIFY(!index.Remove(&pool[2000], seqLess));
        QVERIFY(index.RemoveByAddress(&pool[2000]));
        QCOMPARE(index.Size(), qsizetype(2999));
        QCOMPARE(index.At(2000), &pool[2001]);
        QVERIFY(!index.RemoveByAddress(&pool[2000]));
    }

    // A load keeps the file's order when it is sorted and sorts it otherwise;
    // a large table is checked in two halves, so a pair out of order is put
    // where the halves meet too.
    void bulkLoadSortsWhatIsOutOfOrder_data()
    {
        QTest::addColumn<int>("swapAt");
        QTest::newRow("sorted") << -1;
        QTest::newRow("first pair") << 0;
        QTest::newRow("before the middle") << kLoadRows / 2 - 1;
        QTest::newRow("at the middle") << kLoadRows / 2;
        QTest::newRow("last pair") << kLoadRows - 2;
    }
    void bulkLoadSortsWhatIsOutOfOrder()
    {
        QFETCH(int, swapAt);
        TMemTable table("t");
        table.AddField("Group", TFieldType::ftInteger);
        table.AddField("Name", TFieldType::ftString, 20);
        table.AddField("Rev", TFieldType::ftInteger);
        table.AddIndex("idxName", "Group;Name");
        table.AddIndex("idxRev", "Group;Rev");
        table.SetIndexName("idxName");
        auto name = [](int i) { return QByteArray("n") + QByteArray::number(i).rightJustified(7, '0'); };
        {
            TRowWriter rows(table);
            for (int i = 0; i < kLoadRows; ++i) {
                const int at = i == swapAt ? i + 1 : i == swapAt + 1 && swapAt >= 0 ? i - 1 : i;
                rows.BeginRow();
                rows.AddInteger(at / kGroup);
                const QByteArray text = name(at);
                rows.AddText(text.constData(), text.size());
                rows.AddInteger(-at);
                rows.PostRow();
            }
            rows.Finish();
        }
        QCOMPARE(table.RecordCount(), kLoadRows);
        for (int i : {0, swapAt, swapAt + 1, kLoadRows / 2, kLoadRows - 1})
            if (i >= 0)
                QCOMPARE(std::get<QByteArray>(table.RowValue(i, 1)), name(i));
        // An order built from another that groups the rows by the same field
        // sorts each group, the groups split between two threads.
        table.SetIndexName("idxRev");
        for (int i : {0, kGroup - 1, kGroup, kLoadRows / 2 - 1, kLoadRows / 2, kLoadRows / 2 + 1, kLoadRows - 2, kLoadRows - 1}) {
            const int group = i / kGroup, groupEnd = std::min(kLoadRows, (group + 1) * kGroup) - 1;
            QCOMPARE(std::get<int>(table.RowValue(i, 2)), -(groupEnd - (i - group * kGroup)));
        }
    }

    // A table much larger than one chunk: after random posts that move rows
    // between masters and random deletes, each master shows exactly its rows,
    // in key order, and every index agrees.
    void tableOrdersHoldThroughRandomEdits()
    {
        TMemTable master("master"), detail("detail");
        master.AddField("ID", TFieldType::ftAutoInc);
        master.Open();
        for (int m = 0; m < 4; ++m) {
            master.Append();
            master.Post();
        }
        detail.AddField("MasterID", TFieldType::ftInteger);
        detail.AddField("Key", TFieldType::ftInteger);
        detail.AddField("Other", TFieldType::ftInteger);
        detail.AddIndex("idxKey", "MasterID;Key");
        detail.AddIndex("idxOther", "MasterID;Other");
        detail.SetIndexName("idxKey");
        detail.SetMasterSource(&master, "ID");
        detail.Open();
        // The on-demand index is built before the changes and kept up to date through them.
        detail.SetIndexName("idxOther");
        detail.SetIndexName("idxKey");

        QRandomGenerator rng(99);
        std::map<int, std::pair<int, int>> rows; // Other (unique here) -> master, key
        int nextOther = 0;
        for (int step = 0; step < 9000; ++step) {
            master.SetCurrentRow(int(rng.bounded(4)));
            const int op = int(rng.bounded(10));
            if (op < 6 || detail.IsEmpty()) {
                const int key = int(rng.bounded(500));
                detail.Append();
                detail.Field(1).SetAsInteger(key);
                detail.Field(2).SetAsInteger(nextOther);
                detail.Post();
                rows[nextOther++] = {master.Field(0).AsInteger(), key};
            } else if (op < 8) {
                detail.SetCurrentRow(int(rng.bounded(quint32(detail.RecordCount()))));
                const int other = detail.Field(2).AsInteger();
                const int to = int(rng.bounded(4)), key = int(rng.bounded(500));
                detail.Edit();
                detail.Field(0).SetAsInteger(to);
                detail.Field(1).SetAsInteger(key);
                detail.Post();
                rows[other] = {to, key};
            } else {
                detail.SetCurrentRow(int(rng.bounded(quint32(detail.RecordCount()))));
                rows.erase(detail.Field(2).AsInteger());
                detail.Delete();
            }
        }
        QVERIFY(detail.TotalRowCount() > 3000);
        QCOMPARE(detail.TotalRowCount(), qsizetype(rows.size()));
        for (const QString &indexName : {QStringLiteral("idxKey"), QStringLiteral("idxOther")}) {
            detail.SetIndexName(indexName);
            const int sortField = indexName == QLatin1String("idxKey") ? 1 : 2;
            for (int m = 0; m < 4; ++m) {
                master.SetCurrentRow(m);
                std::vector<std::pair<int, int>> want; // sort key, other
                for (const auto &[other, at] : rows)
                    if (at.first == m)
                        want.push_back({sortField == 1 ? at.second : other, other});
                std::sort(want.begin(), want.end(), [](auto a, auto b) { return a.first < b.first; });
                QCOMPARE(detail.RecordCount(), int(want.size()));
                // Ties on Key follow insertion order, so only the keys are compared there.
                for (int r = 0; r < detail.RecordCount(); ++r)
                    QCOMPARE(std::get<int>(detail.RowValue(r, sortField)), want[size_t(r)].first);
            }
        }
    }
};

VORREL_TEST_CLASS(MemIndexTest)
#include "tst_MemIndex.moc"
