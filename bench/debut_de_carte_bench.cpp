// couche: ui
// The end card's start asked for every second (the memo hit, and a miss on a
// new duration), and one per-second feed of the next-episode machine with it.
#include "principal_ui.h"
#include "features/player/debut_de_carte.h"
#include "features/player/suite_de_la_page.h"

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

// One second of an episode as the page feeds it: the event built with the
// memoised start, the machine's step, the card published and the wake-up armed.
void BM_AvanceParSeconde(benchmark::State &etat)
{
    const QList<Chapitre> liste = chapitres();
    MemoDebutDeCarte memo;
    double position = 0;
    PorteDeLaSuite p;
    p.montee = [] { return true; };
    p.reglage = [] { return ReglageDeSuite::depuis(true, 5); };
    p.avance = [&] {
        AvanceDeSuite a;
        a.position = std::chrono::seconds(static_cast<qint64>(position));
        a.duree = std::chrono::seconds(2520);
        a.debutDeFenetre = memo._endCardStart(a.duree, std::nullopt, liste);
        a.enLecture = true;
        a.instant = horlogeDeLaSuite();
        return a;
    };
    SuiteDeLaPage suite(std::move(p));
    suite._suiteConnue(true);
    for (auto _ : etat) {
        position = position >= 2400 ? 0 : position + 1;
        suite._avancer();
    }
}
BENCHMARK(BM_AvanceParSeconde);

} // namespace

int main(int argc, char **argv) { return quelso::banc::principalUi(argc, argv); }
