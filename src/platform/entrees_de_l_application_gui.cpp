/*
 * Reads Qt events as a small set of gestures and passes keys and gestures on to registered
 * listeners. A filter on the application looks at the events addressed to windows, drops those
 * that are neither, and lets the event continue whatever the listeners do. Listeners are held as
 * plain pointers, in the order they registered.
 */
#include "platform/entrees_de_l_application_gui.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QNativeGestureEvent>
#include <QWheelEvent>

#include <algorithm>

namespace quelso {

GesteDePointeur lireGesteDePointeur(const QEvent *e)
{
    switch (e->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::TouchBegin:
    case QEvent::TabletPress:
        return GesteDePointeur::appui;
    case QEvent::Wheel:
        // A mouse wheel has no phase; a trackpad's scroll runs from Begin to End.
        switch (static_cast<const QWheelEvent *>(e)->phase()) {
        case Qt::NoScrollPhase: return GesteDePointeur::molette;
        case Qt::ScrollBegin: return GesteDePointeur::debutPanoramique;
        // Covers updates, momentum and the end of the scroll alike.
        default: return GesteDePointeur::suiteDeDefilement;
        }
    case QEvent::NativeGesture:
        // Only the start of a gesture is told apart; the zoom steps and the end that follow read
        // as `autre` and reach no listener.
        return static_cast<const QNativeGestureEvent *>(e)->gestureType() == Qt::BeginNativeGesture
                   ? GesteDePointeur::debutZoom
                   : GesteDePointeur::autre;
    case QEvent::MouseMove:
    case QEvent::HoverMove:
    case QEvent::TouchUpdate:
    case QEvent::TabletMove:
        return GesteDePointeur::deplacement;
    case QEvent::MouseButtonRelease:
    case QEvent::TouchEnd:
    case QEvent::TabletRelease:
        return GesteDePointeur::relachement;
    default:
        return GesteDePointeur::autre;
    }
}

EntreesDeLApplication::EntreesDeLApplication(QObject *parent) : QObject(parent)
{
    // Without an application object no filter is installed, then or later, and listeners are told
    // nothing.
    if (QCoreApplication::instance())
        QCoreApplication::instance()->installEventFilter(this);
}

void EntreesDeLApplication::ecouter(EcouteurDEntree &ecouteur)
{
    // Registering twice has no effect, so a listener is told once for each event.
    if (!ecoute(&ecouteur))
        ecouteurs_.push_back(&ecouteur);
}

void EntreesDeLApplication::oublier(EcouteurDEntree &ecouteur) { std::erase(ecouteurs_, &ecouteur); }

bool EntreesDeLApplication::ecoute(const EcouteurDEntree *ecouteur) const
{
    return std::find(ecouteurs_.begin(), ecouteurs_.end(), ecouteur) != ecouteurs_.end();
}

bool EntreesDeLApplication::eventFilter(QObject *objet, QEvent *e)
{
    // The window's copy of an event comes before item dispatch: each input is
    // seen once.
    if (!objet->isWindowType())
        return false;
    const bool touche = e->type() == QEvent::KeyPress || e->type() == QEvent::KeyRelease;
    const GesteDePointeur geste = touche ? GesteDePointeur::autre : lireGesteDePointeur(e);
    if (!touche && geste == GesteDePointeur::autre)
        return false;
    // A listener may stop listening, or another start, while they are told.
    const std::vector<EcouteurDEntree *> ecouteurs = ecouteurs_;
    for (EcouteurDEntree *ecouteur : ecouteurs) {
        // Checked against the live list before the pointer is used: if the first listener forgets
        // the second, which may be destroyed by then, the second is skipped. One added meanwhile
        // is not in the copy and hears from the next event on.
        if (!ecoute(ecouteur))
            continue;
        if (touche)
            ecouteur->surTouche(*static_cast<QKeyEvent *>(e));
        else
            ecouteur->surPointeur(geste);
    }
    return false;
}

} // namespace quelso
