/*
 * Builds loopback TCP peers directly on POSIX sockets, each on a port the kernel picks, through
 * one shared binding helper. A function gives its port up at once, one class keeps a listener
 * whose queue it fills itself, and the other serves a single client from a background thread. That
 * thread publishes the bytes received under a mutex and watches an atomic flag.
 */
#include "support/prises.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <stdexcept>

namespace quelso::test {

namespace {

// A socket bound to an ephemeral port of `hote`; gives the port.
int lier(int &prise, const std::string &hote)
{
    const bool v6 = hote.find(':') != std::string::npos;
    prise = socket(v6 ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (prise < 0)
        throw std::runtime_error("socket");
    // Zeroed, so the port field stays 0, which asks the kernel to choose a free port.
    sockaddr_storage adresse{};
    socklen_t longueur = 0;
    if (v6) {
        auto *a = reinterpret_cast<sockaddr_in6 *>(&adresse);
        a->sin6_family = AF_INET6;
        inet_pton(AF_INET6, hote.c_str(), &a->sin6_addr);
        longueur = sizeof(sockaddr_in6);
    } else {
        auto *a = reinterpret_cast<sockaddr_in *>(&adresse);
        a->sin_family = AF_INET;
        inet_pton(AF_INET, hote.c_str(), &a->sin_addr);
        longueur = sizeof(sockaddr_in);
    }
    if (bind(prise, reinterpret_cast<sockaddr *>(&adresse), longueur) != 0)
        throw std::runtime_error("bind");
    // bind() does not report the port it chose; it is read back here, in network byte order.
    getsockname(prise, reinterpret_cast<sockaddr *>(&adresse), &longueur);
    return v6 ? ntohs(reinterpret_cast<sockaddr_in6 *>(&adresse)->sin6_port)
              : ntohs(reinterpret_cast<sockaddr_in *>(&adresse)->sin_port);
}

} // namespace

int portFerme()
{
    int prise = -1;
    const int port = lier(prise, "127.0.0.1");
    close(prise);
    return port;
}

EcouteSaturee::EcouteSaturee()
{
    port_ = lier(ecoute_, "127.0.0.1");
    // With a backlog of 0, Linux still queues one connection, the one made just below.
    if (listen(ecoute_, 0) != 0)
        throw std::runtime_error("listen");
    // One connection fills the queue; the next handshakes go unanswered.
    remplissage_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port_));
    inet_pton(AF_INET, "127.0.0.1", &a.sin_addr);
    if (connect(remplissage_, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0)
        throw std::runtime_error("connect");
}

EcouteSaturee::~EcouteSaturee()
{
    close(remplissage_);
    close(ecoute_);
}

PairBrut::PairBrut(std::string reponse, const std::string &hote, int silenceMs) : reponse_(std::move(reponse))
{
    port_ = lier(ecoute_, hote);
    if (listen(ecoute_, 4) != 0)
        throw std::runtime_error("listen");
    // Started last, because the thread uses the listening socket at once.
    fil_ = std::thread([this, silenceMs] {
        for (;;) {
            if (arret_)
                return;
            pollfd p{ecoute_, POLLIN, 0};
            // The 50 ms limit brings the loop back to arret_, so the destructor can join even if
            // no client ever comes.
            if (poll(&p, 1, 50) == 1)
                break;
        }
        const int client = accept(ecoute_, nullptr, nullptr);
        if (client < 0)
            return;
        std::string lu;
        char tampon[4096];
        const auto fin = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        // Searching all the text read so far finds a blank line split between two reads; the 10
        // second limit ends the wait for a head that never completes.
        while (lu.find("\r\n\r\n") == std::string::npos && std::chrono::steady_clock::now() < fin) {
            pollfd q{client, POLLIN, 0};
            if (poll(&q, 1, 200) != 1)
                continue;
            const ssize_t n = read(client, tampon, sizeof tampon);
            if (n <= 0)
                break;
            lu.append(tampon, static_cast<size_t>(n));
            std::lock_guard garde(verrou_);
            recu_ = lu;
        }
        const auto reveil = std::chrono::steady_clock::now() + std::chrono::milliseconds(silenceMs);
        while (!arret_ && std::chrono::steady_clock::now() < reveil)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        (void)!write(client, reponse_.data(), reponse_.size());
        shutdown(client, SHUT_RDWR);
        close(client);
    });
}

PairBrut::~PairBrut()
{
    // The flag comes first or join() could wait for a client forever; the listener is closed last
    // because the thread may still be polling it.
    arret_ = true;
    fil_.join();
    close(ecoute_);
}

std::string PairBrut::recu() const
{
    std::lock_guard garde(verrou_);
    return recu_;
}

} // namespace quelso::test
