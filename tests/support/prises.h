#pragma once
// Raw loopback sockets for network failures that an HTTP server cannot show:
// a refused port, a connection that never completes, a peer that records the
// bytes it was sent.
#include <atomic>
#include <mutex>
#include <string>
#include <thread>

namespace quelso::test {

// A port of 127.0.0.1 on which nothing listens: connecting is refused.
int portFerme();

// A listening socket whose queue is full and never accepted: a new connection
// to it never completes (the handshake is left unanswered).
class EcouteSaturee {
public:
    EcouteSaturee();
    ~EcouteSaturee();
    EcouteSaturee(const EcouteSaturee &) = delete;
    EcouteSaturee &operator=(const EcouteSaturee &) = delete;
    int port() const { return port_; }

private:
    int ecoute_ = -1;
    int remplissage_ = -1;
    int port_ = 0;
};

// Accepts one connection on `hote` (127.0.0.1 or ::1), reads until the end of
// the request head, keeps what it read, waits `silenceMs` without reading
// more, answers `reponse` and closes.
class PairBrut {
public:
    explicit PairBrut(std::string reponse, const std::string &hote = "127.0.0.1", int silenceMs = 0);
    ~PairBrut();
    PairBrut(const PairBrut &) = delete;
    PairBrut &operator=(const PairBrut &) = delete;
    int port() const { return port_; }
    // What the peer received (empty until a connection came).
    std::string recu() const;

private:
    int ecoute_ = -1;
    int port_ = 0;
    std::string reponse_;
    mutable std::mutex verrou_;
    std::string recu_;
    std::atomic<bool> arret_{false};
    std::thread fil_;
};

} // namespace quelso::test
