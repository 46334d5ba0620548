#pragma once
// Giving freed heap memory back to the system. The C library keeps memory
// freed after a burst of many small allocations (a JSON document of a few
// hundred MiB parsed and dropped) in its arenas, so the process would stay
// that large until it exits; after such a burst, trimming returns it.
//
// Threading: any thread; it briefly locks the allocator's arenas. No errors.

namespace NimbHeap {

void returnFreedMemory();

// Keeps the allocator to a few arenas for the whole process. Each thread that
// allocates may otherwise get an arena of its own (up to eight per core), and a
// player makes and ends streaming threads at every channel change: memory
// freed in an arena nobody uses any more stays there, so zapping grew the
// process by about 1 MiB a channel change. Call it first thing in main(),
// before any thread starts.
void limitArenas();

} // namespace NimbHeap
