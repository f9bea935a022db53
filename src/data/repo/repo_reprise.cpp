// The resume rail (one card per work started and not finished, an episode
// gone from the catalogue still shown through its series anchor), the scan of
// such lost episodes, the watch history, the items resumed on another device,
// key normalisation and the purge of empty progress rows.
#include "core/db.h"
#include "core/journal.h"
#include "data/repo/repo.h"
#include "data/repo/repo_outils.h"

namespace quelso {

using repo_outils::placeholders;

namespace {

// The resume range: 5 s at least, and under 92 % of a known duration.
const QString kDansLaPlage =
    QStringLiteral("position_s >= 5 AND (duration_s <= 0 OR position_s < 0.92 * duration_s)");
// 180 days of 86,400 seconds; `purgerProgressionVide` leaves empty rows younger than this alone.
constexpr qint64 kVieDUneLigneVideS = 15'552'000;

// The catalogue rows of a list of `watch` rows: films by stream, episodes by
// stream and the series of the episodes found.
struct Catalogue {
    // Films and episodes are keyed by stream, as `streamOfKey` reads it from an item key; series
    // are keyed by the `series_pk` of their episodes.
    QHash<QString, LigneSql> films;
    QHash<QString, LigneSql> episodes;
    QHash<qint64, SeriesItem> series;
};

// Reads all the catalogue rows in one go, so the loops of the callers make no query per row. The
// order matters: the series can be asked for only once the episodes are known.
Catalogue chercher(Repo &repo, const std::vector<LigneSql> &lignes)
{
    QStringList clesFilms;
    QStringList clesEpisodes;
    // Whatever is not a film goes with the episodes, so the rows given must be of these two types
    // only, as both callers' SQL ensures.
    for (const LigneSql &l : lignes)
        (texteRequis(l, u"item_type") == kTypeFilm ? clesFilms : clesEpisodes).append(texteRequis(l, u"item_key"));
    Catalogue c;
    c.films = repo.rowsByStream(QStringLiteral("vod"), clesFilms);
    c.episodes = repo.rowsByStream(QStringLiteral("episodes"), clesEpisodes);
    std::vector<qint64> pks;
    // `as_const` keeps the loop from detaching the hash, which would copy it if its data were
    // shared.
    for (const LigneSql &e : std::as_const(c.episodes))
        pks.push_back(entierRequis(e, u"series_pk"));
    c.series = repo.seriesByPks(pks);
    return c;
}

// The pointer leads into the hash: it holds only while the hash lives unchanged. Null means that
// the stream is not in the catalogue.
const LigneSql *trouver(const QHash<QString, LigneSql> &lignes, const QString &flux)
{
    const auto it = lignes.constFind(flux);
    return it == lignes.constEnd() ? nullptr : &*it;
}

// Lays the metadata over the films and series of the entries, in place.
template <class Entree>
void superposer(Repo &repo, std::vector<Entree> &entrees)
{
    // Works on copies: the items are gathered, overlaid as one batch, then copied back into their
    // entries.
    std::vector<VodItem> films;
    std::vector<SeriesItem> series;
    for (const Entree &e : entrees) {
        if (e.vod)
            films.push_back(*e.vod);
        if (e.series)
            series.push_back(*e.series);
    }
    repo.overlayVod(films);
    repo.overlaySeries(series);
    // Built after the overlay, on pointers into `films` and `series`, so neither vector may change
    // from here on. The source is part of the key because a stream id alone may not tell two
    // sources apart.
    QHash<QString, const VodItem *> parFilm;
    for (const VodItem &f : films)
        parFilm.insert(f.streamId + QLatin1Char('|') + QString::number(f.sourceId), &f);
    QHash<qint64, const SeriesItem *> parSerie;
    for (const SeriesItem &s : series)
        parSerie.insert(s.id, &s);
    for (Entree &e : entrees) {
        // The pointer is used without a test: each item was put in the list above, so it is found
        // as long as the overlay neither removes items nor changes their ids.
        if (e.vod)
            e.vod = *parFilm.value(e.vod->streamId + QLatin1Char('|') + QString::number(e.vod->sourceId));
        if (e.series)
            e.series = *parSerie.value(e.series->id);
    }
}

} // namespace

// ---- Resume rail ---------------------------------------------------------------------------

std::vector<ResumeEntry> Repo::continueWatching(qint64 profileId, std::optional<qint64> expiryDays)
{
    // Without an expiry the threshold is 0 and age excludes nothing; with 30 days it is now minus
    // 2,592,000 seconds.
    const qint64 seuil = expiryDays ? maintenantLocal().toSecsSinceEpoch() - *expiryDays * 86'400 : 0;
    // For a duration of 6000 s a row leaves the rail at 5520 s; with no known duration only the 5
    // s minimum counts. Newest first matters below, where the first row of a work makes its card.
    const std::vector<LigneSql> lignes =
        lire(QStringLiteral("SELECT item_type, item_key, position_s, duration_s, watched, updated_at, series_group "
                            "FROM watch WHERE profile_id = ? AND watched = 0 AND item_type IN ('vod','episode') AND ")
                 + kDansLaPlage
                 + QStringLiteral(" AND updated_at >= ? ORDER BY updated_at DESC, item_type, item_key LIMIT ?;"),
             {profileId, seuil, kLignesDeRepriseMax});
    const Catalogue cat = chercher(*this, lignes);

    // A first pass gathers the series groups of the episodes missing from the catalogue, so their
    // anchors are read together and not one by one.
    QStringList groupesPerdus;
    for (const LigneSql &l : lignes) {
        if (texteRequis(l, u"item_type") == kTypeFilm)
            continue;
        const std::optional<QString> flux = streamOfKey(texteRequis(l, u"item_key"));
        const std::optional<QString> groupe = texteOptionnel(l, u"series_group");
        if (flux && groupe && !cat.episodes.contains(*flux))
            groupesPerdus.append(*groupe);
    }
    const QHash<QString, AncreDeReprise> ancres = ancresDeReprise(groupesPerdus);

    std::vector<ResumeEntry> cartes;
    // Works that already have a card. As rows come newest first, the item watched last stands for
    // its work. The prefixes "v:" and "s:" keep a film and a series of the same group key apart.
    QSet<QString> oeuvres;
    int parAncre = 0;
    for (const LigneSql &l : lignes) {
        // The limit counts cards, not rows: rows skipped as duplicates or as gone do not use it
        // up.
        if (qsizetype(cartes.size()) >= kCartesDeRepriseMax)
            break;
        const QString cle = texteRequis(l, u"item_key");
        const QString type = texteRequis(l, u"item_type");
        const std::optional<QString> flux = streamOfKey(cle);
        if (!flux)
            continue;
        ResumeEntry carte;
        carte.entry = WatchEntry::fromRow(l);
        carte.entry.watched = false;
        carte.itemKey = cle;
        carte.itemType = type;
        if (type == kTypeFilm) {
            const LigneSql *film = trouver(cat.films, *flux);
            // A film gone from the catalogue gives no card: only episodes have an anchor to fall
            // back on.
            if (!film)
                continue;
            carte.vod = VodItem::fromRow(*film);
            const QString oeuvre = QStringLiteral("v:") + carte.vod->groupKey;
            if (oeuvres.contains(oeuvre))
                continue;
            oeuvres.insert(oeuvre);
            cartes.push_back(std::move(carte));
            continue;
        }
        if (const LigneSql *ligneEpisode = trouver(cat.episodes, *flux)) {
            carte.episode = Episode::fromRow(*ligneEpisode);
            const auto serie = cat.series.constFind(carte.episode->seriesPk);
            if (serie != cat.series.constEnd())
                carte.series = *serie;
            // An episode whose series row is not found still gets a card; its series number then
            // stands in for the group key, so its episodes still share one card.
            const QString oeuvre = carte.series ? QStringLiteral("s:") + carte.series->groupKey
                                                : QStringLiteral("s:pk:") + QString::number(carte.episode->seriesPk);
            if (oeuvres.contains(oeuvre))
                continue;
            oeuvres.insert(oeuvre);
            cartes.push_back(std::move(carte));
            continue;
        }
        const std::optional<QString> ancre = texteOptionnel(l, u"series_group");
        // A row with no anchor and a row whose anchor is unknown both end at `constEnd`, so one
        // test handles the two; the journal tells them apart.
        const auto a = ancre ? ancres.constFind(*ancre) : ancres.constEnd();
        if (a == ancres.constEnd()) {
            torvJournal(QStringLiteral("reprendre: rien de connu pour ") + cle + QStringLiteral(" (ancre=")
                        + ancre.value_or(QStringLiteral("AUCUNE"))
                        + (ancre ? QStringLiteral(", absente du catalogue") : QString()) + QLatin1Char(')'));
            continue;
        }
        const SeriesItem serie = SeriesItem::fromRow(a->ligne);
        // The same key as for an episode that was found, so a lost and a known episode of one
        // series never make two cards.
        const QString oeuvre = QStringLiteral("s:") + serie.groupKey;
        if (oeuvres.contains(oeuvre))
            continue;
        oeuvres.insert(oeuvre);
        carte.series = serie;
        // This card has a series but no episode. The flag tells whether the series rows of the
        // group all have their episodes loaded, or whether the episode may still turn up.
        carte.sondageEpuise = a->epuise;
        cartes.push_back(std::move(carte));
        ++parAncre;
        torvJournal(QStringLiteral("reprendre: ") + cle + QStringLiteral(" rendu par son ancre \"") + *ancre
                    + QStringLiteral("\" (")
                    + (a->epuise ? QStringLiteral("groupe entierement sonde, episode perdu")
                                 : QStringLiteral("episode pas encore en base"))
                    + QLatin1Char(')'));
    }
    // Done once the cards are chosen, so the metadata is read only for works that are shown.
    superposer(*this, cartes);
    torvJournal(QStringLiteral("reprendre: ") + QString::number(lignes.size())
                + QStringLiteral(" lignes retenues par SQL -> ") + QString::number(cartes.size())
                + QStringLiteral(" cartes (dont ") + QString::number(parAncre) + QStringLiteral(" par ancre)"));
    return cartes;
}

// Picks one series row for each group key. A key with no row in `series` is absent from the
// result.
QHash<QString, AncreDeReprise> Repo::ancresDeReprise(const QStringList &groupKeys)
{
    // Without doubles, each key falls in a single slice, so the ORDER BY below ranks all the rows
    // of its group together.
    QStringList distinctes;
    QSet<QString> vues;
    for (const QString &cle : groupKeys) {
        if (!vues.contains(cle)) {
            vues.insert(cle);
            distinctes.append(cle);
        }
    }
    QHash<QString, AncreDeReprise> ancres;
    for (const auto &tranche : chunks(distinctes)) {
        const Parametres args(tranche.begin(), tranche.end());
        for (LigneSql &l : lire(QStringLiteral("SELECT * FROM series WHERE group_key IN (")
                                    + placeholders(qsizetype(tranche.size()))
                                    + QStringLiteral(") ORDER BY episodes_loaded_at IS NULL DESC, added_ts DESC, "
                                                     "series_id;"),
                                args)) {
            // Rows with episodes not loaded yet come first, and the first row of a key is the one
            // kept. `epuise` is thus true only if no row of the group is left to load: with one
            // loaded and one not, the second is kept and it is false.
            const QString cle = texteRequis(l, u"group_key");
            if (ancres.contains(cle))
                continue;
            // Read before the row is moved into the anchor.
            const bool epuise = entierOptionnel(l, u"episodes_loaded_at").has_value();
            ancres.insert(cle, AncreDeReprise{epuise, std::move(l)});
        }
    }
    return ancres;
}

// Reads one page of unfinished episodes, whatever the profile, and gives those missing from the
// catalogue. The second value is the number of rows read, not of those lost: it is what an offset
// must advance by, and 0 marks the end.
std::pair<std::vector<RepriseIrresolue>, qint64> Repo::reprisesIrresolues(const OptionsIrresolues &options)
{
    // With `toutesProgressions` any position above 0 is taken, and the rows within the resume
    // range come first; without it, all the rows are in the range. Ending the order on `item_key`
    // settles equal dates, so that pages neither repeat nor skip rows.
    const std::vector<LigneSql> lignes =
        lire(QStringLiteral("SELECT item_key, series_group, CASE WHEN ") + kDansLaPlage
                 + QStringLiteral(" THEN 1 ELSE 0 END AS reprise FROM watch WHERE item_type = 'episode' AND watched "
                                  "= 0 AND ")
                 + (options.toutesProgressions ? QStringLiteral("position_s > 0") : kDansLaPlage)
                 + QStringLiteral(" ORDER BY reprise DESC, updated_at DESC, item_key LIMIT ? OFFSET ?;"),
             {options.limit, options.offset});
    if (lignes.empty())
        return {{}, 0};
    QStringList cles;
    for (const LigneSql &l : lignes)
        cles.append(texteRequis(l, u"item_key"));
    const QHash<QString, LigneSql> episodes = rowsByStream(QStringLiteral("episodes"), cles);
    std::vector<RepriseIrresolue> perdues;
    for (const LigneSql &l : lignes) {
        const QString cle = texteRequis(l, u"item_key");
        const std::optional<QString> flux = streamOfKey(cle);
        // A key from which no stream can be read counts as lost too.
        if (flux && episodes.contains(*flux))
            continue;
        perdues.push_back(
            RepriseIrresolue{texteOptionnel(l, u"series_group"), cle, entierRequis(l, u"reprise") != 0});
    }
    return {std::move(perdues), qint64(lignes.size())};
}

// A single call with the default options, so the count covers only the rows within their limit.
qint64 Repo::episodesEnCoursIrresolus()
{
    return qint64(reprisesIrresolues().first.size());
}

// ---- Items resumed elsewhere, keys, purge ------------------------------------------------

QString Repo::normalizeKey(const QString &key)
{
    // Keeps what comes before the first colon and puts the stream right after it, dropping
    // anything between: "vod:3:812" becomes "vod:812" when the stream is 812. A key without colon
    // or stream comes back unchanged.
    const qsizetype deuxPoints = key.indexOf(QLatin1Char(':'));
    const std::optional<QString> flux = streamOfKey(key);
    if (deuxPoints < 0 || !flux)
        return key;
    return key.left(deuxPoints) + QLatin1Char(':') + *flux;
}

QSet<QString> Repo::resumedElsewhere()
{
    QSet<QString> textes;
    const std::optional<QString> valeur = db_.getKv(repo_outils::kLignesReprisesAilleurs);
    if (!valeur || valeur->isEmpty())
        return textes;
    // One item per line; empty lines are skipped, so a newline at the end adds no empty item.
    for (const QString &ligne : valeur->split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const qsizetype barre = ligne.indexOf(QLatin1Char('|'));
        // The part up to the first bar is kept as it is and only the key after it is normalised,
        // so that two forms of one key become a single entry. A line without a bar is kept whole.
        textes.insert(barre < 0 ? ligne : ligne.left(barre + 1) + normalizeKey(ligne.mid(barre + 1)));
    }
    return textes;
}

// Answers how many rows went, as the difference between the counts before and after.
qint64 Repo::purgerProgressionVide()
{
    const QString compte = QStringLiteral("SELECT COUNT(*) AS n FROM watch;");
    const qint64 avant = compter(compte);
    // All the conditions must hold: a row with a position, a duration, a play or the watched mark
    // says something and stays, however old.
    db_.connexion().executer(QStringLiteral("DELETE FROM watch WHERE position_s = 0 AND duration_s = 0 AND watched = "
                                            "0 AND play_count = 0 AND updated_at < ?;"),
                             {maintenantLocal().toSecsSinceEpoch() - kVieDUneLigneVideS});
    return avant - compter(compte);
}

// ---- History -------------------------------------------------------------------------------

std::vector<HistoryEntry> Repo::watchHistory(qint64 profileId)
{
    // Unlike the resume rail, finished items are included and nothing is merged by work: several
    // episodes of a series each keep their entry.
    const std::vector<LigneSql> lignes =
        lire(QStringLiteral("SELECT item_type, item_key, position_s, duration_s, watched, updated_at FROM watch "
                            "WHERE profile_id = ? AND item_type IN ('vod','episode') AND (watched = 1 OR position_s "
                            "> 0) ORDER BY updated_at DESC LIMIT ?;"),
             {profileId, kLignesDHistoriqueMax});
    const Catalogue cat = chercher(*this, lignes);
    std::vector<HistoryEntry> entrees;
    for (const LigneSql &l : lignes) {
        const QString cle = texteRequis(l, u"item_key");
        const std::optional<QString> flux = streamOfKey(cle);
        if (!flux)
            continue;
        HistoryEntry e;
        e.entry = WatchEntry::fromRow(l);
        e.itemKey = cle;
        e.itemType = texteRequis(l, u"item_type");
        if (e.itemType == kTypeFilm) {
            const LigneSql *film = trouver(cat.films, *flux);
            // Items gone from the catalogue are left out with no anchor tried, so the list can be
            // shorter than the number of rows read.
            if (!film)
                continue;
            e.vod = VodItem::fromRow(*film);
        } else {
            const LigneSql *episode = trouver(cat.episodes, *flux);
            if (!episode)
                continue;
            e.episode = Episode::fromRow(*episode);
            // An episode whose series is missing stays in the history, with `series` left empty.
            const auto serie = cat.series.constFind(e.episode->seriesPk);
            if (serie != cat.series.constEnd())
                e.series = *serie;
        }
        entrees.push_back(std::move(e));
    }
    // Several entries may hold the same series; the overlay gives each of them the same result,
    // found by the series id.
    superposer(*this, entrees);
    return entrees;
}

} // namespace quelso
