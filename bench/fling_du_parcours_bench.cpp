// couche: ui
// The films tab's whole catalogue (2,000 titles) at 1200 px, flung from top to
// bottom and back: the build and raster times of every frame of the flings,
// from the window's frame clock; median, 95th percentile and worst as counters.
#include "app/conteneur_de_l_application.h"
#include "app/suite_du_demarrage.h"
#include "app/redirection.h"
#include "app/router.h"
#include "catalogue_de_bench.h"
#include "data/etat/entrees.h"
#include "platform/horloge_images_gui.h"
#include "principal_ui.h"

#include <QQuickItem>
#include <QSGRendererInterface>
#include <QTemporaryDir>
#include <QtQml/qqmlextensionplugin.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <vector>

// Loads the films page in a real window over a temporary database, scrolls until the item list
// reaches 2,000 or the rounds run out, then flicks the grid down and up while a frame-clock
// listener collects timings. The listener is attached before the page is created, and a flag keeps
// the loading and warm-up frames out of the samples. Teardown order matters: the clock is unset
// and the scene closed before the container, and the database outlives them all.
Q_IMPORT_QML_PLUGIN(QuelsoPlugin)
Q_IMPORT_QML_PLUGIN(Quelso_LecteurPlugin)

using namespace quelso;

namespace {

const char *scene = R"(
import QtQuick
import Quelso
Window {
    width: 1200; height: 860; visible: true; color: "#0B0A0F"
    TorvSalon {
        anchors.fill: parent
        RacineDuFocus {
            anchors.fill: parent
            focus: true
            Loader {
                objectName: "chargeur"
                anchors.fill: parent
                active: false
                focus: true
                sourceComponent: MoviesPage { objectName: "films"; anchors.fill: parent }
            }
        }
    }
}
)";

// Nearest-rank percentile on a private copy, so the caller's samples keep their order. With ten
// samples, p = 0.5 gives 4.5 + 0.5 = index 5 and p = 0.95 gives 9.05, cut to index 9, the largest.
double centile(std::vector<double> v, double p)
{
    // The size is unsigned, so size() - 1 would wrap around on an empty vector.
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    const auto i = std::min(v.size() - 1, std::size_t(p * double(v.size() - 1) + 0.5));
    return v[i];
}

// The limit counts frames, not time. The condition is read once more at the end, so a timeout
// returns false; a condition that is constantly false turns this into a plain wait of `images`
// frames.
template <typename Condition>
bool attendre(banc::SceneDeBanc &banc, Condition condition, int images = 3000)
{
    for (int i = 0; i < images && !condition(); ++i)
        banc.attendreUneImage();
    return condition();
}

void BM_FlingDuCatalogue(benchmark::State &etat)
{
    QTemporaryDir dossier;
    std::unique_ptr<TorvDb> db = TorvDb::open(dossier.path());
    bench::remplirCatalogueDeFilms(*db, 2000);
    // No poster address leaves the machine: the cards paint their initials.
    db->connexion().executer(QStringLiteral("UPDATE vod SET icon = NULL;"));
    QQmlEngine moteur;
    // The container receives a raw pointer while db keeps ownership, so db has to stay alive until
    // fermerLeConteneur() has run.
    creerLeConteneur(ValeursDuConteneur{dossier.path(), dossier.path(), db.get()}, moteur);
    ConditionsDeRedirection::definirEnMemoire({.sourcesPresentes = true, .chargementTermine = true,
                                               .profilEntre = true, .profilEnfant = false, .idProfilActif = 1});
    conteneurCourant()->poser(activeProfileProvider, std::optional<Profile>(Profile{.id = 1, .name = QStringLiteral("Salon")}));
    {
        // The inner scope destroys the scene before the container is closed on the normal path.
        banc::SceneDeBanc banc(scene, QStringLiteral("Fling.qml"));
        QQuickWindow *fenetre = banc.fenetre();
        if (!fenetre) {
            etat.SkipWithError(banc.erreur());
            fermerLeConteneur();
            return;
        }
        // The frame clock first: the page's after-frame steps run on it.
        auto *horloge = new HorlogeDImagesQt(fenetre);
        poserHorlogeDImages(horloge);
        // The Loader starts inactive and is not asynchronous: the page is created during this
        // call, so the lookups below can find it at once.
        banc.racine()->findChild<QObject *>(QStringLiteral("chargeur"))->setProperty("active", true);
        std::vector<double> construction, dessin;
        bool mesurer = false;
        // Captures by reference locals that are destroyed before banc; each exit past this point
        // unsets the clock and closes the scene while they still exist.
        horloge->surMinutages([&](const std::vector<MinutageImage> &lot) {
            if (!mesurer)
                return;
            for (const MinutageImage &m : lot) {
                construction.push_back(m.constructionMs());
                dessin.push_back(m.dessinMs());
            }
        });
        QObject *page = banc.racine()->findChild<QObject *>(QStringLiteral("films"));
        QObject *ctl = page ? page->property("controleur").value<QObject *>() : nullptr;
        auto *grille = banc.racine()->findChild<QQuickItem *>(QStringLiteral("grilleDuParcours"));
        if (!ctl || !grille) {
            etat.SkipWithError("no films page");
            poserHorlogeDImages(nullptr);
            banc.fermer();
            fermerLeConteneur();
            return;
        }
        QMetaObject::invokeMethod(ctl, "choisirMode", Q_ARG(QString, QStringLiteral("tout")));
        // The whole catalogue, read page by page as the grid nears its end.
        if (!attendre(banc, [&] { return ctl->property("items").toList().size() > 0; })) {
            etat.SkipWithError("the grid never came");
            poserHorlogeDImages(nullptr);
            banc.fermer();
            fermerLeConteneur();
            return;
        }
        // Jumping to contentHeight puts the view at the end of what is loaded, which triggers the
        // next read; five frames let it arrive. After 200 rounds the run goes on with what it has,
        // and the "titres" counter shows how many that was.
        for (int i = 0; i < 200 && ctl->property("items").toList().size() < 2000; ++i) {
            grille->setProperty("contentY", grille->property("contentHeight").toDouble());
            attendre(banc, [] { return false; }, 5);
        }
        // A grid view's origin can move away from 0 as items load, so the top is read from
        // originY.
        grille->setProperty("contentY", grille->property("originY").toDouble());
        attendre(banc, [] { return false; }, 20);
        const qint64 titres = ctl->property("items").toList().size();

        mesurer = true;
        for (auto _ : etat) {
            // One fling down to the end and one back up, each frame drawn.
            for (double v : {-9000.0, 9000.0}) {
                // A negative vertical velocity increases contentY, so the first fling goes down.
                QMetaObject::invokeMethod(grille, "flick", Q_ARG(qreal, 0), Q_ARG(qreal, v));
                attendre(banc, [&] { return !grille->property("moving").toBool(); }, 4000);
            }
        }
        // The last timings reach the listener in the next batch.
        attendre(banc, [] { return false; }, 10);
        mesurer = false;
        etat.counters["titres"] = double(titres);
        etat.counters["images"] = double(construction.size());
        etat.counters["construction_mediane_ms"] = centile(construction, 0.5);
        etat.counters["construction_p95_ms"] = centile(construction, 0.95);
        // With p = 1.0 the added 0.5 is cut off again, leaving the last index, the maximum.
        etat.counters["construction_pire_ms"] = centile(construction, 1.0);
        etat.counters["dessin_mediane_ms"] = centile(dessin, 0.5);
        etat.counters["dessin_p95_ms"] = centile(dessin, 0.95);
        etat.counters["dessin_pire_ms"] = centile(dessin, 1.0);
        poserHorlogeDImages(nullptr);
        banc.fermer();
    }
    fermerLeConteneur();
}
// The samples of all three iterations are pooled, so the percentiles cover six flings.
BENCHMARK(BM_FlingDuCatalogue)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

} // namespace

int main(int argc, char **argv)
{
    // Qt needs the graphics API before the first window exists. The software renderer rasterises
    // on the CPU.
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    return quelso::banc::principalUi(argc, argv);
}
