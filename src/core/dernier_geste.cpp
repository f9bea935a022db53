#include "core/dernier_geste.h"

namespace quelso {

std::function<qint64()> DernierGeste::horloge;
std::optional<qint64> DernierGeste::dernier_;

qint64 DernierGeste::maintenant()
{
    if (horloge)
        return horloge();
    return std::chrono::duration_cast<std::chrono::microseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

qint64 DernierGeste::noter()
{
    dernier_ = maintenant();
    return *dernier_;
}

std::optional<std::chrono::microseconds> DernierGeste::depuis()
{
    if (!dernier_)
        return std::nullopt;
    return std::chrono::microseconds(maintenant() - *dernier_);
}

bool DernierGeste::calmeDepuis()
{
    const auto ecoule = depuis();
    return !ecoule || *ecoule >= kCalme;
}

void DernierGeste::oublier() { dernier_.reset(); }

} // namespace quelso
