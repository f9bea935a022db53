#pragma once
// The two waits of a stop asked to a worker, on the interface side: first for
// the worker's control port when it has not arrived yet (the stop then goes as
// soon as it comes), then a grace for the worker to end by itself, after which
// its owner decides (cut the transfer, or leave a writer to finish).
#include <QObject>
#include <QTimer>

#include <functional>

namespace quelso {

class DelaisDArret {
public:
    DelaisDArret(QObject *proprietaire, int attentePilotageMs, int graceMs);

    // Starts the waits. With the control port known, `envoyerStop` runs now and
    // the grace starts; else the port is waited for, and without it in time
    // the grace starts with no stop sent. `finDeGrace` runs when the grace
    // passes.
    void demarrer(bool pilotageConnu, std::function<void()> envoyerStop, std::function<void()> finDeGrace);
    // The control port arrived: during its wait, the stop goes and the grace starts.
    void pilotageArrive();
    // Ends the waits; nothing runs any more.
    void arreter();
    bool actif() const { return etat_ != Etat::repos; }

private:
    enum class Etat { repos, pilotage, grace };

    void expirer();
    void commencerLaGrace();

    QTimer minuterie_;
    int attentePilotageMs_;
    int graceMs_;
    Etat etat_ = Etat::repos;
    std::function<void()> envoyerStop_;
    std::function<void()> finDeGrace_;
};

} // namespace quelso
