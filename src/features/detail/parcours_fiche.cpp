/*
 * Picks focus targets and scroll destinations from plain rectangles and numbers, so each result
 * depends on the arguments alone. The two row searches return an index into the caller's list, and
 * an empty optional means no match.
 */
#include "features/detail/parcours_fiche.h"

#include <algorithm>
#include <cmath>

namespace quelso {

std::optional<qsizetype> premiereDuRang(const QList<QRectF> &candidats)
{
    std::optional<qsizetype> meilleur;
    for (qsizetype i = 0; i < candidats.size(); ++i) {
        const QRectF &r = candidats[i];
        if (!(r.right() > 0))
            continue;
        if (!meilleur) {
            meilleur = i;
            continue;
        }
        // Each candidate is compared with the best so far, so on an exact tie the earlier index
        // stays.
        const QRectF &b = candidats[*meilleur];
        const bool plusHaut = r.top() < b.top() - kToleranceDeRang;
        const bool memeLigne = std::abs(r.top() - b.top()) <= kToleranceDeRang;
        if (plusHaut || (memeLigne && r.left() < b.left()))
            meilleur = i;
    }
    return meilleur;
}

std::optional<qsizetype> voisinDansLaBande(const QRectF &reference, const QList<QRectF> &candidats, SensLateral sens)
{
    for (qsizetype i = 0; i < candidats.size(); ++i) {
        const QRectF &c = candidats[i];
        if (c == reference)
            continue;
        const double milieu = c.center().x();
        const bool cote_ok = sens == SensLateral::droite ? milieu >= reference.right() : milieu <= reference.left();
        if (!cote_ok)
            continue;
        const double haut = std::max(c.top(), reference.top());
        const double bas = std::min(c.bottom(), reference.bottom());
        if (bas - haut > 0 && c.width() > 0)
            return i;
    }
    return std::nullopt;
}

std::optional<double> cibleDUneVue(double offset, double vue, double minimum, double maximum, bool versLeBas)
{
    // Raising the upper bound to at least the minimum keeps std::clamp's bounds in order. With
    // offset 300, a view of 1000 and a range of 0 to 600, down aims at 1100 and lands on 600.
    const double cible = std::clamp(offset + (versLeBas ? 0.8 : -0.8) * vue, minimum, std::max(minimum, maximum));
    if (std::abs(cible - offset) <= 1)
        return std::nullopt;
    return cible;
}

} // namespace quelso
