#pragma once
// The record types in which the program carries catalogue and user-state rows,
// their strict row readers, and the item keys under which progress,
// favourites and the player's state name one playable item.
//
// Readers take a row by column name. A required column that is NULL or of
// another kind makes the reader throw ErreurLigne (the query fails with it);
// an optional column that is NULL gives an absent field.
#include "core/ligne.h"

#include <QDateTime>
#include <QMap>
#include <QString>

#include <chrono>
#include <optional>
#include <utility>

namespace quelso {

// The kind of a subscription; stored as "xtream" or "m3u".
enum class SourceKind { xtream, m3u };
// The stored name of a kind: "xtream" or "m3u".
QString nomDe(SourceKind genre);
// The kind whose stored name is `nom` exactly; nothing for any other text.
std::optional<SourceKind> sourceKindDepuis(QStringView nom);
// The text form of a kind, as the settings dumps show it: "SourceKind.m3u".
QString texteDe(SourceKind genre);
// The quality and version filters of the browse pages.
enum class TorvQualite { toutes, quatreK, dolbyVision };
enum class TorvVersion { toutes, doublee, sousTitree };

// A five-point rating (above 0, at most 5) doubled; above 5 kept; nothing for
// NULL, 0 or below.
std::optional<double> noteSurDix(std::optional<double> brute);

struct Source {
    qint64 id = 0;
    QString name;
    SourceKind kind = SourceKind::m3u;
    std::optional<QString> server;
    std::optional<QString> username;
    std::optional<QString> password; // plain in memory only: opened by the reader
    std::optional<QString> m3uUrl;
    std::optional<QString> epgUrl;
    std::optional<QString> userAgent;
    std::optional<QDateTime> lastImportAt;
    std::optional<qint64> tzOffsetMin;

    static Source fromRow(const Ligne &ligne);
};

struct Profile;

// The fields `Profile::copyWith` replaces; an omitted field is kept.
// `pin` given as an empty inner optional clears the parental code:
//     profil.copyWith({.pin = std::optional<QString>{}})
struct ChangementsProfil {
    std::optional<QString> name;
    std::optional<QString> avatar;
    std::optional<std::optional<QString>> pin;
    std::optional<bool> spoilerGuard;
    std::optional<bool> isKids;
};

struct Profile {
    qint64 id = 0;
    QString name;
    QString avatar;
    std::optional<QString> pin; // plain in memory only: opened by the reader
    bool spoilerGuard = true;
    bool isKids = false;

    static Profile fromRow(const Ligne &ligne);
    Profile copyWith(const ChangementsProfil &changements) const;
    bool operator==(const Profile &) const = default;
};

struct Channel {
    qint64 id = 0;
    qint64 sourceId = 0;
    QString streamId;
    QString name;
    std::optional<QString> logo;
    std::optional<QString> catId;
    std::optional<QString> epgId;
    qint64 archive = 0; // catch-up depth in days
    std::optional<qint64> num;
    std::optional<QString> url;
    // The playlist entry's own stream options: the user agent to send in
    // place of the program's, and the referrer; none for most channels.
    std::optional<QString> userAgent;
    std::optional<QString> referrer;

    static Channel fromRow(const Ligne &ligne);
};

// A category with its item count (built by the repository from its rows).
struct Category {
    QString catId;
    QString name;
    qint64 n = 0;
};

struct VodItem {
    qint64 id = 0;
    qint64 sourceId = 0;
    QString streamId;
    QString name; // the provider's raw title
    QString cleanName;
    QString groupKey;
    std::optional<QString> versionLabel;
    std::optional<qint64> year;
    std::optional<QString> icon; // the metadata overlay may replace it
    std::optional<QString> catId;
    std::optional<double> rating; // ten-point; the metadata overlay may replace it
    std::optional<qint64> addedTs;
    std::optional<QString> container;
    std::optional<QString> url;
    std::optional<QString> plot;
    std::optional<qint64> durationS;
    std::optional<QString> backdrop; // no column: set by the metadata overlay only

    static VodItem fromRow(const Ligne &ligne);
};

struct SeriesItem {
    qint64 id = 0;
    qint64 sourceId = 0;
    QString seriesId;
    QString cleanName;
    QString groupKey;
    std::optional<QString> versionLabel;
    std::optional<qint64> year;
    std::optional<QString> cover;
    std::optional<QString> backdrop;
    std::optional<QString> catId;
    std::optional<double> rating;
    std::optional<qint64> addedTs;
    std::optional<QString> plot;
    std::optional<qint64> tmdbId;
    std::optional<qint64> episodesLoadedAt;

    static SeriesItem fromRow(const Ligne &ligne);
};

struct Episode {
    qint64 id = 0;
    qint64 sourceId = 0;
    qint64 seriesPk = 0;
    qint64 season = 0;
    qint64 episode = 0;
    QString streamId;
    std::optional<QString> title;
    std::optional<QString> container;
    std::optional<QString> plot;
    std::optional<QString> still;
    std::optional<qint64> durationS;
    std::optional<qint64> addedTs;
    std::optional<QString> url;

    static Episode fromRow(const Ligne &ligne);
};

// One guide programme (built by the repository from its rows).
struct EpgEntry {
    QString channelId;
    QDateTime start;
    QDateTime stop;
    QString title;
    std::optional<QString> descr;

    // Whether `maintenant` is not before the start and before the stop.
    bool isNow(const QDateTime &maintenant = QDateTime::currentDateTime()) const;
    // Whole seconds elapsed over whole seconds of the programme, in 0..1;
    // 0 for a programme shorter than a second.
    double progress(const QDateTime &maintenant = QDateTime::currentDateTime()) const;
};

// The progress of one item for one profile.
struct WatchEntry {
    QString itemKey;
    qint64 positionS = 0;
    qint64 durationS = 0; // 0 or less: unknown
    bool watched = false;
    QDateTime updatedAt;

    // Position over duration in 0..1; 0 when the duration is unknown.
    double progress() const;
    // Started and not finished, as Home's resume rail takes it: not marked
    // watched, 5 s in at least, and under 92 % of the duration when it is known.
    bool aReprendre() const;

    // A `watch` row: watched when the column is not 0.
    static WatchEntry fromRow(const Ligne &ligne);
};

// How a live channel was asked for: each way is told apart in the log.
enum class FaconDeDepart { liste, guide, accueil, recherche, panneau, fleches, numero, reprise };
// "liste", "guide", "accueil", "recherche", "panneau", "fleches", "numero", "reprise".
QString texteDeFacon(FaconDeDepart facon);

// A live start as it was asked: how, and the monotonic instant (ms, the
// clock of `monotoneMs`) of the key or click that asked for it.
struct DepartDuDirect {
    FaconDeDepart facon = FaconDeDepart::liste;
    qint64 instantMs = 0;
};

// Everything the player needs to open one item.
struct PlayLoad {
    QString url;
    QString title;
    std::optional<QString> subtitle;
    QString itemType; // "vod", "episode" or "live"
    QString itemKey;
    std::optional<std::chrono::milliseconds> startAt;
    QMap<QString, QString> headers;
    bool isLive = false;
    std::optional<qint64> channelId;
    std::optional<qint64> sourceId;
    std::optional<qint64> episodeId;
    std::optional<QString> groupKey;
    std::optional<qint64> seriesId;
    // A live channel's start: how and when it was asked.
    std::optional<DepartDuDirect> depart;
};

// The random pick of the home screen.
struct ChoixAuHasard {
    std::optional<VodItem> movie;
    std::optional<SeriesItem> series;
};

// What plays on a channel now, and next.
using MaintenantEtEnsuite = std::pair<std::optional<EpgEntry>, std::optional<EpgEntry>>;

// Item types and keys: built from the provider's stream identifier alone, so
// the same stream in another subscription row shares its key.
inline constexpr QStringView kTypeDirect = u"live";
inline constexpr QStringView kTypeFilm = u"vod";
inline constexpr QStringView kTypeEpisode = u"episode";
QString channelKey(const Channel &chaine);
QString vodKey(const VodItem &film);
QString episodeKey(const Episode &episode);

// The second title line of an episode's play load: "S01 · E05", then " — "
// and the episode's own title when it has one.
QString sousTitreDEpisode(const Episode &episode, QStringView nomDeSerie);

} // namespace quelso
