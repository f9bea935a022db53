// couche: ui
// The catalogue pages' costs on the frame path: one frame served by the card
// budget to three waiting rows of 12 cards, one batch of 60 frame timings
// received by an arrival measure, and placing a 1,500-title grid answer (copy,
// watched flags, revision).
#include "principal_ui.h"
#include "features/browse/browse_scaffold_state.h"

#include <QGuiApplication>

#include <benchmark/benchmark.h>

#include <memory>

using namespace quelso;

namespace {

// Exercises the card budget, the arrival measure and the browse state against a fake frame clock,
// so frames advance by direct calls and no window is needed. Here commencer(), finir() and apres()
// make up one frame. When nothing is waiting any more, the granted cards are added up before the
// rows are destroyed and replaced, with the timer paused: three rows of 12 make 36 cards, or nine
// frames at four cards each. Clock, budget and rows are declared in that order because each later
// one uses the one before.
void BM_ImageDuBudget(benchmark::State &etat)
{
    HorlogeDImagesFactice h;
    BudgetCartes budget(h, nullptr);
    std::vector<std::unique_ptr<RangeeAuBudgetState>> rangees;
    auto remplir = [&] {
        rangees.clear();
        for (int i = 0; i < 3; ++i)
            rangees.push_back(std::make_unique<RangeeAuBudgetState>(&budget, 12, 12));
    };
    remplir();
    qint64 cartes = 0;
    for (auto _ : etat) {
        if (!budget.enAttente()) {
            etat.PauseTiming();
            for (const auto &r : rangees)
                cartes += r->accorde();
            remplir();
            etat.ResumeTiming();
        }
        h.commencer();
        h.finir();
        h.apres();
    }
    // Four cards for every served frame.
    etat.counters["cartes_par_image"] = benchmark::Counter(double(cartes), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_ImageDuBudget)->Unit(benchmark::kMicrosecond);

void BM_RecevoirSoixanteMinutages(benchmark::State &etat)
{
    HorlogeDImagesFactice h;
    std::vector<MinutageImage> lot;
    for (int i = 0; i < 60; ++i) {
        const qint64 v = 1'000'000 + i * 16'000;
        // The two remainders vary the timings independently, and their pattern repeats after 35
        // frames, so 60 cover every pairing. For i = 3 the fourth value is v + 15,200 and the last
        // v + 30,000, which is past the start of the next frame at v + 16,000.
        lot.push_back({i, v, v + 200, v + 200 + 9'000 + (i % 7) * 2'000, v + 9'500, v + 12'000 + (i % 5) * 6'000});
    }
    for (auto _ : etat) {
        // A new measure for each pass keeps timings from piling up across iterations; its
        // construction is therefore timed too.
        MesureArrivee m(MesureArrivee::Cle{}, QStringLiteral("/movies"), 1, std::nullopt, true, 0, 0, h);
        m.recevoir(lot);
        benchmark::DoNotOptimize(m.fini());
    }
    MesureArrivee m(MesureArrivee::Cle{}, QStringLiteral("/movies"), 1, std::nullopt, true, 0, 0, h);
    m.recevoir(lot);
    // Drops the text up to the first semicolon and keeps at most 40 characters of the rest.
    etat.SetLabel(m.ligne().section(QLatin1Char(';'), 1).left(40).toStdString());
}
BENCHMARK(BM_RecevoirSoixanteMinutages)->Unit(benchmark::kMicrosecond);

// Answers with an empty page before lire() returns, so select() needs no thread or event loop
// here.
class LecteurVide final : public LecteurDuParcours {
public:
    void lire(const RequeteDuParcours &, Suite suite) override { suite({}); }
};

void BM_PoserUneGrilleDe1500(benchmark::State &etat)
{
    HorlogeDImagesFactice h;
    DependancesDuParcours d;
    d.lecteur = std::make_shared<LecteurVide>();
    d.horloge = &h;
    ParametresDuParcours p;
    PageDuParcours page;
    page.aSuite = true;
    for (int i = 0; i < 1500; ++i) {
        BrowseItem b;
        b.route = QStringLiteral("/movie/%1").arg(i);
        b.title = QStringLiteral("Film numero %1").arg(i);
        b.itemType = QStringLiteral("movie");
        b.groupKey = QStringLiteral("film numero %1").arg(i);
        b.poster = QStringLiteral("https://image.example/t/p/w342/%1.jpg").arg(i);
        // The remainder is taken first, then divided: i = 37 gives 8.7, and ratings run from 5.0
        // to 9.9.
        b.rating = 5 + i % 50 / 10.0;
        b.year = 1990 + i % 30;
        b.addedTs = 1'600'000'000 + i;
        page.items.push_back(b);
        // Marks 300 of the 1,500 titles as seen, before the parameters are handed to the state.
        if (i % 5 == 0)
            p.seenKeys.insert(b.groupKey);
    }
    BrowseScaffoldState parcours(d, p);
    parcours.select(BrowseScaffoldState::Mode::tout);
    for (auto _ : etat) {
        parcours.poserGrille(page, 3);
        benchmark::DoNotOptimize(parcours.revisionGrille());
    }
}
BENCHMARK(BM_PoserUneGrilleDe1500)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char **argv) { return quelso::banc::principalUi(argc, argv); }
