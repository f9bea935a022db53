// The schedulers that start background work nobody asked for: maintenance
// once per run when the user is away, and episode re-probing after imports
// and watched episodes.
#include "data/etat/ordonnanceurs.h"

#include "core/db.h"
#include "core/dernier_geste.h"
#include "core/horloge.h"
#include "platform/instrument.h"
#include "core/journal.h"
#include "core/minuteries.h"
#include "data/etat/entrees.h"
#include "data/repo/repo.h"
#include "data/synchro/sync_service.h"
#include "platform/cycle_de_vie.h"

#include <QCoroFuture>
#include <QDir>

namespace quelso {

// The run reads its function from this entry, so one put in its place is what gets launched.
const Fournisseur<LancerEntretien> lancerEntretienProvider{
    "lancerEntretienProvider", [](Creation &) { return std::make_shared<LancerEntretien>(&runMaintenance); }};

namespace {

// The calling thread's timer source, read at each use: one installed for a
// while (a simulated clock) may be gone by the time a timer is cancelled.
struct MinuteriesDuFil {
    SourceDeMinuteries *operator->() const { return &minuteriesDuFil(); }
};

// Declared early because the lifecycle listener calls `tenter`, while the state that `tenter`
// works on owns that listener.
struct EtatEntretien;
void tenter(const std::shared_ptr<EtatEntretien> &e, const QString &raison, bool masquage);

// The window going to the background tries a run (while the state lives).
class EcouteDeLEntretien final : public EcouteurDeCycle {
public:
    // Weak, because the state owns this listener: a shared_ptr here would form a cycle and neither
    // would be freed.
    explicit EcouteDeLEntretien(std::weak_ptr<EtatEntretien> etat) : etat_(std::move(etat)) {}
    void surCache() override { tenterSiVivant(QStringLiteral("application masquee")); }
    void surPause() override { tenterSiVivant(QStringLiteral("application en arriere-plan")); }

private:
    void tenterSiVivant(const QString &motif)
    {
        if (auto etat = etat_.lock())
            tenter(etat, motif, true);
    }

    std::weak_ptr<EtatEntretien> etat_;
};

// State of the maintenance scheduler. `parti` goes from false to true once and is not reset, which
// limits a container to one run; `report` and `premier` hold a timer id only while that timer is
// armed.
struct EtatEntretien {
    Conteneur *conteneur = nullptr;
    MinuteriesDuFil minuteries;
    CycleDeVie *cycle = nullptr;
    std::unique_ptr<EcouteDeLEntretien> ecoute;
    bool vivant = true;
    bool parti = false;
    int reports = 0;
    std::optional<quint64> report;
    std::optional<quint64> premier;
};

// Does nothing when no retry is armed; the id is cleared so that it is not cancelled twice.
void annulerReport(EtatEntretien &e)
{
    if (e.report)
        e.minuteries->annuler(*e.report);
    e.report.reset();
}

// Runs maintenance and applies its result to the container. The shared_ptr is taken by value so
// that the state outlives the suspension, even if the container is disposed of meanwhile.
QCoro::Task<> lancerLEntretien(std::shared_ptr<EtatEntretien> e)
{
    Conteneur &k = *e->conteneur;
    TorvDb &db = k.lire(torvDbProvider);
    const qint64 maintenant = maintenantLocal().toSecsSinceEpoch();
    // While this count is raised, `passe` puts sync off. It must come down again on success and on
    // failure alike.
    k.poser(travauxLourdsProvider, k.lire(travauxLourdsProvider) + 1);
    // Only the label depends on the age of the last backup: at 23 h (82,800 s) it is the plain
    // one, at 25 h (90,000 s) the one that mentions a backup.
    const QString libelle = maintenant - db.sauvegardeTs() < 86'400 ? QString(kLibelleEntretien)
                                                                      : QString(kLibelleEntretienSauvegarde);
    auto lourd = std::make_unique<TravailLourd>(libelle);
    std::optional<MaintenanceReport> rapport;
    // The exception is kept aside so that the cleanup below runs on both paths before it is thrown
    // again.
    std::exception_ptr echec;
    try {
        const QString chemin = QDir(k.lire(dbDirProvider)).filePath(QStringLiteral("torv.sqlite"));
        QFuture<MaintenanceReport> futur = k.lire(lancerEntretienProvider)(chemin, true);
        rapport = co_await futur;
    } catch (...) {
        echec = std::current_exception();
    }
    lourd.reset();
    // `vivant` is tested first: once it is false the container may be gone, and `k` must not be
    // touched.
    if (e->vivant && !k.estDispose())
        k.poser(travauxLourdsProvider, k.lire(travauxLourdsProvider) - 1);
    if (echec)
        std::rethrow_exception(echec);
    torvJournal(rapport->toString());
    if (!e->vivant || k.estDispose())
        co_return;
    // Records the time taken before the run, and only if a backup was made; otherwise the previous
    // date stands.
    if (rapport->backedUp)
        db.poserSauvegardeTs(maintenant);
    // Newly indexed people change what the catalogue shows, so its version rises; the watch
    // version stays as it is.
    if (rapport->peopleIndexed > 0)
        monterDeFond(k);
}

// Nobody awaits this task, so a standard exception has to end here, as a journal line. `parti`
// stays set: a failed run is not tried again.
QCoro::Task<> lancerSansAttendre(std::shared_ptr<EtatEntretien> e)
{
    try {
        co_await lancerLEntretien(e);
    } catch (const std::exception &erreur) {
        torvJournal(QStringLiteral("entretien: ECHEC ") + QString::fromUtf8(erreur.what()));
    }
}

// Starts the run or puts it off. Playback and heavy work always hold it back; a recent gesture
// does so only when `masquage` is false, since a hidden window already tells that the user has
// left.
void tenter(const std::shared_ptr<EtatEntretien> &e, const QString &raison, bool masquage)
{
    if (e->parti || !e->vivant)
        return;
    Conteneur &k = *e->conteneur;
    const bool geste = !masquage && !DernierGeste::calmeDepuis();
    const bool lecture = k.lire(lectureTenueProvider)();
    // The backup copies the whole file: beside an import or the guide's
    // writes it restarts on every commit and slows both down.
    const bool lourd = k.lire(travauxLourdsProvider) >= 1;
    // At most one retry is pending: an attempt made while one waits replaces it, and the full
    // delay starts over.
    annulerReport(*e);
    if (!lecture && !geste && !lourd) {
        // Set before the launch, so that any later timer or lifecycle event returns at the first
        // test.
        e->parti = true;
        torvJournal(QStringLiteral("entretien: depart (") + raison + QLatin1Char(')'), false);
        // Dropping the task does not stop the coroutine, which holds its own reference to the
        // state.
        auto tache = lancerSansAttendre(e);
        return;
    }
    std::weak_ptr<EtatEntretien> faible = e;
    e->report = e->minuteries->armer(ordonnanceurs::kReportEntretien, [faible] {
        if (auto etat = faible.lock()) {
            // This timer has already fired; its id is cleared first so that `tenter` does not
            // cancel a spent one.
            etat->report.reset();
            tenter(etat, QStringLiteral("report de 10 min"), false);
        }
    });
    ++e->reports;
    // Names one cause even when several apply: playback comes before heavy work, and heavy work
    // before a gesture.
    torvJournal(QStringLiteral("entretien: reporte de 10 min (") + raison + QStringLiteral(" : ")
                    + (lecture ? QStringLiteral("lecture en cours")
                       : lourd ? QStringLiteral("import ou guide en cours")
                               : QStringLiteral("un geste il y a moins de 2 min"))
                    + QLatin1Char(')'),
                false);
    // A reminder on every multiple of the constant. The age is in whole days: 200,000 s since the
    // last backup gives 2, and less than a day gives 0.
    if (e->reports % ordonnanceurs::kReportsAvantRappel == 0) {
        const qint64 derniere = k.lire(torvDbProvider).sauvegardeTs();
        const QString depuis =
            derniere > 0 ? QStringLiteral("il y a ")
                               + QString::number((maintenantLocal().toSecsSinceEpoch() - derniere) / 86'400)
                               + QStringLiteral(" j")
                         : QStringLiteral("jamais faite");
        torvJournal(QStringLiteral("entretien: toujours pas parti apres ") + QString::number(e->reports)
                        + QStringLiteral(" reports (")
                        + dureeCourte(qint64(e->reports) * ordonnanceurs::kReportEntretien.count())
                        + QStringLiteral(") ; derniere sauvegarde ") + depuis,
                    false);
    }
}

// ---- Sync scheduler ---------------------------------------------------------------------

struct EtatSynchro {
    Conteneur *conteneur = nullptr;
    MinuteriesDuFil minuteries;
    ServiceDeSynchro *service = nullptr;
    bool vivant = true;
    // True while this scheduler raises the versions itself, so that its watch listener does not
    // answer a sync with another sync.
    bool monteeInterne = false;
    std::optional<quint64> reessai, visionnage, profil, tic, liberation;
    // Half the minimum makes the first elapsed time huge, while subtracting the minimum itself
    // would overflow.
    qint64 derniereVisionnageMs = std::numeric_limits<qint64>::min() / 2;
    int tics = 0;
    bool premierProfil = true;
    std::optional<qint64> profilPrecedent;

    void annuler(std::optional<quint64> &m)
    {
        if (m)
            minuteries->annuler(*m);
        m.reset();
    }
    // An unset state is not "signed out": passes still go ahead until the service reports false.
    bool deconnecte() const { return service->connecte() == std::optional<bool>(false); }
};

// The flag comes down on the exception path too; left up, it would make the scheduler ignore every
// later watch change.
void monterLesVersions(EtatSynchro &e)
{
    e.monteeInterne = true;
    try {
        monterDeFond(*e.conteneur, true);
    } catch (...) {
        e.monteeInterne = false;
        throw;
    }
    e.monteeInterne = false;
}

void demanderUnePasse(const std::shared_ptr<EtatSynchro> &e);

// One sync pass. Signed out, it ends without a retry; during heavy work it arms a single retry,
// replacing the one already waiting.
QCoro::Task<> passe(std::shared_ptr<EtatSynchro> e)
{
    if (!e->vivant || e->deconnecte())
        co_return;
    if (e->conteneur->lire(travauxLourdsProvider) >= 1) {
        torvJournal(QStringLiteral("synchro: reportee (travail lourd en cours)"));
        e->annuler(e->reessai);
        std::weak_ptr<EtatSynchro> faible = e;
        e->reessai = e->minuteries->armer(ordonnanceurs::kReessaiSynchro, [faible] {
            if (auto etat = faible.lock()) {
                etat->reessai.reset();
                demanderUnePasse(etat);
            }
        });
        co_return;
    }
    try {
        const bool change = co_await e->service->syncNow();
        // Checked again after the wait, because the container may have been disposed of during the
        // sync.
        if (change && e->vivant && !e->conteneur->estDispose())
            monterLesVersions(*e);
    } catch (const std::exception &erreur) {
        torvJournal(QStringLiteral("synchro: ECHEC ") + QString::fromUtf8(erreur.what()));
    }
}

// The zero delay starts the pass from the event loop rather than inside the caller, which may be a
// counter's listener or a callback of the service. The timer id is not kept, so disposal cannot
// cancel it: the `vivant` test stops it instead.
void demanderUnePasse(const std::shared_ptr<EtatSynchro> &e)
{
    std::weak_ptr<EtatSynchro> faible = e;
    e->minuteries->armer(std::chrono::milliseconds(0), [faible] {
        if (auto etat = faible.lock(); etat && etat->vivant)
            auto tache = passe(etat);
    });
}

// Arms the timer held in the given member and requests a pass when it fires. Calling again for the
// same member restarts the wait, so a burst of changes ends in one request.
void armerApres(const std::shared_ptr<EtatSynchro> &e, std::optional<quint64> EtatSynchro::*minuterie,
                std::chrono::milliseconds delai, std::function<void(EtatSynchro &)> avant = {})
{
    e->annuler((*e).*minuterie);
    std::weak_ptr<EtatSynchro> faible = e;
    (*e).*minuterie = e->minuteries->armer(delai, [faible, minuterie, avant] {
        if (auto etat = faible.lock(); etat && etat->vivant) {
            ((*etat).*minuterie).reset();
            // Runs when the timer fires, not when it is armed, so a time noted here is that of the
            // request.
            if (avant)
                avant(*etat);
            demanderUnePasse(etat);
        }
    });
}

// A chain of single-shot timers: each callback arms the next, and the chain ends once the state is
// dead.
void armerLeTic(const std::shared_ptr<EtatSynchro> &e)
{
    std::weak_ptr<EtatSynchro> faible = e;
    e->tic = e->minuteries->armer(ordonnanceurs::kTicSynchro, [faible] {
        auto etat = faible.lock();
        if (!etat || !etat->vivant)
            return;
        ++etat->tics;
        // During playback each tick requests a pass; otherwise one in three does, at ticks 3, 6, 9
        // and so on.
        if (etat->conteneur->lire(lectureTenueProvider)() || etat->tics % 3 == 0)
            demanderUnePasse(etat);
        armerLeTic(etat);
    });
}

} // namespace

// Starts as an empty function. The sync scheduler fills it and empties it on disposal, so a caller
// must test it first.
const Fournisseur<ApresLiberation> liberationDuLecteurProvider{
    "liberationDuLecteurProvider", [](Creation &) { return std::make_shared<ApresLiberation>(); }};

const Fournisseur<Activite> syncSchedulerProvider{
    "syncSchedulerProvider", [](Creation &c) {
        Conteneur &k = c.conteneur();
        ServiceDeSynchro *service = nullptr;
        try {
            service = &c.regarder(syncProvider);
        } catch (const ErreurNonImplementee &) {
            // Without a sync service the activity exists but arms and listens to nothing.
            return std::make_shared<Activite>();
        }
        auto e = std::make_shared<EtatSynchro>();
        e->conteneur = &k;
        e->service = service;
        std::weak_ptr<EtatSynchro> faible = e;
        // These callbacks exist only on the concrete service; another implementation still gets
        // the tick and the listeners below. They hold the state weakly, so they do nothing once it
        // is gone.
        if (auto *sync = dynamic_cast<SyncService *>(service)) {
            sync->surChangement = [faible] {
                if (auto etat = faible.lock(); etat && etat->vivant)
                    monterLesVersions(*etat);
            };
            sync->surReglages = [faible] {
                auto etat = faible.lock();
                if (!etat || !etat->vivant)
                    return;
                Conteneur &kk = *etat->conteneur;
                try {
                    // The repository is invalidated before the counters rise, so that whoever they
                    // wake reads it afterwards. The counters rise even when there is no
                    // repository.
                    kk.lire(repoProvider).invalidateCatalog();
                } catch (const ErreurNonImplementee &) {
                }
                kk.monter(filtreVersionProvider);
                kk.monter(prefsVersionProvider);
            };
            sync->demanderPasse = [faible] {
                if (auto etat = faible.lock(); etat && etat->vivant)
                    demanderUnePasse(etat);
            };
        }
        armerLeTic(e);
        c.ecouter(watchVersionProvider, [faible](int, int) {
            auto e = faible.lock();
            if (!e || !e->vivant || e->monteeInterne || e->deconnecte()
                || e->conteneur->lire(lectureTenueProvider)())
                return;
            // Spaces out the passes caused by watching. If the wait were 60 s, a change 20 s after
            // the last request would arm 40 s, and another at 30 s would arm 30 s: both aim at the
            // same moment. Past the wait, the other delay applies and each new change restarts it.
            const qint64 ecoule = monotoneNs() / 1'000'000 - e->derniereVisionnageMs;
            const std::chrono::milliseconds delai = ecoule < ordonnanceurs::kAttenteVisionnage.count()
                                                        ? ordonnanceurs::kAttenteVisionnage
                                                              - std::chrono::milliseconds(ecoule)
                                                        : ordonnanceurs::kVisionnageApresPasse;
            armerApres(e, &EtatSynchro::visionnage, delai,
                       [](EtatSynchro &etat) { etat.derniereVisionnageMs = monotoneNs() / 1'000'000; });
        });
        {
            const std::optional<Profile> &p = k.lire(activeProfileProvider);
            e->profilPrecedent = p ? std::optional(p->id) : std::nullopt;
        }
        c.ecouter(activeProfileProvider, [faible](const std::optional<Profile> &avant,
                                                  const std::optional<Profile> &apres) {
            auto e = faible.lock();
            if (!e || !e->vivant || !e->conteneur->lire(chargementTermineProvider) || !apres)
                return;
            // The same id means the profile was edited, not switched.
            if (avant && avant->id == apres->id)
                return;
            // The first switch that passes the tests above only clears this flag; the next one
            // arms a pass.
            if (e->premierProfil) {
                e->premierProfil = false;
                return;
            }
            armerApres(e, &EtatSynchro::profil, ordonnanceurs::kAttenteProfil);
        });
        k.lire(liberationDuLecteurProvider) = [faible] {
            if (auto e = faible.lock(); e && e->vivant)
                armerApres(e, &EtatSynchro::liberation, ordonnanceurs::kApresLiberation);
        };
        // This closure holds the lasting strong reference to the state; the timers and listeners
        // hold weak ones. Captured weakly here, the state would die as soon as creation ends.
        c.aLaDisposition([e] {
            e->vivant = false;
            e->annuler(e->reessai);
            e->annuler(e->visionnage);
            e->annuler(e->profil);
            e->annuler(e->tic);
            e->annuler(e->liberation);
            // Tested first so that disposal does not create the entry merely to empty it.
            if (e->conteneur->existe(liberationDuLecteurProvider))
                e->conteneur->lire(liberationDuLecteurProvider) = nullptr;
        });
        return std::make_shared<Activite>();
    }};

const Fournisseur<Activite> maintenanceProvider{
    "maintenanceProvider", [](Creation &c) {
        auto e = std::make_shared<EtatEntretien>();
        e->conteneur = &c.conteneur();
        std::weak_ptr<EtatEntretien> faible = e;
        e->premier = e->minuteries->armer(ordonnanceurs::kPremierEntretien, [faible] {
            if (auto etat = faible.lock()) {
                etat->premier.reset();
                tenter(etat, QStringLiteral("90 s apres le lancement"), false);
            }
        });
        // May be null; attempts then come from the timers alone.
        e->cycle = cycleDeVieCourant();
        if (e->cycle) {
            e->ecoute = std::make_unique<EcouteDeLEntretien>(faible);
            e->cycle->ecouter(*e->ecoute);
        }
        // As with the sync state, this capture is what keeps the maintenance state alive between
        // events.
        c.aLaDisposition([e] {
            e->vivant = false;
            annulerReport(*e);
            if (e->premier)
                e->minuteries->annuler(*e->premier);
            e->premier.reset();
            // Compares the pointers before using the stored one: the listener is withdrawn only if
            // the lifecycle it was registered with is still the current one.
            if (e->cycle && e->ecoute && cycleDeVieCourant() == e->cycle)
                e->cycle->oublier(*e->ecoute);
        });
        return std::make_shared<Activite>();
    }};

} // namespace quelso
