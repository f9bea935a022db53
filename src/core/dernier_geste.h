#pragma once
// The last-input clock: when the user last moved the mouse, scrolled, clicked
// or pressed a key, so that background work can wait until the user is idle.
// The application root notes every input of the window; interface thread only.
// Idle is measured on the thread's monotonic clock (core/horloge.h, which
// tests move): a change of the wall clock neither ends nor prolongs it.
#include <QtGlobal>

#include <chrono>
#include <optional>

namespace quelso {

class DernierGeste {
public:
    // Idle means no input for at least this long.
    static constexpr std::chrono::microseconds kCalme{std::chrono::seconds(120)};

    // The clock read, in microseconds.
    static qint64 horloge();

    // Records now as the last input; answers that time (microseconds).
    static qint64 noter();
    // Time since the last input; none before the first.
    static std::optional<std::chrono::microseconds> depuis();
    // True with no input yet, or once 120 s have passed since the last one.
    static bool calmeDepuis();
    // Forgets the last input (tests).
    static void oublier();

private:
    static std::optional<qint64> dernier_;
};

} // namespace quelso
