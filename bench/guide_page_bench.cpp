// couche: ui
// The guide grid's costs: laying out one channel row (12 hours of programmes
// at 340 px per hour; the grid rebuilds one row per frame, so it should take
// well under 1 ms), and telling whether a 20,000-channel answer equals the
// lists shown (it usually does, and then nothing is rebuilt).
#include "features/guide/regles_du_guide.h"
#include "principal_ui.h"

#include <benchmark/benchmark.h>

namespace {

using namespace quelso;

std::vector<EpgEntry> programmes(const QDateTime &debut, int minutes, int heures)
{
    std::vector<EpgEntry> p;
    for (int m = -60; m < heures * 60; m += minutes)
        p.push_back(EpgEntry{QStringLiteral("ch.fr"), debut.addSecs(m * 60), debut.addSecs((m + minutes) * 60),
                             QStringLiteral("Emission de %1").arg(m), QStringLiteral("Un programme.")});
    return p;
}

void disposer(benchmark::State &state, int minutes)
{
    const QDateTime debut = QDateTime(QDate(2026, 5, 4), QTime(13, 0));
    const std::vector<EpgEntry> p = programmes(debut, minutes, 13);
    const double total = xDuGuide(debut, debut.addSecs(13 * 3600 + 600), 340);
    const QDateTime maintenant = debut.addSecs(4200);
    for (auto _ : state) {
        LigneDuGuide l = disposerLigneDuGuide(p, debut, total, 340, 1, maintenant, 0, 1070);
        benchmark::DoNotOptimize(l);
    }
    state.counters["programmes"] = double(p.size());
}

void BM_LigneDuGuide12hDeDemiHeures(benchmark::State &state) { disposer(state, 30); }
void BM_LigneDuGuide12hDeCinqMinutes(benchmark::State &state) { disposer(state, 5); }
BENCHMARK(BM_LigneDuGuide12hDeDemiHeures)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LigneDuGuide12hDeCinqMinutes)->Unit(benchmark::kMicrosecond);

DonneesGuide listes(int chaines)
{
    DonneesGuide d;
    d.listesChargees = true;
    d.sourceActive = 1;
    for (int k = 0; k < 40; ++k)
        d.categories.push_back(Category{QString::number(k), QStringLiteral("Bouquet %1").arg(k), chaines / 40});
    d.chaines.reserve(std::size_t(chaines));
    for (int i = 0; i < chaines; ++i) {
        Channel c;
        c.id = i + 1;
        c.sourceId = 1;
        c.streamId = QString::number(10000 + i);
        c.name = QStringLiteral("FR| Chaîne numéro %1 HD").arg(i);
        c.logo = QStringLiteral("http://panel.example/logos/%1.png").arg(i);
        c.epgId = QStringLiteral("chaine%1.fr").arg(i);
        c.catId = QString::number(i % 40);
        c.num = i + 1;
        c.archive = i % 3;
        d.chaines.push_back(std::move(c));
    }
    return d;
}

void BM_MemesListes20000(benchmark::State &state)
{
    // Two answers read apart: equal values, no shared text.
    const DonneesGuide a = listes(20000);
    const DonneesGuide b = listes(20000);
    for (auto _ : state)
        benchmark::DoNotOptimize(memesListesDuGuide(a, b));
}
BENCHMARK(BM_MemesListes20000)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    return quelso::banc::principalUi(argc, argv);
}
