#pragma once
// What crosses the borders of the catalogue pages' shared state: the titles of
// a grid or rail, the named rails, the resume cards, the grid query and its
// answer, the page's counts.
#include "data/demandes/demandes_fiches.h"
#include "data/models.h"

#include <QString>

#include <functional>
#include <optional>
#include <vector>

namespace quelso {

// The sort keys of the grids: the only texts a grid query carries.
inline const QString kTriRecents = QStringLiteral("added_ts DESC");
inline const QString kTriBayes = QStringLiteral("BAYES DESC");
inline const QString kTriAlpha = QStringLiteral("clean_name ASC");
inline const QString kTriNotePanel = QStringLiteral("rating DESC, added_ts DESC");
// One of the four keys above.
bool triConnu(const QString &tri);

// A title of a grid or rail. Immutable: a changed flag or poster makes a new item.
struct BrowseItem {
    QString route; // "/movie/<id>" or "/series/<id>"
    QString title;
    QString itemType; // "movie" or "tv"
    QString groupKey;
    std::optional<QString> poster;
    std::optional<double> rating;
    std::optional<qint64> year;
    std::optional<qint64> addedTs;
    bool seen = false;
    std::optional<QString> backdrop;

    ApercuFiche apercu() const;
    BrowseItem avecVu(bool vu) const;

    static BrowseItem depuisFilm(const VodItem &film, bool vu = false);
    static BrowseItem depuisSerie(const SeriesItem &serie, bool vu = false);
};

struct BrowseRail {
    QString key; // "mylist" for the profile's list, else the editorial rail's key
    QString title;
    std::vector<BrowseItem> entries;
    std::function<void(const BrowseItem &)> onRemove; // the "mylist" rail only
};

struct BrowseResume {
    QString route;
    QString title;
    double progress = 0;
    QString itemType;
    QString groupKey;
    ApercuFiche apercu;
    std::optional<QString> image;
    std::optional<int> minutesLeft;
    std::optional<int> season;
    std::optional<int> episode;
    std::optional<qint64> year;
    std::function<void()> onHide;
    std::optional<QString> status;
};

struct RequeteDuParcours {
    std::optional<QString> catId;
    std::optional<QString> genre;
    int limit = 0;
    int offset = 0;
    TorvQualite qualite = TorvQualite::toutes;
    bool sansGenre = false;
    QString sort;
    TorvVersion version = TorvVersion::toutes;

    bool operator==(const RequeteDuParcours &) const = default;
};

struct PageDuParcours {
    bool aSuite = false;
    std::vector<BrowseItem> items;
};

struct ComptesDuParcours {
    bool fiables = false;
    int sansGenre = 0;
    int total = 0;
};

// A grid reader's answer: the page, or why the repository refused the query.
struct ReponseDuParcours {
    PageDuParcours page;
    std::optional<QString> refus;

    static ReponseDuParcours refusee(QString pourquoi) { return {{}, std::move(pourquoi)}; }
};

// The page's grid reader. It answers through `suite`, at once (inside the
// call) or later on the interface thread; it may also throw at once, which
// counts as a refusal. A read its worker drops answers an empty page without
// continuation.
class LecteurDuParcours {
public:
    using Suite = std::function<void(ReponseDuParcours)>;
    virtual ~LecteurDuParcours() = default;
    virtual void lire(const RequeteDuParcours &requete, Suite suite) = 0;
};

} // namespace quelso
