// couche: ui
// Shortening 200 channel names in the middle to a card's width with the
// program's text measure: cold (the name cache and the text measure's memo
// emptied before each pass; the style's metrics are kept for the process, as
// in the program) and cached (every name already cut at that width).
#include "features/search/coupe_par_le_milieu.h"
#include "platform/mesure_texte_gui.h"
#include "principal_ui.h"

#include <QStringList>

using namespace quelso;

namespace {

QStringList noms()
{
    QStringList liste;
    for (int i = 0; i < 200; ++i)
        liste << QStringLiteral("FR: Chaine numero %1 de la grande liste des programmes %2 HD").arg(i).arg(i * 7);
    return liste;
}

void couperTout(const QStringList &liste)
{
    for (const QString &nom : liste)
        benchmark::DoNotOptimize(CoupeAuMilieu::couper(nom, QStringLiteral("Outfit"), 16, 500, 202));
}

void BM_CoupeParLeMilieuFroide(benchmark::State &state)
{
    const QStringList liste = noms();
    for (auto _ : state) {
        state.PauseTiming();
        CoupesDeNoms::vider();
        // A new text scale factor empties the measure's own memo.
        MesureTexte::definirFacteurDeTexte(1.0001);
        MesureTexte::definirFacteurDeTexte(1);
        state.ResumeTiming();
        couperTout(liste);
    }
    state.SetItemsProcessed(state.iterations() * liste.size());
}
BENCHMARK(BM_CoupeParLeMilieuFroide)->Unit(benchmark::kMicrosecond);

void BM_CoupeParLeMilieuEnCache(benchmark::State &state)
{
    const QStringList liste = noms();
    couperTout(liste);
    for (auto _ : state)
        couperTout(liste);
    state.SetItemsProcessed(state.iterations() * liste.size());
}
BENCHMARK(BM_CoupeParLeMilieuEnCache)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char **argv) { return quelso::banc::principalUi(argc, argv); }
