// The "gems" rail of the films page (rated films with a modest vote count,
// ordered by rating) on a provider-sized catalogue: 200,000 films, 30,000
// series and 150,000 rows of metadata cache. Three ways it is served: computed
// fresh (the rail statement with the forced sort index, the work
// de-duplication and the artwork overlay), from the repository's rail memo,
// and re-read from the durable memo by a new repository after a restart.
#include "core/db.h"
#include "data/projection/projection_oeuvres.h"
#include "data/regles_sql.h"
#include "data/repo/repo.h"
#include "fiches_de_bench.h"
#include "support/grand_catalogue.h"

#include <QTemporaryDir>

#include <benchmark/benchmark.h>

using namespace quelso;

namespace {

const QString kGemmes = QStringLiteral(
    "t.rating >= 7.2 AND CAST(json_extract(t.extra_json, '$.vote_count') AS INTEGER) BETWEEN 120 AND 1500");
const QString kCleGemmes = QStringLiteral("gems:movie:anon");
const OptionsDeRangee kOptionsGemmes{.parNote = true, .cleDurable = QStringLiteral("rangee.gems.movie")};

// The catalogue folder, built once per run, with the rail already flushed to
// the durable memo.
const QString &dossier()
{
    static QTemporaryDir temporaire;
    static const QString chemin = [] {
        bench::remplirCatalogueDeRangees(temporaire.path(), [](TorvDb &db) {
            Repo repo(db);
            if (repo.movieRail(kCleGemmes, kGemmes, {}, kOptionsGemmes).size() != 20)
                throw Erreur(QStringLiteral("rangee gems incomplete"));
            repo.viderLeCarnet();
        });
        return temporaire.path();
    }();
    return chemin;
}

// The rail statement each time; the vote floor stays memoised, as it is for
// the catalogue stamp.
void BM_GemmesFraiches(benchmark::State &state)
{
    auto db = TorvDb::open(dossier());
    Repo repo(*db);
    repo.movieRail(kCleGemmes, kGemmes, {}, kOptionsGemmes);
    for (auto _ : state) {
        repo.memos().rangees.clear();
        benchmark::DoNotOptimize(repo.movieRail(kCleGemmes, kGemmes, {}, kOptionsGemmes));
    }
}
BENCHMARK(BM_GemmesFraiches)->Unit(benchmark::kMillisecond);

// A new repository each time on the worker's open connection: fingerprint,
// vote floor and rows all read from the durable memo.
void BM_GemmesRelueDurable(benchmark::State &state)
{
    auto db = TorvDb::open(dossier());
    for (auto _ : state) {
        Repo repo(*db);
        benchmark::DoNotOptimize(repo.movieRail(kCleGemmes, kGemmes, {}, kOptionsGemmes));
    }
}
BENCHMARK(BM_GemmesRelueDurable)->Unit(benchmark::kMillisecond);

void BM_GemmesDuMemo(benchmark::State &state)
{
    auto db = TorvDb::open(dossier());
    Repo repo(*db);
    repo.movieRail(kCleGemmes, kGemmes, {}, kOptionsGemmes);
    for (auto _ : state)
        benchmark::DoNotOptimize(repo.movieRail(kCleGemmes, kGemmes, {}, kOptionsGemmes));
}
BENCHMARK(BM_GemmesDuMemo)->Unit(benchmark::kMicrosecond);

// The rail statement without a sort index: the planner on its own.
void BM_GemmesFraichesSansIndexDeTri(benchmark::State &state)
{
    auto db = TorvDb::open(dossier());
    Repo repo(*db);
    db->connexion().executer(QStringLiteral("SAVEPOINT sans_index; DROP INDEX idx_tmdb_tri;"));
    repo.movieRail(kCleGemmes, kGemmes, {}, kOptionsGemmes);
    for (auto _ : state) {
        repo.memos().rangees.clear();
        benchmark::DoNotOptimize(repo.movieRail(kCleGemmes, kGemmes, {}, kOptionsGemmes));
    }
    db->connexion().executer(QStringLiteral("ROLLBACK TO sans_index; RELEASE sans_index;"));
}
BENCHMARK(BM_GemmesFraichesSansIndexDeTri)->Unit(benchmark::kMillisecond);

} // namespace
