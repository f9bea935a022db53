#pragma once
// The hero-banner facts of cached records, which the showcase request hands to
// the browse screens. The derived-data module that owns them installs the real
// reader; until then no title has hero facts and showcases carry records only.
#include <QMap>
#include <QString>
#include <QStringList>

#include <functional>

namespace quelso {

class Repo;

// What a hero banner needs to know of one matched title.
struct FaitsDeHeros {
    bool backdrop = false; // a backdrop path is stored
    bool logo = false;     // the extras hold a logo
    double note = 0;       // the rating, 0 when absent
    int synopsis = 0;      // length of the trimmed overview
    qint64 tmdbId = 0;
    qint64 votes = 0;      // the extras' vote count, 0 when absent

    bool operator==(const FaitsDeHeros &) const = default;
};

struct CrochetsDesFichesHeros {
    // On a worker: the facts of the keys (of that item type) whose cache row
    // has a TMDB id, by group key.
    std::function<QMap<QString, FaitsDeHeros>(Repo &, const QStringList &groupKeys, const QString &itemType)>
        fichesHeros;
};

// Installs the hooks; an empty member keeps the current one.
void poserCrochetsDesFichesHeros(const CrochetsDesFichesHeros &crochets);
void retablirCrochetsDesFichesHeros();

// Through the hook in force.
QMap<QString, FaitsDeHeros> fichesHeros(Repo &repo, const QStringList &groupKeys, const QString &itemType);

} // namespace quelso
