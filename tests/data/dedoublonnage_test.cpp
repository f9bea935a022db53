// labels: db
// One row per work: the first row of each group key, then group keys that the
// metadata cache matched to one TMDB identifier merged when their titles say
// they are the same work. Real catalogue files.
#include "data/naming.h"
#include "data/repo/repo.h"
#include "support/connexion_epiee.h"
#include "support/depot_observe.h"
#include "support/oeuvres_de_test.h"

#include <gtest/gtest.h>

using namespace quelso;
using namespace quelso::test;

namespace {

// Checks how catalogue rows of one work are reduced to one, from whole lists down to the
// comparison of two titles. The first two tests write films and cached TMDB entries through the
// fixture's connection, read the rows back and pass them to the repository. One runs a table of
// small merge cases, the other counts the keys looked up in the cache for a limited rail. The last
// test calls static title functions without a database, but it changes the learned labels those
// functions read, so it installs an empty list at both ends.
class Dedoublonnage : public AvecDepot {
protected:
    // Runs one query per id so the rows come back in the order of the ids, which the expected
    // positions depend on. Each id must exist, because the first result row is taken without a
    // check.
    std::vector<LigneSql> lignesDe(const std::vector<qint64> &ids)
    {
        std::vector<LigneSql> lignes;
        for (const qint64 id : ids)
            lignes.push_back(c().lire(QStringLiteral("SELECT * FROM vod WHERE id = ?;"), {id}).at(0));
        return lignes;
    }
};

struct Rangee {
    const char *cle;
    const char *titre;
    // Left empty for a row stored without a year, which is different from a year of 0.
    std::optional<qint64> annee;
    // The TMDB identifier the cache matched the group key to, 0 for none.
    qint64 tmdb = 0;
};

struct CasDeTravail {
    const char *quoi;
    std::vector<Rangee> rangees;
    // The cached title and release year of every matched key of the case.
    const char *titreTmdb;
    // Only used to build the release date of a cached entry, so the 0 in the case without metadata
    // is never written.
    qint64 anneeTmdb;
    // Expected clean_name values in output order, so a wrong order fails as well as a wrong
    // choice.
    QStringList gardes;
    // One entry per kept row: the input index where its work first appears, even when the row kept
    // comes from further down.
    std::vector<qsizetype> positions;
};

} // namespace

TEST_F(Dedoublonnage, UneLigneParOeuvre)
{
    // Two cases show which row survives. In the Arrival case, the row at input index 3 carries the
    // TMDB title once accents are ignored, so it replaces "Arrival MULTI" but takes its position,
    // 1, ahead of "Autre B". In the Léon case the first row stays, although the second has all the
    // words of the TMDB title.
    const std::vector<CasDeTravail> cas{
        {"un titre et lui-meme avec annee et etiquettes",
         {{"inception", "Inception", 2010, 1}, {"inception 2010 4k multi", "Inception 2010 4K MULTI", 2010, 1}},
         "Inception", 2010, {"Inception"}, {0}},
        {"titres francais et anglais de 1994",
         {{"les evades", "Les Évadés", 1994, 2}, {"shawshank", "The Shawshank Redemption", 1994, 2}},
         "The Shawshank Redemption", 1994, {"The Shawshank Redemption"}, {0}},
        {"la meme paire avec une ligne de 1996",
         {{"les evades 96", "Les Évadés", 1996, 3}, {"shawshank 96", "The Shawshank Redemption", 1994, 3}},
         "The Shawshank Redemption", 1994, {"Les Évadés", "The Shawshank Redemption"}, {0, 1}},
        {"le titre TMDB rejoint deux titres voisins",
         {{"leon", "Léon", 1994, 4}, {"leon pro", "Leon The Professional", 1995, 4}},
         "Léon: The Professional", 1994, {"Léon"}, {0}},
        {"une suite sept ans plus tard",
         {{"alien", "Alien", 1979, 5}, {"aliens", "Aliens", 1986, 5}}, "Alien", 1979, {"Alien", "Aliens"}, {0, 1}},
        {"la ligne au titre TMDB prend la place de la premiere",
         {{"autre a", "Autre A", std::nullopt, 0},
          {"arrival multi", "Arrival MULTI", 2016, 6},
          {"autre b", "Autre B", std::nullopt, 0},
          {"arrival", "Arrivál", 2016, 6}},
         "Arrival", 2016, {"Autre A", "Arrivál", "Autre B"}, {0, 1, 2}},
        {"deux lignes au titre TMDB gardent la premiere",
         {{"amelie", "Amélie", 2001, 7}, {"amelie 2001", "Amelie", 2001, 7}}, "Amélie", 2001, {"Amélie"}, {0}},
        {"sans metadonnees rien ne change",
         {{"x", "Inception", 2010, 0}, {"y", "Inception 4K", 2010, 0}}, "", 0, {"Inception", "Inception 4K"}, {0, 1}},
        {"une seule ligne", {{"seule", "Seule", 2000, 8}}, "Seule", 2000, {"Seule"}, {0}},
    };
    qsizetype numero = 0;
    for (const CasDeTravail &k : cas) {
        ++numero;
        std::vector<qint64> ids;
        QSet<QString> fiches;
        for (const Rangee &r : k.rangees) {
            // Group keys of their own for each case.
            const QString cle = QString::number(numero) + QLatin1Char(' ') + QString::fromUtf8(r.cle);
            ids.push_back(ajouterFilm(c(), {.groupKey = cle, .cleanName = QString::fromUtf8(r.titre), .year = r.annee}));
            // A group key gets at most one cached entry, even if a case lists it on several rows.
            // Rows with identifier 0 get none, which leaves them nothing to be merged through.
            if (r.tmdb != 0 && !fiches.contains(cle)) {
                fiches.insert(cle);
                // The case number keeps identifiers apart between cases that share one database:
                // identifier 5 in case 5 becomes 505. This holds while the identifiers in the
                // table stay below 100.
                ajouterFiche(c(), {.groupKey = cle, .tmdbId = numero * 100 + r.tmdb,
                                   .title = QString::fromUtf8(k.titreTmdb),
                                   .releaseDate = QString::number(k.anneeTmdb) + QStringLiteral("-06-01")});
            }
        }
        const RangsDedoublonnes r = repo_->dedupDetaille(lignesDe(ids), QStringLiteral("movie"));
        QStringList gardes;
        for (const LigneSql &l : r.lignes)
            gardes << l.valeur(QStringLiteral("clean_name")).texte();
        EXPECT_EQ(gardes, k.gardes) << k.quoi;
        EXPECT_EQ(r.positions, k.positions) << k.quoi;
        // The rows are read again for the second entry point, and only the number of rows kept is
        // compared.
        EXPECT_EQ(repo_->dedupByWork(lignesDe(ids), QStringLiteral("movie")).size(), k.gardes.size()) << k.quoi;
    }
}

TEST_F(Dedoublonnage, UneRangeeNeCompareQueQuaranteOeuvres)
{
    // 100 rows of 100 works, each matched to a TMDB identifier of its own, and
    // five more rows that repeat group keys already seen.
    std::vector<qint64> ids;
    for (int i = 0; i < 100; ++i) {
        const QString cle = QStringLiteral("oeuvre %1").arg(i);
        ids.push_back(ajouterFilm(c(), {.groupKey = cle, .cleanName = QStringLiteral("Oeuvre %1").arg(i)}));
        ajouterFiche(c(), {.groupKey = cle, .tmdbId = 1000 + i, .title = QStringLiteral("Oeuvre %1").arg(i)});
    }
    std::vector<LigneSql> lignes = lignesDe(ids);
    const std::vector<LigneSql> repetees = lignesDe({ids[0], ids[1], ids[2], ids[3], ids[4]});
    // The list now starts with works 0, 1, 2, 0, 1, 2, 3, 4, 3, 4, 5, so repeats fall inside the
    // stretch the rail reads first.
    lignes.insert(lignes.begin() + 3, repetees.begin(), repetees.end());

    // Not an owner: the connection belongs to the database object, so this pointer is usable only
    // while that object lives. It is set inside the callback, which must have run before the hook
    // is installed below.
    ConnexionEpiee *espion = nullptr;
    auto db = TorvDb::open(chemin(), [&](std::unique_ptr<Connexion> brute) {
        auto e = std::make_unique<ConnexionEpiee>(std::move(brute));
        espion = e.get();
        return e;
    });
    std::vector<qsizetype> clesLues;
    espion->avant = [&](const QString &sql, const Parametres &args) {
        // The query carries one argument besides the group keys, so 41 arguments count as 40 keys.
        if (sql.contains(QStringLiteral("FROM tmdb_cache")))
            clesLues.push_back(qsizetype(args.size()) - 1);
    };
    Repo repo(*db);
    const std::vector<LigneSql> rail = repo.dedupRail(lignes, QStringLiteral("movie"), 20);
    // Stops the test here on a wrong size, since rail[3] is read below.
    ASSERT_EQ(rail.size(), 20u);
    // A single cache query with 40 keys is expected for a rail of 20, not one covering all 100
    // works.
    EXPECT_EQ(clesLues, (std::vector<qsizetype>{40}));
    // The repeated keys are dropped before the works are compared.
    EXPECT_EQ(rail[3].valeur(QStringLiteral("group_key")).texte(), u"oeuvre 3");

    EXPECT_TRUE(repo.dedupRail({}, QStringLiteral("movie"), 20).empty());
    // The limit counts distinct keys, not rows read: with the repeats, the seventh key only turns
    // up on the twelfth row.
    EXPECT_EQ(Repo::dedupByGroup(lignes, 7).size(), 7u);
}

TEST(MemeOeuvre, MotsLegersEtNombres)
{
    // Learned labels add to the light words, so the exact count below needs an empty list first.
    installerEtiquettesApprises({});
    const QSet<QString> legers = Repo::motsSansPoids();
    EXPECT_EQ(legers.size(), 15 + 54);

    struct Cas {
        const char *a;
        const char *b;
        std::optional<qint64> anneeA;
        std::optional<qint64> anneeB;
        std::optional<qint64> anneeTmdb;
        std::optional<QString> titreTmdb;
        bool meme;
    };
    // Equal years alone do not join titles that share a word: "Alien" and "Alien Resurrection"
    // stay apart with 1979 three times, until the TMDB title joins them. For "Blade Runner" the
    // limit is one year from 1982, so 1983 passes and 1984 fails. An empty title is not joined
    // even when the TMDB title equals the other one.
    const std::vector<Cas> cas{
        {"Le Parrain", "Le Parrain 1972 VOSTFR 1080p", 1972, 1972, 1972, std::nullopt, true},
        // Titles made only of light words prove nothing on their own...
        {"The Film", "Film", std::nullopt, std::nullopt, std::nullopt, std::nullopt, false},
        // ...but the TMDB title may still join them.
        {"The Film", "Film", std::nullopt, std::nullopt, std::nullopt, QStringLiteral("The Film"), true},
        // Translated titles need the three years within one of each other.
        {"La Ligne Verte", "The Green Mile", 1999, 2000, 1999, std::nullopt, true},
        {"La Ligne Verte", "The Green Mile", 1999, std::nullopt, 1999, std::nullopt, false},
        {"La Ligne Verte", "The Green Mile", 1999, 2001, 1999, std::nullopt, false},
        // A TMDB title without words joins nothing.
        {"Alien", "Alien Resurrection", 1979, 1979, 1979, QStringLiteral("!!"), false},
        {"Alien", "Alien Resurrection", 1979, 1979, 1979, QStringLiteral("Alien Resurrection"), true},
        // Through the TMDB title, each year within one of the TMDB year.
        {"Blade Runner", "Blade Runner Final Cut", 1982, 1984, 1982, QStringLiteral("Blade Runner: The Final Cut"),
         false},
        {"Blade Runner", "Blade Runner Final Cut", 1982, 1983, 1982, QStringLiteral("Blade Runner: The Final Cut"),
         true},
        {"", "Alien", std::nullopt, std::nullopt, std::nullopt, QStringLiteral("Alien"), false},
    };
    for (const Cas &k : cas) {
        EXPECT_EQ(Repo::memeOeuvre(QString::fromUtf8(k.a), QString::fromUtf8(k.b), k.anneeA, k.anneeB, k.anneeTmdb,
                                   k.titreTmdb),
                  k.meme)
            << k.a << " / " << k.b;
    }
    // Without a TMDB title to help, two titles that share only light words do not match.
    EXPECT_FALSE(Repo::surTitre(QStringLiteral("The Film"), QStringLiteral("Film"), legers));
    // Words come out lower case and without accents, split at the apostrophe and stripped of
    // punctuation. One-letter words and numbers are kept, and the result is a set, so order and
    // repeats are lost.
    EXPECT_EQ(Repo::mots(QStringLiteral("L'Été, 1999: HDR10+")),
              (QSet<QString>{QStringLiteral("l"), QStringLiteral("ete"), QStringLiteral("1999"),
                             QStringLiteral("hdr10")}));

    // A learned provider label is a light word once folded.
    EXPECT_FALSE(Repo::memeOeuvre(QStringLiteral("Dark"), QStringLiteral("Dark NFX"), std::nullopt, std::nullopt,
                                  std::nullopt, std::nullopt));
    // The same pair was refused just above, so the new label alone makes the difference: "NFX"
    // stops counting as a title word and both sides come down to "Dark".
    installerEtiquettesApprises({QStringLiteral("NFX")});
    EXPECT_TRUE(Repo::motsSansPoids().contains(QStringLiteral("nfx")));
    EXPECT_TRUE(Repo::memeOeuvre(QStringLiteral("Dark"), QStringLiteral("Dark NFX"), std::nullopt, std::nullopt,
                                 std::nullopt, std::nullopt));
    // The list outlives this test, so a label left in it would change title comparisons in tests
    // run later in the same process.
    installerEtiquettesApprises({});
}
