// A complete sync pass of a busy account on the worker's side: 20,000 local
// progress rows to collect into the push body, and a state answer of 20,000
// server rows (half of them the local titles, newer, half new titles) to merge
// in one transaction. Reports the merge's transaction time as `fusionMs`.
#include "core/db.h"
#include "data/synchro/sync_service.h"

#include <QDateTime>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

using namespace quelso;

namespace {

constexpr int kLignes = 20'000;

void remplir(TorvDb &db)
{
    auto &c = db.connexion();
    c.executer(QStringLiteral("BEGIN; DELETE FROM watch; DELETE FROM profiles;"
                              "INSERT INTO profiles(id, name, created_at, updated_at) VALUES (1, 'Salon', 0, 5);"));
    auto progression = c.preparer(QStringLiteral("INSERT INTO watch(profile_id, item_type, item_key, position_s, "
                                                 "duration_s, updated_at) VALUES (1, 'vod', ?, 600, 6000, ?);"));
    for (int i = 0; i < kLignes; ++i)
        progression.executer({QStringLiteral("v:%1").arg(i), 1'700'000'000 + i});
    c.executer(QStringLiteral("COMMIT;"));
}

QString etatDuServeur()
{
    QString json = QStringLiteral("{\"serverTime\":%1,\"contrat\":2,\"profiles\":[{\"name\":\"Salon\","
                                  "\"updated_at\":5}],\"watch\":[")
                       .arg(QDateTime::currentSecsSinceEpoch());
    for (int i = 0; i < kLignes; ++i) {
        if (i)
            json += QLatin1Char(',');
        // Even rows: local titles, newer; odd rows: titles new here.
        const int cle = i % 2 == 0 ? i : kLignes + i;
        json += QStringLiteral("{\"profile\":\"Salon\",\"item_type\":\"vod\",\"item_key\":\"v:%1\",\"position_s\":900,"
                               "\"duration_s\":6000,\"watched\":false,\"play_count\":1,\"updated_at\":%2}")
                    .arg(cle)
                    .arg(1'800'000'000 + i);
    }
    return json + QStringLiteral("]}");
}

void BM_PreparationComplete(benchmark::State &state)
{
    QTemporaryDir dossier;
    auto db = TorvDb::open(dossier.path());
    remplir(*db);
    db->setKv(QStringLiteral("sync_url"), QStringLiteral("https://compte.exemple.fr/quelso-sync"));
    SyncService service(*db);
    qint64 octets = 0;
    for (auto _ : state) {
        const PreparationDeSynchro p = service._preparer(std::nullopt, true, QStringLiteral("jeton"));
        octets = p.envoi.size();
        benchmark::DoNotOptimize(p.lignes);
    }
    state.counters["corps_o"] = double(octets);
}
BENCHMARK(BM_PreparationComplete)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_FusionComplete(benchmark::State &state)
{
    QTemporaryDir dossier;
    auto db = TorvDb::open(dossier.path());
    const QString etat = etatDuServeur();
    qint64 fusionMs = 0;
    for (auto _ : state) {
        state.PauseTiming();
        remplir(*db);
        state.ResumeTiming();
        SyncService service(*db);
        const FusionDeSynchro f =
            service._fusionnerApresReseau(1, true, QDateTime::currentSecsSinceEpoch(), std::nullopt, etat, "{}");
        fusionMs = f.fusionMs;
        benchmark::DoNotOptimize(f.changed);
    }
    state.counters["fusionMs"] = double(fusionMs);
}
BENCHMARK(BM_FusionComplete)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
