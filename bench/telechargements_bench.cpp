// A 500 MB film downloaded from a loopback server by the download manager, into
// a real folder with its row in a real catalogue file: throughput, peak
// resident memory and the writes of its row on the way; beside it the
// same body fetched by libcurl straight into a file, the rate to compare with.
#include "core/db.h"
#include "core/ouvreur_secrets.h"
#include "data/telechargements/download_manager.h"
#include "platform/coffre_secret.h"
#include "serveur_brut.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <curl/curl.h>
#include <sys/resource.h>

#include <cstdio>
#include <memory>
#include <string>

using namespace quelso;

namespace {

// Compares the download manager with plain libcurl on the same generated body, which a loopback
// server sends as one repeated block until kTaille bytes are out. The manager's benchmark makes a
// new folder, catalogue and manager for each iteration with the clock paused, queues one film,
// then turns the Qt event loop until the future of pump() is finished. Both benchmarks check the
// size received against kTaille and report decimal megabytes per second, so their rates can be
// read side by side.
constexpr qint64 kTaille = 500LL * 1000 * 1000;

class ServeurDuFilm : public banc::ServeurBrut {
public:
    ServeurDuFilm()
        : ServeurBrut("video/x-matroska", [] { return kTaille; },
                      [morceau = std::string(1024 * 1024, 'f')](int client) {
                          for (qint64 envoye = 0; envoye < kTaille;) {
                              // The last block is cut to what is left: 476 blocks of 1,048,576
                              // bytes make 499,122,176, then 877,824 bytes complete the size given
                              // to the base class.
                              const auto n = std::size_t(std::min<qint64>(qint64(morceau.size()), kTaille - envoye));
                              if (!toutEcrire(client, morceau.data(), n))
                                  return;
                              envoye += qint64(n);
                          }
                      })
    {
    }
};

double residentPicMo()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    // On Linux ru_maxrss is in KiB, so the result is in MiB. It is the peak of the whole process
    // since its start and never falls.
    return static_cast<double>(u.ru_maxrss) / 1024.0;
}

// QCoreApplication keeps references to argc and argv, so they are members declared before it:
// built first, and alive as long as it is.
struct Application {
    int argc = 1;
    char nom[6] = "bench";
    char *argv[1] = {nom};
    QCoreApplication application{argc, argv};
};

Application &application()
{
    static Application a;
    return a;
}

void BM_GestionnaireDeTelechargements(benchmark::State &etat)
{
    application();
    ServeurDuFilm serveur;
    CoffreEnMemoire coffre;
    installerLeScellement(coffre);
    const double avant = residentPicMo();
    qint64 total = 0;
    qint64 ecritures = 0;
    int tour = 0;
    bool rate = false;
    for (auto _ : etat) {
        etat.PauseTiming();
        QTemporaryDir dossier;
        std::unique_ptr<TorvDb> db = TorvDb::open(dossier.path());
        // Rows written by the manager, counted by SQLite on the connection.
        const auto ecrits = [&] { return db->connexion().lire(QStringLiteral("SELECT total_changes() AS n;"))[0][QStringLiteral("n")].entier(); };
        auto gestionnaire = std::make_unique<DownloadManager>(*db, QDir(dossier.path()).filePath(QStringLiteral("dl")));
        // total_changes() counts from the opening of the connection, so this start value leaves
        // out what creating the catalogue wrote. It is read before enqueue, whose own writes are
        // therefore counted.
        const qint64 ecritsAvant = ecrits();
        const QString cle = QStringLiteral("film") + QString::number(++tour);
        gestionnaire->enqueue({QStringLiteral("mkv"), QStringLiteral("g"), cle, QStringLiteral("vod"), std::nullopt,
                               QStringLiteral("Film"),
                               QStringLiteral("http://127.0.0.1:%1/movie/u/p/%2.mkv").arg(serveur.port()).arg(cle)});
        etat.ResumeTiming();
        QFuture<void> fin = gestionnaire->pump();
        // Events are processed here while waiting; blocking on the future would leave those queued
        // for this thread undelivered.
        while (!fin.isFinished())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        etat.PauseTiming();
        const std::optional<DownloadEntry> e = gestionnaire->of(QStringLiteral("vod"), cle);
        // The row must exist, be marked finished and hold the full size. A miss is logged and
        // remembered, and the error is raised after the loop, once the opener has been removed.
        if (!e || e->status != DownloadStatus::termine || e->bytesDone != kTaille) {
            qWarning() << "telechargement:" << (e ? nomDuStatut(e->status) : QStringLiteral("absent"))
                       << (e ? e->bytesDone : 0) << (e ? e->error.value_or(QString()) : QString());
            rate = true;
        }
        total += kTaille;
        ecritures += ecrits() - ecritsAvant;
        // The manager was built on *db, so it goes before the database; the temporary folder,
        // declared first in the loop body, is removed last.
        gestionnaire->dispose();
        gestionnaire.reset();
        db.reset();
        etat.ResumeTiming();
    }
    // Clears the secrets opener before coffre, local to this function, is destroyed.
    installerOuvreurDeSecrets(nullptr);
    if (rate)
        etat.SkipWithError("download not finished whole");
    etat.counters["Mo_par_s"] = benchmark::Counter(static_cast<double>(total) / 1e6, benchmark::Counter::kIsRate);
    etat.counters["resident_avant_Mo"] = avant;
    etat.counters["resident_pic_Mo"] = residentPicMo();
    etat.counters["ecritures_par_film"] = static_cast<double>(ecritures) / static_cast<double>(etat.iterations());
}
// Wall time is used because the CPU time of this thread would leave out the time it spends waiting
// for the download.
BENCHMARK(BM_GestionnaireDeTelechargements)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// The reference: libcurl's easy interface writing each piece to the file.
void BM_CurlVersFichier(benchmark::State &etat)
{
    ServeurDuFilm serveur;
    QTemporaryDir dossier;
    const std::string chemin = dossier.filePath(QStringLiteral("film.mkv")).toStdString();
    const std::string adresse = "http://127.0.0.1:" + std::to_string(serveur.port()) + "/film.mkv";
    qint64 total = 0;
    for (auto _ : etat) {
        FILE *f = std::fopen(chemin.c_str(), "wb");
        CURL *curl = curl_easy_init();
        curl_easy_setopt(curl, CURLOPT_URL, adresse.c_str());
        // With no write function set, libcurl writes to this FILE with its default, fwrite.
        // Opening with "wb" empties the file, so each iteration starts from nothing.
        curl_easy_setopt(curl, CURLOPT_WRITEDATA, f);
        const CURLcode code = curl_easy_perform(curl);
        curl_off_t recus = 0;
        curl_easy_getinfo(curl, CURLINFO_SIZE_DOWNLOAD_T, &recus);
        curl_easy_cleanup(curl);
        // Closing inside the timed part counts the flush of what stdio still holds in its buffer.
        std::fclose(f);
        if (code != CURLE_OK || recus != kTaille)
            etat.SkipWithError("body cut short");
        total += kTaille;
    }
    etat.counters["Mo_par_s"] = benchmark::Counter(static_cast<double>(total) / 1e6, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_CurlVersFichier)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

} // namespace
