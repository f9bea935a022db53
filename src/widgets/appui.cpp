/*
 * A press shows at once, while a release that comes too early is handed to a single-shot timer
 * that clears the state later. enfoncer stamps the start that relacher measures from, on a
 * monotonic clock that tests or callers can replace.
 */
#include "widgets/appui.h"

#include <QElapsedTimer>

namespace quelso {

AppuiCarte::AppuiCarte(QObject *parent)
    : QObject(parent)
    , m_horloge([] {
        static QElapsedTimer depart = [] {
            QElapsedTimer t;
            t.start();
            return t;
        }();
        return depart.nsecsElapsed() / 1000;
    })
{
    m_relache.setSingleShot(true);
    m_relache.setTimerType(Qt::PreciseTimer);
    connect(&m_relache, &QTimer::timeout, this, [this] { poser(false); });
}

void AppuiCarte::poser(bool enfonce)
{
    if (m_enfonce == enfonce)
        return;
    m_enfonce = enfonce;
    emit enfonceChange();
}

void AppuiCarte::enfoncer()
{
    // A release still pending from the previous click would otherwise end this new press early.
    m_relache.stop();
    m_debutUs = m_horloge();
    poser(true);
}

void AppuiCarte::relacher()
{
    if (!m_enfonce)
        return;
    const qint64 reste = dureeMinimaleUs - (m_horloge() - m_debutUs);
    m_debutUs = -1;
    // Rounded up so the wait is not cut short: with 59,500 µs left, the timer gets 60 ms.
    if (reste > 0)
        m_relache.start(int((reste + 999) / 1000));
    else
        poser(false);
}

void AppuiCarte::annulerAppui()
{
    m_relache.stop();
    m_debutUs = -1;
    poser(false);
}

int AppuiCarte::attenteRestanteMs() const
{
    return m_relache.isActive() ? m_relache.remainingTime() : -1;
}

} // namespace quelso
