#pragma once
// The message port from a worker thread to the object that follows it on the
// interface thread: the worker posts messages by value, each delivered as a
// queued call on the receiver's thread. Once the port is closed (the end
// message, a stop that cut the worker, or the receiver gone) later messages
// are dropped, including those already queued.
#include <QObject>

#include <functional>
#include <mutex>
#include <utility>

namespace quelso {

template <class Message>
class PortDeMessages {
public:
    PortDeMessages(QObject *recepteur, std::function<void(Message)> recevoir)
        : recepteur_(recepteur), recevoir_(std::move(recevoir))
    {
    }

    // From any thread.
    void envoyer(Message message)
    {
        std::lock_guard garde(verrou_);
        if (ferme_ || !recepteur_)
            return;
        QMetaObject::invokeMethod(
            recepteur_,
            [this, message = std::move(message)]() mutable {
                // Runs on the receiver's thread while it lives; the port lives
                // as long as the receiver holds it.
                if (!ferme())
                    recevoir_(std::move(message));
            },
            Qt::QueuedConnection);
    }

    void fermer()
    {
        std::lock_guard garde(verrou_);
        ferme_ = true;
    }

    // The receiver is going away: nothing may be posted to it any more.
    void detacher()
    {
        std::lock_guard garde(verrou_);
        ferme_ = true;
        recepteur_ = nullptr;
    }

    bool ferme() const
    {
        std::lock_guard garde(verrou_);
        return ferme_;
    }

private:
    mutable std::mutex verrou_;
    QObject *recepteur_;
    std::function<void(Message)> recevoir_;
    bool ferme_ = false;
};

} // namespace quelso
