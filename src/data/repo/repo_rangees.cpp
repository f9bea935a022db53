// Rail rows: the statement of a rail of films or series, its rows memoised for
// the catalogue stamp and, for rails that no viewer's data shapes, kept across
// starts in the durable memo as the ids of their rows (under a key that
// carries a signature of the SQL, its arguments and the kids context, so that
// a rail read under other filters never reuses another's rows). Also the
// overlay of cached metadata artwork and ratings over lists of works.
#include "core/connexion_instrumentee.h"
#include "core/journal.h"
#include "data/projection/memoire_catalogue.h"
#include "data/metadata/tmdb_info.h"
#include "data/repo/repo.h"
#include "data/repo/repo_outils.h"

#include <QCryptographicHash>
#include <QJsonArray>

#include <algorithm>

namespace quelso {

using repo_outils::depuisLignes;
using repo_outils::entierDe;
using repo_outils::entierJson;
using repo_outils::placeholders;
using repo_outils::reelDe;
using repo_outils::texteDe;
using repo_outils::texteParDefaut;

namespace {

// A rail reads this many times its limit, so that enough works remain once
// versions and twins are merged.
constexpr int kLignesParPlace = 5;

// Rows of a rail, their table, alias and metadata kind: films or series.
struct FormeDeRangee {
    Genre genre;
    // Also the prefix that the conditions and orders given by callers must use for the table's
    // columns.
    QString alias;
    // Value of item_type in tmdb_cache, used both for the join and for the artwork overlay.
    QString kind;
};

const FormeDeRangee kFormeFilms{Genre::vod, QStringLiteral("v"), QStringLiteral("movie")};
const FormeDeRangee kFormeSeries{Genre::series, QStringLiteral("s"), QStringLiteral("tv")};

// Viewer data a shared rail must not name, in the order they are looked for.
const QStringList &marquesDeProfil()
{
    // The marks are searched for as exact text, case included, so rail SQL must keep its keywords
    // in capitals with a single space before the table name. A new table holding viewer data needs
    // its mark here.
    static const QStringList marques{QStringLiteral("profile_id"), QStringLiteral("FROM watch"),
                                     QStringLiteral("FROM favorites"), QStringLiteral("FROM people"),
                                     QStringLiteral("FROM downloads")};
    return marques;
}

// Items grouped by group key, group keys in the order of their first item.
template <class Item>
void superposer(Repo &repo, std::vector<Item> &items, const QString &kind,
                const std::function<void(Item &, const std::optional<QString> &, const std::optional<QString> &)>
                    &poserImages)
{
    if (items.empty())
        return;
    // Versions of one work share a group key, so the cache is asked once per group and the answer
    // goes to each of its items. Items with keys A, B, A give the order A, B and the positions A:
    // 0 and 2, B: 1.
    QStringList ordre;
    QHash<QString, QList<std::size_t>> parGroupe;
    for (std::size_t i = 0; i < items.size(); ++i) {
        auto it = parGroupe.find(items[i].groupKey);
        if (it == parGroupe.end()) {
            ordre.append(items[i].groupKey);
            it = parGroupe.insert(items[i].groupKey, {});
        }
        it->append(i);
    }
    repo.overlay(ordre, kind,
                 [&](const QString &groupKey, const std::optional<QString> &poster,
                     const std::optional<QString> &backdrop, std::optional<double> note) {
                     for (const std::size_t i : parGroupe.value(groupKey)) {
                         poserImages(items[i], poster, backdrop);
                         // A missing or zero rating in the cache does not erase the one the item
                         // already has.
                         if (note && *note > 0)
                             items[i].rating = note;
                     }
                 });
}

} // namespace

// ---- Rail queries ---------------------------------------------------------------------

std::vector<VodItem> Repo::movieRail(const QString &cleMemo, const QString &condition, const Parametres &args,
                                     const OptionsDeRangee &options)
{
    // The memo holds the bare catalogue rows. Artwork and ratings are laid over them again at each
    // call, so newly cached metadata shows without the rail being recomputed.
    std::vector<VodItem> films = depuisLignes<VodItem>(lignesDeRangee(kFormeFilms.genre, cleMemo, condition, args, options));
    return overlayVod(films);
}

// The series counterpart of movieRail: same memo path, with the series table and alias, and the
// overlay made for covers.
std::vector<SeriesItem> Repo::seriesRail(const QString &cleMemo, const QString &condition, const Parametres &args,
                                         const OptionsDeRangee &options)
{
    std::vector<SeriesItem> series =
        depuisLignes<SeriesItem>(lignesDeRangee(kFormeSeries.genre, cleMemo, condition, args, options));
    return overlaySeries(series);
}

// Assembles the rail's SQL, has it read through the memos, then merges twins and cuts to the
// limit. `condition` is inserted without brackets after several ANDs, so a condition with a
// top-level OR must bring its own. `args` must follow the order of the placeholders in the text.
std::vector<LigneSql> Repo::lignesDeRangee(Genre genre, const QString &cleMemo, const QString &condition,
                                           const Parametres &args, const OptionsDeRangee &options)
{
    const FormeDeRangee &forme = genre == Genre::vod ? kFormeFilms : kFormeSeries;
    const QString &a = forme.alias;
    const QString table = tableCatalogue(genre);

    QString index;
    // INDEXED BY makes SQLite refuse the statement if the named index does not exist, so it is
    // added just when indexDeTri returns a name. It is part of the join text and thus has no
    // effect without joinTmdb.
    if (options.parNote) {
        if (const std::optional<QString> nom = indexDeTri())
            index = QStringLiteral("INDEXED BY ") + *nom + QLatin1Char(' ');
    }
    const QString jointure = options.joinTmdb ? QStringLiteral("JOIN tmdb_cache t ") + index
                                                    + QStringLiteral("ON t.item_type = '") + forme.kind
                                                    + QStringLiteral("' AND t.group_key = ") + a
                                                    + QStringLiteral(".group_key ")
                                              : QString();
    const QString plancher = options.parNote ? condPlancherVotes(forme.kind) : QString();
    // The default order refers to t, the alias of tmdb_cache, so a rail without joinTmdb must
    // supply its own order.
    const QString ordre =
        options.order.value_or(QStringLiteral("t.rating DESC, ") + a + QStringLiteral(".added_ts DESC"));
    const QString sql = QStringLiteral("SELECT ") + a + QStringLiteral(".* FROM ") + table + QLatin1Char(' ') + a
                        + QLatin1Char(' ') + jointure + QStringLiteral("WHERE ") + notHidden(genre, a)
                        + QLatin1Char(' ')
                        + (options.joinTmdb ? QStringLiteral("AND t.tmdb_id IS NOT NULL ") : QString()) + plancher
                        + QStringLiteral("AND ") + condition + QStringLiteral(" ORDER BY ") + ordre
                        + QStringLiteral(" LIMIT ?;");
    Parametres arguments = args;
    // The limit is bound last because its placeholder ends the statement. For a limit of 20, up to
    // 100 rows are read, and dedupRail brings the result back to 20.
    arguments.emplace_back(qint64{kLignesParPlace} * options.limit);
    return dedupRail(railRows(cleMemo, sql, arguments, options.cleDurable, genre), forme.kind, options.limit);
}

// ---- Rail rows and their memos ---------------------------------------------------------

std::vector<LigneSql> Repo::railRows(const QString &cleMemo, const QString &sql, const Parametres &args,
                                     const std::optional<QString> &cleDurable, std::optional<Genre> table)
{
    // Has to come before the lookup, since the rows in memory hold for one state of the catalogue.
    syncMemos();
    // This lookup compares neither the SQL nor its arguments. Callers must therefore give two
    // different rails, or one rail with two limits, distinct values of cleMemo.
    if (const auto it = memos_.rangees.constFind(cleMemo); it != memos_.rangees.constEnd())
        return *it;
    // The whole memo is emptied rather than its oldest entry. As the test comes before the
    // insertion, it can hold one entry more than kRangeesMax.
    if (memos_.rangees.size() > kRangeesMax)
        memos_.rangees.clear();

    // A rail is kept across starts only when it can be read back from its table.
    const bool durable = cleDurable && table && sansProfil(sql);
    QString sig;
    QString empreinte;
    QString cle;
    if (durable) {
        // The key carries a shortened signature and the full one is passed along with it, so two
        // variants whose short forms collide can still be told apart.
        sig = signature(sql, args, contexteVariante());
        empreinte = empreinteDurable();
        cle = cleVariante(*cleDurable, sig);
        // A rail read back from the durable memo also enters the memory one, so the next call
        // stops at the first lookup.
        if (std::optional<std::vector<LigneSql>> relues = relireRangee(cle, empreinte, sig, *table)) {
            memos_.rangees.insert(cleMemo, *relues);
            return std::move(*relues);
        }
    }

    std::vector<LigneSql> lignes;
    {
        // Names the rail as the origin of the SQL while it lives; the inner block ends it as soon
        // as the rows are read.
        const SiteSqlEnCours site(siteDeMemo(cleMemo));
        lignes = rows(sql, args);
    }
    memos_.rangees.insert(cleMemo, lignes);
    if (durable) {
        // Ids are saved in rail order, which relireRangee relies on, and before twins are merged,
        // so that dedupRail works on the same rows in both cases.
        QJsonArray ids;
        for (const LigneSql &l : lignes) {
            if (const std::optional<qint64> id = entierDe(l, QStringLiteral("id")))
                ids.append(*id);
        }
        mettreAuCarnet(cle, empreinte, sig, ids);
    }
    return lignes;
}

// Examines the text of the statement alone, not the bound values. The first mark found is logged
// and refuses the durable memo; the rail is still computed and kept in memory.
bool Repo::sansProfil(const QString &sql)
{
    for (const QString &marque : marquesDeProfil()) {
        if (sql.contains(marque)) {
            torvJournal(QStringLiteral("memoire catalogue: rangee REFUSEE, son SQL porte \"") + marque
                        + QStringLiteral("\" - une rangee de profil ne se partage pas"));
            return false;
        }
    }
    return true;
}

// The readable text that signature hashes: the SQL, the number of arguments, one line per
// argument, then the context if there is one. One argument 5 adds the lines "-- 1 argument(s)" and
// "-- 5". Changing this layout changes the signatures, and rails saved earlier are no longer
// found.
QString Repo::signatureTexte(const QString &sql, const Parametres &args, const QString &contexte)
{
    QString texte = sql + QStringLiteral("\n-- ") + QString::number(args.size()) + QStringLiteral(" argument(s)");
    for (const ValeurSql &v : args)
        texte += QStringLiteral("\n-- ") + texteParDefaut(v);
    if (!contexte.isEmpty())
        texte += QStringLiteral("\n-- contexte ") + contexte;
    return texte;
}

// SHA-1 serves here as a compact fingerprint of 40 hexadecimal characters.
QString Repo::signature(const QString &sql, const Parametres &args, const QString &contexte)
{
    return QString::fromLatin1(
        QCryptographicHash::hash(signatureTexte(sql, args, contexte).toUtf8(), QCryptographicHash::Sha1).toHex());
}

// Appends # and the first 12 characters of the signature, so variants of one rail sit side by side
// instead of overwriting each other.
QString Repo::cleVariante(const QString &base, const QString &signature)
{
    return base + QLatin1Char('#') + signature.left(12);
}

// Describes the categories allowed in kids mode, so that a change in them gives another signature.
// Outside kids mode it is empty; in kids mode with no category it is still "jeunesse=", which
// keeps the two cases apart.
QString Repo::contexteVariante()
{
    if (!kidsMode_)
        return {};
    QStringList entrees;
    for (const auto &[genre, categories] : kidsCatMap()) {
        for (const CategorieEnfant &c : categories)
            entrees.append(texteDuGenre(genre) + QLatin1Char(':') + QString::number(c.sourceId) + QLatin1Char(':')
                           + c.catId);
    }
    // Sorted so that the same set of categories gives the same text whatever order the map yields
    // them in.
    entrees.sort();
    return QStringLiteral("jeunesse=") + entrees.join(QLatin1Char(','));
}

// Null means the rail must be computed again, while an empty vector is a valid answer: a rail
// known to have no rows. Callers must not confuse the two.
std::optional<std::vector<LigneSql>> Repo::relireRangee(const QString &cleDurable, const QString &empreinte,
                                                        const QString &signature, Genre table)
{
    const std::optional<QJsonValue> valeur = memoDurable().lire(cleDurable, empreinte, signature);
    if (!valeur || !valeur->isArray())
        return std::nullopt;
    const QJsonArray liste = valeur->toArray();
    Parametres ids;
    ids.reserve(static_cast<std::size_t>(liste.size()));
    // One unreadable id rejects the whole list, since a rail with a gap would pass for a complete
    // one.
    for (const QJsonValue &v : liste) {
        const std::optional<qint64> id = entierJson(v);
        if (!id)
            return std::nullopt;
        ids.emplace_back(*id);
    }
    if (ids.empty())
        return std::vector<LigneSql>{};
    // The rows are fetched afresh from the catalogue table, so just the choice and order of works
    // come from the memo, not their contents.
    std::vector<LigneSql> lues = rows(QStringLiteral("SELECT * FROM ") + tableCatalogue(table)
                                          + QStringLiteral(" WHERE id IN (") + placeholders(qsizetype(ids.size()))
                                          + QStringLiteral(");"),
                                      ids);
    // A row gone since: the rail is computed again.
    if (lues.size() != ids.size())
        return std::nullopt;
    // IN gives no guarantee of order, hence this index from id to position. For saved ids 9, 4, 7
    // and rows returned as 4, 7, 9, the loop below restores 9, 4, 7.
    QHash<qint64, qsizetype> parId;
    for (qsizetype i = 0; i < qsizetype(lues.size()); ++i)
        parId.insert(lues[std::size_t(i)].valeur(QStringLiteral("id")).entier(), i);
    std::vector<LigneSql> ordonnees;
    ordonnees.reserve(lues.size());
    for (const ValeurSql &id : ids) {
        const auto it = parId.constFind(id.entier());
        if (it == parId.constEnd())
            return std::nullopt;
        ordonnees.push_back(lues[std::size_t(*it)]);
    }
    return ordonnees;
}

// ---- Visual overlay ------------------------------------------------------------------------

std::vector<VodItem> &Repo::overlayVod(std::vector<VodItem> &films)
{
    // Changes the list in place. A film with no cached image keeps the icon or backdrop from its
    // own row.
    superposer<VodItem>(*this, films, kFormeFilms.kind,
                        [](VodItem &f, const std::optional<QString> &poster, const std::optional<QString> &backdrop) {
                            if (poster)
                                f.icon = poster;
                            if (backdrop)
                                f.backdrop = backdrop;
                        });
    return films;
}

std::vector<SeriesItem> &Repo::overlaySeries(std::vector<SeriesItem> &series)
{
    // Same rule as for films, except that a series carries its poster in cover.
    superposer<SeriesItem>(*this, series, kFormeSeries.kind,
                           [](SeriesItem &s, const std::optional<QString> &poster,
                              const std::optional<QString> &backdrop) {
                               if (poster)
                                   s.cover = poster;
                               if (backdrop)
                                   s.backdrop = backdrop;
                           });
    return series;
}

// Reads the cached artwork and rating of the groups and passes them to `appliquer`, one call per
// row found. Groups absent from the cache cause no call, and calls do not follow the order of
// groupKeys, so the callback must find its items by key, as superposer does.
void Repo::overlay(const QStringList &groupKeys, const QString &kind, const AppliquerVisuels &appliquer)
{
    // The keys are split up because SQLite limits the number of values bound to one statement.
    const auto tranches = chunks(groupKeys);
    torvChronoBoucle(QStringLiteral("superposition ") + kind, int(tranches.size()), [&] {
        for (const auto &tranche : tranches) {
            // The kind comes first because its placeholder precedes the list: a slice of 3 keys
            // binds 4 values.
            Parametres args{kind};
            args.insert(args.end(), tranche.begin(), tranche.end());
            for (const LigneSql &l : lire(QStringLiteral("SELECT group_key, poster, backdrop, rating FROM tmdb_cache "
                                                         "WHERE item_type = ? AND group_key IN (")
                                              + placeholders(qsizetype(tranche.size())) + QStringLiteral(");"),
                                          args)) {
                // w500 and w1280 are TMDB image widths, a smaller one for posters and a larger one
                // for backdrops.
                appliquer(texteDe(l, QStringLiteral("group_key")).value_or(QString()),
                          tmdbImageUrl(texteDe(l, QStringLiteral("poster")), u"w500"),
                          tmdbImageUrl(texteDe(l, QStringLiteral("backdrop")), u"w1280"),
                          reelDe(l, QStringLiteral("rating")));
            }
        }
    });
}

} // namespace quelso
