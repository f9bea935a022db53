#include "core/ouvreur_secrets.h"

#include "core/erreur.h"
#include "core/scellement.h"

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

QString OuvreurDeSecrets::sceller(const QString &) const
{
    throw ErreurEtat(QStringLiteral("secrets: le scellement n est pas installe, valeur non ecrite"));
}

std::optional<QString> scellerSecret(const std::optional<QString> &clair)
{
    if (!clair)
        return std::nullopt;
    // Read while its key could not open it (not there yet, keyring locked):
    // kept as it is rather than sealed a second time, which would lose it.
    if (Scelleur::estScelle(*clair))
        return *clair;
    return ouvreurDeSecrets()->sceller(*clair);
}

namespace {

thread_local int t_sansAttente = 0;

} // namespace

SansAttenteDeLaCle::SansAttenteDeLaCle() { ++t_sansAttente; }
SansAttenteDeLaCle::~SansAttenteDeLaCle() { --t_sansAttente; }
bool attenteDeLaClePermise() { return t_sansAttente == 0; }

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
