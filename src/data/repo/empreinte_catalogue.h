#pragma once
// What the catalogue looks like from outside, in four cheap texts: enough to
// tell any repository that rows were added, deleted or rewritten in place
// since it last filled its memos, without reading the rows.
#include <QHashFunctions>
#include <QString>

namespace quelso {

struct EmpreinteCatalogue {
    // Row count and largest rowid of live_channels, vod, series and categories,
    // then the row count of hidden_categories, joined by ":".
    QString base;
    // Row count and largest rowid of tmdb_cache.
    QString tmdb;
    // Every hidden category as "source:kind:category", sorted, joined by ",".
    QString masquees;
    // The catalogue epoch (kv "catalogue.epoque", "0" when absent).
    QString surplace;

    bool operator==(const EmpreinteCatalogue &) const = default;

    // Same catalogue rows: only the metadata cache or the hidden set may differ.
    bool memeSession(const EmpreinteCatalogue &autre) const
    {
        return base == autre.base && surplace == autre.surplace;
    }
};

inline size_t qHash(const EmpreinteCatalogue &e, size_t graine = 0)
{
    return qHashMulti(graine, e.base, e.tmdb, e.masquees, e.surplace);
}

} // namespace quelso
