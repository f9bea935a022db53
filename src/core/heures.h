#pragma once
// The hour format shared by the guide, the live page, the player and the
// live-channel cards: hours and minutes, two digits each, joined by ":".
#include <QDateTime>
#include <QString>

namespace quelso {

QString hhmm(const QDateTime &instant);
// The text with its first character in capitals; the empty text as it is.
QString cap(const QString &texte);

} // namespace quelso
