#include "core/ouvreur_secrets.h"

#include <mutex>

namespace quelso {

namespace {

class OuvreurIdentite final : public OuvreurDeSecrets {
public:
    QString ouvrir(const QString &stocke) const override { return stocke; }
};

// Shared by every thread: the one piece of state here that is per process.
std::mutex verrou;
std::shared_ptr<const OuvreurDeSecrets> &installe()
{
    static std::shared_ptr<const OuvreurDeSecrets> o = std::make_shared<OuvreurIdentite>();
    return o;
}

} // namespace

std::shared_ptr<const OuvreurDeSecrets> ouvreurDeSecrets()
{
    std::lock_guard garde(verrou);
    return installe();
}

void installerOuvreurDeSecrets(std::shared_ptr<const OuvreurDeSecrets> ouvreur)
{
    std::lock_guard garde(verrou);
    installe() = ouvreur ? std::move(ouvreur) : std::make_shared<OuvreurIdentite>();
}

} // namespace quelso
