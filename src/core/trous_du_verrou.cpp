/*
 * Paces a long writer by comparing the count of lock requests with the value last seen. trou and
 * apresCommit both lead to pause, which waits, then takes the new count and restarts the clock.
 */
#include "core/trous_du_verrou.h"

#include "core/sql.h"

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

TrousDuVerrou::TrousDuVerrou(Attente attendre)
    : attendre_(attendre ? std::move(attendre) : Attente(&attendreLeFil)), demandesVues_(demandesDuVerrou())
{
}

bool TrousDuVerrou::attendu() const { return demandesDuVerrou() != demandesVues_; }

bool TrousDuVerrou::du() const { return attendu() && depuis_.ecouleMs() >= tenueMs; }

void TrousDuVerrou::pause()
{
    // Asked for during the pause: the asking writer had its turn.
    attendre_(trouMs);
    demandesVues_ = demandesDuVerrou();
    trous_.fetch_add(1, std::memory_order_relaxed);
    depuis_.redemarrer();
}

// Ignores tenueMs, unlike apresCommit: a request 10 ms after the last pause still gets one.
void TrousDuVerrou::trou()
{
    if (attendu())
        pause();
}

void TrousDuVerrou::apresCommit()
{
    if (du())
        pause();
    else
        attendre_(0);
}

} // namespace quelso
