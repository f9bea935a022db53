#pragma once
// The one owner of the media engine's player and its video surface for the
// whole run. The player screen attaches it, opens play loads, sends commands
// and releases it when it goes away; the service turns engine events into
// whole-second position and duration, chapters and the end of media, writes
// watch progress through a callback and reports every step as a trace line.
// It never throws to its caller: engine failures become trace or log lines.
#include "player/cause_de_fin.h"
#include "player/controleur_video.h"
#include "player/moteur_lecteur.h"
#include "player/play_load_lecteur.h"
#include "player/sous_titres.h"

#include <QObject>
#include <QPointer>
#include <QSet>

#include <QCoroTask>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace quelso {

// Completion of one step, awaited with a time limit (player_service.cpp).
class FinDEtape;

struct Chapitre {
    double time = 0;                  // seconds from the start, never negative
    std::optional<QString> title;     // an empty title is none
    friend bool operator==(const Chapitre &, const Chapitre &) = default;
};

class PlayerService : public QObject {
    Q_OBJECT
    Q_PROPERTY(quelso::ControleurVideo *controleurVideo READ controleurActuel NOTIFY controleurVideoChange)
public:
    using FabriqueDeMoteur = std::function<std::unique_ptr<MoteurLecteur>()>;

    // `accelerationMaterielle`: the video surface decodes with the GPU ("hw_render" is "1").
    explicit PlayerService(std::optional<bool> accelerationMaterielle = std::nullopt, QObject *parent = nullptr);
    // Tests give their own engine.
    PlayerService(FabriqueDeMoteur fabrique, std::optional<bool> accelerationMaterielle, QObject *parent = nullptr);
    ~PlayerService() override;

    // Engine access; both attach first. Null only when the engine cannot be created.
    MoteurLecteur *player();
    ControleurVideo *controller();
    // The current video controller without attaching; null while detached.
    ControleurVideo *controleurActuel() const { return controleur_; }

    void attach();
    // Completes when the media plays, or was stopped or abandoned for a newer
    // open or a release. While a video surface announced to the controller
    // has not attached yet, the media waits for it (at most
    // `kAttenteDeLaSurface`): switching the picture on once a live stream
    // plays can leave it black until its next playlist, or for good.
    QCoro::Task<void> open(std::shared_ptr<const PlayLoadLecteur> charge);
    static constexpr std::chrono::milliseconds kAttenteDeLaSurface{1000};
    QCoro::Task<void> seekTo(std::chrono::milliseconds position);
    QCoro::Task<void> seekBy(std::chrono::milliseconds decalage);
    // Keyframe seek for previews; nothing without an engine.
    QCoro::Task<void> seekRapide(std::chrono::milliseconds position);
    QCoro::Task<void> togglePlay();
    QCoro::Task<void> setVolume(double volume);
    QCoro::Task<void> toggleMute();
    QCoro::Task<void> setRate(double vitesse);
    QCoro::Task<void> setSubDelay(double secondes);
    QCoro::Task<void> setMpv(QString nom, QString valeur);
    QCoro::Task<std::optional<QString>> getMpv(QString nom);
    void trace(const QString &ligne);
    // Mutes, writes the last position and tears the engine down in bounded
    // steps; completes when it is gone, and when every teardown an earlier
    // release started has ended too.
    QCoro::Task<void> release();
    QCoro::Task<void> dispose();

    bool accelerationMaterielle() const { return accelerationMaterielle_; }
    int positionS() const { return positionS_; }
    int dureeS() const { return dureeS_; }
    const std::shared_ptr<const PlayLoadLecteur> &chargeCourante() const { return chargeCourante_; }
    const QList<Chapitre> &chapitres() const { return chapitres_; }
    CauseDeFin causeDeFin() const { return causeDeFin_; }
    bool muet() const { return muet_; }
    double volumeAvantMuet() const { return volumeAvantMuet_; }
    double volumeChoisi() const { return volumeChoisi_; }
    // The level kept from an earlier run, before any engine exists.
    void poserVolumeDeDepart(double volume);
    int generationSousTitre() const { return generationSousTitre_; }

    // ---- Tracks ------------------------------------------------------------
    // The user's choice: traced, remembered under `cleDesPistes` through
    // `memoriserPiste`, then applied. Complete once the engine has switched.
    QCoro::Task<void> setAudioTrack(PisteMoteur piste);
    QCoro::Task<void> setSubtitleTrack(PisteMoteur piste);
    // Re-applies remembered choices (absent: not remembered) once the engine
    // lists a matching track, trying for about 8 seconds; gives up silently
    // when the engine player is replaced meanwhile.
    QCoro::Task<void> applyRememberedTracks(std::optional<QString> idAudio, std::optional<QString> langueAudio,
                                            std::optional<QString> titreAudio, std::optional<QString> idSousTitre,
                                            std::optional<QString> langueSousTitre,
                                            std::optional<QString> titreSousTitre);
    // Index of the wanted track in parallel lists taken from one engine list
    // (empty text: none): a matching title scores 4, the id 2, the language 1;
    // the first best score above 0 wins, else −1.
    static int indiceDePisteVoulue(const QStringList &ids, const QStringList &langues, const QStringList &titres,
                                   const std::optional<QString> &id, const std::optional<QString> &langue,
                                   const std::optional<QString> &titre);
    // Re-reads the engine's "aid" into `aidDuMoteur`; on the service's track events.
    QCoro::Task<void> relireAid();

    // ---- Subtitle painter ---------------------------------------------------
    const EtatSousTitre &etatSousTitre() const { return etatSousTitre_; }
    using LecteurDePropriete = std::function<QCoro::Task<QString>(QString nom)>;
    // What the engine says of its current subtitle, read through `lire`.
    QCoro::Task<LectureSousTitre> lireSousTitreAuMoteur(LecteurDePropriete lire);
    // Re-reads the subtitle state and publishes it when no newer re-read was
    // started meanwhile; none when nothing could be read.
    QCoro::Task<std::optional<EtatSousTitre>> relireSid();
    // Publishes a state; true when "sub-visibility" must be written.
    bool surReleveSousTitre(const EtatSousTitre &etat);
    QCoro::Task<void> poserSousTitre(QPointer<MoteurLecteur> moteur, PisteMoteur piste);
    void oublierSousTitre();
    // Traces the engine's subtitle list when it changed since the last trace.
    void tracerPistesSousTitres(const QList<PisteMoteur> &pistes);
    // Whether the engine shows an image subtitle line right now.
    QCoro::Task<bool> repliqueImageAEcran();
    // Identifies the engine build once for the life of the service.
    QCoro::Task<std::optional<BinaireMpv>> binaireDuMoteur(LecteurDePropriete lire);
    void surBinaireLu(const std::optional<QString> &versionFfmpeg, const std::optional<QString> &versionMpv);

    // Set by the shared state container.
    std::function<void(const QString &itemType, const QString &itemKey, int positionS, int dureeS)> surProgression;
    std::function<void(const QString &ligne)> surTrace;
    std::function<void(bool enLecture, int positionS)> surLecture;
    std::function<void(const QString &cle, const QString &genre, const QString &id, const QString &langue,
                       const QString &titre)>
        memoriserPiste;
    // Called with the level the user chooses, so that the next run starts at it.
    std::function<void(double volume)> memoriserVolume;
    // Set by the sync scheduler: first step of a release.
    std::function<void()> surLiberation;
    // Set by the player screen, which clears them before it releases the service.
    std::function<void()> surFin;
    std::function<void(const QString &texte)> surErreurDeFlux;
    std::function<void()> surAudioRelu;
    std::function<void(const PisteMoteur &piste)> surSousTitreRefuse;
    QPointer<QObject> proprietaire;

    std::optional<QString> aidDuMoteur;
    std::optional<QString> cleDesPistes;
    // The last value written to the engine's "sub-visibility".
    QString visibiliteEcrite = QStringLiteral("no");

    // Wall clock in milliseconds since the epoch, for the progress pacing.
    std::function<qint64()> horloge;
    // How long one teardown step may take before it is abandoned.
    std::chrono::milliseconds delaiDEtape{2000};
    // The pause between two looks for remembered tracks.
    std::chrono::milliseconds attenteDesPistes{200};

signals:
    void controleurVideoChange();
    void chapitresChanges();
    void etatSousTitreChange();
    // No sound output could be opened; told once in a run, however many
    // engines and media follow.
    void sansSortieSon();

private:
    struct Abonnements;

    QCoro::Task<void> demonter(QPointer<MoteurLecteur> moteur, std::shared_ptr<Abonnements> abonnements,
                               QPointer<ControleurVideo> controleur);
    QCoro::Task<void> borne(QString etiquette, QCoro::Task<void> etape);
    // `borne` while the service lives; past it, the step alone.
    static QCoro::Task<void> bornerSiVivant(QPointer<PlayerService> service, const char *etiquette,
                                            QCoro::Task<void> etape);
    // Awaits an engine call already sent; its failure becomes one log line.
    // Touches no service: it may end after the service is gone.
    static QCoro::Task<void> attendre(QString operation, QCoro::Task<void> appel);
    // Completes once no engine is being torn down any more.
    QCoro::Task<void> attendreLesDemontages();
    QCoro::Task<void> chargerChapitres(std::shared_ptr<const PlayLoadLecteur> charge);
    void surPosition(double secondes);
    void surDuree(double secondes);
    void surLectureMoteur(bool enLecture);
    void surJournalMoteur(const QString &prefixe, const QString &niveau, const QString &texte);
    void surProprieteObservee(const QString &nom, const QString &valeur);
    void surFinDeMedia(CauseDeFin cause);
    void flushProgress(bool force = false);
    void ecrireProgression(const std::shared_ptr<const PlayLoadLecteur> &charge, int position, int duree);
    void appeler(const std::function<void()> &crochet);
    static void signalerEchec(const QString &operation, const std::exception_ptr &erreur);
    void publierEtatSousTitre(const EtatSousTitre &etat);
    void tracerChoix(const QString &genre, const PisteMoteur &piste);
    // The track-list, current-track and "sid" events.
    void surPistesMoteur();
    void surSousTitreMoteur();

    FabriqueDeMoteur fabrique_;
    bool accelerationMaterielle_;
    QPointer<MoteurLecteur> moteur_;
    QPointer<ControleurVideo> controleur_;
    std::function<void()> couperLeSon_;
    std::function<QCoro::Task<void>()> demonter_;
    // Engines whose teardown has started and not ended yet; `finDesDemontages_`
    // tells those who wait that none is left, or that the service went.
    int demontagesEnCours_ = 0;
    std::shared_ptr<FinDEtape> finDesDemontages_;

    bool derniereLecture_ = false;
    bool departVu_ = false;
    QSet<QString> journauxVus_;
    std::optional<QString> pistesTracees_;
    int generationSousTitre_ = 0;
    EtatSousTitre etatSousTitre_;
    bool binaireConnu_ = false;
    std::optional<BinaireMpv> binaire_;
    int positionS_ = 0;
    int dureeS_ = 0;
    std::shared_ptr<const PlayLoadLecteur> chargeCourante_;
    QList<Chapitre> chapitres_;
    qint64 dernierEcrit_ = 0;
    CauseDeFin causeDeFin_ = CauseDeFin::completed;
    bool finSignalee_ = false;
    int generation_ = 0;
    // Generation of the newest open that has handed its media to the engine.
    int dernierEnvoi_ = 0;
    bool muet_ = false;
    double volumeAvantMuet_ = 100;
    double volumeChoisi_ = 100;
    bool sansSortieSonDit_ = false;
};

// The demangled name of an exception's type, for trace lines.
QString nomDuTypeDErreur(const std::exception_ptr &erreur);

} // namespace quelso
