/*
 * Holds a scrollable page at its top until a key, pointer or wheel event arrives, then turns
 * remote keys into focus moves, scrolls or a return to the top. Two flags drive it: one records
 * that the viewer acted, the other that a return to the top has renewed the hold. Scroll changes
 * reach garderLeHaut, which consults both and queues a jump back. Arrow keys are mostly left
 * unhandled so the standard focus move can run, and queued calls then look at its outcome and
 * scroll if needed.
 */
#include "features/detail/parcours_vertical.h"

#include "app/shell_menu.h"
#include "features/detail/parcours_fiche.h"
#include "platform/defilement_visible_gui.h"
#include "platform/focus_crochets_gui.h"
#include "platform/focus_parcours_gui.h"

#include <QEasingCurve>
#include <QKeyEvent>
#include <QPropertyAnimation>
#include <QWheelEvent>
#include <QQuickWindow>

namespace quelso {

ParcoursVerticalDeLaFiche::ParcoursVerticalDeLaFiche(QQuickItem *parent)
    : QQuickItem(parent)
{
    Parcours::attacheCree(this)->setSaute(true);
    // Without this flag Qt Quick would not call childMouseEventFilter for events aimed at the
    // children.
    setFiltersChildMouseEvents(true);
    setAcceptedMouseButtons(Qt::AllButtons);
}

ParcoursVerticalDeLaFiche::~ParcoursVerticalDeLaFiche()
{
    if (m_fenetreEcoutee)
        m_fenetreEcoutee->removeEventFilter(this);
    disconnect(m_ecoute);
    if (m_animation)
        m_animation->stop();
}

void ParcoursVerticalDeLaFiche::setDefilement(QQuickItem *flickable)
{
    if (flickable == m_defilement)
        return;
    disconnect(m_ecoute);
    m_defilement = flickable;
    // The connection goes by signal name because the static type, QQuickItem, does not declare
    // contentYChanged.
    if (flickable)
        m_ecoute = connect(flickable, SIGNAL(contentYChanged()), this, SLOT(garderLeHaut()));
    emit reglagesChanges();
    // The new view may already be scrolled, and no change signal would report that.
    garderLeHaut();
}

void ParcoursVerticalDeLaFiche::setPriseDuHaut(QQuickItem *item)
{
    if (item == m_prise)
        return;
    m_prise = item;
    emit reglagesChanges();
}

void ParcoursVerticalDeLaFiche::setDepiler(const QJSValue &v)
{
    m_depiler = v;
    emit reglagesChanges();
}

// Single writer of both flags, which signals only a real change. Neither set means untouched, the
// first alone means the page scrolls freely, and both mean it is held at the top again.
void ParcoursVerticalDeLaFiche::definirEtat(bool gesteVu, bool revenuEnHaut)
{
    if (gesteVu == m_gesteVu && revenuEnHaut == m_revenuEnHaut)
        return;
    m_gesteVu = gesteVu;
    m_revenuEnHaut = revenuEnHaut;
    emit etatChange();
}

double ParcoursVerticalDeLaFiche::offset() const
{
    return m_defilement ? m_defilement->property("contentY").toDouble() : 0;
}

double ParcoursVerticalDeLaFiche::minimum() const
{
    return m_defilement ? m_defilement->property("originY").toDouble() : 0;
}

double ParcoursVerticalDeLaFiche::maximum() const
{
    if (!m_defilement)
        return 0;
    const double haut = minimum();
    // Content shorter than the view would give a maximum above the top: from origin 0, 600 of
    // content in a view of 1000 gives -400, raised here to 0.
    return std::max(haut, haut + m_defilement->property("contentHeight").toDouble() - m_defilement->height());
}

void ParcoursVerticalDeLaFiche::sauterA(double y)
{
    if (!m_defilement)
        return;
    // A running animation would write its own contentY on the next tick and override the jump.
    if (m_animation)
        m_animation->stop();
    // A focus move just before may still be bringing its element into view.
    arreterLesDefilements(m_defilement);
    m_defilement->setProperty("contentY", y);
}

void ParcoursVerticalDeLaFiche::garderLeHaut()
{
    // The hold is off once the viewer has acted and has not come back to the top. A jump already
    // queued covers further scroll changes, so at most one is pending.
    if ((m_gesteVu && !m_revenuEnHaut) || m_sautPrevu)
        return;
    if (!m_defilement || !(offset() > minimum()))
        return;
    m_sautPrevu = true;
    emit etatChange();
    // At the end of the current frame's work: whatever scrolled the page meanwhile is undone at once.
    QMetaObject::invokeMethod(
        this,
        [this] {
            // Cleared before the jump so that later scroll changes can queue another one. The
            // flags are tested again below because a gesture may have come in since the call was
            // queued.
            m_sautPrevu = false;
            emit etatChange();
            if (!window() || (m_gesteVu && !m_revenuEnHaut))
                return;
            if (m_defilement && offset() > minimum())
                sauterA(minimum());
        },
        Qt::QueuedConnection);
}

void ParcoursVerticalDeLaFiche::poserLeGeste() { definirEtat(true, false); }

// Returns true when it consumed the request. There is something to do if the page is scrolled by
// more than 1 px outside the hold, or if the focus sits in the page but neither on the target item
// nor inside it.
bool ParcoursVerticalDeLaFiche::remonterEnHaut()
{
    if (!ModeTelecommande::actif() || !m_prise || !m_prise->window())
        return false;
    // Back at the top and untouched since, the page is held there: a scroll
    // still running is undone at once, and Back leaves.
    const bool defile = !m_revenuEnHaut && m_defilement && offset() > minimum() + 1;
    QQuickItem *focus = window() ? window()->activeFocusItem() : nullptr;
    const bool ailleurs = focus && focus != m_prise && !m_prise->isAncestorOf(focus) && _dansLaFiche(focus);
    if (!defile && !ailleurs)
        return false;
    // Set before the jump and the focus change, so that any scroll the focus change causes falls
    // under the hold and is undone.
    definirEtat(true, true);
    // The jump comes first: focused at the top, the element has nothing to bring into view.
    if (m_defilement)
        sauterA(minimum());
    Parcours::focaliser(m_prise);
    return true;
}

void ParcoursVerticalDeLaFiche::demanderDepart()
{
    // A request uses up either the return to the top or the exit, so from a scrolled page it takes
    // two requests to leave.
    if (remonterEnHaut())
        return;
    if (m_depiler.isCallable())
        m_depiler.call();
}

bool ParcoursVerticalDeLaFiche::_dansLaFiche(const QQuickItem *noeud) const
{
    return noeud && (noeud == this || isAncestorOf(noeud));
}

void ParcoursVerticalDeLaFiche::keyPressEvent(QKeyEvent *evenement)
{
    if (_surTouche(evenement))
        evenement->accept();
    else
        evenement->ignore();
}

void ParcoursVerticalDeLaFiche::keyReleaseEvent(QKeyEvent *evenement)
{
    // A release counts as a gesture too, but keeps the renewed hold, so letting go of Back does
    // not free the page.
    definirEtat(true, m_revenuEnHaut);
    evenement->ignore();
}

bool ParcoursVerticalDeLaFiche::_surTouche(QKeyEvent *evenement)
{
    // The second flag keeps its value here because remonterEnHaut reads it to tell a held page
    // from a scrolled one.
    definirEtat(true, m_revenuEnHaut);
    const ToucheLue t = lireTouche(evenement);
    if (t.phase == Phase::Relachement)
        return false;
    const bool retour = t.touche == Touche::Echap || t.touche == Touche::Retour
                        || evenement->key() == Qt::Key_Back;
    // Returning here skips the line that ends the hold. When nothing is left to do the key stays
    // unhandled and passes on to the parent items.
    if (retour)
        return t.phase == Phase::Appui && remonterEnHaut();
    definirEtat(m_gesteVu, false);
    switch (t.touche) {
    case Touche::Gauche:
        return _flecheLaterale(false);
    case Touche::Droite:
        return _flecheLaterale(true);
    case Touche::Bas:
    case Touche::Haut: {
        const bool bas = t.touche == Touche::Bas;
        QQuickItem *focus = window() ? window()->activeFocusItem() : nullptr;
        if (!ModeTelecommande::actif() || !m_defilement || !focus || !_dansLaFiche(focus))
            return false;
        // At the end of the range, within 1 px, there is nothing to scroll, so the key is left
        // entirely to the standard move.
        if (bas ? !(offset() < maximum() - 1) : !(offset() > minimum() + 1))
            return false;
        verticale(bas);
        // Reporting the key as unhandled is what lets the standard move happen; the call queued
        // above runs after it.
        return false;
    }
    default:
        return false;
    }
}

// Needs a window, which the caller has established by finding a focused item. The queued call has
// three outcomes: focus moved within the page, nothing more; focus left the page, it is brought
// back and the page scrolls; focus did not move, the page scrolls.
void ParcoursVerticalDeLaFiche::verticale(bool versLeBas)
{
    // The standard directional move runs after this key; what it did is judged afterwards.
    QPointer<QQuickItem> retenu = window()->activeFocusItem();
    QMetaObject::invokeMethod(
        this,
        [this, retenu, versLeBas] {
            if (!window())
                return;
            QQuickItem *focus = window()->activeFocusItem();
            if (focus && focus != retenu && _dansLaFiche(focus))
                return;
            if (focus && focus != retenu && retenu) {
                Parcours::focaliser(retenu);
                // Queued once more so that anything the focus return posts is handled before the
                // scroll reads the offset.
                QMetaObject::invokeMethod(
                    this, [this, versLeBas] { if (window()) _defilerDUneVue(versLeBas); }, Qt::QueuedConnection);
                return;
            }
            _defilerDUneVue(versLeBas);
        },
        Qt::QueuedConnection);
}

void ParcoursVerticalDeLaFiche::_defilerDUneVue(bool versLeBas)
{
    if (!window() || !m_defilement)
        return;
    // Measured from the current offset, even in mid-animation: with a view of 1000, a second press
    // at 500 on the way to 800 aims at 1300.
    const std::optional<double> cible =
        cibleDUneVue(offset(), m_defilement->height(), minimum(), maximum(), versLeBas);
    if (!cible)
        return;
    if (m_animation)
        m_animation->stop();
    m_animation = new QPropertyAnimation(m_defilement, "contentY", this);
    m_animation->setDuration(200);
    m_animation->setEasingCurve(QEasingCurve::OutCubic);
    m_animation->setStartValue(offset());
    m_animation->setEndValue(*cible);
    m_animation->start(QAbstractAnimation::DeleteWhenStopped);
}

// False leaves the key to the standard move because a neighbour exists. True swallows it at the
// row's end, so the focus cannot slip to another row; on the left the menu is entered first.
bool ParcoursVerticalDeLaFiche::_flecheLaterale(bool droite)
{
    QQuickItem *focus = window() ? window()->activeFocusItem() : nullptr;
    if (!focus || !_dansLaFiche(focus))
        return false;
    if (_voisinDansLaBande(focus, droite))
        return false;
    if (!droite)
        EtatDuMenu::entrerDepuis(this, Direction::Gauche);
    return true;
}

bool ParcoursVerticalDeLaFiche::_voisinDansLaBande(QQuickItem *noeud, bool droite) const
{
    QQuickItem *portee = Parcours::estPortee(noeud) ? noeud : Parcours::portee(noeud);
    if (!portee)
        return false;
    QQuickItem *retenu = Parcours::enfantRetenu(portee);
    // The rectangle of the child the scope retains stands for the focused element when there is
    // one, so the search starts from the same box it must skip among the candidates.
    const QRectF reference = Parcours::rect(retenu ? retenu : noeud);
    QList<QRectF> rects;
    const ParcoursAttache *a = Parcours::attache(portee);
    if (a && !a->prenable())
        return false;
    for (QQuickItem *c : Parcours::descendantsParcourables(portee))
        if (_dansLaFiche(c))
            rects << Parcours::rect(c);
    return voisinDansLaBande(reference, rects, droite ? SensLateral::droite : SensLateral::gauche).has_value();
}

bool ParcoursVerticalDeLaFiche::childMouseEventFilter(QQuickItem *, QEvent *evenement)
{
    switch (evenement->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::TouchBegin:
    case QEvent::Wheel:
    case QEvent::NativeGesture:
        poserLeGeste();
        break;
    default:
        break;
    }
    // The event is observed and not consumed, so the children still receive it.
    return false;
}

void ParcoursVerticalDeLaFiche::itemChange(ItemChange changement, const ItemChangeData &donnee)
{
    if (changement == ItemSceneChange) {
        // The filter must follow the item from window to window, or the old window would go on
        // reporting its wheel events here. The new window is null when the item leaves its scene.
        if (m_fenetreEcoutee)
            m_fenetreEcoutee->removeEventFilter(this);
        m_fenetreEcoutee = donnee.window;
        if (m_fenetreEcoutee)
            m_fenetreEcoutee->installEventFilter(this);
    }
    QQuickItem::itemChange(changement, donnee);
}

bool ParcoursVerticalDeLaFiche::eventFilter(QObject *objet, QEvent *evenement)
{
    if (evenement->type() == QEvent::Wheel && objet == m_fenetreEcoutee && isVisible()) {
        // The filter sees wheel events for the whole window, so only those over this item count as
        // a gesture.
        const QPointF ici = mapFromScene(static_cast<QWheelEvent *>(evenement)->position());
        if (contains(ici))
            poserLeGeste();
    }
    return QQuickItem::eventFilter(objet, evenement);
}

void ParcoursVerticalDeLaFiche::mousePressEvent(QMouseEvent *evenement)
{
    poserLeGeste();
    evenement->ignore();
}

void ParcoursVerticalDeLaFiche::wheelEvent(QWheelEvent *evenement)
{
    poserLeGeste();
    evenement->ignore();
}

} // namespace quelso
