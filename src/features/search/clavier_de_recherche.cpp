/*
 * Answers where focus can go around the search keyboard and moves it there, on top of the Parcours
 * helpers. The searches for a neighbour or a first card gather the focusable, non-empty items of
 * the node's scope and compare their rectangles; the other methods move focus, hand it to the menu
 * or tell that it is lost. Nothing is kept between calls, so rectangles are read again when
 * needed.
 */
#include "features/search/clavier_de_recherche.h"

#include "app/shell_menu.h"
#include "platform/focus_parcours_gui.h"

#include <QQuickWindow>

#include <cmath>

namespace quelso {

namespace {

bool vide(const QRectF &r)
{
    // Written with negations so that a NaN edge, for which every comparison is false, also counts
    // as empty.
    return !(r.left() < r.right()) || !(r.top() < r.bottom());
}

// Right and bottom edges excluded.
bool contient(const QRectF &r, QPointF p)
{
    return p.x() >= r.left() && p.x() < r.right() && p.y() >= r.top() && p.y() < r.bottom();
}

QList<QQuickItem *> candidats(QQuickItem *portee, QQuickItem *noeud)
{
    QList<QQuickItem *> liste;
    if (!portee || !portee->isVisible() || !portee->isEnabled())
        return liste;
    for (QQuickItem *c : Parcours::descendantsParcourables(portee))
        if (c != noeud && Parcours::peutPrendre(c) && !vide(Parcours::rect(c)))
            liste << c;
    return liste;
}

} // namespace

bool ClavierDeRecherche::voisinReel(QQuickItem *noeud, int direction)
{
    if (!noeud)
        return false;
    const QRectF r = Parcours::rect(noeud);
    if (vide(r))
        return false;
    for (QQuickItem *c : candidats(Parcours::portee(noeud), noeud)) {
        const QRectF cr = Parcours::rect(c);
        // An item that encloses the node is its container, not a neighbour in some direction.
        if (contient(cr, r.topLeft()) && contient(cr, r.bottomRight()))
            continue;
        bool dans = false;
        // Edges may overlap by one pixel, and the two items must share some extent on the other
        // axis. For Haut with r.top() at 100, a candidate ending at 101 counts and one ending at
        // 102 does not.
        switch (Direction(direction)) {
        case Direction::Haut: dans = cr.bottom() <= r.top() + 1 && cr.right() > r.left() && cr.left() < r.right(); break;
        case Direction::Bas: dans = cr.top() >= r.bottom() - 1 && cr.right() > r.left() && cr.left() < r.right(); break;
        case Direction::Gauche: dans = cr.right() <= r.left() + 1 && cr.bottom() > r.top() && cr.top() < r.bottom(); break;
        case Direction::Droite: dans = cr.left() >= r.right() - 1 && cr.bottom() > r.top() && cr.top() < r.bottom(); break;
        }
        if (dans)
            return true;
    }
    return false;
}

QQuickItem *ClavierDeRecherche::premiereCarte(QQuickItem *noeud)
{
    if (!noeud)
        return nullptr;
    // When noeud is itself a scope, its own descendants are searched.
    QQuickItem *portee = Parcours::estPortee(noeud) ? noeud : Parcours::portee(noeud);
    const double bas = Parcours::rect(noeud).bottom();
    QQuickItem *meilleure = nullptr;
    QRectF mr;
    for (QQuickItem *c : candidats(portee, noeud)) {
        const QRectF cr = Parcours::rect(c);
        if (cr.top() < bas - 0.5)
            continue;
        // Tops within half a pixel form one row, where the leftmost wins: with tops 200 and 200.4,
        // the card further left is kept whichever comes first.
        const bool memeRangee = meilleure && std::abs(cr.top() - mr.top()) <= 0.5;
        if (!meilleure || (memeRangee ? cr.left() < mr.left() : cr.top() < mr.top())) {
            meilleure = c;
            mr = cr;
        }
    }
    return meilleure;
}

void ClavierDeRecherche::focaliserCarte(QQuickItem *noeud, QQuickItem *carte)
{
    if (!noeud || !carte)
        return;
    if (QQuickItem *portee = Parcours::estPortee(noeud) ? noeud : Parcours::portee(noeud))
        Parcours::oublierHistorique(portee);
    Parcours::focaliser(carte, Qt::TabFocusReason);
}

bool ClavierDeRecherche::prenableAlEcran(QQuickItem *item)
{
    return item && Parcours::peutPrendre(item) && !vide(Parcours::rect(item));
}

bool ClavierDeRecherche::deplacer(QQuickItem *noeud, int direction)
{
    return noeud && Parcours::deplacer(noeud, Direction(direction));
}

bool ClavierDeRecherche::entrerDansLeMenu(QQuickItem *noeud, int direction)
{
    return noeud && EtatDuMenu::entrerDepuis(noeud, Direction(direction));
}

void ClavierDeRecherche::focaliser(QQuickItem *item)
{
    if (item)
        Parcours::focaliser(item, Qt::OtherFocusReason);
}

bool ClavierDeRecherche::focusPerdu(QQuickItem *contexte)
{
    if (!contexte || !contexte->window())
        return false;
    QQuickItem *actif = contexte->window()->activeFocusItem();
    // Focus on the window's root item or on a bare scope counts as lost, because no actual control
    // holds it.
    return !actif || actif == contexte->window()->contentItem() || Parcours::estPortee(actif);
}

} // namespace quelso
