/*
 * Turns the age of the last sync into a short French or English text.
 */
#include "features/reglages/compte_reglages.h"

namespace quelso {

QString texteDerniereSynchro(std::optional<qint64> derniere, qint64 maintenant, bool francais)
{
    if (!derniere)
        return francais ? QStringLiteral("Jamais") : QStringLiteral("Never");
    const qint64 s = maintenant - *derniere;
    // A last sync later than maintenant gives a negative s and also lands here.
    if (s < 60)
        return francais ? QStringLiteral("il y a un instant") : QStringLiteral("moments ago");
    if (const qint64 min = s / 60; min < 60)
        return francais ? QStringLiteral("il y a %1 min").arg(min) : QStringLiteral("%1 min ago").arg(min);
    // Divisions round down: 7199 s gives 1 h, 172799 s gives 1 day.
    const qint64 h = s / 3600;
    if (h >= 24)
        return francais ? QStringLiteral("il y a %1 j").arg(s / 86400) : QStringLiteral("%1 d ago").arg(s / 86400);
    return francais ? QStringLiteral("il y a %1 h").arg(h) : QStringLiteral("%1 h ago").arg(h);
}

} // namespace quelso
