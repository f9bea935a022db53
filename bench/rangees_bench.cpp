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
#include "support/grand_catalogue.h"

#include <QTemporaryDir>

#include <benchmark/benchmark.h>

using namespace quelso;

namespace {

constexpr int kFilms = 200000;
constexpr int kSeries = 30000;
constexpr int kFichesFilms = 130000;
constexpr int kFichesSeries = 20000;

const QString kGemmes = QStringLiteral(
    "t.rating >= 7.2 AND CAST(json_extract(t.extra_json, '$.vote_count') AS INTEGER) BETWEEN 120 AND 1500");
const QString kCleGemmes = QStringLiteral("gems:movie:anon");
const OptionsDeRangee kOptionsGemmes{.parNote = true, .cleDurable = QStringLiteral("rangee.gems.movie")};

// The metadata cache of the first works of each kind: ratings from 3.0 to 9.0,
// vote counts from 0 to 5,000 skewed towards few votes as a provider's
// catalogue is (median near 625, so that the vote floor leaves gems to find),
// release dates, genres and artwork paths.
void remplirFiches(Connexion &c)
{
    c.executer(QStringLiteral("BEGIN;"));
    c.executer(QStringLiteral("DELETE FROM tmdb_cache;"));
    const auto remplir = [&](const QString &type, const QString &table, int n) {
        c.executer(
            QStringLiteral(
                "INSERT INTO tmdb_cache(item_type, group_key, tmdb_id, title, poster, backdrop, rating, genres, "
                "vote_count, extra_json, fetched_at) "
                "SELECT ?1, group_key, k, clean_name, '/p' || k || '.jpg', '/b' || k || '.jpg', "
                "3.0 + (k * 7919 % 61) / 10.0, "
                "json_array(CASE k % 4 WHEN 0 THEN 'Drame' WHEN 1 THEN 'Comédie' WHEN 2 THEN 'Action' ELSE "
                "'Thriller' END), v, "
                "json_object('vote_count', v, 'release_date', (1950 + k % 75) || '-05-01'), 0 "
                "FROM (SELECT group_key, clean_name, k, (k * 104729 % 5001) * (k * 104729 % 5001) * (k * 104729 % 5001) "
                "/ 25000000 AS v FROM (SELECT group_key, MIN(clean_name) AS clean_name, ROW_NUMBER() OVER (ORDER BY "
                "group_key) AS k FROM ")
                + table + QStringLiteral(" GROUP BY group_key)) WHERE k <= ?2;"),
            {type, n});
    };
    remplir(QStringLiteral("movie"), QStringLiteral("vod"), kFichesFilms);
    remplir(QStringLiteral("tv"), QStringLiteral("series"), kFichesSeries);
    c.executer(QStringLiteral("COMMIT;"));
    c.executer(QStringLiteral("ANALYZE;"));
}

// The catalogue folder, built once per run, with the rail already flushed to
// the durable memo.
const QString &dossier()
{
    static QTemporaryDir temporaire;
    static const QString chemin = [] {
        installerReglesSqlDeNommage();
        installerProjection();
        auto db = TorvDb::open(temporaire.path());
        test::remplirGrandCatalogue(db->connexion(), kFilms, kSeries);
        remplirFiches(db->connexion());
        Repo repo(*db);
        if (repo.movieRail(kCleGemmes, kGemmes, {}, kOptionsGemmes).size() != 20)
            throw Erreur(QStringLiteral("rangee gems incomplete"));
        repo.viderLeCarnet();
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
