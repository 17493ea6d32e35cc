#pragma once

// Where a table's rows live. Row slots come in large blocks, so a row keeps its
// address for life and a million rows cost a few allocations; the packed values
// of loaded rows go into large arena blocks, those of rows made or changed
// later into allocations of their own.

#include "tableengine/uMemIndex.h"

#include <QtGlobal>

#include <memory>
#include <string_view>
#include <vector>

class TRowStore
{
public:
    TRowStore() = default;
    ~TRowStore() { Clear(); }
    TRowStore(const TRowStore &) = delete;
    TRowStore &operator=(const TRowStore &) = delete;

    // A row holding a copy of data; loads pass arena = true.
    TRow *New(std::string_view data, bool arena);
    // Takes over a malloc block of rows packed elsewhere (a parallel load);
    // NewIn makes a row of the bytes at data inside such a block, without a copy.
    void Adopt(char *block);
    TRow *NewIn(char *data);
    // Gives row new values; the old ones of an arena row stay until Clear.
    void Replace(TRow *row, std::string_view data);
    void Free(TRow *row);
    void Clear();
    qsizetype Count() const { return FUsed - qsizetype(FFree.size()); }

    // Calls f(row) for every stored row, in no particular order.
    template <class F>
    void ForEach(F f) const
    {
        for (qsizetype i = 0; i < FUsed; ++i) {
            TRow &row = FBlocks[size_t(i / kRowsPerBlock)][size_t(i % kRowsPerBlock)];
            if (row.Data)
                f(&row);
        }
    }

private:
    static constexpr qsizetype kRowsPerBlock = 16384;
    static constexpr size_t kArenaBlock = size_t(1) << 20;

    struct TFreeBlock
    {
        void operator()(char *p) const;
    };

    char *ArenaBytes(size_t n);
    TRow *Slot();

    std::vector<std::unique_ptr<TRow[]>> FBlocks;
    qsizetype FUsed = 0; // slots handed out, freed ones included
    std::vector<TRow *> FFree;
    qsizetype FOwned = 0; // rows whose data is a block of its own: a loaded table has none
    std::vector<std::unique_ptr<char, TFreeBlock>> FArena;
    char *FArenaNext = nullptr;
    size_t FArenaLeft = 0;
};
