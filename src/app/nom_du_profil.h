#pragma once
// The name a profile shows. The profile made for a new device is stored as
// "Moi" (the account sync recognises its placeholder by that name); the
// English interface shows it as "Me". Any other name shows as written.
#include <QString>

namespace quelso {

inline QString nomAffiche(const QString &nom, bool francais)
{
    if (!francais && nom == QLatin1String("Moi"))
        return QStringLiteral("Me");
    return nom;
}

} // namespace quelso
