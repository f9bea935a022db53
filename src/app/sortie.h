#pragma once
// The end of a run. Asked to exit, the interface applies its pending deferred
// writes; the container is disposed once the event loop has returned, and its
// disposal may queue more (the player records the last position): those are
// applied too, within what is left of the same budget. Threads that outlived
// their owners, and the pools' work, are then waited for before the window
// and its engine are torn down; one still running ends the process at
// once, without the static destructors it could run into.
#include "core/horloge.h"

#include <chrono>
#include <optional>

namespace quelso {

class TorvDb;

class SortieDeLaSeance {
public:
    // What the two flushes wait for the write lock, together.
    static constexpr int kBudgetMs = 2000;
    // What the threads still running are given to end.
    static constexpr std::chrono::milliseconds kAttenteDesFils{2000};

    // On the exit request: starts the budget and applies what is pending.
    void commencer(TorvDb &db);
    // Once the container is disposed: applies what its disposal queued with
    // what is left of the budget (a single try when nothing is). Logs what
    // stays unapplied.
    void apresLeConteneur(TorvDb &db);

    bool commencee() const { return depart_.has_value(); }

private:
    std::optional<Chrono> depart_;
};

// Waits for the threads kept until their end and for the pools' threads;
// answers `code` when none still runs, otherwise logs them and ends the
// process with `code` on the spot.
int finirLeProcessus(int code);

} // namespace quelso
