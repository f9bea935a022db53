// Reading a panel's stream list as it streams in (64 KiB chunks), against
// reading the whole body at once with Qt's JSON reader, on a real 1.1 MB list.
#include "core/http_client.h"
#include "data/import/liste_json.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <benchmark/benchmark.h>

#include <cstdlib>

namespace {

// Measures two ways of turning the same JSON body into a list of objects: fed in 64 KiB pieces to
// a reader, or decoded whole and then copied out of the array. Both cases take their bytes from
// this function, which reads the file once, keeps it for the life of the process and aborts if it
// can't be opened, so disk time stays outside the loops.
const QByteArray &liste()
{
    static const QByteArray corps = [] {
        QFile f(QDir(QStringLiteral(QUELSO_TESTDATA)).filePath("xtream/tellytv_hellraiser_get_live_streams.json"));
        if (!f.open(QIODevice::ReadOnly))
            std::abort();
        return f.readAll();
    }();
    return corps;
}

void enFlux(benchmark::State &etat)
{
    const QByteArray &corps = liste();
    qsizetype objets = 0;
    for (auto _ : etat) {
        quelso::LecteurDeListeJson lecteur(QStringLiteral("bench"));
        // The last piece is cut to what remains: a body of 150,000 bytes goes in as 65,536, 65,536
        // and 18,928.
        for (qsizetype i = 0; i < corps.size(); i += 64 * 1024)
            lecteur.ajouter(QByteArrayView(corps).sliced(i, std::min<qsizetype>(64 * 1024, corps.size() - i)));
        lecteur.terminer();
        objets = lecteur.prendreObjets().size();
        benchmark::DoNotOptimize(objets);
    }
    etat.SetBytesProcessed(etat.iterations() * corps.size());
    etat.SetItemsProcessed(etat.iterations() * objets);
}
BENCHMARK(enFlux)->Unit(benchmark::kMillisecond);

void documentQtEntier(benchmark::State &etat)
{
    const QByteArray &corps = liste();
    qsizetype objets = 0;
    for (auto _ : etat) {
        const std::optional<QJsonValue> v = quelso::decoderCorpsJson(corps, QStringLiteral("bench"));
        QList<QJsonObject> liste;
        // Each object is copied into a list so that this case, like the other, ends with separate
        // objects.
        for (const QJsonValue &e : v->toArray())
            liste.append(e.toObject());
        objets = liste.size();
        benchmark::DoNotOptimize(objets);
    }
    etat.SetBytesProcessed(etat.iterations() * corps.size());
    etat.SetItemsProcessed(etat.iterations() * objets);
}
BENCHMARK(documentQtEntier)->Unit(benchmark::kMillisecond);

} // namespace
