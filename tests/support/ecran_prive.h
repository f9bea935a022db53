// A virtual X server of this process alone. Test programs run side by side,
// and on a shared display each window that is activated takes the keyboard
// focus from the windows of the others; with a display each, key events reach
// the window that the case opened. The server picks a free display number
// itself (-displayfd) and ends with this process, even a killed one.
#pragma once

#include <string>

#include <sys/types.h>

namespace quelso::test {

class EcranPrive {
public:
    EcranPrive() = default;
    EcranPrive(const EcranPrive &) = delete;
    EcranPrive &operator=(const EcranPrive &) = delete;
    ~EcranPrive();

    // The display's name (":N"), empty when the server did not start.
    std::string demarrer();

private:
    pid_t pid_ = -1;
};

} // namespace quelso::test
