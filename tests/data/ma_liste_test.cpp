// labels: db
// The viewer's list, the works a profile has seen and the totals the browse
// pages show: real catalogue files, pending favourite writes queued in the
// interface journal and not yet applied, and a second repository on a new
// connection for what survives a restart.
#include "core/db.h"
#include "data/repo/repo.h"
#include "support/depot_observe.h"
#include "support/oeuvres_de_test.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using namespace quelso;
using namespace quelso::test;
using ::testing::HasSubstr;

namespace {

class MaListe : public AvecDepot {
protected:
    qint64 profil(const QString &nom)
    {
        c().executer(QStringLiteral("INSERT INTO profiles(name, created_at) VALUES (?, 0);"), {nom});
        return c().dernierIdInsere();
    }
    void favori(qint64 p, const QString &type, const QString &cle, qint64 quand)
    {
        c().executer(QStringLiteral("INSERT INTO favorites(profile_id, item_type, item_key, added_at) VALUES (?, ?, "
                                    "?, ?);"),
                     {p, type, cle, quand});
    }
    qint64 episode(qint64 seriePk, qint64 saison, qint64 numero)
    {
        c().executer(QStringLiteral("INSERT INTO episodes(source_id, series_pk, season, episode, stream_id) VALUES "
                                    "(1, ?, ?, ?, hex(randomblob(8)));"),
                     {seriePk, saison, numero});
        return c().dernierIdInsere();
    }
    void vu(qint64 p, const QString &type, const QString &cle)
    {
        c().executer(QStringLiteral("INSERT INTO watch(profile_id, item_type, item_key, watched, updated_at) VALUES "
                                    "(?, ?, ?, 1, 0);"),
                     {p, type, cle});
    }
    QString cleEpisode(qint64 id)
    {
        return QStringLiteral("e:") + c().valeur(QStringLiteral("SELECT stream_id FROM episodes WHERE id = ?;"), {id})->texte();
    }
    // A favourite write queued and not applied.
    void favoriEnAttente(qint64 p, const QString &type, const QString &cle, bool ajout)
    {
        OptionsDeGeste options;
        options.etat = std::make_shared<EtatFavori>(ajout);
        options.remplacement = Remplacement::jamais;
        const QString sql = ajout ? QStringLiteral("INSERT OR IGNORE INTO favorites(profile_id, item_type, item_key, "
                                                   "added_at) VALUES (?, ?, ?, 0);")
                                  : QStringLiteral("DELETE FROM favorites WHERE profile_id = ? AND item_type = ? AND "
                                                   "item_key = ?;");
        EXPECT_FALSE(db_->ecrireGeste(Repo::cleFavori(p, type, cle), {EcritureSql{sql, {p, type, cle}}}, options));
    }
    // n film works "<prefixe><i>" of one row each, in one statement.
    void films(int n, const QString &prefixe = QStringLiteral("g"))
    {
        c().executer(QStringLiteral("WITH RECURSIVE x(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM x WHERE i < ?) "
                                    "INSERT INTO vod(source_id, stream_id, name, clean_name, group_key, added_ts) "
                                    "SELECT 1, ?2 || i, ?2 || i, ?2 || i, ?2 || i, i FROM x;"),
                     {n, prefixe});
    }
};

QStringList groupes(const std::vector<VodItem> &films)
{
    QStringList g;
    for (const VodItem &f : films)
        g << f.groupKey;
    return g;
}

} // namespace

TEST_F(MaListe, FavorisResolusEtEnAttente)
{
    // Seven titles gone from the catalogue: five named, then ", …".
    const qint64 p = profil(QStringLiteral("Ana"));
    for (int i = 1; i <= 7; ++i)
        favori(p, QStringLiteral("vod_group"), QStringLiteral("parti%1").arg(i), 100 - i);
    const ListesFavoris vides = repo_->favoritesOf(p);
    EXPECT_TRUE(vides.mixte.empty() && vides.films.empty() && vides.series.empty());
    ASSERT_EQ(journalDuTest().filter(QStringLiteral("ma liste: ")).size(), 1);
    EXPECT_EQ(journalDuTest().filter(QStringLiteral("ma liste: ")).at(0),
              QStringLiteral("ma liste: 7 favoris -> 7 introuvables au catalogue local (vod_group:parti1, "
                             "vod_group:parti2, vod_group:parti3, vod_group:parti4, vod_group:parti5, …)"));
    c().executer(QStringLiteral("DELETE FROM favorites;"));

    // One film both as a version and as a work, a series between, and two
    // favourites of the same second ordered by type then key.
    const qint64 a1 = ajouterFilm(c(), {.groupKey = QStringLiteral("a"), .addedTs = 10});
    ajouterFilm(c(), {.groupKey = QStringLiteral("a"), .addedTs = 20});
    ajouterFilm(c(), {.groupKey = QStringLiteral("b"), .addedTs = 5});
    ajouterSerie(c(), {.groupKey = QStringLiteral("s"), .addedTs = 5});
    ajouterSerie(c(), {.groupKey = QStringLiteral("t"), .addedTs = 5});
    const QString cleA1 = QStringLiteral("v:f") + QString::number(a1);
    favori(p, QStringLiteral("vod"), cleA1, 50);
    favori(p, QStringLiteral("series_group"), QStringLiteral("s"), 40);
    favori(p, QStringLiteral("vod_group"), QStringLiteral("a"), 30);
    favori(p, QStringLiteral("vod_group"), QStringLiteral("b"), 20);
    favori(p, QStringLiteral("series_group"), QStringLiteral("t"), 20);
    const ListesFavoris listes = repo_->favoritesOf(p);
    EXPECT_EQ(groupes(listes.films), QStringList({"a", "b"}));
    // The version asked for represents the work before the newest one.
    EXPECT_EQ(listes.films[0].id, a1);
    ASSERT_EQ(listes.series.size(), 2u);
    QStringList mixte;
    for (const FavoriMixte &m : listes.mixte) {
        ASSERT_NE(m.film.has_value(), m.serie.has_value());
        mixte << (m.film ? QStringLiteral("film:") + m.film->groupKey : QStringLiteral("serie:") + m.serie->groupKey);
    }
    // "series_group" sorts before "vod_group" within one second.
    EXPECT_EQ(mixte, QStringList({"film:a", "serie:s", "serie:t", "film:b"}));

    // Pending writes win over the table, both ways.
    db_->poserModeDiffere(true);
    EXPECT_TRUE(repo_->isMovieFavorite(p, QStringLiteral("a"), {}));
    favoriEnAttente(p, QStringLiteral("vod_group"), QStringLiteral("a"), false);
    EXPECT_FALSE(repo_->isMovieFavorite(p, QStringLiteral("a"), {cleA1}));
    EXPECT_EQ(nombre(QStringLiteral("SELECT COUNT(*) FROM favorites WHERE item_key = 'a';")), 1);
    EXPECT_FALSE(repo_->isMovieFavorite(p, QStringLiteral("c"), {QStringLiteral("v:f999")}));
    favoriEnAttente(p, QStringLiteral("vod_group"), QStringLiteral("c"), true);
    EXPECT_TRUE(repo_->isMovieFavorite(p, QStringLiteral("c"), {}));
    // Through a version key, and for a series work.
    EXPECT_TRUE(repo_->isMovieFavorite(p, QStringLiteral("b2"), {QStringLiteral("v:x"), cleA1}));
    EXPECT_TRUE(repo_->isFavorite(p, QStringLiteral("series_group"), QStringLiteral("s")));
    favoriEnAttente(p, QStringLiteral("series_group"), QStringLiteral("s"), false);
    EXPECT_FALSE(repo_->isFavorite(p, QStringLiteral("series_group"), QStringLiteral("s")));
    EXPECT_EQ(Repo::cleFavori(3, QStringLiteral("vod"), QStringLiteral("v:9")), u"fav|3|vod|v:9");
}

TEST_F(MaListe, SeriesFiniesEtOeuvresVues)
{
    const qint64 p = profil(QStringLiteral("Ana"));
    struct Cas {
        const char *groupe;
        std::vector<qint64> saisons; // one episode per entry
        std::vector<bool> vus;
        bool finie;
    };
    const std::vector<Cas> cas{
        {"speciales", {0, 0}, {true, true}, true},
        {"speciales-a-moitie", {0, 0}, {true, false}, false},
        {"reelles", {1, 1, 0}, {true, true, false}, true},
        {"reelles-a-moitie", {1, 2, 0}, {true, false, true}, false},
        {"sans-episode", {}, {}, false},
    };
    QSet<QString> commencees;
    for (const Cas &k : cas) {
        const qint64 pk = ajouterSerie(c(), {.groupKey = QString::fromUtf8(k.groupe)});
        for (std::size_t i = 0; i < k.saisons.size(); ++i) {
            const qint64 e = episode(pk, k.saisons[i], qint64(i) + 1);
            if (k.vus[i]) {
                vu(p, QStringLiteral("episode"), cleEpisode(e));
                commencees.insert(QString::fromUtf8(k.groupe));
            }
        }
    }
    const QSet<QString> finies = repo_->seriesVuesGroupKeys(p);
    for (const Cas &k : cas)
        EXPECT_EQ(finies.contains(QString::fromUtf8(k.groupe)), k.finie) << k.groupe;
    EXPECT_EQ(repo_->vusParGroupe(p, false), commencees);

    // One watched episode of each of 40,000 series: every group key, read in slices.
    c().executer(QStringLiteral("DELETE FROM watch;"));
    c().executer(QStringLiteral(
        "WITH RECURSIVE x(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM x WHERE i < 40000) INSERT INTO series(source_id, "
        "series_id, name, clean_name, group_key) SELECT 1, 'm' || i, 'M', 'M', 'masse' || i FROM x;"));
    c().executer(QStringLiteral("INSERT INTO episodes(source_id, series_pk, season, episode, stream_id) SELECT 1, id, "
                                "1, 1, 'me' || id FROM series WHERE group_key LIKE 'masse%';"));
    c().executer(QStringLiteral("INSERT INTO watch(profile_id, item_type, item_key, watched, updated_at) SELECT ?, "
                                "'episode', 'e:' || stream_id, 1, 0 FROM episodes WHERE stream_id LIKE 'me%';"),
                 {p});
    const QSet<QString> masse = repo_->vusParGroupe(p, false);
    EXPECT_EQ(masse.size(), 40000);
    EXPECT_TRUE(masse.contains(QStringLiteral("masse40000")));
    EXPECT_EQ(repo_->seriesVuesGroupKeys(p).size(), 40000);

    // Films, memoised per watch stamp; a tenth key empties the memo first.
    const qint64 f = ajouterFilm(c(), {.groupKey = QStringLiteral("film")});
    vu(p, QStringLiteral("vod"), QStringLiteral("v:f") + QString::number(f));
    EXPECT_EQ(repo_->vusParGroupe(p, true), QSet<QString>({"film"}));
    std::vector<qint64> autres;
    while (repo_->memoVus().size() < 9) {
        autres.push_back(profil(QStringLiteral("P%1").arg(autres.size())));
        EXPECT_TRUE(repo_->vusParGroupe(autres.back(), true).isEmpty());
    }
    EXPECT_EQ(repo_->memoVus().size(), 9);
    repo_->vusParGroupe(profil(QStringLiteral("dixieme")), true);
    EXPECT_EQ(repo_->memoVus().size(), 1);
}

TEST_F(MaListe, TotauxEtOeuvresSansGenre)
{
    films(1000);
    c().executer(QStringLiteral("UPDATE vod SET cat_id = 'c' || (id % 2);"));
    ajouterSerie(c(), {.groupKey = QStringLiteral("s1")});
    ajouterSerie(c(), {.groupKey = QStringLiteral("s1")});
    ajouterSerie(c(), {.groupKey = QStringLiteral("s2"), .catId = QStringLiteral("x")});
    // 900 cache rows for shown works, 50 of them without genres.
    c().executer(QStringLiteral("INSERT INTO tmdb_cache(item_type, group_key, tmdb_id, genres) SELECT 'movie', "
                                "group_key, id, CASE WHEN id <= 50 THEN '[]' ELSE '[\"Drame\"]' END FROM vod WHERE id "
                                "<= 900;"));

    // Nothing can hide anything: plain counts.
    {
        DepotObserve d(chemin());
        EXPECT_EQ(d.repo().totauxAffichables(), (TotauxAffichables{.series = 2, .vod = 1000}));
        EXPECT_EQ(d.combien(QStringLiteral("SELECT COUNT(DISTINCT group_key) AS n FROM vod;")), 1);
        EXPECT_EQ(d.combien(QStringLiteral("SELECT COUNT(DISTINCT group_key) AS n FROM series;")), 1);
        EXPECT_EQ(d.repo().oeuvresSansGenre(QStringLiteral("movie")), 150);
        EXPECT_EQ(d.repo().oeuvresSansGenre(QStringLiteral("tv")), 2);
        EXPECT_EQ(d.repo().viderLeCarnet(), 2);
    }
    // A new repository reads the count from the durable memo.
    {
        DepotObserve d(chemin());
        EXPECT_EQ(d.repo().oeuvresSansGenre(QStringLiteral("movie")), 150);
        EXPECT_EQ(d.combien(QStringLiteral("json_array_length"), true), 0);
        EXPECT_EQ(d.combien(QStringLiteral("COUNT(DISTINCT group_key)"), true), 0);
    }

    // One hidden film category: only the film total uses the visibility condition.
    masquerCategorie(c(), 1, QStringLiteral("vod"), QStringLiteral("c1"));
    {
        DepotObserve d(chemin());
        EXPECT_EQ(d.repo().totauxAffichables(), (TotauxAffichables{.series = 2, .vod = 500}));
        EXPECT_EQ(d.combien(QStringLiteral("SELECT COUNT(DISTINCT group_key) AS n FROM vod v WHERE "), true), 1);
        EXPECT_EQ(d.combien(QStringLiteral("SELECT COUNT(DISTINCT group_key) AS n FROM series;")), 1);
        // Memoised until the catalogue changes.
        d.repo().totauxAffichables();
        EXPECT_EQ(d.combien(QStringLiteral("COUNT(DISTINCT group_key)"), true), 2);
    }
    montrerCategorie(c(), 1, QStringLiteral("vod"), QStringLiteral("c1"));
    // Kids mode counts through the visibility condition too (no kids category: nothing shown).
    repo_->poserKidsMode(true);
    EXPECT_EQ(repo_->totauxAffichables(), (TotauxAffichables{.series = 0, .vod = 0}));
    repo_->poserKidsMode(false);

    // More cache rows than works shown: only the cached ones without genres.
    c().executer(QStringLiteral("INSERT INTO tmdb_cache(item_type, group_key, tmdb_id, genres) SELECT 'movie', "
                                "'ailleurs' || id, id, '[\"Drame\"]' FROM vod WHERE id <= 300;"));
    repo_->invalidateCatalog();
    EXPECT_EQ(nombre(QStringLiteral("SELECT COUNT(*) FROM tmdb_cache WHERE item_type = 'movie';")), 1200);
    EXPECT_EQ(repo_->oeuvresSansGenre(QStringLiteral("movie")), 50);
}
