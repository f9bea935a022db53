#pragma once
// The catalogue search as the search screen receives it: channels, films,
// people and series for one query.
#include "data/models.h"

#include <QString>
#include <QStringList>

#include <optional>

#include <vector>

namespace quelso {

class Repo;

// A person whose name matches: whether they directed at least one work, the
// name as stored and how many credits they have.
struct PersonneTrouvee {
    bool director = false;
    QString name;
    int works = 0;

    bool operator==(const PersonneTrouvee &) const = default;
};

struct ResultatDeRecherche {
    std::vector<Channel> channels;
    std::vector<VodItem> movies;
    std::vector<PersonneTrouvee> people;
    std::vector<SeriesItem> series;
};

// Films and series tied to one thing: a person's works, or a saga.
struct OeuvresLiees {
    std::vector<VodItem> films;
    std::vector<SeriesItem> series;
};

// What the metadata cache says of a work, for ranking similar titles: the
// release year, the genres in list order and the country.
struct SignauxDOeuvre {
    std::optional<qint64> annee;
    QStringList genres;
    std::optional<QString> pays;
};

// How many results of each kind a query asks for.
inline constexpr int kLimiteDeRecherche = 40;

// The repository's search for one query, untimed (its callers time it).
ResultatDeRecherche rechercherDansLeCatalogue(Repo &repo, const QString &texte, int limite);

} // namespace quelso
