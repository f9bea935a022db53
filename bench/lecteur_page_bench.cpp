// couche: ui
// Player page costs on the interface thread: one whole second of engine
// position events (a fake engine at 20 events a second) through the
// whole-second filter and the once-per-load duration check, and the three
// overlay metric sets rebuilt for a view, as every overlay rebuild does.
#include "principal_ui.h"
#include "data/models.h"
#include "features/player/cotes_lecteur.h"
#include "features/player/player_page.h"
#include "player/player_service.h"
#include "features/player/regles_de_la_page.h"
#include "support/lecteur_factice.h"

#include <QCoreApplication>
#include <QQmlEngine>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

using namespace quelso;

namespace {

void BM_SecondeDePositions(benchmark::State &state)
{
    PositionGrossiere filtre;
    PlayLoad load;
    load.itemType = QStringLiteral("vod");
    load.itemKey = QStringLiteral("v:123");
    bool dejaEcrite = true; // the steady state: written at the first second
    qint64 us = 0;
    for (auto _ : state) {
        for (int i = 0; i < 20; ++i) {
            us += 50'000;
            if (const auto s = filtre.entrer(us)) {
                // The duration write is checked at each whole second; without a
                // database handle the guard is what runs once written.
                benchmark::DoNotOptimize(*s);
                benchmark::DoNotOptimize(dejaEcrite);
            }
        }
    }
}
BENCHMARK(BM_SecondeDePositions);

// An engine that only reports the positions it is told.
class MoteurDeBanc : public MoteurLecteur
{
public:
    QCoro::Task<void> ouvrir(QString, QMap<QString, QString>, std::optional<double>, bool) override { co_return; }
    QCoro::Task<void> commande(QStringList) override { co_return; }
    QCoro::Task<void> ecrirePropriete(QString, QString) override { co_return; }
    QCoro::Task<QString> lirePropriete(QString) override { co_return QString(); }
    bool observer(const QString &) override { return true; }
    QCoro::Task<void> liberer() override { co_return; }
    void position(double secondes) { signalerPosition(secondes); }
};

// The same second through the player page itself: its whole-second feed runs
// the duration check, the version bound, the restart check and the
// next-episode machine of the owner page.
void BM_SecondeDePositionsSurLaPage(benchmark::State &state)
{
    MoteurDeBanc *moteur = nullptr;
    PlayerService service(
        [&]() -> std::unique_ptr<MoteurLecteur> {
            auto m = std::make_unique<MoteurDeBanc>();
            moteur = m.get();
            return m;
        },
        std::nullopt);
    // The page finds its services in the container, as in the program.
    QTemporaryDir dossier;
    std::unique_ptr<TorvDb> db = TorvDb::open(dossier.path());
    QQmlEngine moteurQml;
    creerLeConteneur(ValeursDuConteneur{dossier.path(), dossier.path(), db.get()}, moteurQml);
    struct Banc {
        PlayerService &service;
    } banc{service};
    class Services final : public test::LecteurFactice {
    public:
        explicit Services(Banc &b) : LecteurFactice(&b.service, nullptr) {}
    };
    test::donnerLesServices<Services>(fabriqueDesServicesDuLecteurProvider, banc);
    PlayLoad load;
    load.url = QStringLiteral("http://h.example/1.mp4");
    load.itemType = QStringLiteral("vod");
    load.itemKey = QStringLiteral("v:123");
    {
        PlayerPageState page;
        page.setLoad(QVariant::fromValue(load));
        QCoreApplication::processEvents();
        double s = 0;
        for (auto _ : state) {
            for (int i = 0; i < 20; ++i) {
                s += 0.05;
                moteur->position(s);
            }
        }
    }
    fermerLeConteneur();
}
BENCHMARK(BM_SecondeDePositionsSurLaPage);

void BM_TroisJeuxDeCotes(benchmark::State &state)
{
    const bool salon = state.range(0) != 0;
    const QSizeF vue = salon ? QSizeF(1920, 1080) : QSizeF(1000, 619);
    for (auto _ : state) {
        const CotesLecteur c = CotesLecteur::pour(vue, salon, grandEcranPour(vue, salon), salon ? 2 : 1, 10);
        const CotesHabillage h = CotesHabillage::de(c);
        const CotesLigne l = CotesLigne::de(c);
        benchmark::DoNotOptimize(c.hautBandeDecalage());
        benchmark::DoNotOptimize(h.hauteurOffre);
        benchmark::DoNotOptimize(l.hauteur);
    }
}
BENCHMARK(BM_TroisJeuxDeCotes)->Arg(0)->Arg(1);

} // namespace

int main(int argc, char **argv) { return quelso::banc::principalUi(argc, argv); }
