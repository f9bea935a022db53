#include "app/attente_du_prechauffage.h"

#include "app/demarrage.h"
#include "core/horloge.h"

#include <QCoroTimer>

namespace quelso {

using namespace std::chrono_literals;

QCoro::Task<> attendreLePrechauffage(std::optional<QFuture<int>> prechauffage, std::chrono::milliseconds limite)
{
    if (!prechauffage)
        co_return;
    const QFuture<int> avenir = *prechauffage;
    // A late or failed warm-up is not the launch's concern: the bound decides.
    const Chrono chrono;
    while (!avenir.isFinished() && chrono.ecouleMs() < limite.count()) {
        auto pause = QCoro::sleepFor(10ms);
        co_await pause;
    }
}

QCoro::Task<> AttenteDuPrechauffageDuDemarrage::attendre(std::chrono::milliseconds limite)
{
    auto attente = attendreLePrechauffage(prechauffageLance(), limite);
    co_await attente;
}

} // namespace quelso
