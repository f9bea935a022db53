#pragma once
// A provider-sized catalogue for the benchmarks and the tests of the derived
// tables under load: films and series with several versions per work, three
// sources of 300 categories each, a few hidden categories and a half-filled
// metadata cache. Header only, so that the benchmarks (which do not link the
// test support library) build it the same way.
#include "core/erreur.h"
#include "core/sql.h"
#include "data/projection/croisements_par_tranches.h"
#include "data/projection/projection_oeuvres.h"

#include <QString>

#include <array>

namespace quelso::test {

inline ValeurSql etiquetteDeGrandCatalogue(int i)
{
    static constexpr std::array<const char *, 12> kEtiquettes = {
        "FR 1080p",   "MULTI 4K",   "VOSTFR", "VO",           "4K HDR DV", nullptr,
        "TRUEFRENCH", "SUBFR 720p", "DVDRIP", "VOSTFR 2160p", "VF HEVC",   "DOLBY VISION MULTI"};
    const char *e = kEtiquettes[static_cast<size_t>(i) % kEtiquettes.size()];
    return e ? ValeurSql(e) : ValeurSql();
}

// Fills a new catalogue file with `films` film rows (about 1.4 per work) and
// `series` series rows (about 1.35 per work), in one transaction.
inline void remplirGrandCatalogue(Connexion &c, int films, int series)
{
    // A page cache large enough that nothing spills into the write-ahead log
    // meanwhile; the program's own size is set back afterwards.
    c.executer(QStringLiteral("PRAGMA cache_size = -2097152;"));
    c.executer(QStringLiteral("BEGIN;"));
    for (int s = 1; s <= 3; ++s)
        c.executer(QStringLiteral("INSERT INTO sources(id, name, kind, created_at) VALUES (?, 'Panel', 'xtream', 0);"),
                   {s});
    auto film = c.preparer(QStringLiteral(
        "INSERT INTO vod(source_id, stream_id, name, clean_name, group_key, version_label, year, cat_id, rating, "
        "added_ts, name_fold) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?);"));
    for (int i = 0; i < films; ++i) {
        const int oeuvre = i * 7 / 10;
        const QString titre = QStringLiteral("Le Jardin des Brumes %1").arg(oeuvre);
        film.executer({1 + i % 3, QString::number(100000 + i), titre, titre,
                       QStringLiteral("jardin des brumes %1").arg(oeuvre), etiquetteDeGrandCatalogue(i),
                       1950 + oeuvre % 75, QString::number(i % 300), 4.0 + (i % 60) / 10.0,
                       1600000000 + (qint64{i} * 7919) % 5000000, titre.toLower()});
    }
    auto serie = c.preparer(QStringLiteral(
        "INSERT INTO series(source_id, series_id, name, clean_name, group_key, version_label, year, cat_id, rating, "
        "added_ts, name_fold) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?);"));
    for (int i = 0; i < series; ++i) {
        const int oeuvre = i * 20 / 27;
        const QString titre = QStringLiteral("Les Chroniques %1").arg(oeuvre);
        serie.executer({1 + i % 3, QString::number(500000 + i), titre, titre, QStringLiteral("chroniques %1").arg(oeuvre),
                        etiquetteDeGrandCatalogue(i + 5), 1990 + oeuvre % 35, QString::number(i % 300),
                        5.0 + (i % 50) / 10.0, 1600000000 + (qint64{i} * 104729) % 5000000, titre.toLower()});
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
}

// Builds the works projection and the cross tables of a filled catalogue, as
// the end of an import does.
inline void batirLesTablesDerivees(Connexion &c)
{
    if (!refaireProjection(c, QStringLiteral("banc")))
        throw Erreur(QStringLiteral("projection non batie"));
    if (!refaireCroisements(c, QStringLiteral("banc")))
        throw Erreur(QStringLiteral("croisements non batis"));
}

} // namespace quelso::test
