/*
 * Collects in one run on the worker what the player shows around the load it plays, from the
 * repository and the metadata cache. The main request branches on the kind of load (live, episode,
 * otherwise film) and returns early with whatever it has found, so each later read depends on the
 * row before it. The smaller requests refresh one part: the programme on air, the state of given
 * episodes, or the channel lists, which share their category rule with the main request.
 */
#include "data/demandes/demandes_lecteur.h"

#include "core/db.h"
#include "data/demandes/demandes_direct.h"
#include "data/metadata/tmdb_client.h"

#include <QSet>

namespace quelso {

namespace {

std::optional<TmdbInfo> infoEnCache(TmdbClient &tmdb, const QString &type, const QString &groupKey)
{
    std::optional<CacheRow> ligne = tmdb.ficheEnCache(type, groupKey);
    // A missing row and a row whose record is absent both come out as nothing, so callers can't
    // tell them apart.
    return ligne ? std::move(ligne->info) : std::nullopt;
}

// The channels zapped through: the channel's category, as the live page
// lists it. A channel without a category, or whose category is not listed,
// stands with the live page's other channels, never in the whole list.
std::vector<Channel> chainesDeLaCategorie(Repo &repo, const Channel &chaine)
{
    constexpr int kPlafond = 2000;
    QSet<QString> listees;
    for (const Category &c : repo.categories(QStringLiteral("live")))
        listees.insert(c.catId);
    if (chaine.catId && listees.contains(*chaine.catId))
        return repo.channels(chaine.catId, kPlafond);
    std::vector<Channel> autres;
    // The whole list is read and the cap counted after filtering: capping the query at 2000 could
    // fill it with channels of listed categories and miss the others further down.
    for (const Channel &c : repo.channels(std::nullopt, kTouteLaListe)) {
        if (c.catId && listees.contains(*c.catId))
            continue;
        autres.push_back(c);
        if (autres.size() >= std::size_t(kPlafond))
            break;
    }
    return autres;
}

} // namespace

QString cleDuLecteur(const PlayLoad &charge)
{
    return charge.itemType + u'|' + charge.itemKey + u'|' + texteOuNull(charge.episodeId) + u'|'
           + texteOuNull(charge.channelId);
}

std::optional<qint64> DemandeLecteur::_seriePk(EnvironnementDeFond &env, std::optional<qint64> episodeId)
{
    if (!episodeId)
        return std::nullopt;
    const std::vector<LigneSql> lignes = env.db.connexion().lire(
        QStringLiteral("SELECT series_pk FROM episodes WHERE id = ?;"), {ValeurSql(*episodeId)});
    if (lignes.empty())
        return std::nullopt;
    return lignes.front()[0].entierOuRien();
}

DonneesDuLecteur DemandeLecteur::executer(EnvironnementDeFond &env) const
{
    Repo &repo = env.repo;
    DonneesDuLecteur donnees;
    donnees.cle = cleDuLecteur(charge);
    if (charge.isLive) {
        if (!charge.channelId)
            return donnees;
        donnees.chaine = repo.channelByPk(*charge.channelId, charge.itemKey, charge.sourceId);
        // When the channel is gone, the category list stays unset, which differs from a list that
        // was read and is empty.
        if (donnees.chaine) {
            donnees.chainesDeLaCategorie = chainesDeLaCategorie(repo, *donnees.chaine);
            donnees.programme = repo.nowNext(donnees.chaine->epgId, donnees.chaine->sourceId).first;
        }
        return donnees;
    }
    if (charge.itemType == kTypeEpisode) {
        // The load's own series id spares a query; the episode row is read only when it is absent.
        const std::optional<qint64> seriePk = charge.seriesId ? charge.seriesId : _seriePk(env, charge.episodeId);
        if (!seriePk)
            return donnees;
        donnees.serie = repo.seriesByPk(*seriePk);
        if (donnees.serie) {
            donnees.episodes = repo.episodes(*seriePk);
            donnees.infoSerie = infoEnCache(env.tmdb, QStringLiteral("tv"), donnees.serie->groupKey);
            // Without a profile the watched set stays empty, as for a profile that has watched
            // nothing.
            if (profileId) {
                const QStringList vus = repo.watchedEpisodeKeys(*profileId, *seriePk);
                donnees.vus = QSet<QString>(vus.cbegin(), vus.cend());
            }
        }
        return donnees;
    }
    // Every load that is neither live nor an episode is looked up as a film.
    donnees.film = repo.vodByKey(charge.itemKey);
    if (donnees.film) {
        donnees.versions = repo.vodVersions(donnees.film->groupKey, donnees.film->cleanName, donnees.film->year);
        donnees.infoFilm = infoEnCache(env.tmdb, QStringLiteral("movie"), donnees.film->groupKey);
    }
    return donnees;
}

std::optional<EpgEntry> DemandeProgrammeDuDirect::executer(EnvironnementDeFond &env) const
{
    return env.repo.nowNext(epgId, sourceId).first;
}

EtatDesEpisodesDuLecteur DemandeEtatDesEpisodesDuLecteur::executer(EnvironnementDeFond &env) const
{
    const EtatDesEpisodes etat = env.repo.etatDesEpisodes(profileId, episodes);
    EtatDesEpisodesDuLecteur resultat{.vus = etat.vus, .progression = {}};
    for (auto it = etat.entrees.cbegin(); it != etat.entrees.cend(); ++it) {
        const WatchEntry &entree = it.value();
        // The fraction needs a positive duration: position 600 over 2400 gives 0.25, while a
        // duration of 0 gives no entry.
        if (entree.watched || entree.durationS <= 0)
            continue;
        if (const double fraction = entree.progress(); fraction > 0)
            resultat.progression.insert(it.key(), fraction);
    }
    return resultat;
}

Zapping DemandeZapping::executer(EnvironnementDeFond &env) const
{
    Zapping zapping;
    if (const std::optional<Channel> chaine = env.repo.channelByPk(pk, itemKey, sourceId))
        zapping.anneau = chainesDeLaCategorie(env.repo, *chaine);
    // The two lists are independent: a channel that is gone leaves `anneau` unset but `bouquet` is
    // still read when a limit is given.
    if (limite)
        zapping.bouquet = env.repo.channels(std::nullopt, *limite);
    return zapping;
}

} // namespace quelso
