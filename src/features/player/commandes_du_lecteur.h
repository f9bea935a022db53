#pragma once
// How the player page answers the user: the chrome that shows on every input
// and hides by itself while the media plays, the remote seek that jumps on a
// press and scrubs while a key is held, the scrub taken from the timeline with
// its previews, the gathered relative seek, the volume shown at once and
// applied a little later, the on-screen display, full screen, the taps on the
// picture and the wheel, and the page's key handler.
//
// Plain C++ on the interface thread. Its timers come from the thread's timer
// source and its clock is the thread's monotonic clock (core/minuteries.h,
// core/horloge.h), so tests run its 250 / 400 / 1500 ms rules on simulated
// time. The page hands it the engine and the other parts of the screen
// through `PorteDesCommandes`; the parts of the screen not built yet (deck
// gestures, zapping, the up-next panel, the offset band, the intro) are
// reached through the narrow functions of that door.
#include "features/player/habillage_de_la_rive.h"
#include "features/player/pupitre_lecteur.h"
#include "features/player/regles_de_la_page.h"
#include "features/player/panneau_suivants.h"
#include "player/apercu_defilement.h"

#include <QPointF>
#include <QString>
#include <qnamespace.h>

#include <functional>
#include <memory>
#include <optional>

namespace quelso {

// A timer of the thread's timer source that can be re-armed and cancelled.
class MinuterieDuFil
{
public:
    MinuterieDuFil() = default;
    MinuterieDuFil(const MinuterieDuFil &) = delete;
    MinuterieDuFil &operator=(const MinuterieDuFil &) = delete;
    ~MinuterieDuFil() { annuler(); }

    void armer(int delaiMs, std::function<void()> rappel);
    void annuler();
    bool active() const { return id_.has_value(); }

private:
    std::optional<quint64> id_;
    // Tells a fired callback that it was re-armed or cancelled meanwhile.
    std::shared_ptr<int> generation_ = std::make_shared<int>(0);
};

// Monotonic milliseconds of the calling thread's clock.
qint64 horlogeDesCommandesMs();

// What the commands need from the page and the engine. What a page leaves as
// it stands answers its default or does nothing.
class PorteDesCommandes
{
public:
    virtual ~PorteDesCommandes() = default;

    // ---- Engine (seconds)
    virtual double position() const { return 0; }
    virtual double duree() const { return 0; }
    virtual bool enLecture() const { return false; }
    // The service's volume, 0..130.
    virtual double volume() const { return 100; }
    virtual bool muet() const { return false; }
    virtual void seekTo(double) {}
    virtual void seekBy(double) {}
    virtual void seekRapide(double) {}
    virtual void basculerLecture() {}
    virtual void jouer() {}
    virtual void pause() {}
    virtual void setVolume(double) {}
    // Toggles mute and answers the level the user now hears (0 when muted).
    virtual double basculerMuet() { return 0; }
    // Calls back on each position event of the engine until the answer is called
    // (an empty answer: no events come).
    virtual std::function<void()> suivrePosition(std::function<void(double)> /*rappel*/) { return {}; }

    // ---- Page
    virtual bool montee() const { return true; }
    virtual bool direct() const { return false; }
    virtual bool episode() const { return false; }
    virtual bool salon() const { return false; }
    virtual bool francais() const { return true; }
    virtual bool erreurMontree() const { return false; }
    virtual void reconstruire() {}
    virtual void flash(const QString & /*icone*/, const QString & /*texte*/) {}
    virtual void sortir() {}
    virtual std::optional<QString> lireKv(const QString &) const { return std::nullopt; }
    // Stores a device value and tells the settings screens.
    virtual void ecrireKv(const QString & /*cle*/, const QString & /*valeur*/) {}
    // Asks the window for full screen; `fait` once the window has changed (or gave up).
    virtual void pleinEcranDeLaFenetre(bool /*voulu*/, std::function<void()> fait) { fait(); }
    // The window chrome's full-screen flag.
    virtual void drapeauPleinEcran(bool) {}

    // ---- The other parts of the screen
    virtual Invite inviteALEcran() const { return Invite::aucune; }
    virtual void jouerGeste(GestePupitre) {}
    virtual bool bandeOuverte() const { return false; }
    virtual void remettreDecalageAZero() {}
    virtual bool suivantsOuverts() const { return false; }
    virtual ZoneSuivants zoneSuivants() const { return ZoneSuivants::cartes; }
    virtual void jouerGesteDesSuivants(GestePupitre) {}
    virtual void revenirDeLaLigne() {}
    virtual bool fenetreOuverte() const { return false; }
    // Folds the open side panel of the deck; false leaves the folding to the commands.
    virtual bool replierPanneau() { return false; }
    virtual bool canZap() const { return false; }
    virtual void zap(int /*sens*/) {}
    virtual void onZapDigit(int /*chiffre*/) {}
    virtual void commitZap() {}
    virtual void cancelZap() {}
    // Channel digits are being typed, or the unknown-channel notice shows.
    virtual bool zapEnCours() const { return false; }
    virtual bool panneauChainesOuvert() const { return false; }
    virtual void toggleChannelPanel() {}
    // The open channel panel's selection: moved by rows, opened.
    virtual void deplacerDansLePanneau(int /*pas*/) {}
    virtual void ouvrirLaSelectionDuPanneau() {}
    // How many rows of the channel panel a page key moves.
    virtual int pageDuPanneau() const { return 1; }
    virtual void skipIntro() {}
    virtual void calibrateIntro() {}
};

// One key event as the handler reads it.
struct ToucheDuLecteur
{
    int touche = 0;
    Qt::KeyboardModifiers modificateurs;
    QString texte;
    bool repetition = false;
    // A key of the numeric keypad.
    bool pave = false;
};

// The pointer kinds the picture tells apart.
enum class SortePointeur { souris, toucher, autre };

// What the volume control of the command line shows and does.
struct VolumeDeLaLigne
{
    double niveau = 100;
    bool muet = false;
    QString infobulle;
};

class CommandesDuLecteur
{
public:
    static constexpr int kPokeMs = 250;
    static constexpr int kMasquageMs = 3000;
    static constexpr int kMasquagePupitreMs = 5000;
    static constexpr int kRapideMs = 250;
    static constexpr int kEnchainementMs = 1500;
    static constexpr int kValidationMs = 400;
    static constexpr int kAttenteMs = 250;
    static constexpr int kRecueilSautMs = 220;
    static constexpr int kVolumeMs = 100;
    static constexpr int kOsdMs = 1000;
    static constexpr int kDelaiApercuMs = 1500;
    static constexpr double kVolumeMax = 130;
    static constexpr qint64 kLointain = -1073741824;

    // `porte` outlives the commands.
    explicit CommandesDuLecteur(PorteDesCommandes &porte);
    ~CommandesDuLecteur();
    CommandesDuLecteur(const CommandesDuLecteur &) = delete;
    CommandesDuLecteur &operator=(const CommandesDuLecteur &) = delete;

    // ---- Chrome
    bool _ligneSuitLaRive(bool parPointeur) const;
    void _revealOverlay(bool parPointeur = false);
    void _pokeOverlay(bool parPointeur = false);
    void _armerMasquage();
    void annulerMasquage() { _hideTimer.annuler(); }
    // The next poke passes the throttle (closing the offset band or the deck).
    void oublierLeDernierPoke() { _lastPoke = kLointain; }
    // Pointer hover over the page.
    void survol();
    // The chrome's fade-out ended.
    void finDuFondu();
    void _toggleFullscreen();
    void _tapSurLImage(SortePointeur sorte, QPointF position);
    // A double tap in a side zone of a non-live load.
    void doubleTapDeCote(int pas, SortePointeur sorte);
    // A wheel notch: Qt's vertical angle (positive: wheel up).
    void _onScroll(int angleVertical);
    // The pointer enters or leaves the command line.
    void _surLaLigne(bool dessus);

    // ---- Seeking
    int _seekStep() const;
    int _seekStepLong() const;
    int _positionALaSeconde() const;
    void _defilerTelecommande(double pas, bool repetition);
    bool _validerDefilementTelecommande();
    void _prendreBarre(double cible, SourceDefilement source = SourceDefilement::pointeur);
    void _viserBarre(double cible);
    void _lacherBarre(double cible);
    bool _annulerDefilement();
    void _abandonnerDefilement();
    void _armerAttente(ApercuDefilement &apercu);
    void _seekOsd(double pas);
    void _flushPendingSeek();
    void _dropPendingSeek();
    void _flashSeek(double total, double pas);
    void _flashVolume(double niveau);
    // Hides the volume or seek box at once (a channel digit takes the corner).
    void effacerLOsd();

    // ---- Volume and play
    void _volumeOsd(double delta);
    void _flushPendingVolume();
    void _toggleMuteOsd();
    void _togglePlayOsd();
    VolumeDeLaLigne _volumeDeLaLigne() const;
    // The command line's slider: applied at once, no OSD.
    void surNiveau(double niveau);
    void surMuet();

    // ---- Scrub preview
    ApercuDefilement &_apercuDeLaSession();
    void _envoyerApercu(double secondes);
    void _surImageApercu(double position);
    void _apercuSEteint();
    void _arreterApercu();

    // The timeline edge's inputs for one build that the commands know: its
    // state ("posee", "chasse" while a scrub shows, "directNu"), the played
    // fraction, the deck, the preview wait, full screen and the volume control.
    HabillageDeLaRive entreesDeLaRive(bool direct, double dureeS, double positionS) const;

    // ---- Keys
    bool _onKey(const ToucheDuLecteur &t);

    // Cancels every timer and watch (page disposal).
    void eliminer();

    // What the commands reach the page and the engine through.
    PorteDesCommandes &porte() { return p_; }

    // ---- State read by the page
    bool _overlayVisible = true;
    bool _overlayMounted = true;
    bool _pupitreOuvert = false;
    bool _revealedByPointer = false;
    bool _pointeurSurLaLigne = false;
    bool _fullscreen = false;
    bool _clicAJoue = false;
    SortePointeur _pointerKind = SortePointeur::souris;
    bool _statsVisibles = false;
    bool _gesteRepete = false;
    ParcoursPupitre _pupitre;

    std::optional<double> _cibleDuDefilement;
    bool _attenteApercu = false;
    std::optional<double> _cibleEnAttente;
    std::optional<double> _osdVolume;
    // Step magnitude and signed total, seconds.
    std::optional<std::pair<double, double>> _osdSaut;
    bool _osdSautVisible = false;
    std::optional<double> _pendingVolume;
    double _pendingSeek = 0;

    const ApercuDefilement *apercu() const { return _apercu.get(); }
    bool defilementActif() const { return _apercu && _apercu->ouvert(); }
    bool masquageArme() const { return _hideTimer.active(); }
    bool validationArmee() const { return _validationTimer.active(); }
    // How many times the hide timer was armed.
    int masquagesArmes() const { return masquagesArmes_; }

private:
    bool montee() const;
    void reconstruire();
    void chaineEchap();
    bool touchePage(const ToucheDuLecteur &t, bool maj);
    // The keys of the open channel panel (Up, Down, Page Up, Page Down, OK);
    // false for the keys it leaves alone.
    bool toucheDuPanneau(const ToucheDuLecteur &t, bool maj);
    // A "pref." integer; text that is not one gives the default.
    int entierDesReglages(const QString &cle, int parDefaut) const;
    double duree() const;
    double position() const;
    bool enLecture() const;

    PorteDesCommandes &p_;
    DoubleClicSouris _doubleClic;

    qint64 _lastPoke = kLointain;
    qint64 _dernierAppuiMs = kLointain;
    MinuterieDuFil _hideTimer;
    MinuterieDuFil _validationTimer;
    MinuterieDuFil _attenteTimer;
    MinuterieDuFil _pendingSeekTimer;
    MinuterieDuFil _pendingVolumeTimer;
    MinuterieDuFil _osdTimer;

    // What the scrub preview works with; it goes after the preview.
    class OperationsDeLaSession;
    std::unique_ptr<OperationsDApercu> _operationsDApercu;
    std::unique_ptr<ApercuDefilement> _apercu;
    std::optional<double> _positionAvantApercu;
    std::function<void()> _abonnementApercu;
    MinuterieDuFil _delaiApercu;
    MinuterieDuFil _relanceApercu;
    bool _apercuEteintAnnonce = false;
    int masquagesArmes_ = 0;
};

} // namespace quelso
