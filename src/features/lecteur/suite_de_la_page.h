#pragma once
// The player page's side of the next-episode sequencing: it feeds the machine
// of player/enchainement.h one event at a time and carries out its answers
// (close the up-next panel, publish the end card, wake itself up, launch the
// next episode, reveal the chrome). The machine decides the phases and the
// countdown; this class only acts. It loads the next episode through the
// gesture worker with a 15 s limit, one load at a time.
//
// Timers come from the thread's timer source and instants from the thread's
// monotonic clock, so tests run countdowns and the load limit on simulated time.
#include "data/demandes/demandes_lecture.h"
#include "features/lecteur/commandes_du_lecteur.h"
#include "features/lecteur/contexte_episode.h"
#include "player/enchainement.h"

#include <QCoroTask>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace quelso {

// What the sequencing needs from the page. An empty query answers its default,
// an empty action does nothing.
struct PorteDeLaSuite
{
    // The page is in the screen.
    std::function<bool()> montee;
    // The page owns the shared engine: only then does it feed the machine
    // from the engine or launch anything.
    std::function<bool()> proprietaire;
    std::function<bool()> direct;
    // The engine's progress as one `AvanceDeSuite` (the page's `_avanceDuMoteur`).
    std::function<AvanceDeSuite()> avance;
    // "pref.auto_next" and "pref.auto_next_delay", read now.
    std::function<ReglageDeSuite()> reglage;
    std::function<std::optional<EpisodeEtSerie>()> suivant;
    std::function<bool()> suivantsOuverts;
    std::function<void()> fermerSuivants;
    // The card changed; `contour`: it came, went, or changed its outline (the page rebuilds).
    std::function<void(bool contour)> carteChangee;
    // Reveal the chrome and poke it.
    std::function<void()> montrerFin;
    std::function<std::optional<qint64>()> profil;
    // The play load of an episode from the gesture worker.
    std::function<QCoro::Task<IssueDeLecture>(SeriesItem, Episode, std::optional<qint64>)> charger;
    // The next episode's load arrived: the page switches to it (before the
    // machine hears of the new media).
    std::function<void(const PlayLoad &)> ouvrirLaSuite;
    // After the machine heard of the new media.
    std::function<void()> apresLaSuite;
    // The sleep timer stops at the end of this episode.
    std::function<bool()> minuteurFinDEpisode;
    // The end came with the sleep timer at end of episode: the page pauses and says so.
    std::function<void()> retenirALaFin;
    std::function<CauseDeFin()> causeDeFin;
    // One line of the log.
    std::function<void(const QString &)> journal;
};

class SuiteDeLaPage
{
public:
    static constexpr int kLimiteDeChargeMs = 15000;

    explicit SuiteDeLaPage(PorteDeLaSuite porte);
    ~SuiteDeLaPage();
    SuiteDeLaPage(const SuiteDeLaPage &) = delete;
    SuiteDeLaPage &operator=(const SuiteDeLaPage &) = delete;

    // One event to the machine, and its answers carried out.
    TransitionDeSuite _nourrirLaSuite(const EntreeDeSuite &entree);
    // The engine's progress (`AvanceDeSuite` from the door).
    void _avancer();
    // A stream error on a non-live load; true when the machine takes it as the end.
    bool _erreur(const ErreurDeSuite &erreur);
    // Whether a next episode follows (the has-next flag).
    void _suiteConnue(bool aUneSuite);
    // A neighbour episode asked for by hand.
    void _playNeighborEpisode(const EpisodeEtSerie &paire);
    void _okSurLaCarte();
    void _retourSurLaCarte();
    // The playback service reports the end of the media.
    void _onCompleted();
    // The page goes: the wake-up is cancelled and the machine told.
    void demonter();

    const EtatDeSuite &etat() const;
    const std::optional<CarteDeSuite> &_carte() const { return carte_; }
    bool _chargementEnCours() const { return chargementEnCours_; }
    bool reveilArme() const { return reveil_.active(); }

    // "charge en erreur : " and the failure's text, credentials masked.
    static QString motifDErreur(const QString &texte);

private:
    struct Vol;

    EtatDeSuite &suite();
    void _poserLaCarte();
    void _armerLeReveil();
    void _executerLancement();
    void _showEndControls();
    void _playNext();
    void finirLaCharge(const std::shared_ptr<Vol> &vol, std::optional<PlayLoad> charge, QString motif);
    bool montee() const;
    bool proprietaire() const;

    PorteDeLaSuite p_;
    std::unique_ptr<EtatDeSuite> suite_;
    std::optional<CarteDeSuite> carte_;
    std::optional<EpisodeEtSerie> voisinDemande_;
    std::optional<Episode> episodeALancer_;
    std::optional<SeriesItem> serieALancer_;
    bool chargementEnCours_ = false;
    MinuterieDuFil reveil_;
    MinuterieDuFil limite_;
    std::shared_ptr<Vol> vol_;
    // Answers that come back after this object went find it gone.
    std::shared_ptr<int> vivant_ = std::make_shared<int>(0);
};

} // namespace quelso
