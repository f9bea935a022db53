#pragma once
// The browse screens' requests on the workers: the data of the films and
// series pages, one page of a browse grid, the ratings that rank a loaded grid
// by Bayesian rating, and the posters of works whose metadata arrived since a
// grid was drawn.
#include "data/demandes/cles_des_demandes.h"
#include "data/fond/demande_de_fond.h"
#include "data/models.h"
#include "data/repo/repo.h"

#include <QHash>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>

#include <any>
#include <functional>
#include <optional>
#include <vector>

namespace quelso {

// The work counts a browse page shows: whether they can be trusted, how many
// works have no known genre, how many can be shown.
struct ComptesDePage {
    bool fiables = false;
    qint64 sansGenre = 0;
    qint64 total = 0;
    bool operator==(const ComptesDePage &) const = default;
};

// One card of the series page's resume rail: the resume entry of the series
// and the image to show.
struct RepriseDePage {
    WatchEntry entry;
    std::optional<Episode> episode;
    std::optional<QString> image;
    QString itemKey;
    QString itemType;
    SeriesItem series;
    bool sondageEpuise = false;
};

// One card of the films page's resume rail: the resume entry, the image to
// show (the metadata backdrop, else the film's poster) and the film.
struct RepriseDeFilm {
    WatchEntry entry;
    std::optional<QString> image;
    VodItem vod;
};

// The data of the films browse page.
struct DonneesPageFilms {
    // Group keys of the films the profile watched.
    QSet<QString> vus;
    // The visible film categories.
    std::vector<Category> categories;
    std::vector<CompteDeGenre> genres;
    std::vector<VodItem> top;
    std::vector<RepriseDeFilm> reprises;
    std::vector<EditorialRail<VodItem>> rangees;
    std::vector<VodItem> favoris;
    ComptesDePage comptes;
};

// The data of the series browse page.
struct DonneesPageSeries {
    // Group keys of the series the profile finished.
    QSet<QString> vues;
    // The active source's visible series categories.
    std::vector<Category> categories;
    std::vector<CompteDeGenre> genres;
    std::vector<SeriesItem> top;
    std::vector<RepriseDePage> reprises;
    std::vector<EditorialRail<SeriesItem>> rangees;
    std::vector<SeriesItem> favoris;
    ComptesDePage comptes;
};

// The films page of a profile (or of nobody) for its resume expiry in days,
// on the worker's repository and metadata client.
DonneesPageFilms calculerPageFilms(EnvironnementDeFond &env, std::optional<int> expiration,
                                   std::optional<qint64> profil);
// The series page, on the worker's repository and metadata client.
DonneesPageSeries calculerPageSeries(EnvironnementDeFond &env, std::optional<int> expiration,
                                     std::optional<qint64> profil);

struct DemandePageFilms {
    std::optional<qint64> profileId;
    // The resume expiry in days.
    std::optional<int> joursDeReprise;

    static constexpr ExecuteurDesEnvoyeurs executeur = ExecuteurDesEnvoyeurs::fond;
    QString file() const { return QStringLiteral("page.films"); }
    DonneesPageFilms executer(EnvironnementDeFond &env) const;
};

struct DemandePageSeries {
    std::optional<qint64> profileId;
    std::optional<int> joursDeReprise;

    static constexpr ExecuteurDesEnvoyeurs executeur = ExecuteurDesEnvoyeurs::fond;
    QString file() const { return QStringLiteral("page.series"); }
    DonneesPageSeries executer(EnvironnementDeFond &env) const;
};

// One page of a browse grid.
struct RequeteGrille {
    // None: every category.
    std::optional<QString> catId;
    // A TMDB genre name.
    std::optional<QString> genre;
    // Only works without known genres.
    bool sansGenre = false;
    TorvQualite qualite = TorvQualite::toutes;
    TorvVersion version = TorvVersion::toutes;
    // "added_ts DESC", "rating DESC, added_ts DESC", "clean_name ASC" or "BAYES DESC".
    QString tri;
    int limit = 0;
    // The position of the page's first work; 0 for the first page.
    int offset = 0;
};

// The queue key of a grid page: the first page and the next ones of a grid
// have their own queues, so that scrolling never replaces a new grid.
QString fileDeGrille(QStringView grille, const RequeteGrille &requete);

template <class T>
struct PageDeGrille {
    bool aSuite = false;
    std::vector<T> items;
    // The repository refused a Bayesian order: the screen ranks the grid itself.
    bool refuse = false;
};

struct DemandeGrilleFilms {
    RequeteGrille requete;

    static constexpr ExecuteurDesEnvoyeurs executeur = ExecuteurDesEnvoyeurs::fond;
    QString file() const { return fileDeGrille(u"grille.films", requete); }
    PageDeGrille<VodItem> executer(EnvironnementDeFond &env) const;
};

struct DemandeGrilleSeries {
    RequeteGrille requete;

    static constexpr ExecuteurDesEnvoyeurs executeur = ExecuteurDesEnvoyeurs::fond;
    QString file() const { return fileDeGrille(u"grille.series", requete); }
    PageDeGrille<SeriesItem> executer(EnvironnementDeFond &env) const;
};

// A work's TMDB rating and vote count.
struct NoteDOeuvre {
    double note = 0;
    int votes = 0;
};
struct NotesBayesiennes {
    QHash<QString, NoteDOeuvre> fiches;
    std::optional<ParametresBayesiens> parametres;
};

struct DemandeNotesBayesiennes {
    // "movie" or "tv".
    QString itemType;
    QStringList groupKeys;

    static constexpr ExecuteurDesEnvoyeurs executeur = ExecuteurDesEnvoyeurs::geste;
    QString file() const { return QStringLiteral("grille.bayesien"); }
    NotesBayesiennes executer(EnvironnementDeFond &env) const;
};

// The poster address of each work that now has one, by group key.
struct DemandeAffichesNeuves {
    // Group keys by item type.
    QMap<QString, QStringList> cles;
    // The item kind of the grid's first item: one queue per kind of grid.
    QString genreDuPremier;

    static constexpr ExecuteurDesEnvoyeurs executeur = ExecuteurDesEnvoyeurs::fond;
    QString file() const { return QStringLiteral("affiches.") + genreDuPremier; }
    QHash<QString, QString> executer(EnvironnementDeFond &env) const;
};

} // namespace quelso
