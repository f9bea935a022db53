#pragma once
// A one-shot worker: a thread of its own that runs one function and ends. It
// shares nothing with its caller but what the function captured by value, so
// it opens its own connection and installs its own log writer.
//
// Nobody waits for it where it was started: its thread is handed to the
// process's keeper of outliving threads, which joins it once it ends and which
// the exit waits on, so that no such thread still runs while the process tears
// down its static objects.
#include "core/boite_du_fil.h"

#include <QFuture>
#include <QPromise>
#include <QString>

#include <chrono>
#include <exception>
#include <memory>
#include <optional>
#include <thread>
#include <type_traits>

namespace quelso {

// Names the calling thread as system tools show it (cut to 15 bytes).
void nommerLeFil(const QString &nom);

// Keeps `fil` until it ends, `fin` being signalled as its very last act; the
// threads already ended are joined meanwhile. Any thread.
void garderLeFilJusquaSaFin(std::thread fil, std::shared_ptr<FinDuFil> fin);
// Joins every kept thread that ends within `delai` (all of them share it);
// answers how many still run.
int attendreLesFilsGardes(std::chrono::milliseconds delai);
// Ends, within `delai` in all, every thread of ours whose work may still
// call back into the interface or end on its own: the kept threads are
// joined, the work of the network pool and of Qt's global pool is waited for
// and their idle threads are ended. Answers how many kept threads or pools
// still run. A window and its engine are torn down after it: while they go,
// no thread of ours calls back into an object being deleted, nor ends and
// takes its event loop with it under a post.
int attendreLaFinDesFils(std::chrono::milliseconds delai);

// Runs `travail` on a new thread; the future holds its value, or its failure
// (rethrown by QFuture::result / waitForFinished).
template <class F>
QFuture<std::invoke_result_t<F>> lancerIsolatPonctuel(const QString &nom, F travail)
{
    using T = std::invoke_result_t<F>;
    auto promesse = std::make_shared<QPromise<T>>();
    QFuture<T> futur = promesse->future();
    promesse->start();
    auto fin = std::make_shared<FinDuFil>();
    std::thread fil([promesse, nom, fin, travail = std::optional<F>(std::move(travail))]() mutable {
        nommerLeFil(nom);
        try {
            if constexpr (std::is_void_v<T>)
                (*travail)();
            else
                promesse->addResult((*travail)());
        } catch (...) {
            promesse->setException(std::current_exception());
        }
        promesse->finish();
        // What the work captured goes before the end is told.
        travail.reset();
        promesse.reset();
        fin->signaler();
    });
    garderLeFilJusquaSaFin(std::move(fil), std::move(fin));
    return futur;
}

} // namespace quelso
