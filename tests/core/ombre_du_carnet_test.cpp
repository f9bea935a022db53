// labels: db
// Reads under the journal on a real catalogue file: pending viewing writes
// replayed into temporary copies, what is already applied left alone, writes
// of the read itself counted and dropped, copies kept between reads that
// follow every change of the file.
#include "core/db.h"
#include "core/ombre_du_carnet.h"
#include "core/pose_du_carnet.h"
#include "support/journal_de_test.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using namespace quelso;
using namespace quelso::test;

namespace {

// Takes the item key and the position; profile 1, a duration of 100 and a date of 0 are fixed. On
// a conflict `position_s` alone changes, so other columns of an existing row keep their values.
// The tests use it both to fill the file directly and as the SQL of a pending write.
const QString kProgression = QStringLiteral(
    "INSERT INTO watch(profile_id, item_type, item_key, position_s, duration_s, updated_at) VALUES (1, 'vod', ?, ?, "
    "100, 0) ON CONFLICT(profile_id, item_type, item_key) DO UPDATE SET position_s = excluded.position_s;");

// `numero` is what gets compared with the mark left in the file, so the tests choose it to place a
// write before or after what is already applied. The key for item `a` becomes `watch|1|vod|a`.
GesteDiffere progression(qint64 numero, const QString &cle, int position)
{
    return {.cle = QStringLiteral("watch|1|vod|") + cle, .numero = numero,
            .ecritures = {{kProgression, {cle, position}}}, .visionnage = true};
}

// Each test starts from a fresh catalogue with profile 1 and one viewing row, item `a` at position
// 10. Reads and direct writes go through the same connection, `c()`, which is also the one that
// carries the temporary copies.
class OmbreDuCarnet : public AvecJournal {
protected:
    void SetUp() override
    {
        AvecJournal::SetUp();
        db = TorvDb::open(chemin());
        // The profile comes first because viewing rows refer to it by a foreign key.
        c().executer(QStringLiteral("INSERT INTO profiles(id, name, created_at) VALUES (1, 'Lea', 0);"));
        c().executer(kProgression, {QStringLiteral("a"), 10});
    }
    Connexion &c() { return db->connexion(); }
    // An absent row gives `nullopt`, which keeps it apart from a row at position 0.
    std::optional<qint64> position(const QString &cle)
    {
        const auto v = c().valeur(QStringLiteral("SELECT position_s FROM watch WHERE item_key = ?;"), {cle});
        return v ? std::optional(v->entier()) : std::nullopt;
    }
    // Temporary tables that hide the file's viewing tables.
    qint64 tablesTemporaires()
    {
        // `sqlite_temp_master` lists the connection's own temporary schema. SQLite looks up an
        // unqualified table name there before the main file, which is why a copy of the same name
        // hides the real table. The count is 4 while the copies are in place and 0 when they are
        // out of the way.
        return c().valeur(QStringLiteral("SELECT COUNT(*) FROM sqlite_temp_master WHERE type = 'table' AND name IN "
                                         "('profiles', 'watch', 'favorites', 'sync_tombes');"))
            ->entier();
    }

    std::unique_ptr<TorvDb> db;
};

TEST_F(OmbreDuCarnet, LaLectureVoitLesEcrituresEnAttente)
{
    // The mark counts for one run, so the batch applied below and the read must name the same one;
    // otherwise write 1 would be replayed.
    const QString seance = QStringLiteral("S");
    // 1 is applied already (under the mark); 2 and 3 are pending; 4 mixes
    // watch and downloads, 5 is refused by the copies: neither is replayed.
    poserLeCarnet(c(), {progression(1, QStringLiteral("a"), 20)}, QStringLiteral("isolat"), 0, seance);
    // Replaying write 1 would bring the position back to 20. Finding 25 in the read shows that it
    // was skipped.
    c().executer(kProgression, {QStringLiteral("a"), 25}); // moved since, by someone else
    GesteDiffere mixte = progression(4, QStringLiteral("m"), 5);
    mixte.ecritures.push_back({QStringLiteral("DELETE FROM downloads WHERE item_key = 'm';"), {}});
    // Profile 42 does not exist, so the foreign key refuses this row in the copies too. The read
    // must go on without it.
    GesteDiffere refusee{.cle = QStringLiteral("orphelin"), .numero = 5,
                         .ecritures = {{QStringLiteral("INSERT INTO favorites(profile_id, item_type, item_key, "
                                                       "added_at) VALUES (42, 'vod', 'z', 0);"),
                                        {}}}};
    // Touches no viewing table, so nothing of it should show in the values read below.
    GesteDiffere kv{.cle = QStringLiteral("kv:x"), .numero = 6,
                    .ecritures = {{QStringLiteral("INSERT INTO kv(key, value) VALUES ('x', '1');"), {}}},
                    .kv = QStringLiteral("x"), .valeurKv = QStringLiteral("1")};
    // Writes 2 and 3 aim at the same row, so their order shows: 30 and then 35 must end at 35.
    const std::vector<GesteDiffere> enAttente = {progression(1, QStringLiteral("a"), 20),
                                                 progression(2, QStringLiteral("b"), 30),
                                                 progression(3, QStringLiteral("b"), 35), mixte, refusee, kv};

    // The values are collected inside the callback, the one moment when the connection sees the
    // copies; after the call the same queries reach the file.
    const auto vu = lireSousLeCarnetAvec(
        c(), enAttente, seance,
        [&] {
            return std::tuple{position(QStringLiteral("a")), position(QStringLiteral("b")),
                              position(QStringLiteral("m")),
                              c().valeur(QStringLiteral("SELECT COUNT(*) FROM favorites;"))->entier(), tablesTemporaires()};
        },
        QStringLiteral("fiche"));
    // In order: `a` left at 25, `b` at 35, no row for `m`, no favourite from the refused write,
    // and the four copies in place.
    EXPECT_EQ(vu, std::tuple(std::optional<qint64>(25), std::optional<qint64>(35), std::optional<qint64>(),
                             qint64(0), qint64(4)));
    // The file is untouched and the copies no longer hide it.
    EXPECT_EQ(position(QStringLiteral("b")), std::nullopt);
    EXPECT_EQ(tablesTemporaires(), 0);
    // The replay itself must not be counted as a write made by the read.
    EXPECT_FALSE(journalContient(QStringLiteral("a ECRIT")));
}

// What the viewing tables hold, as seen through `connexion`, one line a row.
QStringList contenuDuVisionnage(Connexion &connexion)
{
    QStringList lignes;
    // Every query gives one text column and has an ORDER BY, since the copies and the file may
    // store the same rows in different orders. Only the columns named here are compared:
    // `duration_s`, `added_at` and `created_at` are not, so a difference there would go unnoticed.
    for (const QString &sql :
         {QStringLiteral("SELECT 'p|' || id || '|' || name FROM profiles ORDER BY id;"),
          QStringLiteral("SELECT 'w|' || profile_id || '|' || item_type || '|' || item_key || '|' || position_s || '|' "
                         "|| watched || '|' || updated_at FROM watch ORDER BY profile_id, item_type, item_key;"),
          QStringLiteral("SELECT 'f|' || profile_id || '|' || item_key FROM favorites ORDER BY profile_id, item_key;"),
          QStringLiteral("SELECT 's|' || kind || '|' || profile || '|' || item_key || '|' || at FROM sync_tombes "
                         "ORDER BY kind, profile, item_key;")}) {
        for (const LigneSql &ligne : connexion.lire(sql))
            lignes.push_back(ligne[0].texte());
    }
    return lignes;
}

// The first line where two contents part, empty when they are the same.
QString premiereDifference(const QStringList &vu, const QStringList &attendu)
{
    // Runs to the end of the longer list, so a missing or extra row at the end is reported too.
    // With {x} seen and {x, y} expected, the second turn gives `(rien) au lieu de y`.
    for (qsizetype i = 0; i < std::max(vu.size(), attendu.size()); ++i) {
        const QString a = i < vu.size() ? vu[i] : QStringLiteral("(rien)");
        const QString b = i < attendu.size() ? attendu[i] : QStringLiteral("(rien)");
        if (a != b)
            return a + QStringLiteral(" au lieu de ") + b;
    }
    return {};
}

// Copies kept from one read to the next follow whatever reached the file in
// between, from another connection or from this one outside the journal; the
// replay of one read never shows in the next. Each read is checked against the
// file with the same writes applied in a transaction rolled back.
TEST_F(OmbreDuCarnet, LesCopiesGardeesSuiventLeFichier)
{
    // Enough rows for the copies to span several blocks, with positions equal to their index (`k7`
    // is at 7). One transaction avoids a commit for each of the 3600 inserts.
    db->transaction([&] {
        for (int n = 0; n < 3000; ++n)
            c().executer(kProgression, {QStringLiteral("k%1").arg(n), n});
        for (int n = 0; n < 600; ++n)
            c().executer(QStringLiteral("INSERT INTO sync_tombes(kind, profile, item_type, item_key, at) VALUES "
                                        "('favori', '1', 'vod', ?, 1);"),
                         {QStringLiteral("s%1").arg(n)});
    });
    // Changes made through this second connection reach the file without passing through `c()`. It
    // also works out the expected contents of each step.
    std::unique_ptr<ConnexionSqlite> autre = ConnexionSqlite::ouvrir(*db->chemin());
    autre->executer(QStringLiteral("PRAGMA busy_timeout = 30000;"));
    // SQLite keeps foreign key enforcement per connection. Without it here, deleting profile 2 and
    // computing the reference would follow other rules than the main connection.
    autre->executer(QStringLiteral("PRAGMA foreign_keys = ON;"));
    // The returned function holds its own copy of the SQL text, because it runs long after the
    // argument is gone; `autre` is held by reference and outlives the steps.
    const auto surAutre = [&](const QString &sql) { return [&autre, sql] { autre->executer(sql); }; };
    const GesteDiffere favori{.cle = QStringLiteral("fav|1|vod|f"), .numero = 9,
                              .ecritures = {{QStringLiteral("INSERT INTO favorites(profile_id, item_type, item_key, "
                                                            "added_at) VALUES (1, 'vod', 'f', 0);"),
                                             {}}}};
    // Replacing deletes the old row without a trigger and adds one in another block.
    const GesteDiffere remplacement{
        .cle = QStringLiteral("tombe|s0"), .numero = 10,
        .ecritures = {{QStringLiteral("INSERT OR REPLACE INTO sync_tombes(kind, profile, item_type, item_key, at) "
                                      "VALUES ('favori', '1', 'vod', 's0', 2);"),
                       {}}}};
    // `changement` runs first and stays in the file; `enAttente` is then replayed for one read and
    // must leave no trace in the next.
    struct Etape {
        const char *quoi;
        std::function<void()> changement;
        std::vector<GesteDiffere> enAttente;
    };
    // The order matters, as the steps share one file: profile 2 is added by one step and deleted
    // by the next. Item `b` is only ever a pending write, so a `b` seen in a step that does not
    // carry it would be a leftover of an earlier replay. Steps with no change of the file check
    // that the kept copies are brought back to its contents after a replay.
    const std::vector<Etape> etapes = {
        {"first read", [] {}, {progression(1, QStringLiteral("b"), 30)}},
        {"a row moved in the file",
         surAutre(QStringLiteral("UPDATE watch SET position_s = 11 WHERE item_key = 'a';")),
         {progression(2, QStringLiteral("c"), 40)}},
        {"rows removed and added in two blocks",
         surAutre(QStringLiteral("DELETE FROM watch WHERE item_key IN ('k5', 'k2500'); INSERT INTO watch(profile_id, "
                                 "item_type, item_key, updated_at) VALUES (1, 'live', 'l', 3);")),
         {progression(3, QStringLiteral("b"), 31), progression(4, QStringLiteral("k6"), 7)}},
        {"the profile renamed", surAutre(QStringLiteral("UPDATE profiles SET name = 'Lea 2' WHERE id = 1;")),
         {progression(5, QStringLiteral("b"), 32)}},
        {"a second profile with rows",
         surAutre(QStringLiteral("INSERT INTO profiles(id, name, created_at) VALUES (2, 'Tom', 0); INSERT INTO "
                                 "watch(profile_id, item_type, item_key, updated_at) VALUES (2, 'vod', 'a', 1); "
                                 "INSERT INTO favorites(profile_id, item_type, item_key, added_at) VALUES (2, 'vod', "
                                 "'t', 0);")),
         {favori}},
        {"that profile deleted", surAutre(QStringLiteral("DELETE FROM profiles WHERE id = 2;")),
         {progression(6, QStringLiteral("b"), 33)}},
        {"written by this connection outside the journal",
         [&] { c().executer(QStringLiteral("UPDATE watch SET watched = 1 WHERE item_key = 'k7';")); },
         {progression(7, QStringLiteral("a"), 50)}},
        {"a row replaced by the pending write", [] {}, {remplacement}},
        {"nothing changed", [] {}, {progression(8, QStringLiteral("d"), 1)}},
    };
    for (const Etape &etape : etapes) {
        SCOPED_TRACE(etape.quoi);
        // Done before the read, so that copies kept from the previous step are out of date when
        // the read begins.
        etape.changement();
        const QStringList vu =
            lireSousLeCarnetAvec(c(), etape.enAttente, QStringLiteral("S"), [&] { return contenuDuVisionnage(c()); },
                                 QStringLiteral("lecture"));
        // The reference: the same pending writes applied to the real tables, in the same order,
        // inside a transaction that is then undone.
        autre->executer(QStringLiteral("BEGIN;"));
        for (const GesteDiffere &geste : etape.enAttente) {
            for (const EcritureSql &e : geste.ecritures)
                autre->executer(e.sql, e.parametres);
        }
        // Must be read before the rollback and through this connection, which alone sees its
        // uncommitted writes.
        const QStringList attendu = contenuDuVisionnage(*autre);
        // Left open, the transaction would hold the write lock against the later step that writes
        // through `c()`, and the pending writes would show in the following references.
        autre->executer(QStringLiteral("ROLLBACK;"));
        // Comparing the first difference keeps a failure to one line instead of two lists of more
        // than 3600 rows.
        EXPECT_EQ(premiereDifference(vu, attendu), QString());
        // Outside the read, the connection sees the file itself.
        EXPECT_EQ(premiereDifference(contenuDuVisionnage(c()), contenuDuVisionnage(*autre)), QString());
        EXPECT_EQ(tablesTemporaires(), 0);
    }
    // Checked once for the whole series: none of the replays was taken for a write of the read.
    EXPECT_FALSE(journalContient(QStringLiteral("a ECRIT")));
}

// The connection carries the mirror's counters, temporary triggers on the
// file's profiles: the copies move under them and back, read after read,
// and they keep counting the file's rows alone.
TEST_F(OmbreDuCarnet, LesCompteursDuMiroirRestentSurLeFichier)
{
    db->armerLeCompteDuMiroir();
    const auto compteDesProfils = [&] {
        return c().valeur(QStringLiteral("SELECT n FROM temp.miroir_compte WHERE t = 'profiles';"))->entier();
    };
    // The schema table is joined into the text because SQL cannot bind a table name as a
    // parameter. Each line holds the trigger's name, its table and its full definition, so a
    // trigger rebuilt on another table or with another body would show.
    const auto declencheurs = [&](const QString &schema) {
        QStringList lignes;
        for (const LigneSql &l : c().lire(QStringLiteral("SELECT name || ' ' || tbl_name || ' ' || sql FROM ") + schema
                                          + QStringLiteral(" WHERE type = 'trigger' AND name GLOB 'miroir_*' "
                                                           "ORDER BY name;")))
            lignes.push_back(l[0].texte());
        return lignes;
    };
    const QStringList avant = declencheurs(QStringLiteral("sqlite_temp_master"));
    // Makes sure that there is something to compare: two empty lists would also be equal further
    // down.
    ASSERT_EQ(avant.size(), 9);
    const qint64 compte = compteDesProfils();
    // Aimed at the real table, this update would move the counter. `visionnage` is left unset and
    // yet the read must see the new name, so that flag alone does not decide what is replayed.
    const GesteDiffere renomme{.cle = QStringLiteral("profil|1"), .numero = 1,
                               .ecritures = {{QStringLiteral("UPDATE profiles SET name = 'Lea 2' WHERE id = 1;"), {}}}};
    // Three rounds, because the copies are kept: the first read has to make them and the later
    // ones find them already there.
    for (int lecture = 0; lecture < 3; ++lecture) {
        SCOPED_TRACE(lecture);
        const auto nom = lireSousLeCarnetAvec(
            c(), {renomme, progression(2, QStringLiteral("b"), 30)}, QStringLiteral("S"),
            [&] { return c().valeur(QStringLiteral("SELECT name FROM profiles WHERE id = 1;"))->texte(); },
            QStringLiteral("profil"));
        EXPECT_EQ(nom, QStringLiteral("Lea 2"));
        // Compared after each read with the state before the first one, so a trigger lost, renamed
        // or left on a copy is caught in the round where it happens.
        EXPECT_EQ(declencheurs(QStringLiteral("sqlite_temp_master")), avant);
        // The triggers are temporary and must not end up in the file's own schema while tables are
        // moved around.
        EXPECT_TRUE(declencheurs(QStringLiteral("main.sqlite_master")).isEmpty());
        // The replayed rename touched a copy, so the count of the file's rows must not move.
        EXPECT_EQ(compteDesProfils(), compte);
    }
    // A direct update after the three reads must count exactly once, which shows that the triggers
    // still work on the real table and are not doubled.
    c().executer(QStringLiteral("UPDATE profiles SET name = 'Lea 3' WHERE id = 1;"));
    EXPECT_EQ(compteDesProfils(), compte + 1);
}

TEST_F(OmbreDuCarnet, SansEcritureDeVisionnagePasDOmbre)
{
    GesteDiffere kv{.cle = QStringLiteral("kv:x"), .numero = 1,
                    .ecritures = {{QStringLiteral("INSERT INTO kv(key, value) VALUES ('x', '1');"), {}}},
                    .kv = QStringLiteral("x"), .valeurKv = QStringLiteral("1")};
    // Starts at -1, so a 0 at the end also proves that the callback ran.
    qint64 pendant = -1;
    lireSousLeCarnet(c(), {kv}, QStringLiteral("S"), [&] { pendant = tablesTemporaires(); }, QStringLiteral("f"));
    EXPECT_EQ(pendant, 0);
}

TEST_F(OmbreDuCarnet, UneLectureQuiEcritEstComptee)
{
    // One pending viewing write is enough to bring in the copies, and with them the case where a
    // write of the read lands in a table that will be dropped.
    const std::vector<GesteDiffere> enAttente = {progression(1, QStringLiteral("b"), 30)};
    const QString ajout =
        QStringLiteral("INSERT INTO favorites(profile_id, item_type, item_key, added_at) VALUES (1, 'vod', ?, 0);");
    lireSousLeCarnet(
        c(), enAttente, QStringLiteral("S"),
        [&] {
            // The unqualified `favorites` is the temporary copy at this point, so both inserts
            // succeed and then vanish with it.
            c().executer(ajout, {QStringLiteral("f1")});
            c().executer(ajout, {QStringLiteral("f2")});
        },
        QStringLiteral("favoris.ajout"));
    // The count is 2, for the two favourites: the replayed progression of `b` is not included.
    EXPECT_THAT(journal(), testing::Contains(QStringLiteral(
                               "geste: la demande favoris.ajout a ECRIT pendant une lecture sous le carnet (2 "
                               "ligne(s)) - ce qui touchait le visionnage est perdu")));
    EXPECT_EQ(c().valeur(QStringLiteral("SELECT COUNT(*) FROM favorites;"))->entier(), 0);

    // A failing read: the copies go, the count is still told, the failure passes on.
    EXPECT_THROW(lireSousLeCarnet(
                     c(), enAttente, QStringLiteral("S"),
                     [&] {
                         // The previous read's writes are not in the copies any more.
                         EXPECT_EQ(c().valeur(QStringLiteral("SELECT COUNT(*) FROM favorites;"))->entier(), 0);
                         // One write before the exception, so the line in the journal must count
                         // 1.
                         c().executer(ajout, {QStringLiteral("f3")});
                         throw Erreur(QStringLiteral("lecture ratee"));
                     },
                     QStringLiteral("echec")),
                 Erreur);
    EXPECT_EQ(tablesTemporaires(), 0);
    EXPECT_TRUE(journalContient(QStringLiteral("geste: la demande echec a ECRIT pendant une lecture sous le carnet (1 "
                                               "ligne(s))")));
    // The exception must not leave a transaction open on the connection, or later writes would
    // silently join it.
    EXPECT_TRUE(c().autocommit());
}

TEST_F(OmbreDuCarnet, DefinitionDesCopies)
{
    const QStringList ddl = ddlOmbre(c());
    // Has to stop the test, since `front()` below needs an element.
    ASSERT_FALSE(ddl.isEmpty());
    EXPECT_TRUE(ddl.front().startsWith(QStringLiteral("CREATE TEMP TABLE profiles(")));
    // Each statement must stay in the temporary schema, either as a temporary table or as an index
    // named under `temp.`, so that preparing the copies adds nothing to the file.
    for (const QString &sql : ddl)
        EXPECT_TRUE(sql.startsWith(QStringLiteral("CREATE TEMP TABLE ")) || sql.contains(QStringLiteral("INDEX temp.")))
            << sql.toStdString();
    // Kept for the connection.
    EXPECT_EQ(&ddlOmbre(c()), &ddlOmbre(c()));
}

} // namespace
