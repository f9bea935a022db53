#pragma once
// The launch loader's GPU step: it waits for the warm-up that start-up
// started, within the loader's bound, and goes on whatever happened.
#include <QCoroTask>
#include <QFuture>

#include <chrono>
#include <optional>

namespace quelso {

class Conteneur;

// Waits for the warm-up at most `limite`; at once when none was started.
QCoro::Task<> attendreLePrechauffage(std::optional<QFuture<int>> prechauffage, std::chrono::milliseconds limite);

// Fills the container's GPU hook of the launch work.
void installerLAttenteDuPrechauffage(Conteneur &conteneur);

} // namespace quelso
