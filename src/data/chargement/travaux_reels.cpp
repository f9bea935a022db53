/*
 * Carries out the steps of a launch against the application's container. Each method reads the
 * services it needs from `conteneur_`, starts the work and turns its end into a plain result.
 * Failures of the plan, the import, the guide and the home preparation are caught and become an
 * issue or a log line, so the launch can go on. `annule_` links annulerImport to the import being
 * awaited, and the other steps share no flag.
 */
#include "data/chargement/travaux_reels.h"

#include "core/erreur.h"
#include "core/journal.h"
#include "core/minuteries.h"
#include "core/net.h"
#include "data/accueil/cache_accueil.h"
#include "data/chargement/demande_plan_de_chargement.h"
#include "data/chargement/prechauffage_disque.h"
#include "data/etat/controleur_import.h"
#include "data/etat/entrees.h"
#include "data/etat/pages.h"
#include "data/fond/demandes_kv.h"
#include "data/images/affiches_du_lancement.h"
#include "data/images/cache_affiches.h"
#include "data/synchro/sync_service.h"

#include <QCoreApplication>
#include <QCoroFuture>
#include <QCoroTimer>
#include <QDir>

namespace quelso {

namespace {

// Built anew for each request, so that it carries the repository and catalogue version of that
// moment.
ContexteDeFond contexteDuMoment(Conteneur &c)
{
    return contexteDeFond(c.lire(repoProvider), c.lire(catalogVersionProvider));
}

// Returns at once and ignores the bound, so with this default the `gpu` step takes no time.
class SansPrechauffage final : public AttenteDuPrechauffage {
public:
    QCoro::Task<> attendre(std::chrono::milliseconds) override { co_return; }
};

} // namespace

const Fournisseur<ReglesDAttente> reglesDAttenteProvider{"reglesDAttenteProvider",
                                                         [](Creation &) { return std::make_shared<ReglesDAttente>(); }};
const Fournisseur<AttenteDuPrechauffage> attenteDuPrechauffageProvider{
    "attenteDuPrechauffageProvider", [](Creation &) { return std::make_shared<SansPrechauffage>(); }};
// The provider holds a factory rather than the work itself: each call makes a new TravauxReels on
// the container it is given.
const Fournisseur<FabriqueDesTravaux> fabriqueDesTravauxProvider{
    "fabriqueDesTravauxProvider", [](Creation &) {
        return std::make_shared<FabriqueDesTravaux>(
            [](Conteneur &c) -> std::unique_ptr<TravauxDuLancement> { return std::make_unique<TravauxReels>(c); });
    }};

QCoro::Task<std::optional<PlanDeChargement>> TravauxReels::plan(QDateTime maintenant)
{
    try {
        QFuture<std::optional<PlanDeChargement>> reponse = conteneur_.lire(executeurDeFondProvider)
                                                               .demander(DemandePlanDeChargement{.maintenant = maintenant},
                                                                         contexteDuMoment(conteneur_));
        // An empty answer is passed on as it is and an exception ends as nullopt below, so the
        // caller has one case to handle: no plan.
        co_return co_await reponse;
    } catch (const std::exception &e) {
        torvJournal(QStringLiteral("chargement: plan impossible (%1)").arg(QString::fromUtf8(e.what())));
    }
    co_return std::nullopt;
}

QCoro::Task<> TravauxReels::synchro(ms limite)
{
    // The pass is not cancelled by the bound: it runs on by itself.
    auto passe = std::make_shared<bool>(false);
    // The container and the flag are parameters, not captures: a coroutine keeps its parameters in
    // its frame, while the captures would vanish with this temporary lambda. The shared pointer
    // keeps the flag alive if the pass ends after this method has returned.
    [](Conteneur &c, std::shared_ptr<bool> fini) -> QCoro::Task<> {
        co_await passeDuLancement(c);
        *fini = true;
    }(conteneur_, passe);
    const Chrono chrono;
    // Looks at the flag every 20 ms. A pass that throws does not set it, and the wait then lasts
    // until the bound.
    while (!*passe && chrono.ecouleMs() < limite.count())
        co_await QCoro::sleepFor(std::chrono::milliseconds(20));
}

bool TravauxReels::compteConnecte()
{
    try {
        // Another implementation behind the provider gives a null pointer here and counts as not
        // signed in, as does a provider that throws.
        auto *service = dynamic_cast<SyncService *>(&conteneur_.lire(syncProvider));
        return service && service->isLoggedIn();
    } catch (const std::exception &) {
        return false;
    }
}

QCoro::Task<IssueReseau> TravauxReels::importer(SourceDue due, Suivi suivi)
{
    // Cleared at each start, or an earlier cancellation would mark this import as cancelled too.
    annule_ = false;
    const qint64 id = due.source.id;
    // The import state is shared, so reports about another source, or sent when nothing runs, are
    // left out. `suivi` is copied into the listener and may be empty.
    const quint64 ecoute = conteneur_.ecouter(importStateProvider, [suivi, id](const ImportState &, const ImportState &e) {
        if (e.running && e.sourceId == id && suivi)
            suivi(ProgresDeTravail{.etape = etapeDuCode(e.stage),
                                   .octets = e.bytesReceived,
                                   .total = e.bytesTotal,
                                   .compte = e.count});
    });
    // Kept aside instead of returned from the catch, so that the listener is removed after a
    // failure as well.
    std::optional<QString> echec;
    try {
        auto import = controleurDImport(conteneur_).start(due.source, true, false);
        co_await import;
    } catch (const std::exception &e) {
        echec = QString::fromUtf8(e.what());
    }
    if (!conteneur_.estDispose())
        conteneur_.oublierEcoute(ecoute);
    if (echec)
        co_return IssueReseau{.issue = QStringLiteral("erreur"), .detail = echec};
    // Tested before the error in the state, so an import that was cancelled and also left an error
    // there is reported as "annule".
    if (annule_)
        co_return IssueReseau{.issue = QStringLiteral("annule")};
    const ImportState &etat = conteneur_.lire(importStateProvider);
    if (etat.error)
        co_return IssueReseau{.issue = QStringLiteral("erreur"), .detail = etat.error};
    co_return IssueReseau{.issue = QStringLiteral("ok")};
}

QCoro::Task<IssueReseau> TravauxReels::guide(SourceDue due, Suivi suivi)
{
    try {
        // The stage is fixed to `guide`, since these reports carry a phase but no stage code.
        auto refresh = controleurDImport(conteneur_).rafraichirGuide(due.source, [suivi](const ProgresGuide &p) {
            if (suivi)
                suivi(ProgresDeTravail{.etape = EtapeDeChargement::guide,
                                       .phase = p.phase,
                                       .octets = p.octets,
                                       .total = p.total,
                                       .compte = p.programmes});
        });
        const ResultatDuGuide r = co_await refresh;
        co_return IssueReseau{.issue = r.issue, .detail = r.erreur, .compte = r.programmes};
    } catch (const std::exception &e) {
        co_return IssueReseau{.issue = QStringLiteral("erreur"), .detail = QString::fromUtf8(e.what())};
    }
}

void TravauxReels::annulerImport()
{
    // Set before the call, so that an `importer` resumed while it runs already sees the
    // cancellation.
    annule_ = true;
    // The end of the cancellation is not awaited here; it shows when the pending `importer`
    // returns.
    auto arret = controleurDImport(conteneur_).annuler();
    Q_UNUSED(arret);
}

void TravauxReels::laisserFinirImport() { controleurDImport(conteneur_).laisserFinirAvecSonGuide(); }

void TravauxReels::annulerGuide()
{
    // No flag is needed, unlike for the import: the awaited refresh gives its own issue in its
    // result.
    auto arret = controleurDImport(conteneur_).annulerGuide();
    Q_UNUSED(arret);
}

QCoro::Task<bool> TravauxReels::reseauPresent()
{
    // The account service and the image service: fixed, whatever sync address a user stored.
    QFuture<bool> sonde = reseauJoignable(
        {QStringLiteral("https://compte.quelso.app/quelso-sync"), QStringLiteral("https://image.tmdb.org/t/p")});
    co_return co_await sonde;
}

QCoro::Task<> TravauxReels::prechaufferDisque()
{
    // The qualified name is required: inside the class, the plain one finds this method, which
    // takes no path.
    auto lecture = quelso::prechaufferDisque(QDir(conteneur_.lire(dbDirProvider)).filePath(QStringLiteral("torv.sqlite")));
    co_await lecture;
}

QCoro::Task<> TravauxReels::preparerAccueil(std::optional<Profile> profil)
{
    // Without a profile there is no home to prepare, and the pages below need its value.
    if (!profil)
        co_return;
    // A failure of one step leaves the other: the screens compute what is missing.
    try {
        auto accueil = prechaufferAccueilPour(conteneur_, profil);
        co_await accueil;
    } catch (const std::exception &e) {
        torvJournal(QStringLiteral("chargement: accueil non prepare (") + texteDeLErreur(e) + u')');
    }
    try {
        auto pages = chaufferLesPages(conteneur_, *profil);
        co_await pages;
    } catch (const std::exception &e) {
        torvJournal(QStringLiteral("chargement: pages non preparees (") + texteDeLErreur(e) + u')');
    }
}

// The number returned is that of the titles asked for, not of the records written, and it is
// returned even when a later step fails. `limite` covers only the wait for the writes.
QCoro::Task<qint64> TravauxReels::fichesVisibles(ms limite)
{
    const std::vector<OeuvreAEnrichir> titres = enrichissementsDeLAccueil(conteneur_);
    if (titres.empty())
        co_return 0;
    qint64 nombre = 0;
    try {
        TravailleurDeMetadonnees &travailleur = conteneur_.lire(tmdbWorkerProvider);
        travailleur.ensure(titres);
        // Set as soon as the titles are handed over, so the early returns and the catch below all
        // give the right count.
        nombre = static_cast<qint64>(titres.size());
        auto repos = travailleur.auRepos();
        co_await repos;
        // The container may have been disposed of during the wait, so it is checked before it is
        // read again.
        if (conteneur_.estDispose())
            co_return nombre;
        // The visuals are built again only once the new records are written.
        const Declencheur ecrites;
        // The application object as context makes the continuation run on its thread.
        conteneur_.lire(tmdbProvider).ecrituresFaites().then(QCoreApplication::instance(),
                                                             [ecrites] { ecrites.declencher(); });
        auto attente = patienter(limite, ecrites);
        // A true answer means that the bound passed first. The exception goes no further than the
        // catch below: the visuals are not refreshed and the reason is logged. Whole seconds are
        // shown, so 1500 ms reads "1 s".
        if (co_await attente)
            throw Erreur(QStringLiteral("ecritures des fiches au-dela de ") + QString::number(limite.count() / 1000)
                         + QStringLiteral(" s"));
        if (conteneur_.estDispose())
            co_return nombre;
        auto visuels = rafraichirVisuelsDeLAccueil(conteneur_);
        co_await visuels;
    } catch (const std::exception &e) {
        torvJournal(QStringLiteral("chargement: visuels de l accueil non rafraichis (") + texteDeLErreur(e) + u')');
    }
    co_return nombre;
}

QCoro::Task<qint64> TravauxReels::affichesVisibles(ms limite)
{
    const QStringList adresses = imagesDeLAccueil(conteneur_);
    // With no picture on the home there is nothing to load, and the image cache is not asked for.
    if (adresses.isEmpty())
        co_return 0;
    auto tache = chargerLesAffiches(torvImageCache(), adresses, limite);
    co_return co_await tache;
}

QCoro::Task<> TravauxReels::gpu(ms limite)
{
    // What is waited for depends on the provider; the bound is only handed on, not enforced here.
    auto tache = conteneur_.lire(attenteDuPrechauffageProvider).attendre(limite);
    co_await tache;
}

QStringList TravauxReels::encoreEnFond()
{
    QStringList restes;
    const bool import = conteneur_.lire(importStateProvider).running;
    if (import)
        restes << QStringLiteral("import");
    // The running import is taken off the count of heavy work because it has its own entry. With
    // an import running and a count of 3, the list is "import" and "2 autre(s) travail(aux)
    // lourd(s)".
    const int autres = conteneur_.lire(travauxLourdsProvider) - (import ? 1 : 0);
    if (autres > 0)
        restes << QString::number(autres) + QStringLiteral(" autre(s) travail(aux) lourd(s)");
    return restes;
}

void TravauxReels::ecrireHistoire(const HistoireDuLancement &histoire)
{
    try {
        // Sent without waiting for the answer, so the launch is not held up; the catch covers only
        // what is thrown while the request is being made.
        auto envoi = conteneur_.lire(executeurDeFondProvider)
                         .demander(DemandeEcrireKv{.cle = QString::fromUtf16(kCleHistoire), .valeur = histoire.ecrire()},
                                   contexteDuMoment(conteneur_));
        Q_UNUSED(envoi);
    } catch (const std::exception &e) {
        torvJournal(QStringLiteral("chargement: histoire non ecrite (%1)").arg(QString::fromUtf8(e.what())));
    }
}

} // namespace quelso
