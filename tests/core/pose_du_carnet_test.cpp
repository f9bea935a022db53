// labels: db
// Applying deferred writes on a real WAL file: the batch routine with its
// per-run mark, a third connection holding the write lock, refused writes,
// the queue's bookkeeping, the hand-over to a one-shot worker and the exit
// flush through the closed door.
#include "core/connexion_instrumentee.h"
#include "core/db.h"
#include "core/sql.h"
#include "core/isolat_ponctuel.h"
#include "core/pose_du_carnet.h"
#include "support/boucle_du_fil.h"
#include "support/journal_de_test.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using namespace quelso;
using namespace quelso::test;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

namespace {

const QString kUpsert =
    QStringLiteral("INSERT INTO kv(key, value) VALUES(?, ?) ON CONFLICT(key) DO UPDATE SET value = excluded.value;");

// The key and value are given twice: as parameters of the SQL and in `kv` and `valeurKv`, where
// they can be read without parsing the statement.
GesteDiffere ecritureKv(qint64 numero, const QString &cle, const QString &valeur)
{
    return {.cle = QStringLiteral("kv:") + cle, .numero = numero, .ecritures = {{kUpsert, {cle, valeur}}},
            .kv = cle, .valeurKv = valeur};
}

// Not idempotent: applied twice, it shows.
GesteDiffere increment(qint64 numero)
{
    return {.cle = QStringLiteral("compteur#") + QString::number(numero), .numero = numero,
            .ecritures = {{QStringLiteral("UPDATE kv SET value = CAST(value AS INTEGER) + 1 WHERE key = 'compteur';"),
                           {}}}};
}

class PoseDuCarnet : public AvecJournal {
protected:
    void SetUp() override
    {
        AvecJournal::SetUp();
        db = TorvDb::open(chemin());
        // `increment` is a plain UPDATE and would match nothing without this row. It is written
        // directly, before any test turns on deferred mode.
        db->setKv(QStringLiteral("compteur"), QStringLiteral("0"));
    }

    // The marker text keeps a missing key apart from one stored with an empty value.
    QString kv(const QString &cle)
    {
        auto v = db->connexion().valeur(QStringLiteral("SELECT value FROM kv WHERE key = ?;"), {cle});
        return v ? v->texte() : QStringLiteral("<absent>");
    }
    // A third connection holding the write lock.
    std::unique_ptr<ConnexionSqlite> tenirLeVerrou()
    {
        auto tiers = ConnexionSqlite::ouvrir(*db->chemin());
        // IMMEDIATE takes the write lock at once; a plain BEGIN would wait for the first write.
        // The lock lasts until the test ends the transaction through the returned connection, so
        // the caller has to keep it.
        tiers->executer(QStringLiteral("BEGIN IMMEDIATE;"));
        return tiers;
    }
    qint64 attente(Connexion &c) { return attenteDeVerrou(c); }

    std::unique_ptr<TorvDb> db;
};

TEST_F(PoseDuCarnet, UneMarqueParSeanceEmpecheDePoserDeuxFois)
{
    Connexion &c = db->connexion();
    // The numbers have gaps on purpose: the mark records the last number applied, not how many
    // there were.
    const std::vector<GesteDiffere> lot = {increment(3), ecritureKv(4, QStringLiteral("a"), QStringLiteral("1")),
                                           increment(7)};
    // The first field counts the writes skipped because the mark covers them, and the second lists
    // the numbers dealt with. This gives 0 skipped here and 3 skipped when the same batch comes
    // back, with the same list both times.
    EXPECT_EQ(poserLeCarnet(c, lot, QStringLiteral("isolat"), 0, QStringLiteral("S1")),
              (ResultatDePose{0, {3, 4, 7}}));
    EXPECT_EQ(kv(QStringLiteral("compteur")), QStringLiteral("2"));
    // The mark names the run and the last number applied, here 7.
    EXPECT_EQ(kv(kCleGestesFil), QStringLiteral("S1:7"));
    EXPECT_EQ(poseJusqua(c, QStringLiteral("S1")), 7);

    // The same batch again changes nothing and is handled whole.
    EXPECT_EQ(poserLeCarnet(c, lot, QStringLiteral("isolat"), 0, QStringLiteral("S1")),
              (ResultatDePose{3, {3, 4, 7}}));
    EXPECT_EQ(kv(QStringLiteral("compteur")), QStringLiteral("2"));

    // A newer batch that still carries an applied write skips only that one.
    EXPECT_EQ(poserLeCarnet(c, {increment(7), increment(8)}, QStringLiteral("isolat"), 0, QStringLiteral("S1")),
              (ResultatDePose{1, {7, 8}}));
    // The mark stood at 7, so 7 was skipped and 8 applied: the counter goes from 2 to 3.
    EXPECT_EQ(kv(QStringLiteral("compteur")), QStringLiteral("3"));

    // Another run's mark counts as nothing: everything applies, the mark moves on.
    EXPECT_EQ(poseJusqua(c, QStringLiteral("S2")), 0);
    EXPECT_EQ(poserLeCarnet(c, {increment(1)}, QStringLiteral("isolat"), 0, QStringLiteral("S2")),
              (ResultatDePose{0, {1}}));
    // Number 1 is below the previous mark of 8, but that mark belonged to S1, so the write applies
    // and the counter reaches 4.
    EXPECT_EQ(kv(QStringLiteral("compteur")), QStringLiteral("4"));
    EXPECT_EQ(kv(kCleGestesFil), QStringLiteral("S2:1"));

    // An empty batch touches nothing; an unreadable mark counts as 0.
    EXPECT_EQ(poserLeCarnet(c, {}, QStringLiteral("isolat"), 0, QStringLiteral("S3")), ResultatDePose{});
    EXPECT_EQ(kv(kCleGestesFil), QStringLiteral("S2:1"));
    // The run matches but the number does not parse, which must read as nothing applied yet.
    c.executer(kUpsert, {kCleGestesFil, QStringLiteral("S2:x")});
    EXPECT_EQ(poseJusqua(c, QStringLiteral("S2")), 0);
}

TEST_F(PoseDuCarnet, VerrouTenuAilleursRienNestPoseEtLAttenteRevientA5000)
{
    auto tiers = tenirLeVerrou();
    Connexion &c = db->connexion();
    // An empty result means that no write was dealt with, not even as refused, so a caller keeps
    // the whole batch.
    EXPECT_EQ(poserLeCarnet(c, {increment(1)}, QStringLiteral("isolat"), 0, QStringLiteral("S")), ResultatDePose{});
    // The lock wait of the connection must be back at its usual 5000 ms even when the batch gave
    // up.
    EXPECT_EQ(attente(c), 5000);
    // The failed attempt must not leave a transaction open.
    EXPECT_TRUE(c.autocommit());
    tiers->executer(QStringLiteral("COMMIT;"));
    // Nothing is counted as skipped, so the failed attempt did not move the mark.
    EXPECT_EQ(poserLeCarnet(c, {increment(1)}, QStringLiteral("isolat"), 0, QStringLiteral("S")),
              (ResultatDePose{0, {1}}));
    EXPECT_EQ(attente(c), 5000);
}

TEST_F(PoseDuCarnet, UneEcritureRefuseeEstEcarteeEtLesAutresPosees)
{
    // Profile 999 does not exist, so the foreign key refuses the row.
    GesteDiffere refusee{.cle = QStringLiteral("watch|orphelin"), .numero = 2,
                         .ecritures = {{QStringLiteral("INSERT INTO watch(profile_id, item_type, item_key, updated_at) "
                                                       "VALUES (999, 'vod', 'x', 0);"),
                                        {}}}};
    // Deleting a missing key succeeds in SQL but changes no row; that is the case in which the
    // `siSansEffet` text goes to the journal.
    GesteDiffere sansEffet{.cle = QStringLiteral("rien"), .numero = 4,
                           .ecritures = {{QStringLiteral("DELETE FROM kv WHERE key = 'inexistante';"), {}}},
                           .siSansEffet = QStringLiteral("geste: rien a effacer")};
    const auto r = poserLeCarnet(db->connexion(), {increment(1), refusee, increment(3), sansEffet},
                                 QStringLiteral("isolat"), 0, QStringLiteral("S"));
    // The refused write is listed as dealt with as well: it would fail again on every attempt, so
    // it leaves the queue instead of blocking the others.
    EXPECT_THAT(r.traites, ElementsAre(1, 2, 3, 4));
    // Both increments applied, the one before the refusal and the one after it.
    EXPECT_EQ(kv(QStringLiteral("compteur")), QStringLiteral("2"));
    EXPECT_EQ(db->connexion().valeur(QStringLiteral("SELECT COUNT(*) FROM watch;"))->entier(), 0);
    EXPECT_THAT(journal(), testing::Contains(QStringLiteral(
                               "geste: ECARTE par isolat (watch|orphelin) - la base le refuse (19 : FOREIGN KEY "
                               "constraint failed)")));
    EXPECT_EQ(journal().count(QStringLiteral("geste: rien a effacer")), 1);
}

TEST_F(PoseDuCarnet, ChaqueRefusDeLaBaseEcarteSonEcritureSeule)
{
    struct Cas {
        const char *sql;
        Parametres parametres;
        int code;
    };
    // One case per primary result code of SQLite: 1 for a missing table, 19 for a key that already
    // exists (`compteur` comes from the setup), 20 for a text given as a rowid, 25 for two
    // parameters bound to one placeholder.
    const std::vector<Cas> cas = {
        {"INSERT INTO table_absente VALUES (1);", {}, 1},
        {"INSERT INTO kv(key, value) VALUES ('compteur', 'x');", {}, 19},
        {"INSERT INTO kv(rowid, key, value) VALUES ('pas un entier', 'k', 'v');", {}, 20},
        {"DELETE FROM kv WHERE key = ?;", {QStringLiteral("a"), QStringLiteral("de trop")}, 25},
    };
    // Grows by 3 per case (1 to 3, then 4 to 6), because the run is the same throughout and a
    // number at or below the mark would be skipped.
    qint64 numero = 0;
    for (const auto &k : cas) {
        SCOPED_TRACE(k.sql);
        GesteDiffere refusee{.cle = QStringLiteral("refus"), .numero = numero + 2,
                             .ecritures = {{QString::fromUtf8(k.sql), k.parametres}}};
        const auto r = poserLeCarnet(db->connexion(), {increment(numero + 1), refusee, increment(numero + 3)},
                                     QStringLiteral("isolat"), 0, QStringLiteral("S"));
        EXPECT_THAT(r.traites, ElementsAre(numero + 1, numero + 2, numero + 3));
        numero += 3;
        EXPECT_EQ(journal().filter(QStringLiteral("geste: ECARTE par isolat (refus) - la base le refuse (")
                                   + QString::number(k.code) + QStringLiteral(" : "))
                      .size(),
                  1);
    }
    // Two increments around each refusal, so 8 for the four cases.
    EXPECT_EQ(kv(QStringLiteral("compteur")), QString::number(2 * cas.size()));
}

TEST_F(PoseDuCarnet, UnDisquePleinGardeLeLotEnAttenteJusquACeQueLaPlaceRevienne)
{
    // From here on, writes join the queue instead of going to the file; the next three calls leave
    // three of them pending.
    db->poserModeDiffere(true);
    db->setKv(QStringLiteral("a"), QStringLiteral("1"));
    // Needs pages the capped file cannot give.
    db->ecrireGeste(QStringLiteral("gros"), {{QStringLiteral("INSERT INTO kv(key, value) VALUES ('gros', "
                                                             "hex(randomblob(200000)));"),
                                              {}}});
    // Only the SQL of `increment` is used here; its number 0 is not passed on.
    db->ecrireGeste(QStringLiteral("compteur"), {increment(0).ecritures});
    Connexion &c = db->connexion();
    // `max_page_count` applies to the connection that sets it, so it has to go through the one
    // that applies the batch.
    const auto plafonner = [&](qint64 pages) {
        c.executer(QStringLiteral("PRAGMA max_page_count = ") + QString::number(pages) + QLatin1Char(';'));
    };
    // The cap cannot go below the file's size: it stops at the current size.
    plafonner(1);

    // Straight through the routine: the whole batch is undone and passes on.
    try {
        // Unlike a refused write, a full disk says nothing about the write itself, so the routine
        // throws instead of setting it aside.
        poserLeCarnet(c, db->gestesAPoser(), QStringLiteral("isolat"), 0, db->seance());
        ADD_FAILURE() << "a full disk passed unnoticed";
    } catch (const ErreurSql &e) {
        // 13 is SQLite's code for a full database.
        EXPECT_EQ(e.codePrimaire(), 13);
    }
    EXPECT_TRUE(c.autocommit());
    // At exit: nothing lost, nothing applied, the line says what stays.
    EXPECT_EQ(db->poserLesGestesEnAttendant(), 0);
    // The three writes are still queued, including the small ones that would have fitted.
    EXPECT_EQ(db->gestesEnAttente().size(), 3u);
    EXPECT_FALSE(journalContient(QStringLiteral("ECARTE")));
    EXPECT_EQ(journal().filter(QStringLiteral("geste: 3 ecriture(s) differee(s) NON posee(s)")).size(), 1);
    // A separate connection sees only what was committed to the file, so a write still pending
    // cannot be mistaken for an applied one.
    auto lecteur = ConnexionSqlite::ouvrir(*db->chemin());
    const auto lire = [&](const char *cle) {
        auto v = lecteur->valeur(QStringLiteral("SELECT length(value) FROM kv WHERE key = ?;"), {QString::fromUtf8(cle)});
        return v ? v->entier() : -1;
    };
    // `a` comes before `gros` in the batch. Its absence shows that the whole batch was rolled
    // back, not just the write that failed.
    EXPECT_EQ(lire("a"), -1);
    EXPECT_EQ(lire("gros"), -1);

    // The room comes back: the same writes apply, once each.
    plafonner(1073741823);
    EXPECT_EQ(db->poserLesGestesEnAttendant(), 3);
    EXPECT_TRUE(db->gestesEnAttente().empty());
    EXPECT_EQ(lire("a"), 1);
    // `hex` writes two characters per byte, so 200000 bytes give 400000.
    EXPECT_EQ(lire("gros"), 400000);
    // Exactly 1 after two failed attempts and one success: the failures left no increment behind.
    EXPECT_EQ(lecteur->valeur(QStringLiteral("SELECT value FROM kv WHERE key = 'compteur';"))->texte(),
              QStringLiteral("1"));
}

TEST_F(PoseDuCarnet, GestesPosesRetireCompteEtDitLaDuree)
{
    // Time moves only through `avancerMs` here, so the durations in the journal are exact.
    HorlogeFactice horloge;
    int visionnages = 0;
    db->poserSurVisionnage([&] { ++visionnages; });
    db->poserModeDiffere(true);
    db->setKv(QStringLiteral("a"), QStringLiteral("1"));
    db->ecrireGeste(QStringLiteral("watch|x"), {{QStringLiteral("DELETE FROM watch WHERE item_key = 'x';"), {}}});
    db->setKv(QStringLiteral("b"), QStringLiteral("2"));
    horloge.avancerMs(999);
    // The queue holds 1 (`a`), 2 (`watch|x`) and 3 (`b`). Number 99 is unknown and ignored, so one
    // write is removed.
    EXPECT_EQ(db->gestesPoses({1, 99}), 1);
    // Write 1 touched no viewing table, so the callback stays silent; it runs once when write 2
    // goes.
    EXPECT_EQ(visionnages, 0);
    EXPECT_EQ(db->gestesPoses({}), 0);
    EXPECT_EQ(db->gestesPoses({2, 3}), 2);
    EXPECT_EQ(visionnages, 1);
    // With the queue empty the timer is cleared, so the next write starts a new measure.
    EXPECT_FALSE(db->chronoDuPremierGeste());
    // Emptied within 999 ms: no line.
    EXPECT_FALSE(journalContient(QStringLiteral("toutes posees")));

    db->setKv(QStringLiteral("c"), QStringLiteral("3"));
    horloge.avancerMs(1500);
    // 1500 ms after `c` was queued: long enough for the line in the journal, unlike the 999 ms
    // above.
    db->gestesPoses({db->dernierNumero()});
    EXPECT_THAT(journal(), testing::Contains(QStringLiteral(
                               "geste: ecritures differees toutes posees, 1500 ms apres la premiere")));
}

TEST_F(PoseDuCarnet, PoseFinaleVerrouTenuPlusDeDeuxSecondes)
{
    db.reset();
    // Reopened through the instrumented connection, which can report SQL run on this thread; the
    // checks on `SQL SUR LE FIL` below depend on it.
    db = TorvDb::open(chemin(), ConnexionInstrumentee::enveloppe());
    db->poserModeDiffere(true);
    db->setKv(QStringLiteral("pref.volume"), QStringLiteral("7"));
    db->ecrireGeste(QStringLiteral("compteur"), {increment(0).ecritures});
    // With the door closed, the exit flush must still get through without being reported as an
    // incident.
    db->fermerLaPorte();

    auto tiers = tenirLeVerrou();
    EXPECT_EQ(db->poserLesGestesEnAttendant(), 0);
    EXPECT_EQ(db->gestesEnAttente().size(), 2u);
    const auto lignes = journal().filter(QStringLiteral("NON posee"));
    ASSERT_EQ(lignes.size(), 1);
    // Accepts 2000 to 2999 ms, so the flush gives up after about two seconds. The keys of the
    // writes left behind follow in queue order.
    EXPECT_THAT(lignes[0].toStdString(),
                testing::MatchesRegex("geste: 2 ecriture\\(s\\) differee\\(s\\) NON posee\\(s\\) - la base est restee "
                                      "tenue 2[0-9]{3} ms \\(kv:pref.volume, compteur\\)"));
    EXPECT_FALSE(journalContient(QStringLiteral("SQL SUR LE FIL")));

    // Released, the same flush applies everything, still without an incident.
    tiers->executer(QStringLiteral("ROLLBACK;"));
    // The failed flush kept both writes, so calling it again is enough.
    EXPECT_EQ(db->poserLesGestesEnAttendant(), 2);
    EXPECT_TRUE(db->gestesEnAttente().empty());
    EXPECT_FALSE(journalContient(QStringLiteral("SQL SUR LE FIL")));
    auto lecteur = ConnexionSqlite::ouvrir(*db->chemin());
    EXPECT_EQ(lecteur->valeur(QStringLiteral("SELECT value FROM kv WHERE key = 'pref.volume';"))->texte(),
              QStringLiteral("7"));
    EXPECT_EQ(lecteur->valeur(QStringLiteral("SELECT value FROM kv WHERE key = 'compteur';"))->texte(),
              QStringLiteral("1"));
}

TEST_F(PoseDuCarnet, ConfierLaPoseAUnIsolatPonctuel)
{
    int reveils = 0;
    db->poserReveil([&] { ++reveils; });
    db->poserModeDiffere(true);
    // Nothing pending: nothing happens.
    EXPECT_TRUE(db->confierLaPose().isFinished());
    EXPECT_EQ(reveils, 0);

    db->setKv(QStringLiteral("a"), QStringLiteral("1"));
    db->ecrireGeste(QStringLiteral("compteur"), {increment(0).ecritures});
    // Cleared after queueing, so that the counts below cover the hand-over alone.
    reveils = 0;
    // Holding the lock keeps the worker running long enough to observe the hand-over in progress.
    auto tiers = tenirLeVerrou();
    QFuture<void> pose = db->confierLaPose();
    EXPECT_TRUE(db->poseConfiee());
    EXPECT_EQ(reveils, 1);
    // A second hide while it runs only wakes the writer.
    QFuture<void> seconde = db->confierLaPose();
    // The second call starts no other worker, so its future has nothing to wait for, while the
    // first is still running.
    EXPECT_TRUE(seconde.isFinished());
    EXPECT_EQ(reveils, 2);

    // The worker waits for the lock; released, it applies the batch.
    QThread::msleep(100);
    EXPECT_FALSE(pose.isFinished());
    tiers->executer(QStringLiteral("COMMIT;"));
    // The end of the worker is noted on this thread, so its event loop has to turn before the
    // queue and the flag change.
    ASSERT_TRUE(tournerJusqua([&] { return pose.isFinished(); }));
    EXPECT_FALSE(db->poseConfiee());
    EXPECT_TRUE(db->gestesEnAttente().empty());
    EXPECT_EQ(kv(QStringLiteral("a")), QStringLiteral("1"));
    EXPECT_EQ(kv(QStringLiteral("compteur")), QStringLiteral("1"));
    // The worker left the mark of this run at 2, the number of the last queued write, so a later
    // pass would skip both.
    EXPECT_EQ(kv(kCleGestesFil), db->seance() + QStringLiteral(":2"));
}

TEST_F(PoseDuCarnet, ConfierLaPoseQuiEchoueLeDit)
{
    db->poserModeDiffere(true);
    db->setKv(QStringLiteral("a"), QStringLiteral("1"));
    // The worker opens an existing file only.
    QFile::rename(*db->chemin(), *db->chemin() + QStringLiteral(".ailleurs"));
    QFuture<void> pose = db->confierLaPose();
    ASSERT_TRUE(tournerJusqua([&] { return pose.isFinished(); }));
    EXPECT_FALSE(db->poseConfiee());
    // A failed hand-over must keep the write queued for a later attempt.
    EXPECT_EQ(db->gestesEnAttente().size(), 1u);
    EXPECT_EQ(journal().filter(QStringLiteral("geste: pose de mise en arriere-plan ECHOUEE (")).size(), 1);
}

TEST_F(PoseDuCarnet, UneRemiseQuiFinitApresLaPoigneeNeLaTouchePas)
{
    db->poserModeDiffere(true);
    db->setKv(QStringLiteral("a"), QStringLiteral("1"));
    // Copied now because the handle is gone by the time the file is read again.
    const QString fichier = *db->chemin();
    auto tiers = tenirLeVerrou();
    QFuture<void> pose = db->confierLaPose();
    // The handle goes while its worker waits for the lock.
    db.reset();
    // Destroying the handle finishes the future at once, although the worker is still waiting for
    // the lock.
    EXPECT_TRUE(pose.isFinished());
    tiers->executer(QStringLiteral("COMMIT;"));
    // The worker applies its copy, ends and is joined; its outcome is dropped.
    EXPECT_EQ(attendreLesFilsGardes(std::chrono::seconds(20)), 0);
    // The condition is never true, so the loop turns for its full limit. That lets a late outcome
    // arrive on this thread, where it must not touch the destroyed handle.
    tournerJusqua([] { return false; }, 50);
    auto lecteur = ConnexionSqlite::ouvrir(fichier);
    EXPECT_EQ(lecteur->valeur(QStringLiteral("SELECT value FROM kv WHERE key = 'a';"))->texte(), QStringLiteral("1"));
    // Gives the fixture an open handle again, as after its setup.
    db = TorvDb::open(chemin());
}

} // namespace
