// The cost of the background-request machinery itself: one request that does
// nothing, from the interface thread to "torv-fond" and back (queueing, the
// hand-over to the worker, its reply through the port, the completion on the
// interface thread), and a burst of 1,000 requests sent at once, over few
// queue keys (replacement drops most of them) or one key each (all run).
#include "core/db.h"
#include "data/fond/isolat_de_fond.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

using namespace quelso;

namespace {

struct DemandeVide {
    QString cle = QStringLiteral("vide");
    QString file() const { return cle; }
    int executer(EnvironnementDeFond &) { return 1; }
};

// The interface thread's application and one worker on a catalogue file,
// made once per run (the worker opens its connection at its first request).
struct Banc {
    Banc()
    {
        db = TorvDb::open(dossier.path());
        isolat = std::make_unique<IsolatDeFond>(dossier.path(), db.get());
    }
    int argc = 1;
    char nom[6] = "bench";
    char *argv[1] = {nom};
    QCoreApplication application{argc, argv};
    QTemporaryDir dossier;
    std::unique_ptr<TorvDb> db;
    std::unique_ptr<IsolatDeFond> isolat;
};

Banc &banc()
{
    static Banc b;
    return b;
}

// Runs the event loop, sleeping until something arrives, until `fini` holds.
template <class F>
void attendre(F fini)
{
    while (!fini())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

void BM_AllerRetourVide(benchmark::State &state)
{
    IsolatDeFond &isolat = *banc().isolat;
    // The first request opens the worker's connection: not part of the figure.
    auto chauffe = isolat.demander(DemandeVide{}, {});
    attendre([&] { return chauffe.isFinished(); });
    for (auto _ : state) {
        auto f = isolat.demander(DemandeVide{}, {});
        attendre([&] { return f.isFinished(); });
        benchmark::DoNotOptimize(f.result());
    }
}
BENCHMARK(BM_AllerRetourVide)->Unit(benchmark::kMicrosecond)->UseRealTime();

// 1,000 requests sent in one go over `range(0)` queue keys; the time until
// the last completion reached the interface thread.
void BM_Rafale1000(benchmark::State &state)
{
    IsolatDeFond &isolat = *banc().isolat;
    const int cles = static_cast<int>(state.range(0));
    std::vector<QString> noms;
    for (int k = 0; k < cles; ++k)
        noms.push_back(QStringLiteral("rafale.") + QString::number(k));
    qint64 executees = 0;
    std::vector<QFuture<std::optional<int>>> futurs;
    futurs.reserve(1000);
    for (auto _ : state) {
        futurs.clear();
        for (int i = 0; i < 1000; ++i)
            futurs.push_back(isolat.demander(DemandeVide{noms[static_cast<size_t>(i % cles)]}, {}));
        attendre([&] {
            return std::all_of(futurs.begin(), futurs.end(), [](const auto &f) { return f.isFinished(); });
        });
        for (const auto &f : futurs)
            executees += f.result().has_value();
    }
    state.counters["executees_par_rafale"] =
        benchmark::Counter(static_cast<double>(executees) / static_cast<double>(state.iterations()));
}
BENCHMARK(BM_Rafale1000)->Arg(10)->Arg(1000)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
