// couche: ui
// The catalogue chips bar's width rule with the program's text engine and
// bundled font: a chip width measured cold (a label never seen: the text
// engine's own memo is bypassed too) and cached, and one whole bar layout
// with 24 genres once their widths are kept, as every scaffold build runs it.
#include "features/browse/barre_de_pastilles.h"
#include "principal_ui.h"

#include <QtQml/qqmlextensionplugin.h>

#include <benchmark/benchmark.h>

Q_IMPORT_QML_PLUGIN(QuelsoPlugin)
Q_IMPORT_QML_PLUGIN(Quelso_LecteurPlugin)

using namespace quelso;
using namespace quelso::pastilles;

namespace {

void BM_LargeurPastilleAFroid(benchmark::State &etat)
{
    const OutilsDeMesure o = OutilsDeMesure::duTheme(1);
    qint64 i = 0;
    for (auto _ : etat) {
        // A new label each time: measured by the text engine, then kept.
        benchmark::DoNotOptimize(largeurPastille(o, QStringLiteral("Genre de banc %1").arg(i++), false));
    }
}
BENCHMARK(BM_LargeurPastilleAFroid)->Unit(benchmark::kMicrosecond);

void BM_LargeurPastilleGardee(benchmark::State &etat)
{
    const OutilsDeMesure o = OutilsDeMesure::duTheme(1);
    const QString label = QStringLiteral("Science-Fiction");
    largeurPastille(o, label, false);
    for (auto _ : etat)
        benchmark::DoNotOptimize(largeurPastille(o, label, true));
}
BENCHMARK(BM_LargeurPastilleGardee)->Unit(benchmark::kMicrosecond);

void BM_RangeeAvec24Genres(benchmark::State &etat)
{
    const OutilsDeMesure o = OutilsDeMesure::duTheme(1);
    EntreesDeLaBarre e;
    e.mode = BrowseScaffoldState::Mode::genre;
    e.genreChoisi = QStringLiteral("Genre 7");
    e.titreGrille = QStringLiteral("Genre 7");
    for (int i = 0; i < 24; ++i)
        e.genres << QStringLiteral("Genre %1").arg(i);
    e.tri = kTriBayes;
    e.qualite = TorvQualite::quatreK;
    e.largeur = 1920;
    e.largeurFenetre = 1920;
    e.marge = 48;
    rangee(o, e);
    for (auto _ : etat) {
        const PlanDeLaBarre p = rangee(o, e);
        benchmark::DoNotOptimize(p.genres.size());
    }
}
BENCHMARK(BM_RangeeAvec24Genres)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char **argv)
{
    return quelso::banc::principalUi(argc, argv);
}
