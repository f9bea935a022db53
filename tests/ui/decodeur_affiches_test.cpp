// labels: net
// Pictures decoded at the width they are shown, from files of the picture
// cache fetched over a loopback server.
#include "data/images/cache_affiches.h"
#include "support/dossier_temporaire.h"
#include "support/echec.h"
#include "support/serveur_http.h"
#include "widgets/decodeur_affiches.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QtEndian>

#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>

using namespace quelso;

namespace {

// Follows a picture from its encoded bytes to the size it is shown at, first from local files and
// then through the cache and a loopback server. The helpers build the inputs in memory: a plain
// PNG of a chosen size, and a BMP that is only a header. The local tests expect a null image or
// empty bytes for bad input, whereas the fetching test expects its future to throw. Widths are
// physical pixels, and heights follow from the picture's own proportions.
QByteArray png(int largeur, int hauteur, QColor couleur)
{
    QImage image(largeur, hauteur, QImage::Format_RGB32);
    image.fill(couleur);
    QByteArray octets;
    QBuffer tampon(&octets);
    tampon.open(QIODevice::WriteOnly);
    image.save(&tampon, "PNG");
    return octets;
}

// A BMP header announcing a picture far larger than the decoder may allocate.
QByteArray bmpDemesure()
{
    // 54 bytes are the 14-byte file header and the 40-byte info header, with no pixel after them.
    QByteArray b(54, '\0');
    auto poser32 = [&b](int pos, quint32 v) { qToLittleEndian(v, b.data() + pos); };
    b[0] = 'B';
    b[1] = 'M';
    poser32(2, 54);
    poser32(10, 54);
    poser32(14, 40);
    // Width and height: 30000 x 30000 at 32 bits per pixel would need 3.6 GB.
    poser32(18, 30000);
    poser32(22, 30000);
    qToLittleEndian<quint16>(1, b.data() + 26);
    qToLittleEndian<quint16>(32, b.data() + 28);
    return b;
}

class DecodeurAffichesTest : public test::DossierTemporaire {};

TEST_F(DecodeurAffichesTest, DeviceWidthRoundsHalvesAwayFromZero)
{
    struct Cas {
        double largeur, ratio;
        int attendu;
    };
    // 1 x 2.5 is the telling case: 2.5 must give 3, where rounding to the even neighbour would
    // give 2. A width under half a pixel comes out as 0.
    for (const auto &c : {Cas{200, 1.25, 250}, Cas{150, 1, 150}, Cas{1, 2.5, 3}, Cas{101, 1.5, 152},
                          Cas{48, 2, 96}, Cas{0.2, 1, 0}}) {
        EXPECT_EQ(largeurEnPixelsPhysiques(c.largeur, c.ratio), c.attendu) << c.largeur << " x " << c.ratio;
    }
}

TEST_F(DecodeurAffichesTest, DecodesAtTheWidthAskedAndRefusesWhatIsNotAPicture)
{
    const QString affiche = creerFichier("affiche.png", png(600, 900, QColor(10, 200, 30)));
    struct Cas {
        std::optional<int> largeur;
        QSize attendue;
    };
    for (const auto &c : {Cas{250, {250, 375}}, Cas{std::nullopt, {600, 900}}, Cas{48, {48, 72}}}) {
        const QImage image = decoderAffiche(affiche, c.largeur);
        EXPECT_EQ(image.size(), c.attendue);
    }

    const PixelsRgba pixels = pixelsRgbaDeLAffiche(affiche, 128);
    ASSERT_EQ(pixels.taille, QSize(128, 192));
    // Four bytes per pixel and no padding between rows. The picture is one flat opaque colour, so
    // scaling leaves the first pixel's values exact.
    ASSERT_EQ(pixels.octets.size(), 128 * 192 * 4);
    EXPECT_EQ(quint8(pixels.octets[0]), 10);
    EXPECT_EQ(quint8(pixels.octets[1]), 200);
    EXPECT_EQ(quint8(pixels.octets[2]), 30);
    EXPECT_EQ(quint8(pixels.octets[3]), 255);

    for (const QString &mauvais : {creerFichier("texte.jpg", "pas une image"), creerFichier("demesure.bmp", bmpDemesure()),
                                   chemin("absent.png")}) {
        EXPECT_TRUE(decoderAffiche(mauvais).isNull()) << mauvais.toStdString();
        EXPECT_TRUE(decoderAffiche(mauvais, 100).isNull()) << mauvais.toStdString();
        EXPECT_TRUE(pixelsRgbaDeLAffiche(mauvais, 32).octets.isEmpty());
    }
}

TEST_F(DecodeurAffichesTest, FetchesThroughTheCacheThenDecodes)
{
    test::ServeurHttpLocal serveur;
    // Atomic because the handler counts on a server thread while the test reads on its own.
    std::atomic<int> requetes{0};
    const std::string image = png(400, 500, Qt::red).toStdString();
    // An idle connection is dropped after one second, so stopping the server does not wait long
    // for it.
    serveur.serveur().set_keep_alive_timeout(1);
    serveur.serveur().Get("/poster.jpg", [&](const httplib::Request &, httplib::Response &r) {
        ++requetes;
        r.set_content(image, "image/png");
    });
    serveur.serveur().Get("/texte.jpg", [&](const httplib::Request &, httplib::Response &r) {
        r.set_content("<html>", "text/html");
    });
    serveur.start();
    const QString base = QString::fromStdString(serveur.base());

    OptionsCacheAffiches options;
    options.dossierApplication = chemin();
    options.premierFichier = [] {};
    CacheAffiches cache(options);

    const int largeur = largeurEnPixelsPhysiques(200, 1.25);
    // 400 x 500 brought to 250 wide is 312.5 high, rounded up to 313.
    EXPECT_EQ(imageDeLAffiche(cache, QString(base + "/poster.jpg"), largeur).result().size(), QSize(250, 313));
    EXPECT_EQ(imageDeLAffiche(cache, QString(base + "/poster.jpg"), 32).result().size(), QSize(32, 40));
    // The second width was served from the file already fetched: the cache keeps the picture once,
    // not once per width.
    EXPECT_EQ(requetes.load(), 1);

    // The first address answers with a page that is no picture, the second has no route on the
    // server. Both must surface as an exception when the future is waited for.
    for (const QString &adresse : QStringList{base + "/texte.jpg", base + "/absent.jpg"}) {
        auto futur = imageDeLAffiche(cache, adresse, 100);
        EXPECT_TRUE(test::echecDe<std::exception>([&] { futur.waitForFinished(); })) << adresse.toStdString();
    }
    serveur.stop();
}

} // namespace
