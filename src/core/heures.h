#pragma once
// The hour format shared by the guide, the live page, the player and the
// live-channel cards: hours and minutes, two digits each, joined by ":".
#include <QDateTime>
#include <QString>

#include <functional>

namespace quelso {

QString hhmm(const QDateTime &instant);
// The text with its first character in capitals; the empty text as it is.
QString cap(const QString &texte);
// A time left as the player and the episode cards read it: whole minutes
// counted down ("1 min" while 60 to 119 s remain), written by `minutes`, and
// the last minute in seconds ("4 s").
QString tempsRestant(qint64 secondes, const std::function<QString(qint64)> &minutes);

} // namespace quelso
