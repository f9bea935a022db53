// Title rules on every entry name of a large real playlist: import runs
// normalizeTitle once per title and foldForSearch on every stored name.
#include "data/naming.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <benchmark/benchmark.h>

#include <cstdlib>

namespace {

const QStringList &titres()
{
    static const QStringList t = [] {
        const QString relatif = QStringLiteral("m3u/iptv-org_channels-us_2021-06-18_crlf.m3u");
        QString chemin = QDir(QStringLiteral(QUELSO_TESTDATA)).filePath(relatif);
        if (!QFileInfo::exists(chemin))
            chemin = QDir(QStringLiteral(QUELSO_TESTDATA)).filePath(QStringLiteral("testdata/") + relatif);
        QFile f(chemin);
        if (!f.open(QIODevice::ReadOnly))
            std::abort();
        QStringList noms;
        for (const QByteArray &ligne : f.readAll().split('\n')) {
            if (!ligne.startsWith("#EXTINF"))
                continue;
            const QString l = QString::fromUtf8(ligne).trimmed();
            bool guillemets = false;
            for (qsizetype i = 0; i < l.size(); ++i) {
                if (l[i] == u'"')
                    guillemets = !guillemets;
                else if (l[i] == u',' && !guillemets) {
                    noms.append(l.sliced(i + 1));
                    break;
                }
            }
        }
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
