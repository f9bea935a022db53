/*
 * Turns playback requests into property writes and commands for the engine, and keeps the last
 * values reported back. Each signaler method stores its value before emitting, so a slot that
 * reads the object already sees the new one.
 */
#include "player/moteur_lecteur.h"

namespace quelso {

ErreurMoteur::ErreurMoteur(const QString &nom) : std::runtime_error(nom.toStdString()), nom_(nom) {}

MoteurLecteur::~MoteurLecteur() = default;

// Fixed notation with three decimals and a dot whatever the locale: 83.5 gives "83.500".
QString secondesPourMoteur(double secondes) { return QString::number(secondes, 'f', 3); }

QCoro::Task<void> MoteurLecteur::lire() { return ecrirePropriete(QStringLiteral("pause"), QStringLiteral("no")); }

QCoro::Task<void> MoteurLecteur::mettreEnPause()
{
    return ecrirePropriete(QStringLiteral("pause"), QStringLiteral("yes"));
}

// The engine flips its own pause state, so the result does not depend on enLecture_, which changes
// only when a report arrives.
QCoro::Task<void> MoteurLecteur::basculerLecture()
{
    return commande({QStringLiteral("cycle"), QStringLiteral("pause")});
}

QCoro::Task<void> MoteurLecteur::arreter() { return commande({QStringLiteral("stop")}); }

QCoro::Task<void> MoteurLecteur::chercher(double secondes)
{
    return commande({QStringLiteral("seek"), secondesPourMoteur(secondes), QStringLiteral("absolute")});
}

QCoro::Task<void> MoteurLecteur::reglerVitesse(double vitesse)
{
    return ecrirePropriete(QStringLiteral("speed"), QString::number(vitesse, 'f', 3));
}

QCoro::Task<void> MoteurLecteur::reglerVolume(double volume)
{
    // Recorded before the write completes, unlike the track choices below.
    volume_ = volume;
    return ecrirePropriete(QStringLiteral("volume"), QString::number(volume, 'f', 3));
}

// `id` is taken by value because it is still needed after the suspension. If the write throws, the
// previous choice stays recorded.
QCoro::Task<void> MoteurLecteur::choisirPisteAudio(QString id)
{
    co_await ecrirePropriete(QStringLiteral("aid"), id);
    pisteAudioCourante_ = id;
}

QCoro::Task<void> MoteurLecteur::choisirSousTitre(QString id)
{
    co_await ecrirePropriete(QStringLiteral("sid"), id);
    sousTitreCourant_ = id;
}

// The list opens with "auto" and "no", so it is never empty: two matching tracks give four
// entries.
QList<PisteMoteur> MoteurLecteur::pistesDuType(const QString &type) const
{
    QList<PisteMoteur> liste{{.id = QStringLiteral("auto"), .type = type}, {.id = QStringLiteral("no"), .type = type}};
    for (const PisteMoteur &p : pistes_)
        if (p.type == type)
            liste.append(p);
    return liste;
}

// Unchanged parameters emit nothing.
void MoteurLecteur::signalerParametresVideo(const ParametresVideo &parametres)
{
    if (parametres == parametresVideo_)
        return;
    parametresVideo_ = parametres;
    emit parametresVideoChanges();
}

// Resets only what is remembered here; nothing is written to the engine.
void MoteurLecteur::oublierChoixDePistes()
{
    pisteAudioCourante_ = QStringLiteral("auto");
    sousTitreCourant_ = QStringLiteral("auto");
}

void MoteurLecteur::signalerPosition(double secondes)
{
    position_ = secondes;
    emit positionChangee(secondes);
}

void MoteurLecteur::signalerDuree(double secondes)
{
    duree_ = secondes;
    emit dureeChangee(secondes);
}

void MoteurLecteur::signalerLecture(bool enLecture)
{
    enLecture_ = enLecture;
    emit lectureChangee(enLecture);
}

void MoteurLecteur::signalerPistes(const QList<PisteMoteur> &pistes)
{
    pistes_ = pistes;
    emit pistesChangees(pistes);
}

void MoteurLecteur::signalerTexteSousTitre(const QString &texte)
{
    texteSousTitre_ = texte;
    emit texteSousTitreChange(texte);
}

} // namespace quelso

namespace quelso {

// The lambda captures nothing and receives the task as a parameter, which lives in the coroutine
// frame; a capture would die with the temporary lambda. Exceptions are swallowed, as nobody awaits
// the result.
void lancerSansAttendre(QCoro::Task<void> &&tache)
{
    [](QCoro::Task<void> t) -> QCoro::Task<void> {
        try {
            co_await std::move(t);
        } catch (...) {
        }
    }(std::move(tache));
}

} // namespace quelso
