#pragma once
// The geometric choices of a record page's remote traversal, on on-screen
// rectangles: which element of a row receives the focus when a written path
// aims at the row, and whether a row holds a neighbour beside the focused
// element. Pure functions; the focus layer supplies the rectangles.
#include <QList>
#include <QRectF>

#include <optional>

namespace quelso {

// Rows of elements are told apart with this tolerance on their tops.
inline constexpr double kToleranceDeRang = 4;

// The top-left candidate among rectangles in traversal order: one wholly
// scrolled out to the left (right edge at or below 0) never counts; a later
// one wins when its top is more than 4 px higher, or within 4 px and strictly
// further left. Nothing when none counts.
std::optional<qsizetype> premiereDuRang(const QList<QRectF> &candidats);

enum class SensLateral { gauche, droite };
// The first candidate beside `reference` in that direction (its horizontal
// centre past the reference's edge) that overlaps the reference's band by a
// positive height; a candidate equal to the reference is skipped.
std::optional<qsizetype> voisinDansLaBande(const QRectF &reference, const QList<QRectF> &candidats, SensLateral sens);

// Where one view's scroll lands: 0.8 × the view, clamped to the range; nothing
// when it would move 1 px or less.
std::optional<double> cibleDUneVue(double offset, double vue, double minimum, double maximum, bool versLeBas);

} // namespace quelso
