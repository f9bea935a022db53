#pragma once
// How every long writer of the catalogue paces the write lock: an import, a
// rebuild of the derived tables, a pass over the whole catalogue. They write
// in transactions that give the lock back once held `tenueViseeMs`, and
// between two of them ask their breather whether to leave the lock free for
// a while, so that the interface's deferred writes and the other workers get
// their turn instead of waiting out their busy time-out.
//
// A pause is made only when another writer asked for the lock since the last
// one (SQLite calls its busy handler: see `demandesDuVerrou`), and after a
// commit at most once per `tenueMs`: readers never wait on a WAL file, so a
// writer alone pays no pause at all, and one that waits never waits longer
// than one pause period and one transaction.
//
// One breather serves one run on one worker thread. Its time is the worker
// thread's monotonic clock (core/horloge.h), and how it waits can be replaced,
// so that a test checks the rules without waiting. The count of pauses may be
// read from any thread.
#include "core/horloge.h"

#include <QtGlobal>

#include <atomic>
#include <functional>

namespace quelso {

class TrousDuVerrou {
public:
    // A transaction of a long writer gives the lock back once it has held it
    // this long.
    static constexpr qint64 tenueViseeMs = 40;
    // After a commit, at most one pause per this much time.
    static constexpr qint64 tenueMs = 300;
    // How long one pause leaves the lock free.
    static constexpr qint64 trouMs = 120;

    // Waits that many milliseconds; 0 only gives up the thread's time slice.
    using Attente = std::function<void(qint64 ms)>;

    // Starts the clock with no pause counted. Without `attendre` the thread
    // sleeps.
    explicit TrousDuVerrou(Attente attendre = {});

    // Whether a transaction held `tenueMs` should give the lock back now.
    static bool aRendre(qint64 tenue) { return tenue >= tenueViseeMs; }

    // Another writer asked for the lock since the last pause (or since
    // creation).
    bool attendu() const;
    // A pause is owed after a commit: another writer waits, and `tenueMs` or
    // more have passed since the last pause (or since creation).
    bool du() const;
    // Outside any transaction, before a step that takes the lock at once:
    // leaves it free for `trouMs` when another writer asked for it, then
    // counts one pause and restarts the clock.
    void trou();
    // After a committed transaction: a pause when one is owed, else only a
    // yield.
    void apresCommit();
    // Pauses made so far.
    int trous() const { return trous_.load(std::memory_order_relaxed); }

private:
    void pause();

    Attente attendre_;
    Chrono depuis_;
    quint64 demandesVues_;
    std::atomic<int> trous_{0};
};

// The real wait: a yield for 0, otherwise a sleep of the calling thread.
void attendreLeFil(qint64 ms);

} // namespace quelso
