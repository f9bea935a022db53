#pragma once
// Waiting on the test's own thread while its Qt event loop runs: the thread
// plays the interface thread, where background answers are delivered.
#include <QCoroTask>
#include <QFuture>

#include <gtest/gtest.h>

#include <exception>
#include <functional>
#include <optional>

namespace quelso::test {

// Runs the event loop until `condition` holds or `ms` pass; the condition's
// last value.
bool tournerJusqua(const std::function<bool()> &condition, int ms = 10000);

// The future's value once it has finished, the event loop running meanwhile.
// The test fails (and a default value comes back) when it takes longer.
template <class T>
T attendreLeFutur(const QFuture<T> &futur, int ms = 10000)
{
    if (!tournerJusqua([&] { return futur.isFinished(); }, ms)) {
        ADD_FAILURE() << "future not finished after " << ms << " ms";
        return T{};
    }
    return futur.result();
}

namespace detail {
template <class T>
QCoro::Task<> recueillir(QCoro::Task<T> tache, std::optional<T> &resultat, std::exception_ptr &echec, bool &fini)
{
    try {
        resultat.emplace(co_await tache);
    } catch (...) {
        echec = std::current_exception();
    }
    fini = true;
}
} // namespace detail

// The task's value once it has finished, the event loop running meanwhile;
// its failure is thrown here. (QCoro::waitFor never returns from a task that
// fails.)
template <class T>
T attendreLaTache(QCoro::Task<T> tache, int ms = 10000)
{
    std::optional<T> resultat;
    std::exception_ptr echec;
    bool fini = false;
    QCoro::Task<> recueil = detail::recueillir(std::move(tache), resultat, echec, fini);
    if (!tournerJusqua([&] { return fini; }, ms)) {
        ADD_FAILURE() << "task not finished after " << ms << " ms";
        return T{};
    }
    if (echec)
        std::rethrow_exception(echec);
    return std::move(*resultat);
}

} // namespace quelso::test
