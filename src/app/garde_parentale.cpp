#include "app/garde_parentale.h"

namespace quelso {

namespace {

PreuveParentale::Preuve &preuveInstallee()
{
    static PreuveParentale::Preuve preuve;
    return preuve;
}

} // namespace

std::optional<GesteProtege> gesteDeLEmplacement(const Emplacement &emplacement, const FaitsDeRedirection &faits)
{
    if (!faits.profilEnfant || emplacement.chemin != QLatin1String("/onboarding"))
        return std::nullopt;
    if (!emplacement.valeur(QStringLiteral("edit")))
        return std::nullopt;
    return GesteProtege::quitterEnfant;
}

void PreuveParentale::installer(Preuve preuve)
{
    preuveInstallee() = std::move(preuve);
}

QCoro::Task<bool> PreuveParentale::prouver(GesteProtege geste)
{
    const Preuve preuve = preuveInstallee();
    if (!preuve)
        co_return true;
    auto reponse = preuve(geste);
    co_return co_await reponse;
}

} // namespace quelso
