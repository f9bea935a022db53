// The films and series browse grids. A page is read from the top of the grid
// through the first reader that can serve it: the cross tables (a quality or
// version filter), the works projection (no category, no such filter), the
// recency walk (newest first, no category), or the grouped query on the
// catalogue table. The precomputed tables serve only while one light statement
// proves them fresh; a read that finds them empty or pointing at a vanished
// row switches them off and the same call is answered by the next reader.
//
// Only the program's own fixed texts are pasted into the SQL: the sort key of
// a request is mapped to one of a few constant orders, and every value of the
// request (category, genre pattern, item type, class number, row count) is bound.
#include "core/db.h"
#include "core/journal.h"
#include "data/projection/croisements.h"
#include "data/projection/projection_interne.h"
#include "data/projection/projection_oeuvres.h"
#include "data/repo/repo.h"
#include "data/repo/repo_outils.h"

#include <QRegularExpression>

#include <limits>
#include <type_traits>

namespace quelso {

using projection_interne::exigerNomSql;
using repo_outils::depuisLignes;
using repo_outils::entierDe;
using repo_outils::texteDe;

namespace {

// The sort keys are compared with the output of triNormalise, so these texts must stay in capitals
// with single spaces. One written otherwise would match no request.
const QString kTriRecent = QStringLiteral("ADDED_TS DESC");
const QString kTriNote = QStringLiteral("RATING DESC, ADDED_TS DESC");
const QString kTriNom = QStringLiteral("CLEAN_NAME ASC");
const QString kTriBayes = QStringLiteral("BAYES DESC");

// The constants by which the film and series grids differ.
struct GenreDeGrille {
    // The alias is pasted into the SQL because an identifier cannot be bound, while itemType is
    // bound against tmdb_cache.item_type. The text of ordreRecent already carries the alias, so
    // the two must change together.
    QString alias;
    QString itemType;
    QString ordreRecent;
};

GenreDeGrille constantesDe(Genre kind)
{
    if (kind == Genre::vod)
        return {QStringLiteral("v"), QStringLiteral("movie"), QStringLiteral("v.added_ts DESC, v.stream_id")};
    return {QStringLiteral("s"), QStringLiteral("tv"), QStringLiteral("s.added_ts DESC, s.series_id")};
}

// The reads of the projection and of the cross tables: one precomputed row
// per work joined to its catalogue row by primary key.
QString sqlDeLecture(const QString &table, Genre kind, const QString &condition, const QString &francais,
                     const QString &filtre, const QString &ordre)
{
    // The LEFT JOIN keeps a precomputed row whose catalogue row is gone, with NULL in the columns
    // of c. premierTrou relies on that, since an inner join would drop the row and quietly shorten
    // the page. The fragments are glued on without a connective, so each one after the condition
    // brings its own AND. Values are bound in text order: condition, filters, then the row count.
    return QStringLiteral("SELECT c.*, o.rep AS rep FROM ") + table + QStringLiteral(" o LEFT JOIN ")
           + tableCatalogue(kind) + QStringLiteral(" c ON c.id = o.rep WHERE ") + condition + francais + filtre
           + QStringLiteral(" ORDER BY ") + ordre + QStringLiteral(" LIMIT ?;");
}

// The `rep` of the first row whose catalogue row is gone.
std::optional<qint64> premierTrou(const std::vector<LigneSql> &lignes)
{
    // A missing id means the join found no catalogue row. An unreadable rep is reported as 0
    // rather than as nullopt, because nullopt tells the caller that the page has no hole. An empty
    // list also gives nullopt, so callers test for emptiness separately.
    for (const LigneSql &l : lignes) {
        if (!entierDe(l, QStringLiteral("id")))
            return entierDe(l, QStringLiteral("rep")).value_or(0);
    }
    return std::nullopt;
}

} // namespace

// ---- Sort keys and filter enumerations ----------------------------------------------------------

QString triNormalise(const QString &tri)
{
    // Built once and reused. A key such as "  rating desc,   added_ts desc " becomes "RATING DESC,
    // ADDED_TS DESC". A space missing after the comma is not put back, so "rating desc,added_ts
    // desc" matches none of the known keys.
    static const QRegularExpression blancs(QStringLiteral("\\s+"));
    return tri.trimmed().toUpper().replace(blancs, QStringLiteral(" "));
}

// Orders over the columns of the precomputed tables, under the alias o used by sqlDeLecture. Every
// page is read again from the top of the grid, so the trailing group_key settles ties the same way
// on each read. Without it, works with equal ratings could change pages between two calls. The
// Bayesian key gives nullopt.
std::optional<QString> triCroisePourTest(const QString &tri)
{
    const QString cle = triNormalise(tri);
    if (cle == kTriRecent)
        return QStringLiteral("o.added_ts DESC, o.flux, o.group_key");
    if (cle == kTriNote)
        return QStringLiteral("o.rating DESC, o.added_ts DESC, o.group_key");
    if (cle == kTriNom)
        return QStringLiteral("o.clean_name ASC, o.group_key");
    return std::nullopt;
}

// The projection takes the rating and name orders from the cross tables' list. Recency gives
// nullopt here because pageDeGrille sends it to the walk, and the Bayesian key is handled
// beforehand by triProjete.
std::optional<QString> triProjetePourTest(const QString &tri)
{
    const QString cle = triNormalise(tri);
    if (cle == kTriNote || cle == kTriNom)
        return triCroisePourTest(tri);
    return std::nullopt;
}

bool triEstRecentPourTest(const QString &tri) { return triNormalise(tri) == kTriRecent; }

// Orders for the grouped catalogue query, where the columns carry no alias. The nullopt given for
// the Bayesian key is what later makes that reader throw TriNonServi.
std::optional<QString> triAncienPourTest(const QString &tri)
{
    const QString cle = triNormalise(tri);
    if (cle == kTriRecent)
        return QStringLiteral("added_ts DESC");
    if (cle == kTriNote)
        return QStringLiteral("rating DESC, added_ts DESC");
    if (cle == kTriNom)
        return QStringLiteral("clean_name ASC");
    return std::nullopt;
}

QString texteDe(TorvQualite qualite)
{
    switch (qualite) {
    case TorvQualite::toutes:
        return QStringLiteral("TorvQualite.toutes");
    case TorvQualite::quatreK:
        return QStringLiteral("TorvQualite.quatreK");
    case TorvQualite::dolbyVision:
        return QStringLiteral("TorvQualite.dolbyVision");
    }
    // Reached only by a value outside the enumeration. With no default label, a compiler can warn
    // when a new enumerator has no case here.
    return {};
}

QString texteDe(TorvVersion version)
{
    switch (version) {
    case TorvVersion::toutes:
        return QStringLiteral("TorvVersion.toutes");
    case TorvVersion::doublee:
        return QStringLiteral("TorvVersion.doublee");
    case TorvVersion::sousTitree:
        return QStringLiteral("TorvVersion.sousTitree");
    }
    return {};
}

// A number below 1 means that the pair has no class. pageDeGrille takes a present value as the
// sign that a quality or version filter is on.
std::optional<int> numeroDeClasse(TorvQualite qualite, TorvVersion version)
{
    const int n = Croisement{qualite, version}.numero();
    if (n < 1)
        return std::nullopt;
    return n;
}

// ---- Filters, orders and statements -------------------------------------------------------------

QString Repo::filtres(const QString &alias, Parametres &args, const FiltresDeGrille &f)
{
    const QString &a = exigerNomSql(alias);
    QString texte;
    // The unary plus keeps the planner from driving the read by the
    // group-key index of the outer table.
    if (f.sansGenre) {
        // The test is negative, so a work without any tmdb_cache row passes just like one whose
        // genre list is empty. The group_key IS NOT NULL condition matters: a single NULL in a NOT
        // IN list makes the test NULL for every unmatched row and would empty the grid. json_valid
        // stands before json_array_length, which raises an error on malformed text.
        texte += QStringLiteral(" AND +") + a
                 + QStringLiteral(".group_key NOT IN (SELECT t.group_key FROM tmdb_cache t WHERE t.item_type = ? "
                                  "AND t.group_key IS NOT NULL AND t.tmdb_id IS NOT NULL AND json_valid(t.genres) "
                                  "AND json_array_length(t.genres) > 0)");
        args.emplace_back(f.itemType);
    } else if (f.genre && !f.genre->isEmpty()) {
        texte += QStringLiteral(" AND +") + a
                 + QStringLiteral(".group_key IN (SELECT t.group_key FROM tmdb_cache t WHERE t.item_type = ? "
                                  "AND t.tmdb_id IS NOT NULL AND t.genres LIKE ?)");
        // Pushed in the order of the question marks, item type and then pattern. Swapping the two
        // would raise no error, but the grid would match the wrong rows.
        args.emplace_back(f.itemType);
        args.emplace_back(genreArg(*f.genre));
    }
    // These two conditions receive no argument list, so their text must not contain a placeholder.
    // One would shift every value bound after it.
    return texte + conditionQualite(a, f.qualite) + conditionVersion(a, f.version);
}

// Gives the text alone, and the collected values are dropped. To run it, bind the class number
// first, then the genre values, then the row count. pageDeGrille passes toutes for quality and
// version here, so f must do the same to obtain the identical statement.
QString Repo::sqlClassePourTest(const FiltresDeGrille &f, Genre kind, const QString &ordre)
{
    Parametres ignores;
    return sqlDeLecture(tableCroisements(kind), kind, QStringLiteral("o.classe = ?"),
                        frenchCond(kind, QStringLiteral("o")), filtres(QStringLiteral("o"), ignores, f), ordre);
}

// The condition is the constant 1, which lets the following fragments begin with AND. No value
// comes before those of the genre filter.
QString Repo::sqlProjetePourTest(const FiltresDeGrille &f, Genre kind, const QString &ordre)
{
    Parametres ignores;
    return sqlDeLecture(tableProjection(kind), kind, QStringLiteral("1"), frenchCond(kind, QStringLiteral("o")),
                        filtres(QStringLiteral("o"), ignores, f), ordre);
}

std::optional<ParametresBayesiens> Repo::parametresBayesiens(Genre kind)
{
    // Must run before memos_ is consulted below.
    syncMemos();
    const QString itemType = constantesDe(kind).itemType;
    // Asked before the memo, so a missing or non-positive median gives nullopt even when a pair is
    // already stored. A nullopt result is not stored, so the next call tries again.
    const std::optional<int> m = medianeVotes(itemType);
    if (!m || *m <= 0)
        return std::nullopt;
    const QString cle = texteDuGenre(kind);
    const auto it = memos_.bayesien.constFind(cle);
    if (it != memos_.bayesien.constEnd())
        return *it;
    const auto lignes = lire(QStringLiteral("SELECT AVG(rating) AS c FROM tmdb_cache WHERE item_type = ? AND rating IS "
                                            "NOT NULL AND rating > 0;"),
                             {itemType});
    if (lignes.empty())
        return std::nullopt;
    const ValeurSql &c = lignes.front()[0];
    // AVG over no matching row still returns one row, holding NULL, so testing for an empty result
    // is not enough.
    if (c.estNul() || c.reel() <= 0)
        return std::nullopt;
    const ParametresBayesiens p{c.reel(), *m};
    memos_.bayesien.insert(cle, p);
    return p;
}

// Weighted rating (v * R + m * C) / (v + m), with C the mean rating and m the median vote count.
// With C = 6.5 and m = 100, 900 votes at 8.0 give (7200 + 650) / 1000 = 7.85, while 10 votes at
// 9.0 give (90 + 650) / 110, about 6.73, and rank lower. A work without votes gets exactly C.
// Without the two parameters the order falls back to the raw rating.
QString Repo::ordreBayesien(Genre kind)
{
    const std::optional<ParametresBayesiens> p = parametresBayesiens(kind);
    if (!p)
        return QStringLiteral("o.note_tmdb DESC, o.added_ts DESC, o.group_key");
    // QString::number always writes a decimal point, whatever the locale.
    const QString c = QString::number(p->moyenne, 'f', 4);
    // m is at least 1 here, because parametresBayesiens refuses anything lower, so a work without
    // votes does not divide by zero. The four decimals of C make it a real literal, which keeps
    // the SQL division from being an integer one.
    const QString m = QString::number(p->plancher);
    return QStringLiteral("(COALESCE(o.votes_tmdb, 0) * COALESCE(o.note_tmdb, ") + c + QStringLiteral(") + ") + m
           + QStringLiteral(" * ") + c + QStringLiteral(") / (COALESCE(o.votes_tmdb, 0) + ") + m
           + QStringLiteral(") DESC, o.votes_tmdb DESC, o.group_key");
}

std::optional<QString> Repo::triProjete(const QString &tri, Genre kind)
{
    if (triNormalise(tri) == kTriBayes)
        return ordreBayesien(kind);
    return triProjetePourTest(tri);
}

// ---- Page assembly --------------------------------------------------------------------------------

PageDOeuvres<LigneSql> Repo::pageOeuvres(const QString &itemType, int limit, const LecteurDeGrille &lecteur, int offset)
{
    PageDOeuvres<LigneSql> page;
    // Added in 64 bits, as the sum of two large int values could overflow.
    const qint64 n = qint64(limit) + qint64(offset);
    if (n < 1)
        return page;
    std::vector<LigneSql> lues = lecteur(n);
    // Judged on the rows read, before duplicates are removed, so a page may hold fewer than limit
    // items and still announce more. With limit 20 and offset 40, 60 rows read set it to true. If
    // the grid ends exactly there, the next page reads 60 rows out of 80, comes back empty and
    // sets it to false.
    page.aSuite = qint64(lues.size()) >= n;
    RangsDedoublonnes gardees = dedupDetaille(lues, itemType);
    for (size_t i = 0; i < gardees.lignes.size(); ++i) {
        // Compared by the position that dedupDetaille returns, not by i, because i falls behind
        // with each duplicate dropped earlier. Rows before the offset still have to be read, so
        // that duplicates of works shown on earlier pages can be recognised.
        if (gardees.positions[i] >= offset)
            page.items.push_back(std::move(gardees.lignes[i]));
    }
    return page;
}

// ---- Freshness guard --------------------------------------------------------------------------------

GardeDesGrilles Repo::gardeLegere()
{
    // In kids mode neither precomputed table is offered, whatever its state.
    if (kidsMode_)
        return {};
    try {
        // A single statement, so all the values compared below belong to the same state of the
        // database. The hidden categories are sorted before being joined, as in
        // "3:vod:12,3:vod:15", so that the same set gives the same fingerprint whatever its
        // storage order.
        const auto lignes = lire(QStringLiteral(
            "SELECT (SELECT value FROM kv WHERE key = 'oeuvres.etat') AS etat, "
            "COALESCE((SELECT value FROM kv WHERE key = 'catalogue.epoque'), '0') AS epoque, "
            "COALESCE((SELECT group_concat(m, ',') FROM (SELECT source_id || ':' || kind || ':' || cat_id AS m "
            "FROM hidden_categories WHERE kind IN ('vod', 'series') ORDER BY source_id, kind, cat_id)), '') "
            "AS masquees, "
            "COALESCE((SELECT MAX(id) FROM vod), 0) AS max_vod, "
            "COALESCE((SELECT MAX(id) FROM series), 0) AS max_series, "
            "(SELECT value FROM kv WHERE key = 'oeuvres.classes') AS classes;"));
        const LigneSql &l = lignes.at(0);
        const std::optional<QString> texte = texteDe(l, QStringLiteral("etat"));
        const std::optional<EtatProjection> etat = EtatProjection::decoder(texte);
        // Any one difference makes the projection stale: epoch, highest film id, highest series id
        // or visibility fingerprint. A highest id does not reveal a row deleted below it, which is
        // why the readers also look for holes in what they read.
        if (!etat || etat->epoque != texteDe(l, QStringLiteral("epoque")).value_or(QStringLiteral("0"))
            || etat->catalogue.maxVod != entierDe(l, QStringLiteral("max_vod")).value_or(0)
            || etat->catalogue.maxSeries != entierDe(l, QStringLiteral("max_series")).value_or(0)
            || etat->empreinte
                   != empreinteVisibilite(texteDe(l, QStringLiteral("masquees")).value_or(QString()),
                                          contexteVariante()))
            return {};
        const std::optional<QString> classes = texteDe(l, QStringLiteral("classes"));
        const std::optional<EtatCroisements> croisements = EtatCroisements::decoder(classes);
        // The cross tables are checked against the raw text of the projection's state, so they are
        // considered only once the projection itself has passed.
        if (croisements && croisements->servable(*texte))
            return {croisements, etat};
        // The order of the tests matters. An unfinished build is recognised by its prefix before
        // the text is called unreadable, and the fingerprint is compared only once decoding has
        // succeeded. An equal fingerprint rules out different filters, which leaves a rebuilt
        // projection as the reason.
        if (!classes)
            grilles_.raisonDeRefus = QStringLiteral("croisements absents (jamais batis depuis l import, ou eteints)");
        else if (classes->startsWith(QStringLiteral("construction|")))
            grilles_.raisonDeRefus = QStringLiteral("croisements en construction (ou construction interrompue)");
        else if (!croisements)
            grilles_.raisonDeRefus = QStringLiteral("croisements illisibles");
        else if (croisements->empreinte == empreinteCroisements())
            grilles_.raisonDeRefus = QStringLiteral("croisements perimes (projection d oeuvres refaite depuis)");
        else
            grilles_.raisonDeRefus = QStringLiteral("croisements batis avec d autres filtres");
        // Refused cross tables do not condemn the projection, which can still serve grids without
        // a version filter.
        return {std::nullopt, etat};
    } catch (const std::exception &e) {
        // A failed check counts as not fresh: the page is then served by a reader that needs no
        // proof, instead of failing here.
        torvJournal(QStringLiteral("projection: garde de fraicheur illisible (") + typeDeLErreur(e)
                    + QLatin1Char(')'));
        return {};
    }
}

void Repo::signalerCroisements(const QString &statut)
{
    // Pages are requested often, so a line is written only when the status changes. Going from A
    // to B and back to A writes three lines.
    if (grilles_.dernierStatut == statut)
        return;
    grilles_.dernierStatut = statut;
    torvJournal(QStringLiteral("grille: filtres de version ") + statut);
}

// ---- The page of a grid -------------------------------------------------------------------------------

template <class T>
PageDOeuvres<T> Repo::pageDeGrille(Genre kind, const std::optional<QString> &catId,
                                   const std::optional<QString> &genre, int limit, int offset, TorvQualite qualite,
                                   bool sansGenre, const QString &tri, TorvVersion version)
{
    const GenreDeGrille k = constantesDe(kind);
    const QString cle = triNormalise(tri);
    // A key that is none of the screens' choices never reaches a statement.
    if (cle != kTriRecent && cle != kTriNote && cle != kTriNom && cle != kTriBayes)
        throw TriNonServi(QStringLiteral("ordre de grille inconnu : ") + tri);
    // Tested after the sort key, so an unknown key throws even when no row is requested.
    if (qint64(limit) + qint64(offset) < 1)
        return {};
    const std::optional<int> classe = numeroDeClasse(qualite, version);
    const bool filtreDeVersion = classe.has_value();
    // Only the projection can compute this order, and it serves neither a category, nor a version
    // filter, nor kids mode. Refusing here avoids preparing a read that could not succeed.
    if (cle == kTriBayes && (catId || filtreDeVersion || kidsMode_))
        throw TriNonServi(QStringLiteral("ordre bayesien non servi pour cette grille"));

    const FiltresDeGrille base{genre, k.itemType, qualite, sansGenre, version};
    Parametres argsBase;
    const QString filtreBase = filtres(k.alias, argsBase, base);

    // The grouped catalogue read: each work shown through its latest row.
    const std::optional<QString> ordreAncien = triAncienPourTest(tri);
    // Most locals are captured by reference, so this reader must not outlive the call. It is run
    // by pageOeuvres before the function returns.
    const LecteurDeGrille ancienneForme = [&, ordreAncien](qint64 n) -> std::vector<LigneSql> {
        // Thrown when the reader runs, not when it is built. A Bayesian request therefore fails
        // only if the projection is not servable or is switched off during its own read.
        if (!ordreAncien)
            throw TriNonServi(QStringLiteral("ordre bayesien non servi : projection d oeuvres non servable"));
        const QString &a = k.alias;
        Parametres args;
        // SQLite fills the bare columns of a group from the row that holds the MAX. Removing that
        // apparently unused column would show an arbitrary row of each work.
        QString sql = QStringLiteral("SELECT ") + a + QStringLiteral(".*, MAX(") + a + QStringLiteral(".added_ts) FROM ")
                      + tableCatalogue(kind) + QLatin1Char(' ') + a + QStringLiteral(" WHERE ") + notHidden(kind, a);
        if (catId) {
            sql += QStringLiteral(" AND ") + a + QStringLiteral(".cat_id = ?");
            args.emplace_back(*catId);
        }
        // The values follow the text: category, then filters, then row count.
        args.insert(args.end(), argsBase.begin(), argsBase.end());
        args.emplace_back(n);
        sql += filtreBase + QStringLiteral(" GROUP BY ") + a + QStringLiteral(".group_key ORDER BY ") + *ordreAncien
               + QStringLiteral(" LIMIT ?;");
        return lire(sql, args);
    };

    // Read at most once per call and only if a branch needs it, so both kinds of precomputed table
    // are judged on the same state. The walk for recent works does not ask for it.
    std::optional<GardeDesGrilles> garde;
    auto garder = [&]() -> const GardeDesGrilles & {
        if (!garde)
            garde = gardeLegere();
        return *garde;
    };

    LecteurDeGrille lecteur = ancienneForme;
    // With this switch on, the grouped read chosen above stays in place for every grid.
    if (grilles_.ancienneFormeSeule) {
    } else if (!catId && cle == kTriRecent) {
        // Also taken with a version filter, since filtreBase carries those conditions. It then
        // serves as the fallback of the cross tables below. The row count is capped because the
        // walk takes an int.
        lecteur = [&](qint64 n) {
            return oeuvresParMarche(k.alias, argsBase, filtreBase.isEmpty() ? QString() : filtreBase + QLatin1Char(' '),
                                    kind, int(std::min<qint64>(n, std::numeric_limits<int>::max())), kind,
                                    k.ordreRecent);
        };
    } else if (!catId && !filtreDeVersion) {
        const std::optional<EtatProjection> &etat = garder().projection;
        // Without a fresh state or a known order, the reader stays the grouped query, which throws
        // for the Bayesian key.
        const std::optional<QString> ordre = etat ? triProjete(tri, kind) : std::nullopt;
        if (etat && ordre) {
            const qint64 annonce = kind == Genre::vod ? etat->oeuvres.vod : etat->oeuvres.series;
            Parametres args;
            const QString filtreO = filtres(QStringLiteral("o"), args, base);
            const QString sql = sqlDeLecture(tableProjection(kind), kind, QStringLiteral("1"),
                                             frenchCond(kind, QStringLiteral("o")), filtreO, *ordre);
            lecteur = [this, sql, args, annonce, kind, ancienneForme](qint64 n) {
                // Works on a copy, so that running the reader twice does not pile up row counts
                // behind the arguments.
                Parametres p = args;
                p.emplace_back(n);
                std::vector<LigneSql> lignes = lire(sql, p);
                // An empty page is normal when the filters match nothing, so a second read without
                // filters decides. If the state announces 1200 works and the table has a row, the
                // empty page stands; if it has none, the projection is switched off.
                if (lignes.empty() && annonce > 0
                    && !db_.connexion().valeur(QStringLiteral("SELECT 1 FROM ") + tableProjection(kind)
                                               + QStringLiteral(" LIMIT 1;"))) {
                    desarmerProjection(db_.connexion(), QStringLiteral("projection ") + texteDuGenre(kind)
                                                            + QStringLiteral(" VIDE alors qu elle annonce ")
                                                            + QString::number(annonce) + QStringLiteral(" oeuvres"));
                    return ancienneForme(n);
                }
                // One hole discards the whole page, which is read again from the catalogue. The
                // Bayesian key has no such second reading and ends in TriNonServi.
                if (const auto trou = premierTrou(lignes)) {
                    desarmerProjection(db_.connexion(),
                                       QStringLiteral("TROU : la ligne ") + QString::number(*trou)
                                           + QStringLiteral(" de ") + texteDuGenre(kind)
                                           + QStringLiteral(" est introuvable - un chemin d ecriture ne rebatit pas "
                                                            "la projection"));
                    return ancienneForme(n);
                }
                return lignes;
            };
        }
    }

    // The cross tables: a quality or version filter, no category, an order they hold.
    const std::optional<QString> ordreCroise = triCroisePourTest(tri);
    if (filtreDeVersion && ordreCroise && !catId && !grilles_.ancienneFormeSeule) {
        const GardeDesGrilles &g = garder();
        QString statut;
        // Kids mode is tested before the projection because gardeLegere leaves both states empty
        // in that mode, and the projection would otherwise be blamed. In the last case the reason
        // was set by the guard during this same call.
        if (g.croisements)
            statut = QStringLiteral("servis par les croisements");
        else if (kidsMode_)
            statut = QStringLiteral("servis par l ancienne forme - mode enfant");
        else if (!g.projection)
            statut = QStringLiteral("servis par l ancienne forme - projection d oeuvres non servable");
        else
            statut = QStringLiteral("servis par l ancienne forme - ") + grilles_.raisonDeRefus.value_or(QString());
        signalerCroisements(statut);
        if (g.croisements) {
            const int numero = *classe;
            const qint64 annonce = g.croisements->compteDe(kind, numero);
            // The class number comes first because its condition opens the WHERE clause. Quality
            // and version are then passed as toutes, since the class already stands for them.
            Parametres args{numero};
            const QString filtreO = filtres(QStringLiteral("o"), args,
                                            {genre, k.itemType, TorvQualite::toutes, sansGenre, TorvVersion::toutes});
            const QString sql = sqlDeLecture(tableCroisements(kind), kind, QStringLiteral("o.classe = ?"),
                                             frenchCond(kind, QStringLiteral("o")), filtreO, *ordreCroise);
            // Copied before lecteur is replaced. A reference would make the new reader call itself
            // without end. The copy is the walk for the recent order and the grouped query for the
            // others.
            const LecteurDeGrille repli = lecteur;
            lecteur = [this, sql, args, annonce, kind, numero, repli](qint64 n) {
                Parametres p = args;
                p.emplace_back(n);
                std::vector<LigneSql> lignes = lire(sql, p);
                // The check concerns this class alone: rows present under other classes do not
                // excuse an empty one that announces works.
                if (lignes.empty() && annonce > 0
                    && !db_.connexion().valeur(QStringLiteral("SELECT 1 FROM ") + tableCroisements(kind)
                                                   + QStringLiteral(" WHERE classe = ? LIMIT 1;"),
                                               {numero})) {
                    desarmerCroisements(db_.connexion(), QStringLiteral("croisement ") + QString::number(numero)
                                                             + QStringLiteral(" de ") + texteDuGenre(kind)
                                                             + QStringLiteral(" VIDE alors qu il annonce ")
                                                             + QString::number(annonce) + QStringLiteral(" oeuvres"));
                    return repli(n);
                }
                if (const auto trou = premierTrou(lignes)) {
                    desarmerCroisements(db_.connexion(),
                                        QStringLiteral("TROU : la ligne ") + QString::number(*trou)
                                            + QStringLiteral(" de ") + texteDuGenre(kind)
                                            + QStringLiteral(" est introuvable - un chemin d ecriture ne rebatit pas "
                                                             "les croisements"));
                    return repli(n);
                }
                return lignes;
            };
        }
    }

    // The chosen reader runs here, while the locals it refers to still exist.
    const PageDOeuvres<LigneSql> lue = pageOeuvres(k.itemType, limit, lecteur, offset);
    PageDOeuvres<T> page{lue.aSuite, depuisLignes<T>(lue.items)};
    // Resolved at compile time, because each overlay takes its own item type and a plain if would
    // have to compile both calls for both types.
    if constexpr (std::is_same_v<T, VodItem>)
        overlayVod(page.items);
    else
        overlaySeries(page.items);
    return page;
}

// Lets TriNonServi through to the caller, for an unknown key as well as for a Bayesian order that
// cannot be served.
PageDOeuvres<VodItem> Repo::moviesPage(const std::optional<QString> &catId, const std::optional<QString> &genre,
                                       int limit, int offset, TorvQualite qualite, bool sansGenre, const QString &tri,
                                       TorvVersion version)
{
    return pageDeGrille<VodItem>(Genre::vod, catId, genre, limit, offset, qualite, sansGenre, tri, version);
}

PageDOeuvres<SeriesItem> Repo::seriesBrowsePage(const std::optional<QString> &catId,
                                                const std::optional<QString> &genre, int limit, int offset,
                                                TorvQualite qualite, bool sansGenre, const QString &tri,
                                                TorvVersion version)
{
    return pageDeGrille<SeriesItem>(Genre::series, catId, genre, limit, offset, qualite, sansGenre, tri, version);
}

} // namespace quelso
