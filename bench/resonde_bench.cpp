// Episode re-probing on "torv-fond": the plan of a pass over a provider-sized
// file (20,000 series in 10,000 groups, 400,000 episodes, 50,000 progress rows
// over 2,000 followed groups), and the writing of one 2 MB series answer.
// Both hold the bulk worker while they run; the plan aims at under 200 ms.
#include "core/db.h"
#include "data/repo/repo.h"
#include "data/resonde_calcul.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

using namespace quelso;

namespace {

// Series, episode and group numbers below are all computed from these constants, so the progress
// rows keep pointing at existing episodes when a size changes, as long as the followed groups stay
// within kSeries / 2.
constexpr int kSeries = 20'000;
constexpr int kEpisodesParSerie = 20;
constexpr int kGroupesSuivis = 2'000;
constexpr int kProgressions = 50'000;

// Builds the file once for both benchmarks, which therefore work on the same data; what the
// writing benchmark stores stays there for whatever runs next.
const QString &dossier()
{
    static QTemporaryDir temporaire;
    static const QString chemin = [] {
        auto db = TorvDb::open(temporaire.path());
        auto &c = db->connexion();
        // Read once so that the load dates and the progress dates are all ages counted from the
        // same instant.
        const qint64 maintenant = QDateTime::currentSecsSinceEpoch();
        c.executer(QStringLiteral("BEGIN;"
                                  "INSERT INTO sources(id, name, kind, server, username, password, created_at) "
                                  "VALUES (1, 'Panel', 'xtream', 'http://panel.example', 'u', 'p', 0);"
                                  "INSERT INTO profiles(id, name, created_at) VALUES (1, 'Salon', 0);"));
        auto serie = c.preparer(QStringLiteral("INSERT INTO series(id, source_id, series_id, name, clean_name, "
                                               "group_key, added_ts, episodes_loaded_at) VALUES (?, 1, ?, ?, ?, ?, ?, ?);"));
        // The two patterns interlock over six series: 0 and 3 are loaded, so two groups out of
        // three have one loaded version, the third has none, and no group has both.
        for (int i = 0; i < kSeries; ++i) {
            const QString titre = QStringLiteral("Serie %1").arg(i);
            // Two versions per group; a third of them loaded a day ago.
            serie.executer({i + 1, QString::number(i), titre, titre, QStringLiteral("serie %1").arg(i / 2), i,
                            i % 3 == 0 ? ValeurSql(maintenant - 86'400) : ValeurSql()});
        }
        auto episode = c.preparer(QStringLiteral("INSERT INTO episodes(source_id, series_pk, season, episode, "
                                                 "stream_id) VALUES (1, ?, ?, ?, ?);"));
        // Episodes are numbered series by series, ten to a season: i = 37 is series 2, season 2,
        // episode 8, stream 1000037.
        for (int i = 0; i < kSeries * kEpisodesParSerie; ++i)
            episode.executer({i / kEpisodesParSerie + 1, (i % kEpisodesParSerie) / 10 + 1, i % 10 + 1,
                              QString::number(1'000'000 + i)});
        // Progress over the episodes of the first 2,000 groups (4,000 series,
        // 80,000 episodes), some finished, some in progress, some gone.
        auto progression = c.preparer(QStringLiteral(
            "INSERT INTO watch(profile_id, item_type, item_key, position_s, duration_s, watched, updated_at, "
            "series_group) VALUES (1, 'episode', ?, ?, 1500, ?, ?, ?);"));
        // 2,000 groups of 2 series of 20 episodes give 80,000, the first ones inserted above.
        const int episodesSuivis = kGroupesSuivis * 2 * kEpisodesParSerie;
        for (int i = 0; i < kProgressions; ++i) {
            // 7 shares no factor with 80,000, so the 50,000 rows fall on distinct episodes while
            // spreading over every followed group.
            const int e = (i * 7) % episodesSuivis;
            // One row in fifty gets a key from 9,000,000 up, past the last stream, 1399999. It
            // keeps a real series group, so only its episode is missing.
            const bool perdu = i % 50 == 0;
            // A row divisible by 4 stops at 700 of 1,500 and the others are finished, with dates
            // spread over 120 days. Row 101 is episode 707: key e:1000707, finished, 101 days old,
            // group "serie 17".
            progression.executer({QStringLiteral("e:%1").arg(perdu ? 9'000'000 + i : 1'000'000 + e),
                                  i % 4 == 0 ? 700 : 1500, i % 4 == 0 ? 0 : 1,
                                  maintenant - (i % 120) * 86'400,
                                  QStringLiteral("serie %1").arg(e / kEpisodesParSerie / 2)});
        }
        auto favori = c.preparer(QStringLiteral(
            "INSERT INTO favorites(profile_id, item_type, item_key, added_at) VALUES (1, 'series_group', ?, 0);"));
        // Every seventh group up to 3,493: the first 286 favourites also have progress rows, the
        // other 214 are followed as favourites alone.
        for (int g = 0; g < 500; ++g)
            favori.executer({QStringLiteral("serie %1").arg(g * 7)});
        c.executer(QStringLiteral("COMMIT;"));
        return temporaire.path();
    }();
    return chemin;
}

void BM_PlanDesSondes(benchmark::State &state)
{
    auto db = TorvDb::open(dossier());
    Repo repo(*db);
    PlanResonde plan;
    // The plan is declared outside the loop because the counters below read the last one.
    for (auto _ : state)
        plan = planDesSondes(*db, repo, 150, std::nullopt);
    state.counters["cibles"] = double(plan.cibles.size());
    state.counters["suivies"] = double(plan.suivies);
    state.counters["p0"] = double(plan.parPalier[0]);
}
// At least two seconds of measurement, so that a pass of some hundred milliseconds is still
// repeated several times.
BENCHMARK(BM_PlanDesSondes)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// About 2 MB: 4,000 episodes with their plots and images.
QByteArray grandeReponse()
{
    QJsonObject saisons;
    for (int s = 1; s <= 20; ++s) {
        QJsonArray liste;
        // Identifiers leave 1,000 places per season, so they cannot collide: season 3, episode 17
        // is 5003017. They also stay clear of the streams already in the file, which end at
        // 1399999.
        for (int e = 1; e <= 200; ++e)
            liste.append(QJsonObject{
                {"id", QString::number(5'000'000 + s * 1000 + e)},
                {"season", s},
                {"episode_num", e},
                {"title", QStringLiteral("Episode %1 de la saison %2").arg(e).arg(s)},
                {"container_extension", "mkv"},
                {"added", QString::number(1'700'000'000 + e)},
                {"info", QJsonObject{{"plot", QString(300, QLatin1Char('x'))},
                                     {"movie_image", QStringLiteral("https://image.example/%1/%2.jpg").arg(s).arg(e)},
                                     {"duration_secs", 2400}}}});
        saisons.insert(QString::number(s), liste);
    }
    return QJsonDocument(QJsonObject{{"info", QJsonObject{{"plot", "Resume"}}}, {"episodes", saisons}})
        .toJson(QJsonDocument::Compact);
}

// Series 18,001 has index 18,000, hence group "serie 9000", beyond the groups given progress or
// favourites. Each iteration sends the same bytes, so from the second on the series has already
// received them.
void BM_EcritureDesSondes(benchmark::State &state)
{
    auto db = TorvDb::open(dossier());
    Repo repo(*db);
    // Built before the loop to keep its serialisation out of the timing.
    const QByteArray octets = grandeReponse();
    BilanResonde bilan;
    for (auto _ : state)
        bilan = ecritureDesSondes(*db, repo, QStringLiteral("serie 9000"), octets, 18'001, 1);
    state.counters["Mo"] = double(octets.size()) / (1024.0 * 1024.0);
    state.counters["recus"] = double(bilan.recus);
    // These two durations come from the last iteration alone, unlike the averaged time the library
    // prints.
    state.counters["ms_analyse"] = bilan.msAnalyse;
    state.counters["ms_ecriture"] = bilan.msEcriture;
}
BENCHMARK(BM_EcritureDesSondes)->Unit(benchmark::kMillisecond)->MinTime(2.0);

} // namespace
