/*
 * Works out sizes and image choices for the home screens and hands them to QML. The free functions
 * hold the arithmetic, and the class methods repack the results into maps whose string keys are
 * what QML reads, so renaming a key here breaks its readers without a compile error.
 */
#include "features/home/regles_accueil.h"

#include "features/home/cartes_accueil.h"

#include <QVariantList>

#include <algorithm>

namespace quelso {

namespace ReglesAccueil {

// A 1080 px screen gives 496.8; 720 px gives 331.2, raised to 340; 1440 px gives 662.4, cut to
// 520.
double hauteurEnTeteTelevision(double hauteurEcran) { return std::clamp(hauteurEcran * 0.46, 340.0, 520.0); }

double hauteurRailAffiches(double k) { return CartesAccueil::posterRailHeight({.echelle = k}); }

FondDeBanniere fondDeBanniere(double largeur, double ratio, const QString &petite, const QString &grande)
{
    // Strictly wider: 640 at ratio 2 is exactly 1280 and keeps the small image, 641 takes the
    // large one.
    if (largeur * ratio > 1280 && !grande.isEmpty())
        return {grande, petite.isEmpty() ? std::nullopt : std::optional(petite)};
    return {petite, std::nullopt};
}

} // namespace ReglesAccueil

QVariantMap ReglesDeLAccueil::fondDeBanniere(double largeur, double ratio, const QString &petite,
                                             const QString &grande) const
{
    const ReglesAccueil::FondDeBanniere fond = ReglesAccueil::fondDeBanniere(largeur, ratio, petite, grande);
    // No fallback becomes an empty list rather than a null entry.
    QVariantList secours;
    if (fond.secours)
        secours << *fond.secours;
    return {{QStringLiteral("adresse"), fond.adresse}, {QStringLiteral("secours"), secours}};
}

QVariantMap ReglesDeLAccueil::geometrie(double largeur, double marge, double echelle, bool salon) const
{
    using namespace CartesAccueil;
    // Filled by position, and the first three are all doubles: swapping two of them would still
    // compile and give wrong measures.
    const Mesures m{largeur, marge, echelle, salon};
    return {{QStringLiteral("telephone"), carteDuTelephone(m)},
            {QStringLiteral("largeurReprise"), resumeCardWidth(m)},
            {QStringLiteral("hauteurImageReprise"), resumeImageHeight(m)},
            {QStringLiteral("hauteurRailReprise"), resumeRailHeight(m)},
            {QStringLiteral("largeurVedette"), spotlightCardWidth(m)},
            {QStringLiteral("hauteurImageVedette"), spotlightImageHeight(m)},
            {QStringLiteral("hauteurRailVedette"), spotlightRailHeight(m)},
            {QStringLiteral("hauteurRailAffiches"), posterRailHeight(m)},
            {QStringLiteral("largeurChaine"), channelCardWidth(m)},
            {QStringLiteral("hauteurBlocTitre"), titleBlockHeight(m)}};
}

} // namespace quelso
