#pragma once
// What the home page does when a title is pressed: play a film, a series from
// its first unwatched episode, a resumed episode or a live channel, open a
// title drawn at random, open a record page, and take a title off My list or
// Resume. Loads and lists come from "torv-geste"; every launch but a live
// channel goes through the one playback-launch gate of the run.
//
// The operations are made again at each composition of the page and are plain
// values: an operation that waits keeps its own copy, and after each wait it
// checks that the page is still mounted and its tab visible before it goes on.
// A failure inside an operation frees the gate, is logged as one "accueil: "
// line and shows nothing. Interface thread only.
#include "data/demandes/demandes_lecture.h"
#include "data/etat/conteneur.h"
#include "data/fond/demande_de_fond.h"
#include "data/models.h"
#include "data/repo/repo_listes.h"

#include <QPointer>
#include <QString>
#include <QVariant>

#include <QCoroTask>

#include <exception>
#include <functional>
#include <optional>

namespace quelso {

class HomePageState;

// Logs "accueil: <operation> interrompu (<kind>)": the failure's stable name,
// never its message, which may carry a stream address.
void journaliserInterruption(const QString &operation, const std::exception &e);

class ActionsDeLAccueil {
public:
    ActionsDeLAccueil(HomePageState &etat, Conteneur &conteneur, std::optional<Profile> profil);

    // Runs `action` under the launch gate: ignored at once while another
    // launch is being prepared anywhere; the gate is free again when it ends.
    QCoro::Task<> sousLaPorte(std::function<QCoro::Task<>()> action) const;
    // The context of a gesture's requests: the repository and the catalogue
    // version of now.
    ContexteDeFond contexteDuGeste() const;

    QCoro::Task<> playMovie(VodItem film) const;
    QCoro::Task<> playSeries(SeriesItem serie) const;
    QCoro::Task<> resumeEpisode(ResumeEntry entree) const;
    // No gate, no worker: the live load is built from the interface mirror.
    void playChannel(const Channel &chaine) const;
    QCoro::Task<> surprise() const;
    // My list and Resume removals (with an active profile only): deferred
    // writes, then the catalogue version goes up so that the home rebuilds.
    void retirerFilm(const QString &groupKey) const;
    void retirerSerie(const QString &groupKey) const;
    void retirerDeLaReprise(const ResumeEntry &entree) const;
    // The record pages, with the row's preview.
    void ouvrirFilm(const VodItem &film) const;
    void ouvrirSerie(const SeriesItem &serie) const;

    // The page is still mounted and its tab visible.
    bool monteEtVisible() const;
    std::optional<qint64> profileId() const { return profil_ ? std::optional(profil_->id) : std::nullopt; }

private:
    // Pushes "/player" with the load when there is one and the page is still
    // mounted and visible. The push is not awaited: the gate is freed once
    // the player is asked for, not when it closes.
    void montrerLeLecteur(const IssueDeLecture &issue) const;
    static QCoro::Task<> sansEchec(QString operation, QCoro::Task<> tache);
    // Waits for a play load, then shows the player.
    static QCoro::Task<> montrerApres(ActionsDeLAccueil a, QCoro::Task<IssueDeLecture> charge);
    static QCoro::Task<> jouerFilm(ActionsDeLAccueil a, VodItem film);
    static QCoro::Task<> jouerSerie(ActionsDeLAccueil a, SeriesItem serie);
    static QCoro::Task<> reprendreEpisode(ActionsDeLAccueil a, ResumeEntry entree);
    static QCoro::Task<> tirer(ActionsDeLAccueil a);

    QPointer<HomePageState> etat_;
    Conteneur *conteneur_ = nullptr;
    std::optional<Profile> profil_;
};

} // namespace quelso
