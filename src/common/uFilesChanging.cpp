/*
 * Counts live TFilesChanging objects in one process-wide atomic, so overlapping holders keep
 * FilesChanging true until the last one is destroyed.
 */
#include "common/uFilesChanging.h"

#include <atomic>

namespace {

std::atomic<int> g_changing{0};
static_assert(std::atomic<int>::is_always_lock_free, "read from a signal handler");

} // namespace

TFilesChanging::TFilesChanging()
{
    ++g_changing;
}

TFilesChanging::~TFilesChanging()
{
    --g_changing;
}

bool FilesChanging()
{
    return g_changing.load() > 0;
}
