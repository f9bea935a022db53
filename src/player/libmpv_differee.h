#pragma once

#include <QString>

namespace quelso {

// libmpv is opened when it is first needed, not when the program is loaded:
// with the codec libraries it pulls in, mapping and relocating it would take
// a good part of the time before the first frame. The program's own
// definitions of the client functions (libmpv_differee.cpp) open it on their
// first call; the start-up opens it early, off the interface thread, once
// the first frame is on screen.

// Opens the library once; every later call returns the same outcome. Empty
// when it is open, else the loader's message. Safe from any thread.
QString chargerLibmpv();

} // namespace quelso
