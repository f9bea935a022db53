#pragma once
// Focus traversal for keyboard and remote, which Qt Quick's KeyNavigation and
// Tab chain do not give: focus nodes with traversal flags, reading order, the
// geometric directional move with its memory, and the root that turns the arrow
// keys and Tab that no element handled into focus moves.
//
// Focus scopes are Qt Quick's FocusScope items; a scope's remembered child is
// the item that holds the focus inside it (QQuickItem::scopedFocusItem), which
// the scope gives the focus back to when it is focused itself.
// A focus node is an item marked `Parcours.noeud: true` (TorvFocusable is one).
#include <QList>
#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QRectF>
#include <QtQml/qqmlregistration.h>

namespace quelso {

enum class Direction { Haut, Bas, Gauche, Droite };

class ParcoursAttache : public QObject
{
    Q_OBJECT
    QML_ANONYMOUS
    // The item is a focus node: it can hold the primary focus.
    Q_PROPERTY(bool noeud READ noeud WRITE setNoeud NOTIFY change)
    // The node may take the focus (false keeps it out of focus).
    Q_PROPERTY(bool prenable READ prenable WRITE setPrenable NOTIFY change)
    // Skipped by traversal (it can still be focused directly); its descendants are not.
    Q_PROPERTY(bool saute READ saute WRITE setSaute NOTIFY change)
    // False keeps every descendant out of traversal (a hidden tab, a covered page).
    Q_PROPERTY(bool descendantsParcourables READ descendantsParcourables WRITE setDescendantsParcourables NOTIFY change)
    // False forbids the focus to every descendant.
    Q_PROPERTY(bool descendantsPrenables READ descendantsPrenables WRITE setDescendantsPrenables NOTIFY change)
    // A traversal group: its members are ordered together, as one unit among their neighbours.
    Q_PROPERTY(bool groupe READ groupe WRITE setGroupe NOTIFY change)
    // On a vertical list view whose delegates are rows (the home's rails): Up
    // and Down go to the next row that holds a node, built first when the
    // list has not made it yet, and to its node nearest across.
    Q_PROPERTY(bool rangees READ rangees WRITE setRangees NOTIFY change)

public:
    explicit ParcoursAttache(QObject *objet);

    bool noeud() const { return m_noeud; }
    void setNoeud(bool v);
    bool prenable() const { return m_prenable; }
    void setPrenable(bool v);
    bool saute() const { return m_saute; }
    void setSaute(bool v);
    bool descendantsParcourables() const { return m_descendantsParcourables; }
    void setDescendantsParcourables(bool v);
    bool descendantsPrenables() const { return m_descendantsPrenables; }
    void setDescendantsPrenables(bool v);
    bool groupe() const { return m_groupe; }
    void setGroupe(bool v);
    bool rangees() const { return m_rangees; }
    void setRangees(bool v);

    // On a scope: the directional moves made inside it, oldest first, so that a
    // move back in the opposite direction returns where it came from.
    struct Pas
    {
        QPointer<QQuickItem> depart;
        QPointer<QQuickItem> arrivee;
        Direction direction;
    };
    QList<Pas> historique;

signals:
    void change();

private:
    bool m_noeud = false;
    bool m_prenable = true;
    bool m_saute = false;
    bool m_descendantsParcourables = true;
    bool m_descendantsPrenables = true;
    bool m_groupe = false;
    bool m_rangees = false;
};

class Parcours : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Parcours only carries attached properties")
    QML_ATTACHED(quelso::ParcoursAttache)

public:
    static ParcoursAttache *qmlAttachedProperties(QObject *objet);
    // The item's flags: null when it has none; `creer` makes them.
    static ParcoursAttache *attache(const QQuickItem *item);
    static ParcoursAttache *attacheCree(QQuickItem *item);

    static bool estNoeud(const QQuickItem *item);
    static bool estPortee(const QQuickItem *item);
    // A node that is visible, enabled, allowed to take the focus, under no
    // ancestor that forbids the focus to its descendants.
    static bool peutPrendre(const QQuickItem *item);
    // The nearest enclosing focus scope (the item itself excluded).
    static QQuickItem *portee(const QQuickItem *item);
    // Where the arrow keys and Tab look for a target: the nearest enclosing
    // focus scope that the program drew (a page, a menu, a panel), past the
    // scopes the toolkit makes of every Loader and list or grid view.
    static QQuickItem *porteeDeParcours(const QQuickItem *item);
    // A Loader or an item view: a focus scope by the toolkit's own make.
    static bool porteeDuToolkit(const QQuickItem *item);
    static QQuickItem *enfantRetenu(const QQuickItem *portee);
    // The item's bounding box in window coordinates.
    static QRectF rect(const QQuickItem *item);

    // The nodes below `racine` that traversal may reach, in item-tree order.
    static QList<QQuickItem *> descendantsParcourables(const QQuickItem *racine);
    // Those nodes in reading order (rows top to bottom, each left to right), a
    // traversal group's members kept together where the group stands.
    static QList<QQuickItem *> ordreDeLecture(const QQuickItem *portee);
    // Where a directional move enters a scope whose focus is nowhere in particular.
    static QQuickItem *premierDansLaDirection(const QQuickItem *portee, Direction d);

    // Moves the focus from `depuis` (the primary focus) in a direction; false when
    // there is nowhere to go. A move opposite to the previous ones retraces them.
    static bool deplacer(QQuickItem *depuis, Direction d);
    // Next (or previous) node in reading order, wrapping around.
    static bool suivant(QQuickItem *depuis, bool enAvant = true);
    // Forgets the directional memory of a scope.
    static void oublierHistorique(QQuickItem *portee);

    static void focaliser(QQuickItem *item, Qt::FocusReason raison = Qt::OtherFocusReason);
};

// The root of the focus tree of a window: a focus scope that turns the arrow
// keys and Tab left unhandled by the focused element and its ancestors into
// directional and reading-order moves.
class RacineDuFocus : public QQuickItem
{
    Q_OBJECT
    QML_ELEMENT

public:
    explicit RacineDuFocus(QQuickItem *parent = nullptr);

protected:
    void keyPressEvent(QKeyEvent *evenement) override;
};

} // namespace quelso
