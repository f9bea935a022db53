#pragma once
// The clock of the sync exchanges and of their stamps: the system's real time,
// which the server's own time is compared with.
#include <QDateTime>

namespace quelso {

// Now, in whole seconds since the epoch.
inline qint64 maintenantSynchroS() { return QDateTime::currentSecsSinceEpoch(); }

} // namespace quelso
