// couche: ui
// One subtitle cue change laid out and placed around an offer, as the
// interface thread does it for each new cue (text layout, glyph outlines and
// placement; no drawing).
#include "principal_ui.h"
#include "player/soustitres_quelso.h"

#include <benchmark/benchmark.h>

using namespace quelso;

namespace {

void BM_ChangementDeReplique(benchmark::State &etat)
{
    const QSizeF boite(1920, 1080);
    const ReglagesSousTitres reglages;
    const MesuresDeReplique m = mesuresDeReplique(boite, reglages, 0);
    const QString repliques[] = {
        QStringLiteral("Une réplique assez longue pour passer sous la carte\nde l'épisode suivant"),
        QStringLiteral("Bonjour à tous"),
    };
    RenduDeLaPose pose;
    pose.setTaille(boite);
    pose.setBas(m.bas);
    pose.setLargeurMax(m.largeurMax);
    pose.setOffre(OffreAEviter{48, 40, 760, 200, 16, 300});
    int i = 0;
    for (auto _ : etat) {
        CorpsDeReplique corps(repliques[i++ % 2], reglages.fond, m.taillePolice);
        pose.setCorps([&corps](double largeur) { return corps.disposer(largeur); });
        benchmark::DoNotOptimize(pose.cadre());
    }
}
BENCHMARK(BM_ChangementDeReplique)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char **argv)
{
    return banc::principalUi(argc, argv);
}
