// couche: ui
// The start-up's GPU warm-up in a real window, with the shader caches off:
// the whole series' time and the launch screen's longest frame during it
// (the launch screen keeps its wheel turning), then the first frame of a
// home-like screen (glass, blurred dialog, posters with veils, text) in a
// fresh window, without and with the warm-up before it.
#include "principal_ui.h"
#include "widgets/prechauffage_gpu.h"

#include <QCoroTask>
#include <QElapsedTimer>
#include <QQuickItem>
#include <QSGRendererInterface>
#include <QTemporaryDir>
#include <QtQml/qqmlextensionplugin.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <optional>

// Runs the asynchronous GPU warm-up to completion from ordinary benchmark code, with a window
// open, and reports the times by hand. prechauffer() starts the task and turns the event loop
// until executer() has stored its result, while Intervalles records the gaps between the window's
// frames. premiereImage() opens a window with its content hidden, warms up if asked, then times
// the frame that reveals the content. The comparison relies on main() setting the cache variables
// before any window exists.
Q_IMPORT_QML_PLUGIN(QuelsoPlugin)
Q_IMPORT_QML_PLUGIN(Quelso_LecteurPlugin)

using namespace quelso;

namespace {

// The endless rotation keeps the window asking for frames. A still scene would stop drawing, and
// the gaps measured would then say nothing about the warm-up.
const char *lancement = R"(
import QtQuick
Window {
    width: 1180; height: 740; visible: true; color: "#0B0A0F"
    Rectangle {
        anchors.centerIn: parent; width: 56; height: 56; radius: 28
        color: "transparent"; border.color: "#A9A3B8"; border.width: 4
        RotationAnimation on rotation { from: 0; to: 360; duration: 1000; loops: Animation.Infinite }
        Rectangle { width: 10; height: 10; radius: 5; color: "#F4F2F8" }
    }
}
)";

// The whole content hangs under one item whose visibility follows montre, false at first. The
// opening frame therefore draws the background alone, and the cost of the content falls on the
// frame after montre turns true.
const char *accueil = R"(
import QtQuick
import Quelso
Window {
    id: fenetre
    width: 1180; height: 740; visible: true; color: "#0B0A0F"
    property bool montre: false
    Item {
        id: page
        anchors.fill: parent
        visible: fenetre.montre
        Row {
            x: 40; y: 60; spacing: 16
            Repeater {
                model: 6
                Rectangle {
                    width: 150; height: 225; radius: 12; clip: true
                    gradient: Gradient {
                        GradientStop { position: 0; color: "#312D3B" }
                        GradientStop { position: 1; color: "#2A2733" }
                    }
                    border.color: "#2A2733"
                    Rectangle {
                        anchors.bottom: parent.bottom; width: parent.width; height: 80
                        gradient: Gradient {
                            GradientStop { position: 0.45; color: "#00000000" }
                            GradientStop { position: 1; color: "#E6000000" }
                        }
                    }
                    Text {
                        x: 10; y: 190; text: "Quelso 2026 · Reprendre"; color: "#F4F2F8"
                        font.family: "Outfit"; font.pixelSize: 14; font.weight: Font.DemiBold
                    }
                }
            }
        }
        Text { x: 40; y: 320; text: "🙂🎬 Reprendre"; font.pixelSize: 28; color: "#F4F2F8" }
        VerreGivre { x: 40; y: 10; width: 420; height: 44; rayon: 22; pose: PoseDuVerre.video }
        VerreGivre { x: 310; y: 400; width: 560; height: 220; rayon: 20; pose: PoseDuVerre.modale; fondDuFlou: page }
    }
}
)";

// Both parameters are taken by value, so the coroutine keeps the task and the result slot alive
// while it is suspended. The optional tells a finished task that returned 0 from one still
// running.
QCoro::Task<> executer(QCoro::Task<int> tache, std::shared_ptr<std::optional<int>> resultat)
{
    *resultat = co_await tache;
}

// Frame intervals of a window, measured as frames end.
struct Intervalles
{
    // The frame callback holds its own copies of these pointers, so it stays valid if this object
    // goes away before the window does.
    std::shared_ptr<QElapsedTimer> montre = std::make_shared<QElapsedTimer>();
    // -1 means no frame has been seen yet: the first one sets the reference and adds no gap.
    std::shared_ptr<std::atomic<qint64>> derniere = std::make_shared<std::atomic<qint64>>(-1);
    std::shared_ptr<std::atomic<qint64>> pire = std::make_shared<std::atomic<qint64>>(0);
    std::shared_ptr<std::atomic<int>> nombre = std::make_shared<std::atomic<int>>(0);

    void suivre(QQuickWindow *fenetre)
    {
        montre->start();
        // With the threaded render loop this signal comes from the render thread. The direct
        // connection reads the clock right there, even while the GUI thread is busy with the
        // warm-up, and the atomics let the GUI thread read the figures. Frames ending at 5, 21 and
        // 60 ms give gaps of 16 and 39, so the worst is 39 and the count 3.
        QObject::connect(
            fenetre, &QQuickWindow::frameSwapped, fenetre,
            [m = montre, d = derniere, p = pire, n = nombre] {
                const qint64 maintenant = m->nsecsElapsed();
                const qint64 avant = d->exchange(maintenant);
                if (avant >= 0)
                    *p = std::max(p->load(), maintenant - avant);
                ++*n;
            },
            Qt::DirectConnection);
    }
};

// Blocks its caller until the warm-up has finished and returns the task's number. With
// QUELSO_BANC_DETAIL set, even to an empty value, each avantDessin call prints its number and the
// time elapsed.
int prechauffer(QQuickWindow *fenetre)
{
    auto resultat = std::make_shared<std::optional<int>>();
    PrechauffageGpu::Reglages r;
    r.fenetre = fenetre;
    if (qEnvironmentVariableIsSet("QUELSO_BANC_DETAIL")) {
        auto montre = std::make_shared<QElapsedTimer>();
        montre->start();
        r.avantDessin = [montre](int numero) { fprintf(stderr, "dessin %d a %lld ms\n", numero, montre->elapsed()); };
    }
    auto tache = PrechauffageGpu::lancer([] { return false; }, r);
    auto fin = executer(std::move(tache), resultat);
    // The task needs the event loop to make progress, so a plain wait would hang. Each turn
    // handles pending events for up to about 5 ms, then checks the result again.
    while (!resultat->has_value())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    return **resultat;
}

void BM_PrechauffageEtImagesDuLancement(benchmark::State &etat)
{
    for (auto _ : etat) {
        banc::SceneDeBanc banc(lancement, QStringLiteral("Lancement.qml"));
        if (!banc.fenetre()) {
            etat.SkipWithError(banc.erreur());
            return;
        }
        // Waiting for one frame first keeps the window's creation and opening frame out of the
        // figures.
        banc.attendreUneImage();
        Intervalles intervalles;
        intervalles.suivre(banc.fenetre());
        QElapsedTimer chrono;
        chrono.start();
        const int compte = prechauffer(banc.fenetre());
        const double ms = chrono.nsecsElapsed() / 1e6;
        // Manual time is given in seconds: 250 ms is passed as 0.25.
        etat.SetIterationTime(ms / 1000);
        etat.counters["dessins"] = compte;
        etat.counters["total_ms"] = ms;
        etat.counters["pire_image_ms"] = double(intervalles.pire->load()) / 1e6;
        etat.counters["images"] = intervalles.nombre->load();
        banc.fermer();
    }
}
// The counters are assigned, not accumulated, so with a single iteration they describe that very
// pass.
BENCHMARK(BM_PrechauffageEtImagesDuLancement)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

// The home-like screen's first frame in a new window: its time from being
// shown to the end of that frame.
void premiereImage(benchmark::State &etat, bool avecPrechauffage)
{
    for (auto _ : etat) {
        banc::SceneDeBanc banc(accueil, QStringLiteral("Accueil.qml"));
        if (!banc.fenetre()) {
            etat.SkipWithError(banc.erreur());
            return;
        }
        // The window has already drawn its empty background before anything is timed, with or
        // without the warm-up, so both variants start alike.
        banc.attendreUneImage();
        if (avecPrechauffage)
            prechauffer(banc.fenetre());
        // Started after the warm-up, whose own duration is thus left out of the result.
        QElapsedTimer chrono;
        chrono.start();
        banc.fenetre()->setProperty("montre", true);
        banc.attendreUneImage();
        etat.SetIterationTime(chrono.nsecsElapsed() / 1e9);
        banc.fermer();
    }
}

void BM_PremiereImageDeLAccueilSansPrechauffage(benchmark::State &etat)
{
    premiereImage(etat, false);
}
// Each of the three iterations opens a new window, and the library reports their mean.
BENCHMARK(BM_PremiereImageDeLAccueilSansPrechauffage)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

void BM_PremiereImageDeLAccueilApresPrechauffage(benchmark::State &etat)
{
    premiereImage(etat, true);
}
BENCHMARK(BM_PremiereImageDeLAccueilApresPrechauffage)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

} // namespace

int main(int argc, char **argv)
{
    // A fresh cache folder and no shader disk cache: every window compiles its own.
    QTemporaryDir cache;
    // The variables are set before principalUi() runs, and the folder lives until main() returns,
    // so it exists for the whole run.
    qputenv("XDG_CACHE_HOME", cache.path().toUtf8());
    qputenv("QT_DISABLE_SHADER_DISK_CACHE", "1");
    QQuickWindow::setGraphicsApi(QSGRendererInterface::OpenGL);
    return quelso::banc::principalUi(argc, argv);
}
