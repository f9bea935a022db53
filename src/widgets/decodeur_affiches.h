#pragma once
// The program's one picture decoder: files of the picture cache are decoded
// at the width they are shown, in device pixels, never at their natural size,
// and off the interface thread.
#include <QByteArray>
#include <QFuture>
#include <QImage>
#include <QSize>
#include <QString>

#include <optional>

namespace quelso {

class CacheAffiches;

// A logical width times the device pixel ratio, rounded to the nearest whole
// pixel (halves away from zero).
int largeurEnPixelsPhysiques(double largeurLogique, double ratio);

// Decodes the file at `largeurPx` wide (height in proportion), or at its own
// size without a width; with `jamaisPlusGrand`, only when that is narrower than
// the file's picture. A null image when the file is not a picture or would
// take more than 64 MiB to decode.
QImage decoderAffiche(const QString &chemin, std::optional<int> largeurPx = std::nullopt, bool jamaisPlusGrand = false);

// Decodes a picture held in memory (an encoded file's bytes) at its own size,
// with the same bound; a null image when the bytes are not a picture.
QImage decoderOctets(const QByteArray &octets);

// The same as tightly packed RGBA bytes (4 per pixel, rows without padding);
// empty bytes and an empty size on failure.
struct PixelsRgba {
    QByteArray octets;
    QSize taille;
};
PixelsRgba pixelsRgbaDeLAffiche(const QString &chemin, int largeurPx);

// Fetches the picture through the cache and decodes it, on the cache's threads.
// The future fails when the download fails or the file is not a picture.
QFuture<QImage> imageDeLAffiche(CacheAffiches &cache, const QString &adresse, std::optional<int> largeurPx,
                                bool jamaisPlusGrand = false);

} // namespace quelso
