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

// Notes every event it hears as "<name>:<event>".
class EcouteurQuiNote : public EcouteurDeCycle {
public:
    EcouteurQuiNote(QStringList &vu, QString nom) : vu_(vu), nom_(std::move(nom)) {}
    void surEtat(EtatDeCycle e) override { noter("etat " + motDeLEtat(e)); }
    void surReprise() override { noter("reprise"); }
    void surInactif() override { noter("inactif"); }
    void surMontre() override { noter("montre"); }
    void surCache() override { noter("cache"); }
    void surRedemarrage() override { noter("redemarrage"); }
    void surPause() override { noter("pause"); }
    void surDetache() override { noter("detache"); }

protected:
    void noter(const QString &quoi) { vu_ << nom_ + ":" + quoi; }

private:
    QStringList &vu_;
    QString nom_;
};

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
        EcouteurQuiNote a(vu, "a");
        EcouteurQuiNote b(vu, "b");
        cycle.ecouter(a);
        cycle.ecouter(b);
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

// Hides itself from another listener as soon as the window hides.
class EcouteurQuiOublie final : public EcouteurQuiNote {
public:
    EcouteurQuiOublie(QStringList &vu, CycleDeVie &cycle, EcouteurDeCycle &autre)
        : EcouteurQuiNote(vu, "oublie"), cycle_(cycle), autre_(autre)
    {
    }
    void surCache() override
    {
        noter("cache");
        cycle_.oublier(autre_);
        cycle_.oublier(*this);
    }

private:
    CycleDeVie &cycle_;
    EcouteurDeCycle &autre_;
};

TEST(CycleDeVie, UnEcouteurOublieNEntendPlusRienMemePendantLeChangement)
{
    CycleDeVieFactice cycle;
    QStringList vu;
    EcouteurQuiNote suivant(vu, "suivant");
    EcouteurQuiOublie oublie(vu, cycle, suivant);
    cycle.ecouter(oublie);
    cycle.ecouter(suivant);
    cycle.ecouter(oublie); // listening twice is listening once
    cycle.simuler(EtatDeCycle::cache);
    // Forgotten in the middle of the change: neither hears the rest of it.
    EXPECT_EQ(vu, QStringList{"oublie:cache"});
    cycle.simuler(EtatDeCycle::repris);
    EXPECT_EQ(vu, QStringList{"oublie:cache"});
}

// The exit work of the first listener ends after a delay and it hears the detach.
class SortieLente final : public EcouteurDeCycle {
public:
    explicit SortieLente(QStringList &vu) : vu_(vu) {}
    void surDetache() override { vu_ << "detache"; }
    QCoro::Task<> surDemandeDeSortie() override
    {
        vu_ << "premier debut";
        co_await test::Sommeil{500ms};
        vu_ << "premier fin";
    }

private:
    QStringList &vu_;
};

// Notes `nom` as its exit work, then fails when `echoue`.
class SortieNotee final : public EcouteurDeCycle {
public:
    SortieNotee(QStringList &vu, QString nom, bool echoue) : vu_(vu), nom_(std::move(nom)), echoue_(echoue) {}
    QCoro::Task<> surDemandeDeSortie() override
    {
        vu_ << nom_;
        if (echoue_)
            throw std::runtime_error("echec");
        co_return;
    }

private:
    QStringList &vu_;
    QString nom_;
    bool echoue_;
};

TEST(CycleDeVie, SortieJamaisRefuseeDansLOrdre)
{
    test::TempsSimule temps;
    CycleDeVieFactice cycle;
    QStringList vu;
    SortieLente premier(vu);
    SortieNotee second(vu, "second", true);
    SortieNotee troisieme(vu, "troisieme", false);
    cycle.ecouter(premier);
    cycle.ecouter(second);
    cycle.ecouter(troisieme);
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
