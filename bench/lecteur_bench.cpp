// A play press and the player's data, end to end: the load of a film and the
// data around it, sent from the interface thread to "torv-geste" and back, on
// a provider-sized file (200,000 films, 30,000 series).
#include "core/db.h"
#include "data/demandes/demandes_lecteur.h"
#include "data/demandes/demandes_lecture.h"
#include "data/fond/isolat_de_fond.h"
#include "data/repo/repo.h"
#include "support/grand_catalogue.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

using namespace quelso;

namespace {

// Builds one large catalogue and times two requests to its worker: the film's load, then the
// player data derived from such a load. banc() makes the fixture at first use and both benchmarks
// share it, while attendre() runs the event loop until an answer is in. Members are destroyed in
// reverse order, so the worker goes before the database it points to.
struct Banc {
    Banc()
    {
        db = TorvDb::open(dossier.path());
        Connexion &c = db->connexion();
        test::remplirGrandCatalogue(c, 200000, 30000);
        c.executer(QStringLiteral("INSERT INTO profiles(id, name, created_at) VALUES (1, 'Salon', 0);"
                                  "UPDATE sources SET kind = 'm3u';"
                                  "UPDATE vod SET url = 'http://cdn.example/' || stream_id || '.mp4' WHERE id = 4242;"));
        // Read after the UPDATE, so the item reflects the changed row; the dereference requires
        // film 4242 to exist.
        film = *Repo(*db).vodByPk(4242);
        isolat = std::make_unique<IsolatDeFond>(dossier.path(), db.get(), QStringLiteral("torv-geste"));
    }
    int argc = 1;
    char nom[6] = "bench";
    char *argv[1] = {nom};
    // QCoreApplication keeps referring to argc and argv, so they are members declared ahead of it.
    QCoreApplication application{argc, argv};
    QTemporaryDir dossier;
    std::unique_ptr<TorvDb> db;
    VodItem film;
    std::unique_ptr<IsolatDeFond> isolat;
};

Banc &banc()
{
    static Banc b;
    return b;
}

// Sleeps between events rather than spinning, and passes an empty answer on to the caller.
template <class T>
std::optional<T> attendre(QFuture<std::optional<T>> f)
{
    while (!f.isFinished())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    return f.result();
}

void BM_ChargeDuFilm(benchmark::State &etat)
{
    Banc &b = banc();
    // The first request opens the worker's connection: not part of the figure.
    if (!attendre(b.isolat->demander(DemandeChargeVod{b.film, 1}, {})).value_or(ChargeDeLecture{}).charge) {
        etat.SkipWithError("pas de charge");
        return;
    }
    for (auto _ : etat)
        benchmark::DoNotOptimize(attendre(b.isolat->demander(DemandeChargeVod{b.film, 1}, {})));
}
BENCHMARK(BM_ChargeDuFilm)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_DonneesDuLecteur(benchmark::State &etat)
{
    Banc &b = banc();
    // Untimed: it supplies the load that each request below carries, and opens the worker's
    // connection if this benchmark runs alone.
    const std::optional<ChargeDeLecture> charge = attendre(b.isolat->demander(DemandeChargeVod{b.film, 1}, {}));
    if (!charge || !charge->charge) {
        etat.SkipWithError("pas de charge");
        return;
    }
    std::size_t versions = 0;
    for (auto _ : etat) {
        const std::optional<DonneesDuLecteur> d =
            attendre(b.isolat->demander(DemandeLecteur{*charge->charge, 1}, {}));
        // Overwritten at each pass: the counter shows the last answer, 0 if it was empty.
        versions = d ? d->versions.size() : 0;
    }
    etat.counters["versions"] = double(versions);
}
BENCHMARK(BM_DonneesDuLecteur)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
