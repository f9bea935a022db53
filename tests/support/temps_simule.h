#pragma once
// Simulated time for the calling thread: its monotonic clock and its timer
// source (core/minuteries.h) move only when the test runs them, jumping from
// one timer to the next, so minutes of waiting rules run in milliseconds.
#include "core/minuteries.h"

#include <chrono>
#include <coroutine>
#include <functional>
#include <map>
#include <memory>
#include <unordered_map>

namespace quelso::test {

// `co_await Sommeil{300ms};` resumes after that delay of the thread's timer
// source. The awaiter owns nothing, so it is safe as a temporary inside a
// co_await expression (GCC 12 may destroy such temporaries twice).
struct Sommeil {
    std::chrono::milliseconds delai;
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> suite) const
    {
        minuteriesDuFil().armer(delai, [suite] { suite.resume(); });
    }
    void await_resume() const noexcept {}
};

class TempsSimule final : public SourceDeMinuteries {
public:
    TempsSimule();
    ~TempsSimule() override;
    TempsSimule(const TempsSimule &) = delete;
    TempsSimule &operator=(const TempsSimule &) = delete;

    quint64 armer(std::chrono::milliseconds delai, std::function<void()> rappel) override;
    void annuler(quint64 minuterie) override;

    // Simulated milliseconds since the start.
    qint64 maintenantMs() const { return *ns_ / 1'000'000; }

    // Fires what is due (running the thread's Qt events between), then jumps
    // the clock to the next timer, until `condition` holds. False when no timer
    // is left, or when `limite` of simulated time would be passed.
    bool tournerJusqua(const std::function<bool()> &condition,
                       std::chrono::milliseconds limite = std::chrono::hours(1));
    // Moves the clock on by `duree`, firing what falls due on the way.
    void avancer(std::chrono::milliseconds duree);

private:
    void viderCeQuiEstDu();

    std::shared_ptr<qint64> ns_;
    quint64 dernier_ = 0;
    // By due time, then by arming order.
    std::map<std::pair<qint64, quint64>, std::function<void()>> file_;
    std::unordered_map<quint64, qint64> echeances_;
};

} // namespace quelso::test
