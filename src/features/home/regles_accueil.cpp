#include "features/home/regles_accueil.h"

#include <QVariantList>

#include <algorithm>

namespace quelso {

namespace ReglesAccueil {

double hauteurEnTeteTelevision(double hauteurEcran) { return std::clamp(hauteurEcran * 0.46, 340.0, 520.0); }

double hauteurRailAffiches(double k) { return 150 * 1.5 * k + 44 * k + 24; }

FondDeBanniere fondDeBanniere(double largeur, double ratio, const QString &petite, const QString &grande)
{
    if (largeur * ratio > 1280 && !grande.isEmpty())
        return {grande, petite.isEmpty() ? std::nullopt : std::optional(petite)};
    return {petite, std::nullopt};
}

} // namespace ReglesAccueil

QVariantMap ReglesDeLAccueil::fondDeBanniere(double largeur, double ratio, const QString &petite,
                                             const QString &grande) const
{
    const ReglesAccueil::FondDeBanniere fond = ReglesAccueil::fondDeBanniere(largeur, ratio, petite, grande);
    QVariantList secours;
    if (fond.secours)
        secours << *fond.secours;
    return {{QStringLiteral("adresse"), fond.adresse}, {QStringLiteral("secours"), secours}};
}

} // namespace quelso
