/*
 * The environment is read again at every call, and an unset variable reads as empty, so it is
 * skipped.
 */
#include "platform/locale_plateforme.h"

#include <QLocale>

namespace quelso {

QString nomDeLaLocalePlateforme()
{
    for (const char *variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const QString valeur = qEnvironmentVariable(variable);
        if (!valeur.isEmpty())
            return valeur;
    }
    return QLocale::system().name();
}

} // namespace quelso
