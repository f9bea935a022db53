// labels: unit
// The write-lock breather on a fake clock: when a pause is owed, what a pause
// and a commit wait, and what they count. Then once on the real clock and the
// real sleep.
#include "core/horloge.h"
#include "core/trous_du_verrou.h"
#include "support/journal_de_test.h"

#include <gtest/gtest.h>

#include <vector>

using namespace quelso;

namespace {

// A breather whose waits move the fake clock instead of sleeping.
struct TrousFactices {
    test::HorlogeFactice horloge;
    std::vector<qint64> attentes;
    TrousDuVerrou trous{[this](qint64 ms) {
        attentes.push_back(ms);
        horloge.avancerMs(ms);
    }};
};

} // namespace

TEST(TrousDuVerrou, UnTrouEstDuApres300msEtRemetLeCompteurAZero)
{
    TrousFactices f;
    EXPECT_EQ(f.trous.trous(), 0);
    EXPECT_FALSE(f.trous.du());
    f.horloge.avancerMs(299);
    EXPECT_FALSE(f.trous.du());
    f.horloge.avancerMs(1);
    EXPECT_TRUE(f.trous.du());

    // A pause waits 120 ms, counts, and the 300 ms start again after it.
    f.trous.trou();
    EXPECT_EQ(f.attentes, std::vector<qint64>{120});
    EXPECT_EQ(f.trous.trous(), 1);
    EXPECT_FALSE(f.trous.du());
    f.horloge.avancerMs(299);
    EXPECT_FALSE(f.trous.du());

    // A pause asked for before it is owed is still made and counted.
    f.trous.trou();
    EXPECT_EQ(f.trous.trous(), 2);
    EXPECT_EQ(f.attentes, (std::vector<qint64>{120, 120}));
}

TEST(TrousDuVerrou, ApresUnCommitCedeSeulementOuFaitUnTrou)
{
    TrousFactices f;
    // Commits every 100 ms of held lock: the first two only yield, the third
    // (300 ms held) pauses, and so on.
    std::vector<int> comptes;
    for (int i = 0; i < 7; ++i) {
        f.horloge.avancerMs(100);
        f.trous.apresCommit();
        comptes.push_back(f.trous.trous());
    }
    EXPECT_EQ(f.attentes, (std::vector<qint64>{0, 0, 120, 0, 0, 120, 0}));
    EXPECT_EQ(comptes, (std::vector<int>{0, 0, 1, 1, 1, 2, 2}));
}

TEST(TrousDuVerrou, LeVraiTrouDortSurLaVraieHorloge)
{
    TrousDuVerrou trous;
    trous.apresCommit(); // nothing owed: only a yield
    EXPECT_EQ(trous.trous(), 0);
    const Chrono chrono;
    trous.trou();
    EXPECT_GE(chrono.ecouleMs(), TrousDuVerrou::trouMs);
    EXPECT_EQ(trous.trous(), 1);
}
