// The one-go rebuild of the works projection and of its cross tables on a
// provider-sized catalogue: 200,000 films and 30,000 series, several versions
// per work, a few hidden categories and a half-filled metadata cache. This is
// the work at the end of every import, so its time and its memory matter.
#include "core/db.h"
#include "data/projection/croisements.h"
#include "data/projection/projection_oeuvres.h"
#include "data/regles_sql.h"

#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <array>

using namespace quelso;

namespace {

constexpr int kFilms = 200000;
constexpr int kSeries = 30000;

const std::array<const char *, 12> kEtiquettes = {"FR 1080p", "MULTI 4K", "VOSTFR", "VO",         "4K HDR DV",
                                                  nullptr,    "TRUEFRENCH", "SUBFR 720p", "DVDRIP", "VOSTFR 2160p",
                                                  "VF HEVC",  "DOLBY VISION MULTI"};

ValeurSql etiquette(int i)
{
    const char *e = kEtiquettes[static_cast<size_t>(i) % kEtiquettes.size()];
    return e ? ValeurSql(e) : ValeurSql();
}

// The catalogue file, built once per run.
TorvDb &catalogue()
{
    static QTemporaryDir dossier;
    static std::unique_ptr<TorvDb> db = [] {
        installerReglesSqlDeNommage();
        installerProjection();
        auto base = TorvDb::open(dossier.path());
        auto &c = base->connexion();
        // Building the fixture in one transaction: a page cache large enough
        // that nothing spills into the write-ahead log meanwhile. The rebuild
        // itself runs with the program's own cache size.
        c.executer(QStringLiteral("PRAGMA cache_size = -2097152;"));
        c.executer(QStringLiteral("BEGIN;"));
        for (int s = 1; s <= 3; ++s)
            c.executer(QStringLiteral("INSERT INTO sources(id, name, kind, created_at) VALUES (?, 'Panel', 'xtream', 0);"),
                       {s});
        // About 1.4 rows per film work and 1.35 per series work, spread over
        // three sources and 300 categories each.
        auto film = c.preparer(QStringLiteral(
            "INSERT INTO vod(source_id, stream_id, name, clean_name, group_key, version_label, year, cat_id, rating, "
            "added_ts, name_fold) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?);"));
        for (int i = 0; i < kFilms; ++i) {
            const int oeuvre = i * 7 / 10;
            const QString titre = QStringLiteral("Le Jardin des Brumes %1").arg(oeuvre);
            film.executer({1 + i % 3, QString::number(100000 + i), titre, titre,
                           QStringLiteral("jardin des brumes %1").arg(oeuvre), etiquette(i), 1950 + oeuvre % 75,
                           QString::number(i % 300), 4.0 + (i % 60) / 10.0, 1600000000 + (qint64{i} * 7919) % 5000000,
                           titre.toLower()});
        }
        auto serie = c.preparer(QStringLiteral(
            "INSERT INTO series(source_id, series_id, name, clean_name, group_key, version_label, year, cat_id, rating, "
            "added_ts, name_fold) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?);"));
        for (int i = 0; i < kSeries; ++i) {
            const int oeuvre = i * 20 / 27;
            const QString titre = QStringLiteral("Les Chroniques %1").arg(oeuvre);
            serie.executer({1 + i % 3, QString::number(500000 + i), titre, titre,
                            QStringLiteral("chroniques %1").arg(oeuvre), etiquette(i + 5), 1990 + oeuvre % 35,
                            QString::number(i % 300), 5.0 + (i % 50) / 10.0, 1600000000 + (qint64{i} * 104729) % 5000000,
                            titre.toLower()});
        }
        for (int k = 0; k < 5; ++k) {
            c.executer(QStringLiteral("INSERT INTO hidden_categories(source_id, kind, cat_id) VALUES (?, 'vod', ?), "
                                      "(?, 'series', ?), (?, 'live', ?);"),
                       {1 + k % 3, QString::number(k * 37), 1 + k % 3, QString::number(k * 41), 1, QString::number(k)});
        }
        c.executer(QStringLiteral(
            "INSERT INTO tmdb_cache(item_type, group_key, tmdb_id, rating, vote_count, fetched_at) "
            "SELECT 'movie', group_key, MIN(id), 6.5, MIN(id) % 5000, 0 FROM vod WHERE id % 2 = 0 GROUP BY group_key;"
            "INSERT INTO tmdb_cache(item_type, group_key, tmdb_id, rating, vote_count, fetched_at) "
            "SELECT 'tv', group_key, MIN(id), 7.1, MIN(id) % 900, 0 FROM series WHERE id % 2 = 0 GROUP BY group_key;"));
        c.executer(QStringLiteral("COMMIT;"));
        c.executer(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE);"));
        c.executer(QStringLiteral("PRAGMA cache_size = -65536;"));
        return base;
    }();
    return *db;
}

// The cross tables of both kinds against the armed projection, in one
// transaction: fill, check and store the state.
void rebatirCroisementsDUnCoup(Connexion &c)
{
    creerTablesCroisements(c);
    c.executer(QStringLiteral("BEGIN IMMEDIATE;"));
    try {
        const auto principal = principalArme(c);
        if (!principal)
            throw Erreur(QStringLiteral("projection eteinte"));
        ComptesDesCroisements comptes;
        for (const Genre g : kGenresProjetes) {
            const QString visible = visibiliteParDefaut(g, QStringLiteral("v"));
            c.executer(QStringLiteral("DELETE FROM ") + tableCroisements(g) + QLatin1Char(';'));
            remplirCroisements(c, g, visible);
            comptes[g] = verifierCroisements(c, g, visible);
        }
        ecrireEtatCroisements(c, *principal, comptes);
        c.executer(QStringLiteral("COMMIT;"));
    } catch (...) {
        annulerSansMasquer(c, QStringLiteral("croisements"));
        throw;
    }
}

// Peak resident size since the last reset, in MiB (Linux: VmHWM, reset by
// writing 5 to clear_refs).
void remettreLePic()
{
    QFile f(QStringLiteral("/proc/self/clear_refs"));
    if (f.open(QIODevice::WriteOnly))
        f.write("5");
    sqlite3_memory_highwater(1);
}

// A memory line of /proc/self/status ("VmHWM", "VmRSS"), in MiB.
double memoireDuProcessusMo(const QByteArray &champ)
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &ligne : f.readAll().split('\n')) {
        if (ligne.startsWith(QByteArray(champ + ':')))
            return ligne.mid(champ.size() + 1).trimmed().split(' ').at(0).toDouble() / 1024.0;
    }
    return 0;
}

template <class F>
void mesurer(benchmark::State &etat, F &&travail)
{
    auto &c = catalogue().connexion();
    double pic = 0;
    double picSqlite = 0;
    double avant = 0;
    double sqliteAvant = 0;
    for (auto _ : etat) {
        etat.PauseTiming();
        avant = memoireDuProcessusMo("VmRSS");
        sqliteAvant = static_cast<double>(sqlite3_memory_used()) / (1024.0 * 1024.0);
        remettreLePic();
        etat.ResumeTiming();
        travail(c);
        etat.PauseTiming();
        pic = std::max(pic, memoireDuProcessusMo("VmHWM"));
        picSqlite = std::max(picSqlite, static_cast<double>(sqlite3_memory_highwater(0)) / (1024.0 * 1024.0));
        etat.ResumeTiming();
    }
    const auto oeuvres = comptesProjetes(c);
    etat.counters["films"] = static_cast<double>(oeuvres.vod);
    etat.counters["series"] = static_cast<double>(oeuvres.series);
    etat.counters["rss_avant_Mo"] = avant;
    etat.counters["pic_rss_Mo"] = pic;
    etat.counters["sqlite_avant_Mo"] = sqliteAvant;
    etat.counters["pic_sqlite_Mo"] = picSqlite;
}

void BM_ProjectionEtCroisementsDUnCoup(benchmark::State &etat)
{
    mesurer(etat, [](Connexion &c) {
        rebatirProjection(c);
        rebatirCroisementsDUnCoup(c);
    });
    auto &c = catalogue().connexion();
    etat.counters["lignes_classe"] = static_cast<double>(
        c.valeur(QStringLiteral("SELECT (SELECT COUNT(*) FROM oeuvres_vod_classe) + "
                                "(SELECT COUNT(*) FROM oeuvres_series_classe);"))
            ->entier());
}
BENCHMARK(BM_ProjectionEtCroisementsDUnCoup)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_ProjectionSeule(benchmark::State &etat)
{
    mesurer(etat, [](Connexion &c) { rebatirProjection(c); });
}
BENCHMARK(BM_ProjectionSeule)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_CroisementsSeuls(benchmark::State &etat)
{
    mesurer(etat, [](Connexion &c) { rebatirCroisementsDUnCoup(c); });
}
BENCHMARK(BM_CroisementsSeuls)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
