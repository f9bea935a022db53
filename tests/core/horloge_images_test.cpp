#include "platform/cycle_de_vie.h"
#include "platform/horloge_images.h"
#include "support/temps_simule.h"

#include <QCoroTask>

#include <gtest/gtest.h>

using namespace quelso;
using namespace std::chrono_literals;

namespace {

QString nomDeLaPhase(PhaseDImage p)
{
    switch (p) {
    case PhaseDImage::repos: return "repos";
    case PhaseDImage::debutDImage: return "debut";
    case PhaseDImage::construction: return "construction";
    case PhaseDImage::apresImage: return "apres";
    }
    return "?";
}

TEST(HorlogeDImages, OrdreDesRappelsEtPhases)
{
    test::TempsSimule temps;
    HorlogeDImagesFactice h;
    QStringList vu;
    auto noter = [&](const QString &quoi) {
        vu << QString("%1@%2:%3").arg(quoi).arg(h.numeroImage()).arg(nomDeLaPhase(h.phase()));
    };
    EXPECT_EQ(h.numeroImage(), -1);
    EXPECT_TRUE(h.horsImage());

    const quint64 persistant = h.aChaqueImage([&](qint64) { noter("fin"); });
    h.auDebutDeLImage([&](qint64) {
        noter("debut");
        // Asked during a frame: after this one, and after the next one.
        h.apresCetteImage([&] { noter("apres-cette"); });
        h.apresLImageSuivante([&] { noter("apres-suivante"); });
        h.auDebutDeLImage([&](qint64) { noter("debut-suivante"); });
    });
    EXPECT_EQ(h.imagesDemandees, 1);
    // Asked between frames: after the next frame.
    h.apresCetteImage([&] { noter("apres-prochaine"); });
    h.apresLaTacheCourante([&] { noter("tache"); });

    h.image(4, 4, 0, 0, [&] { noter("pendant"); });
    EXPECT_EQ(vu, QStringList({"debut@0:debut", "pendant@0:construction", "fin@0:construction",
                               "apres-prochaine@0:apres", "apres-cette@0:apres"}));
    vu.clear();
    temps.avancer(0ms);
    EXPECT_EQ(vu, QStringList({"tache@0:repos"}));
    vu.clear();
    h.image();
    EXPECT_EQ(vu, QStringList({"debut-suivante@1:debut", "fin@1:construction", "apres-suivante@1:apres"}));
    vu.clear();
    h.retirer(persistant);
    h.image();
    EXPECT_TRUE(vu.isEmpty());
}

TEST(HorlogeDImages, DebutsAnnulablesEtDernierDebut)
{
    HorlogeDImagesFactice h;
    EXPECT_EQ(h.debutDerniereImageUs(), 0);
    QStringList vu;
    quint64 second = 0;
    const quint64 annule = h.auDebutDeLImage([&](qint64) { vu << "annule"; });
    h.auDebutDeLImage([&](qint64) {
        vu << "premier";
        // Cancelled by an earlier callback of the same frame: it never runs.
        h.annulerDebut(second);
    });
    second = h.auDebutDeLImage([&](qint64) { vu << "second"; });
    h.annulerDebut(annule);
    h.annulerDebut(9999);
    const MinutageImage m = h.image(4, 4, 2);
    EXPECT_EQ(vu, QStringList({"premier"}));
    EXPECT_EQ(h.debutDerniereImageUs(), m.vsyncUs);
    h.image();
    EXPECT_EQ(vu, QStringList({"premier"}));
    EXPECT_GT(h.debutDerniereImageUs(), m.vsyncUs);
}

TEST(HorlogeDImages, MinutagesParLots)
{
    HorlogeDImagesFactice h;
    std::vector<std::vector<MinutageImage>> lots;
    const quint64 n = h.surMinutages([&](const std::vector<MinutageImage> &lot) { lots.push_back(lot); });
    const MinutageImage a = h.image(10, 20, 5, 100);
    const MinutageImage b = h.image(130, 2);
    h.livrerMinutages();
    h.livrerMinutages(); // nothing new: no empty batch
    ASSERT_EQ(lots.size(), 1u);
    ASSERT_EQ(lots[0].size(), 2u);
    EXPECT_EQ(lots[0][0].numero, 0);
    EXPECT_EQ(lots[0][1].numero, 1);
    EXPECT_DOUBLE_EQ(a.attenteMs(), 5);
    EXPECT_DOUBLE_EQ(a.constructionMs(), 10);
    EXPECT_DOUBLE_EQ(a.dessinMs(), 20);
    // The next frame's vertical sync comes after the previous raster and pause.
    EXPECT_EQ(b.vsyncUs, a.finDessinUs + 100'000);
    EXPECT_DOUBLE_EQ(b.constructionMs(), 130);
    h.retirer(n);
    h.image();
    h.livrerMinutages();
    EXPECT_EQ(lots.size(), 1u);
}

struct Transition {
    EtatDeCycle de;
    EtatDeCycle vers;
    QStringList evenements;
};

EcouteurDeCycle ecouteurQuiNote(QStringList &vu, const QString &nom)
{
    auto noter = [&vu, nom](const QString &quoi) { return [&vu, nom, quoi] { vu << nom + ":" + quoi; }; };
    return {
        .surEtat = [&vu, nom](EtatDeCycle e) { vu << nom + ":etat " + motDeLEtat(e); },
        .surReprise = noter("reprise"),
        .surInactif = noter("inactif"),
        .surMontre = noter("montre"),
        .surCache = noter("cache"),
        .surRedemarrage = noter("redemarrage"),
        .surPause = noter("pause"),
        .surDetache = noter("detache"),
        .surDemandeDeSortie = {},
    };
}

TEST(CycleDeVie, TransitionsDansLOrdreDesEcouteurs)
{
    using E = EtatDeCycle;
    const std::vector<Transition> cas = {
        {E::repris, E::inactif, {"inactif", "etat inactive"}},
        {E::inactif, E::cache, {"cache", "etat cachee"}},
        {E::cache, E::enPause, {"pause", "etat reduite"}},
        {E::enPause, E::cache, {"redemarrage", "etat cachee"}},
        {E::cache, E::inactif, {"montre", "etat inactive"}},
        {E::inactif, E::repris, {"reprise", "etat active"}},
        {E::repris, E::enPause, {"cache", "pause", "etat reduite"}},
        {E::enPause, E::repris, {"redemarrage", "montre", "reprise", "etat active"}},
        {E::repris, E::detache, {"detache", "etat detachee"}},
    };
    for (const Transition &t : cas) {
        CycleDeVieFactice cycle;
        QStringList vu;
        cycle.simuler(t.de);
        cycle.ecouter(ecouteurQuiNote(vu, "a"));
        const quint64 b = cycle.ecouter(ecouteurQuiNote(vu, "b"));
        cycle.simuler(t.de); // no change
        cycle.simuler(t.vers);
        QStringList attendu;
        for (const QString nom : {"a", "b"})
            for (const QString &e : t.evenements)
                attendu << QString(nom) + ":" + e;
        EXPECT_EQ(vu, attendu) << motDeLEtat(t.de).toStdString() << " -> " << motDeLEtat(t.vers).toStdString();
        vu.clear();
        cycle.oublier(b);
        cycle.simuler(t.de);
        EXPECT_TRUE(std::all_of(vu.begin(), vu.end(), [](const QString &l) { return l.startsWith("a:"); }));
    }
}

TEST(CycleDeVie, SortieJamaisRefuseeDansLOrdre)
{
    test::TempsSimule temps;
    CycleDeVieFactice cycle;
    QStringList vu;
    cycle.ecouter({.surDetache = [&] { vu << "detache"; },
                   .surDemandeDeSortie = [&]() -> QCoro::Task<> {
                       vu << "premier debut";
                       co_await test::Sommeil{500ms};
                       vu << "premier fin";
                   }});
    cycle.ecouter({.surDemandeDeSortie = [&]() -> QCoro::Task<> {
        vu << "second";
        throw std::runtime_error("echec");
        co_return;
    }});
    cycle.ecouter({.surDemandeDeSortie = [&]() -> QCoro::Task<> {
        vu << "troisieme";
        co_return;
    }});
    auto sortie = cycle.simulerDemandeDeSortie();
    auto encore = cycle.simulerDemandeDeSortie(); // a second request runs nothing more
    EXPECT_EQ(vu, QStringList({"premier debut"}));
    EXPECT_FALSE(cycle.sorti);
    temps.avancer(500ms);
    EXPECT_EQ(vu, QStringList({"premier debut", "premier fin", "second", "troisieme", "detache"}));
    EXPECT_TRUE(cycle.sorti);
    EXPECT_EQ(cycle.etat(), EtatDeCycle::detache);
}

} // namespace
