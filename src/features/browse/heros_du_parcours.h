#pragma once
// The hero banner of the films and series tabs and the new posters of their
// grid: which grid titles may become heroes, what a hero slide shows of a
// work, and which titles a poster wave concerns. Pure functions; the
// controller sends the requests and keeps the answers' guards.
#include "data/etat/entrees.h"
#include "data/memoires/heros.h"
#include "data/metadata/tmdb_info.h"
#include "features/browse/browse_scaffold_state.h"
#include "features/browse/parcours_types.h"
#include "widgets/diapositive_du_heros.h"

#include <QHash>
#include <QMap>
#include <QSet>

#include <optional>
#include <vector>

namespace quelso {

inline constexpr std::size_t kCandidatsDuBandeau = 40;

// The 40 grid titles that may become heroes: the best rated in top 100
// (ties by added time), else the most recently added.
std::vector<BrowseItem> candidatsDuBandeau(const std::vector<BrowseItem> &grille, BrowseScaffoldState::Mode mode);

// What the ranking weighs for these candidates: no new-episode notion on
// these tabs, the resume cards as works in progress, the seen candidates as
// started works.
EntreesDesHeros entreesDuBandeau(const std::vector<BrowseItem> &candidats, const QSet<QString> &maListe,
                                 const std::vector<BrowseResume> &reprises, QMap<QString, FaitsDeHeros> faits,
                                 qint64 maintenant);

// One hero slide of a work; the My list button with a profile only.
struct ContexteDuBandeau {
    bool francais = true;
    std::optional<QString> pays;
    // Whether the work is in the profile's list; absent without a profile.
    std::optional<bool> dans;
};
DiapositiveDuHeros afficheDe(const BrowseItem &item, const std::optional<TmdbInfo> &info, const QString &etiquette,
                      const std::optional<BrowseResume> &reprise, const ContexteDuBandeau &c);

// Whether a poster address is already one of the image service's.
bool estAfficheTmdb(const std::optional<QString> &poster);
// The grid's titles a wave concerns that do not show a TMDB poster yet, by item type.
QMap<QString, QStringList> clesPourLaVague(const std::vector<BrowseItem> &grille, const VagueAffiches &vague);
// Each title with a new poster replaced in place; whether one of them is in `clesDuBandeau`.
bool poserAffichesNeuves(std::vector<BrowseItem> &grille, const QHash<QString, QString> &affiches,
                         const QSet<QString> &clesDuBandeau);

} // namespace quelso
