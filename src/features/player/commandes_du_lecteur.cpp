/*
 * Turns keys, taps, hover and wheel events into calls on the page and engine behind
 * `PorteDesCommandes`, and keeps the display state that the page reads when it rebuilds. Key
 * events enter through _onKey(), which goes from the error view to the open panels, the deck and
 * then the page's own keys. Most inputs also poke the chrome, which shows it and re-arms its hide
 * timer. Relative seeks and volume steps are gathered in pending fields and applied by timers,
 * while a scrub runs through one `ApercuDefilement` that must be closed, cancelled or abandoned.
 * Timer callbacks capture `this`, so eliminer() cancels them before the object goes.
 */
#include "features/player/commandes_du_lecteur.h"

#include "core/horloge.h"
#include "core/minuteries.h"
#include "l10n/gen/app_localizations.h"
#include "widgets/chiffre_de_touche.h"

#include <algorithm>
#include <cmath>

namespace quelso {

// ---- Timer

void MinuterieDuFil::armer(int delaiMs, std::function<void()> rappel)
{
    // Drops the earlier wait first, so one timer has at most one callback pending; arming again
    // restarts the delay.
    annuler();
    const int generation = ++*generation_;
    // The callback checks this weak pointer before it touches any member: it no longer locks once
    // the timer object is destroyed, and a different number means the timer was re-armed or
    // cancelled since.
    std::weak_ptr<int> garde = generation_;
    id_ = minuteriesDuFil().armer(std::chrono::milliseconds(std::max(delaiMs, 0)),
                                  [this, garde, generation, rappel = std::move(rappel)] {
                                      const auto vivant = garde.lock();
                                      if (!vivant || *vivant != generation)
                                          return;
                                      // Cleared before the callback runs, so the callback can arm
                                      // the same timer again, as the preview wait does, without
                                      // its new id being wiped afterwards.
                                      id_.reset();
                                      rappel();
                                  });
}

void MinuterieDuFil::annuler()
{
    // Raised even when no id is held, so a callback that still gets called after this point finds
    // another number and returns.
    ++*generation_;
    if (const auto id = std::exchange(id_, std::nullopt))
        minuteriesDuFil().annuler(*id);
}

qint64 horlogeDesCommandesMs()
{
    // Whole milliseconds, rounded toward minus infinity.
    const qint64 ns = monotoneNs();
    // Integer division alone rounds toward zero. With the correction, -1 ns gives -1 ms instead of
    // 0, and -1'000'000 ns still gives exactly -1 ms.
    return ns >= 0 ? ns / 1'000'000 : -((-ns + 999'999) / 1'000'000);
}

namespace {

bool estRetour(int touche) { return touche == Qt::Key_Escape || touche == Qt::Key_Back; }

// The keys that change channel on a live load, with their direction: up
// is the next channel, as on a television remote.
std::optional<int> sensDeChaine(int touche)
{
    switch (touche) {
    case Qt::Key_PageUp:
    case Qt::Key_ChannelUp:
        return 1;
    case Qt::Key_PageDown:
    case Qt::Key_ChannelDown:
        return -1;
    default:
        return std::nullopt;
    }
}

} // namespace

CommandesDuLecteur::CommandesDuLecteur(PorteDesCommandes &porte) : p_(porte) {}

// May call the position watch's stop function, which came from the door; this is one reason the
// door has to outlive the commands.
CommandesDuLecteur::~CommandesDuLecteur() { eliminer(); }

bool CommandesDuLecteur::montee() const { return p_.montee(); }

void CommandesDuLecteur::reconstruire() { p_.reconstruire(); }

double CommandesDuLecteur::duree() const { return p_.duree(); }

double CommandesDuLecteur::position() const { return p_.position(); }

bool CommandesDuLecteur::enLecture() const { return p_.enLecture(); }

// ---- Chrome

bool CommandesDuLecteur::_ligneSuitLaRive(bool parPointeur) const
{
    if (p_.erreurMontree())
        return false;
    // Outside the living-room display the command line comes with the chrome on any input. In that
    // display it comes only for a pointer, or once a pointer has already revealed the chrome.
    return parPointeur || _revealedByPointer || !p_.salon();
}

void CommandesDuLecteur::_revealOverlay(bool parPointeur)
{
    const bool ligne = _ligneSuitLaRive(parPointeur);
    const bool ouvrirLaLigne = ligne && !_pupitreOuvert;
    // Nothing to rebuild when the chrome is up, the line needs no opening and the pointer is not
    // making its first reveal. That first reveal must go through even with the chrome up, because
    // it sets `_revealedByPointer`.
    if (_overlayVisible && _overlayMounted && !ouvrirLaLigne && !(parPointeur && !_revealedByPointer))
        return;
    _overlayVisible = true;
    _overlayMounted = true;
    if (parPointeur)
        _revealedByPointer = true;
    if (ouvrirLaLigne)
        _pupitreOuvert = true;
    reconstruire();
}

void CommandesDuLecteur::_pokeOverlay(bool parPointeur)
{
    const qint64 maintenant = horlogeDesCommandesMs();
    // Limits rebuilds and timer arming under a stream of input: with pokes at 0, 100 and 300 ms,
    // the one at 100 is skipped and the one at 300 passes. A poke that would change what is shown
    // ignores the limit. A skipped poke leaves `_lastPoke` alone, so steady input still passes
    // every 250 ms or so.
    if (_overlayVisible && _overlayMounted && (!parPointeur || _revealedByPointer)
        && (!_ligneSuitLaRive(parPointeur) || _pupitreOuvert) && maintenant - _lastPoke < kPokeMs)
        return;
    _lastPoke = maintenant;
    _revealOverlay(parPointeur);
    _armerMasquage();
}

void CommandesDuLecteur::_armerMasquage()
{
    ++masquagesArmes_;
    // The delay is chosen when the timer is armed: 3000 ms with the focus outside the deck, 5000
    // ms inside it. A later focus change has no effect on a wait already running.
    _hideTimer.armer(_pupitre.lieu == LieuFocus::dehors ? kMasquageMs : kMasquagePupitreMs, [this] {
        if (!montee())
            return;
        // These conditions are read when the timer fires, not when it is armed. If one holds, or
        // playback is stopped, the chrome stays and the timer is not re-armed here; a later poke
        // has to do it.
        const bool tenu = p_.panneauChainesOuvert() || p_.fenetreOuverte()
                          || _pupitre.lieu == LieuFocus::panneau || p_.suivantsOuverts()
                          || p_.bandeOuverte() || _pointeurSurLaLigne;
        if (!enLecture() || tenu)
            return;
        _pupitre.fermer();
        _pupitreOuvert = false;
        // Only visibility drops here. `_overlayMounted` stays true so the fade can play, and
        // finDuFondu() clears it.
        _overlayVisible = false;
        reconstruire();
    });
}

void CommandesDuLecteur::survol()
{
    // A moving pointer takes the focus away from the deck, except from an open side panel, which
    // stays open under the pointer.
    if (_pupitre.lieu != LieuFocus::dehors && _pupitre.lieu != LieuFocus::panneau) {
        _pupitre.fermer();
        reconstruire();
    }
    _pokeOverlay(true);
}

void CommandesDuLecteur::finDuFondu()
{
    // An input during the fade makes the chrome visible again, so the end of that fade must not
    // unmount it. The open offset band keeps it mounted too.
    if (_overlayVisible || !_overlayMounted || p_.bandeOuverte())
        return;
    _overlayMounted = false;
    reconstruire();
}

void CommandesDuLecteur::_surLaLigne(bool dessus)
{
    if (dessus == _pointeurSurLaLigne)
        return;
    _pointeurSurLaLigne = dessus;
    // The hide timer may have fired without effect while the pointer rested on the line, so
    // leaving it starts a new wait.
    if (!dessus)
        _armerMasquage();
}

void CommandesDuLecteur::_toggleFullscreen()
{
    _fullscreen = !_fullscreen;
    const bool voulu = _fullscreen;
    // The chrome knows before the window changes, so that it makes room at once.
    if (voulu)
        p_.drapeauPleinEcran(true);
    // On the way out the flag falls only once the window has changed, and only if full screen was
    // not asked for again meanwhile; otherwise a late answer would undo the newer request.
    auto fait = [this, voulu] {
        if (!voulu && !_fullscreen)
            p_.drapeauPleinEcran(false);
        reconstruire();
    };
    p_.pleinEcranDeLaFenetre(voulu, fait);
}

void CommandesDuLecteur::_tapSurLImage(SortePointeur sorte, QPointF point)
{
    if (_pupitre.lieu == LieuFocus::panneau) {
        // With a side panel open, a tap only folds it and never reaches playback. The page gets
        // the first chance; on false the deck's own state folds it.
        if (!p_.replierPanneau())
            _pupitre.replier();
        _pokeOverlay();
        return;
    }
    // The kind is tested first, so touches are never fed to the double-click detector.
    if (sorte == SortePointeur::souris && _doubleClic.clic(horlogeDesCommandesMs(), point)) {
        // The first click of the pair played or paused: the pair leaves playback as it was.
        if (_clicAJoue)
            p_.basculerLecture();
        _clicAJoue = false;
        _pokeOverlay();
        _toggleFullscreen();
        return;
    }
    // Must be read before the poke, which makes both flags true and would hide the fact that this
    // touch only brought the chrome back.
    const bool montre = _overlayVisible && _overlayMounted;
    _pokeOverlay();
    if (sorte == SortePointeur::toucher && !montre) {
        _clicAJoue = false;
        return;
    }
    _clicAJoue = true;
    _togglePlayOsd();
}

void CommandesDuLecteur::doubleTapDeCote(int pas, SortePointeur sorte)
{
    _pointerKind = sorte;
    _pokeOverlay();
    if (sorte == SortePointeur::souris)
        _toggleFullscreen();
    else
        _seekOsd(pas);
}

void CommandesDuLecteur::_onScroll(int angleVertical)
{
    // A sideways scroll has no vertical amount: it leaves the volume alone.
    if (angleVertical == 0)
        return;
    _pokeOverlay();
    // Only the sign of the angle counts: angles of 15 and 120 both raise the volume by 5.
    _volumeOsd(angleVertical < 0 ? -5 : 5);
}

// ---- Seeking

int CommandesDuLecteur::entierDesReglages(const QString &cle, int parDefaut) const
{
    bool ok = false;
    const std::optional<QString> v = p_.lireKv(cle);
    const int n = v ? v->trimmed().toInt(&ok) : 0;
    // A missing value, or text such as "abc", leaves `ok` false and gives the default, while " 15
    // " is trimmed and read as 15.
    return ok ? n : parDefaut;
}

int CommandesDuLecteur::_seekStep() const { return entierDesReglages(QStringLiteral("pref.seek_step"), 10); }

int CommandesDuLecteur::_seekStepLong() const { return entierDesReglages(QStringLiteral("pref.seek_step_long"), 60); }

int CommandesDuLecteur::_positionALaSeconde() const { return static_cast<int>(std::trunc(position())); }

void CommandesDuLecteur::_defilerTelecommande(double pas, bool repetition)
{
    const double d = duree();
    // Without a known duration there is no range to clamp a target to, so live and unknown lengths
    // use gathered relative seeks. The negated test also catches a NaN duration.
    if (p_.direct() || !(d > 0)) {
        _seekOsd(pas);
        return;
    }
    const qint64 maintenant = horlogeDesCommandesMs();
    const qint64 ecart = maintenant - _dernierAppuiMs;
    _dernierAppuiMs = maintenant;
    const bool rapide = repetition || ecart <= kRapideMs;
    if (!defilementActif()) {
        // Presses close together build on the last target, since the engine's position may not
        // have caught up. From 100 s with a step of 10, a press aims at 110; another 600 ms later
        // aims at 120, even if the position still reads 101.
        const double base = ecart <= kEnchainementMs && _cibleEnAttente ? *_cibleEnAttente : position();
        const double cible = std::clamp(base + pas, 0.0, d);
        if (!rapide) {
            _cibleEnAttente = cible;
            _flashSeek(pas, pas);
            p_.seekTo(cible);
            _pokeOverlay();
            return;
        }
        _prendreBarre(cible, SourceDefilement::telecommande);
    } else {
        _viserBarre(std::clamp(_apercu->cible() + pas, 0.0, d));
    }
    _cibleEnAttente.reset();
    // Each step of the scrub restarts this wait, so the seek is committed 400 ms after the last
    // step, with no need for a key release.
    _validationTimer.armer(kValidationMs, [this] {
        if (montee())
            _validerDefilementTelecommande();
    });
}

bool CommandesDuLecteur::_validerDefilementTelecommande()
{
    if (!defilementActif())
        return false;
    _lacherBarre(_apercu->cible());
    return true;
}

void CommandesDuLecteur::_prendreBarre(double cible, SourceDefilement source)
{
    ApercuDefilement &a = _apercuDeLaSession();
    // The preview is told whether playback is stopped and answers whether it must be paused for
    // the scrub; its end later says whether to resume.
    if (a.ouvrir(!enLecture(), source, position()))
        p_.pause();
    _cibleDuDefilement = cible;
    reconstruire();
    a.viser(cible);
    _armerAttente(a);
    _pokeOverlay();
}

void CommandesDuLecteur::_viserBarre(double cible)
{
    if (!defilementActif())
        return;
    _cibleDuDefilement = cible;
    reconstruire();
    _apercu->viser(cible);
    _armerAttente(*_apercu);
    _pokeOverlay();
}

void CommandesDuLecteur::_lacherBarre(double cible)
{
    // Stops the timers and the position watch first, so neither the pending validation nor a late
    // preview event acts after the final seek. Without an open scrub, the release is a plain seek.
    _arreterApercu();
    if (!defilementActif()) {
        p_.seekTo(cible);
    } else {
        _apercu->viser(cible);
        const ApercuDefilement::Fin fin = _apercu->fermer();
        p_.seekTo(fin.position);
        if (fin.reprendre)
            p_.jouer();
    }
    _cibleDuDefilement.reset();
    _attenteApercu = false;
    reconstruire();
}

bool CommandesDuLecteur::_annulerDefilement()
{
    if (!defilementActif())
        return false;
    _arreterApercu();
    const ApercuDefilement::Fin fin = _apercu->annuler();
    p_.seekTo(fin.position);
    if (fin.reprendre)
        p_.jouer();
    _cibleDuDefilement.reset();
    _attenteApercu = false;
    reconstruire();
    return true;
}

void CommandesDuLecteur::_abandonnerDefilement()
{
    // Unlike _annulerDefilement(), this ignores the position and resume answer of the preview: it
    // neither seeks nor plays, and rebuilds only if a scrub was showing.
    _arreterApercu();
    if (defilementActif())
        _apercu->annuler();
    if (_cibleDuDefilement || _attenteApercu) {
        _cibleDuDefilement.reset();
        _attenteApercu = false;
        reconstruire();
    }
}

void CommandesDuLecteur::_armerAttente(ApercuDefilement &a)
{
    _attenteTimer.annuler();
    if (a.choix() == ChoixApercu::non || a.eteint()) {
        if (_attenteApercu) {
            _attenteApercu = false;
            reconstruire();
        }
        return;
    }
    // Checks again every 250 ms for as long as a preview is in flight, so the wait mark shows only
    // for a slow one. The captured reference stays good because the preview is created once and
    // kept until destruction, after eliminer() has cancelled this timer.
    _attenteTimer.armer(kAttenteMs, [this, &a] {
        if (!montee())
            return;
        const bool attente = a.enVol().has_value();
        if (attente != _attenteApercu) {
            _attenteApercu = attente;
            reconstruire();
        }
        if (attente)
            _armerAttente(a);
    });
}

void CommandesDuLecteur::_seekOsd(double pas)
{
    _pendingSeek += pas;
    if (_pendingSeek != 0)
        _flashSeek(_pendingSeek, pas);
    // Each press restarts the 220 ms wait, so +10, +10 and -10 in quick succession become a single
    // seekBy(10). A sum of zero seeks nowhere.
    _pendingSeekTimer.armer(kRecueilSautMs, [this] {
        if (montee())
            _flushPendingSeek();
    });
}

void CommandesDuLecteur::_flushPendingSeek()
{
    const double somme = std::exchange(_pendingSeek, 0);
    if (somme != 0)
        p_.seekBy(somme);
}

void CommandesDuLecteur::_dropPendingSeek()
{
    _pendingSeekTimer.annuler();
    _pendingSeek = 0;
    // The remembered target of the last press goes too, so the next press starts from the real
    // position.
    _cibleEnAttente.reset();
}

void CommandesDuLecteur::_flashSeek(double total, double pas)
{
    p_.cancelZap();
    // The seek and volume boxes share one timer, so showing one clears the other; the pending
    // callback of the replaced box is dropped when the timer is re-armed.
    _osdVolume.reset();
    _osdSaut = std::make_pair(std::abs(pas), total);
    _osdSautVisible = true;
    reconstruire();
    _osdTimer.armer(kOsdMs, [this] {
        if (!montee())
            return;
        _osdSautVisible = false;
        reconstruire();
    });
}

void CommandesDuLecteur::effacerLOsd()
{
    _osdTimer.annuler();
    _osdVolume.reset();
    _osdSautVisible = false;
}

void CommandesDuLecteur::_flashVolume(double niveau)
{
    p_.cancelZap();
    _osdVolume = niveau;
    _osdSaut.reset();
    _osdSautVisible = false;
    reconstruire();
    _osdTimer.armer(kOsdMs, [this] {
        if (!montee())
            return;
        _osdVolume.reset();
        reconstruire();
    });
}

// ---- Volume and play

void CommandesDuLecteur::_volumeOsd(double delta)
{
    // Steps add to the level still waiting rather than to the engine's. From 100, three quick
    // steps of 5 show 105, 110 and 115, and the engine receives only 115, 100 ms after the last
    // step.
    const double base = _pendingVolume ? *_pendingVolume : p_.volume();
    const double niveau = std::clamp(base + delta, 0.0, kVolumeMax);
    _pendingVolume = niveau;
    _flashVolume(niveau);
    _pendingVolumeTimer.armer(kVolumeMs, [this] {
        if (montee())
            _flushPendingVolume();
    });
}

void CommandesDuLecteur::_flushPendingVolume()
{
    _pendingVolumeTimer.annuler();
    if (const auto niveau = std::exchange(_pendingVolume, std::nullopt))
        p_.setVolume(*niveau);
}

void CommandesDuLecteur::_toggleMuteOsd()
{
    // The waiting level is applied before mute is toggled; left pending, its timer would set the
    // volume after the toggle.
    _flushPendingVolume();
    _flashVolume(p_.basculerMuet());
}

void CommandesDuLecteur::_togglePlayOsd()
{
    p_.basculerLecture();
    _pokeOverlay();
}

VolumeDeLaLigne CommandesDuLecteur::_volumeDeLaLigne() const
{
    VolumeDeLaLigne v;
    v.niveau = _pendingVolume ? *_pendingVolume : p_.volume();
    v.muet = p_.muet();
    const bool fr = p_.francais();
    v.infobulle = v.muet ? textes(fr).playerUnmuteM()
                         : textes(fr).playerMuteM();
    return v;
}

void CommandesDuLecteur::surNiveau(double niveau)
{
    _pokeOverlay();
    // The slider's level wins: a key or wheel step still waiting would otherwise overwrite it when
    // its timer fires.
    _pendingVolume.reset();
    _pendingVolumeTimer.annuler();
    p_.setVolume(std::clamp(niveau, 0.0, kVolumeMax));
    reconstruire();
}

void CommandesDuLecteur::surMuet()
{
    _pokeOverlay();
    _toggleMuteOsd();
    reconstruire();
}

HabillageDeLaRive CommandesDuLecteur::entreesDeLaRive(bool direct, double d, double p) const
{
    const std::optional<double> c = _cibleDuDefilement;
    HabillageDeLaRive h;
    h.etat = direct ? QStringLiteral("directNu") : (c ? QStringLiteral("chasse") : QStringLiteral("posee"));
    // While a scrub shows, its target replaces the real position: a target of 30 s in 300 s gives
    // 0.1 wherever playback stands. Live and unknown durations give 0, which also avoids dividing
    // by zero.
    h.progression = !direct && d > 0 ? std::clamp(c.value_or(p) / d, 0.0, 1.0) : 0.0;
    h.pupitreOuvert = _pupitreOuvert;
    h.attente = _attenteApercu;
    h.pleinEcran = _fullscreen;
    const VolumeDeLaLigne v = _volumeDeLaLigne();
    h.niveau = v.niveau;
    h.muet = v.muet;
    h.infobulle = v.infobulle;
    return h;
}

// ---- Scrub preview

class CommandesDuLecteur::OperationsDeLaSession final : public OperationsDApercu
{
public:
    explicit OperationsDeLaSession(CommandesDuLecteur &c) : c_(c) {}
    void envoyer(double secondes) override { c_._envoyerApercu(secondes); }
    qint64 maintenant() override { return horlogeDesCommandesMs(); }
    void surExtinction() override { c_._apercuSEteint(); }
    void programmer(int delaiMs, std::function<void()> action) override
    {
        c_._relanceApercu.armer(delaiMs, std::move(action));
    }

private:
    CommandesDuLecteur &c_;
};

ApercuDefilement &CommandesDuLecteur::_apercuDeLaSession()
{
    // Built on first use and then kept, so the two preview settings are read once; a change to
    // them has no effect on this object afterwards.
    if (_apercu)
        return *_apercu;
    const auto lire = [this](const char *cle) {
        return p_.lireKv(QString::fromLatin1(cle));
    };
    const int plancher = plancherBorne(lire("pref.apercu_plancher_ms"));
    _operationsDApercu = std::make_unique<OperationsDeLaSession>(*this);
    _apercu = std::make_unique<ApercuDefilement>(choixApercuDepuis(lire("pref.apercu_defilement")),
                                                 *_operationsDApercu, plancher, plancherTelecommandeDepuis(plancher));
    return *_apercu;
}

void CommandesDuLecteur::_envoyerApercu(double secondes)
{
    // Taken before the quick seek, as the reference that lets _surImageApercu() tell a position
    // event of the old picture from one that followed the seek.
    _positionAvantApercu = position();
    p_.seekRapide(std::round(secondes * 1000) / 1000);
    // One watch serves all the previews of a scrub until _arreterApercu() ends it. If the door
    // gives no watch, the 1500 ms delay below is what completes each preview.
    if (!_abonnementApercu)
        _abonnementApercu = p_.suivrePosition([this](double s) { _surImageApercu(s); });
    _delaiApercu.armer(kDelaiApercuMs, [this] {
        if (_apercu)
            _apercu->acheve();
    });
}

void CommandesDuLecteur::_surImageApercu(double pos)
{
    if (!_apercu || !_apercu->enVol())
        return;
    if (_positionAvantApercu
        && !imageASuivi(std::llround(pos * 1000), std::llround(*_positionAvantApercu * 1000)))
        return;
    // Cancelled before acheve(), so that a preview sent from within that call would keep the delay
    // it arms for itself.
    _delaiApercu.annuler();
    _apercu->acheve();
}

void CommandesDuLecteur::_apercuSEteint()
{
    // The setting is stored even if the page is no longer mounted; only the message depends on
    // that, and it is shown once at most.
    p_.ecrireKv(QStringLiteral("pref.apercu_defilement"), QStringLiteral("non"));
    if (_apercuEteintAnnonce || !montee())
        return;
    _apercuEteintAnnonce = true;
    p_.flash(QStringLiteral("speed"), textes(p_.francais()).playerPreviewOffOnDevice());
}

void CommandesDuLecteur::_arreterApercu()
{
    _attenteTimer.annuler();
    _validationTimer.annuler();
    _delaiApercu.annuler();
    _relanceApercu.annuler();
    // The member is emptied before the stop function runs, so the watch is stopped once even if
    // this method is entered again; an empty function is skipped.
    if (auto couper = std::exchange(_abonnementApercu, nullptr))
        couper();
    _positionAvantApercu.reset();
}

void CommandesDuLecteur::eliminer()
{
    _arreterApercu();
    // Waiting seeks and volume levels are not applied here: their timers are simply cancelled.
    // Calling this twice does no harm, which matters because the destructor calls it as well.
    for (MinuterieDuFil *m : {&_hideTimer, &_pendingSeekTimer, &_pendingVolumeTimer, &_osdTimer})
        m->annuler();
}

// ---- Keys

bool CommandesDuLecteur::_onKey(const ToucheDuLecteur &t)
{
    const int k = t.touche;
    // 1. The error view keeps every key but Back.
    if (p_.erreurMontree()) {
        if (_pupitre.lieu != LieuFocus::dehors) {
            _pupitre.fermer();
            _pupitreOuvert = false;
            reconstruire();
        }
        // False tells the caller that the key was not used. A held Back counts as unused too, so
        // only a fresh press leaves the page.
        if (t.repetition || !estRetour(k))
            return false;
        p_.sortir();
        return true;
    }
    // 2. Every key keeps the chrome awake.
    _pupitre.invite = p_.inviteALEcran();
    _pokeOverlay();
    const bool maj = t.modificateurs.testFlag(Qt::ShiftModifier);
    const bool bande = p_.bandeOuverte();

    // The open channel panel takes the arrows and OK before the deck.
    if (!bande && p_.panneauChainesOuvert() && toucheDuPanneau(t, maj))
        return true;

    // 3. The up-next panel.
    if (p_.suivantsOuverts() && !bande) {
        if (const auto g = gesteDeLaToucheDuPupitre(k, true, false, false)) {
            const ZoneSuivants zone = p_.zoneSuivants();
            if (zone != ZoneSuivants::ligne) {
                const bool lateral = *g == GestePupitre::gauche || *g == GestePupitre::droite;
                // Away from the line, the panel takes every deck key, but a held key acts only for
                // left and right among the cards. Other repeats are swallowed, so they never fall
                // through to the page's keys.
                if (!t.repetition || (lateral && zone == ZoneSuivants::cartes))
                    p_.jouerGesteDesSuivants(*g);
                return true;
            }
            if (*g == GestePupitre::haut
                && (_pupitre.lieu == LieuFocus::commande || _pupitre.lieu == LieuFocus::pastille)) {
                if (!t.repetition) {
                    p_.revenirDeLaLigne();
                    _pupitre.fermer();
                    _armerMasquage();
                }
                return true;
            }
        }
    }

    // 4. The deck. On a live channel, Up and Down change channel while the
    // deck is closed, the chrome shown or not (the menu key opens the deck).
    const bool engage = _pupitre.lieu != LieuFocus::dehors || bande;
    // Tested before the deck's gesture lookup, which could otherwise claim Up and Down. With Shift
    // held, this shortcut is left aside.
    if (!engage && !maj && (k == Qt::Key_Up || k == Qt::Key_Down) && p_.direct()
        && p_.canZap()) {
        if (!t.repetition)
            p_.zap(k == Qt::Key_Up ? 1 : -1);
        return true;
    }
    if (const auto g = gesteDeLaToucheDuPupitre(k, engage, _pupitre.invite != Invite::aucune, maj)) {
        // A repeat that the gesture does not allow is consumed, not passed on; otherwise a held
        // arrow could move in the deck and then seek or change the volume.
        if (t.repetition
            && !gesteRepetable(*g, bande, _pupitre.lieu == LieuFocus::panneau, _pupitre.lieu == LieuFocus::barre))
            return true;
        // Set before the gesture is played, so the page can read during that call whether the key
        // is held.
        _gesteRepete = t.repetition;
        p_.jouerGeste(*g);
        return true;
    }
    // 5. The page's own keys.
    return touchePage(t, maj);
}

bool CommandesDuLecteur::touchePage(const ToucheDuLecteur &t, bool maj)
{
    const int k = t.touche;
    const bool appui = !t.repetition;
    const std::optional<int> c = chiffre(k, t.modificateurs, t.texte);

    // True only for the digit zero; an empty optional does not equal 0. It comes ahead of the
    // digit keys below, which would seek to the start instead.
    if (c == 0 && appui && p_.bandeOuverte()) {
        p_.remettreDecalageAZero();
        return true;
    }
    if (k == Qt::Key_I && t.modificateurs.testFlag(Qt::ControlModifier)) {
        if (appui) {
            _statsVisibles = !_statsVisibles;
            reconstruire();
        }
        return true;
    }
    if (k == Qt::Key_Space || k == Qt::Key_K || k == Qt::Key_MediaTogglePlayPause) {
        if (appui)
            _togglePlayOsd();
        return true;
    }
    if (k == Qt::Key_MediaPlay) {
        // The engine call is a toggle, so Play acts only when stopped, and Pause and Stop only
        // when playing. The key is consumed either way.
        if (appui && !enLecture())
            _togglePlayOsd();
        return true;
    }
    if (k == Qt::Key_MediaPause || k == Qt::Key_MediaStop) {
        if (appui && enLecture())
            _togglePlayOsd();
        return true;
    }
    const bool avant = k == Qt::Key_Right || k == Qt::Key_AudioForward || k == Qt::Key_MediaNext;
    const bool arriere = k == Qt::Key_Left || k == Qt::Key_AudioRewind || k == Qt::Key_MediaPrevious;
    if (avant || arriere) {
        const int sens = avant ? 1 : -1;
        if (p_.direct()) {
            if (appui && p_.canZap())
                p_.zap(sens);
            return true;
        }
        // The repeat flag is passed on, not filtered: a press jumps, and holding the key turns the
        // jumps into a scrub.
        _defilerTelecommande(sens * (maj ? _seekStepLong() : _seekStep()), t.repetition);
        return true;
    }
    if (k == Qt::Key_Up || k == Qt::Key_Down) {
        _volumeOsd(k == Qt::Key_Up ? 5 : -5);
        return true;
    }
    // Outside a live load these keys are not consumed here and end up unhandled.
    if (const std::optional<int> sens = sensDeChaine(k); sens && p_.direct()) {
        if (appui && p_.canZap())
            p_.zap(*sens);
        return true;
    }
    if (k == Qt::Key_L && (p_.canZap() || p_.panneauChainesOuvert())) {
        if (appui)
            p_.toggleChannelPanel();
        return true;
    }
    if (k == Qt::Key_S && p_.episode()) {
        if (appui)
            maj ? p_.calibrateIntro() : p_.skipIntro();
        return true;
    }
    if (k == Qt::Key_M) {
        if (appui)
            _toggleMuteOsd();
        return true;
    }
    if (k == Qt::Key_F) {
        if (appui)
            _toggleFullscreen();
        return true;
    }
    // Must come before the living-room case below, so that OK confirms typed digits instead of
    // opening the channel panel.
    if ((k == Qt::Key_Return || k == Qt::Key_Enter) && p_.zapEnCours()) {
        if (appui)
            p_.commitZap();
        return true;
    }
    // A remote has no L: in the living-room display, OK on a live channel with
    // nothing typed opens the channel panel (the open panel takes OK itself).
    if ((k == Qt::Key_Return || k == Qt::Key_Enter) && p_.salon() && p_.direct()
        && p_.canZap()) {
        if (appui)
            p_.toggleChannelPanel();
        return true;
    }
    if (estRetour(k)) {
        if (appui)
            chaineEchap();
        return true;
    }
    if (c) {
        if (p_.direct()) {
            if (!p_.canZap())
                return false;
            if (appui)
                p_.onZapDigit(*c);
            return true;
        }
        const double d = duree();
        // On a recording, a digit seeks to that many tenths of it: 3 in 1200 s goes to 360 s. With
        // no known duration the key is consumed without effect.
        if (appui && d > 0)
            p_.seekTo(*c * d / 10.0);
        return true;
    }
    return false;
}

bool CommandesDuLecteur::toucheDuPanneau(const ToucheDuLecteur &t, bool maj)
{
    const int k = t.touche;
    // Repeats are let through, so holding an arrow runs along the list. With Shift the key is left
    // to the deck and page handling.
    if ((k == Qt::Key_Up || k == Qt::Key_Down) && !maj) {
        p_.deplacerDansLePanneau(k == Qt::Key_Up ? -1 : 1);
        return true;
    }
    if (k == Qt::Key_PageUp || k == Qt::Key_PageDown) {
        const int page = std::max(1, p_.pageDuPanneau());
        p_.deplacerDansLePanneau(k == Qt::Key_PageUp ? -page : page);
        return true;
    }
    // Back goes down the Escape chain, where the panel comes right after
    // typed digits (opening the panel closed the deck).
    if (k != Qt::Key_Return && k != Qt::Key_Enter && k != Qt::Key_Select && k != toucheBoutonA)
        return false;
    if (t.repetition)
        return true;
    // Digits being typed come first: OK opens their channel.
    if (p_.zapEnCours())
        p_.commitZap();
    else
        p_.ouvrirLaSelectionDuPanneau();
    return true;
}

void CommandesDuLecteur::chaineEchap()
{
    // Each press of Back undoes one thing and returns, in this order. With a scrub open in full
    // screen, the first press cancels the scrub, the second leaves full screen and the third
    // leaves the page.
    if (_annulerDefilement())
        return;
    if (p_.zapEnCours()) {
        p_.cancelZap();
        return;
    }
    if (p_.panneauChainesOuvert()) {
        p_.toggleChannelPanel();
        return;
    }
    if (_statsVisibles) {
        _statsVisibles = false;
        reconstruire();
        return;
    }
    if (_fullscreen) {
        _toggleFullscreen();
        return;
    }
    p_.sortir();
}

} // namespace quelso
