// The home snapshot on a generated catalogue: 50,000 films, 5,000 series
// (100 of them with fresh episodes), 20,000 channels with a guide around now,
// one profile with 80 progress rows and 200 favourites, metadata rows with
// backdrops for a third of the works. Each iteration starts from a fresh
// worker environment, so that nothing is memoised in memory. BM_Etapes
// reports each step's mean time in milliseconds as a counter; the aim is every
// step under the 250 ms log threshold.
#include "core/db.h"
#include "core/prefs.h"
#include "data/ouverture_du_catalogue.h"
#include "data/accueil/donnees_accueil.h"
#include "data/projection/croisements_par_tranches.h"
#include "data/projection/projection_oeuvres.h"
#include "data/regles_sql.h"
#include "support/chaines_du_direct.h"
#include "support/grand_catalogue.h"

#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <map>

using namespace quelso;

namespace {

constexpr int kFilms = 50000;
constexpr int kSeries = 5000;
constexpr int kChaines = 20000;

const QDateTime &maintenant()
{
    static const QDateTime t = QDateTime::currentDateTime();
    return t;
}

TorvDb &catalogue()
{
    static QTemporaryDir dossier;
    static std::unique_ptr<TorvDb> db = [] {
        installerReglesSqlDeNommage();
        auto base = ouvrirLeCatalogue(dossier.path());
        Connexion &c = base->connexion();
        test::remplirGrandCatalogue(c, kFilms, kSeries);
        const qint64 now = maintenant().toSecsSinceEpoch();
        test::remplirChainesDuDirect(c, {.sourceId = 4,
                                         .chaines = kChaines,
                                         .categories = 100,
                                         .debutDuGuide = now / 3600 * 3600 - 3 * 3600,
                                         .heuresDeGuide = 6});
        c.executer(QStringLiteral("BEGIN;"));
        c.executer(QStringLiteral("INSERT INTO profiles(id, name, created_at) VALUES (1, 'Salon', 0);"));
        // Five episodes for each of the first 100 series, the last one added two days ago.
        c.executer(QStringLiteral("INSERT INTO episodes(source_id, series_pk, season, episode, stream_id, added_ts) "
                                  "SELECT s.source_id, s.id, 1, n.e, 'ep' || s.id || '_' || n.e, ? - (6 - n.e) * 2 * "
                                  "86400 FROM series s, (SELECT 1 AS e UNION SELECT 2 UNION SELECT 3 UNION SELECT 4 "
                                  "UNION SELECT 5) n WHERE s.id <= 100;"),
                   {now});
        // 200 favourites: 100 film works and the 100 series with episodes.
        c.executer(QStringLiteral("INSERT OR IGNORE INTO favorites(profile_id, item_type, item_key, added_at) "
                                  "SELECT 1, 'vod_group', group_key, ? - id FROM vod WHERE id % 400 = 0 LIMIT 100;"),
                   {now});
        c.executer(QStringLiteral("INSERT OR IGNORE INTO favorites(profile_id, item_type, item_key, added_at) "
                                  "SELECT 1, 'series_group', group_key, ? - id FROM series WHERE id <= 100;"),
                   {now});
        // 80 progress rows: 40 films, 40 episodes.
        c.executer(QStringLiteral("INSERT INTO watch(profile_id, item_type, item_key, position_s, duration_s, "
                                  "watched, updated_at) SELECT 1, 'vod', 'v:' || stream_id, 1200, 6000, 0, ? - id "
                                  "FROM vod WHERE id % 1000 = 1 LIMIT 40;"),
                   {now});
        c.executer(QStringLiteral("INSERT INTO watch(profile_id, item_type, item_key, position_s, duration_s, "
                                  "watched, updated_at) SELECT 1, 'episode', 'e:' || stream_id, 900, 2400, 0, ? - id "
                                  "FROM episodes WHERE episode = 2 LIMIT 40;"),
                   {now});
        c.executer(QStringLiteral(
            "UPDATE tmdb_cache SET backdrop = '/b' || tmdb_id || '.jpg', overview = 'Un resume assez long "
            "pour passer les quarante caracteres.', title = 'Titre ' || tmdb_id WHERE tmdb_id % 3 = 0;"));
        c.executer(QStringLiteral("COMMIT;"));
        test::batirLesTablesDerivees(c);
        return base;
    }();
    return *db;
}

const std::optional<Profile> kProfil = Profile{.id = 1, .name = QStringLiteral("Salon")};

void BM_Calculer(benchmark::State &etat)
{
    TorvDb &db = catalogue();
    std::size_t heros = 0;
    for (auto _ : etat) {
        etat.PauseTiming();
        auto env = std::make_unique<EnvironnementDeFond>(db);
        etat.ResumeTiming();
        HomeData d = HomeData::calculer(*env, kProfil);
        heros = d.heros.size();
        etat.PauseTiming();
        env.reset();
        etat.ResumeTiming();
    }
    etat.counters["heros"] = double(heros);
}
BENCHMARK(BM_Calculer)->Unit(benchmark::kMillisecond)->MinTime(3.0);

// Each step's mean time (ms), from the measure the log line uses.
void BM_Etapes(benchmark::State &etat)
{
    TorvDb &db = catalogue();
    std::map<QString, qint64> total;
    std::int64_t tours = 0;
    for (auto _ : etat) {
        etat.PauseTiming();
        auto env = std::make_unique<EnvironnementDeFond>(db);
        TorvPrefs prefs(env->db, [] {});
        etat.ResumeTiming();
        HomeData d = HomeData::calculerAvec(*env, prefs, kProfil,
                                            [&](const QString &nom, qint64 ns) { total[nom] += ns; });
        benchmark::DoNotOptimize(d.recentMovies.size());
        ++tours;
        etat.PauseTiming();
        env.reset();
        etat.ResumeTiming();
    }
    for (const auto &[nom, ns] : total)
        etat.counters[nom.toStdString()] = double(ns) / double(tours) / 1e6;
}
BENCHMARK(BM_Etapes)->Unit(benchmark::kMillisecond)->MinTime(3.0);

// The copy that crosses to the interface thread.
void BM_PourLeFil(benchmark::State &etat)
{
    TorvDb &db = catalogue();
    EnvironnementDeFond env(db);
    const HomeData d = HomeData::calculer(env, kProfil);
    for (auto _ : etat)
        benchmark::DoNotOptimize(d.pourLeFil().infos.size());
    etat.counters["infos"] = double(d.infos.size());
}
BENCHMARK(BM_PourLeFil)->Unit(benchmark::kMicrosecond)->MinTime(2.0);

// The television rail alone, as its minute refresh asks for it.
void BM_Direct(benchmark::State &etat)
{
    TorvDb &db = catalogue();
    for (auto _ : etat) {
        etat.PauseTiming();
        auto env = std::make_unique<EnvironnementDeFond>(db);
        etat.ResumeTiming();
        benchmark::DoNotOptimize(DemandeDirect{.profile = kProfil}.executer(*env).epg.size());
        etat.PauseTiming();
        env.reset();
        etat.ResumeTiming();
    }
}
BENCHMARK(BM_Direct)->Unit(benchmark::kMillisecond)->MinTime(2.0);

} // namespace
