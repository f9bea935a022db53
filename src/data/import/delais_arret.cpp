/*
 * Runs the two waits of a stop on one single-shot timer, the state telling which of them a timeout
 * ends. The path goes from rest to the wait for the port, then to the grace, and back to rest; a
 * known port skips the first wait.
 */
#include "data/import/delais_arret.h"

namespace quelso {

DelaisDArret::DelaisDArret(QObject *proprietaire, int attentePilotageMs, int graceMs)
    : attentePilotageMs_(attentePilotageMs), graceMs_(graceMs)
{
    minuterie_.setSingleShot(true);
    minuterie_.setTimerType(Qt::PreciseTimer); // the grace is at least what it says
    QObject::connect(&minuterie_, &QTimer::timeout, proprietaire, [this] { expirer(); });
}

void DelaisDArret::demarrer(bool pilotageConnu, std::function<void()> envoyerStop, std::function<void()> finDeGrace)
{
    envoyerStop_ = std::move(envoyerStop);
    finDeGrace_ = std::move(finDeGrace);
    if (pilotageConnu) {
        if (envoyerStop_)
            envoyerStop_();
        commencerLaGrace();
    } else {
        etat_ = Etat::pilotage;
        minuterie_.start(attentePilotageMs_);
    }
}

void DelaisDArret::pilotageArrive()
{
    // A port that comes outside its wait changes nothing, even during a grace that began without a
    // stop.
    if (etat_ != Etat::pilotage)
        return;
    minuterie_.stop();
    if (envoyerStop_)
        envoyerStop_();
    commencerLaGrace();
}

void DelaisDArret::arreter()
{
    etat_ = Etat::repos;
    minuterie_.stop();
}

void DelaisDArret::commencerLaGrace()
{
    etat_ = Etat::grace;
    minuterie_.start(graceMs_);
}

void DelaisDArret::expirer()
{
    if (etat_ == Etat::pilotage) {
        // No control port in time: no stop went out; the grace still runs.
        commencerLaGrace();
        return;
    }
    if (etat_ != Etat::grace)
        return;
    // Back at rest before the callback runs, so that it sees actif() false.
    etat_ = Etat::repos;
    if (finDeGrace_)
        finDeGrace_();
}

} // namespace quelso
