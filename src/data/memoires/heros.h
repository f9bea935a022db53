#pragma once
// The hero banners of the home screen and of the browse pages show at most
// five titles, chosen and ordered here: the banner facts of works read from
// the metadata cache, the ranking of candidates with those facts and with what
// the viewer is doing, and the moment of the day that changes the order.
// Pure functions: the callers choose the candidates and the sets of keys.
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace quelso {

class Repo;

// The moment of the day by local hour. The order counts: the ranking treats
// the values by position.
enum class MomentDuJour { matin, journee, soir, nuit };

// Of an instant in epoch seconds: 5 to 11 h `matin`, 12 to 17 h `journee`,
// 18 to 22 h `soir`, 23 and 0 to 4 h `nuit`.
MomentDuJour momentDuJour(qint64 secondes);
// "MomentDuJour." and the value's name (the home fingerprint's field).
QString texteDuMoment(MomentDuJour moment);

// What a hero banner needs to know of one matched work.
struct FaitsDeHeros {
    bool backdrop = false; // a backdrop path is stored
    bool logo = false;     // the extras hold a logo
    double note = 0;       // the rating, 0 when absent
    int synopsis = 0;      // length of the trimmed overview
    qint64 tmdbId = 0;
    qint64 votes = 0; // the extras' vote count, 0 when absent

    bool operator==(const FaitsDeHeros &) const = default;
};

// The facts of the works of that item type ("movie" or "tv") whose metadata
// row has a TMDB id, by group key; the others are absent. Runs on the
// repository's own connection; a failure of the query passes on.
QMap<QString, FaitsDeHeros> fichesHeros(Repo &repo, const QStringList &groupKeys, const QString &itemType);
// Keys bound per statement: well below SQLite's variable limit.
inline constexpr qsizetype kClesHerosParLecture = 500;

// A work the caller proposes for the banner.
struct CandidatHeros {
    // When it entered the catalogue, in epoch seconds.
    std::optional<qint64> addedTs;
    // A backdrop address of the provider's own catalogue.
    std::optional<QString> fondFournisseur;
    QString groupKey;
};

// What the ranking weighs; every set holds group keys.
struct EntreesDesHeros {
    // Works with new episodes for the viewer (empty where the caller has no such notion).
    QSet<QString> nouveauxEpisodes;
    // In the caller's order.
    std::vector<CandidatHeros> candidats;
    // Works on the viewer's list.
    QSet<QString> maListe;
    // Works in progress.
    QSet<QString> enCours;
    // Works the viewer has started.
    QSet<QString> entamees;
    // The candidates' facts, as `fichesHeros` gives them.
    QMap<QString, FaitsDeHeros> faits;
    // Epoch seconds.
    qint64 maintenant = 0;
};

inline constexpr qsizetype kHerosMax = 5;

// The score of a candidate that has facts: its standing (4 in progress, else 3
// with new episodes, else 2 on the viewer's list), its freshness (3 up to 7
// days, 2 up to 30, 1 up to 90), its audience (3 for 200 votes at 7.0 or more,
// 2 for 50 at 6.5, 1 for 10 votes) and 3 for a logo.
int noteDuHeros(const CandidatHeros &candidat, const FaitsDeHeros &faits, bool enCours, bool nouveaux, bool surLaListe,
                qint64 maintenant);

// At most five group keys in banner order: the best-scored works with a
// backdrop and a synopsis, ordered by the moment of the day, then works
// without facts that have a provider backdrop, newest first.
QStringList classerHeros(const EntreesDesHeros &entrees);

} // namespace quelso
