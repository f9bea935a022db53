// couche: ui
// The record page's scroll-time work: the bands of a 96-px top veil at device
// pixel ratio 2 (computed on every scroll notification), and one trim of the
// metadata line with 4 items and 2 badges under the program's text measure.
#include "features/detail/regles_plein_cadre.h"
#include "principal_ui.h"

#include <QtQml/qqmlextensionplugin.h>

#include <benchmark/benchmark.h>

Q_IMPORT_QML_PLUGIN(QuelsoPlugin)
Q_IMPORT_QML_PLUGIN(Quelso_LecteurPlugin)

using namespace quelso;

namespace {

void BM_BandesDuVoileHaut(benchmark::State &etat)
{
    EntreesDuVoile e;
    e.couleursConnues = true;
    e.hauteurPage = 900;
    e.bande = 78;
    e.plume = 18;
    e.dpr = 2;
    e.hauteur = 96;
    double decalage = 0;
    for (auto _ : etat) {
        e.decalage = decalage;
        e.intensite = std::min(1.0, decalage / 405);
        decalage = decalage >= 900 ? 0 : decalage + 7;
        const auto bandes = bandesDuVoile(e);
        benchmark::DoNotOptimize(bandes.data());
    }
}
BENCHMARK(BM_BandesDuVoileHaut)->Unit(benchmark::kMicrosecond);

void BM_RognageDeLaLigneMeta(benchmark::State &etat)
{
    EntreesCotes entrees;
    entrees.largeurContraintes = 1440;
    entrees.largeurEcran = 1440;
    const CotesFiche cotes = CotesFiche::de(entrees);
    const MesureDeLibelle mesure = mesureDeLibelleDuTheme();
    const QStringList items{u"2024"_qs, u"VF · VOST"_qs, u"1 h 35"_qs, u"Drame, Aventure, Histoire"_qs};
    const QStringList badges{u"4K"_qs, u"HDR"_qs};
    const double largeurs[] = {cotes.colonne, 320, 200, 120};
    std::size_t i = 0;
    for (auto _ : etat) {
        const LigneMeta l = rognerLigneMeta(mesure, cotes, u"7,8"_qs, items, badges, largeurs[i++ % 4]);
        benchmark::DoNotOptimize(l.largeur);
    }
}
BENCHMARK(BM_RognageDeLaLigneMeta)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char **argv)
{
    return quelso::banc::principalUi(argc, argv);
}
