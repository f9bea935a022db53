// couche: ui
// Start-up screen costs: the glyph's pieces (path intersections) at the sides
// the screens use, one glyph paint into an image from the memo, and one layout
// of the start-up composition (its "Ag" measurement included).
#include "principal_ui.h"
#include "app/composition_de_chargement.h"
#include "app/marque.h"
#include "design/polices.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <benchmark/benchmark.h>

#include <clocale>

using namespace quelso;

namespace {

void BM_PiecesMarque(benchmark::State &etat)
{
    const double cote = static_cast<double>(etat.range(0));
    for (auto _ : etat) {
        PiecesMarque pieces(QSizeF(cote, cote));
        benchmark::DoNotOptimize(pieces.rubanDroit);
    }
}
BENCHMARK(BM_PiecesMarque)->Arg(24)->Arg(56)->Arg(72)->Unit(benchmark::kMicrosecond);

void BM_PeindreLeSigle72(benchmark::State &etat)
{
    QImage image(72, 72, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : etat) {
        image.fill(Qt::transparent);
        QPainter p(&image);
        PeintreLettre::peindre(p, QSizeF(72, 72));
    }
}
BENCHMARK(BM_PeindreLeSigle72)->Unit(benchmark::kMicrosecond);

void BM_DisposerLaComposition(benchmark::State &etat)
{
    EntreeDeComposition e;
    e.hauteur = 740;
    e.largeur = 1180;
    e.etats = {EtatDeLigne::faite, EtatDeLigne::faite, EtatDeLigne::enCours, EtatDeLigne::aVenir,
               EtatDeLigne::aVenir, EtatDeLigne::aVenir};
    for (auto _ : etat) {
        e.hauteurDeNote = CompositionDeChargement::mesurerHauteurDeNote(false, 1);
        benchmark::DoNotOptimize(CompositionDeChargement::disposer(e));
    }
}
BENCHMARK(BM_DisposerLaComposition)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char **argv) { return quelso::banc::principalUi(argc, argv); }
