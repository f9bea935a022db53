/*
 * Computes gradient stops as fractions of the hero's width or height, paired with opacities. One
 * test decides whether the side gradient exists, and the bottom gradient depends on it too:
 * without the side one it gains a stop at 0.64.
 */
#include "widgets/degrades_du_heros.h"

#include <algorithm>
#include <cmath>

namespace quelso {

namespace {

bool avecGauche(const MesuresDesDegrades &m)
{
    // With a margin of 60 and a column of 600 the sum is 858: a width of 1280 gives 0.67 and
    // passes, 800 gives 1.07 and does not.
    const double ratio = (m.marge + 1.33 * m.colonne) / m.largeur;
    return ratio <= 0.8; // false for a ratio that is not a number
}

double borne(double x, double bas, double haut)
{
    // std::clamp would let a NaN through, as 0 / 0 gives for an empty hero.
    if (std::isnan(x))
        return bas;
    return std::clamp(x, bas, haut);
}

} // namespace

Degrade degradeDeGauche(const MesuresDesDegrades &m)
{
    const double ratio = (m.marge + 1.33 * m.colonne) / m.largeur;
    const double a = std::clamp((m.marge + m.colonne) / m.largeur, 0.0, 1.0);
    const double fin = std::isnan(ratio) ? a : std::clamp(ratio, a, 1.0);
    return {false, {0, a, fin}, {0.8, 0.64, 0}};
}

double hautDuTexteDuHeros(const MesuresDesDegrades &m)
{
    return m.ligneDePartage - 95.04 * m.echelle - 29.6 * m.echelle;
}

Degrade degradeDuBas(const MesuresDesDegrades &m)
{
    const double h = m.hauteurDuHeros;
    const double t = hautDuTexteDuHeros(m);
    const double c = borne(t / h, 0, 0.9);
    // c is at most 0.9, so the lower bound stays below 1 and the stops keep rising.
    const double f = borne((m.ligneDePartage + 0.5 * (m.finDuBloc - m.ligneDePartage)) / h, c + 0.01, 1);
    if (avecGauche(m))
        return {true, {0, c, f, 1}, {0, 0, 0.86, 0.86}};
    const double debut = borne((t - 40 * m.echelle) / h, 0, c);
    return {true, {0, debut, c, f, 1}, {0, 0, 0.64, 0.86, 0.86}};
}

QList<Degrade> degradesDuHeros(const MesuresDesDegrades &m)
{
    if (avecGauche(m))
        return {degradeDeGauche(m), degradeDuBas(m)};
    return {degradeDuBas(m)};
}

} // namespace quelso
