// Films, series and episodes: the play loads with their resume position, the
// versions of a work (own rows and metadata twins), single and bulk lookups,
// and the stored state of a series' episodes.
#include "core/db.h"
#include "data/naming.h"
#include "data/repo/repo.h"
#include "data/repo/repo_outils.h"

#include <QSet>

#include <chrono>

namespace quelso {

using repo_outils::entierDe;
using repo_outils::placeholders;
using repo_outils::texteDe;

namespace {

// A stored position this long or more resumes (when the item is not watched).
constexpr qint64 kRepriseMinimaleS = 6;

} // namespace

// ---- Play loads ------------------------------------------------------------------

bool Repo::autoResume()
{
    // Only the exact text "false" switches resuming off; an absent preference or any other value
    // leaves it on.
    const std::optional<QString> valeur = db_.getKv(QStringLiteral("pref.auto_resume"));
    return !(valeur && *valeur == u"false");
}

namespace {

// Turns a watch entry into a start offset: 5 s gives none, 6 s gives 6000 ms, and a watched item
// starts from the beginning whatever its position.
std::optional<std::chrono::milliseconds> reprise(const std::optional<WatchEntry> &entree)
{
    if (!entree || entree->watched || entree->positionS < kRepriseMinimaleS)
        return std::nullopt;
    return std::chrono::seconds(entree->positionS);
}

} // namespace

// Gives no load when the film's source row is gone or no remote address can be built for it.
// Callers must handle the empty result before they start playback.
std::optional<PlayLoad> Repo::playVod(const VodItem &film, std::optional<qint64> profileId)
{
    const std::optional<Source> source = sourceById(film.sourceId);
    if (!source)
        return std::nullopt;
    const std::optional<QString> distante = adresseDistanteDuFilm(film, *source);
    if (!distante)
        return std::nullopt;
    const QString cle = vodKey(film);
    PlayLoad charge;
    charge.url = sourceUrl(kTypeFilm.toString(), cle, *distante);
    charge.title = film.cleanName;
    charge.subtitle = film.versionLabel;
    charge.itemType = kTypeFilm.toString();
    charge.itemKey = cle;
    // Without a profile no progress is read and the start offset stays unset. The preference is
    // checked first, so a viewer who turned resuming off costs no progress lookup.
    if (profileId && autoResume())
        charge.startAt = reprise(progressOf(*profileId, kTypeFilm.toString(), cle, film.groupKey));
    charge.headers = entetesDe(*source);
    charge.isLive = false;
    charge.groupKey = film.groupKey;
    return charge;
}

// The source, and so the address and headers, come from the episode, while the title, group key
// and series id come from the series passed in. The caller must pass the series that owns the
// episode, as nothing here checks that they match.
std::optional<PlayLoad> Repo::playEpisode(const SeriesItem &serie, const Episode &episode,
                                          std::optional<qint64> profileId)
{
    const std::optional<Source> source = sourceById(episode.sourceId);
    if (!source)
        return std::nullopt;
    const std::optional<QString> distante = adresseDistanteDeLEpisode(episode, source);
    if (!distante)
        return std::nullopt;
    const QString cle = episodeKey(episode);
    PlayLoad charge;
    charge.url = sourceUrl(kTypeEpisode.toString(), cle, *distante);
    charge.title = serie.cleanName;
    charge.subtitle = sousTitreDEpisode(episode, serie.cleanName);
    charge.itemType = kTypeEpisode.toString();
    charge.itemKey = cle;
    if (profileId && autoResume())
        charge.startAt = reprise(progressOf(*profileId, kTypeEpisode.toString(), cle, serie.groupKey, episode.seriesPk));
    charge.headers = entetesDe(*source);
    charge.isLive = false;
    charge.episodeId = episode.id;
    charge.groupKey = serie.groupKey;
    charge.seriesId = serie.id;
    return charge;
}

// Builds the load from the downloads row alone, without looking up a source or a catalogue row, so
// it can serve an item whose source is gone. That is also why no headers are set: the address is
// the local file.
std::optional<PlayLoad> Repo::playKeptDownload(const QString &itemType, const QString &itemKey,
                                               std::optional<qint64> profileId)
{
    const std::vector<LigneSql> lignes =
        lire(QStringLiteral("SELECT title, subtitle, group_key FROM downloads WHERE item_type = ? AND item_key = ? "
                            "AND status = 'termine';"),
             {itemType, itemKey});
    // The local file lookup may be unset, so it is tested before it is called below. A row in any
    // other status than 'termine' is not found by the query at all.
    if (lignes.empty() || !fichierLocal_)
        return std::nullopt;
    // The file itself, checked as every play load checks it.
    const std::optional<QString> fichier = fichierLocal_(itemType, itemKey);
    if (!fichier)
        return std::nullopt;
    const LigneSql &l = lignes.front();
    PlayLoad charge;
    charge.url = *fichier;
    charge.title = texteDe(l, QStringLiteral("title")).value_or(QString());
    charge.subtitle = texteDe(l, QStringLiteral("subtitle"));
    charge.itemType = itemType;
    charge.itemKey = itemKey;
    charge.groupKey = texteDe(l, QStringLiteral("group_key"));
    if (profileId && autoResume())
        charge.startAt = reprise(progressOf(*profileId, itemType, itemKey, charge.groupKey));
    charge.isLive = false;
    return charge;
}

// ---- Versions ----------------------------------------------------------------------

std::vector<VodItem> Repo::vodVersions(const QString &groupKey, const QString &cleanName, std::optional<qint64> year)
{
    // The overlay is applied to these fresh items and not to the rows they come from, so the rows
    // memoised by lignesVersions stay as the table gave them.
    std::vector<VodItem> films;
    for (const LigneSql &l : lignesVersions(QStringLiteral("vod"), QStringLiteral("movie"), groupKey, year, cleanName))
        films.push_back(VodItem::fromRow(l));
    overlayVod(films);
    return films;
}

std::vector<SeriesItem> Repo::seriesVersions(const QString &groupKey, const QString &cleanName,
                                             std::optional<qint64> year)
{
    std::vector<SeriesItem> series;
    for (const LigneSql &l : lignesVersions(QStringLiteral("series"), QStringLiteral("tv"), groupKey, year, cleanName))
        series.push_back(SeriesItem::fromRow(l));
    overlaySeries(series);
    return series;
}

// Joins the group's own rows, which are memoised, with its metadata twins, which are read again at
// each call. Own rows come first, then twins, each part newest first, and no row id appears twice.
// The name is used only to judge the twins, which is why it is not in the memo key.
std::vector<LigneSql> Repo::lignesVersions(const QString &table, const QString &tmdbType, const QString &groupKey,
                                           std::optional<qint64> year, const QString &name)
{
    syncMemos();
    // For the film table, group key abc and year 1999 this gives "vod|abc|1999"; without a year it
    // ends with the bar, "vod|abc|", so the two requests never share an entry.
    const QString cleMemo = table + QLatin1Char('|') + groupKey + QLatin1Char('|')
                            + (year ? QString::number(*year) : QString());
    std::shared_ptr<const std::vector<LigneSql>> propres = memos_.versions.value(cleMemo);
    if (!propres) {
        propres = std::make_shared<const std::vector<LigneSql>>(versionRows(table, groupKey, year));
        memos_.versions.insert(cleMemo, propres);
    }
    // When the caller has no year, the newest own row lends its own, which gives the twin test
    // something to compare. It stays absent if that row has none, even when an older row has one.
    std::optional<qint64> y = year;
    if (!y && !propres->empty())
        y = entierDe(propres->front(), QStringLiteral("year"));

    // The memoised vector is shared and const, so the twins are added to a copy; otherwise they
    // would pile up in the memo.
    std::vector<LigneSql> resultat = *propres;
    QSet<qint64> vus;
    for (const LigneSql &l : resultat)
        vus.insert(l.valeur(QStringView(u"id")).entier());
    // A twin can already be among the own rows: with a year, versionRows also takes undated rows
    // filed under the yearless key, and that key may itself be a twin. The id set drops such
    // repeats.
    for (LigneSql &l : twinRows(table, tmdbType, groupKey, name, y)) {
        const qint64 id = l.valeur(QStringView(u"id")).entier();
        if (!vus.contains(id)) {
            vus.insert(id);
            resultat.push_back(std::move(l));
        }
    }
    return resultat;
}

// With a year, the rows of the yearless form of the key are added, but only those that have no
// year themselves, since a dated row there may be another work. The table name is spliced into the
// SQL, so it must be a fixed name and never outside text.
std::vector<LigneSql> Repo::versionRows(const QString &table, const QString &groupKey, std::optional<qint64> year)
{
    if (year) {
        if (const std::optional<QString> sansAnnee = groupKeyWithoutYear(groupKey)) {
            return lire(QStringLiteral("SELECT * FROM ") + table
                            + QStringLiteral(" WHERE group_key = ? OR (group_key = ? AND year IS NULL) ORDER BY "
                                             "added_ts DESC;"),
                        {groupKey, *sansAnnee});
        }
    }
    return lire(QStringLiteral("SELECT * FROM ") + table + QStringLiteral(" WHERE group_key = ? ORDER BY added_ts DESC;"),
                {groupKey});
}

// Finds the group keys whose cached metadata carries the same tmdb_id as this group. If the group
// has no cache row or no id, the inner query yields NULL, the comparison matches nothing and the
// result is empty. The year is the first four characters of the release or first air date:
// "1999-03-31" gives 1999.
Jumelles Repo::jumelles(const QString &tmdbType, const QString &groupKey)
{
    const std::vector<LigneSql> lignes = lire(
        QStringLiteral("SELECT group_key, title, CAST(SUBSTR(COALESCE(json_extract(extra_json, '$.release_date'), "
                       "json_extract(extra_json, '$.first_air_date')), 1, 4) AS INTEGER) AS an FROM tmdb_cache "
                       "WHERE item_type = ?1 AND tmdb_id IS NOT NULL AND tmdb_id = (SELECT tmdb_id FROM tmdb_cache "
                       "WHERE item_type = ?1 AND group_key = ?2);"),
        {tmdbType, groupKey});
    Jumelles j;
    for (const LigneSql &l : lignes) {
        // Title and year are each taken from the first row that has one, so they may come from
        // different rows. The group's own row takes part here and is left out only of the list of
        // other keys.
        if (!j.titre)
            j.titre = texteDe(l, QStringLiteral("title"));
        if (!j.annee)
            j.annee = entierDe(l, QStringLiteral("an"));
        const std::optional<QString> cle = texteDe(l, QStringLiteral("group_key"));
        if (cle && *cle != groupKey)
            j.autres.append(*cle);
    }
    return j;
}

// A shared metadata id only proposes candidates. Each row must still pass memeOeuvre, which weighs
// its name and year against those asked for and against the metadata, so rows that merely share an
// id are not taken as versions without that check.
std::vector<LigneSql> Repo::twinRows(const QString &table, const QString &tmdbType, const QString &groupKey,
                                     const QString &name, std::optional<qint64> year)
{
    const Jumelles j = jumelles(tmdbType, groupKey);
    // Leaving here avoids both a needless query and an IN list with no placeholder.
    if (j.autres.isEmpty())
        return {};
    Parametres args;
    for (const QString &cle : j.autres)
        args.emplace_back(cle);
    std::vector<LigneSql> gardees;
    for (LigneSql &l : lire(QStringLiteral("SELECT * FROM ") + table + QStringLiteral(" WHERE group_key IN (")
                                + placeholders(j.autres.size()) + QStringLiteral(") ORDER BY added_ts DESC;"),
                            args)) {
        if (memeOeuvre(name, texteDe(l, QStringLiteral("clean_name")).value_or(QString()), year,
                       entierDe(l, QStringLiteral("year")), j.annee, j.titre))
            gardees.push_back(std::move(l));
    }
    return gardees;
}

// ---- Single rows and bulk lookups ------------------------------------------------

std::optional<VodItem> Repo::vodByPk(qint64 id)
{
    const std::vector<LigneSql> lignes = lire(QStringLiteral("SELECT * FROM vod WHERE id = ?;"), {id});
    if (lignes.empty())
        return std::nullopt;
    // The overlay works on a list, so the single film is wrapped in a vector of one; it is the
    // overlaid element that is returned.
    std::vector<VodItem> films{VodItem::fromRow(lignes.front())};
    overlayVod(films);
    return films.front();
}

std::optional<SeriesItem> Repo::seriesByPk(qint64 id)
{
    const std::vector<LigneSql> lignes = lire(QStringLiteral("SELECT * FROM series WHERE id = ?;"), {id});
    if (lignes.empty())
        return std::nullopt;
    std::vector<SeriesItem> series{SeriesItem::fromRow(lignes.front())};
    overlaySeries(series);
    return series.front();
}

// Accepts only keys that start with "v:"; any other text gives nothing. A stream id may exist in
// several sources, so the row of the active source is preferred and a row from another source
// serves only when the active one has none.
std::optional<VodItem> Repo::vodByKey(const QString &cle)
{
    if (!cle.startsWith(QStringLiteral("v:")))
        return std::nullopt;
    const std::optional<QString> flux = streamOfKey(cle);
    if (!flux)
        return std::nullopt;
    const std::optional<Source> active = activeSource();
    // The -1 stands for no active source. As long as no source has that id, every row then sorts
    // alike and which one comes back is not defined.
    const std::vector<LigneSql> lignes =
        lire(QStringLiteral("SELECT * FROM vod WHERE stream_id = ? ORDER BY CASE WHEN source_id = ? THEN 0 ELSE 1 "
                            "END LIMIT 1;"),
             {*flux, active ? active->id : qint64(-1)});
    if (lignes.empty())
        return std::nullopt;
    std::vector<VodItem> films{VodItem::fromRow(lignes.front())};
    overlayVod(films);
    return films.front();
}

// Looks up many series at once. Ids that match no row are simply missing from the result, so
// callers must test for them. Unlike seriesByPk, no overlay is applied: the items are the table
// rows as read.
QHash<qint64, SeriesItem> Repo::seriesByPks(const std::vector<qint64> &ids)
{
    std::vector<qint64> distincts;
    QSet<qint64> vus;
    for (const qint64 id : ids) {
        if (!vus.contains(id)) {
            vus.insert(id);
            distincts.push_back(id);
        }
    }
    QHash<qint64, SeriesItem> series;
    // The ids are read in slices because SQLite limits how many parameters one statement may bind.
    for (const auto &tranche : chunks(distincts)) {
        const Parametres args(tranche.begin(), tranche.end());
        for (const LigneSql &l : lire(QStringLiteral("SELECT * FROM series WHERE id IN (")
                                          + placeholders(qsizetype(tranche.size())) + QStringLiteral(");"),
                                      args)) {
            SeriesItem s = SeriesItem::fromRow(l);
            series.insert(s.id, std::move(s));
        }
    }
    return series;
}

// The result is keyed by stream id, not by the item keys passed in, so a caller has to convert its
// key with streamOfKey before looking it up. Keys that yield no stream id are skipped, and
// repeated ones are asked for once.
QHash<QString, LigneSql> Repo::rowsByStream(const QString &table, const QStringList &cles)
{
    QStringList flux;
    QSet<QString> vus;
    for (const QString &cle : cles) {
        const std::optional<QString> id = streamOfKey(cle);
        if (id && !vus.contains(*id)) {
            vus.insert(*id);
            flux.append(*id);
        }
    }
    QHash<QString, LigneSql> lignes;
    if (flux.isEmpty())
        return lignes;
    const std::optional<Source> active = activeSource();
    for (const auto &tranche : chunks(flux)) {
        Parametres args(tranche.begin(), tranche.end());
        // The active source id must be added after the slice, because its placeholder in ORDER BY
        // comes after those of the IN list.
        args.emplace_back(active ? active->id : qint64(-1));
        for (LigneSql &l : lire(QStringLiteral("SELECT * FROM ") + table + QStringLiteral(" WHERE stream_id IN (")
                                    + placeholders(qsizetype(tranche.size()))
                                    + QStringLiteral(") ORDER BY CASE WHEN source_id = ? THEN 0 ELSE 1 END;"),
                                args)) {
            const QString id = texteRequis(l, u"stream_id");
            // Rows of the active source sort first, so the first row seen for a stream id is the
            // preferred one and later ones are dropped. This holds across slices because a stream
            // id is in one slice only.
            if (!lignes.contains(id))
                lignes.insert(id, std::move(l));
        }
    }
    return lignes;
}

// ---- Episodes -----------------------------------------------------------------------

std::vector<Episode> Repo::episodes(qint64 seriesPk)
{
    std::vector<Episode> liste;
    for (const LigneSql &l :
         lire(QStringLiteral("SELECT * FROM episodes WHERE series_pk = ? ORDER BY season, episode;"), {seriesPk}))
        liste.push_back(Episode::fromRow(l));
    return liste;
}

// Reads all of the profile's episode rows in one query and filters them here, so the cost follows
// the viewer's history rather than the length of the list. An episode without a watch row appears
// in neither result, and each key in the watched set also has its entry.
EtatDesEpisodes Repo::etatDesEpisodes(qint64 profileId, const std::vector<Episode> &liste)
{
    EtatDesEpisodes etat;
    if (liste.empty())
        return etat;
    QSet<QString> cles;
    for (const Episode &e : liste)
        cles.insert(episodeKey(e));
    for (const LigneSql &l :
         lire(QStringLiteral("SELECT * FROM watch WHERE profile_id = ? AND item_type = 'episode';"), {profileId})) {
        const QString cle = texteRequis(l, u"item_key");
        if (!cles.contains(cle))
            continue;
        WatchEntry entree = WatchEntry::fromRow(l);
        // The flag must be read before the entry is moved into the map just below.
        if (entree.watched)
            etat.vus.insert(cle);
        etat.entrees.insert(cle, std::move(entree));
    }
    return etat;
}

// Returns the audio language first, then the subtitle language. Blank text counts as nothing
// remembered; any other value is returned as stored, with its surrounding spaces.
std::pair<std::optional<QString>, std::optional<QString>> Repo::pistesMemorisees(const QString &cle)
{
    const auto langue = [&](const QString &prefixe) -> std::optional<QString> {
        std::optional<QString> valeur = db_.getKv(prefixe + cle);
        if (!valeur || valeur->trimmed().isEmpty())
            return std::nullopt;
        return valeur;
    };
    return {langue(QStringLiteral("track.audio.lang.")), langue(QStringLiteral("track.sub.lang."))};
}

} // namespace quelso
