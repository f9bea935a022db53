#pragma once
// Pictures of one colour, as a server would send them.
#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QImage>

#include <string>

namespace quelso::test {

// The PNG bytes of a `largeur` × `hauteur` picture filled with `couleur`
// (its alpha kept when `format` has one).
inline std::string pngUni(int largeur, int hauteur, QColor couleur, QImage::Format format = QImage::Format_RGB32)
{
    QImage image(largeur, hauteur, format);
    image.fill(couleur);
    QByteArray octets;
    QBuffer tampon(&octets);
    tampon.open(QIODevice::WriteOnly);
    image.save(&tampon, "PNG");
    return octets.toStdString();
}

} // namespace quelso::test
