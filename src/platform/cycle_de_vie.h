#pragma once
// The application's lifecycle as the program's services hear it: resumed,
// inactive, hidden, paused and detached, with the transitions between them
// (shown, hidden, restarted...) and the request to exit.
//
// Listeners are called in the order they registered. An exit request is never
// refused: each listener's exit work runs, in that order, and then the
// application exits.
//
// This part needs no window: the window's layer (cycle_de_vie_gui.h) turns
// Qt's application state, the window's visibility and its close event into
// states, and the fake below is driven by tests.
#include <QCoroTask>
#include <QString>

#include <functional>
#include <vector>

namespace quelso {

enum class EtatDeCycle {
    detache, // the application is going away
    repris,  // visible and in front
    inactif, // visible, without the focus
    cache,   // not shown
    enPause, // minimised
};

// "detachee", "active", "inactive", "cachee", "reduite".
QString motDeLEtat(EtatDeCycle etat);
// Hidden and paused count as hidden; the others as visible.
bool estCache(EtatDeCycle etat);

// A listener of the lifecycle: each owner overrides what it cares about.
class EcouteurDeCycle {
public:
    virtual ~EcouteurDeCycle() = default;
    // Every change of state.
    virtual void surEtat(EtatDeCycle) {}
    // The transitions, each with the state it came from known.
    virtual void surReprise() {}     // to resumed
    virtual void surInactif() {}     // from resumed to inactive
    virtual void surMontre() {}      // from hidden or paused to a visible state
    virtual void surCache() {}       // from a visible state to hidden or paused
    virtual void surRedemarrage() {} // from paused to any other state but detached
    virtual void surPause() {}       // to paused
    virtual void surDetache() {}     // to detached
    // The exit work; the application exits once every listener's work ended.
    virtual QCoro::Task<> surDemandeDeSortie() { co_return; }
};

class CycleDeVie {
public:
    CycleDeVie() = default;
    virtual ~CycleDeVie() = default;
    CycleDeVie(const CycleDeVie &) = delete;
    CycleDeVie &operator=(const CycleDeVie &) = delete;

    EtatDeCycle etat() const { return etat_; }

    // `ecouteur` is told until `oublier`; it must be forgotten before it goes.
    void ecouter(EcouteurDeCycle &ecouteur);
    void oublier(EcouteurDeCycle &ecouteur);

protected:
    // Reports a new state to the listeners; the same state twice is no change.
    void changer(EtatDeCycle etat);
    // Runs every listener's exit work in registration order (a failing one
    // does not stop the others), then `sortir`. Only the first request runs.
    QCoro::Task<> demanderLaSortie(std::function<void()> sortir);
    bool sortieDemandee() const { return sortieDemandee_; }

private:
    bool ecoute(const EcouteurDeCycle *ecouteur) const;

    EtatDeCycle etat_ = EtatDeCycle::repris;
    bool sortieDemandee_ = false;
    // In registration order.
    std::vector<EcouteurDeCycle *> ecouteurs_;
};

// The lifecycle of the program's window, which start-up makes with the window
// and listens to first; null before (and in tests that give none).
CycleDeVie *cycleDeVieCourant();
// Installs `cycle` (kept alive by the caller); nullptr forgets it.
void poserCycleDeVie(CycleDeVie *cycle);

// For tests: states and exit requests are told.
class CycleDeVieFactice final : public CycleDeVie {
public:
    void simuler(EtatDeCycle etat) { changer(etat); }
    // Ends once every exit work ended; `sorti` is then true.
    QCoro::Task<> simulerDemandeDeSortie();
    bool sorti = false;
};

} // namespace quelso
