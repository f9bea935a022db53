/*
 * Turns picture files or encoded bytes into QImages, with a null image as the sign of failure.
 * Calls that start from a path all go through decoderAffiche, which settles the target size before
 * any pixel is decoded. imageDeLAffiche first gets the path from the cache, then decodes inside
 * the same pool job, and turns a null image into an exception so that the future fails.
 */
#include "decodeur_affiches.h"

#include "core/erreur.h"
#include "core/pool_reseau.h"
#include "data/images/cache_affiches.h"

#include <QBuffer>
#include <QImageReader>

#include <cmath>

namespace quelso {

namespace {
constexpr int kLimiteAllocationMio = 64;
}

int largeurEnPixelsPhysiques(double largeurLogique, double ratio)
{
    return int(std::lround(largeurLogique * ratio));
}

QImage decoderAffiche(const QString &chemin, std::optional<int> largeurPx, bool jamaisPlusGrand)
{
    QImageReader lecteur(chemin);
    lecteur.setAllocationLimit(kLimiteAllocationMio);
    lecteur.setAutoTransform(true);
    // The natural size is asked for first because the height below is divided by the natural
    // width; a file whose size cannot be told gives a null image.
    if (largeurPx && *largeurPx > 0) {
        const QSize naturelle = lecteur.size();
        if (!naturelle.isValid() || naturelle.width() <= 0)
            return {};
        // A 342-wide file asked for at 500 drops the request here and is decoded at 342.
        if (jamaisPlusGrand && *largeurPx >= naturelle.width())
            largeurPx.reset();
    }
    if (largeurPx && *largeurPx > 0) {
        const QSize naturelle = lecteur.size();
        // A 1000x1500 picture at 300 wide gets 1500 * 300 / 1000 = 450. The floor of 1 keeps a
        // very flat picture from rounding to a height of zero.
        const int hauteur = std::max(1, int(std::lround(double(naturelle.height()) * *largeurPx / naturelle.width())));
        lecteur.setScaledSize(QSize(*largeurPx, hauteur));
    }
    QImage image;
    if (!lecteur.read(&image))
        return {};
    return image;
}

QImage decoderOctets(const QByteArray &octets)
{
    QBuffer tampon;
    tampon.setData(octets);
    if (!tampon.open(QIODevice::ReadOnly))
        return {};
    QImageReader lecteur(&tampon);
    lecteur.setAllocationLimit(kLimiteAllocationMio);
    lecteur.setAutoTransform(true);
    QImage image;
    if (!lecteur.read(&image))
        return {};
    return image;
}

PixelsRgba pixelsRgbaDeLAffiche(const QString &chemin, int largeurPx)
{
    const QImage image = decoderAffiche(chemin, largeurPx);
    if (image.isNull())
        return {};
    const QImage rgba = image.convertToFormat(QImage::Format_RGBA8888);
    PixelsRgba pixels;
    pixels.taille = rgba.size();
    const qsizetype ligne = qsizetype(rgba.width()) * 4;
    pixels.octets.reserve(ligne * rgba.height());
    // Copying width * 4 bytes per row leaves out any padding QImage keeps at the end of its rows.
    for (int y = 0; y < rgba.height(); ++y)
        pixels.octets.append(reinterpret_cast<const char *>(rgba.constScanLine(y)), ligne);
    return pixels;
}

QFuture<QImage> imageDeLAffiche(CacheAffiches &cache, const QString &adresse, std::optional<int> largeurPx,
                                bool jamaisPlusGrand)
{
    // The cache is captured by reference, so it must outlive the job; the other arguments are
    // copied.
    return surLePoolReseau<QImage>([&cache, adresse, largeurPx, jamaisPlusGrand] {
        const QString chemin = cache.fichier(adresse);
        QImage image = decoderAffiche(chemin, largeurPx, jamaisPlusGrand);
        if (image.isNull())
            throw Erreur(QStringLiteral("affiche illisible"));
        return image;
    });
}

} // namespace quelso
