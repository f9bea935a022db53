#pragma once
// A work handed to the metadata worker: what it needs to find the work at
// TMDB and the key under which the result is cached.
#include <QCoroTask>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

namespace quelso {

struct OeuvreAEnrichir {
    // The catalogue's clean title; empty when the catalogue has none.
    QString cleanName;
    QString groupKey;
    // "movie" or "tv".
    QString itemType;
    std::optional<qint64> year;

    // "movie:" or "tv:" followed by the group key.
    QString cle() const { return itemType + u':' + groupKey; }
    bool operator==(const OeuvreAEnrichir &) const = default;
};

// Up to 600 works of the database file at that path without a cache row
// fetched at or after the cut-off (Unix seconds), films first, newest
// additions first; read off the interface thread on a connection of its own.
using ChercheurAEnrichir = std::function<QCoro::Task<std::vector<OeuvreAEnrichir>>(QString chemin, qint64 seuil)>;

} // namespace quelso
