/*
 * Starts all the fetches, then waits until the last one has ended or the limit has passed,
 * whichever comes first.
 */
#include "data/images/affiches_du_lancement.h"

#include "core/minuteries.h"
#include "data/images/cache_affiches.h"

#include <QCoreApplication>
#include <QPointer>

#include <memory>

namespace quelso {

QCoro::Task<qint64> chargerLesAffiches(CacheAffiches &cache, QStringList adresses, std::chrono::milliseconds limite)
{
    adresses.removeAll(QString());
    adresses.removeDuplicates();
    if (adresses.isEmpty())
        co_return 0;
    struct Compte {
        qint64 arrivees = 0;
        qsizetype finies = 0;
        qsizetype attendues = 0;
        Declencheur toutes;
    };
    // Shared with the continuations, which still count after a time-out has ended this coroutine
    // and its locals.
    auto compte = std::make_shared<Compte>();
    compte->attendues = adresses.size();
    // The answers are counted on this thread, whatever thread finished them.
    QObject *ici = QCoreApplication::instance();
    auto fin = [compte](bool arrivee) {
        if (arrivee)
            ++compte->arrivees;
        // Failures count as ended too: with 10 addresses and 2 failures, the tenth ending releases
        // the wait and the answer is 8.
        if (++compte->finies == compte->attendues)
            compte->toutes.declencher();
    };
    for (const QString &adresse : adresses) {
        cache.lancerFichier(adresse)
            .then(ici, [fin](const QString &) { fin(true); })
            .onFailed(ici, [fin] { fin(false); });
    }
    const Declencheur toutes = compte->toutes;
    auto attente = patienter(limite, toutes);
    co_await attente;
    co_return compte->arrivees;
}

} // namespace quelso
