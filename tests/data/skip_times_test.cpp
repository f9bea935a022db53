// labels: db net
// Intro and credits times of an episode: the anime rule, the title
// similarity, and whole lookups against one loopback server standing for the
// TMDB relay, AniSkip, Jikan and IntroDB, with the caches read on a real
// "torv-geste" and the answers written by the real deferred-write pump.
#include "core/db.h"
#include "core/horloge.h"
#include "core/journal.h"
#include "data/etat/conteneur.h"
#include "data/etat/entrees.h"
#include "data/metadata/tmdb_client.h"
#include "data/skip_times.h"
#include "support/boucle_du_fil.h"
#include "support/journal_de_test.h"
#include "support/serveur_de_metadonnees.h"

#include <QDateTime>
#include <QJsonObject>

#include <gtest/gtest.h>

using namespace quelso;
using namespace quelso::test;

namespace {

// Checks how skip times are found, kept and reused, first through the pure rules, then through
// whole lookups. Each lookup reads its database caches, asks the loopback server when they don't
// answer, and queues what it learns as deferred writes. Two connections share one file: the
// service works through the deferring one, while the other seeds rows and reads back what reached
// the file. Time comes from a fake wall clock, so the 30-day cache life is tested by moving dates.
// A test must wait for the queued writes before it reads the tables.
constexpr qint64 kMaintenant = 1'750'000'000;
constexpr qint64 kJour = 86'400;
// Must equal the id given to the series row in SetUp and the 7 written out in the SQL below.
constexpr qint64 kSerie = 7;
constexpr qint64 kTmdb = 1429;

// Calls the rule on hand-made records, with no database or server.
TEST(ReglesDesSauts, AnimeSelonLePaysLaLangueOuLeGenre)
{
    struct Cas {
        const char *nom;
        FicheTmdbLegere lite;
        bool anime;
    };
    // Each record gives country, genres, then language. Padded values and the English language
    // name still match. The Animation genre is enough when no country is given, but a known
    // country such as France overrides it.
    const Cas cas[] = {
        {"Japon", {QStringLiteral(" Japon "), {}, std::nullopt, {}, {}}, true},
        {"japanese", {std::nullopt, {}, QStringLiteral("Japanese"), {}, {}}, true},
        {"animation seule", {std::nullopt, {QStringLiteral(" Animation ")}, std::nullopt, {}, {}}, true},
        {"animation en France", {QStringLiteral("France"), {QStringLiteral("Animation")}, std::nullopt, {}, {}}, false},
        {"drame", {std::nullopt, {QStringLiteral("Drame")}, std::nullopt, {}, {}}, false},
    };
    for (const Cas &c : cas)
        EXPECT_EQ(SkipTimesService::_isAnime(c.lite), c.anime) << c.nom;
}

// Dice score: twice the shared bigrams over the sum of both counts. "night" and "nacht" have four
// bigrams each and share one, so 2 × 1 / (4 + 4) = 0.25.
TEST(ReglesDesSauts, SimilariteDeDice)
{
    // One letter has no bigram, so equal strings must score 1 without going through the ratio; the
    // next two cases show that a side without bigrams otherwise scores 0.
    EXPECT_EQ(SkipTimesService::_similarity(QStringLiteral("a"), QStringLiteral("a")), 1.0);
    EXPECT_EQ(SkipTimesService::_similarity(QStringLiteral("a"), QStringLiteral("ab")), 0.0);
    EXPECT_EQ(SkipTimesService::_similarity({}, QStringLiteral("ab")), 0.0);
    // "night" and "nacht": only "ht" is shared.
    EXPECT_DOUBLE_EQ(SkipTimesService::_similarity(QStringLiteral("night"), QStringLiteral("nacht")), 0.25);
    // Repeated bigrams count once.
    EXPECT_EQ(SkipTimesService::_bigrams(QStringLiteral("aaaa")).size(), 1);
}

// Seeds one series with twelve episodes in season 2 and builds a real service whose addresses all
// lead to the loopback server.
class SautsDEpisode : public AvecJournal {
protected:
    void SetUp() override
    {
        AvecJournal::SetUp();
        // Set before the service exists, so that the dates it stores can be compared exactly with
        // kMaintenant.
        horloge_ = std::make_unique<HorlogeMuraleFactice>(QDateTime::fromSecsSinceEpoch(kMaintenant));
        db_ = TorvDb::open(chemin());
        // Writes made through this connection are queued, and `gestesEnAttente` shows what is
        // still waiting; hence the waits in `ecrit` and `toutPose`.
        db_->poserModeDiffere(true);
        // A second connection to the same file, not put in deferred mode: its inserts apply at
        // once, and its reads show only what has really been written.
        autre_ = TorvDb::open(chemin());
        conteneur_ = std::make_unique<Conteneur>();
        donnerLesValeurs(*conteneur_, chemin(), chemin(QStringLiteral("tmp")), *db_);
        conteneur_->lire(poseDesGestesProvider);
        const QString base = serveur_.base();
        service_ = std::make_unique<SkipTimesService>(*db_, &conteneur_->lire(lecteurDeGesteProvider),
                                                      contexteCourant(*conteneur_),
                                                      AdressesDesSauts{base, base, base}, serveur_.adresseDuService());
        autre_->connexion().executer(QStringLiteral(
            "INSERT INTO sources(id, name, kind, created_at) VALUES (1, 'Panel', 'xtream', 0);"
            "INSERT INTO series(id, source_id, series_id, name, clean_name, group_key) "
            "VALUES (7, 1, 's7', 'Titans', 'Titans', 'titans');"));
        // The provider numbers the season 1 to 12, whereas `fiche` numbers the same season 13 to
        // 24.
        for (int e = 1; e <= 12; ++e)
            autre_->connexion().executer(
                QStringLiteral("INSERT INTO episodes(source_id, series_pk, season, episode, stream_id) "
                               "VALUES (1, 7, 2, %1, 'e%1');")
                    .arg(e));
        serie_.id = kSerie;
        serie_.cleanName = QStringLiteral("Titans");
        serie_.groupKey = QStringLiteral("titans");
    }
    // The service goes first, as it refers to the database and to a reader obtained from the
    // container; the container goes before the database it was given.
    void TearDown() override
    {
        service_.reset();
        conteneur_.reset();
        autre_.reset();
        db_.reset();
        horloge_.reset();
        AvecJournal::TearDown();
    }

    // The series' TMDB record, and its season 2 numbered 13 to 24.
    void fiche(const std::optional<QString> &pays, const QString &titre = QStringLiteral("Shingeki no Kyojin"))
    {
        TmdbClient client(*autre_);
        TmdbInfo info;
        info.tmdbId = kTmdb;
        info.title = titre;
        info.country = pays;
        client.write(QStringLiteral("tv"), serie_.groupKey, info, kMaintenant);
        QList<QJsonObject> episodes;
        // Twelve entries, as many as the provider's episodes: the provider's episode 3 lines up
        // with the third entry, numbered 15.
        for (int e = 13; e <= 24; ++e)
            episodes.append(QJsonObject{{"episode_number", e}, {"name", QStringLiteral("E%1").arg(e)}});
        client.ecrireSaison(kTmdb, 2, episodes, kMaintenant);
    }
    // Looks up one episode by the provider's number and turns the asynchronous task into a plain
    // result, waiting at most 30 seconds.
    std::optional<TempsDeSaut> sauts(qint64 numero)
    {
        Episode e;
        e.season = 2;
        e.episode = numero;
        return attendreLaTache(service_->forEpisode(e, serie_), 30000);
    }
    // (op_start, ed_end, fetched_at) of the stored row, once written.
    std::optional<std::vector<ValeurSql>> ligne(qint64 numero)
    {
        // The tests read these columns by position: 0 is op_start, 1 op_end, 2 ed_start, 3 ed_end
        // and 4 fetched_at.
        const std::vector<LigneSql> l = autre_->connexion().lire(
            QStringLiteral("SELECT op_start, op_end, ed_start, ed_end, fetched_at FROM skip_times "
                           "WHERE series_pk = 7 AND season = 2 AND episode = ?;"),
            {numero});
        if (l.empty())
            return std::nullopt;
        return std::vector<ValeurSql>{l[0][0], l[0][1], l[0][2], l[0][3], l[0][4]};
    }
    // The deferred writes applied to the file, once `condition` shows it.
    bool ecrit(const std::function<bool()> &condition)
    {
        // An empty queue alone would not do: before the lookup's write is queued, or while it is
        // in flight, the row is not in the file yet.
        return tournerJusqua([&] { return db_->gestesEnAttente().empty() && condition(); }, 10000);
    }
    // Nothing left to write, and time for a write in flight to land.
    void toutPose()
    {
        tournerJusqua([&] { return db_->gestesEnAttente().empty(); }, 10000);
        // This condition never holds, so the loop turns for the full 200 ms.
        tournerJusqua([] { return false; }, 200);
    }
    int lignesMal() { return static_cast<int>(autre_->connexion().lire(QStringLiteral("SELECT * FROM mal_map;")).size()); }
    // Puts a row with only an intro start and a chosen date straight into the file, replacing the
    // episode's earlier row.
    void ligneStockee(qint64 numero, double op, qint64 date)
    {
        autre_->connexion().executer(
            QStringLiteral("INSERT OR REPLACE INTO skip_times VALUES (7, 2, ?, ?, NULL, NULL, NULL, ?);"),
            {numero, op, date});
    }

    ServeurDeMetadonnees serveur_;
    std::unique_ptr<HorlogeMuraleFactice> horloge_;
    std::unique_ptr<TorvDb> db_;
    std::unique_ptr<TorvDb> autre_;
    std::unique_ptr<Conteneur> conteneur_;
    std::unique_ptr<SkipTimesService> service_;
    SeriesItem serie_;
};

TEST_F(SautsDEpisode, AnimeNumeroteParTmdbPuisLigneEcrite)
{
    fiche(QStringLiteral("Japon"));
    // The right entry comes second and its main title is the English one; only its list of other
    // titles matches the TMDB title.
    serveur_.repondre("/v4/anime", 200,
                      R"({"data": [{"mal_id": 9, "title": "Autre Chose"},
                                   {"mal_id": 16498, "title": "Attack on Titan",
                                    "titles": [{"title": "Shingeki no Kyojin"}]}]})");
    // Episode 3 is asked for as 15, its TMDB number. The recap must not replace the intro, since
    // an "op" interval is present.
    serveur_.repondre("/v2/skip-times/16498/15", 200,
                      R"({"found": true, "results": [
                          {"skipType": "op", "interval": {"startTime": 10.5, "endTime": 100.5}},
                          {"skipType": "recap", "interval": {"startTime": 0, "endTime": 5}},
                          {"skipType": "ed", "interval": {"startTime": 1300, "endTime": 1390}}]})",
                      "types[]=op&types[]=ed&episodeLength=0");
    const std::optional<TempsDeSaut> t = sauts(3);
    ASSERT_TRUE(t) << serveur_.requetes().join(u' ').toStdString();
    EXPECT_EQ(*t, (TempsDeSaut{10.5, 100.5, 1300, 1390}));
    EXPECT_EQ(serveur_.requetes().filter(QStringLiteral("/v2/skip-times/16498/15?")).size(), 1);
    ASSERT_TRUE(ecrit([&] { return ligne(3) && lignesMal() == 1; })) << "the row is written under the provider's number";
    const auto l = ligne(3);
    EXPECT_EQ((*l)[0].reel(), 10.5);
    EXPECT_EQ((*l)[4].entier(), kMaintenant);
    const std::vector<LigneSql> mal =
        autre_->connexion().lire(QStringLiteral("SELECT mal_id, abs_base, fetched_at FROM mal_map WHERE series_pk = 7;"));
    ASSERT_EQ(mal.size(), 1u);
    EXPECT_EQ(mal[0][0].entier(), 16498);
    EXPECT_EQ(mal[0][2].entier(), kMaintenant);

    // Fresh for 30 days: no service is asked.
    serveur_.oublier();
    // One day short of the limit, so the stored row must give back the same four times.
    horloge_->poser(QDateTime::fromSecsSinceEpoch(kMaintenant + 29 * kJour));
    EXPECT_EQ(sauts(3), t);
    EXPECT_EQ(serveur_.nombre(), 0);
}

TEST_F(SautsDEpisode, AniSkipSansReponseLaissePlaceAIntroDb)
{
    // No skip-times answer is set up for AniSkip, so the lookup has to go on to IntroDB, by way of
    // the IMDb id from TMDB.
    fiche(QStringLiteral("Japon"));
    serveur_.repondre("/v4/anime", 200, R"({"data": [{"mal_id": 16498, "title": "Shingeki no Kyojin"}]})");
    // The padding is deliberate: the id must be trimmed both in the request to IntroDB and in the
    // stored row.
    serveur_.repondre("/tv/1429/external_ids", 200, R"({"imdb_id": " tt2560140 "})");
    serveur_.repondre("/segments", 200,
                      R"({"recap": {"start_sec": 0, "end_sec": 42.5}, "outro": {"start_sec": 1300, "end_sec": null}})");
    const std::optional<TempsDeSaut> t = sauts(3);
    ASSERT_TRUE(t) << serveur_.requetes().join(u' ').toStdString();
    // No intro: the recap stands for it.
    EXPECT_EQ(*t, (TempsDeSaut{0, 42.5, 1300, std::nullopt}));
    // IntroDB gets the provider's season and episode, 2 and 3, not the 15 used for AniSkip.
    EXPECT_EQ(serveur_.requetes().filter(QStringLiteral("/segments?imdb_id=tt2560140&season=2&episode=3")).size(), 1);
    EXPECT_EQ(serveur_.requetes().filter(QStringLiteral("/tv/1429/external_ids?")).size(), 1);
    // The negative row AniSkip wrote was replaced by IntroDB's.
    ASSERT_TRUE(ecrit([&] { return ligne(3) && !(*ligne(3))[1].estNul() && lignesMal() == 1; }));
    const auto l = ligne(3);
    // op_end tells the two rows apart: it is null in the negative row and 42.5 in the one from
    // IntroDB.
    EXPECT_EQ((*l)[1].reel(), 42.5);
    EXPECT_EQ(autre_->connexion()
                  .lire(QStringLiteral("SELECT imdb_id FROM mal_map WHERE series_pk = 7;"))
                  .front()[0]
                  .texte(),
              QStringLiteral("tt2560140"));
}

TEST_F(SautsDEpisode, LesPannesServentLaLignePerimee)
{
    // A British series is not an anime, so only the IMDb id and IntroDB are involved.
    fiche(QStringLiteral("Royaume-Uni"), QStringLiteral("Titans"));
    struct Cas {
        const char *nom;
        qint64 age;
        bool demande;
    };
    // One case on each side of the 30-day limit: the younger row is served without a request, the
    // older one is asked for again and still served when IntroDB answers 503.
    const Cas cas[] = {{"29 jours", 29 * kJour, false}, {"31 jours", 31 * kJour, true}};
    for (const Cas &c : cas) {
        SCOPED_TRACE(c.nom);
        // Forgets the previous case's requests, so that the count below belongs to this case
        // alone.
        serveur_.oublier();
        ligneStockee(5, 61.0, kMaintenant - c.age);
        serveur_.repondre("/tv/1429/external_ids", 200, R"({"imdb_id": "tt1"})");
        serveur_.repondre("/segments", 503, "{}");
        const std::optional<TempsDeSaut> t = sauts(5);
        ASSERT_TRUE(t);
        EXPECT_EQ(t->opStart, 61.0);
        EXPECT_EQ(serveur_.nombre() > 0, c.demande);
    }
    // A write queued by mistake could land after the read below and go unnoticed, so the queue is
    // drained first.
    toutPose();
    EXPECT_EQ((*ligne(5))[4].entier(), kMaintenant - 31 * kJour) << "a failure writes nothing";
}

TEST_F(SautsDEpisode, UnIdentifiantImdbSansTtEstGardeVide)
{
    fiche(std::nullopt, QStringLiteral("Titans"));
    serveur_.repondre("/tv/1429/external_ids", 200, R"({"imdb_id": "nm0001"})");
    // An id that does not start with "tt" is no use to IntroDB, so the lookup ends without times
    // and without asking for segments.
    EXPECT_FALSE(sauts(4));
    EXPECT_TRUE(serveur_.requetes().filter(QStringLiteral("/segments")).isEmpty());
    ASSERT_TRUE(ecrit([&] { return lignesMal() == 1; }));
    const std::vector<LigneSql> l = autre_->connexion().lire(
        QStringLiteral("SELECT imdb_id, imdb_checked_at FROM mal_map WHERE series_pk = 7;"));
    ASSERT_EQ(l.size(), 1u);
    // The empty id together with its check date records that the question was asked, which is what
    // holds back the next request.
    EXPECT_EQ(l[0][0].texte(), QString());
    EXPECT_EQ(l[0][1].entier(), kMaintenant);
    // Not asked again for 30 days.
    serveur_.oublier();
    EXPECT_FALSE(sauts(4));
    EXPECT_EQ(serveur_.nombre(), 0);
}

TEST_F(SautsDEpisode, UnTitreTropLointainNeDonnePasDIdentifiant)
{
    // The TMDB title finds nothing close enough; the clean name, folded
    // apart from it, is searched next.
    fiche(QStringLiteral("Japon"));
    // Neither entry can be used: one title is too far from both searches, the other has no id.
    serveur_.repondre("/v4/anime", 200, R"({"data": [{"mal_id": 5, "title": "Cowboy Bebop"}, {"title": "Sans id"}]})");
    EXPECT_FALSE(sauts(3));
    const QStringList jikan = serveur_.requetes().filter(QStringLiteral("/v4/anime?"));
    ASSERT_EQ(jikan.size(), 2);
    EXPECT_EQ(jikan[0], QStringLiteral("/v4/anime?q=Shingeki%20no%20Kyojin&type=tv&limit=5"));
    EXPECT_EQ(jikan[1], QStringLiteral("/v4/anime?q=Titans&type=tv&limit=5"));
    ASSERT_TRUE(ecrit([&] { return lignesMal() == 1; }));
    const std::vector<LigneSql> l =
        autre_->connexion().lire(QStringLiteral("SELECT mal_id, fetched_at FROM mal_map WHERE series_pk = 7;"));
    // A null id with a date records a search that found nothing.
    EXPECT_TRUE(l[0][0].estNul());
    EXPECT_EQ(l[0][1].entier(), kMaintenant);
    // A failed search is not repeated for 30 days.
    serveur_.oublier();
    EXPECT_FALSE(sauts(3));
    // Only the title search is checked here; the other services may still be asked.
    EXPECT_TRUE(serveur_.requetes().filter(QStringLiteral("/v4/anime")).isEmpty());
}

TEST_F(SautsDEpisode, UneAdresseNonSureNEstPasDemandee)
{
    fiche(QStringLiteral("Japon"));
    // Replaces the fixture's service with one whose addresses are plain http on a named host
    // instead of the loopback server.
    service_ = std::make_unique<SkipTimesService>(
        *db_, &conteneur_->lire(lecteurDeGesteProvider), contexteCourant(*conteneur_),
        AdressesDesSauts{QStringLiteral("http://exemple.invalid"), QStringLiteral("http://exemple.invalid"),
                         QStringLiteral("http://exemple.invalid")},
        QStringLiteral("http://exemple.invalid/quelso-sync"));
    EXPECT_FALSE(sauts(3));
    EXPECT_EQ(serveur_.nombre(), 0);
    toutPose();
    // A refused address is not recorded as a failed search: a dated row here would hold back later
    // searches for 30 days.
    EXPECT_EQ(lignesMal(), 0);
}

} // namespace
