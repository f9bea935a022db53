#pragma once
// Once during the launch, reads the rows of the catalogue file that the first
// screens' reads touch, in the same orders and joins, and throws them away:
// the one effect is that those pages sit in the system's file cache when the
// home, live and guide screens ask for them.
#include <QCoroTask>
#include <QString>

namespace quelso {

// The folder part of a path (before the last "/" or "\"), or ".".
QString dbPathDir(const QString &chemin);
// The reads, on the caller's thread, on a read-only connection of their own;
// the number of rows read. Failures pass on.
qint64 lirePourPrechauffer(const QString &cheminBase);
// Runs the reads on a one-shot worker and logs their count and time, or
// "impossible"; never fails.
QCoro::Task<> prechaufferDisque(QString cheminBase);

} // namespace quelso
