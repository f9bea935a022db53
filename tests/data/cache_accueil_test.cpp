// labels: db
// The home cache in a real container with the real "torv-fond" worker over a
// real catalogue file: the fingerprint and when an old snapshot may be shown,
// joined pre-warms, readiness across profiles, counters and the moment of the
// day, a worker that answers nothing, a failure that reaches the caller, the
// pictures and titles handed on, the visuals refresh dropped when the cache
// moved on, the page's choice of snapshot, the launch's metadata step, and a
// snapshot built, cached and read behind the closed door of the interface
// connection.
#include "core/connexion_instrumentee.h"
#include "core/db.h"
#include "core/journal.h"
#include "data/accueil/cache_accueil.h"
#include "data/chargement/travaux_reels.h"
#include "data/etat/entrees.h"
#include "support/boucle_evenements.h"
#include "support/oeuvres_de_test.h"

#include <sqlite3.h>

#include <gtest/gtest.h>

#include <ctime>
#include <stdexcept>

using namespace quelso;
namespace {

using namespace quelso::test;

const bool kHeureDeParis = [] {
    setenv("TZ", "Europe/Paris", 1);
    tzset();
    return true;
}();

QDateTime local(const char *texte) { return QDateTime::fromString(QString::fromLatin1(texte), Qt::ISODate); }

// Runs a task to its end in the background of the test's event loop.
struct Suivi {
    bool fini = false;
    std::exception_ptr echec;
};
QCoro::Task<> suivre(QCoro::Task<> tache, Suivi &suivi)
{
    try {
        co_await tache;
    } catch (...) {
        suivi.echec = std::current_exception();
    }
    suivi.fini = true;
}

TEST(EmpreinteAccueil, PartiesMomentsEtMontrable)
{
    HorlogeMuraleFactice horloge(local("2024-06-15T20:15:00"));
    const Profile deux{.id = 2};
    EXPECT_EQ(empreinte(12, 3, 7, deux, 40), u"12|3|2|7|40|soir");
    EXPECT_EQ(empreinte(12, 3, 7, std::nullopt, 40), u"12|3|null|7|40|soir");
    struct Moment {
        const char *heure;
        const char *nom;
    };
    for (const Moment &m : {Moment{"04:59", "nuit"}, Moment{"05:00", "matin"}, Moment{"11:59", "matin"},
                            Moment{"12:00", "journee"}, Moment{"17:59", "journee"}, Moment{"18:00", "soir"},
                            Moment{"22:59", "soir"}, Moment{"23:00", "nuit"}}) {
        horloge.poser(local((std::string("2024-06-15T") + m.heure + ":00").c_str()));
        EXPECT_EQ(empreinte(1, 1, 1, deux, 1).section(u'|', 5), QString::fromLatin1(m.nom)) << m.heure;
    }

    struct Cas {
        std::optional<QString> ancienne;
        QString nouvelle;
        bool attendu;
    };
    for (const Cas &c : std::vector<Cas>{
             {"12|3|2|7|40|soir", "13|3|2|8|41|nuit", true},
             {"12|3|2|7|40|soir", "12|4|2|7|40|soir", false}, // filter changed
             {"12|3|2|7|40|soir", "12|3|5|7|40|soir", false}, // another profile
             {"12|3|null|7|40|soir", "12|3|null|8|40|soir", true},
             {std::nullopt, "12|3|2|7|40|soir", false},
             {"12|3|2|7|40", "12|3|2|7|40|soir", false}, // not a home fingerprint
         })
        EXPECT_EQ(montrable(c.ancienne, c.nouvelle), c.attendu) << c.nouvelle.toStdString();
}

TEST(ConstruireAccueil, ProchainCourantMontrableOuRien)
{
    const auto instantane = [](bool direct) {
        auto d = std::make_shared<HomeData>();
        d->directPret = direct;
        if (direct)
            d->chaines = {Channel{.id = 7, .name = QStringLiteral("Sept")}};
        return d;
    };
    QStringList demandes;
    const auto reconstruire = [&](const QString &e) { demandes << e; };

    // The snapshot built ahead for this fingerprint takes over, with the rail of the shown one.
    CacheAccueil cache;
    cache.donnees = instantane(true);
    cache.empreinte = QStringLiteral("1|1|2|1|1|soir");
    cache.prochain = instantane(false);
    cache.empreinteProchain = QStringLiteral("2|1|2|1|1|soir");
    const auto prochain = cache.prochain;
    EXPECT_EQ(construireAccueil(cache, reconstruire, false, QStringLiteral("2|1|2|1|1|soir")), prochain);
    EXPECT_EQ(cache.donnees, prochain);
    EXPECT_EQ(cache.empreinte, QStringLiteral("2|1|2|1|1|soir"));
    EXPECT_FALSE(cache.prochain || cache.empreinteProchain);
    EXPECT_TRUE(prochain->directPret);
    EXPECT_EQ(prochain->chaines.size(), 1u);

    // Current: shown as it is, nothing rebuilt.
    EXPECT_EQ(construireAccueil(cache, reconstruire, false, QStringLiteral("2|1|2|1|1|soir")), prochain);
    EXPECT_TRUE(demandes.isEmpty());

    // Moved on, same filter and profile: kept while rebuilt; out of view, not rebuilt.
    EXPECT_EQ(construireAccueil(cache, reconstruire, false, QStringLiteral("3|1|2|1|1|nuit")), prochain);
    EXPECT_EQ(construireAccueil(cache, reconstruire, true, QStringLiteral("3|1|2|1|1|nuit")), prochain);
    EXPECT_EQ(demandes, QStringList{"3|1|2|1|1|nuit"});

    // Another profile: nothing to show meanwhile.
    EXPECT_EQ(construireAccueil(cache, reconstruire, false, QStringLiteral("3|1|5|1|1|nuit")), nullptr);
    EXPECT_EQ(demandes.size(), 2);

    // A snapshot built ahead for another profile does not take the rail of the shown one.
    cache.prochain = instantane(false);
    cache.empreinteProchain = QStringLiteral("4|1|5|1|1|nuit");
    const auto autre = cache.prochain;
    EXPECT_EQ(construireAccueil(cache, reconstruire, false, QStringLiteral("4|1|5|1|1|nuit")), autre);
    EXPECT_FALSE(autre->directPret);
}

class CacheAccueilTest : public AvecCatalogue {
protected:
    void SetUp() override
    {
        AvecCatalogue::SetUp();
        poserLieuSql(QStringLiteral("fil"));
        ajouterSource(c(), 1);
        c().executer(QStringLiteral("INSERT INTO profiles(id, name, created_at) VALUES (2, 'Lea', 0), (3, 'Tom', 0);"));
        film_ = ajouterFilm(c(), {.groupKey = QStringLiteral("film"), .addedTs = 1000});
        // The interface handle as start-up opens it: behind the door, in deferred mode.
        ui_ = TorvDb::open(chemin(), ConnexionInstrumentee::enveloppe({}));
        ui_->poserModeDiffere(true);
        conteneur_ = std::make_unique<Conteneur>();
        donnerLesValeurs(*conteneur_, chemin(), chemin(QStringLiteral("tmp")), *ui_);
    }
    void TearDown() override
    {
        conteneur_.reset();
        ui_.reset();
        poserLieuSql(std::nullopt);
        AvecCatalogue::TearDown();
    }
    Conteneur &k() { return *conteneur_; }
    CacheAccueil &cache() { return k().lire(cacheAccueilProvider); }
    void prechauffer(std::optional<Profile> p)
    {
        Suivi s;
        auto t = suivre(prechaufferAccueilPour(k(), std::move(p)), s);
        ASSERT_TRUE(attendre([&] { return s.fini; }, 10000));
        ASSERT_FALSE(s.echec);
    }
    qsizetype lignes(const QString &debut) const
    {
        qsizetype n = 0;
        for (const QString &l : journalDuTest())
            n += l.startsWith(debut) ? 1 : 0;
        return n;
    }

    const Profile lea_{.id = 2, .name = QStringLiteral("Lea")};
    const Profile tom_{.id = 3, .name = QStringLiteral("Tom")};
    qint64 film_ = 0;
    std::unique_ptr<TorvDb> ui_;
    std::unique_ptr<Conteneur> conteneur_;
};

TEST_F(CacheAccueilTest, DeuxPrechauffagesFontUneDemande)
{
    Suivi a;
    Suivi b;
    auto ta = suivre(prechaufferAccueilPour(k(), lea_), a);
    auto tb = suivre(prechaufferAccueilPour(k(), lea_), b);
    EXPECT_TRUE(cache().enCours.has_value());
    ASSERT_TRUE(attendre([&] { return a.fini && b.fini; }, 10000));
    EXPECT_FALSE(a.echec || b.echec);
    EXPECT_EQ(lignes(QStringLiteral("accueil: construit hors du fil en ")), 1);
    EXPECT_EQ(lignes(QStringLiteral("accueil: prechauffage deja en cours, on attend")), 1);
    ASSERT_TRUE(cache().donnees);
    EXPECT_EQ(cache().donnees->profile, std::optional<Profile>(lea_));
    EXPECT_EQ(cache().empreinte, empreinteAccueilPour(k(), lea_));
    EXPECT_FALSE(cache().enCours || cache().empreinteEnCours);
    EXPECT_EQ(cache().donnees->recentMovies.size(), 1u);

    // Current already: done at once, no request, no line.
    const auto avant = cache().donnees;
    const qsizetype journal = journalDuTest().size();
    Suivi c;
    auto tc = suivre(prechaufferAccueilPour(k(), lea_), c);
    EXPECT_TRUE(c.fini);
    EXPECT_EQ(cache().donnees, avant);
    EXPECT_EQ(journalDuTest().size(), journal);
}

TEST_F(CacheAccueilTest, DejaPretSelonProfilCompteursEtMoment)
{
    HorlogeMuraleFactice horloge(local("2024-06-15T11:59:00"));
    prechauffer(lea_);
    EXPECT_TRUE(accueilDejaPret(k(), lea_));
    EXPECT_FALSE(accueilDejaPret(k(), tom_));
    EXPECT_FALSE(accueilDejaPret(k(), std::nullopt));
    horloge.poser(local("2024-06-15T12:00:00"));
    EXPECT_FALSE(accueilDejaPret(k(), lea_)) << "the moment of the day moved on";
    horloge.poser(local("2024-06-15T11:59:30"));
    EXPECT_TRUE(accueilDejaPret(k(), lea_));
    k().monter(watchVersionProvider);
    EXPECT_FALSE(accueilDejaPret(k(), lea_));

    // The active profile's pre-warm; none without one.
    Suivi sans;
    auto ts = suivre(prechaufferAccueil(k()), sans);
    EXPECT_TRUE(sans.fini);
    k().poser(activeProfileProvider, std::optional<Profile>(lea_));
    Suivi actif;
    auto ta = suivre(prechaufferAccueil(k()), actif);
    ASSERT_TRUE(attendre([&] { return actif.fini; }, 10000));
    EXPECT_TRUE(accueilDejaPret(k(), lea_));
}

TEST_F(CacheAccueilTest, SansReponseLeCacheResteEtUnEchecRevientAuDemandeur)
{
    prechauffer(lea_);
    const auto avant = cache().donnees;
    const auto empreinteAvant = cache().empreinte;
    k().lire(executeurDeFondProvider).fermer();
    k().monter(catalogVersionProvider);
    prechauffer(lea_);
    EXPECT_EQ(lignes(QStringLiteral("accueil: prechauffage sans reponse de l isolat")), 1);
    EXPECT_EQ(cache().donnees, avant);
    EXPECT_EQ(cache().empreinte, empreinteAvant);
    EXPECT_FALSE(cache().enCours || cache().empreinteEnCours);

    // A failure passes on to the caller; the in-flight pair does not stay.
    Conteneur casse;
    donnerLesValeurs(casse, chemin(), chemin(QStringLiteral("tmp")), *ui_);
    casse.remplacer(repoProvider, [](Creation &) -> std::shared_ptr<Repo> { throw std::runtime_error("depot casse"); });
    Suivi s;
    auto t = suivre(prechaufferAccueilPour(casse, lea_), s);
    ASSERT_TRUE(attendre([&] { return s.fini; }, 10000));
    ASSERT_TRUE(s.echec);
    EXPECT_THROW(std::rethrow_exception(s.echec), std::runtime_error);
    EXPECT_FALSE(casse.lire(cacheAccueilProvider).enCours);
    EXPECT_FALSE(casse.lire(cacheAccueilProvider).empreinteEnCours);
    EXPECT_FALSE(casse.lire(cacheAccueilProvider).donnees);
}

TEST_F(CacheAccueilTest, ImagesEtTitresDeLInstantane)
{
    EXPECT_TRUE(imagesDeLAccueil(k()).isEmpty());
    EXPECT_TRUE(enrichissementsDeLAccueil(k()).empty());

    auto d = std::make_shared<HomeData>();
    const auto fiche = [](std::optional<QString> fond, std::optional<QString> logo = std::nullopt) {
        TmdbInfo f;
        f.backdrop = std::move(fond);
        f.logo = std::move(logo);
        return f;
    };
    d->heros.push_back({.series = SeriesItem{.groupKey = QStringLiteral("h1")},
                        .tmdb = fiche(QStringLiteral("/partage.jpg"), QStringLiteral("/logo.png"))});
    d->heros.push_back({.series = SeriesItem{.backdrop = QStringLiteral("http://panel/h2.jpg")}});
    d->heros.push_back({.series = SeriesItem{.backdrop = QStringLiteral("http://panel/h3.jpg")}, .tmdb = fiche({})});
    d->railNouveautes = true;
    for (int i = 0; i < 7; ++i) {
        const QString cle = QStringLiteral("n%1").arg(i);
        d->nouveautes.push_back(VodItem{.groupKey = cle});
        d->infos.insert(QStringLiteral("movie|") + cle,
                        fiche(i == 0 ? QStringLiteral("/partage.jpg") : QStringLiteral("/n%1.jpg").arg(i)));
    }
    d->railResume = true;
    d->resume.push_back({.itemKey = QStringLiteral("e:1"), .series = SeriesItem{.groupKey = QStringLiteral("s")},
                         .vod = std::nullopt});
    d->resume.back().episode = Episode{.still = QStringLiteral("http://panel/still.jpg")};
    d->resume.push_back({.itemKey = QStringLiteral("v:1"), .vod = VodItem{.groupKey = QStringLiteral("n1")}});
    d->resume.push_back({.itemKey = QStringLiteral("v:2"),
                         .vod = VodItem{.groupKey = QStringLiteral("sans"), .icon = QStringLiteral("http://i.jpg")}});
    for (int i = 0; i < 75; ++i)
        d->aEnrichir.push_back({.cleanName = QStringLiteral("T%1").arg(i), .groupKey = QString::number(i),
                                .itemType = QStringLiteral("movie")});
    cache().donnees = d;

    const QString w1280 = QStringLiteral("https://image.tmdb.org/t/p/w1280");
    EXPECT_EQ(imagesDeLAccueil(k()),
              QStringList({w1280 + "/partage.jpg", "https://image.tmdb.org/t/p/w500/logo.png", "http://panel/h2.jpg",
                           "http://panel/h3.jpg", w1280 + "/n1.jpg", w1280 + "/n2.jpg", w1280 + "/n3.jpg",
                           w1280 + "/n4.jpg", w1280 + "/n5.jpg", "http://i.jpg"}));
    const std::vector<OeuvreAEnrichir> titres = enrichissementsDeLAccueil(k());
    ASSERT_EQ(titres.size(), 60u);
    EXPECT_EQ(titres.front().groupKey, u"0");
    EXPECT_EQ(titres.back().groupKey, u"59");

    // Rails switched off show none of their pictures.
    d->railNouveautes = false;
    d->railResume = false;
    EXPECT_EQ(imagesDeLAccueil(k()).size(), 4);
}

TEST_F(CacheAccueilTest, LesVisuelsRafraichisNEcrasentPasUnCacheQuiABouge)
{
    prechauffer(lea_);
    const auto avant = cache().donnees;
    const QString empreinteAvant = *cache().empreinte;
    const QDateTime rafraichi = cache().rafraichiA.addSecs(-100);
    cache().rafraichiA = rafraichi;
    avant->poserDirect({.chaines = std::vector<Channel>{Channel{.id = 9}}, .epg = {}, .historique = true});
    ajouterFilm(c(), {.groupKey = QStringLiteral("neuf"), .addedTs = 2000});

    Suivi s;
    auto t = suivre(rafraichirVisuelsDeLAccueil(k()), s);
    ASSERT_TRUE(attendre([&] { return s.fini; }, 10000));
    ASSERT_NE(cache().donnees, avant);
    EXPECT_EQ(cache().empreinte, empreinteAvant);
    EXPECT_EQ(cache().rafraichiA, rafraichi);
    EXPECT_TRUE(cache().donnees->directPret);
    EXPECT_TRUE(cache().donnees->historique);
    EXPECT_EQ(cache().donnees->chaines.size(), 1u);
    EXPECT_EQ(cache().donnees->profile, std::optional<Profile>(lea_));

    // The page installed a newer snapshot meanwhile: the answer is dropped.
    const auto plusRecent = std::make_shared<HomeData>();
    Suivi s2;
    auto t2 = suivre(rafraichirVisuelsDeLAccueil(k()), s2);
    cache().donnees = plusRecent;
    ASSERT_TRUE(attendre([&] { return s2.fini; }, 10000));
    EXPECT_EQ(cache().donnees, plusRecent);
}

// The metadata worker as the launch sees it: what it was given, idle at once.
class TravailleurVu final : public TravailleurDeMetadonnees {
public:
    void startBackfill() override {}
    void ensure(const std::vector<OeuvreAEnrichir> &oeuvres) override { recus.push_back(oeuvres); }
    void exigerLesDetails(const std::vector<OeuvreAEnrichir> &) override {}
    QCoro::Task<bool> auRepos() override { co_return true; }
    std::vector<std::vector<OeuvreAEnrichir>> recus;
};

TEST_F(CacheAccueilTest, LeLancementEnrichitPuisRafraichitLesVisuels)
{
    auto travailleur = std::make_shared<TravailleurVu>();
    k().remplacer(tmdbWorkerProvider, [travailleur](Creation &) { return travailleur; });
    TravauxReels travaux(k());
    const auto fiches = [&] {
        std::optional<qint64> n;
        auto t = [](TravauxReels &tr, std::optional<qint64> &sortie) -> QCoro::Task<> {
            sortie = co_await tr.fichesVisibles(std::chrono::seconds(3));
        }(travaux, n);
        EXPECT_TRUE(attendre([&] { return n.has_value(); }, 10000));
        return n.value_or(-1);
    };
    // No snapshot yet: nothing to hand on.
    EXPECT_EQ(fiches(), 0);
    EXPECT_TRUE(travailleur->recus.empty());

    Suivi s;
    auto t = suivre(travaux.preparerAccueil(lea_), s);
    ASSERT_TRUE(attendre([&] { return s.fini; }, 10000));
    ASSERT_TRUE(cache().donnees);
    const auto avant = cache().donnees;
    const qint64 n = fiches();
    EXPECT_EQ(n, static_cast<qint64>(avant->aEnrichir.size()));
    ASSERT_EQ(travailleur->recus.size(), 1u);
    EXPECT_EQ(travailleur->recus[0], avant->aEnrichir);
    EXPECT_NE(cache().donnees, avant) << "the visuals were computed again";
    EXPECT_EQ(lignes(QStringLiteral("chargement: visuels de l accueil non rafraichis")), 0);
}

// Behind the closed door: a progress write queued a moment earlier is in the
// snapshot, the one-off rail migration is written on the worker without an
// incident or a preferences version, and the interface connection runs no
// statement for building, caching or reading the snapshot.
TEST_F(CacheAccueilTest, DerriereLaPorteFermeeAucuneInstructionSurLeFil)
{
    c().executer(QStringLiteral("INSERT INTO kv(key, value) VALUES ('pref.home_rails', '[\"resume\",\"top_movies\"]');"));
    demarrerLesServicesDeFond(k());
    k().poser(chargementTermineProvider, true);
    ASSERT_TRUE(k().lire(porteDuFilProvider).porteFermee());
    const int prefs = k().lire(prefsVersionProvider);
    k().lire(repoProvider).saveProgress(lea_.id, QStringLiteral("vod"),
                                       QStringLiteral("v:f%1").arg(film_), 600, 3600);

    int instructions = 0;
    sqlite3_trace_v2(
        ui_->connexion().brut(), SQLITE_TRACE_STMT,
        [](unsigned, void *n, void *, void *) {
            ++*static_cast<int *>(n);
            return 0;
        },
        &instructions);
    prechauffer(lea_);
    ASSERT_TRUE(cache().donnees);
    EXPECT_TRUE(accueilDejaPret(k(), lea_));
    imagesDeLAccueil(k());
    enrichissementsDeLAccueil(k());
    cache().donnees->info(QStringLiteral("movie"), QStringLiteral("film"));
    cache().donnees->resumeStill(cache().donnees->resume.front());
    sqlite3_trace_v2(ui_->connexion().brut(), 0, nullptr, nullptr);
    EXPECT_EQ(instructions, 0);
    EXPECT_EQ(lignes(QStringLiteral("SQL SUR LE FIL")), 0);

    ASSERT_EQ(cache().donnees->resume.size(), 1u);
    ASSERT_TRUE(cache().donnees->resume[0].vod);
    EXPECT_EQ(cache().donnees->resume[0].vod->groupKey, u"film");
    EXPECT_TRUE(cache().donnees->railResume);
    EXPECT_TRUE(cache().donnees->railNouveautes);
    EXPECT_FALSE(cache().donnees->railRecentMovies);
    EXPECT_EQ(kv(c(), QStringLiteral("migration_rail_nouveautes")), std::optional<QString>(QStringLiteral("1")));
    EXPECT_EQ(k().lire(prefsVersionProvider), prefs);
    EXPECT_EQ(journalDuTest().filter(QStringLiteral("a ECRIT pendant une lecture sous le carnet")).size(), 0);
}

} // namespace
