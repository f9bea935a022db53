// labels: db
// The shared state container on a real WAL file, with the real "torv-fond"
// and "torv-geste" workers, the real 60 ms pump and real timers.
#include "core/connexion_instrumentee.h"
#include "core/db.h"
#include "core/journal.h"
#include "data/etat/cablage.h"
#include "data/etat/entrees.h"
#include "data/fond/executeur_sur_place.h"
#include "data/fond/isolat_de_fond.h"
#include "support/boucle_evenements.h"
#include "support/journal_de_test.h"

#include <gtest/gtest.h>

using namespace quelso;
namespace {

using test::attendre;

// A metadata worker that does nothing: its traces would change the file
// behind the mirror.
class TravailleurInerte final : public TravailleurDeMetadonnees {
public:
    void ensure(const std::vector<OeuvreAEnrichir> &) override {}
    void exigerLesDetails(const std::vector<OeuvreAEnrichir> &) override {}
    void startBackfill() override {}
    QCoro::Task<bool> auRepos() override { co_return true; }
};

// Lets the event loop run for `ms` whatever happens.
void laisserTourner(int ms)
{
    attendre([] { return false; }, ms);
}

class ConteneurTest : public test::AvecJournal {
protected:
    void SetUp() override
    {
        AvecJournal::SetUp();
        poserLieuSql(QStringLiteral("fil"));
        // The interface handle as start-up opens it: behind the door, in deferred mode.
        db_ = TorvDb::open(chemin(), ConnexionInstrumentee::enveloppe({}));
        db_->poserModeDiffere(true);
        // Another writer on the same file, as an import or a worker would be.
        autre_ = TorvDb::open(chemin());
        conteneur_ = std::make_unique<Conteneur>();
        donnerLesValeurs(*conteneur_, chemin(), chemin(QStringLiteral("tmp")), *db_);
    }

    void TearDown() override
    {
        conteneur_.reset();
        autre_.reset();
        db_.reset();
        poserLieuSql(std::nullopt);
        AvecJournal::TearDown();
    }

    Conteneur &k() { return *conteneur_; }
    int version(const Changeable<int> &compteur) { return k().lire(compteur); }
    int lignesDuJournalAvec(const QString &morceau) const
    {
        int n = 0;
        for (const QString &ligne : journal())
            n += ligne.contains(morceau) ? 1 : 0;
        return n;
    }

    std::unique_ptr<TorvDb> db_;
    std::unique_ptr<TorvDb> autre_;
    std::unique_ptr<Conteneur> conteneur_;
};

// Ten progress writes in a burst raise the watch version once; once the bulk
// worker has applied them (here held back by another writer's lock until
// after that raise) it rises once more 250 ms later, and the row holds the
// last position.
TEST_F(ConteneurTest, DixProgressionsMontentLeVisionnageUneFoisPuisUneFoisApresLaPose)
{
    const Profile profil = Repo(*autre_).ensureProfile();
    demarrerLesServicesDeFond(k());
    Repo &repo = k().lire(repoProvider);

    autre_->connexion().executer(QStringLiteral("BEGIN IMMEDIATE;"));
    const Chrono burst;
    for (int i = 0; i < 10; ++i) {
        repo.saveProgress(profil.id, QStringLiteral("vod"), QStringLiteral("v:77"), 100 + i * 10, 3600);
        laisserTourner(15);
    }
    EXPECT_LT(burst.ecouleMs(), 250);
    ASSERT_TRUE(attendre([&] { return version(watchVersionProvider) == 1; }, 3000));
    laisserTourner(400);
    EXPECT_EQ(version(watchVersionProvider), 1);
    EXPECT_FALSE(db_->gestesEnAttente().empty()) << "the lock holds the batch back";

    autre_->connexion().executer(QStringLiteral("COMMIT;"));
    ASSERT_TRUE(attendre([&] { return db_->gestesEnAttente().empty(); }, 3000));
    const Chrono apresLaPose;
    ASSERT_TRUE(attendre([&] { return version(watchVersionProvider) == 2; }, 3000));
    EXPECT_GE(apresLaPose.ecouleMs(), 180);
    laisserTourner(400);
    EXPECT_EQ(version(watchVersionProvider), 2);

    const auto lignes = autre_->connexion().lire(
        QStringLiteral("SELECT position_s FROM watch WHERE profile_id = ? AND item_key = 'v:77';"), {profil.id});
    ASSERT_EQ(lignes.size(), 1u);
    EXPECT_EQ(lignes[0][0].entier(), 190);
}

// Kids mode follows the active profile's flag and French-only the preference;
// other preferences only raise the preferences version.
TEST_F(ConteneurTest, ProfilsEtPreferencesMontentLesBonsCompteurs)
{
    Repo ecrivain(*autre_);
    const qint64 a = ecrivain.addProfile(QStringLiteral("Anne"));
    const qint64 b = ecrivain.addProfile(QStringLiteral("Bruno"));
    const qint64 c = ecrivain.addProfile(QStringLiteral("Petits"), {.kids = true});
    std::map<qint64, Profile> profils;
    for (const Profile &p : ecrivain.profiles())
        profils[p.id] = p;

    Repo &repo = k().lire(repoProvider);
    EXPECT_FALSE(repo.kidsMode());
    k().poser(activeProfileProvider, std::optional(profils.at(a)));
    k().poser(activeProfileProvider, std::optional(profils.at(b)));
    EXPECT_EQ(version(filtreVersionProvider), 0);
    EXPECT_EQ(version(catalogVersionProvider), 0);

    k().poser(activeProfileProvider, std::optional(profils.at(c)));
    EXPECT_TRUE(repo.kidsMode());
    EXPECT_EQ(version(filtreVersionProvider), 1);
    EXPECT_EQ(version(catalogVersionProvider), 1);

    const int generation = repo.generation();
    TorvPrefs &prefs = k().lire(prefsProvider);
    prefs.set(QStringLiteral("pref.french_only"), true);
    EXPECT_EQ(version(prefsVersionProvider), 1);
    EXPECT_EQ(version(filtreVersionProvider), 2);
    EXPECT_EQ(version(catalogVersionProvider), 2);
    EXPECT_TRUE(repo.frenchOnly());
    EXPECT_GT(repo.generation(), generation) << "the repository forgot its catalogue";

    prefs.set(QStringLiteral("pref.seek_step"), 20);
    prefs.set(QStringLiteral("pref.french_only"), true);
    EXPECT_EQ(version(prefsVersionProvider), 3);
    EXPECT_EQ(version(filtreVersionProvider), 2);
    EXPECT_EQ(version(catalogVersionProvider), 2);

    // No profile reads as an adult one.
    k().poser(activeProfileProvider, std::optional<Profile>());
    EXPECT_FALSE(repo.kidsMode());
    EXPECT_EQ(version(filtreVersionProvider), 3);
}

// Before the launch ends the interface runs SQL and no mirror request goes out;
// after it, a statement is an incident logged once and still runs, a burst of
// catalogue raises costs one request and one rerun, and the mirror version
// rises only for a snapshot that changed something.
TEST_F(ConteneurTest, LaPorteSeFermeALaFinDuLancementEtLeMiroirSuitLeCatalogue)
{
    k().remplacer(tmdbWorkerProvider, [](Creation &) { return std::make_shared<TravailleurInerte>(); });
    demarrerLesServicesDeFond(k());
    GardeDuFil &garde = k().lire(porteDuFilProvider);
    for (int i = 0; i < 3; ++i)
        k().monter(catalogVersionProvider);
    laisserTourner(100);
    EXPECT_EQ(garde.demandesDeMiroir(), 0);
    EXPECT_EQ(db_->miroir(), nullptr);

    k().poser(chargementTermineProvider, true);
    EXPECT_TRUE(garde.porteFermee());
    ASSERT_NE(db_->miroir(), nullptr);
    for (int i = 0; i < 2; ++i) {
        const auto lignes = db_->connexion().lire(QStringLiteral("SELECT 41 + 1;"));
        ASSERT_EQ(lignes.size(), 1u);
        EXPECT_EQ(lignes[0][0].entier(), 42);
    }
    EXPECT_EQ(lignesDuJournalAvec(QStringLiteral("SQL SUR LE FIL")), 1);

    for (int i = 0; i < 6; ++i)
        k().monter(catalogVersionProvider);
    EXPECT_EQ(garde.demandesDeMiroir(), 1);
    ASSERT_TRUE(attendre([&] { return garde.demandesDeMiroir() == 2; }, 3000));
    laisserTourner(300);
    EXPECT_EQ(garde.demandesDeMiroir(), 2);
    EXPECT_EQ(version(miroirVersionProvider), 0) << "nothing changed behind the mirror";

    autre_->setKv(QStringLiteral("cle.ailleurs"), QStringLiteral("1"));
    k().monter(catalogVersionProvider);
    ASSERT_TRUE(attendre([&] { return version(miroirVersionProvider) == 1; }, 3000));
    EXPECT_EQ(db_->miroir()->kv(QStringLiteral("cle.ailleurs")), std::optional<QString>(QStringLiteral("1")));
    k().monter(catalogVersionProvider);
    ASSERT_TRUE(attendre([&] { return garde.demandesDeMiroir() == 4; }, 3000));
    laisserTourner(300);
    EXPECT_EQ(version(miroirVersionProvider), 1);
}

// Building the router again starts nothing twice; a container without a
// database folder serves requests in place.
TEST_F(ConteneurTest, LesServicesNeDemarrentQuUneFoisEtSansDossierToutTourneSurPlace)
{
    demarrerLesServicesDeFond(k());
    const int ecoutesDuLancement = k().ecouteurs(chargementTermineProvider);
    demarrerLesServicesDeFond(k());
    for (const Entree *entree : std::initializer_list<const Entree *>{
             &repoProvider, &poseDesGestesProvider, &syncSchedulerProvider, &tmdbBackfillProvider,
             &episodeRefillProvider, &maintenanceProvider, &downloadsProvider, &porteDuFilProvider}) {
        EXPECT_EQ(k().creations(*entree), 1) << entree->nom().toStdString();
    }
    EXPECT_EQ(k().lire(downloadsProvider).balayagesArmes, 1);
    EXPECT_TRUE(k().lire(downloadsProvider).balayageEnAttente());
    EXPECT_EQ(k().ecouteurs(chargementTermineProvider), ecoutesDuLancement);
    EXPECT_EQ(k().ecouteurs(chargementTermineProvider), 2) << "the door and the metadata backfill";

    const int fils = IsolatDeFond::filsVivants();
    Conteneur sansDossier;
    donnerLesValeurs(sansDossier, std::nullopt, chemin(), *db_);
    ExecuteurDeFond &fond = sansDossier.lire(executeurDeFondProvider);
    EXPECT_NE(dynamic_cast<ExecuteurSurPlace *>(&fond), nullptr);
    EXPECT_NE(dynamic_cast<ExecuteurSurPlace *>(&sansDossier.lire(lecteurDeGesteProvider)), nullptr);
    auto reponse = fond.demander(DemandeEmpreinte{}, contexteCourant(sansDossier)());
    ASSERT_TRUE(attendre([&] { return reponse.isFinished(); }, 3000));
    ASSERT_TRUE(reponse.result().has_value());
    EXPECT_EQ(*reponse.result(), Repo(*autre_).lireEmpreinte());
    EXPECT_EQ(IsolatDeFond::filsVivants(), fils);
}

// A fingerprint equal to the one installed ends the push; a moved one is a
// background raise, pushed once more; disposal ends the workers, the timers
// and the hooks.
TEST_F(ConteneurTest, LEmpreinteNeBouclePasEtLaDispositionNeLaisseAucunFil)
{
    const Profile profil = Repo(*autre_).ensureProfile();
    demarrerLesServicesDeFond(k());
    auto &depot = dynamic_cast<DepotDuConteneur &>(k().lire(repoProvider));
    depot.catalogStamp();

    k().monter(catalogVersionProvider);
    EXPECT_EQ(depot.empreintesEnvoyees(), 1);
    ASSERT_TRUE(attendre([&] { return !depot.empreinteEnVol(); }, 3000));
    laisserTourner(100);
    EXPECT_EQ(version(catalogVersionProvider), 1);
    EXPECT_TRUE(k().lire(origineDesVersionsProvider).catalogue.isEmpty());

    autre_->connexion().executer(QStringLiteral("INSERT INTO hidden_categories VALUES (1, 'vod', 'x');"));
    k().monter(catalogVersionProvider);
    ASSERT_TRUE(attendre([&] { return version(catalogVersionProvider) == 3 && !depot.empreinteEnVol(); }, 3000));
    laisserTourner(200);
    EXPECT_EQ(version(catalogVersionProvider), 3);
    EXPECT_EQ(depot.empreintesEnvoyees(), 3);
    EXPECT_EQ(k().lire(origineDesVersionsProvider).catalogue, QSet<int>{3});
    EXPECT_EQ(version(watchVersionProvider), 0) << "a catalogue raise leaves the watch version";
    EXPECT_TRUE(k().lire(origineDesVersionsProvider).visionnage.isEmpty());

    monterDeFond(k(), true);
    EXPECT_EQ(k().lire(origineDesVersionsProvider).visionnage, QSet<int>{1});

    // Writes still pending and a watch raise still scheduled at disposal.
    k().lire(repoProvider).saveProgress(profil.id, QStringLiteral("vod"), QStringLiteral("v:9"), 500, 3600);
    EXPECT_TRUE(IsolatDeFond::filsVivants() >= 1);
    conteneur_->disposer();
    EXPECT_EQ(IsolatDeFond::filsVivants(), 0);
    EXPECT_FALSE(db_->reveil());
    EXPECT_FALSE(db_->surVisionnage());
    EXPECT_THROW(k().lire(catalogVersionProvider), ErreurEtat);
    laisserTourner(400);
    EXPECT_EQ(IsolatDeFond::filsVivants(), 0);
    // The write is still the interface's, for the exit flush.
    EXPECT_EQ(db_->gestesEnAttente().size(), 1u);
}

} // namespace
