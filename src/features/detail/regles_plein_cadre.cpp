/*
 * Works out sizes, positions and opacities for the hero from a plan and a set of metrics, keeping
 * no state between calls. The metadata line is measured by one function and cut by another, which
 * measures again after a removal. The gradient methods pack plan and metrics into one structure
 * for the shared gradient functions. Scroll offsets become a backdrop shift, a veil strength and a
 * reflection shift, and the band builder merges pixel rows of nearly equal opacity.
 */
#include "features/detail/regles_plein_cadre.h"

#include <algorithm>
#include <cmath>

namespace quelso {

// The order is also a ranking: rognerLigneMeta drops badges from the end, so the marks go first
// and "4K" last.
QStringList badgesDeLOeuvre(const std::optional<QString> &age, bool hdr, const QStringList &marques, bool quatreK)
{
    QStringList b;
    if (quatreK)
        b << u"4K"_qs;
    if (hdr)
        b << u"HDR"_qs;
    if (age)
        b << *age;
    if (!marques.isEmpty())
        b << marques.join(u" · "_qs);
    return b;
}

namespace {

double largeurDuTexteMeta(const MesureDeLibelle &mesure, const CotesFiche &cotes, const QString &texte)
{
    return texte.isEmpty() ? 0 : std::ceil(mesure(texte, 12 * cotes.echelle, 400, 0));
}

double largeurDuBadge(const MesureDeLibelle &mesure, const CotesFiche &cotes, const QString &texte)
{
    const double s = cotes.echelle;
    return std::ceil(mesure(texte, 8.8 * s, 600, 0.06 * 8.8 * s)) + 2 * 6.4 * s + 2;
}

} // namespace

double largeurDeLigneMeta(const MesureDeLibelle &mesure, const CotesFiche &cotes, const std::optional<QString> &note,
                          const QStringList &items, const QStringList &badges)
{
    const double s = cotes.echelle;
    double l = largeurDuTexteMeta(mesure, cotes, items.join(kSeparateurMeta));
    // The rating costs 22.4 times the scale plus its text; each badge brings its own leading gap
    // of 6.4 times the scale.
    if (note)
        l += 6.4 * s + 11.2 * s + 4.8 * s + largeurDuTexteMeta(mesure, cotes, *note);
    for (const QString &b : badges)
        l += 6.4 * s + largeurDuBadge(mesure, cotes, b);
    return l;
}

LigneMeta rognerLigneMeta(const MesureDeLibelle &mesure, const CotesFiche &cotes, const std::optional<QString> &note,
                          QStringList items, QStringList badges, double largeurOfferte)
{
    const double budget = std::isfinite(largeurOfferte) ? largeurOfferte - 2 : largeurOfferte;
    const auto largeur = [&] { return largeurDeLigneMeta(mesure, cotes, note, items, badges); };
    // The cuts go in four stages: one badge, items down to two, the remaining badges, then items
    // down to one. The first item and the rating are never cut, so the returned width can still
    // exceed the budget.
    if (!badges.isEmpty() && largeur() > budget)
        badges.removeLast();
    while (items.size() >= 3 && largeur() > budget)
        items.removeLast();
    while (!badges.isEmpty() && largeur() > budget)
        badges.removeLast();
    while (items.size() >= 2 && largeur() > budget)
        items.removeLast();
    return {items, badges, largeur()};
}

double hauteurDeBadge(const CotesFiche &cotes)
{
    const double s = cotes.echelle;
    return 8.8 * s * cotes.echelleTexte * 1.2 + 2 * 2.4 * s + 2;
}

// With both scales at 1 the badge wins, 17.36 against 16.6; with a text scale of 2 the text wins,
// 32.2 against 27.92.
double hauteurDeLigneMeta(const CotesFiche &cotes)
{
    return std::max(12 * cotes.echelle * cotes.echelleTexte * 1.3 + 1, hauteurDeBadge(cotes));
}

MesuresDesDegrades DegradesDuHeros::mesures(const PlanPleinCadre &plan, const CotesFiche &cotes)
{
    return {cotes.echelle, cotes.largeur, cotes.marge, cotes.colonne, plan.hauteurDuHeros, plan.ligneDePartage,
            plan.finDuBloc};
}

Degrade DegradesDuHeros::gauche(const CotesFiche &cotes) { return degradeDeGauche(mesures({}, cotes)); }

double DegradesDuHeros::hautDuTexte(const PlanPleinCadre &plan, const CotesFiche &cotes)
{
    return hautDuTexteDuHeros(mesures(plan, cotes));
}

Degrade DegradesDuHeros::bas(const PlanPleinCadre &plan, const CotesFiche &cotes)
{
    return degradeDuBas(mesures(plan, cotes));
}

QList<Degrade> DegradesDuHeros::degrades(const PlanPleinCadre &plan, const CotesFiche &cotes)
{
    return degradesDuHeros(mesures(plan, cotes));
}

std::optional<QRectF> placeDeLAffiche(const PlanPleinCadre &plan, const CotesFiche &cotes)
{
    const double s = cotes.echelle;
    const double haut = plan.retraitHaut;
    const double x0 = cotes.colonne + cotes.marge + 24 * s;
    const double a = cotes.largeur - x0 - cotes.marge;
    const double f = plan.hauteurDuHeros - haut - 24 * s;
    // The poster goes beside the text column when the free width is at least 0.3 of the free
    // height, otherwise above the dividing line. With a = 300 and f = 500, h is min(390, 450) =
    // 390 and w is 260; the 1.5 * a limit keeps w within a.
    const bool aCote = a >= 0.45 * f * 2 / 3;
    const double h = aCote ? std::min(0.78 * f, 1.5 * a) : std::max(0.0, plan.ligneDePartage - haut - 120 * s);
    if (!(h >= 80))
        return std::nullopt;
    const double w = h * 2 / 3;
    if (aCote)
        return QRectF(x0 + (a - w) / 2, haut + (f - h) / 2, w, h);
    return QRectF((cotes.largeur - w) / 2, haut + 12 * s, w, h);
}

// Rounds down to a whole device pixel: 0.5 of 101 at a ratio of 1.5 is 75.75 pixels, cut to 75,
// which gives 50.
double coupeDeLaDissolution(double fraction, double hauteur, double dpr)
{
    if (!(dpr > 0))
        dpr = 1;
    return std::floor(fraction * hauteur * dpr) / dpr;
}

Parallaxe parallaxeDuHeros(double offset, double hauteurDuHeros)
{
    const double o = offset > 0 ? offset : 0;
    return {0.55 * o, !(o > hauteurDuHeros)};
}

double decalageDuReflet(std::optional<double> offset, double hauteurPage, double dpr)
{
    if (!offset || std::isnan(*offset))
        return 0;
    // The inner max keeps the upper bound from falling below 0, which std::clamp requires.
    double d = std::clamp(*offset, 0.0, std::max(0.0, hauteurPage));
    if (dpr > 0)
        d = std::round(d * dpr) / dpr;
    return d;
}

// The floor of 60 keeps forceDuVoileHaut from dividing by zero when the hero has no height.
double distanceDuVoileHaut(double hauteurDuHeros) { return std::max(60.0, hauteurDuHeros / 2); }

double forceDuVoileHaut(double offset, double hauteurDuHeros)
{
    const double o = offset > 0 ? offset : 0;
    return std::clamp(o / distanceDuVoileHaut(hauteurDuHeros), 0.0, 1.0);
}

double poidsDesCouleurs(double p, double force, double debutDuFondu)
{
    const double w = p <= debutDuFondu ? 0 : std::clamp((p - debutDuFondu) / (1 - debutDuFondu), 0.0, 1.0);
    return (1 - force) * (1 - w);
}

std::vector<BandeDuVoile> bandesDuVoile(const EntreesDuVoile &e)
{
    std::vector<BandeDuVoile> bandes;
    if (!(e.hauteur > 0) || !(e.hauteurPage > 0))
        return bandes;
    const double dpr = e.dpr > 0 ? e.dpr : 1;
    const int rangees = int(std::ceil(e.hauteur * dpr));
    constexpr double tolerance = 1.0 / 2048;
    for (int i = 0; i < rangees; ++i) {
        const double y0 = i / dpr;
        const double y1 = std::min(e.hauteur, (i + 1) / dpr);
        const double y = (y0 + y1) / 2;
        const double u = e.bas ? e.hauteur - y : y;
        const double v = u <= e.bande ? e.intensite
                                      : e.intensite * std::clamp(1 - (u - e.bande) / e.plume, 0.0, 1.0);
        const double p = (y + e.decalage) / e.hauteurPage;
        const double a = e.couleursConnues ? poidsDesCouleurs(p, e.force, e.debutDuFondu) : 0;
        const double b = (1 - a) * v;
        // Dividing by 1 - b makes up for the page colour laid over the colours, so their final
        // share is v * a. With v = 0.5 and a = 0.08, b is 0.46 and c about 0.074.
        const double c = b >= 1 ? 0 : v * a / (1 - b);
        // The comparison is with the band's first row, not the previous row, so a slow drift still
        // opens a new band once it passes the tolerance.
        if (!bandes.empty() && std::abs(bandes.back().b - b) <= tolerance && std::abs(bandes.back().c - c) <= tolerance)
            continue;
        if (!bandes.empty())
            bandes.back().bas = y0;
        // The new band provisionally runs to the bottom; the next band shortens it, and the last
        // one keeps that end.
        bandes.push_back({y0, e.hauteur, b, c});
    }
    return bandes;
}

} // namespace quelso
