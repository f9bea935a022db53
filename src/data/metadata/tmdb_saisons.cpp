// The episodes of one season of a TMDB series: the 30-day cache in
// `tmdb_episodes`, the fetch through the relay, the sentinel rows of seasons
// that could not be fetched, and the re-keying onto the panel's numbers.
#include "core/db.h"
#include "core/horloge.h"
#include "core/journal.h"
#include "data/fond/executeur_de_fond.h"
#include "data/metadata/demandes_tmdb.h"
#include "data/metadata/tmdb_client.h"
#include "data/nombres_plausibles.h"

#include <QCoroFuture>

#include <QtNumeric>

#include <algorithm>
#include <utility>

namespace quelso {

namespace {

// An integer of a JSON answer within [0, max], or null.
QJsonValue entierOuNul(const QJsonValue &v, qint64 max)
{
    // QJsonValue has one numeric kind, so this lets through integers and fractions alike and
    // leaves the rest to entierEntre.
    if (!v.isDouble())
        return QJsonValue(QJsonValue::Null);
    const std::optional<qint64> n = plausible::entierEntre(v.toDouble(), 0, max);
    return n ? QJsonValue(*n) : QJsonValue(QJsonValue::Null);
}

// A null here costs the whole episode: ecrireSaison skips entries without a number.
QJsonValue numeroOuNul(const QJsonValue &v) { return entierOuNul(v, plausible::kNumeroMax); }
// A null here costs only the duration; the episode itself is still stored.
QJsonValue minutesOuNul(const QJsonValue &v) { return entierOuNul(v, plausible::kMinutesMax); }

QJsonValue texteOuNul(const QJsonValue &v) { return v.isString() ? v : QJsonValue(QJsonValue::Null); }

// The episode objects of a season answer: a missing list counts as empty.
QList<QJsonObject> episodesDeLaReponse(const QJsonValue &corps)
{
    // Throwing leads seasonEpisodes to its failure branch, so an unreadable answer does not
    // replace cached episodes. An object without a list passes instead, and ends as a season known
    // to be empty.
    if (!corps.isObject())
        throw std::runtime_error("reponse illisible");
    QList<QJsonObject> episodes;
    // An entry that is not an object yields five nulls, and is dropped later for want of a number.
    for (const QJsonValue &v : corps.toObject().value(u"episodes").toArray()) {
        const QJsonObject o = v.toObject();
        episodes.append(QJsonObject{{QStringLiteral("episode_number"), numeroOuNul(o.value(u"episode_number"))},
                                    {QStringLiteral("name"), texteOuNul(o.value(u"name"))},
                                    {QStringLiteral("overview"), texteOuNul(o.value(u"overview"))},
                                    {QStringLiteral("still_path"), texteOuNul(o.value(u"still_path"))},
                                    {QStringLiteral("runtime"), minutesOuNul(o.value(u"runtime"))}});
    }
    return episodes;
}

// Serves columns of text and integers: a fraction is cut towards zero, and any other JSON kind
// gives a default ValeurSql.
ValeurSql valeurSql(const QJsonValue &v)
{
    if (v.isString())
        return v.toString();
    if (v.isDouble())
        return static_cast<qint64>(v.toDouble());
    return {};
}

} // namespace

// The filter on the episode number hides the sentinel, while the date query below still counts it.
// A marked season therefore reads as no episodes with a real date, which differs from a season
// never fetched, whose date is 0.
EtatDeSaison TmdbClient::lireSaison(qint64 id, qint64 season)
{
    Connexion &c = db_.connexion();
    EtatDeSaison etat;
    for (const LigneSql &l :
         c.lire(QStringLiteral("SELECT episode, name, overview, still, runtime FROM tmdb_episodes "
                               "WHERE tmdb_id = ? AND season = ? AND episode >= 0 ORDER BY episode;"),
                {id, season})) {
        TmdbEpisode e;
        e.episode = l[0].entier();
        e.name = l[1].texteOuRien();
        e.overview = l[2].texteOuRien();
        e.still = l[3].texteOuRien();
        e.runtime = l[4].entierOuRien();
        etat.eps.insert(e.episode, e);
    }
    // MAX over no rows is NULL, hence the fallback to 0, which seasonEpisodes takes as long out of
    // date.
    if (const std::optional<ValeurSql> date = c.valeur(
            QStringLiteral("SELECT MAX(fetched_at) FROM tmdb_episodes WHERE tmdb_id = ? AND season = ?;"), {id, season}))
        etat.fetchedAt = date->entierOuRien().value_or(0);
    return etat;
}

// Replaces the season as a whole within one transaction, so readers see either the old rows or the
// new ones, and a failure midway loses nothing.
void TmdbClient::ecrireSaison(qint64 id, qint64 season, const QList<QJsonObject> &episodes, qint64 at)
{
    Connexion &c = db_.connexion();
    c.executer(QStringLiteral("BEGIN;"));
    try {
        // Removes episodes the new answer no longer lists, and an earlier sentinel with them.
        c.executer(QStringLiteral("DELETE FROM tmdb_episodes WHERE tmdb_id = ? AND season = ?;"), {id, season});
        int inseres = 0;
        {
            // The inner block ends the life of the prepared statement before COMMIT runs.
            Instruction inserer = c.preparer(
                QStringLiteral("INSERT OR REPLACE INTO tmdb_episodes(tmdb_id, season, episode, name, overview, still, "
                               "runtime, fetched_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?);"));
            for (const QJsonObject &o : episodes) {
                const QJsonValue numero = numeroOuNul(o.value(u"episode_number"));
                if (numero.isNull())
                    continue;
                inserer.executer({id, season, static_cast<qint64>(numero.toDouble()), valeurSql(o.value(u"name")),
                                  valeurSql(o.value(u"overview")), valeurSql(o.value(u"still_path")),
                                  valeurSql(minutesOuNul(o.value(u"runtime"))), at});
                ++inseres;
            }
        }
        // An empty season still needs a row to carry its date; without one, each later call would
        // fetch it again.
        if (inseres == 0)
            _writeSeasonSentinel(id, season, at);
        c.executer(QStringLiteral("COMMIT;"));
    } catch (...) {
        // The error goes on to the caller once the transaction has been dealt with.
        annulerSansMasquer(c, QStringLiteral("tmdb"));
        throw;
    }
}

// Episode -1 lies below the range lireSaison returns, so the row acts purely as a date. How long
// it holds off a new fetch depends on `at`, which may be set in the past for that purpose.
void TmdbClient::_writeSeasonSentinel(qint64 id, qint64 season, qint64 at)
{
    db_.connexion().executer(QStringLiteral("INSERT OR REPLACE INTO tmdb_episodes(tmdb_id, season, episode, name, "
                                            "overview, still, runtime, fetched_at) VALUES (?, ?, -1, NULL, NULL, "
                                            "NULL, NULL, ?);"),
                             {id, season, at});
}

// Answers from the cache while it is fresh, otherwise fetches, stores and returns the season. Once
// the cache has been read, a failure no longer reaches the caller: it gets the older episodes, or
// an empty map after a sentinel has been written.
QCoro::Task<QMap<qint64, TmdbEpisode>> TmdbClient::seasonEpisodes(qint64 id, qint64 season)
{
    const std::shared_ptr<bool> vivant = vivant_;
    const qint64 now = maintenantLocal().toSecsSinceEpoch();
    // Evaluated anew at each use because the client can close during a wait. It reads members, so
    // after a co_await it may be called only once `vivant` has been tested.
    const auto auFond = [this] { return executeur_ && contexte_ && !ferme_; };

    EtatDeSaison enCache;
    if (auFond()) {
        QFuture<std::optional<EtatDeSaison>> lecture =
            executeur_->demander(DemandeLireSaisonTmdb{id, season}, contexte_());
        const std::optional<EtatDeSaison> lu = co_await lecture;
        if (!*vivant)
            co_return lu ? lu->eps : QMap<qint64, TmdbEpisode>{};
        // A job that yields nothing leaves the cache empty and dated 0, so the fetch below goes
        // ahead.
        if (lu)
            enCache = *lu;
    } else {
        enCache = lireSaison(id, season);
    }
    // Freshness depends on the date alone: an empty season with a recent sentinel returns here
    // too, without a request.
    if (now - enCache.fetchedAt < kFraicheurSaisonS)
        co_return enCache.eps;

    try {
        QCoro::Task<QJsonValue> envoi =
            obtenir(QStringLiteral("/tv/") + QString::number(id) + QStringLiteral("/season/") + QString::number(season), {});
        const QJsonValue corps = co_await envoi;
        if (!*vivant)
            co_return enCache.eps;
        const QList<QJsonObject> episodes = episodesDeLaReponse(corps);
        // Read back after writing, so that the result holds what was stored, without the skipped
        // entries.
        if (!auFond()) {
            ecrireSaison(id, season, episodes, now);
            co_return lireSaison(id, season).eps;
        }
        QFuture<std::optional<QMap<qint64, TmdbEpisode>>> ecriture =
            executeur_->demander(DemandeEcrireSaisonTmdb{id, season, episodes, now}, contexte_());
        const std::optional<QMap<qint64, TmdbEpisode>> ecrits = co_await ecriture;
        // If the write yields nothing, the older episodes are returned. No member is touched after
        // this last wait, so the flag need not be tested again.
        co_return ecrits ? *ecrits : enCache.eps;
    } catch (const std::exception &erreur) {
        // Older episodes are better than none. Their date is left as it is, so the next call tries
        // the fetch again.
        if (!*vivant || !enCache.eps.isEmpty())
            co_return enCache.eps;
        const auto *http = dynamic_cast<const ErreurHttp *>(&erreur);
        const bool absente = http && http->statut() == 404;
        // A 404 is dated now and holds for the full freshness period. Any other failure is
        // backdated so that it expires after the retry delay: with a period of 100 and a delay of
        // 10, the row is dated now - 90 and turns stale 10 seconds later.
        const qint64 date = absente ? now : now - kFraicheurSaisonS + kReessaiSaisonS;
        try {
            if (auFond()) {
                // The job is not awaited: the answer is already known to be empty and does not
                // depend on the mark.
                QFuture<std::optional<bool>> envoi =
                    executeur_->demander(DemandeSentinelleSaisonTmdb{id, season, date}, contexte_());
                Q_UNUSED(envoi);
            } else {
                _writeSeasonSentinel(id, season, date);
            }
        } catch (const std::exception &ecriture) {
            // An unmarked season only means that the next call asks TMDB again, so the error is
            // logged and goes no further.
            torvJournal(QStringLiteral("tmdb: saison %1/%2 non marquee (%3 : %4)")
                            .arg(id)
                            .arg(season)
                            .arg(typeDeLErreur(ecriture), texteDeLErreur(ecriture)));
        }
        co_return enCache.eps;
    }
}

// Handles series numbered throughout on one side and per season on the other. TMDB episodes 13 to
// 24 against panel numbers 1 to 12 give an offset of 12, and the result is keyed 1 to 12.
QMap<qint64, TmdbEpisode> alignerLesEpisodesTmdb(const QMap<qint64, TmdbEpisode> &tmdb,
                                                 const QList<qint64> &panelNumbers)
{
    QList<qint64> panel = panelNumbers;
    std::sort(panel.begin(), panel.end());
    // QMap keys come sorted.
    const QList<qint64> numeros = tmdb.keys();
    // With one side empty there is nothing to compare, and the episodes keep their own numbers.
    if (panel.isEmpty() || numeros.isEmpty())
        return tmdb;
    // Numbers come from stored rows and answers: an offset or a shifted
    // number that leaves 64 bits matches nothing, rather than wrapping onto
    // an unrelated episode.
    QList<qint64> candidats{0};
    // Besides no shift at all, only two offsets are tried: the one that lines up the first numbers
    // and the one that lines up the last. They differ when either side has gaps or extra episodes.
    for (const auto &[t, p] : {std::pair{numeros.first(), panel.first()}, std::pair{numeros.last(), panel.last()}}) {
        qint64 d = 0;
        if (!qSubOverflow(t, p, &d) && !candidats.contains(d))
            candidats.append(d);
    }
    qint64 meilleur = 0;
    qsizetype meilleurCompte = -1;
    for (const qint64 decalage : candidats) {
        // Counts the panel numbers that fall on an existing TMDB episode once shifted.
        const qsizetype compte = std::count_if(panel.begin(), panel.end(), [&](qint64 n) {
            qint64 cle = 0;
            return !qAddOverflow(n, decalage, &cle) && tmdb.contains(cle);
        });
        // The strict comparison lets the earlier candidate win a tie, and 0 comes first, so
        // numbers are shifted only when that matches more of them. Starting from -1 makes the
        // first candidate count even with no match.
        if (compte > meilleurCompte) {
            meilleur = decalage;
            meilleurCompte = compte;
        }
    }
    // Fewer than half matched means the numberings are unrelated, and no episode data is better
    // than wrong data. For 12 panel numbers, 5 matches give an empty map and 6 are accepted.
    if (2 * meilleurCompte < panel.size())
        return {};
    if (meilleur == 0)
        return tmdb;
    QMap<qint64, TmdbEpisode> aligne;
    // Every episode is shifted, including those the panel lacks: with an offset of 12, TMDB
    // episode 25 becomes 13.
    for (auto it = tmdb.begin(); it != tmdb.end(); ++it) {
        qint64 cle = 0;
        if (!qSubOverflow(it.key(), meilleur, &cle))
            aligne.insert(cle, it.value());
    }
    return aligne;
}

} // namespace quelso
