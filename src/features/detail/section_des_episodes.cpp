#include "features/detail/section_des_episodes.h"

#include "data/metadata/tmdb_client.h"
#include "data/repo/repo.h"
#include "features/detail/regles_episodes.h"

namespace quelso {

std::optional<QString> EpisodesTmdbDeLaSection::_ensureTmdbEpisodes(std::optional<qint64> tmdbId, qint64 saison)
{
    if (!tmdbId)
        return std::nullopt;
    const QString cle = cleDeSaisonTmdb(*tmdbId, saison);
    if (cle == m_cle)
        return std::nullopt;
    m_cle = cle;
    m_saison.clear();
    return cle;
}

bool EpisodesTmdbDeLaSection::recevoir(const QString &cle, const QMap<qint64, TmdbEpisode> &episodes)
{
    if (cle != m_cle || episodes.isEmpty())
        return false;
    m_saison = episodes;
    return true;
}

const QMap<qint64, TmdbEpisode> &EpisodesTmdbDeLaSection::_alignTmdb(const QList<Episode> &episodesDeSaison)
{
    const QString signature = signatureDAlignement(m_cle, m_saison.size(), episodesDeSaison);
    if (signature != m_signature) {
        m_signature = signature;
        QList<qint64> numeros;
        numeros.reserve(episodesDeSaison.size());
        for (const Episode &e : episodesDeSaison)
            numeros.append(e.episode);
        m_alignes = alignerLesEpisodesTmdb(m_saison, numeros);
        ++m_alignements;
    }
    return m_alignes;
}

void _handleMenuAction(Repo &repo, std::optional<qint64> profil, const QList<Episode> &episodes,
                       const Episode &choisi, const QString &action, const std::optional<QString> &groupeDeSerie,
                       const std::function<void()> &apresLeGeste)
{
    if (!profil)
        return;
    const MarquesDePlage marques = marquesDePlage(episodes, choisi, action);
    if (!marques.vus.isEmpty())
        repo.markEpisodesWatched(*profil, marques.vus, groupeDeSerie, true);
    if (!marques.nonVus.isEmpty())
        repo.markEpisodesWatched(*profil, marques.nonVus, groupeDeSerie, false);
    if (apresLeGeste)
        apresLeGeste();
}

} // namespace quelso
