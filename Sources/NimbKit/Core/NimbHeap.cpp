#include "NimbHeap.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace NimbHeap {

void returnFreedMemory()
{
#if defined(__GLIBC__)
    ::malloc_trim(0);
#endif
}

void limitArenas()
{
#if defined(__GLIBC__)
    // Two: the window's thread and the media threads each have one to go to.
    ::mallopt(M_ARENA_MAX, 2);
#endif
}

} // namespace NimbHeap
