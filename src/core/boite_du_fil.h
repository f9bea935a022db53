#pragma once
// What a long-lived worker thread waits on: its command box, which the
// interface thread fills and the worker empties in order (blocking while it
// is empty), and the signal of the worker's very last act, which lets its
// owner wait a bounded time for the thread to end before joining it.
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <utility>

namespace quelso {

template <class Commande>
class BoiteDuFil {
public:
    void poser(Commande commande)
    {
        {
            std::lock_guard garde(verrou_);
            file_.push_back(std::move(commande));
        }
        reveil_.notify_one();
    }

    // The oldest command, waiting for one when the box is empty.
    Commande prendre()
    {
        std::unique_lock garde(verrou_);
        reveil_.wait(garde, [this] { return !file_.empty(); });
        Commande commande = std::move(file_.front());
        file_.pop_front();
        return commande;
    }

    // The oldest command; when the box stays empty for `repos`, `auRepos`
    // runs once on the caller's thread before the wait goes on.
    template <class AuRepos>
    Commande prendre(std::chrono::milliseconds repos, AuRepos &&auRepos)
    {
        {
            std::unique_lock garde(verrou_);
            if (reveil_.wait_for(garde, repos, [this] { return !file_.empty(); })) {
                Commande commande = std::move(file_.front());
                file_.pop_front();
                return commande;
            }
        }
        auRepos();
        return prendre();
    }

private:
    std::mutex verrou_;
    std::condition_variable reveil_;
    std::deque<Commande> file_;
};

class FinDuFil {
public:
    void signaler()
    {
        {
            std::lock_guard garde(verrou_);
            fini_ = true;
        }
        reveil_.notify_all();
    }

    // Whether the worker ended within `delai`.
    bool attendre(std::chrono::milliseconds delai)
    {
        std::unique_lock garde(verrou_);
        return reveil_.wait_for(garde, delai, [this] { return fini_; });
    }

private:
    std::mutex verrou_;
    std::condition_variable reveil_;
    bool fini_ = false;
};

} // namespace quelso
