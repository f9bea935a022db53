#pragma once
// The threads on which network calls made for the interface thread block, so
// that it only awaits their futures. A pool of its own: requests that wait on
// a slow server must not hold the threads of Qt's global pool.
#include <QFuture>
#include <QPromise>
#include <QThreadPool>

#include <exception>
#include <memory>
#include <utility>

namespace quelso {

QThreadPool &poolReseau();

// Runs `travail` on the network pool; its value, or its exception, comes back
// through the future (`co_await` rethrows the exception as it was thrown).
template <typename T, typename F>
QFuture<T> surLePoolReseau(F travail)
{
    auto promesse = std::make_shared<QPromise<T>>();
    QFuture<T> futur = promesse->future();
    promesse->start();
    poolReseau().start([promesse, travail = std::move(travail)]() mutable {
        try {
            promesse->addResult(travail());
        } catch (...) {
            promesse->setException(std::current_exception());
        }
        promesse->finish();
    });
    return futur;
}

} // namespace quelso
