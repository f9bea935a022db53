#pragma once
// How the arrow keys leave the search field: to the first history chip, to
// the first card below the field, to a real neighbour in the direction, or
// into the shell's menu. The geometry works on window rectangles of the focus
// nodes of the field's scope.
#include <QObject>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

namespace quelso {

class ClavierDeRecherche : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    explicit ClavierDeRecherche(QObject *parent = nullptr) : QObject(parent) {}

    // Directions as the focus traversal numbers them: 0 up, 1 down, 2 left, 3 right.
    // Whether a node of the field's scope lies in the direction and overlaps
    // the field across it (a wrapper holding the field is no neighbour).
    Q_INVOKABLE static bool voisinReel(QQuickItem *noeud, int direction);
    // The first focusable node whose top is below the field's bottom: the
    // smallest top, then (within half a pixel) the smallest left.
    Q_INVOKABLE static QQuickItem *premiereCarte(QQuickItem *noeud);
    // Forgets the directional memory of the field's scope, then focuses `carte`.
    Q_INVOKABLE static void focaliserCarte(QQuickItem *noeud, QQuickItem *carte);
    // Whether `item` can take the focus and shows a non-empty rectangle.
    Q_INVOKABLE static bool prenableAlEcran(QQuickItem *item);
    Q_INVOKABLE static bool deplacer(QQuickItem *noeud, int direction);
    Q_INVOKABLE static bool entrerDansLeMenu(QQuickItem *noeud, int direction);
    Q_INVOKABLE static void focaliser(QQuickItem *item);
    // Whether nothing holds the window's focus, or a focus scope itself does.
    Q_INVOKABLE static bool focusPerdu(QQuickItem *contexte);
};

} // namespace quelso
