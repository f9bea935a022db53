#pragma once
// The record page's decorations and hero gradients, as the page and the
// start-up warm-up draw them. The hero's left and bottom gradients keep the
// rule that chooses them; their colours here are the page colour fading out,
// until the record page's own hero supplies its measured ones.
#include "features/detail/premier_ecran.h"
#include "widgets/decor_de_boite.h"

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

struct DecorsDeFiche
{
    static DecorDeBoite boutonPrincipal(bool survole);
    static DecorDeBoite bordeSurNuit(bool survole);
    static DecorDeBoite badgeBorde();
};

} // namespace quelso
