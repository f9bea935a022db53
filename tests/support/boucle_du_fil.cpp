/*
 * Tests the condition before each turn of the event loop, so one already true returns without
 * handling events, and once more after the deadline.
 */
#include "support/boucle_du_fil.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

namespace quelso::test {

bool tournerJusqua(const std::function<bool()> &condition, int ms)
{
    QElapsedTimer chrono;
    chrono.start();
    while (!condition()) {
        if (chrono.elapsed() > ms)
            return condition();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::usleep(200);
    }
    return true;
}

} // namespace quelso::test
