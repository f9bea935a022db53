#pragma once
// A one-shot worker: a thread of its own that runs one function and ends. It
// shares nothing with its caller but what the function captured by value, so
// it opens its own connection and installs its own log writer.
#include <QFuture>
#include <QPromise>
#include <QString>

#include <exception>
#include <memory>
#include <thread>
#include <type_traits>

namespace quelso {

// Names the calling thread as system tools show it (cut to 15 bytes).
void nommerLeFil(const QString &nom);

// Runs `travail` on a new thread; the future holds its value, or its failure
// (rethrown by QFuture::result / waitForFinished).
template <class F>
QFuture<std::invoke_result_t<F>> lancerIsolatPonctuel(const QString &nom, F travail)
{
    using T = std::invoke_result_t<F>;
    auto promesse = std::make_shared<QPromise<T>>();
    QFuture<T> futur = promesse->future();
    promesse->start();
    std::thread([promesse, nom, travail = std::move(travail)]() mutable {
        nommerLeFil(nom);
        try {
            if constexpr (std::is_void_v<T>)
                travail();
            else
                promesse->addResult(travail());
        } catch (...) {
            promesse->setException(std::current_exception());
        }
        promesse->finish();
    }).detach();
    return futur;
}

} // namespace quelso
