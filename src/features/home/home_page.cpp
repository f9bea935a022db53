#include "features/home/home_page.h"

#include "app/conteneur_de_l_application.h"
#include "app/onglets_montes.h"
#include "core/erreur.h"
#include "core/horloge.h"
#include "core/journal.h"
#include "core/minuteries.h"
#include "data/etat/entrees.h"
#include "data/etat/pages.h"
#include "features/browse/mesure_arrivee.h"
#include "platform/cycle_de_vie.h"
#include "platform/horloge_images.h"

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
template <class F>
AlaFin(F) -> AlaFin<F>;

bool applicationCachee()
{
    const CycleDeVie *cycle = cycleDeVieCourant();
    return cycle && estCache(cycle->etat());
}

} // namespace

HomePageState::HomePageState(QObject *parent)
    : QObject(parent), m_conteneur(conteneurCourant()), m_suitLeConteneurCourant(true)
{
    if (m_conteneur && !m_conteneur->estDispose())
        creer();
}

HomePageState::HomePageState(Conteneur &conteneur, QObject *parent) : QObject(parent), m_conteneur(&conteneur)
{
    creer();
}

HomePageState::~HomePageState() { disposer(); }

bool HomePageState::monte() const
{
    return *m_vie && m_conteneur && (!m_suitLeConteneurCourant || conteneurCourant() == m_conteneur)
           && !m_conteneur->estDispose();
}

void HomePageState::creer()
{
    MesureArrivee::demarrer(QStringLiteral("/"));
    armerLaMinute();
    const std::shared_ptr<bool> vie = m_vie;
    if (CycleDeVie *cycle = cycleDeVieCourant()) {
        // Hidden or minimised is away; losing the focus is not.
        m_cycleDeVie = cycle->ecouter(EcouteurDeCycle{.surEtat = [this, vie](EtatDeCycle etat) {
            if (!*vie)
                return;
            if (estCache(etat)) {
                m_etaitCache = true;
            } else if (etat == EtatDeCycle::repris && m_etaitCache) {
                m_etaitCache = false;
                rafraichirDirectSiBesoin(true);
            }
        }});
    }
    horlogeDImages().apresLImageSuivante([this, vie] {
        if (*vie)
            rafraichirDirectSiBesoin(false);
    });
    Conteneur &k = *m_conteneur;
    const auto changement = [this, vie](const int &, const int &) {
        if (*vie)
            reconstruirePage();
    };
    for (const Changeable<int> *compteur : {&catalogVersionProvider, &prefsVersionProvider, &watchVersionProvider,
                                            &filtreVersionProvider, &affichesVersionProvider})
        m_ecoutes.push_back(k.ecouter(*compteur, changement));
    m_ecoutes.push_back(k.ecouter(activeProfileProvider,
                                  [this, vie](const std::optional<Profile> &, const std::optional<Profile> &) {
                                      if (*vie)
                                          reconstruirePage();
                                  }));
    reconstruirePage();
}

void HomePageState::disposer()
{
    if (!*m_vie)
        return;
    const bool conteneurVivant = monte();
    *m_vie = false;
    if (m_minuteur)
        minuteriesDuFil().annuler(*m_minuteur);
    if (m_cycleDeVie) {
        if (CycleDeVie *cycle = cycleDeVieCourant())
            cycle->oublier(*m_cycleDeVie);
    }
    if (conteneurVivant) {
        for (const quint64 numero : m_ecoutes)
            m_conteneur->oublierEcoute(numero);
    }
    m_ecoutes.clear();
    if (m_lienOnglet)
        disconnect(m_lienOnglet);
}

void HomePageState::armerLaMinute()
{
    const std::shared_ptr<bool> vie = m_vie;
    m_minuteur = minuteriesDuFil().armer(std::chrono::milliseconds(kMinuteMs), [this, vie] {
        if (!*vie)
            return;
        armerLaMinute();
        rafraichirDirectSiBesoin(true);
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
    if (m_lienOnglet)
        disconnect(m_lienOnglet);
    m_onglet = m_page ? qobject_cast<EtatDOngletMonte *>(qmlAttachedPropertiesObject<OngletMonte>(m_page.data(), true))
                      : nullptr;
    if (m_onglet)
        m_lienOnglet = connect(m_onglet, &EtatDOngletMonte::ongletReapparu, this, &HomePageState::ongletReapparu);
}

bool HomePageState::ongletVisible() const { return !m_onglet || m_onglet->ongletVisible(); }

bool HomePageState::devant() const
{
    const bool routeDevant = !m_route || !m_route->has_value() || **m_route;
    return routeDevant && ongletVisible();
}

QString HomePageState::empreinteCourante() const
{
    return empreinteAccueilPour(*m_conteneur, m_conteneur->lire(activeProfileProvider));
}

ActionsDeLAccueil HomePageState::actions() const
{
    auto *moi = const_cast<HomePageState *>(this);
    return ActionsDeLAccueil(*moi, *m_conteneur,
                             monte() ? m_conteneur->lire(activeProfileProvider) : std::optional<Profile>());
}

void HomePageState::apresLImage(std::function<void()> suite)
{
    const std::shared_ptr<bool> vie = m_vie;
    horlogeDImages().apresLImageSuivante([vie, suite = std::move(suite)] {
        if (*vie)
            suite();
    });
}

// ---- Building the page ----------------------------------------------------------

void HomePageState::reconstruirePage()
{
    if (m_constructionDemandee || !monte())
        return;
    m_constructionDemandee = true;
    const std::shared_ptr<bool> vie = m_vie;
    horlogeDImages().auDebutDeLImage([this, vie](qint64) {
        if (!*vie)
            return;
        m_constructionDemandee = false;
        if (monte())
            construire();
    });
}

void HomePageState::construire()
{
    Conteneur &k = *m_conteneur;
    CacheAccueil &cache = k.lire(cacheAccueilProvider);
    const QString empreinte = empreinteCourante();
    const bool retenu = m_dejaMontre && cache.donnees
                        && remplacementDiffere(k.lire(origineDesVersionsProvider), cache.empreinte, empreinte);
    const bool horsDeVue = !devant();
    const bool dejaEnCache = cache.donnees && cache.empreinte == empreinte;
    m_enAttenteDeDevant = !retenu && horsDeVue && !dejaEnCache ? std::optional(empreinte) : std::nullopt;

    std::shared_ptr<HomeData> montre;
    if (retenu) {
        montre = cache.donnees;
        preparerProchain(empreinte);
    } else {
        const std::shared_ptr<bool> vie = m_vie;
        montre = construireAccueil(
            cache,
            [this, vie](const QString &e) {
                if (*vie)
                    programmerReconstruction(e);
            },
            horsDeVue, empreinte);
    }
    if (montre)
        m_dejaMontre = true;

    const int affiches = k.lire(affichesVersionProvider);
    if (affiches != cache.versionAffiches) {
        cache.versionAffiches = affiches;
        if (montre) {
            const std::shared_ptr<bool> vie = m_vie;
            horlogeDImages().apresCetteImage([this, vie] {
                if (*vie && monte())
                    rafraichirVisuels();
            });
        }
    }

    m_instantane = montre;
    if (!montre) {
        m_forme = Forme::Arrivee;
    } else if (montre->chainesSeules) {
        m_forme = montre->chainesSeules->empty() ? Forme::Vide : Forme::TelevisionSeule;
    } else {
        m_forme = Forme::Normale;
    }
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
}

void HomePageState::confierLesTitres(const std::shared_ptr<HomeData> &instantane)
{
    // The hero series whose record exists without a season count get their
    // full details first.
    std::vector<OeuvreAEnrichir> details;
    for (const HeroAccueil &h : instantane->heros) {
        if (h.tmdb && !h.tmdb->nombreDeSaisons)
            details.push_back(
                {.cleanName = h.series.cleanName, .groupKey = h.series.groupKey, .itemType = QStringLiteral("tv"),
                 .year = h.series.year});
    }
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
    m_route = presente ? std::optional<bool>(courante) : std::optional<bool>();
    if (m_enAttenteDeDevant && devant() && monte()) {
        const QString empreinte = *std::exchange(m_enAttenteDeDevant, std::nullopt);
        programmerReconstruction(empreinte);
    }
}

void HomePageState::ongletReapparu()
{
    if (!monte())
        return;
    MesureArrivee::demarrer(QStringLiteral("/"));
    const QString empreinte = empreinteCourante();
    const CacheAccueil &cache = m_conteneur->lire(cacheAccueilProvider);
    // A change held back while the viewer was on the page is applied on the
    // way back: the next snapshot when it is ready, else a rebuild.
    if (empreinte != cache.empreinte || cache.empreinteProchain == empreinte) {
        m_dejaMontre = false;
        reconstruirePage();
    }
    const bool minute = std::exchange(m_minuteManquee, false);
    apresLImage([this, minute] { rafraichirDirectSiBesoin(minute); });
}

// ---- Rebuilds on the worker ----------------------------------------------------------

void HomePageState::programmerReconstruction(const QString &empreinte)
{
    if (m_reconstructionEnCours == empreinte)
        return;
    m_reconstructionEnCours = empreinte;
    const std::shared_ptr<bool> vie = m_vie;
    horlogeDImages().apresLaTacheCourante([this, vie, empreinte] {
        if (*vie)
            reconstruireSansEchec(empreinte);
    });
}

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
    cache.donnees = std::move(neuf);
    cache.empreinte = empreinte;
    m_enrichir = true;
    reconstruirePage();
    apresLImage([this] { rafraichirDirectSiBesoin(false); });
}

void HomePageState::preparerProchain(const QString &empreinte)
{
    const CacheAccueil &cache = m_conteneur->lire(cacheAccueilProvider);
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
        if (!donnees || !*vie || !monte() || m_prochainEnCours != empreinte)
            co_return;
        CacheAccueil &cache = k.lire(cacheAccueilProvider);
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
        const std::shared_ptr<HomeData> avant = k.lire(cacheAccueilProvider).donnees;
        // The same refresh as the launch's: dropped unless the cache still
        // holds that very snapshot under the same fingerprint.
        QCoro::Task<> travail = rafraichirVisuelsDeLAccueil(k);
        co_await std::move(travail);
        if (*vie && monte() && k.lire(cacheAccueilProvider).donnees != avant)
            reconstruirePage();
    } catch (const std::exception &e) {
        journaliserInterruption(QStringLiteral("rafraichissement des visuels"), e);
    }
}

// ---- Television rail ------------------------------------------------------------------

void HomePageState::rafraichirDirectSiBesoin(bool minute)
{
    if (!monte())
        return;
    if (!devant()) {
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
    const qint64 minutes = cache.rafraichiA.isValid() ? cache.rafraichiA.secsTo(maintenantLocal()) / 60 : 0;
    const bool complet = !instantane->directPret || minutes >= kMinutesAvantRafraichissementComplet;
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
        const std::shared_ptr<HomeData> pour = k.lire(cacheAccueilProvider).donnees;
        DemandeDirect demande{.profile = k.lire(activeProfileProvider)};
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
    m_directEnCours = false;
    CacheAccueil &cache = m_conteneur->lire(cacheAccueilProvider);
    // Only onto the snapshot it was asked for.
    if (!reponse || cache.donnees != pour)
        return;
    const Chrono chrono;
    const bool avait = !pour->chaines.empty();
    pour->poserDirect(*reponse);
    if (complet)
        cache.rafraichiA = maintenantLocal();
    if (complet && avait != !pour->chaines.empty()) {
        // The rail shows or goes: the whole page.
        reconstruirePage();
    } else if (complet) {
        ++m_versionChaines;
        emit versionChainesChange();
    }
    ++m_versionProgrammes;
    emit versionProgrammesChange();
    if (const qint64 ms = chrono.ecouleMs(); ms >= kPoseLenteMs)
        torvJournal(QStringLiteral("accueil: direct pose en ") + QString::number(ms) + QStringLiteral("ms"));
}

// ---- What the screen reads ---------------------------------------------------------------

QVariantList HomePageState::chainesSeules() const
{
    QVariantList liste;
    if (!m_instantane || !m_instantane->chainesSeules)
        return liste;
    for (const Channel &c : *m_instantane->chainesSeules)
        liste << QVariantMap{{QStringLiteral("nom"), c.name}, {QStringLiteral("logo"), c.logo.value_or(QString())}};
    return liste;
}

QVariantMap HomePageState::aLaUne() const
{
    if (!m_instantane || !m_instantane->aLaUne)
        return {};
    const VodItem &film = *m_instantane->aLaUne;
    const std::optional<TmdbInfo> info = m_instantane->info(QStringLiteral("movie"), film.groupKey);
    const QString resume = info && info->overview && !info->overview->isEmpty() ? *info->overview
                                                                               : film.plot.value_or(QString());
    const std::optional<QString> fond = info ? info->backdrop : std::nullopt;
    return {{QStringLiteral("titre"), film.cleanName},
            {QStringLiteral("description"), resume},
            {QStringLiteral("petite"), tmdbImageUrl(fond, u"w1280").value_or(QString())},
            {QStringLiteral("grande"), tmdbImageUrl(fond, u"original").value_or(QString())}};
}

void HomePageState::jouerChaineSeule(int index)
{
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

} // namespace quelso
