#pragma once
#include <QString>

namespace quelso {

// A number written with at least two digits ("07", "12", "123").
inline QString deuxChiffres(qint64 n)
{
    return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0'));
}

} // namespace quelso
