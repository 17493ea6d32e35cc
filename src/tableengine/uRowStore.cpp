/*
 * Hands out row slots and their packed bytes. Slots come from fixed blocks or the free list; bytes
 * come from a bump arena, adopted blocks or single allocations. FOwned counts the single
 * allocations, so Clear can skip its walk when there are none.
 */
#include "tableengine/uRowStore.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

void TRowStore::TFreeBlock::operator()(char *p) const
{
    std::free(p);
}

char *TRowStore::ArenaBytes(size_t n)
{
    // The rest of the current arena block is abandoned; a request larger than a block gets a block
    // of exactly its size.
    if (FArenaLeft < n) {
        const size_t size = std::max(kArenaBlock, n);
        char *block = static_cast<char *>(std::malloc(size));
        if (!block)
            throw std::bad_alloc();
        FArena.emplace_back(block);
        FArenaNext = block;
        FArenaLeft = size;
    }
    char *bytes = FArenaNext;
    FArenaNext += n;
    FArenaLeft -= n;
    return bytes;
}

TRow *TRowStore::New(std::string_view data, bool arena)
{
    char *bytes;
    if (arena) {
        bytes = ArenaBytes(data.size());
    } else {
        // At least one byte is allocated, so even an empty row gets a non-null Data, which ForEach
        // would otherwise take for a freed slot.
        bytes = static_cast<char *>(std::malloc(std::max<size_t>(data.size(), 1)));
        if (!bytes)
            throw std::bad_alloc();
    }
    std::memcpy(bytes, data.data(), data.size());
    TRow *row = Slot();
    row->Owned = !arena;
    row->Data = bytes;
    FOwned += !arena;
    return row;
}

TRow *TRowStore::Slot()
{
    if (!FFree.empty()) {
        TRow *row = FFree.back();
        FFree.pop_back();
        return row;
    }
    // Slots never move: a new block is added only when all slots are handed out, so FUsed 16384
    // opens block 1 at slot 0.
    if (FUsed == qsizetype(FBlocks.size()) * kRowsPerBlock)
        FBlocks.push_back(std::make_unique<TRow[]>(size_t(kRowsPerBlock)));
    TRow *row = &FBlocks[size_t(FUsed / kRowsPerBlock)][size_t(FUsed % kRowsPerBlock)];
    ++FUsed;
    return row;
}

void TRowStore::Adopt(char *block)
{
    FArena.emplace_back(block);
}

TRow *TRowStore::NewIn(char *data)
{
    TRow *row = Slot();
    row->Owned = false;
    row->Data = data;
    return row;
}

void TRowStore::Replace(TRow *row, std::string_view data)
{
    // The copy is made before the old bytes are freed, so a failed allocation leaves the row as it
    // was. An arena row then owns its bytes and joins FOwned.
    char *fresh = static_cast<char *>(std::malloc(std::max<size_t>(data.size(), 1)));
    if (!fresh)
        throw std::bad_alloc();
    std::memcpy(fresh, data.data(), data.size());
    if (row->Owned)
        std::free(row->Data);
    else
        ++FOwned;
    row->Data = fresh;
    row->Owned = true;
}

void TRowStore::Free(TRow *row)
{
    if (row->Owned) {
        std::free(row->Data);
        --FOwned;
    }
    // A null Data marks the slot free, so ForEach skips it until Slot hands it out again.
    row->Data = nullptr;
    row->Owned = false;
    FFree.push_back(row);
}

void TRowStore::Clear()
{
    // Walking a million loaded rows costs more than anything else here.
    if (FOwned > 0)
        ForEach([](TRow *row) {
            if (row->Owned)
                std::free(row->Data);
        });
    FOwned = 0;
    FBlocks.clear();
    FUsed = 0;
    FFree.clear();
    FArena.clear();
    FArenaNext = nullptr;
    FArenaLeft = 0;
}
