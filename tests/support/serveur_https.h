#pragma once
// A real HTTPS server on the loopback interface whose certificate, made at
// start, is signed by itself: no client that checks certificates trusts it.
#include <memory>
#include <string>
#include <thread>

namespace httplib {
class SSLServer;
} // namespace httplib

namespace quelso::test {

class ServeurHttpsNonReconnu {
public:
    ServeurHttpsNonReconnu();
    ~ServeurHttpsNonReconnu();
    ServeurHttpsNonReconnu(const ServeurHttpsNonReconnu &) = delete;
    ServeurHttpsNonReconnu &operator=(const ServeurHttpsNonReconnu &) = delete;

    // Routes must be added before start().
    httplib::SSLServer &serveur();
    int start();
    void stop();
    // "https://127.0.0.1:<port>"
    std::string base() const;

private:
    struct Certificat;
    std::unique_ptr<Certificat> certificat_;
    std::unique_ptr<httplib::SSLServer> serveur_;
    std::thread fil_;
    int port_ = 0;
};

} // namespace quelso::test
