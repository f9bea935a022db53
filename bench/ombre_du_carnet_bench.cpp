// One request's read under the journal while a single progress write is
// pending, against a watch table of 50,000 rows: the copies of the four
// viewing tables brought in line with the file, the write replayed, the read
// run. The same read without a pending write is the baseline; the third case
// has another connection commit a progress write before each read, so that
// the file's viewing tables are read whole again. The last case is the first
// on a connection that carries the mirror's counters, as the background
// worker's does: their triggers are set aside while the copies are renamed.
#include "core/db.h"
#include "core/ombre_du_carnet.h"
#include "core/sql.h"

#include <QTemporaryDir>

#include <benchmark/benchmark.h>

using namespace quelso;

namespace {

constexpr int kLignesDeWatch = 50'000;

const QString kProgression = QStringLiteral(
    "INSERT INTO watch(profile_id, item_type, item_key, position_s, duration_s, updated_at) VALUES (1, 'vod', ?, ?, "
    "100, 0) ON CONFLICT(profile_id, item_type, item_key) DO UPDATE SET position_s = excluded.position_s;");

struct Banc {
    Banc()
    {
        db = TorvDb::open(dossier.path());
        Connexion &c = db->connexion();
        c.executer(QStringLiteral("INSERT INTO profiles(id, name, created_at) VALUES (1, 'Lea', 0), (2, 'Tom', 0);"));
        db->transaction([&] {
            Instruction i = c.preparer(kProgression);
            for (int n = 0; n < kLignesDeWatch; ++n)
                i.executer({QStringLiteral("vod:%1").arg(n), n % 3600});
        });
        enAttente.push_back({.cle = QStringLiteral("watch|1|vod|vod:42"), .numero = 1,
                             .ecritures = {{kProgression, {QStringLiteral("vod:42"), 1234}}}, .visionnage = true});
    }
    QTemporaryDir dossier;
    std::unique_ptr<TorvDb> db;
    std::vector<GesteDiffere> enAttente;
};

Banc &banc()
{
    static Banc b;
    return b;
}

qint64 lirePosition(Connexion &c)
{
    return c.valeur(QStringLiteral("SELECT position_s FROM watch WHERE profile_id = 1 AND item_type = 'vod' AND "
                                   "item_key = 'vod:42';"))
        ->entier();
}

void BM_LectureSousLeCarnet(benchmark::State &state)
{
    Banc &b = banc();
    Connexion &c = b.db->connexion();
    const std::vector<GesteDiffere> rien;
    const auto &gestes = state.range(0) ? b.enAttente : rien;
    std::unique_ptr<ConnexionSqlite> autre;
    if (state.range(0) == 2)
        autre = ConnexionSqlite::ouvrir(*b.db->chemin());
    if (state.range(0) == 3)
        b.db->armerLeCompteDuMiroir();
    int n = 0;
    for (auto _ : state) {
        if (autre) {
            state.PauseTiming();
            autre->executer(kProgression, {QStringLiteral("vod:%1").arg(++n * 7919 % kLignesDeWatch), n});
            state.ResumeTiming();
        }
        const qint64 position =
            lireSousLeCarnetAvec(c, gestes, b.db->seance(), [&] { return lirePosition(c); }, QStringLiteral("bench"));
        benchmark::DoNotOptimize(position);
        if (state.range(0) && position != 1234)
            state.SkipWithError("pending write not seen");
    }
    state.counters["lignes_watch"] = kLignesDeWatch;
}
BENCHMARK(BM_LectureSousLeCarnet)->ArgName("en_attente")->Arg(0)->Arg(1)->Arg(2)->Arg(3)->Unit(benchmark::kMillisecond)->MinTime(2.0);

} // namespace
