// labels: unit
// The glass recipe: veil colours, the blur's colour matrix, frost pixels and
// the layers of a panel, replayed on a QPainter and read back pixel by pixel.
#include "widgets/verre_givre_recette.h"

#include <QPainter>
#include <gtest/gtest.h>

#include <thread>

using namespace quelso;

namespace {

// A picture of vertical stripes, 8 wide, in two colours.
QImage rayures(QSize taille, QColor a = QColor(230, 200, 40), QColor b = QColor(20, 60, 200))
{
    QImage image(taille, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < taille.height(); ++y)
        for (int x = 0; x < taille.width(); ++x)
            image.setPixelColor(x, y, (x / 8) % 2 ? a : b);
    return image;
}

QImage peindre(const QImage &fond, const CouchesDuVerre &couches, const QImage &givre = {})
{
    QImage image = fond.copy();
    QPainter p(&image);
    rejouerVerre(p, couches, givre);
    return image;
}

int ecartMax(const QImage &a, const QImage &b, QRect zone)
{
    int maxi = 0;
    for (int y = zone.top(); y <= zone.bottom(); ++y)
        for (int x = zone.left(); x <= zone.right(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            maxi = std::max({maxi, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                             std::abs(qBlue(p) - qBlue(q))});
        }
    return maxi;
}

std::vector<unsigned char> uniforme(int w, int h, unsigned char v)
{
    std::vector<unsigned char> px(std::size_t(w * h * 4), v);
    for (std::size_t i = 3; i < px.size(); i += 4)
        px[i] = 255;
    return px;
}

} // namespace

TEST(RecetteDuVerre, VoilesDeReference)
{
    struct Cas
    {
        double force, alpha;
    };
    for (const Cas &c : {Cas{0.18, 0.2784}, Cas{0.84, 0.8592}, Cas{1, 1}})
        EXPECT_NEAR(voileDuVerre(c.force).alphaF(), c.alpha, 2e-5) << c.force;
    // At full strength: the tint lightened by 12 % white.
    const QColor plein = voileDuVerre(1);
    const QColor teinte = QColor::fromRgba(teinteDuVerre);
    EXPECT_NEAR(plein.redF(), teinte.redF() * 0.88 + 0.12, 2e-5);
    EXPECT_NEAR(plein.greenF(), teinte.greenF() * 0.88 + 0.12, 2e-5);
    EXPECT_NEAR(plein.blueF(), teinte.blueF() * 0.88 + 0.12, 2e-5);
}

TEST(RecetteDuVerre, MatriceDuFlou)
{
    const double table[20] = {0.394724,  -0.185952, -0.018772, 0, 17, //
                              -0.055276, 0.264048,  -0.018772, 0, 17, //
                              -0.055276, -0.185952, 0.431228,  0, 17, //
                              0,         0,         0,         1, 0};
    const FiltreDuFlou filtre = filtreDuFlou();
    EXPECT_EQ(filtre.sigma, 30);
    EXPECT_TRUE(filtre.bordsEnMiroir);
    for (int i = 0; i < 20; ++i)
        EXPECT_NEAR(filtre.matrice[std::size_t(i)], table[i], 1e-6) << "case " << i;
}

TEST(RecetteDuVerre, GivreDesImagesUniformes)
{
    struct Cas
    {
        unsigned char entree, sortie;
    };
    for (const Cas &c : {Cas{255, 67}, Cas{0, 0}}) {
        const auto givre = fabriquerGivre(uniforme(40, 30, c.entree).data(), 40 * 30 * 4, 40, 30);
        ASSERT_EQ(givre.size(), std::size_t(40 * 30 * 4));
        // Every pixel the same, the edges included: edges repeat their pixels, never black.
        for (std::size_t i = 0; i < givre.size(); i += 4) {
            ASSERT_EQ(givre[i], c.sortie) << "pixel " << i / 4;
            ASSERT_EQ(givre[i + 1], c.sortie);
            ASSERT_EQ(givre[i + 2], c.sortie);
            ASSERT_EQ(givre[i + 3], 255);
        }
    }
}

TEST(RecetteDuVerre, GivreFloueEtPlafonne)
{
    // Left half black, right half white: a soft ramp between, capped at 67,
    // whose ends keep the edge pixels' values.
    const int w = 64, h = 8;
    QImage image(w, h, QImage::Format_RGB888); // padded rows: the QImage form packs them
    image.fill(Qt::black);
    for (int y = 0; y < h; ++y)
        for (int x = w / 2; x < w; ++x)
            image.setPixelColor(x, y, Qt::white);
    const QImage givre = fabriquerGivre(image);
    ASSERT_EQ(givre.size(), image.size());
    EXPECT_EQ(qRed(givre.pixel(0, 0)), 0);
    EXPECT_EQ(qRed(givre.pixel(w - 1, h - 1)), 67);
    int precedent = -1;
    for (int x = 0; x < w; ++x) {
        const int v = qRed(givre.pixel(x, h / 2));
        EXPECT_GE(v, precedent) << "the ramp never goes down";
        EXPECT_LE(v, 67);
        EXPECT_EQ(qAlpha(givre.pixel(x, h / 2)), 255);
        precedent = v;
    }
    EXPECT_GT(qRed(givre.pixel(w / 2 - 6, 0)), 0);
    EXPECT_LT(qRed(givre.pixel(w / 2 - 6, 0)), 67);
}

TEST(RecetteDuVerre, GivreRefuseLesEntreesInvalides)
{
    const auto px = uniforme(4, 4, 128);
    struct Cas
    {
        const unsigned char *pixels;
        std::size_t octets;
        int w, h;
    };
    for (const Cas &c : {Cas{px.data(), px.size(), 0, 4}, Cas{px.data(), px.size(), 4, -1},
                         Cas{px.data(), px.size() - 1, 4, 4}, Cas{nullptr, 64, 4, 4},
                         Cas{px.data(), px.size(), 1 << 30, 1 << 30}})
        EXPECT_TRUE(fabriquerGivre(c.pixels, c.octets, c.w, c.h).empty()) << c.w << "x" << c.h << " " << c.octets;
    EXPECT_TRUE(fabriquerGivre(QImage()).isNull());
}

TEST(RecetteDuVerre, GivreSurPlusieursFils)
{
    // Pure: the same answer from concurrent workers.
    const QImage source = rayures(QSize(128, 72));
    const QImage attendu = fabriquerGivre(source);
    std::vector<QImage> resultats(4);
    std::vector<std::thread> fils;
    for (std::size_t i = 0; i < resultats.size(); ++i)
        fils.emplace_back([&, i] { resultats[i] = fabriquerGivre(source); });
    for (auto &f : fils)
        f.join();
    for (const QImage &r : resultats)
        EXPECT_EQ(r, attendu);
}

TEST(RecetteDuVerre, CouchesSelonLaMatiereEtLOpacite)
{
    const QRectF rect(10, 10, 200, 100);
    const auto rayons = RayonsDuVerre::tous(20);
    EXPECT_TRUE(peindreVerre(rect, rayons, MatiereDuVerre::sec, {}, {}, 0).vide);
    EXPECT_TRUE(peindreVerre(rect, rayons, MatiereDuVerre::givre, {}, {}, -1).vide);

    // Frost published nowhere: one fallback over the whole panel, then the light veil.
    const CouchesDuVerre sans = peindreVerre(rect, rayons, MatiereDuVerre::givre);
    EXPECT_FALSE(sans.cibleGivre);
    EXPECT_EQ(sans.replis, QList<QRectF>{rect});
    EXPECT_NEAR(sans.couleurRepli.alphaF(), alphaDuRepli, 1e-3);
    EXPECT_NEAR(sans.voile.alphaF(), 0.2784, 1e-3);
    // Fallback then light veil add up to the dense veil.
    EXPECT_NEAR(1 - (1 - sans.couleurRepli.alphaF()) * (1 - sans.voile.alphaF()), 0.8592, 2e-3);

    // A frost zone covering the panel: no fallback at all, the whole image mapped.
    const CouchesDuVerre couvert =
        peindreVerre(rect, rayons, MatiereDuVerre::givre, QSize(128, 72), QRectF(10, 10, 200, 100));
    EXPECT_TRUE(couvert.replis.isEmpty());
    EXPECT_EQ(*couvert.sourceGivre, QRectF(0, 0, 128, 72));

    // Half over the frost: the source is the matching part of the image, the rest falls back.
    const CouchesDuVerre moitie =
        peindreVerre(rect, rayons, MatiereDuVerre::givre, QSize(100, 50), QRectF(110, 0, 200, 100), 0.5);
    EXPECT_EQ(*moitie.cibleGivre, QRectF(110, 10, 100, 90));
    EXPECT_EQ(*moitie.sourceGivre, QRectF(0, 5, 50, 45));
    EXPECT_EQ(moitie.opaciteGivre, 0.5);
    // Below the frost and left of it.
    EXPECT_EQ(moitie.replis, (QList<QRectF>{QRectF(10, 100, 200, 10), QRectF(10, 10, 100, 90)}));
    // At half opacity every layer is at half its alpha.
    EXPECT_NEAR(moitie.voile.alphaF(), 0.2784 / 2, 2e-3);
    EXPECT_NEAR(moitie.couleurRepli.alphaF(), alphaDuRepli / 2, 2e-3);
    EXPECT_NEAR(moitie.reflet.arrets.first().couleur.alphaF(), 0x0D / 255.0 / 2, 2e-3);
    EXPECT_NEAR(moitie.bord.arrets.first().couleur.alphaF(), 0x38 / 255.0 / 2, 2e-3);

    // Live blur and dry glass: no frost layers.
    for (auto m : {MatiereDuVerre::flou, MatiereDuVerre::sec}) {
        const CouchesDuVerre c = peindreVerre(rect, rayons, m, QSize(10, 10), rect);
        EXPECT_FALSE(c.cibleGivre);
        EXPECT_TRUE(c.replis.isEmpty());
    }
}

TEST(RecetteDuVerre, RepriseAuPeintre)
{
    const QImage fond = rayures(QSize(240, 140));
    const QRectF rect(20, 20, 200, 100);
    const auto rayons = RayonsDuVerre::tous(20);

    // Without frost, frost glass looks like dry glass (within 1 per channel).
    const QImage givre = peindre(fond, peindreVerre(rect, rayons, MatiereDuVerre::givre));
    const QImage sec = peindre(fond, peindreVerre(rect, rayons, MatiereDuVerre::sec));
    // (Only the anti-aliased rim, blended once against twice, may differ more.)
    EXPECT_LE(ecartMax(givre, sec, QRect(40, 22, 160, 96)), 1);
    EXPECT_LE(ecartMax(givre, sec, QRect(22, 40, 196, 60)), 1);

    // Opacity 0 leaves the backdrop untouched.
    EXPECT_EQ(peindre(fond, peindreVerre(rect, rayons, MatiereDuVerre::sec, {}, {}, 0)), fond);

    // Half over a bright frost: frost on that half, the dark fallback on the other.
    QImage lumiere(64, 64, QImage::Format_RGBA8888);
    lumiere.fill(QColor(0, 200, 0));
    const QImage moitie = peindre(fond, peindreVerre(rect, rayons, MatiereDuVerre::givre, lumiere.size(),
                                                     QRectF(120, 0, 200, 200)),
                                  lumiere);
    const QColor surGivre = moitie.pixelColor(170, 70);
    EXPECT_GT(surGivre.green(), surGivre.red() + 80) << "the frost shows through the light veil";
    EXPECT_LE(ecartMax(moitie, sec, QRect(30, 40, 80, 60)), 1) << "the other half is the fallback";

    // Outside the rounded shape nothing changes.
    EXPECT_EQ(givre.pixel(21, 21), fond.pixel(21, 21));
    EXPECT_EQ(givre.pixel(5, 5), fond.pixel(5, 5));
}
