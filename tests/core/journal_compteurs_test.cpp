#include "core/journal_compteurs.h"
#include "support/journal_de_test.h"

#include <gtest/gtest.h>

using namespace quelso;
using namespace std::chrono_literals;

namespace {

struct Sortie {
    QStringList lignes;
    SortieJournal fonction()
    {
        return [this](const QString &texte) { lignes << texte; };
    }
};

TEST(JournalRafale, UneLigneParMinuteEtLeResumeAvantLaSuivante)
{
    test::HorlogeFactice horloge;
    Sortie sortie;
    JournalRafale rafale(sortie.fonction());
    for (int i = 0; i < 3; ++i) {
        rafale.signaler("panne A", "LECTURE panne A");
        horloge.avancerMs(10'000);
    }
    EXPECT_EQ(sortie.lignes, QStringList({"LECTURE panne A"}));
    rafale.signaler("panne B", "LECTURE panne B");
    EXPECT_EQ(sortie.lignes, QStringList({"LECTURE panne A", "LECTURE 2 incident(s) identique(s) non detailles",
                                          "LECTURE panne B"}));

    // The same failure a minute after its last written line is written again,
    // after the summary of what was held back.
    sortie.lignes.clear();
    rafale.signaler("panne B", "LECTURE panne B");
    horloge.avancerMs(60'000);
    rafale.signaler("panne B", "LECTURE panne B");
    EXPECT_EQ(sortie.lignes, QStringList({"LECTURE 1 incident(s) identique(s) non detailles", "LECTURE panne B"}));
    sortie.lignes.clear();
    rafale.cloturer();
    rafale.signaler("panne B", "LECTURE panne B");
    EXPECT_EQ(sortie.lignes, QStringList({"LECTURE panne B"}));
}

TEST(JournalProgression, UneLigneParMinuteEtLaDerniereALaFin)
{
    test::HorlogeFactice horloge;
    Sortie sortie;
    JournalProgression progression(sortie.fonction());
    for (int s = 0; s <= 130; s += 10) {
        progression.tic("film/7", QString("pos=%1").arg(s));
        horloge.avancerMs(10'000);
    }
    EXPECT_EQ(sortie.lignes, QStringList({"pos=0", "pos=60", "pos=120"}));
    progression.cloturer();
    EXPECT_EQ(sortie.lignes.last(), "pos=130");

    // Another item first writes what the previous one held.
    sortie.lignes.clear();
    progression.tic("film/7", "a");
    progression.tic("film/7", "b");
    progression.tic("serie/2", "c");
    EXPECT_EQ(sortie.lignes, QStringList({"a", "b", "c"}));
    sortie.lignes.clear();
    progression.cloturer();
    EXPECT_TRUE(sortie.lignes.isEmpty());
}

TEST(CompteHoraire, PremierEnEntierLesAutresResumes)
{
    test::HorlogeMuraleFactice horloge(QDateTime(QDate(2024, 3, 1), QTime(10, 0, 0)));
    Sortie sortie;
    CompteHoraire compte(sortie.fonction());
    compte.cloturer();
    EXPECT_TRUE(sortie.lignes.isEmpty());

    compte.compter("synchro: passe partielle vide (40 ms)", 40);
    EXPECT_EQ(sortie.lignes, QStringList({"synchro: passe partielle vide (40 ms)"}));
    // The first event opened the window and is not counted: closing writes nothing.
    compte.cloturer();
    EXPECT_EQ(sortie.lignes.size(), 1);

    sortie.lignes.clear();
    compte.compter("premiere", 40);
    horloge.poser(QDateTime(QDate(2024, 3, 1), QTime(10, 20, 0)));
    compte.compter("x", 70);
    horloge.poser(QDateTime(QDate(2024, 3, 1), QTime(10, 40, 0)));
    compte.compter("x", 30);
    EXPECT_EQ(sortie.lignes, QStringList({"premiere"}));
    horloge.poser(QDateTime(QDate(2024, 3, 1), QTime(11, 0, 0, 5)));
    compte.compter("x", 50);
    EXPECT_EQ(sortie.lignes.last(), "synchro: 3 passes partielles vides en 1h00 (10:00:00.000 -> 11:00:00.005, "
                                    "0 ligne echangee, 30-70 ms au total)");
    // The next event opens a new window.
    compte.compter("nouvelle", 10);
    EXPECT_EQ(sortie.lignes.last(), "nouvelle");
}

TEST(DetecteurReprise, ArmeConfirmeUneFois)
{
    DetecteurReprise d;
    EXPECT_FALSE(d.confirmer(10s));
    EXPECT_EQ(d.armer(true, 90s), 2s);
    EXPECT_FALSE(d.confirmer(2s));
    EXPECT_TRUE(d.confirmer(2001ms));
    EXPECT_FALSE(d.confirmer(5s));
    EXPECT_EQ(d.armer(false, 90s), 90s);
    d.desarmer();
    EXPECT_FALSE(d.confirmer(100s));
}

} // namespace
