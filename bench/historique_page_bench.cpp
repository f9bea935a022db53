// couche: ui
// The watch history page's first frame with 200 entries spread over 60 days
// (films and episodes), the memo already holding the list as on a second
// visit: the time from the page's creation to its first frame on screen, and
// that frame's build and raster times from the window's frame clock.
#include "app/conteneur_de_l_application.h"
#include "app/suite_du_demarrage.h"
#include "app/redirection.h"
#include "app/router.h"
#include "catalogue_de_bench.h"
#include "core/horloge.h"
#include "data/etat/entrees.h"
#include "platform/horloge_images_gui.h"
#include "principal_ui.h"

#include <QDateTime>
#include <QQuickItem>
#include <QSGRendererInterface>
#include <QTemporaryDir>
#include <QtQml/qqmlextensionplugin.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <vector>

// Fills a temporary catalogue, opens the container on it, then drives a small QML scene whose
// Loader creates and drops the page on demand. An untimed first activation proves that the list
// appears and fills the memo; each timed pass then activates the Loader, waits for one frame and,
// with the timer paused, collects the frame timings and unloads the page again. The container must
// exist before the scene is built and is closed after it. The two imports register the static QML
// modules that the scene relies on.
Q_IMPORT_QML_PLUGIN(QuelsoPlugin)
Q_IMPORT_QML_PLUGIN(Quelso_LecteurPlugin)

using namespace quelso;

namespace {

// The Loader starts inactive, so the window is up and drawing before any page exists. It is not
// asynchronous, hence setting `active` to true builds the whole page before the call returns, and
// that cost falls inside the measured time.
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
                sourceComponent: HistoryPage { anchors.fill: parent }
            }
        }
    }
}
)";

// Nearest-rank percentile. The vector is taken by value because sorting reorders it, and callers
// ask the same samples for two percentiles. With 20 samples, p = 0.5 gives 19 * 0.5 + 0.5 = 10,
// the eleventh smallest, and p = 1.0 gives 19.5, cut to 19, the largest.
double centile(std::vector<double> v, double p)
{
    // Without this, size() - 1 would wrap around on an empty vector; it can be empty when no pass
    // received any frame timing.
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    const auto i = std::min(v.size() - 1, std::size_t(p * double(v.size() - 1) + 0.5));
    return v[i];
}

// 150 of the films and 50 episodes of one series, watched over the last 60
// days, four or five a day, some finished.
void remplirLHistorique(TorvDb &db)
{
    bench::remplirCatalogueDeFilms(db, 2000);
    auto &c = db.connexion();
    // This BEGIN is closed by the COMMIT at the end of the function, so all the inserts share one
    // transaction instead of committing one by one.
    c.executer(QStringLiteral("BEGIN; DELETE FROM watch;"
                              "INSERT INTO series(id, source_id, series_id, name, clean_name, group_key) "
                              "VALUES (1, 1, '9000', 'La Maison du Lac', 'La Maison du Lac', 'la maison du lac');"));
    auto episode = c.preparer(QStringLiteral("INSERT INTO episodes(source_id, series_pk, season, episode, stream_id) "
                                             "VALUES (1, 1, ?, ?, ?);"));
    auto vu = c.preparer(QStringLiteral("INSERT INTO watch(profile_id, item_type, item_key, position_s, duration_s, "
                                        "watched, updated_at) VALUES (1, ?, ?, ?, 3000, ?, ?);"));
    const qint64 maintenant = QDateTime::currentSecsSinceEpoch();
    for (int i = 0; i < 200; ++i) {
        // Steps back 25,920 s (7.2 hours) per entry: i = 0 is one minute ago, i = 199 about 59.7
        // days ago. Multiplying before dividing keeps the integer result exact.
        const qint64 quand = maintenant - qint64(i) * 60 * 86400 / 200 - 60;
        const bool fini = i % 3 == 0;
        if (i % 4 == 3) {
            const QString flux = QString::number(50000 + i);
            // Forty episodes to a season, so no season and episode pair repeats: i = 3 gives
            // season 1 episode 4, i = 199 gives season 5 episode 40. The watch key below reuses
            // the same stream id.
            episode.executer({1 + i / 40, 1 + i % 40, flux});
            vu.executer({QStringLiteral("episode"), QString(u"e:" + flux), fini ? 0 : 900, fini ? 1 : 0, quand});
        } else {
            vu.executer({QStringLiteral("vod"), QStringLiteral("v:%1").arg(100000 + i * 9), fini ? 0 : 1200,
                         fini ? 1 : 0, quand});
        }
    }
    // No picture address leaves the machine: the tiles paint their initials.
    c.executer(QStringLiteral("UPDATE vod SET icon = NULL; COMMIT;"));
}

// Checks the condition before each frame and once more at the end, so it returns at once when it
// already holds and reports false once the frames are used up. A condition that is always false
// turns it into a plain wait of `images` frames.
template <typename Condition>
bool attendre(banc::SceneDeBanc &banc, Condition condition, int images = 3000)
{
    for (int i = 0; i < images && !condition(); ++i)
        banc.attendreUneImage();
    return condition();
}

void BM_PremiereImageDeLHistorique(benchmark::State &etat)
{
    QTemporaryDir dossier;
    // Declared after the folder and before the container is created: the database is destroyed
    // before its directory is removed, and the container, which gets only a raw pointer, is closed
    // while it is still open.
    std::unique_ptr<TorvDb> db = TorvDb::open(dossier.path());
    remplirLHistorique(*db);
    QQmlEngine moteur;
    creerLeConteneur(ValeursDuConteneur{dossier.path(), dossier.path(), db.get()}, moteur);
    // The active profile id 1 matches the profile_id written in the watch rows; with another id
    // here the rows would belong to someone else.
    ConditionsDeRedirection::definirEnMemoire({.sourcesPresentes = true, .chargementTermine = true,
                                               .profilEntre = true, .profilEnfant = false, .idProfilActif = 1});
    conteneurCourant()->poser(activeProfileProvider, std::optional<Profile>(Profile{.id = 1, .name = QStringLiteral("Salon")}));
    {
        banc::SceneDeBanc banc(scene, QStringLiteral("Historique.qml"));
        QQuickWindow *fenetre = banc.fenetre();
        if (!fenetre) {
            etat.SkipWithError(banc.erreur());
            fermerLeConteneur();
            return;
        }
        auto *horloge = new HorlogeDImagesQt(fenetre);
        poserHorlogeDImages(horloge);
        std::vector<MinutageImage> minutages;
        // Holds `minutages` by reference, which is why the clock is unset and the scene closed
        // before this block's locals go away.
        horloge->surMinutages([&](const std::vector<MinutageImage> &lot) {
            minutages.insert(minutages.end(), lot.begin(), lot.end());
        });
        QObject *chargeur = banc.racine()->findChild<QObject *>(QStringLiteral("chargeur"));
        // The list of the page the loader holds now (a page let go may still linger).
        const auto liste = [&]() -> QQuickItem * {
            auto *page = chargeur->property("item").value<QQuickItem *>();
            return page ? page->findChild<QQuickItem *>(QStringLiteral("listeDeLHistorique")) : nullptr;
        };
        // A first visit fills the memo.
        chargeur->setProperty("active", true);
        // Exactly 200 rows would not do: the list must hold more rows than there are entries, and
        // be visible, before anything is timed.
        if (!attendre(banc, [&] { return liste() && liste()->isVisible() && liste()->property("count").toInt() > 200; })) {
            etat.SkipWithError("the history never came");
            poserHorlogeDImages(nullptr);
            banc.fermer();
            fermerLeConteneur();
            return;
        }
        // Read now because liste() returns null once the page is unloaded.
        const qint64 elements = liste()->property("count").toInt();
        chargeur->setProperty("active", false);
        // Ten frames for the dropped page to be destroyed, so that its teardown does not weigh on
        // the first timed pass.
        attendre(banc, [] { return false; }, 10);

        std::vector<double> jusquALImage, construction, dessin;
        int sansListe = 0;
        for (auto _ : etat) {
            // Drops the batches received while the scene was idle; only those arriving after the
            // activation are looked at.
            minutages.clear();
            const Chrono chrono;
            chargeur->setProperty("active", true);
            // Read before waiting for the frame, so it tells whether the list was already there
            // when creation ended.
            const bool montree = liste() && liste()->isVisible();
            banc.attendreUneImage();
            jusquALImage.push_back(double(chrono.ecouleNs()) / 1e6);
            sansListe += montree ? 0 : 1;
            // That frame's timings reach the listener in the next batch.
            etat.PauseTiming();
            // Gives up after 30 frames; such a pass adds no build or raster sample, though its
            // time to the screen still counts.
            attendre(banc, [&] { return !minutages.empty(); }, 30);
            if (!minutages.empty()) {
                // A batch may hold several frames; the one with the largest sum stands for the
                // pass, so 9 + 2 ms beats 5 + 4 ms. Both figures are taken from that same frame.
                const auto pire = std::max_element(minutages.begin(), minutages.end(), [](const auto &a, const auto &b) {
                    return a.constructionMs() + a.dessinMs() < b.constructionMs() + b.dessinMs();
                });
                construction.push_back(pire->constructionMs());
                dessin.push_back(pire->dessinMs());
            }
            chargeur->setProperty("active", false);
            attendre(banc, [] { return false; }, 5);
            etat.ResumeTiming();
        }
        etat.counters["elements"] = double(elements);
        // Pages whose first frame came without the list (the memo should prevent it).
        etat.counters["premieres_images_sans_liste"] = double(sansListe);
        etat.counters["jusqu_a_l_image_mediane_ms"] = centile(jusquALImage, 0.5);
        etat.counters["jusqu_a_l_image_pire_ms"] = centile(jusquALImage, 1.0);
        etat.counters["construction_mediane_ms"] = centile(construction, 0.5);
        etat.counters["construction_pire_ms"] = centile(construction, 1.0);
        etat.counters["dessin_mediane_ms"] = centile(dessin, 0.5);
        etat.counters["dessin_pire_ms"] = centile(dessin, 1.0);
        poserHorlogeDImages(nullptr);
        banc.fermer();
    }
    fermerLeConteneur();
}
// Real time, since waiting for a frame uses little CPU; the fixed 20 passes give the percentiles
// their 20 samples.
BENCHMARK(BM_PremiereImageDeLHistorique)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);

} // namespace

int main(int argc, char **argv)
{
    // Qt needs the graphics API chosen before the first QQuickWindow is constructed.
    QQuickWindow::setGraphicsApi(QSGRendererInterface::OpenGL);
    return quelso::banc::principalUi(argc, argv);
}
