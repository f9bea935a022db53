#pragma once
// Gives the system back the memory the allocator keeps free after a burst of
// work (a page built, the search's title copy read): freed blocks stay in the
// process's heaps until they are trimmed, and count as resident until then.
// The trim runs on a pool thread, never on the caller's. A system without
// such a call does nothing.
namespace quelso {

void rendreLaMemoireLibre();

} // namespace quelso
