#pragma once
// Timers read against the calling thread's monotonic clock (core/horloge.h),
// and a one-shot signal that coroutines can wait on.
//
// Each thread uses its own timer source, replaceable like its clocks: a test
// installs a simulated one, and rules counted in minutes (120 s of silence,
// a retry every 5 s) are checked in a few milliseconds of real time.
#include <QCoroTask>
#include <QtGlobal>

#include <chrono>
#include <coroutine>
#include <functional>
#include <memory>
#include <vector>

namespace quelso {

class SourceDeMinuteries {
public:
    virtual ~SourceDeMinuteries() = default;
    // Calls `rappel` once on this thread when `delai` has passed; 0 means at
    // the next turn of the thread's loop, never inside this call. The answer
    // names the timer for `annuler`.
    virtual quint64 armer(std::chrono::milliseconds delai, std::function<void()> rappel) = 0;
    // Forgets a timer that has not fired; an unknown or fired one is ignored.
    virtual void annuler(quint64 minuterie) = 0;
};

// The calling thread's timer source: the real one (Qt timers of the thread's
// event loop) unless one was installed.
SourceDeMinuteries &minuteriesDuFil();
// Installs `source` for the calling thread; nullptr restores the real one.
// The caller keeps it alive while installed.
void poserMinuteries(SourceDeMinuteries *source);

// A one-shot signal, shared by its copies. Whoever waits on it is resumed
// through the thread's timer source (at the next turn of its loop), never
// inside `declencher`: firing it from a handler cannot run the waiter's code
// under the handler's feet.
class Declencheur {
public:
    Declencheur() : etat_(std::make_shared<Etat>()) {}

    // The first call fires it; later ones do nothing.
    void declencher() const;
    bool declenche() const { return etat_->fait; }
    // Runs `rappel` at the next turn once fired (at once posted when it already is).
    void quandDeclenche(std::function<void()> rappel) const;
    bool operator==(const Declencheur &autre) const { return etat_ == autre.etat_; }

    // `co_await declencheur;` resumes once it has fired. Await a named
    // signal: the awaiter only points at it (GCC 12 may destroy an awaiter
    // that owns something twice).
    struct Attente;
    Attente operator co_await() const;

private:
    struct Etat {
        bool fait = false;
        std::vector<std::function<void()>> rappels;
    };
    std::shared_ptr<Etat> etat_;
};

struct Declencheur::Attente {
    const Declencheur *source;
    bool await_ready() const noexcept { return source->declenche(); }
    void await_suspend(std::coroutine_handle<> suite) const
    {
        source->quandDeclenche([suite] { suite.resume(); });
    }
    void await_resume() const noexcept {}
};

inline Declencheur::Attente Declencheur::operator co_await() const { return Attente{this}; }

// Waits `delai` on the thread's timer source, or less when `reveil` fires.
// Answers true when the whole delay passed.
QCoro::Task<bool> patienter(std::chrono::milliseconds delai, Declencheur reveil = {});

} // namespace quelso
