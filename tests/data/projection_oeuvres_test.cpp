// labels: db
// The works projection on real catalogue files: one row per visible work, its
// representative, the stored state and when it stops being trusted, the
// rebuild in its own or the caller's transaction, and the schema steps that
// build it.
#include "core/db.h"
#include "core/journal.h"
#include "data/ouverture_du_catalogue.h"
#include "data/projection/memoire_catalogue.h"
#include "data/projection/projection_oeuvres.h"
#include "support/base_ancienne.h"
#include "support/journal_de_test.h"
#include "support/oeuvres_de_test.h"

#include <QRegularExpression>

#include <functional>

#include <gtest/gtest.h>

using namespace quelso;
using test::LigneDOeuvre;

namespace {

// Fills the catalogue tables with small rows, runs the projection functions and compares the works
// tables, the state text kept in kv and the log. Data goes from films, series, hidden categories
// and the TMDB cache through a rebuild into oeuvres_vod and oeuvres_series, and the rebuild also
// stores the state that projectionArmee later compares with the present hidden list and epoch. A
// test must therefore rebuild after changing either one before it can expect an armed projection.
// The last tests start from files at older schema versions and look at what opening them leaves.
class ProjectionOeuvres : public test::AvecCatalogue {
protected:
    // The base class goes first because it prepares the catalogue that c() reaches. Both sources
    // are in place before a test adds rows that refer to them.
    void SetUp() override
    {
        test::AvecCatalogue::SetUp();
        test::ajouterSource(c(), 1);
        test::ajouterSource(c(), 2);
    }

    // An empty optional means the key is absent, which is how a disarmed projection looks in the
    // file.
    std::optional<QString> etat() { return test::kv(c(), QStringLiteral("oeuvres.etat")); }
};

TEST_F(ProjectionOeuvres, UneLigneParOeuvreVisibleDepuisSaDerniereArrivee)
{
    // One work in three versions: the latest arrival (300) represents it.
    test::ajouterFilm(c(), {.groupKey = "jardin", .addedTs = 100, .catId = "1", .rating = 6.0, .cleanName = "Jardin A"});
    const qint64 recent = test::ajouterFilm(
        c(), {.groupKey = "jardin", .addedTs = 300, .catId = "2", .rating = 7.5, .sourceId = 2, .cleanName = "Jardin B"});
    test::ajouterFilm(c(), {.groupKey = "jardin", .addedTs = 200, .catId = "1", .rating = 8.0, .cleanName = "Jardin C"});
    // A later version in a hidden category does not represent the work.
    test::ajouterFilm(c(), {.groupKey = "jardin", .addedTs = 900, .catId = "9", .cleanName = "Jardin cache"});
    // Every row hidden: no work. Without a category: always visible.
    test::ajouterFilm(c(), {.groupKey = "cache", .addedTs = 50, .catId = "9"});
    const qint64 sansCategorie = test::ajouterFilm(c(), {.groupKey = "libre", .addedTs = 10});
    // The same category id hidden for films hides nothing among series, and a
    // hidden category of another source hides nothing here.
    test::ajouterSerie(c(), {.groupKey = "saga", .addedTs = 5, .catId = "9"});
    test::ajouterSerie(c(), {.groupKey = "autre", .addedTs = 5, .catId = "4", .sourceId = 2});
    test::masquerCategorie(c(), 1, QStringLiteral("vod"), QStringLiteral("9"));
    test::masquerCategorie(c(), 1, QStringLiteral("series"), QStringLiteral("4"));

    // The rebuild comes after the hiding, since the visible rows are chosen when it runs and not
    // when the works tables are read.
    rebatirProjection(c());

    auto films = c().lire(QStringLiteral(
        "SELECT group_key, rep, rating, added_ts, clean_name, cat_id, source_id FROM oeuvres_vod ORDER BY group_key;"));
    ASSERT_EQ(films.size(), 2u);
    EXPECT_EQ(films[0]["group_key"].texte(), QStringLiteral("jardin"));
    EXPECT_EQ(films[0]["rep"].entier(), recent);
    // The rating comes with the representative: 7.5 from version B, neither the 8.0 of version C
    // nor an average of the versions.
    EXPECT_EQ(films[0]["rating"].reel(), 7.5);
    EXPECT_EQ(films[0]["added_ts"].entier(), 300);
    EXPECT_EQ(films[0]["clean_name"].texte(), QStringLiteral("Jardin B"));
    EXPECT_EQ(films[0]["cat_id"].texte(), QStringLiteral("2"));
    EXPECT_EQ(films[0]["source_id"].entier(), 2);
    EXPECT_EQ(films[1]["group_key"].texte(), QStringLiteral("libre"));
    EXPECT_EQ(films[1]["rep"].entier(), sansCategorie);
    EXPECT_TRUE(films[1]["cat_id"].estNul());
    EXPECT_EQ(nombre(QStringLiteral("SELECT COUNT(*) FROM oeuvres_series;")), 2);

    // The state: fingerprint of the hidden list, epoch, true catalogue counts
    // (hidden rows included) and works counts.
    const QString masquees = QStringLiteral("1:series:4,1:vod:9");
    EXPECT_EQ(listeMasquees(c()), masquees);
    // The sixes count the films added, four under "jardin", one "cache" and one "libre", hidden
    // ones included. The last two fields are the works left visible: two films and two series.
    EXPECT_EQ(etat(), QStringLiteral("1|") + empreinteVisibilite(masquees, QString()) + QStringLiteral("|0|6|6|2|2|2|2"));
    // Forty hexadecimal digits hold no bar, so splitting the state on "|" keeps its fields in
    // fixed places.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^1\\|[0-9a-f]{40}\\|")).match(*etat()).hasMatch());
    EXPECT_TRUE(projectionArmee(c()));
}

TEST_F(ProjectionOeuvres, UnCatalogueVideDonneDesComptesNuls)
{
    rebatirProjection(c());
    EXPECT_EQ(nombre(QStringLiteral("SELECT COUNT(*) FROM oeuvres_vod;")), 0);
    // Zero counts are a valid state: an empty catalogue is armed like any other, and does not pass
    // for one that was never built.
    EXPECT_TRUE(etat()->endsWith(QStringLiteral("|0|0|0|0|0|0")));
    // Field 0 is the leading 1, field 1 the fingerprint and field 2 the epoch.
    EXPECT_EQ(etat()->split(QLatin1Char('|')).at(2), QStringLiteral("0"));
    EXPECT_TRUE(projectionArmee(c()));
}

TEST_F(ProjectionOeuvres, LesNotesTmdbViennentDuCacheDuBonType)
{
    test::ajouterFilm(c(), {.groupKey = "dune", .addedTs = 1});
    test::ajouterFilm(c(), {.groupKey = "inconnu", .addedTs = 1});
    test::ajouterSerie(c(), {.groupKey = "dune", .addedTs = 1});
    // The cache names its types movie and tv where the works tables say vod and series. "dune"
    // exists in both with different notes, so a join on the key alone would show.
    c().executer(QStringLiteral("INSERT INTO tmdb_cache(item_type, group_key, rating, vote_count) VALUES "
                                "('movie', 'dune', 7.8, 1200), ('tv', 'dune', 6.1, 80), ('tv', 'inconnu', 9.0, 5);"));
    rebatirProjection(c());
    // A table name cannot be a bound parameter, so it is joined into the text while the key is
    // bound. The row is returned by value and so outlives the list it was taken from.
    auto notes = [&](const QString &table, const QString &cle) {
        return c().lire(QStringLiteral("SELECT note_tmdb, votes_tmdb FROM ") + table
                            + QStringLiteral(" WHERE group_key = ?;"),
                        {cle})
            .at(0);
    };
    EXPECT_EQ(notes(QStringLiteral("oeuvres_vod"), QStringLiteral("dune"))[0].reel(), 7.8);
    EXPECT_EQ(notes(QStringLiteral("oeuvres_vod"), QStringLiteral("dune"))[1].entier(), 1200);
    EXPECT_EQ(notes(QStringLiteral("oeuvres_series"), QStringLiteral("dune"))[0].reel(), 6.1);
    // A film never takes the note of the series of the same key.
    EXPECT_TRUE(notes(QStringLiteral("oeuvres_vod"), QStringLiteral("inconnu"))[0].estNul());
    // Without a cache row both columns stay NULL, so a missing note is not mistaken for a note of
    // 0 or for no votes.
    EXPECT_TRUE(notes(QStringLiteral("oeuvres_vod"), QStringLiteral("inconnu"))[1].estNul());
}

TEST_F(ProjectionOeuvres, CeQuiRendLaProjectionPerimee)
{
    test::ajouterFilm(c(), {.groupKey = "a", .addedTs = 1, .catId = "3"});
    rebatirProjection(c());
    ASSERT_TRUE(projectionArmee(c()));

    // Hidden live categories do not enter the fingerprint.
    test::masquerCategorie(c(), 1, QStringLiteral("live"), QStringLiteral("3"));
    EXPECT_TRUE(projectionArmee(c()));
    // Hiding then showing a category arms the projection again with no rebuild, because the
    // present list is what counts, not its history. No series is in category 3, yet hiding it
    // there still disarms: the list is compared, not its effect on the rows.
    for (const QString &kind : {QStringLiteral("vod"), QStringLiteral("series")}) {
        SCOPED_TRACE(kind.toStdString());
        test::masquerCategorie(c(), 1, kind, QStringLiteral("3"));
        EXPECT_FALSE(projectionArmee(c()));
        test::montrerCategorie(c(), 1, kind, QStringLiteral("3"));
        EXPECT_TRUE(projectionArmee(c()));
    }

    // A write of the catalogue in place raises the epoch: the older state is stale.
    const QString avant = *etat();
    MemoireCatalogue::marquerEcritureEnPlace(c());
    EXPECT_EQ(epoqueCourante(c()), QStringLiteral("1"));
    EXPECT_FALSE(projectionArmee(c()));
    // The stored text does not change. It is stale because its epoch, 0, no longer equals the
    // current one, 1, and principalArme returns nothing until the rebuild stores the new epoch.
    EXPECT_EQ(etat(), avant);
    EXPECT_FALSE(principalArme(c()));
    rebatirProjection(c());
    EXPECT_TRUE(projectionArmee(c()));
    EXPECT_EQ(etat()->split(QLatin1Char('|')).at(2), QStringLiteral("1"));
    EXPECT_EQ(principalArme(c()), etat());

    // The catalogue counts are not compared here (the start-up check does).
    test::ajouterFilm(c(), {.groupKey = "b", .addedTs = 2});
    EXPECT_TRUE(projectionArmee(c()));

    // Disarming removes both states, keeps the rows and says why.
    c().executer(QStringLiteral("INSERT INTO kv(key, value) VALUES ('oeuvres.classes', 'x');"));
    desarmerProjection(c(), QStringLiteral("essai"));
    EXPECT_FALSE(etat());
    EXPECT_FALSE(test::kv(c(), QStringLiteral("oeuvres.classes")));
    EXPECT_FALSE(projectionArmee(c()));
    // One row and not two: film "b" came after the last rebuild, and disarming does not touch the
    // works tables.
    EXPECT_EQ(nombre(QStringLiteral("SELECT COUNT(*) FROM oeuvres_vod;")), 1);
    EXPECT_EQ(journalDuTest().last(), QStringLiteral("projection: chemin rapide ETEINT - essai"));
}

TEST_F(ProjectionOeuvres, UnEtatMalFormeNeSeDecodePas)
{
    // The text is the leading 1, the fingerprint, the epoch, the four catalogue counts and the two
    // works counts: nine fields in a fixed order.
    const QString bon = EtatProjection{QStringLiteral("e"), QStringLiteral("0"), {1, 2, 3, 4}, {5, 6}}.encoder();
    ASSERT_EQ(bon, QStringLiteral("1|e|0|1|2|3|4|5|6"));
    ASSERT_TRUE(EtatProjection::decoder(bon));
    EXPECT_EQ(EtatProjection::decoder(bon)->catalogue, (ComptesCatalogue{1, 2, 3, 4}));
    EXPECT_EQ(EtatProjection::decoder(bon)->oeuvres, (ComptesOeuvres{5, 6}));

    // The rebuild makes sure the kv row exists, since the UPDATE below would change nothing
    // without it.
    rebatirProjection(c());
    const QString courant = *etat();
    const QString empreinte = courant.split(QLatin1Char('|')).at(1);
    // In turn: one field too few, another leading number, a count that is not a number, one field
    // too many, and no text. Where the fingerprint and epoch appear they are the current ones, so
    // the shape alone has to cause the refusal.
    for (const QString &texte : QStringList{QStringLiteral("1|") + empreinte + QStringLiteral("|0|0|0|0|0|0"),
                                 QStringLiteral("2") + courant.mid(1),
                                 QStringLiteral("1|") + empreinte + QStringLiteral("|0|0|0|0|x|0|0"),
                                 QStringLiteral("1|") + empreinte + QStringLiteral("|0|0|0|0|0|0|0|0"),
                                 QString()}) {
        SCOPED_TRACE(texte.toStdString());
        EXPECT_FALSE(EtatProjection::decoder(texte));
        c().executer(QStringLiteral("UPDATE kv SET value = ? WHERE key = 'oeuvres.etat';"), {texte});
        EXPECT_FALSE(projectionArmee(c()));
    }
    EXPECT_FALSE(EtatProjection::decoder(std::nullopt));
    // A missing or malformed state counts as off without a log line, unlike a check that fails in
    // SQL, which is logged.
    EXPECT_TRUE(journalDuTest().isEmpty()) << journalDuTest().join(QLatin1Char('\n')).toStdString();
}

TEST_F(ProjectionOeuvres, DansLaTransactionDeLAppelantRienNEstValideNiAnnule)
{
    test::ajouterFilm(c(), {.groupKey = "a", .addedTs = 1});
    // A new file already holds the projection of its empty catalogue.
    const auto avant = etat();
    // BEGIN turns autocommit off. The rebuild has to notice this and leave the commit to the
    // caller; if it committed, the ROLLBACK below could not bring back the empty table and the
    // earlier state.
    c().executer(QStringLiteral("BEGIN;"));
    rebatirProjection(c());
    EXPECT_FALSE(c().autocommit());
    EXPECT_EQ(nombre(QStringLiteral("SELECT COUNT(*) FROM oeuvres_vod;")), 1);
    c().executer(QStringLiteral("ROLLBACK;"));
    EXPECT_EQ(nombre(QStringLiteral("SELECT COUNT(*) FROM oeuvres_vod;")), 0);
    EXPECT_EQ(etat(), avant);

    // A failure inside the caller's transaction is passed on without rolling back.
    c().executer(QStringLiteral("BEGIN;"));
    // The predicate names a column that does not exist, so the rebuild's SQL fails. Autocommit
    // must still be off afterwards, as ending the transaction is the caller's decision.
    EXPECT_THROW(rebatirProjection(c(), [](Genre, const QString &) { return QStringLiteral("v.absente = 1"); }),
                 ErreurSql);
    EXPECT_FALSE(c().autocommit());
    c().executer(QStringLiteral("ROLLBACK;"));
}

TEST_F(ProjectionOeuvres, UnEchecRendLaProjectionPrecedenteIntacte)
{
    test::ajouterFilm(c(), {.groupKey = "a", .addedTs = 1});
    rebatirProjection(c());
    const QString avant = *etat();
    test::ajouterFilm(c(), {.groupKey = "b", .addedTs = 2});

    // The fill fails after the old rows were deleted: all of it is rolled back.
    EXPECT_THROW(rebatirProjection(c(), [](Genre g, const QString &alias) {
        // The failure is limited to series, and films keep the normal predicate. A film table
        // refilled with "a" and "b" would hold 2 rows, so the count of 1 below shows that the film
        // side was undone too.
        return g == Genre::series ? QStringLiteral("v.absente = 1") : visibiliteParDefaut(g, alias);
    }),
                 ErreurSql);
    // Autocommit is back on: the rebuild closed the transaction it had opened itself, and the
    // connection can begin another.
    EXPECT_TRUE(c().autocommit());
    EXPECT_EQ(etat(), avant);
    EXPECT_EQ(nombre(QStringLiteral("SELECT COUNT(*) FROM oeuvres_vod;")), 1);

    // The logged rebuild turns the projection off and empties it.
    c().executer(QStringLiteral("ALTER TABLE hidden_categories RENAME TO categories_cachees;"));
    EXPECT_FALSE(refaireProjection(c(), QStringLiteral("essai")));
    EXPECT_FALSE(etat());
    EXPECT_EQ(nombre(QStringLiteral("SELECT COUNT(*) FROM oeuvres_vod;")), 0);
    const QStringList lignes = journalDuTest();
    // Exactly two lines, the cause and then the switch-off. The failed rebatirProjection above
    // therefore logged nothing: it reports by throwing.
    ASSERT_EQ(lignes.size(), 2);
    EXPECT_TRUE(lignes[0].startsWith(
        QStringLiteral("projection: refonte IMPOSSIBLE (essai) : no such table: hidden_categories")))
        << lignes[0].toStdString();
    EXPECT_EQ(lignes[1], QStringLiteral("projection: chemin rapide ETEINT - refonte en echec (essai)"));

    // A state that cannot be checked is logged and counts as off.
    c().executer(QStringLiteral("INSERT INTO kv(key, value) VALUES ('oeuvres.etat', ?);"), {avant});
    EXPECT_FALSE(projectionArmee(c()));
    EXPECT_TRUE(journalDuTest().last().startsWith(
        QStringLiteral("projection: etat illisible (no such table: hidden_categories")));

    c().executer(QStringLiteral("ALTER TABLE categories_cachees RENAME TO hidden_categories;"));
    EXPECT_TRUE(refaireProjection(c(), QStringLiteral("retour")));
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^projection: refonte \\(retour\\) en \\d+ms$"))
                    .match(journalDuTest().last())
                    .hasMatch());
    // Once the table has its name back, the rebuild also takes in film "b", which the failed
    // attempts had left out.
    EXPECT_EQ(nombre(QStringLiteral("SELECT COUNT(*) FROM oeuvres_vod;")), 2);
}

TEST_F(ProjectionOeuvres, LeViderEssaieChaqueTableSeparement)
{
    test::ajouterSerie(c(), {.groupKey = "s", .addedTs = 1});
    rebatirProjection(c());
    // With the film table gone, emptying it fails, and that failure must cost one log line and not
    // keep the series table from being emptied.
    c().executer(QStringLiteral("DROP TABLE oeuvres_vod;"));
    viderProjection(c());
    EXPECT_EQ(nombre(QStringLiteral("SELECT COUNT(*) FROM oeuvres_series;")), 0);
    ASSERT_EQ(journalDuTest().size(), 1);
    EXPECT_TRUE(journalDuTest()[0].startsWith(QStringLiteral("projection: oeuvres_vod NON VIDEE (no such table")));
}

TEST(NomsSql, SeulsDesIdentifiantsEntrentDansLeTexte)
{
    // A row without a category is visible. The last condition leaves out the source named by
    // memo.remplissage. When that key is absent the subquery gives NULL, and "IS NOT NULL" is true
    // for a row that has a source, so none is left out; a plain <> would give NULL and hide them
    // all.
    EXPECT_EQ(visibiliteDeLigne(Genre::vod, QStringLiteral("v")),
              QStringLiteral("((v.cat_id IS NULL OR NOT EXISTS (SELECT 1 FROM hidden_categories h WHERE h.source_id = "
                             "v.source_id AND h.kind = 'vod' AND h.cat_id = v.cat_id)) AND v.source_id IS NOT (SELECT "
                             "CAST(value AS INTEGER) FROM kv WHERE key = 'memo.remplissage'))"));
    // The extra condition is joined with AND inside the outer parentheses, so the result can go
    // into a larger condition without changing its meaning.
    EXPECT_EQ(visibiliteDeLigne(Genre::live, QStringLiteral("c"), QStringLiteral("k")),
              QStringLiteral("(((c.cat_id IS NULL OR NOT EXISTS (SELECT 1 FROM hidden_categories h WHERE h.source_id = "
                             "c.source_id AND h.kind = 'live' AND h.cat_id = c.cat_id)) AND c.source_id IS NOT (SELECT "
                             "CAST(value AS INTEGER) FROM kv WHERE key = 'memo.remplissage')) AND k)"));
    // The alias is written into the SQL text, where it cannot be bound, so anything but a plain
    // identifier throws: a quote, a space, nothing, a leading digit, a dot or a semicolon.
    for (const QString &alias : {QStringLiteral("v'"), QStringLiteral("v v"), QStringLiteral(""),
                                 QStringLiteral("1v"), QStringLiteral("v."), QStringLiteral("v;--")})
        EXPECT_THROW(visibiliteDeLigne(Genre::vod, alias), ErreurEtat) << alias.toStdString();
    EXPECT_THROW(sqlConstruction(Genre::vod, QStringLiteral("1"), QStringLiteral("x; DROP TABLE vod")), ErreurEtat);
    // A target table may carry a schema name, so one dot between two identifiers is accepted here.
    EXPECT_NO_THROW(sqlConstruction(Genre::vod, QStringLiteral("1"), QStringLiteral("temp.oe_neuf_vod")));
    EXPECT_EQ(genreDepuisTexte(QStringLiteral("series")), Genre::series);
    // The whole text must be a known kind; starting with one is not enough.
    EXPECT_FALSE(genreDepuisTexte(QStringLiteral("vod' OR 1")));
}

// ---- the schema steps that build it ---------------------------------------

class PaliersDeProjection : public test::AvecJournal {};

TEST_F(PaliersDeProjection, LaMonteeDUneBaseAncienneArmeLaProjection)
{
    const QString fichier = test::construireBaseALaVersion(chemin(), 32);
    {
        // This scope closes the plain connection before the catalogue opener upgrades the same
        // file.
        auto c = ConnexionSqlite::ouvrir(fichier);
        test::ajouterSource(*c, 1);
        test::ajouterFilm(*c, {.groupKey = "a", .addedTs = 1, .catId = "1"});
        test::ajouterFilm(*c, {.groupKey = "a", .addedTs = 2, .catId = "2"});
        test::ajouterFilm(*c, {.groupKey = "b", .addedTs = 1, .catId = "2"});
        test::ajouterSerie(*c, {.groupKey = "s", .addedTs = 1});
        test::masquerCategorie(*c, 1, QStringLiteral("vod"), QStringLiteral("2"));
        c->executer(QStringLiteral("INSERT INTO tmdb_cache(item_type, group_key, rating) VALUES ('movie', 'a', 8.5);"));
    }
    auto db = ouvrirLeCatalogue(chemin());
    auto &c = db->connexion();
    EXPECT_TRUE(projectionArmee(c));
    // Category 2 is hidden, so "b" disappears while "a" stays through its version in category 1.
    // The state still counts all three films.
    EXPECT_EQ(c.valeur(QStringLiteral("SELECT COUNT(*) FROM oeuvres_vod;"))->entier(), 1);
    EXPECT_EQ(c.valeur(QStringLiteral("SELECT note_tmdb FROM oeuvres_vod WHERE group_key = 'a';"))->reel(), 8.5);
    EXPECT_TRUE(test::kv(c, QStringLiteral("oeuvres.etat"))->endsWith(QStringLiteral("|3|3|1|1|1|1")));
    const QStringList lignes = journal();
    // A file at version 32 goes through both steps in one opening, and each must log its line
    // once.
    EXPECT_EQ(lignes.filter(QRegularExpression(QStringLiteral("^schema: projection d oeuvres batie en \\d+ms$"))).size(),
              1);
    EXPECT_EQ(lignes.filter(QRegularExpression(
                                QStringLiteral("^projection: refonte \\(palier v35 : colonnes de note neuves\\) en \\d+ms$")))
                  .size(),
              1);
}

TEST_F(PaliersDeProjection, SeulLOuvreurDuCatalogueBatitLaProjectionALaMontee)
{
    // The same old file upgraded by each opener, one after the other in one
    // process: the core's own open keeps its stand-in, whatever the catalogue
    // opener did before it.
    struct Cas {
        const char *nom;
        std::function<std::unique_ptr<TorvDb>(const QString &)> ouvrir;
        bool armee;
        qint64 oeuvres;
    };
    // The order matters: the catalogue opener runs first, so anything it left behind in the
    // process would show in the second case.
    const Cas cas[] = {
        {"catalogue", [](const QString &d) { return ouvrirLeCatalogue(d); }, true, 1},
        {"coeur", [](const QString &d) { return TorvDb::open(d); }, false, 0},
    };
    for (const Cas &c : cas) {
        SCOPED_TRACE(c.nom);
        // Each case has its own folder; otherwise the second opener would find a file that the
        // first had already upgraded.
        const QString dossier = chemin(QString::fromLatin1(c.nom));
        {
            auto base = ConnexionSqlite::ouvrir(test::construireBaseALaVersion(dossier, 32));
            test::ajouterSource(*base, 1);
            test::ajouterFilm(*base, {.groupKey = "a", .addedTs = 1});
        }
        auto db = c.ouvrir(dossier);
        EXPECT_EQ(projectionArmee(db->connexion()), c.armee);
        EXPECT_EQ(db->connexion().valeur(QStringLiteral("SELECT COUNT(*) FROM oeuvres_vod;"))->entier(), c.oeuvres);
        // The core's own open leaves the works table empty and writes no state, so the projection
        // counts as off rather than as an empty catalogue.
        EXPECT_EQ(test::kv(db->connexion(), QStringLiteral("oeuvres.etat")).has_value(), c.armee);
    }
}

TEST_F(PaliersDeProjection, LePalier35DonneSesNotesAUneProjectionSansColonnesDeNote)
{
    // Version 34 is the one just before the step under test, so opening the file has to run step
    // 35.
    const QString fichier = test::construireBaseALaVersion(chemin(), 34);
    {
        // The tables as versions before the TMDB notes left them, with a stale row.
        auto c = ConnexionSqlite::ouvrir(fichier);
        c->executer(QStringLiteral(
            "DROP TABLE oeuvres_vod; DROP TABLE oeuvres_series;"
            "CREATE TABLE oeuvres_vod(group_key TEXT PRIMARY KEY, rep INTEGER NOT NULL, rating REAL, added_ts INTEGER, "
            "clean_name TEXT, cat_id TEXT, source_id INTEGER) WITHOUT ROWID;"
            "CREATE TABLE oeuvres_series(group_key TEXT PRIMARY KEY, rep INTEGER NOT NULL, rating REAL, "
            "added_ts INTEGER, clean_name TEXT, cat_id TEXT, source_id INTEGER) WITHOUT ROWID;"
            "INSERT INTO oeuvres_vod(group_key, rep) VALUES ('disparu', 99);"));
        test::ajouterSource(*c, 1);
        test::ajouterFilm(*c, {.groupKey = "a", .addedTs = 1});
        c->executer(
            QStringLiteral("INSERT INTO tmdb_cache(item_type, group_key, rating, vote_count) VALUES ('movie', 'a', 6.5, 40);"));
    }
    auto db = ouvrirLeCatalogue(chemin());
    auto &c = db->connexion();
    EXPECT_TRUE(projectionArmee(c));
    const auto lignes = c.lire(QStringLiteral("SELECT group_key, note_tmdb, votes_tmdb FROM oeuvres_vod;"));
    // One row and not two: the stale "disparu", whose representative 99 matches no film, must go.
    // Adding the note columns is not enough, the rows have to be rebuilt.
    ASSERT_EQ(lignes.size(), 1u);
    EXPECT_EQ(lignes[0][0].texte(), QStringLiteral("a"));
    EXPECT_EQ(lignes[0][1].reel(), 6.5);
    EXPECT_EQ(lignes[0][2].entier(), 40);
    // SQLite drops a table's indexes along with the table, so this one must have been made while
    // the catalogue was opened.
    EXPECT_TRUE(existeDansLeSchema(c, QStringLiteral("idx_oe_series_note")));
}

} // namespace
