// One page of the films browse grid on a provider-sized catalogue (200,000
// films, 30,000 series, derived tables built), through each of its four
// readers: the cross tables, the works projection, the recency walk and the
// grouped catalogue query; the first page (100 works) and the page at 2,000.
// Also the freshness guard, run before every fast read.
#include "core/db.h"
#include "data/ouverture_du_catalogue.h"
#include "data/projection/croisements_par_tranches.h"
#include "data/projection/projection_oeuvres.h"
#include "data/regles_sql.h"
#include "data/repo/repo.h"
#include "support/grand_catalogue.h"

#include <QTemporaryDir>

#include <benchmark/benchmark.h>

using namespace quelso;

namespace {

constexpr int kFilms = 200000;
constexpr int kSeries = 30000;

TorvDb &catalogue()
{
    static QTemporaryDir dossier;
    static std::unique_ptr<TorvDb> db = [] {
        installerReglesSqlDeNommage();
        auto base = ouvrirLeCatalogue(dossier.path());
        test::remplirGrandCatalogue(base->connexion(), kFilms, kSeries);
        test::batirLesTablesDerivees(base->connexion());
        return base;
    }();
    return *db;
}

struct Lecteur {
    const char *nom;
    TorvQualite qualite;
    QString tri;
    bool ancienneForme;
};

const Lecteur kLecteurs[] = {
    {"croisements", TorvQualite::quatreK, QStringLiteral("clean_name ASC"), false},
    {"projection", TorvQualite::toutes, QStringLiteral("rating DESC, added_ts DESC"), false},
    {"marche", TorvQualite::toutes, QStringLiteral("added_ts DESC"), false},
    {"ancienne_forme", TorvQualite::toutes, QStringLiteral("rating DESC, added_ts DESC"), true},
};

void BM_PageDeGrille(benchmark::State &etat)
{
    const Lecteur &l = kLecteurs[etat.range(0)];
    const int offset = int(etat.range(1));
    Repo repo(catalogue());
    repo.poserGrillesParAncienneForme(l.ancienneForme);
    std::size_t oeuvres = 0;
    for (auto _ : etat) {
        const auto page =
            repo.moviesPage(std::nullopt, std::nullopt, 100, offset, l.qualite, false, l.tri, TorvVersion::toutes);
        oeuvres = page.items.size();
        benchmark::DoNotOptimize(page.items.data());
    }
    etat.SetLabel(l.nom);
    etat.counters["oeuvres"] = double(oeuvres);
    etat.counters["lignes_lues"] = double(100 + offset);
}
BENCHMARK(BM_PageDeGrille)
    ->ArgsProduct({{0, 1, 2, 3}, {0, 2000}})
    ->Unit(benchmark::kMillisecond)
    ->MinTime(0.5);

void BM_GardeLegere(benchmark::State &etat)
{
    Repo repo(catalogue());
    for (auto _ : etat) {
        const GardeDesGrilles g = repo.gardeLegere();
        if (!g.croisements)
            etat.SkipWithError("la garde refuse des croisements frais");
        benchmark::DoNotOptimize(g.projection);
    }
}
BENCHMARK(BM_GardeLegere)->Unit(benchmark::kMicrosecond);

} // namespace
