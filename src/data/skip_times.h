#pragma once
// Where the intro (opening) and the credits (ending) of a series episode
// begin and end, so that the player can offer to skip them. Three public
// services are asked, without credentials: AniSkip (skip times by MyAnimeList
// id and absolute episode number) for anime, Jikan (the MyAnimeList search)
// to find that id, and IntroDB (segments by IMDb id, season and episode) for
// the other series and the anime AniSkip cannot answer; the IMDb id comes
// from the account service's TMDB relay. Answers are kept 30 days in
// `skip_times` and `mal_map`; a stale answer is served when the services fail.
//
// The lookups run on the interface thread; the cache reads go to "torv-geste"
// as one request, the writes are deferred writes of the interface handle.
#include "core/http_client.h"
#include "core/sql.h"
#include "data/fond/demande_de_fond.h"
#include "data/models.h"

#include <QCoroTask>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

namespace quelso {

class ExecuteurDeFond;
class TorvDb;

// The answer for one episode: at least one of the four is known.
struct TempsDeSaut {
    std::optional<double> opStart;
    std::optional<double> opEnd;
    std::optional<double> edStart;
    std::optional<double> edEnd;

    bool operator==(const TempsDeSaut &) const = default;
};

// The TMDB facts of a series the lookup needs.
struct FicheTmdbLegere {
    std::optional<QString> country;
    QStringList genres;
    std::optional<QString> lang;
    std::optional<QString> title;
    std::optional<qint64> tmdbId;
};

// The MyAnimeList mapping of a series.
struct MalRow {
    std::optional<qint64> malId;
    qint64 absBase = 0;
    qint64 fetchedAt = 0;
};

// The IMDb check of a series as `mal_map` keeps it.
struct ImdbEnCache {
    qint64 checkedAt = 0;
    std::optional<QString> imdbId;
};

// What the cache reads give for one episode.
struct CachesDesSauts {
    // The TMDB number of this episode in its season.
    std::optional<qint64> alignement;
    // None when the series has no `mal_map` row.
    std::optional<ImdbEnCache> imdb;
    // The episode's `skip_times` row.
    std::optional<LigneSql> ligne;
    FicheTmdbLegere lite;
    std::optional<MalRow> mal;
};

// Where the three services answer: https addresses (plain http only to the
// loopback interface); another address is refused and its requests fail.
struct AdressesDesSauts {
    QString aniskip = QStringLiteral("https://api.aniskip.com");
    QString jikan = QStringLiteral("https://api.jikan.moe");
    QString introdb = QStringLiteral("https://api.introdb.app");
};

class SkipTimesService {
public:
    static constexpr qint64 kFraicheurS = 2'592'000;
    static constexpr double kSimilariteMin = 0.4;
    static constexpr Duree kDelaiConnexion{8000};
    static constexpr Duree kDelaiReception{12000};

    // `executeur` ("torv-geste") and `contexte` may be absent: the caches are
    // then read in place on `db`. `relais`: the account service's address
    // (empty: the one in force).
    SkipTimesService(TorvDb &db, ExecuteurDeFond *executeur, FournisseurDeContexte contexte,
                     AdressesDesSauts adresses = {}, const QString &relais = {});

    // The times of that episode of that series, or none; never fails.
    QCoro::Task<std::optional<TempsDeSaut>> forEpisode(Episode episode, SeriesItem series);
    // On this service's connection.
    CachesDesSauts lireLesCaches(const SeriesItem &series, const Episode &episode);

    // ---- the rules, for tests ----
    static bool _isAnime(const FicheTmdbLegere &lite);
    static double _similarity(const QString &a, const QString &b);
    static QSet<QString> _bigrams(const QString &texte);
    static std::optional<TempsDeSaut> _rowToTimes(const std::optional<LigneSql> &ligne);
    std::optional<qint64> _tmdbAlignedEpisode(std::optional<qint64> tmdbId, const SeriesItem &series,
                                              const Episode &episode);

private:
    QCoro::Task<std::optional<CachesDesSauts>> _lire(SeriesItem series, Episode episode);
    FicheTmdbLegere _readTmdbLite(const SeriesItem &series);
    QCoro::Task<std::optional<MalRow>> _resolveMal(SeriesItem series, std::optional<QString> title, qint64 now,
                                                   std::optional<MalRow> cached);
    QCoro::Task<std::optional<qint64>> _searchJikan(QString query);
    QCoro::Task<std::optional<TempsDeSaut>> _fetchSkipTimes(qint64 absolute, qint64 episode, qint64 malId, qint64 now,
                                                            qint64 season, qint64 seriesId,
                                                            std::optional<LigneSql> ligne);
    QCoro::Task<std::optional<QString>> _resolveImdb(SeriesItem series, std::optional<qint64> tmdbId, qint64 now,
                                                     std::optional<ImdbEnCache> cached);
    QCoro::Task<std::optional<TempsDeSaut>> _fetchIntroDb(qint64 episode, QString imdbId, qint64 now, qint64 season,
                                                          qint64 seriesId, std::optional<LigneSql> ligne);
    void _writeSkip(qint64 seriesId, qint64 season, qint64 episode, const TempsDeSaut &temps, qint64 now);
    // A GET of a whole address; the JSON body (undefined when it is not JSON).
    QCoro::Task<QJsonValue> obtenir(QString adresse, ParametresHttp parametres);
    // A skip-time service's answer: its JSON object, or none after a failure
    // or a body that is not an object; `introuvable` when it answered 404.
    struct ReponseDeSaut {
        std::optional<QJsonObject> objet;
        bool introuvable = false;
    };
    QCoro::Task<ReponseDeSaut> _demanderSauts(QString adresse, ParametresHttp parametres);

    TorvDb &db;
    ExecuteurDeFond *executeur;
    FournisseurDeContexte contexte;
    ClientHttp reseau;
    AdressesDesSauts adresses_;
    QString relais_;
};

// The container's service: on the interface handle, reading its caches
// through "torv-geste".
template <class T>
class Fournisseur;
extern const Fournisseur<SkipTimesService> skipTimesProvider;

// Reads the caches of one episode on the worker's connection. A newer lookup
// replaces a pending one.
struct DemandeLectureDesSauts {
    SeriesItem series;
    Episode episode;

    QString file() const { return QStringLiteral("lecteur.sauts"); }
    CachesDesSauts executer(EnvironnementDeFond &env) const;
};

} // namespace quelso
