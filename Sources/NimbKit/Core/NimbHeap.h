#pragma once
// Giving freed heap memory back to the system. The C library keeps memory
// freed after a burst of many small allocations (a JSON document of a few
// hundred MiB parsed and dropped) in its arenas, so the process would stay
// that large until it exits; after such a burst, trimming returns it.
//
// Threading: any thread; it briefly locks the allocator's arenas. No errors.

namespace NimbHeap {

void returnFreedMemory();

} // namespace NimbHeap
