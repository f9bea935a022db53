// labels: db
// Re-cleaning the stored titles on a real catalogue file left by the previous
// title rules: the one-shot worker's pass, every user of a moved group key,
// the versions that run it or not, yearless works adopted by their one dated
// work, an older schema, and the failures that leave the file as it was.
#include "core/db.h"
#include "core/erreur.h"
#include "data/naming.h"
#include "data/renormalize.h"
#include "support/oeuvres_de_test.h"

#include <QFuture>

#include <atomic>
#include <chrono>
#include <set>
#include <thread>

#include <gtest/gtest.h>

using namespace quelso;
using namespace quelso::test;

namespace {

// Seeds a real catalogue file with rows under outdated group keys, runs the title pass or the
// adoption of yearless works, then reads the tables back through the fixture's connection. The
// pass runs in a worker that gets only the file path, so lancer waits for it before any check.
// Adoption has two stages, a plan computed from the rows and its application, and the tests open
// the transaction around the second. Expected keys come mostly from the real naming function.
// kAvant is derived from the current version, so the pass stays due when that version is raised.
const QString kAvant = QString::number(kVersionDeNommage - 1);

// Takes the expected key from the real naming function, so assertions built on it follow a change
// of rules instead of pinning one result.
QString cleDe(const QString &nom) { return normalizeTitle(nom).groupKey; }

// Starts with one source, two profiles and a naming version one step behind, which makes the pass
// due unless a test overrides it. The helpers write through c(), whereas the worker is given
// fichier().
class Renormalisation : public AvecCatalogue {
protected:
    void SetUp() override
    {
        // Has to come first, since the lines after it already write through c().
        AvecCatalogue::SetUp();
        ajouterSource(c(), 1);
        c().executer(QStringLiteral("INSERT INTO profiles(id, name, created_at) VALUES (1, 'Moi', 0), (2, 'Lea', 0);"));
        poserKv(QStringLiteral("naming_version"), kAvant);
    }

    // INSERT OR REPLACE lets the same call seed a new key or override one already there, such as
    // the naming_version written by SetUp.
    void poserKv(const QString &cle, const QString &valeur)
    {
        c().executer(QStringLiteral("INSERT OR REPLACE INTO kv(key, value) VALUES (?, ?);"), {cle, valeur});
    }
    // A film or series row with the provider's title and a group key of the old rules.
    qint64 oeuvre(const QString &table, const QString &nom, const QString &ancienne,
                  std::optional<qint64> annee = std::nullopt)
    {
        // The old key also serves as clean name, so both columns start out stale and a pass that
        // refreshed only one of them can be told apart.
        const LigneDOeuvre l{.groupKey = ancienne, .cleanName = ancienne, .year = annee};
        // Any table name other than vod creates a series, but the UPDATE below uses the name as
        // given, so pass only vod or series.
        const qint64 id = table == u"vod" ? ajouterFilm(c(), l) : ajouterSerie(c(), l);
        // The title is stored separately because the row description above carries only the keys,
        // the clean name and the year. The new key must come from this column, as the made-up old
        // key could not yield it.
        c().executer(QStringLiteral("UPDATE ") + table + QStringLiteral(" SET name = ? WHERE id = ?;"), {nom, id});
        return id;
    }
    // Favourites spell the type vod_group or series_group, while people, tmdb_cache and the track
    // keys use movie or tv, so one work is written under different type words from table to table.
    void favori(qint64 profil, const QString &type, const QString &cle)
    {
        c().executer(QStringLiteral("INSERT INTO favorites(profile_id, item_type, item_key, added_at) VALUES (?, ?, ?, 0);"),
                     {profil, type, cle});
    }
    void personne(const QString &type, const QString &cle, const QString &nom)
    {
        // name_fold is merely lowercased here, which is enough for the plain ASCII names the tests
        // pass in.
        c().executer(QStringLiteral("INSERT INTO people(item_type, group_key, role, name, name_fold, ord) VALUES "
                                    "(?, ?, 'cast', ?, ?, 0);"),
                     {type, cle, nom, nom.toLower()});
    }
    QString texte(const QString &sql, const Parametres &args = {})
    {
        const std::optional<ValeurSql> v = c().valeur(sql, args);
        // A missing row and a NULL column give different markers. An aggregate such as
        // group_concat returns one row even over no rows, so an empty list reads as <null>, not
        // <aucune>.
        if (!v)
            return QStringLiteral("<aucune>");
        return v->estNul() ? QStringLiteral("<null>")
                           : (v->type() == ValeurSql::Type::Entier ? QString::number(v->entier()) : v->texte());
    }
    QString cleDeLaLigne(const QString &table, qint64 id)
    {
        return texte(QStringLiteral("SELECT group_key FROM ") + table + QStringLiteral(" WHERE id = ?;"), {id});
    }
    // Everything the pass may touch, for before/after comparisons.
    QStringList etat()
    {
        QStringList tout;
        // Each table is read in an explicit order, because SQLite promises none without it and two
        // snapshots are compared line by line.
        tout << lignesDe(c(), QStringLiteral("vod"), QStringLiteral("id"))
             << lignesDe(c(), QStringLiteral("series"), QStringLiteral("id"))
             << lignesDe(c(), QStringLiteral("favorites"), QStringLiteral("profile_id, item_key"))
             << lignesDe(c(), QStringLiteral("tmdb_cache"), QStringLiteral("item_type, group_key"))
             << lignesDe(c(), QStringLiteral("watch"), QStringLiteral("item_key"))
             << lignesDe(c(), QStringLiteral("kv"), QStringLiteral("key"));
        return tout;
    }
    // Runs the real one-shot worker and waits for it; its failure is thrown here.
    void lancer(AvantInscription avantInscription = {})
    {
        // The hook is handed the connection on which the pass has its transaction open.
        // EchecsAvantLaValidation uses it to throw from inside the pass or to end that transaction
        // under it.
        QFuture<void> f = renormalizeCatalogIfNeeded(fichier(), std::move(avantInscription));
        // Once this returns the worker has finished, so a test can read its result through c()
        // straight away.
        f.waitForFinished();
    }
};

// One film and one series each get users in the dependent tables under their old keys. The pass
// must carry those users to the new keys and leave alone the rows that belong to neither work.
TEST_F(Renormalisation, TousLesUsagersSuiventLaCle)
{
    const QString film = QStringLiteral("Le Grand Voyage (2014)");
    const QString serie = QStringLiteral("Les Voisins");
    const qint64 f = oeuvre(QStringLiteral("vod"), film, QStringLiteral("vieux voyage 2014"), 2014);
    const qint64 s = oeuvre(QStringLiteral("series"), serie, QStringLiteral("vieux voisins"));
    const QString nf = cleDe(film);
    const QString ns = cleDe(serie);
    // Guards the test itself: if the old and new keys were equal, nothing would have to move and
    // the checks below would prove little.
    ASSERT_NE(nf, QStringLiteral("vieux voyage 2014"));

    favori(1, QStringLiteral("vod_group"), QStringLiteral("vieux voyage 2014"));
    favori(2, QStringLiteral("series_group"), QStringLiteral("vieux voisins"));
    ajouterFiche(c(), {.groupKey = QStringLiteral("vieux voyage 2014"), .tmdbId = 77});
    ajouterFiche(c(), {.groupKey = QStringLiteral("vieux voisins"), .itemType = QStringLiteral("tv")}); // not found
    ajouterFiche(c(), {.groupKey = QStringLiteral("autre"), .tmdbId = 5}); // no row carries it: left alone
    personne(QStringLiteral("movie"), QStringLiteral("vieux voyage 2014"), QStringLiteral("Ana"));
    personne(QStringLiteral("tv"), QStringLiteral("vieux voisins"), QStringLiteral("Bea"));
    // The episode's own key, e:9, is no group key. The link to the series is in series_group, and
    // that is the column that has to follow.
    c().executer(QStringLiteral("INSERT INTO watch(profile_id, item_type, item_key, position_s, duration_s, updated_at, "
                                "series_group) VALUES (1, 'episode', 'e:9', 10, 1500, 0, 'vieux voisins');"));
    poserKv(QStringLiteral("track.audio.lang.movie:vieux voyage 2014"), QStringLiteral("fra"));
    poserKv(QStringLiteral("track.sub.lang.tv:vieux voisins"), QStringLiteral("eng"));
    poserKv(QStringLiteral("track.sub.lang.movie:vieux voisins"), QStringLiteral("deu")); // other type: stays
    poserKv(QStringLiteral("catalogue.epoque"), QStringLiteral("5"));
    // Makes the folded name stale without touching the title. The table holds a single film, hence
    // the count of 1 in the log line checked below.
    c().executer(QStringLiteral("UPDATE vod SET name_fold = 'perime';"));

    lancer();

    EXPECT_EQ(cleDeLaLigne(QStringLiteral("vod"), f), nf);
    EXPECT_EQ(cleDeLaLigne(QStringLiteral("series"), s), ns);
    EXPECT_EQ(texte(QStringLiteral("SELECT clean_name || '|' || year FROM vod WHERE id = ?;"), {f}),
              normalizeTitle(film).cleanName + QStringLiteral("|2014"));
    // Sorting by profile puts the film, favourite of profile 1, before the series of profile 2.
    // Both must be present, each under its new key.
    EXPECT_EQ(texte(QStringLiteral("SELECT group_concat(item_key, ',') FROM (SELECT item_key FROM favorites ORDER BY "
                                   "profile_id);")),
              nf + u',' + ns);
    // IFNULL matters here: joining text to a NULL id gives NULL, which group_concat skips, so
    // without it a surviving not-found row would go unnoticed. With it, such a row would show as
    // an extra entry ending in =-.
    EXPECT_EQ(texte(QStringLiteral("SELECT group_concat(group_key || '=' || IFNULL(tmdb_id, '-'), ',') FROM (SELECT * "
                                   "FROM tmdb_cache ORDER BY group_key);")),
              QStringLiteral("autre=5,") + nf + QStringLiteral("=77"))
        << "the not-found row is dropped so the series is looked up again";
    // Sorted by type, movie comes before tv, so the film's key is expected first.
    EXPECT_EQ(texte(QStringLiteral("SELECT group_concat(group_key, ',') FROM (SELECT group_key FROM people ORDER BY "
                                   "item_type);")),
              nf + u',' + ns);
    EXPECT_EQ(texte(QStringLiteral("SELECT series_group FROM watch;")), ns);
    EXPECT_EQ(kv(c(), QStringLiteral("track.audio.lang.movie:") + nf), QStringLiteral("fra"));
    EXPECT_EQ(kv(c(), QStringLiteral("track.sub.lang.tv:") + ns), QStringLiteral("eng"));
    EXPECT_EQ(kv(c(), QStringLiteral("track.sub.lang.movie:vieux voisins")), QStringLiteral("deu"));
    // The epoch goes up by one for the whole pass, 5 to 6, although rows of both films and series
    // moved.
    EXPECT_EQ(kv(c(), QStringLiteral("catalogue.epoque")), QStringLiteral("6"));
    EXPECT_EQ(kv(c(), QStringLiteral("naming_version")), QString::number(kVersionDeNommage));
    EXPECT_NE(texte(QStringLiteral("SELECT name_fold FROM vod WHERE id = ?;"), {f}), QStringLiteral("perime"));
    EXPECT_TRUE(journalContient(QStringLiteral("renormalisation: name_fold vod - 1 lignes")));
    EXPECT_TRUE(journalContient(QStringLiteral("projection: refonte (renormalisation du catalogue)")));
    EXPECT_TRUE(c().valeur(QStringLiteral("SELECT value FROM kv WHERE key = 'naming_labels';")).has_value());

    // Done once: a second start leaves everything as it is.
    const QStringList apres = etat();
    // The version now equals the target, so this call has nothing to do. The snapshot includes kv,
    // so a second step of the epoch would be caught as well.
    lancer();
    EXPECT_EQ(etat(), apres);
}

TEST_F(Renormalisation, VersionsQuiLancentLaPasse)
{
    struct Cas {
        // No value means that the kv row is absent, which is a different case from a row holding
        // an empty text.
        std::optional<QString> version;
        bool passe;
    };
    // An absent, empty or non-numeric version counts as old and starts the pass. The current
    // version and a higher one do not.
    const Cas cas[] = {
        {kAvant, true},
        {std::nullopt, true},
        {QStringLiteral("abc"), true},
        {QStringLiteral(""), true},
        {QString::number(kVersionDeNommage), false},
        {QString::number(kVersionDeNommage + 1), false},
    };
    const qint64 f = oeuvre(QStringLiteral("vod"), QStringLiteral("Alpha"), QStringLiteral("vieil alpha"));
    for (const Cas &k : cas) {
        // Puts the old key back, since a round that ran the pass has replaced it and the next
        // round would otherwise start from the new one.
        c().executer(QStringLiteral("UPDATE vod SET group_key = 'vieil alpha' WHERE id = ?;"), {f});
        // Without this delete, the case with no version would inherit the value left by the round
        // before.
        c().executer(QStringLiteral("DELETE FROM kv WHERE key = 'naming_version';"));
        if (k.version)
            poserKv(QStringLiteral("naming_version"), *k.version);
        lancer();
        const std::string v = k.version.value_or(QStringLiteral("<absente>")).toStdString();
        // The key differs from the old one exactly when the pass ran, so one comparison covers
        // both outcomes.
        EXPECT_EQ(cleDeLaLigne(QStringLiteral("vod"), f) != u"vieil alpha", k.passe) << v;
        // When the pass is skipped the stored version must stay as it was: a file at the current
        // version plus one is not brought back down to the current one.
        EXPECT_EQ(kv(c(), QStringLiteral("naming_version")),
                  k.passe ? QString::number(kVersionDeNommage) : k.version.value_or(QString()))
            << v;
    }
}

TEST_F(Renormalisation, CleAmbigueEtFavoriDejaPresent)
{
    // Alpha and Beta share an old key but get two new ones, so the key alone cannot tell which
    // work its users meant. The favourite and the fiche are expected to go to Alpha.
    const qint64 a = oeuvre(QStringLiteral("vod"), QStringLiteral("Alpha"), QStringLiteral("vieux"));
    const qint64 b = oeuvre(QStringLiteral("vod"), QStringLiteral("Beta"), QStringLiteral("vieux"));
    const QString na = cleDe(QStringLiteral("Alpha"));
    const QString nb = cleDe(QStringLiteral("Beta"));
    ASSERT_NE(na, nb);
    const qint64 g = oeuvre(QStringLiteral("vod"), QStringLiteral("Gamma"), QStringLiteral("vieux gamma"));
    favori(1, QStringLiteral("vod_group"), QStringLiteral("vieux"));
    ajouterFiche(c(), {.groupKey = QStringLiteral("vieux"), .tmdbId = 1});
    poserKv(QStringLiteral("track.audio.lang.movie:vieux"), QStringLiteral("fra"));
    // The new key of Gamma is already a favourite of profile 1.
    favori(1, QStringLiteral("vod_group"), QStringLiteral("vieux gamma"));
    favori(1, QStringLiteral("vod_group"), cleDe(QStringLiteral("Gamma")));
    ajouterFiche(c(), {.groupKey = cleDe(QStringLiteral("Gamma")), .tmdbId = 3});
    // Gamma now has two fiches, id 3 under the new key and id 4 under the old one, so the move of
    // the second runs into the first.
    ajouterFiche(c(), {.groupKey = QStringLiteral("vieux gamma"), .tmdbId = 4});

    lancer();

    EXPECT_EQ(cleDeLaLigne(QStringLiteral("vod"), a), na);
    EXPECT_EQ(cleDeLaLigne(QStringLiteral("vod"), b), nb);
    EXPECT_EQ(cleDeLaLigne(QStringLiteral("vod"), g), cleDe(QStringLiteral("Gamma")));
    const QString favoris = texte(QStringLiteral(
        "SELECT group_concat(item_key, ',') FROM (SELECT item_key FROM favorites ORDER BY item_key);"));
    // Three favourites were seeded and three remain: Alpha's new key, Gamma's new key, and the old
    // Gamma key that could not move because its destination was taken for the same profile.
    EXPECT_EQ(favoris.split(u',').size(), 3);
    EXPECT_TRUE(favoris.split(u',').contains(na)) << "the first move";
    EXPECT_TRUE(favoris.split(u',').contains(QStringLiteral("vieux gamma"))) << "left under the old key";
    EXPECT_EQ(texte(QStringLiteral("SELECT group_key FROM tmdb_cache WHERE tmdb_id = 1;")), na);
    // Looks under both of Gamma's keys at once. Unlike the favourite, the clashing fiche is not
    // kept, so of ids 3 and 4 only 3 is left.
    EXPECT_EQ(texte(QStringLiteral("SELECT group_concat(tmdb_id, ',') FROM tmdb_cache WHERE group_key IN ('vieux gamma', ?);"),
                    {cleDe(QStringLiteral("Gamma"))}),
              QStringLiteral("3"))
        << "the old key's row could not move and no row carries that key any more";
    EXPECT_EQ(kv(c(), QStringLiteral("track.audio.lang.movie:vieux")), QStringLiteral("fra"))
        << "an ambiguous key keeps its languages";
}

TEST_F(Renormalisation, AdoptionDesTitresSansAnnee)
{
    const QString datee = cleDe(QStringLiteral("Delta (2014)"));
    const QString base = cleDe(QStringLiteral("Delta"));
    // The adoption case rests on this form of key: a dated work has the yearless key followed by a
    // space and the year.
    ASSERT_EQ(datee, base + QStringLiteral(" 2014"));
    // At the target version already: only the adoption runs.
    poserKv(QStringLiteral("naming_version"), QString::number(kVersionDeNommage));
    const qint64 d = oeuvre(QStringLiteral("series"), QStringLiteral("Delta (2014)"), datee, 2014);
    const qint64 y1 = oeuvre(QStringLiteral("series"), QStringLiteral("Delta"), base);
    // Only the provider's capitals differ from the row above. Both rows carry the same yearless
    // key, so a single plan entry has to cover them.
    const qint64 y2 = oeuvre(QStringLiteral("series"), QStringLiteral("DELTA"), base);
    favori(1, QStringLiteral("series_group"), base);
    ajouterFiche(c(), {.groupKey = base, .itemType = QStringLiteral("tv"), .tmdbId = 8});
    personne(QStringLiteral("tv"), base, QStringLiteral("Cy"));
    personne(QStringLiteral("tv"), datee, QStringLiteral("Di"));
    c().executer(QStringLiteral("INSERT INTO watch(profile_id, item_type, item_key, position_s, duration_s, updated_at, "
                                "series_group) VALUES (1, 'episode', 'e:9', 10, 1500, 0, ?);"),
                 {base});
    poserKv(QStringLiteral("track.audio.lang.tv:") + base, QStringLiteral("fra"));
    poserKv(QStringLiteral("catalogue.epoque"), QStringLiteral("2"));

    const PlanDAdoption plan = planifierAdoption(c());
    // The plan has one entry per yearless key, not per row: two rows share base, yet the size is
    // 1.
    ASSERT_EQ(plan.series.size(), 1u);
    EXPECT_TRUE(plan.vod.empty());
    EXPECT_EQ(plan.series[0].sansAnnee, base);
    EXPECT_EQ(plan.series[0].datee, datee);
    EXPECT_EQ(plan.series[0].annee, 2014);
    // appliquerAdoption runs here inside a transaction held by its caller. IMMEDIATE takes the
    // write lock at the start rather than at the first write.
    c().executer(QStringLiteral("BEGIN IMMEDIATE;"));
    appliquerAdoption(c(), plan);
    c().executer(QStringLiteral("COMMIT;"));

    // The adopted rows must take the year as well as the key. Were it still NULL, the whole
    // concatenation would be NULL and read as <null>.
    for (qint64 id : {d, y1, y2})
        EXPECT_EQ(texte(QStringLiteral("SELECT group_key || '|' || year FROM series WHERE id = ?;"), {id}),
                  datee + QStringLiteral("|2014"));
    EXPECT_EQ(texte(QStringLiteral("SELECT item_key FROM favorites;")), datee);
    EXPECT_EQ(texte(QStringLiteral("SELECT group_key FROM tmdb_cache WHERE tmdb_id = 8;")), datee);
    // Both keys had people, Cy under the yearless one and Di under the dated one. The lists are
    // not merged: Di stands alone.
    EXPECT_EQ(texte(QStringLiteral("SELECT group_concat(name, ',') FROM people WHERE group_key = ?;"), {datee}),
              QStringLiteral("Di"))
        << "the dated work's people win";
    EXPECT_EQ(texte(QStringLiteral("SELECT series_group FROM watch;")), datee);
    EXPECT_EQ(kv(c(), QStringLiteral("track.audio.lang.tv:") + datee), QStringLiteral("fra"));
    EXPECT_EQ(kv(c(), QStringLiteral("catalogue.epoque")), QStringLiteral("3"));

    // Two dated works of the same words: nothing is adopted.
    const qint64 e = oeuvre(QStringLiteral("vod"), QStringLiteral("Echo"), cleDe(QStringLiteral("Echo")));
    oeuvre(QStringLiteral("vod"), QStringLiteral("Echo (2014)"), cleDe(QStringLiteral("Echo (2014)")), 2014);
    oeuvre(QStringLiteral("vod"), QStringLiteral("Echo (2019)"), cleDe(QStringLiteral("Echo (2019)")), 2019);
    EXPECT_TRUE(planifierAdoption(c()).vod.empty());
    // With two candidate years there is nothing to apply, and the epoch must then stay at 3: it
    // moves only when the catalogue does.
    adoptYearlessGroups(c());
    EXPECT_EQ(cleDeLaLigne(QStringLiteral("vod"), e), cleDe(QStringLiteral("Echo")));
    EXPECT_EQ(kv(c(), QStringLiteral("catalogue.epoque")), QStringLiteral("3"));
}

// The grouping of the words an import touched: yearless keys adopted by
// their one dated work, the source's adopted rows sent back once their words
// have a second dated work, another source's rows left to its own import, the
// untouched words left alone. The plan is the same whether the touched words'
// rows are most of the table or a small part of it among other works.
TEST_F(Renormalisation, RegroupementDesMotsTouches)
{
    ajouterSource(c(), 2);
    // By default the key is computed from the title. Passing one explicitly builds a row as an
    // earlier adoption leaves it: a title without a year, but a dated key and a year.
    const auto film = [&](const QString &nom, std::optional<qint64> annee, qint64 source = 1,
                          std::optional<QString> cle = std::nullopt) {
        const LigneDOeuvre l{.groupKey = cle.value_or(cleDe(nom)), .sourceId = source, .year = annee};
        const qint64 id = ajouterFilm(c(), l);
        c().executer(QStringLiteral("UPDATE vod SET name = ? WHERE id = ?;"), {nom, id});
        return id;
    };
    // One dated work: its yearless rows are adopted.
    film(QStringLiteral("Alpha"), std::nullopt);
    film(QStringLiteral("Alpha (2001)"), 2001);
    // Two dated works: nothing is adopted.
    film(QStringLiteral("Bravo"), std::nullopt);
    film(QStringLiteral("Bravo (2001)"), 2001);
    film(QStringLiteral("Bravo (2005)"), 2005);
    // Adopted earlier, then a second dated work came: back to its yearless key.
    const qint64 charlie = film(QStringLiteral("Charlie"), 2003, 1, QStringLiteral("charlie 2003"));
    film(QStringLiteral("Charlie (2003)"), 2003);
    film(QStringLiteral("Charlie (2010)"), 2010);
    // The same on another source's row: left to that source's import.
    film(QStringLiteral("Delta"), 2003, 2, QStringLiteral("delta 2003"));
    film(QStringLiteral("Delta (2003)"), 2003);
    film(QStringLiteral("Delta (2010)"), 2010);
    // Adopted earlier and still the one dated work: stays.
    film(QStringLiteral("Foxtrot"), 2007, 1, QStringLiteral("foxtrot 2007"));
    film(QStringLiteral("Foxtrot (2007)"), 2007);
    film(QStringLiteral("Foxtrot"), std::nullopt);
    // Not touched: left as it is, though one dated work would adopt it.
    film(QStringLiteral("Echo"), std::nullopt);
    film(QStringLiteral("Echo (2012)"), 2012);

    // These are group keys, with or without a year, and motsDesCles reduces them to their words.
    // Touching alpha 2001 is thus enough to bring in the yearless alpha.
    const QSet<QString> touchees{QStringLiteral("alpha 2001"), QStringLiteral("bravo 2005"),
                                 QStringLiteral("charlie 2010"), QStringLiteral("delta 2010"),
                                 QStringLiteral("foxtrot")};
    const auto plan = [&] {
        // The 1 is the source whose rows may be sent back, which is why the Delta row of source 2
        // must not appear.
        const RegroupementDesMots r = planifierRegroupementDesMots(c(), 1, motsDesCles(touchees), {});
        QStringList dit;
        for (const AdoptionPrevue &a : r.adoptions.vod)
            dit << a.sansAnnee + QStringLiteral(" -> ") + a.datee;
        for (const RetourPrevu &retour : r.retoursVod)
            dit << QString::number(retour.id) + QStringLiteral(" -> ") + retour.sansAnnee;
        // No series was seeded, so anything in these two lists would come from the wrong table.
        EXPECT_TRUE(r.adoptions.series.empty());
        EXPECT_TRUE(r.retoursSeries.empty());
        return dit;
    };
    // Bravo is missing because it has two dated works, Delta because its adopted row is on source
    // 2, and Echo because its words were not touched. The lists are compared in order, adoptions
    // before returns.
    const QStringList attendu{QStringLiteral("alpha -> alpha 2001"), QStringLiteral("foxtrot -> foxtrot 2007"),
                              QString::number(charlie) + QStringLiteral(" -> charlie")};
    EXPECT_EQ(plan(), attendu) << "the touched words make most of the table";
    // Before this loop the touched words account for 14 of the 16 films; after it, for 14 of 216.
    // The plan must not depend on that proportion.
    for (int i = 0; i < 200; ++i)
        film(QStringLiteral("Autre %1 (1990)").arg(i), 1990);
    EXPECT_EQ(plan(), attendu) << "the touched words among many other works";
}

// Applied in slices, the adoption moves each work whole with its users: a
// reader between two slices sees every work where it was or wholly moved,
// and the file ends as the one-transaction adoption leaves it.
TEST_F(Renormalisation, AdoptionParTranchesDOeuvresEntieres)
{
    poserKv(QStringLiteral("naming_version"), QString::number(kVersionDeNommage));
    constexpr int kOeuvres = 40;
    // Each work has three films, one dated and two yearless, plus a favourite, a fiche and an
    // audio language under the yearless key. The reader's expected counts below come from this
    // layout.
    for (int i = 0; i < kOeuvres; ++i) {
        const QString nom = QStringLiteral("Film %1").arg(i);
        const QString base = cleDe(nom);
        oeuvre(QStringLiteral("vod"), nom + QStringLiteral(" (2001)"), cleDe(nom + QStringLiteral(" (2001)")), 2001);
        oeuvre(QStringLiteral("vod"), nom, base);
        oeuvre(QStringLiteral("vod"), nom.toUpper(), base);
        favori(1, QStringLiteral("vod_group"), base);
        ajouterFiche(c(), {.groupKey = base, .itemType = QStringLiteral("movie"), .tmdbId = 100 + i});
        poserKv(QStringLiteral("track.audio.lang.movie:") + base, QStringLiteral("fra"));
    }
    const QString unique = cleDe(QStringLiteral("Seule"));
    oeuvre(QStringLiteral("series"), QStringLiteral("Seule (1999)"), cleDe(QStringLiteral("Seule (1999)")), 1999);
    oeuvre(QStringLiteral("series"), QStringLiteral("Seule"), unique);

    // The same file adopted in one transaction, for the end state.
    const QString temoin = fichier() + QStringLiteral(".temoin");
    // The copy is taken before any adoption, so both files start from the same content and can be
    // compared at the end.
    c().executer(QStringLiteral("VACUUM INTO ?;"), {temoin});
    const PlanDAdoption plan = planifierAdoption(c());
    ASSERT_EQ(plan.vod.size(), std::size_t(kOeuvres));
    ASSERT_EQ(plan.series.size(), 1u);

    // Per favourite: its key, the films under it and its fiche, in one read.
    std::atomic<int> lectures{0};
    std::atomic<bool> fini{false};
    // This vector and the set below have no lock: the reader thread alone fills them, and the test
    // reads them only after join.
    std::vector<QString> incoherences;
    std::set<int> deplaceesVues;
    std::thread lecteur([&] {
        // The reader needs its own connection, because c() would see its own uncommitted changes
        // and could not show what others see between slices.
        auto l = ConnexionSqlite::ouvrir(fichier());
        l->executer(QStringLiteral("PRAGMA busy_timeout = 10000;"));
        while (!fini) {
            int deplacees = 0;
            // A single SELECT reads a single committed state. With one query per table, a commit
            // could fall between two of them and look like a half-moved work.
            for (const LigneSql &r : l->lire(QStringLiteral(
                     "SELECT f.item_key, (SELECT COUNT(*) FROM vod v WHERE v.group_key = f.item_key), "
                     "(SELECT COUNT(*) FROM tmdb_cache t WHERE t.item_type = 'movie' AND t.group_key = f.item_key), "
                     "(SELECT COUNT(*) FROM kv WHERE key = 'track.audio.lang.movie:' || f.item_key) "
                     "FROM favorites f;"))) {
                const QString cle = r[0].texte();
                const bool deplacee = cle.endsWith(QStringLiteral(" 2001"));
                deplacees += deplacee ? 1 : 0;
                // Before its move a favourite's key has the 2 yearless films; afterwards the dated
                // one joins them, making 3. The fiche and the language must number exactly 1 in
                // both states.
                if (r[1].entier() != (deplacee ? 3 : 2) || r[2].entier() != 1 || r[3].entier() != 1)
                    incoherences.push_back(cle + QStringLiteral(" : %1 films, %2 fiche(s), %3 piste(s)")
                                                     .arg(r[1].entier())
                                                     .arg(r[2].entier())
                                                     .arg(r[3].entier()));
            }
            // Stored before the counter goes up, so a read that has been counted has also left its
            // number of moved works here.
            deplaceesVues.insert(deplacees);
            ++lectures;
        }
    });
    int transactions = 0;
    // The callback owns the transaction and must run the slice it is given between BEGIN and
    // COMMIT. The final argument of 0 leaves a slice no time beyond its first work, so each one
    // carries a single work.
    appliquerAdoptionParTranches(
        c(), plan,
        [&](const std::function<void()> &tranche) {
            c().executer(QStringLiteral("BEGIN IMMEDIATE;"));
            tranche();
            c().executer(QStringLiteral("COMMIT;"));
            ++transactions;
            // The reader looks at each committed slice before the next one.
            const int vues = lectures.load();
            // Two more reads are needed, not one. If the counter shows 7, read 8 may have begun
            // before the commit and still see the old state, but read 9 begins after it.
            while (lectures.load() < vues + 2)
                std::this_thread::yield();
        },
        0);
    fini = true;
    // Nothing the reader collected may be looked at before this join.
    lecteur.join();

    // The 40 films and the one series give 41 slices, hence 41 transactions.
    EXPECT_EQ(transactions, kOeuvres + 1) << "one whole work a slice when every slice is over its time";
    // The message is evaluated only when the expectation fails, so front() is reached only when
    // there is an entry.
    EXPECT_TRUE(incoherences.empty()) << incoherences.front().toStdString();
    // The number of moved favourites can take 41 values, 0 to 40, and more than 20 of them must
    // have been seen. A single large transaction would show only two.
    EXPECT_GT(deplaceesVues.size(), std::size_t(kOeuvres / 2)) << "the reader saw the pass go work by work";

    auto t = ConnexionSqlite::ouvrir(temoin);
    t->executer(QStringLiteral("BEGIN IMMEDIATE;"));
    // The copy gets a plan computed from its own rows, then the whole of it in one transaction.
    appliquerAdoption(*t, planifierAdoption(*t));
    t->executer(QStringLiteral("COMMIT;"));
    for (const auto &[table, ordre] : {std::pair{QStringLiteral("vod"), QStringLiteral("id")},
                                      std::pair{QStringLiteral("series"), QStringLiteral("id")},
                                      std::pair{QStringLiteral("favorites"), QStringLiteral("profile_id, item_key")},
                                      std::pair{QStringLiteral("tmdb_cache"), QStringLiteral("item_type, group_key")}})
        EXPECT_EQ(lignesDe(c(), table, ordre), lignesDe(*t, table, ordre)) << table.toStdString();
    // The epoch is left out of the comparison; the other kv rows, audio languages and naming
    // version among them, must match.
    const QString horsEpoque = QStringLiteral("SELECT group_concat(key || '=' || value, ',') FROM (SELECT * FROM kv "
                                              "WHERE key <> 'catalogue.epoque' ORDER BY key);");
    EXPECT_EQ(c().valeur(horsEpoque)->texte(), t->valeur(horsEpoque)->texte());
}

TEST_F(Renormalisation, SchemaSansPeople)
{
    const qint64 f = oeuvre(QStringLiteral("vod"), QStringLiteral("Alpha"), QStringLiteral("vieil alpha"));
    const qint64 s = oeuvre(QStringLiteral("series"), QStringLiteral("Beta"), QStringLiteral("vieux beta"));
    // Dropped after seeding, so the pass meets a catalogue that has works to re-key but lacks one
    // of the tables it normally updates.
    c().executer(QStringLiteral("DROP TABLE people;"));

    lancer();

    EXPECT_EQ(cleDeLaLigne(QStringLiteral("vod"), f), cleDe(QStringLiteral("Alpha")));
    EXPECT_EQ(cleDeLaLigne(QStringLiteral("series"), s), cleDe(QStringLiteral("Beta")));
    EXPECT_EQ(kv(c(), QStringLiteral("naming_version")), QString::number(kVersionDeNommage));
    // The log line is checked in two halves, which leaves the text between the parentheses free to
    // vary.
    EXPECT_TRUE(journalContient(QStringLiteral("renormalisation: people absent du schema (")));
    EXPECT_TRUE(journalContient(QStringLiteral(") - passe poursuivie sans lui")));
}

TEST_F(Renormalisation, EchecsAvantLaValidation)
{
    oeuvre(QStringLiteral("vod"), QStringLiteral("Alpha"), QStringLiteral("vieil alpha"));
    oeuvre(QStringLiteral("series"), QStringLiteral("Beta"), QStringLiteral("vieux beta"));
    favori(1, QStringLiteral("vod_group"), QStringLiteral("vieil alpha"));
    poserKv(QStringLiteral("catalogue.epoque"), QStringLiteral("4"));
    // Taken after the last seed. It includes kv, so it also fixes the old naming_version and the
    // epoch of 4 that both failures must leave in place.
    const QStringList avant = etat();
    const QString cible = QString::number(kVersionDeNommage);

    // A failure inside the transaction: everything rolled back.
    try {
        // The exception is thrown in the worker and must reach this thread with its type and
        // message intact, or the catch below would not match.
        lancer([](Connexion &) { throw ErreurEtat(QStringLiteral("disque simule")); });
        ADD_FAILURE() << "the pass should fail";
    } catch (const ErreurEtat &e) {
        EXPECT_EQ(e.message(), QStringLiteral("disque simule"));
    }
    EXPECT_EQ(etat(), avant);
    EXPECT_TRUE(journalContient(QStringLiteral("renormalisation: ECHEC (ErreurEtat : disque simule) - naming_version "
                                               "restee a ")
                                + kAvant + QStringLiteral(" (cible ") + cible
                                + QStringLiteral("), le catalogue garde ses anciennes regles")));
    EXPECT_TRUE(journalContient(QStringLiteral("renormalisation: pile - ")));

    // The transaction ended under the pass, as SQLite does on a full disk.
    try {
        // After this ROLLBACK the connection is back in autocommit, where a later write would
        // stick on its own. The pass has to notice and must not record the new version over titles
        // that were rolled back.
        lancer([](Connexion &connexion) { connexion.executer(QStringLiteral("ROLLBACK;")); });
        ADD_FAILURE() << "the pass should fail";
    } catch (const ErreurEtat &e) {
        // Here the hook threw nothing: the error is the pass's own and names the version it was
        // heading for.
        EXPECT_EQ(e.message(), QStringLiteral("Renormalisation vers la version ") + cible
                                   + QStringLiteral(" annulee par SQLite : naming_version n est pas inscrite."));
    }
    EXPECT_EQ(etat(), avant);
    EXPECT_TRUE(journalContient(QStringLiteral(
        "renormalisation: ANNULEE par SQLite (disque plein ou erreur d E/S) - naming_version NON inscrite, la montee "
        "repassera au prochain lancement")));

    // The next start tries again and succeeds.
    lancer();
    EXPECT_EQ(kv(c(), QStringLiteral("naming_version")), cible);
}

TEST_F(Renormalisation, AttendUnAutreEcrivain)
{
    const qint64 f = oeuvre(QStringLiteral("vod"), QStringLiteral("Alpha"), QStringLiteral("vieil alpha"));
    // A second connection plays the other writer, so the lock it takes really conflicts with the
    // worker's.
    auto autre = ConnexionSqlite::ouvrir(fichier(), ConnexionSqlite::Mode::Existant);
    reglerConnexion(*autre);
    autre->executer(QStringLiteral("BEGIN IMMEDIATE;"));
    autre->executer(QStringLiteral("UPDATE sources SET name = name;"));
    // lancer cannot be used here: it would wait for the pass while this same thread still holds
    // the lock the pass is waiting for.
    QFuture<void> passe = renormalizeCatalogIfNeeded(fichier());
    // The pass waits for the lock (up to 5 s) rather than failing at once.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    // 300 ms is far below the 5 s wait, so a pass that is queueing for the lock must still be
    // running.
    EXPECT_FALSE(passe.isFinished());
    autre->executer(QStringLiteral("COMMIT;"));
    // A pass that had given up on the lock would throw its error here, so reaching the next line
    // means that it went through.
    passe.waitForFinished();
    EXPECT_EQ(cleDeLaLigne(QStringLiteral("vod"), f), cleDe(QStringLiteral("Alpha")));
}

} // namespace
