/*
 * Holds what the viewer picks in the player: tracks, subtitle offset and look, speed, sleep timer,
 * film version, and carries out the deck's gestures on them. The page is reached only through the
 * port p_, which gives the service, engine, load and commands; service and engine can be null and
 * are tested before use. A gesture goes through _jouerGeste, which asks the deck for an effect and
 * then opens a panel, runs a row's action or seeks. Row actions mostly pass through _apresUnChoix,
 * which leaves the panel and restarts the hiding delay. Coroutines share vivant_ to learn that
 * this object is gone.
 */
#include "features/player/choix_de_la_page.h"

#include "core/db.h"
#include "core/journal.h"
#include "core/prefs.h"
#include "data/demandes/demandes_lecteur.h"
#include "widgets/regles_fiche.h"
#include "features/player/commandes_du_lecteur.h"
#include "features/player/contexte_episode.h"
#include "features/player/panneaux_lecteur.h"
#include "features/player/rive_lecteur.h"
#include "features/player/pannes_du_flux.h"
#include "features/player/pistes_du_panneau.h"
#include "l10n/gen/app_localizations.h"
#include "player/pistes.h"
#include "player/player_service.h"

#include <QCoro/QCoroTimer>
#include <QLocale>

#include <algorithm>
#include <cmath>

namespace quelso {

namespace {

// An empty stored text counts as no value, so callers have a single case of absence to test.
std::optional<QString> nonVide(const std::optional<QString> &v)
{
    return v && !v->isEmpty() ? v : std::nullopt;
}

} // namespace

// ---- Free rules

QString decalageEcrit(int ms, const QString &locale)
{
    // A locale that does not start with "fr" is written the English way. 250 ms gives "+0,25" in
    // French and "+0.25" in English; zero carries no sign, and a negative value takes the true
    // minus sign rather than a hyphen.
    const QLocale loc(locale.startsWith(QLatin1String("fr")) ? QLocale::French : QLocale::English);
    QString texte = loc.toString(std::abs(ms) / 1000.0, 'f', 2);
    if (ms > 0)
        texte.prepend(u'+');
    else if (ms < 0)
        texte.prepend(QChar(0x2212));
    return texte;
}

double valeurEn(double x, double largeur)
{
    // Written as a negation so that a NaN width is turned away along with zero and negative ones.
    if (!(largeur > 0))
        return 0;
    const double f = std::clamp(x / largeur, 0.0, 1.0);
    // The middle of the band is zero and each half covers 2 seconds, snapped to 50 ms. At x = 301
    // on a width of 400, f is 0.7525, which makes 1010 ms, or 20.2 steps, rounded to 20: 1 second.
    const double ms = std::clamp(std::round((f - 0.5) * 2 * 2 * 1000 / 50) * 50, -2000.0, 2000.0);
    return ms / 1000.0;
}

QString _fmtDur(double secondes)
{
    // Fractions are cut, not rounded, and a negative or non-finite duration reads as zero. 59.9
    // gives "00:59" and 3725.8 gives "1:02:05"; hours appear only once there is one.
    const qint64 total = std::isfinite(secondes) && secondes > 0 ? static_cast<qint64>(secondes) : 0;
    const qint64 s = total % 60;
    const qint64 m = (total / 60) % 60;
    const qint64 h = total / 3600;
    const auto deux = [](qint64 v) { return QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0')); };
    if (h == 0)
        return deux(m) + u':' + deux(s);
    return QString::number(h) + u':' + deux(m) + u':' + deux(s);
}

// ---- The page's choices

ChoixDeLaPage::ChoixDeLaPage(PorteDesChoix &porte) : p_(porte)
{
    minuteurSommeil_.setSingleShot(true);
    // Whole-second accuracy is enough for a delay set in minutes.
    minuteurSommeil_.setTimerType(Qt::VeryCoarseTimer);
    QObject::connect(&minuteurSommeil_, &QTimer::timeout, [this] {
        ticDuMinuteur_.stop();
        _onSleepExpired();
    });
    // This second timer decides nothing: it tells the page once a second that the time left has
    // changed.
    ticDuMinuteur_.setInterval(1000);
    QObject::connect(&ticDuMinuteur_, &QTimer::timeout, [this] {
        p_.minuteurChange();
    });
}

// The shared flag goes false first: coroutines and callbacks that outlive this object hold a copy
// of it and test it before touching a member.
ChoixDeLaPage::~ChoixDeLaPage()
{
    *vivant_ = false;
    minuteurSommeil_.stop();
    ticDuMinuteur_.stop();
}

// Stops the timers without clearing vivant_, so a coroutine already under way still runs to its
// end. Only destruction cuts it short.
void ChoixDeLaPage::eliminer()
{
    minuteurSommeil_.stop();
    ticDuMinuteur_.stop();
}

bool ChoixDeLaPage::montee() const { return p_.montee(); }

bool ChoixDeLaPage::fr() const
{
    return p_.commandes().porte().francais();
}

void ChoixDeLaPage::reconstruire()
{
    p_.reconstruire();
}

void ChoixDeLaPage::flash(const QString &icone, const QString &texte, int dureeMs)
{
    p_.flash(icone, texte, dureeMs);
}

std::optional<QString> ChoixDeLaPage::_cleDePistes(const PlayLoad &charge)
{
    // Track choices are stored per group, not per item, so the items of one group share them. Live
    // channels and loads without a group have no key, and nothing is read for them.
    if (charge.isLive || !charge.groupKey || charge.groupKey->isEmpty())
        return std::nullopt;
    return (charge.itemType == kTypeEpisode ? QStringLiteral("tv:") : QStringLiteral("movie:")) + *charge.groupKey;
}

std::optional<QString> ChoixDeLaPage::_cleDecalage(const PlayLoad &charge)
{
    // The offset, unlike the tracks, belongs to a single item. The key is built from type and item
    // key, and changing its form would lose the offsets already stored.
    if (charge.isLive || charge.itemKey.isEmpty())
        return std::nullopt;
    return QStringLiteral("subdelay.") + charge.itemType + u'.' + charge.itemKey;
}

// ---- Tracks

void ChoixDeLaPage::_appliquerPistesMemorisees()
{
    PlayerService *service = p_.service();
    if (!service)
        return;
    const std::optional<QString> cle = _cleDePistes(p_.charge());
    // Set even when there is no key; otherwise the service would keep the key of the previous
    // media and file choices under it.
    service->cleDesPistes = cle;
    if (!cle || !db())
        return;
    const auto lire = [this, &cle](const QString &prefixe) { return nonVide(db()->getKv(prefixe + *cle)); };
    // Subtitles are switched off only when no subtitle choice is remembered for this group and the
    // preference asks for it; the preference counts as true when it was not set.
    if (!lire(QStringLiteral("track.sub.")) && TorvPrefs(*db()).booleen(QStringLiteral("pref.subtitles_off"), true))
        if (MoteurLecteur *moteur = p_.moteur())
            lancerSansAttendre(eteindreLesSousTitres(moteur, service->chargeCourante()));
    lancerSansAttendre(service->applyRememberedTracks(
        lire(QStringLiteral("track.audio.")), lire(QStringLiteral("track.audio.lang.")),
        lire(QStringLiteral("track.audio.titre.")), lire(QStringLiteral("track.sub.")),
        lire(QStringLiteral("track.sub.lang.")), lire(QStringLiteral("track.sub.titre."))));
}

// Takes the engine as a QPointer, which turns null if it is destroyed during a wait, and the load
// as a shared pointer, kept to recognise the media it was started for.
QCoro::Task<void> ChoixDeLaPage::eteindreLesSousTitres(QPointer<MoteurLecteur> moteur,
                                                       std::shared_ptr<const PlayLoadLecteur> charge)
{
    // The engine chooses the new media's tracks as it loads it: subtitles go
    // off once its track list is there, unless another media came meanwhile.
    // The lists are counted through a listener of this wait's own: a list
    // still queued when the wait ends goes with it, whereas a wait on the
    // engine itself would be called back after its end when two lists come
    // close together.
    const auto vivant = vivant_;
    QObject ecoute;
    auto listes = std::make_shared<int>(0);
    QObject::connect(moteur.data(), &MoteurLecteur::pistesChangees, &ecoute, [listes] { ++*listes; });
    // At most 20 tries, each waiting for a new list or 8 pauses of 50 ms, so the whole wait gives
    // up after about 8 seconds of pauses.
    for (int essai = 0; essai < 20 && moteur; ++essai) {
        // The next list, or 400 ms.
        const int vues = *listes;
        for (int pas = 0; pas < 8 && *listes == vues && moteur; ++pas)
            co_await QCoro::sleepFor(std::chrono::milliseconds(50));
        // The flag is read before p_ is used, because the object may have been destroyed during
        // the pause.
        if (!*vivant || !moteur)
            co_return;
        PlayerService *service = p_.service();
        // The loads are compared by pointer, so reloading the same item under a new load also ends
        // this wait.
        if (!service || service->chargeCourante() != charge)
            co_return;
        // An empty list means the tracks are not known yet; it uses up one try.
        if (moteur->pistes().isEmpty())
            continue;
        try {
            co_await moteur->choisirSousTitre(QStringLiteral("no"));
            co_return;
        } catch (...) {
            // Not ready yet: the next list tries again.
        }
    }
}

void ChoixDeLaPage::_chargerReglagesSousTitres()
{
    // Without a database the default settings apply, and the rest of the method still runs so that
    // the renderer receives them.
    _reglagesSt = db() ? ReglagesSousTitres::lire([this](const QString &cle) { return db()->getKv(cle); })
                        : ReglagesSousTitres{};
    _decalageMs = 0;
    if (const std::optional<QString> cle = _cleDecalage(p_.charge()); cle && db()) {
        bool ok = false;
        // A missing or unreadable value leaves the offset at zero.
        const int v = db()->getKv(*cle).value_or(QString()).trimmed().toInt(&ok);
        _decalageMs = ok ? v : 0;
    }
    // Sent even when zero, which replaces the offset that the previous media may have left in the
    // service.
    appliquerDecalage();
    p_.poserReglagesAuRendu(_reglagesSt);
    reconstruire();
}

void ChoixDeLaPage::appliquerDecalage()
{
    if (PlayerService *service = p_.service())
        lancerSansAttendre(service->setSubDelay(_decalageMs / 1000.0));
}

std::vector<ColonnePanneau> ChoixDeLaPage::_colonnesPistes()
{
    PlayerService *service = p_.service();
    MoteurLecteur *moteur = p_.moteur();
    const bool f = fr();
    LignePanneau decalage;
    decalage.libelle = textes(f).playerOffset();
    decalage.aDroite = decalageEcrit(_decalageMs, f ? QStringLiteral("fr") : QStringLiteral("en")) + QStringLiteral(" s");
    decalage.aPart = true;
    decalage.action = [this] { _ouvrirDecalage(); };
    LignePanneau apparence;
    apparence.libelle = textes(f).playerAppearance();
    apparence.aPart = true;
    // Leaving the panel comes first because it starts the hiding delay, which opening the window
    // then cancels. The other way round, the controls could hide while the window is open.
    apparence.action = [this] {
        _apresUnChoix([] {});
        _ouvrirApparenceSousTitres();
    };
    // Without a service or an engine the columns are built from empty lists, but the offset and
    // appearance rows are still handed over.
    if (!service || !moteur)
        return colonnesDesPistes(std::nullopt, QStringLiteral("auto"), QStringLiteral("auto"), std::nullopt,
                                 f ? QStringLiteral("fr") : QStringLiteral("en"), {}, {}, {}, {}, {decalage, apparence});
    const auto audio = [this](const PisteMoteur &piste) {
        // The track is copied into the action, since the row can be activated long after the
        // engine's list has changed. The service is asked for again at that moment for the same
        // reason.
        _apresUnChoix([this, piste] {
            if (PlayerService *s = p_.service())
                lancerSansAttendre(s->setAudioTrack(piste));
            reconstruire();
        });
    };
    const auto sousTitre = [this](const PisteMoteur &piste) {
        _apresUnChoix([this, piste] {
            if (PlayerService *s = p_.service())
                lancerSansAttendre(s->setSubtitleTrack(piste));
            reconstruire();
        });
    };
    return colonnesDesPistes(service->aidDuMoteur, moteur->pisteAudioCourante(), moteur->sousTitreCourant(),
                             service->etatSousTitre().sidRefuse, f ? QStringLiteral("fr") : QStringLiteral("en"),
                             audio, sousTitre, moteur->pistesAudio(), moteur->pistesSousTitres(),
                             {decalage, apparence});
}

void ChoixDeLaPage::_surSousTitreRefuse(const PisteMoteur &piste)
{
    if (!montee())
        return;
    const bool f = fr();
    // The track number serves as a name when the track has neither a title nor a language to show.
    const QString repli = textes(f).playerTrackNumber(piste.id);
    const QString nom = nomDePisteEnClair(f ? QStringLiteral("fr") : QStringLiteral("en"),
                                          piste.titre.isEmpty() ? std::nullopt : std::optional<QString>(piste.titre),
                                          piste.langue.isEmpty() ? std::nullopt : std::optional<QString>(piste.langue),
                                          repli);
    flash(QStringLiteral("subtitles_off"), textes(f).playerSubtitlesNotSupported(nom), 4000);
}

std::optional<QString> ChoixDeLaPage::_langueDuSousTitre() const
{
    PlayerService *service = p_.service();
    MoteurLecteur *moteur = p_.moteur();
    if (!service || !moteur)
        return std::nullopt;
    const QString sid = moteur->sousTitreCourant();
    // A subtitle that was refused is not on screen, so it gives no language to announce.
    if (service->etatSousTitre().sidRefuse == sid)
        return std::nullopt;
    for (const PisteMoteur &p : moteur->pistesSousTitres()) {
        if (p.id != sid)
            continue;
        const QString langue = p.langue.trimmed();
        // "und" is the ISO 639 code for an undetermined language, which is treated like an absent
        // one.
        if (langue.isEmpty() || langue.compare(QLatin1String("und"), Qt::CaseInsensitive) == 0)
            return std::nullopt;
        return langue;
    }
    return std::nullopt;
}

// Runs the choice, then puts the deck back in order: if the focus is in a panel it leaves it,
// towards the word or not according to _revenirSurLeMot, and the hiding delay starts again.
void ChoixDeLaPage::_apresUnChoix(const std::function<void()> &action)
{
    if (action)
        action();
    // Tested after the action, which may have led to the page being closed.
    if (!montee())
        return;
    CommandesDuLecteur &c = p_.commandes();
    if (c._pupitre.lieu == LieuFocus::panneau) {
        c._pupitre.quitterLePanneau(_revenirSurLeMot);
        reconstruire();
    }
    c._armerMasquage();
}

// Wraps a window opened over the player: hiding is suspended while it is open, then focus and
// controls are given back. The opener is taken by value so that it and its captures live in the
// coroutine's frame for the whole wait.
QCoro::Task<void> ChoixDeLaPage::_ouvrirPanneau(std::function<QCoro::Task<void>()> ouvreur)
{
    const auto vivant = vivant_;
    _fenetreOuverte = true;
    p_.commandes().annulerMasquage();
    // Failures are logged and go no further, so that the steps below still run; otherwise
    // _fenetreOuverte would stay true.
    try {
        co_await ouvreur();
    } catch (const std::exception &e) {
        torvJournal(QStringLiteral("lecteur: ouverture du panneau ECHEC : ") + QString::fromUtf8(e.what()));
    } catch (...) {
        torvJournal(QStringLiteral("lecteur: ouverture du panneau ECHEC"));
    }
    // The local copy of the flag has to be read before the first member access after the wait.
    if (!*vivant)
        co_return;
    _fenetreOuverte = false;
    if (!montee())
        co_return;
    p_.rendreLeFocus();
    p_.commandes().oublierLeDernierPoke();
    p_.commandes()._pokeOverlay();
    reconstruire();
}

void ChoixDeLaPage::_ouvrirApparenceSousTitres()
{
    PlayerService *service = p_.service();
    const bool image = service && service->etatSousTitre().rendu == RenduSousTitre::moteur;
    const bool salon = p_.salon();
    const auto vivant = vivant_;
    const ReglagesSousTitres depart = _reglagesSt;
    PorteDesChoix *porte = &p_;
    lancerSansAttendre(_ouvrirPanneau([porte, depart, image, salon, this, vivant]() {
        // The window may report a setting after this object is gone, so the callback tests its own
        // copy of the flag before using `this`.
        return porte->ouvrirApparence(depart, image, salon, [this, vivant](ReglagesSousTitres r) {
            if (*vivant)
                _poserReglageSt(r);
        });
    }));
}

void ChoixDeLaPage::_poserReglageSt(const ReglagesSousTitres &nouveaux)
{
    if (db()) {
        TorvPrefs prefs(*db());
        // Has to come before _reglagesSt is replaced, since it takes both the old settings and the
        // new ones.
        ecrireReglagesSousTitres(prefs, _reglagesSt, nouveaux);
    }
    _reglagesSt = nouveaux;
    p_.poserReglagesAuRendu(_reglagesSt);
    reconstruire();
}

// ---- Speed and sleep timer

const std::vector<double> &ChoixDeLaPage::vitesses()
{
    static const std::vector<double> v{0.5, 0.75, 1, 1.25, 1.5, 2};
    return v;
}

QString ChoixDeLaPage::texteDeVitesse(double vitesse, bool francais)
{
    const QLocale loc(francais ? QLocale::French : QLocale::English);
    // The shortest form drops useless zeros: 1.25 reads "1,25×" in French and 2 reads "2×".
    return loc.toString(vitesse, 'f', QLocale::FloatingPointShortest) + QChar(0x00D7);
}

ColonnePanneau ChoixDeLaPage::_colonneVitesse()
{
    const bool f = fr();
    ColonnePanneau c{textes(f).playerSpeed(), {}};
    for (double v : vitesses()) {
        LignePanneau l;
        l.libelle = v == 1 ? textes(f).subtitlesSizeNormal() : texteDeVitesse(v, f);
        // Compared with a tolerance, as speeds are floating-point values.
        l.choisie = std::abs(v - vitesse_) < 1e-6;
        l.action = [this, v] {
            _apresUnChoix([this, v] {
                // The value is kept even without a service, so the panel and the deck word show
                // the speed picked.
                vitesse_ = v;
                if (PlayerService *s = p_.service())
                    lancerSansAttendre(s->setRate(v));
                reconstruire();
            });
        };
        c.lignes.push_back(std::move(l));
    }
    return c;
}

QString ChoixDeLaPage::_motDeVitesse() const { return texteDeVitesse(vitesse_, fr()); }

// The setting uses 0 for off and -1 for the end of the episode; other values are minutes. 30 reads
// in minutes alone, 60 in hours alone, and 90 is split into 1 hour and 30 minutes.
QString ChoixDeLaPage::libelleDuMinuteur(int minutes, bool francais)
{
    if (minutes == 0)
        return textes(francais).playerOff();
    if (minutes == -1)
        return textes(francais).playerEndOfEpisode();
    if (minutes < 60)
        return QString::number(minutes) + QStringLiteral(" min");
    const int h = minutes / 60;
    const int m = minutes % 60;
    if (m == 0)
        return QString::number(h) + textes(francais).playerHr();
    return QString::number(h) + textes(francais).playerHrLead() + QString::number(m)
           + QStringLiteral(" min");
}

ColonnePanneau ChoixDeLaPage::_colonneMinuteur()
{
    const bool f = fr();
    // The end-of-episode choice makes sense only for an episode that is not live; it is left out
    // for films and channels.
    const bool episode = p_.charge().itemType == kTypeEpisode && !p_.charge().isLive;
    const int actuel = p_.minuteur();
    ColonnePanneau c{textes(f).playerSleepTimer(), {}};
    std::vector<int> valeurs{0};
    if (episode)
        valeurs.push_back(-1);
    valeurs.insert(valeurs.end(), {15, 30, 60, 90});
    for (int v : valeurs) {
        LignePanneau l;
        l.libelle = libelleDuMinuteur(v, f);
        l.choisie = v == actuel;
        l.action = [this, v] { _apresUnChoix([this, v] { _setSleep(v); }); };
        c.lignes.push_back(std::move(l));
    }
    LignePanneau stats;
    stats.libelle = textes(f).playerStatistics();
    stats.aPart = true;
    // This row is an action and not a timer value, so it is never marked as chosen; it flips the
    // statistics display.
    stats.action = [this] {
        _apresUnChoix([this] {
            p_.commandes()._statsVisibles = !p_.commandes()._statsVisibles;
            reconstruire();
        });
    };
    c.lignes.push_back(std::move(stats));
    return c;
}

std::optional<QString> ChoixDeLaPage::resteDuMinuteur() const
{
    // The end-of-episode setting has no time left to count and returns its label. Off, or a timer
    // that is not running, returns nothing.
    const int reglage = p_.minuteur();
    if (reglage == -1)
        return libelleDuMinuteur(-1, fr());
    if (reglage <= 0 || !minuteurSommeil_.isActive())
        return std::nullopt;
    // Counted in whole seconds up: just set to 30, it reads 30 min.
    return dureeRestante((minuteurSommeil_.remainingTime() + 999) / 1000);
}

void ChoixDeLaPage::_setSleep(int minutes)
{
    // Both timers stop before any new setting, so a choice replaces the earlier one and "off"
    // needs nothing more.
    minuteurSommeil_.stop();
    ticDuMinuteur_.stop();
    // The page tells the next-episode machine whether a next episode still follows.
    p_.poserMinuteur(minutes);
    reconstruire();
    const bool f = fr();
    // No timer starts for this value: the end of the episode is left to the page, which has just
    // received the setting.
    if (minutes == -1) {
        flash(QStringLiteral("bedtime"), textes(f).playerSleepTimerEndOfEpisode());
    } else if (minutes == 0) {
        flash(QStringLiteral("bedtime_off"), textes(f).playerSleepTimerOff());
    } else {
        minuteurSommeil_.start(std::chrono::minutes(minutes));
        ticDuMinuteur_.start();
        flash(QStringLiteral("bedtime"), textes(f).playerSleepTimerMinutes(QString::number(minutes)));
    }
}

void ChoixDeLaPage::_onSleepExpired()
{
    if (!montee())
        return;
    // The same as the end of an episode with the end-of-episode setting.
    p_.retenirALaFin();
}

// ---- Offset band

void ChoixDeLaPage::_ouvrirDecalage()
{
    // The band takes the place of the deck and the controls: the deck closes, the overlay goes and
    // the hiding delay is cancelled. _jouerGeste then sends the gestures to the band for as long
    // as _decalageOuvert is true.
    CommandesDuLecteur &c = p_.commandes();
    c._pupitre.fermer();
    c._pupitreOuvert = false;
    _decalageOuvert = true;
    // Asks for the help text, which stays until the first value is set.
    _decalageVientDOuvrir = true;
    _decalageRemisAZero = false;
    c._overlayVisible = false;
    c._pointeurSurLaLigne = false;
    c.annulerMasquage();
    reconstruire();
}

void ChoixDeLaPage::_fermerDecalage()
{
    // Closing twice is harmless: the controls are brought back only when a band was really open.
    if (!_decalageOuvert)
        return;
    _decalageOuvert = false;
    reconstruire();
    p_.commandes().oublierLeDernierPoke();
    p_.commandes()._pokeOverlay();
    reconstruire();
}

// The single way to change the offset. The caller keeps the value within the limits, as nothing is
// clamped here.
void ChoixDeLaPage::_poserDecalage(int ms)
{
    const int avant = _decalageMs;
    _decalageMs = ms;
    _decalageVientDOuvrir = false;
    _decalageRemisAZero = false;
    // The service and the database are reached only for a real change, so holding a key at the
    // limit does not write again and again. The hint flags above are cleared in either case.
    if (ms != avant) {
        appliquerDecalage();
        // A live channel or a load without an item key has no storage key: its offset is applied
        // but not kept.
        if (const std::optional<QString> cle = _cleDecalage(p_.charge()); cle && db())
            db()->setKv(*cle, QString::number(ms));
    }
    reconstruire();
}

void ChoixDeLaPage::_remettreDecalageAZero()
{
    _poserDecalage(0);
    _decalageVientDOuvrir = false;
    // Set after _poserDecalage, which clears it; the second rebuild is needed to show the reset
    // hint.
    _decalageRemisAZero = true;
    reconstruire();
}

EtatDuDecalage ChoixDeLaPage::etatDecalage() const
{
    EtatDuDecalage etat;
    // A closed band returns the default state and does not look for the subtitle's language.
    if (!_decalageOuvert)
        return etat;
    etat.ouvert = true;
    etat.secondes = _decalageMs / 1000.0;
    etat.langue = _langueDuSousTitre().value_or(QString());
    etat.aide = _decalageVientDOuvrir;
    etat.remisAZero = _decalageRemisAZero;
    return etat;
}

void ChoixDeLaPage::poserDecalageEnSecondes(double secondes)
{
    // Tested before rounding, because lround has no defined result for NaN or infinity. 0.25 s
    // becomes 250 ms, and a value beyond a limit is brought back to it.
    if (std::isfinite(secondes))
        _poserDecalage(std::clamp(static_cast<int>(std::lround(secondes * 1000)), -kDecalageMaxMs, kDecalageMaxMs));
}

// ---- Quality and versions

QualiteDuFlux ChoixDeLaPage::_qualiteDuFlux() const
{
    MoteurLecteur *moteur = p_.moteur();
    PlayerService *service = p_.service();
    const PlayLoad charge = p_.charge();
    std::optional<int> canaux;
    if (moteur) {
        const QList<PisteMoteur> audios = pistesAudioChoisissables(moteur->pistesAudio());
        // The engine may be set to an automatic choice, so the effective track has to be resolved
        // before its channels can be read.
        const std::optional<QString> id =
            idAudioEffectif(service ? service->aidDuMoteur : std::nullopt, audios, moteur->pisteAudioCourante());
        for (const PisteMoteur &p : audios)
            if (id && p.id == *id) {
                // The declared channel count wins over the other one; if neither is positive, the
                // count stays unknown.
                const int n = p.canauxDeclares > 0 ? p.canauxDeclares : p.canauxAudio;
                if (n > 0)
                    canaux = n;
            }
    }
    const DonneesDuLecteur *d = p_.donnees();
    const ContexteDEpisode *ctx = p_.contexte();
    QList<std::optional<QString>> noms;
    // Each source adds one entry, empty when it is missing, so the order of the names does not
    // depend on what is loaded. The subtitle of a live load is left out.
    noms << (charge.isLive ? std::nullopt : charge.subtitle);
    noms << (d && d->film ? d->film->versionLabel : std::nullopt);
    noms << (d && d->film ? std::optional<QString>(d->film->name) : std::nullopt);
    noms << (d && d->serie ? d->serie->versionLabel : std::nullopt);
    std::optional<QString> titreEpisode;
    // The episode index can be negative when none is found, so both bounds are checked before the
    // access.
    if (ctx && ctx->_indexEpisode() >= 0 && ctx->_indexEpisode() < static_cast<int>(ctx->_episodes().size()))
        titreEpisode = ctx->_episodes()[static_cast<std::size_t>(ctx->_indexEpisode())].title;
    noms << titreEpisode;
    noms << (d && d->chaine ? std::optional<QString>(d->chaine->name) : std::nullopt);
    const ParametresVideo video = moteur ? moteur->parametresVideo() : ParametresVideo{};
    return qualiteDuFlux(canaux, noms, video.gamma, video.hauteur, video.largeur);
}

std::vector<VodItem> ChoixDeLaPage::_versionsDuFilm()
{
    const PlayLoad charge = p_.charge();
    if (charge.isLive || charge.itemType != kTypeFilm || charge.itemKey.isEmpty())
        return {};
    // The cache holds for one item key only. An empty list does not count as cached, so versions
    // that arrive later are still picked up.
    if (_cleDesVersions == charge.itemKey && !_versionsEnCache.empty())
        return _versionsEnCache;
    const DonneesDuLecteur *d = p_.donnees();
    if (!d)
        return {};
    _versionsEnCache = d->versions;
    _cleDesVersions = charge.itemKey;
    return _versionsEnCache;
}

std::vector<LignePanneau> ChoixDeLaPage::_lignesDeVersion()
{
    const std::vector<VodItem> versions = _versionsDuFilm();
    // A single version leaves nothing to choose, so there are no rows and colonnesDu returns no
    // quality column.
    if (versions.size() < 2)
        return {};
    const bool f = fr();
    QList<QPair<qint64, LibelleDeVersion>> libelles;
    // A version without a label is called "Standard" before the labels are made distinct, so it
    // takes part in that step like the others.
    for (const VodItem &v : versions)
        libelles.append({v.id, v.versionLabel && !v.versionLabel->isEmpty() ? v.versionLabel
                                                                               : std::optional<QString>(QStringLiteral("Standard"))});
    const QList<QPair<qint64, QString>> clairs = libellesDeVersionClairs(f, libelles);
    const QString cleCourante = p_.charge().itemKey;
    std::vector<LignePanneau> lignes;
    for (std::size_t i = 0; i < versions.size(); ++i) {
        const VodItem &v = versions[i];
        LignePanneau l;
        // The cleaned labels are matched by position; a missing or empty one falls back to
        // "Standard".
        l.libelle = i < static_cast<std::size_t>(clairs.size()) && !clairs[static_cast<qsizetype>(i)].second.isEmpty()
                        ? clairs[static_cast<qsizetype>(i)].second
                        : QStringLiteral("Standard");
        l.choisie = QStringLiteral("v:") + v.streamId == cleCourante;
        l.action = [this, v] { _basculerVersion(v); };
        lignes.push_back(std::move(l));
    }
    return lignes;
}

double ChoixDeLaPage::_bornerSurLaVersion(double position, const VodItem &version)
{
    // A negative position counts as the start before the conversion to milliseconds.
    const auto ms = std::chrono::milliseconds(std::llround(std::max(0.0, position) * 1000));
    return bornerSurLaVersion(ms, version.durationS).count() / 1000.0;
}

void ChoixDeLaPage::_basculerVersion(const VodItem &version)
{
    const std::optional<PlayLoad> charge = p_.playVod(version);
    const PlayLoad courante = p_.charge();
    // Picking the version already playing, or one that cannot be loaded, only closes the deck, so
    // playback is not restarted.
    if (!charge || vodKey(version) == courante.itemKey) {
        _fermerPupitre();
        return;
    }
    MoteurLecteur *moteur = p_.moteur();
    // The position is read before the file changes and is limited to the length of the new
    // version, which may be shorter.
    const double position = _bornerSurLaVersion(moteur ? moteur->position() : 0, version);
    _fermerPupitre();
    PlayLoad nouvelle = *charge;
    nouvelle.startAt = std::chrono::milliseconds(std::llround(position * 1000));
    nouvelle.isLive = false;
    p_.changerDeFichier(nouvelle);
}

std::vector<ColonnePanneau> ChoixDeLaPage::colonnesDu(MotDeLaLigne sorte)
{
    // The track columns come as a fixed pair, audio at 0 and subtitles at 1, and each word takes
    // only its own. A word without columns returns an empty list.
    switch (sorte) {
    case MotDeLaLigne::sousTitres: {
        std::vector<ColonnePanneau> c = _colonnesPistes();
        return c.size() > 1 ? std::vector<ColonnePanneau>{std::move(c[1])} : std::vector<ColonnePanneau>{};
    }
    case MotDeLaLigne::audio: {
        std::vector<ColonnePanneau> c = _colonnesPistes();
        return c.empty() ? std::vector<ColonnePanneau>{} : std::vector<ColonnePanneau>{std::move(c[0])};
    }
    case MotDeLaLigne::qualite: {
        std::vector<LignePanneau> lignes = _lignesDeVersion();
        if (lignes.empty())
            return {};
        return {ColonnePanneau{QStringLiteral("Version").toUpper(), std::move(lignes)}};
    }
    case MotDeLaLigne::vitesse: return {_colonneVitesse()};
    case MotDeLaLigne::plus: return {_colonneMinuteur()};
    default: return {};
    }
}

// ---- Deck gestures

void ChoixDeLaPage::_jouerGeste(GestePupitre g)
{
    // The order of the tests sets who gets the gesture: the open band, then a channel number being
    // typed, then the deck's traversal. Moving one of them would let a key act on something hidden
    // behind another.
    CommandesDuLecteur &c = p_.commandes();
    PorteDesCommandes &porte = c.porte();
    // 1. The offset band takes every gesture while it is open.
    if (_decalageOuvert) {
        switch (g) {
        case GestePupitre::valider:
        case GestePupitre::ouvrir:
        case GestePupitre::retour: _fermerDecalage(); return;
        case GestePupitre::gauche:
        case GestePupitre::droite: {
            // Left goes down and right goes up by one step, and the value stops at the limits
            // instead of wrapping.
            const int pas = g == GestePupitre::gauche ? -kPasDecalageMs : kPasDecalageMs;
            _poserDecalage(std::clamp(_decalageMs + pas, -kDecalageMaxMs, kDecalageMaxMs));
            return;
        }
        case GestePupitre::haut:
        // Up and down are swallowed so that they do not move the deck behind the band.
        case GestePupitre::bas: return;
        }
        return;
    }
    // 2 and 3. A channel number being typed.
    const bool zapEnCours = porte.zapEnCours();
    if (g == GestePupitre::retour && zapEnCours) {
        porte.cancelZap();
        return;
    }
    if (g == GestePupitre::valider && zapEnCours) {
        porte.commitZap();
        return;
    }
    // 4. The traversal's effect.
    c._pupitre.ligneMontree = c._pupitreOuvert && c._overlayVisible && c._overlayMounted;
    // Read before the gesture is played, so the effects below act on the offer that was showing
    // when the key was pressed, even if the traversal changes it.
    const Invite invite = c._pupitre.invite;
    const EffetPupitre effet = c._pupitre.geste(g);
    switch (effet) {
    case EffetPupitre::passe:
    case EffetPupitre::butee: return;
    case EffetPupitre::deplace:
        reconstruire();
        c._armerMasquage();
        return;
    case EffetPupitre::ouvrir:
    case EffetPupitre::montrerLaLigne:
        c._pupitreOuvert = true;
        c._revealOverlay();
        reconstruire();
        c._armerMasquage();
        return;
    case EffetPupitre::fermer:
        if (porte.suivantsOuverts())
            p_.fermerSuivants(false);
        c._pupitreOuvert = false;
        reconstruire();
        c.oublierLeDernierPoke();
        c._pokeOverlay();
        return;
    case EffetPupitre::montrerLaRive:
        c.oublierLeDernierPoke();
        c._pokeOverlay();
        return;
    case EffetPupitre::deplier:
        // Set before the panel opens, because _deplierPanneau passes it on and _apresUnChoix reads
        // it later: a panel opened from the keys gives the focus back to its word.
        _revenirSurLeMot = true;
        _deplierPanneau(c._pupitre.mot);
        return;
    case EffetPupitre::replier:
        // The traversal folded back to the word; a panel opened by a tap closes the deck.
        if (!_revenirSurLeMot)
            c._pupitre.fermer();
        reconstruire();
        c._armerMasquage();
        return;
    case EffetPupitre::choisir: _choisirDansLePanneau(); return;
    case EffetPupitre::agir: _agirSurLeMot(c._pupitre.mot); return;
    case EffetPupitre::activerCommande: _activerCommande(c._pupitre.commande); return;
    case EffetPupitre::activerInvite:
        // A remote seek waiting to be confirmed comes first: when there is one, the key confirms
        // it and the offer is left alone.
        if (!c._validerDefilementTelecommande())
            p_.activerInvite(invite);
        return;
    case EffetPupitre::ecarterInvite:
        // In the same way, a pending seek is cancelled before the offer is dismissed, so leaving
        // both takes two presses.
        if (!c._annulerDefilement())
            p_.ecarterInvite(invite);
        return;
    case EffetPupitre::basculer:
        if (!c._validerDefilementTelecommande()) {
            c._togglePlayOsd();
            c._pokeOverlay();
        }
        return;
    case EffetPupitre::avancer:
    case EffetPupitre::reculer: {
        c._armerMasquage();
        const double pas = c._seekStep();
        // Going back is a negative step, and the repeat flag tells a held key from separate
        // presses.
        c._defilerTelecommande(effet == EffetPupitre::avancer ? pas : -pas, c._gesteRepete);
        reconstruire();
        return;
    }
    case EffetPupitre::quitter:
        porte.sortir();
        return;
    }
}

void ChoixDeLaPage::_agirSurLeMot(int n)
{
    const std::vector<PastillePupitre> mots = p_.pastilles();
    // Only words that lead to a neighbouring episode act here; a bad index or another kind of word
    // does nothing.
    if (n < 0 || n >= static_cast<int>(mots.size()) || !mots[static_cast<std::size_t>(n)].voisin)
        return;
    const ContexteDEpisode *ctx = p_.contexte();
    if (!ctx)
        return;
    const std::optional<EpisodeEtSerie> cible =
        *mots[static_cast<std::size_t>(n)].voisin == VoisinDEpisode::suivant ? ctx->_suivant() : ctx->_precedent();
    // At either end of the series there is no target, and the deck stays open.
    if (!cible)
        return;
    CommandesDuLecteur &c = p_.commandes();
    c._pokeOverlay();
    if (c.porte().suivantsOuverts())
        p_.fermerSuivants(false);
    c._pupitre.fermer();
    c._pupitreOuvert = false;
    reconstruire();
    // Comes last, once the list and the deck are closed, so the new episode does not start beneath
    // an open deck.
    p_.jouerVoisin(*cible);
}

void ChoixDeLaPage::_activerCommande(int n)
{
    CommandesDuLecteur &c = p_.commandes();
    PorteDesCommandes &porte = c.porte();
    c._pokeOverlay();
    // Command 0 is play or pause, 1 goes back and any higher one goes forward. On a live channel
    // the last two change channel instead of seeking.
    if (n <= 0) {
        c._togglePlayOsd();
        return;
    }
    if (porte.direct()) {
        porte.zap(n == 1 ? -1 : 1);
        return;
    }
    const int pas = c._seekStep();
    c._seekOsd(n == 1 ? -pas : pas);
}

void ChoixDeLaPage::_choisirDansLePanneau()
{
    CommandesDuLecteur &c = p_.commandes();
    // This local copy keeps the row's action alive while it runs, even when the action rebuilds
    // the page and its words.
    const std::vector<PastillePupitre> mots = p_.pastilles();
    const int n = c._pupitre.mot;
    if (n < 0 || n >= static_cast<int>(mots.size()))
        return;
    const PastillePupitre &mot = mots[static_cast<std::size_t>(n)];
    const int col = c._pupitre.colonne;
    // The indexes come from the deck but the words have just been fetched again, so each one is
    // checked, and a mismatch does nothing.
    if (col < 0 || col >= static_cast<int>(mot.colonnes.size()))
        return;
    const ColonnePanneau &colonne = mot.colonnes[static_cast<std::size_t>(col)];
    const int ligne = c._pupitre.ligne();
    if (ligne < 0 || ligne >= static_cast<int>(colonne.lignes.size()))
        return;
    if (const auto &action = colonne.lignes[static_cast<std::size_t>(ligne)].action)
        action();
    if (montee())
        c._armerMasquage();
}

// Opens what a word stands for, and the order of the tests matters: the list of next episodes
// toggles, a neighbouring episode plays at once, an inert word only closes an open list, channels
// have their own panel, and the rest unfolds its columns.
void ChoixDeLaPage::_deplierPanneau(int n)
{
    CommandesDuLecteur &c = p_.commandes();
    PorteDesCommandes &porte = c.porte();
    const std::vector<PastillePupitre> mots = p_.pastilles();
    if (n < 0 || n >= static_cast<int>(mots.size()))
        return;
    const PastillePupitre &mot = mots[static_cast<std::size_t>(n)];
    const bool suivantsOuverts = porte.suivantsOuverts();
    if (mot.ouvreLesSuivants) {
        if (suivantsOuverts) {
            p_.fermerSuivants(_revenirSurLeMot);
        } else {
            p_.ouvrirSuivants(_revenirSurLeMot);
        }
        return;
    }
    if (mot.voisin) {
        _agirSurLeMot(n);
        return;
    }
    if (suivantsOuverts)
        p_.fermerSuivants(false);
    if (mot.inerte)
        return;
    if (mot.sorte == MotDeLaLigne::chaines && porte.canZap()) {
        // The deck closes first, since _fermerPupitre wakes the controls and would otherwise do so
        // over the channel panel.
        _fermerPupitre();
        porte.toggleChannelPanel();
        return;
    }
    if (!mot.colonnes.empty())
        _deplierLesColonnes(n, mot);
}

// Gives the row where the focus starts in each column, namely the first one marked as chosen. If
// row 2 of column 0 is chosen and column 1 has none, the map holds only 0 → 2.
std::map<int, int> ChoixDeLaPage::_departsDuPanneau(const PastillePupitre &mot)
{
    std::map<int, int> departs;
    for (std::size_t c = 0; c < mot.colonnes.size(); ++c) {
        const auto &lignes = mot.colonnes[c].lignes;
        for (std::size_t l = 0; l < lignes.size(); ++l)
            if (lignes[l].choisie) {
                departs[static_cast<int>(c)] = static_cast<int>(l);
                break;
            }
    }
    return departs;
}

void ChoixDeLaPage::_deplierLesColonnes(int n, const PastillePupitre &mot)
{
    CommandesDuLecteur &c = p_.commandes();
    // The deck receives the current words before it aims at one, so that index n refers to the
    // same list in both places.
    p_.recadrerLesMots(p_.pastilles());
    c._pupitre.viser(n);
    c._pupitre.deplier(mot.forme(), _departsDuPanneau(mot));
    c._pupitreOuvert = true;
    reconstruire();
    c._revealOverlay();
    c._armerMasquage();
}

void ChoixDeLaPage::_replierPanneau()
{
    // Does nothing unless the focus is in a panel, so it can be called without checking first.
    if (p_.commandes()._pupitre.lieu != LieuFocus::panneau)
        return;
    p_.commandes()._pupitre.quitterLePanneau(_revenirSurLeMot);
    reconstruire();
}

void ChoixDeLaPage::_fermerPupitre()
{
    // When the deck is closed the controls are not woken, so callers such as _basculerVersion may
    // call this in either state.
    if (!p_.commandes()._pupitreOuvert)
        return;
    CommandesDuLecteur &c = p_.commandes();
    c._pupitre.fermer();
    c._pupitreOuvert = false;
    reconstruire();
    c.oublierLeDernierPoke();
    c._pokeOverlay();
}

} // namespace quelso
