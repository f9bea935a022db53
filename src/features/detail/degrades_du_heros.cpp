#include "features/detail/degrades_du_heros.h"

namespace quelso {

namespace {

constexpr QRgb kPage = 0xFF0B0A0F;

QColor page(double alpha)
{
    QColor c = QColor::fromRgba(kPage);
    c.setAlphaF(float(alpha));
    return c;
}

} // namespace

QList<DegradeDuHeros> DegradesDuHeros::degrades(const PlanPleinCadre &plan, const CotesFiche &cotes)
{
    QList<DegradeDuHeros> liste;
    if (cotes.largeur > 0 && (cotes.marge + 1.33 * cotes.colonne) / cotes.largeur <= 0.8)
        liste << gauche(cotes);
    liste << bas(plan, cotes);
    return liste;
}

DegradeDuHeros DegradesDuHeros::gauche(const CotesFiche &cotes)
{
    // Dark behind the text column, clear past it.
    const double fin = cotes.largeur > 0 ? std::min(1.0, (cotes.marge + 1.33 * cotes.colonne) / cotes.largeur) : 1.0;
    return {QPointF(0, 0.5), QPointF(1, 0.5), {{0, page(0.85)}, {fin, page(0)}, {1, page(0)}}};
}

DegradeDuHeros DegradesDuHeros::bas(const PlanPleinCadre &plan, const CotesFiche &)
{
    // Clear above the split line, the page colour at the hero's foot.
    const double debut =
        plan.hauteurDuHeros > 0 ? std::clamp(plan.ligneDePartage / plan.hauteurDuHeros, 0.0, 1.0) * 0.5 : 0.5;
    return {QPointF(0.5, 0), QPointF(0.5, 1), {{0, page(0)}, {debut, page(0)}, {1, page(1)}}};
}

} // namespace quelso
