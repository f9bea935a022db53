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
#include "features/player/commandes_du_lecteur.h"
#include "features/player/contexte_episode.h"
#include "player/enchainement.h"

#include <QCoroTask>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace quelso {

// What the sequencing needs from the page. What a page leaves as it stands
// answers its default or does nothing.
class PorteDeLaSuite
{
public:
    virtual ~PorteDeLaSuite() = default;
    // The page is in the screen.
    virtual bool montee() const = 0;
    // The page owns the shared engine: only then does it feed the machine
    // from the engine or launch anything.
    virtual bool proprietaire() const = 0;
    virtual bool direct() const { return false; }
    // The engine's progress as one `AvanceDeSuite` (the page's `_avanceDuMoteur`).
    virtual AvanceDeSuite avance() = 0;
    // "pref.auto_next" and "pref.auto_next_delay", read now.
    virtual ReglageDeSuite reglage() const { return {}; }
    virtual std::optional<EpisodeEtSerie> suivant() const { return std::nullopt; }
    virtual bool suivantsOuverts() const { return false; }
    virtual void fermerSuivants() {}
    // The card changed; `contour`: it came, went, or changed its outline (the page rebuilds).
    virtual void carteChangee(bool /*contour*/) {}
    // Reveal the chrome and poke it.
    virtual void montrerFin() {}
    virtual std::optional<qint64> profil() const { return std::nullopt; }
    // The play load of an episode from the gesture worker.
    virtual QCoro::Task<IssueDeLecture> charger(SeriesItem serie, Episode episode, std::optional<qint64> profil) = 0;
    // The next episode's load arrived: the page switches to it (before the
    // machine hears of the new media).
    virtual void ouvrirLaSuite(const PlayLoad &) {}
    // After the machine heard of the new media.
    virtual void apresLaSuite() {}
    // The sleep timer stops at the end of this episode.
    virtual bool minuteurFinDEpisode() const { return false; }
    // The end came with the sleep timer at end of episode: the page pauses and says so.
    virtual void retenirALaFin() {}
    virtual CauseDeFin causeDeFin() const { return CauseDeFin::completed; }
    // One line of the log.
    virtual void journal(const QString &) {}
};

class SuiteDeLaPage
{
public:
    static constexpr int kLimiteDeChargeMs = 15000;

    // `porte` outlives the sequencing.
    explicit SuiteDeLaPage(PorteDeLaSuite &porte);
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

    PorteDeLaSuite &p_;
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
