/*
 * Answers clock reads from the system clocks, unless the calling thread has set its own function,
 * which then takes their place for that thread alone.
 */
#include "core/horloge.h"

#include <chrono>

namespace quelso {

namespace {
thread_local std::function<qint64()> t_monotone;
thread_local std::function<QDateTime()> t_murale;
} // namespace

qint64 monotoneNs()
{
    if (t_monotone)
        return t_monotone();
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

QDateTime maintenantLocal()
{
    if (t_murale)
        return t_murale();
    return QDateTime::currentDateTime();
}

qint64 murEnMs()
{
    // The replaced clock goes first here too, so that this and maintenantLocal tell the same time.
    if (t_murale)
        return t_murale().toMSecsSinceEpoch();
    return QDateTime::currentMSecsSinceEpoch();
}

void poserHorlogeMonotone(std::function<qint64()> ns) { t_monotone = std::move(ns); }

void poserHorlogeMurale(std::function<QDateTime()> maintenant) { t_murale = std::move(maintenant); }

} // namespace quelso
