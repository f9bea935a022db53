/*
 * Runs an httplib server on a background thread between start and stop. start binds on the
 * caller's thread, so the port is known first, and returns once the server reports running.
 */
#include "support/serveur_http.h"

#include <httplib.h>

#include <chrono>
#include <stdexcept>

namespace quelso::test {

ServeurHttpLocal::ServeurHttpLocal() : serveur_(std::make_unique<httplib::Server>()) {}

ServeurHttpLocal::ServeurHttpLocal(std::unique_ptr<httplib::Server> serveur, std::string schema)
    : serveur_(std::move(serveur)), schema_(std::move(schema))
{
}

ServeurHttpLocal::~ServeurHttpLocal() { stop(); }

httplib::Server &ServeurHttpLocal::serveur() { return *serveur_; }

int ServeurHttpLocal::start()
{
    port_ = serveur_->bind_to_any_port("127.0.0.1");
    if (port_ <= 0)
        throw std::runtime_error("loopback server: no free port");
    fil_ = std::thread([this] { serveur_->listen_after_bind(); });
    while (!serveur_->is_running())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return port_;
}

void ServeurHttpLocal::stop()
{
    // Not joinable before start or after an earlier stop, so the destructor may call this again
    // without effect.
    if (fil_.joinable()) {
        serveur_->stop();
        fil_.join();
    }
}

std::string ServeurHttpLocal::base() const { return schema_ + "://127.0.0.1:" + std::to_string(port_); }

} // namespace quelso::test
