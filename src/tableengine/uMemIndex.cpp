/*
 * Keeps the row positions of one chunked index order. FTree is a 1-based Fenwick tree over the
 * chunk sizes: SpotAt turns a position into a chunk and an offset, and Prefix turns a chunk back
 * into the position of its first row. InsertAt and EraseAt change one chunk and patch the tree by
 * one. The tree is rebuilt only when a chunk splits or disappears, or when Assign or Clear replace
 * the contents. Every change keeps FSize equal to the number of rows held.
 */
#include "tableengine/uMemIndex.h"

TRow *TMemIndex::At(qsizetype pos) const
{
    if (pos < 0 || pos >= FSize)
        return nullptr;
    const TSpot s = SpotAt(pos);
    return FChunks[s.Chunk][s.Offset];
}

// Example: chunk sizes 3, 2, 4 give FTree[1]=3, FTree[2]=5, FTree[3]=4. For pos 4, step starts at
// 2; FTree[2]=5 is not <=4, so step becomes 1; FTree[1]=3<=4, so chunk=1 and rest=1. The result is
// the second chunk, offset 1.
TMemIndex::TSpot TMemIndex::SpotAt(qsizetype pos) const
{
    // Descends the Fenwick tree to the chunk that holds position pos.
    size_t chunk = 0;
    qsizetype rest = pos;
    size_t step = 1;
    while (step * 2 <= FChunks.size())
        step *= 2;
    for (; step > 0; step /= 2) {
        const size_t next = chunk + step;
        if (next <= FChunks.size() && FTree[next] <= rest) {
            chunk = next;
            rest -= FTree[next];
        }
    }
    return {chunk, size_t(rest)};
}

// Stripping the lowest bit walks the tree downward. Prefix(2) takes FTree[2] only, the sum of
// chunks 0 and 1.
qsizetype TMemIndex::Prefix(size_t chunk) const
{
    qsizetype sum = 0;
    for (size_t i = chunk; i > 0; i &= i - 1)
        sum += FTree[i];
    return sum;
}

void TMemIndex::TreeAdd(size_t chunk, qsizetype delta)
{
    // ~i+1 isolates i's lowest set bit. chunk+1 maps the 0-based chunk to its tree slot.
    for (size_t i = chunk + 1; i < FTree.size(); i += i & (~i + 1))
        FTree[i] += delta;
}

void TMemIndex::RebuildTree()
{
    FTree.assign(FChunks.size() + 1, 0);
    for (size_t i = 1; i < FTree.size(); ++i) {
        FTree[i] += qsizetype(FChunks[i - 1].size());
        const size_t parent = i + (i & (~i + 1));
        if (parent < FTree.size())
            FTree[parent] += FTree[i];
    }
}

void TMemIndex::InsertAt(TSpot s, TRow *row)
{
    std::vector<TRow *> &chunk = FChunks[s.Chunk];
    chunk.insert(chunk.begin() + qsizetype(s.Offset), row);
    ++FSize;
    // A chunk that reaches 1025 rows splits into 512 and 513 rows. The changed chunk count then
    // needs a rebuilt tree.
    if (chunk.size() <= kMaxChunk) {
        TreeAdd(s.Chunk, 1);
        return;
    }
    // Splitting shifts the chunks behind: O(n / kMaxChunk), once per kMaxChunk / 2 inserts.
    std::vector<TRow *> upper(chunk.begin() + qsizetype(chunk.size() / 2), chunk.end());
    chunk.resize(chunk.size() / 2);
    FChunks.insert(FChunks.begin() + qsizetype(s.Chunk) + 1, std::move(upper));
    RebuildTree();
}

void TMemIndex::EraseAt(TSpot s)
{
    std::vector<TRow *> &chunk = FChunks[s.Chunk];
    chunk.erase(chunk.begin() + qsizetype(s.Offset));
    --FSize;
    if (!chunk.empty()) {
        TreeAdd(s.Chunk, -1);
        return;
    }
    // An emptied chunk is dropped, so Locate's c.back() never reads an empty vector.
    FChunks.erase(FChunks.begin() + qsizetype(s.Chunk));
    RebuildTree();
}

bool TMemIndex::RemoveByAddress(const TRow *row)
{
    for (size_t c = 0; c < FChunks.size(); ++c) {
        auto at = std::find(FChunks[c].begin(), FChunks[c].end(), row);
        if (at != FChunks[c].end()) {
            EraseAt({c, size_t(at - FChunks[c].begin())});
            return true;
        }
    }
    return false;
}

void TMemIndex::Assign(const std::vector<TRow *> &rows)
{
    FChunks.clear();
    const size_t fill = kMaxChunk / 2;
    FChunks.reserve(rows.size() / fill + 1);
    // Loaded chunks hold 512 rows, leaving room for inserts before the first split.
    for (size_t at = 0; at < rows.size(); at += fill) {
        const size_t end = std::min(rows.size(), at + fill);
        std::vector<TRow *> &chunk = FChunks.emplace_back();
        chunk.assign(rows.begin() + qsizetype(at), rows.begin() + qsizetype(end));
    }
    FSize = qsizetype(rows.size());
    RebuildTree();
}

void TMemIndex::Clear()
{
    FChunks.clear();
    FSize = 0;
    RebuildTree();
}

std::vector<TRow *> TMemIndex::ToVector() const
{
    std::vector<TRow *> rows;
    rows.reserve(size_t(FSize));
    for (const auto &chunk : FChunks)
        rows.insert(rows.end(), chunk.begin(), chunk.end());
    return rows;
}
