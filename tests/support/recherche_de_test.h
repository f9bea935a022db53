#pragma once
// A title search over the catalogue's folded names, standing in for the
// repository's search in the search worker's tests and benchmark: the newest
// row of each work whose folded name holds the query, newest work first.
// Header only, so that the benchmarks build it the same way.
#include "data/naming.h"
#include "data/recherche/recherche.h"
#include "data/repo/repo.h"

namespace quelso::test {

inline ResultatDeRecherche rechercheParNomsReplies(Repo &repo, const QString &texte, int limite)
{
    const QString motif = QLatin1Char('%') + foldForSearch(texte.trimmed()) + QLatin1Char('%');
    const auto oeuvres = [&](const QString &table) {
        return repo.lire(QStringLiteral("SELECT t.* FROM (SELECT x.id AS rep, MAX(x.added_ts) AS mx FROM ") + table
                             + QStringLiteral(" x WHERE x.name_fold LIKE ?1 GROUP BY x.group_key ORDER BY mx DESC "
                                              "LIMIT ?2) q JOIN ")
                             + table + QStringLiteral(" t ON t.id = q.rep ORDER BY q.mx DESC;"),
                         {motif, limite});
    };
    ResultatDeRecherche resultat;
    for (const LigneSql &l : oeuvres(QStringLiteral("vod")))
        resultat.movies.push_back(VodItem::fromRow(l));
    for (const LigneSql &l : oeuvres(QStringLiteral("series")))
        resultat.series.push_back(SeriesItem::fromRow(l));
    return resultat;
}

} // namespace quelso::test
