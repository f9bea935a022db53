#pragma once
// Work deferred to the end of the current turn of a thread's event loop: a
// step planned here runs once the code now running on the thread has returned
// to its loop, ahead of the events already waiting there, and never waits for
// a timer. Screens read the memories while they build a frame; the memories
// gather what was asked during that turn and send it from such a step, in one
// background request.
#include <QObject>

#include <functional>

namespace quelso {

class FinDeTour final : public QObject {
public:
    explicit FinDeTour(QObject *parent = nullptr) : QObject(parent) {}

    // Runs `etape` on this object's thread at the end of the current turn.
    // A step still waiting when this object is destroyed never runs.
    void planifier(std::function<void()> etape);

protected:
    bool event(QEvent *evenement) override;
};

} // namespace quelso
