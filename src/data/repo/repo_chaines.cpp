// The live side of the repository: the channel list with its category filter
// and name search, the category lists with their counts, the hidden
// categories that the account carries from device to device, looking a
// channel up again after a re-import, its play load, zapping and the live play
// counter.
//
// Table and index names come only from the fixed map below; category ids,
// patterns, keys and the preferences' values are always bound.
#include "core/db.h"
#include "core/journal.h"
#include "data/naming.h"
#include "data/projection/reparations.h"
#include "data/repo/repo.h"
#include "data/repo/repo_outils.h"

#include <QCryptographicHash>

#include <array>

namespace quelso {

using repo_outils::echappePourLike;
using repo_outils::depuisLignes;
using repo_outils::entierDe;
using repo_outils::texteDe;

namespace {

// Lists asked at or above this limit want the whole catalogue: they never take
// the indexed path and read no more rows than they keep.
constexpr int kListeEntiere = 100000;
// Rows read per channel kept on a bounded list, for the separators dropped.
constexpr int kLignesParChaine = 5;

// Both views point at string literals, which last as long as the program, so the table can be
// constexpr and nothing has to own the text.
struct IndexDeRecherche {
    QStringView table;
    QStringView index;
};
// Adding a table here also means changing the 3 that aIndexRecherche compares with. aNameFold
// follows by itself, but it then requires the name_fold column in the new table as well.
constexpr std::array<IndexDeRecherche, 3> kIndexDeRecherche{{
    {u"vod", u"idx_vod_fold"},
    {u"series", u"idx_series_fold"},
    {u"live_channels", u"idx_live_fold"},
}};

// The fold index of a table of the map; nothing for any other name, so that
// no outside text reaches the SQL.
std::optional<QString> indexDeRecherche(const QString &table)
{
    // The comparison is exact, case included. What is returned is the text of the map and not the
    // caller's.
    for (const IndexDeRecherche &i : kIndexDeRecherche) {
        if (i.table == table)
            return i.index.toString();
    }
    return std::nullopt;
}

// The three index names, each quoted, joined by ", ".
const QString &nomsCites()
{
    // Built once, on the first call. The names stand between single quotes because they are
    // compared as text with sqlite_master.name, not used as identifiers.
    static const QString noms = [] {
        QStringList cites;
        for (const IndexDeRecherche &i : kIndexDeRecherche)
            cites << u'\'' + i.index.toString() + u'\'';
        return cites.join(QStringLiteral(", "));
    }();
    return noms;
}

// The table counted for a kind of category: anything but "live" and "vod" counts series.
Genre genreDeCategorie(const QString &kind)
{
    // Since unknown kinds end up as series, a caller that reads kinds from outside must check them
    // first, as projeterCategoriesMasquees does.
    if (kind == u"live")
        return Genre::live;
    if (kind == u"vod")
        return Genre::vod;
    return Genre::series;
}

const QString kPrefixeCategorie = QStringLiteral("pref.cat.");

} // namespace

// ---- Channel list -----------------------------------------------------------------

bool Repo::aNameFold()
{
    // Worked out on the first call, then kept in aNameFold_. All the tables of the map must have
    // the column: one without it makes the answer false for every search. A table that does not
    // exist lists no columns and so counts as lacking it.
    if (!aNameFold_) {
        bool tous = true;
        for (const IndexDeRecherche &i : kIndexDeRecherche) {
            bool trouvee = false;
            for (const LigneSql &l :
                 lire(QStringLiteral("PRAGMA table_info('") + i.table.toString() + QStringLiteral("');"))) {
                if (texteDe(l, QStringLiteral("name")) == QStringLiteral("name_fold")) {
                    trouvee = true;
                    break;
                }
            }
            if (!trouvee) {
                tous = false;
                break;
            }
        }
        aNameFold_ = tous;
    }
    return *aNameFold_;
}

bool Repo::aIndexRecherche()
{
    // Needs the three indexes together, since the answer is shared by the searches of all three
    // tables. It is kept after the first call, like that of aNameFold.
    if (!aIndexRecherche_) {
        aIndexRecherche_ = compter(QStringLiteral("SELECT COUNT(*) AS n FROM sqlite_master WHERE type = 'index' AND "
                                                  "name IN (")
                                   + nomsCites() + QStringLiteral(");"))
                           == 3;
    }
    return *aIndexRecherche_;
}

bool Repo::colonneReplieePleine(const QString &table)
{
    const std::optional<QString> index = indexDeRecherche(table);
    if (!index)
        return false;
    // INDEXED BY makes SQLite refuse the statement when the index cannot be used, so the index
    // must be known to exist before this runs. In return, NULL folds sit together in the index,
    // and finding one does not take a scan of the table.
    const std::vector<LigneSql> lignes =
        lire(QStringLiteral("SELECT EXISTS(SELECT 1 FROM ") + table + QStringLiteral(" INDEXED BY ") + *index
             + QStringLiteral(" WHERE name_fold IS NULL) AS trou;"));
    // True when no row lacks its fold. The answer is not kept, because rows written later may
    // arrive without one, and the indexed search would then miss them silently.
    return !lignes.empty() && entierDe(lignes.front(), QStringLiteral("trou")) == 0;
}

bool Repo::rechercheIndexee(const QString &table)
{
    // The order matters: && stops at the first false, so the query of colonneReplieePleine, which
    // names both the column and the index, runs only once the two are known to exist.
    return aNameFold() && aIndexRecherche() && colonneReplieePleine(table);
}

bool Repo::chainesRapides(bool avecRecherche, int limit)
{
    // The indexed path serves bounded searches. Without a search there is no pattern for the fold
    // index, and any row without a fold sends the search back to the slower form.
    return avecRecherche && limit < kListeEntiere && rechercheIndexee(QStringLiteral("live_channels"));
}

QString Repo::sqlDeChaines(bool avecCategorie, bool avecRecherche, int limit)
{
    // The alias follows the path: on the fast one the conditions apply to the inner table c, on
    // the other to l. notHidden and the category test are written with it, so the same code serves
    // both forms.
    const bool rapide = chainesRapides(avecRecherche, limit);
    const QString a = rapide ? QStringLiteral("c") : QStringLiteral("l");
    // The order of these conditions fixes the order of the placeholders: category, then pattern,
    // then the limit at the end. channels() must bind its values in that same order.
    QStringList conditions{notHidden(Genre::live, a)};
    if (avecCategorie)
        conditions << a + QStringLiteral(".cat_id = ?");
    if (avecRecherche) {
        if (rapide)
            conditions << a + QStringLiteral(".name_fold LIKE ? ESCAPE '\\'");
        else if (aNameFold())
            // The unary plus keeps the planner from looking up the NULL folds
            // through the fold index: the whole-list search stays a plain scan.
            conditions << QStringLiteral("((l.name_fold IS NOT NULL AND l.name_fold LIKE ? ESCAPE '\\') OR "
                                         "(+l.name_fold IS NULL AND torv_fold(l.name) LIKE ? ESCAPE '\\'))");
        else
            conditions << QStringLiteral("torv_fold(l.name) LIKE ? ESCAPE '\\'");
    }
    const QString where = conditions.join(QStringLiteral(" AND "));
    // The plain form reads the table directly. Channels without a number are sorted as 999999,
    // after the usual numbers, and then by name.
    if (!rapide)
        return QStringLiteral("SELECT * FROM live_channels l WHERE ") + where
               + QStringLiteral(" ORDER BY COALESCE(num, 999999), name LIMIT ?;");
    // The inner query picks, sorts and cuts on the id, number and name alone, so full rows are
    // fetched just for the channels that remain. The outer order is needed because a join does not
    // promise to keep that of the subquery.
    return QStringLiteral("SELECT l.* FROM (SELECT c.id AS rep, COALESCE(c.num, 999999) AS ordre, c.name AS nom FROM "
                          "live_channels c INDEXED BY idx_live_fold WHERE ")
           + where
           + QStringLiteral(" ORDER BY ordre, nom LIMIT ?) q JOIN live_channels l ON l.id = q.rep ORDER BY q.ordre, "
                            "q.nom;");
}

std::vector<Channel> Repo::channels(const std::optional<QString> &catId, int limit,
                                    const std::optional<QString> &query)
{
    // A query of blanks alone becomes empty after the trim and is treated as no search, so it gets
    // the remembered list.
    const QString q = query ? query->trimmed() : QString();
    const bool recherche = !q.isEmpty();
    // The limit is part of the key, because a list cut at 50 channels must not answer a request
    // for 500.
    const QString cleMemo = catId.value_or(QString()) + u'|' + QString::number(limit);
    if (!recherche) {
        // A search reads no memo: it has no use for the catalogue's
        // fingerprint either (row counts of whole tables, read again after
        // half a second, the cost of a search on a large catalogue).
        syncMemos();
        const auto memo = memos_.chaines.constFind(cleMemo);
        if (memo != memos_.chaines.constEnd())
            return *memo;
    }
    // sqlDeChaines works out this same answer for itself. The two must agree, since the number of
    // placeholders depends on it.
    const bool rapide = chainesRapides(recherche, limit);
    // "Contains": a typed % or _ matches itself.
    const QString motif = u'%' + echappePourLike(foldForSearch(q)) + u'%';
    Parametres args;
    if (catId)
        args.emplace_back(*catId);
    if (recherche) {
        args.emplace_back(motif);
        // The slower form with a fold column has two LIKE tests, one on the stored fold and one on
        // the fold computed for rows without it, so the pattern is bound twice. With a category,
        // that makes four values, limit included.
        if (!rapide && aNameFold())
            args.emplace_back(motif);
    }
    // A limit of 50 reads up to 250 rows, so that separators dropped below do not shorten the list
    // too soon. From 100000 on, the limit is passed as it is.
    args.emplace_back(limit < kListeEntiere ? qint64{limit} * kLignesParChaine : qint64{limit});

    std::vector<Channel> liste;
    for (const LigneSql &l : lire(sqlDeChaines(catId.has_value(), recherche, limit), args)) {
        // Counts the channels kept, not the rows read: separators do not use up places, and the
        // loop ends once the list is full.
        if (qsizetype(liste.size()) >= limit)
            break;
        Channel chaine = Channel::fromRow(l);
        if (!isSeparatorChannelName(chaine.name))
            liste.push_back(std::move(chaine));
    }
    if (!recherche)
        memos_.chaines.insert(cleMemo, liste);
    return liste;
}

bool Repo::aDesChainesAvantLeFiltre()
{
    // Hidden categories are deliberately absent from this query, so the answer tells a catalogue
    // with no channels from one whose channels are all filtered out. EXISTS stops at the first row
    // found.
    const std::vector<LigneSql> lignes = lire(QStringLiteral(
        "SELECT EXISTS(SELECT 1 FROM live_channels l JOIN sources s ON s.id = l.source_id WHERE s.active = 1) AS e;"));
    return !lignes.empty() && entierDe(lignes.front(), QStringLiteral("e")) == 1;
}

std::optional<Channel> Repo::channelByPk(qint64 id, const QString &key, std::optional<qint64> sourceId)
{
    // The row id is the quickest way, but it can change when the catalogue is imported again. The
    // key and the source then find the channel by its stream, and without a source there is
    // nothing to fall back on, since two sources may use the same stream id.
    const std::vector<LigneSql> lignes = lire(QStringLiteral("SELECT * FROM live_channels WHERE id = ?;"), {id});
    if (!lignes.empty())
        return Channel::fromRow(lignes.front());
    if (!sourceId)
        return std::nullopt;
    return channelByKey(key, *sourceId);
}

std::optional<Channel> Repo::channelByKey(const QString &key, qint64 sourceId)
{
    // Other kinds of item have keys too. Without this test, the stream id of another kind could
    // match an unrelated channel with the same number.
    if (!key.startsWith(u"l:"))
        return std::nullopt;
    const std::optional<QString> flux = streamOfKey(key);
    if (!flux)
        return std::nullopt;
    // If the source lists the stream twice, the lowest id wins, so repeated calls give the same
    // channel.
    const std::vector<LigneSql> lignes =
        lire(QStringLiteral("SELECT * FROM live_channels WHERE source_id = ? AND stream_id = ? ORDER BY id LIMIT 1;"),
             {sourceId, *flux});
    if (lignes.empty())
        return std::nullopt;
    return Channel::fromRow(lignes.front());
}

// ---- Categories ---------------------------------------------------------------------

std::vector<Category> Repo::categories(const QString &kind, bool includeHidden, std::optional<qint64> sourceId)
{
    if (!sourceId) {
        const std::optional<Source> active = activeSource();
        if (!active)
            return {};
        sourceId = active->id;
    }
    const Genre genre = genreDeCategorie(kind);
    syncMemos();
    // The key uses the source id once resolved, so a call that leaves it out and one that names
    // the active source share an entry. The flag is part of it because the two lists differ.
    const QString cleMemo = kind + u'|' + QString::number(*sourceId) + u'|'
                            + (includeHidden ? QStringLiteral("true") : QStringLiteral("false"));
    const auto memo = memos_.categories.constFind(cleMemo);
    if (memo != memos_.categories.constEnd())
        return *memo;

    const QString compte = genre == Genre::live ? QStringLiteral("live_channels") : tableCatalogue(genre);
    // The count is taken per category inside the same source, as category ids may repeat from one
    // source to another. The concatenated table name depends on the genre and not on the text of
    // kind, which is bound.
    QString sql = QStringLiteral("SELECT c.cat_id, c.name, (SELECT COUNT(*) FROM ") + compte
                  + QStringLiteral(" t WHERE t.source_id = c.source_id AND t.cat_id = c.cat_id) AS n FROM categories c "
                                   "WHERE c.source_id = ? AND c.kind = ? ");
    if (!includeHidden)
        sql += QStringLiteral("AND NOT EXISTS (SELECT 1 FROM hidden_categories h WHERE h.source_id = c.source_id AND "
                              "h.kind = c.kind AND h.cat_id = c.cat_id) ");
    sql += QStringLiteral("AND ") + kidsOnly(genre, QStringLiteral("c")) + QStringLiteral(" ORDER BY c.sort;");

    std::vector<Category> liste;
    for (const LigneSql &l : lire(sql, {*sourceId, kind})) {
        const qint64 n = entierDe(l, QStringLiteral("n")).value_or(0);
        // A category with no items is left out, even when hidden categories are asked for. The
        // count is of all its rows in that source.
        if (n == 0)
            continue;
        liste.push_back(Category{texteDe(l, QStringLiteral("cat_id")).value_or(QString()),
                                 texteDe(l, QStringLiteral("name")).value_or(QString()), n});
    }
    memos_.categories.insert(cleMemo, liste);
    return liste;
}

QString Repo::empreinteCategorie(const QString &catId)
{
    // Twelve hexadecimal digits, whatever the length or characters of the id. With no dot among
    // them, the fingerprint can be one part of a preference key that is split on dots.
    return QString::fromLatin1(QCryptographicHash::hash(catId.toUtf8(), QCryptographicHash::Sha256).toHex().left(12));
}

int Repo::projeterCategoriesMasquees()
{
    Connexion &c = db_.connexion();
    // Read before anything is written: suivreProjectionDuCompte has to know the state the
    // projection was in before the changes, not the one they may leave.
    const bool armee = projectionArmee(c);

    QHash<QString, qint64> sourcesParEmpreinte;
    for (const Source &s : sources())
        sourcesParEmpreinte.insert(empreinteSource(s), s.id);
    if (sourcesParEmpreinte.isEmpty())
        return 0;

    // The prefix "pref.cat." has nine characters, so substr starts at the tenth and returns what
    // follows it.
    const std::vector<LigneSql> preferences =
        c.lire(QStringLiteral("SELECT substr(key, 10) AS cle, value FROM kv WHERE key LIKE 'pref.cat.%';"));
    if (preferences.empty())
        return 0;

    // source id | kind | category fingerprint -> category id
    QHash<QString, QString> categoriesConnues;
    // A fingerprint cannot be turned back into an id, so the known categories are all hashed once
    // and looked up by the result. Kind and source are part of the key, as the same id can exist
    // under several of them.
    for (const LigneSql &l : c.lire(QStringLiteral("SELECT source_id, kind, cat_id FROM categories;"))) {
        const std::optional<qint64> source = entierDe(l, QStringLiteral("source_id"));
        const std::optional<QString> kind = texteDe(l, QStringLiteral("kind"));
        const std::optional<QString> cat = texteDe(l, QStringLiteral("cat_id"));
        if (source && kind && cat)
            categoriesConnues.insert(QString::number(*source) + u'|' + *kind + u'|' + empreinteCategorie(*cat), *cat);
    }

    int changees = 0;
    std::vector<CategorieDuCompte> oeuvres;
    for (const LigneSql &l : preferences) {
        const std::optional<QString> cle = texteDe(l, QStringLiteral("cle"));
        if (!cle)
            continue;
        // Source fingerprint, kind, category fingerprint: nothing more, nothing less.
        const QStringList parties = cle->split(u'.');
        if (parties.size() != 3)
            continue;
        // A preference for a source or a category unknown on this device is passed over but stays
        // in kv, so a later call can apply it once the category has been imported.
        const auto source = sourcesParEmpreinte.constFind(parties[0]);
        if (source == sourcesParEmpreinte.constEnd())
            continue;
        const QString &kind = parties[1];
        if (kind != u"live" && kind != u"vod" && kind != u"series")
            continue;
        const auto cat = categoriesConnues.constFind(QString::number(*source) + u'|' + kind + u'|' + parties[2]);
        if (cat == categoriesConnues.constEnd())
            continue;
        const Parametres args{*source, kind, *cat};
        // The value "1" hides the category, any other value shows it again. Both statements take
        // the same three values in the same order.
        if (texteDe(l, QStringLiteral("value")) == QStringLiteral("1"))
            c.executer(QStringLiteral("INSERT OR IGNORE INTO hidden_categories(source_id, kind, cat_id) VALUES (?, ?, ?);"),
                       args);
        else
            c.executer(QStringLiteral("DELETE FROM hidden_categories WHERE source_id = ? AND kind = ? AND cat_id = ?;"),
                       args);
        // A preference that already matches the table changes no row: the insert is ignored or the
        // delete finds nothing. It is then not counted, so a second call with the same preferences
        // returns 0 and triggers no rebuild.
        if (c.changements() == 0)
            continue;
        ++changees;
        // Live categories count as changes and do invalidate the catalogue, but the projection is
        // repaired for films and series alone.
        if (kind != u"live")
            oeuvres.push_back(CategorieDuCompte{*cat, genreDeCategorie(kind), *source});
    }
    if (changees > 0) {
        invalidateCatalog();
        suivreProjectionDuCompte(armee, oeuvres);
        torvJournal(QStringLiteral("reglages: ") + QString::number(changees)
                    + QStringLiteral(" categorie(s) masquee(s) projetee(s) depuis le compte"));
    }
    return changees;
}

void Repo::suivreProjectionDuCompte(bool armee, const std::vector<CategorieDuCompte> &oeuvres)
{
    Connexion &c = db_.connexion();
    // An unarmed projection cannot be repaired piece by piece, so it is rebuilt whole, even if the
    // changes concern only live categories.
    if (!armee) {
        refaireProjection(c, QStringLiteral("projection du compte sur une table eteinte"));
        return;
    }
    if (oeuvres.empty())
        return;
    // One changed category is repaired in place. From two on, a single full rebuild replaces the
    // series of repairs.
    if (oeuvres.size() >= 2) {
        refaireProjection(c, QString::number(oeuvres.size())
                                 + QStringLiteral(" categorie(s) d oeuvres projetee(s) du compte"));
        return;
    }
    const CategorieDuCompte &cat = oeuvres.front();
    const QString kind = texteDuGenre(cat.kind);
    try {
        const qint64 ms = reparerProjection(c, cat.kind, cat.sourceId, cat.catId);
        torvJournal(QStringLiteral("projection: reparation (") + kind + u' ' + cat.catId
                    + QStringLiteral(" venue du compte) en ") + QString::number(ms) + QStringLiteral("ms"));
    } catch (const std::exception &e) {
        // The failure goes no further than this method: the hidden categories are already written
        // and the caller still returns its count. The projection is disarmed, the state that leads
        // this method to a full rebuild on a later change.
        torvJournal(QStringLiteral("projection: reparation du compte IMPOSSIBLE (") + kind + u' ' + cat.catId
                    + QStringLiteral(") : ") + texteDeLErreur(e));
        desarmerProjection(c, QStringLiteral("reparation venue du compte en echec"));
    }
}

// ---- Play, zapping and the live play counter --------------------------------------

std::optional<PlayLoad> Repo::playChannel(const Channel &chaine)
{
    const std::optional<Source> source = sourceById(chaine.sourceId);
    if (!source)
        return std::nullopt;
    return chargeDuDirect(chaine, *source, liveExt());
}

std::optional<PlayLoad> Repo::chargeDuDirect(const Channel &chaine, const Source &source, const QString &extension)
{
    // A channel with its own address plays without the source's credentials. They are needed just
    // when the address has to be built from the source and the stream id, and without them there
    // is nothing to play.
    const bool propre = chaine.url && !chaine.url->isEmpty();
    if (!propre && !identifiantsOuverts(source))
        return std::nullopt;
    PlayLoad charge;
    charge.url = propre ? *chaine.url : adresseXtream(source, u"live", chaine.streamId, extension);
    charge.title = chaine.name;
    charge.itemType = kTypeDirect.toString();
    charge.itemKey = channelKey(chaine);
    // The source's headers go in first, because an insert replaces a value already present. In the
    // opposite order, the channel's own options would be lost.
    charge.headers = entetesDe(source);
    // The playlist entry's own options, for this channel's requests only:
    // its user agent replaces the program's, its referrer is added. (The
    // engine drops control characters from every header value.)
    if (chaine.userAgent && !chaine.userAgent->isEmpty())
        charge.headers.insert(QStringLiteral("User-Agent"), *chaine.userAgent);
    if (chaine.referrer && !chaine.referrer->isEmpty())
        charge.headers.insert(QStringLiteral("Referer"), *chaine.referrer);
    charge.isLive = true;
    charge.channelId = chaine.id;
    charge.sourceId = chaine.sourceId;
    return charge;
}

std::optional<Channel> Repo::cibleDuZapping(const std::vector<Channel> &liste, int step, const QString &key,
                                            std::optional<qint64> id, std::optional<qint64> sourceId)
{
    // Besides having nothing to return, an empty list would make the remainder below a division by
    // zero.
    if (liste.empty())
        return std::nullopt;
    const qsizetype n = qsizetype(liste.size());
    std::optional<qsizetype> i;
    if (id) {
        for (qsizetype k = 0; k < n && !i; ++k) {
            if (liste[k].id == *id)
                i = k;
        }
    }
    // Tried when the id is missing or no longer in the list, for example after an import that
    // renumbered the rows. The source is compared along with the key, since two sources can give
    // the same key.
    if (!i && sourceId) {
        for (qsizetype k = 0; k < n && !i; ++k) {
            if (liste[k].sourceId == *sourceId && channelKey(liste[k]) == key)
                i = k;
        }
    }
    // The current channel is not in this list, perhaps because the category changed, so the step
    // is ignored and zapping starts from the top.
    if (!i)
        return liste.front();
    // Wraps at both ends. The remainder of a negative number is negative in C++, hence the added
    // n: from index 0 of 5, a step of -1 gives -1, then 4, the last channel. From index 4, a step
    // of 1 gives 5 % 5 = 0.
    return liste[std::size_t(((*i + step) % n + n) % n)];
}

void Repo::countLiveWatch(const QString &key)
{
    // Without an active profile there is no one to credit the play to, and an empty key would
    // gather unrelated channels under one count.
    const std::optional<qint64> profil = activeProfileId();
    if (profil && !key.isEmpty())
        bumpLivePlayCount(*profil, key);
}

void Repo::bumpLivePlayCount(qint64 profileId, const QString &key)
{
    OptionsDeGeste options;
    // Each play counts: a pending one is never replaced.
    options.remplacement = Remplacement::jamais;
    options.visionnage = true;
    // The first play inserts a row with a count of 1. Later ones meet the conflict on profile,
    // type and key, and add 1 to the stored value, so the sum is made inside the database and not
    // from a value read earlier. The date is refreshed too, as mostWatchedChannels uses it to
    // break ties.
    db_.ecrireGeste(QStringLiteral("direct|") + QString::number(profileId) + u'|' + key,
                    {EcritureSql{QStringLiteral("INSERT INTO watch(profile_id, item_type, item_key, position_s, "
                                                "duration_s, watched, updated_at, play_count) VALUES(?, 'live', ?, 0, "
                                                "0, 0, ?, 1) ON CONFLICT(profile_id, item_type, item_key) DO UPDATE SET "
                                                "play_count = play_count + 1, updated_at = excluded.updated_at;"),
                                 {profileId, key, maintenantLocal().toSecsSinceEpoch()}}},
                    std::move(options));
    notifyWatch();
}

} // namespace quelso
