// labels: db
// The catalogue schema and its upgrade ladder, on real files built at older
// versions by running the ladder up to that version.
#include "core/colonnes_du_catalogue.h"
#include "core/db.h"
#include "core/projection_du_schema.h"
#include "core/regles_sql.h"
#include "support/base_ancienne.h"
#include "support/journal_de_test.h"

#include <QFile>
#include <QMap>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>

using namespace quelso;
using namespace quelso::test;

namespace {

// Builds catalogue files at chosen versions, fills them with rows, opens them through TorvDb and
// checks the schema, the rows, the stored version and the log afterwards. baseALaVersion prepares
// the old file and connexion reads or damages it without climbing the ladder; ProjectionDeTest and
// ReglesInjectees make chosen steps fail or give known values. Rules have to be set before the
// open that uses them, and the fixture clears them after each test since they outlast the call.
// kTables and kIndex state the expected schema, and lireSchema brings a real file into the same
// notation.
class Schema : public AvecJournal {
protected:
    // Clears the rules before the base class finishes, so that a rule set by one test is not
    // called by the next.
    void TearDown() override
    {
        poserReglesSql(nullptr, nullptr);
        AvecJournal::TearDown();
    }
    QString fichier() const { return chemin(QStringLiteral("torv.sqlite")); }
    // Opens a new connection at each call and hands it to the caller; it closes when the pointer
    // goes.
    std::unique_ptr<ConnexionSqlite> connexion() const { return ConnexionSqlite::ouvrir(fichier()); }
    // A file left at `version` by an earlier program, holding what `sql` writes.
    void baseALaVersion(int version, const QString &sql) const
    {
        construireBaseALaVersion(chemin(), version);
        // Runs once the file is at its version, whose columns the rows use. The temporary
        // connection closes at the end of this statement, before a test opens the file again.
        connexion()->executer(sql);
    }
};

// A projection whose rebuild and redo run what a case gives, the stand-in's
// otherwise.
class ProjectionDeTest final : public ProjectionProvisoire {
public:
    // Left empty, the override below falls back to the base class.
    std::function<qint64(Connexion &)> rebatirAvec;
    std::function<bool(Connexion &, const QString &)> refaireAvec;

    qint64 rebatir(Connexion &c) const override
    {
        // The qualified name calls the base version directly; an unqualified call would come back
        // here without end.
        return rebatirAvec ? rebatirAvec(c) : ProjectionProvisoire::rebatir(c);
    }
    bool refaire(Connexion &c, const QString &raison) const override
    {
        // The base refaire ends in the virtual rebatir, so a test that sets only rebatirAvec also
        // reaches the redo of step 35.
        return refaireAvec ? refaireAvec(c, raison) : ProjectionProvisoire::refaire(c, raison);
    }
};

// Opens with recovery forbidden: where the ladder gives up, the tests expect its error from this
// call.
std::unique_ptr<TorvDb> ouvrirAvec(const QString &dossier, const ProjectionDuSchema &projection)
{
    return TorvDb::open(dossier, {}, TorvDb::Recuperation::interdite, projection);
}

// The schema at the current version: every table with its columns in file
// order, and every index with its key columns.
const QMap<QString, QString> kTables = {
    {"sources", "id name kind server username password m3u_url epg_url user_agent active created_at last_import_at "
                "tz_offset_min"},
    {"categories", "source_id kind cat_id name sort"},
    {"live_channels", "id source_id stream_id name logo cat_id epg_id archive num url name_fold user_agent referrer"},
    {"vod", "id source_id stream_id name clean_name group_key version_label year icon cat_id rating added_ts "
            "container url tmdb_id plot duration_s name_fold work_added_ts saga_key"},
    {"series", "id source_id series_id name clean_name group_key version_label year cover backdrop cat_id rating "
               "added_ts plot tmdb_id episodes_loaded_at name_fold work_added_ts saga_key"},
    {"episodes", "id source_id series_pk season episode title stream_id container plot still duration_s added_ts url"},
    {"profiles", "id name avatar pin spoiler_guard is_kids created_at updated_at pin_at kids_at"},
    {"watch", "profile_id item_type item_key position_s duration_s watched updated_at play_count series_group"},
    {"favorites", "profile_id item_type item_key added_at"},
    {"epg", "source_id channel_id start_ts stop_ts title descr"},
    {"kv", "key value"},
    {"tmdb_cache", "item_type group_key tmdb_id title poster backdrop overview rating genres cast_json trailer_key "
                   "fetched_at extra_json vote_count"},
    {"hidden_categories", "source_id kind cat_id"},
    {"tmdb_episodes", "tmdb_id season episode name overview still runtime fetched_at"},
    {"skip_times", "series_pk season episode op_start op_end ed_start ed_end fetched_at"},
    {"mal_map", "series_pk mal_id abs_base fetched_at imdb_id imdb_checked_at"},
    {"people", "item_type group_key role name name_fold ord"},
    {"downloads", "item_type item_key group_key title subtitle url file_path bytes_total bytes_done status error "
                  "created_at updated_at"},
    {"sync_tombes", "kind profile item_type item_key at since"},
    {"catalog_first_seen", "source_id item_type flux_id first_seen_ts"},
    {"oeuvres_vod", "group_key rep rating added_ts clean_name cat_id source_id note_tmdb votes_tmdb"},
    {"oeuvres_series", "group_key rep rating added_ts clean_name cat_id source_id note_tmdb votes_tmdb"},
    {"empreintes_des_entrees", "source_id liste forme entrees"},
};

// Each value reads table, colon, key columns in order, with a final minus for a descending one:
// idx_vod_added is added_ts falling, then stream_id rising. Conditions, uniqueness and collation
// are not part of the notation and are checked apart in the first test.
const QMap<QString, QString> kIndex = {
    {"idx_live_cat", "live_channels: source_id cat_id"},
    {"idx_live_epg", "live_channels: epg_id"},
    {"idx_live_stream", "live_channels: source_id stream_id"},
    {"idx_live_flux", "live_channels: stream_id"},
    {"idx_live_fold", "live_channels: name_fold num name source_id cat_id"},
    {"idx_vod_cat", "vod: source_id cat_id"},
    {"idx_vod_added", "vod: added_ts- stream_id"},
    {"idx_vod_group", "vod: group_key"},
    {"idx_vod_stream", "vod: source_id stream_id"},
    {"idx_vod_rating", "vod: rating- added_ts- stream_id"},
    {"idx_vod_flux", "vod: stream_id"},
    {"idx_vod_nouveaute", "vod: work_added_ts-"},
    {"idx_vod_duree", "vod: duration_s"},
    {"idx_vod_rayon", "vod: cat_id"},
    {"idx_vod_fold", "vod: name_fold group_key added_ts source_id cat_id"},
    {"idx_vod_saga", "vod: saga_key"},
    {"idx_series_cat", "series: source_id cat_id"},
    {"idx_series_added", "series: added_ts- series_id"},
    {"idx_series_group", "series: group_key"},
    {"idx_series_unique", "series: source_id series_id"},
    {"idx_series_rating", "series: rating- added_ts- series_id"},
    {"idx_series_rattrapage", "series: source_id added_ts-"},
    {"idx_series_sondees", "series: source_id"},
    {"idx_series_nouveaute", "series: work_added_ts-"},
    {"idx_series_rayon", "series: cat_id"},
    {"idx_series_fold", "series: name_fold group_key added_ts source_id cat_id"},
    {"idx_series_saga", "series: saga_key"},
    {"idx_episodes_series", "episodes: series_pk season episode"},
    {"idx_episodes_stream", "episodes: source_id stream_id"},
    {"idx_episodes_added", "episodes: series_pk added_ts-"},
    {"idx_episodes_flux", "episodes: stream_id"},
    {"idx_watch_recent", "watch: profile_id updated_at-"},
    {"idx_epg_channel_nocase", "epg: channel_id start_ts"},
    {"idx_epg_source", "epg: source_id"},
    {"idx_epg_stop", "epg: stop_ts"},
    {"idx_epg_source_stop", "epg: source_id stop_ts"},
    {"idx_tmdb_solide", "tmdb_cache: item_type vote_count- rating-"},
    {"idx_tmdb_tri", "tmdb_cache: item_type rating- group_key tmdb_id vote_count genres"},
    {"idx_tmdb_genre", "tmdb_cache: item_type group_key tmdb_id genres"},
    {"idx_tmdb_couple", "tmdb_cache: item_type tmdb_id"},
    {"idx_people_work", "people: item_type group_key"},
    {"idx_people_name", "people: name_fold ord"},
    {"idx_people_recherche", "people: name_fold name role"},
    {"idx_downloads_statut", "downloads: status created_at"},
    {"idx_oe_vod_top", "oeuvres_vod: rating- added_ts- group_key rep"},
    {"idx_oe_vod_az", "oeuvres_vod: clean_name group_key rep"},
    {"idx_oe_vod_note", "oeuvres_vod: note_tmdb- votes_tmdb- group_key rep"},
    {"idx_oe_series_top", "oeuvres_series: rating- added_ts- group_key rep"},
    {"idx_oe_series_az", "oeuvres_series: clean_name group_key rep"},
    {"idx_oe_series_note", "oeuvres_series: note_tmdb- votes_tmdb- group_key rep"},
};

// The tables and indexes of a file in the notation above.
std::pair<QMap<QString, QString>, QMap<QString, QString>> lireSchema(Connexion &c)
{
    QMap<QString, QString> tables, index;
    // Names beginning with sqlite_ belong to SQLite itself, such as the automatic indexes behind
    // primary keys, and have no entry in the lists above.
    for (const auto &l : c.lire(QStringLiteral("SELECT type, name, tbl_name FROM sqlite_master "
                                               "WHERE name NOT LIKE 'sqlite_%';"))) {
        const QString nom = l[1].texte();
        if (l[0].texte() == QLatin1StringView("table")) {
            tables[nom] = colonnesDe(c, nom).join(QLatin1Char(' '));
        } else if (l[0].texte() == QLatin1StringView("index")) {
            QStringList cles;
            // index_xinfo also lists columns that the index only carries, such as the rowid, so
            // key = 1 keeps the real key. Its desc flag gives the minus sign.
            for (const auto &k : c.lire(QStringLiteral("SELECT name, desc FROM pragma_index_xinfo(?) WHERE key = 1 "
                                                       "ORDER BY seqno;"),
                                        {nom}))
                cles << k[0].texte() + (k[1].entier() ? QStringLiteral("-") : QString());
            index[nom] = l[2].texte() + QStringLiteral(": ") + cles.join(QLatin1Char(' '));
        } else {
            // A view or trigger fits neither map, so it fails the test instead of being dropped in
            // silence.
            ADD_FAILURE() << "objet inattendu " << l[0].texte().toStdString() << " " << nom.toStdString();
        }
    }
    return {tables, index};
}

// Holds the rules for one scope: the destructor clears them also when an ASSERT returns early or
// an exception passes. It sets null, not the former rules, so two of these must not be nested.
struct ReglesInjectees {
    ReglesInjectees(RegleDePliage p, RegleDeSaga s) { poserReglesSql(p, s); }
    ~ReglesInjectees() { poserReglesSql(nullptr, nullptr); }
};

// Gives the first word in lower case when there are at least two: Alien Resurrection gives alien,
// Alien alone gives nothing. One rule thus makes both a filled and a null column.
std::optional<QString> sagaDuPremierMot(const QString &titre)
{
    const QStringList mots = titre.split(QLatin1Char(' '));
    if (mots.size() < 2)
        return std::nullopt;
    return mots.first().toLower();
}

// Throws for whatever title it gets, so a step fails only where a table has a row to compute.
std::optional<QString> sagaEnPanne(const QString &) { throw Erreur(QStringLiteral("regle en panne")); }

} // namespace

TEST_F(Schema, UnFichierNeufAExactementLeSchemaDeLaVersion38)
{
    // The folder is empty, so the ladder climbs from 0 and the test sees the sum of its steps.
    auto db = TorvDb::open(chemin());
    const auto [tables, index] = lireSchema(db->connexion());
    EXPECT_EQ(tables, kTables);
    EXPECT_EQ(index, kIndex);
    // Partial indexes keep their condition.
    auto &c = db->connexion();
    // The result is dereferenced without a check, so nom must exist in the file. SQLite keeps the
    // CREATE text without its final semicolon, which lets endsWith test the last clause.
    const auto sqlDe = [&](const char *nom) {
        return c.valeur(QStringLiteral("SELECT sql FROM sqlite_master WHERE name = ?;"), {nom})->texte();
    };
    EXPECT_TRUE(sqlDe("idx_vod_duree").endsWith(QStringLiteral("WHERE duration_s IS NOT NULL")));
    EXPECT_TRUE(sqlDe("idx_series_rattrapage").endsWith(QStringLiteral("WHERE episodes_loaded_at IS NULL")));
    EXPECT_TRUE(sqlDe("idx_series_sondees").endsWith(QStringLiteral("WHERE episodes_loaded_at IS NOT NULL")));
    EXPECT_TRUE(sqlDe("idx_epg_channel_nocase").contains(QStringLiteral("COLLATE NOCASE")));
    EXPECT_TRUE(sqlDe("oeuvres_vod").endsWith(QStringLiteral("WITHOUT ROWID")));
    EXPECT_TRUE(sqlDe("oeuvres_series").endsWith(QStringLiteral("WITHOUT ROWID")));
    EXPECT_TRUE(sqlDe("idx_series_unique").startsWith(QStringLiteral("CREATE UNIQUE INDEX")));
    EXPECT_TRUE(TorvDb::serieIdentifiantUnique(c));
    EXPECT_EQ(db->getKv(QStringLiteral("maintenance_vacuum_demande")), QStringLiteral("1"));
}

TEST_F(Schema, UnFichierDeChaqueVersionAncienneRejointLeSchemaDUnFichierNeuf)
{
    const QString neuf = chemin(QStringLiteral("neuf"));
    // The returned object is dropped at once, which closes the file before it is read as the
    // reference.
    TorvDb::open(neuf);
    const QStringList attendu = schemaDuFichier(QDir(neuf).filePath(QStringLiteral("torv.sqlite")));
    // Starting from each version exercises each later step as a first step: from 37 only the last
    // runs, from 1 all but the first.
    for (int version = 1; version <= 37; ++version) {
        SCOPED_TRACE(version);
        const QString dossier = chemin(QStringLiteral("v") + QString::number(version));
        const QString base = construireBaseALaVersion(dossier, version);
        EXPECT_EQ(TorvDb::versionDuFichier(dossier), version);
        TorvDb::open(dossier);
        EXPECT_EQ(versionStockee(base), 38);
        EXPECT_EQ(schemaDuFichier(base), attendu);
    }
}

TEST_F(Schema, LesClesEtrangeresEffacentEnCascadeEtLesContraintesRefusent)
{
    auto db = TorvDb::open(chemin());
    auto &c = db->connexion();
    // Source 1 has rows in eight tables and is deleted at the end, together with profile 1. Source
    // 2 keeps one category, to show that the deletion stays within its source.
    c.executer(QStringLiteral(
        "INSERT INTO sources(id, name, kind, created_at) VALUES (1, 'S', 'xtream', 0), (2, 'T', 'm3u', 0);"
        "INSERT INTO categories(source_id, kind, cat_id, name) VALUES (1, 'vod', 'c', 'C'), (2, 'vod', 'c', 'C');"
        "INSERT INTO live_channels(source_id, stream_id, name) VALUES (1, 'l1', 'L');"
        "INSERT INTO vod(source_id, stream_id, name, clean_name, group_key) VALUES (1, 'v1', 'V', 'V', 'v');"
        "INSERT INTO series(id, source_id, series_id, name, clean_name, group_key) VALUES (7, 1, 's1', 'S', 'S', 's');"
        "INSERT INTO episodes(source_id, series_pk, season, episode, stream_id) VALUES (1, 7, 1, 1, 'e1');"
        "INSERT INTO epg(source_id, channel_id, start_ts, stop_ts, title) VALUES (1, 'ch', 0, 1, 'P');"
        "INSERT INTO hidden_categories(source_id, kind, cat_id) VALUES (1, 'vod', 'c');"
        "INSERT INTO catalog_first_seen(source_id, item_type, flux_id, first_seen_ts) VALUES (1, 'vod', 'v1', 0);"
        "INSERT INTO profiles(id, name, created_at) VALUES (1, 'P', 0);"
        "INSERT INTO watch(profile_id, item_type, item_key, updated_at) VALUES (1, 'vod', 'v:v1', 0);"
        "INSERT INTO favorites(profile_id, item_type, item_key, added_at) VALUES (1, 'vod', 'v:v1', 0);"
        "DELETE FROM sources WHERE id = 1; DELETE FROM profiles WHERE id = 1;"));
    const auto compte = [&](const char *table) {
        return c.valeur(QStringLiteral("SELECT COUNT(*) FROM ") + QString::fromUtf8(table))->entier();
    };
    for (const char *table : {"live_channels", "vod", "series", "episodes", "epg", "watch", "favorites"})
        EXPECT_EQ(compte(table), 0) << table;
    EXPECT_EQ(compte("categories"), 1); // the other source's
    // This row and the one below name source 1 and outlive it: these two tables do not follow the
    // deletion.
    EXPECT_EQ(compte("hidden_categories"), 1);
    EXPECT_EQ(compte("catalog_first_seen"), 1);

    struct Refus {
        const char *sql;
        int code;
    };
    // Profile 3 is inserted first so that only the item type film can be refused. The codes are
    // SQLite's extended ones, 19 plus a multiple of 256: 275 is 19 + 256, 787 is 19 + 3 * 256,
    // 1299 is 19 + 5 * 256.
    for (const Refus r : {Refus{"INSERT INTO profiles(id, name, created_at) VALUES (3, 'Q', 0);"
                                "INSERT INTO watch(profile_id, item_type, item_key, updated_at) VALUES (3, 'film', 'x', 0);",
                                275 /* check */},
                          Refus{"INSERT INTO sources(name, kind, created_at) VALUES ('S', 'rss', 0);", 275},
                          Refus{"INSERT INTO watch(profile_id, item_type, item_key, updated_at) VALUES (99, 'vod', 'x', 0);",
                                787 /* foreign key */},
                          Refus{"INSERT INTO kv(key, value) VALUES ('k', NULL);", 1299 /* not null */}}) {
        SCOPED_TRACE(r.sql);
        try {
            c.executer(QString::fromUtf8(r.sql));
            ADD_FAILURE() << "accepte";
        } catch (const ErreurSql &e) {
            EXPECT_EQ(e.codeEtendu(), r.code);
        }
    }
}

TEST_F(Schema, LesClesDeProgressionDeviennentCanoniquesSansRienPerdre)
{
    // At version 21 a key may still hold a middle number, e:3:1234, beside the short e:1234. Both
    // spellings are present for one episode and one profile, so the step has to merge rows and not
    // just rename them.
    baseALaVersion(21, QStringLiteral(
        "INSERT INTO profiles(id, name, created_at) VALUES (1, 'Ana', 0), (2, 'Bo', 0);"
        "INSERT INTO watch(profile_id, item_type, item_key, position_s, duration_s, watched, updated_at, "
        "series_group, play_count) VALUES "
        "(1, 'episode', 'e:3:1234', 100, 1000, 0, 50, NULL, 1),"
        "(1, 'episode', 'e:1234', 40, 1200, 1, 80, 'g', 0),"
        "(2, 'episode', 'e:3:1234', 5, 10, 0, 7, NULL, 0),"
        "(1, 'vod', 'v:9', 1, 2, 0, 3, NULL, 0);"
        "INSERT INTO favorites(profile_id, item_type, item_key, added_at) VALUES "
        "(1, 'vod', 'v:2:77', 300), (1, 'vod', 'v:77', 200), (1, 'vod_group', 'le col blanc', 5);"
        "INSERT INTO downloads(item_type, item_key, title, url, file_path, created_at, updated_at) VALUES "
        "('episode', 'e:3:1234', 'vieux', 'u', 'f1', 0, 0), ('episode', 'e:1234', 'canonique', 'u', 'f2', 0, 0),"
        "('vod', 'v:5:9', 'seul', 'u', 'f3', 0, 0);"));
    TorvDb::open(chemin());
    auto c = connexion();
    const auto progression = c->lire(QStringLiteral(
        "SELECT profile_id, item_type, item_key, position_s, duration_s, watched, updated_at, series_group, play_count "
        "FROM watch ORDER BY profile_id, item_type, item_key;"));
    // Four rows become three: the two spellings under profile 1 are one now.
    ASSERT_EQ(progression.size(), 3u);
    // Each field is settled on its own: position 100 and count 1 come from the old key, duration
    // 1200, watched 1 and time 80 from the short one.
    const auto &fusion = progression[0];
    EXPECT_EQ(fusion[2].texte(), QStringLiteral("e:1234"));
    EXPECT_EQ(fusion[3].entier(), 100); // larger position
    EXPECT_EQ(fusion[4].entier(), 1200);
    EXPECT_EQ(fusion[5].entier(), 1);
    EXPECT_EQ(fusion[6].entier(), 80); // later update
    // The old row had no group, so the one that is set wins over the null.
    EXPECT_EQ(fusion[7].texte(), QStringLiteral("g"));
    EXPECT_EQ(fusion[8].entier(), 1);
    EXPECT_EQ(progression[1][2].texte(), QStringLiteral("v:9"));
    EXPECT_EQ(progression[2][0].entier(), 2); // another profile's row stays its own
    EXPECT_EQ(progression[2][2].texte(), QStringLiteral("e:1234"));

    const auto favoris = c->lire(QStringLiteral("SELECT item_key, added_at FROM favorites ORDER BY item_key;"));
    ASSERT_EQ(favoris.size(), 2u);
    // A group key is a title, not a spelling of an id, and stays untouched.
    EXPECT_EQ(favoris[0][0].texte(), QStringLiteral("le col blanc"));
    EXPECT_EQ(favoris[1][0].texte(), QStringLiteral("v:77"));
    EXPECT_EQ(favoris[1][1].entier(), 200); // the earlier one

    const auto telechargements = c->lire(QStringLiteral("SELECT item_key, title FROM downloads ORDER BY item_key;"));
    ASSERT_EQ(telechargements.size(), 2u);
    // Where the short key already existed its row is kept and the other goes; v:5:9 had no rival
    // and is only renamed to v:9.
    EXPECT_EQ(telechargements[0][0].texte(), QStringLiteral("e:1234"));
    EXPECT_EQ(telechargements[0][1].texte(), QStringLiteral("canonique"));
    EXPECT_EQ(telechargements[1][0].texte(), QStringLiteral("v:9"));
}

TEST_F(Schema, LesProfilsHomonymesSeFondentDansLePlusAncien)
{
    // Profiles 2, 4 and 9 differ only in case and accent and count as one name; 2 was created
    // first. The active profile is 9, one that will vanish, so the setting has to follow the
    // merge.
    baseALaVersion(26, QStringLiteral(
        "INSERT INTO profiles(id, name, avatar, pin, created_at) VALUES (4, 'Léa', 'lune', 'x', 400),"
        "(2, 'lea', 'star', NULL, 200), (9, 'LEA', 'soleil', 'y', 900), (5, 'Zoé', 'star', NULL, 500);"
        "INSERT INTO favorites(profile_id, item_type, item_key, added_at) VALUES "
        "(2, 'vod', 'v:1', 20), (4, 'vod', 'v:1', 10), (9, 'series_group', 'g', 30);"
        "INSERT INTO watch(profile_id, item_type, item_key, position_s, duration_s, watched, updated_at, play_count) "
        "VALUES (2, 'vod', 'v:1', 10, 100, 0, 100, 3), (9, 'vod', 'v:1', 50, 100, 1, 200, 1),"
        "(4, 'vod', 'v:2', 70, 90, 0, 150, 0);"
        "INSERT INTO kv(key, value) VALUES ('active_profile', '9');"));
    auto db = TorvDb::open(chemin());
    auto &c = db->connexion();
    const auto profils = c.lire(QStringLiteral("SELECT id, name, avatar, pin, updated_at FROM profiles ORDER BY id;"));
    ASSERT_EQ(profils.size(), 2u);
    EXPECT_EQ(profils[0][0].entier(), 2);
    EXPECT_EQ(profils[0][1].texte(), QStringLiteral("lea")); // keeps its own name, avatar and code
    EXPECT_EQ(profils[0][2].texte(), QStringLiteral("star"));
    EXPECT_TRUE(profils[0][3].estNul());
    EXPECT_EQ(profils[0][4].entier(), 200); // updated_at taken from created_at
    EXPECT_EQ(profils[1][0].entier(), 5);
    // Left at 9 it would name a profile that no longer exists.
    EXPECT_EQ(db->getKv(QStringLiteral("active_profile")), QStringLiteral("2"));

    const auto favoris =
        c.lire(QStringLiteral("SELECT item_type, item_key, added_at FROM favorites WHERE profile_id = 2 "
                              "ORDER BY item_key;"));
    ASSERT_EQ(favoris.size(), 2u);
    EXPECT_EQ(favoris[0][1].texte(), QStringLiteral("g"));
    // Profile 4 had the same favourite at 10, but the row of the kept profile is not replaced by
    // the earlier date.
    EXPECT_EQ(favoris[1][2].entier(), 20); // already there: kept
    const auto progression = c.lire(QStringLiteral(
        "SELECT item_key, position_s, watched, updated_at, play_count FROM watch WHERE profile_id = 2 ORDER BY item_key;"));
    ASSERT_EQ(progression.size(), 2u);
    // Time 200 from profile 9 beats time 100 from profile 2, so position and watched come from 9
    // while the count of 3 comes from 2.
    EXPECT_EQ(progression[0][1].entier(), 50); // the more recent row wins
    EXPECT_EQ(progression[0][2].entier(), 1);
    EXPECT_EQ(progression[0][3].entier(), 200);
    EXPECT_EQ(progression[0][4].entier(), 3); // the larger count stays
    // Only profile 4 had v:2, so its row is simply moved over.
    EXPECT_EQ(progression[1][0].texte(), QStringLiteral("v:2"));
    EXPECT_EQ(c.valeur(QStringLiteral("SELECT COUNT(*) FROM watch WHERE profile_id <> 2;"))->entier(), 0);
    EXPECT_TRUE(journalContient(QStringLiteral("schema: 2 profil(s) homonyme(s) fusionne(s) dans #2")));
}

TEST_F(Schema, UnFichierEnVersion35NeFaitQueLesPaliersSuivants)
{
    // Set before the open, since the step that adds saga_key calls the rule for the titles already
    // in the file.
    const ReglesInjectees regles(nullptr, &sagaDuPremierMot);
    baseALaVersion(35, QStringLiteral(
        "INSERT INTO sources(id, name, kind, created_at) VALUES (1, 'S', 'xtream', 0);"
        "INSERT INTO vod(source_id, stream_id, name, clean_name, group_key) VALUES "
        "(1, '1', 'ALIEN', 'Alien', 'alien'), (1, '2', 'ALIEN 2', 'Alien Resurrection', 'alien resurrection');"
        "INSERT INTO series(source_id, series_id, name, clean_name, group_key) VALUES "
        "(1, '1', 'Star Trek', 'Star Trek', 'star trek');"
        // Made by step 35: if that step ran again, it would come back.
        "DROP INDEX idx_tmdb_couple;"));
    // Counted after the file is built, so the check at the end sees only lines written by the
    // open.
    const qsizetype avant = journal().size();
    auto db = TorvDb::open(chemin());
    auto &c = db->connexion();
    const auto sagas = c.lire(QStringLiteral("SELECT saga_key FROM vod ORDER BY id;"));
    // A title of one word has no saga under this rule; null is stored, not an empty text.
    EXPECT_TRUE(sagas[0][0].estNul());
    EXPECT_EQ(sagas[1][0].texte(), QStringLiteral("alien"));
    EXPECT_EQ(c.valeur(QStringLiteral("SELECT saga_key FROM series;"))->texte(), QStringLiteral("star"));
    EXPECT_TRUE(existeDansLeSchema(c, QStringLiteral("idx_vod_saga")));
    EXPECT_TRUE(existeDansLeSchema(c, QStringLiteral("idx_epg_source_stop")));
    EXPECT_FALSE(existeDansLeSchema(c, QStringLiteral("idx_tmdb_couple")));
    EXPECT_TRUE(journal().mid(avant).isEmpty());
}

TEST_F(Schema, UnFichierEnVersion36GardeSesChainesEtLeurOuvreLesOptionsDeFlux)
{
    baseALaVersion(36, QStringLiteral(
        "INSERT INTO sources(id, name, kind, created_at) VALUES (1, 'S', 'm3u', 0);"
        "INSERT INTO live_channels(id, source_id, stream_id, name, url) VALUES (4, 1, 'm3u1', 'Info', 'http://h/1.m3u8');"));
    const qsizetype avant = journal().size();
    auto db = TorvDb::open(chemin());
    auto &c = db->connexion();
    const auto lignes = c.lire(QStringLiteral("SELECT id, name, url, user_agent, referrer FROM live_channels;"));
    ASSERT_EQ(lignes.size(), 1u);
    EXPECT_EQ(lignes[0][0].entier(), 4);
    EXPECT_EQ(lignes[0][2].texte(), QStringLiteral("http://h/1.m3u8"));
    // Empty until the next import of the playlist fills them.
    EXPECT_TRUE(lignes[0][3].estNul());
    EXPECT_TRUE(lignes[0][4].estNul());
    EXPECT_TRUE(journal().mid(avant).isEmpty());
}

// The column tables the import writes from are the file's own columns, in
// file order: a column added to a list reaches the schema, and one the
// schema gains is known to the writers.
TEST_F(Schema, LesTablesDeColonnesSontCellesDuFichier)
{
    // The joined names must equal the text in kTables, order included. A table missing there gives
    // an empty string from value and fails too.
    for (const TableDuCatalogue *t : tablesDuCatalogue()) {
        QStringList noms;
        for (const ColonneDuCatalogue &c : t->colonnes)
            noms << c.nom.toString();
        EXPECT_EQ(noms.join(QLatin1Char(' ')), kTables.value(t->nom.toString())) << t->nom.toString().toStdString();
    }
}

// A file a version 36 program left, whose search-column step had failed on
// films: it keeps its rows, gains the import's memory of entries (which goes
// with its source) and the missing column, filled as its rule makes it.
TEST_F(Schema, UnFichierEnVersion36GagneLaMemoireDesEntreesEtSaColonneManquante)
{
    const ReglesInjectees regles(nullptr, &sagaDuPremierMot);
    // The index goes first because SQLite refuses to drop a column that an index uses. The file
    // still says version 36, so the step that normally adds the column is behind it and something
    // later must notice the gap.
    baseALaVersion(36, QStringLiteral(
        "INSERT INTO sources(id, name, kind, created_at) VALUES (1, 'S', 'xtream', 0), (2, 'T', 'xtream', 0);"
        "INSERT INTO vod(source_id, stream_id, name, clean_name, group_key) VALUES "
        "(1, '1', 'ALIEN', 'Alien', 'alien'), (1, '2', 'ALIEN 2', 'Alien Resurrection', 'alien resurrection');"
        "DROP INDEX idx_vod_saga; ALTER TABLE vod DROP COLUMN saga_key;"));
    auto db = TorvDb::open(chemin());
    auto &c = db->connexion();
    EXPECT_EQ(c.valeur(QStringLiteral("PRAGMA user_version;"))->entier(), 38);
    EXPECT_TRUE(journalContient(QStringLiteral("schema: colonne saga_key ajoutee a vod")));
    const auto films = c.lire(QStringLiteral("SELECT stream_id, saga_key FROM vod ORDER BY id;"));
    ASSERT_EQ(films.size(), 2u);
    EXPECT_TRUE(films[0][1].estNul());
    EXPECT_EQ(films[1][1].texte(), QStringLiteral("alien"));
    // One row for each source, so that deleting source 1 shows both sides: its row goes, and 2 is
    // all that group_concat finds.
    c.executer(QStringLiteral("INSERT INTO empreintes_des_entrees(source_id, liste, forme, entrees) VALUES "
                              "(1, 'films', 'f', x'00'), (2, 'films', 'f', x'00');"));
    c.executer(QStringLiteral("DELETE FROM sources WHERE id = 1;"));
    EXPECT_EQ(c.valeur(QStringLiteral("SELECT group_concat(source_id) FROM empreintes_des_entrees;"))->texte(),
              QStringLiteral("2"));
}

TEST_F(Schema, UnFichierEnVersion38NeRejoueAucunPalier)
{
    // Two things are missing from a file that claims the current version. A step run again could
    // bring them back or write to the log; neither may happen.
    baseALaVersion(38, QStringLiteral("DROP INDEX idx_tmdb_couple; DROP TABLE oeuvres_vod;"));
    const QStringList avant = schemaDuFichier(fichier());
    const qsizetype lignes = journal().size();
    TorvDb::open(chemin());
    EXPECT_EQ(schemaDuFichier(fichier()), avant);
    EXPECT_EQ(journal().size(), lignes);
}

TEST_F(Schema, UnPalierSansGardeQuiEchoueAnnuleToutEtLaisseLaVersion)
{
    // Makes a file at version 0 that already has a table called sources, so the first CREATE TABLE
    // sources of the ladder collides with it.
    connexion()->executer(QStringLiteral("CREATE TABLE sources(x);"));
    try {
        TorvDb::open(chemin());
        ADD_FAILURE() << "ouverte";
    } catch (const ErreurSql &e) {
        EXPECT_EQ(e.codePrimaire(), 1);
    }
    const QStringList lignes = journal();
    ASSERT_EQ(lignes.size(), 1);
    EXPECT_TRUE(lignes.front().startsWith(QStringLiteral("schema: montee 0 -> 38 ECHOUEE (ErreurSql : table sources "
                                                         "already exists")))
        << lignes.front().toStdString();
    EXPECT_TRUE(lignes.front().endsWith(QStringLiteral(") - version NON inscrite")));
    // The version is written with the steps or not at all, so a failed climb starts again from the
    // same place.
    EXPECT_EQ(versionStockee(fichier()), 0);
    EXPECT_EQ(schemaDuFichier(fichier()), QStringList{QStringLiteral("table|sources|sources|CREATE TABLE sources(x)")});
}

TEST_F(Schema, UnPalierGardeQuiEchoueSeJournaliseSAnnuleSeulEtLaMonteeAboutit)
{
    // One film is enough for the rule to be called, and so to fail, on vod; series stays empty.
    baseALaVersion(35, QStringLiteral(
        "INSERT INTO sources(id, name, kind, created_at) VALUES (1, 'S', 'xtream', 0);"
        "INSERT INTO vod(source_id, stream_id, name, clean_name, group_key) VALUES (1, '1', 'A', 'A', 'a');"));
    // Set after the file is built and before it is opened, so that only the climb from 35 meets
    // the failing rule.
    const ReglesInjectees regles(nullptr, &sagaEnPanne);
    auto db = TorvDb::open(chemin());
    auto &c = db->connexion();
    // A guarded step undoes its own work and lets the others go on, so the version still reaches
    // 38.
    EXPECT_EQ(c.valeur(QStringLiteral("PRAGMA user_version;"))->entier(), 38);
    EXPECT_TRUE(journalContient(QStringLiteral("schema: saga_key IMPOSSIBLE sur vod (regle en panne")));
    EXPECT_TRUE(journalContient(QStringLiteral(") - le rail de saga garde l ancienne forme")));
    // Undone whole: no column left half filled, and readers test for it.
    EXPECT_FALSE(colonnesDe(c, QStringLiteral("vod")).contains(QStringLiteral("saga_key")));
    EXPECT_FALSE(existeDansLeSchema(c, QStringLiteral("idx_vod_saga")));
    // An empty table never called the rule: series got its column.
    EXPECT_TRUE(colonnesDe(c, QStringLiteral("series")).contains(QStringLiteral("saga_key")));
    EXPECT_TRUE(existeDansLeSchema(c, QStringLiteral("idx_epg_source_stop")));
}

TEST_F(Schema, UneProjectionImpossibleAuPalier33EstEteinteEtRebatieAuPalier35)
{
    // Counts the rebuilds: the first is step 33, the second step 35.
    std::atomic<int> appels = 0;
    std::atomic<bool> dansLaMontee = true;
    ProjectionDeTest projection;
    projection.rebatirAvec = [&](Connexion &c) -> qint64 {
        // Autocommit is off inside a transaction. The flag is and-ed over both calls, so one
        // rebuild outside the transaction is enough to turn it false for good.
        dansLaMontee = dansLaMontee && !c.autocommit();
        if (++appels == 1)
            throw Erreur(QStringLiteral("panne"));
        // The second call does the real work, through another projection object and not through
        // this one, which would call the lambda again.
        return projectionProvisoire().rebatir(c);
    };
    auto db = ouvrirAvec(chemin(), projection);
    EXPECT_EQ(appels, 2);
    EXPECT_TRUE(dansLaMontee);
    EXPECT_EQ(db->connexion().valeur(QStringLiteral("PRAGMA user_version;"))->entier(), 38);
    const QStringList lignes = journal();
    const auto indice = [&](const QString &debut) {
        for (qsizetype i = 0; i < lignes.size(); ++i) {
            if (lignes[i].startsWith(debut))
                return i;
        }
        // Stands for a line that was not found. The cast gives both returns the same type, which a
        // lambda with no stated return type needs.
        return qsizetype(-1);
    };
    const auto echec = indice(QStringLiteral("schema: projection d oeuvres IMPOSSIBLE (panne) - chemin rapide "
                                             "desarme, la grille garde l ancienne forme"));
    const auto eteinte = indice(QStringLiteral("projection: chemin rapide ETEINT - palier v33 en echec"));
    const auto refonte = indice(QStringLiteral("projection: refonte (palier v35 : colonnes de note neuves) en "));
    // Without this guard an absent line, at -1, would make the next comparison easy to pass.
    ASSERT_GE(echec, 0);
    EXPECT_GT(eteinte, echec);
    EXPECT_GT(refonte, eteinte);
    EXPECT_TRUE(existeDansLeSchema(db->connexion(), QStringLiteral("oeuvres_series")));
}

TEST_F(Schema, UneProjectionImpossibleAuxDeuxPaliersResteEteinteEtLaVersionPasseA38)
{
    ProjectionDeTest projection;
    // Throws at each call, so both step 33 and the redo at step 35 fail.
    projection.rebatirAvec = [](Connexion &) -> qint64 { throw Erreur(QStringLiteral("panne")); };
    // Starts at 32 so both steps lie ahead. The state left in kv has to disappear, otherwise it
    // would still describe a projection that could not be built.
    baseALaVersion(32, QStringLiteral("INSERT INTO kv(key, value) VALUES ('oeuvres.etat', '{}');"));
    auto db = ouvrirAvec(chemin(), projection);
    EXPECT_EQ(db->connexion().valeur(QStringLiteral("PRAGMA user_version;"))->entier(), 38);
    EXPECT_EQ(db->getKv(QStringLiteral("oeuvres.etat")), std::nullopt);
    EXPECT_TRUE(journalContient(
        QStringLiteral("projection: refonte IMPOSSIBLE (palier v35 : colonnes de note neuves) : panne")));
    EXPECT_TRUE(journalContient(
        QStringLiteral("projection: chemin rapide ETEINT - refonte en echec (palier v35 : colonnes de note neuves)")));
}

TEST_F(Schema, UneTransactionAbandonneeParSQLiteArreteLaMonteeSansRienInscrire)
{
    // Stands for SQLite ending the transaction on its own (full disk, I/O
    // error): a projection step that the ladder calls rolls everything back.
    const auto abandon = [](Connexion &c) { c.executer(QStringLiteral("ROLLBACK;")); };
    // Step 33 calls rebatir and step 35 calls refaire, so each run breaks off at another place.
    for (int palier : {33, 35}) {
        SCOPED_TRACE(palier);
        const QString dossier = chemin(QString::number(palier));
        ProjectionDeTest projection;
        // The comma operator runs the rollback and then reports success, so the ladder learns
        // nothing from the return value and has to notice the lost transaction itself.
        if (palier == 33)
            projection.rebatirAvec = [&](Connexion &c) -> qint64 { return abandon(c), 0; };
        else
            projection.refaireAvec = [&](Connexion &c, const QString &) { return abandon(c), true; };
        try {
            ouvrirAvec(dossier, projection);
            ADD_FAILURE() << "ouverte";
        } catch (const ErreurEtat &e) {
            EXPECT_EQ(e.message(), QStringLiteral("Migration 0 -> 38 annulee par SQLite : la base reste en v0."));
        }
        const QString base = QDir(dossier).filePath(QStringLiteral("torv.sqlite"));
        // SQLite goes back to autocommit after a rollback, so a climb that went on would write its
        // later statements for good one by one.
        EXPECT_EQ(versionStockee(base), 0);
        // Nothing after the abandon was committed on its own.
        EXPECT_TRUE(schemaDuFichier(base).isEmpty());
    }
    EXPECT_TRUE(journalContient(QStringLiteral("schema: montee 0 -> 38 ANNULEE par SQLite (disque plein ou erreur d "
                                               "E/S) - version NON inscrite, la base reste en v0")));
}

TEST_F(Schema, LaMonteeHorsDuFilTourneSurUnAutreFilAvecSaPropreConnexion)
{
    // Version 20 leaves step 33 ahead, and that step is what calls the projection.
    construireBaseALaVersion(chemin(), 20);
    std::atomic<bool> ailleurs = false;
    const auto ici = std::this_thread::get_id();
    ProjectionDeTest projection;
    projection.rebatirAvec = [&](Connexion &c) {
        // Compared on the thread that does the rebuild; the atomic carries the answer back to the
        // test thread.
        ailleurs = std::this_thread::get_id() != ici;
        return projectionProvisoire().rebatir(c);
    };
    auto futur = TorvDb::migrerHorsDuFil(chemin(), projection);
    // The lambda writes to ailleurs, a local of this test, so the wait must come before it is read
    // or leaves scope.
    futur.waitForFinished();
    EXPECT_GE(futur.result(), 0);
    EXPECT_TRUE(ailleurs);
    EXPECT_EQ(versionStockee(fichier()), 38);
    // The worker wrote its own lines into the folder's log.
    EXPECT_TRUE(journalContient(QStringLiteral("schema: projection d oeuvres batie en ")));
    // The file is at 38 already, so the open has no step to run and no line to write.
    const qsizetype lignes = journal().size();
    TorvDb::open(chemin());
    EXPECT_EQ(journal().size(), lignes); // nothing left for the open
}

TEST_F(Schema, UneMonteeHorsDuFilQuiEchoueRendUnEchecEtGardeLaVersion)
{
    baseALaVersion(5, QStringLiteral("DROP TABLE vod;")); // step 6 indexes it
    auto futur = TorvDb::migrerHorsDuFil(chemin());
    // The future carries the worker's exception, and waiting on it throws that exception again in
    // this thread.
    EXPECT_THROW(futur.waitForFinished(), ErreurSql);
    EXPECT_EQ(versionStockee(fichier()), 5);
    EXPECT_TRUE(journalContient(QStringLiteral("schema: montee 5 -> 38 ECHOUEE (ErreurSql : ")));
}

TEST_F(Schema, LaVersionDuFichierSeLitSansRienCreerNiChanger)
{
    // No file counts as version 0, and asking must not create one.
    EXPECT_EQ(TorvDb::versionDuFichier(chemin()), 0);
    EXPECT_FALSE(QFileInfo::exists(fichier()));
    QFile vide(fichier());
    ASSERT_TRUE(vide.open(QIODevice::WriteOnly));
    vide.close();
    EXPECT_EQ(TorvDb::versionDuFichier(chemin()), 0);
    // Still no byte: reading the version must not write a SQLite header into an empty file.
    EXPECT_EQ(QFileInfo(fichier()).size(), 0);
    EXPECT_TRUE(journal().isEmpty());

    // WriteOnly empties the file first; the 4096 bytes that follow are not a SQLite header, so the
    // version cannot be read.
    ASSERT_TRUE(vide.open(QIODevice::WriteOnly));
    vide.write(QByteArray(4096, 'q'));
    vide.close();
    EXPECT_EQ(TorvDb::versionDuFichier(chemin()), 0);
    // Unlike an absent or empty file, an unreadable one is logged, and 0 is returned instead of an
    // exception.
    ASSERT_EQ(journal().size(), 1);
    EXPECT_TRUE(journal().front().startsWith(QStringLiteral("schema: version illisible (")));
    EXPECT_TRUE(journal().front().endsWith(QStringLiteral(") - montee decidee par open")));

    QFile::remove(fichier());
    construireBaseALaVersion(chemin(), 20);
    EXPECT_EQ(TorvDb::versionDuFichier(chemin()), 20);
    EXPECT_EQ(versionStockee(fichier()), 20);
}
