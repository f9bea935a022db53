#pragma once
// The single-flight gate of playback launches. Every screen that starts
// playback runs the whole preparation of a launch (waiting for the record,
// asking for the play load, opening the player) through the one gate of the
// run, so that a second press while a launch is being prepared does nothing.
// Interface thread only.
#include <QCoroTask>

#include <functional>
#include <memory>

namespace quelso {

class PorteDesLectures {
public:
    using Action = std::function<QCoro::Task<>()>;

    // Runs `action` and completes when it does; completes at once, without
    // running or queueing it, while another action runs. The gate opens again
    // when the action ends in any way; its failure passes on to the caller.
    QCoro::Task<> passer(Action action);

    bool occupee() const { return *occupee_; }

private:
    // Shared with the running action, which may outlive the gate.
    std::shared_ptr<bool> occupee_ = std::make_shared<bool>(false);
};

} // namespace quelso
