#pragma once
// The records of the home screen's rails and of the settings' statistics:
// what is trending on live television, the new episodes of favourite series,
// the landmarks of the latest additions, and a profile's viewing statistics.
#include "data/models.h"

#include <QString>

#include <optional>
#include <vector>

namespace quelso {

// A channel showing a programme that looks worth watching now.
struct TendanceDuDirect {
    Channel channel;
    // The title of the programme on air.
    QString programme;
    double score = 0;
};

// The rail size of the trending memo.
inline constexpr int kTendancesMax = 8;

// The newest episode of a favourite series, with its series.
struct NouvelEpisode {
    Episode episode;
    SeriesItem series;
};

// Of the latest films: the lower-quartile year and the version label that more
// than half of them carry.
struct ReperesDesAjouts {
    std::optional<qint64> annee;
    std::optional<QString> etiquette;
    bool operator==(const ReperesDesAjouts &) const = default;
};

// A name and how many times it was met.
struct CompteDeLibelle {
    qint64 count = 0;
    QString label;
    bool operator==(const CompteDeLibelle &) const = default;
};

// What a profile watched: its favourite genres, actors and directors, the
// films and episodes it finished, the series it started and an estimate of
// the time spent, in seconds.
struct StatistiquesDuProfil {
    std::vector<CompteDeLibelle> actors;
    std::vector<CompteDeLibelle> directors;
    qint64 episodes = 0;
    std::vector<CompteDeLibelle> genres;
    qint64 movies = 0;
    qint64 seconds = 0;
    qint64 series = 0;
    bool operator==(const StatistiquesDuProfil &) const = default;
};

} // namespace quelso
