#include "search/uLibxmlArena.h"

#include <libxml/xmlmemory.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// Each carved block is preceded by its capacity, so that a block can grow;
// 16 bytes keep what follows aligned as malloc's blocks are.
constexpr size_t kHeader = 16;
constexpr size_t kFirstBlock = size_t(256) << 10;
constexpr size_t kLargestBlock = size_t(32) << 20;

constexpr size_t roundUp(size_t n)
{
    return (n + 15) & ~size_t(15);
}

size_t &capacityOf(void *p)
{
    return *reinterpret_cast<size_t *>(static_cast<char *>(p) - kHeader);
}

} // namespace

struct TLibxmlArena::TState {
    struct TBlock {
        char *Begin;
        size_t Size;
        size_t Used;
    };
    std::vector<TBlock> Blocks; // the last one is carved from
    size_t Reserved = 0;
    size_t Carved = 0;
    bool Allocating = true;
    char *Latest = nullptr; // the newest carved block: it may grow or go back in place
    TState *Outer = nullptr; // the arena open before this one on the thread

    ~TState()
    {
        for (const TBlock &b : Blocks)
            std::free(b.Begin);
    }

    bool Owns(const void *p) const
    {
        const char *c = static_cast<const char *>(p);
        for (auto b = Blocks.crbegin(); b != Blocks.crend(); ++b)
            if (c >= b->Begin && c < b->Begin + b->Used)
                return true;
        return false;
    }

    void *Carve(size_t n)
    {
        const size_t need = roundUp(n) + kHeader;
        if (Blocks.empty() || Blocks.back().Used + need > Blocks.back().Size) {
            const size_t usual = std::clamp(Reserved, kFirstBlock, kLargestBlock);
            const size_t size = std::max(need, usual);
            char *begin = static_cast<char *>(std::malloc(size));
            if (!begin)
                return nullptr;
            Reserved += size;
            // A block for one large request goes before the one carved from,
            // whose rest would be lost otherwise.
            if (size > usual && !Blocks.empty())
                Blocks.insert(Blocks.end() - 1, TBlock {begin, size, 0});
            else
                Blocks.push_back(TBlock {begin, size, 0});
            if (size > usual && Blocks.size() > 1) {
                TBlock &own = Blocks[Blocks.size() - 2];
                own.Used = need;
                Carved += need;
                capacityOf(own.Begin + kHeader) = need - kHeader;
                return own.Begin + kHeader;
            }
        }
        TBlock &b = Blocks.back();
        char *p = b.Begin + b.Used + kHeader;
        b.Used += need;
        Carved += need;
        capacityOf(p) = need - kHeader;
        Latest = p;
        return p;
    }

    // Only the newest block can give its room back: parsers often free the
    // scratch text they allocated a moment before.
    void Release(void *p)
    {
        if (p != Latest || !Allocating)
            return;
        TBlock &b = Blocks.back();
        b.Used -= capacityOf(p) + kHeader;
        Latest = nullptr;
    }

    bool GrowInPlace(void *p, size_t n)
    {
        if (p != Latest || !Allocating)
            return false;
        TBlock &b = Blocks.back();
        const size_t more = roundUp(n) - capacityOf(p);
        if (b.Used + more > b.Size)
            return false;
        b.Used += more;
        Carved += more;
        capacityOf(p) += more;
        return true;
    }
};

namespace {

thread_local TLibxmlArena::TState *t_arena = nullptr;

TLibxmlArena::TState *ownerOf(const void *p)
{
    for (TLibxmlArena::TState *s = t_arena; s; s = s->Outer)
        if (s->Owns(p))
            return s;
    return nullptr;
}

void *arenaMalloc(size_t n)
{
    TLibxmlArena::TState *s = t_arena;
    return s && s->Allocating ? s->Carve(n) : std::malloc(n);
}

void arenaFree(void *p)
{
    if (!p)
        return;
    if (TLibxmlArena::TState *s = ownerOf(p))
        s->Release(p);
    else
        std::free(p);
}

void *arenaRealloc(void *p, size_t n)
{
    if (!p)
        return arenaMalloc(n);
    TLibxmlArena::TState *s = ownerOf(p);
    if (!s)
        return std::realloc(p, n);
    const size_t capacity = capacityOf(p);
    if (n <= capacity || s->GrowInPlace(p, n))
        return p;
    void *moved = arenaMalloc(n);
    if (moved)
        std::memcpy(moved, p, capacity);
    return moved;
}

char *arenaStrdup(const char *text)
{
    const size_t n = std::strlen(text) + 1;
    char *copy = static_cast<char *>(arenaMalloc(n));
    if (copy)
        std::memcpy(copy, text, n);
    return copy;
}

} // namespace

bool InstallLibxmlArenaHooks()
{
    return xmlMemSetup(arenaFree, arenaMalloc, arenaRealloc, arenaStrdup) == 0;
}

TLibxmlArena::TLibxmlArena()
    : FState(std::make_unique<TState>())
{
    FState->Outer = t_arena;
    t_arena = FState.get();
}

TLibxmlArena::~TLibxmlArena()
{
    // Arenas close in the reverse order they opened: each is a local of a
    // function that opens no other one past its own end.
    t_arena = FState->Outer;
}

void TLibxmlArena::StopAllocating()
{
    FState->Allocating = false;
}

bool TLibxmlArena::Holds() const
{
    xmlFreeFunc freeFunc = nullptr;
    xmlMallocFunc mallocFunc = nullptr;
    xmlReallocFunc reallocFunc = nullptr;
    xmlStrdupFunc strdupFunc = nullptr;
    xmlMemGet(&freeFunc, &mallocFunc, &reallocFunc, &strdupFunc);
    return mallocFunc == arenaMalloc && freeFunc == arenaFree && reallocFunc == arenaRealloc;
}

size_t TLibxmlArena::BytesUsed() const
{
    return FState->Carved;
}
