// labels: ui
// Text widths on one line (whole pixels, scaled by the text-scale factor,
// memoised within bounds) and the rounded icon glyphs drawn by their names.
#include "design/polices.h"
#include "platform/mesure_texte_gui.h"
#include "support/capture_gui.h"
#include "support/fenetre_qml_gui.h"

#include <QFontDatabase>
#include <gtest/gtest.h>

using namespace quelso;
using namespace quelso::test;

namespace {

// Fonts are registered once for the whole suite. The text-scale factor is static, so it goes back
// to 1 after each test; otherwise the factor of 2 set in one test would double the widths measured
// in the next.
class Mesure : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { enregistrerPolices(); }
    void TearDown() override { MesureTexte::definirFacteurDeTexte(1); }
};

} // namespace

TEST_F(Mesure, LargeursEnPixelsEntiers)
{
    // If the family were missing, Qt would substitute another font and the widths below would
    // describe that one.
    ASSERT_TRUE(QFontDatabase::families().contains(QStringLiteral("Outfit")));
    const double regarder = MesureTexte::largeur(QStringLiteral("Regarder"), QStringLiteral("Outfit"), 15, 500);
    EXPECT_GT(regarder, 40);
    EXPECT_LT(regarder, 90);
    // Equal to its own ceiling means the width is already a whole number of pixels.
    EXPECT_EQ(regarder, std::ceil(regarder));
    EXPECT_EQ(MesureTexte::largeur(QString(), QStringLiteral("Outfit"), 15, 500), 0);

    struct Cas
    {
        QString texte;
        double taille;
        int poids;
        double espacement;
    };
    // Longer, larger, bolder or spaced wider: never narrower.
    const Cas base{QStringLiteral("Bande annonce"), 15, 400, 0};
    // Each case changes a single field of base, so a failure points at one property. The
    // comparison is strict: with whole-pixel widths, the change must gain at least one pixel.
    for (const Cas &c : {Cas{QStringLiteral("Bande annonce VF"), 15, 400, 0}, Cas{base.texte, 18, 400, 0},
                         Cas{base.texte, 15, 700, 0}, Cas{base.texte, 15, 400, 1}})
        EXPECT_GT(MesureTexte::largeur(c.texte, QStringLiteral("Outfit"), c.taille, c.poids, c.espacement),
                  MesureTexte::largeur(base.texte, QStringLiteral("Outfit"), base.taille, base.poids, base.espacement))
            << c.texte.toStdString() << " " << c.taille << " " << c.poids << " " << c.espacement;

    // Fractional sizes keep their fraction.
    EXPECT_LT(MesureTexte::largeur(QStringLiteral("Reprendre la lecture"), QStringLiteral("Outfit"), 13.2, 500),
              MesureTexte::largeur(QStringLiteral("Reprendre la lecture"), QStringLiteral("Outfit"), 13.8, 500));

    // The text-scale factor scales the width.
    MesureTexte::definirFacteurDeTexte(2);
    const double double_ = MesureTexte::largeur(QStringLiteral("Regarder"), QStringLiteral("Outfit"), 15, 500);
    // Rounding alone can separate the two values: 60.3 rounds up to 61, doubled to 122, while
    // 120.6 rounds up to 121.
    EXPECT_NEAR(double_, 2 * regarder, 3);
}

TEST_F(Mesure, MemoBorne)
{
    // Passing through 1.5 guarantees a real change whatever the factor was, so entries left by
    // earlier tests are gone before counting starts.
    MesureTexte::definirFacteurDeTexte(1.5);
    MesureTexte::definirFacteurDeTexte(1); // a change of factor empties the memo
    EXPECT_EQ(MesureTexte::tailleDuMemo(), 0);
    for (int i = 0; i < MesureTexte::memoMax; ++i)
        MesureTexte::largeur(QString::number(i), QStringLiteral("Outfit"), 15, 500);
    // Each number is a different text and takes its own entry, which fills the memo exactly to its
    // limit.
    EXPECT_EQ(MesureTexte::tailleDuMemo(), MesureTexte::memoMax);
    MesureTexte::largeur(QStringLiteral("0"), QStringLiteral("Outfit"), 15, 500); // a hit adds nothing
    EXPECT_EQ(MesureTexte::tailleDuMemo(), MesureTexte::memoMax);
    // A new text arriving at the limit clears the whole memo instead of evicting one entry, so
    // only this text remains.
    MesureTexte::largeur(QStringLiteral("encore un"), QStringLiteral("Outfit"), 15, 500);
    EXPECT_EQ(MesureTexte::tailleDuMemo(), 1);
}

TEST_F(Mesure, GlyphesRondsParLeurNom)
{
    // The names become icons through this font's ligatures; in a substitute font they would be
    // measured as ordinary words.
    ASSERT_TRUE(QFontDatabase::families().contains(QStringLiteral("Material Icons Round")));
    // A name is one glyph as wide as the size, not a word.
    for (const char *nom : {"check", "info", "star", "play_arrow"})
        EXPECT_NEAR(MesureTexte::largeur(QString::fromLatin1(nom), QStringLiteral("Material Icons Round"), 24, 400), 24, 1)
            << nom;

    FenetreQml f(R"(
import QtQuick
import Quelso
Window {
    width: 120; height: 60; color: "#0B0A0F"
    Row {
        x: 10; y: 10; spacing: 20
        IconeRonde { nom: "check"; taille: 40; couleur: "#FFFFFF" }
        IconeRonde { nom: "star"; taille: 40; couleur: "#9B7BFF" }
    }
})");
    ASSERT_TRUE(f.ok()) << f.erreurs().toStdString();
    const QImage image = capturerFenetre(f.fenetre());
    // Saved before the counts are checked, so the picture is there to look at when one of them
    // fails.
    enregistrerCapture(image, QStringLiteral("glyphes_ronds"));
    int blancs = 0, violets = 0;
    // The row starts at (10, 10) with 40-pixel icons and a gap of 20, so the first covers x 10 to
    // 49 and the second 70 to 109. Moving the row means changing these bounds.
    for (int y = 10; y < 50; ++y) {
        for (int x = 10; x < 50; ++x)
            blancs += pixelProche(image, x, y, Qt::white, 10);
        for (int x = 70; x < 110; ++x)
            violets += pixelProche(image, x, y, QColor(0x9B, 0x7B, 0xFF), 10);
    }
    // Each square holds 1600 pixels. The check is a thin stroke and the star a filled shape, hence
    // the much lower threshold for white.
    EXPECT_GT(blancs, 40);
    EXPECT_GT(violets, 300);
}
