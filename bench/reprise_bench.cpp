// The resume rail of one profile on a provider-sized file: 200,000 films,
// 20,000 episodes and 50,000 progress rows (films and episodes, some of them
// gone from the catalogue). Reports the statements each rail runs: the
// catalogue lookups go by batches of keys, never one per row.
#include "core/db.h"
#include "data/repo/repo.h"

#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

using namespace quelso;

namespace {

// The first call fills the file and later calls return the same path. Both statics live until the
// process ends, and the folder is declared first because the lambda that sets the path writes into
// it.
const QString &dossier()
{
    static QTemporaryDir temporaire;
    static const QString chemin = [] {
        auto db = TorvDb::open(temporaire.path());
        auto &c = db->connexion();
        // A single transaction runs from here to the COMMIT; without it SQLite would commit each
        // of the 271,000 or so inserts on its own.
        c.executer(QStringLiteral("BEGIN;"
                                  "INSERT INTO sources(id, name, kind, active, created_at) VALUES (1, 'Panel', "
                                  "'xtream', 1, 0);"
                                  "INSERT INTO profiles(id, name, created_at) VALUES (1, 'Salon', 0);"));
        auto film = c.preparer(QStringLiteral("INSERT INTO vod(source_id, stream_id, name, clean_name, group_key, "
                                              "added_ts) VALUES (1, ?, ?, ?, ?, ?);"));
        // Films pair up by group: 0 and 1 share "film 0", which makes 100,000 groups of two.
        for (int i = 0; i < 200'000; ++i) {
            const QString titre = QStringLiteral("Film %1").arg(i);
            film.executer({QString::number(i), titre, titre, QStringLiteral("film %1").arg(i / 2), 1'600'000'000 + i});
        }
        auto serie = c.preparer(QStringLiteral("INSERT INTO series(id, source_id, series_id, name, clean_name, "
                                               "group_key, added_ts) VALUES (?, 1, ?, ?, ?, ?, ?);"));
        for (int i = 0; i < 1'000; ++i) {
            const QString titre = QStringLiteral("Serie %1").arg(i);
            serie.executer({i + 1, QString::number(i), titre, titre, QStringLiteral("serie %1").arg(i), i});
        }
        auto episode = c.preparer(QStringLiteral("INSERT INTO episodes(source_id, series_pk, season, episode, "
                                                 "stream_id) VALUES (1, ?, 1, ?, ?);"));
        // Row 2,345 becomes episode 3 of series 346 with stream 902345, so each series gets 20
        // episodes.
        for (int i = 0; i < 20'000; ++i)
            episode.executer({i % 1'000 + 1, i / 1'000 + 1, QString::number(900'000 + i)});
        auto progression = c.preparer(QStringLiteral(
            "INSERT INTO watch(profile_id, item_type, item_key, position_s, duration_s, updated_at, series_group) "
            "VALUES (1, ?, ?, 600, 6000, ?, ?);"));
        // Film keys step by 4, so the last, v:199996, is still in the catalogue and no two share a
        // group. Episode keys come to i / 2: row 3 gives e:900001, and from row 40,002 on they
        // pass the last episode, 919999.
        for (int i = 0; i < 50'000; ++i) {
            if (i % 3 == 0) // episodes, a fifth of them gone from the catalogue
                progression.executer({QStringLiteral("episode"), QStringLiteral("e:%1").arg(900'000 + (i / 3) * 3 / 2),
                                      1'700'000'000 + i, QStringLiteral("serie %1").arg(i % 1'000)});
            else
                progression.executer({QStringLiteral("vod"), QStringLiteral("v:%1").arg(i * 4), 1'700'000'000 + i,
                                      std::nullopt});
        }
        c.executer(QStringLiteral("COMMIT;"));
        return temporaire.path();
    }();
    return chemin;
}

// SQLite calls this back for each statement event; the second argument is the context pointer
// given at registration, here the benchmark's counter.
int compterInstruction(unsigned, void *compteur, void *, void *)
{
    ++*static_cast<int *>(compteur);
    return 0;
}

void BM_RailDeReprise(benchmark::State &state)
{
    auto db = TorvDb::open(dossier());
    Repo repo(*db);
    int instructions = 0;
    // Registered once the file is open and filled, so the count covers what the loop runs on this
    // connection.
    sqlite3_trace_v2(db->connexion().brut(), SQLITE_TRACE_STMT, &compterInstruction, &instructions);
    std::size_t cartes = 0;
    int tours = 0;
    for (auto _ : state) {
        cartes = repo.continueWatching(1).size();
        ++tours;
    }
    // The counter is declared after db and so destroyed before it; unhooking here keeps the
    // closing connection from writing to a dead variable.
    sqlite3_trace_v2(db->connexion().brut(), 0, nullptr, nullptr);
    state.counters["cartes"] = double(cartes);
    // The total is divided by the iterations because the library picks their number itself.
    state.counters["instructions"] = double(instructions) / tours;
}
BENCHMARK(BM_RailDeReprise)->Unit(benchmark::kMillisecond);

} // namespace
