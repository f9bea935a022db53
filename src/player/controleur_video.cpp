/*
 * Writes the engine's video properties once a surface attaches, counts the pictures that surfaces
 * report, and pauses the engine when the application is hidden or suspended. The engine is held by
 * a QPointer, so once it is destroyed these calls find null and do nothing.
 */
#include "player/controleur_video.h"

#include "player/moteur_mpv.h"

#include <QGuiApplication>

#include <chrono>

namespace quelso {

ControleurVideo::ControleurVideo(MoteurLecteur *moteur, bool accelerationMaterielle, QObject *parent)
    : QObject(parent), moteur_(moteur), accelerationMaterielle_(accelerationMaterielle)
{
    // A plain QCoreApplication has no application state to follow, so nothing is connected then.
    if (auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        connect(app, &QGuiApplication::applicationStateChanged, this, &ControleurVideo::surEtatApplication);
}

MoteurMpv *ControleurVideo::moteurMpv() const { return qobject_cast<MoteurMpv *>(moteur_.data()); }

void ControleurVideo::attacherSurface()
{
    // Later surfaces stop here; without an engine the flag stays unset.
    if (surfaceAttachee_ || !moteur_)
        return;
    surfaceAttachee_ = true;
    lancerSansAttendre(moteur_->ecrirePropriete(QStringLiteral("vo"), QStringLiteral("libmpv")));
    if (accelerationMaterielle_)
        lancerSansAttendre(moteur_->ecrirePropriete(QStringLiteral("hwdec"), QStringLiteral("auto")));
    lancerSansAttendre(moteur_->ecrirePropriete(QStringLiteral("vid"), QStringLiteral("auto")));
    emit surfaceAttacheeChange();
}

qint64 ControleurVideo::instantNs()
{
    // The steady clock does not jump when the wall clock is set, so instants stay comparable.
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void ControleurVideo::signalerImage(qint64 instantNs)
{
    ++imagesDessinees_;
    derniereImageNs_ = instantNs;
    emit imageDessinee();
}

void ControleurVideo::surEtatApplication(Qt::ApplicationState etat)
{
    if (moteur_ && (etat == Qt::ApplicationHidden || etat == Qt::ApplicationSuspended))
        lancerSansAttendre(moteur_->mettreEnPause());
}

} // namespace quelso
