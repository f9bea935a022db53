#pragma once
// The enriched record of a film or series as the metadata cache keeps it, its
// parts, and how it travels in the JSON columns of `tmdb_cache`.
#include <QJsonValue>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>

namespace quelso {

class LigneSql;

// TMDB's image service; addresses are built from stored paths when asked for.
inline const QString kServiceDImagesTmdb = QStringLiteral("https://image.tmdb.org");

// The TMDB image address of `chemin` at `taille` ("w500", "w1280", "w780",
// "w300", "w185", "original"); none for an absent or empty path.
std::optional<QString> tmdbImageUrl(const std::optional<QString> &chemin, QStringView taille);
// The same image at size "original" when `adresse` is a "w1280" TMDB image
// address; any other address unchanged.
std::optional<QString> visuelTmdbOriginal(const std::optional<QString> &adresse);

struct TmdbCastMember {
    QString name;
    std::optional<QString> character;
    std::optional<QString> profilePath;

    // "name" (the empty text when it is not a text), "character", "profile_path".
    static TmdbCastMember fromJson(const QJsonValue &valeur);
    // {"name", "character", "profile_path"}, none as null.
    QString toJson() const;

    bool operator==(const TmdbCastMember &) const = default;
};

struct TmdbVideo {
    QString key;
    std::optional<QString> name;

    bool operator==(const TmdbVideo &) const = default;
};

struct TmdbEpisode {
    qint64 episode = 0;
    std::optional<QString> name;
    std::optional<QString> overview;
    std::optional<QString> still;
    std::optional<qint64> runtime;
    std::optional<qint64> season;
    std::optional<QString> airDate;

    // None unless an object whose "e" is a number.
    static std::optional<TmdbEpisode> fromJson(const QJsonValue &valeur);
    // {"e", "s", "n", "o", "st", "r", "d"}, none as null.
    QString toJson() const;
    std::optional<QString> stillUrl() const { return tmdbImageUrl(still, u"original"); }

    bool operator==(const TmdbEpisode &) const = default;
};

struct TmdbInfo {
    qint64 tmdbId = 0;
    std::optional<QString> title;
    std::optional<QString> poster;
    std::optional<QString> backdrop;
    std::optional<QString> overview;
    std::optional<double> rating;
    QStringList genres;
    QList<TmdbCastMember> cast;
    std::optional<QString> trailerKey;
    std::optional<QString> tagline;
    std::optional<qint64> runtime;
    std::optional<QString> releaseDate;
    std::optional<qint64> voteCount;
    std::optional<QString> director;
    std::optional<QString> certification;
    std::optional<QString> logo;
    std::optional<QString> country;
    std::optional<QString> origLang;
    QList<TmdbVideo> trailers;
    QMap<qint64, QString> seasonNames;
    int versionVisuels = 0;
    QList<TmdbCastMember> realisation;
    QStringList scenario;
    QStringList pays;
    QMap<QString, QString> classifications;
    std::optional<TmdbEpisode> prochainEpisode;
    int versionDetails = 0;
    std::optional<qint64> nombreDeSaisons;

    std::optional<QString> posterUrl() const { return tmdbImageUrl(poster, u"w500"); }
    std::optional<QString> backdropUrlLarge() const { return tmdbImageUrl(backdrop, u"original"); }
    // The age certification of a country (any case); for "FR" the French
    // certification of a film stands in when the map has none.
    std::optional<QString> classificationPour(const std::optional<QString> &pays) const;

    // The text of the column `extra_json`: compact, keys in a fixed order.
    QString extraToJson() const;
    // The texts of the columns `genres` and `cast_json`.
    QString genresToJson() const;
    QString castToJson() const;

    bool operator==(const TmdbInfo &) const = default;
};

// What a cache look-up yields: a no-match row has no `info`.
struct CacheRow {
    std::optional<TmdbInfo> info;
    // Unix seconds of the row's `fetched_at`, 0 when empty.
    qint64 fetchedAt = 0;

    bool operator==(const CacheRow &) const = default;
};

// A `tmdb_cache` row (all its columns) as a cache look-up reads it. Columns
// that do not decode leave their fields, and those decoded after them
// (genres, cast, extras in this order), empty; it never fails.
CacheRow lireLigneDeCache(const LigneSql &ligne);

} // namespace quelso
