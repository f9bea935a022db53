#pragma once
// The hour format shared by the guide, the live page, the player and the
// live-channel cards: hours and minutes, two digits each, joined by ":".
#include <QDateTime>
#include <QString>

namespace quelso {

QString hhmm(const QDateTime &instant);

} // namespace quelso
