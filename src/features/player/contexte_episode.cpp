/*
 * Turns a play load and, once they have come, its player data into a series, an episode list and
 * an index, from which the two neighbours are taken. Both public routes go through
 * _resolveEpisodeContext: _refreshUpcoming on every call, _ensureEpisodeContext on a change of
 * episode id. The neighbours are set by _refreshUpcoming alone, so after the other route they are
 * still those of its last call.
 */
#include "features/player/contexte_episode.h"

#include "data/demandes/demandes_lecteur.h"
#include "data/naming.h"

namespace quelso {

std::optional<QString> _titrePropre(const Episode &episode, const QString &titreDeLaCharge)
{
    if (!episode.title || episode.title->trimmed().isEmpty())
        return std::nullopt;
    std::optional<QString> propre = cleanEpisodeTitle(*episode.title, titreDeLaCharge);
    if (propre && propre->isEmpty())
        return std::nullopt;
    return propre;
}

int ContexteDEpisode::_indexDans(const std::vector<Episode> &liste, const PlayLoad &charge)
{
    if (charge.episodeId)
        for (std::size_t i = 0; i < liste.size(); ++i)
            if (liste[i].id == *charge.episodeId)
                return static_cast<int>(i);
    // The key is tried only after the whole list has been searched by id, so an id match further
    // down wins over an earlier key match.
    for (std::size_t i = 0; i < liste.size(); ++i)
        if (episodeKey(liste[i]) == charge.itemKey)
            return static_cast<int>(i);
    return -1;
}

void ContexteDEpisode::_resolveEpisodeContext(const PlayLoad &charge, const DonneesDuLecteur *donnees)
{
    // Noted before the outcome is known, and cleared below when an episode load finds no place:
    // the empty id then differs from the load's, so _ensureEpisodeContext tries again.
    episodeDuContexte_ = charge.episodeId;
    if (charge.itemType == kTypeEpisode && charge.episodeId) {
        if (donnees && donnees->serie) {
            serie_ = donnees->serie;
            episodes_ = donnees->episodes;
            indexEpisode_ = _indexDans(episodes_, charge);
            return;
        }
        // The new episode's data come after its load: the previous list
        // still places it meanwhile.
        if (serie_ && charge.seriesId && serie_->id == *charge.seriesId) {
            const int i = _indexDans(episodes_, charge);
            if (i >= 0) {
                indexEpisode_ = i;
                return;
            }
        }
        episodeDuContexte_.reset();
    }
    episodes_.clear();
    indexEpisode_ = -1;
    serie_.reset();
}

void ContexteDEpisode::_ensureEpisodeContext(const PlayLoad &charge, const DonneesDuLecteur *donnees)
{
    if (episodeDuContexte_ != charge.episodeId)
        _resolveEpisodeContext(charge, donnees);
}

std::optional<Episode> ContexteDEpisode::_episodeEnCours() const
{
    if (indexEpisode_ >= 0 && indexEpisode_ < static_cast<int>(episodes_.size()))
        return episodes_[static_cast<std::size_t>(indexEpisode_)];
    return std::nullopt;
}

bool ContexteDEpisode::_refreshUpcoming(const PlayLoad &charge, const DonneesDuLecteur *donnees,
                                        bool minuteurEnFinDEpisode)
{
    _resolveEpisodeContext(charge, donnees);
    const int n = static_cast<int>(episodes_.size());
    const int i = indexEpisode_;
    suivant_.reset();
    precedent_.reset();
    // With three episodes, index 1 has neighbours 2 and 0; index 2 has no next one, since 2 + 1 is
    // not below 3. An index of −1 gives neither.
    if (serie_ && i >= 0 && i + 1 < n)
        suivant_ = EpisodeEtSerie{episodes_[static_cast<std::size_t>(i + 1)], *serie_};
    if (serie_ && i >= 1 && i <= n - 1)
        precedent_ = EpisodeEtSerie{episodes_[static_cast<std::size_t>(i - 1)], *serie_};
    return suivant_.has_value() && !minuteurEnFinDEpisode;
}

} // namespace quelso
