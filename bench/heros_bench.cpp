// couche: ui
// Hero costs: the frost and brightness of a 128 × 72 backdrop computed on a
// one-shot worker, as the banner asks for it; the frames of a page scroll
// under twenty frost glass panels over a published hero frost; the frames of
// the banner's cross-fade with its text passage at 1280 × 720; and the frames
// a paused banner scrolled off screen asks for (none is the aim).
#include "core/isolat_ponctuel.h"
#include "core/pool_reseau.h"
#include "data/images/cache_affiches.h"
#include "serveur_brut.h"
#include "widgets/heros.h"
#include "widgets/images_en_cache.h"
#include "principal_ui.h"
#include "widgets/heros_givre.h"
#include "widgets/verre_givre_sources.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QTemporaryDir>
#include <QTimer>
#include <QEventLoop>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QtQml/qqmlextensionplugin.h>

#include <benchmark/benchmark.h>

#include <memory>

// Measures four separate costs of the hero banner and its frost. The first is pure computation on
// a worker; the other three drive a real window. The scroll and cross-fade runs advance one frame
// per iteration, whereas the off-screen run leaves the event loop idle and counts the frames that
// still appear. The two banner runs share one QML text, adapted by string replacement before
// loading, and the cross-fade also installs a picture cache for the whole program, which it must
// remove before returning.
Q_IMPORT_QML_PLUGIN(QuelsoPlugin)
Q_IMPORT_QML_PLUGIN(Quelso_LecteurPlugin)

using namespace quelso;

namespace {

// The time covers the whole round trip: copying the pixels into the task, starting the worker,
// computing and waiting for the result.
void BM_GivreDuHerosSurUnFil(benchmark::State &etat)
{
    std::vector<unsigned char> px(128 * 72 * 4);
    for (int y = 0; y < 72; ++y)
        for (int x = 0; x < 128; ++x) {
            // Four bytes per pixel, row after row: x = 3, y = 2 lands at (2 * 128 + 3) * 4 = 1036.
            // The colours vary from pixel to pixel and alpha stays opaque.
            unsigned char *p = px.data() + (y * 128 + x) * 4;
            p[0] = static_cast<unsigned char>((x * 7) % 256);
            p[1] = static_cast<unsigned char>((y * 5) % 256);
            p[2] = static_cast<unsigned char>((x * y) % 256);
            p[3] = 255;
        }
    for (auto _ : etat) {
        // Rows come before columns in the call, 72 then 128, matching how the buffer was filled.
        // The capture copies the 36,864 bytes at each launch, so the worker shares nothing with
        // this thread.
        auto futur = lancerIsolatPonctuel(QStringLiteral("givre du heros"), [px] { return givreDuHeros(72, 128, px); });
        futur.waitForFinished();
        benchmark::DoNotOptimize(futur.result().givre.data());
    }
}
BENCHMARK(BM_GivreDuHerosSurUnFil)->Unit(benchmark::kMillisecond)->UseRealTime();

// The panels are siblings of the Flickable, not its children, so they stay still while the page
// moves beneath them. Five columns of four rows take 1148 by 516 px, which keeps all twenty inside
// the window.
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
    // The frost is a ready-made flat image, so its computation does not weigh on the frames
    // measured here.
    QImage givre(128, 72, QImage::Format_RGBA8888);
    givre.fill(QColor(40, 60, 120));
    page->setRectDuGivre(QRectF(0, 0, 1280, 624));
    page->setGivre(givre);
    QObject *defilement = fenetre->findChild<QObject *>(QStringLiteral("defilement"));
    const auto attendreUneImage = [&] { banc.attendreUneImage(); };
    // The first frame, with its one-time setup, is drawn before timing starts.
    attendreUneImage();
    int y = 0;
    for (auto _ : etat) {
        // The position changes at each iteration, so there is always something new to draw: 0, 7,
        // up to 595, then 602 wraps to 2.
        y = (y + 7) % 600;
        defilement->setProperty("contentY", y);
        attendreUneImage();
    }
}
BENCHMARK(BM_DefilementSousVingtPanneaux)->Unit(benchmark::kMillisecond)->UseRealTime();


// The banner with five works whose backdrops come from a loopback server
// through the program's picture cache; its rotation is off unless told.

const char *sceneDuHeros = R"(
import QtQuick
import Quelso
Window {
    id: fenetre
    width: 1280; height: 720; visible: true; color: "#0B0A0F"
    property string base
    Flickable {
        objectName: "defilement"; anchors.fill: parent
        contentWidth: 1280; contentHeight: 3000
        TorvHeros {
            objectName: "heros"
            width: 1280; hauteurVisible: 720; haut: 78; cadence: 0
            items: {
                const l = []
                for (let i = 0; i < 5; ++i)
                    l.push({ cle: "k" + i, titre: "Titre " + i, etiquette: "A la une", fond: fenetre.base + "/fond/" + i,
                             puces: ["2024", "1 h 52"], genres: "Drame", synopsis: "Deux lignes de synopsis au plus.",
                             onOuvrir: function() {}, onPrincipal: function() {},
                             maListe: { dans: false, basculer: function(e) { return !e } } })
                return l
            }
        }
    }
}
)";

// Encodes one flat 1280 by 720 picture in memory. The string is built from the byte array with its
// length, so zero bytes inside the PNG survive.
std::string png(QColor couleur)
{
    QImage image(1280, 720, QImage::Format_RGB32);
    image.fill(couleur);
    QByteArray octets;
    QBuffer tampon(&octets);
    tampon.open(QIODevice::WriteOnly);
    image.save(&tampon, "PNG");
    return octets.toStdString();
}

void BM_FonduEtPassageDuHeros(benchmark::State &etat)
{
    std::vector<std::string> corps;
    // The hues are 67 degrees apart, from 0 to 268, so the five backdrops differ and each fade
    // changes the pixels.
    for (int i = 0; i < 5; ++i)
        corps.push_back(png(QColor::fromHsv(i * 67, 160, 150)));
    // The handler returns a reference, so vide and corps must both outlive the server; they are
    // declared before it for that.
    const std::string vide;
    banc::ServeurBrut serveur("image/png", [&](const std::string &tete) -> const std::string & {
        const auto p = tete.find("/fond/");
        // "/fond/" is six characters long, so p + 6 is the digit after it: "/fond/3" gives
        // corps[3]. One digit is enough, as the scene asks for 0 to 4 only.
        return p == std::string::npos ? vide : corps[std::size_t(tete[p + 6] - '0') % corps.size()];
    });
    QTemporaryDir dossier;
    OptionsCacheAffiches o;
    o.dossierApplication = dossier.path();
    o.premierFichier = [] {};
    CacheAffiches cache(o);
    // Installed before the scene loads, because the banner's pictures are fetched through it.
    definirCacheDesImages(&cache);
    {
        const QByteArray base = QByteArray("property string base: \"http://127.0.0.1:")
                                + QByteArray::number(serveur.port()) + QByteArray("\"");
        // The declaration of base appears once in the scene text, so the replacement only gives it
        // an initial value holding the port the server obtained.
        banc::SceneDeBanc banc(QByteArray(sceneDuHeros).replace("property string base", base), QStringLiteral("Heros.qml"));
        QQuickWindow *fenetre = banc.fenetre();
        if (!fenetre) {
            etat.SkipWithError(banc.erreur());
            definirCacheDesImages(nullptr);
            return;
        }
        auto *heros = fenetre->findChild<TorvHerosState *>(QStringLiteral("heros"));
        // Every picture in: the current one, then its neighbours a second later.
        QElapsedTimer attente;
        attente.start();
        // Three of the five are enough: the work shown and two neighbours. The keys "k0" to "k4"
        // must match the cle values built in the scene.
        const auto tousLa = [&] {
            int n = 0;
            for (int i = 0; i < 5; ++i)
                n += heros->visuels()->image(QStringLiteral("k%1").arg(i)).isNull() ? 0 : 1;
            return n >= 3;
        };
        // After 20 seconds the run starts with whatever has loaded.
        while (!tousLa() && attente.elapsed() < 20000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        int images = 0, passages = 0;
        for (auto _ : etat) {
            // A new passage starts only once both the fade and the slide have ended, so one
            // passage spans many iterations. The modulo brings index 4 back to 0.
            if (!heros->fondu()->enCours() && !heros->glisse()->enCours()) {
                // The next work: its picture is one of the neighbours kept loaded.
                heros->choisir((heros->index() + 1) % 5);
                ++passages;
            }
            banc.attendreUneImage();
            ++images;
        }
        etat.counters["passages"] = passages;
        etat.counters["images"] = images;
        banc.fermer();
    }
    // Lets work still on the shared pool finish while the cache and the server, both locals of
    // this function, are alive.
    poolReseau().waitForDone();
    definirCacheDesImages(nullptr);
}
// One iteration is one frame, so the run lasts 300 frames however many passages fit in.
BENCHMARK(BM_FonduEtPassageDuHeros)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(300);

// A banner scrolled off screen with its rotation on: how many frames the
// window draws in a second (the aim is none).
void BM_ImagesHorsChampEnPause(benchmark::State &etat)
{
    // The same scene with its rotation switched on; no server runs here, so base is left unset.
    banc::SceneDeBanc banc(QByteArray(sceneDuHeros).replace("cadence: 0", "cadence: 4000"), QStringLiteral("Heros.qml"));
    QQuickWindow *fenetre = banc.fenetre();
    if (!fenetre) {
        etat.SkipWithError(banc.erreur());
        return;
    }
    auto *heros = fenetre->findChild<TorvHerosState *>(QStringLiteral("heros"));
    // The banner's visible height is 720, so 2000 puts it well above the view, and it stays below
    // the scroll limit of 3000 - 720 = 2280.
    fenetre->findChild<QObject *>(QStringLiteral("defilement"))->setProperty("contentY", 2000);
    banc.attendreUneImage();
    QElapsedTimer attente;
    attente.start();
    // The banner learns that it left the view through the event loop, so events are processed
    // until it says so, for five seconds at most.
    while (heros->dansLeChamp() && attente.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    // Let the last frames of the scroll pass.
    attente.restart();
    while (attente.elapsed() < 300)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    int images = 0;
    // Connected only after the scroll has settled, so its frames are not counted. Qt may emit
    // frameSwapped from the render thread; with fenetre as context the increment runs on the
    // window's own thread.
    QObject::connect(fenetre, &QQuickWindow::frameSwapped, fenetre, [&] { ++images; });
    for (auto _ : etat) {
        // The event loop sleeps unless something asks for work.
        QEventLoop boucle;
        QTimer::singleShot(1000, &boucle, &QEventLoop::quit);
        boucle.exec();
    }
    // The total is divided by the iterations, each one second long: 6 frames over 3 iterations
    // read as 2 per second.
    etat.counters["images_par_s"] = benchmark::Counter(images, benchmark::Counter::kAvgIterations);
    etat.counters["rotation"] = heros->fil()->enCours() ? 1 : 0;
}
BENCHMARK(BM_ImagesHorsChampEnPause)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

} // namespace

int main(int argc, char **argv)
{
    // Has to come before the first window is created, as Qt fixes the graphics API from then on.
    QQuickWindow::setGraphicsApi(QSGRendererInterface::OpenGL);
    return quelso::banc::principalUi(argc, argv);
}
