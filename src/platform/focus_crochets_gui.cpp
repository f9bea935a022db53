/*
 * Translates key events into a logical key and phase, and keeps the flag that says whether keys or
 * the pointer drive the interface. An application-wide filter turns the flag on at the first press
 * of a navigation key and off at a pointer press or a free pointer move. One object shared by C++
 * and QML holds the flag and signals its changes; detection runs once its installation has been
 * asked for with an application in place.
 */
#include "platform/focus_crochets_gui.h"

#include <QGuiApplication>
#include <QJSEngine>
#include <QKeyEvent>
#include <QMouseEvent>

namespace quelso {

ToucheLue lireTouche(const QKeyEvent *e)
{
    ToucheLue lue;
    switch (e->key()) {
    case Qt::Key_Up: lue.touche = Touche::Haut; break;
    case Qt::Key_Down: lue.touche = Touche::Bas; break;
    case Qt::Key_Left: lue.touche = Touche::Gauche; break;
    case Qt::Key_Right: lue.touche = Touche::Droite; break;
    case Qt::Key_Select: lue.touche = Touche::Select; break;
    case Qt::Key_Return: lue.touche = Touche::Entree; break;
    case Qt::Key_Enter: lue.touche = Touche::EntreeNumerique; break;
    case Qt::Key_Space: lue.touche = Touche::Espace; break;
    case Qt::Key_Menu: lue.touche = Touche::MenuContextuel; break;
    case Qt::Key_Back: lue.touche = Touche::Retour; break;
    case Qt::Key_Escape: lue.touche = Touche::Echap; break;
    case Qt::Key_Tab:
    // Qt reports Shift+Tab as a key of its own. Both read as Tab here, so whoever needs the
    // direction must take it from the event.
    case Qt::Key_Backtab: lue.touche = Touche::Tab; break;
    default: lue.touche = Touche::Autre; break;
    }
    if (e->isAutoRepeat())
        lue.phase = Phase::Repetition;
    else
        lue.phase = e->type() == QEvent::KeyRelease ? Phase::Relachement : Phase::Appui;
    return lue;
}

bool estToucheDActivation(Touche t)
{
    return t == Touche::Select || t == Touche::Entree || t == Touche::EntreeNumerique || t == Touche::Espace;
}

// Space, the keypad's Enter and the context menu key fall to the default and leave the mode as it
// is, although the first two do activate an element.
bool alumeLaTelecommande(Touche t)
{
    switch (t) {
    case Touche::Haut:
    case Touche::Bas:
    case Touche::Gauche:
    case Touche::Droite:
    case Touche::Select:
    case Touche::Entree:
    case Touche::Tab:
    // Back is a key of the remote too: a page left by it shows its focus at
    // once, wherever the pointer brought the viewer there from.
    case Touche::Echap:
    case Touche::Retour:
        return true;
    default:
        return false;
    }
}

ModeTelecommande::ModeTelecommande(QObject *parent)
    : QObject(parent)
{
}

ModeTelecommande *ModeTelecommande::instance()
{
    // Not deleted at exit, so no destruction order can leave the application or a QML engine with
    // a dangling pointer.
    static ModeTelecommande *unique = new ModeTelecommande;
    return unique;
}

ModeTelecommande *ModeTelecommande::create(QQmlEngine *, QJSEngine *)
{
    // Without this the engine could treat the object as its own and delete it while C++ still uses
    // it.
    QJSEngine::setObjectOwnership(instance(), QJSEngine::CppOwnership);
    return instance();
}

bool ModeTelecommande::actif()
{
    return instance()->m_actif;
}

void ModeTelecommande::definir(bool actif)
{
    ModeTelecommande *m = instance();
    if (m->m_actif == actif)
        return;
    m->m_actif = actif;
    emit m->change();
}

void ModeTelecommande::installerDetection()
{
    ModeTelecommande *m = instance();
    // With no application yet, the flag stays false so that a later call can still install the
    // filter.
    if (m->m_installe || !QCoreApplication::instance())
        return;
    m->m_installe = true;
    QCoreApplication::instance()->installEventFilter(m);
}

bool ModeTelecommande::detectionInstallee()
{
    return instance()->m_installe;
}

bool ModeTelecommande::eventFilter(QObject *objet, QEvent *e)
{
    // Events reach the window first and are then dispatched to items; looking at
    // the window's copy alone sees each input once, before focus dispatch.
    if (!objet->isWindowType())
        return false;
    switch (e->type()) {
    case QEvent::KeyPress: {
        const ToucheLue lue = lireTouche(static_cast<QKeyEvent *>(e));
        // A repeated key does not count: holding an arrow while moving the mouse does not switch
        // the mode back on at each repeat.
        if (lue.phase == Phase::Appui && alumeLaTelecommande(lue.touche))
            definir(true);
        break;
    }
    case QEvent::MouseMove:
        // A move with a button held is a drag, whose press has already turned the mode off.
        if (static_cast<QMouseEvent *>(e)->buttons() == Qt::NoButton && m_actif)
            definir(false);
        break;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::TouchBegin:
    case QEvent::TabletPress:
        if (m_actif)
            definir(false);
        break;
    default:
        break;
    }
    return false;
}

} // namespace quelso
