#pragma once
// The catalogue repository: the one class through which every catalogue read,
// every play load and every user-state read and write goes. It keeps no
// catalogue of its own; it runs SQL on the handle it is given and keeps memos
// of query results, all tied to the catalogue stamp so that they are dropped
// as soon as the catalogue changes.
//
// One repository per execution context, on that context's own connection: the
// interface thread's (its fingerprint is pushed to it), one in each worker
// (which re-reads the fingerprint at most every 500 ms), and short-lived ones
// in one-shot jobs. It is never shared between threads and takes no lock.
//
// The queries of each aggregate (sources, channels, films, progress...) live
// in their own repo_<aggregate>.cpp beside this core.
#include "core/horloge.h"
#include "core/sql.h"
#include "data/episodes_stables.h"
#include "data/models.h"
#include "data/projection/projection_oeuvres.h"
#include "data/recherche/recherche.h"
#include "data/repo/depot_du_fil.h"
#include "data/repo/repo_accueil.h"
#include "data/repo/repo_grilles.h"
#include "data/repo/repo_listes.h"

#include <QHash>
#include <QJsonValue>
#include <QList>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <vector>

namespace quelso {

class MemoireCatalogue;
class TorvDb;

// The values `addSource` and `updateSource` write; the password in the clear
// (it is sealed before it is bound).
struct ChampsDeSource {
    QString name;
    SourceKind kind = SourceKind::m3u;
    std::optional<QString> server;
    std::optional<QString> username;
    std::optional<QString> password;
    std::optional<QString> m3uUrl;
    std::optional<QString> epgUrl;
};

// What `addProfile` writes besides the name.
struct OptionsDeProfil {
    QString avatar = QStringLiteral("star");
    bool kids = false;
    // The parental code in the clear, absent for none (sealed before it is bound).
    std::optional<QString> pin;
    bool spoilerGuard = true;
};

// The stored progress of a list of episodes for one profile.
struct EtatDesEpisodes {
    QHash<QString, WatchEntry> entrees;
    QSet<QString> vus;
};

// The metadata matches of a work: the TMDB title and year, and the other
// group keys matched to the same TMDB title.
struct Jumelles {
    std::optional<QString> titre;
    std::optional<qint64> annee;
    QStringList autres;
};

// Bayesian parameters of a rating order: mean and vote floor.
struct ParametresBayesiens {
    double moyenne = 0;
    int plancher = 0;
};

// What writing a panel's episode list gave: the episodes to show, whether
// they did not come fresh from the panel (the database's list), and why.
struct EpisodesRecus {
    std::vector<Episode> episodes;
    bool panelMuet = false;
    std::optional<QString> raison;
};

// The memos that follow the catalogue stamp: emptied whenever it moves. Each
// family of queries adds its own here and to `vider`.
struct MemosDuCatalogue {
    // Channel lists by category id (empty for none) + "|" + limit.
    QHash<QString, std::vector<Channel>> chaines;
    // Category lists by kind + "|" + source id + "|" + "true"/"false" (hidden ones included).
    QHash<QString, std::vector<Category>> categories;
    QHash<QString, int> sansGenre;
    QHash<QString, std::optional<int>> medianes;
    QHash<QString, ParametresBayesiens> bayesien;
    // The own version rows of a work, by table + "|" + group key + "|" + year.
    QHash<QString, std::shared_ptr<const std::vector<LigneSql>>> versions;
    // Rail rows by memo key (also emptied once past kRangeesMax keys).
    QHash<QString, std::vector<LigneSql>> rangees;
    std::optional<TotauxAffichables> totaux;
    // What is trending on live television, by rail size, for `minuteTendances`.
    QHash<int, std::vector<TendanceDuDirect>> tendances;

    void vider();
    bool vides() const;
};

// A category whose name looks meant for children.
struct CategorieEnfant {
    QString catId;
    qint64 sourceId = 0;
    bool operator==(const CategorieEnfant &) const = default;
};
// The kids categories of each kind, in the order of the categories table.
using CategoriesEnfants = std::map<Genre, QList<CategorieEnfant>>;

// A category whose hidden state the account's preferences changed.
struct CategorieDuCompte {
    QString catId;
    Genre kind = Genre::live;
    qint64 sourceId = 0;
};

// How many works of the cached metadata carry a genre.
struct CompteDeGenre {
    qint64 compte = 0;
    QString nom;
    bool operator==(const CompteDeGenre &) const = default;
};

// The options of a rail query.
struct OptionsDeRangee {
    // The ORDER BY text; by rating then arrival when absent.
    std::optional<QString> order;
    bool joinTmdb = true;
    int limit = 20;
    // Ordered by rating: the sort index is forced and the vote floor applies.
    bool parNote = false;
    // A base key under which a rail shared by every viewer is kept across starts.
    std::optional<QString> cleDurable;
};

// Rows kept one per work, and for each the position in the input of the first
// row of its work.
struct RangsDedoublonnes {
    std::vector<LigneSql> lignes;
    std::vector<qsizetype> positions;
};

// The cached artwork and rating of a work, as the overlay lays it: addresses
// absent when the cache has no path, rating absent when it has none.
using AppliquerVisuels = std::function<void(const QString &groupKey, const std::optional<QString> &poster,
                                            const std::optional<QString> &backdrop, std::optional<double> note)>;

class Repo : public DepotDuFil {
public:
    // A worker reads the fingerprint again after this long.
    static constexpr qint64 kRelectureEmpreinteMs = 500;
    // Reads off the interface thread that take this long are logged.
    static constexpr qint64 kLectureLenteMs = 250;
    // The rail memo is emptied when a key is missing and it holds more.
    static constexpr qsizetype kRangeesMax = 120;
    // `IN (...)` lists are sent in slices of this many values.
    static constexpr qsizetype kTailleDeTranche = 400;
    // The build number of this version: a new build never reads an older
    // build's durable memos.
    static const QString &numeroDeBuild();

    explicit Repo(TorvDb &db);
    ~Repo() override;
    Repo(const Repo &) = delete;
    Repo &operator=(const Repo &) = delete;

    TorvDb &db() { return db_; }

    // ---- Set by the owner ---------------------------------------------------
    bool kidsMode() const override { return kidsMode_; }
    void poserKidsMode(bool enfant) override;
    bool frenchOnly() const override { return frenchOnly_; }
    void poserFrenchOnly(bool seulementFrancais) override { frenchOnly_ = seulementFrancais; }
    // The full path of the database file, for work moved to one-shot workers.
    void poserCheminBase(std::function<std::optional<QString>()> cheminBase) { cheminBase_ = std::move(cheminBase); }
    // The downloaded file of an item (item type, item key), when there is one.
    using FichierLocal = std::function<std::optional<QString>(const QString &itemType, const QString &itemKey)>;
    void poserFichierLocal(FichierLocal fichierLocal) { fichierLocal_ = std::move(fichierLocal); }
    const FichierLocal &fichierLocal() const { return fichierLocal_; }
    // Called after every user-state write of the repository.
    void poserOnWatchChanged(std::function<void()> surChangement) { onWatchChanged_ = std::move(surChangement); }
    // Set on the interface repository only: its fingerprint is pushed to it
    // (`poserEmpreinte`) and it never reads one itself.
    void poserEmpreintesPoussees(bool poussees) { empreintesPoussees_ = poussees; }

    int generation() const override { return generation_; }
    std::vector<GesteDiffere> carnetEnAttente() const override;
    QString seanceDuCarnet() const override;

    // ---- Catalogue fingerprint and memos -------------------------------------
    // Reads the fingerprint in one statement.
    EmpreinteCatalogue lireEmpreinte();
    bool poserEmpreinte(const EmpreinteCatalogue &empreinte) override;
    // The durable fingerprint (key of the durable memo), refreshed first.
    QString empreinteDurable();
    // The catalogue stamp (key of every memo), refreshed first.
    QString catalogStamp();
    // The catalogue stamp, after emptying the memos when it moved. Every
    // memoised query calls it first.
    QString syncMemos();
    void invalidateCatalog() override;
    MemosDuCatalogue &memos() { return memos_; }

    // A result computed under `empreinte` (a durable fingerprint), waiting to be
    // written to the durable memo by `viderLeCarnet`.
    void mettreAuCarnet(const QString &cle, const QString &empreinte, const QString &signature, QJsonValue valeur);
    qsizetype tailleDuCarnet() const { return carnetDurable_.size(); }
    // Writes the waiting results of the current fingerprint to the durable memo
    // and drops the others; answers how many were written.
    int viderLeCarnet();
    // The durable memo on this repository's connection.
    MemoireCatalogue &memoDurable();

    // The SQL site label of a memo key: the key up to its second ":".
    static QString siteDeMemo(const QString &cle);
    // The key of a profile's watch and favourite state; "anon" without one.
    QString watchStamp(std::optional<qint64> profileId);

    // ---- Reading -------------------------------------------------------------
    // Runs a select and returns its rows. A corrupt file marks the database
    // suspect; off the interface thread a read of 250 ms or more is logged.
    // Failures pass on.
    std::vector<LigneSql> lire(const QString &sql, const Parametres &args = {});
    std::vector<LigneSql> rows(const QString &sql, const Parametres &args = {}) { return lire(sql, args); }
    // Consecutive slices of at most kTailleDeTranche values, in order.
    template <class Liste>
    static auto chunks(const Liste &liste)
    {
        using T = std::remove_cvref_t<decltype(*std::data(liste))>;
        std::vector<std::span<const T>> tranches;
        const std::span<const T> tout(std::data(liste), std::size(liste));
        for (std::size_t i = 0; i < tout.size(); i += kTailleDeTranche)
            tranches.push_back(tout.subspan(i, std::min<std::size_t>(kTailleDeTranche, tout.size() - i)));
        return tranches;
    }

    // ---- Sources and counts ---------------------------------------------------
    // Deletes a source with everything it brought, on this connection.
    void deleteSource(qint64 id);
    QCoro::Task<qint64> deleteSourceAsync(qint64 id) override;
    ComptesDeSource catalogCounts(qint64 sourceId) override;
    bool comptesFiables() override;

    // The mirror's rows when the handle has one, else the table, by id.
    std::vector<Source> sources();
    // Whether the user deleted their last source, from run to run until a
    // source exists again: the settings, the kept downloads and the player
    // stay theirs meanwhile, where a first run only offers the onboarding.
    bool derniereSourceSupprimee();
    void poserDerniereSourceSupprimee(bool oui);
    // The first of `sources()` with that id.
    std::optional<Source> sourceById(qint64 id);
    // Always from the database.
    std::optional<Source> sourceParId(qint64 id);
    std::optional<Source> activeSource();
    // Both run on this repository's own connection (the interface writes
    // sources through a background request).
    qint64 addSource(const ChampsDeSource &champs);
    void updateSource(qint64 id, const ChampsDeSource &champs);

    // ---- Source identity, addresses, headers and keys -------------------------
    // 12 hexadecimal characters of SHA-256 over the source's identity, which
    // leaves out the password (and, for a playlist, the scheme and the other
    // query parameters).
    static QString empreinteSource(const Source &source);
    static QString urlNormalisee(const std::optional<QString> &url);
    static QString identiteM3u(const std::optional<QString> &url);
    // {"User-Agent": the source's agent, else the default}; CR, LF and NUL are
    // dropped from the value so that a stored agent cannot add header lines.
    static QMap<QString, QString> entetesDe(const Source &source);
    // The finished download of the item when the lookup gives one, else `distante`.
    QString sourceUrl(const QString &itemType, const QString &itemKey, const QString &distante) const;
    // The stream id of an item key: what follows its last ":" (absent without
    // a ":" or with nothing after the first one).
    static std::optional<QString> streamOfKey(QStringView cle);
    // The live stream extension in force ("pref.live_format").
    QString liveExt();
    static QString extensionDuDirect(const std::optional<QString> &preference);
    // server + "/" + genre + "/" + user + "/" + password + "/" + stream id + "."
    // + extension. User name, password and stream id are percent-encoded as
    // path segments: only what a segment cannot hold is encoded, so ordinary
    // credentials give the very same text.
    static QString adresseXtream(const Source &source, QStringView genre, const QString &streamId,
                                 const QString &extension);
    // False (and logged) when a credential of the source is still sealed:
    // no address is ever built from a sealed value.
    static bool identifiantsOuverts(const Source &source);
    // The address of a film without the downloaded-file substitution: its
    // stored address, else the panel form ("/movie/", its container or "mp4")
    // for an Xtream source whose server, user name and password are all
    // known; nothing when its source is gone or the address cannot be built.
    std::optional<QString> remoteVodUrl(const VodItem &film);
    // The same for an episode ("/series/"): a stored address counts only when
    // not empty, and then even without a source.
    std::optional<QString> remoteEpisodeUrl(const Episode &episode);
    // The catch-up load of a past programme of a channel, on an Xtream source
    // with complete credentials (nothing otherwise): the panel's timeshift
    // address from the programme's start for its length in whole minutes,
    // item key of the channel, not live. Reads no database.
    static std::optional<PlayLoad> chargeDuRattrapage(const Channel &chaine, const EpgEntry &programme,
                                                      const Source &source);

    // ---- Play loads, versions, rows and episodes (repo_lecture.cpp) ----------
    std::optional<PlayLoad> playVod(const VodItem &film, std::optional<qint64> profileId = std::nullopt);
    std::optional<PlayLoad> playEpisode(const SeriesItem &serie, const Episode &episode,
                                        std::optional<qint64> profileId);
    // An item that left the catalogue with its source but was kept as a
    // finished download: its play load from the file alone, under the title it
    // was downloaded with, resumed as its catalogue load would be. None when
    // no finished download of it has its file.
    std::optional<PlayLoad> playKeptDownload(const QString &itemType, const QString &itemKey,
                                             std::optional<qint64> profileId);
    // "pref.auto_resume" is not exactly "false".
    bool autoResume();

    std::vector<VodItem> vodVersions(const QString &groupKey, const QString &cleanName, std::optional<qint64> year);
    std::vector<SeriesItem> seriesVersions(const QString &groupKey, const QString &cleanName,
                                           std::optional<qint64> year);
    // The own rows (memoised per work) and then the twins, each row once.
    std::vector<LigneSql> lignesVersions(const QString &table, const QString &tmdbType, const QString &groupKey,
                                         std::optional<qint64> year, const QString &name);
    std::vector<LigneSql> versionRows(const QString &table, const QString &groupKey, std::optional<qint64> year);
    std::vector<LigneSql> twinRows(const QString &table, const QString &tmdbType, const QString &groupKey,
                                   const QString &name, std::optional<qint64> year);
    Jumelles jumelles(const QString &tmdbType, const QString &groupKey);

    std::optional<VodItem> vodByPk(qint64 id);
    std::optional<SeriesItem> seriesByPk(qint64 id);
    // Only for "v:" keys; the active subscription's copy wins.
    std::optional<VodItem> vodByKey(const QString &cle);
    // Bulk lookups in slices of kTailleDeTranche, without overlay.
    QHash<qint64, SeriesItem> seriesByPks(const std::vector<qint64> &ids);
    // By stream id (as text); the active subscription's row wins.
    QHash<QString, LigneSql> rowsByStream(const QString &table, const QStringList &cles);

    std::vector<Episode> episodes(qint64 seriesPk);
    EtatDesEpisodes etatDesEpisodes(qint64 profileId, const std::vector<Episode> &liste);
    // ---- Episode writes (repo_episodes.cpp) -----------------------------------
    // Writes the panel's series-info answer when it may replace the stored
    // list: an answer without episodes, or read while the panel client saw an
    // unreadable answer (`illisible`), or one the deletion guard finds too
    // short, leaves the stored list. `patience` is how long the write waits
    // for the write lock, in milliseconds (the connection's 5000 when absent);
    // past it the stored list is answered and nothing is written.
    EpisodesRecus ecrireEpisodesRecus(const SeriesItem &s, const QJsonValue &reponse, std::optional<int> patience,
                                      bool illisible);
    EcritureEpisodes enregistrerEpisodes(const SeriesItem &s, std::vector<LigneDEpisode> rows);
    // The series versions whose episodes should be fetched: first those that
    // may resolve in-progress episodes whose rows are missing (at most 3
    // never-fetched versions for each of the first 12 series met among such
    // progress rows), then, while fewer than 600 series were ever fetched,
    // up to `budget` never-fetched series, newest first, shared out between
    // the Xtream sources. Only reads.
    std::vector<SeriesItem> seriesNeedingEpisodes(int budget);

    // The remembered audio and subtitle languages of "movie:<group>" or "tv:<group>".
    std::pair<std::optional<QString>, std::optional<QString>> pistesMemorisees(const QString &cle);

    // ---- Browse grids (repo_grilles.cpp) ---------------------------------------
    // One page of the films or series grid: the works at positions `offset` to
    // `offset` + `limit` - 1 of the whole ordered grid, one per work, read
    // through the cross tables, the projection, the recency walk or the
    // grouped catalogue query, the first that can serve. Read failures pass on;
    // a sort key no reader serves raises TriNonServi.
    PageDOeuvres<VodItem> moviesPage(const std::optional<QString> &catId, const std::optional<QString> &genre,
                                     int limit, int offset, TorvQualite qualite, bool sansGenre, const QString &tri,
                                     TorvVersion version);
    PageDOeuvres<SeriesItem> seriesBrowsePage(const std::optional<QString> &catId, const std::optional<QString> &genre,
                                              int limit, int offset, TorvQualite qualite, bool sansGenre,
                                              const QString &tri, TorvVersion version);
    // The mean TMDB rating and median vote count of a kind; absent without a
    // vote floor or a positive mean. Memoised until the catalogue stamp moves.
    std::optional<ParametresBayesiens> parametresBayesiens(Genre kind);
    // The weighted-rating order on the projection alias "o".
    QString ordreBayesien(Genre kind);
    // The projection order of a key, the Bayesian one included.
    std::optional<QString> triProjete(const QString &tri, Genre kind);
    // The statements of the cross-table and projection reads.
    QString sqlClassePourTest(const FiltresDeGrille &filtres, Genre kind, const QString &ordre);
    QString sqlProjetePourTest(const FiltresDeGrille &filtres, Genre kind, const QString &ordre);
    // The filter conditions on the alias (each beginning " AND "), their
    // values appended to `args`.
    QString filtres(const QString &alias, Parametres &args, const FiltresDeGrille &filtres);
    // n = limit + offset rows from the top, one per work, the leading ones
    // below `offset` skipped: every page of one grid deduplicates alike.
    PageDOeuvres<LigneSql> pageOeuvres(const QString &itemType, int limit, const LecteurDeGrille &lecteur, int offset);
    // One statement telling whether the projection and the cross tables match
    // the catalogue; never throws (a failure is logged and serves neither).
    GardeDesGrilles gardeLegere();
    // Logs the crossing status when it differs from the last one logged.
    void signalerCroisements(const QString &statut);
    const EtatDesGrilles &etatDesGrilles() const { return grilles_; }
    // Every grid page read by the grouped catalogue query (comparisons in tests).
    void poserGrillesParAncienneForme(bool seule) { grilles_.ancienneFormeSeule = seule; }

    // ---- Visibility, vote floor and catalogue probes (repo_filtres.cpp) -------
    // The condition every list of a kind carries under the alias: hidden
    // categories, kids mode and, for films and series, French-only.
    QString notHidden(Genre kind, const QString &alias);
    // Hidden categories and kids mode.
    QString visibiliteDeLigne(Genre kind, const QString &alias);
    // " AND EXISTS (...)" keeping the works that have a dubbed version; empty
    // when French-only is off and for channels.
    QString frenchCond(Genre kind, const QString &alias);
    // "1" outside kids mode, "0" without a kids category of the kind, else a
    // condition on the connection's table `kids_cats`.
    QString kidsOnly(Genre kind, const QString &alias);
    // The kids categories, rebuilt when the catalogue stamp moved.
    const CategoriesEnfants &kidsCatMap();
    // Fills `kids_cats` from the map when the map changed since.
    void syncKidsTable();
    // Whether a folded category name looks meant for children.
    static bool nomPourEnfants(const QString &nomReplie);

    // "AND (t.vote_count IS NULL OR t.vote_count >= <median>) " for the rating
    // rails of a metadata kind ("movie", "tv"); empty without a floor.
    QString condPlancherVotes(const QString &kind);
    std::optional<int> medianeVotes(const QString &kind);
    std::optional<int> medianeDurable(const QString &kind);
    // The median vote count of the rated works of the kind; absent below 20
    // works and on any failure (logged).
    std::optional<int> calculerMedianeVotes(const QString &kind);
    // Whether `tmdb_cache` has `vote_count` (probed once).
    bool aVoteCount();
    // "idx_tmdb_tri", else "idx_tmdb_note", else absent (probed once).
    std::optional<QString> indexDeTri();
    // The names of up to 8 leading genres of the kind.
    QStringList catalogGenres(const QString &kind);
    // Works per genre, most frequent first, at most `limit`.
    std::vector<CompteDeGenre> catalogGenresComptes(const QString &kind, int limit);
    // Whether at least 20 films last 40 to 90 minutes, a fifth of all films at least.
    bool catalogueConnaitLesDurees();
    // The integer in the column `n` of the first row; no row fails.
    qint64 compter(const QString &sql, const Parametres &args = {});

    // ---- Rail rows, rail memo and visual overlay (repo_rangees.cpp) ---------
    // One rail of films or series: `condition` and `args` select the rows
    // (after "AND "), ordered and limited by the options; one row per work,
    // with the cached artwork laid over.
    std::vector<VodItem> movieRail(const QString &cleMemo, const QString &condition, const Parametres &args = {},
                                   const OptionsDeRangee &options = {});
    std::vector<SeriesItem> seriesRail(const QString &cleMemo, const QString &condition, const Parametres &args = {},
                                       const OptionsDeRangee &options = {});
    // The rows of a rail statement, memoised under `cleMemo` until the
    // catalogue stamp moves; with a durable key (and SQL free of viewer data),
    // also kept across starts as the ids of the rows of `table`.
    std::vector<LigneSql> railRows(const QString &cleMemo, const QString &sql, const Parametres &args = {},
                                   const std::optional<QString> &cleDurable = std::nullopt,
                                   std::optional<Genre> table = std::nullopt);
    // False (and logged) when the SQL names viewer data.
    static bool sansProfil(const QString &sql);
    // 40 lower-case hexadecimal digits of SHA-1 over the SQL, its arguments and
    // the context.
    static QString signature(const QString &sql, const Parametres &args, const QString &contexte = {});
    static QString signatureTexte(const QString &sql, const Parametres &args, const QString &contexte = {});
    // base + "#" + the first 12 characters of the signature.
    static QString cleVariante(const QString &base, const QString &signature);
    // Empty outside kids mode; else "jeunesse=" and the kids categories.
    QString contexteVariante();
    // The rows of a durable rail, in stored order; absent when the memo cannot
    // give them (missing, of the wrong shape, or a row gone since).
    std::optional<std::vector<LigneSql>> relireRangee(const QString &cleDurable, const QString &empreinte,
                                                      const QString &signature, Genre table);
    // Lay the cached poster ("w500"), backdrop ("w1280") and a rating above 0
    // over the items, in place.
    std::vector<VodItem> &overlayVod(std::vector<VodItem> &films);
    std::vector<SeriesItem> &overlaySeries(std::vector<SeriesItem> &series);
    // Reads the cached artwork of the group keys (400 per statement) and calls
    // `appliquer` once per cached row.
    void overlay(const QStringList &groupKeys, const QString &kind, const AppliquerVisuels &appliquer);

    // ---- One row per work (repo_dedoublonnage.cpp) ---------------------------
    // At most `limit` rows: one per group key among the first 2 x limit keys,
    // then one per work.
    std::vector<LigneSql> dedupRail(const std::vector<LigneSql> &lignes, const QString &kind, int limit);
    // The first row of each group key, at most `cap` rows.
    static std::vector<LigneSql> dedupByGroup(const std::vector<LigneSql> &lignes, qsizetype cap);
    std::vector<LigneSql> dedupByWork(const std::vector<LigneSql> &lignes, const QString &kind);
    // Merges the group keys matched to one TMDB identifier when their titles
    // say they are the same work.
    RangsDedoublonnes dedupDetaille(const std::vector<LigneSql> &lignes, const QString &kind);
    // Whether two rows matched to one TMDB identifier are the same work.
    static bool memeOeuvre(const QString &titreA, const QString &titreB, std::optional<qint64> anneeA,
                           std::optional<qint64> anneeB, std::optional<qint64> anneeTmdb,
                           const std::optional<QString> &titreTmdb);
    // The folded words of a title.
    static QSet<QString> mots(QStringView texte);
    static bool surTitre(const QString &a, const QString &b, const QSet<QString> &legers);
    static bool titresEtrangers(const QString &a, const QString &b, const QSet<QString> &legers,
                                std::optional<qint64> anneeTmdb, std::optional<qint64> anneeA,
                                std::optional<qint64> anneeB);
    // Small words, release tags and this thread's learned labels, folded.
    static QSet<QString> motsSansPoids();

    // ---- The viewer's list and seen works (repo_favoris.cpp) ------------------
    // The seen-set memo is emptied before a store once it holds more keys.
    static constexpr qsizetype kVusMax = 8;
    // The journal key of a favourite write.
    static QString cleFavori(qint64 profileId, const QString &itemType, const QString &itemKey);
    // A pending write of the favourite wins over the table.
    bool isFavorite(qint64 profileId, const QString &itemType, const QString &itemKey);
    // The work ("vod_group") first, then any of its version keys ("vod").
    bool isMovieFavorite(qint64 profileId, const QString &groupKey, const QStringList &versionKeys);
    ListesFavoris favoritesOf(qint64 profileId);
    // The newest row of each group key, 400 keys per statement.
    QHash<QString, LigneSql> vodRowsByGroup(const QStringList &groupKeys);
    QHash<QString, LigneSql> seriesRowsByGroup(const QStringList &groupKeys);
    // Group keys of the films watched, or of the series with a watched episode.
    QSet<QString> vusParGroupe(qint64 profileId, bool films);
    // Group keys of the series whose every real episode (or, without real
    // ones, every special) is watched.
    QSet<QString> seriesVuesGroupKeys(qint64 profileId);
    const QHash<QString, QSet<QString>> &memoVus() const { return listes_.memoVus; }

    // ---- Displayable totals (repo_favoris.cpp) ---------------------------------
    TotauxAffichables totauxAffichables();
    // Works of the kind shown, or without metadata genres ("movie", "tv").
    qint64 oeuvresSansGenre(const QString &itemType);

    // ---- New arrivals, surprise pick and taste (repo_nouveautes.cpp) ------------
    std::vector<VodItem> recentMovies(int limit = 30);
    std::vector<SeriesItem> recentSeries(int limit = 30);
    // Both tables have `work_added_ts`; the arrival column is then that one.
    bool aNouveaute();
    QString colonneNouveaute();
    // The keys whose work's earliest row arrived at or after `depuis`.
    QSet<QString> groupesNouveaux(Genre table, const QStringList &groupKeys, qint64 depuis);
    std::optional<qint64> dateDeNouveaute(Genre table, const QString &groupKey);
    std::optional<ChoixAuHasard> randomPick(std::optional<qint64> profileId);
    // Replaces the draw of the surprise pick (tests).
    void poserTirage(TirageUniforme tirage) { listes_.tirage = std::move(tirage); }
    // Up to `voulus` rows of distinct group keys, read in pages sized from the
    // density of works met so far, all in one read transaction.
    std::vector<LigneSql> oeuvresParMarche(const QString &alias, const Parametres &args, const QString &condition,
                                           Genre visibilite, int voulus, Genre table, const QString &ordre);
    QString sqlDeMarchePourTest(const QString &alias, const QString &condition, Genre visibilite, Genre table,
                                const QString &ordre);
    ProfilDeGout taste(qint64 profileId, const QString &kind);
    static QStringList decodeGenres(const std::optional<QString> &json);
    static QStringList castNames(const std::optional<QString> &json);
    static std::optional<QString> extraString(const std::optional<QString> &json);

    // ---- Home rails (repo_accueil.cpp) ------------------------------------------
    // The editorial rails of a viewer (or of nobody).
    std::vector<EditorialRail<VodItem>> movieRails(std::optional<qint64> profileId);
    std::vector<EditorialRail<SeriesItem>> seriesRails(std::optional<qint64> profileId);
    // The ten best-rated works, one per work.
    std::vector<VodItem> topMovies();
    std::vector<SeriesItem> topSeries();
    // Up to eight channels showing what looks worth watching now; computed at
    // most once a minute and catalogue stamp.
    std::vector<TendanceDuDirect> trendingOnTv();
    // The score of a programme: sports and event terms, live markers, a sports
    // category, an evening feature that has just begun.
    static double trendingScore(const std::optional<QString> &categorie, qint64 maintenant, qint64 debut, qint64 fin,
                                const QString &titre);
    // The folded channel name without quality, language and number words.
    static QString nomDeBaseDeChaine(const QString &nom);
    // The profile's most played channels; empty without a profile.
    std::vector<Channel> mostWatchedChannels(std::optional<qint64> profileId);
    ReperesDesAjouts reperesDesDerniersAjouts();
    // The newest episode (of the last 14 days) of each favourite series, newest first.
    std::vector<NouvelEpisode> newEpisodesForFavorites(qint64 profileId);
    // Recent films with a metadata backdrop, for the profile gate's showcase.
    std::vector<VodItem> nouveautesVitrine(bool enfantsSeulement);
    // The still of an episode: TMDB's at "w300" (the numbering aligned on the
    // lowest episode numbers when the provider's differs), else its own.
    // Memoised for 30 s.
    std::optional<QString> episodeStill(const SeriesItem &serie, const Episode &episode);

    // ---- Statistics (repo_statistiques.cpp) ---------------------------------------
    StatistiquesDuProfil stats(qint64 profileId);
    // Group keys of the series with at least one episode the profile watched.
    QSet<QString> seriesEntameesGroupKeys(qint64 profileId);
    // The 24 most frequent genres of an item type ("movie", "tv").
    std::vector<CompteDeGenre> genresComptes(const QString &itemType);

    // ---- Hidden categories (repo_masquage.cpp) ------------------------------------
    // True when the table changed. The synced preference is written either way.
    bool setCategoryHidden(qint64 sourceId, Genre kind, const QString &catId, bool hidden);
    // The number of categories whose row changed; the works projection is
    // rebuilt once and the cross tables repaired, re-stamped or rebuilt.
    int setCategoriesHidden(qint64 sourceId, Genre kind, const QStringList &catIds, bool hidden);
    // The same on a one-shot worker with its own connection.
    QCoro::Task<int> setCategoriesHiddenAsync(qint64 sourceId, Genre kind, QStringList catIds, bool hidden);
    QSet<QString> hiddenCategories(qint64 sourceId, Genre kind);
    // Turns the categories hidden before synced preferences existed into
    // preferences, once per database; answers how many were written.
    int migrerCategoriesMasquees();
    // Rebuilds the works projection when it is off.
    void assurerProjection(const QString &raison);
    void suivreCroisementsDuLot(qint64 sourceId, Genre kind, const QStringList &changees, bool servablesAvant);
    // The fingerprint of the source of that id; absent when there is none.
    std::optional<QString> empreinteDeSource(qint64 sourceId);

    // ---- Editorial rail plan (repo_plan.cpp) ---------------------------------
    // Genre rails are placed only while fewer rails than this exist.
    static constexpr qsizetype kRangeesFacultativesMax = 12;
    static constexpr qsizetype kLignesMinParRangee = 6;
    // The profile-free plans placed one rail per step, then the durable memo flushed.
    std::vector<EditorialRail<VodItem>> movieRailsParEtapes(const EtapeDeRangees &etape);
    std::vector<EditorialRail<SeriesItem>> seriesRailsParEtapes(const EtapeDeRangees &etape);
    // `kind` "movie" or "tv", `alias` "v" or "s".
    template <class T>
    PlanRangees<T> planRangees(const QString &kind, std::optional<qint64> profileId, RequeteDeRangee<T> requete,
                               const QString &alias);
    template <class T>
    PlanRangees<T> calculerPlan(const QString &kind, std::optional<qint64> profileId, RequeteDeRangee<T> requete,
                                const QString &alias);
    template <class T>
    static void poserRangee(const SpecRangee<T> &modele, const QSet<QString> &vus, std::vector<EditorialRail<T>> &rails,
                            const CleDOeuvre<T> &cleDOeuvre);
    template <class T>
    std::vector<EditorialRail<T>> materialiserParEtapes(const PlanRangees<T> &plan, const CleDOeuvre<T> &cleDOeuvre,
                                                        const EtapeDeRangees &etape);
    // The bound LIKE pattern of a genre inside the JSON array text of `genres`.
    static QString genreArg(const QString &genre);

    // ---- Progress (repo_visionnage.cpp) --------------------------------------
    // Durations under 60 s are not recorded; a position under 30 s never
    // lowers a larger stored one.
    void saveProgress(qint64 profileId, const QString &itemType, const QString &itemKey, qint64 positionS,
                      qint64 durationS);
    std::optional<WatchEntry> progressOf(qint64 profileId, const QString &itemType, const QString &itemKey,
                                         const std::optional<QString> &groupe = std::nullopt,
                                         std::optional<qint64> seriePk = std::nullopt);
    // The watched episode keys of a series, in episode order.
    QStringList watchedEpisodeKeys(qint64 profileId, qint64 seriesPk);
    void clearResumedElsewhere(const QString &itemType, const QString &itemKey);

    // ---- Favourites, marks and removal from resume (repo_gestes.cpp) ---------
    // Every write below is one deferred write that never replaces a pending one.
    // The new state: false after removing (`estFavori` true), true after adding.
    bool toggleFavorite(qint64 profileId, const QString &itemType, const QString &itemKey, bool estFavori);
    void ajouterFavori(qint64 profileId, const QString &itemType, const QString &itemKey);
    // The tombstone insert and the delete of the favourites matching `condition`
    // (whose parameters are `parametres`).
    static std::vector<EcritureSql> retraitDeFavoris(qint64 profileId, const QString &condition,
                                                     const Parametres &parametres);
    // "?N" becomes "?N+2"; the k-th bare "?" becomes "?k+2".
    static QString decalerParametres(const QString &condition);
    void setMovieFavorite(qint64 profileId, const QString &groupKey, bool voulu);
    void removeFromMyList(qint64 profileId, const std::optional<QString> &movieGroup,
                          const std::optional<QString> &seriesGroup);
    // The newest pending favourite state of that item; absent when none waits.
    std::optional<bool> favoriAuCarnet(qint64 profileId, const QString &itemType, const QString &itemKey) const;
    // The first row of each `group_key`, in order.
    static std::vector<LigneSql> parGroupe(const std::vector<LigneSql> &lignes);
    void markWatched(qint64 profileId, const QString &itemType, const QString &itemKey, bool vu);
    void markEpisodesWatched(qint64 profileId, const QStringList &episodeKeys, const std::optional<QString> &seriesGroup,
                             bool vu);
    void markWorkWatched(qint64 profileId, const QString &groupKey, bool estFilm, bool vu);
    // The conflict clause of the mark statements.
    static QString finDeCoche(bool vu);
    void clearProgress(qint64 profileId, const QString &itemType, const QString &itemKey);
    void hideFromResume(qint64 profileId, const QString &itemKey, const QString &itemType,
                        std::optional<qint64> seriesPk = std::nullopt,
                        const std::optional<QString> &seriesGroup = std::nullopt);

    // ---- Resume rail and history (repo_reprise.cpp) ----------------------------
    static constexpr int kLignesDeRepriseMax = 80;
    static constexpr int kCartesDeRepriseMax = 20;
    static constexpr int kLignesDHistoriqueMax = 200;
    std::vector<ResumeEntry> continueWatching(qint64 profileId, std::optional<qint64> expiryDays = std::nullopt);
    QHash<QString, AncreDeReprise> ancresDeReprise(const QStringList &groupKeys);
    std::pair<std::vector<RepriseIrresolue>, qint64> reprisesIrresolues(const OptionsIrresolues &options = {});
    qint64 episodesEnCoursIrresolus();
    QSet<QString> resumedElsewhere();
    static QString normalizeKey(const QString &key);
    qint64 purgerProgressionVide();
    std::vector<HistoryEntry> watchHistory(qint64 profileId);
    template <class T>
    std::vector<EditorialRail<T>> materialiser(const PlanRangees<T> &plan, const CleDOeuvre<T> &cleDOeuvre);

    // ---- Profiles (repo_profils.cpp) -----------------------------------------
    // False when a rename is refused (another profile has the folded name).
    bool updateProfile(const Profile &profile);
    void deleteProfile(qint64 id);
    // On a worker connection, at once: `from`'s favourites and progress go to `into`.
    void fusionnerProfils(qint64 into, qint64 from);
    void setActiveProfile(qint64 id);
    std::vector<Profile> profiles();
    Profile ensureProfile();
    // The new profile's id, or the existing one's when a profile of that
    // (folded) name exists.
    qint64 addProfile(const QString &name, const OptionsDeProfil &options = {});
    // A profile other than `sauf` whose name folds to the same text.
    std::optional<qint64> profilParNom(const QString &name, std::optional<qint64> sauf = std::nullopt);
    std::optional<qint64> activeProfileId();
    std::vector<LigneSql> lignesDeProfils();

    // ---- Live channels and categories (repo_chaines.cpp) ----------------------
    // The channels of the active subscriptions, of one category when `catId`
    // is given and matching `query` (folded) when it is not blank; at most
    // `limit`, separators left out, numbered ones first then by name.
    // Unsearched lists are memoised until the catalogue stamp moves.
    std::vector<Channel> channels(const std::optional<QString> &catId = std::nullopt, int limit = 2000,
                                  const std::optional<QString> &query = std::nullopt);
    QString sqlDeChaines(bool avecCategorie, bool avecRecherche, int limit);
    // A search with a bounded limit that the fold index can serve.
    bool chainesRapides(bool avecRecherche, int limit);
    // The fold column and the three fold indexes exist, and every row of the
    // table ("vod", "series" or "live_channels") has its folded name.
    bool rechercheIndexee(const QString &table);
    // Schema probes, asked once per repository.
    bool aNameFold();
    bool aIndexRecherche();
    // Channels of active sources exist before any visibility filter.
    bool aDesChainesAvantLeFiltre();
    std::optional<Channel> channelByPk(qint64 id, const QString &key, std::optional<qint64> sourceId);
    // By source and stream id, for an "l:" key: a re-import gives channels new ids.
    std::optional<Channel> channelByKey(const QString &key, qint64 sourceId);

    // The visible categories of a kind ("live", "vod", "series") with their
    // item counts, empty ones left out, in the panel's order; of the active
    // source unless `sourceId` is given.
    std::vector<Category> categories(const QString &kind, bool includeHidden = false,
                                     std::optional<qint64> sourceId = std::nullopt);
    // Applies the hidden categories carried by the account's synchronised
    // preferences ("pref.cat.<source fp>.<kind>.<category fp>") to
    // `hidden_categories`; answers how many changed.
    int projeterCategoriesMasquees();
    // 12 lower-case hexadecimal characters of SHA-256 over the category id.
    static QString empreinteCategorie(const QString &catId);

    // The play load of a channel; nothing when its source is gone, or when
    // its address would need credentials still sealed.
    std::optional<PlayLoad> playChannel(const Channel &chaine);
    static std::optional<PlayLoad> chargeDuDirect(const Channel &chaine, const Source &source,
                                                  const QString &extension);
    // The channel `step` places away from the current one (by id, else by
    // source and key), wrapping at both ends; the first one when the current
    // one is not in the list.
    static std::optional<Channel> cibleDuZapping(const std::vector<Channel> &liste, int step, const QString &key,
                                                 std::optional<qint64> id, std::optional<qint64> sourceId);
    // Counts one play of a live channel for the active profile.
    void countLiveWatch(const QString &key);

    // ---- Guide (repo_guide.cpp) -----------------------------------------------
    // The programmes of a channel overlapping [from, to), in start order.
    std::vector<EpgEntry> programmes(const QString &channelId, const QDateTime &from, const QDateTime &to,
                                     qint64 sourceId);
    // What is on now and next; memoised for the current minute.
    MaintenantEtEnsuite nowNext(const std::optional<QString> &channelId, qint64 sourceId);
    // Some programme (of the source when given) ends after `after`.
    bool hasEpg(const QDateTime &after, std::optional<qint64> sourceId);
    // The latest programme end (of the source when given); absent for an empty guide.
    std::optional<QDateTime> finDuGuide(std::optional<qint64> sourceId);
    // The earliest programme start of the source (of every source without one).
    std::optional<QDateTime> debutDuGuide(std::optional<qint64> sourceId);

    // ---- Search, people and saga (repo_recherche.cpp) -------------------------
    // The search timed under "recherche" (logged as slow from 120 ms).
    ResultatDeRecherche search(const QString &query, int limit = kLimiteDeRecherche);
    ResultatDeRecherche rechercher(const QString &query, int limit);
    // The film or series statement of the search, on ?1 (pattern) and ?2 (limit).
    QString sqlDeRecherche(Genre kind, const QString &table);
    // The rows of that statement: on the indexed path, the newest rows of the
    // table are tried first and the whole statement runs only when they hold
    // fewer than `limit` works.
    std::vector<LigneSql> oeuvresTrouvees(Genre kind, const QString &table, const QString &motif, int limit);
    QString condRecherche(const QString &alias);
    // At most 6 people whose name or a word of it starts with the query (2
    // folded characters at least).
    std::vector<PersonneTrouvee> searchPeople(const QString &query);
    OeuvresLiees worksOfPerson(const QString &name, std::optional<bool> asDirector = std::nullopt, int limit = 60);
    std::optional<QString> personPhoto(const QString &name);
    // Group key -> "<role>:<name_fold>" of the people of the works.
    QHash<QString, QSet<QString>> personnes(const QString &itemType, const QStringList &groupKeys);
    OeuvresLiees saga(const QString &title, const std::optional<QString> &excludeMovieGroup = std::nullopt,
                      const std::optional<QString> &excludeSeriesGroup = std::nullopt);
    bool aIndexSaga();

    // ---- Similar titles (repo_similaires.cpp) ---------------------------------
    std::vector<VodItem> similarMovies(const VodItem &film);
    std::vector<SeriesItem> similarSeries(const SeriesItem &serie);
    std::vector<LigneSql> railSimilaire(const std::optional<QString> &catId, const QString &groupKey,
                                        const QString &itemType, Genre table);
    QHash<QString, SignauxDOeuvre> signaux(const QString &itemType, const QStringList &groupKeys);
    static double scoreSimilarite(std::optional<qint64> anneeRef, std::optional<qint64> annee,
                                  const QStringList &genresRef, const QStringList &genres, bool memeCategorie,
                                  const std::optional<QString> &paysRef, const std::optional<QString> &pays,
                                  int personnesCommunes);
    std::vector<LigneSql> similairesParRayon(Genre table, const QString &itemType, const QString &groupKey,
                                             const std::optional<QString> &catId);
    bool aIndexSolide();

protected:
    // Tells the owner that user state changed.
    void notifyWatch();

private:
    // After a deletion: the learned labels follow the titles left.
    void oublierSesEtiquettes(qint64 id);
    struct EntreeDuCarnet {
        QString empreinte;
        QString signature;
        QJsonValue valeur;
    };

    // The address forms above, once the source is known.
    static std::optional<QString> adresseDistanteDuFilm(const VodItem &film, const Source &source);
    static std::optional<QString> adresseDistanteDeLEpisode(const Episode &episode,
                                                            const std::optional<Source> &source);

    bool ecritureDEpisodesPermise(const SeriesItem &s, const AnalyseEpisodes &a, bool comprise,
                                  std::optional<QString> &raison);
    std::vector<Episode> ecrireEpisodesAnalyses(const SeriesItem &s, const AnalyseEpisodes &a);
    bool colonneReplieePleine(const QString &table);
    void bumpLivePlayCount(qint64 profileId, const QString &key);
    void suivreProjectionDuCompte(bool armee, const std::vector<CategorieDuCompte> &oeuvres);

    // The rows of a film or series rail, one per work.
    std::vector<LigneSql> lignesDeRangee(Genre genre, const QString &cleMemo, const QString &condition,
                                         const Parametres &args, const OptionsDeRangee &options);

    qint64 compteAffichable(Genre kind, const QString &alias);
    bool aDesCategoriesMasquees(Genre kind);
    void memoriserVus(const QString &cle, const QSet<QString> &vus);
    QStringList clesVues(qint64 profileId, const QString &itemType);

    void composerEmpreintes(const EmpreinteCatalogue &empreinte);
    void rafraichirEmpreintes();
    QString cheminBaseOuLeve() const;

    TorvDb &db_;
    std::optional<QString> catalogStamp_;
    std::optional<QString> durableStamp_;
    // Absent while stopped (never composed, or reset by invalidateCatalog).
    std::optional<Chrono> chronoEmpreintes_;
    bool empreintesPoussees_ = false;
    std::optional<EmpreinteCatalogue> empreinteRecue_;
    int generation_ = 0;
    std::optional<EmpreinteCatalogue> empreinteCourante_;
    // Whether film durations are known, and the stamp it was computed at.
    std::optional<bool> dureesConnues_;
    std::optional<QString> stampDesDurees_;
    MemosDuCatalogue memos_;
    std::optional<QString> stampDesMemos_;
    std::unique_ptr<MemoireCatalogue> memoDurable_;
    QMap<QString, EntreeDuCarnet> carnetDurable_;
    std::function<std::optional<QString>()> cheminBase_;
    bool kidsMode_ = false;
    // The kids category map, and the stamps of the map and of its table.
    CategoriesEnfants categoriesEnfants_;
    std::optional<QString> stampEnfants_;
    std::optional<QString> stampTableEnfants_;
    bool frenchOnly_ = false;
    // Schema probes: a repository sees one schema.
    std::optional<bool> aVoteCount_;
    std::optional<QString> indexDeTri_;
    bool indexDeTriLu_ = false;
    std::function<void()> onWatchChanged_;
    QHash<QString, std::optional<QString>> memoImagesEpisodes_;
    // Absent until the first episode still; the memo is emptied past 30 s.
    std::optional<Chrono> chronoImagesEpisodes_;
    // The minute the trending memo belongs to.
    qint64 minuteTendances_ = -1;
    FichierLocal fichierLocal_;
    // Live side: the schema probes and the now/next memo of the current minute.
    std::optional<bool> aNameFold_;
    std::optional<bool> aIndexSaga_;
    std::optional<bool> aIndexSolide_;
    std::optional<bool> aIndexRecherche_;
    QHash<QString, MaintenantEtEnsuite> memoNowNext_;
    qint64 minuteNowNext_ = -1;
    // Lets a deletion finishing on a one-shot worker know that its repository is gone.
    std::shared_ptr<bool> vivant_ = std::make_shared<bool>(true);
    EtatDesListes listes_;
    EtatDesGrilles grilles_;

    template <class T>
    PageDOeuvres<T> pageDeGrille(Genre kind, const std::optional<QString> &catId, const std::optional<QString> &genre,
                                 int limit, int offset, TorvQualite qualite, bool sansGenre, const QString &tri,
                                 TorvVersion version);
};

} // namespace quelso
