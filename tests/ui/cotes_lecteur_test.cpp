// labels: unit
// The player overlay's metric sets: the profile chosen from the view, the
// derived lengths, and the chrome and command-line sets per profile.
#include "app/theme.h"
#include "features/player/cotes_lecteur.h"

#include <gtest/gtest.h>

using namespace quelso;

namespace {

// Checks the player overlay's lengths against worked figures, without opening a window.
// CotesLecteur::pour chooses a profile and its lengths from the view, the flags, a factor and an
// inset; CotesHabillage::de and CotesLigne::de derive their sets from that result, so a wrong
// profile shows up in all three. The vue helper serves the tests outside the salon: it takes the
// large-screen flag from grandEcranPour and fixes the factor at 1.
CotesLecteur vue(double w, double h, double inset = 0)
{
    return CotesLecteur::pour({w, h}, false, grandEcranPour({w, h}, false), 1, inset);
}

TEST(CotesLecteur, LeProfilSuitLePlusPetitCoteDeLaVue)
{
    struct Cas
    {
        double w, h, inset;
        const char *profil;
        bool grand;
        double bas;
    };
    // The rows sit on both sides of the limits: a shortest side of 620 gives bureau and 619 gives
    // pli, 360 gives pli and 359.5 gives plie. On the small profiles the bottom is the larger of
    // 24 and the inset, so 10 gives 24 and 40 gives 40.
    const Cas cas[] = {
        {1280, 720, 0, "bureau", true, 0},
        {1000, 619, 10, "pli", false, 24},
        {1000, 619, 40, "pli", false, 40},
        {620, 900, 0, "bureau", true, 0},
        {800, 360, 0, "pli", false, 24},
        {359.5, 800, 0, "plie", false, 24},
    };
    for (const Cas &c : cas) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h);
        const CotesLecteur m = vue(c.w, c.h, c.inset);
        EXPECT_EQ(m.profil.toStdString(), c.profil);
        EXPECT_EQ(m.grandEcran, c.grand);
        EXPECT_FALSE(m.salon);
        EXPECT_EQ(m.surbalayageX, 0);
        EXPECT_EQ(m.basDesInstruments(), c.bas);
        EXPECT_EQ(m.l(), c.w);
        EXPECT_EQ(m.h(), c.h);
    }
}

TEST(CotesLecteur, LeSalonMultiplieParKSaufLesMargesDeSurbalayage)
{
    const CotesLecteur m = CotesLecteur::pour({1920, 1080}, true, true, 2, 0);
    EXPECT_EQ(m.profil, u"salon");
    EXPECT_TRUE(m.salon);
    EXPECT_TRUE(m.grandEcran);
    // The margins are 5 % of each side, 1920 × 0.05 = 96 and 1080 × 0.05 = 54, and the factor 2
    // leaves them alone.
    EXPECT_DOUBLE_EQ(m.surbalayageX, 96);
    EXPECT_DOUBLE_EQ(m.surbalayageY, 54);
    EXPECT_DOUBLE_EQ(m.tailleTitreBande, 60);
    EXPECT_DOUBLE_EQ(m.margeBande, 32);
    EXPECT_DOUBLE_EQ(m.basDesInstruments(), 54);
    EXPECT_DOUBLE_EQ(m.peigne(), 20);
    // Twice the 48 that the same set gives below at factor 1.
    EXPECT_DOUBLE_EQ(hauteurDOffre(m), 96);
    const CotesHabillage hab = CotesHabillage::de(m);
    EXPECT_DOUBLE_EQ(hab.largeurLogo, 560);
    EXPECT_DOUBLE_EQ(hab.tailleSurtitre, 29);
    const CotesLigne ligne = CotesLigne::de(m);
    EXPECT_DOUBLE_EQ(ligne.hauteur, 80);
    // Stays 5 at factor 2 as at factor 1: this length is not multiplied.
    EXPECT_DOUBLE_EQ(ligne.retraitPrise, 5);
    EXPECT_DOUBLE_EQ(ligne.largeurVolume, 192);

    // k = 1 hands back the base salon sets unchanged.
    const CotesLecteur un = CotesLecteur::pour({1920, 1080}, true, true, 1, 0);
    EXPECT_EQ(CotesHabillage::de(un), CotesHabillage::de(un).fois(1));
    EXPECT_DOUBLE_EQ(CotesHabillage::de(un).hauteurOffre, 48);
    EXPECT_DOUBLE_EQ(CotesLigne::de(un).retraitPrise, 5);
}

TEST(CotesLecteur, LesJeuxDerivesParProfil)
{
    struct Cas
    {
        double w, h;
        double margeHautX, largeurLogo, hauteurOffre, ecartMots, largeurVolume, ecartRangs;
    };
    // One row for each profile outside the salon: bureau, pli, plie.
    const Cas cas[] = {
        {1280, 720, 31, 300, 46, 22, 110, 4},
        {1000, 500, 16, 200, 38, 8, 88, 2},
        {600, 300, 14, 170, 34, 4, 80, 2},
    };
    for (const Cas &c : cas) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h);
        const CotesLecteur m = vue(c.w, c.h);
        const CotesHabillage hab = CotesHabillage::de(m);
        const CotesLigne ligne = CotesLigne::de(m);
        EXPECT_EQ(hab.margeHautX, c.margeHautX);
        EXPECT_EQ(hab.largeurLogo, c.largeurLogo);
        EXPECT_EQ(hab.hauteurOffre, c.hauteurOffre);
        EXPECT_EQ(ligne.ecartMots, c.ecartMots);
        EXPECT_EQ(ligne.largeurVolume, c.largeurVolume);
        EXPECT_EQ(ligne.ecartRangs, c.ecartRangs);
        EXPECT_EQ(ligne.retraitPrise, 0);
    }
    EXPECT_DOUBLE_EQ(CotesHabillage::de(vue(1280, 720)).fois(2).hauteurLogo, 176);
}

TEST(CotesLecteur, LePeigneSuitLaLargeur)
{
    struct Cas
    {
        double w, h, peigne;
        const char *profil;
    };
    // The profile follows the shortest side but the comb follows the width: 600 × 300 is plie and
    // still gets 18, while 400 × 900 is pli and gets 16.
    const Cas cas[] = {{400, 900, 16, "pli"}, {1000, 500, 18, "pli"}, {600, 300, 18, "plie"}, {340, 700, 15, "plie"}};
    for (const Cas &c : cas) {
        const CotesLecteur m = vue(c.w, c.h);
        EXPECT_EQ(m.profil.toStdString(), c.profil) << c.w;
        EXPECT_EQ(m.peigne(), c.peigne) << c.w;
    }
}

TEST(CotesLecteur, LaBandeDeDecalageEtLesOffres)
{
    // Bureau 1280 × 720: service 13.5, grand écran so c = max(1.85 × 10.5, 20.25) = 20.25.
    const CotesLecteur m = vue(1280, 720);
    EXPECT_DOUBLE_EQ(m.ligneService(), 20.25 + 0.44 * 13.5);
    // With its numbers: 1.87 × 13 + 1.12 × 31 + 26.19 = 85.22. That exceeds the 44.9 of the other
    // column, so the block decides the band's height, 36 + 85.22.
    const double bloc = (1.25 + 0.34 + 0.28) * 13 + 1.12 * 31 + m.ligneService();
    EXPECT_DOUBLE_EQ(m.blocDecalage(), bloc);
    EXPECT_DOUBLE_EQ(m.hautBandeDecalage(), 5 + 18 + 13 + std::max(bloc, 1.1 * 25 + 3 + 1.2 * 12));

    // A small view: no grand-écran floor on the service line; the bottom reserve counts.
    const CotesLecteur p = vue(1000, 500);
    EXPECT_DOUBLE_EQ(p.ligneService(), (1.35 + 0.44) * 12);
    // The leading 24 is the bottom reserve of a small view, present even with an inset of 0.
    EXPECT_DOUBLE_EQ(p.hautBandeDecalage(), 24 + 5 + 18 + 13 + std::max(p.blocDecalage(), 1.1 * 20 + 3 + 1.2 * 10.5));

    EXPECT_DOUBLE_EQ(largeurMaxDOffre(vue(800, 700)), 720);
    // A view with no size yet must give 0, not a negative width.
    EXPECT_DOUBLE_EQ(largeurMaxDOffre(vue(0, 0)), 0);
    const StyleTexte style = styleDOffre(StyleTexte{}, m);
    EXPECT_DOUBLE_EQ(style.taille, 14.5);
    EXPECT_EQ(style.poids, 600);
    EXPECT_DOUBLE_EQ(style.espacement, 0.1);
    EXPECT_DOUBLE_EQ(style.hauteurLigne, 1.0);
}

} // namespace
