// The schema ladder: every open brings "torv.sqlite" to the current version in
// one transaction, running the numbered steps above the stored version. A new
// file runs every step from the first, so new and upgraded files end with the
// same schema.
#include "core/colonnes_du_catalogue.h"
#include "core/projection_du_schema.h"
#include "core/db.h"
#include "core/horloge.h"
#include "core/isolat_ponctuel.h"
#include "core/journal.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>

#include <array>
#include <functional>

namespace quelso {

namespace {

// Each step gets the projection to rebuild, which two of them call.
using Palier = void (*)(Connexion &, const ProjectionDuSchema &);

// SQLite ended the upgrade's transaction on its own (full disk, I/O error):
// every statement from here on would commit by itself, so the ladder stops.
class TransactionAbandonnee : public ErreurEtat {
public:
    // migrate tells this error from the others by its type: it reports it without a rollback,
    // since no transaction is left to roll back.
    TransactionAbandonnee() : ErreurEtat(QStringLiteral("transaction abandonnee par SQLite")) {}
};

// Decodes a UTF-8 literal into the QString that the connection and the journal take. Used for
// fixed SQL text and fixed log lines alike; names and values are joined or bound afterwards.
QString q(const char *sql) { return QString::fromUtf8(sql); }

// Gives false for a missing table as well as for a missing column, so callers that then run ALTER
// TABLE still get an error when the table itself is absent. The comparison is case-sensitive.
bool aLaColonne(Connexion &c, const QString &table, const QString &colonne)
{
    return colonnesDe(c, table).contains(colonne);
}

// A table has at least one column in SQLite, so an empty column list stands for a table that is
// not there.
bool tableExiste(Connexion &c, const QString &table) { return !colonnesDe(c, table).isEmpty(); }

// Runs a step's optional work. A failure undoes that work alone, is logged with
// `echec` applied to the error text (nothing when that gives an empty text), and
// the ladder goes on; the work is kept whole or not at all, so a file never
// holds half of an optional change.
bool garde(Connexion &c, const std::function<void()> &travail, const std::function<QString(const QString &)> &echec)
{
    // The savepoint nests inside the transaction that migrate opens, so its release commits
    // nothing by itself. The fixed name can be reused by the next call, or by a nested one,
    // because SQLite resolves a savepoint name to the most recent match.
    c.executer(q("SAVEPOINT palier;"));
    try {
        travail();
        c.executer(q("RELEASE palier;"));
        return true;
    } catch (const std::exception &e) {
        // On a full disk or an I/O error SQLite may roll back the whole transaction, savepoint
        // included. Autocommit being back on is the sign of it, and it has to be checked before
        // ROLLBACK TO, which would then find no savepoint.
        if (c.autocommit())
            throw TransactionAbandonnee();
        try {
            // ROLLBACK TO undoes the work but leaves the savepoint on the stack; the RELEASE after
            // it takes it off, so that failed attempts do not pile up.
            c.executer(q("ROLLBACK TO palier; RELEASE palier;"));
        } catch (const std::exception &) {
            // The rollback can itself be what makes SQLite give up the transaction, so the same
            // test is made again. If the transaction is still open, the rollback's own error goes
            // up and ends the ladder.
            if (c.autocommit())
                throw TransactionAbandonnee();
            throw;
        }
        // `echec` is called only after the undo, so its message describes a database already back
        // in its earlier state.
        const QString ligne = echec(texteDeLErreur(e));
        if (!ligne.isEmpty())
            torvJournal(ligne);
        // False lets a step choose a fallback: palier32 puts back an older index, palier33 disarms
        // the projection. Callers that have none ignore the result.
        return false;
    }
}

// Runs a statement whose failure the step ignores by design.
void sansEchec(Connexion &c, const QString &sql)
{
    // The empty text makes garde skip the log line, so the failure leaves no trace at all. A lost
    // transaction still stops the ladder, since garde throws that one whatever `echec` returns.
    garde(c, [&] { c.executer(sql); }, [](const QString &) { return QString(); });
}

// ---- the steps -------------------------------------------------------------

void palier1(Connexion &c, const ProjectionDuSchema &)
{
    // These CREATE statements have no IF NOT EXISTS, so the step expects an empty file and fails
    // the whole ladder if one of the tables is already there. Later steps alter this text's
    // result: a column added here as well as by a later plain ALTER TABLE would make that later
    // step fail on new files.
    c.executer(q(
        "CREATE TABLE sources(id INTEGER PRIMARY KEY AUTOINCREMENT, name TEXT NOT NULL, "
        "kind TEXT NOT NULL CHECK (kind IN ('xtream','m3u')), server TEXT, username TEXT, password TEXT, "
        "m3u_url TEXT, epg_url TEXT, user_agent TEXT, active INTEGER NOT NULL DEFAULT 1, "
        "created_at INTEGER NOT NULL, last_import_at INTEGER);"
        "CREATE TABLE categories(source_id INTEGER NOT NULL REFERENCES sources(id) ON DELETE CASCADE, "
        "kind TEXT NOT NULL CHECK (kind IN ('live','vod','series')), cat_id TEXT NOT NULL, name TEXT NOT NULL, "
        "sort INTEGER NOT NULL DEFAULT 0, PRIMARY KEY (source_id, kind, cat_id));"
        "CREATE TABLE live_channels(id INTEGER PRIMARY KEY AUTOINCREMENT, "
        "source_id INTEGER NOT NULL REFERENCES sources(id) ON DELETE CASCADE, stream_id TEXT NOT NULL, "
        "name TEXT NOT NULL, logo TEXT, cat_id TEXT, epg_id TEXT, archive INTEGER NOT NULL DEFAULT 0, num INTEGER, "
        "url TEXT);"
        "CREATE TABLE vod(id INTEGER PRIMARY KEY AUTOINCREMENT, "
        "source_id INTEGER NOT NULL REFERENCES sources(id) ON DELETE CASCADE, stream_id TEXT NOT NULL, "
        "name TEXT NOT NULL, clean_name TEXT NOT NULL, group_key TEXT NOT NULL, version_label TEXT, year INTEGER, "
        "icon TEXT, cat_id TEXT, rating REAL, added_ts INTEGER, container TEXT, url TEXT, tmdb_id INTEGER, "
        "plot TEXT, duration_s INTEGER);"
        "CREATE TABLE series(id INTEGER PRIMARY KEY AUTOINCREMENT, "
        "source_id INTEGER NOT NULL REFERENCES sources(id) ON DELETE CASCADE, series_id TEXT NOT NULL, "
        "name TEXT NOT NULL, clean_name TEXT NOT NULL, group_key TEXT NOT NULL, version_label TEXT, year INTEGER, "
        "cover TEXT, backdrop TEXT, cat_id TEXT, rating REAL, added_ts INTEGER, plot TEXT, tmdb_id INTEGER, "
        "episodes_loaded_at INTEGER);"
        "CREATE TABLE episodes(id INTEGER PRIMARY KEY AUTOINCREMENT, "
        "source_id INTEGER NOT NULL REFERENCES sources(id) ON DELETE CASCADE, "
        "series_pk INTEGER NOT NULL REFERENCES series(id) ON DELETE CASCADE, season INTEGER NOT NULL, "
        "episode INTEGER NOT NULL, title TEXT, stream_id TEXT NOT NULL, container TEXT, plot TEXT, still TEXT, "
        "duration_s INTEGER, added_ts INTEGER, url TEXT);"
        "CREATE TABLE profiles(id INTEGER PRIMARY KEY AUTOINCREMENT, name TEXT NOT NULL, "
        "avatar TEXT NOT NULL DEFAULT 'star', pin TEXT, spoiler_guard INTEGER NOT NULL DEFAULT 1, "
        "is_kids INTEGER NOT NULL DEFAULT 0, created_at INTEGER NOT NULL);"
        "CREATE TABLE watch(profile_id INTEGER NOT NULL REFERENCES profiles(id) ON DELETE CASCADE, "
        "item_type TEXT NOT NULL CHECK (item_type IN ('vod','episode','live')), item_key TEXT NOT NULL, "
        "position_s INTEGER NOT NULL DEFAULT 0, duration_s INTEGER NOT NULL DEFAULT 0, "
        "watched INTEGER NOT NULL DEFAULT 0, updated_at INTEGER NOT NULL, "
        "PRIMARY KEY (profile_id, item_type, item_key));"
        "CREATE TABLE favorites(profile_id INTEGER NOT NULL REFERENCES profiles(id) ON DELETE CASCADE, "
        "item_type TEXT NOT NULL, item_key TEXT NOT NULL, added_at INTEGER NOT NULL, "
        "PRIMARY KEY (profile_id, item_type, item_key));"
        "CREATE TABLE epg(source_id INTEGER NOT NULL REFERENCES sources(id) ON DELETE CASCADE, "
        "channel_id TEXT NOT NULL, start_ts INTEGER NOT NULL, stop_ts INTEGER NOT NULL, title TEXT NOT NULL, "
        "descr TEXT);"
        "CREATE TABLE kv(key TEXT PRIMARY KEY, value TEXT NOT NULL);"
        "CREATE INDEX idx_live_cat ON live_channels(source_id, cat_id);"
        "CREATE INDEX idx_live_epg ON live_channels(epg_id);"
        "CREATE INDEX idx_vod_cat ON vod(source_id, cat_id);"
        "CREATE INDEX idx_vod_added ON vod(added_ts DESC);"
        "CREATE INDEX idx_vod_group ON vod(group_key);"
        "CREATE INDEX idx_series_cat ON series(source_id, cat_id);"
        "CREATE INDEX idx_series_added ON series(added_ts DESC);"
        "CREATE INDEX idx_series_group ON series(group_key);"
        "CREATE UNIQUE INDEX idx_series_unique ON series(source_id, series_id);"
        "CREATE INDEX idx_episodes_series ON episodes(series_pk, season, episode);"
        "CREATE INDEX idx_watch_recent ON watch(profile_id, updated_at DESC);"
        "CREATE INDEX idx_epg_channel ON epg(channel_id, start_ts);"));
}

// Rows are keyed by type and group key, with no source_id and no foreign key, so deleting a source
// leaves them in place and several sources can share one row.
void palier2(Connexion &c, const ProjectionDuSchema &)
{
    c.executer(q("CREATE TABLE tmdb_cache(item_type TEXT NOT NULL, group_key TEXT NOT NULL, tmdb_id INTEGER, "
                 "title TEXT, poster TEXT, backdrop TEXT, overview TEXT, rating REAL, genres TEXT, cast_json TEXT, "
                 "trailer_key TEXT, fetched_at INTEGER, PRIMARY KEY (item_type, group_key));"));
}

// Unlike categories, this table has no REFERENCES clause: a hidden category stays recorded when
// its source or its category row is deleted.
void palier3(Connexion &c, const ProjectionDuSchema &)
{
    c.executer(q("CREATE TABLE hidden_categories(source_id INTEGER NOT NULL, "
                 "kind TEXT NOT NULL CHECK (kind IN ('live','vod','series')), cat_id TEXT NOT NULL, "
                 "PRIMARY KEY (source_id, kind, cat_id));"));
}

// Existing rows get NULL here. palier28 later reads the vote count out of this JSON.
void palier4(Connexion &c, const ProjectionDuSchema &)
{
    c.executer(q("ALTER TABLE tmdb_cache ADD COLUMN extra_json TEXT;"));
}

// The key is the TMDB id and not a local series row, so all series rows that carry the same id
// share these episodes.
void palier5(Connexion &c, const ProjectionDuSchema &)
{
    c.executer(q("CREATE TABLE tmdb_episodes(tmdb_id INTEGER NOT NULL, season INTEGER NOT NULL, "
                 "episode INTEGER NOT NULL, name TEXT, overview TEXT, still TEXT, runtime INTEGER, "
                 "fetched_at INTEGER NOT NULL, PRIMARY KEY (tmdb_id, season, episode));"));
}

// The DELETE removes episodes whose series row no longer exists. NOT IN is sound here because
// series.id is an INTEGER PRIMARY KEY and cannot be NULL; one NULL in that list would make the
// condition match nothing.
void palier6(Connexion &c, const ProjectionDuSchema &)
{
    c.executer(q("CREATE INDEX idx_vod_stream ON vod(source_id, stream_id);"
                 "CREATE INDEX idx_episodes_stream ON episodes(source_id, stream_id);"
                 "DELETE FROM episodes WHERE series_pk NOT IN (SELECT id FROM series);"));
}

// SQLite accepts a new NOT NULL column only with a non-null default, hence DEFAULT 0 for
// play_count. tz_offset_min stays nullable, so NULL tells "not known" from an offset of 0.
void palier7(Connexion &c, const ProjectionDuSchema &)
{
    c.executer(q("ALTER TABLE watch ADD COLUMN play_count INTEGER NOT NULL DEFAULT 0;"
                 "ALTER TABLE sources ADD COLUMN tz_offset_min INTEGER;"));
}

// Both tables hold a series row id without a foreign key, so nothing follows automatically when
// series rows are merged or removed; palier26 has to repoint them itself. skip_times has one row
// per episode, mal_map one per series.
void palier8(Connexion &c, const ProjectionDuSchema &)
{
    c.executer(q("CREATE TABLE skip_times(series_pk INTEGER NOT NULL, season INTEGER NOT NULL, "
                 "episode INTEGER NOT NULL, op_start REAL, op_end REAL, ed_start REAL, ed_end REAL, "
                 "fetched_at INTEGER NOT NULL, PRIMARY KEY (series_pk, season, episode));"
                 "CREATE TABLE mal_map(series_pk INTEGER PRIMARY KEY, mal_id INTEGER, "
                 "abs_base INTEGER NOT NULL DEFAULT 0, fetched_at INTEGER NOT NULL);"));
}

// Both columns are nullable, so the mal_map rows already present need no value: they read NULL
// until something fills them.
void palier9(Connexion &c, const ProjectionDuSchema &)
{
    c.executer(q("ALTER TABLE mal_map ADD COLUMN imdb_id TEXT;"
                 "ALTER TABLE mal_map ADD COLUMN imdb_checked_at INTEGER;"));
}

// Empties the table but keeps its definition, so the code that reads and writes it needs no
// change.
void palier10(Connexion &c, const ProjectionDuSchema &) { c.executer(q("DELETE FROM skip_times;")); }

// SQLite uses an index for a comparison only when the collations agree, so the binary
// idx_epg_channel cannot serve a NOCASE lookup on channel_id. palier17 removes that older index
// once this one exists.
void palier11(Connexion &c, const ProjectionDuSchema &)
{
    c.executer(q("CREATE INDEX IF NOT EXISTS idx_epg_channel_nocase ON epg(channel_id COLLATE NOCASE, start_ts);"));
}

// IF NOT EXISTS looks at the name alone: an index of the same name with other columns would be
// kept as it is. That is why palier32 drops the rating indexes before it redefines them.
void palier12(Connexion &c, const ProjectionDuSchema &)
{
    c.executer(q("CREATE INDEX IF NOT EXISTS idx_live_stream ON live_channels(source_id, stream_id);"
                 "CREATE INDEX IF NOT EXISTS idx_vod_rating ON vod(rating DESC, added_ts DESC);"
                 "CREATE INDEX IF NOT EXISTS idx_series_rating ON series(rating DESC, added_ts DESC);"
                 "CREATE INDEX IF NOT EXISTS idx_episodes_added ON episodes(series_pk, added_ts DESC);"));
}

// SQLite does not index the referencing side of a foreign key by itself, and the other epg indexes
// so far start with channel_id. Without this one, finding a source's programmes, as a cascading
// delete must, would scan the whole table.
void palier13(Connexion &c, const ProjectionDuSchema &)
{
    c.executer(q("CREATE INDEX IF NOT EXISTS idx_epg_source ON epg(source_id);"));
}

// In this form the primary key admits a name once per work and role. palier17 replaces the table
// with one that has no such key.
void palier14(Connexion &c, const ProjectionDuSchema &)
{
    c.executer(q("CREATE TABLE IF NOT EXISTS people(item_type TEXT NOT NULL, group_key TEXT NOT NULL, "
                 "role TEXT NOT NULL CHECK (role IN ('cast','director')), name TEXT NOT NULL, "
                 "name_fold TEXT NOT NULL, ord INTEGER NOT NULL DEFAULT 0, "
                 "PRIMARY KEY (item_type, group_key, role, name));"
                 "CREATE INDEX IF NOT EXISTS idx_people_name ON people(name_fold, ord);"));
}

// Fills series_group by rebuilding the long key, such as 'e:3:1234' for source 3 and stream 1234,
// from each episode. It must therefore run before palier22, which shortens these keys to 'e:1234'
// and would leave nothing to match. Rows whose episode is gone keep NULL.
void palier15(Connexion &c, const ProjectionDuSchema &)
{
    c.executer(q("ALTER TABLE watch ADD COLUMN series_group TEXT;"
                 "UPDATE watch SET series_group = (SELECT s.group_key FROM episodes e JOIN series s "
                 "ON s.id = e.series_pk WHERE 'e:' || e.source_id || ':' || e.stream_id = watch.item_key LIMIT 1) "
                 "WHERE item_type = 'episode' AND series_group IS NULL;"));
}

// The primary key allows one download per type and item key. normaliserCles depends on that:
// renaming a row onto an existing key raises a constraint error there, which it handles.
void palier16(Connexion &c, const ProjectionDuSchema &)
{
    c.executer(q("CREATE TABLE IF NOT EXISTS downloads(item_type TEXT NOT NULL, item_key TEXT NOT NULL, "
                 "group_key TEXT, title TEXT NOT NULL, subtitle TEXT, url TEXT NOT NULL, file_path TEXT NOT NULL, "
                 "bytes_total INTEGER NOT NULL DEFAULT 0, bytes_done INTEGER NOT NULL DEFAULT 0, "
                 "status TEXT NOT NULL DEFAULT 'attente', error TEXT, created_at INTEGER NOT NULL, "
                 "updated_at INTEGER NOT NULL, PRIMARY KEY (item_type, item_key));"
                 "CREATE INDEX IF NOT EXISTS idx_downloads_statut ON downloads(status, created_at);"));
}

// SQLite refuses VACUUM inside a transaction, and the steps run in one, so they only leave this
// request in kv. OR REPLACE lets more than one step make it.
const char *const kVacuumDemande =
    "INSERT OR REPLACE INTO kv(key, value) VALUES ('maintenance_vacuum_demande', '1');";

// Rebuilds people without its primary key, so the table no longer refuses a repeated name, and
// with a plain index on the work instead. The old rows are lost, so the people_indexed_rowid entry
// in kv goes too: it would otherwise describe rows that the new table does not hold.
void palier17(Connexion &c, const ProjectionDuSchema &)
{
    c.executer(q("DROP TABLE IF EXISTS people;"
                 "CREATE TABLE people(item_type TEXT NOT NULL, group_key TEXT NOT NULL, "
                 "role TEXT NOT NULL CHECK (role IN ('cast','director')), name TEXT NOT NULL, "
                 "name_fold TEXT NOT NULL, ord INTEGER NOT NULL DEFAULT 0);"
                 "CREATE INDEX idx_people_work ON people(item_type, group_key);"
                 "CREATE INDEX idx_people_name ON people(name_fold, ord);"
                 "DELETE FROM kv WHERE key IN ('people_indexed_rowid');"
                 "DROP INDEX IF EXISTS idx_epg_channel;"));
    c.executer(q(kVacuumDemande));
}

// Makes the request again for files already at version 17, which never run palier17 a second time.
// For a file coming from further down it replaces the same row with the same value.
void palier18(Connexion &c, const ProjectionDuSchema &) { c.executer(q(kVacuumDemande)); }

// Deleting a key that is absent is no error, so the step does nothing on a new file.
void palier19(Connexion &c, const ProjectionDuSchema &)
{
    c.executer(q("DELETE FROM kv WHERE key = 'sync_from_other_device';"));
}

// In the epg indexes so far stop_ts does not appear, so a condition on the end time alone would
// have to read the whole table.
void palier20(Connexion &c, const ProjectionDuSchema &)
{
    c.executer(q("CREATE INDEX IF NOT EXISTS idx_epg_stop ON epg(stop_ts);"));
}

// The grouping includes item_type, so a film and a series with the same id do not clash. With
// ('vod', 'a', 12), ('vod', 'b', 12) and ('series', 'c', 12), the first two rows go and the third
// stays.
void palier21(Connexion &c, const ProjectionDuSchema &)
{
    // A TMDB id matched by two different works is ambiguous: drop those rows
    // so that enrichment matches them again.
    c.executer(q("DELETE FROM tmdb_cache WHERE tmdb_id IS NOT NULL AND (item_type, tmdb_id) IN ("
                 "SELECT item_type, tmdb_id FROM tmdb_cache WHERE tmdb_id IS NOT NULL "
                 "GROUP BY item_type, tmdb_id HAVING COUNT(DISTINCT group_key) > 1);"
                 "DELETE FROM kv WHERE key = 'people_indexed_rowid';"));
    // SQLite has no ADD COLUMN IF NOT EXISTS, so a column that is already there raises an error,
    // which is ignored here. Each table has its own savepoint: one failure does not cost the
    // others their column, and palier23 tries again for a column still missing.
    for (const QString &table : {QStringLiteral("vod"), QStringLiteral("series"), QStringLiteral("live_channels")})
        sansEchec(c, QStringLiteral("ALTER TABLE ") + table + QStringLiteral(" ADD COLUMN name_fold TEXT;"));
    // The SQL expression comes from the column's rule in the catalogue's tables, so each of these
    // three tables must go on listing name_fold. If the ALTER above failed, the UPDATE fails as
    // quietly.
    for (const TableDuCatalogue *t : {&tableDesFilms(), &tableDesSeries(), &tableDesChaines()})
        sansEchec(c, QStringLiteral("UPDATE ") + t->nom.toString() + QStringLiteral(" SET name_fold = ")
                         + expressionDerivee(t->colonne(u"name_fold")->regle) + u';');
}

// Runs without garde on purpose of effect: normaliserCles empties watch and favorites before
// refilling them, so an error there has to go up and roll back the whole upgrade.
void palier22(Connexion &c, const ProjectionDuSchema &) { TorvDb::normaliserCles(c); }

// Second attempt at the column for tables where palier21 could not add it. Unlike there, both
// outcomes of an attempt are logged, and a table that already has the column passes in silence.
void palier23(Connexion &c, const ProjectionDuSchema &)
{
    for (const QString &table : {QStringLiteral("vod"), QStringLiteral("series"), QStringLiteral("live_channels")}) {
        garde(
            c,
            [&] {
                // Leaving the lambda early counts as success for garde, which releases the
                // savepoint and logs nothing.
                if (aLaColonne(c, table, QStringLiteral("name_fold")))
                    return;
                c.executer(QStringLiteral("ALTER TABLE ") + table + QStringLiteral(" ADD COLUMN name_fold TEXT;"));
                torvJournal(QStringLiteral("schema: name_fold AJOUTEE sur ") + table
                            + QStringLiteral(" (v21 avait echoue)"));
            },
            [&](const QString &erreur) -> QString {
                return QStringLiteral("schema: name_fold IMPOSSIBLE sur ") + table + QStringLiteral(" (") + erreur
                       + QLatin1Char(')');
            });
    }
}

// This index is provisional in the ladder: palier29 drops it once the wider idx_tmdb_tri is in
// place.
void palier24(Connexion &c, const ProjectionDuSchema &)
{
    c.executer(q("CREATE INDEX IF NOT EXISTS idx_tmdb_note ON tmdb_cache(item_type, rating DESC);"));
}

void palier25(Connexion &c, const ProjectionDuSchema &)
{
    // The column is looked up first because a repeated ADD COLUMN is an error, and this step has
    // no garde to absorb it.
    if (tableExiste(c, QStringLiteral("profiles")) && !aLaColonne(c, QStringLiteral("profiles"), QStringLiteral("updated_at")))
        c.executer(q("ALTER TABLE profiles ADD COLUMN updated_at INTEGER NOT NULL DEFAULT 0;"));
    // All four key columns are NOT NULL. SQLite treats NULLs in such a primary key as distinct
    // from one another, so a NULL would let the same key in twice.
    c.executer(q("CREATE TABLE IF NOT EXISTS sync_tombes(kind TEXT NOT NULL, profile TEXT NOT NULL, "
                 "item_type TEXT NOT NULL DEFAULT '', item_key TEXT NOT NULL DEFAULT '', at INTEGER NOT NULL, "
                 "since INTEGER NOT NULL DEFAULT 0, PRIMARY KEY (kind, profile, item_type, item_key));"));
}

// Two independent parts: merging duplicate series rows under a unique index, then adding lookup
// indexes. A failure of the first is logged and does not prevent the second.
void palier26(Connexion &c, const ProjectionDuSchema &)
{
    const QStringList colonnes = colonnesDe(c, QStringLiteral("series"));
    // Duplicates are defined by the pair (source_id, series_id). Without both columns there is
    // nothing to compare, so the merge is skipped and only logged.
    if (colonnes.contains(QStringLiteral("series_id")) && colonnes.contains(QStringLiteral("source_id"))) {
        garde(
            c,
            [&] {
                // Several rows of one provider series: everything that points at
                // a duplicate moves to the oldest row, then the duplicates go.
                const QString pointeur = q(
                    " SET series_pk = (  SELECT MIN(s2.id) FROM series s2 WHERE s2.source_id =     "
                    "(SELECT s1.source_id FROM series s1 WHERE s1.id = %1.series_pk)  AND s2.series_id =     "
                    "(SELECT s1.series_id FROM series s1 WHERE s1.id = %1.series_pk)) "
                    "WHERE EXISTS (SELECT 1 FROM series s1 WHERE s1.id = %1.series_pk);");
                // A temporary helper for the correlated subqueries, which look up this pair for
                // each row they move. It is dropped at the end, when the unique index covers the
                // same columns.
                c.executer(q("CREATE INDEX IF NOT EXISTS idx_series_paire ON series(source_id, series_id);"));
                // Example: series rows 4 and 9 share a source and a series_id, so episodes with
                // series_pk 9 move to 4. This must come before the DELETE, since episodes cascade
                // from series and would vanish with row 9. No unique constraint of episodes
                // involves series_pk, so a plain UPDATE cannot collide.
                if (tableExiste(c, QStringLiteral("episodes")))
                    c.executer(QStringLiteral("UPDATE episodes") + pointeur.arg(QStringLiteral("episodes")));
                // In these tables series_pk is part of the primary key, so a moved row can land on
                // one the kept series already has. OR REPLACE settles it in favour of the moved
                // row; a plain UPDATE would fail and undo the whole merge.
                for (const QString &table : {QStringLiteral("skip_times"), QStringLiteral("mal_map")}) {
                    if (tableExiste(c, table))
                        c.executer(QStringLiteral("UPDATE OR REPLACE ") + table + pointeur.arg(table));
                }
                // MIN(id) here must pick the same survivor as MIN(s2.id) in the pointer update, or
                // rows just moved would point at a deleted series. The unique index can only be
                // created once the duplicates are gone.
                c.executer(q("DELETE FROM series WHERE id NOT IN (SELECT MIN(id) FROM series GROUP BY source_id, "
                             "series_id);"
                             "CREATE UNIQUE INDEX IF NOT EXISTS idx_series_unique ON series(source_id, series_id);"
                             "DROP INDEX IF EXISTS idx_series_paire;"));
            },
            [](const QString &erreur) -> QString {
                return QStringLiteral("schema: index unique series IMPOSSIBLE (") + erreur
                       + QStringLiteral(") - import en place desactive");
            });
    } else {
        torvJournal(q("schema: v26 sautee - series sans (source_id, series_id)"));
    }
    // All five indexes share one savepoint: if one cannot be built, none is kept. The last two are
    // partial, and SQLite uses such an index only for a query whose own WHERE clause implies the
    // index's condition on episodes_loaded_at.
    garde(
        c,
        [&] {
            c.executer(q("CREATE INDEX IF NOT EXISTS idx_vod_flux ON vod(stream_id);"
                         "CREATE INDEX IF NOT EXISTS idx_episodes_flux ON episodes(stream_id);"
                         "CREATE INDEX IF NOT EXISTS idx_live_flux ON live_channels(stream_id);"
                         "CREATE INDEX IF NOT EXISTS idx_series_rattrapage ON series(source_id, added_ts DESC) "
                         "WHERE episodes_loaded_at IS NULL;"
                         "CREATE INDEX IF NOT EXISTS idx_series_sondees ON series(source_id) "
                         "WHERE episodes_loaded_at IS NOT NULL;"));
        },
        [](const QString &erreur) -> QString {
            return QStringLiteral("schema: index de flux IMPOSSIBLES (") + erreur + QLatin1Char(')');
        });
}

// The column list is read once, before the ALTERs, so the tests below describe the table as the
// step found it. Only the merge is optional: a failure of the statements before it ends the
// ladder.
void palier27(Connexion &c, const ProjectionDuSchema &)
{
    const QStringList colonnes = colonnesDe(c, QStringLiteral("profiles"));
    if (colonnes.isEmpty())
        return;
    if (!colonnes.contains(QStringLiteral("pin_at")))
        c.executer(q("ALTER TABLE profiles ADD COLUMN pin_at INTEGER NOT NULL DEFAULT 0;"));
    if (!colonnes.contains(QStringLiteral("kids_at")))
        c.executer(q("ALTER TABLE profiles ADD COLUMN kids_at INTEGER NOT NULL DEFAULT 0;"));
    // palier25 gave existing rows an updated_at of 0, which would make them older than anything.
    // They take their creation time instead: a row with created_at 500 and updated_at 0 ends with
    // 500, while a row with a real updated_at is left alone.
    if (colonnes.contains(QStringLiteral("updated_at")))
        c.executer(q("UPDATE profiles SET updated_at = created_at WHERE updated_at = 0 AND created_at > 0;"));
    // The merge moves and deletes rows across several tables; the savepoint ensures that a failure
    // halfway leaves each profile as it was.
    garde(
        c, [&] { TorvDb::fusionnerProfilsHomonymes(c); },
        [](const QString &erreur) -> QString {
            return QStringLiteral("schema: fusion des profils homonymes IMPOSSIBLE (") + erreur + QLatin1Char(')');
        });
}

// Three parts, each under its own savepoint, so that a failure of the vote count, for instance,
// does not take the novelty dates with it.
void palier28(Connexion &c, const ProjectionDuSchema &)
{
    garde(
        c,
        [&] {
            c.executer(q("CREATE TABLE IF NOT EXISTS catalog_first_seen(source_id INTEGER NOT NULL, "
                         "item_type TEXT NOT NULL, flux_id TEXT NOT NULL, first_seen_ts INTEGER NOT NULL, "
                         "PRIMARY KEY (source_id, item_type, flux_id));"));
            // The fill is tied to the creation of the column: where work_added_ts already exists
            // its values are not overwritten. A new column starts as a copy of added_ts.
            for (const QString &table : {QStringLiteral("vod"), QStringLiteral("series")}) {
                const QStringList colonnes = colonnesDe(c, table);
                if (!colonnes.isEmpty() && !colonnes.contains(QStringLiteral("work_added_ts")))
                    c.executer(QStringLiteral("ALTER TABLE ") + table
                               + QStringLiteral(" ADD COLUMN work_added_ts INTEGER;UPDATE ") + table
                               + QStringLiteral(" SET work_added_ts = added_ts;"));
            }
            // These indexes need the column added just above, so they share its savepoint; a table
            // without the column makes the whole part fail and be undone.
            c.executer(q("CREATE INDEX IF NOT EXISTS idx_vod_nouveaute ON vod(work_added_ts DESC);"
                         "CREATE INDEX IF NOT EXISTS idx_series_nouveaute ON series(work_added_ts DESC);"));
        },
        [](const QString &erreur) -> QString {
            return QStringLiteral("schema: date de nouveaute IMPOSSIBLE (") + erreur + QLatin1Char(')');
        });
    garde(
        c,
        [&] {
            // json_extract raises an error on malformed JSON, and one bad row would undo the part;
            // json_valid in the WHERE clause keeps such rows out. They stay NULL, as do rows whose
            // JSON has no vote_count.
            const QStringList colonnes = colonnesDe(c, QStringLiteral("tmdb_cache"));
            if (!colonnes.isEmpty() && !colonnes.contains(QStringLiteral("vote_count")))
                c.executer(q("ALTER TABLE tmdb_cache ADD COLUMN vote_count INTEGER;"
                             "UPDATE tmdb_cache SET vote_count = CAST(json_extract(extra_json, '$.vote_count') AS "
                             "INTEGER) WHERE extra_json IS NOT NULL AND json_valid(extra_json);"));
        },
        [](const QString &erreur) -> QString {
            return QStringLiteral("schema: nombre de votes IMPOSSIBLE (") + erreur + QLatin1Char(')');
        });
    // Separate from the part before it: if vote_count could not be added, this index fails too and
    // is logged in its own line.
    garde(
        c,
        [&] {
            c.executer(q("CREATE INDEX IF NOT EXISTS idx_tmdb_solide ON tmdb_cache(item_type, vote_count DESC, "
                         "rating DESC);"));
        },
        [](const QString &erreur) -> QString {
            return QStringLiteral("schema: index des fiches solides IMPOSSIBLE (") + erreur + QLatin1Char(')');
        });
}

// Replaces idx_tmdb_note by a wider index in two guarded parts, so that the old one is given up
// only when the new one is really there.
void palier29(Connexion &c, const ProjectionDuSchema &)
{
    garde(
        c,
        [&] {
            // The columns after rating are there to be read, not searched: a sorted listing that
            // needs only these can be answered from the index without visiting the table.
            c.executer(q("CREATE INDEX IF NOT EXISTS idx_tmdb_tri ON tmdb_cache(item_type, rating DESC, group_key, "
                         "tmdb_id, vote_count, genres);"));
        },
        [](const QString &erreur) -> QString {
            return QStringLiteral("schema: index de tri des fiches IMPOSSIBLE (") + erreur + QLatin1Char(')');
        });
    garde(
        c,
        [&] {
            // garde hides a failure of the part above from the flow of the step, so the schema
            // itself is asked whether the index exists. If it does not, idx_tmdb_note stays in
            // service.
            if (!c.lire(q("SELECT 1 FROM sqlite_master WHERE type = 'index' AND name = 'idx_tmdb_tri';")).empty()) {
                c.executer(q("DROP INDEX IF EXISTS idx_tmdb_note;"));
                torvJournal(q("schema: idx_tmdb_tri en place, idx_tmdb_note retire"));
            } else {
                torvJournal(q("schema: idx_tmdb_tri ABSENT - idx_tmdb_note conserve"));
            }
        },
        [](const QString &erreur) -> QString {
            return QStringLiteral("schema: retrait de idx_tmdb_note IMPOSSIBLE (") + erreur + QLatin1Char(')');
        });
}

// The partial index leaves out films without a duration, which keeps it small; it serves queries
// whose condition excludes NULL durations.
void palier30(Connexion &c, const ProjectionDuSchema &)
{
    garde(
        c,
        [&] {
            c.executer(q("CREATE INDEX IF NOT EXISTS idx_vod_duree ON vod(duration_s) WHERE duration_s IS NOT NULL;"));
        },
        [](const QString &erreur) -> QString {
            return QStringLiteral("schema: index des durees IMPOSSIBLE (") + erreur + QLatin1Char(')');
        });
}

// Creates idx_vod_rayon and idx_series_rayon on cat_id alone. The older category indexes start
// with source_id, so they do not give direct access to a category across sources.
void palier31(Connexion &c, const ProjectionDuSchema &)
{
    for (const QString &table : {QStringLiteral("vod"), QStringLiteral("series")}) {
        garde(
            c,
            [&] {
                c.executer(QStringLiteral("CREATE INDEX IF NOT EXISTS idx_") + table + QStringLiteral("_rayon ON ")
                           + table + QStringLiteral("(cat_id);"));
            },
            [&](const QString &erreur) -> QString {
                return QStringLiteral("schema: index de rayon ") + table + QStringLiteral(" IMPOSSIBLE (") + erreur
                       + QLatin1Char(')');
            });
    }
}

// Redefines four sort indexes under their old names, adding the provider's id as last column. Two
// films with the same added_ts thus have a fixed order by stream_id in the index, where the old
// one left them in row order.
void palier32(Connexion &c, const ProjectionDuSchema &)
{
    struct IndexDeTri {
        const char *index;
        const char *table;
        const char *colonnes;
        // The definition the index had before this step, from palier1 or palier12, used when the
        // wider one cannot be built.
        const char *repli;
    };
    static const std::array<IndexDeTri, 4> kIndex = {{
        {"idx_vod_added", "vod", "added_ts DESC, stream_id", "added_ts DESC"},
        {"idx_vod_rating", "vod", "rating DESC, added_ts DESC, stream_id", "rating DESC, added_ts DESC"},
        {"idx_series_added", "series", "added_ts DESC, series_id", "added_ts DESC"},
        {"idx_series_rating", "series", "rating DESC, added_ts DESC, series_id", "rating DESC, added_ts DESC"},
    }};
    for (const auto &ix : kIndex) {
        const QString index = q(ix.index);
        const QString table = q(ix.table);
        // DROP and CREATE share one savepoint: when the CREATE fails, the rollback also brings
        // back the dropped index. The DROP is needed because the name is already taken by the old
        // definition.
        const bool pose = garde(
            c,
            [&] {
                c.executer(QStringLiteral("DROP INDEX IF EXISTS ") + index + QLatin1Char(';'));
                c.executer(QStringLiteral("CREATE INDEX ") + index + QStringLiteral(" ON ") + table + QLatin1Char('(')
                           + q(ix.colonnes) + QStringLiteral(");"));
            },
            [&](const QString &erreur) -> QString {
                return QStringLiteral("schema: index de tri ") + index + QStringLiteral(" IMPOSSIBLE (") + erreur
                       + QLatin1Char(')');
            });
        if (pose)
            continue;
        // After that rollback the old index is normally present again and IF NOT EXISTS makes this
        // a no-op. It does real work for a file that had no index of this name.
        garde(
            c,
            [&] {
                c.executer(QStringLiteral("CREATE INDEX IF NOT EXISTS ") + index + QStringLiteral(" ON ") + table
                           + QLatin1Char('(') + q(ix.repli) + QStringLiteral(");"));
            },
            [&](const QString &erreur) -> QString {
                return QStringLiteral("schema: ") + index + QStringLiteral(" NON REPOSE (") + erreur + QLatin1Char(')');
            });
    }
}

// The index and the projection are guarded separately, so the projection is built even when the
// index fails.
void palier33(Connexion &c, const ProjectionDuSchema &projection)
{
    garde(
        c,
        [&] {
            c.executer(q("CREATE INDEX IF NOT EXISTS idx_tmdb_genre ON tmdb_cache(item_type, group_key, tmdb_id, "
                         "genres);"));
        },
        [](const QString &erreur) -> QString {
            return QStringLiteral("schema: index de genre IMPOSSIBLE (") + erreur + QLatin1Char(')');
        });
    // Declared outside because garde's work returns nothing; the lambda stores the duration here
    // for the log line, which is reached only on success.
    qint64 ms = 0;
    const bool batie = garde(
        c, [&] { ms = projection.rebatir(c); },
        [](const QString &erreur) -> QString {
            return QStringLiteral("schema: projection d oeuvres IMPOSSIBLE (") + erreur
                   + QStringLiteral(") - chemin rapide desarme, la grille garde l ancienne forme");
        });
    if (batie) {
        torvJournal(QStringLiteral("schema: projection d oeuvres batie en ") + QString::number(ms)
                    + QStringLiteral("ms"));
    } else {
        // garde has already undone the partial build. These two calls run outside it, so an error
        // in them is not absorbed: it ends the ladder and rolls the upgrade back.
        projection.desarmer(c, QStringLiteral("palier v33 en echec"));
        projection.vider(c);
    }
}

// The indexes start with name_fold, the searched column, and carry the other columns so that a
// search can read them from the index. Each table is handled on its own, so one failure leaves the
// other searches indexed.
void palier34(Connexion &c, const ProjectionDuSchema &)
{
    struct IndexDeRecherche {
        const char *table;
        const char *index;
        const char *colonnes;
    };
    static const std::array<IndexDeRecherche, 3> kIndex = {{
        {"vod", "idx_vod_fold", "name_fold, group_key, added_ts, source_id, cat_id"},
        {"series", "idx_series_fold", "name_fold, group_key, added_ts, source_id, cat_id"},
        {"live_channels", "idx_live_fold", "name_fold, num, name, source_id, cat_id"},
    }};
    for (const auto &ix : kIndex) {
        const QString table = q(ix.table);
        const QString index = q(ix.index);
        garde(
            c,
            [&] {
                // name_fold came from optional steps and may be absent. Testing for it gives a log
                // line that names the cause, in place of a raw SQL error.
                if (aLaColonne(c, table, QStringLiteral("name_fold")))
                    c.executer(QStringLiteral("CREATE INDEX IF NOT EXISTS ") + index + QStringLiteral(" ON ") + table
                               + QLatin1Char('(') + q(ix.colonnes) + QStringLiteral(");"));
                else
                    torvJournal(QStringLiteral("schema: ") + index + QStringLiteral(" IMPOSSIBLE (name_fold absente sur ")
                                + table + QStringLiteral(") - la recherche garde l ancienne forme"));
            },
            [&](const QString &erreur) -> QString {
                return QStringLiteral("schema: ") + index + QStringLiteral(" IMPOSSIBLE (") + erreur
                       + QStringLiteral(") - la recherche garde l ancienne forme");
            });
    }
    // No column test is needed here: palier17 creates people with name_fold, and outside garde, so
    // a file that gets this far has it.
    garde(
        c, [&] { c.executer(q("CREATE INDEX IF NOT EXISTS idx_people_recherche ON people(name_fold, name, role);")); },
        [](const QString &erreur) -> QString {
            return QStringLiteral("schema: idx_people_recherche IMPOSSIBLE (") + erreur
                   + QStringLiteral(") - la recherche des personnes garde l ancienne forme");
        });
}

// Adds the two rating columns to the projection's tables, indexes them, then has the projection
// redone so that the columns get their values.
void palier35(Connexion &c, const ProjectionDuSchema &projection)
{
    garde(
        c, [&] { c.executer(q("CREATE INDEX IF NOT EXISTS idx_tmdb_couple ON tmdb_cache(item_type, tmdb_id);")); },
        [](const QString &erreur) -> QString {
            return QStringLiteral("schema: idx_tmdb_couple IMPOSSIBLE (") + erreur
                   + QStringLiteral(") - les fiches restent lentes a ouvrir");
        });
    for (const QString &genre : {QStringLiteral("vod"), QStringLiteral("series")}) {
        const QString table = QStringLiteral("oeuvres_") + genre;
        // The projection's tables may be missing, for instance when its build failed in palier33;
        // there is then nothing to alter.
        if (!existeDansLeSchema(c, table))
            continue;
        garde(
            c,
            [&] {
                // The columns are tested one by one, since a table may already have either of them
                // and ADD COLUMN would fail on it.
                const QStringList colonnes = colonnesDe(c, table);
                if (!colonnes.contains(QStringLiteral("note_tmdb")))
                    c.executer(QStringLiteral("ALTER TABLE ") + table + QStringLiteral(" ADD COLUMN note_tmdb REAL;"));
                if (!colonnes.contains(QStringLiteral("votes_tmdb")))
                    c.executer(QStringLiteral("ALTER TABLE ") + table
                               + QStringLiteral(" ADD COLUMN votes_tmdb INTEGER;"));
                // Gives idx_oe_vod_note and idx_oe_series_note. It sits in the same savepoint as
                // the columns, so a table gets columns and index together or neither.
                c.executer(QStringLiteral("CREATE INDEX IF NOT EXISTS idx_oe_") + genre + QStringLiteral("_note ON ")
                           + table + QStringLiteral("(note_tmdb DESC, votes_tmdb DESC, group_key, rep);"));
            },
            [&](const QString &erreur) -> QString {
                return QStringLiteral("schema: note TMDB de ") + table + QStringLiteral(" IMPOSSIBLE (") + erreur
                       + QStringLiteral(") - le classement garde la note du panel");
            });
    }
    // Called after the loop because columns added by ALTER TABLE hold NULL in the rows already
    // there. It is outside garde, so an error here ends the ladder.
    projection.refaire(c, QStringLiteral("palier v35 : colonnes de note neuves"));
}

// Column, values and index of one table share a savepoint, so a saga_key that could not be filled
// is not left behind half done. The guide's index at the end is independent of them.
void palier36(Connexion &c, const ProjectionDuSchema &)
{
    for (const QString &table : {QStringLiteral("vod"), QStringLiteral("series")}) {
        garde(
            c,
            [&] {
                if (!aLaColonne(c, table, QStringLiteral("saga_key")))
                    c.executer(QStringLiteral("ALTER TABLE ") + table + QStringLiteral(" ADD COLUMN saga_key TEXT;"));
                const QString saga = expressionDerivee(RegleDerivee::saga);
                // IS NOT compares NULL as a value: a row whose saga_key is NULL is updated when
                // the expression gives a text, which <> would never select. Rows already holding
                // the right value, NULL included, are not rewritten.
                c.executer(QStringLiteral("UPDATE ") + table + QStringLiteral(" SET saga_key = ") + saga
                           + QStringLiteral(" WHERE saga_key IS NOT ") + saga + u';');
                // Built after the UPDATE, so the index is filled once from the final values
                // instead of being adjusted row by row.
                c.executer(QStringLiteral("CREATE INDEX IF NOT EXISTS idx_") + table + QStringLiteral("_saga ON ")
                           + table + QStringLiteral("(saga_key);"));
            },
            [&](const QString &erreur) -> QString {
                return QStringLiteral("schema: saga_key IMPOSSIBLE sur ") + table + QStringLiteral(" (") + erreur
                       + QStringLiteral(") - le rail de saga garde l ancienne forme");
            });
    }
    // Within one source the entries are ordered by stop_ts, so the latest end time of a source is
    // the last entry of its range and need not be searched for.
    garde(
        c, [&] { c.executer(q("CREATE INDEX IF NOT EXISTS idx_epg_source_stop ON epg(source_id, stop_ts);")); },
        [](const QString &erreur) -> QString {
            return QStringLiteral("schema: idx_epg_source_stop IMPOSSIBLE (") + erreur
                   + QStringLiteral(") - la fin du guide reste lente a lire");
        });
}

// A playlist entry's own stream options (user agent, referrer), sent with
// that channel's requests only. Added empty: the next import of an M3U
// source fills them.
void palier37(Connexion &c, const ProjectionDuSchema &)
{
    // The test allows for a file that already has the column. There is no garde: a failure here
    // fails the whole upgrade, unlike the optional columns of the earlier steps.
    for (const char *colonne : {"user_agent", "referrer"})
        if (!aLaColonne(c, QStringLiteral("live_channels"), QString::fromLatin1(colonne)))
            c.executer(QStringLiteral("ALTER TABLE live_channels ADD COLUMN ") + QString::fromLatin1(colonne)
                       + QStringLiteral(" TEXT;"));
}

// The import's memory of the provider's entries behind each source's rows
// (the writers' own cache: the next import of the source reads back only the
// rows whose entries changed), gone with its source. Then every column of the
// catalogue's column tables that a file lacks, an earlier optional step
// having failed: from here on a new column of those lists comes with a step
// that only calls this again.
void palier38(Connexion &c, const ProjectionDuSchema &)
{
    // WITHOUT ROWID stores each row directly in the primary key's tree, so reading one list of one
    // source takes a single lookup. This table is required: its creation is not guarded, unlike
    // the columns below.
    c.executer(q("CREATE TABLE IF NOT EXISTS empreintes_des_entrees(source_id INTEGER NOT NULL REFERENCES sources(id) "
                 "ON DELETE CASCADE, liste TEXT NOT NULL, forme TEXT NOT NULL, entrees BLOB NOT NULL, "
                 "PRIMARY KEY (source_id, liste)) WITHOUT ROWID;"));
    // Under one savepoint, so the missing columns are added together or not at all; on failure the
    // file still reaches this version.
    garde(
        c, [&] { ajouterColonnesManquantes(c); },
        [](const QString &erreur) -> QString {
            return QStringLiteral("schema: colonnes du catalogue IMPOSSIBLES (") + erreur
                   + QStringLiteral(") - les ecrivains se passent de celles qui manquent");
        });
}

// The position is the version: entry n - 1 takes a file from version n - 1 to n, so steps are only
// added at the end and never reordered. The array's size is kVersionSchema; raising that constant
// without adding a step would leave a null pointer in the last place, since missing initializers
// are zeroed.
const std::array<Palier, TorvDb::kVersionSchema> kPaliers = {
    &palier1,  &palier2,  &palier3,  &palier4,  &palier5,  &palier6,  &palier7,  &palier8,  &palier9,
    &palier10, &palier11, &palier12, &palier13, &palier14, &palier15, &palier16, &palier17, &palier18,
    &palier19, &palier20, &palier21, &palier22, &palier23, &palier24, &palier25, &palier26, &palier27,
    &palier28, &palier29, &palier30, &palier31, &palier32, &palier33, &palier34, &palier35, &palier36,
    &palier37, &palier38,
};

// ---- step 22 ---------------------------------------------------------------

// "e:3:1234" -> "e:1234": the text before the first colon and after the last.
QString cleCanonique(const QString &cle)
{
    // No colon gives -1, and a single colon makes both positions equal; in both cases the key is
    // already canonical and returns unchanged. Applying the function twice therefore gives the
    // same result as once.
    const qsizetype premier = cle.indexOf(QLatin1Char(':'));
    const qsizetype dernier = cle.lastIndexOf(QLatin1Char(':'));
    if (premier < 0 || premier == dernier)
        return cle;
    // For "e:3:1234" the colons are at 1 and 3: left(2) gives "e:" and mid(4) gives "1234".
    // Anything between the two colons is dropped, however many parts it has.
    return cle.left(premier + 1) + cle.mid(dernier + 1);
}

// Identity of a row once its key is canonical. Rows of watch or favorites that become equal under
// it are merged by normaliserCles.
struct CleDeGroupe {
    qint64 profil;
    QString type;
    QString cle;
    // QHash needs equality along with qHash below. Both must cover the same fields, so that equal
    // keys have equal hashes.
    bool operator==(const CleDeGroupe &) const = default;
};

size_t qHash(const CleDeGroupe &k, size_t graine = 0) { return qHashMulti(graine, k.profil, k.type, k.cle); }

// A new SQLite file has user_version 0, and a missing result is read as 0 too, so the ladder
// starts from its first step in both cases.
int versionStockee(Connexion &c)
{
    const auto v = c.valeur(q("PRAGMA user_version;"));
    return v ? static_cast<int>(v->entier()) : 0;
}

} // namespace

// Shortens the item keys of watch, favorites and downloads, merging rows that then coincide. The
// first two are read whole, merged in memory, emptied and written back, so the method must run
// inside a transaction: an error between the DELETE and the last insertion would otherwise lose
// rows.
void TorvDb::normaliserCles(Connexion &c)
{
    struct Progression {
        CleDeGroupe cle;
        qint64 position = 0, duree = 0, vu = 0, misAJour = 0, lectures = 0;
        ValeurSql serie;
    };
    // The hash holds positions in the vector, not pointers, because push_back may move the
    // elements. The vector also keeps the rows in the order they were first met.
    std::vector<Progression> progressions;
    QHash<CleDeGroupe, size_t> indexDesProgressions;
    // The indexes into `l` follow the order of this SELECT: 7 is series_group and 8 is play_count.
    // Reordering the columns means changing the lines below.
    for (const auto &l : c.lire(q("SELECT profile_id, item_type, item_key, position_s, duration_s, watched, "
                                  "updated_at, series_group, play_count FROM watch;"))) {
        const CleDeGroupe cle{l[0].entierSouple(), l[1].texte(), cleCanonique(l[2].texte())};
        auto it = indexDesProgressions.constFind(cle);
        if (it == indexDesProgressions.cend()) {
            // The size before push_back is the index that the new element is about to get, so
            // these two lines must stay in this order.
            it = indexDesProgressions.insert(cle, progressions.size());
            progressions.push_back({cle, 0, 0, 0, 0, 0, ValeurSql()});
        }
        auto &p = progressions[*it];
        // Each column takes its own maximum, so the result can mix rows: position 120, unwatched,
        // updated at 50, and position 90, watched, updated at 80, give position 120, watched,
        // updated at 80.
        p.position = std::max(p.position, l[3].entierSouple());
        p.duree = std::max(p.duree, l[4].entierSouple());
        p.vu = std::max(p.vu, l[5].entierSouple());
        p.misAJour = std::max(p.misAJour, l[6].entierSouple());
        p.lectures = std::max(p.lectures, l[8].entierSouple());
        // The first non-null series group met is kept; later ones do not replace it.
        if (p.serie.estNul() && !l[7].estNul())
            p.serie = l[7];
    }
    // The table is emptied before writing because old and new keys may coincide: 'e:3:1234' and
    // 'e:4:1234' both become 'e:1234' and would collide on the primary key if renamed in place.
    c.executer(q("DELETE FROM watch;"));
    {
        // The block ends the prepared statement's life as soon as the rows are written, before the
        // next table is handled.
        auto insertion = c.preparer(q("INSERT INTO watch(profile_id, item_type, item_key, position_s, duration_s, "
                                      "watched, updated_at, series_group, play_count) VALUES (?, ?, ?, ?, ?, ?, ?, ?, "
                                      "?);"));
        for (const auto &p : progressions)
            insertion.executer({p.cle.profil, p.cle.type, p.cle.cle, p.position, p.duree, p.vu, p.misAJour, p.serie,
                                p.lectures});
    }

    struct Favori {
        CleDeGroupe cle;
        qint64 ajout = 0;
    };
    std::vector<Favori> favoris;
    QHash<CleDeGroupe, size_t> indexDesFavoris;
    for (const auto &l : c.lire(q("SELECT profile_id, item_type, item_key, added_at FROM favorites;"))) {
        const CleDeGroupe cle{l[0].entierSouple(), l[1].texte(), cleCanonique(l[2].texte())};
        const qint64 ajout = l[3].entierSouple();
        auto it = indexDesFavoris.constFind(cle);
        if (it == indexDesFavoris.cend()) {
            indexDesFavoris.insert(cle, favoris.size());
            favoris.push_back({cle, ajout});
        } else {
            // For favorites the earliest date wins, so the merged entry keeps the moment the item
            // was first added.
            favoris[*it].ajout = std::min(favoris[*it].ajout, ajout);
        }
    }
    c.executer(q("DELETE FROM favorites;"));
    {
        auto insertion = c.preparer(q("INSERT INTO favorites(profile_id, item_type, item_key, added_at) "
                                      "VALUES (?, ?, ?, ?);"));
        for (const auto &f : favoris)
            insertion.executer({f.cle.profil, f.cle.type, f.cle.cle, f.ajout});
    }

    // Downloads are renamed one at a time instead of being rewritten, so their other columns need
    // not be read or combined.
    for (const auto &l : c.lire(q("SELECT item_type, item_key FROM downloads;"))) {
        const QString type = l[0].texte();
        const QString ancienne = l[1].texte();
        const QString canonique = cleCanonique(ancienne);
        if (canonique == ancienne)
            continue;
        // A constraint error undoes only the failing statement and leaves the transaction open, so
        // the loop can go on without a savepoint of its own.
        try {
            c.executer(q("UPDATE downloads SET item_key = ? WHERE item_type = ? AND item_key = ?;"),
                       {canonique, type, ancienne});
        } catch (const ErreurSql &e) {
            // The canonical download already exists: it is the one to keep.
            if (e.codePrimaire() != 19 /* constraint */)
                throw;
            c.executer(q("DELETE FROM downloads WHERE item_type = ? AND item_key = ?;"), {type, ancienne});
        }
    }
}

// torv_fold is not a built-in SQLite function: the connection must have it registered before this
// runs. Each duplicate's rows are copied to the kept profile before the duplicate is deleted.
void TorvDb::fusionnerProfilsHomonymes(Connexion &c)
{
    // The lowest id of each group survives. If profiles 2, 5 and 9 have the same folded name, 2 is
    // kept and 5, then 9, are merged into it.
    const auto ensembles = c.lire(q("SELECT torv_fold(name) AS cle, MIN(id) AS garde, COUNT(*) AS n FROM profiles "
                                    "GROUP BY torv_fold(name) HAVING COUNT(*) > 1;"));
    for (const auto &ensemble : ensembles) {
        const ValeurSql cle = ensemble[QStringLiteral("cle")];
        const qint64 profilGarde = ensemble[QStringLiteral("garde")].entier();
        const auto autres = c.lire(q("SELECT id FROM profiles WHERE torv_fold(name) = ? AND id <> ?;"), {cle, profilGarde});
        for (const auto &ligne : autres) {
            const qint64 autre = ligne[0].entier();
            // Where both profiles have the same favorite, OR IGNORE keeps the surviving profile's
            // row with its own date.
            c.executer(q("INSERT OR IGNORE INTO favorites(profile_id, item_type, item_key, added_at) "
                         "SELECT ?, item_type, item_key, added_at FROM favorites WHERE profile_id = ?;"),
                       {profilGarde, autre});
            // Position, duration and watched are taken together from the more recently updated
            // row, and a tie keeps the surviving profile's. With position 300 updated at 100 on
            // the kept side and 40 updated at 200 on the other, the result is 40 updated at 200.
            // play_count takes the larger value and not the sum.
            c.executer(
                q("INSERT INTO watch(profile_id, item_type, item_key, position_s, duration_s, watched, play_count, "
                  "updated_at, series_group) SELECT ?, item_type, item_key, position_s, duration_s, watched, "
                  "play_count, updated_at, series_group FROM watch WHERE profile_id = ? "
                  "ON CONFLICT(profile_id, item_type, item_key) DO UPDATE SET "
                  "position_s = CASE WHEN excluded.updated_at > watch.updated_at THEN excluded.position_s ELSE "
                  "watch.position_s END, "
                  "duration_s = CASE WHEN excluded.updated_at > watch.updated_at THEN excluded.duration_s ELSE "
                  "watch.duration_s END, "
                  "watched = CASE WHEN excluded.updated_at > watch.updated_at THEN excluded.watched ELSE "
                  "watch.watched END, "
                  "play_count = MAX(watch.play_count, excluded.play_count), "
                  "updated_at = MAX(watch.updated_at, excluded.updated_at), "
                  "series_group = COALESCE(watch.series_group, excluded.series_group);"),
                {profilGarde, autre});
            // The active profile is stored in kv as text, hence the comparison with the id turned
            // into a string. If it names the duplicate it has to follow to the kept profile, or it
            // would refer to a deleted row.
            const auto actif = c.valeur(q("SELECT value FROM kv WHERE key = 'active_profile';"));
            if (actif && *actif == ValeurSql(QString::number(autre)))
                c.executer(q("INSERT OR REPLACE INTO kv(key, value) VALUES ('active_profile', ?);"),
                           {QString::number(profilGarde)});
            // Must come last: favorites and watch are declared to cascade from profiles, so
            // deleting earlier could remove the rows before they were copied.
            c.executer(q("DELETE FROM profiles WHERE id = ?;"), {autre});
        }
        torvJournal(QStringLiteral("schema: ") + QString::number(autres.size())
                    + QStringLiteral(" profil(s) homonyme(s) fusionne(s) dans #") + QString::number(profilGarde));
    }
}

// Runs the steps above `version` up to and including `jusqua`: from 36 to 38 it runs 37, then 38.
// A negative version counts as 0, and the upper bound is held to kVersionSchema, so the table is
// not read past its end. It opens no transaction and does not store the version; both are the
// caller's task.
void TorvDb::appliquerPaliers(Connexion &c, int version, int jusqua, const ProjectionDuSchema &projection)
{
    // Noted before the first step so that a caller working without a transaction is not mistaken
    // for one whose transaction was lost.
    const bool dansUneTransaction = !c.autocommit();
    for (int n = std::max(version, 0) + 1; n <= std::min(jusqua, kVersionSchema); ++n) {
        kPaliers[static_cast<size_t>(n - 1)](c, projection);
        // A transaction that SQLite ended by itself must stop the ladder at
        // once: every later statement would commit on its own.
        if (dansUneTransaction && c.autocommit())
            throw TransactionAbandonnee();
    }
}

// Steps, version number and commit form one unit: a file either reaches kVersionSchema or keeps
// its stored version, and every failure is logged and passed on to the caller.
void TorvDb::migrate(Connexion &c, const ProjectionDuSchema &projection)
{
    const int v = versionStockee(c);
    // A file at the current version, or at a higher one, is left untouched and no transaction is
    // opened.
    if (v >= kVersionSchema)
        return;
    const QString paire = QString::number(v) + QStringLiteral(" -> ") + QString::number(kVersionSchema);
    // SQLite's CREATE, ALTER and DROP take part in transactions like any other statement, so this
    // one BEGIN covers the whole ladder.
    c.executer(q("BEGIN;"));
    try {
        appliquerPaliers(c, v, kVersionSchema, projection);
        if (c.autocommit())
            throw TransactionAbandonnee();
        c.executer(QStringLiteral("PRAGMA user_version = ") + QString::number(kVersionSchema) + QLatin1Char(';'));
        c.executer(q("COMMIT;"));
    } catch (const TransactionAbandonnee &) {
        // There is no ROLLBACK in this branch, as SQLite has already ended the transaction. The
        // caller gets a new ErreurEtat whose message names the version the file is still at.
        const QString version = QString::number(v);
        torvJournal(QStringLiteral("schema: montee ") + paire
                    + QStringLiteral(" ANNULEE par SQLite (disque plein ou erreur d E/S) - version NON inscrite, la "
                                     "base reste en v")
                    + version);
        throw ErreurEtat(QStringLiteral("Migration ") + paire + QStringLiteral(" annulee par SQLite : la base reste en v")
                         + version + QLatin1Char('.'));
    } catch (const std::exception &e) {
        // The transaction may still be open here, a failed COMMIT included, so it is rolled back
        // before the log line is written. The bare throw then passes on the original exception
        // with its own type.
        annulerSansMasquer(c, QStringLiteral("schema"));
        torvJournal(QStringLiteral("schema: montee ") + paire + QStringLiteral(" ECHOUEE (") + typeDeLErreur(e)
                    + QStringLiteral(" : ") + texteDeLErreur(e) + QStringLiteral(") - version NON inscrite"));
        throw;
    }
}

// Runs the upgrade on the calling thread with a connection of its own, and returns the elapsed
// milliseconds. Errors from opening or from migrate go up to the caller.
qint64 TorvDb::migrerIci(const QString &chemin, const ProjectionDuSchema &projection)
{
    // The journal is set up first, in the database's own folder, so that the lines written by the
    // steps have somewhere to go.
    installerJournal(QFileInfo(chemin).absolutePath());
    const Chrono chrono;
    auto connexion = ConnexionSqlite::ouvrir(chemin);
    reglerConnexion(*connexion);
    migrate(*connexion, projection);
    // Releasing the connection before reading the clock makes the closing count in the duration
    // returned.
    connexion.reset();
    return chrono.ecouleMs();
}

// The path is copied into the task but the projection is captured by reference: the caller must
// keep it alive until the future has finished.
QFuture<qint64> TorvDb::migrerHorsDuFil(const QString &dossier, const ProjectionDuSchema &projection)
{
    const QString chemin = QDir(dossier).filePath(QStringLiteral("torv.sqlite"));
    return lancerIsolatPonctuel(QStringLiteral("torv-schema"),
                                [chemin, &projection] { return migrerIci(chemin, projection); });
}

// Returns 0 for a missing, an empty or an unreadable file alike, so 0 means "no version known" and
// not necessarily a new database.
int TorvDb::versionDuFichier(const QString &dossier)
{
    const QString chemin = QDir(dossier).filePath(QStringLiteral("torv.sqlite"));
    const QFileInfo info(chemin);
    // SQLite accepts an empty file as an empty database, so there is nothing to read in it and no
    // connection is opened.
    if (!info.exists() || info.size() == 0)
        return 0;
    try {
        auto connexion = ConnexionSqlite::ouvrir(chemin, ConnexionSqlite::Mode::Existant);
        return versionStockee(*connexion);
    } catch (const std::exception &e) {
        // The error is logged and not passed on, so this query does not throw for a file that
        // cannot be opened or read as a database.
        torvJournal(QStringLiteral("schema: version illisible (") + texteDeLErreur(e)
                    + QStringLiteral(") - montee decidee par open"));
        return 0;
    }
}

} // namespace quelso
