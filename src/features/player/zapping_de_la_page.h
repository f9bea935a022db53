#pragma once
// Changing channel without leaving the player: one step at a time (the
// arrows, the command line), by typing a channel number, or from the channel
// panel. The lists come from the repository's channel lists only (kids mode
// and hidden categories already applied), so a typed number never reaches a
// hidden channel. The category of the current channel and the whole list
// (fetched once per page) cross from the gesture worker; the rest runs on the
// interface thread, its timers on the thread's timer source.
#include "data/demandes/demandes_lecteur.h"
#include "features/player/chaine_du_panneau.h"
#include "features/player/commandes_du_lecteur.h"

#include <QFuture>
#include <QObject>
#include <QString>
#include <QVariantList>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <utility>
#include <optional>
#include <vector>

namespace quelso {

// The channel a typed number opens: the first channel of `toutes` carrying
// that number; failing that, and only when no channel of `toutes` carries a
// number at all, the n-th channel of `soeurs` (1-based).
std::optional<Channel> chaineDuNumero(const std::vector<Channel> &soeurs, const std::vector<Channel> &toutes,
                                      qint64 numero);

// Whether more digits after `chiffres` could still name a channel, as
// `chaineDuNumero` reads numbers (leading zeros count for nothing), within
// `chiffresMax` digits: a provider's number, or a place in `soeurs` when no
// channel of `toutes` carries a number. True while the lists are unknown.
bool numeroPlusLongPossible(const std::vector<Channel> &soeurs, const std::vector<Channel> &toutes,
                            const QString &chiffres, int chiffresMax);

// The channel panel's rows, one a channel in the list's order.
QList<ChaineDuPanneau> lignesDuPanneau(const std::vector<Channel> &chaines);

// What zapping needs from the page. What a page leaves as it stands answers
// its default or does nothing.
class PorteDuZapping
{
public:
    virtual ~PorteDuZapping() = default;
    virtual bool montee() const { return true; }
    // The load in play and its player data (null unless they belong to it).
    virtual PlayLoad courante() const { return {}; }
    virtual const DonneesDuLecteur *donnees() const { return nullptr; }
    // Sends `DemandeZapping` to the gesture worker (none when nothing answered).
    virtual QFuture<std::optional<Zapping>> demanderZapping(DemandeZapping demande) = 0;
    virtual std::optional<PlayLoad> playChannel(const Channel &) { return std::nullopt; }
    virtual void countLiveWatch(const QString & /*cle*/) {}
    // Everything the page does around an open: seek and scrub dropped, error
    // cleared, the load opened, its player data asked, tracks, subtitle
    // appearance and offset, the failure journal reset.
    virtual void ouvrir(const PlayLoad &) {}
    virtual void flash(const QString & /*icone*/, const QString & /*texte*/) {}
    // Hides the volume and seek box and cancels its timer.
    virtual void effacerLOsd() {}
    virtual void reconstruire() {}
    virtual void pokeOverlay() {}
};

class ZappingDeLaPage
{
public:
    static constexpr int kCommitMs = 1500;
    static constexpr int kInconnueMs = 1200;
    static constexpr int kPasMs = 350;
    static constexpr int kCompteMs = 20000;
    static constexpr int kLimiteDuBouquet = 100000;
    static constexpr int kChiffresMax = 4;

    // `contexte` receives the worker's answers on its thread.
    // `porte` outlives the zapping.
    ZappingDeLaPage(QObject *contexte, PorteDuZapping &porte);
    ~ZappingDeLaPage();
    ZappingDeLaPage(const ZappingDeLaPage &) = delete;
    ZappingDeLaPage &operator=(const ZappingDeLaPage &) = delete;

    bool _canZap() const;
    std::vector<Channel> _siblingChannels();
    std::vector<Channel> _toutesLesChaines();
    void _prechargerLeZapping();
    // The catalogue changed: the lists are fetched again.
    void catalogueChange();
    // The player data arrived with the channels of the current channel.
    void surDonnees(const DonneesDuLecteur &donnees);

    // A digit of a channel number: the number opens once no longer number
    // could name a channel, else when the delay runs out or on Enter.
    void _onZapDigit(int chiffre);
    // Opens the typed number's channel; the start is timed from the key that
    // asked: Enter, or the last digit when its delay ran out.
    void _commitZap();
    void _cancelZap();
    bool zapEnCours() const { return !_zapDigits.isEmpty() || _zapNotFound; }

    // One step through the category: a step after a pause opens at once;
    // closer steps add up and open `kPasMs` after the last.
    void _zap(int sens);
    // `depart`: how and when it was asked; none: a row of the channel panel, now.
    void _openChannel(const Channel &chaine, std::optional<DepartDuDirect> depart = std::nullopt);
    void _armLiveCount(const PlayLoad &charge);

    void _toggleChannelPanel();
    // The panel's slide-out ended.
    void finDuGlissement();
    // The keys move a selection through the open panel, from the playing
    // channel, without changing channel; OK opens the selected row.
    void deplacerLaSelection(int pas);
    void ouvrirLaSelection();

    // Cancels every timer (page disposal).
    void eliminer();

    // ---- State read by the page
    QString _zapDigits;
    bool _zapNotFound = false;
    std::optional<Channel> _zapTarget;
    std::optional<std::vector<Channel>> _siblingsCache;
    std::optional<qint64> _siblingsOf;
    std::optional<std::vector<Channel>> _allChannels;
    bool _channelPanelOpen = false;
    bool _channelPanelMounted = false;
    std::vector<Channel> _channelPanelChannels;
    // The row of the panel the keys have selected; −1 when none.
    int _selectionDuPanneau = -1;
    // Moves each time the panel captures its list.
    int revisionDuPanneau() const { return revisionDuPanneau_; }
    // Monotonic milliseconds at which the current live channel started.
    std::optional<qint64> _liveSince;

    bool compteArme() const { return _liveCountTimer.active(); }
    bool pasArme() const { return _zapTimer.active(); }
    int prechargements() const { return prechargements_; }

private:
    bool montee() const;
    PlayLoad courante() const;
    void reconstruire();
    // The selection goes back to the playing channel's row.
    void selectionnerLaCourante();
    // A preload's question: its channel and whether it asked for the whole list.
    using Question = std::pair<qint64, bool>;
    // Stores the worker's answer to `question` (asked for its channel).
    void appliquer(const std::shared_ptr<bool> &vivant, const Question &question, int generation,
                   std::optional<Zapping> reponse);
    void liberer(const Question &question, int generation);
    void ouvrirLeNumero(qint64 instantMs);

    QObject *contexte_;
    PorteDuZapping &p_;
    // The instant of the last digit typed and of the last step asked.
    qint64 dernierChiffreMs_ = 0;
    qint64 dernierPasMs_ = 0;
    MinuterieDuFil _zapCommitTimer;
    MinuterieDuFil _zapNotFoundTimer;
    MinuterieDuFil _zapTimer;
    MinuterieDuFil _liveCountTimer;
    std::shared_ptr<bool> vivant_ = std::make_shared<bool>(true);
    // The preload in flight.
    std::optional<Question> enVol_;
    // Raised by a catalogue change: answers asked before it are dropped.
    int generation_ = 0;
    int prechargements_ = 0;
    int revisionDuPanneau_ = 0;
};

} // namespace quelso
