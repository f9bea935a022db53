// couche: ui
// Planning the player's command line for 9 words and 3 commands in a view
// too narrow for one row, with the "Outfit" measures: cold (labels never
// measured before) and with the measure memo warm.
#include "principal_ui.h"
#include "features/player/ligne_lecteur.h"

#include <benchmark/benchmark.h>

using namespace quelso;

namespace {

// Times the same planning call in two states of the measure memo. The suffix is added to each
// label, short label and variant, so a new suffix yields texts to be measured afresh, while the
// empty one repeats the same texts. Both benchmarks use the one static view and pass the same
// words twice.
std::vector<PastillePupitre> neufMots(const QString &suffixe)
{
    const auto mot = [&](MotDeLaLigne sorte, const char *libelle) {
        PastillePupitre p;
        p.sorte = sorte;
        p.libelle = QString::fromUtf8(libelle) + suffixe;
        p.icone = QStringLiteral("icone");
        return p;
    };
    std::vector<PastillePupitre> mots{
        mot(MotDeLaLigne::precedent, "Épisode 4"), mot(MotDeLaLigne::suivant, "Épisode 6"),
        mot(MotDeLaLigne::episodes, "Épisodes"),   mot(MotDeLaLigne::chaines, "Chaînes"),
        mot(MotDeLaLigne::sousTitres, "Sous-titres"), mot(MotDeLaLigne::audio, "Audio"),
        mot(MotDeLaLigne::qualite, "1080p"),       mot(MotDeLaLigne::vitesse, "1,5×"),
        mot(MotDeLaLigne::plus, "Plus"),
    };
    // These indices follow the order of the list above: 0 and 1 are the neighbouring episodes, 6
    // the quality, 7 the speed. Reordering it means changing them too.
    mots[0].voisin = VoisinDEpisode::precedent;
    mots[0].libelleCourt = QStringLiteral("E4") + suffixe;
    mots[1].voisin = VoisinDEpisode::suivant;
    mots[1].libelleCourt = QStringLiteral("E6") + suffixe;
    mots[6].enPilule = true;
    mots[6].variantes = {QStringLiteral("2160p") + suffixe};
    mots[7].enPilule = true;
    return mots;
}

const CotesLecteur &vue()
{
    static const CotesLecteur v = CotesLecteur::pour({900, 720}, false, true, 1, 0);
    return v;
}

void BM_PlanifierLigneFroid(benchmark::State &etat)
{
    int n = 0;
    for (auto _ : etat) {
        etat.PauseTiming();
        // Built with the timer paused, so only planning counts; successive passes see "Audio 1",
        // then "Audio 2".
        const auto mots = neufMots(QStringLiteral(" %1").arg(++n));
        etat.ResumeTiming();
        benchmark::DoNotOptimize(planifierLigne(vue(), 3, mots, mots, 824));
    }
}
BENCHMARK(BM_PlanifierLigneFroid)->Unit(benchmark::kMicrosecond);

void BM_PlanifierLigneChaud(benchmark::State &etat)
{
    const auto mots = neufMots({});
    // This untimed plan measures the labels first, so the loop finds them in the memo; its text
    // also becomes the benchmark's label.
    const PlanLigne attendu = planifierLigne(vue(), 3, mots, mots, 824);
    for (auto _ : etat)
        benchmark::DoNotOptimize(planifierLigne(vue(), 3, mots, mots, 824));
    etat.SetLabel(attendu.texte().toStdString());
}
BENCHMARK(BM_PlanifierLigneChaud)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char **argv) { return quelso::banc::principalUi(argc, argv); }
