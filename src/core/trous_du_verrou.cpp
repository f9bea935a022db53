#include "core/trous_du_verrou.h"

#include <chrono>
#include <thread>

namespace quelso {

void attendreLeFil(qint64 ms)
{
    if (ms <= 0)
        std::this_thread::yield();
    else
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

TrousDuVerrou::TrousDuVerrou(Attente attendre) : attendre_(attendre ? std::move(attendre) : Attente(&attendreLeFil)) {}

bool TrousDuVerrou::du() const { return depuis_.ecouleMs() >= tenueMs; }

void TrousDuVerrou::trou()
{
    attendre_(trouMs);
    trous_.fetch_add(1, std::memory_order_relaxed);
    depuis_.redemarrer();
}

void TrousDuVerrou::apresCommit()
{
    if (du())
        trou();
    else
        attendre_(0);
}

} // namespace quelso
