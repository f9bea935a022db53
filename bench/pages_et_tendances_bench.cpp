// The browse pages' warm-up, what is trending on live television and a
// profile's statistics on a provider-sized file: 200,000 films, 30,000 series
// (derived tables built), 2,000 channels with 48 hours of guide around now,
// 5,000 progress rows. Each iteration starts from a fresh worker environment
// or repository, so that nothing is memoised in memory (the durable rail memo
// written by the first warm-up serves the next ones, as at the next start).
#include "core/db.h"
#include "data/ouverture_du_catalogue.h"
#include "data/demandes/demandes_pages.h"
#include "data/etat/pages.h"
#include "data/projection/croisements_par_tranches.h"
#include "data/projection/projection_oeuvres.h"
#include "data/regles_sql.h"
#include "data/repo/repo.h"
#include "support/chaines_du_direct.h"
#include "support/grand_catalogue.h"

#include <QTemporaryDir>

#include <benchmark/benchmark.h>

using namespace quelso;

namespace {

// Builds one catalogue on disk at first use and runs five benchmarks against it. Environments and
// repositories are created and destroyed with the timer paused, which leaves the page or query
// work as the timed part. The database is shared for the life of the process, so what one
// benchmark writes there is still present for the next, and the order of registration or a name
// filter can change the state a benchmark starts from.
constexpr int kFilms = 200000;
constexpr int kSeries = 30000;
constexpr int kChaines = 2000;

// The clock is read once, at the first call, so the guide is laid out around a single instant.
const QDateTime &maintenant()
{
    static const QDateTime t = QDateTime::currentDateTime();
    return t;
}

// The static initialiser fills the catalogue at the first call, and later calls return the same
// object. The folder is declared before the database, so at exit the database closes before its
// folder is deleted.
TorvDb &catalogue()
{
    static QTemporaryDir dossier;
    static std::unique_ptr<TorvDb> db = [] {
        installerReglesSqlDeNommage();
        auto base = ouvrirLeCatalogue(dossier.path());
        Connexion &c = base->connexion();
        test::remplirGrandCatalogue(c, kFilms, kSeries);
        // The guide starts at the current hour, rounded down by integer division, minus 24 hours.
        // At 1,700,003,000 the hour is 1,700,002,800 and the guide runs from 1,699,916,400 to
        // 1,700,089,200, so the present falls inside it.
        test::remplirChainesDuDirect(c, {.sourceId = 4,
                                         .chaines = kChaines,
                                         .categories = 40,
                                         .debutDuGuide = maintenant().toSecsSinceEpoch() / 3600 * 3600 - 24 * 3600,
                                         .heuresDeGuide = 48});
        // One transaction spares a commit per statement. One guide row in eleven enters the title
        // rewrite: row 44 becomes "Ligue 1 en direct 44", row 33 "Tennis : finale 33", row 22 "Le
        // grand film", and row 11 keeps its title. An entry with tmdb_id 701 gets "Acteur 1" at
        // ord 5 and "Realisateur 101". Watch rows take one film in forty, so 200,000 films give
        // 5,000 rows, half of them watched: id 40 stands at 1,800 s unwatched, while id 240 stands
        // at 0 and is watched.
        c.executer(QStringLiteral(
            "BEGIN;"
            "UPDATE categories SET name = 'Sport ' || cat_id WHERE kind = 'live' AND CAST(substr(cat_id, 2) AS "
            "INTEGER) % 5 = 0;"
            "UPDATE epg SET title = CASE rowid % 4 WHEN 0 THEN 'Ligue 1 en direct ' || rowid WHEN 1 THEN "
            "'Tennis : finale ' || rowid WHEN 2 THEN 'Le grand film' ELSE title END WHERE rowid % 11 = 0;"
            "UPDATE tmdb_cache SET genres = CASE tmdb_id % 3 WHEN 0 THEN '[\"Drame\",\"Action\"]' WHEN 1 THEN "
            "'[\"Comedie\"]' ELSE '[]' END;"
            "INSERT INTO people(item_type, group_key, role, name, name_fold, ord) SELECT item_type, group_key, "
            "'cast', 'Acteur ' || (tmdb_id % 700), 'acteur ' || (tmdb_id % 700), tmdb_id % 6 FROM tmdb_cache;"
            "INSERT INTO people(item_type, group_key, role, name, name_fold, ord) SELECT item_type, group_key, "
            "'director', 'Realisateur ' || (tmdb_id % 300), 'realisateur ' || (tmdb_id % 300), 0 FROM tmdb_cache;"
            "INSERT INTO profiles(id, name, created_at) VALUES (1, 'Salon', 0);"
            "INSERT INTO watch(profile_id, item_type, item_key, position_s, duration_s, watched, updated_at, "
            "play_count) SELECT 1, 'vod', 'v:' || stream_id, CASE WHEN id % 3 = 0 THEN 0 ELSE 1800 END, 6000, "
            "id % 80 = 0, 1700000000 + id, 0 FROM vod WHERE id % 40 = 0;"
            "COMMIT;"));
        // Runs after the rewrites, so the derived tables are computed from the final rows.
        test::batirLesTablesDerivees(c);
        return base;
    }();
    return *db;
}

void BM_ChauffePages(benchmark::State &etat)
{
    TorvDb &db = catalogue();
    std::size_t rangees = 0;
    for (auto _ : etat) {
        etat.PauseTiming();
        auto env = std::make_unique<EnvironnementDeFond>(db);
        etat.ResumeTiming();
        const std::optional<PagesCalculees> pages = DemandeChauffePages{.profil = 1, .expiration = 30}.executer(*env);
        if (!pages)
            etat.SkipWithError("pages non calculees");
        else
            rangees = pages->second.rangees.size();
        // The environment's destruction is kept out of the timing, and the timer must run again
        // before the iteration ends. The pages are destroyed at the end of the loop body, after
        // the timer has resumed, so releasing them is counted.
        etat.PauseTiming();
        env.reset();
        etat.ResumeTiming();
    }
    etat.counters["rangees series"] = double(rangees);
}
BENCHMARK(BM_ChauffePages)->Unit(benchmark::kMillisecond)->MinTime(3.0);

// The films page of a profile, the durable rail memo warm.
void BM_PageFilms(benchmark::State &etat)
{
    TorvDb &db = catalogue();
    {
        // This untimed pass puts the first measured iteration in the same state as the later ones.
        // Its environment ends with the block, before the loop creates its own.
        EnvironnementDeFond chauffe(db);
        calculerPageFilms(chauffe, 30, 1);
        chauffe.repo.viderLeCarnet();
    }
    for (auto _ : etat) {
        etat.PauseTiming();
        auto env = std::make_unique<EnvironnementDeFond>(db);
        etat.ResumeTiming();
        benchmark::DoNotOptimize(calculerPageFilms(*env, 30, 1).top.size());
        etat.PauseTiming();
        env.reset();
        etat.ResumeTiming();
    }
}
BENCHMARK(BM_PageFilms)->Unit(benchmark::kMillisecond)->MinTime(3.0);

// Has no warming pass of its own, so the first iteration finds the durable memo as earlier
// benchmarks left it, or unwarmed when this one runs alone.
void BM_PageSeries(benchmark::State &etat)
{
    TorvDb &db = catalogue();
    for (auto _ : etat) {
        etat.PauseTiming();
        auto env = std::make_unique<EnvironnementDeFond>(db);
        etat.ResumeTiming();
        benchmark::DoNotOptimize(DemandePageSeries{.profileId = 1, .joursDeReprise = 30}.executer(*env).top.size());
        etat.PauseTiming();
        env.reset();
        etat.ResumeTiming();
    }
}
BENCHMARK(BM_PageSeries)->Unit(benchmark::kMillisecond)->MinTime(3.0);

void BM_TendancesDuDirect(benchmark::State &etat)
{
    TorvDb &db = catalogue();
    std::size_t n = 0;
    for (auto _ : etat) {
        etat.PauseTiming();
        auto repo = std::make_unique<Repo>(db);
        etat.ResumeTiming();
        // The count is overwritten on each pass, so the counter shows the last iteration's result.
        n = repo->trendingOnTv().size();
        etat.PauseTiming();
        repo.reset();
        etat.ResumeTiming();
    }
    etat.counters["tendances"] = double(n);
}
BENCHMARK(BM_TendancesDuDirect)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_Statistiques(benchmark::State &etat)
{
    TorvDb &db = catalogue();
    qint64 films = 0;
    for (auto _ : etat) {
        etat.PauseTiming();
        auto repo = std::make_unique<Repo>(db);
        etat.ResumeTiming();
        // Profile 1 is the one the fixture's watch rows belong to.
        films = repo->stats(1).movies;
        etat.PauseTiming();
        repo.reset();
        etat.ResumeTiming();
    }
    etat.counters["films vus"] = double(films);
}
BENCHMARK(BM_Statistiques)->Unit(benchmark::kMillisecond)->MinTime(2.0);

} // namespace
