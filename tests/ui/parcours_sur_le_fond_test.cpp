// labels: ui db
// The catalogue state reading a real catalogue file of 1,250 films through a
// real "torv-fond" worker with its own connection: pages of 500 under their
// own queue, the end of the grid, the silent re-read of every page shown after
// a catalogue change (on a simulated clock), and the modes that never page.
#include "data/fond/isolat_de_fond.h"
#include "data/repo/repo_grilles.h"
#include "features/browse/browse_scaffold_state.h"
#include "features/browse/lecteur_de_grille_sur_le_fond.h"
#include "support/fenetre_qml_gui.h"
#include "support/oeuvres_de_test.h"
#include "support/services_du_parcours_factices.h"
#include "support/temps_simule.h"

#include <gtest/gtest.h>

using namespace quelso;
using namespace quelso::test;
using namespace std::chrono_literals;
using Mode = BrowseScaffoldState::Mode;

namespace {

constexpr int kFilms = 1250;

// Notes what it is asked (with the queue the request goes to), then reads.
class LecteurQuiNote final : public LecteurDuParcours {
public:
    explicit LecteurQuiNote(std::shared_ptr<LecteurDuParcours> reel) : reel_(std::move(reel)) {}
    void lire(const RequeteDuParcours &q, Suite suite) override
    {
        requetes.push_back(q);
        files << fileDeGrille(u"grille.films", requeteDeGrille(q));
        reel_->lire(q, std::move(suite));
    }
    std::vector<RequeteDuParcours> requetes;
    QStringList files;

private:
    std::shared_ptr<LecteurDuParcours> reel_;
};

class ParcoursSurLeFond : public AvecCatalogue {
protected:
    void SetUp() override
    {
        AvecCatalogue::SetUp();
        c().executer(QStringLiteral("BEGIN;"));
        ajouterSource(c(), 1);
        for (int i = 0; i < kFilms; ++i)
            ajouterFilm(c(), {.groupKey = QStringLiteral("film %1").arg(i, 4, 10, QLatin1Char('0')),
                              .addedTs = 1'600'000'000 + i * 60,
                              .rating = 1.0 + (i * 37 % 90) / 10.0,
                              .cleanName = QStringLiteral("Film %1").arg(i, 4, 10, QLatin1Char('0')),
                              .year = 2000 + i % 20});
        c().executer(QStringLiteral("COMMIT;"));
        fond_ = std::make_unique<IsolatDeFond>(chemin(), db_.get());
        auto reel = std::make_shared<LecteurDeGrilleSurLeFond<DemandeGrilleFilms>>(*fond_, [] { return ContexteDeFond{}; });
        lecteur_ = std::make_shared<LecteurQuiNote>(reel);
    }
    void TearDown() override
    {
        fond_.reset();
        AvecCatalogue::TearDown();
    }

    std::unique_ptr<IsolatDeFond> fond_;
    std::shared_ptr<LecteurQuiNote> lecteur_;
};

TEST_F(ParcoursSurLeFond, PagesDe500EtRelectureDiscrete)
{
    TempsSimule temps;
    HorlogeDImagesFactice h;
    auto services = std::make_shared<ServicesDuParcoursFactices>();
    VueDuParcours &vue = services->vueCourante = VueDuParcours{1, 0, 1};
    DependancesDuParcours d;
    d.lecteur = lecteur_;
    d.services = services;
    d.horloge = &h;
    BrowseScaffoldState etat(d, ParametresDuParcours{});
    etat.initState();

    etat.select(Mode::tout);
    etat.verifier();
    ASSERT_TRUE(attendreQue([&] { return etat.items().has_value(); }, 20000));
    ASSERT_EQ(lecteur_->requetes.size(), 1u);
    EXPECT_EQ(lecteur_->requetes[0].limit, 500);
    EXPECT_EQ(lecteur_->files[0], "grille.films");
    EXPECT_EQ(etat.items()->size(), 500u);
    EXPECT_FALSE(etat.fin());

    // The layout reached 80 % of the extent: the next page, once per extent.
    auto pageSuivante = [&](double etendue) {
        const int avant = etat.pagesLues();
        etat.pageSuivanteSiBesoin(etendue);
        etat.pageSuivanteSiBesoin(etendue);
        h.image();
        EXPECT_TRUE(attendreQue([&] { return etat.pagesLues() == avant + 1; }, 20000));
        h.image();
        EXPECT_FALSE(etat.pageEnVol());
    };
    temps.avancer(300ms);
    pageSuivante(40000);
    EXPECT_EQ(lecteur_->requetes[1].offset, 500);
    EXPECT_EQ(lecteur_->requetes[1].limit, 500);
    EXPECT_EQ(lecteur_->files[1], "grille.films.suite");
    EXPECT_FALSE(etat.fin());
    temps.avancer(300ms);
    pageSuivante(80000);
    EXPECT_EQ(lecteur_->requetes[2].offset, 1000);
    EXPECT_EQ(etat.items()->size(), size_t(kFilms));
    EXPECT_TRUE(etat.fin());
    const int revision = etat.revisionGrille();
    // Pages were appended in the repository's order, without a repeat.
    QSet<QString> routes;
    for (const BrowseItem &i : *etat.items())
        routes.insert(i.route);
    EXPECT_EQ(routes.size(), kFilms);

    // A catalogue bump 1 s after the first grid (appended pages do not count):
    // one silent read of all three pages, 1 s later, the grid kept meanwhile.
    temps.avancer(400ms);
    ++vue.catalogVersion;
    etat.verifier();
    EXPECT_EQ(lecteur_->requetes.size(), 3u);
    temps.avancer(999ms);
    EXPECT_EQ(lecteur_->requetes.size(), 3u);
    temps.avancer(1ms);
    ASSERT_EQ(lecteur_->requetes.size(), 4u);
    EXPECT_EQ(lecteur_->requetes[3].limit, 1500);
    EXPECT_EQ(lecteur_->requetes[3].offset, 0);
    EXPECT_TRUE(etat.relectureDiscrete());
    EXPECT_TRUE(etat.chargement());
    EXPECT_EQ(etat.items()->size(), size_t(kFilms));
    ASSERT_TRUE(attendreQue([&] { return !etat.chargement(); }, 20000));
    EXPECT_EQ(etat.items()->size(), size_t(kFilms));
    EXPECT_EQ(etat.pagesLues(), 3);
    EXPECT_EQ(etat.revisionGrille(), revision + 1);
    EXPECT_EQ(lecteur_->requetes.size(), 4u);

    // News and the top 100 never read a second page.
    for (Mode mode : {Mode::news, Mode::top100}) {
        etat.select(mode);
        etat.verifier();
        ASSERT_TRUE(attendreQue([&] { return !etat.chargement() && etat.items(); }, 20000));
        const size_t lus = lecteur_->requetes.size();
        EXPECT_TRUE(etat.fin());
        etat.pageSuivanteSiBesoin(123456);
        h.image();
        h.image();
        EXPECT_EQ(lecteur_->requetes.size(), lus) << texteDuMode(mode).toStdString();
    }
    EXPECT_EQ(etat.items()->size(), 100u);
}

TEST_F(ParcoursSurLeFond, NouveautesRangeesParNotesDuTravailleurDesGestes)
{
    IsolatDeFond geste(chemin(), db_.get(), QStringLiteral("torv-geste"));
    HorlogeDImagesFactice h;
    auto services = std::make_shared<ServicesDuParcoursFactices>();
    services->travailleurDesNotes = &geste;
    DependancesDuParcours d;
    d.lecteur = lecteur_;
    d.services = services;
    d.horloge = &h;
    BrowseScaffoldState etat(d, ParametresDuParcours{});
    etat.initState();
    etat.verifier();
    ASSERT_TRUE(attendreQue([&] { return etat.items().has_value(); }, 20000));
    EXPECT_TRUE(services->notesDemandees.empty());
    // The 60 newest, in the chosen order: the notes' answer, else the panel rating.
    etat.choisirTri(kTriBayes);
    etat.verifier();
    ASSERT_TRUE(attendreQue([&] { return etat.items().has_value() && !etat.chargement(); }, 20000));
    ASSERT_EQ(services->notesDemandees.size(), 1u);
    EXPECT_EQ(services->notesDemandees[0].first, "movie");
    EXPECT_EQ(services->notesDemandees[0].second.size(), 60);
    ASSERT_EQ(etat.items()->size(), 60u);
    EXPECT_EQ(lecteur_->requetes.back().sort, kTriRecents);
    for (size_t i = 1; i < etat.items()->size(); ++i)
        EXPECT_GE(etat.items()->at(i - 1).rating.value_or(0), etat.items()->at(i).rating.value_or(0)) << i;
}

} // namespace
