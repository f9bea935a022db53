// A playlist server that never ends: valid provider-like entries, as fast as
// the "torv-import" worker takes them, until the body guard cuts the answer
// at its ceiling. Reports the peak resident memory of the whole process over
// the import (aim: under 1 GiB) and how much was sent before the cut.
#include "core/db.h"
#include "data/import/garde_corps.h"
#include "data/import/import_worker.h"
#include "data/models.h"
#include "support/import_jusqu_au_bout.h"
#include "support/memoire_residente.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <atomic>
#include <string>
#include <thread>

using namespace quelso;

namespace {

// Plays an endless playlist from a local server thread into a real import, and counts the run as
// good only if the import ends in the "erreur" stage. The server writes numbered entries in
// batches until the client hangs up, while the benchmark's thread prepares a catalogue, runs the
// import and follows memory. The two sides share an atomic stop flag and an atomic byte count.
// This function supplies the one Qt application object; its argc and argv are static because
// QCoreApplication keeps referring to them.
QCoreApplication &application()
{
    static int argc = 1;
    static char nom[] = "liste_sans_fin_bench";
    static char *argv[] = {nom, nullptr};
    static QCoreApplication app(argc, argv);
    return app;
}

// One connection at a time; each gets a body without a length that goes on
// until the client hangs up.
class ServeurSansFin {
public:
    ServeurSansFin()
    {
        ecoute_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        // The port stays at zero, so the system picks a free one when the socket is bound;
        // getsockname below reads back which.
        sockaddr_in a{};
        a.sin_family = AF_INET;
        inet_pton(AF_INET, "127.0.0.1", &a.sin_addr);
        bind(ecoute_, reinterpret_cast<sockaddr *>(&a), sizeof a);
        socklen_t l = sizeof a;
        getsockname(ecoute_, reinterpret_cast<sockaddr *>(&a), &l);
        port_ = ntohs(a.sin_port);
        listen(ecoute_, 8);
        // Started last: the thread uses the listening socket at once, so the socket must already
        // be bound and listening.
        fil_ = std::thread([this] { servir(); });
    }
    ~ServeurSansFin()
    {
        // The flag goes up first, then the thread is joined, and only then is the socket closed,
        // since the thread polls and accepts on it until it ends.
        arret_ = true;
        fil_.join();
        close(ecoute_);
    }

    int port() const { return port_; }
    // Counts the latest connection only, because the count restarts at each accept. The response
    // header is left out, and so is a batch the client cut short.
    qint64 envoyes() const { return envoyes_; }

private:
    static bool toutEcrire(int s, const std::string &d)
    {
        // write may take only part of the data, so the loop resumes from the first unsent byte. A
        // result of zero or less ends it with false, which is how the caller learns that the
        // client is gone.
        for (std::size_t n = 0; n < d.size();) {
            const ssize_t e = write(s, d.data() + n, d.size() - n);
            if (e <= 0)
                return false;
            n += std::size_t(e);
        }
        return true;
    }

    void servir()
    {
        while (!arret_) {
            pollfd p{ecoute_, POLLIN, 0};
            // The wait is limited to 50 ms so that the stop flag is looked at again even when
            // nobody connects.
            if (poll(&p, 1, 50) != 1)
                continue;
            const int client = accept(ecoute_, nullptr, nullptr);
            if (client < 0)
                continue;
            std::string tete;
            char tampon[4096];
            // Reads up to the blank line that closes the request's header. What was asked for is
            // not examined: every request gets the same playlist.
            while (tete.find("\r\n\r\n") == std::string::npos) {
                const ssize_t n = read(client, tampon, sizeof tampon);
                if (n <= 0)
                    break;
                tete.append(tampon, std::size_t(n));
            }
            envoyes_ = 0;
            bool ok = toutEcrire(client, "HTTP/1.1 200 OK\r\nContent-Type: audio/x-mpegurl\r\nConnection: close\r\n\r\n"
                                         "#EXTM3U\n");
            static const char *genres[] = {"", "movie/", "series/"};
            std::string lot;
            // The loop has no step of its own: the inner loop advances i, so numbering runs on
            // from batch to batch (the second starts at 2000) and no entry repeats within a
            // connection.
            for (qint64 i = 0; ok && !arret_;) {
                lot.clear();
                for (int k = 0; k < 2000; ++k, ++i) {
                    const std::string n = std::to_string(i);
                    // Every third entry is an episode, in step with the "series/" path chosen
                    // below by the same remainder. Entry 302 gives 302 % 3 = 2, so it is titled
                    // with S01E06 (302 % 9 + 1) and falls in "Groupe 2". The episode number stays
                    // between 1 and 9, which keeps the written zero correct.
                    const std::string titre = "FR| Le titre numero " + n + (i % 3 == 2 ? " S01E0" + std::to_string(i % 9 + 1) : "");
                    lot += "#EXTINF:-1 tvg-id=\"id" + n + ".fr\" tvg-name=\"" + titre
                           + "\" tvg-logo=\"http://images.example/affiches/" + n + ".jpg\" group-title=\"Groupe "
                           + std::to_string(i % 300) + "\"," + titre + "\nhttp://fournisseur.example:8080/"
                           + genres[i % 3] + "utilisateur/motdepasse/" + n + ".mkv\n";
                }
                ok = toutEcrire(client, lot);
                if (ok)
                    envoyes_ += qint64(lot.size());
            }
            close(client);
        }
    }

    int ecoute_ = -1;
    int port_ = 0;
    std::atomic<bool> arret_{false};
    std::atomic<qint64> envoyes_{0};
    std::thread fil_;
};

void BM_ListeSansFinCoupeeParLaGarde(benchmark::State &etat)
{
    application();
    ServeurSansFin serveur;
    qint64 pic = 0;
    qint64 croissance = 0;
    for (auto _ : etat) {
        QTemporaryDir dossier;
        Source source;
        source.kind = SourceKind::m3u;
        source.m3uUrl = QStringLiteral("http://127.0.0.1:%1/get.php").arg(serveur.port());
        {
            auto db = TorvDb::open(dossier.path());
            // The import needs a source row to attach to, and its id is copied into source below.
            // The block ends before the import starts, so this handle on the catalogue is gone by
            // then.
            db->connexion().executer(
                QStringLiteral("INSERT INTO sources(name, kind, m3u_url, created_at) VALUES ('liste', 'm3u', ?, 0);"),
                {*source.m3uUrl});
            source.id = db->connexion().dernierIdInsere();
        }
        test::PicDeMemoire mesure;
        const std::optional<ImportProgress> fin =
            test::importerJusquAuBout(dossier.filePath(QStringLiteral("torv.sqlite")), source, 1'800'000);
        croissance = std::max(croissance, mesure.croissance());
        pic = std::max(pic, mesure.arreter());
        // Being refused is the expected outcome here. No final state within the limit, or any
        // other final stage, makes the figures meaningless, so the run is marked as failed.
        if (!fin || fin->stage != u"erreur") {
            etat.SkipWithError("the endless playlist was not refused");
            return;
        }
    }
    etat.counters["pic_residente_Mio"] = double(pic) / 1048576.0;
    etat.counters["croissance_Mio"] = double(croissance) / 1048576.0;
    etat.counters["envoyes_Mio"] = double(serveur.envoyes()) / 1048576.0;
    // Reported beside the amount sent, so that one can be read against the other.
    etat.counters["plafond_Mio"] = double(GardeDuCorps::kPlafondListe) / 1048576.0;
}
// Wall time is used because the import and the server work on other threads, which this thread's
// CPU time would miss. One iteration is enough, as it already runs up to the ceiling.
BENCHMARK(BM_ListeSansFinCoupeeParLaGarde)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);

} // namespace
