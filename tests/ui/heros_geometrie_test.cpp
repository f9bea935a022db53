// labels: unit
// The hero banner's measures, picture placement, veils and text shade, and
// the picture rules that need no screen: addresses, frost and brightness.
#include "widgets/heros_geometrie.h"
#include "widgets/heros_givre.h"

#include <QThread>
#include <gtest/gtest.h>

#include <vector>

using namespace quelso;

namespace {

// Builds a w × h buffer of four bytes per pixel, with v in the three colour bytes and 255 in the
// fourth. The brightness and frost tests start from it because a flat picture has a known answer:
// blurring it changes nothing, and its mean equals its value.
std::vector<unsigned char> uniforme(int w, int h, unsigned char v)
{
    std::vector<unsigned char> px(std::size_t(w) * std::size_t(h) * 4, v);
    // Starts at byte 3 and steps by 4, so just the alpha bytes are overwritten: an 8 × 8 picture
    // is 256 bytes, 64 of them alpha.
    for (std::size_t i = 3; i < px.size(); i += 4)
        px[i] = 255;
    return px;
}

} // namespace

TEST(GeometrieDuHeros, LargeEtCarte)
{
    // The window is 800 high and 1280 wide. The height comes out as 0.78 × 800 = 624, with the top
    // inset of 78 inside that height rather than added to it.
    const auto large = GeometrieDuHeros::de(1, 800, 1280, 48, 78);
    EXPECT_FALSE(large.carte);
    EXPECT_FALSE(large.zoneDeLaCarte);
    EXPECT_DOUBLE_EQ(large.hauteur, 624);
    EXPECT_DOUBLE_EQ(large.basDuVisuel, 624);
    EXPECT_FALSE(large.vignettes) << "t = 110.4 < 112: dots";
    EXPECT_DOUBLE_EQ(large.largeurVignette, 0);
    EXPECT_DOUBLE_EQ(large.largeurDeLaFile(), 140);
    EXPECT_DOUBLE_EQ(large.largeurDuTexte, 560);
    EXPECT_DOUBLE_EQ(large.largeurDuLogo, 440);
    EXPECT_DOUBLE_EQ(large.basDesTextes, 40);
    // B = 624 - 40 - 84 - 78 = 422 ≥ 65.2 + 87 + 110.
    EXPECT_TRUE(large.aLaPlaceDuSynopsis);
    EXPECT_DOUBLE_EQ(large.hauteurDuLogo, 110);
    // The margins push the picture beyond the banner on the left, top and right: x runs from -30
    // to 1280 + 40 = 1320 and y starts at -20. The bottom stays at 624 because its margin is 0.
    EXPECT_EQ(large.zoneDuVisuel(QMarginsF(30, 20, 40, 0)), QRectF(QPointF(-30, -20), QPointF(1320, 624)));

    const auto carte = GeometrieDuHeros::de(1, 800, 400, 16, 78);
    ASSERT_TRUE(carte.carte);
    // The card's zone is an optional, so it is asserted before the dereferences below.
    ASSERT_TRUE(carte.zoneDeLaCarte);
    EXPECT_DOUBLE_EQ(carte.zoneDeLaCarte->left(), 16);
    EXPECT_DOUBLE_EQ(carte.zoneDeLaCarte->top(), 78);
    // 400 - 2 × 16 = 368. The text column is then 24 narrower, at 344, and the banner ends 32
    // below the card: 78 + 452.1 + 32 = 562.1.
    EXPECT_DOUBLE_EQ(carte.zoneDeLaCarte->width(), 368);
    EXPECT_NEAR(carte.zoneDeLaCarte->height(), 452.1, 0.05);
    EXPECT_NEAR(carte.hauteur, 562.1, 0.05);
    EXPECT_DOUBLE_EQ(carte.largeurDuTexte, 344);
    EXPECT_DOUBLE_EQ(carte.largeurDuLogo, 280);
    EXPECT_DOUBLE_EQ(carte.hauteurDuLogo, 52);
    EXPECT_DOUBLE_EQ(carte.basDesTextes, 8);
    EXPECT_EQ(carte.zoneDuVisuel(QMarginsF(30, 20, 40, 0)), *carte.zoneDeLaCarte) << "a card never bleeds";
}

TEST(GeometrieDuHeros, SeuilsDeForme)
{
    struct Cas
    {
        double W;
        bool carte;
        double basDesTextes;
    };
    // The pairs sit on both sides of each limit. 560 and 900 belong to the wider form, so both
    // comparisons include the limit itself.
    for (const Cas &c : {Cas{559.9, true, 8}, Cas{560, false, 28}, Cas{899.9, false, 28}, Cas{900, false, 40},
                         Cas{1600, false, 40}}) {
        const auto g = GeometrieDuHeros::de(1, 800, c.W, 24, 78);
        EXPECT_EQ(g.carte, c.carte) << c.W;
        EXPECT_DOUBLE_EQ(g.basDesTextes, c.basDesTextes) << c.W;
    }
    // Salon scale: the bottom gap scales, the text column never under 200.
    const auto salon = GeometrieDuHeros::de(1.5, 800, 900, 24, 78);
    // 40 × 1.5 = 60. The width of 900 still counts as the widest form at this scale; with limits
    // scaled too it would fall in the middle one and give 28 × 1.5 = 42.
    EXPECT_DOUBLE_EQ(salon.basDesTextes, 60);
    EXPECT_GE(salon.largeurDuTexte, 200);
    // Wide enough for thumbnails: t capped at 160.
    const auto vaste = GeometrieDuHeros::de(1, 1200, 2560, 48, 78);
    EXPECT_TRUE(vaste.vignettes);
    EXPECT_DOUBLE_EQ(vaste.largeurVignette, 160);
    EXPECT_DOUBLE_EQ(vaste.largeurDeLaFile(), 840);
    // A short window: the logo shrinks to what is left (never under 40).
    const auto court = GeometrieDuHeros::de(1, 300, 800, 24, 78);
    // 0.78 × 300 = 234 is below this floor of 317, so the floor wins. It leaves 317 - 28 - 84 - 78
    // = 127 above the text, and 127 - 87 is exactly the logo's minimum of 40.
    EXPECT_DOUBLE_EQ(court.hauteur, 211 + 78 + 28);
    EXPECT_FALSE(court.aLaPlaceDuSynopsis);
    EXPECT_DOUBLE_EQ(court.hauteurDuLogo, 40) << "B = 127 < 87 + 84, so max(40, B - 87)";
}

TEST(GeometrieDuHeros, EgaliteSurLesEntrees)
{
    const auto a = GeometrieDuHeros::de(1, 800, 1280, 48, 78);
    const auto b = GeometrieDuHeros::de(1, 801, 1280, 48, 78); // hauteur 624.78
    const auto c = GeometrieDuHeros::de(1, 800, 1280, 48, 78);
    EXPECT_EQ(a, c);
    // Equal geometries must hash alike for use as keys in a Qt hash. Nothing is asked of the
    // hashes of a and b, which may collide.
    EXPECT_EQ(qHash(a), qHash(c));
    EXPECT_NE(a, b);
}

TEST(GeometrieDuHeros, RectDuVisuel)
{
    // 16:9 in a 2.4:1 box: full width, a quarter of the overflow cut at the top.
    const QRectF large(0, 0, 1200, 500);
    // The scale is the larger of the two ratios, so the box is covered: 1200 / 1920 = 0.625 gives
    // 675 high, 175 more than the box. A quarter of that, 43.75, goes above the top edge and the
    // rest below.
    const QRectF r = rectDuVisuel(large, QSizeF(1920, 1080));
    EXPECT_DOUBLE_EQ(r.width(), 1200);
    EXPECT_DOUBLE_EQ(r.height(), 675);
    EXPECT_DOUBLE_EQ(r.left(), 0);
    EXPECT_DOUBLE_EQ(r.top(), -(675 - 500) * 0.25);
    // 16:9 in a 4:3 box: full height, centred across.
    const QRectF carre(10, 20, 400, 300);
    // Here height decides: 300 / 900 gives a width of 533.3, so about 66.7 is cut on either side.
    // The box starts at (10, 20), which shows that its origin is carried into the result.
    const QRectF q = rectDuVisuel(carre, QSizeF(1600, 900));
    EXPECT_DOUBLE_EQ(q.height(), 300);
    EXPECT_DOUBLE_EQ(q.top(), 20);
    EXPECT_NEAR(q.center().x(), carre.center().x(), 1e-9);
    // Nothing to fit: the box itself.
    EXPECT_EQ(rectDuVisuel(carre, QSizeF()), carre);
    // A box without width has no usable ratio either, and comes back unchanged like the case of
    // the invalid picture size.
    EXPECT_EQ(rectDuVisuel(QRectF(0, 0, 0, 10), QSizeF(10, 10)), QRectF(0, 0, 0, 10));
}

TEST(GeometrieDuHeros, Voiles)
{
    const auto large = voileDuHerosLarge(0.2, 0.5);
    // The size is asserted, not merely expected, because the loop indexes six stops.
    ASSERT_EQ(large.size(), 6);
    const double positions[] = {0, 0.2, 0.42, 0.78, 0.94, 1.0};
    const double alphas[] = {0.42, 0, 0, 0.62, 1, 1}; // 0.9 × 0.5 = 0.45 < 0.62
    for (int i = 0; i < 6; ++i) {
        EXPECT_DOUBLE_EQ(large[i].position, positions[i]);
        // The tolerance is a little wider than one step of an 8-bit alpha, 1 / 255 ≈ 0.0039.
        EXPECT_NEAR(large[i].couleur.alphaF(), alphas[i], 0.005);
        // rgb() reports an opaque colour whatever the alpha, so this compares the tint alone, even
        // at the stops that are fully transparent.
        EXPECT_EQ(large[i].couleur.rgb(), QColor::fromRgba(fondDeLaPage).rgb());
    }
    // With a stronger shade the product takes over from the floor: 0.9 × 0.8 = 0.72, above 0.62.
    EXPECT_NEAR(voileDuHerosLarge(0.2, 0.8)[3].couleur.alphaF(), 0.72, 0.005);

    const auto carte = voileDeLaCarte(0.4, 0.7);
    ASSERT_EQ(carte.size(), 4);
    EXPECT_NEAR(carte[1].position, 0.37, 1e-9);
    // An extent of 0.4 measured from the bottom puts this stop at 1 - 0.4 = 0.6. The stop before
    // it lies 0.23 higher; in the extreme case below, the same gap from 0.1 would pass the top,
    // and 0 is expected.
    EXPECT_NEAR(carte[2].position, 0.6, 1e-9);
    EXPECT_NEAR(carte[2].couleur.alphaF(), 0.7, 0.005);
    EXPECT_NEAR(carte[3].couleur.alphaF(), 0.95, 0.005);
    // Extent clamped to 0.9; a light shade still gives 0.4.
    const auto extreme = voileDeLaCarte(2, 0.1);
    EXPECT_NEAR(extreme[1].position, 0, 1e-9);
    EXPECT_NEAR(extreme[2].position, 0.1, 1e-9);
    EXPECT_NEAR(extreme[2].couleur.alphaF(), 0.4, 0.005);
}

TEST(GeometrieDuHeros, OmbreDesTextes)
{
    struct Cas
    {
        std::optional<double> clarte;
        double ombre;
    };
    // An unknown brightness gets the same shade as a dark picture. The shade stays at 0.62 up to
    // 0.2 at least, then rises with brightness.
    for (const Cas &c : {Cas{std::nullopt, 0.62}, Cas{0.0, 0.62}, Cas{0.045, 0.62}, Cas{0.2, 0.62},
                         Cas{0.5, 0.665}, Cas{1.0, 0.756}})
        EXPECT_NEAR(ombreDesTextes(c.clarte), c.ombre, 0.001) << c.clarte.value_or(-1);
    // An absurd brightness, far outside 0 to 1, checks the upper bound on the shade.
    EXPECT_LE(ombreDesTextes(1e9), 0.88);
}

TEST(VisuelsDuHeros, AdressesEtOriginal)
{
    const QString w1280 = QStringLiteral("https://image.tmdb.org/t/p/w1280/x.jpg");
    const QString original = QStringLiteral("https://image.tmdb.org/t/p/original/x.jpg");
    struct Cas
    {
        QString entree, sortie;
    };
    // A size segment is "w" followed by digits, with a file path after it: "wide" is kept, and so
    // is an address that stops at "w1280". Deeper paths such as a/b.jpg survive whole, and an
    // address on another host is left alone.
    for (const Cas &c : {Cas{w1280, original}, Cas{"https://image.tmdb.org/t/p/w500/a/b.jpg", "https://image.tmdb.org/t/p/original/a/b.jpg"},
                         Cas{original, original}, Cas{"https://image.tmdb.org/t/p/wide/x.jpg", "https://image.tmdb.org/t/p/wide/x.jpg"},
                         Cas{"https://image.tmdb.org/t/p/w1280", "https://image.tmdb.org/t/p/w1280"},
                         Cas{"http://panel.example/t/p/w1280/x.jpg", "http://panel.example/t/p/w1280/x.jpg"},
                         Cas{"", ""}})
        EXPECT_EQ(originalTmdb(c.entree), c.sortie) << c.entree.toStdString();
    // The host is the metadata client's, not a constant of the rule.
    EXPECT_EQ(originalTmdb("http://127.0.0.1:9/t/p/w780/y.png", QStringLiteral("http://127.0.0.1:9")),
              "http://127.0.0.1:9/t/p/original/y.png");

    // 1000 × 400 at ratio 1.5 asks round(max(1000, 711.1) × 1.5) = 1500 px: sharp first.
    EXPECT_EQ(adressesDuFond(w1280, std::nullopt, 1500), QStringList({original, w1280}));
    // A second address takes the place of the derived original as the sharp choice, and the w1280
    // picture stays behind it as the fallback.
    EXPECT_EQ(adressesDuFond(w1280, QStringLiteral("http://net/x.jpg"), 1500), QStringList({"http://net/x.jpg", w1280}));
    // At exactly 1280 px the w1280 picture is wide enough, so no sharper address is asked for.
    EXPECT_EQ(adressesDuFond(w1280, QStringLiteral("http://net/x.jpg"), 1280), QStringList({w1280}));
    // This address has no larger form to derive, so a demand for 3000 px still yields one entry.
    EXPECT_EQ(adressesDuFond(QStringLiteral("http://panel/f.jpg"), std::nullopt, 3000), QStringList({"http://panel/f.jpg"}));
    EXPECT_EQ(adressesDuFond(std::nullopt, QStringLiteral("http://net/x.jpg"), 3000), QStringList({"http://net/x.jpg"}));
    EXPECT_EQ(adressesDuFond(std::nullopt, std::nullopt, 3000), QStringList());
    EXPECT_EQ(adressesDuFond(w1280, w1280, 3000), QStringList({w1280})) << "the same address once";
}

TEST(VisuelsDuHeros, ClarteEtFonte)
{
    // With no pixels there is nothing to measure, and a fixed 0.25 is returned.
    EXPECT_DOUBLE_EQ(clarteDe(nullptr, 0), 0.25);
    const auto gris = uniforme(8, 8, 128);
    // Values are made linear before averaging: 128 / 255 ≈ 0.502 in sRGB is about 0.216 in linear
    // light.
    EXPECT_NEAR(clarteDe(gris.data(), gris.size()), 0.216, 0.001);
    // Half black, half white: mean 0.5, 75th percentile 1.
    std::vector<unsigned char> moitie = uniforme(4, 1, 0);
    // Fills three bytes per pixel and leaves alpha at 255. The result checked below, 0.75, is the
    // average of the mean and the percentile.
    for (int i = 2; i < 4; ++i)
        std::fill_n(moitie.begin() + i * 4, 3, 255);
    EXPECT_NEAR(clarteDe(moitie.data(), moitie.size()), 0.75, 1e-9);

    // Two rows: row 0 untouched, row 1 exactly the page background.
    auto px = uniforme(3, 2, 200);
    ASSERT_TRUE(fondreLeBasDuGivre(px.data(), px.size(), 3, 2));
    for (int x = 0; x < 3; ++x) {
        EXPECT_EQ(px[std::size_t(x) * 4], 200);
        // A row is 3 × 4 = 12 bytes, so this points into row 1. The bytes 11, 10, 15 are 0x0B,
        // 0x0A, 0x0F in red, green, blue order.
        const unsigned char *b = px.data() + 12 + x * 4;
        EXPECT_EQ(b[0], 11);
        EXPECT_EQ(b[1], 10);
        EXPECT_EQ(b[2], 15);
        EXPECT_EQ(b[3], 255) << "alpha untouched";
    }
    // Ten rows: the top 60 % stays, then a smooth descent.
    auto dix = uniforme(1, 10, 200);
    fondreLeBasDuGivre(dix.data(), dix.size(), 1, 10);
    // Measured from first row to last, row 5 lies at 5 / 9 ≈ 0.56 and row 6 at 6 / 9 ≈ 0.67, on
    // either side of the 60 % limit.
    for (int i = 0; i <= 5; ++i)
        EXPECT_EQ(dix[std::size_t(i) * 4], 200) << i;
    for (int i = 6; i < 10; ++i)
        EXPECT_LT(dix[std::size_t(i) * 4], dix[std::size_t(i - 1) * 4]) << i;
}

TEST(VisuelsDuHeros, EntreesInvalides)
{
    const auto px = uniforme(4, 4, 128);
    struct Cas
    {
        int h, l;
        std::size_t octets;
    };
    // Height zero, negative width, a buffer one byte short, and a 5 × 4 picture needing 80 bytes
    // where 64 are given.
    for (const Cas &c : {Cas{0, 4, px.size()}, Cas{4, -1, px.size()}, Cas{4, 4, px.size() - 1}, Cas{5, 4, px.size()}}) {
        const std::vector<unsigned char> coupe(px.begin(), px.begin() + std::ptrdiff_t(c.octets));
        // The two functions take their sizes in opposite orders: height then width here, width
        // then height in fondreLeBasDuGivre.
        const GivreDuHeros r = givreDuHeros(c.h, c.l, coupe);
        EXPECT_TRUE(r.givre.empty()) << c.h << "x" << c.l;
        EXPECT_FALSE(r.clarte) << "brightness left unset";
        auto copie = coupe;
        EXPECT_FALSE(fondreLeBasDuGivre(copie.data(), copie.size(), c.l, c.h));
        // A refusal must come before the first write, so the buffer is compared whole.
        EXPECT_EQ(copie, coupe);
    }
    const GivreDuHeros bon = givreDuHeros(4, 4, px);
    ASSERT_EQ(bon.givre.size(), px.size());
    ASSERT_TRUE(bon.clarte);
    // Measured after the melt, the value would be lower, because the bottom rows are drawn towards
    // the dark background.
    EXPECT_NEAR(*bon.clarte, 0.216, 0.001) << "measured on the unblurred pixels";
    // Bottom row melted into the page background.
    EXPECT_EQ(bon.givre[std::size_t(3 * 4 * 4)], 11);
}
