#pragma once
// The hero banner's picture rules that need no screen: which addresses of a
// backdrop are tried at a pixel width, the full-size address of a TMDB image,
// and the frost and brightness computed off the interface thread from the
// backdrop at 128 pixels wide.
#include <QString>
#include <QStringList>

#include <cstddef>
#include <optional>
#include <vector>

namespace quelso {

// The full-size pictures are tried only above this width in device pixels.
inline constexpr int largeurMaxDuFondSeul = 1280;

// The TMDB image address at size "original" when `adresse` lies on the image
// service `hote` (its host, then "/t/p/", then a size made of "w" and digits);
// any other address unchanged. By default the host the metadata client builds
// its image addresses with.
QString originalTmdb(const QString &adresse, const std::optional<QString> &hote = std::nullopt);

// The addresses of a backdrop at a pixel width, the sharper first: the
// full-size one (`fondNet`, else the original of a TMDB `fond`) above 1280
// pixels when it differs from `fond`, then `fond`.
QStringList adressesDuFond(const std::optional<QString> &fond, const std::optional<QString> &fondNet, int largeurPx);

// The brightness of RGBA pixels: half the mean linear luminance plus half its
// 75th percentile; 0.25 without pixels.
double clarteDe(const unsigned char *pixels, std::size_t octets);

// Melts the bottom 40 % of RGBA frost pixels into the page background, in
// place; pixels of a wrong size are left alone (false).
bool fondreLeBasDuGivre(unsigned char *pixels, std::size_t octets, int largeur, int hauteur);

struct GivreDuHeros
{
    std::optional<double> clarte; // absent when the pixels were unusable
    std::vector<unsigned char> givre; // RGBA, empty when unusable
};

// On a worker: the frost of a `largeur` × `hauteur` RGBA backdrop, its bottom
// melted, and the brightness of the unblurred pixels. Nothing when the size
// is not positive or the buffer holds fewer than width × height × 4 bytes.
GivreDuHeros givreDuHeros(int hauteur, int largeur, const std::vector<unsigned char> &px);

} // namespace quelso
