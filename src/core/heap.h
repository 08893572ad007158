#pragma once

#include <cstdlib>
#include <string>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace kemra {

// Hands the free pages of every malloc arena back to the system. Memory one
// thread freed stays resident in that thread's arena, where another thread's
// next large piece of work cannot use it; after such work this keeps the
// process from holding the high-water mark of each thread at once.
inline void release_free_heap_memory()
{
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}

// glibc raises the size from which a block gets a mapping of its own to that
// of every such block freed, so after the first large buffer comes back the
// later ones (painted tiles, texture storage, long answers) are cut from the
// heaps, where what is freed between live blocks stays resident. A fixed
// threshold hands large blocks back to the system when they are freed. Set for
// this process and, through the environment, for the web engine's processes
// (they start from it); a threshold the user chose is kept. Only while this is
// the only thread.
inline void keep_large_blocks_in_own_mappings()
{
#if defined(__GLIBC__)
    constexpr int THRESHOLD_BYTES = 128 * 1024;
    if (std::getenv("MALLOC_MMAP_THRESHOLD_"))
        return;
    mallopt(M_MMAP_THRESHOLD, THRESHOLD_BYTES);
    setenv("MALLOC_MMAP_THRESHOLD_", std::to_string(THRESHOLD_BYTES).c_str(), 0);
#endif
}

}
