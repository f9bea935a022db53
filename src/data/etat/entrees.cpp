/*
 * Defines the entries of the container: the values given at start, the version counters, the
 * executors, the services and the background activities. Start-up first puts in the database
 * handle and the folders through donnerLesValeurs, then demarrerLesServicesDeFond reads the
 * entries that must run without a screen asking for them. A factory pulls what it depends on
 * through its Creation and registers there how its service is stopped. Services signal one another
 * through the counters: a raise wakes the listeners, which read the container again. Without a
 * base folder the container still works, with requests run in place and no download manager.
 */
#include "data/etat/entrees.h"

#include "data/telechargements/download_manager.h"

#include "core/journal.h"
#include "data/etat/cablage.h"
#include "data/etat/controleur_import.h"
#include "data/entretien/maintenance.h"
#include "data/demandes/demandes_reglages.h"
#include "data/fond/executeur_sur_place.h"
#include "data/fond/isolat_de_fond.h"
#include "data/tmdb_worker.h"

#include <QCoroFuture>
#include <QDir>

namespace quelso {

namespace {

// The creation step of a service whose part is not built yet.
template <class T>
typename Fournisseur<T>::Fabrique pasEncoreConstruit(const char *nom)
{
    // The closure keeps only the pointer, so nom must be a string literal or live as long as the
    // entry. The throw comes when the entry is first built, not when it is defined.
    return [nom](Creation &) -> std::shared_ptr<T> {
        throw ErreurNonImplementee(QLatin1StringView(nom) + QStringLiteral(" n est pas encore construit"));
    };
}

// The database folder, absent when the container was given none.
std::optional<QString> dossierBase(Creation &c)
{
    // Only the "not given" error becomes an empty result; any other exception still reaches the
    // caller.
    try {
        return c.regarder(dbDirProvider);
    } catch (const ErreurNonImplementee &) {
        return std::nullopt;
    }
}

// Builds one executor per call, so the two entries that use it get separate ones. With a base
// folder it is an IsolatDeFond carrying nom; without one it is an ExecuteurSurPlace on the
// container's own handle, and nom goes unused.
std::shared_ptr<ExecuteurDeFond> creerExecuteur(Creation &c, const QString &nom)
{
    TorvDb &db = c.regarder(torvDbProvider);
    const std::optional<QString> dossier = dossierBase(c);
    std::shared_ptr<ExecuteurDeFond> executeur;
    if (dossier)
        executeur = std::make_shared<IsolatDeFond>(*dossier, &db, nom);
    else
        executeur = std::make_shared<ExecuteurSurPlace>(db);
    c.aLaDisposition([e = executeur.get()] { e->fermer(); });
    return executeur;
}

// What the episode re-probe reads of the container, and the raise it asks for.
class ResondeDansLeConteneur final : public ServicesDeResonde {
public:
    explicit ResondeDansLeConteneur(Conteneur &conteneur) : conteneur_(conteneur) {}

    // Read afresh at each call, so the context carries the catalogue version of that moment, not
    // the one at construction.
    ContexteDeFond contexte() override
    {
        return contexteDeFond(conteneur_.lire(repoProvider), conteneur_.lire(catalogVersionProvider));
    }
    // The entry holds a function that may be empty; an empty one counts as no playback, since
    // calling it would throw.
    bool enLecture() override
    {
        const LectureTenue &lecture = conteneur_.lire(lectureTenueProvider);
        return lecture && lecture();
    }
    int travauxLourds() override { return conteneur_.lire(travauxLourdsProvider); }
    void monterCatalogue() override { monterDeFond(conteneur_); }

private:
    Conteneur &conteneur_;
};

} // namespace

// ---- Given at start ------------------------------------------------------------------
const Fournisseur<QString> dbDirProvider{"dbDirProvider"};
const Fournisseur<QString> tempDirProvider{"tempDirProvider"};
const Fournisseur<TorvDb> torvDbProvider{"torvDbProvider"};

// An absent base folder leaves dbDirProvider without a value, which dossierBase() later turns into
// an empty result. The temporary folder and the database are given in either case.
void donnerLesValeurs(Conteneur &conteneur, const std::optional<QString> &dossierBase, const QString &dossierTemporaire,
                      TorvDb &db)
{
    if (dossierBase)
        conteneur.donner(dbDirProvider, std::make_shared<QString>(*dossierBase));
    conteneur.donner(tempDirProvider, std::make_shared<QString>(dossierTemporaire));
    // Start-up owns the handle and closes it after the container is gone.
    conteneur.donner(torvDbProvider, std::shared_ptr<TorvDb>(&db, [](TorvDb *) {}));
}

// ---- Counters ------------------------------------------------------------------------
const Changeable<int> catalogVersionProvider{"catalogVersionProvider", 0};
const Changeable<int> watchVersionProvider{"watchVersionProvider", 0};
const Changeable<int> filtreVersionProvider{"filtreVersionProvider", 0};
const Changeable<int> prefsVersionProvider{"prefsVersionProvider", 0};
const Changeable<int> miroirVersionProvider{"miroirVersionProvider", 0};
const Changeable<int> affichesVersionProvider{"affichesVersionProvider", 0};
const Changeable<int> compteVersionProvider{"compteVersionProvider", 0};
// Kept by the import controller while heavy work runs, and read by the episode re-probe through
// travauxLourds().
const Changeable<int> travauxLourdsProvider{"travauxLourdsProvider", 0};
// Turning true is what sets off tmdbBackfillProvider's start.
const Changeable<bool> chargementTermineProvider{"chargementTermineProvider", false};
const Changeable<std::optional<Profile>> activeProfileProvider{"activeProfileProvider", std::nullopt};
// Merges two waves under the newer number. Keys are joined only when both waves have some and the
// two sizes add up to at most kClesMax; a key present in both counts twice in that sum. Otherwise
// the result has no keys, so a wave without keys is never narrowed to the other's.
VagueAffiches VagueAffiches::avec(const VagueAffiches &plusRecente) const
{
    if (!cles.isEmpty() && !plusRecente.cles.isEmpty() && cles.size() + plusRecente.cles.size() <= kClesMax)
        return VagueAffiches{.numero = plusRecente.numero, .cles = cles + plusRecente.cles};
    return VagueAffiches{.numero = plusRecente.numero};
}

const Changeable<VagueAffiches> vagueAffichesProvider{"vagueAffichesProvider", VagueAffiches{}};

// Holds the version numbers that monterDeFond raised, so a listener can tell a background raise
// from another one.
const Fournisseur<OrigineDesVersions> origineDesVersionsProvider{
    "origineDesVersionsProvider", [](Creation &) { return std::make_shared<OrigineDesVersions>(); }};

// Raises the catalogue version by one and, with visionnage, the watch version too. With the
// catalogue at 7 and the watch at 3, it records 8 and sets 8, then records 4 and sets 4. Catalogue
// listeners are therefore notified before the watch version moves.
void monterDeFond(Conteneur &lire, bool visionnage)
{
    // Recorded before the raise: its listeners ask where it came from.
    OrigineDesVersions &origine = lire.lire(origineDesVersionsProvider);
    const int catalogue = lire.lire(catalogVersionProvider) + 1;
    origine.catalogue.insert(catalogue);
    lire.poser(catalogVersionProvider, catalogue);
    if (visionnage) {
        const int vision = lire.lire(watchVersionProvider) + 1;
        origine.visionnage.insert(vision);
        lire.poser(watchVersionProvider, vision);
    }
}

// ---- Executors and context ----------------------------------------------------------
const Fournisseur<ExecuteurDeFond> executeurDeFondProvider{
    "executeurDeFondProvider", [](Creation &c) { return creerExecuteur(c, QStringLiteral("torv-fond")); }};
const Fournisseur<ExecuteurDeFond> lecteurDeGesteProvider{
    "lecteurDeGesteProvider", [](Creation &c) { return creerExecuteur(c, QStringLiteral("torv-geste")); }};

// Returns a function that builds the context when called, not now, so a service that keeps it sees
// later catalogue versions. It holds the container by reference and must not be called once that
// is gone.
FournisseurDeContexte contexteCourant(Conteneur &conteneur)
{
    return [&conteneur] { return contexteDeFond(conteneur.lire(repoProvider), conteneur.lire(catalogVersionProvider)); };
}

// ---- Services ----------------------------------------------------------------------------
const Fournisseur<TorvPrefs> prefsProvider{"prefsProvider", [](Creation &c) {
                                               // The stored callback refers to the container
                                               // itself, not to the Creation, which serves only
                                               // while the entry is built.
                                               Conteneur &conteneur = c.conteneur();
                                               return std::make_shared<TorvPrefs>(
                                                   c.regarder(torvDbProvider),
                                                   [&conteneur] { conteneur.monter(prefsVersionProvider); });
                                           }};

const Fournisseur<Repo> repoProvider{"repoProvider", &creerLeDepotDuFil};
const Fournisseur<PoseDesGestes> poseDesGestesProvider{"poseDesGestesProvider", &creerLaPose};
const Fournisseur<GardeDuFil> porteDuFilProvider{"porteDuFilProvider", &creerLaGardeDuFil};

const Fournisseur<MemoireDeGeste> memoireDeGesteProvider{
    "memoireDeGesteProvider", [](Creation &c) {
        // Uses the "torv-geste" executor, apart from the "torv-fond" one that the TMDB client, the
        // re-probe and the download sweep share.
        return std::make_shared<MemoireDeGeste>(c.regarder(lecteurDeGesteProvider), contexteCourant(c.conteneur()));
    }};

const Fournisseur<TmdbClient> tmdbProvider{
    "tmdbProvider", [](Creation &c) {
        auto client = std::make_shared<TmdbClient>(c.regarder(torvDbProvider));
        // Its record reads and writes go to "torv-fond", never to the interface connection.
        client->poserExecuteur(&c.regarder(executeurDeFondProvider), contexteCourant(c.conteneur()));
        c.aLaDisposition([t = client.get()] { t->fermer(); });
        return client;
    }};

// ---- Services of parts built later -------------------------------------------------------
const Fournisseur<TravailleurDeMetadonnees> tmdbWorkerProvider{
    "tmdbWorkerProvider", [](Creation &c) { return creerTmdbWorker(c); }};
const Fournisseur<ChercheurAEnrichir> chercherAEnrichirProvider{
    "chercherAEnrichirProvider", [](Creation &) {
        // The parameters are taken by value: the coroutine frame keeps its own copies, so chemin
        // stays valid while the search is awaited.
        return std::make_shared<ChercheurAEnrichir>(
            [](QString chemin, qint64 seuil) -> QCoro::Task<std::vector<OeuvreAEnrichir>> {
                co_return co_await chercherAEnrichir(chemin, seuil);
            });
    }};
const Fournisseur<ServiceDeSynchro> syncProvider{"syncProvider",
                                                 pasEncoreConstruit<ServiceDeSynchro>("syncProvider")};
const Fournisseur<ControleurDImport> importProvider{"importProvider", [](Creation &c) {
                                                        // Must be made as a shared_ptr, since the controller
                                                        // derives from enable_shared_from_this.
                                                        auto controleur = std::make_shared<ImportController>(c.conteneur());
                                                        // The closure owns a share of the controller, so the
                                                        // object still exists when disposer() interrupts the
                                                        // workers.
                                                        c.aLaDisposition([controleur] { controleur->disposer(); });
                                                        return std::static_pointer_cast<ControleurDImport>(controleur);
                                                    }};
const Fournisseur<GestionnaireDeTelechargements> gestionnaireDeTelechargementsProvider{
    "gestionnaireDeTelechargementsProvider", [](Creation &c) -> std::shared_ptr<GestionnaireDeTelechargements> {
        TorvDb &db = c.regarder(torvDbProvider);
        const std::optional<QString> base = dossierBase(c);
        // downloadsProvider catches this error and goes on without a manager.
        if (!base)
            throw ErreurNonImplementee(QStringLiteral("gestionnaireDeTelechargementsProvider sans dossier de base"));
        auto gestionnaire = std::make_shared<DownloadManager>(db, QDir(*base).filePath(QStringLiteral("downloads")));
        c.aLaDisposition([g = gestionnaire.get()] { g->dispose(); });
        return gestionnaire;
    }};

// True from the arming of the timer until it fires. A sweep already running on the worker no
// longer counts as waiting.
bool TelechargementsDuConteneur::balayageEnAttente() const { return balayage && balayage->isActive(); }

namespace {

// The sweep runs on "torv-fond"; when it finds transfers waiting or running
// and the manager still lives, the transfer loop resumes.
QCoro::Task<> balayerPuisReprendre(Conteneur &conteneur, std::shared_ptr<bool> vie)
{
    std::optional<QFuture<std::optional<bool>>> reponse;
    // The try covers the reads and the sending of the request; the wait for the answer stands
    // outside it.
    try {
        // Must name the same folder as the one given to DownloadManager, or the sweep would look
        // in the wrong place.
        const QString dossier = QDir(conteneur.lire(dbDirProvider)).filePath(QStringLiteral("downloads"));
        reponse = conteneur.lire(executeurDeFondProvider)
                      .demander(DemandeMenageTelechargements{dossier}, contexteCourant(conteneur)());
    } catch (const std::exception &) {
        // No worker to sweep with: the transfers start with the next enqueue.
        co_return;
    }
    const std::optional<bool> enFile = co_await *reponse;
    // The container may have gone during the wait. The flag is tested first because it is shared
    // and outlives the container, whereas conteneur is a plain reference. A missing answer counts
    // as nothing queued.
    if (!*vie || conteneur.estDispose() || !enFile.value_or(false))
        co_return;
    TelechargementsDuConteneur &t = conteneur.lire(downloadsProvider);
    if (t.gestionnaire)
        t.gestionnaire->reprendre();
}

} // namespace

const Fournisseur<TelechargementsDuConteneur> downloadsProvider{
    "downloadsProvider", [](Creation &c) {
        // Read outside the try below, so a container without a database fails this entry instead
        // of yielding one without a manager.
        c.regarder(torvDbProvider);
        dossierBase(c);
        auto telechargements = std::make_shared<TelechargementsDuConteneur>();
        // With no base folder the entry is still built, its manager left unset; the timer and the
        // disposal both test for that.
        try {
            telechargements->gestionnaire = &c.lire(gestionnaireDeTelechargementsProvider);
        } catch (const ErreurNonImplementee &) {
        }
        // Files left behind by a run that ended mid-download are swept once
        // the start has settled.
        telechargements->balayage = std::make_unique<QTimer>();
        telechargements->balayage->setSingleShot(true);
        telechargements->balayage->setInterval(TelechargementsDuConteneur::kDelaiDuBalayageMs);
        // The timer's slot gets a raw pointer: a shared one would form a cycle, since the object
        // owns the timer and the timer owns the slot, and neither would be freed.
        TelechargementsDuConteneur *t = telechargements.get();
        Conteneur &conteneur = c.conteneur();
        QObject::connect(t->balayage.get(), &QTimer::timeout, [t, &conteneur] {
            if (!t->gestionnaire || conteneur.estDispose())
                return;
            // The coroutine receives its own share of the life flag, which it can still read after
            // this object is destroyed.
            auto tache = balayerPuisReprendre(conteneur, t->vie);
        });
        t->balayage->start();
        ++t->balayagesArmes;
        // The flag falls first, so a sweep still awaiting its answer resumes nothing; then the
        // timer is stopped before it can launch another.
        c.aLaDisposition([t] {
            *t->vie = false;
            t->balayage->stop();
            if (t->gestionnaire)
                t->gestionnaire->dispose();
        });
        return telechargements;
    }};

// ---- Background activities -------------------------------------------------------------
const Fournisseur<Activite> tmdbBackfillProvider{
    "tmdbBackfillProvider", [](Creation &c) {
        Conteneur &conteneur = c.conteneur();
        // Set at disposal: a start still to come then does nothing.
        auto fini = std::make_shared<bool>(false);
        // Shared between the direct call and the listener, so the backfill starts once even if the
        // loading flag turns true again.
        auto lance = std::make_shared<bool>(false);
        auto demarrer = [&conteneur, fini, lance] {
            if (*fini || *lance)
                return;
            try {
                // Read before lance is set: if the worker cannot be built, lance stays false and a
                // later change to true tries again.
                TravailleurDeMetadonnees &travailleur = conteneur.lire(tmdbWorkerProvider);
                *lance = true;
                travailleur.startBackfill();
            } catch (const ErreurNonImplementee &) {
            }
        };
        // Covers a loading that ended before this entry was built; the listener below sees only
        // later changes.
        if (c.lire(chargementTermineProvider))
            demarrer();
        c.ecouter(chargementTermineProvider, [demarrer](bool, bool termine) {
            if (termine)
                demarrer();
        });
        c.aLaDisposition([fini] { *fini = true; });
        return std::make_shared<Activite>();
    }};

// As long as this default stands, the re-probe's enLecture() answers false.
const Fournisseur<LectureTenue> lectureTenueProvider{
    "lectureTenueProvider", [](Creation &) { return std::make_shared<LectureTenue>([] { return false; }); }};

const Fournisseur<ResondeEpisodes> resondeEpisodesProvider{
    "resondeEpisodesProvider", [](Creation &c) {
        Conteneur &conteneur = c.conteneur();
        DependancesResonde d;
        d.executeur = &c.regarder(executeurDeFondProvider);
        // Made before the service, the playback flag is disposed after it.
        c.lire(lectureTenueProvider);
        d.services = std::make_shared<ResondeDansLeConteneur>(conteneur);
        auto service = std::make_shared<ResondeEpisodes>(std::move(d));
        c.aLaDisposition([s = service.get()] { s->arreter(); });
        return service;
    }};

// The default reports nothing playing, and with it episodeRefillProvider never remembers an
// episode.
const Fournisseur<ChargeEnLecture> chargeEnLectureProvider{
    "chargeEnLectureProvider", [](Creation &) {
        return std::make_shared<ChargeEnLecture>([] { return std::shared_ptr<const PlayLoad>(); });
    }};

const Fournisseur<Activite> episodeRefillProvider{
    "episodeRefillProvider", [](Creation &c) {
        ResondeEpisodes &resonde = c.regarder(resondeEpisodesProvider);
        Conteneur &conteneur = c.conteneur();
        // An import that ended well may have brought new episodes of followed series.
        c.ecouter(importStateProvider, [&resonde](const ImportState &avant, const ImportState &apres) {
            // Only the passage from running to idle counts; changes of stage or count during the
            // run are ignored.
            if (avant.running && !apres.running && !apres.error)
                resonde.apresImport();
        });
        // The episode playing is remembered at each watch change; the first
        // change once nothing plays any more asks for its series again.
        auto episode = std::make_shared<std::optional<qint64>>();
        c.ecouter(watchVersionProvider, [&conteneur, &resonde, episode](int, int) {
            if (conteneur.estDispose())
                return;
            const std::shared_ptr<const PlayLoad> charge = conteneur.lire(chargeEnLectureProvider)();
            if (!charge) {
                // The exchange empties the memory as it reads it, so the request goes out once.
                // With episode 12 playing, a change stores 12; the first change with nothing
                // playing calls apresLecture(12), and the next finds nothing. A load that is not
                // an episode stores nothing, so its end asks for nothing.
                if (const std::optional<qint64> vu = std::exchange(*episode, std::nullopt))
                    resonde.apresLecture(*vu);
                return;
            }
            *episode = charge->itemType == kTypeEpisode ? charge->episodeId : std::nullopt;
        });
        // Started after both listeners are in place.
        resonde.demarrer();
        return std::make_shared<Activite>();
    }};

void demarrerLesServicesDeFond(Conteneur &conteneur)
{
    // Generic because the entries hold different types. Reading an entry is what builds it; the
    // returned reference is dropped, as the container keeps the service.
    const auto demarrer = [&conteneur](const auto &entree) {
        try {
            conteneur.lire(entree);
        } catch (const std::exception &erreur) {
            // One service that cannot start leaves the others running.
            torvJournal(QStringLiteral("conteneur: ") + entree.nom() + QStringLiteral(" ECHEC au demarrage (")
                            + typeDeLErreur(erreur) + QStringLiteral(" : ") + texteDeLErreur(erreur) + QLatin1Char(')'),
                        true);
        }
    };
    demarrer(repoProvider);
    demarrer(syncSchedulerProvider);
    demarrer(tmdbBackfillProvider);
    demarrer(episodeRefillProvider);
    demarrer(maintenanceProvider);
    demarrer(poseDesGestesProvider);
    demarrer(downloadsProvider);
    demarrer(porteDuFilProvider);
}

} // namespace quelso
