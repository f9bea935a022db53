/*
 * Computes the sizes, fonts and colours of the interface from a scale factor `k`. The factor comes
 * from the window size in the `salon` layout and is 1 elsewhere; callers pass it on to the theme
 * builder and to the helpers that scale lengths. The functions keep no state, and only the shorter
 * overload of the scale function reads the process-wide television flag.
 */
#include "app/theme.h"

#include "app/televiseur.h"

#include <algorithm>
#include <cmath>

namespace quelso {

double TorvScale::k(QSizeF taille, bool salon, bool television)
{
    if (!salon)
        return 1.0;
    // The tighter dimension decides: 1920 by 1080 gives 2, while 1280 by 600 gives about 1.11 from
    // its height. Below 960 by 540 a television may shrink under 1, but other devices stop at 1.
    const double k = std::min(taille.width() / 960.0, taille.height() / 540.0);
    return television ? k : std::max(k, 1.0);
}

double TorvScale::k(QSizeF taille, bool salon)
{
    return k(taille, salon, Televiseur::estTelevision());
}

double TorvScale::trait(double k, double largeur, double ratioPixels)
{
    if (k == 1.0)
        return largeur;
    // Snaps the stroke to whole device pixels: width 1 at k 1.5 and ratio 1 rounds to 2. A stroke
    // that would round to 0 keeps its unscaled width, so it does not vanish.
    const double pixels = std::round(k * largeur * ratioPixels); // halves away from zero
    return pixels > 0 ? pixels / ratioPixels : largeur;
}

double TorvSpace::page(double largeurFenetre, double paddingGauche, double paddingDroit)
{
    const double base = largeurFenetre < 560 ? 16 : largeurFenetre < 900 ? 28 : 48;
    // The larger side padding serves for both margins, which keeps the page symmetrical.
    return std::max(paddingGauche, paddingDroit) + base;
}

double TorvChrome::hautDuChrome(double k, double paddingHaut, double overscanHaut)
{
    const double base = std::max(overscanHaut, 26.0);
    return paddingHaut > 0 ? std::max(base, paddingHaut + 18 * k) : base;
}

double topInsetDuShell(double k, bool sousLeRail, double decalageHaut)
{
    return k * (sousLeRail ? 7 : 78) + decalageHaut;
}

QFont StyleTexte::police() const
{
    QFont f(famille);
    // Qt requires a pixel size above zero, hence the floor of 1.
    f.setPixelSize(std::max(1, int(std::lround(taille))));
    f.setWeight(QFont::Weight(poids));
    f.setLetterSpacing(QFont::AbsoluteSpacing, espacement);
    return f;
}

namespace {

StyleTexte style(double taille, int poids, double k, double espacement = 0, double hauteur = 1.3,
                 QRgb couleur = TorvCouleurs::texte)
{
    StyleTexte s;
    s.taille = taille * k;
    s.poids = poids;
    s.espacement = espacement * k;
    s.hauteurLigne = hauteur;
    s.couleur = QColor::fromRgba(couleur);
    return s;
}

} // namespace

TorvTheme buildTorvTheme(bool salon, double k)
{
    TorvTheme t;
    t.salon = salon;
    t.facteur = k;
    ThemeTexte &x = t.texte;
    x.displayLarge = style(48, 600, k, -0.96, 1.05);
    x.displayMedium = style(36, 600, k, -0.72, 1.1);
    x.headlineMedium = style(24, 600, k, -0.24);
    x.titleLarge = style(salon ? 24 : 20, 500, k);
    x.titleMedium = style(15, 500, k);
    x.titleSmall = style(14, 500, k, 0, 1.3, TorvCouleurs::texteSecondaire);
    x.bodyLarge = style(16, 400, k, 0, 1.6, TorvCouleurs::texteDoux);
    x.bodyMedium = style(salon ? 17 : 14, 400, k, 0, 1.3, TorvCouleurs::texteSecondaire);
    x.bodySmall = style(salon ? 15 : 13, 400, k, 0, 1.3, TorvCouleurs::texteTertiaire);
    x.labelLarge = style(salon ? 18 : 15, 600, k);
    return t;
}

StyleTexte TorvType::kicker(double k)
{
    StyleTexte s = style(13, 500, k, 0, 1.3, TorvCouleurs::texteSecondaire);
    s.espacement = 1.82;
    return s;
}

QColor TorvFocusChrome::voile()
{
    return QColor::fromRgbF(1, 1, 1, 0.18f);
}

QColor TorvFocusChrome::calque(QColor c, EtatsInteraction etats)
{
    // Focus outranks pressed, and pressed outranks hovered. With none of them the result is an
    // invalid colour, not a transparent tint of `c`.
    if (etats.focus)
        return voile();
    if (etats.presse) {
        c.setAlphaF(0.10f);
        return c;
    }
    if (etats.survole) {
        c.setAlphaF(0.08f);
        return c;
    }
    return {};
}

std::optional<Cote> TorvFocusChrome::cote(std::optional<Cote> cote, EtatsInteraction etats)
{
    if (etats.focus)
        return Cote{2, QColor::fromRgba(TorvCouleurs::contourFocus), true};
    return cote;
}

namespace {

QColor superposer(QRgb dessus, QColor dessous)
{
    const double a = qAlpha(dessus) / 255.0;
    // Blends one channel by the overlay's alpha: white at 0x0A (10/255) over 100 gives 106. The
    // result keeps the alpha of the colour underneath.
    auto canal = [a](int haut, int bas) { return int(std::lround(a * haut + (1 - a) * bas)); };
    return QColor(canal(qRed(dessus), dessous.red()), canal(qGreen(dessus), dessous.green()),
                  canal(qBlue(dessus), dessous.blue()), dessous.alpha());
}

} // namespace

QList<QColor> TorvVerre::corps(QColor couleur)
{
    return {superposer(0x0AFFFFFF, couleur), couleur, superposer(0x52000000, couleur)};
}

QList<double> TorvVerre::arrets(double hauteur)
{
    // Above 180 the stops shrink so the gradient still ends at 180: a height of 360 gives 0, 0.175
    // and 0.5. Smaller heights, zero included, skip the division.
    const double echelle = hauteur > 180 ? 180 / hauteur : 1.0;
    return {0.0, 0.35 * echelle, 1.0 * echelle};
}

} // namespace quelso
