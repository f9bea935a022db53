// labels: db
// Page fingerprints and the two tests on them, the browse pages' warm-up on
// the real "torv-fond" worker over a real catalogue file (stored, refused when
// the filter moved meanwhile, impossible without a computation), its call from
// the launch work, and the settings warm-up through the gesture memo.
#include "core/db.h"
#include "data/accueil/cache_accueil.h"
#include "data/chargement/travaux_reels.h"
#include "data/etat/entrees.h"
#include "data/etat/pages.h"
#include "data/demandes/demandes_reglages.h"
#include "data/etat/reglages_prechauffes.h"
#include "support/boucle_evenements.h"
#include "support/journal_de_test.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>

using namespace quelso;
namespace {

using test::attendre;

TEST(EmpreintesDePage, ChampsEtTests)
{
    EXPECT_EQ(empreintePage(7, std::nullopt, 3, 12, 9), QStringLiteral("7|3|12|null|9"));
    EXPECT_EQ(empreintePage(7, 30, 3, std::nullopt, 9), QStringLiteral("7|3|null|30|9"));
    EXPECT_EQ(regardDuDirect(4, std::nullopt), QStringLiteral("null|4"));
    EXPECT_EQ(regardDuDirect(4, 2), QStringLiteral("2|4"));
    EXPECT_EQ(ClesDesReglages::totaux(5, std::nullopt), QStringLiteral("reglages.totaux|null|5"));
    EXPECT_EQ(ClesDesReglages::stats(3), QStringLiteral("reglages.stats|3"));

    struct Montrable {
        std::optional<QString> stockee;
        QString courante;
        bool attendu;
    };
    for (const Montrable &c : std::vector<Montrable>{
             {std::nullopt, "1|2|3|null|4", false},
             {"1|2|3|null|4", "9|2|3|30|8", true},     // catalogue, expiry, watch may differ
             {"1|2|3|null|4", "1|5|3|null|4", false},  // another filter
             {"1|2|3|null|4", "1|2|null|null|4", false}, // another profile
             {"1|2|3|4|5|matin", "1|2|3|4|5|soir", false}, // a home fingerprint
         })
        EXPECT_EQ(empreinteMontrable(c.stockee, c.courante), c.attendu) << c.courante.toStdString();

    // Catalogue versions 3, 4 and watch version 6 raised by background work; 5 by the user.
    const OrigineDesVersions origines{.catalogue = {3, 4}, .visionnage = {6}};
    struct Differe {
        std::optional<QString> montree;
        QString suivante;
        bool attendu;
    };
    for (const Differe &c : std::vector<Differe>{
             {std::nullopt, "2|1|1|null|5", false},
             {"2|1|1|null|5", "2|1|1|null|5", false},
             {"2|1|1|null|5", "4|1|1|null|6", true},
             {"2|1|1|null|5", "5|1|1|null|5", false},   // 5 was the user's
             {"4|1|1|null|5", "2|1|1|null|5", false},   // catalogue went down
             {"2|1|1|null|5", "4|1|1|null|7", false},   // watch 7 not from background
             {"2|1|1|null|5", "4|2|1|null|5", false},   // filter
             {"2|1|1|null|5", "4|1|2|null|5", false},   // profile
             {"2|1|1|null|5", "4|1|1|30|5", false},     // expiry
             {"2|1|1|4|5|matin", "2|1|1|4|5|soir", true}, // home: moment not compared
             {"2|1|1|4|5|matin", "4|1|1|4|6|soir", true},
             {"2|1|1|null|5", "4|1|1|null|6|soir", false}, // shapes differ
             {"2|1|1", "4|1|1", false},
             {"x|1|1|null|5", "4|1|1|null|5", false},
         })
        EXPECT_EQ(remplacementDiffere(origines, c.montree, c.suivante), c.attendu) << c.suivante.toStdString();
}

class PagesTest : public test::AvecJournal {
protected:
    void SetUp() override
    {
        AvecJournal::SetUp();
        db_ = TorvDb::open(chemin());
        db_->connexion().executer(
            QStringLiteral("INSERT INTO sources(name, kind, m3u_url, created_at) VALUES ('a', 'm3u', 'http://h/a', 0),"
                           " ('b', 'm3u', 'http://h/b', 0);"));
        db_->setKv(QStringLiteral("pref.resume_expiry_days"), QStringLiteral("30"));
        conteneur_ = std::make_unique<Conteneur>();
        donnerLesValeurs(*conteneur_, chemin(), chemin(QStringLiteral("tmp")), *db_);
        // Films: the profile and expiry asked for; series: the sources the worker reads.
        installerCalculDesPages([this](EnvironnementDeFond &env, qint64 profil, std::optional<int> expiration) {
            ++calculs_;
            while (retenir_)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            if (echouer_)
                throw std::runtime_error("calcul en panne");
            DonneesPageSeries series;
            series.vues.insert(QString::number(env.repo.sources().size()));
            DonneesPageFilms films;
            films.vus.insert(QString::number(profil) + u'|'
                             + (expiration ? QString::number(*expiration) : QStringLiteral("null")));
            return std::optional<PagesCalculees>(PagesCalculees{std::move(films), std::move(series)});
        });
    }
    void TearDown() override
    {
        retenir_ = false;
        conteneur_.reset();
        installerCalculDesPages({});
        db_.reset();
        AvecJournal::TearDown();
    }
    std::optional<bool> chauffer(const Profile &profil)
    {
        std::optional<bool> resultat;
        auto tache = [](Conteneur &c, Profile p, std::optional<bool> &r) -> QCoro::Task<> {
            r = co_await chaufferLesPages(c, p);
        }(*conteneur_, profil, resultat);
        attendre([&] { return resultat.has_value(); }, 10000);
        return resultat;
    }
    MemoirePages &memoire() { return conteneur_->lire(memoirePagesProvider); }

    std::unique_ptr<TorvDb> db_;
    std::unique_ptr<Conteneur> conteneur_;
    std::atomic<int> calculs_{0};
    std::atomic<bool> retenir_{false};
    std::atomic<bool> echouer_{false};
    const Profile lea_{.id = 4, .name = QStringLiteral("Lea")};
};

TEST_F(PagesTest, LesPagesSontRangeesPuisServiesSansDemande)
{
    conteneur_->monter(catalogVersionProvider);
    ASSERT_EQ(chauffer(lea_), true);
    const QString attendue = QStringLiteral("1|0|4|30|0");
    EXPECT_EQ(empreintePagesPour(*conteneur_, lea_.id), attendue);
    EXPECT_EQ(memoire().empreinteFilms, attendue);
    EXPECT_EQ(memoire().empreinteSeries, attendue);
    EXPECT_EQ(memoire().pageFilms->vus, QSet<QString>{QStringLiteral("4|30")});
    EXPECT_EQ(memoire().pageSeries->vues, QSet<QString>{QStringLiteral("2")});
    EXPECT_TRUE(journalContient(QStringLiteral("films/series: rangees pre-calculees hors du fil, ")));
    EXPECT_TRUE(pagesPretes(*conteneur_, lea_));

    // Ready: no second request. Another profile or a raised watch version: computed again.
    ASSERT_EQ(chauffer(lea_), true);
    EXPECT_EQ(calculs_, 1);
    EXPECT_FALSE(pagesPretes(*conteneur_, Profile{.id = 5}));
    conteneur_->monter(watchVersionProvider);
    EXPECT_FALSE(pagesPretes(*conteneur_, lea_));
    ASSERT_EQ(chauffer(lea_), true);
    EXPECT_EQ(calculs_, 2);
    EXPECT_EQ(memoire().empreinteFilms, QStringLiteral("1|0|4|30|1"));
}

TEST_F(PagesTest, UnFiltreChangePendantLeCalculNeRangeRien)
{
    retenir_ = true;
    std::optional<bool> resultat;
    auto tache = [](Conteneur &c, Profile p, std::optional<bool> &r) -> QCoro::Task<> {
        r = co_await chaufferLesPages(c, p);
    }(*conteneur_, lea_, resultat);
    ASSERT_TRUE(attendre([&] { return calculs_ == 1; }, 10000));
    conteneur_->monter(filtreVersionProvider);
    retenir_ = false;
    ASSERT_TRUE(attendre([&] { return resultat.has_value(); }, 10000));
    EXPECT_FALSE(*resultat);
    EXPECT_FALSE(memoire().pageFilms);
    EXPECT_FALSE(memoire().empreinteFilms);
    EXPECT_TRUE(journalContient(QStringLiteral("films/series: rangees pre-calculees hors du fil, ")));
}

TEST_F(PagesTest, SansCalculOuEnPanneLePreCalculEstImpossible)
{
    echouer_ = true;
    ASSERT_EQ(chauffer(lea_), false);
    installerCalculDesPages({});
    ASSERT_EQ(chauffer(lea_), false);
    EXPECT_FALSE(memoire().pageFilms);
    EXPECT_EQ(journal().filter(QStringLiteral("films/series: pre-calcul impossible (isolat de fond)")).size(), 2);
}

// The launch's home step: the home snapshot failing is logged and the pages
// are still warmed; without a profile nothing is done.
TEST_F(PagesTest, LeLancementChauffeLesPagesMemeSiLAccueilEchoue)
{
    conteneur_->remplacer(cacheAccueilProvider, [](Creation &) -> std::shared_ptr<CacheAccueil> {
        throw std::runtime_error("instantane casse");
    });
    TravauxReels travaux(*conteneur_);
    bool fini = false;
    auto lancer = [&](std::optional<Profile> p) {
        fini = false;
        auto tache = [](TravauxReels &t, std::optional<Profile> p, bool &f) -> QCoro::Task<> {
            co_await t.preparerAccueil(p);
            f = true;
        }(travaux, p, fini);
        return attendre([&] { return fini; }, 10000);
    };
    ASSERT_TRUE(lancer(std::nullopt));
    EXPECT_EQ(calculs_, 0);
    ASSERT_TRUE(lancer(lea_));
    EXPECT_TRUE(journalContient(QStringLiteral("chargement: accueil non prepare (")));
    EXPECT_TRUE(pagesPretes(*conteneur_, lea_));
}

TEST_F(PagesTest, LesReglagesSontDemandesALAvance)
{
    MemoireDeGeste &memo = conteneur_->lire(memoireDeGesteProvider);
    // Without a profile: the totals under "null", no statistics.
    conteneur_->poser(activeProfileProvider, std::optional<Profile>());
    prechaufferLesReglages(*conteneur_);
    ASSERT_TRUE(attendre([&] { return memo.lire<TotauxAffichables>("reglages.totaux|null|0").has_value(); }, 10000));
    EXPECT_EQ(*memo.lire<TotauxAffichables>("reglages.totaux|null|0"), TotauxAffichables{});

    // With one: its totals and its statistics, each under its own key.
    conteneur_->poser(activeProfileProvider, std::optional<Profile>(lea_));
    prechaufferLesReglages(*conteneur_);
    ASSERT_TRUE(attendre([&] { return memo.lire<StatistiquesDuProfil>("reglages.stats|4").has_value(); }, 10000));
    EXPECT_EQ(*memo.lire<StatistiquesDuProfil>("reglages.stats|4"), StatistiquesDuProfil{});
    ASSERT_TRUE(attendre([&] { return memo.lire<TotauxAffichables>("reglages.totaux|4|0").has_value(); }, 10000));
    ASSERT_TRUE(attendre([&] { return memo.lire<QMap<qint64, ComptesDeSource>>("reglages.comptes").has_value(); },
                         10000));
    const auto comptes = *memo.lire<QMap<qint64, ComptesDeSource>>("reglages.comptes");
    EXPECT_EQ(comptes.size(), 2);
    EXPECT_EQ(comptes.first(), ComptesDeSource{});
}

TEST_F(PagesTest, LaChargeDUnEpisodePasseParLeFilDesGestes)
{
    const auto charger = [this](SeriesItem serie, Episode episode) {
        std::optional<IssueDeLecture> issue;
        auto tache = [](Conteneur &c, SeriesItem s, Episode e, std::optional<IssueDeLecture> &r) -> QCoro::Task<> {
            QCoro::Task<IssueDeLecture> charge = chargeDeLEpisodeDepuis(c, std::move(s), std::move(e), 4);
            r = co_await std::move(charge);
        }(*conteneur_, std::move(serie), std::move(episode), issue);
        attendre([&] { return issue.has_value(); }, 10000);
        return issue;
    };
    const SeriesItem serie{.id = 7, .seriesId = QStringLiteral("s7"), .cleanName = QStringLiteral("La Serie")};
    Episode episode{.id = 70, .sourceId = 1, .seriesPk = 7, .season = 1, .episode = 5,
                    .streamId = QStringLiteral("e70"), .url = QStringLiteral("http://h/e70.mkv")};

    // The playlist's own address, read on "torv-geste".
    std::optional<IssueDeLecture> avec = charger(serie, episode);
    ASSERT_TRUE(avec.has_value());
    ASSERT_TRUE(avec->charge.has_value());
    EXPECT_EQ(avec->charge->url, u"http://h/e70.mkv");
    EXPECT_EQ(avec->charge->subtitle, u"S01 · E05");
    EXPECT_FALSE(avec->introuvable);

    // Its source gone: the worker answers without a load.
    episode.sourceId = 99;
    std::optional<IssueDeLecture> sans = charger(serie, episode);
    ASSERT_TRUE(sans.has_value());
    EXPECT_FALSE(sans->charge.has_value());
    EXPECT_TRUE(sans->introuvable);
}

// Before any home snapshot gives its pictures, the launch fetches none and
// answers 0 at once; so it does for a snapshot whose pictures are all empty.
TEST_F(PagesTest, SansImagesDeLAccueilLeLancementNEnChargeAucune)
{
    TravauxReels travaux(*conteneur_);
    for (const bool avecInstantane : {false, true}) {
        if (avecInstantane) {
            auto vide = std::make_shared<HomeData>();
            vide->heros.push_back(HeroAccueil{.series = SeriesItem{.backdrop = QString()}});
            conteneur_->lire(cacheAccueilProvider).donnees = vide;
        }
        std::optional<qint64> compte;
        auto tache = [](TravauxReels &t, std::optional<qint64> &sortie) -> QCoro::Task<> {
            sortie = co_await t.affichesVisibles(std::chrono::seconds(2));
        }(travaux, compte);
        ASSERT_TRUE(attendre([&] { return compte.has_value(); }, 1000));
        EXPECT_EQ(*compte, 0);
    }
}

} // namespace
