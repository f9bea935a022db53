#pragma once
// The launch loader's GPU step: it waits for the warm-up that start-up
// started, within the loader's bound, and goes on whatever happened.
#include "data/chargement/travaux_reels.h"

#include <QCoroTask>
#include <QFuture>

#include <chrono>
#include <optional>

namespace quelso {

// Waits for the warm-up at most `limite`; at once when none was started.
QCoro::Task<> attendreLePrechauffage(std::optional<QFuture<int>> prechauffage, std::chrono::milliseconds limite);

// The wait for the warm-up of this run's start-up, which the program's
// container gives to the launch work.
class AttenteDuPrechauffageDuDemarrage final : public AttenteDuPrechauffage {
public:
    QCoro::Task<> attendre(std::chrono::milliseconds limite) override;
};

} // namespace quelso
