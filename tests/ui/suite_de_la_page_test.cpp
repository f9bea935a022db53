// labels: unit
// The page's next-episode machine fed as the page feeds it, on simulated
// time: an episode whose last chapter is the credits shows its card from the
// credits on and launches once the countdown has played out; a pause holds
// the countdown; without chapters the card waits for 30 s before the end.
#include "features/lecteur/debut_de_carte.h"
#include "features/lecteur/suite_de_la_page.h"
#include "player/enchainement.h"

#include <gtest/gtest.h>

using namespace quelso;

namespace {

struct Lecture
{
    SuiteDeLaPage suite;
    MemoDebutDeCarte memo;
    QList<Chapitre> chapitres;
    double duree = 60;
    qint64 instantMs = 1'000'000;

    void seconde(double position, bool enLecture = true)
    {
        instantMs += 1000;
        const auto d = DureeDeCarte(static_cast<qint64>(duree * 1'000'000));
        suite.avance(position, duree, enLecture, instantMs, memo._endCardStart(d, std::nullopt, chapitres));
    }
    PhaseDeSuite phase() const { return suite.etat().phase; }
    bool carte() const
    {
        return suite.etat().carte(InstantDeSuite(std::chrono::milliseconds(instantMs))).has_value();
    }
};

TEST(SuiteDeLaPage, LaCarteVientAuGeneriqueEtLaSuitePartApresLeDecompte)
{
    Lecture l;
    l.suite.regler(true, 3);
    l.chapitres = {Chapitre{0, QStringLiteral("Episode")}, Chapitre{50, QStringLiteral("Credits")}};
    l.suite.suiteConnue(true);
    for (int s = 40; s < 50; ++s) {
        l.seconde(s);
        EXPECT_FALSE(l.carte()) << s;
    }
    l.seconde(50);
    EXPECT_TRUE(l.carte());
    EXPECT_EQ(l.phase(), PhaseDeSuite::decompte);

    // A pause holds the countdown however long it lasts.
    for (int i = 0; i < 20; ++i)
        l.seconde(51, false);
    EXPECT_EQ(l.phase(), PhaseDeSuite::decompte);

    double position = 51;
    for (int i = 0; i < 10 && l.phase() == PhaseDeSuite::decompte; ++i)
        l.seconde(++position);
    EXPECT_EQ(l.phase(), PhaseDeSuite::lance);
    // A 3 s countdown: the launch comes about 3 s of playing later.
    EXPECT_GE(position, 53);
    EXPECT_LE(position, 55);
    // Memoised: one computation for the whole run.
    EXPECT_EQ(l.memo.calculs(), 1);
}

TEST(SuiteDeLaPage, SansChapitresNiSuiteConnue)
{
    {
        Lecture l;
        l.suite.suiteConnue(true);
        l.seconde(29);
        EXPECT_FALSE(l.carte());
        l.seconde(30);
        EXPECT_TRUE(l.carte());
    }
    {
        // The last episode: no card at all.
        Lecture l;
        l.chapitres = {Chapitre{50, QStringLiteral("Credits")}};
        l.suite.suiteConnue(false);
        for (int s = 45; s < 60; ++s)
            l.seconde(s);
        EXPECT_FALSE(l.carte());
        EXPECT_NE(l.phase(), PhaseDeSuite::lance);
    }
}

} // namespace
