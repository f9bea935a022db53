#include "app/programme.h"

#include <QDBusConnection>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QtConcurrent/QtConcurrentRun>

#include "app/conteneur_de_l_application.h"
#include "app/demarrage.h"
#include "app/demarrage_crochets.h"
#include "app/sortie.h"
#include "app/observateur_navigation.h"
#include "core/db.h"
#include "core/horloge.h"
#include "core/instrument.h"
#include "core/journal.h"
#include "core/net.h"
#include "data/etiquettes.h"
#include "data/fond/carnet_et_miroir.h"
#include "data/import/m3u_import.h"
#include "data/import/xtream_ecriture.h"
#include "data/projection/projection_oeuvres.h"
#include "data/projection/reparations.h"
#include "data/regles_sql.h"
#include "data/renormalize.h"
#include "design/polices.h"
#include "platform/pilote_gl_en_avance.h"
#include "platform/signaux_de_sortie.h"
#include "widgets/prechauffage_gpu.h"

#include <clocale>

namespace quelso {

int executerLeProgramme(int argc, char *argv[], const AccrochesDuProgramme &accroches)
{
    // The names decide the application folder, which the watchdog may ask for
    // before the application object exists.
    QCoreApplication::setApplicationName(QStringLiteral("Quelso"));
    QCoreApplication::setOrganizationName(QStringLiteral("Quelso"));

    installerJournalDuFil(dossierJournalDeSecours());
    torvJournal(ligneDeDemarrage(maintenantLocal().date()));

    SuiviDesEtapes suivi;
    ChienDeGarde chien({
        .etape = [&suivi] { return suivi.etapeCourante(); },
        .dossierPlateforme = []() -> std::optional<QString> { return dossierDeLApplication(); },
    });

    // Every HTTP client of the interface thread connects through our own step.
    TorvHttpOverrides::installer();
    // The video surface draws through OpenGL; Qt Quick must use the same API.
    QQuickWindow::setGraphicsApi(QSGRendererInterface::OpenGL);
    ApplicationQuelso app(argc, argv);
    // The window's first OpenGL context maps the driver and LLVM: mapped now on
    // a worker, while the window is prepared, the interface thread finds them
    // there. Started once the display connection's own libraries are loaded, so
    // that the two loads do not wait on each other.
    [[maybe_unused]] const auto pilote = PiloteGlEnAvance::lancer();
    // The splash's first layout asks the accessibility layer whether it is on,
    // which connects this thread to the session bus, and starts one where none
    // runs yet: made now on a worker, the process-wide connection is there (or
    // under way) by then, and the fonts and the window are prepared meanwhile.
    [[maybe_unused]] const auto bus = QtConcurrent::run([] { QDBusConnection::sessionBus(); });
    // libmpv refuses to start under a locale whose decimal separator is not a point.
    std::setlocale(LC_NUMERIC, "C");
    installerReglesSqlDeNommage();
    // The schema ladder rebuilds the works projection: its hooks must be the
    // real ones before any catalogue file is opened or upgraded.
    installerProjection();
    // The Xtream writer and the deletion guard behind the import worker.
    installerEcritureXtream();
    installerImportM3u();
    // The learned provider labels are installed on the interface thread before
    // its first title is cleaned.
    auto &crochets = crochetsDeDemarrage();
    crochets.chargerEtiquettesMemorisees = [](Connexion &connexion) { chargerEtiquettesMemorisees(connexion); };
    // The launch screen's faces now, the other fonts once its first frame is shown.
    enregistrerPolicesDuLancement();
    crochets.apresLaPremiereImage = [] { enregistrerPolices(); };

    // Every statement of the interface connection and every page change goes
    // to the frame instrument.
    crochets.observateurSql = [](double ms, const QString &libelle, const std::optional<QString> &cle) {
        instrumentImages().sql(ms, libelle, cle);
    };
    installerInstrumentDeNavigation(std::make_shared<NavigationDesImages>());
    // The later parts that start-up calls.
    crochets.verifierProjection = [](TorvDb &db) { verifierProjection(db.connexion()); };
    crochets.renormaliser = [](const QString &cheminBase) { return renormalizeCatalogIfNeeded(cheminBase); };
    crochets.confierLaPose = [](TorvDb &db) { db.confierLaPose(); };
    crochets.poserLesGestesEnAttendant = [](TorvDb &db, int attenteMs) { db.poserLesGestesEnAttendant(attenteMs); };
    // Background requests see the pending writes and feed the interface mirror.
    installerCarnetEtMiroir();
    // The GPU warm-up under the launch screen, and its line in the frame report.
    installerPrechauffageGpu();
    // The shared state container, made at "premier rendu".
    installerLeConteneur();

    Demarrage demarrage(suivi, chien);
    // Logout, Ctrl+C or a closed terminal end the run as the close button does.
    SignauxDeSortie signaux([&demarrage](int numero) { demarrage.surSignalDeSortie(numero); });
    auto demarrageEnCours = demarrage.lancer();
    if (accroches.avantLaBoucle)
        accroches.avantLaBoucle();
    const int code = app.exec();
    // Its workers, timers and hooks go before the handle start-up closes.
    fermerLeConteneur();
    // What the disposal queued reaches the file before the handle closes.
    demarrage.apresLeConteneur();
    return finirLeProcessus(code);
}

} // namespace quelso
