// Search as you type: the `searchAsync` round trip through "torv-lecture", from
// the interface thread to the worker and back, over a catalogue of 50,000
// films, 5,000 series, 5,000 people and 2,000 channels, for queries of 2 to 6
// characters (the prefixes a person types). Each benchmark reports the median
// and the 95th percentile of its round trips in milliseconds; the one that
// mixes every length is the figure to hold under the "LENT recherche"
// threshold (120 ms).
#include "core/db.h"
#include "data/recherche/lecture_isolee.h"
#include "support/grand_catalogue.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <vector>

using namespace quelso;

namespace {

constexpr int kFilms = 50'000;
constexpr int kSeries = 5'000;
constexpr int kPersonnes = 5'000;
constexpr int kChaines = 2'000;

// 5,000 people with 4 credits each over the films' works (a tenth of them
// directors), and 2,000 channels, their names made of a few words so that
// short prefixes hit some and miss others.
void completer(Connexion &c)
{
    c.executer(QStringLiteral("BEGIN;"));
    c.executer(QStringLiteral(
        "CREATE TEMP TABLE prenoms(i INTEGER PRIMARY KEY, p TEXT);"
        "INSERT INTO prenoms(i, p) VALUES (0, 'Camille'), (1, 'Gaspard'), (2, 'Hélène'), (3, 'Inès'), "
        "(4, 'Jules'), (5, 'Bérénice'), (6, 'Dorian'), (7, 'Elsa'), (8, 'Fabien'), (9, 'Anouk');"
        "CREATE TEMP TABLE syllabes(i INTEGER PRIMARY KEY, s TEXT);"
        "INSERT INTO syllabes(i, s) VALUES (0, 'mar'), (1, 'bel'), (2, 'tor'), (3, 'ven'), (4, 'lun'), "
        "(5, 'dal'), (6, 'ros'), (7, 'qui'), (8, 'gar'), (9, 'fon'), (10, 'sel'), (11, 'per');"));
    c.executer(QStringLiteral(
        "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < %1 - 1), "
        "noms AS (SELECT n.i, p.p || ' ' || upper(substr(a.s, 1, 1)) || substr(a.s, 2) || b.s || c.s "
        "|| CASE WHEN n.i >= 1728 THEN ' ' || (n.i / 1728) ELSE '' END AS nom "
        "FROM n JOIN prenoms p ON p.i = n.i % 10 JOIN syllabes a ON a.i = (n.i / 10) % 12 "
        "JOIN syllabes b ON b.i = (n.i / 120) % 12 JOIN syllabes c ON c.i = (n.i * 7 / 1440) % 12), "
        "oeuvres AS (SELECT group_key, ROW_NUMBER() OVER (ORDER BY group_key) - 1 AS r FROM (SELECT DISTINCT "
        "group_key FROM vod)), nb AS (SELECT COUNT(*) AS t FROM oeuvres), "
        "credits(k) AS (SELECT 0 UNION ALL SELECT k + 1 FROM credits WHERE k < 3) "
        "INSERT OR IGNORE INTO people(item_type, group_key, role, name, name_fold, ord) "
        "SELECT 'movie', o.group_key, CASE WHEN noms.i % 10 = 0 THEN 'director' ELSE 'cast' END, noms.nom, "
        "torv_fold(noms.nom), credits.k FROM noms JOIN credits JOIN nb "
        "JOIN oeuvres o ON o.r = (noms.i * 4 + credits.k) * 7 % nb.t;")
                   .arg(kPersonnes));
    c.executer(QStringLiteral(
        "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < %1 - 1) "
        "INSERT INTO live_channels(source_id, stream_id, name, name_fold) "
        "SELECT 1 + n.i % 3, 'l' || n.i, nom, torv_fold(nom) FROM (SELECT n.i, CASE n.i % 4 WHEN 0 THEN 'Horizon ' "
        "WHEN 1 THEN 'Canal ' WHEN 2 THEN 'Télé ' ELSE 'Radio ' END || upper(substr(a.s, 1, 1)) || substr(a.s, 2) "
        "|| b.s || ' ' || n.i AS nom FROM n JOIN syllabes a ON a.i = (n.i / 4) % 12 "
        "JOIN syllabes b ON b.i = (n.i / 48) % 12) n;")
                   .arg(kChaines));
    c.executer(QStringLiteral("COMMIT;"));
    c.executer(QStringLiteral("ANALYZE;"));
}

struct Banc {
    Banc()
    {
        std::unique_ptr<TorvDb> db = TorvDb::open(dossier.path());
        test::remplirGrandCatalogue(db->connexion(), kFilms, kSeries);
        completer(db->connexion());
    }
    int argc = 1;
    char nom[6] = "bench";
    char *argv[1] = {nom};
    QCoreApplication application{argc, argv};
    QTemporaryDir dossier;
};

Banc &banc()
{
    static Banc b;
    return b;
}

// Words a person types, cut to the query's length: titles, people, channels
// and a word found nowhere.
constexpr std::array<const char *, 8> kMots = {"jardin", "brumes", "chroniques", "camille",
                                               "marbel", "horizon", "télévision", "zqxwvy"};

std::vector<QString> requetes(int longueur)
{
    std::vector<QString> r;
    for (const char *mot : kMots)
        r.push_back(QString::fromUtf8(mot).left(longueur));
    return r;
}

double quantile(std::vector<double> v, double q)
{
    std::sort(v.begin(), v.end());
    const std::size_t i = std::min(v.size() - 1, static_cast<std::size_t>(q * static_cast<double>(v.size() - 1) + 0.5));
    return v[i];
}

void attendre(const QFuture<std::optional<ResultatDeRecherche>> &f)
{
    while (!f.isFinished())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

void mesurer(benchmark::State &state, const std::vector<QString> &textes)
{
    std::unique_ptr<LectureIsolee> lecture = LectureIsolee::ouvrir(banc().dossier.path());
    // The first query opens the worker's connection: not part of the figures.
    attendre(lecture->searchAsync(textes.front(), false, false));
    std::vector<double> durees;
    std::size_t i = 0;
    std::size_t sansReponse = 0;
    std::array<double, 4> trouves{};
    for (auto _ : state) {
        const QString &texte = textes[i++ % textes.size()];
        const auto debut = std::chrono::steady_clock::now();
        auto f = lecture->searchAsync(texte, false, false);
        attendre(f);
        const std::chrono::duration<double> duree = std::chrono::steady_clock::now() - debut;
        state.SetIterationTime(duree.count());
        durees.push_back(duree.count() * 1000.0);
        if (const std::optional<ResultatDeRecherche> &r = f.result()) {
            trouves[0] += static_cast<double>(r->movies.size());
            trouves[1] += static_cast<double>(r->series.size());
            trouves[2] += static_cast<double>(r->people.size());
            trouves[3] += static_cast<double>(r->channels.size());
        } else {
            ++sansReponse;
        }
    }
    if (sansReponse != 0)
        state.SkipWithError("a query answered nothing");
    state.counters["median_ms"] = quantile(durees, 0.5);
    state.counters["p95_ms"] = quantile(durees, 0.95);
    // What a query found on average, to see that every kind is reached.
    const double n = static_cast<double>(durees.size());
    state.counters["films"] = trouves[0] / n;
    state.counters["series"] = trouves[1] / n;
    state.counters["personnes"] = trouves[2] / n;
    state.counters["chaines"] = trouves[3] / n;
}

// Queries of one length, 2 to 6 characters.
void BM_RechercheEnSaisie(benchmark::State &state)
{
    mesurer(state, requetes(static_cast<int>(state.range(0))));
}
BENCHMARK(BM_RechercheEnSaisie)
    ->DenseRange(2, 6)
    ->Iterations(16 * static_cast<int>(kMots.size()))
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// Every length mixed, as typing goes: the headline median and 95th percentile.
void BM_RechercheEnSaisieToutesLongueurs(benchmark::State &state)
{
    std::vector<QString> textes;
    for (const char *mot : kMots)
        for (int longueur = 2; longueur <= 6; ++longueur)
            textes.push_back(QString::fromUtf8(mot).left(longueur));
    mesurer(state, textes);
}
BENCHMARK(BM_RechercheEnSaisieToutesLongueurs)
    ->Iterations(8 * 5 * static_cast<int>(kMots.size()))
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

} // namespace
