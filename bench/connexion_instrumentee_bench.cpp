// What the interface thread's instrumented connection costs per statement: the
// same loop of 10,000 key-value reads on a bare connection and on the wrapped
// one (stopwatch, observer call, door check), with the statement prepared at
// each read as the handle does, and with one statement prepared once and rerun.
#include "core/connexion_instrumentee.h"
#include "core/db.h"

#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <limits>

using namespace quelso;

namespace {

constexpr int kInstructions = 10'000;

// An observer doing what the per-frame SQL instrument does at the least:
// keep the time and a count.
struct Cumul {
    double ms = 0;
    qint64 n = 0;
};

std::unique_ptr<TorvDb> ouvrir(bool instrumentee, Cumul &cumul)
{
    static QTemporaryDir dossier;
    static const bool pret = [] {
        auto db = TorvDb::open(dossier.path());
        for (int i = 0; i < 200; ++i)
            db->setKv(QStringLiteral("pref.cle%1").arg(i), QString::number(i));
        return true;
    }();
    (void)pret;
    if (!instrumentee)
        return TorvDb::open(dossier.path());
    return TorvDb::open(dossier.path(), ConnexionInstrumentee::enveloppe(
                                            [&cumul](double ms, const QString &, const std::optional<QString> &) {
                                                cumul.ms += ms;
                                                ++cumul.n;
                                            }));
}

const QString kLecture = QStringLiteral("SELECT value FROM kv WHERE key = ?;");

// Runs the loop on the bare and on the wrapped connection in turn at every
// iteration and keeps the fastest of each: on a loaded machine the minimum is
// the figure least disturbed by other work, and alternating cancels drift.
template <class Boucle>
void comparer(benchmark::State &etat, Boucle boucle)
{
    Cumul cumul;
    auto brute = ouvrir(false, cumul);
    auto instrumentee = ouvrir(true, cumul);
    double meilleureBrute = std::numeric_limits<double>::infinity();
    double meilleureInstrumentee = meilleureBrute;
    const auto mesurer = [&](TorvDb &db) {
        const auto debut = std::chrono::steady_clock::now();
        boucle(db.connexion());
        return std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - debut).count();
    };
    for (auto _ : etat) {
        meilleureBrute = std::min(meilleureBrute, mesurer(*brute));
        meilleureInstrumentee = std::min(meilleureInstrumentee, mesurer(*instrumentee));
    }
    etat.counters["brute_ns"] = meilleureBrute / kInstructions;
    etat.counters["instrumentee_ns"] = meilleureInstrumentee / kInstructions;
    etat.counters["surcout_ns"] = (meilleureInstrumentee - meilleureBrute) / kInstructions;
    etat.counters["rapport"] = meilleureInstrumentee / meilleureBrute;
    benchmark::DoNotOptimize(cumul.n);
}

// Prepared at each read, as the handle's key-value reads are.
void BM_LecturesKv(benchmark::State &etat)
{
    const Parametres cle{QStringLiteral("pref.cle42")};
    comparer(etat, [&](Connexion &c) {
        for (int i = 0; i < kInstructions; ++i)
            benchmark::DoNotOptimize(c.lire(kLecture, cle));
    });
}

// One statement prepared once and rerun: the wrapper's share is largest here.
void BM_InstructionPreparee(benchmark::State &etat)
{
    const Parametres cle{QStringLiteral("pref.cle42")};
    comparer(etat, [&](Connexion &c) {
        auto instruction = c.preparer(kLecture);
        for (int i = 0; i < kInstructions; ++i)
            benchmark::DoNotOptimize(instruction.tout(cle));
    });
}

BENCHMARK(BM_LecturesKv)->Unit(benchmark::kMillisecond)->Iterations(40);
BENCHMARK(BM_InstructionPreparee)->Unit(benchmark::kMillisecond)->Iterations(40);

} // namespace
