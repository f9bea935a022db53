#pragma once
// The media engine's player as the playback service sees it: a few primitive
// operations (open, raw command, property read, write and observation, release)
// and typed events. `MoteurMpv` is the real one over libmpv; tests put a fake
// in its place to play engines that hang or fail.
#include <QList>
#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>

#include <QCoroTask>

#include <optional>
#include <stdexcept>

namespace quelso {

// A failed engine call. `nom()` is stable and never quotes an address.
class ErreurMoteur : public std::runtime_error {
public:
    explicit ErreurMoteur(const QString &nom);
    const QString &nom() const { return nom_; }

private:
    QString nom_;
};

// One entry of the engine's track list.
struct PisteMoteur {
    QString id;
    QString type; // "audio", "video" or "sub"
    QString titre;
    QString langue;
    QString codec;
    // Channel count the container declares, and the decoder's; 0 when unknown.
    int canauxDeclares = 0;
    int canauxAudio = 0;
    bool selectionnee = false;
    bool externe = false;
    bool parDefaut = false;
    friend bool operator==(const PisteMoteur &, const PisteMoteur &) = default;
};

// The video as the engine decodes it; absent values are unknown.
struct ParametresVideo {
    std::optional<int> largeur;
    std::optional<int> hauteur;
    // Transfer characteristic as the engine names it ("pq", "hlg", "bt.1886").
    std::optional<QString> gamma;
    friend bool operator==(const ParametresVideo &, const ParametresVideo &) = default;
};

class MoteurLecteur : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~MoteurLecteur() override;

    // Opens `adresse`, sending `entetes` with every request of that media and
    // starting at `debutS`; completes when the engine has taken the media.
    // `direct`: a live channel, which has no end and no position to go back to.
    virtual QCoro::Task<void> ouvrir(QString adresse, QMap<QString, QString> entetes, std::optional<double> debutS,
                                     bool direct) = 0;
    // Runs a command given as its arguments, never as one joined line.
    virtual QCoro::Task<void> commande(QStringList arguments) = 0;
    virtual QCoro::Task<void> ecrirePropriete(QString nom, QString valeur) = 0;
    // The property as text; empty when the engine has no value for it.
    virtual QCoro::Task<QString> lirePropriete(QString nom) = 0;
    // Reports each change of `nom` through `proprieteObservee`; false when the
    // observation could not be set up.
    virtual bool observer(const QString &nom) = 0;
    // Stops the engine for good and frees it; the object stays until deleted.
    virtual QCoro::Task<void> liberer() = 0;

    // Operations built on the primitives above.
    QCoro::Task<void> lire();
    QCoro::Task<void> mettreEnPause();
    QCoro::Task<void> basculerLecture();
    QCoro::Task<void> arreter();
    QCoro::Task<void> chercher(double secondes);
    QCoro::Task<void> reglerVitesse(double vitesse);
    QCoro::Task<void> reglerVolume(double volume);
    // Selects the track and completes once the engine has taken it; the
    // choice is then this player's current track of that kind.
    QCoro::Task<void> choisirPisteAudio(QString id);
    // "no" takes the subtitle off.
    QCoro::Task<void> choisirSousTitre(QString id);

    // Last values the engine reported.
    double position() const { return position_; }
    double duree() const { return duree_; }
    double volume() const { return volume_; }
    bool enLecture() const { return enLecture_; }
    const QList<PisteMoteur> &pistes() const { return pistes_; }
    const QString &texteSousTitre() const { return texteSousTitre_; }
    const ParametresVideo &parametresVideo() const { return parametresVideo_; }
    // The track lists of each kind, led by the pseudo-tracks "auto" and "no".
    QList<PisteMoteur> pistesAudio() const { return pistesDuType(QStringLiteral("audio")); }
    QList<PisteMoteur> pistesSousTitres() const { return pistesDuType(QStringLiteral("sub")); }
    // This player's record of its current track of each kind: what was last
    // chosen ("auto" for a new media), not what the engine reports.
    const QString &pisteAudioCourante() const { return pisteAudioCourante_; }
    const QString &sousTitreCourant() const { return sousTitreCourant_; }

signals:
    void positionChangee(double secondes);
    void dureeChangee(double secondes);
    // True when the media reached its end; false when it left the end again.
    void finDeMedia(bool fin);
    void lectureChangee(bool enLecture);
    // An error of the engine, credentials already masked.
    void erreur(const QString &texte);
    void pistesChangees(const QList<PisteMoteur> &pistes);
    void pistesCourantesChangees();
    // One engine log line (prefix, level, text), credentials already masked.
    void journal(const QString &prefixe, const QString &niveau, const QString &texte);
    void proprieteObservee(const QString &nom, const QString &valeur);
    void texteSousTitreChange(const QString &texte);
    void parametresVideoChanges();
    // No sound output could be opened: the media plays without sound.
    void sansSortieSon();
    // The newest media asked for has begun to load: what was playing before
    // it is gone.
    void mediaCommence();
    // The newest media plays for the first time: its first picture is out,
    // and every picture drawn from now on is its own.
    void mediaEnPlace();

protected:
    // For implementations: store a reported value and emit its event.
    void signalerPosition(double secondes);
    void signalerDuree(double secondes);
    void signalerVolume(double volume) { volume_ = volume; }
    void signalerLecture(bool enLecture);
    void signalerPistes(const QList<PisteMoteur> &pistes);
    void signalerTexteSousTitre(const QString &texte);
    void signalerParametresVideo(const ParametresVideo &parametres);
    // A new media: the current tracks go back to "auto".
    void oublierChoixDePistes();

private:
    QList<PisteMoteur> pistesDuType(const QString &type) const;

    double position_ = 0;
    double duree_ = 0;
    double volume_ = 100;
    bool enLecture_ = false;
    QList<PisteMoteur> pistes_;
    QString texteSousTitre_;
    ParametresVideo parametresVideo_;
    QString pisteAudioCourante_ = QStringLiteral("auto");
    QString sousTitreCourant_ = QStringLiteral("auto");
};

// Seconds written with three decimals, whatever the locale: "6.500".
QString secondesPourMoteur(double secondes);

} // namespace quelso

namespace quelso {

// Runs an engine call without waiting for it; its failure is ignored.
void lancerSansAttendre(QCoro::Task<void> &&tache);

} // namespace quelso
