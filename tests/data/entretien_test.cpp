// labels: db
// Upkeep of a real catalogue file on the real one-shot worker: people index,
// guide purge, daily backup (reopened and checked), refolding and compaction,
// with a second connection writing meanwhile.
#include "core/db.h"
#include "platform/instrument.h"
#include "core/sql.h"
#include "data/entretien/maintenance.h"
#include "data/naming.h"
#include "support/journal_de_test.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>

using namespace quelso;

namespace {

// The fixture works on a real file: a connection c_ seeds the tables and reads the outcome, while
// each run is given just the path in base_ and reports back through a MaintenanceReport. State
// passes from one run to the next through the kv table, so a test steers a run by setting a key
// first and reads its decision there afterwards.
class Entretien : public test::AvecJournal {
protected:
    void SetUp() override
    {
        test::AvecJournal::SetUp();
        // Opening creates the file with its tables, which the inserts below count on. The handle
        // is dropped at once, so the fixture holds no connection but c_ while a run is going.
        TorvDb::open(chemin()).reset();
        base_ = chemin(QStringLiteral("torv.sqlite"));
        c_ = ConnexionSqlite::ouvrir(base_, ConnexionSqlite::Mode::Existant);
        // Makes c_ wait up to 20 s for a lock held by the run or by the writer thread, where
        // SQLite would otherwise fail at once as busy.
        c_->executer(QStringLiteral("PRAGMA busy_timeout = 20000;"));
    }
    void TearDown() override
    {
        // The connection is closed first, while the parent fixture is still set up.
        c_.reset();
        test::AvecJournal::TearDown();
    }
    // Twelve matched records (one with 14 cast names, one with a broken cast
    // list but a director), one unmatched, 3400 stale guide rows and 10 fresh.
    void remplir()
    {
        const qint64 maintenant = QDateTime::currentSecsSinceEpoch();
        // One transaction for the whole filling: otherwise each of the 3,400 or so inserts would
        // be its own commit.
        c_->executer(QStringLiteral("BEGIN;"));
        for (int i = 0; i < 12; ++i) {
            // Of these four entries just the first gives a usable name: the others are blank,
            // nameless or not an object. For i = 2 it is " Alice 2 ", padded so that trimming
            // shows.
            QString cast = QStringLiteral(R"([{"name":" Alice %1 "},{"name":"  "},{"id":3},"x"])").arg(i);
            if (i == 0) {
                // Fourteen names, four more than the index keeps, so that the cut is visible.
                QStringList noms;
                for (int n = 0; n < 14; ++n)
                    noms << QStringLiteral(R"({"name":"Acteur %1"})").arg(n);
                cast = QLatin1Char('[') + noms.join(QLatin1Char(',')) + QLatin1Char(']');
            }
            // JSON cut off in the middle; the director sits in extra_json and stays readable.
            if (i == 1)
                cast = QStringLiteral("[{\"name\":");
            c_->executer(QStringLiteral("INSERT INTO tmdb_cache(item_type, group_key, tmdb_id, cast_json, extra_json, "
                                        "fetched_at) VALUES ('movie', ?, ?, ?, ?, ?);"),
                         {QStringLiteral("g%1").arg(i), qint64(100 + i), cast,
                          QStringLiteral(R"({"director":" Réal %1 "})").arg(i), maintenant});
        }
        // The thirteenth row has no tmdb_id. It gives no people, yet the index marker has to move
        // past it.
        c_->executer(QStringLiteral("INSERT INTO tmdb_cache(item_type, group_key, tmdb_id) VALUES ('tv', 'sans', NULL);"));
        // All rows start at 0, so the stop time alone tells them apart: the first 3,400 ended 25
        // hours ago or earlier, the last ten end in an hour.
        for (int i = 0; i < 3410; ++i)
            c_->executer(QStringLiteral("INSERT INTO epg(source_id, channel_id, start_ts, stop_ts, title) VALUES (1, "
                                        "'c', ?, ?, 't');"),
                         {qint64(0), i < 3400 ? maintenant - 90'000 - i : maintenant + 3600});
        c_->executer(QStringLiteral("COMMIT;"));
    }
    // Gives nothing both for an absent key and for a key whose value is NULL.
    std::optional<QString> kv(const QString &cle)
    {
        const auto v = c_->valeur(QStringLiteral("SELECT value FROM kv WHERE key = ?;"), {cle});
        return v ? v->texteOuRien() : std::nullopt;
    }
    void poserKv(const QString &cle, const QString &valeur)
    {
        c_->executer(QStringLiteral("INSERT OR REPLACE INTO kv(key, value) VALUES (?, ?);"), {cle, valeur});
    }
    // Blocks until the worker has finished, so the tables can be read right after it returns.
    MaintenanceReport lancer(bool vacuum)
    {
        QFuture<MaintenanceReport> f = runMaintenance(base_, vacuum);
        f.waitForFinished();
        return f.result();
    }
    QString base_;
    std::unique_ptr<ConnexionSqlite> c_;
};

TEST_F(Entretien, AFullRunIndexesPurgesBacksUpAndCompacts)
{
    remplir();
    // The argument true is not enough to compact: the last run of this test passes it too, with
    // this key back at 0, and does not compact.
    poserKv(QStringLiteral("maintenance_vacuum_demande"), QStringLiteral("1"));
    // Another connection keeps writing while the run goes on.
    std::atomic<bool> fin = false;
    std::atomic<int> ecritures = 0;
    // The thread opens a connection of its own rather than sharing c_. An exception leaving a
    // thread function ends the whole process, so it also gets the long lock wait.
    std::thread ecrivain([&] {
        auto autre = ConnexionSqlite::ouvrir(base_, ConnexionSqlite::Mode::Existant);
        autre->executer(QStringLiteral("PRAGMA busy_timeout = 20000;"));
        while (!fin) {
            // One key is overwritten again and again, so the writer does not disturb the row
            // counts checked below.
            autre->executer(QStringLiteral("INSERT OR REPLACE INTO kv(key, value) VALUES ('ecrivain', ?);"),
                            {QString::number(ecritures.fetch_add(1))});
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    });
    const MaintenanceReport r = lancer(true);
    // The thread must be stopped and joined before the first ASSERT: a failed one returns from the
    // test, and destroying a std::thread that is still joinable terminates the process.
    fin = true;
    ecrivain.join();
    EXPECT_GT(ecritures.load(), 0);

    ASSERT_FALSE(r.error) << r.error->toStdString();
    // Twelve out of thirteen records: the unmatched one is not counted, while g1 with its broken
    // cast list is.
    EXPECT_EQ(r.peopleIndexed, 12);
    EXPECT_EQ(r.epgPurged, 3400);
    EXPECT_TRUE(r.backedUp);
    EXPECT_TRUE(r.vacuumed);
    // The counts are fixed, but sizes and duration depend on the machine, so they are matched as
    // digits. The anchors rule out any extra text around the line.
    EXPECT_TRUE(QRegularExpression(QStringLiteral(
                                       "^entretien: 12 fiches indexees, 3400 programmes perimes effaces, compactage "
                                       "\\d+ Mo -> \\d+ Mo \\(\\d+ms\\)$"))
                    .match(r.toString())
                    .hasMatch())
        << r.toString().toStdString();
    EXPECT_TRUE(journalContient(QStringLiteral("sauvegarde: ecrite en ")));

    // The cast keeps its first ten names in order; the broken list still
    // leaves the director; names are trimmed and folded.
    const auto ords = c_->lire(QStringLiteral("SELECT ord, name FROM people WHERE group_key = 'g0' AND role = 'cast' "
                                              "ORDER BY ord;"));
    // An ASSERT, because the loop below indexes ten rows.
    ASSERT_EQ(ords.size(), 10u);
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(ords[i][0].entier(), i);
    // A single row for g1, its director: the unreadable cast adds nothing.
    EXPECT_EQ(c_->valeur(QStringLiteral("SELECT count(*) FROM people WHERE group_key = 'g1';"))->entier(), 1);
    EXPECT_EQ(c_->valeur(QStringLiteral("SELECT name_fold FROM people WHERE group_key = 'g1';"))->texte(),
              foldForSearch(u"Réal 1"));
    EXPECT_EQ(c_->valeur(QStringLiteral("SELECT name FROM people WHERE group_key = 'g2' AND role = 'cast';"))->texte(),
              QStringLiteral("Alice 2"));
    // Thirteen and not twelve: the marker is the last rowid looked at, the unmatched record
    // included. The second run below therefore finds nothing to index.
    EXPECT_EQ(kv(QStringLiteral("people_indexed_rowid")), QStringLiteral("13"));
    EXPECT_EQ(c_->valeur(QStringLiteral("SELECT count(*) FROM epg;"))->entier(), 10);
    // The request is cleared once served, or each later run allowed to compact would do so again.
    EXPECT_EQ(kv(QStringLiteral("maintenance_vacuum_demande")), QStringLiteral("0"));
    EXPECT_TRUE(kv(QStringLiteral("sauvegarde_ts")));

    // The backup is a whole, sound copy.
    const QString sauvegarde = TorvDb::cheminSauvegarde(base_);
    EXPECT_EQ(sauvegarde, chemin(QStringLiteral("torv.sauvegarde.sqlite")));
    // Opened for reading, so that checking the copy does not change it.
    auto copie = ConnexionSqlite::ouvrir(sauvegarde, ConnexionSqlite::Mode::Lecture);
    EXPECT_EQ(copie->valeur(QStringLiteral("PRAGMA quick_check;"))->texte(), QStringLiteral("ok"));
    // The twelve matched records and the unmatched one.
    EXPECT_EQ(copie->valeur(QStringLiteral("SELECT count(*) FROM tmdb_cache;"))->entier(), 13);
    EXPECT_FALSE(QFileInfo::exists(sauvegarde + QStringLiteral(".tmp")));

    // Within a day no second backup; nothing left to index.
    const MaintenanceReport deux = lancer(true);
    EXPECT_FALSE(deux.backedUp);
    EXPECT_EQ(deux.peopleIndexed, 0);
    EXPECT_FALSE(deux.vacuumed);
}

TEST_F(Entretien, ADueBackupReplacesALeftoverTemporaryFile)
{
    // Exactly one day old. The run may read the clock within the same second, so an age of 86,400
    // s must already count as due.
    poserKv(QStringLiteral("sauvegarde_ts"), QString::number(QDateTime::currentSecsSinceEpoch() - 86'400));
    const QString tmp = TorvDb::cheminSauvegarde(base_) + QStringLiteral(".tmp");
    QFile f(tmp);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // Plain text, not a database: a copy that tried to go on from this file would fail.
    f.write("reste d une copie interrompue");
    f.close();
    const MaintenanceReport r = lancer(false);
    EXPECT_TRUE(r.backedUp);
    EXPECT_FALSE(QFileInfo::exists(tmp));
    EXPECT_FALSE(r.vacuumed);
    // The size before compaction keeps its zero when no compaction takes place.
    EXPECT_EQ(r.bytesBefore, 0);
}

TEST_F(Entretien, OtherHeavyWorkKeepsTheCompactionRequest)
{
    poserKv(QStringLiteral("maintenance_vacuum_demande"), QStringLiteral("1"));
    // Stands for another heavy job in progress, until finir() is called on it.
    TravailLourd import(QStringLiteral("import"));
    // Registered under the upkeep's own label and still alive during the second run, which
    // compacts all the same: that label must not count as other work.
    TravailLourd moi{QString(kLibelleEntretien)};
    const MaintenanceReport r = lancer(true);
    EXPECT_FALSE(r.vacuumed);
    // The request survives the refusal, which lets the next run serve it.
    EXPECT_EQ(kv(QStringLiteral("maintenance_vacuum_demande")), QStringLiteral("1"));
    import.finir();
    EXPECT_TRUE(lancer(true).vacuumed);
    EXPECT_EQ(kv(QStringLiteral("maintenance_vacuum_demande")), QStringLiteral("0"));
}

TEST_F(Entretien, ChangedFoldingRulesRewriteStaleNames)
{
    // Two names, of which one has a stale fold and the other is already right, so the journal must
    // speak of one correction and not two.
    c_->executer(QStringLiteral("INSERT INTO people(item_type, group_key, role, name, name_fold, ord) VALUES "
                                "('movie', 'a', 'cast', 'Élodie Ñ', 'perime', 0), "
                                "('movie', 'a', 'cast', 'Bob', ?, 1);"),
                 {foldForSearch(u"Bob")});
    // Any value other than the current recipe makes the run fold the stored names again.
    poserKv(QStringLiteral("fold_version"), QStringLiteral("ancienne"));
    ASSERT_FALSE(lancer(false).error);
    EXPECT_EQ(c_->valeur(QStringLiteral("SELECT name_fold FROM people WHERE name = 'Élodie Ñ';"))->texte(),
              foldForSearch(u"Élodie Ñ"));
    // The current recipe is recorded, so that the next run does not take the names for stale.
    EXPECT_EQ(kv(QStringLiteral("fold_version")), kFoldRecette());
    EXPECT_TRUE(journalContient(QStringLiteral("entretien: repli ") + kFoldRecette() + QStringLiteral(" - 1 noms corriges (")));
}

TEST_F(Entretien, AMissingFileGivesAFailedReport)
{
    // The parent folder does not exist, so SQLite can neither open nor create the file. The
    // function is called directly here, without a future.
    const MaintenanceReport r = _maintenance(chemin(QStringLiteral("absent/torv.sqlite")), true);
    ASSERT_TRUE(r.error);
    EXPECT_TRUE(r.toString().startsWith(QStringLiteral("entretien: ECHEC ")));
    EXPECT_EQ(r.peopleIndexed, 0);
    EXPECT_FALSE(r.backedUp);
}

TEST_F(Entretien, AFailedIntegrityCheckKeepsTheOldBackupAndMarksTheFileSuspect)
{
    // A column declared NOT NULL afterwards, holding a NULL: the check finds it.
    c_->executer(QStringLiteral("CREATE TABLE abimee(a TEXT); INSERT INTO abimee VALUES (NULL);"));
    // SQLite refuses an UPDATE of sqlite_schema unless this is on. Editing the stored text leaves
    // the existing row unchecked, which is how the NULL ends up under a NOT NULL column.
    c_->executer(QStringLiteral("PRAGMA writable_schema = ON;"));
    c_->executer(QStringLiteral("UPDATE sqlite_schema SET sql = 'CREATE TABLE abimee(a TEXT NOT NULL)' WHERE name = "
                                "'abimee';"));
    c_->executer(QStringLiteral("PRAGMA writable_schema = OFF;"));
    // A connection keeps the schema it has already parsed, so it is closed and opened again to
    // read the edited declaration.
    c_.reset();
    c_ = ConnexionSqlite::ouvrir(base_, ConnexionSqlite::Mode::Existant);
    const QString verdict = c_->valeur(QStringLiteral("PRAGMA quick_check;"))->texte();
    // If the check still answered "ok", the rest would prove nothing about a damaged file.
    ASSERT_NE(verdict, QStringLiteral("ok"));
    const QString sauvegarde = TorvDb::cheminSauvegarde(base_);
    QFile ancienne(sauvegarde);
    ASSERT_TRUE(ancienne.open(QIODevice::WriteOnly));
    // Recognisable bytes: any replacement of the old backup would show when they are read back.
    ancienne.write("copie d hier");
    ancienne.close();

    const MaintenanceReport r = lancer(false);
    // A failed check is an outcome of the run and not an error: the report carries no error, just
    // no backup.
    EXPECT_FALSE(r.error);
    EXPECT_FALSE(r.backedUp);
    EXPECT_EQ(kv(QStringLiteral("base_suspecte")), QStringLiteral("1"));
    // Without a date the backup is still due at the next run.
    EXPECT_EQ(kv(QStringLiteral("sauvegarde_ts")), std::nullopt);
    EXPECT_TRUE(journalContient(QStringLiteral("sauvegarde: base SUSPECTE, pas de copie (") + verdict.section('\n', 0, 0)
                                + QLatin1Char(')')))
        << journal().join('\n').toStdString();
    ASSERT_TRUE(ancienne.open(QIODevice::ReadOnly));
    EXPECT_EQ(ancienne.readAll(), QByteArray("copie d hier"));
    EXPECT_FALSE(QFileInfo::exists(sauvegarde + QStringLiteral(".tmp")));
}

TEST_F(Entretien, WorksToEnrichAreFilmsFirstNewestFirstAtMostThreeHundred)
{
    const qint64 maintenant = QDateTime::currentSecsSinceEpoch();
    // Thirty days back, in seconds. Records fetched before this moment count as stale.
    const qint64 plancher = maintenant - 2'592'000;
    c_->executer(QStringLiteral("INSERT INTO sources(id, name, kind, created_at) VALUES (1, 'S', 'm3u', 0);"));
    // The key serves as stream, name and group alike, so calling it twice with one key makes two
    // versions of the same film. A missing year is stored as NULL.
    const auto film = [&](const QString &cle, qint64 ajout, std::optional<qint64> annee) {
        c_->executer(QStringLiteral("INSERT INTO vod(source_id, stream_id, name, clean_name, group_key, year, added_ts) "
                                    "VALUES (1, ?, ?, ?, ?, ?, ?);"),
                     {cle, cle, QString(QStringLiteral("Nom ") + cle), cle, annee ? ValeurSql(*annee) : ValeurSql(),
                      ajout});
    };
    const auto serie = [&](const QString &cle, qint64 ajout) {
        c_->executer(QStringLiteral("INSERT INTO series(source_id, series_id, name, clean_name, group_key, added_ts) "
                                    "VALUES (1, ?, ?, ?, ?, ?);"),
                     {cle, cle, QString(QStringLiteral("Serie ") + cle), cle, ajout});
    };
    const auto fiche = [&](const QString &type, const QString &cle, qint64 quand) {
        c_->executer(QStringLiteral("INSERT INTO tmdb_cache(item_type, group_key, tmdb_id, fetched_at) VALUES (?, ?, 1, ?);"),
                     {type, cle, quand});
    };
    // Two versions of one film count once; a fresh record hides a film, a
    // stale one does not, nor a record of the other type.
    film(QStringLiteral("f1"), 100, 1999);
    // The newest version sets the rank: with 300, f1 comes before f2 at 200, whereas 100 would put
    // it after.
    film(QStringLiteral("f1"), 300, 1999);
    film(QStringLiteral("f2"), 200, std::nullopt);
    film(QStringLiteral("frais"), 500, 2020);
    // Fetched exactly at the limit, the record still counts as fresh. The one for "vieux", a
    // second older, does not, so that film is listed.
    fiche(QStringLiteral("movie"), QStringLiteral("frais"), plancher);
    film(QStringLiteral("vieux"), 50, 2001);
    fiche(QStringLiteral("movie"), QStringLiteral("vieux"), plancher - 1);
    serie(QStringLiteral("s1"), 10);
    fiche(QStringLiteral("movie"), QStringLiteral("s1"), maintenant);
    serie(QStringLiteral("s2"), 20);
    fiche(QStringLiteral("tv"), QStringLiteral("s2"), maintenant);

    QFuture<std::vector<OeuvreAEnrichir>> f = chercherAEnrichir(base_, plancher);
    f.waitForFinished();
    const std::vector<OeuvreAEnrichir> oeuvres = f.result();
    // Films go by date added, 300, 200 then 50, and the series come after them whatever their own
    // dates. "frais" and "s2" are hidden by fresh records of their own type.
    const std::vector<OeuvreAEnrichir> attendu{
        {QStringLiteral("Nom f1"), QStringLiteral("f1"), QStringLiteral("movie"), 1999},
        {QStringLiteral("Nom f2"), QStringLiteral("f2"), QStringLiteral("movie"), std::nullopt},
        {QStringLiteral("Nom vieux"), QStringLiteral("vieux"), QStringLiteral("movie"), 2001},
        {QStringLiteral("Serie s1"), QStringLiteral("s1"), QStringLiteral("tv"), std::nullopt},
    };
    EXPECT_EQ(oeuvres, attendu);

    // Three hundred films or more leave no room for series.
    c_->executer(QStringLiteral("BEGIN;"));
    // With the three films from above this makes 323 candidates, all 320 new ones more recent than
    // those. The cut at 300 keeps n319 down to n20.
    for (int i = 0; i < 320; ++i)
        film(QStringLiteral("n%1").arg(i), 1000 + i, 2000);
    c_->executer(QStringLiteral("COMMIT;"));
    const std::vector<OeuvreAEnrichir> plein = _chercherAEnrichir(base_, plancher);
    ASSERT_EQ(plein.size(), 300u);
    EXPECT_EQ(plein.front().groupKey, QStringLiteral("n319"));
    EXPECT_TRUE(std::ranges::all_of(plein, [](const OeuvreAEnrichir &o) { return o.itemType == u"movie"; }));
    // A file that cannot be opened gives nothing, without failing.
    EXPECT_TRUE(_chercherAEnrichir(chemin(QStringLiteral("absent/torv.sqlite")), plancher).empty());
}

TEST(CastEtRealisateur, JsonReaders)
{
    EXPECT_EQ(_castNames(std::nullopt), QStringList());
    EXPECT_EQ(_castNames(QStringLiteral("{}")), QStringList());
    // A name of the wrong type discards the whole list, "A" included, whereas an entry without a
    // name, as in the next line, is merely skipped.
    EXPECT_EQ(_castNames(QStringLiteral(R"([{"name":"A"},{"name":5}])")), QStringList());
    // Names come out untrimmed here; the spaces go later, when the index is written.
    EXPECT_EQ(_castNames(QStringLiteral(R"([{"name":"A"},{},{"name":" B "}])")), (QStringList{"A", " B "}));
    EXPECT_EQ(_director(QStringLiteral("null")), std::nullopt);
    // A blank director counts as none, and so does one that is not a string.
    EXPECT_EQ(_director(QStringLiteral(R"({"director":" "})")), std::nullopt);
    EXPECT_EQ(_director(QStringLiteral(R"({"director":3})")), std::nullopt);
    EXPECT_EQ(_director(QStringLiteral(R"({"director":"D"})")), QStringLiteral("D"));
}

} // namespace
