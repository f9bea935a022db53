// Hostile shapes of network input, each read in time linear in its size: a
// category list of one object of many distinct members (read, then turned
// into Qt objects as the categories are), a guide holding one huge start tag
// (refused once no event came for the reader's bound, or read when below it),
// two very long titles scored against each other.
#include "data/import/liste_json.h"
#include "data/import/xml_lecteur.h"
#include "data/metadata/tmdb_correspondance.h"
#include "data/naming.h"

#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <cstdlib>

namespace {

// A category list of one object of `n` distinct members.
QByteArray listeAuxNomsDistincts(qint64 n)
{
    QByteArray corps = "[{";
    for (qint64 i = 0; i < n; ++i)
        corps += (i ? ",\"categorie_" : "\"categorie_") + QByteArray::number(i) + "\":" + QByteArray::number(i);
    return corps + "}]";
}

// A guide whose first programme's start attribute is `octets` long.
void ecrireGuideAuLongAttribut(const QString &chemin, qint64 octets)
{
    QFile f(chemin);
    if (!f.open(QIODevice::WriteOnly))
        std::abort();
    f.write("<tv><programme start=\"");
    f.write(QByteArray(octets, 'x'));
    f.write("\"/></tv>");
}

void objetAuxNomsDistincts(benchmark::State &etat)
{
    const QByteArray corps = listeAuxNomsDistincts(etat.range(0));
    for (auto _ : etat) {
        quelso::LecteurDeListeJson lecteur(QStringLiteral("bench"));
        for (qsizetype i = 0; i < corps.size(); i += 64 * 1024)
            lecteur.ajouter(QByteArrayView(corps).sliced(i, std::min<qsizetype>(64 * 1024, corps.size() - i)));
        lecteur.terminer();
        benchmark::DoNotOptimize(lecteur.prendreEntrees().noms().size());
    }
    etat.SetBytesProcessed(etat.iterations() * corps.size());
}
BENCHMARK(objetAuxNomsDistincts)->Arg(8000)->Arg(32000)->Unit(benchmark::kMillisecond);

// The same list as the categories read it: one Qt object per entry.
void objetsAuxNomsDistincts(benchmark::State &etat)
{
    quelso::LecteurDeListeJson lecteur(QStringLiteral("bench"));
    lecteur.ajouter(listeAuxNomsDistincts(etat.range(0)));
    lecteur.terminer();
    const quelso::EntreesDuPanel entrees = lecteur.prendreEntrees();
    for (auto _ : etat)
        benchmark::DoNotOptimize(entrees.objets().front().size());
    etat.SetItemsProcessed(etat.iterations() * etat.range(0));
}
BENCHMARK(objetsAuxNomsDistincts)->Arg(16000)->Arg(32000)->Arg(65000)->Unit(benchmark::kMillisecond);

void baliseDemesuree(benchmark::State &etat)
{
    QTemporaryDir dossier;
    const QString chemin = dossier.filePath(QStringLiteral("guide.xml"));
    ecrireGuideAuLongAttribut(chemin, etat.range(0) * 1024 * 1024);
    for (auto _ : etat) {
        try {
            quelso::LecteurXml lecteur(chemin);
            while (!lecteur.lotSuivant().empty()) {
            }
            std::abort(); // never well-formed enough to end
        } catch (const quelso::ErreurXml &) {
        }
    }
}
BENCHMARK(baliseDemesuree)->Arg(8)->Arg(32)->Unit(benchmark::kMillisecond);

// One attribute below the bound, in KiB: the document is read to its end.
void longAttributSousLaBorne(benchmark::State &etat)
{
    QTemporaryDir dossier;
    const QString chemin = dossier.filePath(QStringLiteral("guide.xml"));
    ecrireGuideAuLongAttribut(chemin, etat.range(0) * 1024);
    for (auto _ : etat) {
        quelso::LecteurXml lecteur(chemin);
        std::size_t n = 0;
        for (auto lot = lecteur.lotSuivant(); !lot.empty(); lot = lecteur.lotSuivant())
            n += lot.size();
        benchmark::DoNotOptimize(n);
    }
    etat.SetBytesProcessed(etat.iterations() * etat.range(0) * 1024);
}
BENCHMARK(longAttributSousLaBorne)->Arg(1024)->Arg(2048)->Arg(4000)->Unit(benchmark::kMillisecond);

void titresLongs(benchmark::State &etat)
{
    QString a, b;
    for (int i = 0; i < etat.range(0); ++i) {
        a += QChar(u'a' + i % 26);
        b += QChar(u'a' + (i * 7) % 26);
    }
    const QString requete = quelso::foldForSearch(a);
    for (auto _ : etat)
        benchmark::DoNotOptimize(quelso::correspondanceTmdb::scoreTitre(requete, b, a));
}
BENCHMARK(titresLongs)->Arg(80)->Arg(8000)->Unit(benchmark::kMicrosecond);

} // namespace
