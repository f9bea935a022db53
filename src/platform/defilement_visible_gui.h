#pragma once
// Scrolling a focused element into view inside the Flickables (ListView,
// GridView...) that enclose it, and the test of whether it already is in view.
class QQuickItem;

namespace quelso {

// The nearest Flickable strictly above `item`, or null.
QQuickItem *flickableEnglobant(const QQuickItem *item);
// Whether a Flickable scrolls vertically (else horizontally).
bool defileVerticalement(const QQuickItem *flickable);
// Whether a Flickable rests at one end of its scroll range (or cannot scroll).
bool auBordDuDefilement(const QQuickItem *flickable);

// Scrolls every enclosing Flickable, nearest first, so that the item sits at
// `alignement` of each view (0.5: centred), within the scroll range, animated
// over `dureeMs` with an ease-out cubic curve (at once when 0).
void assurerVisible(QQuickItem *item, double alignement = 0.5, int dureeMs = 200);

// Scrolls the vertical Flickable that holds `rangee` so that the row's top
// sits `retraitHaut` below the view's top, or so that the view starts at its
// beginning when `auDebut`; where that would leave `carte` (inside the row)
// partly below the view, the card's bottom sits at the view's bottom instead.
// Within the scroll range, animated as `assurerVisible`, whose scrolls it
// replaces.
void montrerLaRangee(QQuickItem *rangee, QQuickItem *carte, double retraitHaut, bool auDebut, int dureeMs = 200);

// Stops the scrolls `assurerVisible` started on a Flickable: a view put
// somewhere at once stays there rather than being carried on by them.
void arreterLesDefilements(QQuickItem *flickable);

// False when the item has no laid-out box; otherwise whether it lies, for each
// enclosing Flickable with a laid-out box (nearest first), inside it: in a
// vertical one at least 24 inside its top and bottom, in a horizontal one
// between its left and right edges.
bool estVisibleDansSesDefilements(const QQuickItem *item);

} // namespace quelso
