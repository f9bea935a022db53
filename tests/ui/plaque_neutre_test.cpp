// labels: unit
// The plate shown when no picture comes: its colour, form, initials and sizes.
#include "widgets/common.h"

#include <gtest/gtest.h>

#include <limits>

using namespace quelso;
namespace NC = quelso::NeutralCover;

namespace {

// The sum of the character codes, modulo 6, picks the colour: "AB" gives 65 + 66 = 131, remainder
// 5, the same as "A" alone, while an empty title sums to 0 and shares the colour of "B".
TEST(PlaqueNeutre, ColourComesFromTheSumOfTheTitle)
{
    struct Cas {
        QString titre;
        quint32 couleur;
    };
    // "B" sums to 66 (0), "C" 67 (1), "D" 68 (2), "E" 69 (3), "F" 70 (4), "A" 65 (5).
    for (const auto &c : QList<Cas>{{"", 0xFF221E29}, {"B", 0xFF221E29}, {"C", 0xFF1C2128}, {"D", 0xFF271F24},
                                    {"E", 0xFF1C1A24}, {"F", 0xFF25212C}, {"A", 0xFF1D2420}, {"AB", 0xFF1D2420}}) {
        EXPECT_EQ(NC::couleur(c.titre), c.couleur) << c.titre.toStdString();
    }
}

// The limits 140 and 420 both belong to the title form: 139.9 still shows initials and 420.5 the
// bare colour. An unknown width counts as initials at size 26; the size goes from 12 at width 20
// through 17 at 50 up to 26.
TEST(PlaqueNeutre, FormAndInitialsByWidth)
{
    const double infini = std::numeric_limits<double>::infinity();
    struct Cas {
        std::optional<double> largeur;
        NC::Forme forme;
        double tailleInitiales;
    };
    for (const auto &c : QList<Cas>{{std::nullopt, NC::Forme::initiales, 26},
                                    {20, NC::Forme::initiales, 12},
                                    {50, NC::Forme::initiales, 17},
                                    {139.9, NC::Forme::initiales, 26},
                                    {140, NC::Forme::titre, 26},
                                    {420, NC::Forme::titre, 26},
                                    {420.5, NC::Forme::couleur, 26},
                                    {infini, NC::Forme::couleur, 26}}) {
        EXPECT_EQ(NC::forme(c.largeur), c.forme) << c.largeur.value_or(-1);
        EXPECT_DOUBLE_EQ(NC::tailleDesInitiales(c.largeur), c.tailleInitiales);
    }

    struct Initiales {
        QString titre;
        QString attendu;
    };
    // First letters of the first two words, in capitals with their accents; runs of spaces make no
    // empty word, and a title without a word gives a middle dot.
    for (const auto &c : QList<Initiales>{{"", QString(QChar(0x00B7))},
                                          {"   ", QString(QChar(0x00B7))},
                                          {"le grand bleu profond", "LG"},
                                          {"  dune   deux", "DD"},
                                          {"solo", "S"},
                                          {"\u00E9t\u00E9 indien", "\u00C9I"}}) {
        EXPECT_EQ(NC::texteDesInitiales(c.titre), c.attendu) << c.titre.toStdString();
        EXPECT_EQ(NC::texteDesInitiales(c.titre), c.attendu); // from the memo
    }
    // Beyond 600 remembered titles the memo starts afresh and still answers.
    for (int i = 0; i < 700; ++i)
        EXPECT_EQ(NC::initiales(QStringLiteral("t%1 x").arg(i)), "TX");
}

TEST(PlaqueNeutre, TitleSizeByWidthAndLength)
{
    struct Cas {
        double largeur;
        int longueur;
        double taille;
    };
    // The width sets the base (22 at 179, 27 from 180, 34 at 280), then the length shrinks it: at
    // width 200, 18 letters keep 27, 19 to 34 take 27 × 0.8 = 21.6, and 35 take 27 × 0.62 = 16.74.
    for (const auto &c : QList<Cas>{{200, 16, 27},  {200, 18, 27},  {200, 19, 21.6}, {200, 34, 21.6},
                                    {200, 35, 16.74}, {280, 10, 34}, {179, 10, 22},  {180, 10, 27}}) {
        EXPECT_DOUBLE_EQ(NC::tailleDuTitre(c.largeur, QString(c.longueur, QLatin1Char('a'))), c.taille)
            << c.largeur << " / " << c.longueur;
    }
}

} // namespace
