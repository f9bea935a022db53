/*
 * Feeds the cards of the settings page's sources and carries out their refresh and deletion. The
 * cards are rebuilt as a whole from the repository, the import state, the deletion queue and the
 * memoised counts, then given to the model, each time one of the watched states changes. Counts
 * arrive asynchronously, and their arrival triggers another rebuild. Each coroutine holds the
 * shared life flag and must check it after waiting, before it touches the page again.
 */
#include "features/settings/etat_des_sources.h"

#include "app/conteneur_de_l_application.h"
#include "app/nom_de_source.h"
#include "app/router.h"
#include "app/textes_du_chargement.h"
#include "core/erreur.h"
#include "core/journal.h"
#include "data/etat/controleur_import.h"
#include "data/etat/entrees.h"
#include "data/fond/memoire_de_geste.h"
#include "data/etat/reglages_prechauffes.h"
#include "data/import/erreur_import.h"
#include "core/prefs.h"
#include "data/repo/repo.h"
#include "features/settings/file_des_suppressions.h"
#include "features/settings/sources_reglages.h"
#include "l10n/gen/app_localizations.h"
#include "l10n/localisation.h"

#include <QCoroFuture>
#include <QCoroTask>
#include <QVariantMap>

namespace quelso {

namespace {

// Shared by the lookup and by both requests: a different key in one of them would leave the cards
// without counts.
const QString cleDesComptes = QStringLiteral("reglages.comptes");

// Nothing is returned both when no counts are held yet and when the source is not among them, so
// callers can tell unknown from zero.
std::optional<ComptesDeSource> comptesDe(Conteneur &k, qint64 id)
{
    const auto tous = k.lire(memoireDeGesteProvider).lire<QMap<qint64, ComptesDeSource>>(cleDesComptes);
    if (!tous || !tous->contains(id))
        return std::nullopt;
    return tous->value(id);
}

} // namespace

EtatDesSources::EtatDesSources(QObject *parent)
    : QObject(parent), m_conteneur(conteneurCourant()), m_modele(new ModeleDesCartesDeSources(this))
{
    if (!m_conteneur)
        return;
    Conteneur &k = *m_conteneur;
    // The cards appear at once with whatever counts the memo already holds; the request that
    // follows completes them.
    m_modele->poser(cartes());
    demanderLesComptes();
    // Redraws straight away without waiting for the new counts, which cause a second redraw when
    // they come.
    m_ecoutes << k.ecouter(catalogVersionProvider, [this](const int &, const int &) {
        demanderLesComptes();
        suivre();
    });
    m_ecoutes << k.ecouter(importStateProvider, [this](const ImportState &, const ImportState &) { suivre(); });
    connect(&k.lire(fileDesSuppressionsProvider), &FileDesSuppressions::change, this, &EtatDesSources::suivre);
    // The cards' badge, counts and dates are written in the interface's language.
    connect(L10n::instance(), &L10n::langueChangee, this, &EtatDesSources::suivre);
}

EtatDesSources::~EtatDesSources()
{
    *m_vivant = false;
    // Listeners on the container are not tied to this object's life as Qt connections are, so they
    // must be removed by hand, and only if that container is still the current one.
    if (m_conteneur && conteneurCourant() == m_conteneur)
        for (quint64 e : m_ecoutes)
            m_conteneur->oublierEcoute(e);
}

std::optional<Source> EtatDesSources::source(qint64 id) const
{
    if (!m_conteneur)
        return std::nullopt;
    for (const Source &s : m_conteneur->lire(repoProvider).sources())
        if (s.id == id)
            return s;
    return std::nullopt;
}

void EtatDesSources::demanderLesComptes()
{
    // The lambda captures nothing on purpose: a coroutine copies its parameters into its frame,
    // whereas captures would live in the temporary lambda and be gone after the first suspension.
    [](EtatDesSources *page, Conteneur *k, std::shared_ptr<bool> vivant) -> QCoro::Task<> {
        auto attente = k->lire(memoireDeGesteProvider).demander(cleDesComptes, DemandeComptesDesSources{});
        co_await std::move(attente);
        if (*vivant && conteneurCourant() == k)
            page->suivre();
    }(this, m_conteneur, m_vivant);
}

void EtatDesSources::suivre()
{
    m_modele->poser(cartes());
    emit change();
}

bool EtatDesSources::importEnCours() const
{
    return m_conteneur && m_conteneur->lire(importStateProvider).running;
}

bool EtatDesSources::autoRefresh() const
{
    // Without a container the switch reads as on.
    return !m_conteneur || m_conteneur->lire(prefsProvider).autoRefresh();
}

void EtatDesSources::setAutoRefresh(bool valeur)
{
    if (!m_conteneur)
        return;
    m_conteneur->lire(prefsProvider).set(QStringLiteral("pref.auto_refresh"), valeur);
    emit change();
}

QList<CarteDeSource> EtatDesSources::cartes() const
{
    QList<CarteDeSource> liste;
    if (!m_conteneur)
        return liste;
    Conteneur &k = *m_conteneur;
    const bool fr = L10n::instance()->francais();
    const ImportState &import = k.lire(importStateProvider);
    const FileDesSuppressions &suppressions = k.lire(fileDesSuppressionsProvider);
    for (const Source &s : k.lire(repoProvider).sources()) {
        const bool xtream = s.kind == SourceKind::xtream;
        const bool supprimee = suppressions.enCours() == s.id || suppressions.enAttente(s.id);
        // Deletion takes precedence over import: a source both queued for deletion and being
        // imported shows the waiting text, not the import's progress.
        QString attente;
        if (suppressions.enCours() == s.id)
            attente = textes(fr).settingsDeleting();
        else if (suppressions.enAttente(s.id))
            attente = textes(fr).settingsWaitingToBeDeleted();
        else if (import.running && import.sourceId == s.id)
            attente = texteDAttente(texteEtapeImport(L10n::of(), import.stage), import.stage, int(import.count));
        // Unknown counts leave the value empty rather than showing zeros.
        const auto comptes = comptesDe(k, s.id);
        liste << CarteDeSource{
            .id = s.id,
            .nom = nomAfficheDeSource(s.name, fr),
            .monogramme = monogrammeDeSource(nomAfficheDeSource(s.name, fr)),
            .badge = xtream ? QStringLiteral("Xtream Codes") : textes(fr).onboardingKindM3u(),
            .importe = s.lastImportAt ? texteDImport(*s.lastImportAt, fr) : QString(),
            .valeur = comptes ? comptesDeSource(*comptes, fr) : QString(),
            .attente = attente,
            .suppression = supprimee,
        };
    }
    return liste;
}

// Finds what would be lost, then announces it through `perteConnue`; nothing is deleted here. When
// the memo already holds the counts, the signal is sent before this call returns, because the
// coroutine starts at once and has nothing to await.
void EtatDesSources::preparerSuppression(qint64 id)
{
    const auto s = source(id);
    // One dialog at a time, even when a second press comes while the counts are awaited.
    if (!s || m_perteEnAttente)
        return;
    m_perteEnAttente = true;
    [](EtatDesSources *page, Conteneur *k, Source s, std::shared_ptr<bool> vivant) -> QCoro::Task<> {
        auto comptes = comptesDe(*k, s.id);
        if (!comptes) {
            auto attente = k->lire(memoireDeGesteProvider).demander(cleDesComptes, DemandeComptesDesSources{});
            const auto tous = co_await std::move(attente);
            // The page's own flag can be reset only once the page is known to be there.
            if (!*vivant)
                co_return;
            // Reset before the container is compared: on the early exit below, a page still alive
            // would otherwise refuse every later request.
            page->m_perteEnAttente = false;
            if (conteneurCourant() != k)
                co_return;
            if (tous && tous->contains(s.id))
                comptes = tous->value(s.id);
        }
        page->m_perteEnAttente = false;
        emit page->perteConnue(s.id, nomAfficheDeSource(s.name, L10n::instance()->francais()),
                               perteDeSource(comptes.value_or(ComptesDeSource{}), L10n::instance()->francais()));
    }(this, m_conteneur, *s, m_vivant);
}

void EtatDesSources::supprimer(qint64 id)
{
    if (m_conteneur && !m_conteneur->estDispose())
        m_conteneur->lire(fileDesSuppressionsProvider).ajouter(id);
}

void EtatDesSources::actualiser(qint64 id)
{
    const auto s = source(id);
    // An import already running, for whichever source, makes the request end silently.
    if (!s || importEnCours())
        return;
    Conteneur *k = m_conteneur;
    auto vivant = m_vivant;
    // The source is passed by value, since the local one ends with this call while the import goes
    // on.
    [](EtatDesSources *page, Conteneur *k, Source s, std::shared_ptr<bool> vivant) -> QCoro::Task<> {
        co_await controleurDImport(*k).start(s);
        if (!*vivant || conteneurCourant() != k)
            co_return;
        // The outcome is read from the shared import state, not from the awaited call, and both
        // results reach the page through the same signal.
        const auto erreur = k->lire(importStateProvider).error;
        const bool fr = L10n::instance()->francais();
        if (!erreur)
            emit page->fini(textes(fr).settingsCatalogueRefreshed());
        else
            emit page->fini(nomAfficheDeSource(s.name, fr) + QStringLiteral(" : ")
                            + messageErreurImport(*erreur, L10n::instance()->langue(), s.kind == SourceKind::xtream));
    }(this, k, *s, vivant);
}

} // namespace quelso
