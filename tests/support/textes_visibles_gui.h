#pragma once
// The texts a user sees in a window: every text item that is shown, not faded
// out along its parents, not empty and at least partly inside the window and
// inside every clipping parent. Meant for checks such as "after a language
// switch, the window reads as it reads when opened in that language".
#include <QList>
#include <QRectF>
#include <QString>
#include <QStringList>

class QQuickItem;
class QQuickWindow;

namespace quelso::test {

struct TexteVisible {
    QString texte;
    // The item's class and object name, then its parents' up to the window.
    QString chemin;
    // In window coordinates.
    QRectF cadre;
};

// In the order of the item tree (painting order within a parent).
QList<TexteVisible> textesVisibles(QQuickWindow *fenetre);
QList<TexteVisible> textesVisibles(QQuickItem *racine);

// The texts alone, sorted: two windows that read the same give equal lists,
// whatever the order their items were made in.
QStringList textesVisiblesTries(QQuickWindow *fenetre);

// What a popup on screen (a tooltip, shown or fading) under `racine` says,
// or "" when none shows.
QString bulleALEcran(QQuickItem *racine);

// One line per text ("texte  ← chemin"), for a failure message.
QString decrire(const QList<TexteVisible> &textes);

} // namespace quelso::test
