// The catalogue search, the people of the catalogue and the saga of a title.
#include "core/db.h"
#include "core/horloge.h"
#include "core/journal.h"
#include "data/metadata/tmdb_info.h"
#include "data/naming.h"
#include "data/recherche/titres_en_memoire.h"
#include "data/repo/repo.h"
#include "data/repo/repo_outils.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

namespace quelso {

using namespace repo_outils;

namespace {

constexpr qint64 kSeuilRechercheMs = 120;
// Bound as the LIMIT of `searchPeople`, so a search shows six people at the very most.
constexpr qsizetype kPersonnesMax = 6;
// Only the first two people found bring their works into the results; each costs one query on the
// films and one on the series.
constexpr int kPersonnesAuxOeuvres = 2;
// Two limits in a row: `saga` keeps up to 40 groups, merges those that are the same work, then
// cuts to `kSagaMax`. The margin lets duplicates fall out without leaving the list short.
constexpr qsizetype kSagaLignesMax = 40;
constexpr std::size_t kSagaMax = 20;
// Rows of the newest end of a table looked at before the whole table is.
constexpr qint64 kFenetreRecente = 5000;
// Rows whose title holds the query, handed to SQL at once.
constexpr std::size_t kTrancheDeCandidats = 500;

// What changes between the film and the series form of one query: the table, its SQL alias, and
// the item type used both in `people.item_type` and by `dedupByWork`.
struct TableDeGenre {
    Genre genre;
    QString table;
    QString alias;
    QString itemType;
};

// Any genre other than series gets the film table, so a new genre needs its own branch here.
TableDeGenre tableDe(Genre genre)
{
    if (genre == Genre::series)
        return {Genre::series, QStringLiteral("series"), QStringLiteral("s"), QStringLiteral("tv")};
    return {Genre::vod, QStringLiteral("vod"), QStringLiteral("v"), QStringLiteral("movie")};
}

// The text a "contains" pattern of `echappePourLike` looks for; absent for
// any other pattern (a wildcard inside, no % at either end).
std::optional<QString> texteDuMotif(const QString &motif)
{
    // The length test matters for a lone "%", which both starts and ends with % and would
    // otherwise pass as a pattern.
    if (motif.size() < 2 || !motif.startsWith(u'%') || !motif.endsWith(u'%'))
        return std::nullopt;
    QString texte;
    texte.reserve(motif.size());
    const qsizetype fin = motif.size() - 1;
    // Walks between the two outer % and undoes the escapes: for `%50\%%` it keeps 5 and 0, skips
    // the backslash, keeps the % after it, and answers "50%".
    for (qsizetype i = 1; i < fin; ++i) {
        if (motif[i] == u'\\') {
            // A backslash just before the last % makes that % a literal character: `%abc\%` means
            // "ends with %", not "contains", so no text is answered.
            if (++i == fin)
                return std::nullopt;
        } else if (motif[i] == u'%' || motif[i] == u'_') {
            return std::nullopt;
        }
        texte += motif[i];
    }
    return texte;
}

// Cuts a list to its first `max` elements and leaves a shorter one alone. Unlike `resize`, `erase`
// asks no default constructor of T.
template <class T>
void garderLesPremiers(std::vector<T> &liste, std::size_t max)
{
    if (liste.size() > max)
        liste.erase(liste.begin() + qsizetype(max), liste.end());
}

} // namespace

ResultatDeRecherche Repo::search(const QString &query, int limit)
{
    return torvChrono(QStringLiteral("recherche"), [&] { return rechercher(query, limit); }, kSeuilRechercheMs, false);
}

// Builds the condition on the alias `a`, with the pattern bound as ?1. The outer parentheses let
// callers add AND after it. `clean_name` and `name` carry no alias, so the statement around it
// must read one table only.
QString Repo::condRecherche(const QString &a)
{
    // A row whose `name_fold` is filled is compared on it directly; a row where it is still NULL
    // has its names folded during the query, so it can be found all the same.
    if (aNameFold())
        return QStringLiteral("((") + a + QStringLiteral(".name_fold IS NOT NULL AND ") + a
               + QStringLiteral(".name_fold LIKE ?1 ESCAPE '\\') OR (") + a
               + QStringLiteral(".name_fold IS NULL AND (torv_fold(clean_name) || ' ' || torv_fold(name)) LIKE ?1 ESCAPE '\\'))");
    return QStringLiteral("((torv_fold(clean_name) || ' ' || torv_fold(name)) LIKE ?1 ESCAPE '\\')");
}

// The statement over the whole table: ?1 is the pattern, ?2 the number of works. It gives one row
// per `group_key`, the newest one, and the works newest first.
QString Repo::sqlDeRecherche(Genre kind, const QString &table)
{
    const QString a = table == u"series" ? QStringLiteral("s") : QStringLiteral("v");
    // Only the two table names reach the SQL text.
    const QString t = table == u"series" ? QStringLiteral("series") : QStringLiteral("vod");
    // SQLite refuses a statement whose INDEXED BY names an index it cannot use, so this form must
    // stay behind the test.
    if (rechercheIndexee(t)) {
        const QString index = t == u"series" ? QStringLiteral("idx_series_fold") : QStringLiteral("idx_vod_fold");
        // The inner query groups on a few columns and applies the limit; only the works kept are
        // joined back for their full row. With a single MAX, SQLite takes `x.id` from the row
        // holding the maximum, so `rep` is the newest row. The outer ORDER BY is needed because a
        // join promises no order.
        return QStringLiteral("SELECT ") + a
               + QStringLiteral(".* FROM (SELECT x.group_key AS gk, x.id AS rep, MAX(x.added_ts) AS mx FROM ") + t
               + QStringLiteral(" x INDEXED BY ") + index + QStringLiteral(" WHERE x.name_fold LIKE ?1 ESCAPE '\\' AND ")
               + notHidden(kind, QStringLiteral("x"))
               + QStringLiteral(" GROUP BY x.group_key ORDER BY mx DESC LIMIT ?2) q JOIN ") + t + u' ' + a
               + QStringLiteral(" ON ") + a + QStringLiteral(".id = q.rep ORDER BY q.mx DESC;");
    }
    // Same rule as above: beside MAX(added_ts), the columns of `*` come from the newest row of the
    // group, so ordering by `added_ts` orders by the group's maximum.
    return QStringLiteral("SELECT *, MAX(added_ts) FROM ") + t + u' ' + a + QStringLiteral(" WHERE ")
           + condRecherche(a) + QStringLiteral(" AND ") + notHidden(kind, a)
           + QStringLiteral(" GROUP BY group_key ORDER BY added_ts DESC LIMIT ?2;");
}

// Finds up to `limit` works, newest first, by the cheapest route open: the titles in memory, else
// the newest rows of the table, else the whole statement. A route that cannot vouch for its answer
// falls through to the statement at the end, which every case can use.
std::vector<LigneSql> Repo::oeuvresTrouvees(Genre kind, const QString &table, const QString &motif, int limit)
{
    const QString t = table == u"series" ? QStringLiteral("series") : QStringLiteral("vod");
    // The whole rows of the works' representatives, in the given order; empty
    // when one of them is gone meanwhile.
    const auto lignesDe = [&](const std::vector<qint64> &ids) {
        if (ids.empty())
            return std::vector<LigneSql>{};
        Parametres args(ids.begin(), ids.end());
        // An IN list gives its rows in no promised order, so they are stored by id first and then
        // picked in the order of `ids`.
        QHash<qint64, LigneSql> parId;
        for (LigneSql &l : lire(QStringLiteral("SELECT * FROM ") + t + QStringLiteral(" WHERE id IN (")
                                    + placeholders(qsizetype(ids.size())) + QStringLiteral(");"),
                                args)) {
            const qint64 id = entierDe(l, QStringLiteral("id")).value_or(0);
            parId.insert(id, std::move(l));
        }
        std::vector<LigneSql> lignes;
        lignes.reserve(ids.size());
        for (const qint64 id : ids) {
            const auto it = parId.find(id);
            // A partial list would quietly lose a work. An empty one differs in size from `ids`,
            // which is how both callers notice and fall back.
            if (it == parId.end())
                return std::vector<LigneSql>{};
            lignes.push_back(std::move(*it));
        }
        return lignes;
    };
    const std::optional<QString> texte = texteDuMotif(motif);
    // A work's first row in the order read ("gk", "rep") stands for it;
    // answers whether `limit` works are found.
    const auto garder = [limit](const LigneSql &l, std::vector<qint64> &ids, QSet<QString> &cles) {
        // A NULL key reads as an empty one, so the rows without a key count together as one work,
        // as GROUP BY would have it.
        const QString cle = texteDe(l, QStringLiteral("gk")).value_or(QString());
        if (!cles.contains(cle)) {
            cles.insert(cle);
            ids.push_back(entierDe(l, QStringLiteral("rep")).value_or(0));
        }
        // The test is an equality, made after each row: callers must stop at the first true answer
        // and must not come here with a limit of zero.
        return ids.size() == std::size_t(limit);
    };
    // A limit of zero or less goes straight to the last statement, where SQLite gives nothing for
    // 0 and sets no bound for a negative number.
    if (limit > 0 && rechercheIndexee(t)) {
        // Both are needed: a copy of the titles on this thread, and a pattern that is plain text.
        // If either is missing, the newest rows are tried instead.
        if (CopieDesTitres *copie = copieDesTitresDuFil(); copie && texte) {
            // The search worker knows which rows hold the text: the statement
            // runs on those rows only, newest first, by slices, until `limit`
            // works are found. A work's newest row comes in the first slice
            // that holds one of its rows, so the order is the whole
            // statement's.
            copie->suivre(db_.connexion());
            const TitresEnMemoire &titres = t == u"series" ? copie->series() : copie->films();
            TitresEnMemoire::Parcours candidats(titres, texte->toUtf8());
            // The LIKE is tested again on the table's own row, so a candidate from memory counts
            // only if the table agrees. The ids travel as one JSON parameter, which keeps the SQL
            // text the same for each slice whatever its size. There is no LIMIT: a slice may bring
            // back works already found, and `garder` skips those.
            const QString sql = QStringLiteral("SELECT x.group_key AS gk, x.id AS rep, MAX(x.added_ts) AS mx FROM ") + t
                                + QStringLiteral(" x WHERE x.id IN (SELECT value FROM json_each(?1)) AND x.name_fold "
                                                 "LIKE ?2 ESCAPE '\\' AND ")
                                + notHidden(kind, QStringLiteral("x"))
                                + QStringLiteral(" GROUP BY x.group_key ORDER BY mx DESC;");
            std::vector<qint64> ids;
            QSet<QString> cles;
            // The count is tested before the next slice is drawn, so no slice is read for nothing.
            // An empty slice means the candidates are used up, and fewer than `limit` works is
            // then a full answer.
            for (std::vector<qint64> tranche; ids.size() < std::size_t(limit)
                                              && !(tranche = candidats.suivants(kTrancheDeCandidats)).empty();) {
                // Gives for example [12,57,90]; a size above 1 means that an id already follows
                // the bracket, so a comma is due.
                QByteArray liste = "[";
                for (const qint64 id : tranche) {
                    if (liste.size() > 1)
                        liste += ',';
                    liste += QByteArray::number(id);
                }
                liste += ']';
                for (const LigneSql &l : lire(sql, {QString::fromLatin1(liste), motif}))
                    if (garder(l, ids, cles))
                        break;
            }
            std::vector<LigneSql> lignes = lignesDe(ids);
            // Holds also when nothing was found: both sizes are 0 and the empty list is the
            // answer. They differ only when a representative has gone since it was read.
            if (lignes.size() == ids.size())
                return lignes;
        } else {
            // A short query matches much of the catalogue, and grouping every
            // match costs far more than the newest rows do: the newest end of
            // the table is searched first. When it holds `limit` works, they
            // are the newest `limit` works of the whole table (a work's newest
            // row comes first).
            const QString recents = t == u"series" ? QStringLiteral("idx_series_added") : QStringLiteral("idx_vod_added");
            std::vector<qint64> ids;
            QSet<QString> cles;
            // The 5000 rows are taken before the pattern and the hidden rows are looked at, so
            // this may find few works or none while older rows do match. The rows are not grouped
            // here: `garder` does it, keeping the first row seen of each key.
            for (const LigneSql &l :
                 lire(QStringLiteral("SELECT x.id AS rep, x.group_key AS gk FROM (SELECT id FROM ") + t
                          + QStringLiteral(" INDEXED BY ") + recents
                          + QStringLiteral(" ORDER BY added_ts DESC LIMIT ?2) n JOIN ") + t
                          + QStringLiteral(" x ON x.id = n.id WHERE x.name_fold LIKE ?1 ESCAPE '\\' AND ")
                          + notHidden(kind, QStringLiteral("x")) + QStringLiteral(" ORDER BY x.added_ts DESC;"),
                      {motif, kFenetreRecente}))
                if (garder(l, ids, cles))
                    break;
            // Fewer works than asked says nothing of the older rows: with a limit of 30 and 12
            // works found, the whole table has to be searched.
            if (ids.size() == std::size_t(limit)) {
                std::vector<LigneSql> lignes = lignesDe(ids);
                if (lignes.size() == ids.size())
                    return lignes;
            }
        }
    }
    return lire(sqlDeRecherche(kind, table), {motif, qint64(limit)});
}

// Runs the four searches in turn: films, series, people, channels. The works of the people come
// after the title matches, so the first two steps must be done before the third.
ResultatDeRecherche Repo::rechercher(const QString &query, int limit)
{
    // "Contains": a typed % or _ matches itself.
    const QString motif = u'%' + echappePourLike(foldForSearch(query.trimmed())) + u'%';
    // Where the search worker's time goes, read by the benchmark beside the
    // time the results took to reach the screen.
    const Chrono chrono;
    // Times since the start, not durations: one entry at the end of each search, in the order
    // films, series, people, channels.
    std::vector<qint64> etapes;
    const auto etape = [&] { etapes.push_back(chrono.ecouleNs()); };
    ResultatDeRecherche r;
    // The rows are merged by work before they become items, so the metadata is laid only over what
    // is kept.
    std::vector<VodItem> films = depuisLignes<VodItem>(
        dedupByWork(oeuvresTrouvees(Genre::vod, QStringLiteral("vod"), motif, limit), QStringLiteral("movie")));
    r.movies = std::move(overlayVod(films));
    etape();
    std::vector<SeriesItem> series = depuisLignes<SeriesItem>(
        dedupByWork(oeuvresTrouvees(Genre::series, QStringLiteral("series"), motif, limit), QStringLiteral("tv")));
    r.series = std::move(overlaySeries(series));
    etape();
    r.people = searchPeople(query);
    // `limit` bounds each query and not the sum: with the works of people added, `r.movies` and
    // `r.series` can grow longer than `limit`.
    if (!r.people.empty()) {
        // Filled with the title matches first, so a film found both by its title and through a
        // person appears once, at its place among the title matches.
        QSet<QString> clesFilms;
        QSet<QString> clesSeries;
        for (const VodItem &f : r.movies)
            clesFilms.insert(f.groupKey);
        for (const SeriesItem &s : r.series)
            clesSeries.insert(s.groupKey);
        const std::size_t n = std::min<std::size_t>(kPersonnesAuxOeuvres, r.people.size());
        for (std::size_t i = 0; i < n; ++i) {
            OeuvresLiees oeuvres = worksOfPerson(r.people[i].name, std::nullopt, limit);
            for (VodItem &f : oeuvres.films) {
                if (!clesFilms.contains(f.groupKey)) {
                    // The key is noted at once, so a film shared by both people is not added a
                    // second time.
                    clesFilms.insert(f.groupKey);
                    r.movies.push_back(std::move(f));
                }
            }
            for (SeriesItem &s : oeuvres.series) {
                if (!clesSeries.contains(s.groupKey)) {
                    clesSeries.insert(s.groupKey);
                    r.series.push_back(std::move(s));
                }
            }
        }
    }
    etape();
    // Takes the query as typed, not the escaped pattern made above.
    r.channels = channels(std::nullopt, limit, query);
    etape();
    if (copieDesTitresDuFil()) {
        const auto ms = [&](std::size_t i) {
            // The length of a step is its time minus the one before: with 40,000,000 then
            // 65,000,000 ns, `ms(1)` gives 25.0. The indexes 0 to 3 follow the calls of `etape`,
            // so a step added between them shifts the labels below.
            return QString::number(double(etapes[i] - (i ? etapes[i - 1] : 0)) / 1e6, 'f', 1);
        };
        torvJournal(QStringLiteral("recherche: lue en ")
                    + QString::number(double(etapes.back()) / 1e6, 'f', 1) + QStringLiteral("ms (films ") + ms(0)
                    + QStringLiteral(", series ") + ms(1) + QStringLiteral(", personnes ") + ms(2)
                    + QStringLiteral(", chaines ") + ms(3) + QStringLiteral(")"));
    }
    return r;
}

// Finds people by the start of a word of their name: "mart" matches "martin" and "paul martin",
// but not "lamartine". Those with the most credits come first, then by name.
std::vector<PersonneTrouvee> Repo::searchPeople(const QString &query)
{
    const QString f = foldForSearch(query.trimmed());
    // A single letter starts a word in too many names to be of use.
    if (f.size() < 2)
        return {};
    std::vector<PersonneTrouvee> personnes;
    // Most credits hold no trace of the query: a plain substring test turns
    // them away before the two patterns run. It says the same only when the
    // query holds no pattern character.
    const bool prefiltre = !f.contains(u'%') && !f.contains(u'_');
    // The order gives the numbers used in the SQL: ?1 start of the name, ?2 start of a later word,
    // ?3 the limit. The fourth is added only when the statement names ?4, so that values and
    // placeholders agree.
    Parametres args{QString(f + u'%'), QString(QStringLiteral("% ") + f + u'%'), qint64(kPersonnesMax)};
    if (prefiltre)
        args.emplace_back(f);
    // `n` counts credits, a row of `people` each, and `dir` is 1 as soon as one of them is as
    // director.
    for (const LigneSql &l : lire(QStringLiteral("SELECT name, COUNT(*) AS n, MAX(CASE WHEN role = 'director' THEN 1 "
                                                 "ELSE 0 END) AS dir FROM people WHERE ")
                                      + (prefiltre ? QStringLiteral("instr(name_fold, ?4) > 0 AND ") : QString())
                                      + QStringLiteral("(name_fold LIKE ?1 OR name_fold LIKE ?2) GROUP BY name ORDER BY "
                                                       "n DESC, name LIMIT ?3;"),
                                  args)) {
        // Filled by position: the director flag, the name, then the number of credits.
        personnes.push_back({entierDe(l, QStringLiteral("dir")).value_or(0) != 0,
                             texteDe(l, QStringLiteral("name")).value_or(QString()),
                             int(entierDe(l, QStringLiteral("n")).value_or(0))});
    }
    return personnes;
}

// The works of one person, films and series apart, latest year first. `asDirector` left empty
// takes any role, true only the directing, false only the cast.
OeuvresLiees Repo::worksOfPerson(const QString &name, std::optional<bool> asDirector, int limit)
{
    const QString role = !asDirector  ? QString()
                         : *asDirector ? QStringLiteral("AND p.role = 'director' ")
                                       : QStringLiteral("AND p.role = 'cast' ");
    // Compared by equality with `name_fold`, unlike the word starts of `searchPeople`, so the
    // whole name is needed.
    const QString nom = foldForSearch(name);
    const auto lignes = [&](Genre genre) {
        const TableDeGenre t = tableDe(genre);
        const QString &a = t.alias;
        const QString sql = QStringLiteral("SELECT ") + a + QStringLiteral(".* FROM people p JOIN ") + t.table + u' '
                            + a + QStringLiteral(" ON ") + a
                            + QStringLiteral(".group_key = p.group_key WHERE p.name_fold = ? AND p.item_type = ? ")
                            + role + QStringLiteral("AND ") + notHidden(genre, a) + QStringLiteral(" ORDER BY ") + a
                            + QStringLiteral(".year DESC, ") + a + QStringLiteral(".added_ts DESC LIMIT ?;");
        // Several versions of a title, or a person credited twice on it, each take a row of the
        // join. Four rows are therefore read for each work wanted, 120 for a limit of 30, before
        // duplicates are dropped. The qint64 keeps the product from overflowing an int.
        return dedupByWork(dedupByGroup(lire(sql, {nom, t.itemType, qint64(4) * limit}), limit), t.itemType);
    };
    OeuvresLiees oeuvres;
    oeuvres.films = depuisLignes<VodItem>(lignes(Genre::vod));
    overlayVod(oeuvres.films);
    oeuvres.series = depuisLignes<SeriesItem>(lignes(Genre::series));
    overlaySeries(oeuvres.series);
    return oeuvres;
}

// Looks through the cached cast of up to eight titles the person plays in, and answers the first
// picture found under that name.
std::optional<QString> Repo::personPhoto(const QString &name)
{
    const QString nom = foldForSearch(name);
    for (const LigneSql &l :
         lire(QStringLiteral("SELECT t.cast_json FROM people p JOIN tmdb_cache t ON t.item_type = p.item_type AND "
                             "t.group_key = p.group_key WHERE p.name_fold = ? AND p.role = 'cast' LIMIT 8;"),
              {nom})) {
        const std::optional<QString> json = texteDe(l, QStringLiteral("cast_json"));
        if (!json)
            continue;
        QJsonParseError erreur;
        const QJsonDocument doc = QJsonDocument::fromJson(json->toUtf8(), &erreur);
        // An unreadable cast list only costs this title; the next one may still hold the picture.
        if (erreur.error != QJsonParseError::NoError || !doc.isArray())
            continue;
        for (const QJsonValue &v : doc.array()) {
            if (!v.isObject())
                continue;
            const QJsonObject membre = v.toObject();
            const QJsonValue nomMembre = membre.value(u"name");
            const QJsonValue chemin = membre.value(u"profile_path");
            if (!nomMembre.isString() || !chemin.isString() || chemin.toString().isEmpty())
                continue;
            // Both names are folded before they are compared, so the cast list need not spell the
            // name exactly as the caller does.
            if (foldForSearch(nomMembre.toString()) == nom)
                return tmdbImageUrl(chemin.toString(), u"w185");
        }
    }
    return std::nullopt;
}

// Gives, for each group key, a set of "role:name" entries such as "cast:paul martin". A key
// without any credit is absent from the result, not present with an empty set.
QHash<QString, QSet<QString>> Repo::personnes(const QString &itemType, const QStringList &groupKeys)
{
    QHash<QString, QSet<QString>> gens;
    const auto tranches = chunks(groupKeys);
    torvChronoBoucle(QStringLiteral("personnes ") + itemType, int(tranches.size()), [&] {
        for (const auto &tranche : tranches) {
            // The item type is bound first because its placeholder comes before the IN list.
            Parametres args{itemType};
            for (const QString &cle : tranche)
                args.emplace_back(cle);
            for (const LigneSql &l :
                 lire(QStringLiteral("SELECT group_key, role, name_fold FROM people WHERE item_type = ? AND group_key "
                                     "IN (")
                          + placeholders(qsizetype(tranche.size())) + QStringLiteral(");"),
                      args)) {
                // With the role in front, a name credited as director and the same name in the
                // cast stay two different entries.
                gens[texteDe(l, QStringLiteral("group_key")).value_or(QString())].insert(
                    texteDe(l, QStringLiteral("role")).value_or(QString()) + u':'
                    + texteDe(l, QStringLiteral("name_fold")).value_or(QString()));
            }
        }
    });
    return gens;
}

// True only when both indexes are there, since `saga` takes the same route for films and series.
// The answer is kept in `aIndexSaga_`, and the schema is read only while that is empty.
bool Repo::aIndexSaga()
{
    if (!aIndexSaga_)
        aIndexSaga_ = compter(QStringLiteral("SELECT COUNT(*) AS n FROM sqlite_master WHERE type = 'index' AND name IN "
                                             "('idx_vod_saga', 'idx_series_saga');"))
                      == 2;
    return *aIndexSaga_;
}

// Finds the titles sharing the saga key of `title`, by year. The two groups to exclude are given
// apart because films and series are read by separate queries.
OeuvresLiees Repo::saga(const QString &title, const std::optional<QString> &excludeMovieGroup,
                        const std::optional<QString> &excludeSeriesGroup)
{
    const std::optional<QString> cle = cleDeSaga(title);
    if (!cle)
        return {};
    // The first word of the key serves the route without index, which searches `clean_name` by its
    // beginning.
    const QString premierMotCle = cle->section(u' ', 0, 0);
    static const QRegularExpression separateurs(QStringLiteral("[^\\p{L}\\p{N}]+"));
    // LIKE folds the case of ASCII letters only, so an accented first word may not match the one
    // of the key. The title's own first word is therefore tried too; a title without letter or
    // digit leaves the key's word in place.
    QString premierMotTitre = premierMotCle;
    for (const QString &morceau : title.trimmed().split(separateurs, Qt::SkipEmptyParts)) {
        premierMotTitre = morceau;
        break;
    }
    const bool indexees = aIndexSaga();
    const auto lignes = [&](Genre genre, const std::optional<QString> &exclue) {
        const TableDeGenre t = tableDe(genre);
        // Names the table and the saga but not the excluded group, which is why the exclusion is
        // applied to the rows afterwards and not in the SQL.
        const QString cleMemo = QStringLiteral("saga:") + t.table + u':' + *cle;
        std::vector<LigneSql> rangs;
        if (indexees) {
            rangs = railRows(cleMemo,
                             QStringLiteral("SELECT * FROM ") + t.table + u' ' + t.alias
                                 + QStringLiteral(" WHERE saga_key = ?1 AND ") + notHidden(genre, t.alias)
                                 + QStringLiteral(" ORDER BY year, added_ts;"),
                             {*cle});
        } else {
            // A common first word brings many unrelated titles, so these rows are only candidates:
            // up to 400 are read, and each must then give the same saga key to be kept.
            for (LigneSql &l : railRows(cleMemo,
                                        QStringLiteral("SELECT * FROM ") + t.table + u' ' + t.alias
                                            + QStringLiteral(" WHERE (clean_name LIKE ?1 COLLATE NOCASE OR clean_name "
                                                             "LIKE ?2 COLLATE NOCASE) AND ")
                                            + notHidden(genre, t.alias)
                                            + QStringLiteral(" ORDER BY year, added_ts LIMIT 400;"),
                                        {QString(premierMotCle + u'%'), QString(premierMotTitre + u'%')})) {
                // Compares two optionals: `cle` holds a value here, so a title without a saga key
                // never matches.
                if (cleDeSaga(texteDe(l, QStringLiteral("clean_name")).value_or(QString())) == cle)
                    rangs.push_back(std::move(l));
            }
        }
        // Done before the duplicates are dropped, so that the excluded title does not use up one
        // of the 40 places.
        if (exclue)
            std::erase_if(rangs, [&](const LigneSql &l) { return texteDe(l, QStringLiteral("group_key")) == exclue; });
        return dedupByWork(dedupByGroup(rangs, kSagaLignesMax), t.itemType);
    };
    OeuvresLiees oeuvres;
    oeuvres.films = depuisLignes<VodItem>(lignes(Genre::vod, excludeMovieGroup));
    overlayVod(oeuvres.films);
    garderLesPremiers(oeuvres.films, kSagaMax);
    oeuvres.series = depuisLignes<SeriesItem>(lignes(Genre::series, excludeSeriesGroup));
    overlaySeries(oeuvres.series);
    garderLesPremiers(oeuvres.series, kSagaMax);
    return oeuvres;
}

} // namespace quelso
