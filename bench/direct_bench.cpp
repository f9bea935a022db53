// The live page's reads on a provider-sized file: 30,000 channels in 200
// categories and a day of guide around now. The channel list as the live page
// waits for it (a fresh worker environment: nothing memoised), a three-letter
// search bounded to 24 channels on the indexed path and on the plain path
// (one channel without its folded name), and now/next for 24 channels with
// the minute's memo cold and warm.
#include "core/db.h"
#include "core/horloge.h"
#include "data/ouverture_du_catalogue.h"
#include "data/demandes/demandes_direct.h"
#include "data/projection/projection_oeuvres.h"
#include "data/regles_sql.h"
#include "data/repo/repo.h"
#include "support/chaines_du_direct.h"

#include <QTemporaryDir>

#include <benchmark/benchmark.h>

using namespace quelso;

namespace {

const QDateTime &maintenant()
{
    static const QDateTime t = QDateTime::currentDateTime();
    return t;
}

const QString &dossier()
{
    static QTemporaryDir temporaire;
    static const QString chemin = [] {
        installerReglesSqlDeNommage();
        auto db = ouvrirLeCatalogue(temporaire.path());
        test::remplirChainesDuDirect(
            db->connexion(), {.debutDuGuide = maintenant().toSecsSinceEpoch() / 3600 * 3600 - 12 * 3600});
        return temporaire.path();
    }();
    return chemin;
}

void BM_ListeDesChaines(benchmark::State &etat)
{
    auto db = ouvrirLeCatalogue(dossier());
    std::size_t chaines = 0;
    for (auto _ : etat) {
        etat.PauseTiming();
        auto env = std::make_unique<EnvironnementDeFond>(*db);
        etat.ResumeTiming();
        const DonneesChaines d = DemandeChaines{}.executer(*env);
        chaines = d.chaines.size();
        benchmark::DoNotOptimize(d.antennes.size());
        etat.PauseTiming();
        env.reset();
        etat.ResumeTiming();
    }
    etat.counters["chaines"] = double(chaines);
}
BENCHMARK(BM_ListeDesChaines)->Unit(benchmark::kMillisecond)->MinTime(3.0);

void rechercher(benchmark::State &etat, bool indexee)
{
    auto db = ouvrirLeCatalogue(dossier());
    Connexion &c = db->connexion();
    if (!indexee)
        c.executer(QStringLiteral("UPDATE live_channels SET name_fold = NULL WHERE id = 5;"));
    Repo repo(*db);
    if (repo.chainesRapides(true, 24) != indexee)
        etat.SkipWithError("wrong search path");
    std::size_t n = 0;
    for (auto _ : etat)
        n = repo.channels(std::nullopt, 24, QStringLiteral("spo")).size();
    etat.counters["chaines"] = double(n);
    if (!indexee)
        c.executer(QStringLiteral("UPDATE live_channels SET name_fold = torv_fold(name) WHERE id = 5;"));
}
void BM_RechercheIndexee(benchmark::State &etat) { rechercher(etat, true); }
void BM_RechercheSimple(benchmark::State &etat) { rechercher(etat, false); }
BENCHMARK(BM_RechercheIndexee)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_RechercheSimple)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void maintenantEtEnsuite(benchmark::State &etat, bool froid)
{
    auto db = ouvrirLeCatalogue(dossier());
    Repo repo(*db);
    std::vector<QString> ids;
    for (int i = 1; ids.size() < 24; ++i) {
        if (test::chaineIdentifiee(i) && !test::chaineSeparatrice(i))
            ids.push_back(QStringLiteral("ch%1.fr").arg(i));
    }
    qint64 minute = 0;
    poserHorlogeMurale([&] { return maintenant().addSecs(minute * 60); });
    int presents = 0;
    for (auto _ : etat) {
        if (froid)
            minute = (minute + 1) % 240; // a new minute empties the memo
        presents = 0;
        for (const QString &id : ids)
            presents += repo.nowNext(id, 1).first.has_value();
    }
    poserHorlogeMurale({});
    etat.counters["maintenant"] = presents;
}
void BM_MaintenantEtEnsuiteFroid(benchmark::State &etat) { maintenantEtEnsuite(etat, true); }
void BM_MaintenantEtEnsuiteChaud(benchmark::State &etat) { maintenantEtEnsuite(etat, false); }
BENCHMARK(BM_MaintenantEtEnsuiteFroid)->Unit(benchmark::kMicrosecond)->MinTime(2.0);
BENCHMARK(BM_MaintenantEtEnsuiteChaud)->Unit(benchmark::kMicrosecond)->MinTime(2.0);

} // namespace
