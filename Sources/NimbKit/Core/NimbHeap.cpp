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

} // namespace NimbHeap
