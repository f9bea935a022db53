// The programme guide as the repository reads it: a channel's programmes in a
// time window, what is on now and next (memoised for the current minute, since
// the channel list asks it for every channel in view), and whether and until
// when a guide exists.
#include "core/db.h"
#include "data/import/guide_xmltv.h"
#include "data/repo/repo.h"
#include "data/repo/repo_outils.h"

namespace quelso {

using repo_outils::entierDe;
using repo_outils::texteDe;

namespace {

// A programme that began longer ago than this is never "now".
constexpr qint64 kAncienneteMaxS = 86400;

// Builds an entry even from an incomplete row: a missing channel id or title becomes empty text
// and a missing time becomes epoch second 0. Only the description keeps its absence.
EpgEntry programmeDeLigne(const LigneSql &l)
{
    EpgEntry e;
    e.channelId = texteDe(l, QStringLiteral("channel_id")).value_or(QString());
    e.start = dateDepuisEpoque(entierDe(l, QStringLiteral("start_ts")).value_or(0));
    e.stop = dateDepuisEpoque(entierDe(l, QStringLiteral("stop_ts")).value_or(0));
    e.title = texteDe(l, QStringLiteral("title")).value_or(QString());
    e.descr = texteDe(l, QStringLiteral("descr"));
    return e;
}

// Rounds down on both sides of the epoch, so each minute number covers exactly 60000 ms. At -1 ms
// the sum is (-1 - 59999) / 60000 = -1, where a plain division would truncate to 0 and merge that
// minute with the next one.
qint64 minuteDe(const QDateTime &instant)
{
    const qint64 ms = instant.toMSecsSinceEpoch();
    return ms >= 0 ? ms / 60000 : (ms - 59999) / 60000;
}

} // namespace

// Keeps every programme that overlaps the window, not just those inside it. For 20:00 to 22:00,
// one running from 19:30 to 20:30 is returned, while one that ends at 20:00 sharp or starts at
// 22:00 sharp is not.
std::vector<EpgEntry> Repo::programmes(const QString &channelId, const QDateTime &from, const QDateTime &to,
                                       qint64 sourceId)
{
    std::vector<EpgEntry> liste;
    for (const LigneSql &l : lire(QStringLiteral("SELECT * FROM epg WHERE channel_id = ? COLLATE NOCASE AND stop_ts > ? "
                                                 "AND start_ts < ? AND source_id = ? ORDER BY start_ts;"),
                                  {channelId, from.toSecsSinceEpoch(), to.toSecsSinceEpoch(), sourceId}))
        liste.push_back(programmeDeLigne(l));
    return liste;
}

MaintenantEtEnsuite Repo::nowNext(const std::optional<QString> &channelId, qint64 sourceId)
{
    if (!channelId || channelId->isEmpty())
        return {};
    const QDateTime maintenant = maintenantLocal();
    const qint64 minute = minuteDe(maintenant);
    // The whole memo falls when the minute number differs, including when the clock moves back.
    // Within a minute the answer is frozen: a programme starting at 20:15:30 may show as current
    // only from 20:16:00.
    if (minute != minuteNowNext_) {
        memoNowNext_.clear();
        minuteNowNext_ = minute;
    }
    // The source id belongs to the key because the query is bound to one source, and two sources
    // may use the same channel id.
    const QString cle = *channelId + u'|' + QString::number(sourceId);
    const auto memo = memoNowNext_.constFind(cle);
    if (memo != memoNowNext_.constEnd())
        return *memo;

    const qint64 t = maintenant.toSecsSinceEpoch();
    // Finished programmes are excluded, so the earliest remaining row is either the running one or
    // the next one. Two rows are therefore enough to fill the pair.
    const std::vector<LigneSql> lignes =
        lire(QStringLiteral("SELECT * FROM epg WHERE channel_id = ? COLLATE NOCASE AND start_ts > ? AND stop_ts > ? "
                            "AND source_id = ? ORDER BY start_ts LIMIT 2;"),
             {*channelId, t - kAncienneteMaxS, t, sourceId});
    MaintenantEtEnsuite paire;
    if (!lignes.empty()) {
        EpgEntry premier = programmeDeLigne(lignes.front());
        // A programme that starts exactly now counts as running. If the first row is still to
        // come, nothing is on: the first half stays empty and that row becomes the next programme.
        if (premier.start.toSecsSinceEpoch() <= t) {
            paire.first = std::move(premier);
            if (lignes.size() > 1)
                paire.second = programmeDeLigne(lignes[1]);
        } else {
            paire.second = std::move(premier);
        }
    }
    // An empty pair is stored too, so a channel without a guide costs one query a minute rather
    // than one per call.
    memoNowNext_.insert(cle, paire);
    return paire;
}

// The comparison is strict: a programme that ends exactly at the given second does not count as
// guide.
bool Repo::hasEpg(const QDateTime &after, std::optional<qint64> sourceId)
{
    const qint64 apres = after.toSecsSinceEpoch();
    const std::optional<ValeurSql> v =
        sourceId ? db_.connexion().valeur(
                       QStringLiteral("SELECT EXISTS(SELECT 1 FROM epg WHERE stop_ts > ? AND source_id = ? LIMIT 1);"),
                       {apres, *sourceId})
                 : db_.connexion().valeur(QStringLiteral("SELECT EXISTS(SELECT 1 FROM epg WHERE stop_ts > ? LIMIT 1);"),
                                          {apres});
    return v && v->type() == ValeurSql::Type::Entier && v->entier() > 0;
}

namespace {

// The aggregate is spliced into the SQL text, not bound, so callers must pass a fixed expression.
// MIN or MAX over no rows gives NULL, which fails the integer test and becomes an absent date
// rather than 1970.
std::optional<QDateTime> bornePourLaSource(Connexion &c, const QString &agregat, std::optional<qint64> sourceId)
{
    const std::optional<ValeurSql> v =
        sourceId ? c.valeur(QStringLiteral("SELECT ") + agregat + QStringLiteral(" FROM epg WHERE source_id = ?;"),
                            {*sourceId})
                 : c.valeur(QStringLiteral("SELECT ") + agregat + QStringLiteral(" FROM epg;"));
    if (!v || v->type() != ValeurSql::Type::Entier)
        return std::nullopt;
    return dateDepuisEpoque(v->entier());
}

} // namespace

// Without a source id the fallback builds one key per row of sources, so a value left under the id
// of a removed source is ignored. The CAST makes MAX compare numbers: as text, 9 would beat 10.
std::optional<QDateTime> Repo::finDuGuide(std::optional<qint64> sourceId)
{
    if (std::optional<QDateTime> fin = bornePourLaSource(db_.connexion(), QStringLiteral("MAX(stop_ts)"), sourceId))
        return fin;
    // No programme kept: the last end of a guide received out of date.
    const std::optional<ValeurSql> v =
        sourceId ? db_.connexion().valeur(QStringLiteral("SELECT CAST(value AS INTEGER) FROM kv WHERE key = ?;"),
                                          {cleDeLaFinPerimee(*sourceId)})
                 : db_.connexion().valeur(QStringLiteral("SELECT MAX(CAST(value AS INTEGER)) FROM kv WHERE key IN "
                                                         "(SELECT ? || id FROM sources);"),
                                          {kPrefixeDeLaFinPerimee.toString()});
    if (!v || v->type() != ValeurSql::Type::Entier)
        return std::nullopt;
    return dateDepuisEpoque(v->entier());
}

// Has no fallback like the one for the end, so an end may be known while the start is absent.
std::optional<QDateTime> Repo::debutDuGuide(std::optional<qint64> sourceId)
{
    return bornePourLaSource(db_.connexion(), QStringLiteral("MIN(start_ts)"), sourceId);
}

} // namespace quelso
