// Start-up as a user lives it: from launching the program to its first frame
// on screen, and to the end of its start-up steps, with an empty catalogue and
// with 200,000 films. Runs the built program (beside this benchmark, in
// src/quelso) on an X display; the program writes both instants (system
// monotonic clock) to the file named by QUELSO_TEST_MESURES.
#include "catalogue_de_bench.h"
#include "core/db.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <chrono>
#include <optional>
#include <thread>

#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace quelso;
using namespace std::chrono_literals;

namespace {

qint64 maintenantNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

QString cheminDuProgramme()
{
    const QString banc = QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget();
    return QDir(QFileInfo(banc).path()).absoluteFilePath(QStringLiteral("../src/quelso"));
}

struct Mesure {
    double premiereImageMs = 0;
    double enMarcheMs = 0;
};

// One start of the program on `donnees` (its XDG_DATA_HOME), ended once it
// has written its measures.
std::optional<Mesure> unDemarrage(const QString &donnees)
{
    const QString fichier = QDir(donnees).filePath(QStringLiteral("mesures.txt"));
    QFile::remove(fichier);
    const QByteArray programme = QFile::encodeName(cheminDuProgramme());
    const QByteArray dossier = QFile::encodeName(donnees);
    const QByteArray mesures = QFile::encodeName(fichier);

    const qint64 depart = maintenantNs();
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::setenv("XDG_DATA_HOME", dossier.constData(), 1);
        ::setenv("QUELSO_TEST_MESURES", mesures.constData(), 1);
        ::unsetenv("APPDATA");
        const int nul = ::open("/dev/null", O_WRONLY);
        ::dup2(nul, STDOUT_FILENO);
        ::dup2(nul, STDERR_FILENO);
        ::execl(programme.constData(), programme.constData(), static_cast<char *>(nullptr));
        ::_exit(127);
    }
    if (pid < 0)
        return std::nullopt;

    std::optional<Mesure> mesure;
    const auto limite = std::chrono::steady_clock::now() + 30s;
    while (!mesure && std::chrono::steady_clock::now() < limite) {
        std::this_thread::sleep_for(5ms);
        QFile f(fichier);
        if (!f.open(QIODevice::ReadOnly))
            continue;
        qint64 image = 0;
        qint64 enMarche = 0;
        for (const QByteArray &ligne : f.readAll().split('\n')) {
            const auto champs = ligne.split(' ');
            if (champs.size() != 2)
                continue;
            if (champs[0] == "premiere_image_ns")
                image = champs[1].toLongLong();
            else if (champs[0] == "en_marche_ns")
                enMarche = champs[1].toLongLong();
        }
        if (image > 0 && enMarche > 0)
            mesure = Mesure{(image - depart) / 1e6, (enMarche - depart) / 1e6};
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    return mesure;
}

void mesurer(benchmark::State &etat, const QString &donnees)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        etat.SkipWithError("needs an X display (scripts/bench.sh starts one)");
        return;
    }
    double images = 0;
    int n = 0;
    for (auto _ : etat) {
        const auto m = unDemarrage(donnees);
        if (!m) {
            etat.SkipWithError("the program did not finish starting within 30 s");
            return;
        }
        etat.SetIterationTime(m->enMarcheMs / 1000.0);
        images += m->premiereImageMs;
        ++n;
    }
    etat.counters["premiere_image_ms"] = n ? images / n : 0;
}

// The data folders of each case, built once: XDG_DATA_HOME/Quelso/Quelso/torv.sqlite.
QString donneesAvec(int films)
{
    auto *dossier = new QTemporaryDir; // for the whole run
    const QString application = QDir(dossier->path()).filePath(QStringLiteral("Quelso/Quelso"));
    auto db = TorvDb::open(application);
    if (films > 0)
        bench::remplirCatalogueDeFilms(*db, films);
    return dossier->path();
}

void BM_DemarrageCatalogueVide(benchmark::State &etat)
{
    static const QString donnees = donneesAvec(0);
    mesurer(etat, donnees);
}
// No source yet: the brand keeps the splash on screen at least 900 ms.
BENCHMARK(BM_DemarrageCatalogueVide)->UseManualTime()->Iterations(8)->Unit(benchmark::kMillisecond);

void BM_Demarrage200000Films(benchmark::State &etat)
{
    static const QString donnees = donneesAvec(200000);
    mesurer(etat, donnees);
}
BENCHMARK(BM_Demarrage200000Films)->UseManualTime()->Iterations(8)->Unit(benchmark::kMillisecond);

} // namespace
