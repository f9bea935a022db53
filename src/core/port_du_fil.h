#pragma once
// A mailbox from any thread to the thread that made it (in practice the
// interface thread, whose Qt event loop delivers the messages). Senders push
// values under a lock and ring an eventfd; the owner's event loop sees the
// descriptor readable and takes everything waiting in one go.
//
// Only our own lock carries data between the threads. Posting a Qt event or a
// queued call would hand a heap object made on one thread to the other through
// Qt's internal queue, whose synchronisation a thread checker cannot see when
// Qt itself is not built for it; here every hand-over is visible.
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <utility>

class QSocketNotifier;

namespace quelso {

namespace detail {

// The wake-up half of a port: an eventfd that any thread rings.
class SonnetteDuFil {
public:
    SonnetteDuFil();
    ~SonnetteDuFil();
    SonnetteDuFil(const SonnetteDuFil &) = delete;
    SonnetteDuFil &operator=(const SonnetteDuFil &) = delete;

    void sonner() const;
    // Resets the count; called by the owner before it takes the messages.
    void taire() const;
    int descripteur() const { return fd_; }

private:
    int fd_;
};

// The owner's watch on a bell: `surSonnerie` runs in the owner's event loop.
class GuetDuFil {
public:
    GuetDuFil(const SonnetteDuFil &sonnette, std::function<void()> surSonnerie);
    ~GuetDuFil();
    GuetDuFil(const GuetDuFil &) = delete;
    GuetDuFil &operator=(const GuetDuFil &) = delete;

private:
    std::unique_ptr<QSocketNotifier> guet_;
};

} // namespace detail

template <class Message>
class PortDuFil {
    struct Partage {
        detail::SonnetteDuFil sonnette;
        std::mutex verrou;
        std::deque<Message> file;
        bool ferme = false;
    };

public:
    // The sending side: copyable, usable from any thread, and harmless once
    // the port is gone (its messages are then dropped).
    class Emetteur {
    public:
        Emetteur() = default;

        // False when the port is closed: the message was dropped.
        bool envoyer(Message message) const
        {
            if (!partage_)
                return false;
            bool sonner = false;
            {
                std::lock_guard garde(partage_->verrou);
                if (partage_->ferme)
                    return false;
                sonner = partage_->file.empty();
                partage_->file.push_back(std::move(message));
            }
            // A non-empty queue already has its ring on the way.
            if (sonner)
                partage_->sonnette.sonner();
            return true;
        }

    private:
        friend class PortDuFil;
        explicit Emetteur(std::shared_ptr<Partage> partage) : partage_(std::move(partage)) {}
        std::shared_ptr<Partage> partage_;
    };

    // Made on the thread that receives, which must run a Qt event loop;
    // `recevoir` runs there, one message at a time, in sending order. It may
    // destroy the port: the rest is dropped.
    explicit PortDuFil(std::function<void(Message)> recevoir)
        : partage_(std::make_shared<Partage>()), recevoir_(std::move(recevoir)),
          guet_(partage_->sonnette, [this] { relever(); }), vivant_(std::make_shared<bool>(true))
    {
    }

    ~PortDuFil() { fermer(); }
    PortDuFil(const PortDuFil &) = delete;
    PortDuFil &operator=(const PortDuFil &) = delete;

    Emetteur emetteur() const { return Emetteur(partage_); }

    // From now on messages are dropped, those already waiting included.
    void fermer()
    {
        std::deque<Message> abandonnes;
        {
            std::lock_guard garde(partage_->verrou);
            partage_->ferme = true;
            abandonnes.swap(partage_->file);
        }
    }

private:
    void relever()
    {
        partage_->sonnette.taire();
        std::deque<Message> arrives;
        {
            std::lock_guard garde(partage_->verrou);
            if (partage_->ferme)
                return;
            arrives.swap(partage_->file);
        }
        const std::weak_ptr<bool> garde = vivant_;
        for (Message &message : arrives) {
            if (garde.expired())
                return;
            recevoir_(std::move(message));
        }
    }

    std::shared_ptr<Partage> partage_;
    std::function<void(Message)> recevoir_;
    detail::GuetDuFil guet_;
    std::shared_ptr<bool> vivant_;
};

} // namespace quelso
