#pragma once
// What the episodes section keeps and does between builds, apart from its
// window: the metadata season it asked for and its episodes re-keyed onto the
// panel's numbers, and the range marks an episode card's menu asks for.
#include "data/metadata/tmdb_info.h"
#include "data/models.h"

#include <QList>
#include <QMap>
#include <QString>

#include <functional>
#include <optional>

namespace quelso {

class Repo;

// The metadata episodes of the selected season, fetched once per id and
// season, and their alignment, recomputed only when its signature changes.
class EpisodesTmdbDeLaSection
{
public:
    // The key to fetch when the id and season differ from the last asked
    // ones; the old season's episodes are forgotten at once. Nothing without
    // an id, or when that season was already asked for.
    std::optional<QString> _ensureTmdbEpisodes(std::optional<qint64> tmdbId, qint64 saison);
    // An answer to the request of `cle`: kept only while that key is still
    // current and when it holds episodes. Returns whether it was kept.
    bool recevoir(const QString &cle, const QMap<qint64, TmdbEpisode> &episodes);
    // The metadata episodes by local episode number.
    const QMap<qint64, TmdbEpisode> &_alignTmdb(const QList<Episode> &episodesDeSaison);

    const QMap<qint64, TmdbEpisode> &saison() const { return m_saison; }
    // How many times the alignment was computed (each signature change).
    int alignements() const { return m_alignements; }

private:
    QString m_cle;
    QMap<qint64, TmdbEpisode> m_saison;
    QString m_signature;
    QMap<qint64, TmdbEpisode> m_alignes;
    int m_alignements = 0;
};

// A range mark from an episode card's menu: without a profile nothing
// happens; else the episodes it covers are written through the repository,
// then `apresLeGeste` runs whatever the action was.
void _handleMenuAction(Repo &repo, std::optional<qint64> profil, const QList<Episode> &episodes,
                       const Episode &choisi, const QString &action, const std::optional<QString> &groupeDeSerie,
                       const std::function<void()> &apresLeGeste);

} // namespace quelso
