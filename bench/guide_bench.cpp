// The guide import on generated guides served from loopback: a guide of 600
// channels over 8 days (about 150,000 programmes, 53 MB) and one of 200 MB
// over 30 days, each imported whole by the "torv-guide" worker into a real
// catalogue file (download, guard, XML reading, staging, replacement). Reports
// the whole import time, the rate in MB/s and the peak growth of resident
// memory, which must not follow the file's size. Also the XML reading alone
// and the body guard alone.
#include "core/db.h"
#include "data/import/garde_corps.h"
#include "data/import/guide_worker.h"
#include "data/import/guide_xmltv.h"
#include "support/guide_genere.h"
#include "serveur_brut.h"
#include "support/memoire_residente.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFileInfo>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <vector>

using namespace quelso;

namespace {

constexpr qint64 kSemaine = 604800;

QCoreApplication &application()
{
    static int argc = 1;
    static char nom[] = "guide_bench";
    static char *argv[] = {nom, nullptr};
    static QCoreApplication app(argc, argv);
    return app;
}

// Serves one file to every connection, read from disk in 1 MiB pieces.
class ServeurDeFichier : public banc::ServeurBrut {
public:
    explicit ServeurDeFichier(const QString &chemin)
        : ServeurBrut("application/xml", [chemin] { return QFileInfo(chemin).size(); },
                      [nom = chemin.toStdString()](int client) {
                          std::FILE *f = std::fopen(nom.c_str(), "rb");
                          if (!f)
                              return;
                          std::vector<char> morceau(1024 * 1024);
                          for (std::size_t lus; (lus = std::fread(morceau.data(), 1, morceau.size(), f)) > 0;)
                              if (!toutEcrire(client, morceau.data(), lus))
                                  break;
                          std::fclose(f);
                      })
    {
    }
    QString adresse() const { return QStringLiteral("http://127.0.0.1:%1/guide.xml").arg(port()); }
};

// A catalogue with one playlist source whose guide is the generated file.
struct Banc {
    QTemporaryDir dossier;
    test::GuideGenere genere;
    std::unique_ptr<ServeurDeFichier> serveur;
    Source source;

    Banc(int canaux, int joursAvant, int joursApres)
    {
        application();
        const qint64 maintenant = QDateTime::currentSecsSinceEpoch();
        const QString fichier = dossier.filePath(QStringLiteral("genere.xml"));
        genere = test::ecrireGuideGenere(fichier, canaux, maintenant + 150, maintenant - joursAvant * 86400LL,
                                         maintenant + joursApres * 86400LL, maintenant - kSemaine,
                                         maintenant + kSemaine);
        serveur = std::make_unique<ServeurDeFichier>(fichier);
        auto db = TorvDb::open(dossier.path());
        db->connexion().executer(
            QStringLiteral("INSERT INTO sources(name, kind, epg_url, created_at) VALUES ('liste', 'm3u', ?, 0);"),
            {ValeurSql(serveur->adresse())});
        source.id = db->connexion().dernierIdInsere();
        source.kind = SourceKind::m3u;
        source.epgUrl = serveur->adresse();
    }

    QString cheminBase() const { return dossier.filePath(QStringLiteral("torv.sqlite")); }
};

void importerUnGuide(benchmark::State &etat, int canaux, int joursAvant, int joursApres)
{
    Banc banc(canaux, joursAvant, joursApres);
    qint64 croissanceMax = 0;
    qint64 ecrits = 0;
    for (auto _ : etat) {
        test::PicDeMemoire pic;
        auto guide = lancerGuide(banc.cheminBase(), banc.source, banc.dossier.filePath(QStringLiteral("tmp")));
        QFuture<qint64> fin = guide->fin();
        while (!fin.isFinished())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        try {
            ecrits = fin.result();
        } catch (const std::exception &e) {
            etat.SkipWithError(e.what());
            return;
        }
        QFuture<void> fil = guide->finDuFil();
        fil.waitForFinished();
        croissanceMax = std::max(croissanceMax, pic.croissance());
    }
    const double octets = double(banc.genere.octets);
    etat.counters["Mo"] = octets / 1e6;
    etat.counters["programmes_lus"] = double(banc.genere.programmes);
    etat.counters["programmes_ecrits"] = double(ecrits);
    etat.counters["Mo_par_s"] = benchmark::Counter(octets / 1e6 * double(etat.iterations()), benchmark::Counter::kIsRate);
    etat.counters["memoire_croissance_Mio"] = double(croissanceMax) / 1048576.0;
}

// 600 channels over 8 days: about 150,000 programmes, 53 MB.
void BM_ImportDuGuide53Mo(benchmark::State &etat) { importerUnGuide(etat, 600, 1, 7); }
BENCHMARK(BM_ImportDuGuide53Mo)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// About 200 MB over 33 days; only the fifteen days around now are kept.
void BM_ImportDuGuide200Mo(benchmark::State &etat) { importerUnGuide(etat, 600, 16, 17); }
BENCHMARK(BM_ImportDuGuide200Mo)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

// The XML reading alone (file to programmes, no database).
void BM_LectureXmltv(benchmark::State &etat)
{
    application();
    QTemporaryDir dossier;
    const qint64 maintenant = QDateTime::currentSecsSinceEpoch();
    const QString fichier = dossier.filePath(QStringLiteral("genere.xml"));
    const test::GuideGenere genere = test::ecrireGuideGenere(fichier, 600, maintenant + 150, maintenant - 86400,
                                                             maintenant + 7 * 86400, maintenant - kSemaine,
                                                             maintenant + kSemaine);
    for (auto _ : etat) {
        LectureXmltv lecture;
        lireProgrammesXmltv(fichier, {maintenant - kSemaine, maintenant + kSemaine}, {},
                            [](const ProgrammeXmltv &p) { benchmark::DoNotOptimize(p.titre.data()); }, lecture);
        benchmark::DoNotOptimize(lecture.gardes);
    }
    etat.SetBytesProcessed(genere.octets * etat.iterations());
}
BENCHMARK(BM_LectureXmltv)->Unit(benchmark::kMillisecond)->UseRealTime();

// The body guard alone, on guide-like bytes in 64 KiB chunks.
void BM_GardeDuCorps(benchmark::State &etat)
{
    QByteArray morceau;
    while (morceau.size() < 65536)
        morceau += "<programme start=\"20240301120000 +0100\" channel=\"c\"><title>Le journal</title></programme>\n";
    morceau.truncate(65536);
    constexpr int kMorceaux = 1024; // 64 MiB per iteration
    for (auto _ : etat) {
        GardeDuCorps garde = GardeDuCorps::pourGuide();
        for (int i = 0; i < kMorceaux; ++i)
            garde.bloc(morceau);
        benchmark::DoNotOptimize(garde.recus());
    }
    etat.SetBytesProcessed(qint64(morceau.size()) * kMorceaux * etat.iterations());
}
BENCHMARK(BM_GardeDuCorps)->Unit(benchmark::kMillisecond);

} // namespace
