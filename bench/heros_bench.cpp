// couche: ui
// Hero costs: the frost and brightness of a 128 × 72 backdrop computed on a
// one-shot worker, as the banner asks for it; and the frames of a page
// scroll under twenty frost glass panels over a published hero frost.
#include "core/isolat_ponctuel.h"
#include "principal_ui.h"
#include "widgets/heros_givre.h"
#include "widgets/verre_givre_sources.h"

#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QtQml/qqmlextensionplugin.h>

#include <benchmark/benchmark.h>

#include <memory>

Q_IMPORT_QML_PLUGIN(QuelsoPlugin)
Q_IMPORT_QML_PLUGIN(Quelso_LecteurPlugin)

using namespace quelso;

namespace {

void BM_GivreDuHerosSurUnFil(benchmark::State &etat)
{
    std::vector<unsigned char> px(128 * 72 * 4);
    for (int y = 0; y < 72; ++y)
        for (int x = 0; x < 128; ++x) {
            unsigned char *p = px.data() + (y * 128 + x) * 4;
            p[0] = static_cast<unsigned char>((x * 7) % 256);
            p[1] = static_cast<unsigned char>((y * 5) % 256);
            p[2] = static_cast<unsigned char>((x * y) % 256);
            p[3] = 255;
        }
    for (auto _ : etat) {
        auto futur = lancerIsolatPonctuel(QStringLiteral("givre du heros"), [px] { return givreDuHeros(72, 128, px); });
        futur.waitForFinished();
        benchmark::DoNotOptimize(futur.result().givre.data());
    }
}
BENCHMARK(BM_GivreDuHerosSurUnFil)->Unit(benchmark::kMillisecond)->UseRealTime();

const char *scene = R"(
import QtQuick
import Quelso
Window {
    width: 1280; height: 800; visible: true; color: "#0B0A0F"
    Flickable {
        objectName: "defilement"; anchors.fill: parent
        contentWidth: 1280; contentHeight: 4000
        GivreDeLaPage {
            objectName: "page"; width: 1280; height: 624
            Rectangle { anchors.fill: parent; color: "#3050A0" }
        }
    }
    Grid {
        columns: 5; spacing: 12; x: 40; y: 40
        Repeater {
            model: 20
            VerreGivre { width: 220; height: 120; rayon: 20; pose: PoseDuVerre.surImage }
        }
    }
}
)";

void BM_DefilementSousVingtPanneaux(benchmark::State &etat)
{
    banc::SceneDeBanc banc(scene, QStringLiteral("Heros.qml"));
    QQuickWindow *fenetre = banc.fenetre();
    if (!fenetre) {
        etat.SkipWithError(banc.erreur());
        return;
    }
    auto *page = fenetre->findChild<GivreDeLaPage *>(QStringLiteral("page"));
    QImage givre(128, 72, QImage::Format_RGBA8888);
    givre.fill(QColor(40, 60, 120));
    page->setRectDuGivre(QRectF(0, 0, 1280, 624));
    page->setGivre(givre);
    QObject *defilement = fenetre->findChild<QObject *>(QStringLiteral("defilement"));
    const auto attendreUneImage = [&] { banc.attendreUneImage(); };
    attendreUneImage();
    int y = 0;
    for (auto _ : etat) {
        y = (y + 7) % 600;
        defilement->setProperty("contentY", y);
        attendreUneImage();
    }
}
BENCHMARK(BM_DefilementSousVingtPanneaux)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    QQuickWindow::setGraphicsApi(QSGRendererInterface::OpenGL);
    return quelso::banc::principalUi(argc, argv);
}
