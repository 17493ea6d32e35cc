#pragma once

// The order of one index over a table's rows. Rows sit in sorted chunks of a
// bounded size, so a row change moves at most one chunk's pointers; a Fenwick
// tree over the chunk sizes turns a chunk into a position and back. Finding,
// inserting and removing a row, and the row at a position, take O(log n).

#include <QtGlobal>

#include <algorithm>
#include <vector>

// One stored row: its insertion number (ties in every order follow it) and its
// values packed into one allocation (see uRowCodec.h).
struct TRow
{
    quint32 Seq = 0;
    bool Owned = false; // Data is a malloc block of its own, not part of a load arena
    char *Data = nullptr;
};

class TMemIndex
{
public:
    qsizetype Size() const { return FSize; }
    TRow *At(qsizetype pos) const;

    // The first position whose row does not sort before the probe: before(row)
    // is true for the rows in front of it.
    template <class Before>
    qsizetype PartitionPoint(Before before) const
    {
        const TSpot s = Locate(before);
        return s.Chunk < FChunks.size() ? Prefix(s.Chunk) + qsizetype(s.Offset) : FSize;
    }

    // Where row stands, or -1; less is the index's strict total order.
    template <class Less>
    qsizetype Find(const TRow *row, Less less) const
    {
        const TSpot s = Locate([&](const TRow *r) { return less(r, row); });
        if (s.Chunk < FChunks.size() && FChunks[s.Chunk][s.Offset] == row)
            return Prefix(s.Chunk) + qsizetype(s.Offset);
        return -1;
    }

    template <class Less>
    void Insert(TRow *row, Less less)
    {
        TSpot s = Locate([&](const TRow *r) { return less(r, row); });
        if (s.Chunk == FChunks.size()) { // behind the last row
            if (FChunks.empty() || FChunks.back().size() >= kMaxChunk) {
                FChunks.emplace_back();
                RebuildTree();
            }
            s.Chunk = FChunks.size() - 1;
            s.Offset = FChunks.back().size();
        }
        InsertAt(s, row);
    }

    // Removes row; false when the order does not hold it.
    template <class Less>
    bool Remove(const TRow *row, Less less)
    {
        const TSpot s = Locate([&](const TRow *r) { return less(r, row); });
        if (s.Chunk >= FChunks.size() || FChunks[s.Chunk][s.Offset] != row)
            return false;
        EraseAt(s);
        return true;
    }
    // Removes row wherever it stands, by address: the way out for an order that lost its sort.
    bool RemoveByAddress(const TRow *row);

    // Replaces the contents by rows that are sorted already.
    void Assign(const std::vector<TRow *> &rows);
    // Adds a row behind the last, as Assign would place it; positions hold
    // again once FinishAppend has run.
    void Append(TRow *row)
    {
        if (FChunks.empty() || FChunks.back().size() >= kMaxChunk / 2)
            FChunks.emplace_back().reserve(kMaxChunk / 2);
        FChunks.back().push_back(row);
        ++FSize;
    }
    void FinishAppend() { RebuildTree(); }
    void Clear();
    std::vector<TRow *> ToVector() const;

    // Calls f(row) for the rows at positions from..to-1, in order.
    template <class F>
    void ForEach(qsizetype from, qsizetype to, F f) const
    {
        if (from >= to)
            return;
        TSpot s = SpotAt(from);
        for (qsizetype n = to - from; n > 0 && s.Chunk < FChunks.size(); ++s.Chunk, s.Offset = 0) {
            const std::vector<TRow *> &chunk = FChunks[s.Chunk];
            const size_t take = std::min(chunk.size() - s.Offset, size_t(n));
            for (size_t i = 0; i < take; ++i)
                f(chunk[s.Offset + i]);
            n -= qsizetype(take);
        }
    }

private:
    // A chunk is split in two when it outgrows this; loads fill chunks to half of it.
    static constexpr size_t kMaxChunk = 1024;

    struct TSpot
    {
        size_t Chunk = 0;
        size_t Offset = 0;
    };

    template <class Before>
    TSpot Locate(Before before) const
    {
        // The first chunk whose last row is not before the probe holds the spot.
        auto chunk = std::partition_point(FChunks.begin(), FChunks.end(),
                                          [&](const std::vector<TRow *> &c) { return before(c.back()); });
        if (chunk == FChunks.end())
            return {FChunks.size(), 0};
        auto at = std::partition_point(chunk->begin(), chunk->end(), before);
        return {size_t(chunk - FChunks.begin()), size_t(at - chunk->begin())};
    }

    TSpot SpotAt(qsizetype pos) const;
    qsizetype Prefix(size_t chunk) const; // rows in the chunks before chunk
    void TreeAdd(size_t chunk, qsizetype delta);
    void RebuildTree();
    void InsertAt(TSpot s, TRow *row);
    void EraseAt(TSpot s);

    std::vector<std::vector<TRow *>> FChunks; // never an empty chunk
    std::vector<qsizetype> FTree;             // Fenwick tree of the chunk sizes, 1-based
    qsizetype FSize = 0;
};
