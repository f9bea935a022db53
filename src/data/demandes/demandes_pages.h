#pragma once
// The browse screens' requests on the workers: the data of the films and
// series pages, one page of a browse grid, the ratings that rank a loaded grid
// by Bayesian rating, and the posters of works whose metadata arrived since a
// grid was drawn.
#include "data/demandes/cles_des_demandes.h"
#include "data/fond/demande_de_fond.h"
#include "data/models.h"

#include <QHash>
#include <QMap>
#include <QString>
#include <QStringList>

#include <any>
#include <optional>
#include <vector>

namespace quelso {

// The data of the films and series browse pages. What they hold belongs to
// those pages, which are not built yet: an opaque value until they are.
struct DonneesPageFilms {
    std::any contenu;
};
struct DonneesPageSeries {
    std::any contenu;
};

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
