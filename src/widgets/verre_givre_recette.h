#pragma once
// The glass recipe: the same dark glass wherever it is drawn. Pure functions,
// free of state and safe on any thread:
//   - voileDuVerre: the veil colour for a strength;
//   - filtreDuFlou: what live-blur glass does to its backdrop;
//   - fabriquerGivre: frost pixels from the pixels of a small picture;
//   - peindreVerre: the layers of one panel (frost, fallback, veil, reflection,
//     border), which the scene-graph item turns into nodes and rejouerVerre
//     replays on a QPainter.
#include <QColor>
#include <QImage>
#include <QList>
#include <QPainterPath>
#include <QRectF>

#include <array>
#include <cstddef>
#include <optional>
#include <vector>

class QPainter;

namespace quelso {

// The three ways of making glass (QML reads them as MatiereDuVerre.flou…).
enum class MatiereDuVerre {
    flou,  // a live blur of the backdrop under a light veil
    givre, // the published frost under the panel, a light veil; a dark fill where none
    sec,   // a dense veil only
};

// The tint of every glass panel.
inline constexpr QRgb teinteDuVerre = 0xFF14131A;
// Tint alpha of the fallback under the 0.18 veil: together they give exactly the 0.84 veil.
inline constexpr double alphaDuRepli = 0.8048780487804877;

// 12 % white laid over the tint at opacity x, as one colour.
QColor voileDuVerre(double x);

// Live-blur glass: a Gaussian blur with mirrored edges, then a colour matrix
// (rows red, green, blue, alpha; columns red, green, blue, alpha, offset in 0..255).
struct FiltreDuFlou
{
    double sigma = 30;
    bool bordsEnMiroir = true;
    std::array<double, 20> matrice{};
};
FiltreDuFlou filtreDuFlou();

// Frost pixels (RGBA, alpha 255) from the RGBA pixels of a w × h picture; empty
// when the size is not positive or the buffer holds fewer than w × h × 4 bytes.
std::vector<unsigned char> fabriquerGivre(const unsigned char *pixels, std::size_t octets, int largeur,
                                          int hauteur);
// The same for an image (converted to RGBA first); a null image gives a null image.
QImage fabriquerGivre(const QImage &image);

// Corner radii of a panel, clamped to half the shorter side when drawn.
struct RayonsDuVerre
{
    double hautGauche = 0, hautDroit = 0, basDroit = 0, basGauche = 0;
    static RayonsDuVerre tous(double r) { return {r, r, r, r}; }
    static RayonsDuVerre enHaut(double r) { return {r, r, 0, 0}; }
    RayonsDuVerre bornes(QSizeF taille) const;
    bool operator==(const RayonsDuVerre &) const = default;
};

QPainterPath cheminArrondi(const QRectF &rect, const RayonsDuVerre &rayons);

struct ArretDeDegrade
{
    double position = 0;
    QColor couleur;
    bool operator==(const ArretDeDegrade &) const = default;
};

// A vertical linear gradient from y = debut to y = fin, the end colours
// continuing beyond.
struct DegradeVertical
{
    double debut = 0, fin = 0;
    QList<ArretDeDegrade> arrets;
};

// Everything one panel paints, in painting order, with the opacity already applied.
struct CouchesDuVerre
{
    bool vide = true; // opacity 0: nothing at all
    QRectF exterieur;
    RayonsDuVerre rayons;
    // The frost: the part `sourceGivre` of the image (in its pixels) drawn into
    // `cibleGivre`, at `opaciteGivre`; both absent when the frost is not used.
    std::optional<QRectF> sourceGivre;
    std::optional<QRectF> cibleGivre;
    double opaciteGivre = 0;
    // The dark fallback where no frost lies: up to four rectangles around the frost.
    QList<QRectF> replis;
    QColor couleurRepli;
    QColor voile;
    DegradeVertical reflet;
    // The border: the shape shrunk by 0.5, stroked 1 wide.
    DegradeVertical bord;
};

// The layers of a panel of `rect` and `rayons`; `tailleGivre` is the frost
// image's size in pixels when there is one, `zoneGivre` the rectangle over
// which the whole image lies.
CouchesDuVerre peindreVerre(const QRectF &rect, const RayonsDuVerre &rayons, MatiereDuVerre matiere,
                            std::optional<QSize> tailleGivre = std::nullopt,
                            std::optional<QRectF> zoneGivre = std::nullopt, double opacite = 1);

// The layers painted with QPainter: the reference for the scene graph, and the
// painter of off-screen drawings.
void rejouerVerre(QPainter &peintre, const CouchesDuVerre &couches, const QImage &givre = {});

} // namespace quelso
