#pragma once
// The video side of one engine player: turns the engine's video output on
// once a surface can draw it, tells when a surface has drawn a picture of the
// engine, and pauses playback when the application is hidden or suspended (it
// never resumes by itself: the user does).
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
    // A surface that can draw this engine was given this controller: it will
    // attach at its next frame. Media are best opened after that (see
    // `PlayerService::open`).
    void annoncerSurface() { surfaceAnnoncee_ = true; }
    bool surfaceAnnoncee() const { return surfaceAnnoncee_; }

    // A surface drew a picture the engine decoded (not a redraw of the last
    // one), the last at `instantNs`. Pictures drawn close together may be
    // told once.
    void signalerImage(qint64 instantNs);
    // Pictures told so far, and when the last of them was drawn.
    quint64 imagesDessinees() const { return imagesDessinees_; }
    qint64 derniereImageNs() const { return derniereImageNs_; }
    // The clock of those instants, the same on every thread (the render
    // thread's included): a picture drawn after a given moment of the
    // interface thread is told apart from one drawn before it.
    static qint64 instantNs();

signals:
    void surfaceAttacheeChange();
    void imageDessinee();

private:
    void surEtatApplication(Qt::ApplicationState etat);

    QPointer<MoteurLecteur> moteur_;
    bool accelerationMaterielle_;
    bool surfaceAttachee_ = false;
    bool surfaceAnnoncee_ = false;
    quint64 imagesDessinees_ = 0;
    qint64 derniereImageNs_ = 0;
};

} // namespace quelso
