// The metadata cache on a file whose `tmdb_cache` holds 50,000 records: one
// batch of 500 records (10 actors and a director each) written as the bulk
// worker writes it, in one transaction while it holds the write lock; and
// records read back row by row (the reader behind every cached look-up).
#include "core/db.h"
#include "data/metadata/tmdb_client.h"

#include <QTemporaryDir>

#include <benchmark/benchmark.h>

using namespace quelso;

namespace {

// Times the metadata cache in both directions on one database shared by the two benchmarks. The
// fixture, built on first use, fills the table through the same call that the write benchmark
// measures, then prepares a batch of kLot records whose keys are already there. The write
// benchmark sends that batch again on each iteration, while the read benchmark looks records up
// one by one by kind and key.
constexpr int kLignes = 50'000;
constexpr int kLot = 500;
constexpr int kLectures = 10'000;

// Derives the record from n alone, so the same n gives the same content on each call: the batch
// carries the same records as the first filling.
TmdbInfo fiche(int n)
{
    TmdbInfo info;
    info.tmdbId = 100'000 + n;
    info.title = QStringLiteral("Titre numero %1").arg(n);
    info.poster = QStringLiteral("/p%1.jpg").arg(n);
    info.backdrop = QStringLiteral("/b%1.jpg").arg(n);
    info.overview = QStringLiteral("Un resume d'une longueur ordinaire pour un film du catalogue, numero %1.").arg(n);
    // Ratings cycle from 6.5 to 9.4 over 30 records: n = 45 gives 6.5 + 15 / 10.0 = 8.0.
    info.rating = 6.5 + (n % 30) / 10.0;
    info.genres = {QStringLiteral("Action"), QStringLiteral("Drame")};
    for (int a = 0; a < 10; ++a)
        info.cast.append(TmdbCastMember{QStringLiteral("Acteur %1 %2").arg(n).arg(a), QStringLiteral("Role %1").arg(a),
                                        QStringLiteral("/a%1.jpg").arg(a)});
    info.trailerKey = QStringLiteral("k%1").arg(n);
    info.tagline = QStringLiteral("Une accroche.");
    info.runtime = 90 + n % 60;
    info.releaseDate = QStringLiteral("2001-02-03");
    info.voteCount = 100 + n;
    info.director = QStringLiteral("Realisatrice %1").arg(n);
    info.certification = QStringLiteral("12");
    info.country = QStringLiteral("France");
    info.origLang = QStringLiteral("Français");
    // Dereferences trailerKey, so this must come after its assignment above; the same holds for
    // director two lines below.
    info.trailers = {TmdbVideo{*info.trailerKey, QStringLiteral("Bande-annonce")}};
    info.versionVisuels = 1;
    info.realisation = {TmdbCastMember{*info.director, std::nullopt, QStringLiteral("/r.jpg")}};
    info.scenario = {QStringLiteral("Scenariste")};
    info.pays = {QStringLiteral("France")};
    info.classifications = {{QStringLiteral("FR"), QStringLiteral("12")}, {QStringLiteral("US"), QStringLiteral("PG-13")}};
    info.versionDetails = 1;
    return info;
}

struct Banc {
    Banc()
    {
        db = TorvDb::open(dossier.path());
        client = std::make_unique<TmdbClient>(*db);
        std::vector<EcritureDeFiche> tout;
        for (int n = 0; n < kLignes; ++n)
            tout.push_back(EcritureDeFiche{QStringLiteral("oeuvre %1").arg(n), fiche(n), QStringLiteral("movie"), 1});
        client->ecrireFiches(tout);
        // The step of 97 spreads the batch over the table instead of taking neighbouring rows. The
        // last index is 499 * 97 = 48,403, below kLignes, so each key was already written by the
        // first filling.
        for (int n = 0; n < kLot; ++n)
            lot.push_back(EcritureDeFiche{QStringLiteral("oeuvre %1").arg(n * 97), fiche(n * 97),
                                          QStringLiteral("movie"), 2});
    }
    // Members are destroyed in reverse order: the client before the database it was built on, and
    // the folder after both.
    QTemporaryDir dossier;
    std::unique_ptr<TorvDb> db;
    std::unique_ptr<TmdbClient> client;
    std::vector<EcritureDeFiche> lot;
};

// The static fixture is built by whichever benchmark asks first. Both ask before their timed loop,
// so the filling is not measured.
Banc &banc()
{
    static Banc b;
    return b;
}

void BM_EcrireUnLotDeFiches(benchmark::State &state)
{
    Banc &b = banc();
    for (auto _ : state)
        benchmark::DoNotOptimize(b.client->ecrireFiches(b.lot));
    // The library multiplies this kind of counter by the iterations and divides by the time: a
    // batch taking 50 ms would show 10,000 records per second.
    state.counters["fiches_par_s"] = benchmark::Counter(kLot, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["lignes_en_base"] = kLignes;
}
BENCHMARK(BM_EcrireUnLotDeFiches)->Unit(benchmark::kMillisecond)->MinTime(3.0);

void BM_RelireLesFiches(benchmark::State &state)
{
    Banc &b = banc();
    for (auto _ : state) {
        for (int n = 0; n < kLectures; ++n) {
            const std::optional<CacheRow> ligne =
                b.client->ficheEnCache(QStringLiteral("movie"), QStringLiteral("oeuvre %1").arg(n * 5));
            if (!ligne || !ligne->info)
                state.SkipWithError("record missing");
            benchmark::DoNotOptimize(ligne);
        }
    }
    state.counters["lignes_par_s"] = benchmark::Counter(kLectures, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_RelireLesFiches)->Unit(benchmark::kMillisecond)->MinTime(3.0);

} // namespace
