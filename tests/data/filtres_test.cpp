// labels: db
// What every list shows (hidden categories, kids mode through the connection's
// `kids_cats` table, French-only), the vote floor of the rating rails with its
// median kept across starts, the forced sort index, and the catalogue probes.
// Real catalogue files, a second repository on its own connection.
#include "core/journal.h"
#include "data/naming.h"
#include "data/projection/memoire_catalogue.h"
#include "data/repo/repo.h"
#include "support/depot_observe.h"
#include "support/oeuvres_de_test.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

using namespace quelso;
using namespace quelso::test;

namespace {

// Checks what the repository shows by seeding small catalogues through c() and running the SQL
// conditions it generates, so that results are compared as row counts, keys or exact condition
// text. Answers are remembered at two levels: in the Repo object and, once viderLeCarnet() has
// run, in the database file. Tests that change the data or schema behind such an answer therefore
// move the clock, build a new Repo on db_, or open a DepotObserve on chemin(), which also records
// the statements it ran.
class Filtres : public AvecDepot {
protected:
    // Rows of a kind that the repository's visibility condition lets through.
    qint64 visibles(Genre genre)
    {
        // The alias stored here is both declared in FROM and handed to notHidden, so the columns
        // in the returned condition resolve. A kind outside these three makes at() throw.
        static const std::map<Genre, std::pair<QString, QString>> tables{
            {Genre::vod, {QStringLiteral("vod"), QStringLiteral("v")}},
            {Genre::series, {QStringLiteral("series"), QStringLiteral("s")}},
            {Genre::live, {QStringLiteral("live_channels"), QStringLiteral("l")}}};
        const auto &[table, alias] = tables.at(genre);
        // The condition follows WHERE directly, so notHidden has to return a complete expression
        // even when no filter is active; an empty text would be a syntax error. The query must
        // also run on the repository's own connection, since kids mode relies on a temporary table
        // that other connections cannot see.
        return nombre(QStringLiteral("SELECT COUNT(*) FROM ") + table + QLatin1Char(' ') + alias
                      + QStringLiteral(" WHERE ") + repo_->notHidden(genre, alias) + QLatin1Char(';'));
    }

    // Adds a channel to source 1; std::nullopt gives one without a category. The random stream_id
    // of eight hex digits keeps repeated calls apart although they share the same name.
    void ajouterChaine(const std::optional<QString> &catId)
    {
        c().executer(QStringLiteral("INSERT INTO live_channels(source_id, stream_id, name, cat_id) VALUES (1, "
                                    "hex(randomblob(4)), 'Chaine', ?);"),
                     {catId});
    }
};

} // namespace

// Names are folded before the test, which is how "DESSIN ANIMÉ" and "Dessins animés" both match
// despite case and accents. The negative cases begin with a kids word but run on into a longer
// one: "Kidnapping", "Enfantillages" and "Dessinateurs" must not match on that beginning.
TEST(NomsDeCategories, PourEnfantsParMotsEntiers)
{
    const std::vector<std::pair<const char *, bool>> cas{
        {"Dessins animés", true}, {"FR| DESSIN ANIMÉ", true}, {"Enfants", true},    {"|KIDS| Disney", true},
        {"Jeunesse", true},       {"Films en famille", true}, {"Cartoons 4K", true}, {"Kidnapping", false},
        {"Action", false},        {"Enfantillages", false},   {"Dessinateurs", false}};
    for (const auto &[nom, attendu] : cas)
        EXPECT_EQ(Repo::nomPourEnfants(foldForSearch(QString::fromUtf8(nom))), attendu) << nom;
}

TEST_F(Filtres, CategoriesMasqueesEtModeEnfant)
{
    // Has to exist before the repository first reads the catalogue stamp, because the test later
    // gets past the reread delay by moving this clock instead of waiting.
    HorlogeFactice horloge;
    ajouterCategorie(c(), 1, QStringLiteral("vod"), QStringLiteral("1"), QStringLiteral("Action"));
    ajouterCategorie(c(), 1, QStringLiteral("vod"), QStringLiteral("2"), QStringLiteral("Dessins animés"));
    ajouterCategorie(c(), 1, QStringLiteral("series"), QStringLiteral("3"), QStringLiteral("Enfants"));
    ajouterCategorie(c(), 1, QStringLiteral("series"), QStringLiteral("4"), QStringLiteral("Kidnapping"));
    ajouterCategorie(c(), 1, QStringLiteral("live"), QStringLiteral("5"), QStringLiteral("Jeunesse TV"));
    // One row in category 1 and two in category 2, all sharing the group key "f": visibility is
    // counted by row, not by work.
    for (const char *cat : {"1", "2", "2"})
        ajouterFilm(c(), {.groupKey = QStringLiteral("f"), .catId = QString::fromUtf8(cat)});
    ajouterFilm(c(), {.groupKey = QStringLiteral("sans categorie")});
    ajouterSerie(c(), {.groupKey = QStringLiteral("s3"), .catId = QStringLiteral("3")});
    ajouterSerie(c(), {.groupKey = QStringLiteral("s4"), .catId = QStringLiteral("4")});
    ajouterChaine(QStringLiteral("5"));
    // Category 6 is never declared. Its channel still shows in normal mode, but kids mode drops it
    // because no known kids category matches.
    ajouterChaine(QStringLiteral("6"));

    // A hidden category hides its rows; a row without category never is.
    masquerCategorie(c(), 1, QStringLiteral("vod"), QStringLiteral("1"));
    // Four films less the one in category 1 leaves the two in category 2 and the one without a
    // category.
    EXPECT_EQ(visibles(Genre::vod), 3);
    EXPECT_EQ(visibles(Genre::series), 2);
    EXPECT_EQ(visibles(Genre::live), 2);
    // Outside kids mode the condition is the constant "1", so callers can join it with AND without
    // testing the mode first.
    EXPECT_EQ(repo_->kidsOnly(Genre::vod, QStringLiteral("v")), u"1");

    // Kids mode keeps the kids categories of each kind; rows without a
    // category need one and go.
    repo_->poserKidsMode(true);
    // Only the two rows of category 2 remain: category 1 is hidden and not for kids, and the third
    // visible film has no category.
    EXPECT_EQ(visibles(Genre::vod), 2);
    EXPECT_EQ(visibles(Genre::series), 1);
    EXPECT_EQ(visibles(Genre::live), 1);
    // Category 4, "Kidnapping", is absent from the series entry. The temporary table holds one row
    // per entry of this map, hence 3 here and 4 once "Famille" is added.
    EXPECT_EQ(repo_->kidsCatMap(),
              (CategoriesEnfants{{Genre::vod, {{QStringLiteral("2"), 1}}},
                                 {Genre::series, {{QStringLiteral("3"), 1}}},
                                 {Genre::live, {{QStringLiteral("5"), 1}}}}));
    EXPECT_EQ(nombre(QStringLiteral("SELECT COUNT(*) FROM temp.kids_cats;")), 3);

    // A new kids category moves the catalogue stamp: the map and the table follow.
    ajouterCategorie(c(), 1, QStringLiteral("vod"), QStringLiteral("7"), QStringLiteral("Famille"));
    ajouterFilm(c(), {.groupKey = QStringLiteral("f7"), .catId = QStringLiteral("7")});
    // The stamp is read again only after this delay. Without the step the repository could go on
    // answering from the map built before "Famille" existed.
    horloge.avancerMs(Repo::kRelectureEmpreinteMs);
    EXPECT_EQ(visibles(Genre::vod), 3);
    EXPECT_EQ(nombre(QStringLiteral("SELECT COUNT(*) FROM temp.kids_cats;")), 4);

    repo_->poserKidsMode(false);
    // The three films visible at the start plus the one in category 7. Category 1 stays hidden, as
    // leaving kids mode does not undo the user's own masking.
    EXPECT_EQ(visibles(Genre::vod), 4);
}

// With no kids category at all, the condition must become the constant "0". Leaving it out because
// there is nothing to list would show the whole catalogue in kids mode.
TEST_F(Filtres, ModeEnfantSansCategoriePourEnfantsVideLesListes)
{
    ajouterCategorie(c(), 1, QStringLiteral("vod"), QStringLiteral("1"), QStringLiteral("Kidnapping"));
    ajouterCategorie(c(), 1, QStringLiteral("series"), QStringLiteral("2"), QStringLiteral("Action"));
    ajouterFilm(c(), {.groupKey = QStringLiteral("f"), .catId = QStringLiteral("1")});
    ajouterFilm(c(), {.groupKey = QStringLiteral("g")});
    ajouterSerie(c(), {.groupKey = QStringLiteral("s"), .catId = QStringLiteral("2")});

    repo_->poserKidsMode(true);
    EXPECT_EQ(repo_->kidsOnly(Genre::vod, QStringLiteral("v")), u"0");
    EXPECT_EQ(repo_->kidsOnly(Genre::series, QStringLiteral("s")), u"0");
    EXPECT_EQ(visibles(Genre::vod), 0);
    EXPECT_EQ(visibles(Genre::series), 0);
    // The rail's own condition "1" accepts every film, and with joinTmdb off the missing
    // tmdb_cache rows cannot be what empties it. The result therefore shows that the rail applies
    // the kids condition by itself.
    EXPECT_TRUE(repo_->movieRail(QStringLiteral("tout:movie"), QStringLiteral("1"), {},
                                 {.order = QStringLiteral("v.added_ts DESC"), .joinTmdb = false})
                    .empty());

    repo_->poserKidsMode(false);
    EXPECT_EQ(visibles(Genre::vod), 2);
    EXPECT_EQ(visibles(Genre::series), 1);
}

// The filter decides by work, not by row: a VOSTFR row stays when another row with the same
// group_key is dubbed. "MULTI" and a missing label are kept, while a work that has only "VOSTFR
// 4K" or "SUBFR" goes.
TEST_F(Filtres, FrancaisSeulementGardeLesOeuvresDoublees)
{
    ajouterFilm(c(), {.groupKey = QStringLiteral("a"), .versionLabel = QStringLiteral("VF 1080p")});
    ajouterFilm(c(), {.groupKey = QStringLiteral("a"), .versionLabel = QStringLiteral("VOSTFR")});
    ajouterFilm(c(), {.groupKey = QStringLiteral("b"), .versionLabel = QStringLiteral("VOSTFR 4K")});
    ajouterFilm(c(), {.groupKey = QStringLiteral("c")});
    ajouterSerie(c(), {.groupKey = QStringLiteral("s"), .versionLabel = QStringLiteral("SUBFR")});
    ajouterSerie(c(), {.groupKey = QStringLiteral("t"), .versionLabel = QStringLiteral("MULTI")});
    ajouterChaine(std::nullopt);
    ajouterChaine(QStringLiteral("1"));

    // Returns one key per visible row, duplicates included. Ordering by id gives insertion order,
    // so the lists can be compared exactly.
    const auto cles = [&](const QString &table, const QString &alias, Genre genre) {
        QStringList r;
        for (const LigneSql &l : c().lire(QStringLiteral("SELECT group_key FROM ") + table + QLatin1Char(' ') + alias
                                          + QStringLiteral(" WHERE ") + repo_->notHidden(genre, alias)
                                          + QStringLiteral(" ORDER BY id;")))
            r << l.valeur(QStringLiteral("group_key")).texte();
        return r;
    };
    // When inactive this condition is an empty text, unlike kidsOnly, which returns "1". It cannot
    // stand alone after WHERE.
    EXPECT_EQ(repo_->frenchCond(Genre::vod, QStringLiteral("v")), QString());
    EXPECT_EQ(cles(QStringLiteral("vod"), QStringLiteral("v"), Genre::vod), QStringList({"a", "a", "b", "c"}));

    // Both versions of the dubbed work, the unlabelled work, nothing of the
    // subtitled-only one; channels are not touched.
    repo_->poserFrenchOnly(true);
    EXPECT_EQ(cles(QStringLiteral("vod"), QStringLiteral("v"), Genre::vod), QStringList({"a", "a", "c"}));
    EXPECT_EQ(cles(QStringLiteral("series"), QStringLiteral("s"), Genre::series), QStringList({"t"}));
    EXPECT_EQ(repo_->frenchCond(Genre::live, QStringLiteral("l")), QString());
    EXPECT_EQ(visibles(Genre::live), 2);

    // Aliases enter the text only as plain identifiers.
    for (const bool enfant : {false, true}) {
        // SQL has no way to bind an alias as a parameter, so it is pasted into the text and must
        // be checked first. Both modes are tried because kids mode changes how the condition is
        // built; French-only is still on from above.
        repo_->poserKidsMode(enfant);
        EXPECT_THROW(repo_->notHidden(Genre::vod, QStringLiteral("v.cat_id OR 1 --")), ErreurEtat);
        EXPECT_THROW(repo_->frenchCond(Genre::series, QStringLiteral("s) OR (1")), ErreurEtat);
    }
}

// The floor is the median vote count of the rated works of one type. It needs at least 20 such
// works and a median above zero; otherwise the condition is empty and the rail is not restricted.
TEST_F(Filtres, PlancherDeVotes)
{
    struct Cas {
        const char *quoi;
        int notes;
        // Vote count of the i-th rated work (from 0).
        std::function<qint64(int)> votes;
        // Starts with AND and ends with a space, ready to be appended to an existing WHERE clause.
        // The NULL branch keeps works whose vote count is unknown.
        QString attendu;
    };
    // The median is the value at offset n/2 in ascending order. Twenty works hold 10 to 200 votes,
    // so offset 10 gives 110. In the last case offset 15 falls among the twenty zeros, and a floor
    // of 0 would filter nothing.
    const std::vector<Cas> cas{
        {"19 oeuvres notees", 19, [](int i) { return qint64{10} * (i + 1); }, QString()},
        {"20 oeuvres notees : la 11e", 20, [](int i) { return qint64{10} * (20 - i); },
         QStringLiteral("AND (t.vote_count IS NULL OR t.vote_count >= 110) ")},
        {"une mediane nulle", 30, [](int i) { return i < 20 ? 0 : 5; }, QString()},
    };
    for (const Cas &k : cas) {
        c().executer(QStringLiteral("DELETE FROM tmdb_cache;"));
        for (int i = 0; i < k.notes; ++i)
            ajouterFiche(c(), {.groupKey = QStringLiteral("f%1").arg(i), .tmdbId = i, .rating = 7.0,
                               .voteCount = k.votes(i)});
        // Works without a rating or a vote count do not count.
        ajouterFiche(c(), {.groupKey = QStringLiteral("sans note"), .rating = 0, .voteCount = 1});
        // With 19 rated works, counting even one of these extra rows would reach 20 and produce a
        // floor, so the first case also proves that they are left out.
        ajouterFiche(c(), {.groupKey = QStringLiteral("sans votes"), .rating = 8.0});
        ajouterFiche(c(), {.groupKey = QStringLiteral("serie"), .itemType = QStringLiteral("tv"), .rating = 8.0,
                           .voteCount = 1});
        // A new repository per case, so that no case is answered from a median held in memory for
        // the previous one.
        Repo repo(*db_);
        EXPECT_EQ(repo.condPlancherVotes(QStringLiteral("movie")), k.attendu) << k.quoi;
    }
}

// Votes run from 100 to 119, so the value at offset 10 is 110. The median becomes readable by
// other connections only after viderLeCarnet() writes it out; the 1 it returns is that single
// entry.
TEST_F(Filtres, MedianeDurableLueParUnAutreDepotEtVerifieeParType)
{
    for (int i = 0; i < 20; ++i)
        ajouterFiche(c(), {.groupKey = QStringLiteral("f%1").arg(i), .tmdbId = i, .rating = 7.0,
                           .voteCount = 100 + i});
    EXPECT_EQ(repo_->medianeVotes(QStringLiteral("movie")), 110);
    EXPECT_EQ(repo_->viderLeCarnet(), 1);
    const QString cle = clesDurables(QStringLiteral("mediane.movie")).at(0);
    // The key combines the entry's name with a signature over a version tag and the item type.
    // Changing either one leads to another key, so values stored under the old one are no longer
    // found.
    EXPECT_EQ(cle, QStringLiteral("memo.catalogue.")
                       + Repo::cleVariante(QStringLiteral("mediane.movie"),
                                           Repo::signature(QStringLiteral("mediane.v1"), {QStringLiteral("movie")})));

    // Another repository on its own connection reads it without counting.
    {
        DepotObserve autre(chemin());
        EXPECT_EQ(autre.repo().condPlancherVotes(QStringLiteral("movie")),
                  u"AND (t.vote_count IS NULL OR t.vote_count >= 110) ");
        EXPECT_EQ(autre.combien(QStringLiteral("vote_count IS NOT NULL"), true), 0);
    }

    // Anything but an integer counts as absent: the median is computed again
    // and only its integer reaches the SQL text.
    const std::vector<QJsonValue> mauvaises{QJsonValue(110.5), QJsonValue(QStringLiteral("1) OR (1")),
                                            QJsonValue(QStringLiteral("110")), QJsonValue(QJsonArray{110}),
                                            QJsonValue(QJsonValue::Null), QJsonValue(1e300)};
    // Each bad value is put under the same key and read by a fresh repository, which must run the
    // median query exactly once. The new result then waits in its notebook, hence the size of 1,
    // ready to replace the bad entry.
    for (const QJsonValue &v : mauvaises) {
        remplacerValeurDurable(cle, v);
        DepotObserve autre(chemin());
        EXPECT_EQ(autre.repo().condPlancherVotes(QStringLiteral("movie")),
                  u"AND (t.vote_count IS NULL OR t.vote_count >= 110) ")
            << QJsonDocument(QJsonArray{v}).toJson().toStdString();
        EXPECT_EQ(autre.combien(QStringLiteral("ORDER BY vote_count LIMIT 1 OFFSET ?"), true), 1);
        EXPECT_EQ(autre.repo().tailleDuCarnet(), 1);
    }
}

TEST_F(Filtres, SansVoteCountAucuneMediane)
{
    // Twenty-five rated works with a median of 12 would normally give a floor, so the empty
    // condition below can only come from the missing column.
    for (int i = 0; i < 25; ++i)
        ajouterFiche(c(), {.groupKey = QStringLiteral("f%1").arg(i), .tmdbId = i, .rating = 7.0, .voteCount = i});
    // SQLite refuses to drop a column that an index still uses, so the indexes have to go first.
    c().executer(QStringLiteral("DROP INDEX IF EXISTS idx_tmdb_tri; DROP INDEX IF EXISTS idx_tmdb_solide; "
                                "ALTER TABLE tmdb_cache DROP COLUMN vote_count;"));
    DepotObserve autre(chemin());
    EXPECT_FALSE(autre.repo().aVoteCount());
    EXPECT_EQ(autre.repo().condPlancherVotes(QStringLiteral("movie")), QString());
    EXPECT_EQ(autre.combien(QStringLiteral("FROM tmdb_cache WHERE item_type"), true), 0);
    EXPECT_EQ(autre.combien(QStringLiteral("PRAGMA table_info('tmdb_cache');")), 1);
    autre.repo().condPlancherVotes(QStringLiteral("tv"));
    EXPECT_EQ(autre.combien(QStringLiteral("PRAGMA table_info('tmdb_cache');")), 1);
}

TEST_F(Filtres, IndexDeTriForceOuLaisseAuPlanificateur)
{
    // Ratings run from 5.0 to 7.9. The condition "at least 6" keeps i from 10 to 29, which is 20
    // films, and f29 comes first when sorted by rating.
    for (int i = 0; i < 30; ++i) {
        const QString cle = QStringLiteral("f%1").arg(i);
        ajouterFilm(c(), {.groupKey = cle, .addedTs = i});
        ajouterFiche(c(), {.groupKey = cle, .tmdbId = i, .rating = 5.0 + i / 10.0});
    }
    c().executer(QStringLiteral("ANALYZE;"));
    // Finds the first rail query the repository ran and returns it with its bound values, since
    // EXPLAIN needs both to replay it. If there was none, the SQL comes back empty.
    const auto sqlDeLaRangee = [](DepotObserve &d) {
        for (const auto &[sql, args] : d.instructions()) {
            if (sql.startsWith(QStringLiteral("SELECT v.* FROM vod v")))
                return std::pair{sql, args};
        }
        return std::pair{QString(), Parametres{}};
    };
    {
        DepotObserve d(chemin());
        EXPECT_EQ(d.repo().indexDeTri(), u"idx_tmdb_tri");
        const std::vector<VodItem> films =
            d.repo().movieRail(QStringLiteral("note:movie"), QStringLiteral("t.rating >= 6"), {}, {.parNote = true});
        EXPECT_EQ(films.size(), 20u);
        EXPECT_EQ(films.front().groupKey, u"f29");
        const auto [sql, args] = sqlDeLaRangee(d);
        // Stops the test here if the clause is absent, so that EXPLAIN never runs on an empty or
        // different statement. The plan is then checked too, to show that SQLite really uses the
        // index.
        ASSERT_TRUE(sql.contains(QStringLiteral("JOIN tmdb_cache t INDEXED BY idx_tmdb_tri ON"))) << sql.toStdString();
        QStringList plan;
        for (const LigneSql &l : c().lire(QStringLiteral("EXPLAIN QUERY PLAN ") + sql, args))
            plan << l.valeur(QStringLiteral("detail")).texte();
        EXPECT_TRUE(plan.join(u'\n').contains(QStringLiteral("idx_tmdb_tri"))) << plan.join(u'\n').toStdString();
    }

    // INDEXED BY makes SQLite reject a statement when the named index does not exist. With both
    // candidates gone, the repository must leave the clause out, and the rail still returns its 20
    // films.
    c().executer(QStringLiteral("DROP INDEX idx_tmdb_tri; DROP INDEX IF EXISTS idx_tmdb_note;"));
    const QString ligne = QStringLiteral("rangees: ni idx_tmdb_tri ni idx_tmdb_note - le planificateur choisira seul "
                                         "(plus lent, jamais en panne)");
    for (int depot = 1; depot <= 2; ++depot) {
        DepotObserve d(chemin());
        EXPECT_EQ(d.repo().indexDeTri(), std::nullopt);
        // Asked twice on purpose: the absence of an index must be remembered as well, or the log
        // line would be written again. The journal covers the whole test, so the expected count is
        // 1 after the first repository and 2 after the second.
        EXPECT_EQ(d.repo().indexDeTri(), std::nullopt);
        EXPECT_EQ(d.repo().movieRail(QStringLiteral("note:movie"), QStringLiteral("t.rating >= 6"), {}, {.parNote = true})
                      .size(),
                  20u);
        EXPECT_FALSE(sqlDeLaRangee(d).first.contains(QStringLiteral("INDEXED BY")));
        // Once per repository.
        EXPECT_EQ(journalDuTest().filter(ligne).size(), depot);
    }
}

TEST_F(Filtres, GenresDuCatalogue)
{
    const QStringList genres{QStringLiteral("Drame"),    QStringLiteral("Comédie"), QStringLiteral("Action"),
                             QStringLiteral("Aventure"), QStringLiteral("Crime"),   QStringLiteral("Famille"),
                             QStringLiteral("Guerre"),   QStringLiteral("Histoire"), QStringLiteral("Horreur"),
                             QStringLiteral("Musique")};
    // Genre i is carried by 10 - i works; one row without identifier, one
    // with a broken list.
    int n = 0;
    for (int i = 0; i < genres.size(); ++i) {
        // Braced initialisers are evaluated left to right, so n++ in the key runs before tmdbId
        // reads n: the first work is "w0" with identifier 1.
        for (int k = 0; k < genres.size() - i; ++k)
            ajouterFiche(c(), {.groupKey = QStringLiteral("w%1").arg(n++), .tmdbId = n,
                               .genres = QStringLiteral("[\"%1\"]").arg(genres[i])});
    }
    // A work without an identifier is not counted, so "Drame" stays at 10 instead of 11. The
    // truncated list after it must be passed over without making the whole count fail.
    ajouterFiche(c(), {.groupKey = QStringLiteral("sans id"), .genres = QStringLiteral("[\"Drame\"]")});
    ajouterFiche(c(), {.groupKey = QStringLiteral("casse"), .tmdbId = 999, .genres = QStringLiteral("[\"Dra")});

    const std::vector<CompteDeGenre> comptes = repo_->catalogGenresComptes(QStringLiteral("movie"), 3);
    EXPECT_EQ(comptes, (std::vector<CompteDeGenre>{{10, QStringLiteral("Drame")},
                                                   {9, QStringLiteral("Comédie")},
                                                   {8, QStringLiteral("Action")}}));
    // The list ends at "Histoire", carried by 3 works; "Horreur" with 2 and "Musique" with 1 are
    // left out.
    EXPECT_EQ(repo_->catalogGenres(QStringLiteral("movie")), genres.mid(0, 8));
    EXPECT_TRUE(repo_->catalogGenresComptes(QStringLiteral("tv"), 24).empty());
    // Each of the three calls leaves one entry, including the empty "tv" result, which would
    // otherwise be counted again at every start.
    EXPECT_EQ(repo_->viderLeCarnet(), 3);

    // Read back by another repository without SQL, the empty list too.
    {
        DepotObserve autre(chemin());
        EXPECT_EQ(autre.repo().catalogGenresComptes(QStringLiteral("movie"), 3), comptes);
        EXPECT_TRUE(autre.repo().catalogGenresComptes(QStringLiteral("tv"), 24).empty());
        EXPECT_EQ(autre.combien(QStringLiteral("genres:"), true), 0);
    }

    // A stored list of odd length or of another type is counted again.
    const QString cle = clesDurables(QStringLiteral("genres.movie.3")).at(0);
    // Counts are stored as a flat array of name, count, name, count. Three elements leave
    // "Comédie" without its count, and an object is not an array at all, so both are discarded as
    // a whole and counted again once.
    for (const QJsonValue &v : {QJsonValue(QJsonArray{QStringLiteral("Drame"), 10, QStringLiteral("Comédie")}),
                                QJsonValue(QJsonObject{{QStringLiteral("Drame"), 10}})}) {
        remplacerValeurDurable(cle, v);
        DepotObserve autre(chemin());
        EXPECT_EQ(autre.repo().catalogGenresComptes(QStringLiteral("movie"), 3), comptes);
        EXPECT_EQ(autre.combien(QStringLiteral("genres:movie")), 1);
    }
    // Pairs whose name is not a text are skipped; a count of another type reads 0.
    remplacerValeurDurable(cle, QJsonArray{1, 2, QStringLiteral("Drame"), 10.5, QStringLiteral("Action"), 8});
    // An even length passes the shape check, so there is no new count: the pair 1, 2 is skipped,
    // 10.5 is not an integer and reads as 0, and "Action" keeps its 8.
    DepotObserve autre(chemin());
    EXPECT_EQ(autre.repo().catalogGenresComptes(QStringLiteral("movie"), 3),
              (std::vector<CompteDeGenre>{{0, QStringLiteral("Drame")}, {8, QStringLiteral("Action")}}));
}

// Both a number and a share of shorter films are needed. Twenty out of 100 is exactly one fifth
// and passes, 20 out of 101 falls just below, and 19 out of 19 fails despite being the whole
// catalogue. An empty catalogue gives false.
TEST_F(Filtres, DureesConnues)
{
    struct Cas {
        int courts;
        int tous;
        bool connues;
    };
    for (const Cas &k : {Cas{20, 100, true}, Cas{20, 101, false}, Cas{19, 19, false}, Cas{0, 0, false}}) {
        c().executer(QStringLiteral("DELETE FROM vod;"));
        for (int i = 0; i < k.tous; ++i) {
            const qint64 id = ajouterFilm(c(), {.groupKey = QStringLiteral("f%1").arg(i)});
            c().executer(QStringLiteral("UPDATE vod SET duration_s = ? WHERE id = ?;"),
                         {i < k.courts ? 2400 + i : 7200, id});
        }
        // Built after the rows are in place, so the answer cannot be one remembered from the
        // previous case.
        Repo repo(*db_);
        EXPECT_EQ(repo.catalogueConnaitLesDurees(), k.connues) << k.courts << "/" << k.tous;
    }
    // A query that yields no row is an error here, not a count of zero. Real counting queries use
    // COUNT(*), which returns a row even on an empty table.
    EXPECT_THROW(repo_->compter(QStringLiteral("SELECT 1 AS n FROM vod WHERE 0;")), ErreurEtat);
}
