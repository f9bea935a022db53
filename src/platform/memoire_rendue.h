#pragma once
// Gives the system back the memory the allocator keeps free after a burst of
// work (a page built, the search's title copy read): freed blocks stay in the
// process's heaps until they are trimmed, and count as resident until then.
// A system without such a call does nothing.
namespace quelso {

// The trim runs on a pool thread, never on the caller's (the interface
// thread's frames do not wait for it).
void rendreLaMemoireLibre();
// The trim runs on the calling thread: a worker with nothing to do trims on
// its own time, and starts no thread that could outlive it.
void rendreLaMemoireLibreIci();

} // namespace quelso
