// labels: db
// Deferred writes on a real catalogue file: queueing and replacement, the
// direct path, key-value reads folding pending writes in, pending states and
// the write check.
#include "core/db.h"
#include "support/journal_de_test.h"

#include <gtest/gtest.h>

using namespace quelso;
using namespace quelso::test;

namespace {

// Follows deferred writes from the moment they are queued until they are read back or run
// directly. The fixture prepares a catalogue with writes going straight to the file, then turns
// deferral on, so each test starts with an empty queue. Each queued write carries a key, a number,
// SQL statements and, if given, a state object; the tests read these back to see which older
// writes a new one pushed out. Direct SQL through connexion() shows what is stored, whereas getKv
// also counts what is still pending. The last test needs no file and checks how a statement's
// target table is found.
struct EtatDeTest final : EtatDeGeste {
    explicit EtatDeTest(int n) : n(n) {}
    int n;
};

// Gives -1 both for a null state and for a state of another type, so writes without a state can
// stand in a list of numbers.
int nDe(const std::shared_ptr<const EtatDeGeste> &etat)
{
    const auto *e = dynamic_cast<const EtatDeTest *>(etat.get());
    return e ? e->n : -1;
}

// Takes the item type, the item key and the position, in that order. On a conflict the row stays
// and its position alone changes, so repeated progress on one item keeps a single row.
const QString kProgression = QStringLiteral(
    "INSERT INTO watch(profile_id, item_type, item_key, position_s, duration_s, updated_at) VALUES (1, ?, ?, ?, 100, 0) "
    "ON CONFLICT(profile_id, item_type, item_key) DO UPDATE SET position_s = excluded.position_s;");

class Gestes : public AvecJournal {
protected:
    // The order matters: the profile and "liste" are written before deferral is turned on, so they
    // are in the file and use up no queue number.
    void SetUp() override
    {
        // This override hides the base version, which has to be called by hand.
        AvecJournal::SetUp();
        db = TorvDb::open(chemin());
        db->connexion().executer(
            QStringLiteral("INSERT INTO profiles(id, name, created_at) VALUES (1, 'Lea', 0);"));
        db->setKv(QStringLiteral("liste"), QStringLiteral("a\nb\nc"));
        db->poserModeDiffere(true);
    }

    // A viewing write of the progress of `cle`, with the state n.
    bool progression(const QString &cle, int position, Remplacement r, int n)
    {
        // The result is false when the write was queued and true when it ran at once. For cle
        // "v:1" the full key is "watch|1|vod|v:1".
        return db->ecrireGeste(QStringLiteral("watch|1|vod|") + cle,
                               {{kProgression, {QStringLiteral("vod"), cle, position}}},
                               {.etat = std::make_shared<EtatDeTest>(n), .remplacement = r, .visionnage = true});
    }
    // Writes each pending entry as key#number, so one comparison covers the content of the queue,
    // its order and its numbering.
    QStringList cles() const
    {
        QStringList c;
        for (const auto &g : db->gestesEnAttente())
            c << g.cle + QLatin1Char('#') + QString::number(g.numero);
        return c;
    }
    // Counts rows in the file, so pending writes do not show here.
    qint64 lignesDeWatch() { return db->connexion().valeur(QStringLiteral("SELECT COUNT(*) FROM watch;"))->entier(); }

    std::unique_ptr<TorvDb> db;
};

} // namespace

TEST_F(Gestes, LeRemplacementRetireCeQuIlDoit)
{
    int reveils = 0;
    db->poserReveil([&] { ++reveils; });
    // With nothing pending there is no first write to time from.
    EXPECT_FALSE(db->chronoDuPremierGeste().has_value());

    // progression: the newest viewing write of the same key goes.
    EXPECT_FALSE(progression(QStringLiteral("v:1"), 10, Remplacement::progression, 1));
    EXPECT_TRUE(db->chronoDuPremierGeste().has_value());
    EXPECT_FALSE(progression(QStringLiteral("v:1"), 20, Remplacement::progression, 2));
    // The second write took the place of the first but not its number: #1 is gone for good and the
    // entry is #2.
    EXPECT_EQ(cles(), QStringList{QStringLiteral("watch|1|vod|v:1#2")});
    // ... but not from behind another viewing write.
    progression(QStringLiteral("v:2"), 5, Remplacement::progression, 3);
    // The newest viewing write is now v:2#3, so v:1#2 stays, and the order in which the two items
    // were watched is kept.
    progression(QStringLiteral("v:1"), 30, Remplacement::progression, 4);
    EXPECT_EQ(cles(), (QStringList{QStringLiteral("watch|1|vod|v:1#2"), QStringLiteral("watch|1|vod|v:2#3"),
                                   QStringLiteral("watch|1|vod|v:1#4")}));
    // A key-value write between does not hide the newest viewing write.
    db->setKv(QStringLiteral("pref.seek_step"), QStringLiteral("15"));
    progression(QStringLiteral("v:1"), 40, Remplacement::progression, 5);
    // v:1#4 was the newest viewing write although kv#5 came after it. It is removed and its
    // successor goes to the end as #6, not into the old place.
    EXPECT_EQ(cles(), (QStringList{QStringLiteral("watch|1|vod|v:1#2"), QStringLiteral("watch|1|vod|v:2#3"),
                                   QStringLiteral("kv:pref.seek_step#5"), QStringLiteral("watch|1|vod|v:1#6")}));

    // jamais keeps both; the newer one's state answers.
    progression(QStringLiteral("v:2"), 6, Remplacement::jamais, 7);
    EXPECT_EQ(db->gestesEnAttente().size(), 5u);
    EXPECT_EQ(nDe(db->etatDuGeste(QStringLiteral("watch|1|vod|v:2"))), 7);
    EXPECT_EQ(db->etatDuGeste(QStringLiteral("watch|1|vod|v:9")), nullptr);

    // parCle removes every older write of the key, wherever it stands.
    progression(QStringLiteral("v:1"), 50, Remplacement::parCle, 8);
    // Both v:1#2 and v:1#6 are gone, while the two writes of v:2 keep their places and numbers.
    EXPECT_EQ(cles(), (QStringList{QStringLiteral("watch|1|vod|v:2#3"), QStringLiteral("kv:pref.seek_step#5"),
                                   QStringLiteral("watch|1|vod|v:2#7"), QStringLiteral("watch|1|vod|v:1#8")}));
    std::vector<int> etats;
    for (const auto &e : db->etatsEnAttente())
        etats.push_back(nDe(e));
    // States come in queue order; -1 is the key-value write, which carries no EtatDeTest.
    EXPECT_EQ(etats, (std::vector<int>{3, -1, 7, 8}));

    // One wake-up for each of the eight queued writes, replacements included. Numbers follow the
    // same count, so the last is 8 though four entries remain.
    EXPECT_EQ(reveils, 8);
    EXPECT_EQ(db->dernierNumero(), 8);
    EXPECT_EQ(lignesDeWatch(), 0); // nothing reached the file
    // The copy handed out does not follow the queue.
    const auto copie = db->gestesAPoser();
    progression(QStringLiteral("v:3"), 1, Remplacement::parCle, 9);
    // The queue has grown to five entries, and the copy taken before still has four.
    EXPECT_EQ(copie.size(), 4u);
}

TEST_F(Gestes, UnGesteSousTransactionOuHorsModeDiffereSExecuteAussitot)
{
    // Deferral is on, but the open transaction takes precedence: a write queued here would escape
    // the caller's COMMIT or ROLLBACK.
    db->connexion().executer(QStringLiteral("BEGIN;"));
    EXPECT_TRUE(progression(QStringLiteral("v:1"), 10, Remplacement::progression, 1));
    db->setKv(QStringLiteral("pendant"), QStringLiteral("1"));
    db->connexion().executer(QStringLiteral("COMMIT;"));
    EXPECT_TRUE(db->gestesEnAttente().empty());
    // Writes that run at once take no number.
    EXPECT_EQ(db->dernierNumero(), 0);
    EXPECT_EQ(lignesDeWatch(), 1);
    EXPECT_EQ(db->connexion().valeur(QStringLiteral("SELECT value FROM kv WHERE key = 'pendant';"))->texte(),
              QStringLiteral("1"));

    // Several statements outside a transaction run inside one: all or nothing.
    db->poserModeDiffere(false);
    // The first statement is valid and the second is refused, so the row of v:2 has to disappear
    // with the failure.
    const std::vector<EcritureSql> deux = {
        {kProgression, {QStringLiteral("vod"), QStringLiteral("v:2"), 5}},
        {QStringLiteral("INSERT INTO watch(profile_id, item_type, item_key, updated_at) VALUES (1, 'film', 'x', 0);"),
         {}},
    };
    EXPECT_THROW(db->ecrireGeste(QStringLiteral("deux"), deux), ErreurSql);
    // The row left is v:1 from the transaction above; v:2 was rolled back.
    EXPECT_EQ(lignesDeWatch(), 1);
    EXPECT_TRUE(db->connexion().autocommit());

    // A write that changed no row says so when asked.
    const std::vector<EcritureSql> rien = {
        {QStringLiteral("UPDATE watch SET position_s = 0 WHERE item_key = ?;"), {QStringLiteral("absente")}},
        {QStringLiteral("DELETE FROM favorites WHERE item_key = ?;"), {QStringLiteral("absente")}},
    };
    // True means that the write ran, not that it changed a row. Neither statement finds "absente",
    // so the message is logged.
    EXPECT_TRUE(db->ecrireGeste(QStringLiteral("efface|1|vod|absente"), rien,
                                {.siSansEffet = QStringLiteral("geste: efface sans effet")}));
    // v:1 exists, so its UPDATE touches a row and this message must stay out of the log.
    EXPECT_TRUE(db->ecrireGeste(QStringLiteral("efface|1|vod|v:1"),
                                {{QStringLiteral("UPDATE watch SET position_s = 0 WHERE item_key = ?;"),
                                  {QStringLiteral("v:1")}}},
                                {.siSansEffet = QStringLiteral("geste: efface sans effet (v:1)")}));
    EXPECT_EQ(journalHorsMontee(), QStringList{QStringLiteral("geste: efface sans effet")});
}

TEST_F(Gestes, LesLecturesKvPlientLesEcrituresEnAttente)
{
    const QString cle = QStringLiteral("active_profile");
    // Deferral is turned off for a moment so that "1" is really in the file; the pending writes
    // below then have a stored value to hide.
    db->poserModeDiffere(false);
    db->setKv(cle, QStringLiteral("1"));
    db->poserModeDiffere(true);

    db->supprimerKv(cle);
    // The pending deletion hides the "1" that is still stored.
    EXPECT_EQ(db->getKv(cle), std::nullopt);
    db->setKv(cle, QStringLiteral("2"));
    EXPECT_EQ(db->getKv(cle), QStringLiteral("2"));
    // Plain SQL does not see the queue: the file keeps "1" until the pending writes are carried
    // out.
    EXPECT_EQ(db->connexion().valeur(QStringLiteral("SELECT value FROM kv WHERE key = ?;"), {cle})->texte(),
              QStringLiteral("1"));
    ASSERT_EQ(db->gestesEnAttente().size(), 1u); // the deletion was replaced
    const GesteDiffere &g = db->gestesEnAttente().front();
    EXPECT_EQ(g.cle, QStringLiteral("kv:active_profile"));
    EXPECT_EQ(g.kv, cle);
    // The pending entry carries the value next to its SQL, which lets getKv answer without running
    // anything.
    EXPECT_EQ(g.valeurKv, QStringLiteral("2"));
    ASSERT_EQ(g.ecritures.size(), 1u);
    EXPECT_TRUE(g.ecritures.front().sql.startsWith(QStringLiteral("INSERT INTO kv(key, value)")));
    EXPECT_EQ(g.ecritures.front().parametres, (Parametres{cle, QStringLiteral("2")}));
    EXPECT_FALSE(g.toucheLeVisionnage());

    // Line removals apply over the stored value, or over the newest full value.
    const auto retirer = [&](const QString &cleKv, const char *ligne) {
        // The list of statements is empty: the entry just names a key and a line to take out. The
        // line is part of the entry's key, so removing "z" and removing "x" are two different
        // entries.
        db->ecrireGeste(QStringLiteral("kv-ligne|") + cleKv + QLatin1Char('|') + QString::fromUtf8(ligne), {},
                        {.kv = cleKv, .retireLigneKv = QString::fromUtf8(ligne)});
    };
    retirer(QStringLiteral("liste"), "b");
    EXPECT_EQ(db->getKv(QStringLiteral("liste")), QStringLiteral("a\nc"));
    retirer(QStringLiteral("rien"), "b");
    // Removing a line from a key that does not exist must not create it with an empty value.
    EXPECT_EQ(db->getKv(QStringLiteral("rien")), std::nullopt);
    db->setKv(QStringLiteral("liste"), QStringLiteral("x\ny\nz"));
    retirer(QStringLiteral("liste"), "z");
    retirer(QStringLiteral("liste"), "x");
    // The full value "x\ny\nz" overrides the stored text and the earlier removal of "b"; the two
    // later removals are then applied in turn, leaving "y".
    EXPECT_EQ(db->getKv(QStringLiteral("liste")), QStringLiteral("y"));

    // A worker's handle folds the request's writes in, before its own table.
    auto fond = TorvDb::open(chemin());
    // This handle has no queue of its own here; it gets a copy of the pending writes and reads
    // through them.
    fond->poserGestesDuContexte(db->gestesAPoser());
    EXPECT_EQ(fond->getKv(cle), QStringLiteral("2"));
    EXPECT_EQ(fond->getKv(QStringLiteral("liste")), QStringLiteral("y"));
    fond->poserGestesDuContexte({});
    // Without the list it answers from the file again, which shows that the lent writes were not
    // stored.
    EXPECT_EQ(fond->getKv(cle), QStringLiteral("1"));
}

TEST_F(Gestes, LaDerniereCategorieDuGuideEcriteParLeFil)
{
    // Nothing has been written through this handle yet, so there is no value to give.
    EXPECT_EQ(db->kvEcritParLeFil(), std::nullopt);
    db->ecrireKvAuCarnet(QStringLiteral("sport"));
    // The value is queued as an ordinary key-value write, under the same kind of key as one made
    // by setKv.
    EXPECT_EQ(db->gestesEnAttente().back().cle, QStringLiteral("kv:guide_derniere_categorie"));
    EXPECT_EQ(db->kvEcritParLeFil(), QStringLiteral("sport"));
    // A newer pending write of the key wins over the remembered value.
    db->setKv(TorvDb::kCleCategorieDuGuide, QStringLiteral("cinema"));
    EXPECT_EQ(db->kvEcritParLeFil(), QStringLiteral("cinema"));
    // Once the writes are gone from the queue, the remembered value answers.
    auto fil = TorvDb::open(chemin());
    // With deferral off the write runs at once, so the queue stays empty and cannot be the source
    // of the answer.
    fil->poserModeDiffere(false);
    fil->ecrireKvAuCarnet(QStringLiteral("info"));
    EXPECT_TRUE(fil->gestesEnAttente().empty());
    EXPECT_EQ(fil->kvEcritParLeFil(), QStringLiteral("info"));
}

TEST_F(Gestes, LeConstatSeDitUneFoisParCleJusquAUneEcritureOrdinaire)
{
    db->poserModeDiffere(false);
    // Stores 600 directly; the check needs an earlier row to find.
    progression(QStringLiteral("v:1"), 600, Remplacement::progression, 1);
    const QString cle = QStringLiteral("watch|1|vod|v:1");
    // Three parts: a query for the old value, its parameters and the message. Each {valeur} in the
    // message is replaced by the value found, hence 600 twice in the expected line.
    const ConstatDeGeste constat{
        QStringLiteral("SELECT position_s FROM watch WHERE profile_id = ? AND item_type = ? AND item_key = ? "
                       "AND position_s > ?;"),
        {1, QStringLiteral("vod"), QStringLiteral("v:1"), 30},
        QStringLiteral("geste: progression ramenee sous 30 s (etait {valeur} s, {valeur})")};
    // Uses the same key as progression() builds for v:1, since the memory of what was told is kept
    // by key.
    const auto ecrireAvecConstat = [&](int position) {
        return db->ecrireGeste(cle, {{kProgression, {QStringLiteral("vod"), QStringLiteral("v:1"), position}}},
                               {.constat = constat, .visionnage = true});
    };

    EXPECT_TRUE(ecrireAvecConstat(700)); // told: 600 was stored
    ecrireAvecConstat(800);              // already told for this key
    // Writing 800 over 700 was silent, so without this write the next line would be silent too. It
    // stores 900, the value that the second message reports.
    progression(QStringLiteral("v:1"), 900, Remplacement::progression, 1); // an ordinary write re-arms
    ecrireAvecConstat(12);
    ecrireAvecConstat(13); // nothing above 30 s any more: nothing to say
    // The check never stops the write.
    EXPECT_EQ(db->connexion().valeur(QStringLiteral("SELECT position_s FROM watch;"))->entier(), 13);
    EXPECT_EQ(journalHorsMontee(),
              (QStringList{QStringLiteral("geste: progression ramenee sous 30 s (etait 600 s, 600)"),
                           QStringLiteral("geste: progression ramenee sous 30 s (etait 900 s, 900)")}));
}

TEST(TableEcrite, LaTableEtLeVisionnage)
{
    struct Cas {
        const char *sql;
        std::optional<QString> table;
    };
    // Leading spaces, line breaks, letter case and an OR clause do not hide the table, and the
    // name comes back in lower case: "Watch" gives "watch". A statement that starts with WITH or
    // SELECT gives nullopt.
    const std::vector<Cas> cas = {
        {"INSERT INTO kv(key, value) VALUES (?, ?)", QStringLiteral("kv")},
        {"  insert or replace into Watch VALUES (1)", QStringLiteral("watch")},
        {"REPLACE INTO favorites VALUES (1)", QStringLiteral("favorites")},
        {"UPDATE OR IGNORE profiles SET name = ?", QStringLiteral("profiles")},
        {"update\n\tsync_tombes set at = 1", QStringLiteral("sync_tombes")},
        {"DELETE FROM downloads WHERE id = 1", QStringLiteral("downloads")},
        {"INSERT INTO main.kv VALUES (1, 2)", QStringLiteral("main")},
        {"WITH x AS (SELECT 1) INSERT INTO kv SELECT * FROM x", std::nullopt},
        {"SELECT 1", std::nullopt},
    };
    for (const auto &k : cas) {
        SCOPED_TRACE(k.sql);
        EXPECT_EQ(tableEcrite(QString::fromUtf8(k.sql)), k.table);
    }

    // The statement under test comes second, after a harmless write to kv, so an answer based on
    // the first statement alone would be wrong.
    const auto touche = [](const char *sql, bool visionnage = false) {
        GesteDiffere g;
        g.ecritures = {{QString::fromUtf8("INSERT INTO kv VALUES (1, 2)"), {}}, {QString::fromUtf8(sql), {}}};
        g.visionnage = visionnage;
        return g.toucheLeVisionnage();
    };
    EXPECT_TRUE(touche("INSERT OR REPLACE INTO watch VALUES (1)"));
    // The table of a WITH statement is not known, and an unknown table counts as touching the
    // viewing data, although this one deletes from kv.
    EXPECT_TRUE(touche("WITH x AS (SELECT 1) DELETE FROM kv"));
    EXPECT_TRUE(touche("DELETE FROM sync_tombes"));
    EXPECT_FALSE(touche("DELETE FROM downloads"));
    EXPECT_FALSE(touche("INSERT INTO main.watch VALUES (1)"));
    // The flag on the entry is enough, even when no statement names a viewing table.
    EXPECT_TRUE(touche("DELETE FROM downloads", true));
}
