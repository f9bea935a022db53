/*
 * Spreads one track choice over four entries of the key-value table. The time entry carries no
 * genre, so an audio and a subtitle choice for one key share it, the later overwriting.
 */
#include "player/memoire_des_pistes.h"

#include "core/db.h"

#include <QDateTime>

namespace quelso {

void memoriserPiste(TorvDb &db, const QString &cle, const QString &genre, const QString &id, const QString &langue,
                    const QString &titre)
{
    const QString racine = QStringLiteral("track.") + genre;
    db.setKv(racine + QLatin1Char('.') + cle, id);
    db.setKv(racine + QStringLiteral(".lang.") + cle, langue);
    db.setKv(racine + QStringLiteral(".titre.") + cle, titre);
    db.setKv(QStringLiteral("track.ts.") + cle, QString::number(QDateTime::currentSecsSinceEpoch()));
}

} // namespace quelso
