#pragma once
// A catalogue work whose TMDB record is to be fetched or refreshed.
#include <QCoroTask>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

namespace quelso {

struct OeuvreAEnrichir {
    // The catalogue's clean title; empty when it has none.
    QString cleanName;
    QString groupKey;
    // "movie" or "tv".
    QString itemType;
    std::optional<qint64> year;

    // "<item type>:<group key>".
    QString cle() const { return itemType + QLatin1Char(':') + groupKey; }
    bool operator==(const OeuvreAEnrichir &) const = default;
};

// Up to 600 works of the database file at that path without a cache row
// fetched at or after the cut-off (Unix seconds), films first, newest
// additions first; read off the interface thread on a connection of its own.
using ChercheurAEnrichir = std::function<QCoro::Task<QList<OeuvreAEnrichir>>(QString chemin, qint64 seuil)>;

} // namespace quelso
