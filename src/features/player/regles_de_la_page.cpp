/*
 * Pairs mouse clicks, thins position events to whole seconds, queues a film's duration and words a
 * duration. The two classes remember the last input between calls, so each needs its own object
 * per stream of events. The two functions keep nothing: the once-per-load guard is the caller's
 * flag.
 */
#include "features/player/regles_de_la_page.h"

#include "core/db.h"
#include "data/models.h"
#include "data/repo/repo.h"

#include <cmath>

namespace quelso {

bool DoubleClicSouris::clic(qint64 tempsMs, QPointF position)
{
    if (temps_) {
        const qint64 ecart = tempsMs - *temps_;
        const QPointF d = position - position_;
        if (ecart >= 0 && ecart < kDelaiMs && std::hypot(d.x(), d.y()) < kDistance) {
            // Forgetting the pair stops a third quick click from completing another: clicks at 0,
            // 100 and 200 ms give false, true, false.
            temps_.reset();
            return true;
        }
    }
    temps_ = tempsMs;
    position_ = position;
    return false;
}

std::optional<qint64> PositionGrossiere::entrer(qint64 microsecondes)
{
    const qint64 seconde = microsecondes / 1'000'000;
    if (derniere_ == seconde)
        return std::nullopt;
    derniere_ = seconde;
    return seconde;
}

bool ecrireDureeDuFilm(TorvDb &db, const PlayLoad &load, double dureeMoteurS, bool &dejaEcrite)
{
    if (dejaEcrite || load.isLive || load.itemType != kTypeFilm || load.itemKey.isEmpty())
        return false;
    const qint64 secondes = static_cast<qint64>(std::trunc(dureeMoteurS));
    if (secondes <= 0)
        return false;
    const std::optional<QString> flux = Repo::streamOfKey(load.itemKey);
    if (!flux)
        return false;
    // Raised only once a positive duration and a stream id are known, so an earlier refused call
    // leaves later ones free to try.
    dejaEcrite = true;
    db.ecrireGeste(QStringLiteral("vod-duree|") + *flux,
                   {EcritureSql{QStringLiteral("UPDATE vod SET duration_s = ? WHERE stream_id = ? AND "
                                               "(duration_s IS NULL OR duration_s <= 0);"),
                                {secondes, *flux}}});
    return true;
}

QString dureeEcrite2(double secondes)
{
    const qint64 entieres = static_cast<qint64>(std::trunc(secondes));
    // Rounded before the split into hours: 3599 s gives 60 and reads "1 h", not "60 min".
    const qint64 m = static_cast<qint64>(std::round(entieres / 60.0));
    if (m < 60)
        return QString::number(m) + QStringLiteral(" min");
    const qint64 h = m / 60;
    const qint64 r = m % 60;
    if (r == 0)
        return QString::number(h) + QStringLiteral(" h");
    return QStringLiteral("%1 h %2").arg(h).arg(r, 2, 10, QLatin1Char('0'));
}

} // namespace quelso
