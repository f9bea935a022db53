// labels: db
// Damaged catalogue files on disk: quarantine under a dated name, restore of
// the backup or a new file, the recovery entries, and what is not damage.
#include "core/db.h"
#include "support/journal_de_test.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <gtest/gtest.h>

using namespace quelso;
using namespace quelso::test;

namespace {

// The 450 ms are there on purpose: the quarantine name and the recovery entry both stop at the
// second.
const QDateTime kInstant(QDate(2026, 3, 1), QTime(21, 5, 9, 450));
// The name `kInstant` must produce, with hyphens in the time because Windows forbids colons in
// file names.
const QString kQuarantaine = QStringLiteral("torv.corrompue-2026-03-01T21-05-09.sqlite");

QByteArray octetsAleatoires(qsizetype n)
{
    // Left uninitialised because the loop overwrites every byte.
    QByteArray octets(n, Qt::Uninitialized);
    for (auto &o : octets)
        o = static_cast<char>(QRandomGenerator::global()->bounded(256));
    return octets;
}

void ecrire(const QString &chemin, const QByteArray &octets)
{
    QFile f(chemin);
    // A failed ASSERT here leaves only this helper; the calling test carries on.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(octets);
}

QByteArray lire(const QString &chemin)
{
    QFile f(chemin);
    // A file that cannot be opened reads as empty, so a comparison with non-empty bytes fails when
    // the file is missing.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Fixture for a folder whose catalogue gets damaged. A test writes or breaks "torv.sqlite", calls
// `echecALOuverture`, then looks at the files left on disk, the recovery entries through `kv`, and
// the journal. The clock is frozen at `kInstant`, so each quarantine in a test gets the same name,
// and leftovers must be cleared before the next one.
class Recuperation : public AvecJournal {
protected:
    QString fichier(const QString &suffixe = {}) const { return chemin(QStringLiteral("torv.sqlite") + suffixe); }
    QString sauvegarde() const { return chemin(QStringLiteral("torv.sauvegarde.sqlite")); }

    // A consistent copy holding the kv entry "marque" = "sauvegarde", as the
    // maintenance writes it, dated `date`.
    void faireUneSauvegarde(const QDateTime &date)
    {
        auto db = TorvDb::open(chemin());
        db->setKv(QStringLiteral("marque"), QStringLiteral("sauvegarde"));
        // VACUUM INTO writes a complete standalone file, with no companion needed. SQLite refuses
        // a target that already holds data.
        db->connexion().executer(QStringLiteral("VACUUM INTO ?;"), {sauvegarde()});
        // The handle is closed before its files are removed, as Windows does not delete an open
        // database.
        db.reset();
        // With the original gone, the "marque" entry can only come back from the backup.
        for (const QString &s : {QString(), QStringLiteral("-wal"), QStringLiteral("-shm")})
            QFile::remove(fichier(s));
        QFile f(sauvegarde());
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        // The modification time is the date the journal quotes after a restore; Qt can only set it
        // on an open file.
        ASSERT_TRUE(f.setFileTime(date, QFileDevice::FileModificationTime));
    }

    // Opens the folder; the SQLite failure when it does not open.
    std::optional<ErreurSql> echecALOuverture()
    {
        try {
            // Recovery is asked for explicitly. If `open` throws, the assignment does not happen
            // and `ouverte` keeps what it had.
            ouverte = TorvDb::open(chemin(), {}, TorvDb::Recuperation::permise);
            return std::nullopt;
        } catch (const ErreurSql &e) {
            return e;
        }
    }

    // Needs an `ouverte` that is set, hence the ASSERT on opening before each use.
    std::optional<QString> kv(const char *cle) { return ouverte->getKv(QString::fromUtf8(cle)); }

    HorlogeMuraleFactice horloge{kInstant};
    std::unique_ptr<TorvDb> ouverte;
};

} // namespace

TEST_F(Recuperation, UnFichierAleatoireEstMisDeCoteEtLaSauvegardeRestauree)
{
    // The 250 ms must survive into the journal line below.
    const QDateTime dateSauvegarde(QDate(2026, 2, 28), QTime(3, 0, 0, 250));
    faireUneSauvegarde(dateSauvegarde);
    // Random bytes lack the SQLite header, which gives "file is not a database" rather than
    // "malformed".
    const QByteArray principal = octetsAleatoires(20000);
    const QByteArray wal = octetsAleatoires(5000);
    const QByteArray shm = octetsAleatoires(32768);
    ecrire(fichier(), principal);
    ecrire(fichier(QStringLiteral("-wal")), wal);
    ecrire(fichier(QStringLiteral("-shm")), shm);

    ASSERT_EQ(echecALOuverture(), std::nullopt);
    // Nothing deleted: the three files wait in quarantine as they were.
    EXPECT_EQ(lire(chemin(kQuarantaine)), principal);
    EXPECT_EQ(lire(chemin(kQuarantaine + QStringLiteral("-wal"))), wal);
    // SQLite rewrites its shared-memory index, which holds no data of its own.
    EXPECT_EQ(QFileInfo(chemin(kQuarantaine + QStringLiteral("-shm"))).size(), shm.size());
    // The backup is copied into place, not moved, so it can serve again.
    EXPECT_TRUE(QFile::exists(sauvegarde()));

    EXPECT_EQ(kv("marque"), QStringLiteral("sauvegarde"));
    EXPECT_EQ(kv("db_recovered_at"), QString::number(kInstant.toSecsSinceEpoch()));
    // Only the file name is recorded here, whereas `db_restored_from` holds the full path.
    EXPECT_EQ(kv("db_recovered_file"), kQuarantaine);
    EXPECT_EQ(kv("db_recovered_reason"), QStringLiteral("file is not a database"));
    EXPECT_EQ(kv("db_restored_from"), sauvegarde());
    EXPECT_EQ(journalHorsMontee(), QStringList{QStringLiteral("base: CORROMPUE (file is not a database) - restauree "
                                                              "depuis la sauvegarde du 2026-02-28 03:00:00.250")});
    // The entries were written at once, not queued.
    EXPECT_TRUE(ouverte->gestesEnAttente().empty());
    // The first handle is closed so that the second opening starts from the file on disk.
    ouverte.reset();
    EXPECT_EQ(echecALOuverture(), std::nullopt); // a sound file again: no second recovery
    EXPECT_EQ(journalHorsMontee().size(), 1);
}

TEST_F(Recuperation, SansSauvegardeUneBaseNeuve)
{
    ecrire(fichier(), octetsAleatoires(8192));
    ASSERT_EQ(echecALOuverture(), std::nullopt);
    // The new file is brought straight to the current schema version, not left at SQLite's initial
    // 0.
    EXPECT_EQ(ouverte->connexion().valeur(QStringLiteral("PRAGMA user_version;"))->entier(), 38);
    EXPECT_TRUE(QFile::exists(chemin(kQuarantaine)));
    // A missing companion is simply skipped.
    EXPECT_FALSE(QFile::exists(chemin(kQuarantaine + QStringLiteral("-wal"))));
    // The entry exists and is empty; an absent one would be nullopt and fail this comparison.
    EXPECT_EQ(kv("db_restored_from"), QString());
    EXPECT_EQ(kv("db_recovered_file"), kQuarantaine);
    EXPECT_EQ(journalHorsMontee(), QStringList{QStringLiteral(
                                       "base: CORROMPUE (file is not a database) - aucune sauvegarde, base neuve")});
}

TEST_F(Recuperation, ChaqueFormeDeDommageEstRecuperee)
{
    // Each builds a damaged "torv.sqlite" in the folder.
    struct Cas {
        // `raison` is only the expected beginning of the recorded reason, as the rest of SQLite's
        // message may vary.
        const char *nom;
        std::function<void()> abimer;
        const char *raison;
    };
    const auto remplir = [&](bool suspecte) {
        auto db = TorvDb::open(chemin());
        // Set before the damage is done, so the loop can check that the replacement file does not
        // inherit it.
        if (suspecte)
            db->setKv(QStringLiteral("base_suspecte"), QStringLiteral("1"));
        // A table written last, so that its pages close the file.
        db->connexion().executer(QStringLiteral("CREATE TABLE remplissage(x TEXT);"));
        auto insertion = db->connexion().preparer(QStringLiteral("INSERT INTO remplissage VALUES (?);"));
        // 400 rows of 200 characters make about 80 kB, some twenty pages of 4096 bytes, so the
        // last pages surely belong to this table.
        for (int i = 0; i < 400; ++i)
            insertion.executer({QString(200, QLatin1Char('a' + i % 26))});
    };
    const std::vector<Cas> cas = {
        {"tronque",
         [&] {
             remplir(false);
             QFile f(fichier());
             // The header survives in the first third, so SQLite still recognises a database but
             // finds pages missing.
             ASSERT_TRUE(f.resize(f.size() / 3));
         },
         "database disk image is malformed"},
        {"pages detruites",
         [&] {
             remplir(true);
             QFile f(fichier());
             ASSERT_TRUE(f.open(QIODevice::ReadWrite));
             // Overwrites the third page from the end and leaves the last two: the header and the
             // schema stay intact and the damage sits in the filler table.
             f.seek(f.size() - 3 * 4096);
             f.write(QByteArray(4096, '\xff'));
         },
         "database disk image is malformed"},
        {"controle en echec",
         [&] {
             remplir(true);
             // A damage the quick check sees while the file stays readable: a
             // NULL where the table now says NOT NULL.
             auto c = ConnexionSqlite::ouvrir(fichier());
             // The NULL goes in while the column still allows it; only then is the stored table
             // definition edited directly, which checks no existing row.
             c->executer(QStringLiteral(
                 "INSERT INTO remplissage VALUES (NULL); PRAGMA writable_schema = ON;"
                 "UPDATE sqlite_master SET sql = 'CREATE TABLE remplissage(x NOT NULL)' WHERE name = 'remplissage';"
                 "PRAGMA writable_schema = OFF;"));
         },
         "quick_check: NULL value in remplissage.x"},
    };
    for (const auto &k : cas) {
        SCOPED_TRACE(k.nom);
        k.abimer();
        ouverte.reset();
        ASSERT_EQ(echecALOuverture(), std::nullopt);
        EXPECT_TRUE(kv("db_recovered_reason").value_or(QString()).startsWith(QString::fromUtf8(k.raison)))
            << kv("db_recovered_reason").value_or(QStringLiteral("<absent>")).toStdString();
        EXPECT_EQ(kv("base_suspecte"), std::nullopt);
        // The filler table is gone, which proves a new file was opened and not the damaged one.
        EXPECT_EQ(ouverte->connexion().valeur(QStringLiteral("SELECT COUNT(*) FROM sqlite_master WHERE name = "
                                                             "'remplissage';"))->entier(),
                  0);
        // Closes the file, then empties the folder: under the frozen clock the next case needs the
        // same quarantine name.
        ouverte.reset();
        for (const QString &nom : QDir(chemin()).entryList(QDir::Files))
            QFile::remove(chemin(nom));
    }
}

TEST_F(Recuperation, UneSauvegardeIllisibleOuAbimeeDonneUneBaseNeuve)
{
    // The backup cannot be copied (a folder stands in its place).
    ecrire(fichier(), octetsAleatoires(8192));
    // A folder is there but cannot be copied as a file, so the restore fails at the copy, before
    // SQLite sees it.
    ASSERT_TRUE(QDir().mkpath(sauvegarde()));
    ASSERT_EQ(echecALOuverture(), std::nullopt);
    EXPECT_EQ(kv("db_restored_from"), QString());
    QStringList lignes = journalHorsMontee();
    ASSERT_EQ(lignes.size(), 1);
    EXPECT_TRUE(lignes[0].startsWith(QStringLiteral("base: sauvegarde illisible (")));
    EXPECT_TRUE(lignes[0].endsWith(QStringLiteral(") - base neuve")));
    ouverte.reset();
    QDir(sauvegarde()).removeRecursively();
    // Frees the dated name for the second half of the test.
    QFile::remove(chemin(kQuarantaine));

    // The backup is itself damaged: a new file rather than the same failure at
    // every start; the backup stays as it was.
    const QByteArray abimee = octetsAleatoires(8192);
    ecrire(sauvegarde(), abimee);
    ecrire(fichier(), octetsAleatoires(8192));
    ASSERT_EQ(echecALOuverture(), std::nullopt);
    EXPECT_EQ(ouverte->connexion().valeur(QStringLiteral("PRAGMA user_version;"))->entier(), 38);
    EXPECT_EQ(kv("db_restored_from"), QString());
    EXPECT_EQ(kv("db_recovered_reason"), QStringLiteral("file is not a database"));
    EXPECT_EQ(lire(sauvegarde()), abimee);
    lignes = journalHorsMontee();
    // One line from the first half, then two from this opening: the restore is announced first,
    // and the restored copy then turns out to be unreadable.
    ASSERT_EQ(lignes.size(), 3);
    EXPECT_TRUE(lignes[1].startsWith(
        QStringLiteral("base: CORROMPUE (file is not a database) - restauree depuis la sauvegarde du ")));
    EXPECT_EQ(lignes[2], QStringLiteral("base: sauvegarde illisible (file is not a database) - base neuve"));
    ouverte.reset();
    ASSERT_EQ(echecALOuverture(), std::nullopt);
    // The new file opens normally, so no further line is added.
    EXPECT_EQ(journalHorsMontee().size(), 3);
}

TEST_F(Recuperation, UneQuarantaineImpossibleLaisseToutEnPlaceEtTransmetLEchec)
{
    const QByteArray principal = octetsAleatoires(8192);
    const QByteArray wal = octetsAleatoires(4096);
    ecrire(fichier(), principal);
    ecrire(fichier(QStringLiteral("-wal")), wal);
    // The companion's target is taken: the main file, already moved, comes back.
    ASSERT_TRUE(QDir().mkpath(chemin(kQuarantaine + QStringLiteral("-wal"))));
    // Called directly first: nullopt reports that the files could not all be set aside.
    EXPECT_EQ(TorvDb::quarantine(fichier()), std::nullopt);
    EXPECT_FALSE(QFile::exists(chemin(kQuarantaine)));

    const auto echec = echecALOuverture();
    ASSERT_TRUE(echec.has_value());
    // 26 is SQLITE_NOTADB: the caller gets the original failure, not one about the quarantine.
    EXPECT_EQ(echec->codePrimaire(), 26);
    // Both files are back under their own names with their bytes unchanged.
    EXPECT_EQ(lire(fichier()), principal);
    EXPECT_EQ(lire(fichier(QStringLiteral("-wal"))), wal);
    EXPECT_TRUE(journalHorsMontee().isEmpty());
}

TEST_F(Recuperation, UnEchecQuiNEstPasUnDommageEstTransmisTelQuel)
{
    ASSERT_TRUE(QDir().mkpath(fichier())); // a folder where the file should be
    const auto echec = echecALOuverture();
    ASSERT_TRUE(echec.has_value());
    // 11 is SQLITE_CORRUPT and 26 SQLITE_NOTADB, the two codes that mean damage; any other failure
    // must not set the catalogue aside.
    EXPECT_NE(echec->codePrimaire(), 11);
    EXPECT_NE(echec->codePrimaire(), 26);
    EXPECT_TRUE(QFileInfo(fichier()).isDir());
    // AllEntries includes folders, so a renamed folder would be caught as well.
    EXPECT_EQ(QDir(chemin()).entryList({QStringLiteral("*corrompue*")}, QDir::AllEntries), QStringList());
}

TEST(CheminSauvegarde, SansLExtensionDuFichier)
{
    EXPECT_EQ(TorvDb::cheminSauvegarde(QStringLiteral("/a/torv.sqlite")), QStringLiteral("/a/torv.sauvegarde.sqlite"));
    // The dot in the folder name is not taken for an extension, and a file without one simply gets
    // the suffix.
    EXPECT_EQ(TorvDb::cheminSauvegarde(QStringLiteral("/a.b/torv")), QStringLiteral("/a.b/torv.sauvegarde.sqlite"));
    // Only the last extension is replaced: "x.y" stays whole.
    EXPECT_EQ(TorvDb::cheminSauvegarde(QStringLiteral("/a/x.y.sqlite")), QStringLiteral("/a/x.y.sauvegarde.sqlite"));
}
