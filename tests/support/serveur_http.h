#pragma once
// A real HTTP server on the loopback interface, on its own thread, for tests
// of everything that talks to providers, the account service or downloads.
#include <functional>
#include <memory>
#include <string>
#include <thread>

namespace httplib {
class Server;
struct Request;
struct Response;
} // namespace httplib

namespace quelso::test {

class ServeurHttpLocal {
public:
    ServeurHttpLocal();
    virtual ~ServeurHttpLocal();
    ServeurHttpLocal(const ServeurHttpLocal &) = delete;
    ServeurHttpLocal &operator=(const ServeurHttpLocal &) = delete;

    // Routes must be added before start().
    httplib::Server &serveur();
    // Binds to a free port on 127.0.0.1 and starts serving; returns the port.
    int start();
    void stop();
    int port() const { return port_; }
    // "http://127.0.0.1:<port>" ("https://" for a TLS server)
    std::string base() const;

protected:
    ServeurHttpLocal(std::unique_ptr<httplib::Server> serveur, std::string schema);

private:
    std::unique_ptr<httplib::Server> serveur_;
    std::string schema_ = "http";
    std::thread fil_;
    int port_ = 0;
};

} // namespace quelso::test
