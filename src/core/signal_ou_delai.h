#pragma once
// Waits for an object's signal or a delay, whichever comes first, on the
// thread's timer source (core/minuteries.h).
//
// qCoro's signal awaiter with a timeout is not used for this: its slot is a
// queued call, and one queued just before the delay ended the wait still runs
// after it, on the awaiter's timer freed with the wait (a crash now and then
// on a loaded machine). Here the connection only fires a shared trigger,
// which nobody minds once the wait is over.
#include "core/minuteries.h"

#include <QCoroTask>
#include <QObject>

#include <chrono>

namespace quelso {

// True when the signal came before the delay ran out. An object that goes
// meanwhile sends nothing more: the delay then runs out.
template <class Emetteur, class Signal>
QCoro::Task<bool> signalOuDelai(Emetteur *emetteur, Signal signal, std::chrono::milliseconds delai)
{
    const Declencheur recu;
    const QMetaObject::Connection connexion =
        QObject::connect(emetteur, signal, emetteur, [recu] { recu.declencher(); });
    co_await patienter(delai, recu);
    QObject::disconnect(connexion);
    co_return recu.declenche();
}

} // namespace quelso
