#pragma once
// The gradients laid over a record page's hero picture. The rule that
// chooses them is the page's; their colours here are the page colour fading
// out, until the record page's own hero supplies its measured ones.
#include "features/detail/premier_ecran.h"
#include "widgets/verre_givre_recette.h"

#include <QList>
#include <QPointF>

namespace quelso {

// A linear gradient between two points, in the hero's box (0..1 on each axis).
struct DegradeDuHeros
{
    QPointF de, a;
    QList<ArretDeDegrade> arrets;
    bool operator==(const DegradeDuHeros &) const = default;
};

struct DegradesDuHeros
{
    // The left gradient when (side margin + 1.33 × column) / page width is at
    // most 0.8, then always the bottom gradient.
    static QList<DegradeDuHeros> degrades(const PlanPleinCadre &plan, const CotesFiche &cotes);
    static DegradeDuHeros gauche(const CotesFiche &cotes);
    static DegradeDuHeros bas(const PlanPleinCadre &plan, const CotesFiche &cotes);
};

} // namespace quelso
