#include "core/heures.h"

#include <algorithm>

namespace quelso {

QString hhmm(const QDateTime &instant)
{
    const QTime t = instant.time();
    return QStringLiteral("%1:%2").arg(t.hour(), 2, 10, QLatin1Char('0')).arg(t.minute(), 2, 10, QLatin1Char('0'));
}

QString cap(const QString &texte)
{
    if (texte.isEmpty())
        return texte;
    // A character outside the basic plane is a surrogate pair: upper-case it whole.
    const qsizetype n = texte.at(0).isHighSurrogate() && texte.size() > 1 ? 2 : 1;
    return texte.left(n).toUpper() + texte.mid(n);
}

QString tempsRestant(qint64 secondes, const std::function<QString(qint64)> &minutes)
{
    const qint64 s = std::max<qint64>(0, secondes);
    return s < 60 ? QStringLiteral("%1 s").arg(s) : minutes(s / 60);
}

} // namespace quelso
