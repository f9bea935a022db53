// A 300 MiB body streamed from a loopback server through the HTTP client into a
// file: throughput, and the peak resident memory, which must stay far below
// the body's size (the client holds at most one chunk).
#include "core/http_client.h"
#include "serveur_brut.h"

#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <string>

namespace {

constexpr qint64 kTaille = 300LL * 1024 * 1024;

// Serves the same body to every connection: kTaille bytes.
class ServeurDuCorps : public quelso::banc::ServeurBrut {
public:
    ServeurDuCorps()
        : ServeurBrut("application/octet-stream", [] { return kTaille; },
                      [morceau = std::string(1024 * 1024, 'o')](int client) {
                          for (qint64 envoye = 0; envoye < kTaille; envoye += qint64(morceau.size()))
                              if (!toutEcrire(client, morceau.data(), morceau.size()))
                                  return;
                      })
    {
    }
};

double residentPicMo()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_maxrss) / 1024.0; // ru_maxrss is in KiB
}

void BM_FluxVersFichier(benchmark::State &etat)
{
    ServeurDuCorps serveur;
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
