/*
 * Answers the player page's requests from the program's container. A maker, itself held by a
 * provider, builds a new set of services at each call. Requests that go through the container look
 * it up again with vivant(), then read the provider they need; when it is gone they give an empty
 * answer of the same shape or do nothing. Leaving the page, waiting for a frame and logging use
 * program-wide objects instead.
 */
#include "features/player/services_du_lecteur.h"

#include "app/conteneur_de_l_application.h"
#include "app/router.h"
#include "core/journal.h"
#include "core/prefs.h"
#include "data/etat/entrees.h"
#include "data/etat/pages.h"
#include "data/metadata/tmdb_client.h"
#include "data/repo/repo.h"
#include "platform/horloge_images.h"
#include "player/player_service.h"

namespace quelso {

namespace {

// A future already finished without a value, so a caller handles a container that is gone through
// the same continuation as a request without an answer.
template<class T>
QFuture<std::optional<T>> aucuneReponse()
{
    return QtFuture::makeReadyFuture(std::optional<T>());
}

// The page's services as the program's container `k` gives them. The
// container may go before the page: what it no longer holds answers nothing.
class ServicesDuLecteurDuConteneur final : public ServicesDuLecteur {
public:
    explicit ServicesDuLecteurDuConteneur(Conteneur &k) : k_(k), service_(&k.lire(playerServiceProvider)) {}

    QFuture<std::optional<DonneesDuLecteur>> demander(DemandeLecteur demande) override
    {
        Conteneur *k = vivant();
        if (!k)
            return aucuneReponse<DonneesDuLecteur>();
        return k->lire(lecteurDeGesteProvider).demander(std::move(demande), contexte(*k));
    }
    std::optional<qint64> profil() override
    {
        Conteneur *k = vivant();
        if (!k)
            return std::nullopt;
        const std::optional<Profile> &profil = k->lire(activeProfileProvider);
        return profil ? std::optional<qint64>(profil->id) : std::nullopt;
    }
    TorvDb *db() override { return db_; }
    std::optional<PlayLoad> playVod(const VodItem &film) override
    {
        Conteneur *k = vivant();
        return k ? k->lire(repoProvider).playVod(film) : std::nullopt;
    }
    void ecrireReglage(const QString &cle, const QString &valeur) override
    {
        Conteneur *k = vivant();
        if (!k)
            return;
        // A device value, without the stamp that would send it to other devices.
        k->lire(torvDbProvider).setKv(cle, valeur);
        // The order counts: the value is stored and oublier() has run before the version moves, so
        // whoever reacts to the version reads the settings after the change.
        k->lire(prefsProvider).oublier();
        k->monter(prefsVersionProvider);
    }
    std::function<void()> ecouterCatalogue(std::function<void()> rappel) override
    {
        Conteneur *k = vivant();
        if (!k)
            return [] {};
        const quint64 numero = k->ecouter(catalogVersionProvider, [rappel](const int &, const int &) { rappel(); });
        // The returned function holds the container's address and the listener's number, not this
        // object, so it can outlive these services. It checks the container again because it may
        // be called after the container went.
        return [k, numero] {
            if (conteneurVivant(k))
                k->oublierEcoute(numero);
        };
    }

    QFuture<std::optional<EpgEntry>> demanderProgramme(DemandeProgrammeDuDirect demande) override
    {
        Conteneur *k = vivant();
        if (!k)
            return aucuneReponse<EpgEntry>();
        // The answer is doubly optional: the outer level is empty without an answer, the inner one
        // without a programme. Both become a plain empty result, so the page cannot tell them
        // apart.
        return k->lire(lecteurDeGesteProvider)
            .demander(std::move(demande), contexte(*k))
            .then([](std::optional<std::optional<EpgEntry>> r) { return r ? *r : std::optional<EpgEntry>(); });
    }
    QFuture<std::optional<Zapping>> demanderZapping(DemandeZapping demande) override
    {
        Conteneur *k = vivant();
        if (!k)
            return aucuneReponse<Zapping>();
        return k->lire(lecteurDeGesteProvider).demander(std::move(demande), contexte(*k));
    }
    std::optional<PlayLoad> playChannel(const Channel &chaine) override
    {
        Conteneur *k = vivant();
        return k ? k->lire(repoProvider).playChannel(chaine) : std::nullopt;
    }
    void countLiveWatch(const QString &cle) override
    {
        if (Conteneur *k = vivant())
            k->lire(repoProvider).countLiveWatch(cle);
    }

    QCoro::Task<IssueDeLecture> chargerEpisode(SeriesItem serie, Episode episode,
                                               std::optional<qint64> profil) override
    {
        Conteneur *k = vivant();
        // The caller awaits a task, so the empty answer must be one too: a coroutine without
        // captures, which needs nothing from the lambda object that dies with the statement.
        if (!k)
            return []() -> QCoro::Task<IssueDeLecture> { co_return IssueDeLecture{}; }();
        return chargeDeLEpisodeDepuis(*k, std::move(serie), std::move(episode), profil);
    }
    QCoro::Task<std::optional<TempsDeSaut>> sauts(Episode episode, SeriesItem serie) override
    {
        Conteneur *k = vivant();
        if (!k)
            return []() -> QCoro::Task<std::optional<TempsDeSaut>> { co_return std::nullopt; }();
        return k->lire(skipTimesProvider).forEpisode(std::move(episode), std::move(serie));
    }
    QFuture<std::optional<EtatDesEpisodesDuLecteur>> etatDesEpisodes(DemandeEtatDesEpisodesDuLecteur demande) override
    {
        Conteneur *k = vivant();
        if (!k)
            return aucuneReponse<EtatDesEpisodesDuLecteur>();
        return k->lire(lecteurDeGesteProvider).demander(std::move(demande), contexte(*k));
    }
    QCoro::Task<QMap<qint64, TmdbEpisode>> saisonTmdb(qint64 tmdbId, qint64 saison) override
    {
        Conteneur *k = vivant();
        if (!k)
            return []() -> QCoro::Task<QMap<qint64, TmdbEpisode>> { co_return {}; }();
        return k->lire(tmdbProvider).seasonEpisodes(tmdbId, saison);
    }

    PlayerService *service() override { return service_; }
    void quitter() override
    {
        TorvRouteur *routeur = TorvRouteur::instance();
        if (routeur->canPop())
            routeur->pop();
        else
            routeur->go(QStringLiteral("/"));
    }
    void apresLImage(std::function<void()> rappel) override { horlogeDImages().apresLImageSuivante(std::move(rappel)); }
    void incident(const QString &ligne) override { torvJournal(ligne, true); }

private:
    // Passes on the address without reading the container, so it can be asked after the container
    // went. The result serves the present call and is not to be kept.
    Conteneur *vivant() const { return conteneurVivant(&k_); }
    // Takes the container its caller just got from vivant(). The catalogue version is read anew,
    // so each request carries the version of its own moment.
    static ContexteDeFond contexte(Conteneur &k)
    {
        return contexteDeFond(k.lire(repoProvider), k.lire(catalogVersionProvider));
    }

    Conteneur &k_;
    PlayerService *service_;
    // Read through k_, so it must stay declared after it: members are initialised in the order of
    // their declaration.
    TorvDb *db_ = &k_.lire(torvDbProvider);
};

class FabriqueDuLecteurDuConteneur final : public FabriqueDesServicesDuLecteur {
public:
    explicit FabriqueDuLecteurDuConteneur(Conteneur &k) : k_(k) {}
    std::unique_ptr<ServicesDuLecteur> creer() override { return std::make_unique<ServicesDuLecteurDuConteneur>(k_); }

private:
    Conteneur &k_;
};

} // namespace

// The maker is tied to the container that creates it, and its services read their providers there.
const Fournisseur<FabriqueDesServicesDuLecteur> fabriqueDesServicesDuLecteurProvider{
    "fabriqueDesServicesDuLecteurProvider",
    [](Creation &c) { return std::make_shared<FabriqueDuLecteurDuConteneur>(c.conteneur()); }};

} // namespace quelso
