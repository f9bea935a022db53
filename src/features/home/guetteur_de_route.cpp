/*
 * Decides whether the page around the watcher is the current route by climbing its parents and
 * comparing each page frame with the top page of the navigator that holds it. Router moves, tree
 * changes and top changes in the navigators it crossed lead to one deferred evaluation, which
 * renews those links and signals only a changed answer.
 */
#include "features/home/guetteur_de_route.h"

#include "app/navigateur.h"
#include "app/router.h"

#include <QTimer>

namespace quelso {

GuetteurDeRoute::GuetteurDeRoute(QQuickItem *parent) : QQuickItem(parent)
{
    // Navigators settle their stacks after the router moved: look once they have.
    if (TorvRouteur *routeur = TorvRouteur::instance()) {
        connect(routeur, &TorvRouteur::pagesChangees, this, &GuetteurDeRoute::evaluerBientot);
        connect(routeur, &TorvRouteur::emplacementChange, this, &GuetteurDeRoute::evaluerBientot);
    }
}

void GuetteurDeRoute::componentComplete()
{
    QQuickItem::componentComplete();
    evaluer();
}

void GuetteurDeRoute::itemChange(ItemChange changement, const ItemChangeData &donnee)
{
    QQuickItem::itemChange(changement, donnee);
    if (changement == ItemSceneChange || changement == ItemParentHasChanged)
        evaluerBientot();
}

void GuetteurDeRoute::evaluerBientot()
{
    // Several signals in one turn of the event loop make one evaluation; the flag drops before
    // evaluer, so a change during it queues another.
    if (m_enAttente)
        return;
    m_enAttente = true;
    QTimer::singleShot(0, this, [this] {
        m_enAttente = false;
        evaluer();
    });
}

void GuetteurDeRoute::evaluer()
{
    // The links follow the navigators crossed last time; left in place they would pile up at each
    // evaluation.
    for (const QMetaObject::Connection &lien : std::as_const(m_liens))
        disconnect(lien);
    m_liens.clear();
    bool presente = false;
    bool courante = true;
    for (QQuickItem *p = parentItem(); p; p = p->parentItem()) {
        auto *cadre = qobject_cast<CadreDePage *>(p);
        if (!cadre)
            continue;
        auto *navigateur = qobject_cast<TorvNavigateur *>(cadre->parentItem());
        if (!navigateur)
            continue;
        presente = true;
        // One covered level is enough: a top page inside a covered page gives true && false, so
        // false.
        courante = courante && navigateur->pageDuSommet() == cadre->page();
        m_liens << connect(navigateur, &TorvNavigateur::sommetChange, this, &GuetteurDeRoute::evaluerBientot);
        // A frame that moves to another parent is looked at again.
        m_liens << connect(cadre, &QQuickItem::parentChanged, this, &GuetteurDeRoute::evaluerBientot);
    }
    // Without a navigator the loop leaves courante at true, which would report a current route
    // that does not exist.
    if (!presente)
        courante = false;
    // Before the first report m_presente is empty and equals neither bool, so the first evaluation
    // is signalled.
    if (m_presente == presente && m_courante == courante)
        return;
    m_presente = presente;
    m_courante = courante;
    emit routeSignalee(presente, courante);
}

} // namespace quelso
