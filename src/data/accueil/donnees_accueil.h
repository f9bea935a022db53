#pragma once
// The home screen's snapshot: one plain record computed for one profile on
// "torv-fond" by a fixed list of named steps, then completed and slimmed so
// that the interface shows it without reading the database. Every metadata
// record and episode image a card needs is looked up on the worker and
// travels inside the snapshot; only the television rail is refreshed on its
// own afterwards (`DemandeDirect`).
#include "core/prefs.h"
#include "data/fond/demande_de_fond.h"
#include "data/metadata/oeuvre_a_enrichir.h"
#include "data/metadata/tmdb_client.h"
#include "data/metadata/tmdb_info.h"
#include "data/models.h"
#include "data/repo/repo.h"
#include "data/repo/repo_accueil.h"
#include "data/repo/repo_listes.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace quelso {

// Why a series stands in the hero carousel.
enum class HeroRaison { reprise, nouveauxEpisodes, cetteSemaine, dansVotreListe, ceMoisCi, serie };

// One entry of the hero carousel (series only).
struct HeroAccueil {
    HeroRaison raison = HeroRaison::serie;
    std::optional<ResumeEntry> reprise;
    SeriesItem series;
    std::optional<TmdbInfo> tmdb;
};

class HomeData {
public:
    // A step of the computation: its action and its name.
    struct Etape {
        void (HomeData::*faire)();
        QString nom;
    };
    // The 18 steps in their order.
    static const std::vector<Etape> &etapes();
    // A step taking this long or more is logged with its name.
    static constexpr qint64 kEtapeLenteMs = 250;
    // Caps of the steps.
    static constexpr int kChainesSeulesMax = 24;
    static constexpr int kChainesDuDirectMax = 8;
    static constexpr int kCandidatsHerosMax = 40;
    static constexpr int kFilmsALaUneMax = 10;
    static constexpr int kNouveautesScannees = 30;
    static constexpr int kNouveautesMax = 8;
    static constexpr qint64 kSemaineS = 604'800;
    static constexpr qint64 kMoisS = 2'592'000;

    // An empty snapshot without services (the interface side, tests).
    HomeData() = default;

    // ---- Computation on the worker -------------------------------------------------
    // The completed snapshot for `profile`, still holding the worker's
    // repository and metadata client; the preferences it made belong to this
    // one computation and are let go before it returns.
    static HomeData calculer(EnvironnementDeFond &env, const std::optional<Profile> &profile);
    // Each step's name and its duration in nanoseconds, as measured for the log.
    using MesureDesEtapes = std::function<void(const QString &nom, qint64 ns)>;
    // Runs every step but "direct" with `prefs`, then `completerPourLeFil`.
    static HomeData calculerAvec(EnvironnementDeFond &env, TorvPrefs &prefs, const std::optional<Profile> &profile,
                                 const MesureDesEtapes &mesure = {});
    // The copy that crosses to the interface thread: no services, no hero
    // working fields.
    HomeData pourLeFil() const;
    // Looks up on the worker every metadata record and episode image the
    // rails need, then slims the records.
    void completerPourLeFil();
    // A metadata record without cast, crew, trailers, seasons, countries or
    // certifications.
    static TmdbInfo allege(const TmdbInfo &info);

    // ---- Reads (memo on the interface copy) ---------------------------------------
    // The record of "movie" or "tv" and a group key; on the worker a miss asks
    // the metadata cache and remembers the answer, even an absent one.
    std::optional<TmdbInfo> info(const QString &itemType, const QString &groupKey);
    // The episode image of a resume entry with a series and an episode.
    std::optional<QString> resumeStill(const ResumeEntry &entree);
    // Now and next of a rail channel.
    MaintenantEtEnsuite epgDe(const Channel &chaine) const;
    // The first instant after `maintenant` at which a rail channel's programme
    // changes (the end of the one on now, the start of the next); none when
    // no programme is known.
    std::optional<QDateTime> prochaineLimite(const QDateTime &maintenant) const;

    // ---- Television rail ------------------------------------------------------------
    struct ResultatDirect {
        std::optional<std::vector<Channel>> chaines;
        QHash<qint64, MaintenantEtEnsuite> epg;
        bool historique = false;
        bool trending = false;
    };
    void poserDirect(const ResultatDirect &resultat);
    void reprendreDirect(const HomeData &source);
    // `reprendreDirect` of `ancien` when it has its rail and may be shown
    // under `nouvelle` (`montrable`).
    void reprendreDirectSi(const HomeData *ancien, const std::optional<QString> &ancienneEmpreinte,
                           const QString &nouvelle);
    // Runs the step "direct" alone (nothing without films or series).
    void jouerDirect();

    // ---- Fields, in declaration order ----------------------------------------------
    // Non-owning handles of the worker's services; null on the interface copy.
    Repo *repo = nullptr;
    TmdbClient *tmdb = nullptr;
    TorvPrefs *prefs = nullptr;
    std::optional<Profile> profile;

    bool sansVod = false;
    bool aDesSources = true;
    QHash<qint64, MaintenantEtEnsuite> epg;
    std::optional<std::vector<Channel>> chainesSeules;
    std::vector<VodItem> recentMovies;
    std::vector<SeriesItem> recentSeries;
    std::vector<VodItem> topMovies;
    std::vector<SeriesItem> topSeries;
    std::vector<ResumeEntry> resume;
    std::vector<VodItem> favMovies;
    std::vector<SeriesItem> favSeries;
    std::vector<FavoriMixte> maListe;
    std::vector<SeriesItem> duNouveau;
    std::vector<NouvelEpisode> newEpisodes;
    std::vector<HeroAccueil> heros;
    std::vector<Channel> chaines;
    std::optional<VodItem> aLaUne;
    std::vector<VodItem> nouveautes;
    bool directPret = false;
    // Insertion order: each series being resumed episode by episode, once.
    std::vector<std::pair<QString, ResumeEntry>> reprisesParSerie;
    QSet<QString> clesNouveauxEpisodes;
    QSet<QString> clesMaListe;
    QSet<QString> clesEntamees;
    QStringList clesHeros;
    QHash<QString, SeriesItem> candidatsHeros;
    bool trending = false;
    bool historique = false;
    bool railResume = false;
    bool railFavorites = false;
    bool railRecentMovies = false;
    bool railTopMovies = false;
    bool railRecentSeries = false;
    bool railTopSeries = false;
    bool railNouveautes = false;
    QSet<QString> clesVodVues;
    QSet<QString> filmsVus;
    QSet<QString> reprisAilleurs;
    QSet<QString> seriesVues;
    std::vector<OeuvreAEnrichir> aEnrichir;
    // Under the item type, "|" and the group key.
    QHash<QString, std::optional<TmdbInfo>> infos;
    // Under the resume entry's item key.
    QHash<QString, std::optional<QString>> stills;

    // ---- The steps ---------------------------------------------------------------------
    void recentsFilms();
    void recentsSeries();
    void topsFilms();
    void topsSeries();
    void reprendre();
    void etapeMaListe();
    void nouveauxEpisodes();
    void herosEntames();
    void herosChoix();
    void herosMontage();
    void railsVisibles();
    void etapeNouveautes();
    void direct();
    void alaune();
    void vusAilleurs();
    void vusFilms();
    void vusVersions();
    void depotTmdb();
    // The new-releases rail: recent films with a backdrop that fit the
    // landmarks of the latest additions, topped up from those that do not.
    std::vector<VodItem> calculerNouveautes();

private:
    friend struct DemandeDirect;
    HomeData(Repo *r, TmdbClient *t, TorvPrefs *p, std::optional<Profile> pr)
        : repo(r), tmdb(t), prefs(p), profile(std::move(pr))
    {
    }
    std::optional<qint64> profileId() const { return profile ? std::optional(profile->id) : std::nullopt; }
    // The resume entry of a series' group key, or none.
    const ResumeEntry *repriseDe(const QString &groupKey) const;
    // The record has a backdrop at "w1280".
    bool aUnFond(const QString &itemType, const QString &groupKey);
};

// The item keys among `itemKeys` that the profile watched as films; no query
// for an empty list.
QSet<QString> seenVodKeys(Repo &repo, qint64 profileId, const QStringList &itemKeys);

// The home snapshot of a profile on "torv-fond".
struct DemandeAccueil {
    std::optional<Profile> profile;
    // "accueil", "accueil.visuels" or "accueil.prochain", chosen by the sender.
    QString cleDeFile = QStringLiteral("accueil");

    QString file() const { return cleDeFile; }
    int priorite() const { return 2; }
    HomeData executer(EnvironnementDeFond &env) const;
};

// The television rail alone, or only the programmes of known channels.
struct DemandeDirect {
    std::optional<Profile> profile;
    // Present: only the programmes of these channels are read again.
    std::optional<std::vector<Channel>> chaines;

    QString file() const { return QStringLiteral("accueil.direct"); }
    HomeData::ResultatDirect executer(EnvironnementDeFond &env) const;
};

} // namespace quelso
