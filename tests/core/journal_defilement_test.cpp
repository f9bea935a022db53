#include "core/journal_defilement.h"
#include "support/temps_simule.h"

#include <gtest/gtest.h>

using namespace quelso;
using namespace std::chrono_literals;

namespace {

class Defilement : public ::testing::Test {
protected:
    // A gesture of `n` frames every `pas` ms of the frames' clock, each of the
    // given build and raster times and wait; scroll steps come with each frame.
    void geste(int n, double pas, double construction, double dessin, double attente = 0)
    {
        for (int i = 0; i < n; ++i) {
            mesure.activite();
            mesure.image(instantUs, construction, dessin, attente);
            instantUs += qint64(pas * 1000);
        }
    }

    test::TempsSimule temps;
    QStringList lignes;
    MesureDefilement mesure{[this](const QString &t) { lignes << t; }};
    qint64 instantUs = 5'000'000;
};

TEST_F(Defilement, CentilesDuPremierEtDuDernierSeau)
{
    geste(40, 16.7, 5, 5);
    EXPECT_EQ(mesure.rapport(), "40 images, mediane 0-8.3ms, 95e 0-8.3ms, pire 5ms, 0 au-dessus de 32ms, "
                                "0.0 images perdues (0.00/image), 0 balayages sautes (pire attente 0ms), rien ne domine");
    mesure.fermerGeste();
    geste(4, 250, 200, 10);
    EXPECT_EQ(mesure.rapportCourt(), "pire 200ms, 4 sur 4 > 32ms");
    EXPECT_TRUE(mesure.rapport().startsWith("4 images, mediane plus de 192ms, 95e plus de 192ms, pire 200ms"));
    EXPECT_TRUE(mesure.rapport().endsWith("CONSTRUCTION domine"));
}

TEST_F(Defilement, GesteCourtNonJugeEtGesteFluideSansLigne)
{
    // Under 300 ms between first and last frame: not judged.
    geste(10, 20, 100, 100);
    mesure.fermerGeste();
    EXPECT_TRUE(mesure.dernierRapportCourt().isEmpty());
    EXPECT_FALSE(mesure.dernierJugement());

    // 10 ms frames for 600 ms: judged, no camp, no line.
    mesure.poserPageCourante(QString("/movies"));
    geste(60, 10, 10, 10);
    mesure.fermerGeste();
    EXPECT_EQ(mesure.dernierRapportCourt(), "pire 10ms, 0 sur 60 > 32ms");
    // The diagnostics page shows it in the interface language.
    EXPECT_EQ(mesure.dernierRapportCourt(false), "worst 10ms, 0 of 60 > 32ms");
    EXPECT_FALSE(mesure.campDuDernierGeste());
    EXPECT_EQ(mesure.pageDuDernierGeste(), QString("/movies"));
    EXPECT_TRUE(lignes.isEmpty());
    EXPECT_EQ(mesure.gestesVus(), 2);
}

TEST_F(Defilement, DeuxGestesLentsCinqSecondesApartUneLigne)
{
    geste(30, 40, 40, 10);
    mesure.fermerGeste();
    ASSERT_EQ(lignes.size(), 1);
    EXPECT_TRUE(lignes[0].startsWith("defilement: 30 images, mediane 32-48ms"));
    EXPECT_TRUE(lignes[0].endsWith("CONSTRUCTION domine"));

    temps.avancer(5s);
    geste(30, 40, 10, 60);
    mesure.fermerGeste();
    EXPECT_EQ(lignes.size(), 1);
    EXPECT_EQ(mesure.campDuDernierGeste(), CampDefilement::dessin);
    EXPECT_EQ(mesure.dernierRapportCourt(), "pire 60ms, 30 sur 30 > 32ms");
    EXPECT_NE(mesure.dernierJugement(), std::nullopt);

    // Ten seconds after the first line, a slow gesture writes again.
    temps.avancer(5s);
    geste(30, 16.7, 5, 5, 40);
    mesure.fermerGeste();
    ASSERT_EQ(lignes.size(), 2);
    EXPECT_TRUE(lignes[1].endsWith("60 balayages sautes (pire attente 40ms), HORS IMAGE (le temps est ENTRE les images) domine"));
}

TEST_F(Defilement, FinDeGesteApres1350msSansActiviteEtCoupureApres250ms)
{
    geste(30, 20, 50, 5);
    EXPECT_TRUE(mesure.gesteOuvert());
    // Activity goes on 1 s later: the gesture stays open.
    temps.avancer(1000ms);
    mesure.activite();
    temps.avancer(1000ms);
    EXPECT_TRUE(mesure.gesteOuvert());
    EXPECT_TRUE(lignes.isEmpty());
    temps.avancer(400ms);
    EXPECT_FALSE(mesure.gesteOuvert());
    ASSERT_EQ(lignes.size(), 1);
    EXPECT_EQ(mesure.gestesVus(), 1);

    // A frame gap above 250 ms (beyond the previous frame's time) cuts the
    // gesture: what came before is judged on its own.
    temps.avancer(20s);
    geste(20, 20, 5, 5);
    instantUs += 400'000;
    geste(1, 20, 6, 6);
    EXPECT_EQ(mesure.dernierRapportCourt(), "pire 5ms, 0 sur 20 > 32ms");
    geste(24, 20, 6, 6);
    mesure.fermerGeste();
    EXPECT_EQ(mesure.dernierRapportCourt(), "pire 6ms, 0 sur 25 > 32ms");
}

} // namespace
