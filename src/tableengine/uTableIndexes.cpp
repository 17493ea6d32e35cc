// The table's orders: comparing keys under the locale's collation, building
// an order (two threads for large tables), keeping every built order up to
// date row by row, and the unique-key check.
#include "tableengine/uMemTable.h"

#include "common/uAnsiCodec.h"
#include "common/uErrors.h"
#include "tableengine/uRowCodec.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <exception>
#include <limits>
#include <thread>

namespace {

// Each byte's UTF-16 unit, looked up in the comparisons' inner loop.
const std::array<char16_t, 256> kUnicodeOf = [] {
    // Filled once during static initialisation, so the comparison loop converts each byte with a
    // single array lookup instead of a codec call.
    std::array<char16_t, 256> t{};
    for (int b = 0; b < 256; ++b)
        t[size_t(b)] = AnsiCharToUnicode(static_cast<unsigned char>(b));
    return t;
}();

// Text compares by the collator; the texts are single-byte.
int compareCells(const QCollator &collator, const TCell &a, const TCell &b, TFieldType type)
{
    // Null sorts before any value, and two nulls are equal: Null against 5 gives -1, 5 against
    // Null gives 1.
    if (a.Null || b.Null)
        return a.Null == b.Null ? 0 : (a.Null ? -1 : 1);
    // Every type other than ftString compares by its Number member.
    if (type != TFieldType::ftString)
        return a.Number < b.Number ? -1 : (a.Number > b.Number ? 1 : 0);
    // Byte-identical texts are equal under any collation, so this skips both the conversion and
    // the collator.
    if (a.Length == b.Length && std::memcmp(a.Text, b.Text, size_t(a.Length)) == 0)
        return 0;
    // Collation works on UTF-16; field texts are short, so convert on the stack.
    char16_t bufA[256], bufB[256];
    // The stack path is taken only when both texts fit the 256-unit buffers; longer texts take the
    // allocating conversion below.
    if (a.Length <= 256 && b.Length <= 256) {
        for (qsizetype i = 0; i < a.Length; ++i)
            bufA[i] = kUnicodeOf[static_cast<unsigned char>(a.Text[i])];
        for (qsizetype i = 0; i < b.Length; ++i)
            bufB[i] = kUnicodeOf[static_cast<unsigned char>(b.Text[i])];
        return collator.compare(QStringView(bufA, a.Length), QStringView(bufB, b.Length));
    }
    return collator.compare(AnsiToUnicode(QByteArray::fromRawData(a.Text, a.Length)),
                            AnsiToUnicode(QByteArray::fromRawData(b.Text, b.Length)));
}

// From this many rows on, orders are built and checked on two threads.
constexpr qsizetype kTwoPartRows = 100000;

// Runs first here and second on a thread of its own; an exception of either
// comes out here once both have ended.
template <class First, class Second>
void runInParallel(First first, Second second)
{
    // An exception cannot leave a thread by itself, so the second callable's exception is caught
    // and stored here.
    std::exception_ptr secondError;
    std::thread thread([&] {
        try {
            second();
        } catch (...) {
            secondError = std::current_exception();
        }
    });
    try {
        first();
    } catch (...) {
        // The thread is joined before rethrowing because destroying a joinable std::thread calls
        // std::terminate; when both throw, only first's exception comes out.
        thread.join();
        throw;
    }
    thread.join();
    if (secondError)
        std::rethrow_exception(secondError);
}

} // namespace

// ---------------------------------------------------------------- comparing

int TMemTable::CompareCells(const TCell &a, const TCell &b, TFieldType type) const
{
    return compareCells(FCollator, a, b, type);
}

// The index fields are compared in their order, and the first difference decides; bit i of Desc
// reverses field i. For example, Fields {3,1} with Desc 2 (binary 10) sorts field 3 ascending and
// field 1 descending. A null collator means the table's own collator.
int TMemTable::CompareKeys(const TRow *a, const TRow *b, const TIndex &index, const QCollator *collator) const
{
    for (qsizetype i = 0; i < index.Fields.size(); ++i) {
        const int f = index.Fields[i];
        const int c = compareCells(collator ? *collator : FCollator, Cell(a, f), Cell(b, f), FFields[size_t(f)]->DataType);
        if (c != 0)
            return (index.Desc >> i) & 1 ? -c : c;
    }
    return 0;
}

bool TMemTable::RowLess(const TRow *a, const TRow *b, const TIndex &index, const QCollator *collator) const
{
    const int c = CompareKeys(a, b, index, collator);
    // Ties on the key are broken by Seq, so every row has exactly one place under this comparator,
    // even among rows with equal keys.
    return c != 0 ? c < 0 : a->Seq < b->Seq;
}

// Checks rows against the same order RowLess defines (key, then Seq) without calling it, so each
// row is decoded only once.
bool TMemTable::IsSorted(const std::vector<TRow *> &rows, const TIndex &index) const
{
    // Each row's key is decoded once, in one pass over its packed values, and
    // compared with the row before it.
    int last = -1;
    // last is the highest field number in the key; packed values must be skipped in order, so
    // fields up to last are decoded. With no key fields it stays -1 and nothing is decoded.
    for (int f : index.Fields)
        last = std::max(last, f);
    auto sortedRange = [&](size_t from, size_t to, const QCollator &collator) {
        // The two buffers are swapped after each row, so the previous row's cells stay available
        // without copying.
        std::vector<TCell> before(size_t(last + 1)), current(size_t(last + 1));
        auto decode = [&](const TRow *row, std::vector<TCell> &cells) {
            const char *p = row->Data;
            for (int f = 0; f <= last; ++f) {
                const TFieldType type = FFields[size_t(f)]->DataType;
                cells[size_t(f)] = CellAt(p, type);
                p = SkipValue(p, type);
            }
        };
        for (size_t r = from; r < to; ++r) {
            decode(rows[r], current);
            // The first row of a range has no row before it to compare with.
            if (r > from) {
                int c = 0;
                for (qsizetype i = 0; i < index.Fields.size(); ++i) {
                    const int f = index.Fields[i];
                    if ((c = compareCells(collator, before[size_t(f)], current[size_t(f)], FFields[size_t(f)]->DataType)) != 0) {
                        if ((index.Desc >> i) & 1)
                            c = -c;
                        break;
                    }
                }
                // A row is out of order if its key is smaller than the one before it, or if the
                // keys are equal and its Seq is smaller. This mirrors RowLess.
                if (c > 0 || (c == 0 && rows[r - 1]->Seq > rows[r]->Seq))
                    return false;
            }
            std::swap(before, current);
        }
        return true;
    };
    // A large table is checked in two halves at once, the second with a
    // collator of its own; the halves share the row where they meet.
    if (rows.size() < size_t(kTwoPartRows) || index.Fields.isEmpty())
        return sortedRange(0, rows.size(), FCollator);
    // The first range is [0, middle] and the second is [middle, end), so the pair at the seam is
    // still compared. For example, with 200000 rows, rows 0..100000 and rows 100000..199999 are
    // checked.
    const size_t middle = rows.size() / 2;
    // QCollator is reentrant but not thread-safe, so the second thread gets its own copy with the
    // same locale and case sensitivity.
    QCollator secondCollator(FCollator.locale());
    secondCollator.setCaseSensitivity(FCollator.caseSensitivity());
    bool firstSorted = false, secondSorted = false;
    runInParallel([&] { firstSorted = sortedRange(0, middle + 1, FCollator); },
                  [&] { secondSorted = sortedRange(middle, rows.size(), secondCollator); });
    return firstSorted && secondSorted;
}

// Checks packed row data against the current index without a Seq tie-break, so equal keys pass. It
// returns false when there is no current index.
bool TMemTable::PackedInOrder(const std::vector<const char *> &rows, const QCollator &collator) const
{
    if (!FCurIndex)
        return false;
    const TIndex &index = *FCurIndex;
    int last = -1;
    for (int f : index.Fields)
        last = std::max(last, f);
    // Each row's key is decoded once and compared with the row before it.
    std::vector<TCell> before(size_t(last + 1)), current(size_t(last + 1));
    for (size_t r = 0; r < rows.size(); ++r) {
        const char *p = rows[r];
        for (int f = 0; f <= last; ++f) {
            const TFieldType type = FFields[size_t(f)]->DataType;
            current[size_t(f)] = CellAt(p, type);
            p = SkipValue(p, type);
        }
        if (r > 0)
            for (qsizetype i = 0; i < index.Fields.size(); ++i) {
                const int f = index.Fields[i];
                // A field that compares greater means the rows are out of order; a field that
                // compares smaller settles the pair, and the remaining fields are not checked.
                int c = compareCells(collator, before[size_t(f)], current[size_t(f)], FFields[size_t(f)]->DataType);
                if ((index.Desc >> i) & 1)
                    c = -c;
                if (c > 0)
                    return false;
                if (c < 0)
                    break;
            }
        std::swap(before, current);
    }
    return true;
}

// ------------------------------------------------------------------ indexes

TMemTable::TIndex &TMemTable::OrderIndex() const
{
    // The current index when one is set, otherwise the sequence order.
    return FCurIndex ? *FCurIndex : *FSeqIndex;
}

// The group of a row is the Number of the first key field, with null mapped to the qint64 minimum.
// The index must have at least one field.
qint64 TMemTable::GroupKey(const TRow *row, const TIndex &index) const
{
    const TCell c = Cell(row, index.Fields.first());
    return c.Null ? std::numeric_limits<qint64>::min() : c.Number;
}

bool TMemTable::HoldsRow(const TIndex &index, const TRow *row) const
{
    // An unbuilt index holds no rows, and a partial one holds only rows whose group has been
    // built.
    return index.Built && (!index.Partial || index.Groups.contains(GroupKey(row, index)));
}

// Adds one group (rows whose first key field equals key) to a partial index. It finds those rows
// by binary search in another fully built index that starts with the same integer field; without
// such an index it builds the whole index instead.
void TMemTable::BuildGroup(TIndex &index, const TCell &key) const
{
    // A fully built index already holds every group.
    if (index.Built && !index.Partial)
        return;
    const qint64 group = key.Null ? std::numeric_limits<qint64>::min() : key.Number;
    if (index.Partial && index.Groups.contains(group))
        return;
    const int first = index.Fields.isEmpty() ? -1 : index.Fields.first();
    const TIndex *source = nullptr;
    // Only an integer first field can use a source index; when several indexes qualify, the loop
    // keeps the last one.
    if (first >= 0 && FFields[size_t(first)]->DataType == TFieldType::ftInteger)
        for (const auto &other : FIndexes)
            if (other.get() != &index && other->Built && !other->Partial && !other->Fields.isEmpty()
                && other->Fields.first() == first)
                source = other.get();
    if (!source) {
        BuildIndex(index);
        return;
    }
    const TFieldType type = FFields[size_t(first)]->DataType;
    // lo is the first row whose value is not less than key, and hi is the first row whose value is
    // greater. With source values 1,2,2,2,5 and key 2, lo is 1 and hi is 4, which gives three
    // rows.
    const qsizetype lo = source->Rows.PartitionPoint([&](const TRow *r) { return CompareCells(Cell(r, first), key, type) < 0; });
    const qsizetype hi = source->Rows.PartitionPoint([&](const TRow *r) { return CompareCells(Cell(r, first), key, type) <= 0; });
    std::vector<TRow *> rows;
    rows.reserve(size_t(hi - lo));
    source->Rows.ForEach(lo, hi, [&](const TRow *r) { rows.push_back(const_cast<TRow *>(r)); });
    auto less = [&](const TRow *a, const TRow *b) { return RowLess(a, b, index); };
    std::sort(rows.begin(), rows.end(), less);
    // The first group turns an unbuilt index into an empty partial one before its rows go in.
    if (!index.Built) {
        index.Rows.Clear();
        index.Built = true;
        index.Partial = true;
        index.Groups.clear();
    }
    for (TRow *row : rows)
        index.Rows.Insert(row, less);
    index.Groups.insert(group);
}

// Builds the whole index. Rows come either from another built index with the same first field,
// sorted group by group, or from every table row, sorted only when they are not already in order.
void TMemTable::BuildIndex(TIndex &index) const
{
    if (index.Built && !index.Partial)
        return;
    // Any partial content is replaced by the Assign below, so the built groups are forgotten.
    index.Partial = false;
    index.Groups.clear();
    auto less = [&](const TRow *a, const TRow *b) { return RowLess(a, b, index); };
    // Another built index that starts with the same field already groups the
    // rows by it; sorting each group alone saves most of the comparisons.
    const TIndex *grouped = nullptr;
    for (const auto &other : FIndexes)
        if (other.get() != &index && other->Built && !other->Partial && !other->Fields.isEmpty() && !index.Fields.isEmpty()
            && other->Fields.first() == index.Fields.first())
            grouped = other.get();
    std::vector<TRow *> rows;
    // Large tables are sorted in two parts at once, the second with a
    // collator of its own.
    const bool twoParts = TotalRowCount() >= kTwoPartRows;
    QCollator secondCollator(FCollator.locale());
    secondCollator.setCaseSensitivity(FCollator.caseSensitivity());
    if (grouped) {
        // Rows with an equal first field lie together in the other index's order, so each run can
        // be sorted alone by this index's full order.
        rows = grouped->Rows.ToVector();
        const int first = index.Fields.first();
        const TFieldType type = FFields[size_t(first)]->DataType;
        auto sortGroups = [&](auto from, auto to, const QCollator &collator) {
            for (auto run = from; run != to;) {
                const TCell key = Cell(*run, first);
                // The run ends at the first row whose first field differs from the run's first
                // row.
                auto end = std::find_if(run + 1, to, [&](const TRow *r) {
                    return compareCells(collator, Cell(r, first), key, type) != 0;
                });
                // The collator is passed down so that each thread sorts with its own.
                std::sort(run, end, [&](const TRow *a, const TRow *b) { return RowLess(a, b, index, &collator); });
                run = end;
            }
        };
        if (twoParts && !rows.empty()) {
            // The second part starts where the group in the middle ends.
            auto middle = rows.begin() + qsizetype(rows.size() / 2);
            const TCell key = Cell(*middle, first);
            // The second part starts after the whole group holding the middle row, so no group is
            // split between threads. If that group runs to the end, the second part is empty.
            middle = std::find_if(middle, rows.end(),
                                  [&](const TRow *r) { return CompareCells(Cell(r, first), key, type) != 0; });
            runInParallel([&] { sortGroups(rows.begin(), middle, FCollator); },
                          [&] { sortGroups(middle, rows.end(), secondCollator); });
        } else {
            sortGroups(rows.begin(), rows.end(), FCollator);
        }
    } else {
        rows.reserve(size_t(TotalRowCount()));
        FRows.ForEach([&](TRow *row) { rows.push_back(row); });
        // Files are written in index order, so a freshly loaded table is usually sorted already.
        if (!IsSorted(rows, index)) {
            if (twoParts) {
                auto middle = rows.begin() + qsizetype(rows.size() / 2);
                // Each half is sorted on its own thread, and the two are merged here after both
                // threads are joined, using the table's collator.
                runInParallel([&] { std::sort(rows.begin(), middle, less); },
                              [&] {
                                  std::sort(middle, rows.end(), [&](const TRow *a, const TRow *b) {
                                      return RowLess(a, b, index, &secondCollator);
                                  });
                              });
                std::inplace_merge(rows.begin(), middle, rows.end(), less);
            } else {
                std::sort(rows.begin(), rows.end(), less);
            }
        }
    }
    // Built is set only after the rows are assigned.
    index.Rows.Assign(rows);
    index.Built = true;
}

// Adds the row to the sequence index and to every index that holds its group; unbuilt indexes take
// it in when they are built.
void TMemTable::IndexInsert(TRow *row)
{
    auto insertInto = [&](TIndex &index) {
        if (HoldsRow(index, row))
            index.Rows.Insert(row, [&](const TRow *a, const TRow *b) { return RowLess(a, b, index); });
    };
    insertInto(*FSeqIndex);
    for (auto &i : FIndexes)
        insertInto(*i);
}

void TMemTable::IndexRemove(TRow *row)
{
    auto removeFrom = [&](TIndex &index) {
        if (!HoldsRow(index, row))
            return;
        // The row is located by its key and Seq, so its data must still match the place where it
        // was inserted.
        if (index.Rows.Remove(row, [&](const TRow *a, const TRow *b) { return RowLess(a, b, index); }))
            return;
        // Only an order that lost its sort misses the row; it must not keep a
        // row that is about to be freed.
        Q_ASSERT_X(false, "TMemTable::IndexRemove", "row not found in its index order");
        // Q_ASSERT_X is compiled out in release builds, where this search by address removes the
        // row.
        index.Rows.RemoveByAddress(row);
    };
    removeFrom(*FSeqIndex);
    for (auto &i : FIndexes)
        removeFrom(*i);
}

qsizetype TMemTable::PositionOf(const TRow *row) const
{
    const TIndex &index = OrderIndex();
    // Finds the row's position in the current order with the same comparator used to insert it.
    return index.Rows.Find(row, [&](const TRow *a, const TRow *b) { return RowLess(a, b, index); });
}

// ------------------------------------------------------------- unique keys

void TMemTable::CheckUnique(std::string_view data, const TRow *self)
{
    // The probe wraps the candidate data without copying it; CompareKeys reads only its data, not
    // its Seq.
    TRow probe;
    probe.Data = const_cast<char *>(data.data());
    for (auto &i : FIndexes) {
        if (!i->Unique)
            continue;
        TIndex &index = *i;
        // Builds the index fully, which also completes a partial one, so that the search below
        // covers every row.
        BuildIndex(index);
        // at is the first row whose key is not less than the probe's. The loop walks the equal
        // keys until At returns null or a key differs, ignoring self, the row being changed.
        qsizetype at = index.Rows.PartitionPoint([&](const TRow *r) { return CompareKeys(r, &probe, index) < 0; });
        for (const TRow *r; (r = index.Rows.At(at)) && CompareKeys(r, &probe, index) == 0; ++at) {
            if (r != self) {
                QString message = QString::fromLatin1(SDuplicateIndexValue);
                if (OnPostError) {
                    // The duplicate fields are visible only while the handler runs.
                    FDuplicateKeyFields = index.Fields;
                    OnPostError(*this, message);
                    FDuplicateKeyFields.clear();
                }
                // The error is thrown whether or not a handler is set.
                throw EVorrelError(message);
            }
        }
    }
}
