/*
 * Moves the keyboard focus between items flagged as nodes, by direction or in reading order. The
 * flags sit in an object attached to each item, and walks over the item tree collect the nodes
 * those flags allow. A directional move first tries to retrace the previous one, then, for up and
 * down, the neighbouring row of a list, then a choice by geometry; new steps are recorded on the
 * enclosing scope for later retracing. Tab follows the reading order, wraps round and clears that
 * record. The root item turns the keys that reach it into these moves.
 */
#include "platform/focus_parcours_gui.h"

#include "platform/defilement_visible_gui.h"
#include "platform/focus_crochets_gui.h"

#include <QKeyEvent>
#include <QQuickWindow>

#include <algorithm>
#include <cmath>

namespace quelso {

// ---- flags

ParcoursAttache::ParcoursAttache(QObject *objet)
    : QObject(objet)
{
}

// The setters share one change signal and emit it only when the value differs, so writing the same
// value again sets nothing off.
#define QUELSO_DRAPEAU(setter, membre)                                                                       \
    void ParcoursAttache::setter(bool v)                                                                     \
    {                                                                                                        \
        if (membre == v)                                                                                     \
            return;                                                                                          \
        membre = v;                                                                                          \
        emit change();                                                                                       \
    }
QUELSO_DRAPEAU(setNoeud, m_noeud)
QUELSO_DRAPEAU(setPrenable, m_prenable)
QUELSO_DRAPEAU(setSaute, m_saute)
QUELSO_DRAPEAU(setDescendantsParcourables, m_descendantsParcourables)
QUELSO_DRAPEAU(setDescendantsPrenables, m_descendantsPrenables)
QUELSO_DRAPEAU(setGroupe, m_groupe)
QUELSO_DRAPEAU(setRangees, m_rangees)
#undef QUELSO_DRAPEAU

ParcoursAttache *Parcours::qmlAttachedProperties(QObject *objet)
{
    // The flags are a direct child of the item: they are found again here rather than made twice,
    // and they go away with it.
    if (auto *existant = objet->findChild<ParcoursAttache *>(QString(), Qt::FindDirectChildrenOnly))
        return existant;
    return new ParcoursAttache(objet);
}

// Looks without creating. Null means that the item carries no flags; the walks then treat it as no
// node itself but as open to what lies below it.
ParcoursAttache *Parcours::attache(const QQuickItem *item)
{
    return item ? item->findChild<ParcoursAttache *>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
}

// For callers that must store something on the item, such as the move history of a scope.
ParcoursAttache *Parcours::attacheCree(QQuickItem *item)
{
    return qmlAttachedProperties(item);
}

// ---- node tests

bool Parcours::estNoeud(const QQuickItem *item)
{
    const ParcoursAttache *a = attache(item);
    return a && a->noeud();
}

bool Parcours::estPortee(const QQuickItem *item)
{
    return item && item->isFocusScope();
}

// Decides whether a node may take the focus when asked for directly. Being skipped by traversal
// (`saute`) or lying below an item closed to traversal does not matter here; a single ancestor
// that forbids its descendants the focus does.
bool Parcours::peutPrendre(const QQuickItem *item)
{
    if (!item || !item->window() || !item->isVisible() || !item->isEnabled())
        return false;
    const ParcoursAttache *a = attache(item);
    if (!a || !a->noeud() || !a->prenable())
        return false;
    for (QQuickItem *p = item->parentItem(); p; p = p->parentItem())
        if (const ParcoursAttache *ap = attache(p); ap && !ap->descendantsPrenables())
            return false;
    return true;
}

QQuickItem *Parcours::portee(const QQuickItem *item)
{
    // Begins at the parent, so a scope asked for its own scope gets the next one outwards.
    for (QQuickItem *p = item ? item->parentItem() : nullptr; p; p = p->parentItem())
        if (p->isFocusScope())
            return p;
    return nullptr;
}

bool Parcours::porteeDuToolkit(const QQuickItem *item)
{
    return item && (item->inherits("QQuickLoader") || item->inherits("QQuickItemView"));
}

// Loaders and item views are focus scopes of their own accord. Passing over them lets a move leave
// a list or a loaded component for the rest of the page, and puts the move history on the scope
// that encloses them.
QQuickItem *Parcours::porteeDeParcours(const QQuickItem *item)
{
    QQuickItem *p = portee(item);
    while (p && porteeDuToolkit(p))
        p = portee(p);
    return p;
}

QQuickItem *Parcours::enfantRetenu(const QQuickItem *portee)
{
    return portee ? portee->scopedFocusItem() : nullptr;
}

QRectF Parcours::rect(const QQuickItem *item)
{
    // Scene coordinates make nodes with different parents comparable, with scrolling and scaling
    // taken into account.
    return item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
}

// ---- collecting nodes

namespace {

// Walks depth first in child order, a node before its descendants. `prenables` carries down
// whether the ancestors allow the focus: once false, it stays false for the whole branch.
void collecter(const QQuickItem *item, bool prenables, QList<QQuickItem *> &sortie)
{
    const auto enfants = item->childItems();
    for (QQuickItem *enfant : enfants) {
        // A hidden or disabled item cuts off its whole subtree.
        if (!enfant->isVisible() || !enfant->isEnabled())
            continue;
        const ParcoursAttache *a = Parcours::attache(enfant);
        // A skipped node is left out itself, but the walk still goes on below it.
        if (a && a->noeud() && a->prenable() && !a->saute() && prenables)
            sortie << enfant;
        if (a && !a->descendantsParcourables())
            continue;
        collecter(enfant, prenables && (!a || a->descendantsPrenables()), sortie);
    }
}

bool estGroupe(const QQuickItem *item)
{
    const ParcoursAttache *a = Parcours::attache(item);
    return a && a->groupe();
}

// One unit of reading order: a node, or a group whose members follow in their own order.
struct Unite
{
    QQuickItem *item;
    QRectF r;
    bool groupe;
};

bool chevaucheVerticalement(const QRectF &a, const QRectF &bande)
{
    // The comparison is strict, so boxes that merely touch are not on the same row: 0 to 50 and 50
    // to 100 do not overlap.
    return a.width() > 0 && std::min(a.bottom(), bande.bottom()) > std::max(a.top(), bande.top());
}

// Rows from the top: the top-most remaining unit opens a row; among the units
// that overlap its height, the left-most comes next.
QList<Unite> trierEnLecture(QList<Unite> restants)
{
    QList<Unite> tries;
    while (!restants.isEmpty()) {
        std::stable_sort(restants.begin(), restants.end(),
                         [](const Unite &a, const Unite &b) { return a.r.top() < b.r.top(); });
        // With A at top 10, left 300, height 50, B at top 20, left 0, and C at top 80, A sets the
        // band 10 to 60. B lies in it and further left, so it comes first; the next rounds take A,
        // then C. The band is worked out again for each pick.
        const QRectF bande = restants.first().r;
        qsizetype choisi = 0;
        int dansLaBande = 0;
        for (qsizetype i = 0; i < restants.size(); ++i) {
            if (!chevaucheVerticalement(restants[i].r, bande))
                continue;
            ++dansLaBande;
            // The second test is for a first unit without width, which fails its own band test:
            // any unit in the band then replaces it, wherever its left edge is.
            if (restants[i].r.left() < restants[choisi].r.left() ||
                !chevaucheVerticalement(restants[choisi].r, bande))
                choisi = i;
        }
        // With at most one unit in the band there is no row to order, and the top-most is taken.
        // This also covers a first unit without height, which nothing overlaps.
        if (dansLaBande <= 1)
            choisi = 0;
        tries << restants.takeAt(choisi);
    }
    return tries;
}

// The members of `conteneur` (a scope or a group): the nodes and groups whose
// nearest enclosing group below the container is the container itself.
void membres(const QQuickItem *item, bool prenables, QList<Unite> &sortie)
{
    const auto enfants = item->childItems();
    for (QQuickItem *enfant : enfants) {
        if (!enfant->isVisible() || !enfant->isEnabled())
            continue;
        const ParcoursAttache *a = Parcours::attache(enfant);
        const bool prenablesDessous = prenables && (!a || a->descendantsPrenables());
        if (a && a->noeud() && a->prenable() && !a->saute() && prenables)
            sortie << Unite{enfant, Parcours::rect(enfant), false};
        if (a && !a->descendantsParcourables())
            continue;
        // A group enters as a single unit with its own box, and `ordonner` sorts its inside
        // separately, so its members are not mixed with neighbours on the same row. An item that
        // is both node and group gives two units, the node first.
        if (estGroupe(enfant)) {
            QList<QQuickItem *> dedans;
            collecter(enfant, prenablesDessous, dedans);
            // A group with nothing to focus is left out, since its box could otherwise open a row
            // and affect the order of the others.
            if (!dedans.isEmpty())
                sortie << Unite{enfant, Parcours::rect(enfant), true};
            continue;
        }
        membres(enfant, prenablesDessous, sortie);
    }
}

void ordonner(const QQuickItem *conteneur, bool prenables, QList<QQuickItem *> &sortie)
{
    QList<Unite> unites;
    membres(conteneur, prenables, unites);
    for (const Unite &u : trierEnLecture(unites)) {
        if (u.groupe) {
            bool prenablesDessous = prenables;
            // A unit does not carry the permission of its branch, so it is worked out again by
            // climbing from the group to the container. The container itself is left out because
            // `prenables` already accounts for it.
            for (const QQuickItem *p = u.item; p && p != conteneur; p = p->parentItem())
                if (const ParcoursAttache *a = Parcours::attache(p); a && !a->descendantsPrenables())
                    prenablesDessous = false;
            ordonner(u.item, prenablesDessous, sortie);
        } else {
            sortie << u.item;
        }
    }
}

bool estVertical(Direction d)
{
    return d == Direction::Haut || d == Direction::Bas;
}

Direction opposee(Direction d)
{
    switch (d) {
    case Direction::Haut: return Direction::Bas;
    case Direction::Bas: return Direction::Haut;
    case Direction::Gauche: return Direction::Droite;
    case Direction::Droite: return Direction::Gauche;
    }
    return d;
}

double distanceAuBordLePlusProche(double x, double debut, double fin)
{
    // The distance is to an edge even when the point lies inside: for 50 between 40 and 100 it is
    // 10, not 0.
    return std::min(std::abs(x - debut), std::abs(x - fin));
}

// The geometric choice. Candidates lie beyond the current element in the
// direction (their centre past its edge). Those that overlap its band (its
// column for up and down, its row for left and right) are preferred, nearest
// along the move first, then nearest across it. Otherwise the one whose near
// edge is closest across the move wins, then the nearest along it.
QQuickItem *choisirDansLaDirection(const QRectF &depart, Direction d, const QList<QQuickItem *> &candidats)
{
    const QPointF c = depart.center();
    struct Candidat
    {
        QQuickItem *item;
        QRectF r;
    };
    QList<Candidat> eligibles;
    for (QQuickItem *item : candidats) {
        const QRectF r = Parcours::rect(item);
        // An item with exactly the box of the starting one lies in no direction from it.
        if (r == depart)
            continue;
        const QPointF rc = r.center();
        // The centre decides, not the near edge: going down from a box that ends at 150, one from
        // 140 to 180 qualifies because its centre is at 160, although the two overlap.
        const bool au_dela = d == Direction::Bas      ? rc.y() >= depart.bottom()
                             : d == Direction::Haut   ? rc.y() <= depart.top()
                             : d == Direction::Droite ? rc.x() >= depart.right()
                                                      : rc.x() <= depart.left();
        if (au_dela)
            eligibles << Candidat{item, r};
    }
    if (eligibles.isEmpty())
        return nullptr;
    const bool vertical = estVertical(d);
    auto dansLaBande = [&](const QRectF &r) {
        return vertical ? std::min(r.right(), depart.right()) > std::max(r.left(), depart.left())
                        : std::min(r.bottom(), depart.bottom()) > std::max(r.top(), depart.top());
    };
    auto le_long = [&](const QRectF &r) { return vertical ? std::abs(r.center().y() - c.y()) : std::abs(r.center().x() - c.x()); };
    auto en_travers = [&](const QRectF &r) { return vertical ? std::abs(r.center().x() - c.x()) : std::abs(r.center().y() - c.y()); };
    auto bord_en_travers = [&](const QRectF &r) {
        return vertical ? distanceAuBordLePlusProche(c.x(), r.left(), r.right())
                        : distanceAuBordLePlusProche(c.y(), r.top(), r.bottom());
    };
    QList<Candidat> bande;
    for (const Candidat &e : std::as_const(eligibles))
        if (dansLaBande(e.r))
            bande << e;
    if (!bande.isEmpty()) {
        // Any element in the band beats those outside it, however close they are. Among those in
        // the band the distance between centres along the move decides, and the one across it
        // breaks ties.
        return std::min_element(bande.cbegin(), bande.cend(), [&](const Candidat &a, const Candidat &b) {
                   const double la = le_long(a.r), lb = le_long(b.r);
                   return la != lb ? la < lb : en_travers(a.r) < en_travers(b.r);
               })->item;
    }
    // Going down from a box at 50 to 150, centre 100, an element at 300 to 400 is 200 away by its
    // near edge and one at 250 to 900 is 150 away. The second wins although its centre is further
    // off.
    return std::min_element(eligibles.cbegin(), eligibles.cend(), [&](const Candidat &a, const Candidat &b) {
               const double ta = bord_en_travers(a.r), tb = bord_en_travers(b.r);
               return ta != tb ? ta < tb : le_long(a.r) < le_long(b.r);
           })->item;
}

// Retraces the last directional move when this one goes the opposite way.
bool retracer(QQuickItem *portee, QQuickItem *courant, Direction d)
{
    ParcoursAttache *a = Parcours::attache(portee);
    if (!a || a->historique.isEmpty())
        return false;
    auto &historique = a->historique;
    const Direction premiere = historique.first().direction;
    // Going on in the direction the history began with is a new move for the caller to find and
    // append, so the record is left as it is.
    if (premiere == d)
        return false;
    // Taken by value, since the list is shortened or cleared below while the step is still in use.
    const ParcoursAttache::Pas dernier = historique.last();
    // The memory holds only while the focus stayed where the last move put it,
    // and a change of axis starts afresh.
    if (dernier.arrivee != courant || estVertical(premiere) != estVertical(d) || dernier.direction != opposee(d)) {
        historique.clear();
        return false;
    }
    historique.removeLast();
    QQuickItem *retour = dernier.depart;
    // The starting element may since have been hidden, disabled or moved out of the scope, or may
    // sit in another Flickable. The record is then dropped and the caller goes on to choose a
    // target itself.
    if (!retour || !Parcours::peutPrendre(retour) || !portee->isAncestorOf(retour) ||
        flickableEnglobant(retour) != flickableEnglobant(courant)) {
        historique.clear();
        return false;
    }
    // Going down from A to B to C and then up twice gives B, then A, even where geometry would
    // choose others. The way back is not recorded as a new step.
    Parcours::focaliser(retour, Qt::OtherFocusReason);
    return true;
}

// The nodes of one delegate of a list view that may take the focus.
QList<QQuickItem *> noeudsDeLaRangee(QQuickItem *rangee)
{
    QList<QQuickItem *> noeuds;
    if (Parcours::estNoeud(rangee) && Parcours::peutPrendre(rangee))
        noeuds << rangee;
    // The walk starts at the row and knows nothing of flags set above it, so each node is checked
    // again against all its ancestors.
    for (QQuickItem *n : Parcours::descendantsParcourables(rangee))
        if (Parcours::peutPrendre(n))
            noeuds << n;
    return noeuds;
}

// Up or Down inside a list view of rows: the node of the next row that has
// one, nearest across; the row is built first when the list has not made it
// (it builds only near its view). Null when the move leaves the list's rows
// (Up from the first row, anything from its footer): the geometric choice
// then applies.
QQuickItem *dansLaRangeeVoisine(QQuickItem *depuis, Direction d)
{
    QQuickItem *vue = nullptr;
    // The nearest enclosing item view or loader flagged as made of rows; lists without the flag
    // are passed over.
    for (QQuickItem *p = depuis->parentItem(); p && !vue; p = p->parentItem())
        if (const ParcoursAttache *a = Parcours::attache(p); a && a->rangees() && Parcours::porteeDuToolkit(p))
            vue = p;
    if (!vue)
        return nullptr;
    auto *contenu = vue->property("contentItem").value<QQuickItem *>();
    if (!contenu)
        return nullptr;
    const QPointF c = depuis->mapToItem(contenu, QPointF(depuis->width() / 2, depuis->height() / 2));
    int i = -1;
    // Called by name, as the view's class is private to Qt Quick. The index stays -1 when the
    // point lies on no row, as in the header or the footer.
    QMetaObject::invokeMethod(vue, "indexAt", Q_RETURN_ARG(int, i), Q_ARG(qreal, c.x()), Q_ARG(qreal, c.y()));
    const int pas = d == Direction::Bas ? 1 : -1;
    int j = i + pas;
    if (i < 0) {
        // The header: Down enters the first row.
        auto *entete = vue->property("headerItem").value<QQuickItem *>();
        if (d != Direction::Bas || !entete || !entete->isAncestorOf(depuis))
            return nullptr;
        j = 0;
    }
    const int n = vue->property("count").toInt();
    // Only the horizontal centre is used below, so the vertical jump that building a row may cause
    // does not invalidate this box.
    const QRectF r = Parcours::rect(depuis);
    // Rows with nothing to focus are passed over: from row 2, with row 3 holding only a title,
    // Down reaches row 4.
    for (; j >= 0 && j < n; j += pas) {
        QQuickItem *rangee = nullptr;
        QMetaObject::invokeMethod(vue, "itemAtIndex", Q_RETURN_ARG(QQuickItem *, rangee), Q_ARG(int, j));
        if (!rangee) {
            constexpr int contenir = 4; // ListView.Contain
            // Bringing the index into view makes the list build the row, which can then be
            // fetched; Contain scrolls no further than needed.
            QMetaObject::invokeMethod(vue, "positionViewAtIndex", Q_ARG(int, j), Q_ARG(int, contenir));
            QMetaObject::invokeMethod(vue, "itemAtIndex", Q_RETURN_ARG(QQuickItem *, rangee), Q_ARG(int, j));
        }
        if (!rangee)
            continue;
        const QList<QQuickItem *> noeuds = noeudsDeLaRangee(rangee);
        if (noeuds.isEmpty())
            continue;
        // A node whose width spans the starting centre beats any that does not: for a centre at
        // 150, a node from 100 to 400 wins over one from 160 to 250, although the latter's edge is
        // nearer. Then the nearest edge decides, then the left-most.
        return *std::min_element(noeuds.cbegin(), noeuds.cend(), [&](QQuickItem *a, QQuickItem *b) {
            const QRectF ra = Parcours::rect(a), rb = Parcours::rect(b);
            const double ea = distanceAuBordLePlusProche(r.center().x(), ra.left(), ra.right());
            const double eb = distanceAuBordLePlusProche(r.center().x(), rb.left(), rb.right());
            const bool dedansA = ra.left() <= r.center().x() && r.center().x() <= ra.right();
            const bool dedansB = rb.left() <= r.center().x() && r.center().x() <= rb.right();
            if (dedansA != dedansB)
                return dedansA;
            return ea != eb ? ea < eb : ra.left() < rb.left();
        });
    }
    return nullptr;
}

} // namespace

namespace {

// Runs `parcourir` over the subtree of `racine` unless it is closed to traversal.
template<class Parcourir>
QList<QQuickItem *> sousArbre(const QQuickItem *racine, Parcourir parcourir)
{
    // The root is not part of the result. A null root or one closed to traversal gives an empty
    // list, which callers take as nowhere to go.
    QList<QQuickItem *> sortie;
    const ParcoursAttache *a = racine ? Parcours::attache(racine) : nullptr;
    if (racine && (!a || a->descendantsParcourables()))
        parcourir(racine, !a || a->descendantsPrenables(), sortie);
    return sortie;
}

} // namespace

QList<QQuickItem *> Parcours::descendantsParcourables(const QQuickItem *racine)
{
    return sousArbre(racine, collecter);
}

QList<QQuickItem *> Parcours::ordreDeLecture(const QQuickItem *portee)
{
    return sousArbre(portee, ordonner);
}

QQuickItem *Parcours::premierDansLaDirection(const QQuickItem *portee, Direction d)
{
    const QList<QQuickItem *> noeuds = descendantsParcourables(portee);
    if (noeuds.isEmpty())
        return nullptr;
    auto cle = [d](QQuickItem *item) { return estVertical(d) ? rect(item).top() : rect(item).left(); };
    QList<QQuickItem *> tries = noeuds;
    // Nodes with equal keys keep their tree order. Going up with tops at 0, 100 and 100 therefore
    // yields the later of the last two.
    std::stable_sort(tries.begin(), tries.end(), [&](QQuickItem *a, QQuickItem *b) { return cle(a) < cle(b); });
    // Down and right start from the top or left; up and left from the bottom or right.
    return (d == Direction::Bas || d == Direction::Droite) ? tries.first() : tries.last();
}

bool Parcours::deplacer(QQuickItem *depuis, Direction d)
{
    if (!depuis)
        return false;
    // The focus rests on a scope that is not itself a node, so no element is focused yet: the move
    // enters the scope instead of leaving an element, and no step is recorded.
    const bool rienEnParticulier = estPortee(depuis) && !estNoeud(depuis);
    if (rienEnParticulier) {
        if (QQuickItem *premier = premierDansLaDirection(depuis, d)) {
            focaliser(premier);
            return true;
        }
        // A list or a loader holding the focus itself, with nothing inside
        // that way: the move starts from where it stands.
        if (!porteeDuToolkit(depuis))
            return false;
    }
    QQuickItem *p = porteeDeParcours(depuis);
    if (!p)
        return false;
    // Comes before the other choices, because it also clears a history that no longer fits the
    // current element before a new step is appended to it.
    if (retracer(p, depuis, d))
        return true;
    if (estVertical(d)) {
        // Tried before geometry, which knows only the rows already built and could jump past the
        // next one to an element outside the list.
        if (QQuickItem *voisin = dansLaRangeeVoisine(depuis, d)) {
            ParcoursAttache *memoire = attacheCree(p);
            memoire->historique << ParcoursAttache::Pas{depuis, voisin, d};
            focaliser(voisin);
            return true;
        }
    }
    QList<QQuickItem *> candidats = descendantsParcourables(p);
    candidats.removeAll(depuis);
    // Inside a list that is scrolled part-way, moves stay in the list while it has a target.
    if (QQuickItem *liste = flickableEnglobant(depuis); liste && !auBordDuDefilement(liste)) {
        QList<QQuickItem *> memeListe;
        for (QQuickItem *c : std::as_const(candidats))
            if (flickableEnglobant(c) == liste)
                memeListe << c;
        // The choice narrows to the list only if that yields a target; otherwise the whole scope
        // stays open and the move may leave the list. Nodes in a Flickable nested inside the list
        // have another nearest Flickable and do not count as its own.
        if (choisirDansLaDirection(rect(depuis), d, memeListe))
            candidats = memeListe;
    }
    QQuickItem *trouve = choisirDansLaDirection(rect(depuis), d, candidats);
    if (!trouve)
        return false;
    ParcoursAttache *memoire = attacheCree(p);
    memoire->historique << ParcoursAttache::Pas{depuis, trouve, d};
    focaliser(trouve);
    return true;
}

bool Parcours::suivant(QQuickItem *depuis, bool enAvant)
{
    if (!depuis)
        return false;
    const bool rienEnParticulier = estPortee(depuis) && !estNoeud(depuis);
    QQuickItem *p = rienEnParticulier ? depuis : porteeDeParcours(depuis);
    const QList<QQuickItem *> ordre = ordreDeLecture(p);
    if (ordre.isEmpty())
        return false;
    const qsizetype i = rienEnParticulier ? -1 : ordre.indexOf(depuis);
    QQuickItem *cible;
    // An element outside the order, such as a skipped node, starts from an end like an unfocused
    // scope. Otherwise the index wraps round: with four nodes, backwards from 0 gives (0 + 3) % 4
    // = 3, where subtracting one would go negative.
    if (i < 0)
        cible = enAvant ? ordre.first() : ordre.last();
    else
        cible = ordre[(i + (enAvant ? 1 : ordre.size() - 1)) % ordre.size()];
    // If Tab later came back to the same element, an arrow key could otherwise retrace a step made
    // before the Tab.
    oublierHistorique(p);
    focaliser(cible, enAvant ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    return true;
}

void Parcours::oublierHistorique(QQuickItem *portee)
{
    if (ParcoursAttache *a = attache(portee))
        a->historique.clear();
}

void Parcours::focaliser(QQuickItem *item, Qt::FocusReason raison)
{
    if (item)
        item->forceActiveFocus(raison);
}

// ---- root

RacineDuFocus::RacineDuFocus(QQuickItem *parent)
    : QQuickItem(parent)
{
    // Lets the root serve as the enclosing scope, and so hold the move history, for elements with
    // no nearer one.
    setFlag(ItemIsFocusScope);
}

void RacineDuFocus::keyPressEvent(QKeyEvent *e)
{
    // Refused at first and accepted at the end only if the focus moved, so that an unused key goes
    // on to the parent items.
    e->ignore();
    // Combinations with Control, Alt or Meta are left to others. Shift is not among them because
    // Shift+Tab needs it; with an arrow it is turned away below.
    if (!window() || (e->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)))
        return;
    QQuickItem *focus = window()->activeFocusItem();
    // The phase is not looked at, so a held key goes on moving the focus with each repeat.
    const ToucheLue lue = lireTouche(e);
    const bool majuscule = e->modifiers() & Qt::ShiftModifier;
    bool deplace = false;
    switch (lue.touche) {
    case Touche::Haut:
    case Touche::Bas:
    case Touche::Gauche:
    case Touche::Droite: {
        if (majuscule)
            return;
        const Direction d = lue.touche == Touche::Haut  ? Direction::Haut
                            : lue.touche == Touche::Bas ? Direction::Bas
                            : lue.touche == Touche::Gauche ? Direction::Gauche
                                                           : Direction::Droite;
        deplace = Parcours::deplacer(focus, d);
        break;
    }
    case Touche::Tab:
        // Either sign of a backward Tab is enough: the Shift modifier or the separate Backtab key.
        deplace = Parcours::suivant(focus, !(majuscule || e->key() == Qt::Key_Backtab));
        break;
    default:
        break;
    }
    e->setAccepted(deplace);
}

} // namespace quelso
