/*
 * Lets QML use the line's rules and computes the marker bands of the timeline. The methods of
 * ReglesDeLaLigne hold no state: they unpack QML values, guard against missing ones and pass on to
 * the free functions that the planner also uses, so a view draws by the rules the plan was
 * measured with.
 */
#include "features/player/ligne_qml.h"

#include <QVariantList>
#include <QVariantMap>

#include <algorithm>
#include <cmath>

namespace quelso {

namespace {

// The word a QML value holds; an empty word for anything else.
PastillePupitre motDeLaValeur(const QVariant &valeur)
{
    // QVariant::value returns a default-constructed MotDuPupitre when the value cannot be
    // converted, so callers need no check of their own.
    return valeur.value<MotDuPupitre>().pastille;
}

} // namespace

std::vector<std::pair<double, double>> bandesDesReperes(const ReperesBarre &reperes, double largeur)
{
    std::vector<std::pair<double, double>> bandes;
    // Written as a negation so that a NaN duration leaves here too, as a zero or negative one
    // does, before it is used as a divisor.
    if (!(reperes.duree > 0))
        return bandes;
    const auto x = [&](double t) { return std::clamp(t / reperes.duree, 0.0, 1.0) * largeur; };
    // Times are clamped to the bar first. With a duration of 1000 and a width of 500, an intro
    // from 20 to 80 gives the band 10 to 40. A band under 1 wide, or one whose end precedes its
    // start, is dropped.
    const auto ajouter = [&](double debut, double fin) {
        const double x0 = x(debut), x1 = x(fin);
        if (x1 - x0 >= 1)
            bandes.emplace_back(x0, x1);
    };
    if (reperes.intro)
        ajouter(reperes.intro->first, reperes.intro->second);
    // The credits have only a start; their band runs to the end of the bar.
    if (reperes.generique)
        ajouter(*reperes.generique, reperes.duree);
    return bandes;
}

ReglesDeLaLigne::ReglesDeLaLigne(QObject *parent)
    : QObject(parent)
{
}

double ReglesDeLaLigne::valeurDuCurseur(double niveau, bool muet) const
{
    VolumeLigne v;
    v.niveau = niveau;
    v.muet = muet;
    return quelso::valeurDuCurseur(v);
}

double ReglesDeLaLigne::niveauAuPointeur(double x, double largeur) const
{
    // A NaN width would get through the std::max of the free function, so any non-finite width is
    // replaced by 1 first.
    return quelso::niveauAuPointeur(x, std::isfinite(largeur) ? largeur : 1.0);
}

QString ReglesDeLaLigne::infobulleDuPleinEcran(bool pleinEcran, bool francais) const
{
    return quelso::infobulleDuPleinEcran(pleinEcran, francais);
}

bool ReglesDeLaLigne::iconeMontree(const QVariant &mot, int densite) const
{
    return quelso::iconeMontree(motDeLaValeur(mot), densite);
}

bool ReglesDeLaLigne::libelleMontre(const QVariant &mot, int densite) const
{
    return quelso::libelleMontre(motDeLaValeur(mot), densite);
}

QString ReglesDeLaLigne::texteDuVoisin(const QVariant &mot, int densite) const
{
    return quelso::texteDuVoisin(motDeLaValeur(mot), densite);
}

int ReglesDeLaLigne::coupe(int rangs, const QVariant &coupe, int nombreDeMots) const
{
    if (rangs != 3)
        return 0;
    bool ok = false;
    const int c = coupe.toInt(&ok);
    // A missing or null cut means all the words. Null is tested apart from `ok`, so that it cannot
    // pass for a cut of 0.
    const int n = ok && coupe.isValid() && !coupe.isNull() ? c : nombreDeMots;
    // The inner max keeps the upper bound from falling below 0, which std::clamp requires. A cut
    // of 5 with 3 words drawn gives 3.
    return std::clamp(n, 0, std::max(nombreDeMots, 0));
}

double ReglesDeLaLigne::ecartEntre(const QVariant &a, const QVariant &b, double ecartMots) const
{
    return ecartEntreMots(motDeLaValeur(a), motDeLaValeur(b), ecartMots);
}

} // namespace quelso
