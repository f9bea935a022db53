// couche: ui
// One paint of the subtitle-offset scale at 1280 px with 16 segments, the
// value moving at each run as it does while an arrow key is held.
#include "principal_ui.h"
#include "features/player/bande_decalage.h"

#include <QImage>
#include <QPainter>

#include <benchmark/benchmark.h>

using namespace quelso;

namespace {

void BM_PeindreLEchelle(benchmark::State &etat)
{
    QImage image(1280, 23, QImage::Format_ARGB32_Premultiplied);
    PeintureDecalage d;
    d.epaisseur = 5;
    d.large = true;
    d.tailleDesBornes = 11.8;
    int pas = 0;
    for (auto _ : etat) {
        d.secondes = ((pas++ % 81) - 40) * 0.05;
        image.fill(Qt::transparent);
        QPainter p(&image);
        peindreDecalage(p, image.size(), d);
        p.end();
        benchmark::DoNotOptimize(image.constBits());
    }
}
BENCHMARK(BM_PeindreLEchelle)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char **argv) { return quelso::banc::principalUi(argc, argv); }
