#pragma once
// What the player page asks of the program, by subject: the catalogue behind
// the load, the live side, the episodes of a series, and the application
// around the page. Each page gets its own set from the maker the container
// holds (`fabriqueDesServicesDuLecteurProvider`); a test puts its own maker in
// the container. Interface thread only.
#include "data/demandes/demandes_lecteur.h"
#include "data/demandes/demandes_lecture.h"
#include "data/etat/conteneur.h"
#include "data/metadata/tmdb_info.h"
#include "data/skip_times.h"

#include <QCoroTask>
#include <QFuture>
#include <QMap>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace quelso {

class PlayerService;
class TorvDb;

// The catalogue behind the load.
class CatalogueDuLecteur {
public:
    virtual ~CatalogueDuLecteur() = default;
    // The player data of a load, from the gesture worker.
    virtual QFuture<std::optional<DonneesDuLecteur>> demander(DemandeLecteur demande) = 0;
    // The active profile; none without one.
    virtual std::optional<qint64> profil() = 0;
    // The catalogue handle the film duration and the settings go through;
    // none: nothing is read or written.
    virtual TorvDb *db() = 0;
    // A version's play load, none when its source is gone (no resume lookup).
    virtual std::optional<PlayLoad> playVod(const VodItem &film) = 0;
    // Stores a device setting and tells the settings screens.
    virtual void ecrireReglage(const QString &cle, const QString &valeur) = 0;
    // Calls `rappel` on each catalogue change until the returned function is called.
    virtual std::function<void()> ecouterCatalogue(std::function<void()> rappel) = 0;
};

// Live TV: the programme on air, the channel lists, a channel's play load
// (none when its source is gone) and one counted viewing.
class DirectDuLecteur {
public:
    virtual ~DirectDuLecteur() = default;
    virtual QFuture<std::optional<EpgEntry>> demanderProgramme(DemandeProgrammeDuDirect demande) = 0;
    virtual QFuture<std::optional<Zapping>> demanderZapping(DemandeZapping demande) = 0;
    virtual std::optional<PlayLoad> playChannel(const Channel &chaine) = 0;
    virtual void countLiveWatch(const QString &cle) = 0;
};

// The episodes of a series.
class EpisodesDuLecteur {
public:
    virtual ~EpisodesDuLecteur() = default;
    // An episode's play load, from the gesture worker.
    virtual QCoro::Task<IssueDeLecture> chargerEpisode(SeriesItem serie, Episode episode,
                                                       std::optional<qint64> profil) = 0;
    // The skip times of an episode (none on failure).
    virtual QCoro::Task<std::optional<TempsDeSaut>> sauts(Episode episode, SeriesItem serie) = 0;
    // The watched state of a series' episodes for the up-next panel.
    virtual QFuture<std::optional<EtatDesEpisodesDuLecteur>>
    etatDesEpisodes(DemandeEtatDesEpisodesDuLecteur demande) = 0;
    // One TMDB season's episodes (empty when it cannot be had).
    virtual QCoro::Task<QMap<qint64, TmdbEpisode>> saisonTmdb(qint64 tmdbId, qint64 saison) = 0;
};

// The application around the page.
class ApplicationDuLecteur {
public:
    virtual ~ApplicationDuLecteur() = default;
    // The shared playback service; none: the page plays nothing.
    virtual PlayerService *service() = 0;
    // Leaves the player (back to the page beneath, else home).
    virtual void quitter() = 0;
    // Runs `rappel` after the next frame.
    virtual void apresLImage(std::function<void()> rappel) = 0;
    // One incident line of the log.
    virtual void incident(const QString &ligne) = 0;
};

class ServicesDuLecteur : public CatalogueDuLecteur,
                          public DirectDuLecteur,
                          public EpisodesDuLecteur,
                          public ApplicationDuLecteur {
};

// Makes the services of each player page the QML makes.
class FabriqueDesServicesDuLecteur {
public:
    virtual ~FabriqueDesServicesDuLecteur() = default;
    virtual std::unique_ptr<ServicesDuLecteur> creer() = 0;
};
// The container's own: the playback service, the gesture worker, the
// repository, the router and the log of the running program.
extern const Fournisseur<FabriqueDesServicesDuLecteur> fabriqueDesServicesDuLecteurProvider;

} // namespace quelso
