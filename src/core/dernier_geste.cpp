/*
 * Keeps one timestamp, shared by the whole process, which noter sets and depuis subtracts from the
 * current time.
 */
#include "core/dernier_geste.h"

#include "core/horloge.h"

namespace quelso {

std::optional<qint64> DernierGeste::dernier_;

// The remainder is dropped: 1999 ns reads as 1 microsecond.
qint64 DernierGeste::horloge() { return monotoneNs() / 1000; }

qint64 DernierGeste::noter()
{
    dernier_ = horloge();
    return *dernier_;
}

std::optional<std::chrono::microseconds> DernierGeste::depuis()
{
    if (!dernier_)
        return std::nullopt;
    return std::chrono::microseconds(horloge() - *dernier_);
}

bool DernierGeste::calmeDepuis()
{
    const auto ecoule = depuis();
    return !ecoule || *ecoule >= kCalme;
}

void DernierGeste::oublier() { dernier_.reset(); }

} // namespace quelso
