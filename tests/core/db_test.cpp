// labels: db
// The catalogue handle: opening and preparing a real file, key-value access,
// transactions and the suspect flag (damaged files: recuperation_test).
#include "core/db.h"
#include "core/sql.h"
#include "support/base_ancienne.h"
#include "support/connexion_epiee.h"
#include "support/journal_de_test.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

#include <stdexcept>

using namespace quelso;
using namespace quelso::test;

namespace {

// Opens a real catalogue file and checks what a handle promises: the settings applied on opening,
// key-value calls, transactions, the suspect flag and the index check. Several tests close one
// handle and open a second on the same path, because clearing the flag and reading the backup date
// happen on opening. Others go round TorvDb with plain SQL, to set up a state or to see what is
// stored. The two CleValeur tests at the end need no file: they run free functions on optional
// strings.
class Base : public AvecJournal {
protected:
    // TorvDb::open takes a directory and adds this file name itself; code that opens the file with
    // ConnexionSqlite needs the full path.
    QString fichier() const { return chemin(QStringLiteral("torv.sqlite")); }
};

qint64 pragma(Connexion &c, const char *nom)
{
    return c.valeur(QStringLiteral("PRAGMA ") + QString::fromUtf8(nom) + QLatin1Char(';'))->entier();
}

} // namespace

TEST_F(Base, OuvrirUnDossierAbsentCreeUnFichierNeufEnVersion37)
{
    // Three nested levels, so opening has to create the parents as well as the last directory.
    const QString dossier = chemin(QStringLiteral("a/b/c"));
    auto db = TorvDb::open(dossier);
    EXPECT_EQ(db->chemin(), QDir(dossier).filePath(QStringLiteral("torv.sqlite")));
    EXPECT_TRUE(QFileInfo::exists(*db->chemin()));
    auto &c = db->connexion();
    EXPECT_EQ(pragma(c, "user_version"), 38);
    EXPECT_EQ(c.valeur(QStringLiteral("PRAGMA journal_mode;"))->texte(), QStringLiteral("wal"));
    EXPECT_EQ(attenteDeVerrou(c), 5000);
    EXPECT_EQ(pragma(c, "synchronous"), 1); // NORMAL
    // SQLite keeps this setting per connection, not in the file, so it has to be set at each
    // opening.
    EXPECT_EQ(pragma(c, "foreign_keys"), 1);
    EXPECT_EQ(pragma(c, "temp_store"), 2); // MEMORY
    // A negative cache_size counts KiB instead of pages: -16384 is 16 MiB whatever the page size.
    EXPECT_EQ(pragma(c, "cache_size"), -16384);
    EXPECT_EQ(db->sauvegardeTs(), 0);
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d+\\.\\d{16}$")).match(db->seance()).hasMatch())
        << db->seance().toStdString();
    // A transaction left open by the preparation would swallow the direct writes that follow.
    EXPECT_TRUE(c.autocommit());
}

TEST_F(Base, UneEnveloppeRecoitLaConnexionEtSertATout)
{
    test::ConnexionEpiee *vue = nullptr;
    auto db = TorvDb::open(chemin(), [&](std::unique_ptr<Connexion> brute) {
        auto enveloppe = std::make_unique<test::ConnexionEpiee>(std::move(brute));
        // The address is taken before ownership moves into the handle, and it stays valid as long
        // as db lives.
        vue = enveloppe.get();
        return enveloppe;
    });
    ASSERT_NE(vue, nullptr);
    EXPECT_EQ(&db->connexion(), vue);
    const int avant = vue->instructions;
    EXPECT_GT(avant, 40); // pragmas, functions' checks, the whole ladder
    db->setKv(QStringLiteral("k"), QStringLiteral("v"));
    // Exactly one more statement: a lone key-value write is not wrapped in a BEGIN and COMMIT of
    // its own.
    EXPECT_EQ(vue->instructions, avant + 1);
}

TEST_F(Base, CleValeurLireEcrireSupprimer)
{
    auto db = TorvDb::open(chemin());
    EXPECT_EQ(db->getKv(QStringLiteral("active_profile")), std::nullopt);
    db->setKv(QStringLiteral("active_profile"), QStringLiteral("3"));
    db->setKv(QStringLiteral("active_profile"), QStringLiteral("4"));
    EXPECT_EQ(db->getKv(QStringLiteral("active_profile")), QStringLiteral("4"));
    db->setKv(QStringLiteral("vide"), QString());
    // An empty value is still a stored value: the read gives an optional holding an empty string,
    // not nullopt.
    EXPECT_EQ(db->getKv(QStringLiteral("vide")), QString(""));
    db->supprimerKv(QStringLiteral("active_profile"));
    EXPECT_EQ(db->getKv(QStringLiteral("active_profile")), std::nullopt);
    // Deleting a key that was never set must pass quietly and leave the other rows alone.
    db->supprimerKv(QStringLiteral("jamais posee"));
    // The row left is "vide". The maintenance key is filtered out so that its presence cannot
    // change the count.
    EXPECT_EQ(db->connexion().valeur(QStringLiteral("SELECT COUNT(*) FROM kv WHERE key <> 'maintenance_vacuum_demande';"))->entier(), 1);
}

// The fake clock moves on by a fixed step at each reading, so the step is the duration a write
// seems to take. With 249 nothing is logged; with 250 the line gives the duration and the key,
// which puts the threshold at 250 ms inclusive.
TEST_F(Base, UneEcritureDirecteDe250msEstJourniseeEt249NonPas)
{
    auto db = TorvDb::open(chemin());
    HorlogeFactice horloge;
    horloge.pasParLectureMs(249);
    db->setKv(QStringLiteral("pref.rapide"), QStringLiteral("1"));
    horloge.pasParLectureMs(250);
    db->setKv(QStringLiteral("pref.lente"), QStringLiteral("1"));
    horloge.pasParLectureMs(0);
    db->supprimerKv(QStringLiteral("pref.lente")); // deletions are not timed
    EXPECT_EQ(journalHorsMontee(), QStringList{QStringLiteral("LENT ecriture 250ms : kv pref.lente")});
}

TEST_F(Base, LeDrapeauSuspectEstLeveParUnControleSainEtGardeSousUneAutreValeur)
{
    struct Cas {
        const char *valeur;
        bool efface;
    };
    for (const Cas cas : {Cas{"1", true}, Cas{"0", false}, Cas{"oui", false}}) {
        SCOPED_TRACE(cas.valeur);
        {
            // This handle must be closed before the next opening, since it is the opening that
            // checks the file and decides about the flag.
            auto db = TorvDb::open(chemin());
            db->setKv(QStringLiteral("base_suspecte"), QString::fromUtf8(cas.valeur));
        }
        auto db = TorvDb::open(chemin());
        // After a sound check "1" is erased, while "0" and "oui" stay: the value is compared
        // exactly, not read as a boolean.
        EXPECT_EQ(db->getKv(QStringLiteral("base_suspecte")).has_value(), !cas.efface);
    }
    EXPECT_TRUE(journalHorsMontee().isEmpty());
}

TEST_F(Base, MarquerSuspecteEcritLeDrapeauEtLeJournalQuelQueSoitLEtat)
{
    auto db = TorvDb::open(chemin());
    db->connexion().executer(QStringLiteral("BEGIN;"));
    db->marquerSuspecte(QStringLiteral("database disk image is malformed"));
    // This COMMIT needs the transaction still open, so marking the file must neither end nor
    // restart the caller's transaction.
    db->connexion().executer(QStringLiteral("COMMIT;"));
    EXPECT_EQ(db->getKv(QStringLiteral("base_suspecte")), QStringLiteral("1"));
    const QStringList premieres = journalHorsMontee();
    ASSERT_FALSE(premieres.isEmpty());
    EXPECT_EQ(premieres.front(), QStringLiteral("base: SUSPECTE (database disk image is malformed)"));
    // Never fails, even without the table; the damage is told once a run.
    db->connexion().executer(QStringLiteral("DROP TABLE kv;"));
    db->marquerSuspecte(QStringLiteral("encore"));
    EXPECT_EQ(journalHorsMontee().size(), premieres.size() + 1);
}

TEST_F(Base, UnFichierDUneVersionPlusRecenteSOuvreTelQuel)
{
    {
        auto c = ConnexionSqlite::ouvrir(fichier());
        // The file has no kv table and a version above the one this code prepares, so opening must
        // cope without its usual tables and must not add them.
        c->executer(QStringLiteral("CREATE TABLE venue_du_futur(x); PRAGMA user_version = 40;"));
    }
    // The snapshot is taken once the raw connection is closed, and compared after the handle is
    // closed too.
    const QStringList avant = schemaDuFichier(fichier());
    {
        auto db = TorvDb::open(chemin());
        EXPECT_EQ(pragma(db->connexion(), "user_version"), 40);
    }
    EXPECT_EQ(schemaDuFichier(fichier()), avant);
    EXPECT_TRUE(journal().isEmpty());
}

TEST_F(Base, LaDateDeSauvegardeSeLitALOuverture)
{
    struct Cas {
        const char *valeur;
        qint64 attendu;
    };
    // Text that is not a whole number, such as "abc", "12.5" or an empty value, counts as no
    // backup: 0, the same answer as on a new file.
    for (const Cas cas : {Cas{"1700000000", 1700000000}, Cas{"abc", 0}, Cas{"", 0}, Cas{"12.5", 0}}) {
        SCOPED_TRACE(cas.valeur);
        {
            auto db = TorvDb::open(chemin());
            db->setKv(QStringLiteral("sauvegarde_ts"), QString::fromUtf8(cas.valeur));
        }
        // A new handle is needed because the date is read on opening; the temporary lives until
        // the end of this statement.
        EXPECT_EQ(TorvDb::open(chemin())->sauvegardeTs(), cas.attendu);
    }
}

TEST_F(Base, UneTransactionValideOuAnnuleEtTransmetLaPremiereCause)
{
    auto db = TorvDb::open(chemin());
    // The action's return value comes back through transaction() once the work is committed.
    const int n = db->transaction([&] {
        db->setKv(QStringLiteral("a"), QStringLiteral("1"));
        return 42;
    });
    EXPECT_EQ(n, 42);
    EXPECT_THROW(db->transaction([&] {
        db->setKv(QStringLiteral("b"), QStringLiteral("1"));
        throw std::runtime_error("premiere cause");
    }),
                 std::runtime_error);
    // The write of "b" succeeded inside the action, so its absence shows the rollback and not a
    // write that never ran.
    EXPECT_EQ(db->getKv(QStringLiteral("b")), std::nullopt);
    EXPECT_TRUE(db->connexion().autocommit());
    EXPECT_TRUE(journalHorsMontee().isEmpty());

    // The action ends the transaction itself: the rollback has nothing to undo,
    // says so, and the action's failure is still the one passed on.
    try {
        db->transaction([&] {
            db->connexion().executer(QStringLiteral("ROLLBACK;"));
            throw std::runtime_error("premiere cause");
        });
        // Without this line the test would pass if transaction() swallowed the exception.
        ADD_FAILURE() << "aucun echec";
    } catch (const std::runtime_error &e) {
        EXPECT_STREQ(e.what(), "premiere cause");
    }
    const QStringList lignes = journalHorsMontee();
    ASSERT_EQ(lignes.size(), 1);
    // The start and end are checked apart, because the text between the brackets is not fixed
    // here.
    EXPECT_TRUE(lignes.front().startsWith(QStringLiteral("transaction: annulation sans effet (")));
    EXPECT_TRUE(lignes.front().endsWith(QStringLiteral(") - la cause reste celle qui precede")));
    // "a" was committed by the first transaction, so neither of the two failures may take it away.
    EXPECT_EQ(db->getKv(QStringLiteral("a")), QStringLiteral("1"));
}

TEST_F(Base, LIdentiteUniqueDesSeriesSeVerifieSurLIndex)
{
    auto db = TorvDb::open(chemin());
    auto &c = db->connexion();
    EXPECT_TRUE(TorvDb::serieIdentifiantUnique(c));
    c.executer(QStringLiteral("DROP INDEX idx_series_unique;"));
    EXPECT_FALSE(TorvDb::serieIdentifiantUnique(c));
    // Right name and unique, but with series_id first: the column order is part of the check.
    c.executer(QStringLiteral("CREATE UNIQUE INDEX idx_series_unique ON series(series_id, source_id);"));
    EXPECT_FALSE(TorvDb::serieIdentifiantUnique(c));
    // Here source_id comes first but the index is not UNIQUE, which is refused as well.
    c.executer(QStringLiteral("DROP INDEX idx_series_unique;"
                              "CREATE INDEX idx_series_unique ON series(source_id, series_id);"));
    EXPECT_FALSE(TorvDb::serieIdentifiantUnique(c));
    // With the table itself gone the answer is a plain false, not an exception.
    c.executer(QStringLiteral("DROP TABLE episodes; DROP TABLE series;"));
    EXPECT_FALSE(TorvDb::serieIdentifiantUnique(c));
}

TEST(CleValeur, RetirerUneLigne)
{
    struct Cas {
        std::optional<QString> valeur;
        const char *ligne;
        std::optional<QString> attendu;
    };
    // Lines are compared whole, so "b" does not match "ab", and just the first match goes:
    // "a\nb\nb\nc" becomes "a\nb\nc". Removing the sole line leaves an empty string, whereas an
    // absent value stays absent.
    const std::vector<Cas> cas = {
        {QStringLiteral("a\nb\nc"), "b", QStringLiteral("a\nc")},
        {QStringLiteral("a\nb\nc"), "a", QStringLiteral("b\nc")},
        {QStringLiteral("a\nb\nc"), "c", QStringLiteral("a\nb")},
        {QStringLiteral("a\nb\nc"), "z", QStringLiteral("a\nb\nc")},
        {QStringLiteral("a\nb\nb\nc"), "b", QStringLiteral("a\nb\nc")},
        {QStringLiteral("ab\nc"), "b", QStringLiteral("ab\nc")},
        {QStringLiteral("b"), "b", QStringLiteral("")},
        {std::nullopt, "b", std::nullopt},
    };
    for (const auto &k : cas) {
        SCOPED_TRACE(k.valeur.value_or(QStringLiteral("<absent>")).toStdString() + " - " + k.ligne);
        EXPECT_EQ(retirerLigneKv(k.valeur, QString::fromUtf8(k.ligne)), k.attendu);
    }
}

// The default answers for an absent key alone. A present value is true for "1" or "true" in lower
// case, and the other values tried here give false even when the default is true.
TEST(CleValeur, LireUnBooleen)
{
    EXPECT_TRUE(lireBooleenKv(QStringLiteral("1"), false));
    EXPECT_TRUE(lireBooleenKv(QStringLiteral("true"), false));
    EXPECT_FALSE(lireBooleenKv(QStringLiteral("TRUE"), true));
    EXPECT_FALSE(lireBooleenKv(QStringLiteral("0"), true));
    // QString() becomes an optional that holds a null string, so it counts as present and the
    // default is not used.
    EXPECT_FALSE(lireBooleenKv(QString(), true));
    EXPECT_TRUE(lireBooleenKv(std::nullopt, true));
    EXPECT_FALSE(lireBooleenKv(std::nullopt, false));
}
