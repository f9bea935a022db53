// A 300 MiB body streamed from a loopback server through the HTTP client into a
// file: throughput, and the peak resident memory, which must stay far below
// the body's size (the client holds at most one chunk).
#include "core/http_client.h"

#include <QFile>
#include <QTemporaryDir>

#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <thread>

namespace {

constexpr qint64 kTaille = 300LL * 1024 * 1024;

// Serves the same body to every connection: headers, then kTaille bytes.
class ServeurBrut {
public:
    ServeurBrut()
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
    ~ServeurBrut()
    {
        arret_ = true;
        fil_.join();
        close(ecoute_);
    }
    int port() const { return port_; }

private:
    void servir()
    {
        const std::string morceau(1024 * 1024, 'o');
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
            const std::string entetes = "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nContent-Length: "
                + std::to_string(kTaille) + "\r\nConnection: close\r\n\r\n";
            bool ok = write(client, entetes.data(), entetes.size()) == static_cast<ssize_t>(entetes.size());
            for (qint64 envoye = 0; ok && envoye < kTaille;) {
                const ssize_t n = write(client, morceau.data(), morceau.size());
                ok = n > 0;
                envoye += n;
            }
            close(client);
        }
    }

    int ecoute_ = -1;
    int port_ = 0;
    std::atomic<bool> arret_{false};
    std::thread fil_;
};

double residentPicMo()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_maxrss) / 1024.0; // ru_maxrss is in KiB
}

void BM_FluxVersFichier(benchmark::State &etat)
{
    ServeurBrut serveur;
    QTemporaryDir dossier;
    const quelso::ClientHttp client(
        {.adresseDeBase = QStringLiteral("http://127.0.0.1:%1").arg(serveur.port()), .delaiReception = std::chrono::seconds(30)});
    const double avant = residentPicMo();
    qint64 total = 0;
    for (auto _ : etat) {
        QFile fichier(dossier.filePath(QStringLiteral("corps.bin")));
        fichier.open(QIODevice::WriteOnly | QIODevice::Truncate);
        quelso::FluxHttp flux = client.ouvrir(quelso::RequeteHttp::get(QStringLiteral("/corps")));
        qint64 recus = 0;
        while (auto morceau = flux.suivant()) {
            fichier.write(*morceau);
            recus += morceau->size();
        }
        fichier.close();
        if (recus != kTaille)
            etat.SkipWithError("body cut short");
        total += recus;
    }
    etat.SetBytesProcessed(total);
    etat.counters["Mo_par_s"] = benchmark::Counter(static_cast<double>(total) / (1024.0 * 1024.0),
                                                   benchmark::Counter::kIsRate);
    etat.counters["resident_avant_Mo"] = avant;
    etat.counters["resident_pic_Mo"] = residentPicMo();
}
BENCHMARK(BM_FluxVersFichier)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

} // namespace
