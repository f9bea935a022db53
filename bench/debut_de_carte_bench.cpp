// couche: ui
// The end card's start asked for every second (the memo hit, and a miss on a
// new duration), and one per-second feed of the next-episode machine with it.
#include "principal_ui.h"
#include "features/lecteur/debut_de_carte.h"
#include "features/lecteur/suite_de_la_page.h"

#include <benchmark/benchmark.h>

using namespace quelso;

namespace {

QList<Chapitre> chapitres()
{
    QList<Chapitre> l;
    for (int i = 0; i < 12; ++i)
        l.append(Chapitre{i * 200.0, QStringLiteral("Chapitre %1").arg(i)});
    l.append(Chapitre{2430, QStringLiteral("End Credits")});
    return l;
}

void BM_DebutDeCarteMemoise(benchmark::State &etat)
{
    const QList<Chapitre> liste = chapitres();
    MemoDebutDeCarte memo;
    for (auto _ : etat)
        benchmark::DoNotOptimize(memo._endCardStart(std::chrono::seconds(2520), 2400.0, liste));
}
BENCHMARK(BM_DebutDeCarteMemoise);

void BM_DebutDeCarteRecalcule(benchmark::State &etat)
{
    const QList<Chapitre> liste = chapitres();
    MemoDebutDeCarte memo;
    qint64 us = 2'520'000'000;
    for (auto _ : etat)
        benchmark::DoNotOptimize(memo._endCardStart(DureeDeCarte(++us), std::nullopt, liste));
}
BENCHMARK(BM_DebutDeCarteRecalcule);

// One second of an episode: the start (memoised) and the machine's step.
void BM_AvanceParSeconde(benchmark::State &etat)
{
    const QList<Chapitre> liste = chapitres();
    MemoDebutDeCarte memo;
    SuiteDeLaPage suite;
    suite.regler(true, 5);
    suite.suiteConnue(true);
    qint64 instant = 1'000'000;
    double position = 0;
    for (auto _ : etat) {
        instant += 1000;
        position = position >= 2400 ? 0 : position + 1;
        suite.avance(position, 2520, true, instant, memo._endCardStart(std::chrono::seconds(2520), std::nullopt, liste));
    }
}
BENCHMARK(BM_AvanceParSeconde);

} // namespace

int main(int argc, char **argv) { return quelso::banc::principalUi(argc, argv); }
