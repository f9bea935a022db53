// A whole Xtream import by the "torv-import" worker, from a generated panel
// served on the loopback interface (200,000 films, 30,000 series, 10,000
// channels) into a real catalogue file: a fresh import into an empty
// catalogue, and the same panel imported again unchanged. Reports the wall
// time, the titles written or checked per second, the peak growth of resident
// memory during the import and the size of the largest list.
#include "core/db.h"
#include "data/ouverture_du_catalogue.h"
#include "data/import/import_worker.h"
#include "data/import/liste_json.h"
#include "data/import/listes_xtream.h"
#include "data/import/passes_de_confort.h"
#include "data/models.h"
#include "data/projection/projection_oeuvres.h"
#include "data/regles_sql.h"
#include "serveur_brut.h"
#include "support/atelier_d_essai.h"
#include "support/import_jusqu_au_bout.h"
#include "support/memoire_residente.h"
#include "support/panel_genere.h"

#include <QCoreApplication>
#include <QFile>
#include <QFuture>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <map>
#include <memory>
#include <utility>

using namespace quelso;

namespace {

// Runs the Xtream import to its end against a generated panel on the loopback interface, and
// reports time, title rate and memory growth. The panel is generated once and shared; a catalogue
// is a temporary database whose source points at it. The fresh benchmark makes a new catalogue for
// each iteration, while the two repeat ones import once untimed, then time further imports into
// the same catalogue. The last benchmark uses neither server nor database and feeds saved lists to
// the JSON reader alone. application() is called before the imports, to create the Qt application
// and install the SQL naming rules.
QCoreApplication &application()
{
    // QCoreApplication keeps references to argc and argv, so they are static like the object
    // itself.
    static int argc = 1;
    static char nom[] = "xtream_import_bench";
    static char *argv[] = {nom, nullptr};
    static QCoreApplication app(argc, argv);
    // Initialising a static runs the lambda on the first call only, although each import benchmark
    // calls application().
    static const bool installe = [] {
        installerReglesSqlDeNommage();
        return true;
    }();
    Q_UNUSED(installe);
    return app;
}

// The panel's answers, generated once, served by action.
struct Panel {
    test::PanelGenere genere{.chaines = 10000, .films = 200000, .series = 30000, .categories = 40};
    std::map<std::string, std::string> reponses;
    // The handler returns a reference, so the answer for an unknown action has to be an object
    // that outlives the request, not a temporary.
    std::string vide;
    std::unique_ptr<banc::ServeurBrut> serveur;

    Panel()
    {
        // This entry answers a request that names no action.
        reponses[""] = R"({"user_info":{"auth":1},"server_info":{}})";
        reponses["get_live_categories"] = genere.categoriesJson("Direct");
        reponses["get_vod_categories"] = genere.categoriesJson("Films");
        reponses["get_series_categories"] = genere.categoriesJson("Series");
        reponses["get_live_streams"] = genere.chainesJson();
        reponses["get_vod_streams"] = genere.filmsJson();
        reponses["get_series"] = genere.seriesJson();
        // The server is started once the answers are filled in. Being the last member, it is also
        // destroyed first, before the map and the string its handler reads through this.
        serveur = std::make_unique<banc::ServeurBrut>("application/json", [this](const std::string &tete) -> const std::string & {
            // Only the request line up to the protocol is searched, so headers cannot supply an
            // action. If the marker is absent, fin is npos and substr keeps the whole text.
            const std::size_t fin = tete.find(" HTTP/");
            const std::string ligne = tete.substr(0, fin);
            const std::size_t a = ligne.find("action=");
            if (a == std::string::npos)
                return reponses.at("");
            // Takes what stands between "action=" (7 characters) and the next '&'. In "GET
            // ?action=get_series&x=1", a is 5 and '&' is at 22, so 22 - 5 - 7 = 10 characters are
            // taken: "get_series". With no '&' after it, the count becomes huge and substr stops
            // at the end of the line.
            const std::string action = ligne.substr(a + 7, ligne.find('&', a) - a - 7);
            const auto it = reponses.find(action);
            return it == reponses.end() ? vide : it->second;
        });
    }
    QString base() const { return QStringLiteral("http://127.0.0.1:%1").arg(serveur->port()); }
    qint64 plusGrandeListe() const
    {
        // Compares the sizes in bytes of the JSON bodies, not their numbers of entries.
        std::size_t n = 0;
        for (const auto &[action, corps] : reponses)
            n = std::max(n, corps.size());
        return qint64(n);
    }
    // The three counts add up to 10,000 + 200,000 + 30,000 = 240,000 titles.
    qint64 titres() const { return genere.chaines + genere.films + genere.series; }
};

Panel &panel()
{
    static Panel p;
    return p;
}

// A catalogue file with one source on the panel.
struct Catalogue {
    QTemporaryDir dossier;
    Source source;
    const std::shared_ptr<test::AtelierDEssai> atelier = std::make_shared<test::AtelierDEssai>();

    Catalogue()
    {
        // Setting this variable, even to nothing, keeps the folder after the run so that the
        // imported catalogue can be examined.
        if (qEnvironmentVariableIsSet("QUELSO_BANC_GARDER"))
            dossier.setAutoRemove(false);
        auto db = ouvrirLeCatalogue(dossier.path());
        db->connexion().executer(QStringLiteral("INSERT INTO sources(name, kind, server, username, password, "
                                                "created_at) VALUES ('panel', 'xtream', ?, 'u', 'p', 0);"),
                                 {panel().base()});
        // The id must be read on the same connection right after the INSERT. The fields below
        // repeat the values of that row, so the Source handed to the importer matches the one
        // stored.
        source.id = db->connexion().dernierIdInsere();
        source.kind = SourceKind::xtream;
        source.server = panel().base();
        source.username = QStringLiteral("u");
        source.password = QStringLiteral("p");
    }

    // One import to its end; its failure text, if any.
    std::optional<QString> importer()
    {
        // The limit is 600,000 ms, ten minutes; no value here means that the end was not reached
        // in that time.
        const std::optional<ImportProgress> fin =
            test::importerJusquAuBout(dossier.filePath(QStringLiteral("torv.sqlite")), source, 600'000, {}, atelier);
        if (!fin)
            return QStringLiteral("pas de fin en 10 minutes");
        // A last stage other than "fini" is a failure, and value_or supplies a text when the
        // import left none. Callers can thus take a returned string as failure and nullopt as
        // success.
        if (fin->stage != u"fini")
            return fin->error.value_or(QStringLiteral("sans message"));
        return std::nullopt;
    }
};

void compteurs(benchmark::State &etat, qint64 croissanceMax)
{
    const double titres = double(panel().titres());
    // Each iteration handles the whole panel, so two iterations count 480,000 titles, which the
    // library divides by the elapsed time.
    etat.counters["titres_par_s"] = benchmark::Counter(titres * double(etat.iterations()), benchmark::Counter::kIsRate);
    etat.counters["memoire_croissance_Mio"] = double(croissanceMax) / 1048576.0;
    etat.counters["plus_grande_liste_Mio"] = double(panel().plusGrandeListe()) / 1048576.0;
}

void BM_ImportXtreamNeuf(benchmark::State &etat)
{
    application();
    // Generates the panel and starts its server before the loop; later calls return the same
    // object.
    panel();
    qint64 croissanceMax = 0;
    for (auto _ : etat) {
        etat.PauseTiming();
        auto catalogue = std::make_unique<Catalogue>();
        etat.ResumeTiming();
        // Created once the catalogue is ready, so that building it does not count in the import's
        // growth.
        test::PicDeMemoire pic;
        if (const auto erreur = catalogue->importer()) {
            etat.SkipWithError(erreur->toStdString().c_str());
            return;
        }
        // Keeps the worst iteration rather than a sum or a mean.
        croissanceMax = std::max(croissanceMax, pic.croissance());
        etat.PauseTiming();
        // Destroys the catalogue, and with it the temporary folder, while the clock is paused.
        catalogue.reset();
        etat.ResumeTiming();
    }
    compteurs(etat, croissanceMax);
}
BENCHMARK(BM_ImportXtreamNeuf)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

// Shared body of the two repeat benchmarks, which differ only in the comfort passes given. Both
// the untimed import and the timed ones run with these passes.
void reimportInchange(benchmark::State &etat, PassesDeConfort passes)
{
    application();
    Catalogue catalogue;
    catalogue.atelier->passes = std::move(passes);
    // This first import fills the empty catalogue outside the loop, so that the timed ones find
    // the same panel already there. If it fails there is nothing to repeat, and the benchmark
    // stops with the error.
    if (const auto erreur = catalogue.importer()) {
        etat.SkipWithError(erreur->toStdString().c_str());
        return;
    }
    qint64 croissanceMax = 0;
    for (auto _ : etat) {
        test::PicDeMemoire pic;
        if (const auto erreur = catalogue.importer()) {
            etat.SkipWithError(erreur->toStdString().c_str());
            return;
        }
        croissanceMax = std::max(croissanceMax, pic.croissance());
    }
    compteurs(etat, croissanceMax);
}

void BM_ReimportXtreamInchange(benchmark::State &etat) { reimportInchange(etat, {}); }
BENCHMARK(BM_ReimportXtreamInchange)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

// The same with every comfort pass run, as if something had moved.
void BM_ReimportXtreamInchangeToutesPasses(benchmark::State &etat)
{
    ReglagesConfort toutes;
    toutes.sauterLesInchangees = false;
    reimportInchange(etat, passesDeConfortAvec(toutes));
}
BENCHMARK(BM_ReimportXtreamInchangeToutesPasses)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

// The list reader alone on a realistic panel's answers (written by
// gen_xtream_panel.py into $QUELSO_PANEL_REEL): the peak growth of resident
// memory while the films and the series are held, with every member of each
// entry kept (argument 0) and with only the members the writers read (1).
void BM_ListesDuPanelReel(benchmark::State &etat)
{
    const QString dossier = qEnvironmentVariable("QUELSO_PANEL_REEL");
    if (dossier.isEmpty()) {
        etat.SkipWithError("QUELSO_PANEL_REEL non pose (dossier de gen_xtream_panel.py)");
        return;
    }
    const bool garder = etat.range(0) == 1;
    qint64 croissanceMax = 0;
    qint64 objets = 0;
    for (auto _ : etat) {
        test::PicDeMemoire pic;
        // Both lists live until the end of the iteration, so the growth read below covers the
        // films and the series held together. They are freed before the next iteration.
        EntreesDuPanel listes[2];
        const std::pair<const char *, const QStringList *> fichiers[] = {{"vod_streams.json", &kChampsDesFilms},
                                                                         {"series.json", &kChampsDesSeries}};
        for (int k = 0; k < 2; ++k) {
            QFile f(dossier + u'/' + QLatin1String(fichiers[k].first));
            if (!f.open(QIODevice::ReadOnly)) {
                etat.SkipWithError("fichier du panel illisible");
                return;
            }
            // An empty list of names makes the reader keep every member.
            LecteurDeListeJson lecteur(QStringLiteral("panel"), garder ? *fichiers[k].second : QStringList{});
            // The file is read in pieces of 1 MiB, so its whole text is never loaded at once. A
            // piece may end in the middle of an entry; terminer() is called after the last one,
            // and only then are the entries taken.
            while (!f.atEnd())
                lecteur.ajouter(f.read(1 << 20));
            lecteur.terminer();
            listes[k] = lecteur.prendreEntrees();
        }
        // Assigned, not added up: the counter shows the entries of one iteration.
        objets = listes[0].size() + listes[1].size();
        croissanceMax = std::max(croissanceMax, pic.croissance());
    }
    etat.counters["objets"] = double(objets);
    etat.counters["memoire_croissance_Mio"] = double(croissanceMax) / 1048576.0;
}
BENCHMARK(BM_ListesDuPanelReel)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

} // namespace
