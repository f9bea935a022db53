// labels: db
// The home rails over a real catalogue file: what is trending on live
// television (scores, one entry per channel family, separators and hidden
// categories left out, one computation a minute), the still of an episode
// whose season the provider numbers on, the landmarks of the latest films,
// the new episodes of favourite series and the most watched channels.
#include "core/db.h"
#include "data/metadata/tmdb_info.h"
#include "data/repo/repo.h"
#include "support/connexion_epiee.h"
#include "support/journal_de_test.h"
#include "support/oeuvres_de_test.h"

#include <gtest/gtest.h>

#include <ctime>

using namespace quelso;
namespace {

using namespace quelso::test;

const bool kHeureDeParis = [] {
    setenv("TZ", "Europe/Paris", 1);
    tzset();
    return true;
}();

QDateTime local(const char *texte) { return QDateTime::fromString(QString::fromLatin1(texte), Qt::ISODate); }
qint64 secondes(const char *texte) { return local(texte).toSecsSinceEpoch(); }

// A catalogue whose connection counts the statements it runs.
class Accueil : public AvecJournal {
protected:
    void SetUp() override
    {
        AvecJournal::SetUp();
        db_ = TorvDb::open(chemin(), [this](std::unique_ptr<Connexion> brute) {
            auto e = std::make_unique<ConnexionEpiee>(std::move(brute));
            espion_ = e.get();
            return e;
        });
        ajouterSource(c(), 1);
        c().executer(QStringLiteral("INSERT INTO profiles(id, name, created_at) VALUES (1, 'Lea', 0);"));
        repo_ = std::make_unique<Repo>(*db_);
    }
    void TearDown() override
    {
        repo_.reset();
        db_.reset();
        AvecJournal::TearDown();
    }
    Connexion &c() { return db_->connexion(); }

    qint64 chaine(const QString &nom, std::optional<qint64> num, const QString &cat, const QString &epg)
    {
        c().executer(QStringLiteral("INSERT INTO live_channels(source_id, stream_id, name, cat_id, epg_id, num, "
                                    "name_fold) VALUES (1, ?, ?, ?, ?, ?, torv_fold(?));"),
                     {QString::number(++flux_), nom, cat, epg, num ? ValeurSql(*num) : ValeurSql(), nom});
        return c().dernierIdInsere();
    }
    void programme(const QString &epg, const char *debut, const char *fin, const QString &titre)
    {
        c().executer(QStringLiteral("INSERT INTO epg(source_id, channel_id, start_ts, stop_ts, title) VALUES (1, ?, ?, "
                                    "?, ?);"),
                     {epg, secondes(debut), secondes(fin), titre});
    }
    QStringList noms(const std::vector<TendanceDuDirect> &tendances)
    {
        QStringList n;
        for (const TendanceDuDirect &t : tendances)
            n << t.channel.name + QStringLiteral(" / ") + t.programme + QStringLiteral(" / ")
                     + QString::number(t.score);
        return n;
    }

    std::unique_ptr<TorvDb> db_;
    ConnexionEpiee *espion_ = nullptr;
    std::unique_ptr<Repo> repo_;
    int flux_ = 0;
};

TEST(Tendances, ScoreDesProgrammes)
{
    struct Cas {
        const char *titre;
        std::optional<QString> categorie;
        const char *debut;
        const char *fin;
        double score;
    };
    const char *maintenant = "2026-03-14T21:00:00";
    for (const Cas &cas : std::vector<Cas>{
             // ligue 1 (3), en direct (1), direct (1)
             {"Ligue 1 en direct", std::nullopt, "2026-03-14T20:00:00", "2026-03-14T23:00:00", 5},
             {"Ligue 1 en direct", QStringLiteral("Chaînes SPORT"), "2026-03-14T20:00:00", "2026-03-14T23:00:00", 5.5},
             {"Le grand débat", QStringLiteral("Sport"), "2026-03-14T20:00:00", "2026-03-14T23:00:00", 0},
             {"FINALE — Coupe du Monde !", std::nullopt, "2026-03-14T20:00:00", "2026-03-14T23:00:00", 10},
             {"Liga: Real - Barça", std::nullopt, "2026-03-14T20:00:00", "2026-03-14T23:00:00", 3},
             {"Football féminin", std::nullopt, "2026-03-14T20:00:00", "2026-03-14T23:00:00", 3},
             {"Direct-to-video", std::nullopt, "2026-03-14T20:00:00", "2026-03-14T23:00:00", 1},
             // An evening feature that has just begun: 95 minutes from 20:50.
             {"Le film du soir", std::nullopt, "2026-03-14T20:50:00", "2026-03-14T22:25:00", 0.5},
             // Started 30 minutes ago or more, too short, or begun at 19 h: no bonus.
             {"Le film du soir", std::nullopt, "2026-03-14T20:30:00", "2026-03-14T22:05:00", 0},
             {"Le film du soir", std::nullopt, "2026-03-14T20:50:00", "2026-03-14T22:10:00", 0},
         }) {
        EXPECT_EQ(Repo::trendingScore(cas.categorie, secondes(maintenant), secondes(cas.debut), secondes(cas.fin),
                                      QString::fromUtf8(cas.titre)),
                  cas.score)
            << cas.titre << " " << cas.debut;
    }
    // At 22:05 the 20:50 feature began 75 minutes ago.
    EXPECT_EQ(Repo::trendingScore(std::nullopt, secondes("2026-03-14T22:05:00"), secondes("2026-03-14T20:50:00"),
                                  secondes("2026-03-14T22:25:00"), QStringLiteral("Le film du soir")),
              0);
    EXPECT_EQ(Repo::nomDeBaseDeChaine(QStringLiteral("Canal Neuf FHD")), QStringLiteral("canal neuf"));
    EXPECT_EQ(Repo::nomDeBaseDeChaine(QStringLiteral("CANAL NEUF HD 2")), QStringLiteral("canal neuf"));
    EXPECT_EQ(Repo::nomDeBaseDeChaine(QStringLiteral("FR Only  Event 4K 12")), QString());
    EXPECT_EQ(Repo::nomDeBaseDeChaine(QStringLiteral("Chaîne HDR")), QStringLiteral("chaine hdr"));
}

TEST_F(Accueil, CeQuiPasseALaTele)
{
    ajouterCategorie(c(), 1, QStringLiteral("live"), QStringLiteral("1"), QStringLiteral("Chaînes Sport"));
    ajouterCategorie(c(), 1, QStringLiteral("live"), QStringLiteral("2"), QStringLiteral("Généralistes"));
    ajouterCategorie(c(), 1, QStringLiteral("live"), QStringLiteral("3"), QStringLiteral("Cachées"));
    masquerCategorie(c(), 1, QStringLiteral("live"), QStringLiteral("3"));
    chaine(QStringLiteral("Canal Neuf HD"), 5, QStringLiteral("1"), QStringLiteral("canal9.fr"));
    chaine(QStringLiteral("Canal Neuf FHD"), 6, QStringLiteral("1"), QStringLiteral("canal9fhd.fr"));
    chaine(QStringLiteral("----- SPORTS -----"), 1, QStringLiteral("1"), QStringLiteral("sep.fr"));
    chaine(QStringLiteral("Cinéma Plus"), std::nullopt, QStringLiteral("2"), QStringLiteral("cine.fr"));
    chaine(QStringLiteral("Ciné Replay"), 9, QStringLiteral("2"), QStringLiteral("replay.fr"));
    // The guide names it in another case.
    chaine(QStringLiteral("Stade TV"), 8, QStringLiteral("1"), QStringLiteral("STADE.fr"));
    chaine(QStringLiteral("Info Continu"), 3, QStringLiteral("2"), QStringLiteral("info.fr"));
    chaine(QStringLiteral("Sport Cache"), 4, QStringLiteral("3"), QStringLiteral("cache.fr"));
    programme(QStringLiteral("canal9.fr"), "2026-03-14T20:00:00", "2026-03-14T23:00:00",
              QStringLiteral("Ligue 1 en direct"));
    programme(QStringLiteral("canal9.fr"), "2026-03-14T18:00:00", "2026-03-14T20:00:00",
              QStringLiteral("Finale du tournoi"));
    programme(QStringLiteral("canal9fhd.fr"), "2026-03-14T20:30:00", "2026-03-14T22:30:00",
              QStringLiteral("Rugby : Top 14"));
    programme(QStringLiteral("sep.fr"), "2026-03-14T20:00:00", "2026-03-14T23:00:00", QStringLiteral("Finale"));
    programme(QStringLiteral("cine.fr"), "2026-03-14T20:50:00", "2026-03-14T22:25:00", QStringLiteral("Le film du soir"));
    // The same programme on another channel: only the better-ranked one stays.
    programme(QStringLiteral("replay.fr"), "2026-03-14T20:50:00", "2026-03-14T22:25:00",
              QStringLiteral("LE FILM DU SOIR"));
    programme(QStringLiteral("stade.fr"), "2026-03-14T20:00:00", "2026-03-14T23:00:00", QStringLiteral("Tennis"));
    programme(QStringLiteral("info.fr"), "2026-03-14T20:00:00", "2026-03-14T23:00:00", QStringLiteral("Journal"));
    programme(QStringLiteral("cache.fr"), "2026-03-14T20:00:00", "2026-03-14T23:00:00", QStringLiteral("Finale"));

    HorlogeMuraleFactice horloge(local("2026-03-14T21:00:10"));
    EXPECT_EQ(noms(repo_->trendingOnTv()),
              (QStringList{"Canal Neuf HD / Ligue 1 en direct / 5.5", "Stade TV / Tennis / 3.5",
                           "Ciné Replay / LE FILM DU SOIR / 0.5"}));

    // Within the minute: answered from the memo, no statement.
    const int avant = espion_->instructions;
    horloge.poser(local("2026-03-14T21:00:50"));
    EXPECT_EQ(repo_->trendingOnTv().size(), 3u);
    EXPECT_EQ(espion_->instructions, avant);

    // At 22:05 the feature has no bonus left: the rail is computed again.
    horloge.poser(local("2026-03-14T22:05:00"));
    EXPECT_EQ(noms(repo_->trendingOnTv()), (QStringList{"Canal Neuf HD / Ligue 1 en direct / 5.5", "Stade TV / Tennis / 3.5"}));
    EXPECT_GT(espion_->instructions, avant);
}

TEST_F(Accueil, ImageDUnEpisode)
{
    const qint64 serie = ajouterSerie(c(), {.groupKey = QStringLiteral("la serie")});
    ajouterFiche(c(), {.groupKey = QStringLiteral("la serie"), .itemType = QStringLiteral("tv"), .tmdbId = 77});
    // TMDB numbers the season 1 to 10, the provider 101 to 110; the season
    // sentinel (-1) has a still that must never serve.
    for (int n = -1; n <= 10; ++n) {
        if (n == 0)
            continue;
        c().executer(QStringLiteral("INSERT INTO tmdb_episodes(tmdb_id, season, episode, still, fetched_at) VALUES (77, "
                                    "1, ?, ?, 0);"),
                     {n, QStringLiteral("/s%1.jpg").arg(n)});
    }
    for (int n = 101; n <= 110; ++n)
        c().executer(QStringLiteral("INSERT INTO episodes(source_id, series_pk, season, episode, stream_id, still) "
                                    "VALUES (1, ?, 1, ?, ?, ?);"),
                     {serie, n, QString::number(n), QStringLiteral("http://h/own%1.jpg").arg(n)});
    const SeriesItem s = *repo_->seriesByPk(serie);
    const auto episode = [&](int n) {
        return Episode::fromRow(c().lire(QStringLiteral("SELECT * FROM episodes WHERE episode = ?;"), {n}).front());
    };

    HorlogeFactice monotone;
    EXPECT_EQ(repo_->episodeStill(s, episode(105)), tmdbImageUrl(QStringLiteral("/s5.jpg"), u"w300"));
    // Remembered for 30 s, even once the stills are gone.
    c().executer(QStringLiteral("DELETE FROM tmdb_episodes;"));
    monotone.avancerMs(29000);
    EXPECT_EQ(repo_->episodeStill(s, episode(105)), tmdbImageUrl(QStringLiteral("/s5.jpg"), u"w300"));
    monotone.avancerMs(2000);
    EXPECT_EQ(repo_->episodeStill(s, episode(105)), QStringLiteral("http://h/own105.jpg"));

    // No own still either: nothing.
    Episode sans = episode(106);
    sans.still = QString();
    EXPECT_EQ(repo_->episodeStill(s, sans), std::nullopt);
}

TEST_F(Accueil, ReperesDesDerniersAjouts)
{
    struct Cas {
        int multi;
        std::optional<QString> etiquette;
    };
    for (const Cas &cas : {Cas{101, QStringLiteral("MULTI")}, Cas{100, std::nullopt}}) {
        c().executer(QStringLiteral("DELETE FROM vod;"));
        // The oldest film is not among the 200 read.
        ajouterFilm(c(), {.groupKey = QStringLiteral("ancien"), .addedTs = 1, .versionLabel = QStringLiteral("MULTI")});
        for (int i = 0; i < 200; ++i) {
            const QString etiquette = i < cas.multi ? QStringLiteral("MULTI · 1080p") : QStringLiteral("VOSTFR");
            // The first has no year, which does not move the quartile.
            ajouterFilm(c(), {.groupKey = QStringLiteral("film %1").arg(i), .addedTs = 1000 + i,
                              .versionLabel = etiquette,
                              .year = i == 0 ? std::nullopt : std::optional<qint64>(2199 - i)});
        }
        c().executer(QStringLiteral("UPDATE vod SET work_added_ts = added_ts;"));
        repo_->invalidateCatalog();
        const ReperesDesAjouts r = repo_->reperesDesDerniersAjouts();
        // 199 years from 2000 to 2198: the one at 199 / 4.
        EXPECT_EQ(r.annee, 2049) << cas.multi;
        EXPECT_EQ(r.etiquette, cas.etiquette) << cas.multi;
    }
    c().executer(QStringLiteral("DELETE FROM vod;"));
    repo_->invalidateCatalog();
    EXPECT_EQ(repo_->reperesDesDerniersAjouts(), ReperesDesAjouts{});
}

TEST_F(Accueil, NouveauxEpisodesEtChainesLesPlusVues)
{
    HorlogeMuraleFactice horloge(local("2026-03-14T12:00:00"));
    const qint64 maintenant = secondes("2026-03-14T12:00:00");
    const qint64 jour = 86400;
    const qint64 a = ajouterSerie(c(), {.groupKey = QStringLiteral("serie a")});
    const qint64 b = ajouterSerie(c(), {.groupKey = QStringLiteral("serie b")});
    ajouterSerie(c(), {.groupKey = QStringLiteral("serie c")});
    const auto episode = [&](qint64 serie, int n, qint64 ajout) {
        c().executer(QStringLiteral("INSERT INTO episodes(source_id, series_pk, season, episode, stream_id, added_ts) "
                                    "VALUES (1, ?, 1, ?, ?, ?);"),
                     {serie, n, QStringLiteral("%1-%2").arg(serie).arg(n), ajout});
    };
    episode(a, 1, maintenant - 3 * jour);
    episode(a, 2, maintenant - jour);
    // Its newest episode arrived 15 days ago: not new.
    episode(b, 1, maintenant - 15 * jour);
    for (const char *groupe : {"serie a", "serie b"})
        c().executer(QStringLiteral("INSERT INTO favorites(profile_id, item_type, item_key, added_at) VALUES (1, "
                                    "'series_group', ?, 0);"),
                     {QString::fromLatin1(groupe)});
    const std::vector<NouvelEpisode> nouveaux = repo_->newEpisodesForFavorites(1);
    ASSERT_EQ(nouveaux.size(), 1u);
    EXPECT_EQ(nouveaux[0].series.groupKey, QStringLiteral("serie a"));
    EXPECT_EQ(nouveaux[0].episode.episode, 2);

    EXPECT_TRUE(repo_->mostWatchedChannels(std::nullopt).empty());
    const qint64 un = chaine(QStringLiteral("Un"), 1, QStringLiteral("1"), QStringLiteral("un.fr"));
    const qint64 deux = chaine(QStringLiteral("Deux"), 2, QStringLiteral("1"), QStringLiteral("deux.fr"));
    for (const auto &[cle, lectures] : std::vector<std::pair<QString, int>>{{"l:1", 3}, {"l:2", 5}, {"l:99", 9}})
        c().executer(QStringLiteral("INSERT INTO watch(profile_id, item_type, item_key, updated_at, play_count) "
                                    "VALUES (1, 'live', ?, 0, ?);"),
                     {cle, lectures});
    const std::vector<Channel> vues = repo_->mostWatchedChannels(1);
    ASSERT_EQ(vues.size(), 2u);
    EXPECT_EQ(vues[0].id, deux);
    EXPECT_EQ(vues[1].id, un);
}

// The best-rated films: rated and visible ones only, ten works at most; the
// showcase: recent films with a metadata backdrop, newest first.
TEST_F(Accueil, MeilleursFilmsEtVitrine)
{
    masquerCategorie(c(), 1, QStringLiteral("vod"), QStringLiteral("cache"));
    for (int i = 0; i < 14; ++i) {
        const QString groupe = QStringLiteral("film %1").arg(i, 2, 10, QLatin1Char('0'));
        ajouterFilm(c(), {.groupKey = groupe, .addedTs = 1000 + i, .catId = QStringLiteral("1"), .rating = 5.0 + i / 10.0});
        if (i % 2 == 0)
            ajouterFiche(c(), {.groupKey = groupe, .tmdbId = 100 + i, .backdrop = QStringLiteral("/f%1.jpg").arg(i)});
    }
    // A second version of the best work, unrated, and a hidden or unrated film.
    ajouterFilm(c(), {.groupKey = QStringLiteral("film 13"), .addedTs = 3000, .catId = QStringLiteral("1")});
    ajouterFilm(c(), {.groupKey = QStringLiteral("cache"), .addedTs = 4000, .catId = QStringLiteral("cache"), .rating = 9});
    ajouterFilm(c(), {.groupKey = QStringLiteral("sans note"), .addedTs = 5000, .catId = QStringLiteral("1"), .rating = 0});
    ajouterFiche(c(), {.groupKey = QStringLiteral("cache"), .tmdbId = 1, .backdrop = QStringLiteral("/c.jpg")});
    repo_->invalidateCatalog();

    QStringList meilleurs;
    for (const VodItem &f : repo_->topMovies())
        meilleurs << f.groupKey;
    EXPECT_EQ(meilleurs, (QStringList{"film 13", "film 12", "film 11", "film 10", "film 09", "film 08", "film 07",
                                      "film 06", "film 05", "film 04"}));

    QStringList vitrine;
    for (const VodItem &f : repo_->nouveautesVitrine(false)) {
        vitrine << f.groupKey;
        EXPECT_TRUE(f.backdrop.has_value());
    }
    EXPECT_EQ(vitrine, (QStringList{"film 12", "film 10", "film 08", "film 06", "film 04", "film 02", "film 00"}));
}

} // namespace
