// couche: ui
// The kept-alive tabs and the menu bar: frames of the shell with its five tabs
// mounted and the shown one animating (the hidden ones must not tick at all),
// with the CPU per frame; and the capsule's width as the shell asks for it on
// every layout.
#include "app/redirection.h"
#include "app/router.h"
#include "app/routes.h"
#include "app/shell_menu.h"
#include "platform/horloge_images_gui.h"
#include "platform/mesures_systeme.h"
#include "principal_ui.h"

#include <QDir>
#include <QFile>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QTemporaryDir>
#include <QtQml/qqmlextensionplugin.h>

#include <benchmark/benchmark.h>

#include <memory>

// Drives the shell through the shared router with one generated page used for all five tab
// screens, then times waits for frames once the five have been visited. The page file is
// registered under its screen names before the scene loads, and the frame clock is installed once
// the window exists. Tick counts come back through object names that the page builds from its
// screen name. The end of the run clears the clock, closes the scene, resets the router and
// unregisters the pages. A second benchmark calls the menu's width computation alone, without a
// window.
Q_IMPORT_QML_PLUGIN(QuelsoPlugin)
Q_IMPORT_QML_PLUGIN(Quelso_LecteurPlugin)

using namespace quelso;

namespace {

const char *scene = R"(
import QtQuick
import Quelso
Window {
    width: 1180; height: 740; visible: true; color: "#0B0A0F"
    TorvSalon {
        anchors.fill: parent
        RacineDuFocus {
            anchors.fill: parent
            focus: true
            TorvCadreFenetre {
                anchors.fill: parent
                TorvNavigateur { anchors.fill: parent; place: -1; focus: true }
            }
        }
    }
}
)";

// A tab page that animates and counts its timer's ticks while its tab lets it.
const char *page = R"(
import QtQuick
import Quelso
Item {
    id: page
    property string ecran
    property var etatDeRoute
    property int ticks: 0
    objectName: "page:" + ecran
    Timer { interval: 16; repeat: true; running: page.OngletMonte.tickers; onTriggered: page.ticks++ }
    Rectangle {
        width: 200; height: 200; y: 200; color: "#9B7BFF"
        NumberAnimation on x { from: 40; to: 800; duration: 1000; loops: Animation.Infinite; running: page.OngletMonte.tickers }
    }
}
)";

// Used as registration keys, as the suffix of each page's objectName and again to unregister, so a
// changed name must match what the routes ask for. "HomePage" is also the entry that the
// hidden-tick sum leaves out.
const char *ecrans[] = {"HomePage", "MoviesPage", "SeriesPage", "LivePage", "GuidePage"};

void BM_ImageAvecCinqOngletsMontes(benchmark::State &etat)
{
    // Declared before the scene so that it is destroyed after it: the engine loads the page from
    // this folder by URL, and QTemporaryDir deletes the folder when it goes out of scope.
    QTemporaryDir dossier;
    QFile fichier(dossier.filePath(QStringLiteral("PageAnimee.qml")));
    if (!fichier.open(QIODevice::WriteOnly)) {
        etat.SkipWithError("no temporary folder");
        return;
    }
    fichier.write(page);
    // Closing flushes the buffered text, so the engine finds the complete page when it opens the
    // file.
    fichier.close();
    for (const char *ecran : ecrans)
        EcransDesRoutes::enregistrer(QString::fromLatin1(ecran), QUrl::fromLocalFile(fichier.fileName()));
    ConditionsDeRedirection::definirEnMemoire({true, true, true});
    TorvRouteur::instance()->recommencer();

    banc::SceneDeBanc banc(scene, QStringLiteral("Onglets.qml"));
    QQuickWindow *fenetre = banc.fenetre();
    if (!fenetre) {
        etat.SkipWithError(banc.erreur());
        return;
    }
    QObject *racine = banc.racine();
    auto *horloge = new HorlogeDImagesQt(fenetre);
    poserHorlogeDImages(horloge);
    const auto attendreUneImage = [&] { banc.attendreUneImage(); };
    auto attendre = [&](int images) {
        for (int i = 0; i < images; ++i)
            attendreUneImage();
    };
    // Every tab visited once, then home shown: four tabs hidden and frozen.
    for (const char *chemin : {"/movies", "/series", "/live", "/guide", "/"}) {
        TorvRouteur::instance()->go(QString::fromLatin1(chemin));
        // Five stops of 20 frames give 100 frames before the first measured one.
        attendre(20);
    }
    // Sums the ticks of the four pages other than home. A page that findChild does not find adds
    // nothing to the sum.
    auto ticksCaches = [&] {
        qint64 total = 0;
        for (const char *ecran : ecrans)
            if (qstrcmp(ecran, "HomePage") != 0)
                if (auto *p = racine->findChild<QObject *>(QStringLiteral("page:") + QString::fromLatin1(ecran)))
                    total += p->property("ticks").toInt();
        return total;
    };
    // The hidden pages ticked while they were being visited, so the counter reports a difference:
    // 72 ticks before and 72 after give 0, which means their timers stayed stopped.
    const qint64 avant = ticksCaches();
    const auto cpuAvant = mesuresSysteme().cpuProcessusMicros();
    qint64 images = 0;
    for (auto _ : etat) {
        attendreUneImage();
        ++images;
    }
    const auto cpuApres = mesuresSysteme().cpuProcessusMicros();
    etat.counters["ticks_caches"] = double(ticksCaches() - avant);
    // Either CPU reading may be absent, in which case the counter is left out. Otherwise 90,000 µs
    // over 180 images gives 500 µs per image.
    if (cpuAvant && cpuApres && images > 0)
        etat.counters["cpu_us_par_image"] = double(*cpuApres - *cpuAvant) / double(images);
    // The clock was built on the window, so the shared pointer to it is cleared before the window
    // closes.
    poserHorlogeDImages(nullptr);
    banc.fermer();
    TorvRouteur::instance()->recommencer();
    for (const char *ecran : ecrans)
        EcransDesRoutes::oublier(QString::fromLatin1(ecran));
}
// An iteration mostly waits for a frame, so wall time governs the run: at 60 frames a second,
// three seconds make about 180 iterations. The library may call the function several times to
// settle that count, so setup and teardown must be repeatable.
BENCHMARK(BM_ImageAvecCinqOngletsMontes)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);

void BM_LargeurDeLaCapsule(benchmark::State &etat)
{
    for (auto _ : etat)
        benchmark::DoNotOptimize(MesuresDuMenu::largeurNecessaire(true, true, false, 1, true, 15, 2));
}
BENCHMARK(BM_LargeurDeLaCapsule);

} // namespace

int main(int argc, char **argv)
{
    // The graphics API has to be chosen before the first QQuickWindow is constructed.
    QQuickWindow::setGraphicsApi(QSGRendererInterface::OpenGL);
    return quelso::banc::principalUi(argc, argv);
}
