// Start-up costs of the catalogue file: creating a new file through every
// schema step, and opening an existing current file holding 200,000 films.
#include "core/db.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

using namespace quelso;

namespace {

void BM_CreerUnFichierNeuf(benchmark::State &etat)
{
    for (auto _ : etat) {
        etat.PauseTiming();
        QTemporaryDir dossier;
        etat.ResumeTiming();
        auto db = TorvDb::open(dossier.path());
        benchmark::DoNotOptimize(db.get());
        db.reset();
        etat.PauseTiming();
        dossier.remove();
        etat.ResumeTiming();
    }
}
BENCHMARK(BM_CreerUnFichierNeuf)->Unit(benchmark::kMillisecond);

// A current file with a provider-sized film catalogue, built once.
const QString &fichierDe200000Films()
{
    static QTemporaryDir dossier;
    static const bool pret = [] {
        auto db = TorvDb::open(dossier.path());
        auto &c = db->connexion();
        c.executer(QStringLiteral("BEGIN;"
                                  "INSERT INTO sources(id, name, kind, created_at) VALUES (1, 'Panel', 'xtream', 0);"
                                  "INSERT INTO profiles(id, name, created_at) VALUES (1, 'Salon', 0);"));
        auto film = c.preparer(QStringLiteral(
            "INSERT INTO vod(source_id, stream_id, name, clean_name, group_key, version_label, year, icon, cat_id, "
            "rating, added_ts, container, name_fold, work_added_ts, saga_key) "
            "VALUES (1, ?, ?, ?, ?, 'FR · 1080p', ?, ?, ?, ?, ?, 'mkv', ?, ?, NULL);"));
        for (int i = 0; i < 200000; ++i) {
            const QString titre = QStringLiteral("Le Jardin des Brumes %1").arg(i);
            const QString cle = titre.toLower();
            film.executer({QString::number(100000 + i), QString(QStringLiteral("|FR| ") + titre.toUpper()), titre, cle,
                           1950 + i % 75, QStringLiteral("http://panel.example/images/%1.jpg").arg(i),
                           QString::number(i % 300), 5.0 + (i % 50) / 10.0, 1600000000 + i, QString(cle + QLatin1Char(' ') + cle),
                           1600000000 + i});
        }
        auto progression = c.preparer(QStringLiteral(
            "INSERT INTO watch(profile_id, item_type, item_key, position_s, duration_s, updated_at) "
            "VALUES (1, 'vod', ?, 600, 6000, ?);"));
        for (int i = 0; i < 2000; ++i)
            progression.executer({QStringLiteral("v:%1").arg(100000 + i * 7), 1700000000 + i});
        c.executer(QStringLiteral("COMMIT;"));
        return true;
    }();
    (void)pret;
    static const QString chemin = dossier.path();
    return chemin;
}

void BM_OuvrirUnFichier36De200000Films(benchmark::State &etat)
{
    const QString &dossier = fichierDe200000Films();
    for (auto _ : etat) {
        auto db = TorvDb::open(dossier);
        benchmark::DoNotOptimize(db.get());
    }
    const qint64 octets = QFileInfo(QDir(dossier).filePath(QStringLiteral("torv.sqlite"))).size();
    etat.counters["Mo"] = static_cast<double>(octets) / (1024.0 * 1024.0);
}
BENCHMARK(BM_OuvrirUnFichier36De200000Films)->Unit(benchmark::kMillisecond);

} // namespace
