// labels: db
// Keeping the projection and its cross tables in step with one category on a
// real file: the repairs compared with full rebuilds, what refuses them, the
// re-stamping, and the start-up check.
#include "core/db.h"
#include "data/projection/croisements.h"
#include "data/projection/croisements_par_tranches.h"
#include "data/projection/projection_oeuvres.h"
#include "data/projection/reparations.h"
#include "support/echec.h"
#include "support/journal_de_test.h"
#include "support/oeuvres_de_test.h"

#include <gtest/gtest.h>

using namespace quelso;

namespace {

// Each test starts from agreement: the projection is armed and the cross tables are stamped
// against it, so whatever differs later comes from the change the test makes itself. The helpers
// read whole tables as text rows, which lets one list comparison stand for a check of the full
// content.
class Reparations : public test::AvecCatalogue {
protected:
    void SetUp() override
    {
        test::AvecCatalogue::SetUp();
        test::ajouterSource(c(), 1);
        test::ajouterSource(c(), 2);
        // "jardin" in categories 1 and 2, "brume" in category 1 only, "libre"
        // without category, "voisin" in category 1 of the other source.
        jardin1_ = test::ajouterFilm(c(), {.groupKey = "jardin", .addedTs = 100, .versionLabel = "VOSTFR", .catId = "1"});
        jardin2_ = test::ajouterFilm(c(), {.groupKey = "jardin", .addedTs = 300, .versionLabel = "MULTI 4K", .catId = "2"});
        test::ajouterFilm(c(), {.groupKey = "brume", .addedTs = 50, .versionLabel = "4K DV", .catId = "1"});
        test::ajouterFilm(c(), {.groupKey = "libre", .addedTs = 10});
        test::ajouterFilm(c(), {.groupKey = "voisin", .addedTs = 20, .catId = "1", .sourceId = 2});
        test::ajouterSerie(c(), {.groupKey = "saga", .addedTs = 5, .versionLabel = "VOSTFR", .catId = "1"});
        // The rating and vote count must be in the cache before the projection is built, because
        // the first test reads them back from the projected row as 7.7 and 420.
        c().executer(QStringLiteral("INSERT INTO tmdb_cache(item_type, group_key, tmdb_id, rating, vote_count, "
                                    "fetched_at) VALUES ('movie', 'jardin', 1, 7.7, 420, 0);"));
        // The order matters: the cross tables are derived from the projection and tied to its
        // state, so they can be built only once the projection exists. A fatal failure here makes
        // the framework skip the test body.
        rebatirProjection(c());
        ASSERT_TRUE(refaireCroisements(c(), QStringLiteral("essai")));
    }

    std::optional<QString> kv(const char *cle) { return test::kv(c(), QString::fromLatin1(cle)); }
    QStringList projection() { return test::lignesDe(c(), QStringLiteral("oeuvres_vod")); }
    QStringList classes() { return test::lignesDe(c(), QStringLiteral("oeuvres_vod_classe"), QStringLiteral("classe, group_key")); }

    // What a full rebuild gives now, the tables being put back afterwards.
    std::pair<QStringList, QStringList> parRefonteComplete()
    {
        // The savepoint lets the rebuild overwrite the real tables and then be undone. Rolling
        // back to a savepoint leaves it open, hence the release that follows; without it the
        // connection would stay inside a transaction and later autocommit checks would fail.
        c().executer(QStringLiteral("SAVEPOINT comparaison;"));
        rebatirProjection(c());
        creerTablesCroisements(c());
        // Emptied first so that the expected rows come from the fill alone and not from rows of
        // the earlier state.
        c().executer(QStringLiteral("DELETE FROM oeuvres_vod_classe;"));
        remplirCroisements(c(), Genre::vod, visibiliteParDefaut(Genre::vod, QStringLiteral("v")));
        // Both lists are read into memory before the rollback, which would otherwise take the
        // rebuilt rows away.
        auto attendu = std::pair{projection(), classes()};
        c().executer(QStringLiteral("ROLLBACK TO comparaison; RELEASE comparaison;"));
        return attendu;
    }

    qint64 jardin1_ = 0;
    qint64 jardin2_ = 0;
};

// Compares the repair of one category with a rebuild from nothing, after each of three visibility
// changes. It also checks the chain of states: repairing the projection makes the cross tables
// stale, and repairing those makes them servable again.
TEST_F(Reparations, MasquerPuisMontrerUneCategorieEgaleUneRefonteComplete)
{
    struct Etape {
        const char *nom;
        bool masquer;
        const char *categorie;
    };
    // The steps build on each other. Hiding 2 leaves "jardin" its category 1 film; hiding 1 as
    // well removes "jardin" and "brume" from source 1; showing 1 again brings both back while 2
    // stays hidden.
    for (const Etape &e : {Etape{"jardin garde sa version de la categorie 1", true, "2"},
                           Etape{"brume disparait, jardin aussi", true, "1"},
                           Etape{"brume et jardin reviennent", false, "1"}}) {
        SCOPED_TRACE(e.nom);
        // Read before the visibility changes and checked further down: it proves that the later
        // loss of servability comes from this step and not from an earlier one.
        const bool servables = croisementsServables(c());
        (e.masquer ? test::masquerCategorie : test::montrerCategorie)(c(), 1, QStringLiteral("vod"),
                                                                      QString::fromLatin1(e.categorie));
        // Computed after the category change but before the repair. The rollback inside puts the
        // outdated rows back, so the repair still has real work to do.
        const auto attendu = parRefonteComplete();
        EXPECT_GE(reparerProjection(c(), Genre::vod, 1, QString::fromLatin1(e.categorie)), 0);
        EXPECT_EQ(projection(), attendu.first);
        EXPECT_TRUE(projectionArmee(c()));
        // The stored state carries its own count of works, which must follow the repaired rows; a
        // count left from before would no longer describe the table.
        EXPECT_EQ(EtatProjection::decoder(kv("oeuvres.etat"))->oeuvres, comptesProjetes(c()));
        // The cross tables were built against the previous state.
        EXPECT_FALSE(croisementsServables(c()));
        EXPECT_TRUE(servables);

        // Runs second because it works from the repaired projection and takes its new state as the
        // reference.
        EXPECT_GE(reparerCroisements(c(), Genre::vod, 1, QString::fromLatin1(e.categorie)), 0);
        EXPECT_EQ(classes(), attendu.second);
        EXPECT_TRUE(croisementsServables(c()));
        // Temporary tables live as long as the connection, so a working table left by one repair
        // would still be there when the next one starts.
        EXPECT_EQ(nombre(QStringLiteral("SELECT COUNT(*) FROM sqlite_temp_master WHERE name LIKE 'oe%touchees';")), 0);
    }
    // After the first step "jardin" was shown through its category 1 row,
    // with its TMDB note kept.
    test::montrerCategorie(c(), 1, QStringLiteral("vod"), QStringLiteral("1"));
    // The loop already ended with category 1 shown and 2 hidden. Setting the same visibility again
    // and repairing must leave "jardin" on its category 1 row.
    test::masquerCategorie(c(), 1, QStringLiteral("vod"), QStringLiteral("2"));
    reparerProjection(c(), Genre::vod, 1, QStringLiteral("2"));
    const auto jardin = c().lire(QStringLiteral("SELECT rep, note_tmdb, votes_tmdb FROM oeuvres_vod WHERE group_key = 'jardin';"));
    ASSERT_EQ(jardin.size(), 1u);
    // Category 2 is hidden, so the film that represents the work has to be the first one inserted,
    // not the "MULTI 4K" one.
    EXPECT_EQ(jardin[0][0].entier(), jardin1_);
    EXPECT_EQ(jardin[0][1].reel(), 7.7);
    EXPECT_EQ(jardin[0][2].entier(), 420);
}

// A repair called inside an open transaction must join it: it neither commits nor ends it, and the
// caller's rollback restores the rows and the stored state together.
TEST_F(Reparations, DansLaTransactionDeLAppelantSonAnnulationDefaitTout)
{
    const QStringList avant = projection();
    const auto etat = kv("oeuvres.etat");
    c().executer(QStringLiteral("BEGIN;"));
    test::masquerCategorie(c(), 1, QStringLiteral("vod"), QStringLiteral("2"));
    reparerProjection(c(), Genre::vod, 1, QStringLiteral("2"));
    EXPECT_FALSE(c().autocommit()); // commit is the caller's
    // Without this check the equality after the rollback would prove nothing, since a repair that
    // changed no row would pass it too.
    EXPECT_NE(projection(), avant);
    c().executer(QStringLiteral("ROLLBACK;"));
    EXPECT_EQ(projection(), avant);
    EXPECT_EQ(kv("oeuvres.etat"), etat);
}

// The stored state is what a repair starts from. When it is absent the repair must refuse, and
// must not write one, since that would declare a half-filled table usable.
TEST_F(Reparations, UneProjectionSansEtatNEstPasRepareeNiArmee)
{
    // A sliced build holds the token: no state, tables half copied.
    c().executer(QStringLiteral("DELETE FROM kv WHERE key = 'oeuvres.etat';"
                                "INSERT INTO kv VALUES ('oeuvres.chantier', 'tranches|1-1');"
                                "DELETE FROM oeuvres_vod WHERE group_key = 'brume';"));
    // This snapshot already lacks "brume". A rebuild slipped in place of the refusal would bring
    // it back and break the comparison below.
    const QStringList avant = projection();
    test::masquerCategorie(c(), 1, QStringLiteral("vod"), QStringLiteral("2"));
    EXPECT_TRUE(test::messageDEchec<ReparationRefusee>([&] { reparerProjection(c(), Genre::vod, 1, QStringLiteral("2")); })
                    .startsWith(QStringLiteral("reparation refuse : aucun etat de projection")));
    // The refusal must not leave behind a transaction that the repair opened for itself.
    EXPECT_TRUE(c().autocommit());
    EXPECT_FALSE(kv("oeuvres.etat"));
    EXPECT_EQ(projection(), avant);
    // In the caller's transaction the refusal leaves it open for the caller.
    c().executer(QStringLiteral("BEGIN;"));
    EXPECT_TRUE(test::echecDe<ReparationRefusee>([&] { reparerProjection(c(), Genre::vod, 1, QStringLiteral("2")); }));
    EXPECT_FALSE(c().autocommit());
    c().executer(QStringLiteral("ROLLBACK;"));
}

TEST_F(Reparations, LesCroisementsIncompletsOuSansProjectionNeSontPasRepares)
{
    // The text starts with a space because the name of the operation comes before it: "reparation"
    // for a repair, "re-tamponnage" for a re-stamp. Both share the same refusal.
    const QString refus = QStringLiteral(" refuse : une refonte des croisements est en cours ou a ete interrompue, les "
                                         "tables ne sont pas completes");
    // Emptying the tables leaves a mark in kv, and that mark, not the row count, is what makes the
    // repair refuse.
    viderCroisements(c()); // "tables videes"
    EXPECT_EQ(kv("oeuvres.classes.chantier"), QStringLiteral("tables videes"));
    EXPECT_EQ(test::messageDEchec<ReparationRefusee>([&] { reparerCroisements(c(), Genre::vod, 1, QStringLiteral("2")); }),
              QStringLiteral("reparation") + refus);
    EXPECT_TRUE(c().autocommit());

    const qsizetype debut = journal().size();
    // Unlike the repair, the re-stamp does not throw to its caller: it logs the cause, then logs
    // that the cross tables are switched off.
    reestampillerCroisements(c(), QStringLiteral("lot de masquage live (source 1)"));
    EXPECT_EQ(journal().mid(debut),
              (QStringList{QStringLiteral("croisements: re-tamponnage IMPOSSIBLE (lot de masquage live (source 1)) : "
                                          "re-tamponnage")
                               + refus,
                           QStringLiteral("croisements: ETEINTS - re-tamponnage en echec (lot de masquage live (source "
                                          "1))")}));
    // No stamp may survive the failure, or empty tables could be taken for servable ones.
    EXPECT_FALSE(kv("oeuvres.classes"));

    // The mark is removed so that the next refusals can come only from the projection being off.
    c().executer(QStringLiteral("DELETE FROM kv WHERE key = 'oeuvres.classes.chantier';"));
    desarmerProjection(c(), QStringLiteral("essai"));
    EXPECT_EQ(test::messageDEchec<ProjectionEteinte>([&] { reparerCroisements(c(), Genre::vod, 1, QStringLiteral("2")); }),
              QStringLiteral("projection d oeuvres eteinte : croisements non repares"));
    reestampillerCroisements(c(), QStringLiteral("r"));
    EXPECT_TRUE(journalContient(QStringLiteral("croisements: re-tamponnage IMPOSSIBLE (r) : projection d oeuvres eteinte")));
}

TEST_F(Reparations, UnReTamponnageRendLesCroisementsServablesSansToucherUneLigne)
{
    // A new film in a hidden category changes the projection state but no
    // work: the one-go rebuild leaves the cross tables stale, a re-stamp
    // makes them serve again.
    test::masquerCategorie(c(), 1, QStringLiteral("live"), QStringLiteral("9"));
    test::masquerCategorie(c(), 1, QStringLiteral("vod"), QStringLiteral("7"));
    test::ajouterFilm(c(), {.groupKey = "cache", .catId = "7"});
    refaireProjection(c(), QStringLiteral("essai"));
    // Taken after the projection rebuild and before the re-stamp, so the later comparison isolates
    // what the re-stamp does.
    const QStringList avant = classes();
    EXPECT_FALSE(croisementsServables(c()));

    reestampillerCroisements(c(), QStringLiteral("lot de masquage live (source 1)"));
    EXPECT_TRUE(journalContient(QStringLiteral("croisements: re-tamponnes (lot de masquage live (source 1))")));
    EXPECT_TRUE(croisementsServables(c()));
    EXPECT_EQ(classes(), avant);
    // A re-stamp vouches for rows it does not recompute. Comparing them with a full rebuild shows
    // that the claim is true here, not merely that the rows stayed put.
    EXPECT_EQ(classes(), parRefonteComplete().second);
}

TEST_F(Reparations, LaVerificationDuDemarrage)
{
    // In agreement: nothing logged, nothing rebuilt.
    qsizetype debut = journal().size();
    // The result is true when state and catalogue agree, and false when a rebuild had to be tried,
    // whether or not it succeeded.
    EXPECT_TRUE(verifierProjection(c()));
    EXPECT_TRUE(journal().mid(debut).isEmpty());

    struct Cas {
        const char *nom;
        QString sql;
    };
    const QString jardin1 = QString::number(jardin1_);
    // The cases run on one database, each damaging what the previous rebuild put right. Deleting
    // the first film leaves the highest id unchanged, so a check on that id alone would miss it.
    // The last two touch no film or series row, yet must count as disagreement.
    for (const Cas &k : {Cas{"sans etat", QStringLiteral("DELETE FROM kv WHERE key = 'oeuvres.etat';")},
                         Cas{"etat illisible", QStringLiteral("UPDATE kv SET value = '1|x' WHERE key = 'oeuvres.etat';")},
                         Cas{"ligne effacee sous le plus grand id",
                             QStringLiteral("DELETE FROM vod WHERE id = ") + jardin1 + QLatin1Char(';')},
                         Cas{"nouveau film", QStringLiteral("INSERT INTO vod(source_id, stream_id, name, clean_name, "
                                                            "group_key) VALUES (1, 'n', 'n', 'n', 'n');")},
                         Cas{"epoque", QStringLiteral("INSERT OR REPLACE INTO kv VALUES ('catalogue.epoque', '3');")},
                         Cas{"categorie masquee", QStringLiteral("INSERT INTO hidden_categories(source_id, kind, cat_id) "
                                                                 "VALUES (2, 'series', '4');")}}) {
        SCOPED_TRACE(k.nom);
        c().executer(k.sql);
        debut = journal().size();
        EXPECT_FALSE(verifierProjection(c()));
        const QStringList lignes = journal().mid(debut);
        ASSERT_EQ(lignes.size(), 2);
        EXPECT_EQ(lignes.at(0), QStringLiteral("projection: DESACCORD avec le catalogue (demarrage) - refonte"));
        EXPECT_TRUE(lignes.at(1).startsWith(QStringLiteral("projection: refonte (demarrage) en ")));
        EXPECT_TRUE(projectionArmee(c()));
        EXPECT_EQ(EtatProjection::decoder(kv("oeuvres.etat"))->catalogue, comptesCatalogue(c()));
        // A second check finds agreement, which proves that the rebuild settled the matter and
        // gives the next case a sound starting point.
        EXPECT_TRUE(verifierProjection(c()));
    }

    // Reading fails: logged as unreadable; the rebuild fails too and leaves
    // the projection off and empty.
    c().executer(QStringLiteral("ALTER TABLE hidden_categories RENAME TO cachees;"));
    debut = journal().size();
    EXPECT_FALSE(verifierProjection(c()));
    const QStringList lignes = journal().mid(debut);
    // A minimum and not an exact count, because the failed rebuild may log more than the two lines
    // examined here.
    ASSERT_GE(lignes.size(), 2);
    EXPECT_TRUE(lignes.at(0).startsWith(QStringLiteral("projection: garde lourde ILLISIBLE (demarrage : ")));
    EXPECT_TRUE(lignes.at(0).endsWith(QStringLiteral(") - refonte")));
    EXPECT_TRUE(lignes.at(1).startsWith(QStringLiteral("projection: refonte IMPOSSIBLE (demarrage) : ")));
    EXPECT_FALSE(kv("oeuvres.etat"));
    EXPECT_EQ(nombre(QStringLiteral("SELECT COUNT(*) FROM oeuvres_vod;")), 0);
}

} // namespace
