#pragma once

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

}
