#pragma once
// A bare HTTP server on the loopback interface for the benchmarks: one thread,
// one connection at a time, a fixed answer of a known length whose body the
// benchmark writes to the socket itself. No HTTP library in the way of the
// figures.
#include <QtGlobal>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>

namespace quelso::banc {

class ServeurBrut {
public:
    // `corps` writes the body of `longueur` bytes to the socket; false stops it.
    using Corps = std::function<void(int socket)>;

    ServeurBrut(std::string typeDeContenu, std::function<qint64()> longueur, Corps corps)
        : type_(std::move(typeDeContenu)), longueur_(std::move(longueur)), corps_(std::move(corps))
    {
        demarrer();
    }
    // The body chosen by the request's head (request line and headers); an
    // empty body for a request the function does not know.
    using Choix = std::function<const std::string &(const std::string &tete)>;
    ServeurBrut(std::string typeDeContenu, Choix choix) : type_(std::move(typeDeContenu)), choix_(std::move(choix))
    {
        demarrer();
    }
    ~ServeurBrut()
    {
        arret_ = true;
        fil_.join();
        close(ecoute_);
    }
    ServeurBrut(const ServeurBrut &) = delete;
    ServeurBrut &operator=(const ServeurBrut &) = delete;

    int port() const { return port_; }

    // Writes all of `n` bytes; false when the peer went away.
    static bool toutEcrire(int socket, const char *donnees, std::size_t n)
    {
        for (std::size_t envoye = 0; envoye < n;) {
            const ssize_t e = write(socket, donnees + envoye, n - envoye);
            if (e <= 0)
                return false;
            envoye += std::size_t(e);
        }
        return true;
    }

private:
    void demarrer()
    {
        ecoute_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        inet_pton(AF_INET, "127.0.0.1", &a.sin_addr);
        bind(ecoute_, reinterpret_cast<sockaddr *>(&a), sizeof a);
        socklen_t l = sizeof a;
        getsockname(ecoute_, reinterpret_cast<sockaddr *>(&a), &l);
        port_ = ntohs(a.sin_port);
        listen(ecoute_, 8);
        fil_ = std::thread([this] { servir(); });
    }

    void servir()
    {
        while (!arret_) {
            pollfd p{ecoute_, POLLIN, 0};
            if (poll(&p, 1, 50) != 1)
                continue;
            const int client = accept(ecoute_, nullptr, nullptr);
            if (client < 0)
                continue;
            std::string tete;
            char tampon[4096];
            while (tete.find("\r\n\r\n") == std::string::npos) {
                const ssize_t n = read(client, tampon, sizeof tampon);
                if (n <= 0)
                    break;
                tete.append(tampon, static_cast<size_t>(n));
            }
            const std::string *choisi = choix_ ? &choix_(tete) : nullptr;
            const qint64 longueur = choisi ? qint64(choisi->size()) : longueur_();
            const std::string entetes = "HTTP/1.1 200 OK\r\nContent-Type: " + type_ + "\r\nContent-Length: "
                + std::to_string(longueur) + "\r\nConnection: close\r\n\r\n";
            if (toutEcrire(client, entetes.data(), entetes.size())) {
                if (choisi)
                    toutEcrire(client, choisi->data(), choisi->size());
                else
                    corps_(client);
            }
            close(client);
        }
    }

    std::string type_;
    std::function<qint64()> longueur_;
    Corps corps_;
    Choix choix_;
    int ecoute_ = -1;
    int port_ = 0;
    std::atomic<bool> arret_{false};
    std::thread fil_;
};

} // namespace quelso::banc
