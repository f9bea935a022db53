#include "app/programme.h"

#include <QDBusConnection>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QtConcurrent/QtConcurrentRun>

#include "app/conteneur_de_l_application.h"
#include "app/demarrage.h"
#include "app/observateur_navigation.h"
#include "app/porte_des_profils.h"
#include "app/sortie.h"
#include "app/suite_du_demarrage.h"
#include "app/torv_app.h"
#include "core/db.h"
#include "core/horloge.h"
#include "platform/instrument.h"
#include "core/journal.h"
#include "core/net.h"
#include "data/etiquettes.h"
#include "data/projection/projection_oeuvres.h"
#include "data/projection/reparations.h"
#include "data/regles_sql.h"
#include "data/renormalize.h"
#include "design/polices.h"
#include "platform/pilote_gl_en_avance.h"
#include "platform/signaux_de_sortie.h"
#include "widgets/prechauffage_gpu.h"

#include <clocale>

#include <unistd.h>

namespace quelso {

namespace {

// What the watchdog reads of start-up: its steps, the platform's application
// folder; and its end, on the spot (the interface thread is stuck: no orderly
// exit can run).
class SurveillanceDuProgramme final : public SurveillanceDuDemarrage {
public:
    explicit SurveillanceDuProgramme(const SuiviDesEtapes &suivi) : suivi_(suivi) {}
    QString etape() const override { return suivi_.etapeCourante(); }
    std::optional<QString> dossierPlateforme() const override { return dossierDeLApplication(); }
    void terminer(int code) override { ::_exit(code); }

private:
    const SuiviDesEtapes &suivi_;
};

// What start-up calls of the program it brings up.
class SuiteDuProgramme final : public SuiteDuDemarrage {
public:
    void observerSql(double ms, const QString &libelle, const std::optional<QString> &cle) override
    {
        instrumentImages().sql(ms, libelle, cle);
    }
    void marquerFilDeLInterface() override { Conteneur::marquerFilDInterface(); }
    void interrompreLesTravaux() override { interrompreLesTravauxDuConteneur(); }
    QFuture<void> renormaliser(const QString &cheminBase) override { return renormalizeCatalogIfNeeded(cheminBase); }
    // The learned provider labels are installed on the interface thread before
    // its first title is cleaned.
    void chargerEtiquettesMemorisees(Connexion &connexion) override { quelso::chargerEtiquettesMemorisees(connexion); }
    void verifierProjection(TorvDb &db) override { quelso::verifierProjection(db.connexion()); }
    bool estTelevision() override { return quelso::estTelevision(); }
    // The GPU warm-up under the launch screen.
    std::optional<QFuture<int>> prechaufferLeGpu(std::function<bool()> arret) override
    {
        return lancerLePrechauffageGpu(std::move(arret));
    }
    bool profilEntre() override { return quelso::profilEntre(); }
    // The shared state container, made at "premier rendu".
    void creerConteneur(const ValeursDuConteneur &valeurs, QQmlEngine &moteur) override
    {
        creerLeConteneur(valeurs, moteur);
    }
    // The launch screen's faces are registered at once, the other fonts once
    // its first frame is shown.
    void apresLaPremiereImage() override { enregistrerPolices(); }
};

} // namespace

int executerLeProgramme(int argc, char *argv[], const AccrochesDuProgramme &accroches)
{
    // The names decide the application folder, which the watchdog may ask for
    // before the application object exists.
    QCoreApplication::setApplicationName(QStringLiteral("Quelso"));
    QCoreApplication::setOrganizationName(QStringLiteral("Quelso"));

    installerJournalDuFil(dossierJournalDeSecours());
    torvJournal(ligneDeDemarrage(maintenantLocal().date()));

    SuiviDesEtapes suivi;
    SurveillanceDuProgramme surveillance(suivi);
    ChienDeGarde chien(surveillance);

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
    // The launch screen's faces now, the other fonts once its first frame is shown.
    enregistrerPolicesDuLancement();
    // Every page change goes to the frame instrument, and so does the warm-up's outcome.
    installerInstrumentDeNavigation(std::make_shared<NavigationDesImages>());
    instrumentImages().poserPrechauffageCouvert([] { return prechauffageCouvert(); });

    SuiteDuProgramme suite;
    Demarrage demarrage(suivi, chien, suite);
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
