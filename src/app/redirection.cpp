#include "app/redirection.h"

namespace quelso {
namespace {

class FaitsEnMemoire final : public SourceDeRedirection
{
public:
    explicit FaitsEnMemoire(FaitsDeRedirection faits)
        : m_faits(faits)
    {
    }
    FaitsDeRedirection lire() const override { return m_faits; }

private:
    FaitsDeRedirection m_faits;
};

std::shared_ptr<SourceDeRedirection> &sourceInstallee()
{
    static std::shared_ptr<SourceDeRedirection> source = std::make_shared<FaitsEnMemoire>(FaitsDeRedirection{});
    return source;
}

} // namespace

void ConditionsDeRedirection::installer(std::shared_ptr<SourceDeRedirection> source)
{
    sourceInstallee() = source ? std::move(source) : std::make_shared<FaitsEnMemoire>(FaitsDeRedirection{});
}

FaitsDeRedirection ConditionsDeRedirection::lire()
{
    return sourceInstallee()->lire();
}

void ConditionsDeRedirection::definirEnMemoire(FaitsDeRedirection faits)
{
    sourceInstallee() = std::make_shared<FaitsEnMemoire>(faits);
}

std::optional<QString> redirectionGlobale(const QString &chemin, const FaitsDeRedirection &faits)
{
    static const QString onboarding = QStringLiteral("/onboarding");
    static const QString chargement = QStringLiteral("/chargement");
    static const QString profils = QStringLiteral("/profiles");
    // The wizard stays reachable from the launch screen and the profile gate.
    if (chemin == onboarding)
        return std::nullopt;
    if (!faits.sourcesPresentes) {
        // Nothing to browse; but what a user who deleted their last source
        // keeps is still theirs: the settings (a source to add again, the
        // kept downloads) and the player, which plays a kept download.
        const bool garde = chemin == QLatin1String("/settings") || chemin.startsWith(QLatin1String("/settings/"))
                           || chemin == QLatin1String("/player");
        return faits.derniereSourceSupprimee && garde ? std::nullopt : std::optional<QString>(onboarding);
    }
    if (!faits.chargementTermine)
        return chemin == chargement ? std::nullopt : std::optional<QString>(chargement);
    if (!faits.profilEntre)
        return chemin == profils ? std::nullopt : std::optional<QString>(profils);
    return std::nullopt;
}

} // namespace quelso
