// labels: db
// The metadata cache on a real file, through a client that reads and writes
// its own connection: records and their people, the tolerant row reader, the
// memo, key look-ups, the visuals review's batches and rewrites, showcases.
#include "core/db.h"
#include "data/metadata/demandes_tmdb.h"
#include "data/metadata/tmdb_champs.h"
#include "data/metadata/tmdb_client.h"
#include "support/connexion_epiee.h"
#include "support/journal_de_test.h"
#include "support/reponses_tmdb.h"

#include <QJsonDocument>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using namespace quelso;
using namespace quelso::test;
using ::testing::ElementsAre;
using ::testing::UnorderedElementsAre;

namespace {

// Malformed JSON gives an empty object here without failing the test, so a typo in a literal only
// shows in later expectations.
QJsonObject objet(const std::string &json) { return QJsonDocument::fromJson(QByteArray::fromStdString(json)).object(); }

// Both records go through construireInfo, so the equality tests below also depend on that reading.
// The id is passed in by hand and the last argument is true for a film, false for a series.
TmdbInfo leFilm() { return champsTmdb::construireInfo(objet(tmdb::kFilm), 603, true); }
TmdbInfo laSerie() { return champsTmdb::construireInfo(objet(tmdb::kSerie), 1396, false); }

// Each test starts with its own open database and a client built on it. Tests write through
// client_ and look at the raw columns through c(), which shows what is really stored apart from
// what the client reads back.
class CacheTmdb : public AvecJournal {
protected:
    void SetUp() override
    {
        AvecJournal::SetUp();
        db_ = TorvDb::open(chemin());
        // The client is built from *db_, so the database has to be open first.
        client_ = std::make_unique<TmdbClient>(*db_);
    }
    void TearDown() override
    {
        // Reverse order of SetUp: the client goes before the database it was built on, and the
        // base fixture is torn down last, once the connection is gone.
        client_.reset();
        db_.reset();
        AvecJournal::TearDown();
    }
    // The reference belongs to db_, so it must not be used once a test has reset db_.
    Connexion &c() { return db_->connexion(); }
    // Gives each row's key with its raw extras, unparsed, so tests can check member order and
    // spacing. Sorting by key makes front() and [0] predictable; SQL NULL comes back as the text
    // "NULL". The item type is not returned, so a film and a series with the same key would look
    // alike.
    std::vector<std::pair<QString, QString>> extras()
    {
        std::vector<std::pair<QString, QString>> lignes;
        for (const LigneSql &l : c().lire("SELECT group_key, extra_json FROM tmdb_cache ORDER BY group_key;"))
            lignes.emplace_back(l[0].texte(), l[1].texteOuRien().value_or("NULL"));
        return lignes;
    }

    std::unique_ptr<TorvDb> db_;
    std::unique_ptr<TmdbClient> client_;
};

// Checks the stored columns first, then the record read back, then the no-match write that
// replaces it. A write and a read that made the same mistake would pass the second check but not
// the first.
TEST_F(CacheTmdb, UneFicheEcriteSeRelitALIdentique)
{
    const TmdbInfo film = leFilm();
    client_->write("movie", "matrix", film, 1'700'000'000);
    const auto ligne = c().lire("SELECT * FROM tmdb_cache WHERE group_key = 'matrix';").at(0);
    // Compact, in the fixed key order; no next episode, no season count.
    EXPECT_EQ(ligne["extra_json"].texte(),
              QString::fromUtf8(
                  R"({"tagline":null,"runtime":136,"release_date":"1999-03-30","vote_count":24000,)"
                  R"("director":"Lana Wachowski","certification":"12","logo":"/logo-en.png","country":"États-Unis",)"
                  R"("orig_lang":"Anglais","trailers":[{"k":"bande","n":"Bande-annonce"},{"k":"teaser1","n":"Teaser 1"},)"
                  R"({"k":"teaser2","n":null}],"seasons":{},"vis":1,"real":[{"name":"Lana Wachowski","character":null,)"
                  R"("profile_path":"/lana.jpg"},{"name":"Lilly Wachowski","character":null,"profile_path":null}],)"
                  R"("scen":["Lana Wachowski"],"pays":["États-Unis","Pays Imaginaire"],"certs":{"FR":"12","US":"R"},"det":1})"));
    // Genres have a column of their own and are not in the extras, while the vote count is stored
    // in both places, so a change to either must keep the two in step.
    EXPECT_EQ(ligne["genres"].texte(), R"(["Action","Science-Fiction"])");
    EXPECT_EQ(ligne["vote_count"].entier(), 24000);
    EXPECT_EQ(ligne["tmdb_id"].entier(), 603);
    EXPECT_EQ(ligne["fetched_at"].entier(), 1'700'000'000);

    // Read back: an equal record.
    EXPECT_EQ(client_->ficheEnCache("movie", "matrix"), (CacheRow{film, 1'700'000'000}));

    // People: the blank third name takes no row but keeps its place.
    std::vector<std::tuple<QString, QString, qint64>> gens;
    // Sorting by role then ord lists the cast before the director. Lilly Wachowski is in the
    // extras under "real" but has no row here: only the record's single director gets one.
    for (const LigneSql &l : c().lire("SELECT role, name, ord FROM people WHERE group_key = 'matrix' ORDER BY role, ord;"))
        gens.emplace_back(l[0].texte(), l[1].texte(), l[2].entier());
    EXPECT_THAT(gens, ElementsAre(std::tuple<QString, QString, qint64>{"cast", "Keanu Reeves", 0},
                                  std::tuple<QString, QString, qint64>{"cast", "Laurence Fishburne", 1},
                                  std::tuple<QString, QString, qint64>{"cast", "Carrie-Anne Moss", 3},
                                  std::tuple<QString, QString, qint64>{"director", "Lana Wachowski", 0}));

    // A series keeps its season names, next episode and season count.
    const TmdbInfo serie = laSerie();
    client_->write("tv", "breaking bad", serie, 42);
    EXPECT_EQ(client_->ficheEnCache("tv", "breaking bad"), (CacheRow{serie, 42}));
    // "breaking bad" sorts before "matrix", so front() is the series. Its empty overview stays ""
    // and is not turned into null.
    EXPECT_THAT(extras().front().second.toStdString(),
                ::testing::EndsWith(R"("proch":{"e":4,"s":5,"n":"Fifty-One","o":"","st":"/still.jpg","r":47,)"
                                    R"("d":"2012-08-05"},"det":1,"nsais":5})"));

    // A no-match write empties the row and removes the title's people.
    client_->write("movie", "matrix", std::nullopt, 99);
    // The row survives with its date and no record. That is how a title looked up without a match
    // differs from one never looked up.
    EXPECT_EQ(client_->ficheEnCache("movie", "matrix"), (CacheRow{std::nullopt, 99}));
    EXPECT_EQ(c().valeur("SELECT COUNT(*) FROM people WHERE group_key = 'matrix';")->entier(), 0);
    // The title column is SQL NULL, not an empty text.
    EXPECT_TRUE(c().valeur("SELECT title FROM tmdb_cache WHERE group_key = 'matrix';")->estNul());
    // existe is about the row, not the match: the emptied row still counts as existing, an unknown
    // key does not.
    EXPECT_EQ(client_->lireFichePourLeFond("movie", "matrix").existe, true);
    EXPECT_EQ(client_->lireFichePourLeFond("movie", "absent").existe, false);
}

// The texts the cache keeps as JSON come back as they were written, lone
// surrogates and byte-order marks included: what is cached is what is read.
TEST_F(CacheTmdb, LesTextesDesColonnesJsonSeRelisentALIdentique)
{
    // A high surrogate with no low one after it is not valid UTF-16 and has no valid UTF-8 form,
    // so it can only survive storage as a JSON escape.
    const QString haut(QChar(0xD800));
    const QString bas(QChar(0xDC00));
    TmdbInfo film = leFilm();
    // Stops the test here if the cast is empty, since the next lines index its first member.
    ASSERT_FALSE(film.cast.isEmpty());
    film.cast[0].name = haut + u"Keanu";
    film.cast[0].character = u"Neo"_qs + bas;
    // Low before high does not form a pair, so both halves stay lone. The third genre puts a real
    // pair before a lone half: the first must be kept whole, the second escaped.
    film.genres = {bas + haut, u"\uFEFFAction"_qs, u"\U0001F600 et "_qs + haut};
    // A quote and a backslash follow the lone half, so ordinary JSON escaping is exercised in the
    // same text.
    film.director = u"Lana "_qs + haut + u"\"\\"_qs;
    film.tagline = bas;
    // Map keys need the same care as values, hence a lone surrogate on each side.
    film.classifications.insert(haut, bas);
    film.scenario = {u"\uFEFF"_qs + bas};
    client_->write("movie", "matrix", film, 1'700'000'000);
    // Empties the memo so that a remembered record cannot stand in for what the file holds.
    client_->invalidateMemo();
    EXPECT_EQ(client_->ficheEnCache("movie", "matrix"), (CacheRow{film, 1'700'000'000}));
    // Escaped, the file holds only valid text.
    const QString cast = c().valeur("SELECT cast_json FROM tmdb_cache WHERE group_key = 'matrix';")->texte();
    // The doubled backslash looks for the six literal characters of the escape in the column, not
    // for the surrogate itself.
    EXPECT_TRUE(cast.contains(u"\\ud800Keanu")) << cast.toStdString();
    EXPECT_TRUE(cast.isValidUtf16());
}

// Damaged columns must never lose the row: it stays a matched record with its id, and only some of
// its parts are missing.
TEST_F(CacheTmdb, LaLectureDesLignesToleranteAuxColonnesAbimees)
{
    // A null pointer stands for SQL NULL. The counts show how far a bad column reaches: broken
    // extras cost only the extras, a broken cast also costs the valid extras, and genres of the
    // wrong shape leave all three empty. In "tout-bon" the bad elements are skipped one by one: 3
    // among the genres, then the blank name, the bare text and the nameless object in the cast.
    struct Cas {
        const char *cle;
        const char *genres;
        const char *cast;
        const char *extras;
        int genresLus, castLus;
        bool extrasLus;
    } cas[] = {
        {"extras-pas-json", R"(["Drame"])", R"([{"name":"A"}])", "pas du json", 1, 1, false},
        {"extras-liste", R"(["Drame"])", R"([{"name":"A"}])", "[1]", 1, 1, false},
        {"cast-casse", R"(["Drame"])", "{casse", R"({"tagline":"T"})", 1, 0, false},
        {"genres-objet", R"({"a":1})", R"([{"name":"A"}])", R"({"tagline":"T"})", 0, 0, false},
        {"colonnes-nulles", nullptr, nullptr, nullptr, 0, 0, false},
        {"tout-bon", R"(["Drame", 3])", R"([{"name":"A"},{"name":""},"x",{"character":"c"}])", R"({"tagline":"T"})", 1, 1,
         true},
    };
    // Inserted with plain SQL because the client's own write would not produce such columns. The
    // id 7 makes each row a match.
    for (const Cas &k : cas)
        c().executer("INSERT INTO tmdb_cache(item_type, group_key, tmdb_id, genres, cast_json, extra_json, fetched_at) "
                     "VALUES ('movie', ?, 7, ?, ?, ?, 5);",
                     {k.cle, k.genres ? ValeurSql(k.genres) : ValeurSql(), k.cast ? ValeurSql(k.cast) : ValeurSql(),
                      k.extras ? ValeurSql(k.extras) : ValeurSql()});
    for (const Cas &k : cas) {
        const std::optional<CacheRow> ligne = client_->ficheEnCache("movie", k.cle);
        ASSERT_TRUE(ligne && ligne->info) << k.cle;
        EXPECT_EQ(ligne->info->genres.size(), k.genresLus) << k.cle;
        EXPECT_EQ(ligne->info->cast.size(), k.castLus) << k.cle;
        // The tagline is the witness for the extras: where it is missing, they were not read.
        EXPECT_EQ(ligne->info->tagline.has_value(), k.extrasLus) << k.cle;
        // The id has its own column, so damage to the JSON columns does not touch it.
        EXPECT_EQ(ligne->info->tmdbId, 7);
    }
    // Extras of unexpected types read as absent, the rest stays.
    c().executer(R"(INSERT INTO tmdb_cache(item_type, group_key, tmdb_id, extra_json) VALUES ('tv', 'types', 8,
        '{"tagline":5,"runtime":"90","vis":1.0,"nsais":3.9,"seasons":{"2":"Deux","x":"X","3":4},
          "certs":{"FR":"12","DE":12},"trailers":[{"k":"a"},{"n":"b"},{"k":3}],"proch":{"e":"1"}}');)");
    const std::optional<CacheRow> types = client_->ficheEnCache("tv", "types");
    ASSERT_TRUE(types && types->info);
    // The insert gives no fetched_at, and that reads as 0.
    EXPECT_EQ(types->fetchedAt, 0);
    EXPECT_EQ(types->info->tagline, std::nullopt);
    // "90" is text, not a number, and is not converted.
    EXPECT_EQ(types->info->runtime, std::nullopt);
    EXPECT_EQ(types->info->versionVisuels, 1);
    EXPECT_EQ(types->info->nombreDeSaisons, 3);
    // "x" is dropped because the key is not a number, "3" because its value is not text.
    EXPECT_EQ(types->info->seasonNames, (QMap<qint64, QString>{{2, "Deux"}}));
    EXPECT_EQ(types->info->classifications, (QMap<QString, QString>{{"FR", "12"}}));
    // A video needs a text key: {"n":"b"} has none and {"k":3} has a number, so both go. A missing
    // name is allowed.
    EXPECT_THAT(types->info->trailers, ElementsAre(TmdbVideo{"a", std::nullopt}));
    // An episode whose number is text is dropped as a whole.
    EXPECT_EQ(types->info->prochainEpisode, std::nullopt);
    // A row without an id is a no-match row.
    c().executer("INSERT INTO tmdb_cache(item_type, group_key, fetched_at) VALUES ('movie', 'rien', 12);");
    EXPECT_EQ(client_->ficheEnCache("movie", "rien"), (CacheRow{std::nullopt, 12}));
    // Two levels of absence: no row gives no CacheRow at all, while the no-match row above gives a
    // CacheRow without a record.
    EXPECT_EQ(client_->ficheEnCache("movie", "jamais vu"), std::nullopt);
}

TEST_F(CacheTmdb, LeMemoSeVideEnEntierASonPlafond)
{
    // Fills the memo exactly to its limit with keys "0" to "599"; reaching the limit clears
    // nothing yet.
    for (int i = 0; i < TmdbClient::kMemoMax; ++i)
        client_->prendreEnMemo("movie", QString::number(i), true, i, std::nullopt);
    // The literal pins kMemoMax, so changing the constant fails here.
    EXPECT_EQ(client_->tailleDuMemo(), 600);
    // Entry 601 empties the memo and is then stored, which leaves 1. No single older entry is
    // evicted.
    client_->prendreEnMemo("movie", "un de plus", true, 1, leFilm());
    EXPECT_EQ(client_->tailleDuMemo(), 1);
    EXPECT_TRUE(client_->aEnMemo("movie", "un de plus"));

    // A page load's read never replaces a record in the memo, only an absent entry.
    client_->prendreEnMemo("movie", "un de plus", true, 2, std::nullopt);
    // The attempt above came with a newer date but no record, and the film is still there.
    EXPECT_EQ(client_->cached("movie", "un de plus"), leFilm());
    EXPECT_EQ(client_->read("movie", "jamais vu"), std::nullopt); // kept as absent
    EXPECT_TRUE(client_->aEnMemo("movie", "jamais vu"));
    // The opposite direction is allowed: a record replaces an entry remembered as absent.
    client_->prendreEnMemo("movie", "jamais vu", true, 3, laSerie());
    EXPECT_EQ(client_->cached("movie", "jamais vu"), laSerie());
    // false says that the row does not exist, and then nothing is remembered, even with a record
    // in hand.
    client_->prendreEnMemo("movie", "inexistant", false, 3, laSerie());
    EXPECT_FALSE(client_->aEnMemo("movie", "inexistant"));

    // The memo answers without the database; writing a title drops its entry.
    c().executer("DELETE FROM tmdb_cache;");
    // The table is empty by now, so this answer can only come from the memo. A row changed behind
    // the client's back is therefore not seen until the entry is dropped.
    EXPECT_EQ(client_->cached("movie", "un de plus"), leFilm());
    // A no-match write drops the entry as well; otherwise the old film would still be served.
    client_->write("movie", "un de plus", std::nullopt, 4);
    EXPECT_FALSE(client_->aEnMemo("movie", "un de plus"));
    client_->invalidateMemo();
    EXPECT_EQ(client_->tailleDuMemo(), 0);
}

// The keys are looked up 400 to a statement, so 401 of them are the smallest list that needs a
// second one.
TEST_F(CacheTmdb, LesClesEnCacheParTranchesDeQuatreCents)
{
    QStringList cles;
    for (int i = 0; i < 401; ++i)
        cles << QStringLiteral("k%1").arg(i);
    // k0 falls in the first slice and k400 is alone in the second, so losing the last, short slice
    // would show.
    client_->write("movie", "k0", leFilm(), 1);
    client_->write("movie", "k400", leFilm(), 1);
    client_->write("movie", "k7", std::nullopt, 1); // a no-match row
    client_->write("tv", "k1", laSerie(), 1);
    // Closes the fixture's database before the same file is opened again. From here on neither
    // client_ nor c() may be used.
    db_.reset();

    // The same file through a connection that counts its statements.
    TorvDb epiee(std::make_unique<ConnexionEpiee>(ConnexionSqlite::ouvrir(chemin("torv.sqlite"))),
                 chemin("torv.sqlite"));
    // The cast relies on the connection handed over just above being a ConnexionEpiee.
    auto &compteur = static_cast<ConnexionEpiee &>(epiee.connexion());
    TmdbClient client(epiee);
    // k7 is left out because it has no match, k1 because it is a series.
    EXPECT_THAT(client.cachedKeys("movie", cles), UnorderedElementsAre("k0", "k400"));
    // 400 keys then 1: two statements.
    EXPECT_EQ(compteur.instructions, 2);
    // An empty list must not reach the database, so the count stays at 2.
    EXPECT_TRUE(client.cachedKeys("movie", {}).isEmpty());
    EXPECT_EQ(compteur.instructions, 2);
    // Each key is searched under its own type only: k1 is found as a series and not as a film, k0
    // the other way round. The type prefix keeps equal keys of the two types apart in the result.
    EXPECT_THAT(client.clesEnCache({{"movie", {"k0", "k1", "k7"}}, {"tv", {"k0", "k1"}}}),
                UnorderedElementsAre("movie:k0", "tv:k1"));
}

// The review walks the table by row number and stores the last one seen as text. Here 60 rows fill
// the first batch exactly, rows 61 to 63 form the second, and a third call finds nothing.
TEST_F(CacheTmdb, LaRevueDesVisuelsAvanceSonCurseur)
{
    // An empty table: the cursor stores "0" and the review is over.
    TrancheARevoir vide = client_->prochainesAffichesARevoir();
    EXPECT_TRUE(vide.aFaire.isEmpty());
    EXPECT_TRUE(vide.fini);
    EXPECT_EQ(db_->getKv(TmdbClient::kCleCurseurDeRevue), "0");

    // 60 rows at version 1, then two older records and a no-match row.
    TmdbInfo recent = leFilm();
    // Zero-padded keys r00 to r59 take row numbers 1 to 60.
    for (int i = 0; i < 60; ++i)
        client_->write("movie", QStringLiteral("r%1").arg(i, 2, 10, QChar('0')), recent, 1);
    TmdbInfo ancien = recent;
    ancien.versionVisuels = 0;
    client_->write("movie", "ancien", ancien, 1);
    client_->write("movie", "sans", std::nullopt, 1);
    client_->write("tv", "vieille", laSerie(), 1);
    // Replaces the extras by ones without "vis", which must count as an old version just like an
    // explicit 0.
    c().executer(R"(UPDATE tmdb_cache SET extra_json = '{"det":1}' WHERE group_key = 'vieille';)");

    const TrancheARevoir premiere = client_->prochainesAffichesARevoir();
    // All 60 rows are up to date, so there is nothing to do, yet the cursor moves on. An empty
    // list does not mean that the review is over; only fini does.
    EXPECT_TRUE(premiere.aFaire.isEmpty());
    EXPECT_FALSE(premiere.fini);
    EXPECT_EQ(db_->getKv(TmdbClient::kCleCurseurDeRevue), "60");
    const TrancheARevoir seconde = client_->prochainesAffichesARevoir();
    // Row 62, the one without a match, is passed over. The last two values are the row number and
    // the TMDB id.
    EXPECT_THAT(seconde.aFaire, ElementsAre(AfficheARevoir{"ancien", "movie", 61, 603},
                                            AfficheARevoir{"vieille", "tv", 63, 1396}));
    // Even a batch that is not full does not end the review; it ends on the next call, which finds
    // no row past 63 and leaves the cursor there.
    EXPECT_FALSE(seconde.fini);
    const TrancheARevoir fin = client_->prochainesAffichesARevoir();
    EXPECT_TRUE(fin.fini);
    EXPECT_EQ(db_->getKv(TmdbClient::kCleCurseurDeRevue), "63");
    // A record written again comes back into the review.
    client_->write("movie", "ancien", ancien, 2);
    // Writing gives the title a new row number, 64 instead of 61, which puts it past the cursor.
    // If a write kept the old number, the review would never see the record again.
    EXPECT_THAT(client_->prochainesAffichesARevoir().aFaire, ElementsAre(AfficheARevoir{"ancien", "movie", 64, 603}));
}

// Applies an answer's images to a stored row: the paths, the version in the extras and the memo
// entry each have their own rule.
TEST_F(CacheTmdb, AppliquerUnChoixDeVisuels)
{
    TmdbInfo ancien = leFilm();
    ancien.versionVisuels = 0;
    ancien.poster = QString("/vieille-affiche.jpg");
    ancien.origLang = QString::fromUtf8("Coréen");
    client_->write("movie", "film", ancien, 1);
    // Both posters have the same size and no votes, so only the language can decide between them.
    const QJsonObject corps = objet(R"({"posters": [
        {"file_path": "/en.jpg", "iso_639_1": "en", "width": 1000, "height": 1500},
        {"file_path": "/ko.jpg", "iso_639_1": "ko", "width": 1000, "height": 1500}],
      "backdrops": "pas une liste"})");
    // Loads the title into the memo, so that the check after the call proves the entry was
    // dropped.
    client_->cached("movie", "film");
    client_->appliquerVisuels(AfficheARevoir{"film", "movie", 1, 603}, corps);
    EXPECT_FALSE(client_->aEnMemo("movie", "film"));
    const std::optional<CacheRow> revu = client_->ficheEnCache("movie", "film");
    // "Coréen" prefers Korean posters; a missing list keeps the stored backdrop.
    EXPECT_EQ(revu->info->poster, "/ko.jpg");
    EXPECT_EQ(revu->info->backdrop, "/fond-nu.jpg");
    EXPECT_EQ(revu->info->versionVisuels, 1);
    // Comparing the whole record shows that nothing but the poster and the version changed.
    TmdbInfo attendu = ancien;
    attendu.poster = QString("/ko.jpg");
    attendu.versionVisuels = 1;
    EXPECT_EQ(revu->info, attendu);
    // The extras keep their own order.
    EXPECT_TRUE(extras()[0].second.startsWith(R"({"tagline":null,"runtime":136,)"));

    // Unreadable extras: the paths change, the version does not.
    c().executer("UPDATE tmdb_cache SET extra_json = 'abime' WHERE group_key = 'film';");
    client_->appliquerVisuels(AfficheARevoir{"film", "movie", 1, 603},
                              objet(R"({"posters": [{"file_path": "/autre.jpg", "iso_639_1": null}]})"));
    EXPECT_EQ(c().valeur("SELECT poster FROM tmdb_cache WHERE group_key = 'film';")->texte(), "/autre.jpg");
    // Text that cannot be parsed is left exactly as it was rather than replaced by fresh extras.
    EXPECT_EQ(extras()[0].second, "abime");
    // Extras where "vis" is missing get it last; without any list nothing changes.
    c().executer(R"(UPDATE tmdb_cache SET extra_json = '{ "det" : 1 , "x" : [1, 2] }' WHERE group_key = 'film';)");
    // An empty list still counts as an answer, so the version is set. The unknown member "x" is
    // kept and the text comes back compact.
    client_->appliquerVisuels(AfficheARevoir{"film", "movie", 1, 603}, objet(R"({"posters": []})"));
    EXPECT_EQ(extras()[0].second, R"({"det":1,"x":[1,2],"vis":1})");
    client_->appliquerVisuels(AfficheARevoir{"film", "movie", 1, 603}, objet(R"({"id": 603})"));
    EXPECT_EQ(extras()[0].second, R"({"det":1,"x":[1,2],"vis":1})");
    // A title no longer in the table is ignored: the call updates and never inserts, so the count
    // stays at 1.
    client_->appliquerVisuels(AfficheARevoir{"absent", "movie", 9, 9}, corps);
    EXPECT_EQ(c().valeur("SELECT COUNT(*) FROM tmdb_cache;")->entier(), 1);
}

TEST_F(CacheTmdb, VisuelsEnCacheEtVitrine)
{
    client_->write("movie", "film", leFilm(), 1);
    client_->write("movie", "rien", std::nullopt, 1);
    const std::optional<VisuelsEnCache> v = client_->cachedVisuals("movie", "film");
    ASSERT_TRUE(v);
    // The columns hold bare paths; full addresses are built on reading, w500 for the poster and
    // w1280 for the backdrop.
    EXPECT_EQ(v->poster, "https://image.tmdb.org/t/p/w500/affiche-en.jpg");
    EXPECT_EQ(v->backdrop, "https://image.tmdb.org/t/p/w1280/fond-nu.jpg");
    EXPECT_EQ(v->rating, 8.2);
    // A row without a match gives no visuals, and neither does the right key under the wrong type.
    EXPECT_FALSE(client_->cachedVisuals("movie", "rien"));
    EXPECT_FALSE(client_->cachedVisuals("tv", "film"));

    // The showcase: matched records only, with their hero facts.
    EnvironnementDeFond env(*db_);
    // The request is executed directly here, on the fixture's database, so its result can be
    // checked at once.
    const FichesVitrine vitrine =
        DemandeFichesVitrine{"movie", {"film", "rien", "absent"}, "vitrine.movie"}.executer(env);
    // "rien" has a row but no match and "absent" has no row: both are left out instead of
    // appearing as empty entries.
    EXPECT_THAT(vitrine.fiches.keys(), ElementsAre("film"));
    EXPECT_EQ(vitrine.fiches.value("film").tmdbId, 603);
    EXPECT_TRUE(vitrine.fiches.value("film").backdrop);
    EXPECT_THAT(vitrine.infos.keys(), ElementsAre("film"));
    EXPECT_EQ(vitrine.infos.value("film").title, "Matrix");
}

TEST(TmdbInfoTest, AdressesEtClassifications)
{
    // An empty path counts as no path; otherwise the address would end at the size.
    EXPECT_EQ(tmdbImageUrl(QString(""), u"w500"), std::nullopt);
    EXPECT_EQ(tmdbImageUrl(std::nullopt, u"w500"), std::nullopt);
    EXPECT_EQ(tmdbImageUrl(QString("/a.jpg"), u"w185"), "https://image.tmdb.org/t/p/w185/a.jpg");
    EXPECT_EQ(visuelTmdbOriginal(QString("https://image.tmdb.org/t/p/w1280/a.jpg")),
              "https://image.tmdb.org/t/p/original/a.jpg");
    // Only w1280 addresses are turned into originals; a w500 one comes back unchanged.
    EXPECT_EQ(visuelTmdbOriginal(QString("https://image.tmdb.org/t/p/w500/a.jpg")),
              "https://image.tmdb.org/t/p/w500/a.jpg");
    EXPECT_EQ(visuelTmdbOriginal(std::nullopt), std::nullopt);

    TmdbInfo info;
    // The spaces check the trimming, and asking for "fr" below checks that the case of the country
    // code does not matter.
    info.classifications = {{"FR", "  16 "}, {"US", "R"}};
    info.certification = QString("12");
    EXPECT_EQ(info.classificationPour(QString("fr")), "16");
    EXPECT_EQ(info.classificationPour(QString("de")), std::nullopt);
    // Without a country there is no answer, even though certification is filled in.
    EXPECT_EQ(info.classificationPour(QString()), std::nullopt);
    info.classifications.remove("FR");
    // certification is the French rating, so it stands in for France alone once the map has no
    // "FR" entry. Germany got nothing above for that reason.
    EXPECT_EQ(info.classificationPour(QString("FR")), "12");
    EXPECT_EQ(info.posterUrl(), std::nullopt);

    // The season is the sixth member of TmdbEpisode but the second in the JSON, so the positional
    // values need care. An episode number must be a number: "3" rejects the whole episode, while
    // the 7 given as a date only loses the date. 42.0 reads as 42.
    struct Episode {
        const char *json;
        std::optional<TmdbEpisode> attendu;
    } cas[] = {
        {R"({"e": 3})", TmdbEpisode{3}},
        {R"({"e": "3"})", std::nullopt},
        {R"({"e": 2, "s": 1, "n": "Nom", "r": 42.0, "d": 7})", TmdbEpisode{2, QString("Nom"), {}, {}, 42, 1, {}}},
    };
    for (const Episode &c : cas)
        EXPECT_EQ(TmdbEpisode::fromJson(objet(c.json)), c.attendu) << c.json;
    EXPECT_EQ(TmdbEpisode::fromJson(QJsonValue(3)), std::nullopt);
    // Absent members are written as null and not left out, so the seven keys and their order stay
    // fixed.
    EXPECT_EQ((TmdbEpisode{2, QString("N"), {}, QString("/s.jpg"), {}, {}, {}}).toJson(),
              R"({"e":2,"s":null,"n":"N","o":null,"st":"/s.jpg","r":null,"d":null})");
}

} // namespace
