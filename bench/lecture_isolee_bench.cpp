// One query's round trip through the search worker "torv-lecture": from the
// interface thread to the worker and back, its answer delivered on the
// interface thread. First with a search that does nothing (the worker's own
// cost), then with a title search over the folded names of a catalogue file
// of 100,000 titles (70,000 films, 30,000 series).
#include "core/db.h"
#include "data/recherche/lecture_isolee.h"
#include "support/grand_catalogue.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

using namespace quelso;

namespace {

struct Banc {
    Banc()
    {
        std::unique_ptr<TorvDb> db = TorvDb::open(dossier.path());
        test::remplirGrandCatalogue(db->connexion(), 70'000, 30'000);
    }
    int argc = 1;
    char nom[6] = "bench";
    char *argv[1] = {nom};
    QCoreApplication application{argc, argv};
    QTemporaryDir dossier;
};

Banc &banc()
{
    static Banc b;
    return b;
}

void attendre(const QFuture<std::optional<ResultatDeRecherche>> &f)
{
    while (!f.isFinished())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

void allerRetour(benchmark::State &state, LectureIsolee::Recherche recherche, const QString &texte)
{
    std::unique_ptr<LectureIsolee> lecture = LectureIsolee::ouvrir(banc().dossier.path(), std::move(recherche));
    // The first query opens the worker's connection: not part of the figure.
    attendre(lecture->searchAsync(texte, false, false));
    std::size_t trouves = 0;
    for (auto _ : state) {
        auto f = lecture->searchAsync(texte, false, false);
        attendre(f);
        trouves = f.result() ? f.result()->movies.size() + f.result()->series.size() : 0;
        benchmark::DoNotOptimize(trouves);
    }
    state.counters["resultats"] = static_cast<double>(trouves);
}

void BM_RechercheVide(benchmark::State &state)
{
    allerRetour(state, [](Repo &, const QString &, int) { return ResultatDeRecherche{}; }, QStringLiteral("brumes"));
}
BENCHMARK(BM_RechercheVide)->Unit(benchmark::kMicrosecond)->UseRealTime();

// A rare title (11 works) and a common word (40 works of each kind).
void BM_RechercheSur100000Titres(benchmark::State &state)
{
    const QString texte = state.range(0) == 0 ? QStringLiteral("Brumes 4321") : QStringLiteral("chroniques");
    allerRetour(state, &rechercherDansLeCatalogue, texte);
}
BENCHMARK(BM_RechercheSur100000Titres)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
