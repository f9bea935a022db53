// labels: db
// New arrivals, the surprise pick walked page by page and the viewer's taste
// profile, on real catalogue files; the statements and their bound values seen
// through a second repository's connection.
#include "core/db.h"
#include "data/repo/repo.h"
#include "support/depot_observe.h"
#include "support/oeuvres_de_test.h"

#include <gtest/gtest.h>

using namespace quelso;
using namespace quelso::test;

namespace {

// Seeds catalogue, watch and metadata rows with plain SQL on the fixture's connection, then reads
// them back in one of two ways. Calls on `repo_` check results, while a `DepotObserve` opened on
// the same path has its own repository and records the statements it runs with their bound values.
// The tests use that record to count queries and to read the limits and offsets sent.
class Nouveautes : public AvecDepot {
protected:
    // Each call inserts another row under the same name and returns its row id, so one test can
    // hold several profiles with separate histories.
    qint64 profil()
    {
        c().executer(QStringLiteral("INSERT INTO profiles(name, created_at) VALUES ('Ana', 0);"));
        return c().dernierIdInsere();
    }
    // `quand` becomes `updated_at`, the value that makes one watched work more recent than
    // another, so calls need not come in time order. `cle` carries its prefix already: `v:` or
    // `e:` followed by a stream id.
    void regarde(qint64 p, const QString &type, const QString &cle, qint64 quand, bool fini = true)
    {
        c().executer(QStringLiteral("INSERT INTO watch(profile_id, item_type, item_key, position_s, watched, "
                                    "updated_at) VALUES (?, ?, ?, 100, ?, ?);"),
                     {p, type, cle, fini ? 1 : 0, quand});
    }
    // `genres` and `cast` are stored exactly as given, so a caller can plant text that is not
    // JSON. The director goes through `json_object`, so `extra_json` is well formed whatever the
    // name holds.
    void fiche(const QString &groupe, const QString &titre, const QString &genres, const QString &cast,
               const QString &realisateur)
    {
        c().executer(QStringLiteral("INSERT INTO tmdb_cache(item_type, group_key, tmdb_id, title, genres, cast_json, "
                                    "extra_json) VALUES ('movie', ?, 1, ?, ?, ?, json_object('director', ?));"),
                     {groupe, titre, genres, cast, realisateur});
    }
    // The bound values of the statements holding `texte`.
    static std::vector<Parametres> liaisons(const DepotObserve &d, const QString &texte)
    {
        // Gives one entry per recorded execution, in the order of the record, so the size counts
        // how often a statement ran and `back()` is its last bound value. The match is on a
        // substring: a fragment shared by the film and series queries counts both.
        std::vector<Parametres> r;
        for (const auto &[sql, args] : d.instructions()) {
            if (sql.contains(texte))
                r.push_back(args);
        }
        return r;
    }
};

} // namespace

TEST_F(Nouveautes, ListesDesNouveautes)
{
    // Newest works first; a work's earliest-added version represents it.
    const qint64 ancien = ajouterFilm(c(), {.groupKey = QStringLiteral("a"), .addedTs = 100});
    // Same group and same date as the row before: on this tie the row inserted first, `ancien`, is
    // the one expected to stand for the work.
    ajouterFilm(c(), {.groupKey = QStringLiteral("a"), .addedTs = 100});
    ajouterFilm(c(), {.groupKey = QStringLiteral("b"), .addedTs = 300});
    ajouterFilm(c(), {.groupKey = QStringLiteral("b"), .addedTs = 50});
    // The column is filled row by row, not per work, so the two rows of `b` hold 300 and 50. The
    // 300 is what puts `b` ahead of `a` at 100.
    c().executer(QStringLiteral("UPDATE vod SET work_added_ts = added_ts;"));
    ajouterSerie(c(), {.groupKey = QStringLiteral("s"), .addedTs = 10});
    c().executer(QStringLiteral("UPDATE series SET work_added_ts = added_ts;"));
    {
        DepotObserve d(chemin());
        const std::vector<VodItem> films = d.repo().recentMovies(5);
        ASSERT_EQ(films.size(), 2u);
        EXPECT_EQ(films[0].groupKey, u"b");
        EXPECT_EQ(films[1].id, ancien);
        d.repo().recentMovies(40);
        // Repeats the call above with the same count. The record holds two film queries after
        // three calls, so this one has to be answered without a new statement.
        d.repo().recentMovies(40);
        d.repo().recentSeries();
        const auto films5 = liaisons(d, QStringLiteral("SELECT * FROM vod v WHERE"));
        ASSERT_EQ(films5.size(), 2u);
        // The bound limit counts rows, not works, and leaves room for works with several versions:
        // asking for 5 works reads up to 600 rows and asking for 40 reads up to 800.
        EXPECT_EQ(films5[0].back().entier(), 600);
        EXPECT_EQ(films5[1].back().entier(), 800);
        EXPECT_EQ(liaisons(d, QStringLiteral("SELECT * FROM series s WHERE")).at(0).back().entier(), 600);
        EXPECT_EQ(liaisons(d, QStringLiteral("ORDER BY work_added_ts DESC, added_ts ASC LIMIT ?;")).size(), 3u);
        EXPECT_TRUE(d.repo().aNouveaute());
    }

    // Only the films have the work column: both lists order by the row's own arrival.
    c().executer(QStringLiteral("DROP INDEX IF EXISTS idx_series_nouveaute;"));
    // SQLite refuses to drop a column that an index still uses, which is why the index goes first.
    c().executer(QStringLiteral("ALTER TABLE series DROP COLUMN work_added_ts;"));
    {
        // A repository opened after the schema change. `vod` still has its work column, yet one
        // table without it is enough for both lists to fall back to `added_ts`.
        DepotObserve d(chemin());
        EXPECT_FALSE(d.repo().aNouveaute());
        EXPECT_EQ(d.repo().colonneNouveaute(), u"added_ts");
        d.repo().recentMovies();
        d.repo().recentSeries();
        EXPECT_EQ(liaisons(d, QStringLiteral("ORDER BY added_ts DESC, added_ts ASC LIMIT ?;")).size(), 2u);
        EXPECT_TRUE(liaisons(d, QStringLiteral("work_added_ts DESC")).empty());

        // A work is new only when even its earliest row is.
        d.oublier();
        // An empty list of groups is answered without touching the database, hence the record
        // cleared just before and found empty after.
        EXPECT_TRUE(d.repo().groupesNouveaux(Genre::vod, {}, 0).isEmpty());
        EXPECT_TRUE(d.instructions().empty());
        // The bound is inclusive: the earliest row of `a` is at exactly 100 and passes. `b` has a
        // row at 300 but its earliest is at 50, so it is left out. The repeated `a` counts once
        // and the unknown `z` is ignored.
        EXPECT_EQ(d.repo().groupesNouveaux(Genre::vod, {"a", "b", "a", "z"}, 100), QSet<QString>({"a"}));
        EXPECT_EQ(d.repo().groupesNouveaux(Genre::vod, {"a", "b"}, 40), QSet<QString>({"a", "b"}));
        EXPECT_EQ(d.repo().dateDeNouveaute(Genre::vod, QStringLiteral("b")), 50);
        EXPECT_EQ(d.repo().dateDeNouveaute(Genre::series, QStringLiteral("s")), 10);
        // An unknown group gives no date at all rather than 0, which would read as a very old
        // arrival.
        EXPECT_EQ(d.repo().dateDeNouveaute(Genre::vod, QStringLiteral("z")), std::nullopt);
    }
}

TEST_F(Nouveautes, MarcheParPagesEtTirage)
{
    // 60 rows for 20 works at the top of the rating order, then 200 works of one row.
    c().executer(QStringLiteral(
        "WITH RECURSIVE x(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM x WHERE i < 259) INSERT INTO vod(source_id, "
        "stream_id, name, clean_name, group_key, rating, added_ts) SELECT 1, 'f' || i, 'T', 'T', CASE WHEN i < 60 THEN "
        "'triple' || (i / 3) ELSE 'seul' || i END, 1000 - i, 0 FROM x;"));
    // The fragment is pasted into the statement as it stands, right before `ORDER BY`, so its
    // trailing space is needed.
    const QString condition = QStringLiteral("AND v.rating > 0 ");
    // Pages are cut by `OFFSET`, so the order must leave no ties, or a row could show up on two
    // pages or on none. `stream_id` settles equal ratings and dates.
    const QString ordre = QStringLiteral("v.rating DESC, v.added_ts DESC, v.stream_id");
    {
        DepotObserve d(chemin());
        const std::vector<LigneSql> lignes =
            d.repo().oeuvresParMarche(QStringLiteral("v"), {}, condition, Genre::vod, 60, Genre::vod, ordre);
        EXPECT_EQ(lignes.size(), 60u);
        const QString sql = d.repo().sqlDeMarchePourTest(QStringLiteral("v"), condition, Genre::vod, Genre::vod, ordre);
        EXPECT_TRUE(sql.startsWith(QStringLiteral("SELECT * FROM vod v WHERE ")));
        EXPECT_TRUE(sql.endsWith(QStringLiteral(" AND v.rating > 0 ORDER BY ") + ordre + QStringLiteral(" LIMIT ? OFFSET ?;")));
        std::vector<std::pair<qint64, qint64>> pages;
        for (const Parametres &p : liaisons(d, QStringLiteral(" LIMIT ? OFFSET ?;")))
            pages.emplace_back(p[p.size() - 2].entier(), p.back().entier());
        // Rows 0 to 59 fill the first page but make just 20 works, three rows to each. The second
        // page doubles to 120 rows from offset 60 and brings 120 works, more than the 40 still
        // wanted, so the walk stops there and returns exactly 60.
        EXPECT_EQ(pages, (std::vector<std::pair<qint64, qint64>>{{60, 0}, {120, 60}}));
        // One read transaction for all pages.
        EXPECT_EQ(d.combien(QStringLiteral("BEGIN DEFERRED;")), 1);
        EXPECT_TRUE(d.c().autocommit());
    }
    // A first page shorter than its batch ends the walk; inside an open
    // transaction the walk neither commits nor rolls back.
    {
        DepotObserve d(chemin());
        d.c().executer(QStringLiteral("BEGIN;"));
        // The 260 rows fit in the first batch, so one statement is enough although 500 works were
        // asked for. They group into 20 + 200 = 220 works.
        EXPECT_EQ(d.repo().oeuvresParMarche(QStringLiteral("v"), {}, condition, Genre::vod, 500, Genre::vod, ordre).size(),
                  220u);
        EXPECT_EQ(liaisons(d, QStringLiteral(" LIMIT ? OFFSET ?;")).size(), 1u);
        // `autocommit()` is false while a transaction is open: the caller's `BEGIN` is still in
        // force and the `COMMIT` below has something to end.
        EXPECT_FALSE(d.c().autocommit());
        d.c().executer(QStringLiteral("COMMIT;"));
        EXPECT_TRUE(d.repo().oeuvresParMarche(QStringLiteral("v"), {}, condition, Genre::vod, 0, Genre::vod, ordre).empty());
    }
    // A failing page rolls back the transaction the walk opened.
    EXPECT_THROW(repo_->oeuvresParMarche(QStringLiteral("v"), {}, QStringLiteral("AND v.nulle > 0 "), Genre::vod, 5,
                                         Genre::vod, ordre),
                 ErreurSql);
    // The unknown column makes the statement fail after the walk has opened its transaction. Left
    // open, it would swallow the writes that follow on this connection.
    EXPECT_TRUE(c().autocommit());

    // A viewer who watched every rated film is drawn a series.
    const qint64 p = profil();
    // The watch key is `v:` and the stream id, built in SQL here so that every film is marked as
    // seen in one statement.
    c().executer(QStringLiteral("INSERT INTO watch(profile_id, item_type, item_key, watched, updated_at) SELECT ?, "
                                "'vod', 'v:' || stream_id, 1, 0 FROM vod;"),
                 {p});
    const qint64 s = ajouterSerie(c(), {.groupKey = QStringLiteral("serie"), .rating = 8});
    std::vector<qint64> tailles;
    // Replaces the random draw: it receives the number of candidates and returns an index below
    // it. Taking `n - 1` picks the last one, and `tailles` keeps the counts for the check further
    // down.
    repo_->poserTirage([&](qint64 n) {
        tailles.push_back(n);
        return n - 1;
    });
    const std::optional<ChoixAuHasard> choix = repo_->randomPick(p);
    ASSERT_TRUE(choix && choix->series && !choix->movie);
    EXPECT_EQ(choix->series->id, s);
    // Without a profile: 60 films and the series to draw from.
    repo_->poserTirage([&](qint64 n) {
        tailles.push_back(n);
        return qint64{0};
    });
    ASSERT_TRUE(repo_->randomPick(std::nullopt)->movie);
    // First draw: every film is seen, so the series is the one candidate. Second draw: 60 films
    // and the series make 61, and index 0 lands on a film because films come before the series.
    EXPECT_EQ(tailles, (std::vector<qint64>{1, 61}));
    // Nothing rated: nothing to draw.
    c().executer(QStringLiteral("UPDATE vod SET rating = 0; UPDATE series SET rating = NULL;"));
    // The ratings were changed by direct SQL, so the repository is told to drop what it keeps of
    // the catalogue before drawing again. Both 0 and NULL count as unrated.
    repo_->invalidateCatalog();
    EXPECT_EQ(repo_->randomPick(std::nullopt), std::nullopt);
    // The program's own draw stays in range.
    const TirageUniforme tirage = tirageNonGraine();
    for (int i = 0; i < 100; ++i) {
        const qint64 t = tirage(3);
        EXPECT_TRUE(t >= 0 && t < 3);
    }
}

TEST_F(Nouveautes, ProfilDeGout)
{
    const qint64 p = profil();
    EXPECT_TRUE(repo_->taste(p, QStringLiteral("movie")).vus.isEmpty());
    // Newest first: a work without metadata, then three with.
    const auto film = [&](const QString &groupe) -> QString {
        return QStringLiteral("v:f") + QString::number(ajouterFilm(c(), {.groupKey = groupe}));
    };
    regarde(p, QStringLiteral("vod"), film(QStringLiteral("sans-fiche")), 400);
    // Not finished, yet it still counts as seen and can be the anchor.
    regarde(p, QStringLiteral("vod"), film(QStringLiteral("ancre")), 300, false);
    regarde(p, QStringLiteral("vod"), film(QStringLiteral("deux")), 200);
    regarde(p, QStringLiteral("vod"), film(QStringLiteral("trois")), 100);
    // The most recent watch of all, but no film has this key, so it must neither become the anchor
    // nor appear among the seen works.
    regarde(p, QStringLiteral("vod"), QStringLiteral("v:disparu"), 500);
    fiche(QStringLiteral("ancre"), QStringLiteral("Le Titre"), QStringLiteral("[\"Drame\",\"Crime\",\"Histoire\"]"),
          QStringLiteral("[{\"name\":\"Une Seule\"},{\"name\":\"Deux Fois\"},{\"name\":\"\"},3]"),
          QStringLiteral("Réal A"));
    fiche(QStringLiteral("deux"), QStringLiteral("Deux"), QStringLiteral("[\"Comédie\",\"Crime\"]"),
          QStringLiteral("[{\"name\":\"Deux Fois\"}]"), QStringLiteral("Réal B"));
    // Genres that are not JSON and a cast that is an object instead of a list: both are passed
    // over, while the director of the same row still counts.
    fiche(QStringLiteral("trois"), QStringLiteral("Trois"), QStringLiteral("pas du json"), QStringLiteral("{}"),
          QStringLiteral("Réal B"));

    const ProfilDeGout gout = repo_->taste(p, QStringLiteral("movie"));
    EXPECT_EQ(gout.cleAncre, u"ancre");
    EXPECT_EQ(gout.titreAncre, u"Le Titre");
    EXPECT_EQ(gout.genresAncre, QStringList({"Drame", "Crime", "Histoire"}));
    // `Crime` appears in two works and leads. The others appear once each and keep the order in
    // which they are met, going from the newest work to the oldest.
    EXPECT_EQ(gout.genresPreferes, QStringList({"Crime", "Drame", "Histoire", "Comédie"}));
    // Met in one recent work: not chosen; in two: chosen.
    EXPECT_EQ(gout.acteur, u"Deux Fois");
    // Réal B directs `deux` and `trois`. Réal A directs the anchor, the newer work, but just that
    // one, so being recent does not make up for the missing second work.
    EXPECT_EQ(gout.realisateur, u"Réal B");
    EXPECT_EQ(gout.vus, QSet<QString>({"sans-fiche", "ancre", "deux", "trois"}));

    // The cached columns read leniently.
    const std::vector<std::tuple<std::optional<QString>, QStringList, QStringList, std::optional<QString>>> cas{
        {std::nullopt, {}, {}, std::nullopt},
        {QString(), {}, {}, std::nullopt},
        {QStringLiteral("{\"director\": 4}"), {}, {}, std::nullopt},
        {QStringLiteral("[\"A\", 1, \"B\"]"), {"A", "B"}, {}, std::nullopt},
        {QStringLiteral("[{\"name\":\"a\"},{\"name\":\"b\"},{\"name\":\"c\"},{\"name\":\"d\"},{\"name\":\"e\"},"
                        "{\"name\":\"f\"}]"),
         {}, {"a", "b", "c", "d", "e"}, std::nullopt},
        {QStringLiteral("{\"director\": \"X\"}"), {}, {}, QStringLiteral("X")},
        {QStringLiteral("[casse"), {}, {}, std::nullopt},
    };
    // Each text goes through all three readers, not just the one it suits, so a valid value of the
    // wrong shape has to come out empty as well. The six-name case also shows that the cast stops
    // at five.
    for (const auto &[texte, genres, noms, realisateur] : cas) {
        EXPECT_EQ(Repo::decodeGenres(texte), genres) << texte.value_or(QStringLiteral("<absent>")).toStdString();
        EXPECT_EQ(Repo::castNames(texte), noms) << texte.value_or(QStringLiteral("<absent>")).toStdString();
        EXPECT_EQ(Repo::extraString(texte), realisateur) << texte.value_or(QStringLiteral("<absent>")).toStdString();
    }

    // Works without metadata only: no anchor, no names, but the seen works.
    const qint64 q = profil();
    regarde(q, QStringLiteral("vod"), film(QStringLiteral("nue")), 10);
    const ProfilDeGout nu = repo_->taste(q, QStringLiteral("movie"));
    EXPECT_EQ(nu.cleAncre, std::nullopt);
    EXPECT_TRUE(nu.genresPreferes.isEmpty() && !nu.acteur && !nu.realisateur);
    EXPECT_EQ(nu.vus, QSet<QString>({"nue"}));

    // Series: the work of an episode is its series' group key.
    const qint64 s = ajouterSerie(c(), {.groupKey = QStringLiteral("feuilleton")});
    // The path from watch to work: the key `e:ep1` finds this episode by its stream id,
    // `series_pk` leads to the series, and the series gives the group key.
    c().executer(QStringLiteral("INSERT INTO episodes(source_id, series_pk, season, episode, stream_id) VALUES (1, ?, 1, "
                                "1, 'ep1');"),
                 {s});
    regarde(p, QStringLiteral("episode"), QStringLiteral("e:ep1"), 10, false);
    // Profile `p` also has the film watches from above; asking for `tv` must leave them out.
    EXPECT_EQ(repo_->taste(p, QStringLiteral("tv")).vus, QSet<QString>({"feuilleton"}));
}
