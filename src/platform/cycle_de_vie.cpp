/*
 * Keeps the current state, tells listeners of each change as transitions and then as the state
 * itself, and runs their exit work one after another before leaving. Subclasses drive it through
 * changer and demanderLaSortie. Both walk a copy of the listener list and check each entry against
 * the live one, because callbacks may change who is registered. Listeners are bare pointers, never
 * owned.
 */
#include "platform/cycle_de_vie.h"

#include <algorithm>
#include <vector>

namespace quelso {

QString motDeLEtat(EtatDeCycle etat)
{
    switch (etat) {
    case EtatDeCycle::detache: return QStringLiteral("detachee");
    case EtatDeCycle::repris: return QStringLiteral("active");
    case EtatDeCycle::inactif: return QStringLiteral("inactive");
    case EtatDeCycle::cache: return QStringLiteral("cachee");
    case EtatDeCycle::enPause: return QStringLiteral("reduite");
    }
    return QStringLiteral("active");
}

namespace {
CycleDeVie *g_cycle = nullptr;
} // namespace

CycleDeVie *cycleDeVieCourant() { return g_cycle; }

void poserCycleDeVie(CycleDeVie *cycle) { g_cycle = cycle; }

bool estCache(EtatDeCycle etat) { return etat == EtatDeCycle::cache || etat == EtatDeCycle::enPause; }

void CycleDeVie::ecouter(EcouteurDeCycle &ecouteur)
{
    // Registering twice keeps one entry, so one oublier is enough.
    if (!ecoute(&ecouteur))
        ecouteurs_.push_back(&ecouteur);
}

void CycleDeVie::oublier(EcouteurDeCycle &ecouteur) { std::erase(ecouteurs_, &ecouteur); }

bool CycleDeVie::ecoute(const EcouteurDeCycle *ecouteur) const
{
    return std::find(ecouteurs_.begin(), ecouteurs_.end(), ecouteur) != ecouteurs_.end();
}

void CycleDeVie::changer(EtatDeCycle etat)
{
    if (etat == etat_)
        return;
    const EtatDeCycle avant = std::exchange(etat_, etat);
    // Detached counts as neither visible nor hidden: going from it to repris gives surReprise
    // without surMontre.
    const bool visibleAvant = !estCache(avant) && avant != EtatDeCycle::detache;
    const bool visibleApres = !estCache(etat) && etat != EtatDeCycle::detache;
    // A listener may stop listening, or another start, while they are told;
    // one that stopped is told nothing more.
    const std::vector<EcouteurDeCycle *> ecouteurs = ecouteurs_;
    for (EcouteurDeCycle *e : ecouteurs) {
        // Compares addresses without dereferencing e, so it can be asked even after a callback
        // destroyed a listener that was forgotten first.
        const auto encore = [this, e] { return ecoute(e); };
        if (!encore())
            continue;
        if (etat == EtatDeCycle::detache) {
            e->surDetache();
        } else {
            // From enPause to repris a listener gets surRedemarrage, surMontre, surReprise, then
            // surEtat; from cache to enPause only surPause and surEtat, as it was already hidden.
            if (avant == EtatDeCycle::enPause && encore())
                e->surRedemarrage();
            if (estCache(avant) && visibleApres && encore())
                e->surMontre();
            if (visibleAvant && estCache(etat) && encore())
                e->surCache();
            if (etat == EtatDeCycle::enPause && encore())
                e->surPause();
            if (etat == EtatDeCycle::inactif && avant == EtatDeCycle::repris && encore())
                e->surInactif();
            if (etat == EtatDeCycle::repris && encore())
                e->surReprise();
        }
        if (encore())
            e->surEtat(etat);
    }
}

QCoro::Task<> CycleDeVie::demanderLaSortie(std::function<void()> sortir)
{
    if (sortieDemandee_)
        co_return;
    // Set before the first suspension, so a request arriving while exit work is awaited returns
    // without running its own sortir.
    sortieDemandee_ = true;
    const std::vector<EcouteurDeCycle *> ecouteurs = ecouteurs_;
    for (EcouteurDeCycle *e : ecouteurs) {
        // An exit work may end another listener: one no longer listening has none.
        if (!ecoute(e))
            continue;
        try {
            QCoro::Task<> tache = e->surDemandeDeSortie();
            co_await tache;
        } catch (...) {
            // One failing exit work never keeps the application from exiting.
        }
    }
    if (sortir)
        sortir();
}

QCoro::Task<> CycleDeVieFactice::simulerDemandeDeSortie()
{
    // The detached state is reported only after the exit work, with sorti already true.
    QCoro::Task<> sortie = demanderLaSortie([this] {
        sorti = true;
        changer(EtatDeCycle::detache);
    });
    co_await sortie;
}

} // namespace quelso
