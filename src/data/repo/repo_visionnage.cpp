// Watch progress: the progress write with its watched rule and its floor, the
// reads of one item and of a series' watched episodes with the pending writes
// folded in, and the list of items resumed on another device.
#include "core/db.h"
#include "data/carnet_visionnage.h"
#include "data/repo/repo.h"
#include "data/repo/repo_outils.h"

#include <algorithm>

namespace quelso {

namespace {

// Shorter items are not recorded at all.
constexpr qint64 kDureeMinimaleS = 60;

// The last three minutes of a film are its end credits: stopping there is
// having seen it. A stream is often much shorter than its listing says, and a
// short one has no such credits: there only its last tenth counts, so that
// stopping 22 s before the end of a 90 s stream leaves it to be resumed.
bool estVu(qint64 position, qint64 duree)
{
    // On a 2000 s item the credits are min(180, 200) = 180 s, so 1820 s counts as seen although
    // its ratio is 0.91. On a 90 s one they are 9 s: 81 s is seen, 68 s is not. A zero duration
    // gives ratio 0 and is never seen.
    const double ratio = duree > 0 ? double(position) / double(duree) : 0.0;
    const double generiqueS = std::min(180.0, double(duree) / 10.0);
    return ratio >= 0.92 || (double(duree - position) <= generiqueS && ratio >= 0.5);
}

} // namespace

// Queues one insert-or-update for the item along with the state that readers fold in while it
// waits, then notifies. Nothing is read from the watch row here: what to keep of an existing one
// is decided by the statement when it runs.
void Repo::saveProgress(qint64 profileId, const QString &itemType, const QString &itemKey, qint64 positionS,
                        qint64 durationS)
{
    if (durationS < kDureeMinimaleS)
        return;
    const bool sousLePlancher = positionS < kPlancherDeProgressionS;
    const bool vu = estVu(positionS, durationS);
    // Only an episode whose key yields a stream gets a series group, looked up when the statement
    // runs. If several sources hold that stream, the active source's episode is preferred; -1
    // stands for no active source.
    const std::optional<QString> flux = itemType == kTypeEpisode ? streamOfKey(itemKey) : std::nullopt;

    // The floor is kept by the statement itself: the write may be applied
    // long after it was queued, over a position written since.
    const QString groupe =
        flux ? QStringLiteral("(SELECT s.group_key FROM episodes e JOIN series s ON s.id = e.series_pk WHERE "
                              "e.stream_id = ? ORDER BY CASE WHEN e.source_id = COALESCE((SELECT id FROM sources "
                              "WHERE active = 1 ORDER BY id LIMIT 1), -1) THEN 0 ELSE 1 END LIMIT 1)")
             : QStringLiteral("NULL");
    // With 1200 s stored, a proposed 5 s keeps the old position, duration and watched mark, while
    // updated_at still moves and a missing group is filled in. A proposed 40 s replaces the 1200
    // s, so rewinding works above the floor. The 30 repeats kPlancherDeProgressionS and the two
    // must change together.
    const QString garde = QStringLiteral("excluded.position_s < 30 AND watch.position_s > excluded.position_s");
    const QString sql =
        QStringLiteral("INSERT INTO watch(profile_id, item_type, item_key, position_s, duration_s, watched, "
                       "updated_at, series_group) VALUES (?, ?, ?, ?, ?, ?, ?, ")
        + groupe
        + QStringLiteral(") ON CONFLICT(profile_id, item_type, item_key) DO UPDATE SET position_s = CASE WHEN ")
        + garde + QStringLiteral(" THEN watch.position_s ELSE excluded.position_s END, duration_s = CASE WHEN ")
        + garde + QStringLiteral(" THEN watch.duration_s ELSE excluded.duration_s END, watched = CASE WHEN ") + garde
        + QStringLiteral(" THEN watch.watched ELSE excluded.watched END, updated_at = excluded.updated_at, "
                         "series_group = COALESCE(excluded.series_group, watch.series_group);");
    // The order follows the placeholders: seven values, then the stream of the group lookup if
    // there is one. The time is taken now, so a write applied late still carries the moment of
    // viewing.
    Parametres args{profileId, itemType, itemKey, positionS, durationS, vu ? 1 : 0,
                    maintenantLocal().toSecsSinceEpoch()};
    if (flux)
        args.emplace_back(*flux);

    OptionsDeGeste options;
    options.etat = std::make_shared<EffetProgression>(profileId, itemType, itemKey, positionS, durationS, vu);
    options.visionnage = true;
    // A position under the floor gets a different replacement mode from an ordinary one, since
    // both go out under the same key for the same item.
    options.remplacement = sousLePlancher ? Remplacement::jamais : Remplacement::progression;
    if (sousLePlancher) {
        // The query finds a row just when the statement's guard would hold: this branch covers the
        // floor, and the comparison covers the larger stored position. The message then reports
        // both the proposed and the kept position.
        options.constat = ConstatDeGeste{
            QStringLiteral("SELECT position_s FROM watch WHERE profile_id = ? AND item_type = ? AND item_key = ? "
                           "AND position_s > ?;"),
            {profileId, itemType, itemKey, positionS},
            QStringLiteral("progression SUSPECTE refusee ") + itemType + QLatin1Char(' ') + itemKey
                + QStringLiteral(" : ") + QString::number(positionS)
                + QStringLiteral("s proposees, {valeur}s tenues (plancher 30s)")};
    }
    // One key per profile, type and item, so successive saves of the same item share it.
    const QString cle = QStringLiteral("watch|") + QString::number(profileId) + QLatin1Char('|') + itemType
                        + QLatin1Char('|') + itemKey;
    db_.ecrireGeste(cle, {EcritureSql{sql, std::move(args)}}, std::move(options));
    notifyWatch();
}

std::optional<WatchEntry> Repo::progressOf(qint64 profileId, const QString &itemType, const QString &itemKey,
                                           const std::optional<QString> &groupe, std::optional<qint64> seriePk)
{
    const std::vector<LigneSql> lignes =
        lire(QStringLiteral("SELECT * FROM watch WHERE profile_id = ? AND item_type = ? AND item_key = ?;"),
             {profileId, itemType, itemKey});
    std::optional<WatchEntry> stocke;
    if (!lignes.empty())
        stocke = WatchEntry::fromRow(lignes.front());
    // With nothing waiting, the stored row is already the answer and the folding is skipped.
    if (db_.gestesEnAttente().empty())
        return stocke;
    return plierLeCarnet(stocke, db_.etatsEnAttente(), itemKey, groupe, profileId, seriePk, itemType);
}

// Returns the keys in the order of the series' episodes, by one of two routes: a single query when
// no write is pending, otherwise a fold of the pending states over each stored entry.
QStringList Repo::watchedEpisodeKeys(qint64 profileId, qint64 seriesPk)
{
    const std::vector<Episode> liste = episodes(seriesPk);
    if (liste.empty())
        return {};
    QStringList cles;
    for (const Episode &e : liste) {
        const QString cle = episodeKey(e);
        // Two episodes may give the same key; it is kept once, at its first place.
        if (!cles.contains(cle))
            cles.append(cle);
    }
    QStringList vus;
    if (db_.gestesEnAttente().empty()) {
        // The query covers every series of the profile, so the set is then filtered by this
        // series' keys.
        QSet<QString> enBase;
        for (const LigneSql &l : lire(QStringLiteral("SELECT item_key FROM watch WHERE profile_id = ? AND item_type = "
                                                     "'episode' AND watched = 1;"),
                                      {profileId}))
            enBase.insert(texteRequis(l, u"item_key"));
        for (const QString &cle : cles) {
            if (enBase.contains(cle))
                vus.append(cle);
        }
        return vus;
    }
    // Unwatched entries are needed here as well, since a pending write can change the watched mark
    // either way.
    const EtatDesEpisodes stockes = etatDesEpisodes(profileId, liste);
    const std::optional<SeriesItem> serie = seriesByPk(seriesPk);
    const std::optional<QString> groupe = serie ? std::optional<QString>(serie->groupKey) : std::nullopt;
    const EtatsDuCarnet etats = db_.etatsEnAttente();
    for (const QString &cle : cles) {
        const auto it = stockes.entrees.constFind(cle);
        const std::optional<WatchEntry> stocke =
            it == stockes.entrees.constEnd() ? std::nullopt : std::optional<WatchEntry>(*it);
        const std::optional<WatchEntry> plie =
            plierLeCarnet(stocke, etats, cle, groupe, profileId, seriesPk, kTypeEpisode.toString());
        if (plie && plie->watched)
            vus.append(cle);
    }
    return vus;
}

void Repo::clearResumedElsewhere(const QString &itemType, const QString &itemKey)
{
    // The list is stored as text with one "type|key" per line; this is the exact line to take out.
    const QString ligne = itemType + QLatin1Char('|') + itemKey;
    OptionsDeGeste options;
    options.kv = repo_outils::kLignesReprisesAilleurs;
    options.retireLigneKv = ligne;
    // The text is wrapped in line feeds so that whole lines are matched: "vod|1" does not touch
    // "vod|12". Removing b from a, b, c replaces it and its two line feeds by one, and the trim
    // drops the outer ones, leaving a, c. The instr test leaves the row unwritten when the line is
    // absent.
    db_.ecrireGeste(QStringLiteral("kv-ligne|") + repo_outils::kLignesReprisesAilleurs + QLatin1Char('|') + ligne,
                    {EcritureSql{QStringLiteral("UPDATE kv SET value = trim(replace(char(10) || value || char(10), "
                                                "char(10) || ?2 || char(10), char(10)), char(10)) WHERE key = ?1 AND "
                                                "instr(char(10) || value || char(10), char(10) || ?2 || char(10)) > 0;"),
                                 {repo_outils::kLignesReprisesAilleurs, ligne}}},
                    std::move(options));
}

} // namespace quelso
