#pragma once

// How a tool loads the folder's table files. The window loads with the
// defaults; vorrel-cli sets what its command needs.

#include <functional>

struct TLoadOptions
{
    // The loader holds the folder lock: it is the folder's one writer. A
    // reader without it (another program holds the lock) must not finish
    // that program's save for it.
    bool HoldsLock = true;
    // Old ".cvs" table files are renamed to ".csv"; a tool reading a folder
    // that another process writes leaves the names alone.
    bool RenameOldFiles = true;
    // A command that never uses the name filter (find) leaves its file
    // unread and unnamed in the load warning; a save would keep it as a .bak.
    bool LoadNameFilter = true;
    // Threads that read a large table file: 0 one per core, 1 line by line.
    int Threads = 0;
    // A search that needs only the residents holding its text (find) stores
    // no others: every line is still read and checked. The tables are then
    // for reading only, and saving them fails.
    std::function<bool(const char *packedRow)> KeepResident;
};
