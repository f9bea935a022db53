/*
 * Fills an open database with generated rows inside one transaction, so SQLite commits once at the
 * end instead of after each row. The source and profile numbered 1 go in first because the film
 * and progress rows refer to them.
 */
#pragma once
// A current catalogue file shaped like a large provider's, for benchmarks: one
// Xtream source, one profile, `films` films and some watch progress.
#include "core/db.h"

#include <QString>

namespace quelso::bench {

inline void remplirCatalogueDeFilms(TorvDb &db, int films)
{
    auto &c = db.connexion();
    c.executer(QStringLiteral("BEGIN;"
                              "INSERT INTO sources(id, name, kind, created_at) VALUES (1, 'Panel', 'xtream', 0);"
                              "INSERT INTO profiles(id, name, created_at) VALUES (1, 'Salon', 0);"));
    auto film = c.preparer(QStringLiteral(
        "INSERT INTO vod(source_id, stream_id, name, clean_name, group_key, version_label, year, icon, cat_id, "
        "rating, added_ts, container, name_fold, work_added_ts, saga_key) "
        "VALUES (1, ?, ?, ?, ?, 'FR · 1080p', ?, ?, ?, ?, ?, 'mkv', ?, ?, NULL);"));
    for (int i = 0; i < films; ++i) {
        const QString titre = QStringLiteral("Le Jardin des Brumes %1").arg(i);
        // Serves as the group key; titles differ by their number, so each film is a work of its
        // own with a single version.
        const QString cle = titre.toLower();
        film.executer({QString::number(100000 + i), QString(QStringLiteral("|FR| ") + titre.toUpper()), titre, cle,
                       1950 + i % 75, QStringLiteral("http://panel.example/images/%1.jpg").arg(i),
                       QString::number(i % 300), 5.0 + (i % 50) / 10.0, 1600000000 + i,
                       QString(cle + QLatin1Char(' ') + cle), 1600000000 + i});
    }
    auto progression = c.preparer(QStringLiteral(
        "INSERT INTO watch(profile_id, item_type, item_key, position_s, duration_s, updated_at) "
        "VALUES (1, 'vod', ?, 600, 6000, ?);"));
    // One row per hundred films, none below 100. Keys step by 7 and stay within the inserted ids:
    // 200,000 films give 2,000 rows, the last being v:113993.
    for (int i = 0; i < films / 100; ++i)
        progression.executer({QStringLiteral("v:%1").arg(100000 + i * 7), 1700000000 + i});
    c.executer(QStringLiteral("COMMIT;"));
}

} // namespace quelso::bench
