#pragma once
// The metadata cache of a provider-sized catalogue, for the benchmarks of the
// rails of the films and series pages.
#include "core/db.h"
#include "core/sql.h"
#include "data/ouverture_du_catalogue.h"
#include "data/projection/projection_oeuvres.h"
#include "data/regles_sql.h"
#include "support/grand_catalogue.h"

#include <QString>

#include <functional>

namespace quelso::bench {

// The metadata cache of the first works of each kind: ratings from 3.0 to 9.0,
// vote counts from 0 to 5,000 skewed towards few votes as a provider's
// catalogue is (median near 625, so that the vote floor leaves gems to find),
// release dates up to 2026, genres and artwork paths.
inline void remplirFiches(Connexion &c, int fichesFilms, int fichesSeries)
{
    c.executer(QStringLiteral("BEGIN;"));
    c.executer(QStringLiteral("DELETE FROM tmdb_cache;"));
    const auto remplir = [&](const QString &type, const QString &table, int n) {
        c.executer(
            QStringLiteral(
                "INSERT INTO tmdb_cache(item_type, group_key, tmdb_id, title, poster, backdrop, rating, genres, "
                "vote_count, extra_json, fetched_at) "
                "SELECT ?1, group_key, k, clean_name, '/p' || k || '.jpg', '/b' || k || '.jpg', "
                "3.0 + (k * 7919 % 61) / 10.0, "
                "json_array(CASE k % 4 WHEN 0 THEN 'Drame' WHEN 1 THEN 'Comédie' WHEN 2 THEN 'Action' ELSE "
                "'Thriller' END), v, "
                "json_object('vote_count', v, 'release_date', (1950 + k % 77) || '-05-01'), 0 "
                "FROM (SELECT group_key, clean_name, k, (k * 104729 % 5001) * (k * 104729 % 5001) * (k * 104729 % 5001) "
                "/ 25000000 AS v FROM (SELECT group_key, MIN(clean_name) AS clean_name, ROW_NUMBER() OVER (ORDER BY "
                "group_key) AS k FROM ")
                + table + QStringLiteral(" GROUP BY group_key)) WHERE k <= ?2;"),
            {type, n});
    };
    remplir(QStringLiteral("movie"), QStringLiteral("vod"), fichesFilms);
    remplir(QStringLiteral("tv"), QStringLiteral("series"), fichesSeries);
    c.executer(QStringLiteral("COMMIT;"));
    c.executer(QStringLiteral("ANALYZE;"));
}

// The catalogue of the rail benchmarks: 200,000 films, 30,000 series and
// 150,000 rows of metadata cache, in the folder; `ensuite` completes it.
inline void remplirCatalogueDeRangees(const QString &dossier, const std::function<void(TorvDb &)> &ensuite)
{
    installerReglesSqlDeNommage();
    auto db = ouvrirLeCatalogue(dossier);
    test::remplirGrandCatalogue(db->connexion(), 200000, 30000);
    remplirFiches(db->connexion(), 130000, 20000);
    ensuite(*db);
}

} // namespace quelso::bench
