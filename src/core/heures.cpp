#include "core/heures.h"

namespace quelso {

QString hhmm(const QDateTime &instant)
{
    const QTime t = instant.time();
    return QStringLiteral("%1:%2").arg(t.hour(), 2, 10, QLatin1Char('0')).arg(t.minute(), 2, 10, QLatin1Char('0'));
}

} // namespace quelso
