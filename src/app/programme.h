#pragma once
// The whole run of the program: the log, the watchdog, the process-wide hooks,
// the application object, the start-up steps, the event loop and the end. The
// program's entry point is only this; a harness that must drive the very same
// program (same hooks, same steps, same window) calls it too, with something to
// run inside the event loop.
#include <functional>

namespace quelso {

struct AccrochesDuProgramme {
    // Called once the start-up steps have begun, just before the event loop
    // runs; whatever it posts runs inside that loop.
    std::function<void()> avantLaBoucle;
};

// Runs the program; its exit code.
int executerLeProgramme(int argc, char *argv[], const AccrochesDuProgramme &accroches = {});

} // namespace quelso
