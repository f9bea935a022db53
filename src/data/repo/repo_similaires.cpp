// The row of similar titles of a record: candidates sharing a genre, ranked
// by genres, country, years, people and category.
#include "core/journal.h"
#include "data/repo/repo.h"
#include "data/repo/repo_outils.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <algorithm>

namespace quelso {

using namespace repo_outils;

namespace {

// Bounds the genre query twice: as its SQL LIMIT and as the cap given to dedupByGroup. Scoring
// therefore never handles more than 150 candidates.
constexpr qsizetype kCandidatsMax = 150;
constexpr int kSimilairesMax = 18;
// Applies to the scored row only; the category fallback may return fewer.
constexpr std::size_t kSimilairesMin = 6;
// Only the first three genres of the reference select candidates. The score still compares the
// complete genre lists.
constexpr qsizetype kGenresDeSelection = 3;

// rang is the position in the SQL order. It settles equal scores, which std::sort alone would
// leave in an unspecified order.
struct Candidat {
    LigneSql ligne;
    qsizetype rang = 0;
    double score = 0;
};

// Absent, empty, malformed or non-array JSON gives an empty list, which callers treat as "no
// genres known". Stored order is kept because the selection takes the first genres, and duplicates
// are dropped so that a genre counts once in the score.
QStringList genresDe(const std::optional<QString> &json)
{
    QStringList genres;
    if (!json || json->isEmpty())
        return genres;
    QJsonParseError erreur;
    const QJsonDocument doc = QJsonDocument::fromJson(json->toUtf8(), &erreur);
    if (erreur.error != QJsonParseError::NoError || !doc.isArray())
        return genres;
    for (const QJsonValue &v : doc.array()) {
        if (v.isString() && !genres.contains(v.toString()))
            genres << v.toString();
    }
    return genres;
}

// Table names cannot be bound as SQL parameters, so this result is concatenated into the queries.
// It must stay limited to fixed literals.
QString nomDeTable(Genre table) { return table == Genre::series ? QStringLiteral("series") : QStringLiteral("vod"); }

} // namespace

std::vector<VodItem> Repo::similarMovies(const VodItem &film)
{
    std::vector<VodItem> films = depuisLignes<VodItem>(
        railSimilaire(film.catId, film.groupKey, QStringLiteral("movie"), Genre::vod));
    return overlayVod(films);
}

std::vector<SeriesItem> Repo::similarSeries(const SeriesItem &serie)
{
    std::vector<SeriesItem> series = depuisLignes<SeriesItem>(
        railSimilaire(serie.catId, serie.groupKey, QStringLiteral("tv"), Genre::series));
    return overlaySeries(series);
}

// The answer is kept in aIndexSolide_ after the first call, so later calls do not query the schema
// again.
bool Repo::aIndexSolide()
{
    if (!aIndexSolide_)
        aIndexSolide_ =
            !lire(QStringLiteral("SELECT 1 FROM sqlite_master WHERE type = 'index' AND name = 'idx_tmdb_solide';"))
                 .empty();
    return *aIndexSolide_;
}

// Reads the cached signals in chunks, each with its own bound list: the item type first, then the
// keys. A key without a cache row is missing from the result, which differs from a row with empty
// genres. The year is the first four characters of the release date, or of the first air date when
// that is absent: "2014-05-02" gives 2014.
QHash<QString, SignauxDOeuvre> Repo::signaux(const QString &itemType, const QStringList &groupKeys)
{
    QHash<QString, SignauxDOeuvre> resultat;
    const auto tranches = chunks(groupKeys);
    torvChronoBoucle(QStringLiteral("signaux ") + itemType, int(tranches.size()), [&] {
        for (const auto &tranche : tranches) {
            Parametres args{itemType};
            for (const QString &cle : tranche)
                args.emplace_back(cle);
            for (const LigneSql &l : lire(
                     QStringLiteral("SELECT group_key, genres, json_extract(extra_json, '$.country') AS pays, "
                                    "CAST(SUBSTR(COALESCE(json_extract(extra_json, '$.release_date'), "
                                    "json_extract(extra_json, '$.first_air_date')), 1, 4) AS INTEGER) AS an FROM "
                                    "tmdb_cache WHERE item_type = ? AND group_key IN (")
                         + placeholders(qsizetype(tranche.size())) + QStringLiteral(");"),
                     args)) {
                resultat.insert(texteDe(l, QStringLiteral("group_key")).value_or(QString()),
                                {entierDe(l, QStringLiteral("an")), genresDe(texteDe(l, QStringLiteral("genres"))),
                                 texteDe(l, QStringLiteral("pays"))});
            }
        }
    });
    return resultat;
}

// Genre overlap is twice the shared genres over the union, so at most 2; bonuses then raise the
// total to at most 4.25. Three reference genres against two, both shared, give 2 * 2 / 3 = 1.33;
// the same country and years at most 10 apart bring it to 2.33, and one shared person to 2.83.
double Repo::scoreSimilarite(std::optional<qint64> anneeRef, std::optional<qint64> annee, const QStringList &genresRef,
                             const QStringList &genres, bool memeCategorie, const std::optional<QString> &paysRef,
                             const std::optional<QString> &pays, int personnesCommunes)
{
    if (genresRef.isEmpty() || genres.isEmpty())
        return 0;
    QSet<QString> tous(genresRef.begin(), genresRef.end());
    qsizetype communs = 0;
    for (const QString &g : genres) {
        if (genresRef.contains(g))
            ++communs;
        tous.insert(g);
    }
    // Without a shared genre the bonuses are not even tried: zero is what makes railSimilaire drop
    // the candidate.
    if (communs == 0)
        return 0;
    double score = 2.0 * double(communs) / double(tous.size());
    // The first test keeps two unknown countries from counting as the same one.
    if (paysRef && paysRef == pays)
        score += 0.5;
    if (anneeRef && annee && std::abs(*anneeRef - *annee) <= 10)
        score += 0.5;
    // The bonus stops growing at two shared people.
    if (personnesCommunes > 0)
        score += std::min(0.5 * personnesCommunes, 1.0);
    if (memeCategorie)
        score += 0.25;
    return score;
}

// Fallback that needs no cached signals, only the category. With MAX(added_ts), SQLite fills the
// other columns from the newest row of each group. Unrated titles sort last. The limit applies
// before dedupByWork, so the row can end up shorter than 18.
std::vector<LigneSql> Repo::similairesParRayon(Genre table, const QString &itemType, const QString &groupKey,
                                               const std::optional<QString> &catId)
{
    if (!catId)
        return {};
    const QString sql = QStringLiteral("SELECT *, MAX(added_ts) FROM ") + nomDeTable(table)
                        + QStringLiteral(" x WHERE x.cat_id = ? AND x.group_key != ? AND ")
                        + notHidden(table, QStringLiteral("x"))
                        + QStringLiteral(" GROUP BY group_key ORDER BY (x.rating IS NULL), x.rating DESC, x.added_ts "
                                         "DESC LIMIT ?;");
    return dedupByWork(lire(sql, {*catId, groupKey, qint64(kSimilairesMax)}), itemType);
}

// Selects candidates by genre in SQL, then scores them here. The category fallback serves when the
// reference has no genres, the query finds nothing or no candidate scores above zero. A scored row
// that ends up too short gives an empty result instead.
std::vector<LigneSql> Repo::railSimilaire(const std::optional<QString> &catId, const QString &groupKey,
                                          const QString &itemType, Genre table)
{
    const auto repli = [&] { return similairesParRayon(table, itemType, groupKey, catId); };
    const QHash<QString, SignauxDOeuvre> reference = signaux(itemType, {groupKey});
    const auto ref = reference.constFind(groupKey);
    if (ref == reference.constEnd() || ref->genres.isEmpty())
        return repli();

    // Only the two item types reach the SQL text.
    const QString type = itemType == u"tv" ? QStringLiteral("tv") : QStringLiteral("movie");
    QStringList conditions;
    Parametres args;
    // Arguments are appended in the order of the question marks in the SQL below: genre patterns,
    // excluded group, limit. Moving a clause means moving its argument.
    for (const QString &g : ref->genres.mid(0, kGenresDeSelection)) {
        conditions << QStringLiteral("t.genres LIKE ?");
        args.emplace_back(genreArg(g));
    }
    args.emplace_back(groupKey);
    args.emplace_back(qint64(kCandidatsMax));
    const bool votes = aVoteCount();
    const QString ordre = votes ? QStringLiteral("t.vote_count DESC, t.rating DESC") : QStringLiteral("t.rating DESC");
    // SQLite refuses a statement whose INDEXED BY names a missing index, hence the check before
    // adding it.
    const QString indice = votes && aIndexSolide() ? QStringLiteral("INDEXED BY idx_tmdb_solide ") : QString();
    const QString sql = QStringLiteral("SELECT x.* FROM ") + nomDeTable(table) + QStringLiteral(" x JOIN tmdb_cache t ")
                        + indice + QStringLiteral("ON t.item_type = '") + type
                        + QStringLiteral("' AND t.group_key = x.group_key WHERE t.tmdb_id IS NOT NULL AND (")
                        + conditions.join(QStringLiteral(" OR ")) + QStringLiteral(") AND x.group_key != ? AND ")
                        + notHidden(table, QStringLiteral("x")) + QStringLiteral(" ORDER BY ") + ordre
                        + QStringLiteral(" LIMIT ?;");
    const std::vector<LigneSql> candidats = dedupByGroup(
        railRows(QStringLiteral("similaires:") + type + u':' + groupKey + QStringLiteral(":18"), sql, args),
        kCandidatsMax);
    if (candidats.empty())
        return repli();

    // The reference key sits at index 0 and candidate n at n + 1. A missing group key still adds
    // an empty entry, otherwise every later candidate would be read with its neighbour's key.
    QStringList cles{groupKey};
    for (const LigneSql &l : candidats)
        cles << texteDe(l, QStringLiteral("group_key")).value_or(QString());
    const QHash<QString, SignauxDOeuvre> sig = signaux(itemType, cles.mid(1));
    const QHash<QString, QSet<QString>> gens = personnes(itemType, cles);
    const QSet<QString> gensRef = gens.value(groupKey);

    std::vector<Candidat> gardes;
    for (qsizetype rang = 0; rang < qsizetype(candidats.size()); ++rang) {
        const LigneSql &l = candidats[std::size_t(rang)];
        const QString cle = cles[rang + 1];
        const auto s = sig.constFind(cle);
        if (s == sig.constEnd())
            continue;
        int communs = 0;
        for (const QString &p : gens.value(cle))
            communs += gensRef.contains(p) ? 1 : 0;
        // Testing catId first keeps two titles without a category from matching.
        const bool memeCategorie = catId && texteDe(l, QStringLiteral("cat_id")) == catId;
        const double score = scoreSimilarite(ref->annee, s->annee, ref->genres, s->genres, memeCategorie, ref->pays,
                                             s->pays, communs);
        if (score > 0)
            gardes.push_back({l, rang, score});
    }
    if (gardes.empty())
        return repli();
    std::sort(gardes.begin(), gardes.end(), [](const Candidat &a, const Candidat &b) {
        return a.score != b.score ? a.score > b.score : a.rang < b.rang;
    });
    // The cut is relative to the best score: with 3.0 in front, 1.5 stays and 1.4 goes. The list
    // is sorted and not empty here, as front() requires.
    const double seuil = gardes.front().score / 2.0;
    std::vector<LigneSql> lignes;
    for (const Candidat &c : gardes) {
        if (c.score >= seuil)
            lignes.push_back(c.ligne);
    }
    // Duplicates go before the size check, so the minimum of six counts what remains to be shown.
    lignes = dedupByWork(lignes, itemType);
    if (lignes.size() < kSimilairesMin)
        return {};
    if (lignes.size() > std::size_t(kSimilairesMax))
        lignes.erase(lignes.begin() + kSimilairesMax, lignes.end());
    return lignes;
}

} // namespace quelso
