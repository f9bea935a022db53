#pragma once
// A work handed to the metadata worker: what it needs to find the work at
// TMDB and the key under which the result is cached.
#include <QString>

#include <optional>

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

} // namespace quelso
