/*
 * Runs one engine player at a time for the interface: creates it on demand, opens media in it, and
 * turns its signals into progress writes, hook calls and chapter marks. attach() builds and wires
 * the engine, open() waits for the video surface and then loads and plays, and release() first
 * detaches the engine from the service, then tears it down in steps bounded in time. Coroutines
 * may resume after a newer open, a release or the end of the service itself, so they compare
 * generation_ or chargeCourante_ and check a weak pointer before touching members.
 */
#include "player/player_service.h"

#include "core/journal.h"
#include "player/controleur_video.h"
#include "core/masquage_identifiants.h"
#include "core/minuteries.h"
#include "core/signal_ou_delai.h"
#include "player/moteur_mpv.h"

#include <QCoroSignal>
#include <QCoroTimer>
#include <QDateTime>

#include <algorithm>
#include <cmath>
#include <utility>
#include <cxxabi.h>
#include <typeinfo>
#include <vector>

namespace quelso {

// Held by whoever awaits it, never by the service alone: the awaiting side
// stays whole when the service goes first.
class FinDEtape : public QObject {
    Q_OBJECT
public:
    // Kept beside the signal because a step may end before anyone listens: borne() reads it to
    // know whether there is anything left to wait for.
    bool finie = false;
    bool reussie = false;
    void terminer(bool ok)
    {
        // Both flags are set before the signal, so that whoever it wakes reads the final result.
        finie = true;
        reussie = ok;
        emit terminee(ok);
    }
signals:
    void terminee(bool ok);
};

namespace {

// With the pause below, the wait for a duration lasts at most 30 x 500 ms = 15 s.
constexpr int attentesDeDuree = 30;
constexpr std::chrono::milliseconds pasDAttenteDeDuree{500};
// Bounds the engine queries too: a chapter costs up to two property reads, its time and its title.
constexpr int chapitresMax = 512;
constexpr int journauxParMedia = 8;
constexpr qint64 ecartDeProgressionS = 4;

// The task starts as soon as it is called, so the action has run by the time the caller holds the
// task. An exception from it comes out where the task is awaited.
QCoro::Task<void> etapeImmediate(std::function<void()> action)
{
    action();
    co_return;
}

} // namespace

QString nomDuTypeDErreur(const std::exception_ptr &erreur)
{
    try {
        std::rethrow_exception(erreur);
    } catch (const std::exception &e) {
        int etat = 0;
        char *nom = abi::__cxa_demangle(typeid(e).name(), nullptr, nullptr, &etat);
        // Falls back to the raw type name when demangling fails. The demangled buffer comes from
        // malloc, hence the free below, which accepts null.
        QString texte = QString::fromUtf8(etat == 0 && nom ? nom : typeid(e).name());
        std::free(nom);
        return texte;
    } catch (...) {
        return QStringLiteral("inconnue");
    }
}

// The connections of one engine, shared with its teardown closure. Each attach makes its own set,
// so tearing down an old engine cannot cut those of the engine that replaced it.
struct PlayerService::Abonnements {
    QMetaObject::Connection position, duree, fin, erreur, pistes, piste, journal, lecture, proprietes;
};

PlayerService::PlayerService(std::optional<bool> accelerationMaterielle, QObject *parent)
    : PlayerService([] { return std::make_unique<MoteurMpv>(); }, accelerationMaterielle, parent)
{
}

PlayerService::PlayerService(FabriqueDeMoteur fabrique, std::optional<bool> accelerationMaterielle, QObject *parent)
    : QObject(parent), horloge([] { return QDateTime::currentMSecsSinceEpoch(); }), fabrique_(std::move(fabrique)),
      accelerationMaterielle_(accelerationMaterielle.value_or(false)),
      finDesDemontages_(std::make_shared<FinDEtape>())
{
}

PlayerService::~PlayerService()
{
    // Those waiting for the teardowns wake up and find the service gone.
    finDesDemontages_->terminer(false);
    // Normally released before; otherwise the engine goes with the service.
    delete controleur_.data();
    // The controller was built on the engine's pointer, so it is deleted before it. Deleting null
    // is harmless when both were already released.
    delete moteur_.data();
}

// Asking for the player is enough to create it. The result is null when the creation failed.
MoteurLecteur *PlayerService::player()
{
    attach();
    return moteur_;
}

ControleurVideo *PlayerService::controller()
{
    attach();
    return controleur_;
}

void PlayerService::trace(const QString &ligne)
{
    if (surTrace)
        surTrace(masquerIdentifiants(ligne));
}

// Runs a hook and keeps its exceptions here, so that they neither cross Qt's signal delivery nor
// cut short the caller's sequence: surFinDeMedia still calls surFin when the progress write
// throws.
void PlayerService::appeler(const std::function<void()> &crochet)
{
    if (!crochet)
        return;
    try {
        crochet();
    } catch (...) {
        signalerEchec(QStringLiteral("rappel"), std::current_exception());
    }
}

void PlayerService::signalerEchec(const QString &operation, const std::exception_ptr &erreur)
{
    QString nom = nomDuTypeDErreur(erreur);
    // Rethrown to learn its kind: an engine error is logged under its own name, anything else
    // under its type name.
    try {
        std::rethrow_exception(erreur);
    } catch (const ErreurMoteur &e) {
        nom = e.nom();
    } catch (...) {
    }
    torvJournal(QStringLiteral("lecteur: ") + operation + QStringLiteral(" ECHEC ") + masquerIdentifiants(nom));
}

void PlayerService::attach()
{
    if (moteur_)
        return;
    std::unique_ptr<MoteurLecteur> cree;
    try {
        cree = fabrique_();
    } catch (...) {
        signalerEchec(QStringLiteral("creation du moteur"), std::current_exception());
        // moteur_ is still null here, so the next command tries the creation again.
        return;
    }
    if (!cree)
        return;
    // From here the service holds the engine through a weak pointer: it is deleted at the end of
    // demonter() or by the destructor.
    MoteurLecteur *moteur = cree.release();
    moteur_ = moteur;
    controleur_ = new ControleurVideo(moteur, accelerationMaterielle_);

    auto ab = std::make_shared<Abonnements>();
    ab->position = connect(moteur, &MoteurLecteur::positionChangee, this, &PlayerService::surPosition);
    ab->duree = connect(moteur, &MoteurLecteur::dureeChangee, this, &PlayerService::surDuree);
    // The end of a media is told by this signal and by the "eof-reached" property. finSignalee_
    // lets one of them through, and a false from either arms it again.
    ab->fin = connect(moteur, &MoteurLecteur::finDeMedia, this, [this](bool fin) {
        if (fin)
            surFinDeMedia(CauseDeFin::completed);
        else
            finSignalee_ = false;
    });
    // A fresh engine counts as stopped and never started, whatever the previous one was doing.
    derniereLecture_ = false;
    departVu_ = false;
    ab->lecture = connect(moteur, &MoteurLecteur::lectureChangee, this, &PlayerService::surLectureMoteur);
    ab->erreur = connect(moteur, &MoteurLecteur::erreur, this, [this](const QString &texte) {
        if (surErreurDeFlux)
            appeler([&] { surErreurDeFlux(texte); });
    });
    ab->pistes = connect(moteur, &MoteurLecteur::pistesChangees, this, &PlayerService::surPistesMoteur);
    ab->piste = connect(moteur, &MoteurLecteur::pistesCourantesChangees, this, &PlayerService::surSousTitreMoteur);
    ab->proprietes = connect(moteur, &MoteurLecteur::proprieteObservee, this, &PlayerService::surProprieteObservee);
    // Asked for once proprieteObservee is connected, so that a value told straight away is not
    // missed.
    moteur->observer(QStringLiteral("sid"));
    moteur->observer(QStringLiteral("eof-reached"));
    ab->journal = connect(moteur, &MoteurLecteur::journal, this, &PlayerService::surJournalMoteur);
    connect(moteur, &MoteurLecteur::sansSortieSon, this, [this] {
        if (std::exchange(sansSortieSonDit_, true))
            return;
        trace(QStringLiteral("mpv: aucune sortie son, lecture sans le son"));
        emit sansSortieSon();
    });
    // A re-created engine keeps the user's volume.
    lancerSansAttendre(moteur->reglerVolume(volumeChoisi_));

    QPointer<MoteurLecteur> lie(moteur);
    // Works on the captured engine, because release() has cleared moteur_ by the time it runs. It
    // leaves volumeChoisi_ alone, so the next engine gets the user's volume back.
    couperLeSon_ = [lie] {
        if (!lie)
            return;
        lancerSansAttendre(lie->reglerVolume(0));
        lancerSansAttendre(lie->mettreEnPause());
    };
    QPointer<ControleurVideo> controleur(controleur_);
    demonter_ = [this, lie, ab, controleur] { return demonter(lie, ab, controleur); };
    emit controleurVideoChange();
    trace(QStringLiteral("attach"));
}

QCoro::Task<void> PlayerService::open(std::shared_ptr<const PlayLoadLecteur> charge)
{
    if (!charge)
        co_return;
    // Makes every open still suspended stale: each compares its own number with this one when it
    // resumes.
    const int generation = ++generation_;
    // Written before the fields below are reset, while the position, the duration and the item key
    // still belong to the outgoing media.
    flushProgress();
    // Zero lets the first position of the new media pass the interval test in surPosition.
    dernierEcrit_ = 0;
    positionS_ = 0;
    dureeS_ = 0;
    chargeCourante_ = charge;
    finSignalee_ = false;
    chapitres_.clear();
    emit chapitresChanges();
    journauxVus_.clear();
    pistesTracees_.reset();
    ++generationSousTitre_;
    // When the last value written was "yes", the new media must not inherit it: the engine's own
    // subtitle display goes back to hidden.
    if (moteur_ && visibiliteEcrite == QLatin1String("yes")) {
        visibiliteEcrite = QStringLiteral("no");
        lancerSansAttendre(moteur_->ecrirePropriete(QStringLiteral("sub-visibility"), QStringLiteral("no")));
    }
    publierEtatSousTitre(EtatSousTitre{});

    attach();
    QPointer<MoteurLecteur> moteur = moteur_;
    if (!moteur)
        co_return;
    // The service may go while the engine answers: nothing of it is touched
    // past an await without this check.
    const QPointer<PlayerService> vivant(this);
    // An announced surface gets a limited time to attach. The outcome of the wait is not looked
    // at: when the time runs out, the media is opened all the same.
    if (const QPointer<ControleurVideo> c = controleur_; c && c->surfaceAnnoncee() && !c->surfaceAttachee()) {
        co_await signalOuDelai(c.data(), &ControleurVideo::surfaceAttacheeChange, kAttenteDeLaSurface);
        // A newer open or a release came meanwhile: this media never reached the engine.
        if (!vivant || generation_ != generation || moteur != moteur_ || !moteur)
            co_return;
    }
    std::optional<double> debut;
    if (charge->startAt)
        debut = charge->startAt->count() / 1000.0;
    // Remembers which open last reached the engine. The end of this method needs it to decide
    // whether a stop would hit this media or a newer one.
    dernierEnvoi_ = generation;
    std::exception_ptr echec;
    try {
        co_await moteur->ouvrir(charge->url, charge->headers, debut, charge->isLive);
    } catch (...) {
        // Kept aside rather than reported here: reporting uses the service, which may have gone
        // during the await.
        echec = std::current_exception();
    }
    if (!vivant)
        co_return;
    // The failure of an open that has since been replaced is not worth a log line.
    if (echec && generation_ == generation)
        signalerEchec(QStringLiteral("ouverture"), echec);

    if (generation_ == generation && moteur && moteur == moteur_) {
        try {
            co_await moteur->lire();
        } catch (...) {
            signalerEchec(QStringLiteral("lecture"), std::current_exception());
        }
        // Not awaited: the chapters may wait several seconds for a duration, and the open is
        // complete without them.
        if (vivant && !charge->isLive && generation_ == generation)
            chargerChapitres(charge);
        co_return;
    }
    // A newer open or a release came in between. Stopping is only right while
    // this media is still the engine's latest: a newer open has already
    // replaced it, and a stop now would stop the newer media instead.
    if (moteur && moteur == moteur_ && dernierEnvoi_ == generation)
        lancerSansAttendre(moteur->arreter());
}

void PlayerService::surPosition(double secondes)
{
    if (!chargeCourante_ || chargeCourante_->isLive)
        return;
    positionS_ = std::max(0, static_cast<int>(secondes));
    const qint64 maintenant = horloge();
    // Measured on the clock, not on the position, and in whole seconds: 4999 ms gives 4 and waits,
    // 5000 ms gives 5 and writes.
    if ((maintenant - dernierEcrit_) / 1000 > ecartDeProgressionS) {
        dernierEcrit_ = maintenant;
        flushProgress();
    }
}

void PlayerService::surDuree(double secondes)
{
    const int duree = static_cast<int>(secondes);
    // A zero or negative duration, or one under a second, keeps the last known value.
    if (duree > 0)
        dureeS_ = duree;
}

// A forced write records the duration as the position, so a 5400 s film whose last position was
// 5397 is saved as played to 5400.
void PlayerService::flushProgress(bool force) { ecrireProgression(chargeCourante_, force ? dureeS_ : positionS_, dureeS_); }

void PlayerService::ecrireProgression(const std::shared_ptr<const PlayLoadLecteur> &charge, int position, int duree)
{
    // Live channels and media without a key have no progress to keep. A zero position or an
    // unknown duration is not written either, so it cannot overwrite an earlier record.
    if (!charge || charge->isLive || charge->itemKey.isEmpty() || duree <= 0 || position <= 0 || !surProgression)
        return;
    surProgression(charge->itemType, charge->itemKey, position, duree);
}

void PlayerService::surLectureMoteur(bool enLecture)
{
    if (!chargeCourante_ || !moteur_ || enLecture == derniereLecture_)
        return;
    derniereLecture_ = enLecture;
    // The first start after an attach is not told to the hook, just remembered. The sequence play,
    // pause, play therefore gives two calls, one for the pause and one for the resume.
    if (!enLecture || departVu_) {
        if (surLecture)
            appeler([&] { surLecture(enLecture, positionS_); });
    } else {
        departVu_ = true;
    }
}

void PlayerService::surProprieteObservee(const QString &nom, const QString &valeur)
{
    if (nom == QLatin1String("eof-reached")) {
        if (valeur == QLatin1String("yes"))
            surFinDeMedia(CauseDeFin::eof);
        else if (valeur == QLatin1String("no"))
            finSignalee_ = false;
    } else if (nom == QLatin1String("sid")) {
        surSousTitreMoteur();
    }
}

void PlayerService::surFinDeMedia(CauseDeFin cause)
{
    if (finSignalee_)
        return;
    // Set before the hooks run, so that the second report of the same end stops above. The cause
    // kept is that of the first report.
    finSignalee_ = true;
    causeDeFin_ = cause;
    trace(QStringLiteral("media:fin"));
    appeler([this] { flushProgress(true); });
    trace(QStringLiteral("media:fin progression enregistree"));
    // Comes after the progress write, because this hook may open another media, and open()
    // replaces the current load and its position.
    appeler(surFin);
    trace(QStringLiteral("media:fin traite"));
}

void PlayerService::surJournalMoteur(const QString &prefixe, const QString &niveau, const QString &texte)
{
    if (!prefixe.startsWith(QLatin1String("sub")))
        return;
    const QString cle = prefixe + QLatin1Char('|') + texte;
    // A line is traced once per media, up to 8 different ones; open() empties the set.
    if (journauxVus_.contains(cle) || journauxVus_.size() >= journauxParMedia)
        return;
    journauxVus_.insert(cle);
    trace(QStringLiteral("mpv ") + niveau + QLatin1Char(' ') + prefixe + QStringLiteral(": ") + texte);
}

QCoro::Task<void> PlayerService::chargerChapitres(std::shared_ptr<const PlayLoadLecteur> charge)
{
    // Only for the media still playing: a release in between must not bring
    // an engine back.
    if (chargeCourante_ != charge)
        co_return;
    attach();
    QPointer<MoteurLecteur> moteur = moteur_;
    const QPointer<PlayerService> vivant(this);
    // Still worth reading: the service and the engine are there, and the
    // media is still the one playing.
    const auto aJour = [&] { return vivant && moteur && chargeCourante_ == charge; };
    // After each await the engine and the media may have changed. The weak pointer is therefore
    // tested again before each use of the engine.
    try {
        for (int i = 0; i < attentesDeDuree; ++i) {
            if (!aJour())
                co_return;
            if (moteur->duree() > 0)
                break;
            co_await QCoro::sleepFor(pasDAttenteDeDuree);
        }
        if (!aJour() || moteur->duree() <= 0)
            co_return;
        bool ok = false;
        int nombre = (co_await moteur->lirePropriete(QStringLiteral("chapter-list/count"))).trimmed().toInt(&ok);
        // An unreadable count is taken as no chapters, which publishes an empty list.
        if (!ok)
            nombre = 0;
        QList<Chapitre> liste;
        for (int i = 0; i < nombre && i < chapitresMax; ++i) {
            if (!moteur)
                co_return;
            const QString base = QStringLiteral("chapter-list/") + QString::number(i);
            double temps = 0;
            // Caught per chapter: one whose time cannot be read is skipped and the others are
            // kept.
            try {
                const QString cleTemps = base + QStringLiteral("/time");
                temps = (co_await moteur->lirePropriete(cleTemps)).trimmed().toDouble(&ok);
            } catch (...) {
                ok = false;
            }
            if (!ok || std::isnan(temps) || temps < 0)
                continue;
            std::optional<QString> titre;
            // A missing or unreadable title does not drop the chapter, which is listed with its
            // time alone.
            try {
                if (!moteur)
                    co_return;
                const QString cleTitre = base + QStringLiteral("/title");
                const QString t = co_await moteur->lirePropriete(cleTitre);
                if (!t.isEmpty())
                    titre = t;
            } catch (...) {
            }
            liste.append({temps, titre});
        }
        // Stable, so chapters with the same time keep the engine's order.
        std::stable_sort(liste.begin(), liste.end(), [](const Chapitre &a, const Chapitre &b) { return a.time < b.time; });
        if (vivant && chargeCourante_ == charge) {
            chapitres_ = liste;
            emit chapitresChanges();
        }
    } catch (...) {
        // Chapters are a comfort: without them the timeline has no marks.
    }
}

// Awaits an engine call and logs its failure under the name given, so that the commands built on
// it do not throw at their callers. The name is taken by value because it must outlive the
// caller's own string.
QCoro::Task<void> PlayerService::attendre(QString operation, QCoro::Task<void> appel)
{
    try {
        co_await std::move(appel);
    } catch (...) {
        signalerEchec(operation, std::current_exception());
    }
}

QCoro::Task<void> PlayerService::seekTo(std::chrono::milliseconds position)
{
    attach();
    if (!moteur_)
        return etapeImmediate([] {});
    return attendre(QStringLiteral("seek"), moteur_->chercher(position.count() / 1000.0));
}

QCoro::Task<void> PlayerService::seekBy(std::chrono::milliseconds decalage)
{
    attach();
    if (!moteur_)
        return etapeImmediate([] {});
    // Turned into an absolute target held within the media: at 5 s, a step of -10 s gives -5 and
    // goes to 0. The upper limit applies once a duration is known.
    double cible = moteur_->position() + decalage.count() / 1000.0;
    if (cible < 0)
        cible = 0;
    if (moteur_->duree() > 0 && cible > moteur_->duree())
        cible = moteur_->duree();
    return seekTo(std::chrono::milliseconds(std::llround(cible * 1000)));
}

QCoro::Task<void> PlayerService::seekRapide(std::chrono::milliseconds position)
{
    // Unlike seekTo, this does not attach: without an engine nothing is created and the call does
    // nothing. It lands on a keyframe, which is quicker than an exact seek but less precise.
    if (!moteur_)
        return etapeImmediate([] {});
    return attendre(QStringLiteral("seek rapide"),
                    moteur_->commande({QStringLiteral("seek"), secondesPourMoteur(position.count() / 1000.0),
                                       QStringLiteral("absolute+keyframes")}));
}

QCoro::Task<void> PlayerService::togglePlay()
{
    attach();
    if (!moteur_)
        return etapeImmediate([] {});
    return attendre(QStringLiteral("lecture ou pause"), moteur_->basculerLecture());
}

// Stores the volume without touching an engine; attach() applies it. A value that is not finite is
// ignored, and 200 becomes 130.
void PlayerService::poserVolumeDeDepart(double volume)
{
    if (std::isfinite(volume))
        volumeChoisi_ = std::clamp(volume, 0.0, 130.0);
}

QCoro::Task<void> PlayerService::setVolume(double volume)
{
    attach();
    volumeChoisi_ = std::clamp(volume, 0.0, 130.0);
    // The choice is kept and remembered even when no engine could be created.
    if (memoriserVolume)
        appeler([this] { memoriserVolume(volumeChoisi_); });
    // A volume above zero ends the mute; setting zero leaves the mute state as it was.
    if (volume > 0)
        muet_ = false;
    if (!moteur_)
        return etapeImmediate([] {});
    return attendre(QStringLiteral("volume"), moteur_->reglerVolume(volumeChoisi_));
}

QCoro::Task<void> PlayerService::toggleMute()
{
    attach();
    if (!moteur_)
        co_return;
    const QPointer<PlayerService> vivant(this);
    try {
        if (muet_) {
            // A volume under 5 would be barely heard when the sound comes back: muted at 3, it
            // returns at 100.
            if (volumeAvantMuet_ < 5)
                volumeAvantMuet_ = 100;
            muet_ = false;
            co_await moteur_->reglerVolume(volumeAvantMuet_);
        } else {
            volumeAvantMuet_ = moteur_->volume();
            co_await moteur_->reglerVolume(0);
            if (vivant)
                muet_ = true;
        }
    } catch (...) {
        signalerEchec(QStringLiteral("muet"), std::current_exception());
    }
}

QCoro::Task<void> PlayerService::setRate(double vitesse)
{
    attach();
    if (!moteur_)
        return etapeImmediate([] {});
    return attendre(QStringLiteral("vitesse"), moteur_->reglerVitesse(vitesse));
}

QCoro::Task<void> PlayerService::setSubDelay(double secondes)
{
    // Two decimals with a point whatever the system's locale: 0.1 is sent as "0.10".
    return setMpv(QStringLiteral("sub-delay"), QString::number(secondes, 'f', 2));
}

QCoro::Task<void> PlayerService::setMpv(QString nom, QString valeur)
{
    attach();
    if (!moteur_)
        return etapeImmediate([] {});
    return attendre(nom, moteur_->ecrirePropriete(nom, valeur));
}

// Having no engine and failing to read give the same answer, none, and the failure is not logged.
QCoro::Task<std::optional<QString>> PlayerService::getMpv(QString nom)
{
    attach();
    if (!moteur_)
        co_return std::nullopt;
    try {
        co_return co_await moteur_->lirePropriete(nom);
    } catch (...) {
        co_return std::nullopt;
    }
}

QCoro::Task<void> PlayerService::release()
{
    // Copied first, because the fields are reset before the last progress write further down.
    const int position = positionS_;
    const int duree = dureeS_;
    const auto charge = chargeCourante_;
    // Taking both closures out makes a second release() during the teardown find nothing to do but
    // wait. They are set to null explicitly since a moved-from function has no guaranteed state.
    const auto couper = std::move(couperLeSon_);
    const auto demonter = std::move(demonter_);
    couperLeSon_ = nullptr;
    demonter_ = nullptr;
    if (!couper && !demonter && !charge) {
        // An earlier release may still be tearing its engine down: this one
        // completes with it, so that whoever awaits it may then free the service.
        co_await attendreLesDemontages();
        co_return;
    }

    // A failing hook is traced and must not prevent the engine from being torn down.
    try {
        if (surLiberation)
            surLiberation();
        trace(QStringLiteral("release:entree"));
    } catch (...) {
        trace(QStringLiteral("release:entree erreur ") + nomDuTypeDErreur(std::current_exception()));
    }

    // From here on the next command attaches a fresh engine.
    moteur_ = nullptr;
    controleur_ = nullptr;
    emit controleurVideoChange();

    if (couper) {
        // An open still waiting sees a new generation and gives up instead of starting playback.
        ++generation_;
        // Silences the engine at once, because the teardown below may take several bounded steps.
        couper();
        trace(QStringLiteral("release:muet"));
    }
    try {
        oublierSousTitre();
    } catch (...) {
        trace(QStringLiteral("release:soustitres erreur ") + nomDuTypeDErreur(std::current_exception()));
    }
    chargeCourante_.reset();
    chapitres_.clear();
    emit chapitresChanges();
    positionS_ = 0;
    dureeS_ = 0;
    try {
        // Uses the copies made on entry. A failure here is traced and the teardown goes on.
        ecrireProgression(charge, position, duree);
    } catch (...) {
        trace(QStringLiteral("release:flush erreur ") + nomDuTypeDErreur(std::current_exception()));
    }
    const QPointer<PlayerService> vivant(this);
    if (demonter) {
        ++demontagesEnCours_;
        co_await demonter();
        if (!vivant)
            co_return;
        // Teardowns can overlap: with two running, the first to end brings the count from 2 to 1
        // and wakes nobody, and the second reaches 0 and does.
        if (--demontagesEnCours_ == 0)
            finDesDemontages_->terminer(true);
        trace(QStringLiteral("release:demonte"));
    }
    trace(QStringLiteral("release:fin"));
    co_await attendreLesDemontages();
}

QCoro::Task<void> PlayerService::attendreLesDemontages()
{
    const QPointer<PlayerService> vivant(this);
    // Tested again after each wake-up, because another teardown may have begun before this
    // coroutine resumed.
    while (vivant && demontagesEnCours_ > 0) {
        // Own reference, so the awaited object outlives the service. The destructor signals it,
        // and the weak pointer then ends the loop.
        const std::shared_ptr<FinDEtape> fin = finDesDemontages_;
        co_await qCoro(fin.get(), &FinDEtape::terminee);
    }
}

QCoro::Task<void> PlayerService::dispose() { co_await release(); }

// Runs one teardown step and waits for it no longer than delaiDEtape. A step that fails or hangs
// is traced and does not throw, so the following steps still run.
QCoro::Task<void> PlayerService::borne(QString etiquette, QCoro::Task<void> etape)
{
    auto fin = std::make_shared<FinDEtape>();
    // A shared trigger rather than qCoro's signal awaiter with a timeout, whose
    // queued slot could still run after the bound ended the wait, on its freed
    // timer (core/signal_ou_delai.h).
    const Declencheur terminee;
    // Captures nothing: its arguments are copied into the coroutine's own frame, which remains
    // valid after this temporary lambda is gone.
    [](QCoro::Task<void> t, std::shared_ptr<FinDEtape> f, Declencheur d) -> QCoro::Task<void> {
        bool ok = true;
        try {
            co_await std::move(t);
        } catch (...) {
            ok = false;
        }
        f->terminer(ok);
        d.declencher();
    }(std::move(etape), fin, terminee);
    // A step that ended at once, as the disconnections do, needs no wait.
    if (!fin->finie) {
        // The service may be gone when the step ends or its time runs out.
        const QPointer<PlayerService> vivant(this);
        co_await patienter(delaiDEtape, terminee);
        if (!vivant)
            co_return;
        if (!fin->finie) {
            trace(QStringLiteral("release:") + etiquette + QStringLiteral(" BLOQUE"));
            // Gives up the wait, not the step: the inner coroutine goes on and still holds the
            // objects it will signal.
            co_return;
        }
    }
    if (!fin->reussie)
        trace(QStringLiteral("release:") + etiquette + QStringLiteral(" erreur"));
}

QCoro::Task<void> PlayerService::bornerSiVivant(QPointer<PlayerService> service, const char *etiquette,
                                                QCoro::Task<void> etape)
{
    if (service) {
        co_await service->borne(QString::fromLatin1(etiquette), std::move(etape));
        co_return;
    }
    // Without the service there is neither time limit nor trace. The step is awaited to its end
    // and its error dropped.
    try {
        co_await std::move(etape);
    } catch (...) {
    }
}

// Everything it needs comes by value, so the coroutine can finish even if the service disappears
// midway.
QCoro::Task<void> PlayerService::demonter(QPointer<MoteurLecteur> moteur, std::shared_ptr<Abonnements> ab,
                                          QPointer<ControleurVideo> controleur)
{
    const QPointer<PlayerService> vivant(this);
    // The engine's signals are cut before it is stopped, so that stopping it does not reach the
    // service as a playback event. The pointers stay valid because this frame holds a share of
    // `ab`.
    const std::vector<std::pair<const char *, QMetaObject::Connection *>> ordre = {
        {"sub-position", &ab->position}, {"sub-duration", &ab->duree}, {"sub-completed", &ab->fin},
        {"sub-error", &ab->erreur},      {"sub-tracks", &ab->pistes},  {"sub-track", &ab->piste},
        {"sub-log", &ab->journal},       {"sub-playing", &ab->lecture},
    };
    for (const auto &etape : ordre) {
        // An empty connection has nothing to cut and gets no step.
        if (!*etape.second)
            continue;
        // Named before the await (this compiler mishandles capturing lambdas inside one).
        const QMetaObject::Connection c = *etape.second;
        QCoro::Task<void> annulation = etapeImmediate([c] { QObject::disconnect(c); });
        auto etapeBornee = bornerSiVivant(vivant, etape.first, std::move(annulation));
        co_await std::move(etapeBornee);
    }
    QObject::disconnect(ab->proprietes);
    *ab = {};
    if (vivant)
        aidDuMoteur.reset();
    if (controleur)
        controleur->deleteLater();
    // The engine is stopped and freed even when the service went meanwhile.
    if (moteur) {
        QCoro::Task<void> arret = moteur->arreter();
        auto arretBorne = bornerSiVivant(vivant, "stop", std::move(arret));
        co_await std::move(arretBorne);
    }
    // Tested again, since the engine may have been deleted while the stop was awaited.
    if (moteur) {
        QCoro::Task<void> liberation = moteur->liberer();
        co_await bornerSiVivant(vivant, "dispose", std::move(liberation));
    }
    // Left to the event loop, so the engine is not deleted under a call of its own that may still
    // be running.
    if (moteur)
        moteur->deleteLater();
}

} // namespace quelso

#include "player_service.moc"
