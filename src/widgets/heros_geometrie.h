#pragma once
// Every measure of the hero banner, in its two shapes: a wide banner whose
// picture runs under the shell's top bar and fades into the page, and below
// 560 logical pixels a rounded card. Also where a picture lies in its zone,
// the banner's veils and the strength of the shade behind its texts. Pure
// values and functions, shared with the painter and the warm-up.
#include "widgets/verre_givre_recette.h"

#include <QList>
#include <QMarginsF>
#include <QRectF>
#include <QSizeF>

#include <cstddef>
#include <optional>

namespace quelso {

// The page background under the banner.
inline constexpr QRgb fondDeLaPage = 0xFF0B0A0F;
// The fill of the card shape.
inline constexpr QRgb fondDeLaCarte = 0xFF14131A;
// The banner is a card below this width.
inline constexpr double largeurMinDuHerosLarge = 560;

struct GeometrieDuHeros
{
    bool aLaPlaceDuSynopsis = false; // room for two lines of synopsis (wide only)
    double largeur = 0;
    double echelle = 1;
    double marge = 0;
    double haut = 0; // the shell's top bar over the banner
    bool carte = false;
    double hauteur = 0;
    double basDuVisuel = 0;
    std::optional<QRectF> zoneDeLaCarte;
    bool vignettes = false;
    double largeurVignette = 0;
    double largeurDuTexte = 0;
    double largeurDuLogo = 0;
    double hauteurDuLogo = 0;
    double basDesTextes = 0; // gap between the banner's bottom and the action row

    // k the scale, H the available height, W the width, m the page margin,
    // T the top bar's height.
    static GeometrieDuHeros de(double k, double H, double W, double m, double T);

    // The picture zone: the card, or the full width down to `basDuVisuel`
    // grown by the bleed (top, left, right).
    QRectF zoneDuVisuel(const QMarginsF &debord = {}) const;
    // The width the queue takes: five thumbnails and their gaps, or the dots.
    double largeurDeLaFile() const;

    // Equal on the five inputs that decide everything else.
    bool operator==(const GeometrieDuHeros &autre) const;
};

std::size_t qHash(const GeometrieDuHeros &g, std::size_t graine = 0) noexcept;

// Where a picture of `taille` lies in `boite`: it covers the box, centred
// across, with a quarter of the vertical overflow cut at the top.
QRectF rectDuVisuel(const QRectF &boite, const QSizeF &taille);

// Vertical veils of the page background, stops from top (0) to bottom (1).
// Wide banner: the top `etendueHaute` darkened under the bar, the bottom
// melting into the page with the shade `ombre`.
QList<ArretDeDegrade> voileDuHerosLarge(double etendueHaute, double ombre);
// Card: the bottom `etendue` darkened under the texts.
QList<ArretDeDegrade> voileDeLaCarte(double etendue, double ombre);

// Opacity of the shade behind the texts for the picture's brightness (0.2
// when unknown): 0.62 for dark pictures, deepening up to 0.88.
double ombreDesTextes(std::optional<double> clarte);

} // namespace quelso
