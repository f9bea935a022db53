#pragma once
// Where the playing episode stands in its series: the series, its episode
// list in the player data's order, the playing episode's place and its two
// neighbours. The list is kept across the switch to the next episode, whose
// player data arrive after its play load.
#include "data/models.h"

#include <QString>

#include <optional>
#include <utility>
#include <vector>

namespace quelso {

struct DonneesDuLecteur;

using EpisodeEtSerie = std::pair<Episode, SeriesItem>;

// The episode's own title without the series name, episode marks and quality
// tokens; none when it is missing, blank or nothing is left.
std::optional<QString> _titrePropre(const Episode &episode, const QString &titreDeLaCharge);

class ContexteDEpisode
{
public:
    // Resolves the context for `charge` from `donnees` (the player data of
    // that very load, or null while they have not arrived).
    void _resolveEpisodeContext(const PlayLoad &charge, const DonneesDuLecteur *donnees);
    // Resolves again only when the load's episode differs from the last one.
    void _ensureEpisodeContext(const PlayLoad &charge, const DonneesDuLecteur *donnees);
    // Resolves, then sets the neighbours; returns the has-next flag for the
    // next-episode machine (false while the sleep timer stops at the end of
    // the episode, though the next episode stays known).
    bool _refreshUpcoming(const PlayLoad &charge, const DonneesDuLecteur *donnees, bool minuteurEnFinDEpisode);

    // The place of `charge`'s episode in `liste`: by episode id, else by item
    // key; −1 when absent.
    static int _indexDans(const std::vector<Episode> &liste, const PlayLoad &charge);

    std::optional<Episode> _episodeEnCours() const;

    const std::optional<qint64> &_episodeDuContexte() const { return episodeDuContexte_; }
    const std::vector<Episode> &_episodes() const { return episodes_; }
    int _indexEpisode() const { return indexEpisode_; }
    const std::optional<SeriesItem> &_serie() const { return serie_; }
    const std::optional<EpisodeEtSerie> &_suivant() const { return suivant_; }
    const std::optional<EpisodeEtSerie> &_precedent() const { return precedent_; }

private:
    std::optional<qint64> episodeDuContexte_;
    std::vector<Episode> episodes_;
    int indexEpisode_ = -1;
    std::optional<SeriesItem> serie_;
    std::optional<EpisodeEtSerie> suivant_;
    std::optional<EpisodeEtSerie> precedent_;
};

} // namespace quelso
