#pragma once
// The write-lock breather of a long writer. An import or a rebuild of the
// derived tables writes in many short transactions; between them it asks its
// breather whether the lock has been held long enough (300 ms since the last
// pause) to leave it free for 120 ms, so that the interface's deferred writes
// and the other workers get their turn instead of waiting out their busy
// time-out.
//
// One breather serves one run on one worker thread. Its time is the worker
// thread's monotonic clock (core/horloge.h), and how it waits can be replaced,
// so that a test checks the 300 ms rule without waiting. The count of pauses
// may be read from any thread.
#include "core/horloge.h"

#include <QtGlobal>

#include <atomic>
#include <functional>

namespace quelso {

class TrousDuVerrou {
public:
    // Held this long since the last pause, the writer owes one.
    static constexpr qint64 tenueMs = 300;
    // How long one pause leaves the lock free.
    static constexpr qint64 trouMs = 120;

    // Waits that many milliseconds; 0 only gives up the thread's time slice.
    using Attente = std::function<void(qint64 ms)>;

    // Starts the clock with no pause counted. Without `attendre` the thread
    // sleeps.
    explicit TrousDuVerrou(Attente attendre = {});

    // True once `tenueMs` or more have passed since the last pause (or since
    // creation).
    bool du() const;
    // Leaves the lock free for `trouMs`, then counts one pause and restarts
    // the clock.
    void trou();
    // After a committed slice: a pause when one is owed, else only a yield.
    void apresCommit();
    // Pauses made so far.
    int trous() const { return trous_.load(std::memory_order_relaxed); }

private:
    Attente attendre_;
    Chrono depuis_;
    std::atomic<int> trous_{0};
};

// The real wait: a yield for 0, otherwise a sleep of the calling thread.
void attendreLeFil(qint64 ms);

} // namespace quelso
