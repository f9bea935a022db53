/*
 * Replaces the monotonic clock and the timers with virtual time that moves only inside
 * tournerJusqua and avancer, without real waiting. `file_` orders callbacks by deadline, then
 * number; `echeances_` leads from a number back to its deadline, so both must change together.
 */
#include "support/temps_simule.h"

#include "core/horloge.h"

#include <QCoreApplication>

namespace quelso::test {

TempsSimule::TempsSimule() : ns_(std::make_shared<qint64>(0))
{
    // The lambda shares ownership of the time value, so it stays valid while the clock function is
    // held.
    poserHorlogeMonotone([ns = ns_] { return *ns; });
    poserMinuteries(this);
}

TempsSimule::~TempsSimule()
{
    poserMinuteries(nullptr);
    poserHorlogeMonotone({});
}

quint64 TempsSimule::armer(std::chrono::milliseconds delai, std::function<void()> rappel)
{
    const quint64 numero = ++dernier_;
    const qint64 echeance = *ns_ + std::max<qint64>(0, delai.count()) * 1'000'000;
    file_.emplace(std::pair(echeance, numero), std::move(rappel));
    echeances_.emplace(numero, echeance);
    return numero;
}

void TempsSimule::annuler(quint64 minuterie)
{
    if (auto it = echeances_.find(minuterie); it != echeances_.end()) {
        file_.erase(std::pair(it->second, minuterie));
        echeances_.erase(it);
    }
}

void TempsSimule::viderCeQuiEstDu()
{
    while (true) {
        QCoreApplication::processEvents();
        if (file_.empty() || file_.begin()->first.first > *ns_)
            return;
        auto premier = file_.begin();
        // The entry leaves both containers before the call, so the callback may arm or cancel
        // timers freely.
        std::function<void()> rappel = std::move(premier->second);
        echeances_.erase(premier->first.second);
        file_.erase(premier);
        rappel();
    }
}

// On failure the clock stays at the last deadline reached, not at the limit.
bool TempsSimule::tournerJusqua(const std::function<bool()> &condition, std::chrono::milliseconds limite)
{
    const qint64 fin = *ns_ + limite.count() * 1'000'000;
    while (true) {
        viderCeQuiEstDu();
        if (condition())
            return true;
        if (file_.empty() || file_.begin()->first.first > fin)
            return false;
        *ns_ = file_.begin()->first.first;
    }
}

// From 0 with timers at 3 and 12 ms, advancing 10 runs the first at 3 and ends at exactly 10.
void TempsSimule::avancer(std::chrono::milliseconds duree)
{
    const qint64 fin = *ns_ + duree.count() * 1'000'000;
    while (true) {
        viderCeQuiEstDu();
        if (file_.empty() || file_.begin()->first.first > fin)
            break;
        *ns_ = file_.begin()->first.first;
    }
    *ns_ = fin;
    viderCeQuiEstDu();
}

} // namespace quelso::test
