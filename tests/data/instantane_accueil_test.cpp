// labels: db
// The home snapshot computed on a real "torv-fond" worker over a real
// catalogue file at a fixed local time: its rails and caps, the hero reasons,
// the slim metadata it carries, the catalogue of channels only and the empty
// one, the resume expiry, the new-releases rail topped up from its reserve,
// the watched-films query, a slow step's log line and the television rail.
#include "core/db.h"
#include "data/accueil/donnees_accueil.h"
#include "data/fond/isolat_de_fond.h"
#include "data/metadata/tmdb_info.h"
#include "support/boucle_du_fil.h"
#include "support/oeuvres_de_test.h"

#include <sqlite3.h>

#include <gtest/gtest.h>

#include <cstring>
#include <ctime>
#include <map>

using namespace quelso;
namespace {

using namespace quelso::test;

const bool kHeureDeParis = [] {
    setenv("TZ", "Europe/Paris", 1);
    tzset();
    return true;
}();

// Saturday 15 June 2024, 20:15 in Paris.
const QDateTime kMaintenant = QDateTime::fromString(QStringLiteral("2024-06-15T20:15:00"), Qt::ISODate);
constexpr qint64 kJour = 86'400;
qint64 ilYA(qint64 jours) { return kMaintenant.toSecsSinceEpoch() - jours * kJour; }

// Sets the worker thread's wall clock.
struct DemandeHorloge {
    QDateTime instant;
    QString file() const { return QStringLiteral("test.horloge"); }
    bool executer(EnvironnementDeFond &)
    {
        const QDateTime i = instant;
        poserHorlogeMurale([i] { return i; });
        return true;
    }
};

// Makes the worker's monotonic clock jump by 300 ms whenever a statement on
// the list of favourites runs, as a slow disk would.
struct DemandeFavorisLents {
    QString file() const { return QStringLiteral("test.lent"); }
    bool executer(EnvironnementDeFond &env)
    {
        static thread_local HorlogeFactice *horloge = nullptr;
        delete horloge;
        horloge = new HorlogeFactice;
        sqlite3_trace_v2(
            env.db.connexion().brut(), SQLITE_TRACE_STMT,
            [](unsigned, void *, void *instruction, void *) {
                const char *sql = sqlite3_sql(static_cast<sqlite3_stmt *>(instruction));
                static thread_local bool fait = false;
                if (!fait && sql && std::strstr(sql, "SELECT item_type, item_key FROM favorites")) {
                    fait = true;
                    horloge->avancerMs(300);
                }
                return 0;
            },
            nullptr);
        return true;
    }
};

// A metadata record with everything the slim form leaves behind.
TmdbInfo ficheComplete(qint64 id, const QString &fond)
{
    TmdbInfo f;
    f.tmdbId = id;
    f.title = QStringLiteral("Titre %1").arg(id);
    f.backdrop = fond;
    f.poster = QStringLiteral("/p%1.jpg").arg(id);
    f.overview = QStringLiteral("Un long resume qui passe sans peine les quarante caracteres voulus.");
    f.rating = 7.5;
    f.logo = QStringLiteral("/l%1.png").arg(id);
    f.cast = {TmdbCastMember{QStringLiteral("Actrice"), QStringLiteral("Role"), std::nullopt}};
    f.trailers = {TmdbVideo{QStringLiteral("abc"), QStringLiteral("Bande")}};
    f.seasonNames = {{1, QStringLiteral("Saison 1")}};
    f.realisation = {TmdbCastMember{QStringLiteral("Realisatrice"), std::nullopt, std::nullopt}};
    f.scenario = {QStringLiteral("Scenariste")};
    f.pays = {QStringLiteral("FR")};
    f.classifications = {{QStringLiteral("FR"), QStringLiteral("12")}};
    f.prochainEpisode = TmdbEpisode{.episode = 3};
    f.versionDetails = 1;
    f.nombreDeSaisons = 2;
    return f;
}

void ecrireFiche(Connexion &c, const QString &itemType, const QString &groupKey, const TmdbInfo &f)
{
    c.executer(QStringLiteral("INSERT INTO tmdb_cache(item_type, group_key, tmdb_id, title, poster, backdrop, overview, "
                              "rating, genres, cast_json, fetched_at, extra_json) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, "
                              "?, ?, ?);"),
               {itemType, groupKey, f.tmdbId, f.title, f.poster, f.backdrop, f.overview, f.rating, f.genresToJson(),
                f.castToJson(), kMaintenant.toSecsSinceEpoch(), f.extraToJson()});
}

class InstantaneAccueil : public AvecCatalogue {
protected:
    void SetUp() override
    {
        AvecCatalogue::SetUp();
        horloge_ = std::make_unique<HorlogeMuraleFactice>(kMaintenant);
        isolat_ = std::make_unique<IsolatDeFond>(chemin(), nullptr, QStringLiteral("torv-fond"));
        ASSERT_TRUE(demander(DemandeHorloge{kMaintenant}).value_or(false));
    }
    void TearDown() override
    {
        isolat_.reset();
        horloge_.reset();
        AvecCatalogue::TearDown();
    }
    template <class D>
    std::optional<ResultatDe<D>> demander(D demande)
    {
        // A new generation each time, as after a catalogue change: the
        // worker forgets its memos.
        return attendreLeFutur(isolat_->demander(std::move(demande), ContexteDeFond{.generation = ++generation_}));
    }
    HomeData accueil(std::optional<qint64> profil)
    {
        std::optional<Profile> p;
        if (profil)
            p = Profile{.id = *profil, .name = QStringLiteral("P")};
        // The projection's first-added time, as an import leaves it.
        c().executer(QStringLiteral("UPDATE vod SET work_added_ts = added_ts;"));
        c().executer(QStringLiteral("UPDATE series SET work_added_ts = added_ts;"));
        std::optional<HomeData> d = demander(DemandeAccueil{.profile = p});
        EXPECT_TRUE(d.has_value());
        return d ? std::move(*d) : HomeData();
    }
    void profil(qint64 id)
    {
        c().executer(QStringLiteral("INSERT INTO profiles(id, name, created_at) VALUES (?, ?, 0);"),
                     {id, QStringLiteral("P%1").arg(id)});
    }
    qint64 episode(qint64 seriePk, int numero, std::optional<qint64> ajoute)
    {
        c().executer(QStringLiteral("INSERT INTO episodes(source_id, series_pk, season, episode, stream_id, added_ts) "
                                    "VALUES (1, ?, 1, ?, ?, ?);"),
                     {seriePk, numero, QStringLiteral("ep%1_%2").arg(seriePk).arg(numero), ajoute});
        return c().dernierIdInsere();
    }
    void progression(qint64 profil, const QString &type, const QString &cle, qint64 misAJour,
                     std::optional<QString> groupe = std::nullopt)
    {
        c().executer(QStringLiteral("INSERT INTO watch(profile_id, item_type, item_key, position_s, duration_s, "
                                    "watched, updated_at, series_group) VALUES (?, ?, ?, 100, 3000, 0, ?, ?);"),
                     {profil, type, cle, misAJour, groupe});
    }
    void favori(qint64 profil, const QString &type, const QString &cle)
    {
        c().executer(QStringLiteral("INSERT INTO favorites(profile_id, item_type, item_key, added_at) "
                                    "VALUES (?, ?, ?, ?);"),
                     {profil, type, cle, ilYA(1)});
    }
    qint64 chaine(int n, const QString &epg = {})
    {
        c().executer(QStringLiteral("INSERT INTO live_channels(source_id, stream_id, name, num, epg_id) "
                                    "VALUES (1, ?, ?, ?, ?);"),
                     {QStringLiteral("c%1").arg(n), QStringLiteral("Chaine %1").arg(n, 2, 10, QLatin1Char('0')), n,
                      epg.isEmpty() ? ValeurSql() : ValeurSql(epg)});
        return c().dernierIdInsere();
    }

    std::unique_ptr<HorlogeMuraleFactice> horloge_;
    std::unique_ptr<IsolatDeFond> isolat_;
    int generation_ = 0;
};

// Five hero series whose reasons differ, 35 films (two versions of one
// work), a profile with a list, a resumed episode and watched films.
TEST_F(InstantaneAccueil, RailsPlafondsHerosEtFichesAllegees)
{
    ajouterSource(c(), 1);
    profil(2);
    profil(3);
    for (int i = 0; i < 35; ++i)
        ajouterFilm(c(), {.groupKey = QStringLiteral("film %1").arg(i, 2, 10, QLatin1Char('0')),
                          .addedTs = ilYA(60 - i),
                          .rating = 5.0 + i % 5});
    const qint64 autreVersion = ajouterFilm(c(), {.groupKey = QStringLiteral("film 34"), .addedTs = ilYA(70),
                                                  .versionLabel = QStringLiteral("VOSTFR"), .rating = 9.9});
    const QString fond = QStringLiteral("/fond.jpg");
    const auto serie = [&](const char *cle, std::optional<qint64> ajoute) {
        const qint64 id = ajouterSerie(c(), {.groupKey = QString::fromLatin1(cle), .addedTs = ajoute, .rating = 6});
        c().executer(QStringLiteral("UPDATE series SET backdrop = ? WHERE id = ?;"),
                     {QStringLiteral("http://panel/%1.jpg").arg(id), id});
        return id;
    };
    const qint64 reprise = serie("reprise", ilYA(40));
    serie("semaine", ilYA(3));
    serie("liste10", ilYA(10));
    serie("mois", ilYA(10));
    serie("sansdate", std::nullopt);
    // Resumed, listed and with a new episode.
    episode(reprise, 1, ilYA(20));
    episode(reprise, 2, ilYA(2));
    progression(2, QStringLiteral("episode"), QStringLiteral("e:ep%1_1").arg(reprise), ilYA(1),
                QStringLiteral("reprise"));
    for (const char *cle : {"reprise", "semaine", "liste10", "sansdate"})
        favori(2, QStringLiteral("series_group"), QString::fromLatin1(cle));
    favori(2, QStringLiteral("vod_group"), QStringLiteral("film 03"));
    // A film watched in the version the top rail shows.
    const QString meilleur = QStringLiteral("v:f%1").arg(autreVersion);
    c().executer(QStringLiteral("INSERT INTO watch(profile_id, item_type, item_key, watched, updated_at) "
                                "VALUES (2, 'vod', ?, 1, ?);"),
                 {meilleur, ilYA(5)});
    ecrireFiche(c(), QStringLiteral("movie"), QStringLiteral("film 34"), ficheComplete(34, fond));
    ecrireFiche(c(), QStringLiteral("movie"), QStringLiteral("film 33"), ficheComplete(33, fond));

    const HomeData d = accueil(2);
    EXPECT_FALSE(d.repo || d.tmdb || d.prefs);
    ASSERT_TRUE(d.profile);
    EXPECT_EQ(d.profile->id, 2);
    EXPECT_EQ(d.recentMovies.size(), 30u);
    QSet<QString> oeuvres;
    for (const VodItem &f : d.recentMovies)
        oeuvres.insert(f.groupKey);
    EXPECT_EQ(oeuvres.size(), 30) << "one film per work";
    EXPECT_EQ(d.topMovies.size(), 10u);
    EXPECT_FALSE(d.chainesSeules);
    EXPECT_FALSE(d.directPret);
    EXPECT_TRUE(d.chaines.empty());
    EXPECT_TRUE(d.epg.isEmpty());

    std::map<QString, HeroRaison> raisons;
    for (const HeroAccueil &h : d.heros)
        raisons[h.series.groupKey] = h.raison;
    const std::map<QString, HeroRaison> attendues{
        {"reprise", HeroRaison::reprise},        {"semaine", HeroRaison::cetteSemaine},
        {"liste10", HeroRaison::dansVotreListe}, {"mois", HeroRaison::ceMoisCi},
        {"sansdate", HeroRaison::dansVotreListe},
    };
    EXPECT_EQ(raisons, attendues);
    EXPECT_EQ(d.heros.size(), 5u);
    for (const HeroAccueil &h : d.heros)
        EXPECT_EQ(h.reprise.has_value(), h.series.groupKey == u"reprise") << h.series.groupKey.toStdString();

    // The hero working fields stay on the worker.
    EXPECT_TRUE(d.reprisesParSerie.empty());
    EXPECT_TRUE(d.candidatsHeros.isEmpty());
    EXPECT_TRUE(d.clesHeros.isEmpty());

    ASSERT_EQ(d.resume.size(), 1u);
    EXPECT_TRUE(d.stills.contains(d.resume[0].itemKey));
    EXPECT_EQ(d.favSeries.size(), 4u);
    EXPECT_EQ(d.favMovies.size(), 1u);
    EXPECT_EQ(d.maListe.size(), 5u);
    ASSERT_EQ(d.duNouveau.size(), 1u);
    EXPECT_EQ(d.duNouveau[0].groupKey, u"semaine");
    ASSERT_EQ(d.newEpisodes.size(), 1u);
    EXPECT_EQ(d.newEpisodes[0].series.groupKey, u"reprise");
    EXPECT_EQ(d.clesVodVues, QSet<QString>{meilleur});
    EXPECT_TRUE(d.filmsVus.contains(QStringLiteral("film 34")));
    EXPECT_TRUE(d.railResume && d.railFavorites && d.railRecentMovies && d.railTopMovies && d.railRecentSeries
                && d.railTopSeries && d.railNouveautes);
    ASSERT_TRUE(d.aLaUne);
    EXPECT_EQ(d.aLaUne->groupKey, u"film 34");
    EXPECT_FALSE(d.aEnrichir.empty());
    EXPECT_EQ(d.aEnrichir.front().itemType, u"tv");

    // Slim records: what the cards need, nothing of the record page.
    ASSERT_TRUE(d.infos.contains(QStringLiteral("movie|film 34")));
    const std::optional<TmdbInfo> &f = d.infos.value(QStringLiteral("movie|film 34"));
    ASSERT_TRUE(f);
    EXPECT_EQ(f->backdrop, fond);
    EXPECT_EQ(f->logo, QStringLiteral("/l34.png"));
    EXPECT_EQ(f->nombreDeSaisons, 2);
    EXPECT_TRUE(f->cast.isEmpty());
    EXPECT_TRUE(f->trailers.isEmpty());
    EXPECT_TRUE(f->seasonNames.isEmpty());
    EXPECT_TRUE(f->realisation.isEmpty() && f->scenario.isEmpty() && f->pays.isEmpty());
    EXPECT_TRUE(f->classifications.isEmpty());
    EXPECT_EQ(f->versionDetails, 0);
    EXPECT_FALSE(f->prochainEpisode);
    // A title without metadata is remembered as absent; the copy reads its memo only.
    ASSERT_TRUE(d.infos.contains(QStringLiteral("movie|film 10")));
    EXPECT_FALSE(d.infos.value(QStringLiteral("movie|film 10")));
    HomeData copie = d;
    EXPECT_FALSE(copie.info(QStringLiteral("movie"), QStringLiteral("inconnu")));
    EXPECT_FALSE(copie.infos.contains(QStringLiteral("movie|inconnu")));

    // Another profile, without a list: the same series for other reasons.
    const HomeData autre = accueil(3);
    std::map<QString, HeroRaison> sansListe;
    for (const HeroAccueil &h : autre.heros)
        sansListe[h.series.groupKey] = h.raison;
    const std::map<QString, HeroRaison> attenduesSansListe{
        {"reprise", HeroRaison::serie},   {"semaine", HeroRaison::cetteSemaine}, {"liste10", HeroRaison::ceMoisCi},
        {"mois", HeroRaison::ceMoisCi},   {"sansdate", HeroRaison::serie},
    };
    EXPECT_EQ(sansListe, attenduesSansListe);

    // No profile: no resume, no list, nothing seen.
    const HomeData personne = accueil(std::nullopt);
    EXPECT_FALSE(personne.profile);
    EXPECT_TRUE(personne.resume.empty() && personne.maListe.empty() && personne.favMovies.empty()
                && personne.favSeries.empty() && personne.duNouveau.empty() && personne.newEpisodes.empty());
    EXPECT_TRUE(personne.clesVodVues.isEmpty() && personne.filmsVus.isEmpty() && personne.reprisAilleurs.isEmpty()
                && personne.seriesVues.isEmpty());
    EXPECT_EQ(personne.heros.size(), 5u);
    EXPECT_FALSE(personne.railResume || personne.railFavorites);
}

TEST_F(InstantaneAccueil, ChainesSeulesEtCatalogueVide)
{
    // No source at all.
    HomeData d = accueil(std::nullopt);
    EXPECT_TRUE(d.sansVod);
    ASSERT_TRUE(d.chainesSeules);
    EXPECT_TRUE(d.chainesSeules->empty());
    EXPECT_FALSE(d.aDesSources);

    // A source without anything yet.
    ajouterSource(c(), 1);
    d = accueil(std::nullopt);
    EXPECT_TRUE(d.aDesSources);
    EXPECT_TRUE(d.chainesSeules && d.chainesSeules->empty());

    // Channels only: the first 24, and the later steps do not run.
    for (int i = 1; i <= 30; ++i)
        chaine(i);
    profil(2);
    d = accueil(2);
    EXPECT_TRUE(d.sansVod);
    ASSERT_TRUE(d.chainesSeules);
    ASSERT_EQ(d.chainesSeules->size(), 24u);
    EXPECT_EQ(d.chainesSeules->front().name, u"Chaine 01");
    EXPECT_EQ(d.chainesSeules->back().name, u"Chaine 24");
    EXPECT_FALSE(d.railResume || d.railFavorites || d.railRecentMovies || d.railTopMovies || d.railRecentSeries
                 || d.railTopSeries || d.railNouveautes);
    EXPECT_TRUE(d.aEnrichir.empty());
    EXPECT_TRUE(d.heros.empty());
}

TEST_F(InstantaneAccueil, ExpirationDeLaReprise)
{
    ajouterSource(c(), 1);
    profil(2);
    const qint64 ancien = ajouterFilm(c(), {.groupKey = QStringLiteral("ancien"), .addedTs = ilYA(100)});
    const qint64 recent = ajouterFilm(c(), {.groupKey = QStringLiteral("recent"), .addedTs = ilYA(100)});
    progression(2, QStringLiteral("vod"), QStringLiteral("v:f%1").arg(ancien), ilYA(31));
    progression(2, QStringLiteral("vod"), QStringLiteral("v:f%1").arg(recent), ilYA(2));
    struct Cas {
        const char *jours;
        QStringList attendus;
    };
    for (const Cas &cas : {Cas{nullptr, {"recent", "ancien"}}, Cas{"0", {"recent", "ancien"}},
                           Cas{"30", {"recent"}}, Cas{"40", {"recent", "ancien"}}}) {
        if (cas.jours)
            c().executer(QStringLiteral("INSERT OR REPLACE INTO kv(key, value) VALUES ('pref.resume_expiry_days', ?);"),
                         {QString::fromLatin1(cas.jours)});
        const HomeData d = accueil(2);
        QStringList vus;
        for (const ResumeEntry &r : d.resume)
            vus << (r.vod ? r.vod->groupKey : QString());
        EXPECT_EQ(vus, cas.attendus) << (cas.jours ? cas.jours : "absent");
    }
}

// 24 recent films: 18 of this year (3 with a backdrop) and 6 older ones with
// a backdrop, which do not fit and wait in the reserve.
TEST_F(InstantaneAccueil, NouveautesCompleteesParLaReserve)
{
    ajouterSource(c(), 1);
    QStringList avecFond;
    for (int i = 0; i < 24; ++i) {
        const bool vieux = i % 4 == 1;
        const QString cle = QStringLiteral("n%1").arg(i, 2, 10, QLatin1Char('0'));
        ajouterFilm(c(), {.groupKey = cle, .addedTs = ilYA(50 - i), .year = vieux ? 2000 : 2024});
        if (vieux || i == 2 || i == 10 || i == 20) {
            TmdbInfo f;
            f.tmdbId = 100 + i;
            f.backdrop = QStringLiteral("/b%1.jpg").arg(i);
            ecrireFiche(c(), QStringLiteral("movie"), cle, f);
        }
    }
    const HomeData d = accueil(std::nullopt);
    QStringList cles;
    for (const VodItem &f : d.nouveautes)
        cles << f.groupKey;
    // Fitting ones newest first, then the reserve in recency order, up to 8.
    EXPECT_EQ(cles, QStringList({"n20", "n10", "n02", "n21", "n17", "n13", "n09", "n05"}));
}

TEST_F(InstantaneAccueil, FilmsVusParVersionSansSqlAssemble)
{
    ajouterSource(c(), 1);
    profil(2);
    profil(3);
    c().executer(QStringLiteral("INSERT INTO watch(profile_id, item_type, item_key, watched, updated_at) VALUES "
                                "(2, 'vod', 'v:1', 1, 0), (2, 'vod', 'v:2', 0, 0), (2, 'episode', 'v:3', 1, 0), "
                                "(3, 'vod', 'v:4', 1, 0);"));
    Repo repo(*db_);
    // Counted on the handle's own connection.
    int avant = 0;
    sqlite3_trace_v2(
        c().brut(), SQLITE_TRACE_STMT,
        [](unsigned, void *n, void *, void *) {
            ++*static_cast<int *>(n);
            return 0;
        },
        &avant);
    EXPECT_TRUE(seenVodKeys(repo, 2, {}).isEmpty());
    EXPECT_EQ(avant, 0) << "no statement for no key";
    const QString piege = QStringLiteral("v:1') OR 1=1 --");
    EXPECT_EQ(seenVodKeys(repo, 2, {"v:1", "v:2", "v:3", "v:4", piege}), QSet<QString>{"v:1"});
    EXPECT_EQ(avant, 1);
    sqlite3_trace_v2(c().brut(), 0, nullptr, nullptr);
}

TEST_F(InstantaneAccueil, UneEtapeLenteEstJournalisee)
{
    ajouterSource(c(), 1);
    profil(2);
    ajouterFilm(c(), {.groupKey = QStringLiteral("film"), .addedTs = ilYA(1)});
    ASSERT_TRUE(demander(DemandeFavorisLents{}).value_or(false));
    accueil(2);
    const QStringList lentes = journalDuTest().filter(QStringLiteral("accueil: etape "));
    EXPECT_EQ(lentes, QStringList{QStringLiteral("accueil: etape maListe 300ms (hors fil)")});
}

// The television rail alone, then the programmes of known channels only.
TEST_F(InstantaneAccueil, LeDirectSeulOuSesProgrammes)
{
    ajouterSource(c(), 1);
    ajouterFilm(c(), {.groupKey = QStringLiteral("film"), .addedTs = ilYA(1)});
    for (int i = 1; i <= 10; ++i)
        chaine(i, QStringLiteral("g%1").arg(i));
    c().executer(QStringLiteral("INSERT INTO epg(source_id, channel_id, start_ts, stop_ts, title) VALUES "
                                "(1, 'g1', ?, ?, 'Journal'), (1, 'g1', ?, ?, 'Film du soir');"),
                 {kMaintenant.toSecsSinceEpoch() - 600, kMaintenant.toSecsSinceEpoch() + 600,
                  kMaintenant.toSecsSinceEpoch() + 600, kMaintenant.toSecsSinceEpoch() + 6000});

    const std::optional<HomeData::ResultatDirect> tout = demander(DemandeDirect{});
    ASSERT_TRUE(tout);
    ASSERT_TRUE(tout->chaines);
    EXPECT_EQ(tout->chaines->size(), 8u);
    EXPECT_FALSE(tout->trending);
    EXPECT_FALSE(tout->historique);
    EXPECT_EQ(tout->epg.size(), 8);
    const MaintenantEtEnsuite premiere = tout->epg.value(tout->chaines->front().id);
    ASSERT_TRUE(premiere.first && premiere.second);
    EXPECT_EQ(premiere.first->title, u"Journal");
    EXPECT_EQ(premiere.second->title, u"Film du soir");

    HomeData d;
    d.poserDirect(*tout);
    EXPECT_TRUE(d.directPret);
    EXPECT_EQ(d.chaines.size(), 8u);
    EXPECT_EQ(d.epgDe(d.chaines.front()).first->title, u"Journal");

    const std::vector<Channel> deux(tout->chaines->begin(), tout->chaines->begin() + 2);
    const std::optional<HomeData::ResultatDirect> programmes = demander(DemandeDirect{.chaines = deux});
    ASSERT_TRUE(programmes);
    EXPECT_FALSE(programmes->chaines);
    EXPECT_FALSE(programmes->trending || programmes->historique);
    EXPECT_EQ(programmes->epg.size(), 2);
    d.poserDirect(*programmes);
    EXPECT_EQ(d.chaines.size(), 8u) << "only the programmes change";
    EXPECT_EQ(d.epg.size(), 2);

    // A snapshot for the home never carries its rail.
    const HomeData a = accueil(std::nullopt);
    EXPECT_FALSE(a.directPret);
    EXPECT_TRUE(a.chaines.empty());
}

} // namespace
