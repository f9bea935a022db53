/*
 * Holds the one container of the running program, with the entries that belong to the layers above
 * the data. Creation closes the previous container, gives the new one start-up's values, replaces
 * some entries, and only then shows the counters to QML and installs the source of the redirect's
 * facts. Closing goes the other way: the redirect's source is withdrawn before the container is
 * disposed and freed. Callbacks that may run late test for disposal first, and those that merely
 * ask about playback also test whether the service exists.
 */
#include "app/conteneur_de_l_application.h"

#include "app/attente_du_prechauffage.h"
#include "app/cablage_du_lecteur.h"
#include "app/suite_du_demarrage.h"
#include "app/porte_des_profils.h"
#include "app/redirection.h"
#include "app/router.h"
#include "app/torv_app.h"
#include "core/journal.h"
#include "data/etat/controleur_import.h"
#include "data/etat/ordonnanceurs.h"
#include "data/etat/versions_du_conteneur.h"
#include "data/synchro/sync_service.h"
#include "features/profiles/fiche_profil.h"
#include "platform/entrees_de_l_application_gui.h"

#include <QQmlContext>
#include <QQmlEngine>

namespace quelso {

namespace {

// The sole owner; other code receives plain pointers, which end with fermerLeConteneur.
std::unique_ptr<Conteneur> g_conteneur;

// Runs the engine's release to its end, keeping the service alive meanwhile.
QCoro::Task<> disposerLeLecteur(std::shared_ptr<PlayerService> service) { co_await service->dispose(); }

// The redirect's facts, read from the container at each navigation.
class SourceDuConteneur final : public SourceDeRedirection {
public:
    explicit SourceDuConteneur(Conteneur &conteneur) : conteneur_(conteneur) {}

    FaitsDeRedirection lire() const override
    {
        FaitsDeRedirection faits;
        // After disposal the redirect gets the default facts instead of reading entries that are
        // gone.
        if (conteneur_.estDispose())
            return faits;
        Repo &repo = conteneur_.lire(repoProvider);
        faits.sourcesPresentes = !repo.sources().empty();
        // The deletion fact counts only when no source is left; otherwise the repository is not
        // asked.
        faits.derniereSourceSupprimee = !faits.sourcesPresentes && repo.derniereSourceSupprimee();
        faits.chargementTermine = conteneur_.lire(chargementTermineProvider);
        faits.profilEntre = profilEntre();
        const std::optional<Profile> &profil = conteneur_.lire(activeProfileProvider);
        faits.profilEnfant = profil && profil->isKids;
        // Without an active profile the id is 0 and the child flag is false.
        faits.idProfilActif = profil ? profil->id : 0;
        return faits;
    }

private:
    Conteneur &conteneur_;
};

} // namespace

const Fournisseur<PlayerService> playerServiceProvider{
    "playerServiceProvider", [](Creation &c) {
        c.regarder(repoProvider);
        // A missing setting compares unequal to "1", so hardware decoding stays off until it has
        // been stored as exactly that text.
        const bool materiel =
            c.regarder(torvDbProvider).getKv(QStringLiteral("hw_render")) == std::optional<QString>(QStringLiteral("1"));
        auto service = std::make_shared<PlayerService>(materiel);
        // The slots are filled before the service is handed out, so its first user already finds
        // progress, track and volume saving in place.
        cablerLeLecteur(*service, c.conteneur());
        // The sync scheduler asks for a pass shortly after the engine goes.
        service->surLiberation = [conteneur = &c.conteneur()] {
            if (conteneur->estDispose())
                return;
            // The callback is looked up when the engine goes, not when the service is made, and an
            // empty one is skipped.
            if (const ApresLiberation &apres = conteneur->lire(liberationDuLecteurProvider))
                apres();
        };
        c.aLaDisposition([service] {
            // The task runs on by itself once dropped, holding the service.
            auto liberation = disposerLeLecteur(service);
        });
        return service;
    }};

const Fournisseur<TorvRouteur> routerProvider{"routerProvider", [](Creation &c) {
                                                  demarrerLesServicesDeFond(c.conteneur());
                                                  // A process-wide singleton, never owned here.
                                                  return std::shared_ptr<TorvRouteur>(TorvRouteur::instance(),
                                                                                      [](TorvRouteur *) {});
                                              }};

const Fournisseur<EntreesDeLApplication> entreesDeLApplicationProvider{
    "entreesDeLApplicationProvider", [](Creation &) { return std::make_shared<EntreesDeLApplication>(); }};

Conteneur *conteneurCourant() { return g_conteneur.get(); }

// The order of the tests matters: `c` may point to a container already destroyed, so it is
// compared with the current one before estDispose is called on it.
Conteneur *conteneurVivant(Conteneur *c)
{
    return c && conteneurCourant() == c && !c->estDispose() ? c : nullptr;
}

void creerLeConteneur(const ValeursDuConteneur &valeurs, QQmlEngine &moteur)
{
    // Closing first lets creation be called again: the old container is fully disposed before the
    // new one takes its place.
    fermerLeConteneur();
    g_conteneur = std::make_unique<Conteneur>();
    // An empty base folder is passed on as "none". The database pointer is followed here, so it
    // must be set by the caller.
    donnerLesValeurs(*g_conteneur, valeurs.dossierBase.isEmpty() ? std::nullopt : std::optional(valeurs.dossierBase),
                     valeurs.dossierTemporaire, *valeurs.db);
    installerLaSynchro(*g_conteneur);
    g_conteneur->remplacer(ficheDeProfilProvider, [](Creation &) { return std::make_shared<FicheProfilDeLEcran>(); });
    // The launch waits for the GPU warm-up that start-up began.
    g_conteneur->remplacer(attenteDuPrechauffageProvider,
                           [](Creation &) { return std::make_shared<AttenteDuPrechauffageDuDemarrage>(); });
    // The closures below keep the address of their own container rather than reading g_conteneur,
    // which could by then hold another one.
    Conteneur *conteneur = g_conteneur.get();
    g_conteneur->remplacer(lectureTenueProvider, [conteneur](Creation &) {
        // A service not made yet plays nothing; reading it would make it.
        return std::make_shared<LectureTenue>([conteneur] {
            return !conteneur->estDispose() && conteneur->existe(playerServiceProvider)
                   && conteneur->lire(playerServiceProvider).chargeCourante() != nullptr;
        });
    });
    g_conteneur->remplacer(chargeEnLectureProvider, [conteneur](Creation &) {
        return std::make_shared<ChargeEnLecture>([conteneur]() -> std::shared_ptr<const PlayLoad> {
            // The disposal test comes first, then existence, so asking for the current load does
            // not create a player.
            if (conteneur->estDispose() || !conteneur->existe(playerServiceProvider))
                return nullptr;
            return conteneur->lire(playerServiceProvider).chargeCourante();
        });
    });
    // QML receives the address of an object the container owns, so the property is good for as
    // long as that container lives; the next creation sets it again under the same name.
    moteur.rootContext()->setContextProperty(QStringLiteral("torvVersions"), &g_conteneur->lire(versionsProvider));
    // The source holds a reference to this container, which is why closing has to withdraw it.
    ConditionsDeRedirection::installer(std::make_shared<SourceDuConteneur>(*g_conteneur));
}

void routeurConstruit()
{
    if (!g_conteneur || g_conteneur->estDispose())
        return;
    // The first reading makes the router and with it starts the services; the call below then
    // relies on each service starting once.
    g_conteneur->lire(routerProvider);
    // A navigator built again (a new window) finds every service running.
    demarrerLesServicesDeFond(*g_conteneur);
}

void fermerLeConteneur()
{
    if (!g_conteneur)
        return;
    // Withdrawn first, so a navigation during disposal does not go through a source that refers to
    // the closing container. The pointer is reset last, so code run by the disposal still finds
    // the current container, and a second call does nothing.
    ConditionsDeRedirection::installer(nullptr);
    g_conteneur->disposer();
    g_conteneur.reset();
}

// Stops the workers but leaves the container in place; disposing it remains the work of
// fermerLeConteneur.
void interrompreLesTravauxDuConteneur()
{
    // Only a controller already made has workers to stop.
    if (g_conteneur && !g_conteneur->estDispose() && g_conteneur->existe(importProvider))
        controleurDImport(*g_conteneur).interrompreLesTravaux();
}

} // namespace quelso
