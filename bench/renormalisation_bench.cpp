// The start-up re-cleaning of stored titles over a provider-sized catalogue
// (200,000 films and 30,000 series left by the previous title rules, every
// group key moving, with favourites, metadata, people and progress to follow),
// and the episode write of a 500-episode series, unchanged and fully changed.
// The pass runs under the start-up watchdog; the episode write on opening a
// series record page.
#include "core/db.h"
#include "data/ouverture_du_catalogue.h"
#include "data/episodes_stables.h"
#include "data/regles_sql.h"
#include "data/renormalize.h"
#include "data/repo/repo.h"
#include "data/projection/projection_oeuvres.h"
#include "support/grand_catalogue.h"

#include <QDir>
#include <QFile>
#include <QFuture>
#include <QJsonArray>
#include <QJsonObject>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <sys/resource.h>

using namespace quelso;

namespace {

constexpr int kFilms = 200000;
constexpr int kSeries = 30000;
constexpr int kEpisodes = 500;

// Peak resident size since the last reset, in MiB (VmHWM, reset by writing 5
// to clear_refs).
void remettreLePic()
{
    QFile f(QStringLiteral("/proc/self/clear_refs"));
    if (f.open(QIODevice::WriteOnly))
        f.write("5");
}
double picMo()
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &ligne : f.readAll().split('\n')) {
        if (ligne.startsWith("VmHWM:"))
            return ligne.mid(6).trimmed().split(' ').at(0).toDouble() / 1024.0;
    }
    return 0;
}

// The catalogue as the previous rules left it, with users of the keys. With
// `toutBouge`, provider titles carry a mark and a year that the stored keys
// lack, so that every group key moves (the worst case); otherwise the stored
// derivations mostly stand (a small change of the rules).
QString construireModele(const QString &dossier, bool toutBouge)
{
    installerReglesSqlDeNommage();
    auto db = ouvrirLeCatalogue(dossier);
    Connexion &c = db->connexion();
    test::remplirGrandCatalogue(c, kFilms, kSeries);
    if (toutBouge)
        c.executer(QStringLiteral("UPDATE vod SET name = '|FR| ' || upper(name) || ' (' || year || ')';"
                                  "UPDATE series SET name = '|FR| ' || upper(name) || ' (' || year || ')';"));
    c.executer(QString(QStringLiteral(
            "BEGIN;"
            "INSERT INTO profiles(id, name, created_at) VALUES (1, 'Salon', 0);"
            "INSERT OR IGNORE INTO favorites(profile_id, item_type, item_key, added_at) "
            "  SELECT 1, 'vod_group', group_key, 0 FROM vod WHERE id % 50 = 0;"
            "INSERT OR IGNORE INTO favorites(profile_id, item_type, item_key, added_at) "
            "  SELECT 1, 'series_group', group_key, 0 FROM series WHERE id % 20 = 0;"
            "INSERT OR IGNORE INTO people(item_type, group_key, role, name, name_fold, ord) "
            "  SELECT 'movie', group_key, 'cast', 'Acteur ' || (id % 997), 'acteur ' || (id % 997), 0 FROM vod "
            "  WHERE id % 4 = 0;"
            "INSERT OR IGNORE INTO watch(profile_id, item_type, item_key, position_s, duration_s, updated_at, "
            "  series_group) SELECT 1, 'episode', 'e:' || id, 60, 1500, 0, group_key FROM series WHERE id % 10 = 0;"
            "INSERT OR IGNORE INTO kv(key, value) SELECT 'track.audio.lang.movie:' || group_key, 'fra' FROM vod "
            "  WHERE id % 100 = 0;"
            "INSERT OR REPLACE INTO kv(key, value) VALUES ('naming_version', '")
            + QString::number(kVersionDeNommage - 1) + QStringLiteral("');COMMIT;")));
    const QString chemin = *db->chemin();
    if (!toutBouge) {
        // Derivations made by the current rules, then the version put back.
        db.reset();
        renormaliserLeCatalogue(chemin);
        auto c2 = ConnexionSqlite::ouvrir(chemin, ConnexionSqlite::Mode::Existant);
        c2->executer(QStringLiteral("UPDATE kv SET value = '") + QString::number(kVersionDeNommage - 1)
                     + QStringLiteral("' WHERE key = 'naming_version';"));
        c2->executer(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE);"));
        return chemin;
    }
    c.executer(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE);"));
    return chemin;
}

// CPU seconds of the whole process (the pass runs on a thread of its own).
double cpuS()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

const QString &modele(bool toutBouge)
{
    static QTemporaryDir dossiers[2];
    static QString chemins[2];
    if (chemins[toutBouge].isEmpty())
        chemins[toutBouge] = construireModele(dossiers[toutBouge].path(), toutBouge);
    return chemins[toutBouge];
}

// Argument 1: every group key moves; 0: the rows keep their derivations.
void BM_RenormalisationDuGrandCatalogue(benchmark::State &etat)
{
    const QString source = modele(etat.range(0) == 1);
    double pic = 0;
    double cpu = 0;
    for (auto _ : etat) {
        etat.PauseTiming();
        QTemporaryDir copie;
        const QString chemin = QDir(copie.path()).filePath(QStringLiteral("torv.sqlite"));
        QFile::copy(source, chemin);
        remettreLePic();
        const double cpuAvant = cpuS();
        etat.ResumeTiming();
        QFuture<void> passe = renormalizeCatalogIfNeeded(chemin);
        passe.waitForFinished();
        etat.PauseTiming();
        cpu += cpuS() - cpuAvant;
        pic = std::max(pic, picMo());
        etat.ResumeTiming();
    }
    etat.counters["pic_rss_Mo"] = pic;
    etat.counters["cpu_s"] = cpu / double(etat.iterations());
}
BENCHMARK(BM_RenormalisationDuGrandCatalogue)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

// A series-info answer of 500 episodes over 10 seasons; `variante` changes
// every title.
QJsonObject reponse(int variante)
{
    QJsonObject saisons;
    for (int s = 1; s <= 10; ++s) {
        QJsonArray liste;
        for (int e = 1; e <= kEpisodes / 10; ++e) {
            const int flux = 700000 + s * 100 + e;
            liste.append(QJsonObject{
                {"id", QString::number(flux)},
                {"season", s},
                {"episode_num", QString::number(e)},
                {"title", QStringLiteral("Les Chroniques - S%1E%2 - version %3").arg(s).arg(e).arg(variante)},
                {"container_extension", "mkv"},
                {"added", "1740503721"},
                {"info", QJsonObject{{"plot", QStringLiteral("Resume de l episode %1").arg(flux)},
                                     {"movie_image", QStringLiteral("http://panel.example/e/%1.jpg").arg(flux)},
                                     {"duration_secs", 2400}}}});
        }
        saisons.insert(QString::number(s), liste);
    }
    return QJsonObject{{"episodes", saisons}, {"info", QJsonObject{{"plot", "Une serie"}}}};
}

struct SerieDeBench {
    QTemporaryDir dossier;
    std::unique_ptr<TorvDb> db;
    SeriesItem serie;

    SerieDeBench()
    {
        db = ouvrirLeCatalogue(dossier.path());
        Connexion &c = db->connexion();
        c.executer(QStringLiteral("INSERT INTO sources(id, name, kind, created_at) VALUES (1, 'Panel', 'xtream', 0);"
                                  "INSERT INTO series(id, source_id, series_id, name, clean_name, group_key) VALUES "
                                  "(1, 1, '42', 'Les Chroniques', 'Les Chroniques', 'chroniques');"));
        serie.id = 1;
        serie.sourceId = 1;
        serie.seriesId = QStringLiteral("42");
        serie.cleanName = QStringLiteral("Les Chroniques");
        serie.groupKey = QStringLiteral("chroniques");
    }
};

void BM_EpisodesInchanges(benchmark::State &etat)
{
    SerieDeBench b;
    Repo repo(*b.db);
    const QJsonObject r = reponse(0);
    repo.ecrireEpisodesRecus(b.serie, r, 300, false);
    for (auto _ : etat) {
        const EpisodesRecus e = repo.ecrireEpisodesRecus(b.serie, r, 300, false);
        benchmark::DoNotOptimize(e.episodes.size());
    }
}
BENCHMARK(BM_EpisodesInchanges)->Unit(benchmark::kMillisecond)->Iterations(50);

void BM_EpisodesTousModifies(benchmark::State &etat)
{
    SerieDeBench b;
    Repo repo(*b.db);
    const QJsonObject r[2] = {reponse(0), reponse(1)};
    repo.ecrireEpisodesRecus(b.serie, r[0], 300, false);
    int i = 0;
    for (auto _ : etat) {
        const EpisodesRecus e = repo.ecrireEpisodesRecus(b.serie, r[++i % 2], 300, false);
        benchmark::DoNotOptimize(e.episodes.size());
    }
}
BENCHMARK(BM_EpisodesTousModifies)->Unit(benchmark::kMillisecond)->Iterations(50);

} // namespace
