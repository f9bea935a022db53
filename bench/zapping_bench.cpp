// couche: ui
// Live zapping on the interface thread with a provider-sized catalogue: the
// whole channel list (100,000 channels) handed over from the gesture worker
// to the page, a typed number looked up over it (with the provider's numbers
// and without any), and the channel panel's rows for 10,000 channels.
#include "principal_ui.h"
#include "features/player/zapping_de_la_page.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QPromise>

#include <benchmark/benchmark.h>

#include <atomic>
#include <thread>

using namespace quelso;

namespace {

std::vector<Channel> bouquet(int n, bool numerotes)
{
    std::vector<Channel> l;
    l.reserve(std::size_t(n));
    for (int i = 0; i < n; ++i) {
        Channel c;
        c.id = i + 1;
        c.sourceId = 1;
        c.streamId = QString::number(1000 + i);
        c.name = QStringLiteral("FR| Chaîne %1 HD").arg(i);
        c.logo = QStringLiteral("http://logos.example/%1.png").arg(i);
        c.catId = QStringLiteral("c%1").arg(i % 200);
        c.epgId = QStringLiteral("ch%1.fr").arg(i);
        if (numerotes)
            c.num = i + 1;
        l.push_back(std::move(c));
    }
    return l;
}

// From the worker's answer to the list stored on the page: the continuation
// on the interface thread included, the worker's own work excluded.
void BM_RemiseDuBouquet(benchmark::State &etat)
{
    const int n = int(etat.range(0));
    const std::vector<Channel> modele = bouquet(n, true);
    PlayLoad charge;
    charge.isLive = true;
    charge.channelId = 1;
    charge.itemKey = QStringLiteral("l:1000");
    charge.sourceId = 1;
    QObject contexte;
    std::shared_ptr<QPromise<std::optional<Zapping>>> promesse;
    PorteDuZapping porte;
    porte.courante = [&] { return charge; };
    porte.demanderZapping = [&](DemandeZapping) {
        promesse = std::make_shared<QPromise<std::optional<Zapping>>>();
        promesse->start();
        return promesse->future();
    };
    for (auto _ : etat) {
        etat.PauseTiming();
        ZappingDeLaPage z(&contexte, porte);
        z._prechargerLeZapping();
        Zapping reponse;
        reponse.anneau = std::vector<Channel>(modele.begin(), modele.begin() + 200);
        reponse.bouquet = modele;
        std::atomic<bool> partir = false;
        std::thread travailleur([&] {
            while (!partir.load())
                std::this_thread::yield();
            promesse->addResult(std::optional<Zapping>(std::move(reponse)));
            promesse->finish();
        });
        etat.ResumeTiming();
        partir = true;
        while (!z._allChannels)
            QCoreApplication::processEvents(QEventLoop::AllEvents);
        etat.PauseTiming();
        travailleur.join();
        if (z._allChannels->size() != std::size_t(n))
            etat.SkipWithError("list lost");
        etat.ResumeTiming();
    }
    etat.counters["chaines"] = n;
}
BENCHMARK(BM_RemiseDuBouquet)->Arg(100000)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// A number no channel carries: the whole list is read.
void BM_ChaineDuNumero(benchmark::State &etat)
{
    const bool numerotes = etat.range(0) != 0;
    const std::vector<Channel> toutes = bouquet(100000, numerotes);
    const std::vector<Channel> soeurs(toutes.begin(), toutes.begin() + 500);
    for (auto _ : etat)
        benchmark::DoNotOptimize(chaineDuNumero(soeurs, toutes, numerotes ? 999999 : 42));
    etat.counters["chaines"] = double(toutes.size());
}
BENCHMARK(BM_ChaineDuNumero)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);

void BM_LignesDuPanneau(benchmark::State &etat)
{
    const std::vector<Channel> chaines = bouquet(int(etat.range(0)), false);
    for (auto _ : etat)
        benchmark::DoNotOptimize(lignesDuPanneau(chaines).size());
    etat.counters["chaines"] = double(chaines.size());
}
BENCHMARK(BM_LignesDuPanneau)->Arg(10000)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv) { return quelso::banc::principalUi(argc, argv); }
