// couche: ui
// Glass costs: the frost of a 128 × 72 picture (computed off the interface
// thread for every hero and page picture), and the frames of a 560 × 220
// live-blur dialog over a striped picture in a real window.
#include "principal_ui.h"
#include "widgets/verre_givre_recette.h"

#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QtQml/qqmlextensionplugin.h>

#include <benchmark/benchmark.h>

#include <clocale>
#include <memory>

Q_IMPORT_QML_PLUGIN(QuelsoPlugin)
Q_IMPORT_QML_PLUGIN(Quelso_LecteurPlugin)

using namespace quelso;

namespace {

void BM_FabriquerGivre128x72(benchmark::State &etat)
{
    QImage image(128, 72, QImage::Format_RGBA8888);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixelColor(x, y, QColor((x * 7) % 256, (y * 5) % 256, (x * y) % 256));
    const QImage rgba = image.convertToFormat(QImage::Format_RGBA8888);
    for (auto _ : etat) {
        auto givre = fabriquerGivre(rgba.constBits(), std::size_t(rgba.sizeInBytes()), 128, 72);
        benchmark::DoNotOptimize(givre.data());
    }
}
BENCHMARK(BM_FabriquerGivre128x72)->Unit(benchmark::kMillisecond);

const char *scene = R"(
import QtQuick
import Quelso
Window {
    width: 1180; height: 740; visible: true; color: "#0B0A0F"
    property int tic: 0
    Item {
        id: image
        objectName: "image"
        anchors.fill: parent
        Row {
            x: -(parent.parent.tic % 32)
            Repeater {
                model: 80
                Rectangle { width: 16; height: 740; color: index % 2 ? "#E6C828" : "#143CC8" }
            }
        }
    }
    VerreGivre {
        x: 310; y: 260; width: 560; height: 220
        rayon: 20; pose: PoseDuVerre.modale
        fondDuFlou: image
    }
}
)";

void BM_ImageDUnDialogueFlou(benchmark::State &etat)
{
    banc::SceneDeBanc banc(scene, QStringLiteral("Verre.qml"));
    QQuickWindow *fenetre = banc.fenetre();
    if (!fenetre) {
        etat.SkipWithError(banc.erreur());
        return;
    }
    const auto attendreUneImage = [&] { banc.attendreUneImage(); };
    attendreUneImage();
    int tic = 0;
    for (auto _ : etat) {
        // The picture under the dialog moves: the blur is done again each frame.
        fenetre->setProperty("tic", ++tic);
        attendreUneImage();
    }
}
BENCHMARK(BM_ImageDUnDialogueFlou)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    QQuickWindow::setGraphicsApi(QSGRendererInterface::OpenGL);
    return quelso::banc::principalUi(argc, argv);
}
