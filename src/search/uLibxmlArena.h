#pragma once

// libxml2 builds a page's tree from tens of thousands of small blocks; the C
// heap spends more time on them than the parser does, and freeing the tree
// node by node costs again. While an arena is open on a thread, libxml2's
// allocations of that thread are carved from a few large blocks, and the
// whole tree goes at once when the arena closes.
//
// The hooks are installed once for the process and pass every call of other
// threads, or of a thread without an open arena, straight to the C heap, so
// a block libxml2 allocated before or elsewhere is freed where it came from.

#include <cstddef>
#include <memory>

// Installs the hooks; before libxml2 is first initialised, on one thread.
// False when libxml2 refused them: then arenas pass everything to the heap.
bool InstallLibxmlArenaHooks();

class TLibxmlArena {
public:
    // Opens the thread's arena: libxml2's allocations go here from now on.
    TLibxmlArena();
    // Frees all it holds: nothing of it may be used or freed afterwards.
    ~TLibxmlArena();
    TLibxmlArena(const TLibxmlArena &) = delete;
    TLibxmlArena &operator=(const TLibxmlArena &) = delete;

    // New allocations go to the heap again; what the arena holds stays
    // usable, and freeing it is a no-op, until the arena closes.
    void StopAllocating();
    // True when the hooks are libxml2's: only then does the arena hold what
    // libxml2 allocated, and a tree may be left to the arena unfreed.
    bool Holds() const;
    // Bytes carved so far (headers and the growth of moved blocks included).
    size_t BytesUsed() const;

    struct TState;

private:
    std::unique_ptr<TState> FState;
};
