// Start-up costs of the catalogue file: creating a new file through every
// schema step, and opening an existing current file holding 200,000 films.
#include "catalogue_de_bench.h"
#include "core/db.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

using namespace quelso;

namespace {

void BM_CreerUnFichierNeuf(benchmark::State &etat)
{
    for (auto _ : etat) {
        etat.PauseTiming();
        QTemporaryDir dossier;
        etat.ResumeTiming();
        auto db = TorvDb::open(dossier.path());
        benchmark::DoNotOptimize(db.get());
        db.reset();
        etat.PauseTiming();
        dossier.remove();
        etat.ResumeTiming();
    }
}
BENCHMARK(BM_CreerUnFichierNeuf)->Unit(benchmark::kMillisecond);

// A current file with a provider-sized film catalogue (and 2,000 progress rows), built once.
const QString &fichierDe200000Films()
{
    static QTemporaryDir dossier;
    static const bool pret = [] {
        auto db = TorvDb::open(dossier.path());
        bench::remplirCatalogueDeFilms(*db, 200000);
        return true;
    }();
    (void)pret;
    static const QString chemin = dossier.path();
    return chemin;
}

void BM_OuvrirUnFichier36De200000Films(benchmark::State &etat)
{
    const QString &dossier = fichierDe200000Films();
    for (auto _ : etat) {
        auto db = TorvDb::open(dossier);
        benchmark::DoNotOptimize(db.get());
    }
    const qint64 octets = QFileInfo(QDir(dossier).filePath(QStringLiteral("torv.sqlite"))).size();
    etat.counters["Mo"] = static_cast<double>(octets) / (1024.0 * 1024.0);
}
BENCHMARK(BM_OuvrirUnFichier36De200000Films)->Unit(benchmark::kMillisecond);

} // namespace
