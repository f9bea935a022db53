// Title rules on every entry name of a large real playlist: import runs
// normalizeTitle once per title and foldForSearch on every stored name.
#include "data/naming.h"

#include "support/noms_m3u.h"

#include <QDir>
#include <QFileInfo>
#include <QStringList>
#include <benchmark/benchmark.h>

#include <cstdlib>

namespace {

const QStringList &titres()
{
    static const QStringList t = [] {
        const QString relatif = QStringLiteral("m3u/iptv-org_channels-us_2021-06-18_crlf.m3u");
        const QString chemin = QDir(QStringLiteral(QUELSO_TESTDATA)).filePath(relatif);
        const QStringList noms = quelso::test::nomsDesEntreesM3u(chemin);
        if (noms.isEmpty())
            std::abort();
        return noms;
    }();
    return t;
}

void normaliser(benchmark::State &etat)
{
    const QStringList &t = titres();
    for (auto _ : etat)
        for (const QString &titre : t)
            benchmark::DoNotOptimize(quelso::normalizeTitle(titre));
    etat.SetItemsProcessed(etat.iterations() * t.size());
    etat.SetLabel(std::to_string(t.size()) + " titres");
}
BENCHMARK(normaliser)->Unit(benchmark::kMillisecond);

void plier(benchmark::State &etat)
{
    const QStringList &t = titres();
    for (auto _ : etat)
        for (const QString &titre : t)
            benchmark::DoNotOptimize(quelso::foldForSearch(titre));
    etat.SetItemsProcessed(etat.iterations() * t.size());
    etat.SetLabel(std::to_string(t.size()) + " titres");
}
BENCHMARK(plier)->Unit(benchmark::kMicrosecond);

} // namespace
