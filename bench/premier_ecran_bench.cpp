// couche: ui
// A record page's first screen: one layout pass (metrics from the window,
// the action-row plan with its label measures, the full-frame plan) as a
// window resize runs it, and the readability verdict of a logo decoded
// 48 px wide.
#include "features/detail/premier_ecran.h"
#include "features/detail/titre_de_fiche.h"
#include "principal_ui.h"

#include <QtQml/qqmlextensionplugin.h>

#include <benchmark/benchmark.h>

#include <array>
#include <vector>

Q_IMPORT_QML_PLUGIN(QuelsoPlugin)
Q_IMPORT_QML_PLUGIN(Quelso_LecteurPlugin)

using namespace quelso;

namespace {

// One pass per window size, cycling through sizes on both sides of the
// compact and scale thresholds, with the program's text measure.
void BM_PasseDuPremierEcran(benchmark::State &etat)
{
    const std::array<std::pair<double, double>, 6> fenetres = {
        {{480, 800}, {899, 700}, {900, 700}, {1280, 560}, {1440, 900}, {1920, 1080}}};
    const MesureDeLibelle mesure = mesureDeLibelleDuTheme();
    std::size_t i = 0;
    for (auto _ : etat) {
        const auto [largeur, hauteur] = fenetres[i++ % fenetres.size()];
        EntreesCotes entrees;
        entrees.largeurContraintes = largeur;
        entrees.largeurEcran = largeur;
        const CotesFiche cotes = CotesFiche::de(entrees);
        const PlanDuRang rang = planDuRang(mesure, cotes, (i & 1) != 0, true, (i & 2) != 0);
        EntreesPlan plan;
        plan.hauteurContraintes = hauteur;
        plan.hauteurEcran = hauteur;
        plan.retraitHaut = 78;
        const PlanPleinCadre p = planPleinCadre(plan, cotes, int(rang.lignes.size()));
        benchmark::DoNotOptimize(p.finDuBloc);
        benchmark::DoNotOptimize(rang.placeDeLaLecture(true));
    }
}
BENCHMARK(BM_PasseDuPremierEcran)->Unit(benchmark::kMicrosecond);

// A logo decoded 48 wide (height from the argument) as tightly packed RGBA:
// letters in white on transparency, with a soft edge.
void BM_LisibiliteDUnLogo(benchmark::State &etat)
{
    const int largeur = 48;
    const int hauteur = int(etat.range(0));
    std::vector<unsigned char> octets(std::size_t(largeur) * hauteur * 4);
    for (int y = 0; y < hauteur; ++y)
        for (int x = 0; x < largeur; ++x) {
            unsigned char *p = octets.data() + (std::size_t(y) * largeur + x) * 4;
            const bool lettre = (x / 4 + y / 4) % 3 != 0;
            p[0] = p[1] = p[2] = 0xF0;
            p[3] = lettre ? 0xFF : static_cast<unsigned char>((x * 11) % 170);
        }
    for (auto _ : etat)
        benchmark::DoNotOptimize(lisibleSurLeFond(octets.data(), octets.size()));
}
BENCHMARK(BM_LisibiliteDUnLogo)->Arg(16)->Arg(48)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char **argv)
{
    return quelso::banc::principalUi(argc, argv);
}
