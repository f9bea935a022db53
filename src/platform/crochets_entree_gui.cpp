/*
 * Reads Qt events as coarse pointer gestures and reports them, with raw key events, to registered
 * hooks. Adding a hook puts one filter on the application object, which sees events before their
 * receivers do; it answers false throughout, so delivery goes on unchanged. Key and pointer hooks
 * live in two maps but draw their numbers from one counter, so a number names a single hook.
 */
#include "platform/crochets_entree_gui.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QNativeGestureEvent>
#include <QWheelEvent>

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
        default: return GesteDePointeur::suiteDeDefilement;
        }
    case QEvent::NativeGesture:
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

CrochetsDEntree &CrochetsDEntree::instance()
{
    // Never deleted, so no static destructor touches it after the application object is gone.
    static CrochetsDEntree *unique = new CrochetsDEntree;
    return *unique;
}

void CrochetsDEntree::installer()
{
    // Before the application object exists, installe_ stays false and a later registration tries
    // again.
    if (installe_ || !QCoreApplication::instance())
        return;
    installe_ = true;
    QCoreApplication::instance()->installEventFilter(this);
}

quint64 CrochetsDEntree::ajouterTouche(SurTouche rappel)
{
    installer();
    touches_.emplace(++dernier_, std::move(rappel));
    return dernier_;
}

quint64 CrochetsDEntree::ajouterPointeur(SurPointeur rappel)
{
    installer();
    pointeurs_.emplace(++dernier_, std::move(rappel));
    return dernier_;
}

void CrochetsDEntree::retirer(quint64 numero)
{
    // The number is in one map at most; erasing an absent key does nothing.
    touches_.erase(numero);
    pointeurs_.erase(numero);
}

bool CrochetsDEntree::eventFilter(QObject *objet, QEvent *e)
{
    // The window's copy of an event comes before item dispatch: each input is
    // seen once.
    if (!objet->isWindowType())
        return false;
    if (e->type() == QEvent::KeyPress || e->type() == QEvent::KeyRelease) {
        // A hook may remove itself or another one while they run.
        const auto copie = touches_;
        // The copy keeps a hook's function alive while it removes itself; the count check on the
        // live map skips hooks removed meanwhile, and ones added now wait for the next event.
        for (const auto &[n, rappel] : copie)
            if (touches_.count(n))
                rappel(*static_cast<QKeyEvent *>(e));
        return false;
    }
    const GesteDePointeur geste = lireGesteDePointeur(e);
    if (geste == GesteDePointeur::autre)
        return false;
    const auto copie = pointeurs_;
    for (const auto &[n, rappel] : copie)
        if (pointeurs_.count(n))
            rappel(geste);
    return false;
}

} // namespace quelso
