#pragma once
// Runs one import to its end from the calling thread, turning its event loop
// meanwhile, as the interface does. Shared by the import tests and benchmarks.
#include "data/import/atelier_d_import.h"
#include "data/import/import_worker.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFuture>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>

namespace quelso::test {

// The import's end event, absent when none came within `delaiMs`; then waits
// (as long again at most) for the worker thread to end. `surEvenement` sees
// every event before the end; the worker writes through `atelier`.
inline std::optional<ImportProgress>
importerJusquAuBout(const QString &cheminBase, const Source &source, int delaiMs,
                    const std::function<void(const ImportProgress &)> &surEvenement = {},
                    std::shared_ptr<const AtelierDImport> atelier = std::make_shared<AtelierDuCatalogue>())
{
    std::optional<ImportProgress> fin;
    auto import = importSource(cheminBase, source, std::move(atelier));
    QObject::connect(import.get(), &ImportEnCours::progres, [&](const ImportProgress &e) {
        if (e.done)
            fin = e;
        else if (surEvenement)
            surEvenement(e);
    });
    // The loop sleeps until an event comes; the timer wakes it to look at
    // the clocks (a loop that only polls would take a core from the import).
    QTimer reveil;
    reveil.start(5);
    QDeadlineTimer limite(delaiMs);
    while (!fin && !limite.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    QFuture<void> finDuFil = import->finDuFil();
    QDeadlineTimer limiteDuFil(delaiMs);
    while (!finDuFil.isFinished() && !limiteDuFil.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    return fin;
}

} // namespace quelso::test
