// couche: ui
// The player's input path: one key repeat with the chrome shown (the poke is
// throttled, the deck declines the key; a volume step is gathered and its two
// timers re-armed, a held Space does nothing more), and the timeline edge's
// inputs for one chrome build.
#include "principal_ui.h"
#include "features/player/commandes_du_lecteur.h"

#include <benchmark/benchmark.h>

using namespace quelso;

namespace {

PorteDesCommandes porte(double &volume)
{
    PorteDesCommandes p;
    p.position = [] { return 61.5; };
    p.duree = [] { return 5400.0; };
    p.enLecture = [] { return true; };
    p.volume = [&volume] { return volume; };
    p.setVolume = [&volume](double v) { volume = v; };
    p.francais = [] { return true; };
    return p;
}

void BM_RepetitionAvecHabillageMontre(benchmark::State &etat)
{
    double volume = 60;
    CommandesDuLecteur c(porte(volume));
    c._pokeOverlay();
    const ToucheDuLecteur t{Qt::Key_Up, Qt::ShiftModifier, QString(), true, false};
    int n = 0;
    for (auto _ : etat) {
        benchmark::DoNotOptimize(c._onKey(t));
        // Keep the level inside its bounds so every step does the same work.
        if (++n % 10 == 0)
            c._pendingVolume = 60;
    }
}
BENCHMARK(BM_RepetitionAvecHabillageMontre);

// A held Space: the poke is throttled and the repeat does nothing more.
void BM_RepetitionSansEffet(benchmark::State &etat)
{
    double volume = 60;
    CommandesDuLecteur c(porte(volume));
    c._pokeOverlay();
    const ToucheDuLecteur t{Qt::Key_Space, {}, QStringLiteral(" "), true, false};
    for (auto _ : etat)
        benchmark::DoNotOptimize(c._onKey(t));
}
BENCHMARK(BM_RepetitionSansEffet);

void BM_EntreesDeLaRive(benchmark::State &etat)
{
    double volume = 80;
    CommandesDuLecteur c(porte(volume));
    double p = 0;
    for (auto _ : etat) {
        p += 0.5;
        benchmark::DoNotOptimize(c.entreesDeLaRive(false, 5400, p));
    }
}
BENCHMARK(BM_EntreesDeLaRive);

} // namespace

int main(int argc, char **argv) { return quelso::banc::principalUi(argc, argv); }
