// The viewer's list ("ma liste") and the works a profile has seen: whether one
// title is in the list (a pending write of it wins over the table), the whole
// list resolved to catalogue rows, the works watched and the series finished,
// memoised per watch stamp. Also the totals of works the pages show and of
// works still without metadata genres.
#include "core/db.h"
#include "core/journal.h"
#include "data/projection/memoire_catalogue.h"
#include "data/repo/repo.h"
#include "data/repo/repo_outils.h"

#include <QHash>

namespace quelso {

using repo_outils::depuisLignes;
using repo_outils::entierDe;
using repo_outils::entierJson;
using repo_outils::kTypeGroupeFilm;
using repo_outils::kTypeGroupeSerie;
using repo_outils::placeholders;
using repo_outils::texteDe;

namespace {

// Missing titles named in the log line.
constexpr qsizetype kIntrouvablesNommes = 5;

} // namespace

// ---- One title -------------------------------------------------------------------------

QString Repo::cleFavori(qint64 profileId, const QString &itemType, const QString &itemKey)
{
    // A pending write is found by this exact text, so whoever records the gesture must build its
    // key the same way. Profile 3 and series group k give "fav|3|series_group|k".
    return QStringLiteral("fav|") + QString::number(profileId) + QLatin1Char('|') + itemType + QLatin1Char('|')
           + itemKey;
}

bool Repo::isFavorite(qint64 profileId, const QString &itemType, const QString &itemKey)
{
    // The cast gives null when no gesture is pending or when the state is of another type, and the
    // table then decides. A pending state answers both ways: a removal not yet written already
    // reads as false.
    if (const auto *etat = dynamic_cast<const EtatFavori *>(db_.etatDuGeste(cleFavori(profileId, itemType, itemKey)).get()))
        return etat->favori;
    return compter(QStringLiteral("SELECT COUNT(*) AS n FROM favorites WHERE profile_id = ? AND item_type = ? AND "
                                  "item_key = ?;"),
                   {profileId, itemType, itemKey})
           > 0;
}

// A film is in the list through its group or through one of its versions, and the page shows a
// single mark for both. Hence three steps: the pending state of the group, the group's row, then
// each version key.
bool Repo::isMovieFavorite(qint64 profileId, const QString &groupKey, const QStringList &versionKeys)
{
    // isFavorite looks up the same state, but its false cannot be told from a plain absence. After
    // a pending removal the loop over versions would go on and could find a version still in the
    // table, and the mark would stay lit.
    if (const auto *etat =
            dynamic_cast<const EtatFavori *>(db_.etatDuGeste(cleFavori(profileId, kTypeGroupeFilm, groupKey)).get()))
        return etat->favori;
    if (isFavorite(profileId, kTypeGroupeFilm, groupKey))
        return true;
    for (const QString &cle : versionKeys) {
        if (isFavorite(profileId, kTypeFilm.toString(), cle))
            return true;
    }
    return false;
}

// ---- The whole list ----------------------------------------------------------------------

namespace {

// The newest row of each distinct key, 400 keys per statement.
QHash<QString, LigneSql> lignesParGroupe(Repo &repo, const QStringList &groupKeys, const QString &table,
                                         const QString &departage)
{
    // Repeated keys are removed across the whole list, not per slice, so that all rows of a group
    // come from one statement. The test for the newest row below relies on this.
    QStringList distinctes;
    QSet<QString> vues;
    for (const QString &cle : groupKeys) {
        if (!vues.contains(cle)) {
            vues.insert(cle);
            distinctes.append(cle);
        }
    }
    QHash<QString, LigneSql> lignes;
    for (const auto &tranche : Repo::chunks(distinctes)) {
        const Parametres args(tranche.begin(), tranche.end());
        // Table and tie-break column are joined into the text because SQL cannot bind identifiers;
        // they must remain fixed names from the code, as in the two callers below. The keys
        // themselves are bound.
        for (LigneSql &l : repo.lire(QStringLiteral("SELECT * FROM ") + table + QStringLiteral(" WHERE group_key IN (")
                                         + placeholders(qsizetype(tranche.size()))
                                         + QStringLiteral(") ORDER BY added_ts DESC, ") + departage
                                         + QLatin1Char(';'),
                                     args)) {
            const QString cle = texteRequis(l, u"group_key");
            // Rows come newest first, so the first one met for a key is the one to keep and later
            // ones are ignored. The tie-break column settles equal added_ts values and keeps the
            // choice stable between calls.
            if (!lignes.contains(cle))
                lignes.insert(cle, std::move(l));
        }
    }
    return lignes;
}

} // namespace

QHash<QString, LigneSql> Repo::vodRowsByGroup(const QStringList &groupKeys)
{
    return lignesParGroupe(*this, groupKeys, QStringLiteral("vod"), QStringLiteral("stream_id"));
}

QHash<QString, LigneSql> Repo::seriesRowsByGroup(const QStringList &groupKeys)
{
    return lignesParGroupe(*this, groupKeys, QStringLiteral("series"), QStringLiteral("series_id"));
}

// Reads the favourites newest first, resolves them to catalogue rows in bulk, reduces films and
// series separately to one row per work, then merges the two lists back by the position of each
// favourite. Favourites without a catalogue row are reported in the journal and left out.
ListesFavoris Repo::favoritesOf(qint64 profileId)
{
    const std::vector<LigneSql> favoris =
        lire(QStringLiteral("SELECT item_type, item_key FROM favorites WHERE profile_id = ? AND item_type IN "
                            "('vod','vod_group','series_group') ORDER BY added_at DESC, item_type, item_key;"),
             {profileId});
    // Positions run from 0 to n - 1; the merge at the end uses n and n + 1 as values beyond all of
    // them.
    const qsizetype n = qsizetype(favoris.size());

    QStringList groupesFilms;
    QStringList flux;
    QStringList groupesSeries;
    for (const LigneSql &l : favoris) {
        const QString type = texteRequis(l, u"item_type");
        const QString cle = texteRequis(l, u"item_key");
        if (type == kTypeGroupeFilm)
            groupesFilms.append(cle);
        else if (type == kTypeFilm)
            flux.append(cle);
        if (type != kTypeFilm)
            groupesSeries.append(cle);
    }
    // One bulk lookup per kind of key, before the loop, spares a query for each favourite.
    const QHash<QString, LigneSql> oeuvresFilms = vodRowsByGroup(groupesFilms);
    const QHash<QString, LigneSql> filmsSeuls = rowsByStream(QStringLiteral("vod"), flux);
    const QHash<QString, LigneSql> oeuvresSeries = seriesRowsByGroup(groupesSeries);

    std::vector<LigneSql> lignesFilms;
    std::vector<LigneSql> lignesSeries;
    QHash<QString, qsizetype> positions;
    QStringList introuvables;
    for (qsizetype i = 0; i < n; ++i) {
        const LigneSql &l = favoris[std::size_t(i)];
        const QString type = texteRequis(l, u"item_type");
        const QString cle = texteRequis(l, u"item_key");
        // Points into one of the three hashes, which are const and outlive the loop; the row is
        // copied when pushed.
        const LigneSql *trouvee = nullptr;
        bool serie = false;
        if (type == kTypeGroupeFilm) {
            const auto it = oeuvresFilms.constFind(cle);
            trouvee = it == oeuvresFilms.constEnd() ? nullptr : &*it;
        } else if (type == kTypeFilm) {
            // A key from which streamOfKey draws no stream id leaves the pointer null, and the
            // favourite is counted among the missing.
            if (const std::optional<QString> id = streamOfKey(cle)) {
                const auto it = filmsSeuls.constFind(*id);
                trouvee = it == filmsSeuls.constEnd() ? nullptr : &*it;
            }
        } else {
            serie = true;
            const auto it = oeuvresSeries.constFind(cle);
            trouvee = it == oeuvresSeries.constEnd() ? nullptr : &*it;
        }
        if (!trouvee) {
            introuvables.append(type + QLatin1Char(':') + cle);
            continue;
        }
        (serie ? lignesSeries : lignesFilms).push_back(*trouvee);
        const QString groupe = texteRequis(*trouvee, u"group_key");
        // A group reached twice, by its own favourite and by one of its versions, keeps the first
        // index, hence the place of the more recent addition. Every row pushed above has its group
        // entered, so a row that dedupByWork puts in another's place has a position as well.
        if (!positions.contains(groupe))
            positions.insert(groupe, i);
    }
    if (!introuvables.isEmpty()) {
        const qsizetype m = introuvables.size();
        // Names the first five and adds an ellipsis for the rest, so a catalogue that is still
        // empty does not write the whole list into the journal. The count before it covers them
        // all.
        QString liste = introuvables.mid(0, kIntrouvablesNommes).join(QStringLiteral(", "));
        if (m > kIntrouvablesNommes)
            liste += QStringLiteral(", …");
        torvJournal(QStringLiteral("ma liste: ") + QString::number(n) + QStringLiteral(" favoris -> ")
                    + QString::number(m) + QStringLiteral(" introuvables au catalogue local (") + liste
                    + QLatin1Char(')'));
    }

    ListesFavoris listes;
    // The cap equals the number of rows, so the group pass removes duplicates without cutting the
    // list. Rows with one group key are merged first, and dedupByWork then has fewer keys to look
    // up.
    listes.films = depuisLignes<VodItem>(
        dedupByWork(dedupByGroup(lignesFilms, qsizetype(lignesFilms.size())), QStringLiteral("movie")));
    overlayVod(listes.films);
    listes.series = depuisLignes<SeriesItem>(
        dedupByWork(dedupByGroup(lignesSeries, qsizetype(lignesSeries.size())), QStringLiteral("tv")));
    overlaySeries(listes.series);

    // Both lists merged back into the order of the favourites.
    std::size_t f = 0;
    std::size_t s = 0;
    // An exhausted list answers n + 1, which is above the n given for an unknown group, which is
    // above every real index. With n = 3 and no films left, the films answer 4, so a series at 2
    // or even an unknown one at 3 goes first.
    const auto position = [&](const QString &groupe, bool epuisee) {
        if (epuisee)
            return n + 1;
        return positions.value(groupe, n);
    };
    while (f < listes.films.size() || s < listes.series.size()) {
        const bool finFilms = f >= listes.films.size();
        const bool finSeries = s >= listes.series.size();
        // The condition is tested before the element is read, because the index is past the end
        // once the list is exhausted.
        const qsizetype pf = position(finFilms ? QString() : listes.films[f].groupKey, finFilms);
        const qsizetype ps = position(finSeries ? QString() : listes.series[s].groupKey, finSeries);
        // A tie goes to the film. Each turn moves exactly one of the two indexes, and the values
        // above stop an exhausted list from being chosen, so the loop ends once both are empty.
        if (ps < pf)
            listes.mixte.push_back(FavoriMixte{std::nullopt, listes.series[s++]});
        else
            listes.mixte.push_back(FavoriMixte{listes.films[f++], std::nullopt});
    }
    return listes;
}

// ---- Seen works ----------------------------------------------------------------------------

void Repo::memoriserVus(const QString &cle, const QSet<QString> &vus)
{
    // The memo is emptied as a whole, without any order of age, and this happens before the
    // insertion so that the new set stays. Keys contain the watch stamp, so entries of old stamps
    // pile up until then.
    if (listes_.memoVus.size() > kVusMax)
        listes_.memoVus.clear();
    listes_.memoVus.insert(cle, vus);
}

// Returns the keys of finished items: a row that merely holds a progress has watched other than 1
// and is left out.
QStringList Repo::clesVues(qint64 profileId, const QString &itemType)
{
    QStringList cles;
    for (const LigneSql &l : lire(QStringLiteral("SELECT item_key FROM watch WHERE profile_id = ? AND item_type = ? "
                                                 "AND watched = 1;"),
                                  {profileId, itemType}))
        cles.append(texteRequis(l, u"item_key"));
    return cles;
}

namespace {

// The distinct group keys of series rows, 400 ids per statement.
QSet<QString> groupesDesSeries(Repo &repo, const std::vector<qint64> &pks)
{
    // DISTINCT works within one statement; the set removes groups that recur in another slice, as
    // when two versions of a series fall into different ones. Rows without a group key are left
    // out.
    QSet<QString> groupes;
    for (const auto &tranche : Repo::chunks(pks)) {
        const Parametres args(tranche.begin(), tranche.end());
        for (const LigneSql &l : repo.lire(QStringLiteral("SELECT DISTINCT group_key FROM series WHERE id IN (")
                                               + placeholders(qsizetype(tranche.size())) + QStringLiteral(");"),
                                           args)) {
            if (const std::optional<QString> g = texteDe(l, QStringLiteral("group_key")))
                groupes.insert(*g);
        }
    }
    return groupes;
}

} // namespace

QSet<QString> Repo::vusParGroupe(qint64 profileId, bool films)
{
    // The stamp is part of the key, so a change in what was watched leads to a new key and the old
    // set is simply not found again. The prefix keeps the film and series sets of one stamp apart.
    const QString cleMemo = (films ? QStringLiteral("seen:movie:") : QStringLiteral("seen:tv:")) + watchStamp(profileId);
    if (const auto it = listes_.memoVus.constFind(cleMemo); it != listes_.memoVus.constEnd())
        return *it;
    const QStringList cles = clesVues(profileId, films ? kTypeFilm.toString() : kTypeEpisode.toString());
    QSet<QString> vus;
    if (!cles.isEmpty()) {
        const QHash<QString, LigneSql> lignes =
            rowsByStream(films ? QStringLiteral("vod") : QStringLiteral("episodes"), cles);
        // A film row carries its own group key. An episode row carries just the id of its series,
        // so the groups of episodes need a second lookup.
        if (films) {
            for (const LigneSql &l : lignes) {
                if (const std::optional<QString> g = texteDe(l, QStringLiteral("group_key")))
                    vus.insert(*g);
            }
        } else {
            // The series' keys are read in slices like every other lookup: one
            // statement for all of them fails past SQLite's variable limit.
            std::vector<qint64> pks;
            QSet<qint64> dejaVus;
            for (const LigneSql &l : lignes) {
                const qint64 pk = entierRequis(l, u"series_pk");
                if (!dejaVus.contains(pk)) {
                    dejaVus.insert(pk);
                    pks.push_back(pk);
                }
            }
            vus = groupesDesSeries(*this, pks);
        }
    }
    // An empty set is stored too, which spares a profile that has seen nothing the same reads each
    // time.
    memoriserVus(cleMemo, vus);
    return vus;
}

// A series is finished when the watched episodes cover those the catalogue knows. The answer thus
// depends on two tables, and the memo key follows both: the watch stamp for one, three aggregates
// over the episodes for the other.
QSet<QString> Repo::seriesVuesGroupKeys(qint64 profileId)
{
    // When an episode arrives, the count rises and a series once finished is computed again
    // although nothing new was watched. COALESCE and TOTAL give a number on an empty table, where
    // MAX and SUM would give null.
    const std::vector<LigneSql> tampon = lire(
        QStringLiteral("SELECT COUNT(*), COALESCE(MAX(id), 0), TOTAL(series_pk) FROM episodes;"));
    QStringList parts;
    // An aggregate without GROUP BY returns one row even on an empty table, so at(0) exists. The
    // columns have no alias and are read by index.
    for (int i = 0; i < 3; ++i)
        parts.append(repo_outils::texteParDefaut(tampon.at(0)[i]));
    const QString cleMemo = QStringLiteral("seen:tv-fini:") + watchStamp(profileId) + QLatin1Char(':')
                            + parts.join(QLatin1Char('.'));
    if (const auto it = listes_.memoVus.constFind(cleMemo); it != listes_.memoVus.constEnd())
        return *it;

    QSet<QString> finies;
    const QStringList cles = clesVues(profileId, kTypeEpisode.toString());
    if (!cles.isEmpty()) {
        // Watched episodes per series: all of them, and the real ones.
        struct Vus {
            QSet<qint64> tous;
            QSet<qint64> reels;
        };
        QHash<qint64, Vus> parSerie;
        std::vector<qint64> pks;
        for (const LigneSql &l : rowsByStream(QStringLiteral("episodes"), cles)) {
            const qint64 pk = entierRequis(l, u"series_pk");
            const qint64 id = entierRequis(l, u"id");
            auto it = parSerie.find(pk);
            // The id is added to pks on first sight of the series, so the list holds each one once
            // and matches the keys of parSerie.
            if (it == parSerie.end()) {
                it = parSerie.insert(pk, {});
                pks.push_back(pk);
            }
            it->tous.insert(id);
            // An episode of season 0, or without a season, counts in tous alone.
            if (entierDe(l, QStringLiteral("season")).value_or(0) > 0)
                it->reels.insert(id);
        }
        std::vector<qint64> finis;
        for (const auto &tranche : chunks(pks)) {
            const Parametres args(tranche.begin(), tranche.end());
            // Counts what the catalogue holds for each series, under the same definition of a real
            // episode as the loop above; the two must change together.
            for (const LigneSql &l : lire(QStringLiteral("SELECT series_pk, COUNT(*) AS connus, SUM(CASE WHEN season > 0 "
                                                         "THEN 1 ELSE 0 END) AS reels FROM episodes WHERE series_pk IN (")
                                              + placeholders(qsizetype(tranche.size()))
                                              + QStringLiteral(") GROUP BY series_pk;"),
                                          args)) {
                const qint64 pk = entierRequis(l, u"series_pk");
                const qint64 connus = entierDe(l, QStringLiteral("connus")).value_or(0);
                const qint64 reels = entierDe(l, QStringLiteral("reels")).value_or(0);
                const Vus &vus = parSerie[pk];
                // Specials do not hold a series back: with 10 real episodes and 2 of season 0, the
                // 10 are enough. A series without any real episode is judged on all it has, and
                // the test on connus keeps one with no known episode from passing at zero out of
                // zero.
                const bool fini = reels > 0 ? vus.reels.size() >= reels : connus > 0 && vus.tous.size() >= connus;
                if (fini)
                    finis.push_back(pk);
            }
        }
        finies = groupesDesSeries(*this, finis);
    }
    memoriserVus(cleMemo, finies);
    return finies;
}

// ---- Displayable totals ------------------------------------------------------------------

TotauxAffichables Repo::totauxAffichables()
{
    syncMemos();
    // The pair is stored as a whole, so films and series shown together come from the same
    // computation.
    if (memos_.totaux)
        return *memos_.totaux;
    TotauxAffichables totaux;
    totaux.vod = compteAffichable(Genre::vod, QStringLiteral("v"));
    totaux.series = compteAffichable(Genre::series, QStringLiteral("s"));
    memos_.totaux = totaux;
    return totaux;
}

qint64 Repo::compteAffichable(Genre kind, const QString &alias)
{
    const QString table = tableCatalogue(kind);
    // The clause from notHidden is added when one of these three settings can hide something;
    // otherwise the plain count over the table gives the same total with less work. A new reason
    // for hiding a row has to be added here too, or the total would ignore it.
    const bool filtre = kidsMode_ || frenchOnly_ || aDesCategoriesMasquees(kind);
    QString sql = QStringLiteral("SELECT COUNT(DISTINCT group_key) AS n FROM ") + table;
    if (filtre)
        sql += QLatin1Char(' ') + alias + QStringLiteral(" WHERE ") + notHidden(kind, alias);
    // COUNT(DISTINCT) counts works, not versions, and passes over rows whose group key is null.
    sql += QLatin1Char(';');
    const std::vector<LigneSql> lignes = lire(sql);
    if (lignes.empty())
        return 0;
    return entierDe(lignes.front(), QStringLiteral("n")).value_or(0);
}

bool Repo::aDesCategoriesMasquees(Genre kind)
{
    // The question is whether a row exists, so reading stops at the first one.
    return !lire(QStringLiteral("SELECT 1 FROM hidden_categories WHERE kind = ? LIMIT 1;"), {texteDuGenre(kind)})
                .empty();
}

// Adds two populations: works in the metadata cache without usable genres, and displayable works
// that have no cache row yet. The result is looked up in the session memo, then in the durable
// one, and counted when both fail.
qint64 Repo::oeuvresSansGenre(const QString &itemType)
{
    syncMemos();
    if (const auto it = memos_.sansGenre.constFind(itemType); it != memos_.sansGenre.constEnd())
        return *it;
    // Four cases count as having no genre: no identifier, no genres column value, a value that is
    // not valid JSON, and an empty array.
    const QString sql = QStringLiteral(
        "SELECT COUNT(*) AS n FROM tmdb_cache t WHERE t.item_type = ? AND (t.tmdb_id IS NULL OR t.genres IS NULL OR "
        "NOT json_valid(t.genres) OR json_array_length(t.genres) = 0);");
    const Parametres args{itemType};
    // The total shown depends on kids mode and French-only, which the durable
    // fingerprint does not follow: they are part of the signature.
    QString contexte = contexteVariante();
    // The separator is added when something precedes it, giving "vf" alone or after the variant's
    // text and a semicolon.
    if (frenchOnly_)
        contexte += (contexte.isEmpty() ? QString() : QStringLiteral(";")) + QStringLiteral("vf");
    const QString sig = signature(sql, args, contexte);
    const QString cle = cleVariante(QStringLiteral("sansgenre.") + itemType, sig);
    const QString empreinte = empreinteDurable();
    // Fingerprint and signature are both handed to the lookup. A stored value that does not read
    // as an integer is passed over and the count is done again.
    if (const std::optional<QJsonValue> v = memoDurable().lire(cle, empreinte, sig)) {
        if (const std::optional<qint64> n = entierJson(*v)) {
            memos_.sansGenre.insert(itemType, int(*n));
            return *n;
        }
    }
    const auto compte = [this](const QString &requete, const Parametres &a) -> qint64 {
        const std::vector<LigneSql> lignes = lire(requete, a);
        return lignes.empty() ? 0 : entierDe(lignes.front(), QStringLiteral("n")).value_or(0);
    };
    const qint64 d = compte(sql, args);
    const qint64 c = compte(QStringLiteral("SELECT COUNT(*) AS n FROM tmdb_cache WHERE item_type = ?;"), args);
    const TotauxAffichables totaux = totauxAffichables();
    const qint64 a = itemType == u"movie" ? totaux.vod : totaux.series;
    // With 30 cached rows lacking genres, 200 cached rows in all and 1000 displayable works, the
    // result is 30 + 800 = 830. The cache may hold more works than are displayable, for instance
    // under a filter; the difference is then negative and is brought to 0, leaving 30.
    const qint64 resultat = d + std::clamp(a - c, qint64{0}, a);
    memos_.sansGenre.insert(itemType, int(resultat));
    // Stored under the same key, fingerprint and signature as the lookup above; a difference in
    // one of them would keep the value from being found again.
    mettreAuCarnet(cle, empreinte, sig, QJsonValue(resultat));
    return resultat;
}

} // namespace quelso
