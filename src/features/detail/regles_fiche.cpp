/*
 * Formats a rating as one-decimal text, or nothing; NaN, infinity, zero and negative values all
 * count as no rating.
 */
#include "features/detail/regles_fiche.h"

#include <cmath>

namespace quelso {

std::optional<QString> noteDansLaLangue(std::optional<double> note, const QString &langue)
{
    if (!note || !(*note > 0) || !std::isfinite(*note))
        return std::nullopt;
    QString texte = QString::number(*note, 'f', 1);
    if (langue == QLatin1String("fr"))
        texte.replace(QLatin1Char('.'), QLatin1Char(','));
    return texte;
}

} // namespace quelso
