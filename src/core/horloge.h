#pragma once
// The clocks the program reads when it measures or stamps something. Each
// thread reads its own: a test replaces them for the thread it runs on, so that
// a 250 ms rule is checked without waiting 250 ms and without touching other
// threads.
#include <QDateTime>
#include <QtGlobal>
#include <functional>

namespace quelso {

// Monotonic time in nanoseconds (origin unspecified).
qint64 monotoneNs();
// The same in whole milliseconds.
inline qint64 monotoneMs() { return monotoneNs() / 1'000'000; }

// Local wall-clock time.
QDateTime maintenantLocal();
// The same instant in milliseconds since the epoch, without building a local
// date (the memories read it on every frame).
qint64 murEnMs();
// Local wall-clock time in whole seconds since the epoch.
inline qint64 maintenantEnS() { return maintenantLocal().toSecsSinceEpoch(); }

// Replace the calling thread's clocks; an empty function restores the real one.
void poserHorlogeMonotone(std::function<qint64()> ns);
void poserHorlogeMurale(std::function<QDateTime()> maintenant);

// Stopwatch on the calling thread's monotonic clock.
class Chrono {
public:
    Chrono() : debut_(monotoneNs()) {}
    void redemarrer() { debut_ = monotoneNs(); }
    qint64 ecouleNs() const { return monotoneNs() - debut_; }
    // Whole milliseconds elapsed (truncated).
    qint64 ecouleMs() const { return ecouleNs() / 1'000'000; }

private:
    qint64 debut_;
};

} // namespace quelso
