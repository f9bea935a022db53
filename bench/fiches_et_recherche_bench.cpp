// The catalogue search and the record pages' reads on 200,000 films, 30,000
// series, 30,000 channels and 500,000 credits: the search of a short and a
// long query on the indexed path (every row folded) and on the plain one (one
// row left unfolded), the similar films, and whole film and series records.
#include "core/db.h"
#include "data/demandes/demandes_fiches.h"
#include "data/repo/repo.h"
#include "support/grand_catalogue.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>

using namespace quelso;

namespace {

void completer(Connexion &c)
{
    c.executer(QStringLiteral("BEGIN;"));
    c.executer(QStringLiteral(
        "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 29999) "
        "INSERT INTO live_channels(source_id, stream_id, name, name_fold) "
        "SELECT 1 + i % 3, 'l' || i, 'Chaine ' || i, 'chaine ' || i FROM n;"));
    // Genres, countries and dates on the cached works.
    c.executer(QStringLiteral(
        "UPDATE tmdb_cache SET genres = CASE tmdb_id % 4 WHEN 0 THEN '[\"Drame\",\"Comedie\"]' WHEN 1 THEN "
        "'[\"Action\",\"Drame\"]' WHEN 2 THEN '[\"Comedie\"]' ELSE '[\"Horreur\",\"Action\",\"Drame\",\"SF\"]' END, "
        "extra_json = json_object('country', CASE tmdb_id % 3 WHEN 0 THEN 'FR' ELSE 'US' END, "
        "'release_date', (1960 + tmdb_id % 60) || '-01-01');"));
    // 500,000 credits over the works: 2,000 names, some directors.
    c.executer(QStringLiteral(
        "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 499999), "
        "oeuvres AS (SELECT group_key, ROW_NUMBER() OVER (ORDER BY group_key) - 1 AS r FROM (SELECT DISTINCT "
        "group_key FROM vod)), nb AS (SELECT COUNT(*) AS t FROM oeuvres) "
        "INSERT OR IGNORE INTO people(item_type, group_key, role, name, name_fold, ord) "
        "SELECT 'movie', o.group_key, CASE WHEN n.i % 10 = 0 THEN 'director' ELSE 'cast' END, "
        "'Acteur ' || (n.i * 7 % 2000), 'acteur ' || (n.i * 7 % 2000), n.i % 10 "
        "FROM n JOIN nb JOIN oeuvres o ON o.r = n.i % nb.t;"));
    c.executer(QStringLiteral("UPDATE vod SET saga_key = torv_saga(clean_name);"
                              "UPDATE series SET saga_key = torv_saga(clean_name);"));
    c.executer(QStringLiteral("COMMIT;"));
    c.executer(QStringLiteral("ANALYZE;"));
}

struct Banc {
    Banc()
    {
        std::unique_ptr<TorvDb> db = TorvDb::open(indexe.path());
        test::remplirGrandCatalogue(db->connexion(), 200'000, 30'000);
        completer(db->connexion());
        db.reset();
        QFile::copy(indexe.path() + QStringLiteral("/torv.sqlite"), simple.path() + QStringLiteral("/torv.sqlite"));
        std::unique_ptr<TorvDb> autre = TorvDb::open(simple.path());
        autre->connexion().executer(QStringLiteral("UPDATE vod SET name_fold = NULL WHERE id = 1;"
                                                   "UPDATE series SET name_fold = NULL WHERE id = 1;"));
    }
    int argc = 1;
    char nom[6] = "bench";
    char *argv[1] = {nom};
    QCoreApplication application{argc, argv};
    QTemporaryDir indexe;
    QTemporaryDir simple;
};

Banc &banc()
{
    static Banc b;
    return b;
}

// A repository of the indexed or the plain file, opened once per benchmark.
struct Ouvert {
    explicit Ouvert(bool plain)
        : db(TorvDb::open(plain ? banc().simple.path() : banc().indexe.path())), repo(*db), tmdb(*db)
    {
    }
    std::unique_ptr<TorvDb> db;
    Repo repo;
    TmdbClient tmdb;
};

// Arg 0: short query on the indexed path; 1: long, indexed; 2: short, plain; 3: long, plain.
void BM_Recherche(benchmark::State &state)
{
    const bool plain = state.range(0) >= 2;
    const QString texte = state.range(0) % 2 == 0 ? QStringLiteral("br") : QStringLiteral("jardin des brumes 4321");
    Ouvert o(plain);
    std::size_t n = 0;
    for (auto _ : state) {
        const ResultatDeRecherche r = o.repo.search(texte);
        n = r.movies.size() + r.series.size() + r.channels.size() + r.people.size();
        benchmark::DoNotOptimize(n);
    }
    state.counters["resultats"] = static_cast<double>(n);
}
BENCHMARK(BM_Recherche)->DenseRange(0, 3)->Unit(benchmark::kMillisecond)->UseRealTime();

// New repositories each time: nothing memoised.
void BM_SimilarMovies(benchmark::State &state)
{
    Ouvert o(false);
    const VodItem film = *o.repo.vodByPk(1000);
    std::size_t n = 0;
    for (auto _ : state) {
        Repo repo(*o.db);
        n = repo.similarMovies(film).size();
        benchmark::DoNotOptimize(n);
    }
    state.counters["similaires"] = static_cast<double>(n);
}
BENCHMARK(BM_SimilarMovies)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_LireFicheFilm(benchmark::State &state)
{
    Ouvert o(false);
    for (auto _ : state) {
        Repo repo(*o.db);
        benchmark::DoNotOptimize(lireFicheFilm(repo, o.tmdb, 1000, 1, std::nullopt));
    }
}
BENCHMARK(BM_LireFicheFilm)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_LireFicheSerie(benchmark::State &state)
{
    Ouvert o(false);
    for (auto _ : state) {
        Repo repo(*o.db);
        benchmark::DoNotOptimize(lireFicheSerie(repo, o.tmdb, 1000, 1, std::nullopt));
    }
}
BENCHMARK(BM_LireFicheSerie)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
