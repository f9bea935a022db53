#pragma once
// The video side of one engine player: turns the engine's video output on
// once a surface can draw it, and pauses playback when the application is
// hidden or suspended (it never resumes by itself: the user does).
#include "player/moteur_lecteur.h"

#include <QObject>
#include <QPointer>

namespace quelso {

class MoteurMpv;

class ControleurVideo : public QObject {
    Q_OBJECT
public:
    ControleurVideo(MoteurLecteur *moteur, bool accelerationMaterielle, QObject *parent = nullptr);

    MoteurLecteur *moteur() const { return moteur_; }
    // The libmpv player, when the engine is one; surfaces draw only that kind.
    MoteurMpv *moteurMpv() const;
    bool accelerationMaterielle() const { return accelerationMaterielle_; }
    bool surfaceAttachee() const { return surfaceAttachee_; }

    // Called by a surface once its render context exists: only then may the
    // engine decode video ("vo", then "hwdec" when asked, then "vid").
    Q_INVOKABLE void attacherSurface();

signals:
    void surfaceAttacheeChange();

private:
    void surEtatApplication(Qt::ApplicationState etat);

    QPointer<MoteurLecteur> moteur_;
    bool accelerationMaterielle_;
    bool surfaceAttachee_ = false;
};

} // namespace quelso
