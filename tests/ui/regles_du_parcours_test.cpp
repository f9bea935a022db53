// labels: unit
// The catalogue pages' measures and texts: the grid geometry of a few widths,
// scales and title settings, the hero's period read from stored preferences,
// the grid titles and count lines in both languages, and the card lines.
#include "core/prefs.h"
#include "features/browse/regles_du_parcours.h"
#include "support/journal_de_test.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace quelso;
using namespace quelso::parcours;
using namespace quelso::test;
using Mode = BrowseScaffoldState::Mode;

namespace {

TEST(ReglesDuParcours, GeometrieDeLaGrille)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Expected values follow one calculation. 1200 less two margins of 48 leaves 1104; the cap of
    // 172 plus a gap of 14 makes 186, and 1104 / 186 rounds up to 6 columns. Five gaps take 70, so
    // a cell is 1034 / 6 = 172.333 wide. Its height is 1.5 times that, 258.5, plus 44 when titles
    // are shown.
    struct Cas {
        // A scale that is NaN, zero, negative or infinite expects the same grid as scale 1. A
        // width of 50 is smaller than its two margins; the usable width is then held at 1, which
        // gives a height of 1.5 + 44 = 45.5.
        double largeur, marge, k, echelle;
        bool titres;
        int colonnes;
        // A ratio of 0 in the table means that no figure is given: the check then uses the width
        // and height just returned. With a factor of 2 the 44 for titles doubles to 88, while the
        // four gaps still take 56.
        double cellule, hauteur, rapport;
    } cas[] = {
        {1200, 48, 1, 1, true, 6, 172.333, 302.5, 0.5697},
        {1200, 48, 1, 1, false, 6, 172.333, 258.5, 2.0 / 3.0},
        {1200, 48, 1, nan, true, 6, 172.333, 302.5, 0.5697},
        {1200, 48, 1, 0, true, 6, 172.333, 302.5, 0.5697},
        {1200, 48, 1, -2, true, 6, 172.333, 302.5, 0.5697},
        {1200, 48, 1, std::numeric_limits<double>::infinity(), true, 6, 172.333, 302.5, 0.5697},
        // A usable width below cap + 14 gives one column as wide as that width.
        {200, 48, 1, 1, true, 1, 104, 200, 104 / 200.0},
        {50, 48, 1, 1, true, 1, 1, 45.5, 1 / 45.5},
        // Larger posters and the salon factor.
        {1200, 48, 1, 1.5, true, 5, (1104 - 56) / 5.0, 1.5 * (1104 - 56) / 5.0 + 44, 0},
        {1920, 96, 2, 1, true, 5, (1728 - 56) / 5.0, 1.5 * (1728 - 56) / 5.0 + 88, 0},
    };
    for (const Cas &c : cas) {
        SCOPED_TRACE(testing::Message() << c.largeur << " " << c.echelle << " " << c.titres);
        const GeometrieDeGrille g = grille(c.largeur, c.marge, c.k, c.echelle, c.titres);
        EXPECT_EQ(g.colonnes, c.colonnes);
        // The table rounds 172.333 to three decimals, hence a tolerance in place of an exact
        // comparison.
        EXPECT_NEAR(g.largeurCellule, c.cellule, 0.01);
        EXPECT_NEAR(g.hauteurCellule, c.hauteur, 0.01);
        EXPECT_NEAR(g.rapport, c.rapport ? c.rapport : g.largeurCellule / g.hauteurCellule, 0.0005);
        // The cap has to stay positive even for the unusable scales, since the number of columns
        // is derived from it.
        EXPECT_GT(g.plafond, 0);
    }
    // An unusable scale counts as 1 and leaves the base of 172. The next line multiplies both
    // factors: 172 × 1.25 × 2 = 430.
    EXPECT_DOUBLE_EQ(plafondCellule(nan, 1), 172);
    EXPECT_DOUBLE_EQ(plafondCellule(1.25, 2), 430);
    EXPECT_DOUBLE_EQ(decalagePlaques(1), 12);
    EXPECT_DOUBLE_EQ(hauteurRailAffiches(1.5), 439.5);
}

TEST(ReglesDuParcours, RangeesEtPlaques)
{
    // The 162 is the item width of 150 plus a gap of 12; 1200 / 162 is 7.4, rounded up to 8, and
    // one more is added.
    EXPECT_EQ(plaquesPour(1200, 150), 9);   // ceil(1200 / 162) + 1
    EXPECT_EQ(plaquesPour(4000, 150), 12);  // at most 12
    // A wider item takes 312 with its gap: 1200 / 312 rounds up to 4, plus one.
    EXPECT_EQ(plaquesPour(1200, 300), 5);
    EXPECT_EQ(premierEcran(20, 1200, kPasReprise), 7); // ceil(1900 / 312)
    // The number of items bounds the result, so a short or empty row does not ask for more than it
    // has.
    EXPECT_EQ(premierEcran(3, 1200, kPasReprise), 3);
    EXPECT_EQ(premierEcran(0, 1200, kPasReprise), 0);
    // A smaller step lets more items in: 1900 / 162 is 11.7, rounded up to 12, well below the 50
    // available.
    EXPECT_EQ(premierEcran(50, 1200, 162), 12);
}

// Adds nothing to its base; it gives the suite its own name and access to chemin(), where the test
// opens its database.
class CadenceDuBandeau : public DossierTemporaire {};

TEST_F(CadenceDuBandeau, DepuisLesPreferencesStockees)
{
    // Declared before prefs, which is built on it, so that it is destroyed after prefs.
    auto db = TorvDb::open(chemin());
    TorvPrefs prefs(*db);
    // The order matters because all cases share one store: the absent value has to come first,
    // before anything is written. The positive rows fit twice the stored seconds, held between
    // 8000 and 120000 ms: 2 would give 4000 and is raised to 8000, 30 gives 60000, 200 would give
    // 400000 and is cut. Zero and below give 0, and an absent value acts like 8.
    struct Cas {
        const char *stocke;
        int ms;
    } cas[] = {{nullptr, 16000}, {"2", 8000}, {"0", 0}, {"-3", 0}, {"8", 16000}, {"30", 60000}, {"200", 120000}};
    for (const Cas &c : cas) {
        SCOPED_TRACE(c.stocke ? c.stocke : "absent");
        if (c.stocke)
            prefs.set(QStringLiteral("pref.hero_rotation_s"), c.stocke);
        // Read again after each write through the same prefs object, so a value kept from an
        // earlier case would fail here.
        EXPECT_EQ(cadenceBandeau(prefs.heroRotationSeconds()), c.ms);
    }
}

TEST(ReglesDuParcours, TitresDeGrilleEtCompte)
{
    // Only category 7 is known. Category 9 in the table therefore falls back on the generic
    // "Catégorie" or "Category", while its scroll key still carries the id.
    const std::vector<std::pair<QString, QString>> cats{{QStringLiteral("7"), QStringLiteral("Action FR")}};
    struct Cas {
        Mode mode;
        std::optional<QString> cat, genre;
        // The key has one expected value for both languages, so a remembered scroll position does
        // not depend on the language. A genre grid without a genre keeps the bare prefix "genre:".
        const char *fr, *en, *cle;
    } cas[] = {
        {Mode::news, {}, {}, "Nouveautés sur QUELSO", "New on QUELSO", "news"},
        {Mode::top100, {}, {}, "Top 100", "Top 100", "top100"},
        {Mode::category, QStringLiteral("7"), {}, "Action FR", "Action FR", "cat:7"},
        {Mode::category, QStringLiteral("9"), {}, "Catégorie", "Category", "cat:9"},
        {Mode::genre, {}, QStringLiteral("Drame"), "Drame", "Drame", "genre:Drame"},
        {Mode::genre, {}, {}, "Genres", "Genres", "genre:"},
        {Mode::sansGenre, {}, {}, "Non identifiés", "Unidentified", "sansgenre"},
        {Mode::tout, {}, {}, "Tout le catalogue", "Whole catalogue", "tout"},
    };
    for (const Cas &c : cas) {
        EXPECT_EQ(titreGrille(c.mode, c.cat, cats, c.genre, true), QString::fromUtf8(c.fr));
        EXPECT_EQ(titreGrille(c.mode, c.cat, cats, c.genre, false), QString::fromUtf8(c.en));
        EXPECT_EQ(cleDeDefilement(c.mode, c.cat, c.genre), QString::fromUtf8(c.cle));
        // Sorted otherwise or filtered, only the news grid is named anew: the whole catalogue.
        const bool news = c.mode == Mode::news;
        // The last argument, left out in the calls above, says that the grid is sorted otherwise
        // or filtered. Only the title is tested with it.
        EXPECT_EQ(titreGrille(c.mode, c.cat, cats, c.genre, true, true),
                  news ? QStringLiteral("Tout le catalogue") : QString::fromUtf8(c.fr));
        EXPECT_EQ(titreGrille(c.mode, c.cat, cats, c.genre, false, true),
                  news ? QStringLiteral("Whole catalogue") : QString::fromUtf8(c.en));
    }
    // Zero is singular in French and plural in English. While an import runs the count is left out
    // altogether, as the row with 12 shows.
    struct Compte {
        qint64 n;
        bool import;
        const char *fr, *en;
    } comptes[] = {
        {0, false, "0 titre chargé", "0 titles loaded"},
        {1, false, "1 titre chargé", "1 title loaded"},
        {2, false, "2 titres chargés", "2 titles loaded"},
        {12, true, "mise à jour…", "updating…"},
    };
    for (const Compte &c : comptes) {
        EXPECT_EQ(ligneDeCompte(c.n, c.import, true), QString::fromUtf8(c.fr));
        EXPECT_EQ(ligneDeCompte(c.n, c.import, false), QString::fromUtf8(c.en));
    }
    // Thousands are grouped the way each language writes them.
    EXPECT_TRUE(ligneDeCompte(2000, false, false).startsWith(QStringLiteral("2,000 ")));
    EXPECT_NE(ligneDeCompte(2000, false, true), ligneDeCompte(2000, false, false));
}

TEST(ReglesDuParcours, LignesDesCartes)
{
    // A rating of 0 counts as no rating, and a hidden one leaves the year alone, without a
    // separator. Ratings keep one decimal, so 8 reads "8,0" in French and "8.0" in English.
    struct Carte {
        std::optional<double> note;
        std::optional<qint64> annee;
        bool noteMontree;
        const char *fr, *en;
    } cartes[] = {
        {7.4, 2019, true, "Note 7,4 · 2019", "Rating 7.4 · 2019"},
        {0, 2019, true, "2019", "2019"},
        {7.4, 2019, false, "2019", "2019"},
        {std::nullopt, std::nullopt, true, "", ""},
        {8, std::nullopt, true, "Note 8,0", "Rating 8.0"},
    };
    for (const Carte &c : cartes) {
        EXPECT_EQ(sousTitreCarte(c.note, c.annee, c.noteMontree, true), QString::fromUtf8(c.fr));
        EXPECT_EQ(sousTitreCarte(c.note, c.annee, c.noteMontree, false), QString::fromUtf8(c.en));
    }
    // Built in French and then passed to both language calls: a given status is shown as it
    // stands, so the English line below also starts with the French text.
    const QString attente = statutSansEpisode(false, true);
    // A status takes the place of the season and episode. Without one, both numbers are needed, so
    // a season alone gives an empty line. Numbers are padded to two digits but not cut: 123 stays
    // "E123".
    struct Reprise {
        std::optional<QString> statut;
        std::optional<int> saison, episode, minutes;
        const char *fr, *en;
    } reprises[] = {
        {std::nullopt, std::nullopt, std::nullopt, 12, "Encore 12 min", "12 min left"},
        {std::nullopt, 1, 2, std::nullopt, "S01 · E02", "S01 · E02"},
        {std::nullopt, 10, 123, 5, "S10 · E123 · Encore 5 min", "S10 · E123 · 5 min left"},
        {std::nullopt, 1, std::nullopt, std::nullopt, "", ""},
        {attente, 1, 2, 3, "Récupération de l'épisode… · Encore 3 min", "Récupération de l'épisode… · 3 min left"},
    };
    for (const Reprise &r : reprises) {
        EXPECT_EQ(sousTitreReprise(r.statut, r.saison, r.episode, r.minutes, true), QString::fromUtf8(r.fr));
        EXPECT_EQ(sousTitreReprise(r.statut, r.saison, r.episode, r.minutes, false), QString::fromUtf8(r.en));
    }
    // The first argument chooses between an episode that is unavailable and one still being
    // fetched, the second chooses the language.
    EXPECT_EQ(statutSansEpisode(true, true), QStringLiteral("Épisode indisponible"));
    EXPECT_EQ(statutSansEpisode(true, false), QStringLiteral("Episode unavailable"));
    EXPECT_EQ(statutSansEpisode(false, false), QStringLiteral("Fetching the episode…"));
    EXPECT_DOUBLE_EQ(progressionBornee(1.7), 1);
    EXPECT_DOUBLE_EQ(progressionBornee(-0.2), 0);
    EXPECT_DOUBLE_EQ(progressionBornee(0.25), 0.25);
    // NaN needs its own case, since it is neither below 0 nor above 1 and would slip past a test
    // of the two bounds.
    EXPECT_DOUBLE_EQ(progressionBornee(std::numeric_limits<double>::quiet_NaN()), 0);
}

TEST(ReglesDuParcours, MemesEntrees)
{
    // Two separate objects of the same type, alive for the whole test because the lists hold only
    // their addresses.
    QObject a, b;
    const QVariantList base{true, 12.5, QStringLiteral("Reprendre"), QVariant::fromValue(&a)};
    // The second list is built anew, so equality comes from the values, and for the object from
    // its address.
    EXPECT_TRUE(memesEntrees(base, QVariantList{true, 12.5, QStringLiteral("Reprendre"), QVariant::fromValue(&a)}));
    EXPECT_FALSE(memesEntrees(base, QVariantList{true, 12.5, QStringLiteral("Reprendre"), QVariant::fromValue(&b)}));
    EXPECT_FALSE(memesEntrees(base, QVariantList{false, 12.5, QStringLiteral("Reprendre"), QVariant::fromValue(&a)}));
    EXPECT_FALSE(memesEntrees(base, QVariantList{true, 12.5, QStringLiteral("Resume"), QVariant::fromValue(&a)}));
    // A missing last entry makes the lists differ even though the entries they share are equal.
    EXPECT_FALSE(memesEntrees(base, QVariantList{true, 12.5, QStringLiteral("Reprendre")}));
    // Lists are never equal by content: a new snapshot rebuilds the rows.
    EXPECT_FALSE(memesEntrees(QVariantList{QVariantList{1}}, QVariantList{QVariantList{1}}));
}

} // namespace
