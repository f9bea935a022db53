#pragma once
// The record family: the film and series records (by the page, or preloaded
// ahead of a gesture), a series' episodes as stored and as the panel gives
// them, which of them a profile has watched, the source of a series and the
// similar titles of a record.
#include "data/demandes/cles_des_demandes.h"
#include "data/fond/demande_de_fond.h"
#include "data/metadata/tmdb_client.h"
#include "data/metadata/tmdb_info.h"
#include "data/models.h"
#include "data/recherche/recherche.h"

#include <QHash>

#include <QJsonObject>
#include <QSet>
#include <QString>

#include <optional>
#include <vector>

namespace quelso {

// The cached metadata record of a work, as a record page shows it: whether
// the cache has a row, when it was fetched, and the record (absent for a
// cached "not found").
struct FicheTmdb {
    bool existe = false;
    qint64 fetchedAt = 0;
    std::optional<TmdbInfo> info;
};

// The remembered audio and subtitle languages of a work.
struct PistesMemorisees {
    std::optional<QString> audio;
    std::optional<QString> sousTitres;
};

// The stored episodes of a series version, and how many of them are marked
// subtitled by their titles.
struct ComptesDeVersion {
    qint64 total = 0;
    qint64 vost = 0;
};

// What `copie` replaces in a record; what is left out is kept.
struct ChangementsDeFiche {
    std::optional<bool> favori;
    std::optional<FicheTmdb> tmdb;
};

// Everything a film record page shows, read in one pass.
struct FicheFilm {
    VodItem demande;
    std::vector<VodItem> versions;
    VodItem version;
    FicheTmdb tmdb;
    std::optional<QString> categorie;
    std::vector<VodItem> similaires;
    OeuvresLiees saga;
    QSet<QString> vus;
    QSet<QString> seriesVues;
    std::optional<WatchEntry> progression;
    bool favori = false;
    std::optional<qint64> profileId;
    std::optional<qint64> dateDeNouveaute;
    QSet<QString> nouveauxFilms;
    QSet<QString> nouvellesSeries;
    PistesMemorisees pistes;

    FicheFilm copie(const ChangementsDeFiche &changements) const;
};

// Everything a series record page shows, read in one pass.
struct FicheSerie {
    SeriesItem demandee;
    std::vector<SeriesItem> versions;
    QHash<qint64, ComptesDeVersion> comptes;
    SeriesItem version;
    FicheTmdb tmdb;
    std::optional<QString> categorie;
    std::vector<SeriesItem> similaires;
    OeuvresLiees saga;
    QSet<QString> vus;
    QSet<QString> seriesVues;
    std::vector<Episode> episodes;
    QSet<QString> episodesVus;
    // Whether each of `episodes` is in `episodesVus`, in the same order:
    // looked up once with the record rather than at every page build.
    std::vector<bool> vuParEpisode;
    QHash<QString, WatchEntry> progressions;
    // The episode the user stopped in the middle of (`episodeEnCours`).
    std::optional<QString> episodeEnCours;
    bool favori = false;
    std::optional<Source> source;
    std::optional<qint64> profileId;
    std::optional<qint64> dateDeNouveaute;
    QSet<QString> nouveauxFilms;
    QSet<QString> nouvellesSeries;
    PistesMemorisees pistes;

    FicheSerie copie(const ChangementsDeFiche &changements) const;
};

// Whether each episode's key is in the watched set, in the list's order.
template <typename Episodes>
std::vector<bool> vusParEpisode(const Episodes &episodes, const QSet<QString> &vus)
{
    std::vector<bool> drapeaux(size_t(episodes.size()), false);
    if (vus.isEmpty())
        return drapeaux;
    // One key buffer for the whole list, as `episodeKey` writes it.
    QString cle = episodeKey(Episode{});
    const qsizetype prefixe = cle.size();
    size_t i = 0;
    for (const Episode &e : episodes) {
        cle.truncate(prefixe);
        cle.append(e.streamId);
        drapeaux[i++] = vus.contains(cle);
    }
    return drapeaux;
}

// The episode to go on with when the user stopped in the middle of one: among
// the episodes whose progress is to be resumed (`WatchEntry::aReprendre`), the
// one played last, as Home's resume card picks it (the first in list order on
// a tie); none when no episode is in progress.
std::optional<QString> episodeEnCours(const std::vector<Episode> &episodes,
                                      const QHash<QString, WatchEntry> &progressions);

// What a record page can draw before its record arrives.
struct ApercuFiche {
    QString titre;
    std::optional<QString> visuel;
    std::optional<QString> fond;
    std::optional<qint64> annee;
    std::optional<double> note;
    std::optional<QString> synopsis;

    static ApercuFiche film(const VodItem &film);
    static ApercuFiche serie(const SeriesItem &serie);
};

// The records themselves, read from the worker's repository and the metadata
// cache (never the network). Nothing when the asked row is gone.
std::optional<FicheFilm> lireFicheFilm(Repo &repo, TmdbClient &tmdb, qint64 pk, std::optional<qint64> profileId,
                                       std::optional<qint64> versionPk);
std::optional<FicheSerie> lireFicheSerie(Repo &repo, TmdbClient &tmdb, qint64 pk, std::optional<qint64> profileId,
                                         std::optional<qint64> versionPk);

// The version a film record opens on: a foreign or subtitled asked version
// gives way to the first French one.
VodItem versionFilmParDefaut(const std::vector<VodItem> &versions, const VodItem &demande);
// The same for a series, judged on honest labels; among French versions the
// one with the most stored episodes (the first on ties).
SeriesItem versionSerieParDefaut(const std::vector<SeriesItem> &versions, const SeriesItem &demande,
                                 const QHash<qint64, ComptesDeVersion> &comptes);
// A series version's label, saying "VOSTFR" when most of its episodes are.
QString libelleHonnete(const QString &libelle, const ComptesDeVersion &comptes);
bool estFr(const QString &libelle);
bool marqueEtranger(const QString &libelle);
// Now minus 14 days, in epoch seconds.
qint64 debutDeLaFenetreDeNouveaute();
// The display label of a category of a kind ("vod", "series") and source.
std::optional<QString> nomDeCategorie(Repo &repo, const QString &kind, qint64 sourceId,
                                      const std::optional<QString> &catId);
FicheTmdb ficheTmdb(TmdbClient &tmdb, const QString &type, const QString &groupKey);

// A record, asked for by its page (priority 1, its own key) or preloaded
// (the shared preload key at priority 3). Nothing when the row is gone.
struct DemandeFicheFilm {
    qint64 pk = 0;
    std::optional<qint64> versionPk;
    std::optional<qint64> profileId;
    bool prechargement = false;

    static constexpr ExecuteurDesEnvoyeurs executeur = ExecuteurDesEnvoyeurs::geste;
    QString cle() const { return cleDeFiche(u"film", pk, profileId, versionPk); }
    QString file() const { return fileDuGeste(prechargement, fileDeFiche(cle())); }
    int priorite() const { return prioriteDuGeste(prechargement); }
    std::optional<FicheFilm> executer(EnvironnementDeFond &env) const;
};

struct DemandeFicheSerie {
    qint64 pk = 0;
    std::optional<qint64> versionPk;
    std::optional<qint64> profileId;
    bool prechargement = false;

    static constexpr ExecuteurDesEnvoyeurs executeur = ExecuteurDesEnvoyeurs::geste;
    QString cle() const { return cleDeFiche(u"serie", pk, profileId, versionPk); }
    QString file() const { return fileDuGeste(prechargement, fileDeFiche(cle())); }
    int priorite() const { return prioriteDuGeste(prechargement); }
    std::optional<FicheSerie> executer(EnvironnementDeFond &env) const;
};

// The series' episodes as stored.
struct DemandeEpisodesEnBase {
    qint64 seriePk = 0;

    static constexpr ExecuteurDesEnvoyeurs executeur = ExecuteurDesEnvoyeurs::geste;
    QString file() const { return QStringLiteral("episodes.base.") + QString::number(seriePk); }
    std::vector<Episode> executer(EnvironnementDeFond &env) const { return env.repo.episodes(seriePk); }
};

// Writes the episodes of the panel's series answer.
struct DemandeEcrireEpisodes {
    SeriesItem serie;
    QJsonObject recu;
    // The panel client did not understand one of its answers.
    bool reponseIncomprise = false;
    std::optional<int> attenteMs;

    static constexpr ExecuteurDesEnvoyeurs executeur = ExecuteurDesEnvoyeurs::gesteEtFond;
    QString file() const { return QStringLiteral("episodes.ecriture.") + QString::number(serie.id); }
    // It writes `watch` (progress gets its series): over the shadow copies of
    // the pending writes that update would be lost.
    bool sousLeCarnet() const { return false; }
    EpisodesRecus executer(EnvironnementDeFond &env) const;
};

// The item keys of the episodes among `episodes` that the profile has watched.
struct DemandeVusDesEpisodes {
    qint64 profileId = 0;
    std::vector<Episode> episodes;

    static constexpr ExecuteurDesEnvoyeurs executeur = ExecuteurDesEnvoyeurs::geste;
    QString file() const { return QStringLiteral("episodes.vus"); }
    QSet<QString> executer(EnvironnementDeFond &env) const;
};

// The source of a series, read from the database; nothing when it is gone.
// One queue per source, ahead of default-priority work.
struct DemandeSourceDeLaSerie {
    qint64 sourceId = 0;

    static constexpr ExecuteurDesEnvoyeurs executeur = ExecuteurDesEnvoyeurs::geste;
    QString file() const { return QStringLiteral("source.") + QString::number(sourceId); }
    int priorite() const { return kPrioriteDuGeste; }
    std::optional<Source> executer(EnvironnementDeFond &env) const { return env.repo.sourceParId(sourceId); }
};

struct DemandeSimilairesFilms {
    VodItem film;

    static constexpr ExecuteurDesEnvoyeurs executeur = ExecuteurDesEnvoyeurs::fond;
    QString file() const { return QStringLiteral("fiche.similaires.films"); }
    std::vector<VodItem> executer(EnvironnementDeFond &env) const;
};

struct DemandeSimilairesSeries {
    SeriesItem serie;

    static constexpr ExecuteurDesEnvoyeurs executeur = ExecuteurDesEnvoyeurs::fond;
    QString file() const { return QStringLiteral("fiche.similaires.series"); }
    std::vector<SeriesItem> executer(EnvironnementDeFond &env) const;
};

} // namespace quelso
