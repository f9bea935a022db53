#pragma once
// The records of the viewer's lists and of the editorial rails of the films
// and series pages: the three lists of "ma liste", the displayable totals,
// the taste profile of a viewer, the planned and placed rails, and the state
// the repository keeps for them (seen-set memo, arrival column, the draw of
// the surprise pick).
#include "core/geste_differe.h"
#include "core/sql.h"
#include "data/models.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

namespace quelso {

// The pending state of a favourite write: the title is in the list (true) or
// not (false) once the write is applied.
struct EtatFavori final : EtatDeGeste {
    explicit EtatFavori(bool f) : favori(f) {}
    bool favori;
};

// The episode counts of one series: known, real (season above 0), watched
// and real watched.
struct ComptesDeSerie {
    qint64 connus = 0;
    qint64 reels = 0;
    qint64 vus = 0;
    qint64 vusReels = 0;

    // The series page counts the series as fully watched.
    bool complete() const { return reels == 0 ? connus >= 1 && vus >= connus : vusReels >= reels; }
    QString toString() const;
    bool operator==(const ComptesDeSerie &) const = default;
};

// Counts `episodes` against the watched item keys ("e:" and the stream id).
ComptesDeSerie comptesDesEpisodes(const std::vector<Episode> &episodes, const QSet<QString> &watchedKeys);

// One card of the resume rail.
struct ResumeEntry {
    WatchEntry entry;
    std::optional<Episode> episode;
    QString itemKey;
    QString itemType;
    std::optional<SeriesItem> series;
    // A lost episode whose whole series group already had its episodes fetched.
    bool sondageEpuise = false;
    std::optional<VodItem> vod;
};

// The series row chosen for an anchor's group key.
struct AncreDeReprise {
    bool epuise = false;
    LigneSql ligne;
};

// An in-progress episode row whose episode is not in the catalogue.
struct RepriseIrresolue {
    std::optional<QString> ancre;
    QString cle;
    bool reprise = false;
    bool operator==(const RepriseIrresolue &) const = default;
};

struct OptionsIrresolues {
    int limit = 200;
    int offset = 0;
    bool toutesProgressions = false;
};

// One entry of the watch history.
struct HistoryEntry {
    WatchEntry entry;
    std::optional<Episode> episode;
    QString itemKey;
    QString itemType;
    std::optional<SeriesItem> series;
    std::optional<VodItem> vod;
};

// One element of the mixed list: exactly one of the two is present.
struct FavoriMixte {
    std::optional<VodItem> film;
    std::optional<SeriesItem> serie;
};

// A profile's list resolved to catalogue rows.
struct ListesFavoris {
    std::vector<FavoriMixte> mixte;
    std::vector<VodItem> films;
    std::vector<SeriesItem> series;
};

// The numbers of works the browse pages can show under the current filters.
struct TotauxAffichables {
    qint64 series = 0;
    qint64 vod = 0;
    bool operator==(const TotauxAffichables &) const = default;
};

// What a viewer watched lately: the genres met most, an actor and a director
// met in two recent works at least, and the last watched work with metadata.
struct ProfilDeGout {
    std::optional<QString> acteur;
    std::optional<QString> realisateur;
    QStringList genresPreferes;
    QStringList genresAncre;
    std::optional<QString> cleAncre;
    std::optional<QString> titreAncre;
    QSet<QString> vus;
};

// One placed rail of the films (VodItem) or series (SeriesItem) page.
template <class T>
struct EditorialRail {
    QString key;
    QString title; // the French label of the plan; the screens title a rail by its key and parameter
    // The name inside the title: the genre, actor, director or anchor work.
    QString parametre;
    std::vector<T> items; // 6 to 20, one per work
};

// One planned rail.
template <class T>
struct SpecRangee {
    QString cle;
    QString titre;
    QString parametre;
    std::function<std::vector<T>()> requete;
    // Rows of works the viewer watched are dropped.
    bool horsVus = false;
    // Placed only while fewer than kRangeesFacultativesMax rails exist.
    bool facultative = false;
};

template <class T>
struct PlanRangees {
    std::vector<SpecRangee<T>> modeles;
    QSet<QString> vus;
};

// A rail query of the repository: memo key, condition, arguments, options.
struct OptionsDeRangee;
template <class T>
using RequeteDeRangee =
    std::function<std::vector<T>(const QString &cleMemo, const QString &condition, const Parametres &args,
                                 const OptionsDeRangee &options)>;
template <class T>
using CleDOeuvre = std::function<QString(const T &)>;

// Called between two rails placed by steps; returns once the context may go on.
using EtapeDeRangees = std::function<void()>;

// A uniform integer in [0, n): the program's own draws are unseeded.
using TirageUniforme = std::function<qint64(qint64 n)>;
TirageUniforme tirageNonGraine();

// The repository's state for these lists.
struct EtatDesListes {
    // Seen sets by memo key; emptied before a store once it holds more than kVusMax.
    QHash<QString, QSet<QString>> memoVus;
    // Both catalogue tables have `work_added_ts` (probed once).
    std::optional<bool> aNouveaute;
    TirageUniforme tirage = tirageNonGraine();
};

} // namespace quelso
