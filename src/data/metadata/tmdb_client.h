#pragma once
// The metadata client over one execution context's `TorvDb`: it matches
// catalogue titles to TMDB records through the TMDB relay of the account
// service, keeps them in the cache tables `tmdb_cache` and `people`, answers
// cached reads, and reviews the posters and backdrops chosen by older rules.
//
// There is one client per execution context. Every long-lived worker and the
// in-place executor make one beside their repository, so building it must
// stay free: no statement, no network, only the HTTP client's settings. Those
// clients read and write their own connection. The container's interface
// client is given the bulk executor ("torv-fond") and a context function:
// its record reads and writes then go through background requests, never
// through the interface connection.
//
// A title is keyed by its item type ("movie" or "tv") and group key. The memo
// keeps what was read or written (absent rows included), 600 entries at most,
// emptied whole at the bound.
#include "core/http_client.h"
#include "data/metadata/tmdb_info.h"

#include <QCoroTask>
#include <QFuture>
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QMap>
#include <QPromise>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace quelso {

class ExecuteurDeFond;
class TorvDb;
struct ContexteDeFond;
// As declared with the background requests.
using FournisseurDeContexte = std::function<ContexteDeFond()>;

// One record write waiting to be sent to the bulk worker.
struct EcritureDeFiche {
    QString groupKey;
    std::optional<TmdbInfo> info; // none: a no-match row
    QString itemType;
    qint64 now = 0;
};

// A cache row as a worker read it for the interface.
struct FicheLue {
    bool existe = false;
    qint64 fetchedAt = 0;
    std::optional<TmdbInfo> info;
};

// One cached record whose visuals were chosen by older rules.
struct AfficheARevoir {
    QString groupKey;
    QString itemType;
    qint64 rowid = 0;
    qint64 tmdbId = 0;

    bool operator==(const AfficheARevoir &) const = default;
};

// The cached state of one season: its episodes by number, and its fetch time
// (the newest row, sentinel included; 0 when the season has no row).
struct EtatDeSaison {
    QMap<qint64, TmdbEpisode> eps;
    qint64 fetchedAt = 0;
};

// Re-keys the TMDB episodes of a season onto the panel's numbers when both
// numberings differ by a constant offset; empty when no offset matches at
// least half of the panel's episodes.
QMap<qint64, TmdbEpisode> alignerLesEpisodesTmdb(const QMap<qint64, TmdbEpisode> &tmdb,
                                                 const QList<qint64> &panelNumbers);

struct TrancheARevoir {
    QList<AfficheARevoir> aFaire;
    // The end of the table was reached.
    bool fini = false;
};

// Image addresses and rating of a matched title, for grids and showcases.
struct VisuelsEnCache {
    std::optional<QString> backdrop;
    std::optional<QString> poster;
    std::optional<double> rating;
};

class TmdbClient {
public:
    // The Part's 8 s bound the whole connection (each attempt keeps the
    // connection policy's own time-out); 12 s without a byte received.
    static constexpr Duree kBudgetConnexion{8000};
    static constexpr Duree kDelaiReception{12000};
    // A record, a no-match decision: fresh for 30 days.
    static constexpr qint64 kFraicheurS = 2'592'000;
    static constexpr qsizetype kMemoMax = 600;
    // Group keys per look-up statement (with the item type: 401 parameters).
    static constexpr qsizetype kClesParInstruction = 400;
    static constexpr int kTrancheDeRevue = 60;
    // Path of the TMDB relay (API version 3) on the account service.
    static inline const QString kCheminDuRelais = QStringLiteral("/quelso-sync/tmdb/3");
    static inline const QString kCleCurseurDeRevue = QStringLiteral("visuels_revus_rowid");

    // `serviceDeCompte`: the account service's address (see
    // core/service_de_compte.h); its host followed by the relay path is the
    // client's base. An address that is neither https nor a loopback http one
    // is refused: every request then fails without a connection.
    explicit TmdbClient(TorvDb &db, const QString &serviceDeCompte = {});
    ~TmdbClient();
    TmdbClient(const TmdbClient &) = delete;
    TmdbClient &operator=(const TmdbClient &) = delete;

    // The interface client: its database work goes to `executeur` (which must
    // outlive the client), each request with a fresh `contexte`.
    void poserExecuteur(ExecuteurDeFond *executeur, FournisseurDeContexte contexte);

    TorvDb &db() { return db_; }
    const ClientHttp &reseau() const { return reseau_; }
    // Whether the account service's address was accepted.
    bool relaisAccepte() const { return relaisAccepte_; }

    bool ferme() const { return ferme_; }
    // Closes the client for good: pending writes are dropped, reads through
    // the worker stop.
    void fermer();

    // ---- Records -------------------------------------------------------------
    // The record of a title, enriched when its cache is missing, older than 30
    // days, or (with `details`) from before the current details request. Any
    // failure after the cached state is read answers that cached record.
    QCoro::Task<std::optional<TmdbInfo>> enrich(QString itemType, QString groupKey, QString cleanName,
                                                std::optional<qint64> year, bool details);
    // From the memo or this client's connection; never the network.
    std::optional<TmdbInfo> cached(const QString &itemType, const QString &groupKey);
    // The row straight from this client's connection, bypassing the memo.
    std::optional<CacheRow> ficheEnCache(const QString &itemType, const QString &groupKey);
    // What a page load read of the cache, kept when the memo has nothing better.
    void prendreEnMemo(const QString &itemType, const QString &groupKey, bool existe, qint64 fetchedAt,
                       const std::optional<TmdbInfo> &info);
    void invalidateMemo() { memo_.clear(); }
    // The memo's entry, else this connection's row (stored in the memo).
    std::optional<CacheRow> read(const QString &itemType, const QString &groupKey);
    // A record from before the current details request.
    static bool detailsManquants(const std::optional<TmdbInfo> &info, const QString &itemType);

    qsizetype tailleDuMemo() const { return memo_.size(); }
    bool aEnMemo(const QString &itemType, const QString &groupKey) const;

    // ---- Cache writes ----------------------------------------------------------
    // Writes one title: at once on this connection without executor, else
    // memo now and the bulk worker in the next batch.
    void ecrire(const QString &itemType, const QString &groupKey, const std::optional<TmdbInfo> &info, qint64 now);
    // Completes when no write is pending or being sent.
    QFuture<void> ecrituresFaites();
    qsizetype ecrituresEnAttente() const { return static_cast<qsizetype>(enAttente_.size()); }
    // On this connection, in one transaction; the batch size.
    int ecrireFiches(const std::vector<EcritureDeFiche> &lot);
    // One title's rows on this connection.
    void write(const QString &itemType, const QString &groupKey, const std::optional<TmdbInfo> &info, qint64 now);
    FicheLue lireFichePourLeFond(const QString &itemType, const QString &groupKey);
    // The group keys of `keys` that have a matched row of that item type.
    QSet<QString> cachedKeys(const QString &itemType, const QStringList &keys);
    // "<item type>:<group key>" of every matched title among those given.
    QSet<QString> clesEnCache(const QMap<QString, QStringList> &cles);
    // The same through the bulk worker (none when it did not answer).
    QCoro::Task<std::optional<QSet<QString>>> clesEnCacheAuFond(QMap<QString, QStringList> cles);

    // ---- Seasons -------------------------------------------------------------
    // The TMDB episodes of one season, from the cache while it is fresh (30
    // days), else fetched and stored. Never fails: a failure answers the
    // cached episodes and, when there are none, marks the season so that it is
    // not asked again too soon (30 days after a 404, 10 minutes otherwise).
    QCoro::Task<QMap<qint64, TmdbEpisode>> seasonEpisodes(qint64 id, qint64 season);
    EtatDeSaison lireSaison(qint64 id, qint64 season);
    // Replaces the season's rows in one transaction; a season without any
    // numbered episode is stored as its sentinel.
    void ecrireSaison(qint64 id, qint64 season, const QList<QJsonObject> &episodes, qint64 at);
    void _writeSeasonSentinel(qint64 id, qint64 season, qint64 at);
    // A season answered by TMDB before this long ago is fetched again.
    static constexpr qint64 kFraicheurSaisonS = 2'592'000;
    // After a failure other than a 404, a season is asked again this much later.
    static constexpr qint64 kReessaiSaisonS = 600;

    // ---- Visuals ---------------------------------------------------------------
    // Asks TMDB for the title's images and applies the choice; true when done
    // with (reviewed, or unknown to TMDB).
    QCoro::Task<bool> revoirVisuels(AfficheARevoir affiche);
    // Rewrites the record's poster, backdrop and visuals version on this connection.
    void appliquerVisuels(const AfficheARevoir &affiche, const QJsonObject &corps);
    // The next records to review after the cursor, which moves past the batch.
    TrancheARevoir prochainesAffichesARevoir(int taille = kTrancheDeRevue);
    // Addresses and rating of a matched title, from this connection.
    std::optional<VisuelsEnCache> cachedVisuals(const QString &itemType, const QString &groupKey);

private:
    QCoro::Task<std::optional<CacheRow>> lirePourEnrichir(QString itemType, QString groupKey);
    QCoro::Task<std::optional<TmdbInfo>> fetch(QString itemType, QString cleanName, std::optional<qint64> year,
                                               std::optional<qint64> knownId);
    QCoro::Task<QJsonArray> chercher(bool film, QString requete, std::optional<qint64> annee);
    // A GET through the relay, "language" = "fr-FR" first; the JSON body
    // (undefined when the answer is not JSON).
    QCoro::Task<QJsonValue> obtenir(QString chemin, ParametresHttp parametres);
    QCoro::Task<> vider();
    void terminerLesEcritures();

    std::optional<CacheRow> readRaw(const QString &itemType, const QString &groupKey);
    void memoriser(const QString &cle, const std::optional<CacheRow> &ligne);
    // The statements of record writes, prepared once for a whole batch.
    struct InstructionsDEcriture;
    InstructionsDEcriture preparerLesEcritures();
    void ecrireAvec(InstructionsDEcriture &instructions, const QString &itemType, const QString &groupKey,
                    const std::optional<TmdbInfo> &info, qint64 now);
    void writePeople(InstructionsDEcriture &instructions, const QString &itemType, const QString &groupKey,
                     const std::optional<TmdbInfo> &info);
    void insertPerson(InstructionsDEcriture &instructions, const QString &itemType, const QString &groupKey,
                      const QString &role, const QString &name, int ordre);
    void ecrireFiche(InstructionsDEcriture &instructions, const QString &itemType, const QString &groupKey,
                     const std::optional<TmdbInfo> &info, qint64 now);
    bool colonneVotes();

    TorvDb &db_;
    bool ferme_ = false;
    ClientHttp reseau_;
    bool relaisAccepte_ = false;
    QString hoteDuRelais_;
    QHash<QString, std::optional<CacheRow>> memo_;
    ExecuteurDeFond *executeur_ = nullptr;
    FournisseurDeContexte contexte_;
    std::vector<EcritureDeFiche> enAttente_;
    bool vidageEnCours_ = false;
    std::shared_ptr<QPromise<void>> finDesEcritures_;
    std::optional<bool> colonneVotes_;
    // Read by suspended tasks when they resume: false once the client is gone.
    std::shared_ptr<bool> vivant_ = std::make_shared<bool>(true);
};

} // namespace quelso
