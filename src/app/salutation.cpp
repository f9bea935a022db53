/*
 * Tells evening from day and keeps a greeting item up to date with the wall clock. Each armer
 * starts a one-shot wait until the next switch; the timeout rebuilds and re-arms. A timeout while
 * hidden does neither, so the timer then rests until surReprise, which rebuilds only if the day
 * part has changed.
 */
#include "app/salutation.h"

#include "core/horloge.h"
#include "platform/cycle_de_vie.h"

#include <QTimeZone>

#include <algorithm>
#include <limits>

namespace quelso {

namespace salutation {

bool estLeSoir(const QDateTime &heure) { return heure.time().hour() >= 18; }

std::chrono::milliseconds jusquAuBasculement(const QDateTime &heure)
{
    // At 17:59:30 the target is 18:00 the same day, 30 s away; at 18:00 it is already the next
    // midnight, 6 h away.
    const QDateTime cible = estLeSoir(heure) ? QDateTime(heure.date().addDays(1), QTime(0, 0), heure.timeZone())
                                             : QDateTime(heure.date(), QTime(18, 0), heure.timeZone());
    return std::chrono::milliseconds(std::max<qint64>(0, heure.msecsTo(cible)));
}

} // namespace salutation

SalutationVivante::SalutationVivante(QQuickItem *parent) : QQuickItem(parent)
{
    minuteur_.setSingleShot(true);
    connect(&minuteur_, &QTimer::timeout, this, [this] {
        // Only while shown: a greeting off screen stays as it is.
        if (!isVisible() || !window())
            return;
        construire();
        armer();
    });
}

SalutationVivante::~SalutationVivante()
{
    // The lifecycle object is touched only if it is still the current one, since cycle_ is a plain
    // pointer.
    if (cycle_ && cycleDeVieCourant() == cycle_)
        cycle_->oublier(*this);
}

void SalutationVivante::componentComplete()
{
    QQuickItem::componentComplete();
    cycle_ = cycleDeVieCourant();
    if (cycle_)
        cycle_->ecouter(*this);
    construire();
    armer();
}

void SalutationVivante::construire()
{
    const bool soir = salutation::estLeSoir(maintenantLocal());
    soir_ = soir;
    emit soirChange();
}

void SalutationVivante::armer()
{
    minuteur_.stop();
    const auto attente = salutation::jusquAuBasculement(maintenantLocal()) + std::chrono::seconds(1);
    minuteur_.start(static_cast<int>(std::min<qint64>(attente.count(), std::numeric_limits<int>::max())));
    // prochainBasculementMs shares this signal, so it is emitted even when soir_ is unchanged.
    emit soirChange();
}

void SalutationVivante::surReprise()
{
    if (!isVisible() || !window())
        return;
    if (salutation::estLeSoir(maintenantLocal()) != soir_)
        construire();
    armer();
}

} // namespace quelso
