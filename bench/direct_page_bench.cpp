// couche: ui
// The live page's two costs on every new answer: telling whether a 100,000
// channel answer equals the one shown (it usually does, and then nothing is
// rebuilt), and grouping 100,000 channels over 50 categories. Each should fit
// in one 16 ms frame.
#include "features/live/live_page.h"
#include "features/live/regles_du_direct.h"
#include "principal_ui.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace {

using namespace quelso;

DonneesChaines grandeListe(int chaines, int categories)
{
    DonneesChaines d;
    d.extension = QStringLiteral("ts");
    Source s;
    s.id = 1;
    s.server = QStringLiteral("http://panel.example");
    s.username = QStringLiteral("alice");
    s.password = QStringLiteral("secret");
    d.sources = {s};
    for (int k = 0; k < categories; ++k)
        d.categories.push_back(Category{QString::number(k), QStringLiteral("Bouquet %1").arg(k), chaines / categories});
    d.chaines.reserve(std::size_t(chaines));
    for (int i = 0; i < chaines; ++i) {
        Channel c;
        c.id = i + 1;
        c.sourceId = 1;
        c.streamId = QString::number(100000 + i);
        c.name = QStringLiteral("Chaine numero %1 HD").arg(i);
        c.logo = QStringLiteral("http://logos.example/%1.png").arg(i);
        c.epgId = i % 3 == 0 ? std::optional<QString>() : QStringLiteral("ch%1.fr").arg(i);
        // One in 20 without a known category.
        c.catId = i % 20 == 0 ? std::optional<QString>() : QString::number(i % categories);
        c.archive = i % 50 == 0 ? 3 : 0;
        c.num = i + 1;
        d.chaines.push_back(std::move(c));
    }
    return d;
}

void BM_MemesChaines100000(benchmark::State &etat)
{
    // Two answers read apart: equal content, no shared strings.
    const DonneesChaines a = grandeListe(100000, 50);
    const DonneesChaines b = grandeListe(100000, 50);
    for (auto _ : etat)
        benchmark::DoNotOptimize(memesChaines(a, b));
    etat.SetItemsProcessed(etat.iterations() * 100000);
}
BENCHMARK(BM_MemesChaines100000)->Unit(benchmark::kMillisecond);

void BM_Grouper100000En50(benchmark::State &etat)
{
    // Two bundles in turn, so that the memo never answers.
    const auto a = std::make_shared<const DonneesChaines>(grandeListe(100000, 50));
    const auto b = std::make_shared<const DonneesChaines>(grandeListe(100000, 50));
    LivePageState page{std::unique_ptr<ServicesDuDirect>()};
    bool premier = true;
    for (auto _ : etat) {
        page.group(premier ? a : b);
        premier = !premier;
    }
    etat.SetItemsProcessed(etat.iterations() * 100000);
}
BENCHMARK(BM_Grouper100000En50)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    return quelso::banc::principalUi(argc, argv);
}
