// The enrichment worker's foreground: 2,000 works given to `ensure` at once,
// fetched through the six lanes from a loopback relay that answers at once
// (one search and one record per work), the cache reads and record writes on
// a real "torv-fond" over a real file. The lanes pace themselves (one work per
// 110 ms each), so the bound is about 54.5 titles a second. Reported: titles
// per second, and the background requests sent per title (cache test, record
// reads and writes, and the trace).
#include "core/db.h"
#include "core/service_de_compte.h"
#include "data/etat/conteneur.h"
#include "data/etat/entrees.h"
#include "data/metadata/tmdb_client.h"
#include "data/tmdb_worker.h"
#include "serveur_brut.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

using namespace quelso;

namespace {

constexpr int kOeuvres = 2000;

const std::string kRecherche = R"({"results": [{"id": 603, "title": "Film"}]})";
const std::string kFiche = R"({"id": 603, "title": "Film", "poster_path": "/p.jpg"})";

void BM_EnsureDeDeuxMilleOeuvres(benchmark::State &state)
{
    int argc = 1;
    char nom[6] = "bench";
    char *argv[1] = {nom};
    QCoreApplication application(argc, argv);
    banc::ServeurBrut relais("application/json", [](const std::string &tete) -> const std::string & {
        return tete.find("/search/") != std::string::npos ? kRecherche : kFiche;
    });
    poserAdresseDuServiceDeCompte(QStringLiteral("http://127.0.0.1:%1/quelso-sync").arg(relais.port()));

    for (auto _ : state) {
        QTemporaryDir dossier;
        std::unique_ptr<TorvDb> db = TorvDb::open(dossier.path());
        auto conteneur = std::make_unique<Conteneur>();
        donnerLesValeurs(*conteneur, dossier.path(), dossier.filePath(QStringLiteral("tmp")), *db);
        int envois = 0;
        conteneur->remplacer(tmdbProvider, [&envois](Creation &c) {
            auto client = std::make_shared<TmdbClient>(c.regarder(torvDbProvider));
            FournisseurDeContexte contexte = contexteCourant(c.conteneur());
            client->poserExecuteur(&c.regarder(executeurDeFondProvider), [contexte, &envois] {
                ++envois;
                return contexte();
            });
            c.aLaDisposition([t = client.get()] { t->fermer(); });
            return client;
        });
        auto &travailleur = dynamic_cast<TmdbWorker &>(conteneur->lire(tmdbWorkerProvider));
        std::vector<OeuvreAEnrichir> oeuvres;
        for (int i = 0; i < kOeuvres; ++i)
            oeuvres.push_back({QStringLiteral("Film"), QStringLiteral("film %1").arg(i), QStringLiteral("movie"), std::nullopt});

        const auto debut = std::chrono::steady_clock::now();
        travailleur.ensure(oeuvres);
        while (travailleur.ok() + travailleur.ko() < kOeuvres || travailleur.frontsActifs() > 0)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        const double secondes = std::chrono::duration<double>(std::chrono::steady_clock::now() - debut).count();
        state.SetIterationTime(secondes);
        // One trace per work, and the last one.
        const int traces = travailleur.ok() + travailleur.ko() + 1;
        state.counters["titres_par_s"] = kOeuvres / secondes;
        state.counters["borne_titres_par_s"] = TmdbWorker::kVoiesDuFront / 0.110;
        state.counters["allers_retours_par_titre"] = double(envois + traces) / kOeuvres;
        state.counters["ko"] = travailleur.ko();
        conteneur.reset();
        db.reset();
    }
    poserAdresseDuServiceDeCompte({});
}

} // namespace

BENCHMARK(BM_EnsureDeDeuxMilleOeuvres)->Unit(benchmark::kSecond)->Iterations(1)->UseManualTime();
