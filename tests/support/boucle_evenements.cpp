/*
 * Alternates event loop turns with 1 ms sleeps, then tests the condition again, so it must be one
 * that stays true.
 */
#include "support/boucle_evenements.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

namespace quelso::test {

bool attendre(const std::function<bool()> &condition, int ms)
{
    QElapsedTimer t;
    t.start();
    while (!condition() && t.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(1);
    }
    return condition();
}

} // namespace quelso::test
