// One upkeep run on a large catalogue file: 200,000 titles, 50,000 metadata
// records not yet indexed (10 actors and a director each), 20,000 stale guide
// rows and person names folded by older rules. Each step is timed on its own,
// the daily backup too, while a second connection (busy time-out 5000 ms)
// writes a row every 10 ms; its longest wait is reported.
#include "catalogue_de_bench.h"
#include "core/horloge.h"
#include "core/db.h"
#include "core/regles_sql.h"
#include "core/sql.h"
#include "data/entretien/maintenance.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <array>
#include <atomic>
#include <thread>

using namespace quelso;

namespace {

constexpr int kTitres = 200'000;
constexpr int kFiches = 50'000;
constexpr int kGuidePerime = 20'000;

// The filled file, made once; each run works on a copy.
const QString &fichierModele()
{
    // Static, so the folder and the file in it last until the program ends; a local folder would
    // be deleted on return and leave the path dangling.
    static QTemporaryDir dossier;
    static const QString chemin = [] {
        auto db = TorvDb::open(dossier.path());
        bench::remplirCatalogueDeFilms(*db, kTitres);
        Connexion &c = db->connexion();
        const qint64 maintenant = QDateTime::currentSecsSinceEpoch();
        // One transaction for the 70,001 rows below; without it each insert would commit on its
        // own.
        c.executer(QStringLiteral("BEGIN;"));
        auto fiche = c.preparer(QStringLiteral("INSERT INTO tmdb_cache(item_type, group_key, tmdb_id, cast_json, "
                                               "extra_json, fetched_at) VALUES ('movie', ?, ?, ?, ?, ?);"));
        for (int i = 0; i < kFiches; ++i) {
            QStringList noms;
            // Both indices go into the name, so no two records share an actor: 500,000 distinct
            // names in all.
            for (int a = 0; a < 10; ++a)
                noms << QStringLiteral(R"({"name":"Acteur %1 %2","character":"Role"})").arg(i).arg(a);
            fiche.executer({QStringLiteral("le jardin des brumes %1").arg(i), qint64(100'000 + i),
                            QString(QLatin1Char('[') + noms.join(QLatin1Char(',')) + QLatin1Char(']')),
                            QStringLiteral(R"({"director":"Realisatrice %1"})").arg(i), maintenant});
        }
        auto programme = c.preparer(QStringLiteral(
            "INSERT INTO epg(source_id, channel_id, start_ts, stop_ts, title) VALUES (1, ?, ?, ?, 'Programme');"));
        // Each row ended over 27 hours ago and still stops after it starts: i = 0 runs from
        // -200,000 s to -100,000 s, i = 19,999 from -180,001 s to -119,999 s. The 200 channels get
        // 100 rows each.
        for (int i = 0; i < kGuidePerime; ++i)
            programme.executer({QStringLiteral("c%1").arg(i % 200), maintenant - 200'000 + i, maintenant - 100'000 - i});
        c.executer(QStringLiteral("INSERT OR REPLACE INTO kv(key, value) VALUES ('fold_version', 'ancienne');"));
        c.executer(QStringLiteral("COMMIT;"));
        // Copied out while db still exists, since the reset on the next line drops it.
        const QString f = *db->chemin();
        db.reset();
        return f;
    }();
    return chemin;
}

void BM_UneRunDEntretien(benchmark::State &state)
{
    // Fetched before the loop, so that filling the model stays out of the measured time.
    const QString &modele = fichierModele();
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir dossier;
        const QString base = QDir(dossier.path()).filePath(QStringLiteral("torv.sqlite"));
        QFile::copy(modele, base);
        std::atomic<bool> fini = false;
        // The writer's longest wait during each step: index, purge, backup, refolding.
        std::atomic<int> etape = 0;
        // Indexed by etape. Only the writer thread stores here, so its separate load and store
        // lose no update.
        std::array<std::atomic<qint64>, 4> pireAttenteUs{};
        // The thread holds references to this iteration's locals, so it must be joined before they
        // go out of scope.
        std::thread ecrivain([&] {
            auto c = ConnexionSqlite::ouvrir(base, ConnexionSqlite::Mode::Existant);
            c->executer(QStringLiteral("PRAGMA busy_timeout = 5000;"));
            qint64 n = 0;
            while (!fini.load()) {
                const Chrono chrono;
                c->executer(QStringLiteral("INSERT OR REPLACE INTO kv(key, value) VALUES ('banc.ecrivain', ?);"),
                            {++n});
                // The step is read once the write has returned: a wait begun in step 0 and ended
                // in step 1 counts for step 1.
                std::atomic<qint64> &pire = pireAttenteUs[std::min(etape.load(), 3)];
                pire = std::max<qint64>(pire.load(), chrono.ecouleNs() / 1000);
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
        });
        state.ResumeTiming();

        auto c = ConnexionSqlite::ouvrir(base, ConnexionSqlite::Mode::Existant);
        // Four times the writer's patience, as the upkeep also has to wait whenever the writer
        // holds the lock.
        c->executer(QStringLiteral("PRAGMA busy_timeout = 20000;"));
        // SQLite keeps SQL functions per connection, not in the file, so this comes before the
        // steps.
        enregistrerTorvFold(*c);
        Chrono chrono;
        const qint64 indexees = _indexPeople(*c);
        const qint64 msIndex = chrono.ecouleMs();
        // Moved on only after the previous duration is taken, so that waits and durations follow
        // the same split.
        etape = 1;
        chrono.redemarrer();
        const qint64 purges = _purgeEpg(*c);
        const qint64 msPurge = chrono.ecouleMs();
        etape = 2;
        chrono.redemarrer();
        const bool sauvee = _sauvegarderSiDue(*c, base);
        const qint64 msSauvegarde = chrono.ecouleMs();
        etape = 3;
        chrono.redemarrer();
        const qint64 replies = _reparerNomsReplies(*c);
        const qint64 msRepli = chrono.ecouleMs();
        c.reset();

        state.PauseTiming();
        // Set before the join, or the writer would loop forever; the join may still last one 10 ms
        // sleep.
        fini = true;
        ecrivain.join();
        state.counters["index_ms"] = double(msIndex);
        state.counters["purge_ms"] = double(msPurge);
        state.counters["sauvegarde_ms"] = double(msSauvegarde);
        state.counters["repli_ms"] = double(msRepli);
        // In the order of the etape values. Waits are kept in whole microseconds: 12,345 gives
        // 12.345 ms.
        const char *noms[] = {"attente_index_ms", "attente_purge_ms", "attente_sauvegarde_ms", "attente_repli_ms"};
        for (int i = 0; i < 4; ++i)
            state.counters[noms[i]] = double(pireAttenteUs[i].load()) / 1000.0;
        state.counters["fiches"] = double(indexees);
        state.counters["programmes"] = double(purges);
        state.counters["noms_replies"] = double(replies);
        state.counters["sauvee"] = sauvee ? 1 : 0;
        // The library expects a running timer when the loop ends or pauses again.
        state.ResumeTiming();
    }
}
// Wall time, because waiting for a lock or the disk uses almost no CPU time.
BENCHMARK(BM_UneRunDEntretien)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

} // namespace
