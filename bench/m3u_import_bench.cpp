// A whole M3U import by the "torv-import" worker: a generated playlist of
// 200,000 entries (40,000 channels, 120,000 films, 40,000 episodes of 4,000
// series) served on the loopback interface into a fresh catalogue file, with
// and without the comfort passes; and the reader alone over the same bytes.
// Reports the wall time, the entries per second, the peak growth of resident
// memory and the reading rate.
#include "core/db.h"
#include "data/ouverture_du_catalogue.h"
#include "data/import/import_worker.h"
#include "data/import/m3u.h"
#include "data/import/passes_de_confort.h"
#include "data/models.h"
#include "data/projection/projection_oeuvres.h"
#include "data/regles_sql.h"
#include "serveur_brut.h"
#include "support/atelier_d_essai.h"
#include "support/import_jusqu_au_bout.h"
#include "support/liste_de_banc.h"
#include "support/memoire_residente.h"

#include <QCoreApplication>
#include <QFuture>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>

using namespace quelso;

namespace {

// Times complete imports of one generated playlist into a new catalogue per iteration, then the
// playlist reader by itself on the same text. The list is built once and shared: the local server
// hands it out for the imports, and the reader case walks it directly. Each import case creates a
// catalogue with its source row, optionally swaps the comfort passes for nothing, runs to the
// final stage and deletes the catalogue, with creation and deletion off the clock. The counts
// below set both the size of the generated list and the number of entries the reader must find.
constexpr int kChaines = 40000;
constexpr int kFilms = 120000;
constexpr int kEpisodes = 40000;
constexpr int kEntrees = kChaines + kFilms + kEpisodes;

QCoreApplication &application()
{
    static int argc = 1;
    static char nom[] = "m3u_import_bench";
    static char *argv[] = {nom, nullptr};
    static QCoreApplication app(argc, argv);
    // A static initialiser, so the SQL naming rules are installed once, after the application
    // object exists and before a benchmark that calls this function opens a catalogue.
    static const bool installe = [] {
        installerReglesSqlDeNommage();
        return true;
    }();
    Q_UNUSED(installe);
    return app;
}

const std::string &liste()
{
    static const std::string corps = test::listeDeBanc(kChaines, kFilms, kEpisodes);
    return corps;
}

banc::ServeurBrut &serveur()
{
    // The same text is returned by reference whatever the request says, so serving it makes no
    // copy here.
    static banc::ServeurBrut s("audio/x-mpegurl", [](const std::string &) -> const std::string & { return liste(); });
    return s;
}

struct Catalogue {
    // Declared first and so destroyed last: the folder outlives the other members.
    QTemporaryDir dossier;
    Source source;
    const std::shared_ptr<test::AtelierDEssai> atelier = std::make_shared<test::AtelierDEssai>();

    Catalogue()
    {
        // Setting this variable, even to an empty value, leaves the imported catalogues on disk so
        // that they can be opened afterwards.
        if (qEnvironmentVariableIsSet("QUELSO_BANC_GARDER"))
            dossier.setAutoRemove(false);
        const QString adresse = QStringLiteral("http://127.0.0.1:%1/get.php").arg(serveur().port());
        auto db = ouvrirLeCatalogue(dossier.path());
        db->connexion().executer(
            QStringLiteral("INSERT INTO sources(name, kind, m3u_url, created_at) VALUES ('liste', 'm3u', ?, 0);"),
            {adresse});
        // The id has to be the one of the row just inserted, because source is what the import is
        // given to work on.
        source.id = db->connexion().dernierIdInsere();
        source.kind = SourceKind::m3u;
        source.m3uUrl = adresse;
    }

    // Returns nothing on success and a readable reason otherwise: no end within the limit, or a
    // final stage other than "fini", with the import's own message when it has one.
    std::optional<QString> importer()
    {
        const std::optional<ImportProgress> fin =
            test::importerJusquAuBout(dossier.filePath(QStringLiteral("torv.sqlite")), source, 600'000, {}, atelier);
        if (!fin)
            return QStringLiteral("pas de fin en 10 minutes");
        if (fin->stage != u"fini")
            return fin->error.value_or(QStringLiteral("sans message"));
        return std::nullopt;
    }
};

void importNeuf(benchmark::State &etat, bool confort)
{
    application();
    serveur();
    qint64 croissanceMax = 0;
    for (auto _ : etat) {
        etat.PauseTiming();
        auto catalogue = std::make_unique<Catalogue>();
        // Must be set before importer() runs, as the import receives this same shared object. The
        // empty function takes the place of the passes, so the gap between the two cases is what
        // the passes cost.
        if (!confort)
            catalogue->atelier->passes = [](TorvDb &, Etape &, qint64, TrousDuVerrou &) {};
        etat.ResumeTiming();
        test::PicDeMemoire pic;
        if (const auto erreur = catalogue->importer()) {
            etat.SkipWithError(erreur->toStdString().c_str());
            return;
        }
        croissanceMax = std::max(croissanceMax, pic.croissance());
        etat.PauseTiming();
        // Destroyed while the clock is stopped, because removing the temporary folder and its
        // database would otherwise count as import time.
        catalogue.reset();
        etat.ResumeTiming();
    }
    // kIsRate divides the total by the elapsed time: two iterations make 400,000 entries over the
    // time of both imports, pauses excluded.
    etat.counters["entrees_par_s"] =
        benchmark::Counter(double(kEntrees) * double(etat.iterations()), benchmark::Counter::kIsRate);
    etat.counters["memoire_croissance_Mio"] = double(croissanceMax) / 1048576.0;
    etat.counters["liste_Mio"] = double(liste().size()) / 1048576.0;
}

void BM_ImportM3uNeuf(benchmark::State &etat) { importNeuf(etat, true); }
BENCHMARK(BM_ImportM3uNeuf)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

void BM_ImportM3uNeufSansConfort(benchmark::State &etat) { importNeuf(etat, false); }
BENCHMARK(BM_ImportM3uNeufSansConfort)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

// The reader alone, fed 64 KiB chunks as the download hands them over.
void BM_LectureM3u(benchmark::State &etat)
{
    const std::string &corps = liste();
    constexpr std::size_t kMorceau = 65536;
    for (auto _ : etat) {
        LecteurM3u lecteur;
        // The last piece is shortened to the bytes left. The views point into the shared list, so
        // cutting it up costs no copy.
        for (std::size_t i = 0; i < corps.size(); i += kMorceau)
            lecteur.ajouter(QByteArrayView(corps.data() + i, qsizetype(std::min(kMorceau, corps.size() - i))));
        // Ends the input before the entries are counted.
        lecteur.finir();
        // Guards the timing: a reader that lost or invented entries would give a speed for
        // different work, so any count but 200,000 fails the case.
        if (lecteur.entrees().size() != std::size_t(kEntrees)) {
            etat.SkipWithError("nombre d'entrees inattendu");
            return;
        }
        benchmark::DoNotOptimize(&lecteur.entrees());
    }
    etat.SetBytesProcessed(qint64(etat.iterations()) * qint64(corps.size()));
}
BENCHMARK(BM_LectureM3u)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
