/*
 * Carries out the presses made on the home page. A launch copies the actions object into a static
 * coroutine, enters the gate, asks the gesture worker for what it needs and ends by pushing the
 * player or a record page; sansEchec around it turns an exception into a log line. A live channel
 * is started synchronously instead, and a removal writes to the repository before raising the
 * catalogue version. The page is held by a weak pointer, so each path tests it before using it.
 */
#include "features/home/actions_accueil.h"

#include "app/router.h"
#include "core/erreur.h"
#include "core/horloge.h"
#include "core/journal.h"
#include "data/demandes/demandes_fiches.h"
#include "data/demandes/episodes_de_fiche.h"
#include "data/etat/entrees.h"
#include "data/etat/lectures.h"
#include "data/identifiants_scelles.h"
#include "widgets/ouverture_des_fiches.h"
#include "widgets/lancement_du_direct.h"
#include "features/home/home_page.h"

#include <QCoroFuture>

namespace quelso {

namespace {

// The form in which jouerSerie looks an episode up among the watched keys; it must stay the same
// as the keys DemandeVusDesEpisodes answers with, or no episode would be found watched.
QString cleDEpisode(const Episode &episode) { return QStringLiteral("e:") + episode.streamId; }

// The push is not awaited: whoever launched is done once the page is asked for.
void pousser(const QString &chemin, const QVariant &extra = {})
{
    // Without a router the request to open a page is dropped silently.
    if (TorvRouteur *routeur = TorvRouteur::instance())
        routeur->push(chemin, extra);
}

} // namespace

ActionsDeLAccueil::ActionsDeLAccueil(HomePageState &etat, Conteneur &conteneur, std::optional<Profile> profil)
    : etat_(&etat), conteneur_(&conteneur), profil_(std::move(profil))
{
}

bool ActionsDeLAccueil::monteEtVisible() const
{
    // The pointer is tested first because it becomes null when the page is destroyed. The
    // container is compared too: a page now attached to another one must not receive the result of
    // a launch begun with this one.
    return etat_ && etat_->monte() && etat_->conteneur() == conteneur_ && etat_->ongletVisible();
}

QCoro::Task<> ActionsDeLAccueil::sousLaPorte(std::function<QCoro::Task<>()> action) const
{
    PorteDesLectures &porte = conteneur_->lire(porteDesLecturesProvider);
    QCoro::Task<> passage = porte.passer(std::move(action));
    co_await std::move(passage);
}

ContexteDeFond ActionsDeLAccueil::contexteDuGeste() const
{
    // Both values are read at the call, so a context made after a wait carries the catalogue
    // version of that moment, not that of the press. Make a new one for each request rather than
    // keeping one across waits.
    return contexteDeFond(conteneur_->lire(repoProvider), conteneur_->lire(catalogVersionProvider));
}

void ActionsDeLAccueil::montrerLeLecteur(const IssueDeLecture &issue) const
{
    // An issue without a load ends the launch quietly. This is also the last check of the page
    // after the load's wait, which is why montrerApres needs none of its own.
    if (!issue.charge || !monteEtVisible())
        return;
    pousser(QStringLiteral("/player"), QVariant::fromValue(*issue.charge));
}

void journaliserInterruption(const QString &operation, const std::exception &e)
{
    // An Erreur supplies its own name; any other exception is reduced to what typeDeLErreur gives
    // for it.
    const auto *notre = dynamic_cast<const Erreur *>(&e);
    torvJournal(QStringLiteral("accueil: ") + operation + QStringLiteral(" interrompu (")
                + (notre ? notre->nom() : typeDeLErreur(e)) + u')');
}

QCoro::Task<> ActionsDeLAccueil::sansEchec(QString operation, QCoro::Task<> tache)
{
    // QCoro tasks start eagerly, so the operation may already have run, and even failed, before
    // this coroutine is entered. Its exception is kept in the task and comes out at the co_await,
    // which therefore has to be inside the try.
    try {
        co_await std::move(tache);
    } catch (const std::exception &e) {
        journaliserInterruption(operation, e);
    }
}

// Static, with the actions received by value: the coroutine's frame owns its copy, and the object
// that was pressed may disappear while the load is awaited.
QCoro::Task<> ActionsDeLAccueil::montrerApres(ActionsDeLAccueil a, QCoro::Task<IssueDeLecture> charge)
{
    const IssueDeLecture issue = co_await std::move(charge);
    a.montrerLeLecteur(issue);
}

// ---- Launches ---------------------------------------------------------------------

QCoro::Task<> ActionsDeLAccueil::playMovie(VodItem film) const
{
    // Dereferencing this fills a by-value parameter, so the copy is made before the first
    // suspension.
    return sansEchec(QStringLiteral("lecture du film"), jouerFilm(*this, std::move(film)));
}

QCoro::Task<> ActionsDeLAccueil::jouerFilm(ActionsDeLAccueil a, VodItem film)
{
    // The captures live in the closure and not in the frame of the coroutine it starts, so the
    // closure must last until that coroutine ends. It is handed to the gate by value for this
    // reason, with its own copies of the actions and the film.
    QCoro::Task<> passage = a.sousLaPorte([a, film]() -> QCoro::Task<> {
        ExecuteurDeFond &geste = a.conteneur_->lire(lecteurDeGesteProvider);
        QCoro::Task<> montre = montrerApres(a, chargeDuFilm(geste, a.contexteDuGeste(), film, a.profileId()));
        co_await std::move(montre);
    });
    co_await std::move(passage);
}

QCoro::Task<> ActionsDeLAccueil::resumeEpisode(ResumeEntry entree) const
{
    return sansEchec(QStringLiteral("reprise de l episode"), reprendreEpisode(*this, std::move(entree)));
}

QCoro::Task<> ActionsDeLAccueil::reprendreEpisode(ActionsDeLAccueil a, ResumeEntry entree)
{
    QCoro::Task<> passage = a.sousLaPorte([a, entree]() -> QCoro::Task<> {
        // An episode still being fetched, or given up, plays nothing.
        if (!entree.series || !entree.episode)
            co_return;
        ExecuteurDeFond &geste = a.conteneur_->lire(lecteurDeGesteProvider);
        QCoro::Task<> montre = montrerApres(
            a, chargeDeLEpisode(geste, a.contexteDuGeste(), *entree.series, *entree.episode, a.profileId()));
        co_await std::move(montre);
    });
    co_await std::move(passage);
}

QCoro::Task<> ActionsDeLAccueil::playSeries(SeriesItem serie) const
{
    return sansEchec(QStringLiteral("lecture de la serie"), jouerSerie(*this, std::move(serie)));
}

QCoro::Task<> ActionsDeLAccueil::jouerSerie(ActionsDeLAccueil a, SeriesItem serie)
{
    QCoro::Task<> passage = a.sousLaPorte([a, serie]() -> QCoro::Task<> {
        ExecuteurDeFond &geste = a.conteneur_->lire(lecteurDeGesteProvider);
        QFuture<std::optional<std::optional<Source>>> demandeSource =
            geste.demander(DemandeSourceDeLaSerie{serie.sourceId}, a.contexteDuGeste());
        const std::optional<std::optional<Source>> source = co_await demandeSource;
        if (!a.monteEtVisible())
            co_return;
        Conteneur &k = *a.conteneur_;
        // The answer has two levels of optional, and value_or flattens them: no answer and an
        // answer without a source both pass an empty source on. The gesture worker does the
        // reading, while the background executor is lent as the patient writer.
        QCoro::Task<EpisodesRecus> liste =
            chargerEpisodesDeFiche(k.lire(lecteurDeGesteProvider), contexteCourant(k), serie,
                                   source.value_or(std::nullopt),
                                   OptionsEpisodesDeFiche{.ecrivainPatient = &k.lire(executeurDeFondProvider)});
        const EpisodesRecus recus = co_await std::move(liste);
        if (!a.monteEtVisible())
            co_return;
        // With no episode to start from, the press falls back on the series' record page.
        if (recus.episodes.empty()) {
            a.ouvrirSerie(serie);
            co_return;
        }
        // The first episode received is the start unless a profile's marks move it, so a launch
        // without a profile plays it directly.
        Episode depart = recus.episodes.front();
        if (const std::optional<qint64> profil = a.profileId()) {
            QFuture<std::optional<QSet<QString>>> demandeVus = a.conteneur_->lire(lecteurDeGesteProvider)
                                                                   .demander(DemandeVusDesEpisodes{*profil, recus.episodes},
                                                                             a.contexteDuGeste());
            // A missing answer counts as nothing watched, which leaves the first episode as the
            // start.
            const QSet<QString> vus = (co_await demandeVus).value_or(QSet<QString>());
            if (!a.monteEtVisible())
                co_return;
            // Every episode watched: the first one stays the start.
            for (const Episode &e : recus.episodes) {
                // The order of the list decides, not the latest mark: with episodes 1 and 3
                // watched out of 4, the start is episode 2.
                if (!vus.contains(cleDEpisode(e))) {
                    depart = e;
                    break;
                }
            }
        }
        ExecuteurDeFond &gesteApres = a.conteneur_->lire(lecteurDeGesteProvider);
        QCoro::Task<> montre =
            montrerApres(a, chargeDeLEpisode(gesteApres, a.contexteDuGeste(), serie, std::move(depart), a.profileId()));
        co_await std::move(montre);
    });
    co_await std::move(passage);
}

void ActionsDeLAccueil::playChannel(const Channel &chaine) const
{
    // Taken before the repository reads, so that the instant passed on with the start is that of
    // the press and includes their time.
    const qint64 instant = monotoneMs();
    if (!etat_ || !etat_->monte())
        return;
    // Built from the mirror of the interface thread: the source's address and
    // credentials stay inside the load and never reach the log.
    std::optional<Source> source;
    QString extension;
    try {
        // These reads can throw, and this method does not pass through sansEchec, so it logs the
        // failure itself and gives up.
        Repo &repo = conteneur_->lire(repoProvider);
        source = repo.sourceById(chaine.sourceId);
        extension = repo.liveExt();
    } catch (const std::exception &e) {
        journaliserInterruption(QStringLiteral("lecture de la chaine"), e);
        return;
    }
    if (!source)
        return;
    // The callback keeps only a weak pointer to the page, not this: the actions may have been
    // replaced, and the page closed, by the time the load is ready.
    lancerLaChaine(etat_, chaine, *source, extension, DepartDuDirect{FaconDeDepart::accueil, instant},
                   [etat = QPointer<HomePageState>(etat_)](const PlayLoad &charge) {
                       if (etat && etat->monte())
                           ouvrirLeLecteur(charge);
                   });
}

QCoro::Task<> ActionsDeLAccueil::surprise() const { return sansEchec(QStringLiteral("surprise"), tirer(*this)); }

QCoro::Task<> ActionsDeLAccueil::tirer(ActionsDeLAccueil a)
{
    QCoro::Task<> passage = a.sousLaPorte([a]() -> QCoro::Task<> {
        ExecuteurDeFond &geste = a.conteneur_->lire(lecteurDeGesteProvider);
        QCoro::Task<std::optional<ChoixAuHasard>> tirage = tirageSurprise(geste, a.contexteDuGeste(), a.profileId());
        const std::optional<ChoixAuHasard> choix = co_await std::move(tirage);
        // An empty draw opens nothing, and neither does a choice made after the page was left.
        if (!choix || !a.monteEtVisible())
            co_return;
        // No preview goes with a title drawn at random.
        if (choix->movie)
            pousser(routeDuFilm(choix->movie->id));
        else if (choix->series)
            pousser(routeDeLaSerie(choix->series->id));
    });
    co_await std::move(passage);
}

// ---- Removals ---------------------------------------------------------------------

void ActionsDeLAccueil::retirerFilm(const QString &groupKey) const
{
    if (!profil_ || !etat_ || !etat_->monte())
        return;
    // The film's key goes second and a series' key third, with the other left empty. The version
    // is raised after the write so that the rebuild it causes reads the list without the title.
    conteneur_->lire(repoProvider).removeFromMyList(profil_->id, groupKey, std::nullopt);
    conteneur_->monter(catalogVersionProvider);
}

void ActionsDeLAccueil::retirerSerie(const QString &groupKey) const
{
    if (!profil_ || !etat_ || !etat_->monte())
        return;
    conteneur_->lire(repoProvider).removeFromMyList(profil_->id, std::nullopt, groupKey);
    conteneur_->monter(catalogVersionProvider);
}

void ActionsDeLAccueil::retirerDeLaReprise(const ResumeEntry &entree) const
{
    if (!profil_ || !etat_ || !etat_->monte())
        return;
    Repo &repo = conteneur_->lire(repoProvider);
    // Either sign of a film is enough to hide the entry as "vod". Otherwise the series' id and
    // group key go along when the series is known; an entry whose series is absent is hidden by
    // its item key and type alone.
    if (entree.itemType == u"vod" || entree.vod)
        repo.hideFromResume(profil_->id, entree.itemKey, QStringLiteral("vod"));
    else
        repo.hideFromResume(profil_->id, entree.itemKey, entree.itemType,
                            entree.series ? std::optional(entree.series->id) : std::nullopt,
                            entree.series ? std::optional(entree.series->groupKey) : std::nullopt);
    conteneur_->monter(catalogVersionProvider);
}

// ---- Record pages -----------------------------------------------------------------

void ActionsDeLAccueil::ouvrirFilm(const VodItem &film) const
{
    if (!etat_ || !etat_->monte())
        return;
    // The page is taken from the state at this moment, hence the check above, and serves as the
    // place the record is opened from.
    ouvrirFicheFilm(etat_->page(), film);
}

void ActionsDeLAccueil::ouvrirSerie(const SeriesItem &serie) const
{
    if (!etat_ || !etat_->monte())
        return;
    ouvrirFicheSerie(etat_->page(), serie);
}

} // namespace quelso
