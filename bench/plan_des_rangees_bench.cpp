// The editorial rails of the films page on a provider-sized catalogue (200,000
// films, 30,000 series, 150,000 rows of metadata cache), placed fresh without
// and with a viewer, and again from the durable memo by a new repository as
// after a restart; the new films of the home screen and the surprise pick.
// The slowest time of each rail is reported as a counter ("<key> ms").
#include "core/db.h"
#include "core/journal.h"
#include "data/projection/projection_oeuvres.h"
#include "data/regles_sql.h"
#include "data/repo/repo.h"
#include "fiches_de_bench.h"
#include "support/grand_catalogue.h"

#include <QElapsedTimer>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

using namespace quelso;

namespace {

constexpr qint64 kProfil = 1;

// A viewer of 80 films (the taste profile reads the last 60); casts and directors drawn from small pools so
// that names recur, with the people rows of every cached film.
void remplirSpectateur(Connexion &c)
{
    c.executer(QStringLiteral("BEGIN;"));
    c.executer(QStringLiteral("INSERT INTO profiles(id, name, created_at) VALUES (1, 'Salon', 0);"));
    c.executer(QStringLiteral(
        "UPDATE tmdb_cache SET cast_json = json_array(json_object('name', 'Acteur ' || (tmdb_id % 20)), "
        "json_object('name', 'Second ' || (tmdb_id % 700))), extra_json = json_set(extra_json, '$.director', "
        "'Réalisatrice ' || (tmdb_id % 30)) WHERE item_type = 'movie';"));
    c.executer(QStringLiteral(
        "INSERT INTO people(item_type, group_key, role, name, name_fold, ord) SELECT 'movie', group_key, 'cast', "
        "'Acteur ' || (tmdb_id % 20), 'acteur ' || (tmdb_id % 20), 0 FROM tmdb_cache WHERE item_type = 'movie';"
        "INSERT INTO people(item_type, group_key, role, name, name_fold, ord) SELECT 'movie', group_key, 'director', "
        "'Réalisatrice ' || (tmdb_id % 30), 'realisatrice ' || (tmdb_id % 30), 0 FROM tmdb_cache WHERE item_type = "
        "'movie';"));
    c.executer(QStringLiteral("INSERT INTO watch(profile_id, item_type, item_key, position_s, duration_s, watched, "
                              "updated_at) SELECT 1, 'vod', 'v:' || stream_id, 5000, 6000, 1, 1700000000 + id FROM vod "
                              "WHERE id % 1009 = 0 LIMIT 80;"));
    // The first-seen dates the import's comfort pass writes.
    c.executer(QStringLiteral("UPDATE vod SET work_added_ts = added_ts; UPDATE series SET work_added_ts = added_ts;"));
    c.executer(QStringLiteral("COMMIT;"));
    c.executer(QStringLiteral("ANALYZE;"));
}

const QString &dossier()
{
    static QTemporaryDir temporaire;
    static const QString chemin = [] {
        bench::remplirCatalogueDeRangees(temporaire.path(), [](TorvDb &db) { remplirSpectateur(db.connexion()); });
        return temporaire.path();
    }();
    return chemin;
}

void oublierLeMemoDurable(TorvDb &db)
{
    db.connexion().executer(QStringLiteral("DELETE FROM kv WHERE key LIKE 'memo.catalogue.%';"));
}

// The films plan placed at once, as the films page asks for it; the slowest
// time of each rail goes into `lents`.
std::vector<EditorialRail<VodItem>> placer(Repo &repo, std::optional<qint64> profil, std::map<QString, double> &lents)
{
    const PlanRangees<VodItem> plan = repo.planRangees<VodItem>(
        QStringLiteral("movie"), profil,
        [&repo](const QString &cle, const QString &condition, const Parametres &args, const OptionsDeRangee &options) {
            return repo.movieRail(cle, condition, args, options);
        },
        QStringLiteral("v"));
    std::vector<EditorialRail<VodItem>> rails;
    for (const SpecRangee<VodItem> &modele : plan.modeles) {
        QElapsedTimer chrono;
        chrono.start();
        Repo::poserRangee<VodItem>(modele, plan.vus, rails, [](const VodItem &v) { return v.groupKey; });
        double &pire = lents[modele.cle];
        pire = std::max(pire, double(chrono.nsecsElapsed()) / 1e6);
    }
    return rails;
}

void rapporter(benchmark::State &state, const std::map<QString, double> &lents, std::size_t rails)
{
    for (const auto &[cle, ms] : lents)
        state.counters[cle.toStdString() + " ms"] = ms;
    state.counters["rangees"] = double(rails);
}

void planFrais(benchmark::State &state, std::optional<qint64> profil)
{
    auto db = TorvDb::open(dossier());
    std::map<QString, double> lents;
    std::size_t rails = 0;
    for (auto _ : state) {
        state.PauseTiming();
        oublierLeMemoDurable(*db);
        state.ResumeTiming();
        Repo repo(*db);
        rails = placer(repo, profil, lents).size();
    }
    rapporter(state, lents, rails);
}

void BM_PlanFilmsFraisSansProfil(benchmark::State &state) { planFrais(state, std::nullopt); }
BENCHMARK(BM_PlanFilmsFraisSansProfil)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_PlanFilmsFraisAvecProfil(benchmark::State &state) { planFrais(state, kProfil); }
BENCHMARK(BM_PlanFilmsFraisAvecProfil)->Unit(benchmark::kMillisecond)->Iterations(5);

// After an import's comfort pass: a new repository each time on the worker's
// open connection, everything shared read back from the durable memo.
void BM_PlanFilmsDuMemoDurable(benchmark::State &state)
{
    auto db = TorvDb::open(dossier());
    oublierLeMemoDurable(*db);
    {
        Repo repo(*db);
        repo.movieRailsParEtapes({});
    }
    std::map<QString, double> lents;
    std::size_t rails = 0;
    for (auto _ : state) {
        Repo repo(*db);
        rails = placer(repo, std::nullopt, lents).size();
    }
    rapporter(state, lents, rails);
}
BENCHMARK(BM_PlanFilmsDuMemoDurable)->Unit(benchmark::kMillisecond);

void BM_NouveauxFilms30(benchmark::State &state)
{
    auto db = TorvDb::open(dossier());
    Repo repo(*db);
    std::size_t n = 0;
    for (auto _ : state) {
        repo.memos().rangees.clear();
        n = repo.recentMovies(30).size();
    }
    state.counters["films"] = double(n);
}
BENCHMARK(BM_NouveauxFilms30)->Unit(benchmark::kMillisecond);

void BM_TirageSurprise(benchmark::State &state)
{
    auto db = TorvDb::open(dossier());
    Repo repo(*db);
    const std::optional<qint64> profil = state.range(0) ? std::optional<qint64>(kProfil) : std::nullopt;
    for (auto _ : state)
        benchmark::DoNotOptimize(repo.randomPick(profil));
}
BENCHMARK(BM_TirageSurprise)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

} // namespace
