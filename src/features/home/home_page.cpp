/*
 * Drives the home: takes one snapshot of data from a cache held by the container, picks the page's
 * shape from it and turns it into hero slides and rails. A change of version, profile or language
 * asks for a construction at the next frame; a missing or outdated snapshot is rebuilt on the
 * background executor, put in the cache, and a construction is asked for again. The television
 * rail is refreshed on its own, by a minute tick and at programme boundaries, and written into the
 * same snapshot. Deferred work carries the shared flag m_vie and tests it before it touches the
 * page.
 */
#include "features/home/home_page.h"

#include "app/conteneur_de_l_application.h"
#include "app/onglets_montes.h"
#include "app/televiseur.h"
#include "core/erreur.h"
#include "core/horloge.h"
#include "core/journal.h"
#include "core/minuteries.h"
#include "data/etat/entrees.h"
#include "data/etat/pages.h"
#include "app/mesure_arrivee.h"
#include "widgets/ouverture_des_fiches.h"
#include "widgets/regles_fiche.h"
#include "features/home/cartes_accueil.h"
#include "l10n/localisation.h"
#include "platform/cycle_de_vie.h"
#include "platform/defilement_visible_gui.h"
#include "platform/horloge_images.h"
#include "widgets/chaines.h"

#include <QCoroFuture>
#include <QQmlEngine>

namespace quelso {

namespace {

// Runs `fin` when the scope ends, however it ends.
template <class F>
struct AlaFin {
    F fin;
    ~AlaFin() { fin(); }
};
// Lets a coroutine write AlaFin x{lambda} without naming the lambda's type; the guard then runs on
// co_return as well as on an exception.
template <class F>
AlaFin(F) -> AlaFin<F>;

// Without a life cycle to ask, the application counts as visible and refreshes go on.
bool applicationCachee()
{
    const CycleDeVie *cycle = cycleDeVieCourant();
    return cycle && estCache(cycle->etat());
}

} // namespace

// Follows the container that is current at this moment. When there is none, or it is disposed,
// nothing is armed or listened to, and the methods that test monte() do nothing.
HomePageState::HomePageState(QObject *parent)
    : QObject(parent), m_conteneur(conteneurCourant()), m_suitLeConteneurCourant(true)
{
    if (m_conteneur && !m_conteneur->estDispose())
        creer();
}

// The caller chooses the container here; it must be alive, since creer reads it and registers
// listeners on it at once.
HomePageState::HomePageState(Conteneur &conteneur, QObject *parent) : QObject(parent), m_conteneur(&conteneur)
{
    creer();
}

HomePageState::~HomePageState() { disposer(); }

bool HomePageState::monte() const
{
    // The order of the tests matters: a followed container that is no longer the current one may
    // be gone, so the pointers are compared before estDispose is called through it.
    return *m_vie && m_conteneur && (!m_suitLeConteneurCourant || conteneurCourant() == m_conteneur)
           && !m_conteneur->estDispose();
}

void HomePageState::creer()
{
    MesureArrivee::demarrer(QStringLiteral("/"));
    armerLaMinute();
    // A callback may run after the page is deleted. The flag is shared, so it outlives the page
    // and can be read when `this` no longer can.
    const std::shared_ptr<bool> vie = m_vie;
    m_cycleDeVie = cycleDeVieCourant();
    if (m_cycleDeVie)
        m_cycleDeVie->ecouter(*this);
    // If the cache has no snapshot yet, this refresh does nothing; reconstruire asks for another
    // once it has stored one.
    horlogeDImages().apresLImageSuivante([this, vie] {
        if (*vie)
            rafraichirDirectSiBesoin(false);
    });
    Conteneur &k = *m_conteneur;
    const auto changement = [this, vie](const int &, const int &) {
        if (*vie)
            reconstruirePage();
    };
    // The numbers returned are kept so that disposer can take each listener off the container
    // again.
    for (const Changeable<int> *compteur : {&catalogVersionProvider, &prefsVersionProvider, &watchVersionProvider,
                                            &filtreVersionProvider, &affichesVersionProvider})
        m_ecoutes.push_back(k.ecouter(*compteur, changement));
    m_ecoutes.push_back(k.ecouter(activeProfileProvider,
                                  [this, vie](const std::optional<Profile> &, const std::optional<Profile> &) {
                                      if (*vie)
                                          reconstruirePage();
                                  }));
    // The cards' texts follow the interface's language.
    connect(L10n::instance(), &L10n::langueChangee, this, [this] { reconstruirePage(); });
    // Asked for last, once the listeners are in place; the construction itself waits for the start
    // of a frame.
    reconstruirePage();
}

void HomePageState::surEtat(EtatDeCycle etat)
{
    if (!*m_vie)
        return;
    // Only a resume that follows a hidden state refreshes the rail. A resume after a mere loss of
    // focus finds the flag down and does nothing.
    if (estCache(etat)) {
        m_etaitCache = true;
    } else if (etat == EtatDeCycle::repris && m_etaitCache) {
        m_etaitCache = false;
        rafraichirDirectSiBesoin(true);
    }
}

void HomePageState::disposer()
{
    // The destructor calls this too, so a second call must find nothing left to undo.
    if (!*m_vie)
        return;
    // Read before the flag drops: monte() tests *m_vie and would answer false on the next line,
    // and the listeners would then stay on a living container.
    const bool conteneurVivant = monte();
    *m_vie = false;
    if (m_minuteur)
        minuteriesDuFil().annuler(*m_minuteur);
    if (m_minuteurLimite)
        minuteriesDuFil().annuler(*m_minuteurLimite);
    // The page leaves the life cycle only if it is still the current one; the kept pointer is
    // compared, not followed, until that is known.
    if (m_cycleDeVie && cycleDeVieCourant() == m_cycleDeVie)
        m_cycleDeVie->oublier(*this);
    m_cycleDeVie = nullptr;
    if (conteneurVivant) {
        for (const quint64 numero : m_ecoutes)
            m_conteneur->oublierEcoute(numero);
    }
    m_ecoutes.clear();
    if (m_lienOnglet)
        disconnect(m_lienOnglet);
    if (m_lienVisibilite)
        disconnect(m_lienVisibilite);
}

void HomePageState::armerLaMinute()
{
    const std::shared_ptr<bool> vie = m_vie;
    m_minuteur = minuteriesDuFil().armer(std::chrono::milliseconds(kMinuteMs), [this, vie] {
        if (!*vie)
            return;
        // The next tick is armed before the refresh, which often returns early; the ticks go on
        // whatever it decides.
        armerLaMinute();
        rafraichirDirectSiBesoin(true);
    });
}

void HomePageState::armerLaLimite()
{
    // At most one boundary timer is pending. The slot is emptied as its number is cancelled, so
    // the early returns below leave no stale number behind.
    if (m_minuteurLimite)
        minuteriesDuFil().annuler(*std::exchange(m_minuteurLimite, std::nullopt));
    if (!monte())
        return;
    const std::shared_ptr<HomeData> &instantane = m_conteneur->lire(cacheAccueilProvider).donnees;
    const QDateTime maintenant = maintenantLocal();
    const std::optional<QDateTime> limite = instantane ? instantane->prochaineLimite(maintenant) : std::nullopt;
    if (!limite)
        return;
    // The minute tick alone would show an ended programme for up to a minute
    // ("1 MIN LEFT" after the half hour): the rail is read again right after
    // the boundary, once the guide has the next programme on the air.
    const std::shared_ptr<bool> vie = m_vie;
    // For instance at 20:29:10 with a boundary at 20:30:00, the timer waits 50000 ms plus
    // kApresLaLimiteMs.
    const auto delai = std::chrono::milliseconds(maintenant.msecsTo(*limite) + kApresLaLimiteMs);
    m_minuteurLimite = minuteriesDuFil().armer(delai, [this, vie] {
        if (!*vie)
            return;
        // This timer has fired: its number is forgotten before anything else, so that
        // armerLaLimite or disposer does not cancel it afterwards.
        m_minuteurLimite.reset();
        // rafraichirDirectSiBesoin drops a request while another is in flight, so calling it now
        // would lose the boundary. The second wait uses the same slot and is cancelled in the same
        // way.
        if (m_directEnCours) {
            // A refresh asked before the boundary may answer with the ended
            // programme: the boundary's own comes after it.
            m_minuteurLimite = minuteriesDuFil().armer(std::chrono::milliseconds(kApresLaLimiteMs), [this, vie] {
                if (*vie) {
                    m_minuteurLimite.reset();
                    rafraichirDirectSiBesoin(true, true);
                }
            });
            return;
        }
        rafraichirDirectSiBesoin(true, true);
    });
}

void HomePageState::setPage(QQuickItem *page)
{
    if (m_page == page)
        return;
    m_page = page;
    suivreLOnglet();
    emit pageChange();
}

void HomePageState::suivreLOnglet()
{
    // The links to the former tab are cut first; otherwise a tab that no longer holds the page
    // could still trigger constructions.
    if (m_lienOnglet)
        disconnect(m_lienOnglet);
    if (m_lienVisibilite)
        disconnect(m_lienVisibilite);
    // The attached object is made if the page has none yet. When it is not an EtatDOngletMonte the
    // cast gives null, and ongletVisible() then takes the tab as visible.
    m_onglet = m_page ? qobject_cast<EtatDOngletMonte *>(qmlAttachedPropertiesObject<OngletMonte>(m_page.data(), true))
                      : nullptr;
    if (m_onglet) {
        m_lienOnglet = connect(m_onglet, &EtatDOngletMonte::ongletReapparu, this, &HomePageState::ongletReapparu);
        // A tab shown for the first time (the home made behind the profile
        // gate) does not "reappear": its visibility is followed as well.
        m_lienVisibilite =
            connect(m_onglet, &EtatDOngletMonte::visibiliteChange, this, &HomePageState::composerSiDevant);
    }
}

void HomePageState::composerSiDevant()
{
    // Catches up on a construction that construire skipped while the page was out of view;
    // m_aComposerDevant is the trace it left.
    if (m_aComposerDevant && devant() && monte())
        reconstruirePage();
}

bool HomePageState::ongletVisible() const { return !m_onglet || m_onglet->ongletVisible(); }

bool HomePageState::devant() const
{
    // m_route has two levels: empty means no report yet, an empty inner value means a report of no
    // route, and otherwise the inner bool says whether the page is the current one. The first two
    // count as in front, so a page shown outside any navigator still works.
    const bool routeDevant = !m_route || !m_route->has_value() || **m_route;
    return routeDevant && ongletVisible();
}

QString HomePageState::empreinteCourante() const
{
    return empreinteAccueilPour(*m_conteneur, m_conteneur->lire(activeProfileProvider));
}

ActionsDeLAccueil HomePageState::actions() const
{
    // ActionsDeLAccueil takes a state it may change, hence the cast. The container is dereferenced
    // whatever its condition, so callers test monte() first, directly or through herosA.
    auto *moi = const_cast<HomePageState *>(this);
    return ActionsDeLAccueil(*moi, *m_conteneur,
                             monte() ? m_conteneur->lire(activeProfileProvider) : std::optional<Profile>());
}

void HomePageState::apresLImage(std::function<void()> suite)
{
    // The flag is tested here on behalf of `suite`, which may therefore capture `this` without a
    // check of its own.
    const std::shared_ptr<bool> vie = m_vie;
    horlogeDImages().apresLImageSuivante([vie, suite = std::move(suite)] {
        if (*vie)
            suite();
    });
}

// ---- Building the page ----------------------------------------------------------

void HomePageState::reconstruirePage()
{
    // Requests made before the next frame starts are merged: a new profile and a new catalogue
    // version in the same turn give one construction.
    if (m_constructionDemandee || !monte())
        return;
    m_constructionDemandee = true;
    const std::shared_ptr<bool> vie = m_vie;
    horlogeDImages().auDebutDeLImage([this, vie](qint64) {
        if (!*vie)
            return;
        // Lowered before construire, so that a change raised during the construction gets a frame
        // of its own instead of being swallowed.
        m_constructionDemandee = false;
        if (monte())
            construire();
    });
}

// Settles which snapshot to show, then either leaves the cards alone because the page is out of
// view, or derives the shape and the cards from it and tells the screen. It runs on the interface
// thread and leaves heavy work to the background.
void HomePageState::construire()
{
    Conteneur &k = *m_conteneur;
    CacheAccueil &cache = k.lire(cacheAccueilProvider);
    const QString empreinte = empreinteCourante();
    // Once a page has been shown, some changes must not replace it under the viewer's eyes: the
    // cached snapshot stays and the next one is prepared aside. ongletReapparu lifts this by
    // lowering m_dejaMontre.
    const bool retenu = m_dejaMontre && cache.donnees
                        && remplacementDiffere(k.lire(origineDesVersionsProvider), cache.empreinte, empreinte);
    const bool horsDeVue = !devant();
    const bool dejaEnCache = cache.donnees && cache.empreinte == empreinte;
    // Remembers a rebuild that is owed but not urgent: the page is out of view and the cache does
    // not match. surRoute starts it when the page comes back in front; any other case clears an
    // older debt.
    m_enAttenteDeDevant = !retenu && horsDeVue && !dejaEnCache ? std::optional(empreinte) : std::nullopt;

    std::shared_ptr<HomeData> montre;
    if (retenu) {
        montre = cache.donnees;
        preparerProchain(empreinte);
    } else {
        const std::shared_ptr<bool> vie = m_vie;
        // construireAccueil is handed a way to ask for a rebuild, which is only scheduled and so
        // never runs inside this construction.
        montre = construireAccueil(
            cache,
            [this, vie](const QString &e) {
                if (*vie)
                    programmerReconstruction(e);
            },
            horsDeVue, empreinte);
    }
    // Stays down as long as there was nothing to show, so the first snapshot that arrives is never
    // held back.
    if (montre)
        m_dejaMontre = true;

    const int affiches = k.lire(affichesVersionProvider);
    if (affiches != cache.versionAffiches) {
        // Noted before the refresh runs, so one change of the posters' version starts one refresh
        // even if the page is constructed again meanwhile.
        cache.versionAffiches = affiches;
        if (montre) {
            const std::shared_ptr<bool> vie = m_vie;
            horlogeDImages().apresCetteImage([this, vie] {
                if (*vie && monte())
                    rafraichirVisuels();
            });
        }
    }

    // Out of view (under the player, another page or a hidden tab), a page
    // already shown keeps its cards as they are: making every card again for
    // each saved position stalls the video's frames every few seconds. The
    // cards are made from the newest snapshot on the way back.
    if (horsDeVue && m_dejaMontre && m_instantane && montre) {
        // composerSiDevant reads this on the way back. m_enrichir is left as it is, so titles
        // waiting for details are handed over by the construction that shows them.
        m_aComposerDevant = true;
        return;
    }
    m_aComposerDevant = false;
    m_instantane = montre;
    // No snapshot means the arrival screen. A snapshot with a channels-only list gives the
    // television-only page, or the empty page when that list has no channel; without such a list
    // it is the normal home.
    if (!montre) {
        m_forme = Forme::Arrivee;
    } else if (montre->chainesSeules) {
        m_forme = montre->chainesSeules->empty() ? Forme::Vide : Forme::TelevisionSeule;
    } else {
        m_forme = Forme::Normale;
    }
    composer();
    // Raised by reconstruire for each new snapshot and lowered here, so a snapshot's titles are
    // handed over once. The lambda holds the snapshot, which stays alive even if the cache changes
    // before the frame is done.
    if (montre && m_enrichir) {
        m_enrichir = false;
        const std::shared_ptr<bool> vie = m_vie;
        horlogeDImages().apresCetteImage([this, vie, montre] {
            if (*vie && monte())
                confierLesTitres(montre);
        });
    }
    ++m_generation;
    emit pageReconstruite();
    emit televisionChange();
    // The boundary depends on the programmes of the snapshot now in the cache, so the timer is set
    // again.
    armerLaLimite();
}

void HomePageState::composer()
{
    // Cleared before the test: a home that turns into the television-only or empty page must not
    // keep the slides and rails of the normal one.
    m_heros.clear();
    m_rails.clear();
    if (!m_instantane || m_forme != Forme::Normale)
        return;
    const std::optional<Profile> profil = m_conteneur->lire(activeProfileProvider);
    Repo *repo = &m_conteneur->lire(repoProvider);
    CartesAccueil::ContexteDesCartes c{.profil = profil,
                                       .francais = L10n::instance()->francais(),
                                       .television = Televiseur::estTelevision(),
                                       .pays = paysDeLUtilisateur()};
    // Without a profile there is no favourite to look up; the function stays empty, which
    // ContexteDesCartes allows.
    if (profil) {
        const qint64 id = profil->id;
        c.favoriEnAttente = [repo, id](const QString &groupKey) {
            return repo->favoriAuCarnet(id, QStringLiteral("series_group"), groupKey);
        };
    }
    CartesAccueil::ModeleDeLAccueil modele = CartesAccueil::composer(*m_instantane, c);
    m_heros = std::move(modele.heros);
    m_rails = std::move(modele.rails);
}

void HomePageState::confierLesTitres(const std::shared_ptr<HomeData> &instantane)
{
    // The hero series whose record exists without a season count get their
    // full details first.
    std::vector<OeuvreAEnrichir> details;
    for (const HeroAccueil &h : instantane->heros) {
        // A series without any record is not listed here: only a record that exists but lacks its
        // season count needs the full details.
        if (h.tmdb && !h.tmdb->nombreDeSaisons)
            details.push_back(
                {.cleanName = h.series.cleanName, .groupKey = h.series.groupKey, .itemType = QStringLiteral("tv"),
                 .year = h.series.year});
    }
    // A failure is logged and goes no further: the page is already shown, and only the extra
    // details are missing.
    try {
        TravailleurDeMetadonnees &travailleur = m_conteneur->lire(tmdbWorkerProvider);
        travailleur.ensure(instantane->aEnrichir);
        if (!details.empty())
            travailleur.exigerLesDetails(details);
    } catch (const std::exception &e) {
        journaliserInterruption(QStringLiteral("enrichissement"), e);
    }
}

// ---- Hooks --------------------------------------------------------------------------

void HomePageState::surRoute(bool presente, bool courante)
{
    // The inner optional is assigned even when it is empty, so after the first report m_route
    // always has a value; devant() relies on it to tell "no route" from "no report yet".
    m_route = presente ? std::optional<bool>(courante) : std::optional<bool>();
    composerSiDevant();
    if (m_enAttenteDeDevant && devant() && monte()) {
        // Taking the fingerprint out empties the debt, so a second route report does not schedule
        // the same rebuild.
        const QString empreinte = *std::exchange(m_enAttenteDeDevant, std::nullopt);
        programmerReconstruction(empreinte);
    }
}

void HomePageState::ongletReapparu()
{
    if (!monte())
        return;
    MesureArrivee::demarrer(QStringLiteral("/"));
    composerSiDevant();
    const QString empreinte = empreinteCourante();
    const CacheAccueil &cache = m_conteneur->lire(cacheAccueilProvider);
    // A change held back while the viewer was on the page is applied on the
    // way back: the next snapshot when it is ready, else a rebuild.
    if (empreinte != cache.empreinte || cache.empreinteProchain == empreinte) {
        // With m_dejaMontre down, construire no longer holds the change back. If the cache is
        // under fingerprint A and the present one is B, the page moves to B now; if both are A and
        // no snapshot is waiting under A, the page is left alone.
        m_dejaMontre = false;
        reconstruirePage();
    }
    // A minute tick that fell while the tab was hidden is made up for here, after the frame that
    // brings the page back.
    const bool minute = std::exchange(m_minuteManquee, false);
    apresLImage([this, minute] { rafraichirDirectSiBesoin(minute); });
}

// ---- Rebuilds on the worker ----------------------------------------------------------

void HomePageState::programmerReconstruction(const QString &empreinte)
{
    // One rebuild per fingerprint: a repeated request for the one in flight is dropped, while a
    // different fingerprint goes through.
    if (m_reconstructionEnCours == empreinte)
        return;
    m_reconstructionEnCours = empreinte;
    const std::shared_ptr<bool> vie = m_vie;
    // The request can come from the middle of construire, so the work starts only after the
    // current task.
    horlogeDImages().apresLaTacheCourante([this, vie, empreinte] {
        if (*vie)
            reconstruireSansEchec(empreinte);
    });
}

// Nobody awaits this task, so an exception has to stop here. The fingerprint is taken by value:
// the coroutine keeps its own copy, where a reference could dangle after the first suspension.
QCoro::Task<> HomePageState::reconstruireSansEchec(QString empreinte)
{
    try {
        QCoro::Task<> travail = reconstruire(empreinte);
        co_await std::move(travail);
    } catch (const std::exception &e) {
        journaliserInterruption(QStringLiteral("reconstruction"), e);
    }
}

QCoro::Task<> HomePageState::reconstruire(QString empreinte)
{
    // Copied into the coroutine's frame: after a co_await the page may be deleted, and this local
    // copy is then the only thing that can be read to find out.
    const std::shared_ptr<bool> vie = m_vie;
    // However it ends, the rebuild is no longer in flight.
    AlaFin liberer{[this, vie] {
        if (*vie)
            m_reconstructionEnCours.reset();
    }};
    if (!monte())
        co_return;
    Conteneur &k = *m_conteneur;
    const std::optional<Profile> profil = k.lire(activeProfileProvider);
    const Chrono chrono;
    QFuture<std::optional<HomeData>> reponse =
        k.lire(executeurDeFondProvider)
            .demander(DemandeAccueil{.profile = profil},
                      contexteDeFond(k.lire(repoProvider), k.lire(catalogVersionProvider)));
    std::optional<HomeData> donnees = co_await reponse;
    // A page disposed meanwhile stores nothing, not even in the cache.
    if (!*vie || !monte())
        co_return;
    // Without an answer the cache keeps its old snapshot and fingerprint, so what is on screen
    // remains.
    if (!donnees) {
        torvJournal(QStringLiteral("accueil: reconstruction hors du fil sans reponse"), true);
        co_return;
    }
    torvJournal(QStringLiteral("accueil: rebati hors du fil en ") + QString::number(chrono.ecouleMs())
                + QStringLiteral("ms"));
    CacheAccueil &cache = k.lire(cacheAccueilProvider);
    auto neuf = std::make_shared<HomeData>(std::move(*donnees));
    // The television rail survives a rebuild for the same profile and filter.
    neuf->reprendreDirectSi(cache.donnees.get(), cache.empreinte, empreinte);
    // Written only after reprendreDirectSi, which needs the former snapshot and fingerprint to
    // decide whether the rail can be kept. Snapshot and fingerprint change together: construire
    // compares one to judge the other.
    cache.donnees = std::move(neuf);
    cache.empreinte = empreinte;
    m_enrichir = true;
    reconstruirePage();
    // Waits for a frame so the new cards come before the rail's refresh, which is a full one when
    // the snapshot has no television data ready.
    apresLImage([this] { rafraichirDirectSiBesoin(false); });
}

void HomePageState::preparerProchain(const QString &empreinte)
{
    const CacheAccueil &cache = m_conteneur->lire(cacheAccueilProvider);
    // construire comes here at each construction while a change is held back; a snapshot in
    // preparation or already waiting under the same fingerprint is not asked for again.
    if (m_prochainEnCours == empreinte || cache.empreinteProchain == empreinte)
        return;
    m_prochainEnCours = empreinte;
    std::optional<Profile> profil = m_conteneur->lire(activeProfileProvider);
    torvJournal(QStringLiteral("accueil: remplacement differe (fond) - instantane suivant prepare pour la prochaine "
                               "arrivee"));
    const std::shared_ptr<bool> vie = m_vie;
    horlogeDImages().apresLaTacheCourante([this, vie, empreinte, profil = std::move(profil)] {
        if (*vie)
            preparerProchainVraiment(empreinte, profil);
    });
}

QCoro::Task<> HomePageState::preparerProchainVraiment(QString empreinte, std::optional<Profile> profil)
{
    const std::shared_ptr<bool> vie = m_vie;
    AlaFin liberer{[this, vie, empreinte] {
        // Only its own mark is lifted. If A is being prepared and B is asked for meanwhile, the
        // end of A must leave B marked as in progress.
        if (*vie && m_prochainEnCours == empreinte)
            m_prochainEnCours.reset();
    }};
    try {
        if (!monte())
            co_return;
        Conteneur &k = *m_conteneur;
        QFuture<std::optional<HomeData>> reponse =
            k.lire(executeurDeFondProvider)
                .demander(DemandeAccueil{.profile = std::move(profil), .cleDeFile = QStringLiteral("accueil.prochain")},
                          contexteDeFond(k.lire(repoProvider), k.lire(catalogVersionProvider)));
        std::optional<HomeData> donnees = co_await reponse;
        // An answer for A is dropped once B has been asked for: storing it would leave an outdated
        // snapshot waiting for the next arrival.
        if (!donnees || !*vie || !monte() || m_prochainEnCours != empreinte)
            co_return;
        CacheAccueil &cache = k.lire(cacheAccueilProvider);
        // Put beside the shown snapshot, not in its place, so the viewer sees no change;
        // ongletReapparu looks at its fingerprint on the way back.
        cache.prochain = std::make_shared<HomeData>(std::move(*donnees));
        cache.empreinteProchain = empreinte;
    } catch (const std::exception &e) {
        journaliserInterruption(QStringLiteral("instantane suivant"), e);
    }
}

void HomePageState::rafraichirVisuels()
{
    if (m_visuelsEnCours || !monte())
        return;
    const CacheAccueil &cache = m_conteneur->lire(cacheAccueilProvider);
    if (!cache.donnees || !cache.empreinte)
        return;
    // Raised before the coroutine starts and lowered by its guard, so two refreshes of the
    // pictures do not overlap.
    m_visuelsEnCours = true;
    rafraichirVisuelsVraiment();
}

QCoro::Task<> HomePageState::rafraichirVisuelsVraiment()
{
    const std::shared_ptr<bool> vie = m_vie;
    AlaFin liberer{[this, vie] {
        if (*vie)
            m_visuelsEnCours = false;
    }};
    try {
        Conteneur &k = *m_conteneur;
        // Holding the old snapshot keeps its address from being reused, so the pointer comparison
        // below really tells whether another one took its place.
        const std::shared_ptr<HomeData> avant = k.lire(cacheAccueilProvider).donnees;
        // The same refresh as the launch's: dropped unless the cache still
        // holds that very snapshot under the same fingerprint.
        QCoro::Task<> travail = rafraichirVisuelsDeLAccueil(k);
        co_await std::move(travail);
        // A refresh that was dropped leaves the same pointer in the cache, and the page is not
        // constructed for nothing.
        if (*vie && monte() && k.lire(cacheAccueilProvider).donnees != avant)
            reconstruirePage();
    } catch (const std::exception &e) {
        journaliserInterruption(QStringLiteral("rafraichissement des visuels"), e);
    }
}

// ---- Television rail ------------------------------------------------------------------

void HomePageState::rafraichirDirectSiBesoin(bool minute, bool limite)
{
    // Filters the requests for the television rail, then picks between a full refresh, which reads
    // the channels again, and a light one, which reads only the programmes of the channels already
    // there. `minute` marks the periodic tick and `limite` the end of a programme.
    if (!monte())
        return;
    if (!devant()) {
        // Only a tick lost to a hidden tab is remembered, because ongletReapparu is what picks it
        // up.
        if (minute && !ongletVisible())
            m_minuteManquee = true;
        return;
    }
    if (applicationCachee())
        return;
    const CacheAccueil &cache = m_conteneur->lire(cacheAccueilProvider);
    const std::shared_ptr<HomeData> instantane = cache.donnees;
    if (m_directEnCours || !instantane)
        return;
    // Whole minutes since the last full refresh, rounded down: 9 min 59 s is 599 s, so 9. With no
    // refresh yet the age is 0, and directPret decides instead.
    const qint64 minutes = cache.rafraichiA.isValid() ? cache.rafraichiA.secsTo(maintenantLocal()) / 60 : 0;
    // Full when the rail has no data yet, when its channels are old enough to be chosen again, or
    // when a programme ends on a trending rail, whose choice of channels may change with it.
    const bool complet = !instantane->directPret || minutes >= kMinutesAvantRafraichissementComplet
                         || (limite && instantane->trending);
    // A light refresh needs both a tick and channels to update. A call without a tick on a rail
    // that is still fresh stops here.
    if (!complet && !(minute && !instantane->chaines.empty()))
        return;
    m_directEnCours = true;
    rafraichirDirectVraiment(complet);
}

QCoro::Task<> HomePageState::rafraichirDirectVraiment(bool complet)
{
    const std::shared_ptr<bool> vie = m_vie;
    AlaFin liberer{[this, vie] {
        if (*vie)
            m_directEnCours = false;
    }};
    try {
        Conteneur &k = *m_conteneur;
        // A QCoro task starts at once, so this is the snapshot rafraichirDirectSiBesoin has just
        // tested for null. It is kept to recognise, when the answer comes, whether the cache still
        // holds it.
        const std::shared_ptr<HomeData> pour = k.lire(cacheAccueilProvider).donnees;
        DemandeDirect demande{.profile = k.lire(activeProfileProvider)};
        // Naming the channels limits the request to their programmes; a full refresh leaves the
        // field alone so that the channels are chosen again.
        if (!complet)
            demande.chaines = pour->chaines;
        QFuture<std::optional<HomeData::ResultatDirect>> reponse = k.lire(executeurDeFondProvider)
                                                                       .demander(std::move(demande),
                                                                                 contexteDeFond(k.lire(repoProvider),
                                                                                                k.lire(catalogVersionProvider)));
        std::optional<HomeData::ResultatDirect> resultat = co_await reponse;
        if (*vie && monte())
            poserDirect(pour, complet, std::move(resultat));
    } catch (const std::exception &e) {
        journaliserInterruption(QStringLiteral("rail television"), e);
    }
}

void HomePageState::poserDirect(std::shared_ptr<HomeData> pour, bool complet,
                                std::optional<HomeData::ResultatDirect> reponse)
{
    // Lowered now rather than by the caller's guard, which runs only after this method: whatever
    // the signals below set off must not find a refresh in flight.
    m_directEnCours = false;
    CacheAccueil &cache = m_conteneur->lire(cacheAccueilProvider);
    // Only onto the snapshot it was asked for.
    if (!reponse || cache.donnees != pour)
        return;
    const Chrono chrono;
    // Read before the answer is written, since poserDirect changes the list in place and the
    // former state could not be found afterwards.
    const bool avait = !pour->chaines.empty();
    // The snapshot is changed in place. When the page shows this very object, television() and
    // programmesDe() give the new data without a construction.
    pour->poserDirect(*reponse);
    // A light refresh does not restart the count, otherwise the minute ticks would put off the
    // full refresh for ever.
    if (complet)
        cache.rafraichiA = maintenantLocal();
    // Compares before and after: no channel, then twelve, gives false against true and the page is
    // constructed again; twelve, then ten, gives true against true and only the rail is read
    // again.
    if (complet && avait != !pour->chaines.empty()) {
        // The rail shows or goes: the whole page.
        reconstruirePage();
    } else if (complet) {
        ++m_versionChaines;
        emit versionChainesChange();
        emit televisionChange();
    }
    // Raised for light and full refreshes alike, as the programmes may have changed in both.
    ++m_versionProgrammes;
    emit versionProgrammesChange();
    // The programmes just written bring a new next boundary, and the timer was set for the old
    // one.
    armerLaLimite();
    if (const qint64 ms = chrono.ecouleMs(); ms >= kPoseLenteMs)
        torvJournal(QStringLiteral("accueil: direct pose en ") + QString::number(ms) + QStringLiteral("ms"));
}

// ---- What the screen reads ---------------------------------------------------------------

QList<ChaineSeule> HomePageState::chainesSeules() const
{
    QList<ChaineSeule> liste;
    if (!m_instantane || !m_instantane->chainesSeules)
        return liste;
    const std::vector<Channel> &chaines = *m_instantane->chainesSeules;
    // The names are worked out over the whole list, because telling a channel apart depends on the
    // others.
    const QStringList noms = nomsDeChaines(chaines);
    for (std::size_t i = 0; i < chaines.size(); ++i)
        liste << ChaineSeule{.nom = chaines[i].name,
                             .nomAffiche = noms.value(qsizetype(i)),
                             .logo = chaines[i].logo.value_or(QString())};
    return liste;
}

FilmALaUne HomePageState::aLaUne() const
{
    if (!m_instantane || !m_instantane->aLaUne)
        return {};
    const VodItem &film = *m_instantane->aLaUne;
    const std::optional<TmdbInfo> info = m_instantane->info(QStringLiteral("movie"), film.groupKey);
    // The record's overview comes first, but an empty one counts as missing; then the film's own
    // plot, then an empty text.
    const QString resume = info && info->overview && !info->overview->isEmpty() ? *info->overview
                                                                               : film.plot.value_or(QString());
    // The same backdrop is given in two sizes, and both are empty when there is no record or no
    // picture.
    const std::optional<QString> fond = info ? info->backdrop : std::nullopt;
    return {.titre = film.cleanName,
            .description = resume,
            .petite = tmdbImageUrl(fond, u"w1280").value_or(QString()),
            .grande = tmdbImageUrl(fond, u"original").value_or(QString())};
}

void HomePageState::jouerChaineSeule(int index)
{
    // The index comes from the screen and may refer to a list that has since changed, so it is
    // checked against the present one.
    if (!monte() || !m_instantane || !m_instantane->chainesSeules || index < 0
        || index >= int(m_instantane->chainesSeules->size()))
        return;
    actions().playChannel((*m_instantane->chainesSeules)[std::size_t(index)]);
}

void HomePageState::jouerALaUne()
{
    if (monte() && m_instantane && m_instantane->aLaUne)
        actions().playMovie(*m_instantane->aLaUne);
}

void HomePageState::ouvrirALaUne()
{
    if (monte() && m_instantane && m_instantane->aLaUne)
        actions().ouvrirFilm(*m_instantane->aLaUne);
}

// ---- The normal home's cards ----------------------------------------------------------------

int HomePageState::cadenceDuHeros() const
{
    // The setting is in seconds and the result in milliseconds: 8, the value used when the page is
    // not mounted, gives 8000.
    return (monte() ? m_conteneur->lire(prefsProvider).heroRotationSeconds() : 8) * 1000;
}

TelevisionDeLAccueil HomePageState::television() const
{
    // The other shapes show no rail, and the empty value makes any former one disappear.
    if (!m_instantane || m_forme != Forme::Normale)
        return {};
    const bool fr = L10n::instance()->francais();
    return {.titre = CartesAccueil::titreTelevision(*m_instantane, fr),
            .cartes = CartesAccueil::cartesTelevision(*m_instantane)};
}

namespace {

// Null for an index below 0 or past the end. Otherwise the pointer leads into the list itself, so
// it holds only as long as the snapshot lives and the list is unchanged.
template <class T>
const T *element(const std::vector<T> &liste, int index)
{
    return index >= 0 && index < int(liste.size()) ? &liste[std::size_t(index)] : nullptr;
}

QVariant programme(const std::optional<EpgEntry> &e)
{
    // An invalid QVariant reaches QML as undefined, which tells "no programme" from one with an
    // empty title.
    if (!e)
        return QVariant();
    return QVariantMap{{QStringLiteral("titre"), e->title},
                       {QStringLiteral("debut"), e->start},
                       {QStringLiteral("fin"), e->stop}};
}

} // namespace

void HomePageState::toucherCarte(const QString &genre, int index)
{
    if (!monte() || !m_instantane)
        return;
    // `genre` names the rail and `index` is the card's place in the snapshot's list, not on the
    // screen. An unknown genre or an index out of range opens nothing.
    const HomeData &d = *m_instantane;
    const ActionsDeLAccueil a = actions();
    const auto film = [&](const VodItem *f) {
        if (f)
            a.ouvrirFilm(*f);
    };
    const auto serie = [&](const SeriesItem *s) {
        if (s)
            a.ouvrirSerie(*s);
    };
    if (genre == u"nouveautes")
        film(element(d.nouveautes, index));
    else if (genre == u"filmsRecents")
        film(element(d.recentMovies, index));
    else if (genre == u"topFilms")
        film(element(d.topMovies, index));
    else if (genre == u"duNouveau")
        serie(element(d.duNouveau, index));
    else if (genre == u"seriesRecentes")
        serie(element(d.recentSeries, index));
    else if (genre == u"topSeries")
        serie(element(d.topSeries, index));
    else if (genre == u"nouveauxEpisodes") {
        if (const NouvelEpisode *n = element(d.newEpisodes, index))
            a.ouvrirSerie(n->series);
    } else if (genre == u"reprise") {
        // A press opens the record page; it does not start playback.
        if (const ResumeEntry *r = element(d.resume, index)) {
            // The series is tried first: an entry that carries one opens the series' page, and the
            // film is looked at only without it.
            if (r->series)
                a.ouvrirSerie(*r->series);
            else if (r->vod)
                a.ouvrirFilm(*r->vod);
        }
    } else if (genre == u"maListe") {
        if (const FavoriMixte *f = element(d.maListe, index)) {
            if (f->film)
                a.ouvrirFilm(*f->film);
            else if (f->serie)
                a.ouvrirSerie(*f->serie);
        }
    }
}

void HomePageState::prechargerCarte(const QString &genre, int index)
{
    if (!monte() || !m_instantane)
        return;
    const HomeData &d = *m_instantane;
    Conteneur &k = *m_conteneur;
    // At most one of the two is set. The genres not listed below, such as reprise and
    // nouveauxEpisodes, leave both null and nothing is preloaded.
    const VodItem *f = nullptr;
    const SeriesItem *s = nullptr;
    if (genre == u"filmsRecents")
        f = element(d.recentMovies, index);
    else if (genre == u"topFilms")
        f = element(d.topMovies, index);
    else if (genre == u"duNouveau")
        s = element(d.duNouveau, index);
    else if (genre == u"seriesRecentes")
        s = element(d.recentSeries, index);
    else if (genre == u"topSeries")
        s = element(d.topSeries, index);
    else if (genre == u"maListe") {
        if (const FavoriMixte *m = element(d.maListe, index)) {
            // Takes the address of the value inside the optional, so nothing is copied;
            // dereferencing an empty optional is avoided by the test.
            f = m->film ? &*m->film : nullptr;
            s = m->serie ? &*m->serie : nullptr;
        }
    }
    if (f)
        prechargerFicheFilm(k, *f);
    else if (s)
        prechargerFicheSerie(k, *s);
}

void HomePageState::retirerCarte(const QString &genre, int index)
{
    if (!monte() || !m_instantane)
        return;
    const HomeData &d = *m_instantane;
    const ActionsDeLAccueil a = actions();
    // Only these two rails let a card be taken out; any other genre is ignored.
    if (genre == u"reprise") {
        if (const ResumeEntry *r = element(d.resume, index))
            a.retirerDeLaReprise(*r);
    } else if (genre == u"maListe") {
        if (const FavoriMixte *m = element(d.maListe, index)) {
            if (m->film)
                a.retirerFilm(m->film->groupKey);
            else if (m->serie)
                a.retirerSerie(m->serie->groupKey);
        }
    }
}

void HomePageState::jouerChaine(int index)
{
    if (!monte() || !m_instantane)
        return;
    // The channel cards are made in the snapshot's order, so a card's index is also the channel's
    // place in this list.
    if (const Channel *c = element(m_instantane->chaines, index))
        actions().playChannel(*c);
}

QVariantList HomePageState::programmesDe(int index) const
{
    // Every path returns two values, the present programme and the next, so the caller can read
    // both places without checking the length.
    if (!m_instantane)
        return {QVariant(), QVariant()};
    const Channel *c = element(m_instantane->chaines, index);
    if (!c)
        return {QVariant(), QVariant()};
    const MaintenantEtEnsuite p = m_instantane->epgDe(*c);
    return {programme(p.first), programme(p.second)};
}

QList<EntreeDeMenuDeCarte> HomePageState::menuFor(const QString &groupKey, bool movies) const
{
    QList<EntreeDeMenuDeCarte> liste;
    if (!monte() || !m_instantane)
        return liste;
    // The menu's actions need a function that raises the version, which a const method cannot call
    // on itself. They are not run here: only the icon and the label go to the screen.
    auto *moi = const_cast<HomePageState *>(this);
    for (const CartesAccueil::EntreeDeMenu &e :
         CartesAccueil::menuFor(*m_instantane, m_conteneur->lire(repoProvider), m_conteneur->lire(activeProfileProvider),
                                [moi] { return moi->bump(); }, groupKey, movies, L10n::instance()->francais()))
        liste << EntreeDeMenuDeCarte{.icone = e.icone, .libelle = e.libelle};
    return liste;
}

void HomePageState::choisirDansLeMenu(const QString &groupKey, bool movies, int entree)
{
    if (!monte() || !m_instantane)
        return;
    // The list given to the screen has no actions, so the menu is made again to find them.
    // `entree` designates the same line as long as the snapshot, the profile and the arguments are
    // those the menu was shown with.
    const std::vector<CartesAccueil::EntreeDeMenu> menu = CartesAccueil::menuFor(
        *m_instantane, m_conteneur->lire(repoProvider), m_conteneur->lire(activeProfileProvider),
        [this] { return bump(); }, groupKey, movies, L10n::instance()->francais());
    if (entree >= 0 && entree < int(menu.size()))
        menu[std::size_t(entree)].action();
}

int HomePageState::bump()
{
    if (!monte())
        return 0;
    // Raising the catalogue version wakes the listener set in creer, which asks for a
    // construction. The result is one less than what monter returns: 7 when it gives 8.
    return m_conteneur->monter(catalogVersionProvider) - 1;
}

const HeroAccueil *HomePageState::herosA(int index) const
{
    // The pointer leads into the current snapshot: callers use it at once and do not keep it.
    return monte() && m_instantane ? element(m_instantane->heros, index) : nullptr;
}

void HomePageState::ouvrirHeros(int index)
{
    if (const HeroAccueil *h = herosA(index))
        actions().ouvrirSerie(h->series);
}

void HomePageState::principalHeros(int index)
{
    const HeroAccueil *h = herosA(index);
    if (!h)
        return;
    // Both go through the launch gate.
    if (h->reprise)
        actions().resumeEpisode(*h->reprise);
    else
        actions().playSeries(h->series);
}

bool HomePageState::basculerHeros(int index, bool dans)
{
    const HeroAccueil *h = herosA(index);
    const std::optional<Profile> profil = monte() ? m_conteneur->lire(activeProfileProvider) : std::nullopt;
    // With no slide or no profile nothing is written, and the state received goes back unchanged
    // so that the control does not move.
    if (!h || !profil)
        return dans;
    const bool etat =
        m_conteneur->lire(repoProvider).toggleFavorite(profil->id, QStringLiteral("series_group"), h->series.groupKey, dans);
    // Raised after the write, so the construction it leads to can take the new favourite into
    // account.
    bump();
    return etat;
}

void HomePageState::montrerLaRangee(QQuickItem *rangee, QQuickItem *carte, double retrait, bool premiere)
{
    // The qualified name reaches the free function; without it the method would find itself first
    // and call itself without end.
    quelso::montrerLaRangee(rangee, carte, retrait, premiere);
}

void HomePageState::surprendre()
{
    if (monte())
        actions().surprise();
}

} // namespace quelso
