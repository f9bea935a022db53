// couche: ui
// What a page of search results costs to build and show: 12 poster cards,
// or 12 bare pictures with and without rounded corners, made at once in a
// real window while their pictures are still loading (an address nobody
// answers), up to the frame that shows them.
#include "principal_ui.h"

#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QtQml/qqmlextensionplugin.h>

#include <benchmark/benchmark.h>

Q_IMPORT_QML_PLUGIN(QuelsoPlugin)
Q_IMPORT_QML_PLUGIN(Quelso_LecteurPlugin)

using namespace quelso;

namespace {

const char *scene = R"(
import QtQuick
import Quelso
Window {
    id: fenetre
    width: 1180; height: 740; visible: true; color: "#0B0A0F"
    property int cartes: 0
    property int images: 0
    property real rayon: 0
    Flow {
        anchors.fill: parent
        spacing: 12
        Repeater {
            model: cartes
            PosterCard {
                titre: "Un film " + index
                annee: 2000 + index
                adresseAffiche: "http://127.0.0.1:9/affiche" + index + ".jpg"
                largeur: 150
            }
        }
        Repeater {
            model: images
            TorvImage {
                width: 150; height: 225
                rayon: fenetre.rayon
                titre: "Un film " + index
                adresse: "http://127.0.0.1:9/image" + index + ".jpg"
                largeurDecodage: 150
            }
        }
    }
}
)";

// `propriete` set to 12, then to 0 again between rounds (untimed).
void construire(benchmark::State &etat, const char *propriete, qreal rayon)
{
    banc::SceneDeBanc banc(scene, QStringLiteral("AffichesArrondies.qml"));
    QQuickWindow *fenetre = banc.fenetre();
    if (!fenetre) {
        etat.SkipWithError(banc.erreur());
        return;
    }
    fenetre->setProperty("rayon", rayon);
    banc.attendreUneImage();
    for (auto _ : etat) {
        fenetre->setProperty(propriete, 12);
        banc.attendreUneImage();
        etat.PauseTiming();
        fenetre->setProperty(propriete, 0);
        banc.attendreUneImage();
        etat.ResumeTiming();
    }
    banc.fermer();
}

void BM_DouzeCartesDAffiche(benchmark::State &etat) { construire(etat, "cartes", 0); }
BENCHMARK(BM_DouzeCartesDAffiche)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_DouzeImagesDroites(benchmark::State &etat) { construire(etat, "images", 0); }
BENCHMARK(BM_DouzeImagesDroites)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_DouzeImagesArrondies(benchmark::State &etat) { construire(etat, "images", 12); }
BENCHMARK(BM_DouzeImagesArrondies)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    QQuickWindow::setGraphicsApi(QSGRendererInterface::OpenGL);
    return quelso::banc::principalUi(argc, argv);
}
