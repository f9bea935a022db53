// New arrivals (the newest works, one row per work, and which works are new
// since a date), the surprise pick among the best-rated works the viewer has
// not seen, walked page by page, and the viewer's taste profile behind the
// personal rails of the films and series pages.
#include "core/db.h"
#include "core/journal.h"
#include "data/repo/repo.h"
#include "data/repo/repo_outils.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>

namespace quelso {

using repo_outils::depuisLignes;
using repo_outils::entierDe;
using repo_outils::placeholders;
using repo_outils::texteDe;

namespace {

// New-arrival lists read at least this many rows, so that enough works remain
// once versions and twins are merged.
constexpr qint64 kLignesNouveautesMin = 600;
// Rows read per place asked for. The floor above decides up to 30 places: a limit of 20 gives
// max(400, 600) = 600 rows, a limit of 40 gives 800.
constexpr qint64 kLignesNouveautesParPlace = 20;
// Works the surprise pick draws from, per kind.
constexpr int kTirageParGenre = 60;
// Cast names kept per work.
constexpr qsizetype kActeursParOeuvre = 5;
// A name must be met in this many recent works.
constexpr qint64 kRencontresMin = 2;

// The name met most often, the first counted among equals; absent below the minimum.
std::optional<QString> meilleur(const QStringList &ordre, const QHash<QString, qint64> &comptes)
{
    // The strict comparison keeps the first of equal names, so ordre settles ties: with counts A
    // 2, B 3, C 3 the result is B.
    std::optional<QString> nom;
    qint64 max = 0;
    for (const QString &n : ordre) {
        if (comptes.value(n) > max) {
            max = comptes.value(n);
            nom = n;
        }
    }
    if (max < kRencontresMin)
        return std::nullopt;
    return nom;
}

// Counts one more meeting of nom. A QHash has no usable order, so ordre records each name once, at
// its first meeting; meilleur and the genre sort in taste need that order to settle ties.
void compterNom(QStringList &ordre, QHash<QString, qint64> &comptes, const QString &nom)
{
    auto it = comptes.find(nom);
    if (it == comptes.end()) {
        ordre.append(nom);
        comptes.insert(nom, 1);
    } else {
        ++*it;
    }
}

// Parses a JSON column leniently: an absent, empty or malformed text gives nothing instead of an
// error, so one bad cache entry adds no names and does not stop the profile.
std::optional<QJsonDocument> json(const std::optional<QString> &texte)
{
    if (!texte || texte->isEmpty())
        return std::nullopt;
    QJsonParseError erreur;
    QJsonDocument doc = QJsonDocument::fromJson(texte->toUtf8(), &erreur);
    if (erreur.error != QJsonParseError::NoError)
        return std::nullopt;
    return doc;
}

} // namespace

// Draws from 0 to n - 1, the bound given to the generator being exclusive. Zero and negative n are
// answered with 0 first, because a negative value cast to quint64 would become a huge bound.
TirageUniforme tirageNonGraine()
{
    return [](qint64 n) { return n <= 0 ? qint64{0} : qint64(QRandomGenerator::global()->bounded(quint64(n))); };
}

// ---- New arrivals --------------------------------------------------------------------------

bool Repo::aNouveaute()
{
    // The answer is worked out once and kept in listes_, so a column added later is noticed only
    // after that entry is emptied. Both tables must have work_added_ts because colonneNouveaute
    // gives a single name for queries on either: if only vod had it, the series queries would name
    // a column that does not exist.
    if (!listes_.aNouveaute) {
        bool lesDeux = true;
        for (const QString &table : QStringList{QStringLiteral("vod"), QStringLiteral("series")}) {
            bool trouve = false;
            for (const LigneSql &l : lire(QStringLiteral("PRAGMA table_info('") + table + QStringLiteral("');")))
                trouve = trouve || texteDe(l, QStringLiteral("name")) == u"work_added_ts";
            lesDeux = lesDeux && trouve;
        }
        listes_.aNouveaute = lesDeux;
    }
    return *listes_.aNouveaute;
}

QString Repo::colonneNouveaute()
{
    return aNouveaute() ? QStringLiteral("work_added_ts") : QStringLiteral("added_ts");
}

std::vector<VodItem> Repo::recentMovies(int limit)
{
    // Among rows with the same date in the chosen column, the one added earliest leads. When that
    // column is already added_ts, the second sort key changes nothing.
    const QString sql = QStringLiteral("SELECT * FROM vod v WHERE ") + notHidden(Genre::vod, QStringLiteral("v"))
                        + QStringLiteral(" ORDER BY ") + colonneNouveaute()
                        + QStringLiteral(" DESC, added_ts ASC LIMIT ?;");
    const qint64 lignes = std::max(kLignesNouveautesParPlace * limit, kLignesNouveautesMin);
    // The limit is part of the key because it also sets the row count bound to the query. The
    // query itself reads the wider count, and the limit goes to dedupRail, so versions of one work
    // do not use up the places.
    std::vector<VodItem> films = depuisLignes<VodItem>(dedupRail(
        railRows(QStringLiteral("recentMovies:") + QString::number(limit), sql, {lignes}), QStringLiteral("movie"),
        limit));
    return overlayVod(films);
}

std::vector<SeriesItem> Repo::recentSeries(int limit)
{
    // Follows the same steps as recentMovies, on the series table and with "tv" as the kind.
    const QString sql = QStringLiteral("SELECT * FROM series s WHERE ")
                        + notHidden(Genre::series, QStringLiteral("s")) + QStringLiteral(" ORDER BY ")
                        + colonneNouveaute() + QStringLiteral(" DESC, added_ts ASC LIMIT ?;");
    const qint64 lignes = std::max(kLignesNouveautesParPlace * limit, kLignesNouveautesMin);
    std::vector<SeriesItem> series = depuisLignes<SeriesItem>(dedupRail(
        railRows(QStringLiteral("recentSeries:") + QString::number(limit), sql, {lignes}), QStringLiteral("tv"),
        limit));
    return overlaySeries(series);
}

// A group is new only if its oldest row is: with rows dated 100 and 900 and depuis at 500, MIN is
// 100 and the group is left out, so a new version of an old work does not make it new. A group
// whose dates are all NULL has a NULL minimum, which fails the test as well.
QSet<QString> Repo::groupesNouveaux(Genre table, const QStringList &groupKeys, qint64 depuis)
{
    // Repeated keys are dropped first so that each costs one bound parameter.
    QStringList distinctes;
    QSet<QString> vues;
    for (const QString &cle : groupKeys) {
        if (!vues.contains(cle)) {
            vues.insert(cle);
            distinctes.append(cle);
        }
    }
    QSet<QString> nouveaux;
    if (distinctes.isEmpty())
        return nouveaux;
    // Parameters follow the order of the marks: the keys for IN, then the date for HAVING.
    Parametres args(distinctes.begin(), distinctes.end());
    args.emplace_back(depuis);
    for (const LigneSql &l : db_.connexion().lire(
             QStringLiteral("SELECT group_key FROM ") + tableCatalogue(table) + QStringLiteral(" WHERE group_key IN (")
                 + placeholders(distinctes.size()) + QStringLiteral(") GROUP BY group_key HAVING MIN(")
                 + colonneNouveaute() + QStringLiteral(") >= ?;"),
             args)) {
        if (const std::optional<QString> g = texteDe(l, QStringLiteral("group_key")))
            nouveaux.insert(*g);
    }
    return nouveaux;
}

// An aggregate without GROUP BY returns a row even when nothing matches. An unknown group
// therefore gives a NULL n, which entierDe turns into an absent date.
std::optional<qint64> Repo::dateDeNouveaute(Genre table, const QString &groupKey)
{
    const std::vector<LigneSql> lignes =
        db_.connexion().lire(QStringLiteral("SELECT MIN(") + colonneNouveaute() + QStringLiteral(") AS n FROM ")
                                 + tableCatalogue(table) + QStringLiteral(" WHERE group_key = ?;"),
                             {groupKey});
    if (lignes.empty())
        return std::nullopt;
    return entierDe(lignes.front(), QStringLiteral("n"));
}

// ---- Surprise pick -------------------------------------------------------------------------

std::optional<ChoixAuHasard> Repo::randomPick(std::optional<qint64> profileId)
{
    // Both conditions below hold exactly one mark when a profile is given and none otherwise, so
    // the same args serve the films and the series.
    Parametres args;
    if (profileId)
        args.emplace_back(*profileId);

    QString condFilms = QStringLiteral("AND v.rating > 0 ");
    if (profileId)
        condFilms += QStringLiteral("AND NOT EXISTS (SELECT 1 FROM watch w WHERE w.profile_id = ? AND w.item_type = "
                                    "'vod' AND w.watched = 1 AND w.item_key = 'v:' || v.stream_id) ");
    // The id closes the sort so that rows equal in rating and date still have an order to follow
    // from one OFFSET page to the next.
    std::vector<VodItem> films = depuisLignes<VodItem>(
        oeuvresParMarche(QStringLiteral("v"), args, condFilms, Genre::vod, kTirageParGenre, Genre::vod,
                         QStringLiteral("v.rating DESC, v.added_ts DESC, v.stream_id")));
    overlayVod(films);

    // One watched episode is enough to leave the whole series out. A NULL rating fails the
    // comparison, so unrated series are left out too.
    QString condSeries = QStringLiteral("AND s.rating > 0 ");
    if (profileId)
        condSeries += QStringLiteral(
            "AND NOT EXISTS (SELECT 1 FROM episodes e JOIN watch w ON w.item_key = 'e:' || e.stream_id WHERE "
            "e.series_pk = s.id AND w.profile_id = ? AND w.item_type = 'episode' AND w.watched = 1) ");
    std::vector<SeriesItem> series = depuisLignes<SeriesItem>(
        oeuvresParMarche(QStringLiteral("s"), args, condSeries, Genre::series, kTirageParGenre, Genre::series,
                         QStringLiteral("s.rating DESC, s.added_ts DESC, s.series_id")));
    overlaySeries(series);

    const qint64 n = qint64(films.size() + series.size());
    if (n == 0)
        return std::nullopt;
    // One draw covers both lists laid end to end, so a kind weighs as much as its number of works.
    // With 60 films and 40 series, 75 falls past the films and picks series[15]. The empty case
    // must be settled before this, as no index would be valid.
    const qint64 i = listes_.tirage(n);
    if (i < qint64(films.size()))
        return ChoixAuHasard{films[std::size_t(i)], std::nullopt};
    return ChoixAuHasard{std::nullopt, series[std::size_t(i - qint64(films.size()))]};
}

QString Repo::sqlDeMarchePourTest(const QString &alias, const QString &condition, Genre visibilite, Genre table,
                                  const QString &ordre)
{
    // The condition is pasted between the visibility test and ORDER BY: it must start with its own
    // AND and end with a space. LIMIT and OFFSET are the last two marks, so their values are bound
    // after those of the condition.
    return QStringLiteral("SELECT * FROM ") + tableCatalogue(table) + QLatin1Char(' ') + alias
           + QStringLiteral(" WHERE ") + notHidden(visibilite, alias) + QLatin1Char(' ') + condition
           + QStringLiteral("ORDER BY ") + ordre + QStringLiteral(" LIMIT ? OFFSET ?;");
}

// Returns up to voulus rows, the first of each group in the given order. It reads page after page
// because the number of rows per work is not known in advance, and stops when enough works are
// kept or the rows run out.
std::vector<LigneSql> Repo::oeuvresParMarche(const QString &alias, const Parametres &args, const QString &condition,
                                             Genre visibilite, int voulus, Genre table, const QString &ordre)
{
    std::vector<LigneSql> gardees;
    if (voulus <= 0)
        return gardees;
    const QString sql = sqlDeMarchePourTest(alias, condition, visibilite, table, ordre);
    Connexion &c = db_.connexion();
    // With no transaction open, one is started here so that the pages come from the same state of
    // the database; a write between two pages could otherwise shift the offsets. Inside a caller's
    // transaction, the commit or rollback is left to that caller.
    const bool ouverte = c.autocommit();
    if (ouverte)
        c.executer(QStringLiteral("BEGIN DEFERRED;"));
    try {
        qint64 lot = voulus;
        qint64 decalage = 0;
        QSet<QString> groupes;
        while (qsizetype(gardees.size()) < voulus) {
            Parametres page = args;
            page.emplace_back(lot);
            page.emplace_back(decalage);
            const std::vector<LigneSql> lignes = lire(sql, page);
            if (lignes.empty())
                break;
            for (const LigneSql &l : lignes) {
                // Rows without a group key all read as the same empty key, so at most one of them
                // is kept.
                const QString groupe = texteDe(l, QStringLiteral("group_key")).value_or(QString());
                if (groupes.contains(groupe))
                    continue;
                groupes.insert(groupe);
                gardees.push_back(l);
                if (qsizetype(gardees.size()) >= voulus)
                    break;
            }
            const qint64 lues = qint64(lignes.size());
            // A page shorter than requested means the rows are exhausted, which spares a last
            // empty read.
            if (lues < lot || qsizetype(gardees.size()) >= voulus)
                break;
            decalage += lues;
            const qint64 kept = qint64(gardees.size());
            const qint64 manquent = voulus - kept;
            // The rows expected to hold the missing works at the density met so
            // far: ceil(manquent / (kept / decalage)), in integers.
            lot = kept > 0 ? (manquent * decalage + kept - 1) / kept : decalage;
            lot = std::max<qint64>(lot, 1);
        }
    } catch (...) {
        // Only a transaction opened here is rolled back; the error goes on to the caller in either
        // case.
        if (ouverte)
            annulerSansMasquer(c, QStringLiteral("marche"));
        throw;
    }
    if (ouverte)
        c.executer(QStringLiteral("COMMIT;"));
    if (qsizetype(gardees.size()) > voulus)
        gardees.erase(gardees.begin() + voulus, gardees.end());
    return gardees;
}

// ---- Taste profile ---------------------------------------------------------------------------

ProfilDeGout Repo::taste(qint64 profileId, const QString &kind)
{
    // Builds the profile from the 60 latest items watched or started. Item keys become stream
    // rows, then work keys, then metadata sheets, whose names are counted. With no history, or no
    // item that leads to a work, the profile comes back empty.
    const bool films = kind == u"movie";
    const std::vector<LigneSql> regardes =
        lire(QStringLiteral("SELECT item_key, updated_at FROM watch WHERE profile_id = ? AND item_type = ? AND "
                            "(watched = 1 OR position_s > 0) ORDER BY updated_at DESC LIMIT 60;"),
             {profileId, films ? kTypeFilm.toString() : kTypeEpisode.toString()});
    ProfilDeGout gout;
    if (regardes.empty())
        return gout;

    QStringList cles;
    for (const LigneSql &l : regardes)
        cles.append(texteRequis(l, u"item_key"));
    // The result is a hash without order, so the loop over cles below is what keeps the latest
    // item first.
    const QHash<QString, LigneSql> lignes =
        rowsByStream(films ? QStringLiteral("vod") : QStringLiteral("episodes"), cles);
    QHash<qint64, SeriesItem> series;
    if (!films) {
        std::vector<qint64> pks;
        for (const LigneSql &l : lignes)
            pks.push_back(entierRequis(l, u"series_pk"));
        series = seriesByPks(pks);
    }

    // Each work enters once, at its latest viewing: ten episodes of one series count as a single
    // work. Items whose key, row or series cannot be found are skipped.
    QStringList oeuvres;
    for (const QString &cle : cles) {
        const std::optional<QString> flux = streamOfKey(cle);
        if (!flux)
            continue;
        const auto it = lignes.constFind(*flux);
        if (it == lignes.constEnd())
            continue;
        QString oeuvre;
        if (films) {
            oeuvre = texteDe(*it, QStringLiteral("group_key")).value_or(QString());
        } else {
            const auto s = series.constFind(entierRequis(*it, u"series_pk"));
            if (s == series.constEnd())
                continue;
            oeuvre = s->groupKey;
        }
        if (!oeuvres.contains(oeuvre))
            oeuvres.append(oeuvre);
    }
    if (oeuvres.isEmpty())
        return gout;
    // Filled before the sheets are read, so works without metadata still count as seen.
    gout.vus = QSet<QString>(oeuvres.begin(), oeuvres.end());

    Parametres args{kind};
    args.insert(args.end(), oeuvres.begin(), oeuvres.end());
    QHash<QString, LigneSql> fiches;
    for (LigneSql &l : lire(QStringLiteral("SELECT group_key, title, genres, cast_json, extra_json FROM tmdb_cache WHERE "
                                           "item_type = ? AND tmdb_id IS NOT NULL AND group_key IN (")
                                + placeholders(oeuvres.size()) + QStringLiteral(");"),
                            args))
        fiches.insert(texteRequis(l, u"group_key"), std::move(l));

    QStringList ordreGenres, ordreActeurs, ordreRealisateurs;
    QHash<QString, qint64> genres, acteurs, realisateurs;
    // The anchor is the latest work that has a sheet, not simply the latest one seen. Its title or
    // genres can still be missing, which calculerPlan checks before using them.
    bool ancre = false;
    for (const QString &oeuvre : oeuvres) {
        const auto it = fiches.constFind(oeuvre);
        if (it == fiches.constEnd())
            continue;
        const QStringList sesGenres = decodeGenres(texteDe(*it, QStringLiteral("genres")));
        if (!ancre) {
            ancre = true;
            gout.cleAncre = oeuvre;
            gout.titreAncre = texteDe(*it, QStringLiteral("title"));
            gout.genresAncre = sesGenres;
        }
        for (const QString &g : sesGenres)
            compterNom(ordreGenres, genres, g);
        for (const QString &a : castNames(texteDe(*it, QStringLiteral("cast_json"))))
            compterNom(ordreActeurs, acteurs, a);
        if (const std::optional<QString> r = extraString(texteDe(*it, QStringLiteral("extra_json"))); r && !r->isEmpty())
            compterNom(ordreRealisateurs, realisateurs, *r);
    }
    gout.acteur = meilleur(ordreActeurs, acteurs);
    gout.realisateur = meilleur(ordreRealisateurs, realisateurs);
    gout.genresPreferes = ordreGenres;
    // A stable sort keeps genres with equal counts in first-met order, so the genre of the more
    // recent work comes first.
    std::stable_sort(gout.genresPreferes.begin(), gout.genresPreferes.end(),
                     [&](const QString &a, const QString &b) { return genres.value(a) > genres.value(b); });
    return gout;
}

QStringList Repo::decodeGenres(const std::optional<QString> &texte)
{
    QStringList genres;
    const std::optional<QJsonDocument> doc = json(texte);
    if (!doc || !doc->isArray())
        return genres;
    for (const QJsonValue &v : doc->array()) {
        if (v.isString())
            genres.append(v.toString());
    }
    return genres;
}

// The limit counts names kept, not entries read: entries that are not objects or have no usable
// name take no place.
QStringList Repo::castNames(const std::optional<QString> &texte)
{
    QStringList noms;
    const std::optional<QJsonDocument> doc = json(texte);
    if (!doc || !doc->isArray())
        return noms;
    for (const QJsonValue &v : doc->array()) {
        if (!v.isObject())
            continue;
        const QString nom = v.toObject().value(QStringLiteral("name")).toString();
        if (nom.isEmpty())
            continue;
        noms.append(nom);
        if (noms.size() == kActeursParOeuvre)
            break;
    }
    return noms;
}

// Reads the "director" entry and nothing else. An empty string is returned as it is, so the caller
// tests for it.
std::optional<QString> Repo::extraString(const std::optional<QString> &texte)
{
    const std::optional<QJsonDocument> doc = json(texte);
    if (!doc || !doc->isObject())
        return std::nullopt;
    const QJsonValue v = doc->object().value(QStringLiteral("director"));
    if (!v.isString())
        return std::nullopt;
    return v.toString();
}

} // namespace quelso
