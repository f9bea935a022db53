// labels: db
// Play loads, versions, lookups and episode state on a real catalogue file.
#include "core/db.h"
#include "data/repo/repo.h"
#include "support/catalogue_scelle.h"

#include <gtest/gtest.h>

#include <QUrl>

using namespace quelso;
using namespace quelso::test;
using namespace std::chrono_literals;

namespace {

class Lecture : public AvecCatalogueScelle {
protected:
    void SetUp() override
    {
        AvecCatalogueScelle::SetUp();
        repo_ = std::make_unique<Repo>(*db_);
        source_ = repo_->addSource(ChampsDeSource{QStringLiteral("Panel"), SourceKind::xtream,
                                                  QStringLiteral("http://panel.example:8080"), QStringLiteral("alice"),
                                                  QStringLiteral("s3cret"), std::nullopt, std::nullopt});
        c().executer(QStringLiteral("INSERT INTO profiles(id, name, created_at) VALUES (1, 'Moi', 0);"));
        c().executer(QStringLiteral("INSERT INTO vod(source_id, stream_id, name, clean_name, group_key, "
                                    "version_label) VALUES (?, '42', 'FR - Film 4K', 'Film', 'film', '4K');"),
                     {source_});
        film_ = *repo_->vodByPk(c().dernierIdInsere());
    }
    void TearDown() override
    {
        repo_.reset();
        AvecCatalogueScelle::TearDown();
    }
    void position(const QString &cle, qint64 s, bool vu = false)
    {
        c().executer(QStringLiteral("INSERT OR REPLACE INTO watch(profile_id, item_type, item_key, position_s, "
                                    "duration_s, watched, updated_at) VALUES (1, ?, ?, ?, 5000, ?, 1);"),
                     {cle.startsWith(u'v') ? QStringLiteral("vod") : QStringLiteral("episode"), cle, s, vu ? 1 : 0});
    }

    std::unique_ptr<Repo> repo_;
    qint64 source_ = 0;
    VodItem film_;
};

TEST_F(Lecture, ChargeDuFilmEtReprise)
{
    const PlayLoad charge = *repo_->playVod(film_, 1);
    EXPECT_EQ(charge.url, u"http://panel.example:8080/movie/alice/s3cret/42.mp4");
    EXPECT_EQ(charge.headers, (QMap<QString, QString>{{"User-Agent", "VLC/3.0.20 LibVLC/3.0.20"}}));
    EXPECT_EQ(charge.title, u"Film");
    EXPECT_EQ(charge.subtitle, u"4K");
    EXPECT_EQ(charge.itemType, u"vod");
    EXPECT_EQ(charge.itemKey, u"v:42");
    EXPECT_EQ(charge.groupKey, u"film");
    EXPECT_FALSE(charge.isLive);
    EXPECT_EQ(charge.startAt, std::nullopt);

    position(QStringLiteral("v:42"), 5);
    EXPECT_EQ(repo_->playVod(film_, 1)->startAt, std::nullopt);
    position(QStringLiteral("v:42"), 6);
    EXPECT_EQ(repo_->playVod(film_, 1)->startAt, 6s);
    EXPECT_EQ(repo_->playVod(film_)->startAt, std::nullopt); // no profile
    db_->setKv(QStringLiteral("pref.auto_resume"), QStringLiteral("false"));
    EXPECT_EQ(repo_->playVod(film_, 1)->startAt, std::nullopt);
    db_->setKv(QStringLiteral("pref.auto_resume"), QStringLiteral("FALSE"));
    EXPECT_EQ(repo_->playVod(film_, 1)->startAt, 6s);
    position(QStringLiteral("v:42"), 2000, true);
    EXPECT_EQ(repo_->playVod(film_, 1)->startAt, std::nullopt); // watched never resumes

    // A password that would break the path stays inside its segment.
    const Source s = *repo_->sourceParId(source_);
    repo_->updateSource(source_, ChampsDeSource{s.name, s.kind, s.server, s.username, QStringLiteral("p/ss?#"),
                                                 s.m3uUrl, s.epgUrl});
    EXPECT_EQ(repo_->playVod(film_, 1)->url, u"http://panel.example:8080/movie/alice/p%2Fss%3F%23/42.mp4");
}

TEST_F(Lecture, AdressePropreTelechargementEtSourceDisparue)
{
    VodItem propre = film_;
    propre.url = QStringLiteral("http://cdn.example/film.mkv");
    propre.container = QStringLiteral("mkv");
    EXPECT_EQ(repo_->playVod(propre)->url, u"http://cdn.example/film.mkv");
    VodItem mkv = film_;
    mkv.container = QStringLiteral("mkv");
    EXPECT_EQ(repo_->playVod(mkv)->url, u"http://panel.example:8080/movie/alice/s3cret/42.mkv");

    repo_->poserFichierLocal([](const QString &type, const QString &cle) -> std::optional<QString> {
        if (type == u"vod" && cle == u"v:42")
            return QStringLiteral("/donnees/telechargements/42.mp4");
        return std::nullopt;
    });
    EXPECT_EQ(repo_->playVod(film_)->url, u"/donnees/telechargements/42.mp4");

    VodItem orphelin = film_;
    orphelin.sourceId = 999;
    EXPECT_EQ(repo_->playVod(orphelin), std::nullopt);
}

TEST_F(Lecture, ChargeDEpisode)
{
    const qint64 s = ajouterSerie(c(), {.groupKey = QStringLiteral("serie"), .sourceId = source_,
                                        .cleanName = QStringLiteral("La Serie")});
    c().executer(QStringLiteral("INSERT INTO episodes(source_id, series_pk, season, episode, stream_id, container) "
                                "VALUES (?, ?, 1, 5, '777', 'mkv'), (?, ?, 12, 130, '778', NULL);"),
                 {source_, s, source_, s});
    const SeriesItem serie = *repo_->seriesByPk(s);
    const std::vector<Episode> liste = repo_->episodes(s);
    ASSERT_EQ(liste.size(), 2u);
    position(QStringLiteral("e:777"), 300);
    const PlayLoad charge = *repo_->playEpisode(serie, liste[0], 1);
    EXPECT_EQ(charge.url, u"http://panel.example:8080/series/alice/s3cret/777.mkv");
    EXPECT_EQ(charge.subtitle, u"S01 · E05");
    EXPECT_EQ(charge.title, u"La Serie");
    EXPECT_EQ(charge.itemType, u"episode");
    EXPECT_EQ(charge.itemKey, u"e:777");
    EXPECT_EQ(charge.startAt, 300s);
    EXPECT_EQ(charge.episodeId, liste[0].id);
    EXPECT_EQ(charge.seriesId, s);
    EXPECT_EQ(charge.groupKey, u"serie");
    EXPECT_EQ(charge.headers.value(QStringLiteral("User-Agent")), u"VLC/3.0.20 LibVLC/3.0.20");
    EXPECT_EQ(repo_->playEpisode(serie, liste[1], 1)->subtitle, u"S12 · E130");
    EXPECT_EQ(repo_->playEpisode(serie, liste[1], 1)->url, u"http://panel.example:8080/series/alice/s3cret/778.mp4");

    const EtatDesEpisodes etat = repo_->etatDesEpisodes(1, liste);
    EXPECT_EQ(etat.entrees.size(), 1);
    EXPECT_EQ(etat.entrees.value(QStringLiteral("e:777")).positionS, 300);
    EXPECT_TRUE(etat.vus.isEmpty());
    EXPECT_TRUE(repo_->etatDesEpisodes(1, {}).entrees.isEmpty());
}

TEST_F(Lecture, AdressesDistantes)
{
    const qint64 m3u = repo_->addSource(ChampsDeSource{QStringLiteral("Liste"), SourceKind::m3u, std::nullopt,
                                                       std::nullopt, std::nullopt,
                                                       QStringLiteral("http://liste.example/tv.m3u"), std::nullopt});
    // An Xtream source without its password: no panel address can be built.
    const qint64 sansMotDePasse =
        repo_->addSource(ChampsDeSource{QStringLiteral("Incomplet"), SourceKind::xtream,
                                        QStringLiteral("http://autre.example"), QStringLiteral("bob"), std::nullopt,
                                        std::nullopt, std::nullopt});
    const auto film = [&](qint64 source, std::optional<QString> url, std::optional<QString> conteneur) {
        VodItem f = film_;
        f.sourceId = source;
        f.url = std::move(url);
        f.container = std::move(conteneur);
        return f;
    };
    const auto episode = [&](qint64 source, std::optional<QString> url) {
        return Episode{.sourceId = source, .streamId = QStringLiteral("778"), .url = std::move(url)};
    };
    const QString propre = QStringLiteral("http://cdn.example/film.mkv");

    struct CasFilm {
        const char *quoi;
        VodItem film;
        std::optional<QString> attendue;
    };
    for (const CasFilm &c : {
             CasFilm{"panel, no container", film(source_, std::nullopt, std::nullopt),
                     QStringLiteral("http://panel.example:8080/movie/alice/s3cret/42.mp4")},
             CasFilm{"panel, mkv", film(source_, std::nullopt, QStringLiteral("mkv")),
                     QStringLiteral("http://panel.example:8080/movie/alice/s3cret/42.mkv")},
             CasFilm{"stored address", film(source_, propre, std::nullopt), propre},
             CasFilm{"source gone, stored address", film(999, propre, std::nullopt), std::nullopt},
             CasFilm{"playlist, stored address", film(m3u, propre, std::nullopt), propre},
             CasFilm{"playlist, no address", film(m3u, std::nullopt, std::nullopt), std::nullopt},
             CasFilm{"panel without password", film(sansMotDePasse, std::nullopt, std::nullopt), std::nullopt},
         }) {
        EXPECT_EQ(repo_->remoteVodUrl(c.film), c.attendue) << c.quoi;
        // The play load takes the same address, or gives no load.
        const std::optional<PlayLoad> charge = repo_->playVod(c.film);
        EXPECT_EQ(charge ? std::optional(charge->url) : std::nullopt, c.attendue) << c.quoi;
    }

    struct CasEpisode {
        const char *quoi;
        Episode episode;
        std::optional<QString> attendue;
    };
    for (const CasEpisode &c : {
             CasEpisode{"panel, empty stored address", episode(source_, QString()),
                        QStringLiteral("http://panel.example:8080/series/alice/s3cret/778.mp4")},
             CasEpisode{"playlist, empty stored address", episode(m3u, QString()), std::nullopt},
             CasEpisode{"playlist, stored address", episode(m3u, propre), propre},
             CasEpisode{"source gone, stored address", episode(999, propre), propre},
             CasEpisode{"source gone", episode(999, std::nullopt), std::nullopt},
             CasEpisode{"panel without password", episode(sansMotDePasse, std::nullopt), std::nullopt},
         })
        EXPECT_EQ(repo_->remoteEpisodeUrl(c.episode), c.attendue) << c.quoi;

    // A password that would break the path keeps the path's four segments.
    const Source s = *repo_->sourceParId(source_);
    repo_->updateSource(source_, ChampsDeSource{s.name, s.kind, s.server, s.username, QStringLiteral("p/ss?#"),
                                                 s.m3uUrl, s.epgUrl});
    const QUrl adresse(*repo_->remoteVodUrl(film(source_, std::nullopt, std::nullopt)), QUrl::StrictMode);
    EXPECT_EQ(adresse.path(QUrl::FullyEncoded).split(u'/', Qt::SkipEmptyParts).size(), 4);
    EXPECT_FALSE(adresse.hasQuery());
    EXPECT_FALSE(adresse.hasFragment());
}

TEST_F(Lecture, VersionsDateesEtJumelles)
{
    const auto film = [&](const char *groupe, std::optional<qint64> annee, qint64 ajout, const char *nom) {
        c().executer(QStringLiteral("INSERT INTO vod(source_id, stream_id, name, clean_name, group_key, year, "
                                    "added_ts) VALUES (?, hex(randomblob(4)), ?, ?, ?, ?, ?);"),
                     {source_, QString::fromUtf8(nom), QString::fromUtf8(nom), QString::fromUtf8(groupe), annee, ajout});
        return c().dernierIdInsere();
    };
    const qint64 date = film("dune 2021", 2021, 10, "Dune");
    const qint64 sansDate = film("dune", std::nullopt, 20, "Dune");
    film("dune", 1984, 30, "Dune"); // another year: not a version
    // A tagged copy of the same film and a wrongly matched other film, both
    // under group keys of their own but matched to the same TMDB title.
    const qint64 jumelle = film("dune 4k multi 2021", 2021, 5, "Dune 4K MULTI");
    film("dune chronicles", 2000, 6, "Dune Chronicles");
    c().executer(QStringLiteral("INSERT INTO tmdb_cache(item_type, group_key, tmdb_id, title, extra_json, fetched_at) "
                                "VALUES ('movie', 'dune 2021', 438631, 'Dune', '{\"release_date\":\"2021-09-15\"}', 0), "
                                "('movie', 'dune 4k multi 2021', 438631, NULL, '{}', 0), "
                                "('movie', 'dune chronicles', 438631, NULL, '{}', 0);"));
    const auto ids = [](const std::vector<VodItem> &v) {
        std::vector<qint64> r;
        for (const VodItem &f : v)
            r.push_back(f.id);
        return r;
    };
    // The own rows first (a dated work also takes its undated rows), then the
    // twins that the same-work rule accepts: "Dune Chronicles" has a word of
    // its own and comes from another year.
    EXPECT_EQ(ids(repo_->vodVersions(QStringLiteral("dune 2021"), QStringLiteral("Dune"), 2021)),
              (std::vector<qint64>{sansDate, date, jumelle}));
    EXPECT_EQ(ids(repo_->vodVersions(QStringLiteral("dune 2021"), QStringLiteral("Dune"), std::nullopt)),
              (std::vector<qint64>{date, jumelle}));
    // The own rows are memoised per work, the twins are not.
    EXPECT_EQ(repo_->memos().versions.size(), 2);
}

TEST_F(Lecture, RecherchesParCleEtEnTranches)
{
    const qint64 autre = repo_->addSource(ChampsDeSource{QStringLiteral("Autre"), SourceKind::xtream,
                                                         QStringLiteral("http://b"), QStringLiteral("u"),
                                                         QStringLiteral("p"), std::nullopt, std::nullopt});
    c().executer(QStringLiteral("UPDATE sources SET active = 0 WHERE id = ?;"), {source_});
    c().executer(QStringLiteral("INSERT INTO vod(source_id, stream_id, name, clean_name, group_key) VALUES "
                                "(?, '42', 'Copie', 'Copie', 'film');"),
                 {autre});
    const qint64 copie = c().dernierIdInsere();
    EXPECT_EQ(repo_->vodByKey(QStringLiteral("v:42"))->id, copie); // the active subscription's copy
    EXPECT_EQ(repo_->vodByKey(QStringLiteral("e:42")), std::nullopt);
    EXPECT_EQ(repo_->vodByKey(QStringLiteral("v:")), std::nullopt);

    // 900 streams over three slices; keys without a stream id are skipped.
    c().executer(QStringLiteral("BEGIN;"));
    QStringList cles{QStringLiteral("v:"), QStringLiteral("sans")};
    for (int i = 1000; i < 1900; ++i) {
        c().executer(QStringLiteral("INSERT INTO vod(source_id, stream_id, name, clean_name, group_key) VALUES "
                                    "(?, ?, 'F', 'F', 'f');"),
                     {source_, QString::number(i)});
        cles << QStringLiteral("v:") + QString::number(i);
    }
    c().executer(QStringLiteral("COMMIT;"));
    cles << QStringLiteral("v:42") << QStringLiteral("v:1000");
    const QHash<QString, LigneSql> lignes = repo_->rowsByStream(QStringLiteral("vod"), cles);
    EXPECT_EQ(lignes.size(), 901);
    EXPECT_EQ(lignes.find(QStringLiteral("42"))->valeur(QStringLiteral("id")).entier(), copie);

    const qint64 serie = ajouterSerie(c(), {.groupKey = QStringLiteral("s"), .sourceId = source_});
    std::vector<qint64> ids;
    for (qint64 i = 1; i <= 850; ++i)
        ids.push_back(i % 2 ? serie : 100000 + i);
    const QHash<qint64, SeriesItem> series = repo_->seriesByPks(ids);
    EXPECT_EQ(series.size(), 1);
    EXPECT_EQ(series.value(serie).groupKey, u"s");
}

TEST_F(Lecture, PistesMemorisees)
{
    db_->setKv(QStringLiteral("track.audio.lang.movie:film"), QStringLiteral(" fre "));
    db_->setKv(QStringLiteral("track.sub.lang.movie:film"), QStringLiteral("  "));
    const auto [audio, sousTitres] = repo_->pistesMemorisees(QStringLiteral("movie:film"));
    EXPECT_EQ(audio, u" fre ");
    EXPECT_EQ(sousTitres, std::nullopt);
    EXPECT_EQ(repo_->pistesMemorisees(QStringLiteral("tv:x")).first, std::nullopt);
}

} // namespace
