/*
 * Turns the window's measures into one GeometrieDuHeros value and supplies the placement, veil and
 * shade rules that painting applies to it. de() fills either the wide shape or the card shape, and
 * zoneDeLaCarte, set for the card alone, tells later calls which one they hold. Results depend on
 * the arguments and constants only, with no shared state.
 */
#include "widgets/heros_geometrie.h"

#include <QHashFunctions>

#include <algorithm>
#include <cmath>

namespace quelso {

GeometrieDuHeros GeometrieDuHeros::de(double k, double H, double W, double m, double T)
{
    GeometrieDuHeros g;
    g.largeur = W;
    g.echelle = k;
    g.marge = m;
    g.haut = T;
    const double f = W - 2 * m;
    if (W >= largeurMinDuHerosLarge) {
        const double bas = W >= 900 ? 40 : 28;
        g.basDesTextes = bas * k;
        // The first term is a floor that wins in low windows. With k = 1, T = 56, W = 1280 and H =
        // 800 the floor is 307, the two limits are 624 and 936, and the height is 624.
        g.hauteur = g.basDuVisuel = std::max(211 * k + T + bas * k, std::min(0.78 * H, 9 * W / 16 * 1.3));
        // 592k is kept for the text (560k and a 32k gap) and 40k for the four gaps between five
        // thumbnails. They appear only from 112k each, so from f = 1192k; below that the queue
        // falls back to dots.
        const double t = std::min((f - 592 * k - 40 * k) / 5, 160 * k);
        g.vignettes = t >= 112 * k;
        g.largeurVignette = g.vignettes ? t : 0;
        const double file = g.vignettes ? 5 * t + 40 * k : 140 * k;
        // 200 logical pixels whatever the scale: the column never gets narrower.
        g.largeurDuTexte = std::max(std::min(560 * k, f - file - 32 * k), 200.0);
        const double a = g.hauteur >= 600 ? 110 : 84;
        const double B = g.hauteur - bas * k - 84 * k - T;
        const double C = 87 * k;
        const double D = a * k;
        g.aLaPlaceDuSynopsis = B >= 65.2 * k + C + D;
        // Short of room, the logo shrinks before anything else, down to 40k: at k = 1, B = 150
        // leaves it 63 and B = 100 gives 40.
        g.hauteurDuLogo = (g.aLaPlaceDuSynopsis || B >= C + D) ? D : std::max(40 * k, B - C);
        g.largeurDuLogo = std::min(g.largeurDuTexte, 440 * k);
        g.carte = false;
        return g;
    }
    // Margins wider than the banner would make f negative; the card then has no width but keeps
    // its minimum height.
    const double fc = std::max(f, 0.0);
    // 43 / 35 of the width, never shorter than 316k.
    const double hauteurCarte = std::max(1.2285714285714286 * fc, 316 * k);
    g.zoneDeLaCarte = QRectF(m, T, fc, hauteurCarte);
    g.basDuVisuel = T + hauteurCarte;
    g.hauteur = g.basDuVisuel + 32 * k;
    g.largeurDuTexte = std::max(fc - 24 * k, 0.0);
    g.largeurDuLogo = std::min(g.largeurDuTexte, 280 * k);
    g.hauteurDuLogo = 52 * k;
    g.basDesTextes = 8 * k;
    g.carte = true;
    return g;
}

QRectF GeometrieDuHeros::zoneDuVisuel(const QMarginsF &debord) const
{
    if (zoneDeLaCarte)
        return *zoneDeLaCarte;
    return QRectF(QPointF(-debord.left(), -debord.top()), QPointF(largeur + debord.right(), basDuVisuel));
}

double GeometrieDuHeros::largeurDeLaFile() const
{
    return vignettes ? 5 * largeurVignette + 40 * echelle : 140 * echelle;
}

bool GeometrieDuHeros::operator==(const GeometrieDuHeros &autre) const
{
    // `hauteur` stands for the available height, which is not stored. qHash() must go on combining
    // these same fields, or equal values could hash differently.
    return largeur == autre.largeur && echelle == autre.echelle && marge == autre.marge && haut == autre.haut
        && hauteur == autre.hauteur;
}

std::size_t qHash(const GeometrieDuHeros &g, std::size_t graine) noexcept
{
    return qHashMulti(graine, g.largeur, g.echelle, g.marge, g.haut, g.hauteur);
}

QRectF rectDuVisuel(const QRectF &boite, const QSizeF &taille)
{
    if (taille.isEmpty() || boite.width() <= 0 || boite.height() <= 0)
        return boite;
    // The larger ratio covers the box. A 1280 × 720 picture in a 1600 × 600 box scales by 1.25 to
    // 1600 × 900, and 75 of the 300 surplus pixels go above the top.
    const double s = std::max(boite.width() / taille.width(), boite.height() / taille.height());
    const double l = taille.width() * s;
    const double h = taille.height() * s;
    return QRectF(boite.left() + (boite.width() - l) / 2, boite.top() - (h - boite.height()) * 0.25, l, h);
}

namespace {
QColor fondA(double alpha)
{
    QColor c = QColor::fromRgba(fondDeLaPage);
    c.setAlphaF(float(std::clamp(alpha, 0.0, 1.0)));
    return c;
}
} // namespace

QList<ArretDeDegrade> voileDuHerosLarge(double a, double o)
{
    // `a` must stay below 0.42 to keep the stops in order; peindreLeHeros() caps it at 0.4. Its
    // picture clip ends at 0.94, where this veil turns opaque.
    return {{0, fondA(0.42)},
            {a, fondA(0)},
            {0.42, fondA(0)},
            {0.78, fondA(std::max(0.9 * o, 0.62))},
            {0.94, fondA(1)},
            {1.0, fondA(1)}};
}

QList<ArretDeDegrade> voileDeLaCarte(double a, double o)
{
    // Capping at 0.9 keeps the third stop at 0.1 or lower down. An extent of 0.5 gives stops at 0,
    // 0.27, 0.5 and 1.
    const double c = std::clamp(a, 0.0, 0.9);
    return {{0, fondA(0)},
            {std::clamp(1 - c - 0.23, 0.0, 1.0), fondA(0)},
            {1 - c, fondA(std::max(o, 0.4))},
            {1, fondA(std::max(o, 0.95))}};
}

double ombreDesTextes(std::optional<double> clarte)
{
    const double L = clarte.value_or(0.2);
    if (!(L > 0.045)) // NaN counts as dark
        return 0.62;
    // L = 0.2 gives about 0.49, raised to 0.62, while L = 1 gives about 0.76.
    return std::clamp(1 - std::pow(0.045 / L, 1 / 2.2), 0.62, 0.88);
}

} // namespace quelso
