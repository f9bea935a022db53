#pragma once
// The entries of the shared state container that the data layer provides: the
// three given values, the background executors, the deferred-write pump, the
// interface repository with its wiring, the door of the interface thread, the
// change counters, and the services of parts built later, declared here with
// the narrow interface the rest of the program uses of them (a later part puts
// its own service in with `Conteneur::remplacer`).
//
// What the background work changes reaches the screens only through the
// counters: `monterDeFond` for changes made by workers, a direct raise for
// changes the user made.
#include "core/db.h"
#include "core/prefs.h"
#include "data/etat/conteneur.h"
#include "data/fond/demande_de_fond.h"
#include "data/fond/executeur_de_fond.h"
#include "data/fond/memoire_de_geste.h"
#include "data/fond/pose_des_gestes.h"
#include "data/metadata/oeuvre_a_enrichir.h"
#include "data/metadata/tmdb_client.h"
#include "data/models.h"
#include "data/repo/repo.h"
#include "data/resonde_episodes.h"

#include <QCoroTask>
#include <QSet>
#include <QTimer>
#include <QString>

#include <optional>

namespace quelso {

// ---- Given at start -------------------------------------------------------------
// The application folder, which holds "torv.sqlite".
extern const Fournisseur<QString> dbDirProvider;
extern const Fournisseur<QString> tempDirProvider;
// The open handle of the interface thread (not owned by the container).
extern const Fournisseur<TorvDb> torvDbProvider;

// ---- Change counters ----------------------------------------------------------
extern const Changeable<int> catalogVersionProvider;
extern const Changeable<int> watchVersionProvider;
extern const Changeable<int> filtreVersionProvider;
extern const Changeable<int> prefsVersionProvider;
extern const Changeable<int> miroirVersionProvider;
extern const Changeable<int> affichesVersionProvider;
// Rises when the account's signed-in state becomes known or changes.
extern const Changeable<int> compteVersionProvider;
// Heavy jobs running (imports, guide refreshes, maintenance runs).
extern const Changeable<int> travauxLourdsProvider;
extern const Changeable<bool> chargementTermineProvider;
extern const Changeable<std::optional<Profile>> activeProfileProvider;

// The last poster wave: the value of the poster version it raised and the group
// keys of the works whose posters changed (empty for every poster).
struct VagueAffiches {
    // A partial wave of more keys than this becomes a full one.
    static constexpr qsizetype kClesMax = 4096;
    int numero = 0;
    QSet<QString> cles;
    // Whether the poster of that group key changed in this wave.
    bool touche(const QString &cle) const { return cles.isEmpty() || cles.contains(cle); }
    // The wave a screen holds after also receiving `plusRecente`.
    VagueAffiches avec(const VagueAffiches &plusRecente) const;
    // One number, one wave, whatever the keys.
    bool operator==(const VagueAffiches &autre) const { return numero == autre.numero; }
};
extern const Changeable<VagueAffiches> vagueAffichesProvider;

// The versions that background work raised in this run, so that a page may
// keep its snapshot until the next one is ready. Only ever added to.
struct OrigineDesVersions {
    QSet<int> catalogue;
    QSet<int> visionnage;
};
extern const Fournisseur<OrigineDesVersions> origineDesVersionsProvider;

// Marks a change made by background work: raises the catalogue version (and
// the watch version with `visionnage`) and records the new values as raised
// by background work.
void monterDeFond(Conteneur &lire, bool visionnage = false);

// ---- Executors and context ------------------------------------------------------
// "torv-fond" (bulk work) and "torv-geste" (work a gesture waits on); without a
// database folder both run requests in place on the interface handle.
extern const Fournisseur<ExecuteurDeFond> executeurDeFondProvider;
extern const Fournisseur<ExecuteurDeFond> lecteurDeGesteProvider;

// The context supplier handed to every component that sends requests on its
// own: the interface repository and the catalogue version, both read at each call.
FournisseurDeContexte contexteCourant(Conteneur &conteneur);

// ---- Services -------------------------------------------------------------------
extern const Fournisseur<TorvPrefs> prefsProvider;
// The interface repository, wired to the counters (kids mode, French-only,
// watch notifications, pushed fingerprints).
extern const Fournisseur<Repo> repoProvider;
// The deferred-write pump on "torv-fond", every 60 ms while writes wait.
extern const Fournisseur<PoseDesGestes> poseDesGestesProvider;
extern const Fournisseur<MemoireDeGeste> memoireDeGesteProvider;
extern const Fournisseur<TmdbClient> tmdbProvider;

// ---- The door of the interface thread -----------------------------------------------
// Closes the interface connection to SQL once the launch has finished, and
// refreshes the mirror through "torv-geste" on each catalogue change.
class GardeDuFil {
public:
    virtual ~GardeDuFil() = default;
    // Mirror requests sent, and the door closings done, in this container.
    virtual int demandesDeMiroir() const = 0;
    virtual bool porteFermee() const = 0;
};
extern const Fournisseur<GardeDuFil> porteDuFilProvider;

// ---- Services of parts built later (narrow seams) ----------------------------------
// The metadata enrichment worker (`TmdbWorker`, data/tmdb_worker.h).
class TravailleurDeMetadonnees {
public:
    virtual ~TravailleurDeMetadonnees() = default;
    // Starts the backfill lanes, once.
    virtual void startBackfill() = 0;
    // Queues for the foreground lanes the works not yet in the cache.
    virtual void ensure(const std::vector<OeuvreAEnrichir> &oeuvres) = 0;
    // Fetches these works with their full details, first, once each.
    virtual void exigerLesDetails(const std::vector<OeuvreAEnrichir> &oeuvres) = 0;
    // True once the foreground side is idle; false after 3 s.
    virtual QCoro::Task<bool> auRepos() = 0;
};
extern const Fournisseur<TravailleurDeMetadonnees> tmdbWorkerProvider;
// Lists the works without fresh metadata (`chercherAEnrichir`,
// data/entretien/maintenance.h); tests put a scripted one in its place.
extern const Fournisseur<ChercheurAEnrichir> chercherAEnrichirProvider;

// The account and sync service.
class ServiceDeSynchro {
public:
    virtual ~ServiceDeSynchro() = default;
    // Sign-in and account creation: an error text to show, or nothing.
    virtual QCoro::Task<std::optional<QString>> login(QString email, QString password) = 0;
    virtual QCoro::Task<std::optional<QString>> register_(QString email, QString password) = 0;
    virtual void logout() = 0;
    // One sync pass; true when it changed local data.
    virtual QCoro::Task<bool> syncNow() = 0;
    // The signed-in state as last seen; unset until known.
    virtual std::optional<bool> connecte() const = 0;
    // Whether an account token is held. The secure store is read in the
    // background: false until it answered (`compteConnu`), and the container's
    // `compteVersionProvider` rises when it does.
    virtual bool isLoggedIn() = 0;
    virtual bool compteConnu() const { return true; }
};
extern const Fournisseur<ServiceDeSynchro> syncProvider;

// The download manager.
class GestionnaireDeTelechargements {
public:
    virtual ~GestionnaireDeTelechargements() = default;
    // The finished download of an item, when there is one.
    virtual std::optional<QString> localFile(const QString &itemType, const QString &itemKey) = 0;
    // Removes the files that no download row claims.
    virtual void balayerLesOrphelins() = 0;
    // Starts the transfer loop again unless it runs.
    virtual void reprendre() = 0;
    virtual void dispose() = 0;
};
// The manager over the interface handle and the folder "downloads" of the
// database folder; not implemented until the downloads part fills it.
extern const Fournisseur<GestionnaireDeTelechargements> gestionnaireDeTelechargementsProvider;
// What the container keeps of the downloads: the manager when there is one,
// and the orphan sweep armed 8 s after creation.
class TelechargementsDuConteneur {
public:
    static constexpr int kDelaiDuBalayageMs = 8000;
    GestionnaireDeTelechargements *gestionnaire = nullptr;
    // Sweeps armed by this entry (one per creation).
    int balayagesArmes = 0;
    bool balayageEnAttente() const;
    std::unique_ptr<QTimer> balayage;
    // False once the container disposed of it.
    std::shared_ptr<bool> vie = std::make_shared<bool>(true);
};
extern const Fournisseur<TelechargementsDuConteneur> downloadsProvider;

// The import controller (`ImportController`, data/etat/controleur_import.h).
class ControleurDImport {
public:
    virtual ~ControleurDImport() = default;
    virtual void disposer() = 0;
};
extern const Fournisseur<ControleurDImport> importProvider;

// Whether the playback service holds a play load (from open to release). The
// layer that owns the service puts in its own; without it, nothing plays.
using LectureTenue = std::function<bool()>;
extern const Fournisseur<LectureTenue> lectureTenueProvider;
// The playback service's current play load, none when nothing is loaded. The
// layer that owns the service puts in its own; without it, nothing plays.
using ChargeEnLecture = std::function<std::shared_ptr<const PlayLoad>()>;
extern const Fournisseur<ChargeEnLecture> chargeEnLectureProvider;

// Episode re-probing of followed series, on "torv-fond"; stopped when the
// container is disposed. The schedulers call `apresImport` after an import
// that ended without error and `apresLecture` once playback of an episode ends.
extern const Fournisseur<ResondeEpisodes> resondeEpisodesProvider;

// ---- Background activities started with the router ------------------------------
// Starts the metadata backfill once the launch has finished.
extern const Fournisseur<Activite> tmdbBackfillProvider;
// Account sync passes: a tick, watch and profile changes, heavy-work retries
// and the player's release (data/etat/ordonnanceurs.h).
extern const Fournisseur<Activite> syncSchedulerProvider;
// Starts episode re-probing: its first pass 90 s later, then every 3 h.
extern const Fournisseur<Activite> episodeRefillProvider;
// Database maintenance, once per run, when the user is away.
extern const Fournisseur<Activite> maintenanceProvider;

// Watches, in this order, the entries that building the router starts:
// the repository, the sync scheduler, the metadata backfill, episode
// re-probing, maintenance, the deferred-write pump, the downloads and the
// door. Each is created once per container, however often this runs.
void demarrerLesServicesDeFond(Conteneur &conteneur);

// Gives the three values start-up has to a new container.
void donnerLesValeurs(Conteneur &conteneur, const std::optional<QString> &dossierBase, const QString &dossierTemporaire,
                      TorvDb &db);

} // namespace quelso
