// labels: unit
// The in-memory orders of the catalogue pages: by title ignoring case, by
// added time, by panel rating, by Bayesian score, and the test that tells an
// inert Bayesian order from one that ranks.
#include "features/browse/classement_parcours.h"

#include <gtest/gtest.h>

using namespace quelso;

namespace {

BrowseItem item(const QString &cle, std::optional<double> note = std::nullopt, std::optional<qint64> ajout = std::nullopt,
                const QString &titre = {})
{
    BrowseItem i;
    i.groupKey = cle;
    i.title = titre.isEmpty() ? cle : titre;
    i.itemType = QStringLiteral("movie");
    i.rating = note;
    i.addedTs = ajout;
    return i;
}

QStringList cles(const std::vector<BrowseItem> &items)
{
    QStringList l;
    for (const BrowseItem &i : items)
        l << i.groupKey;
    return l;
}

TEST(ClassementParcours, TitresDatesEtNotes)
{
    std::vector<BrowseItem> v{item("B", {}, {}, "Brazil"), item("a", {}, {}, "alien"), item("Z", {}, {}, "Zodiac"),
                              item("e", {}, {}, "Élan")};
    trierParTitre(v);
    // Case ignored; accented letters after the plain alphabet (character codes).
    EXPECT_EQ(cles(v), QStringList({"a", "B", "Z", "e"}));

    std::vector<BrowseItem> d{item("sans"), item("vieux", {}, 10), item("neuf", {}, 30)};
    trierParDateDAjout(d);
    EXPECT_EQ(cles(d), QStringList({"neuf", "vieux", "sans"}));

    std::vector<BrowseItem> n{item("bas", 5.0, 50), item("haut-vieux", 8.0, 10), item("sans", {}, 99),
                              item("haut-neuf", 8.0, 20)};
    trierParNote(n);
    EXPECT_EQ(cles(n), QStringList({"haut-neuf", "haut-vieux", "bas", "sans"}));
}

TEST(ClassementParcours, ScoreBayesien)
{
    NotesBayesiennes notes;
    notes.parametres = ParametresBayesiens{6.0, 100};
    notes.fiches.insert("vote", {8.0, 300});      // (300*8 + 100*6) / 400 = 7.5
    notes.fiches.insert("peu", {9.5, 10});        // (95 + 600) / 110 = 6.318...
    notes.fiches.insert("zero", {9.9, 0});        // no votes: the mean, 6.0
    notes.fiches.insert("sansnote", {0, 100});    // the item's own rating 7: (700+600)/200 = 6.5
    std::vector<BrowseItem> v{item("zero", 9.9, 1), item("peu", 2.0, 1), item("orphelin", 9.0, 5),
                              item("sansnote", 7.0, 1), item("vote", 1.0, 1), item("orphelin2", 9.0, 9)};
    ordonnerParScore(v, notes);
    // Equal scores (6.0: no votes) fall back to the panel rating, then the added time.
    EXPECT_EQ(cles(v), QStringList({"vote", "sansnote", "peu", "zero", "orphelin2", "orphelin"}));

    // Without an answer or its parameters: by panel rating.
    std::vector<BrowseItem> w{item("a", 5.0), item("b", 9.0)};
    ordonnerParScore(w, std::nullopt);
    EXPECT_EQ(cles(w), QStringList({"b", "a"}));
    NotesBayesiennes sansParametres;
    std::vector<BrowseItem> x{item("a", 5.0), item("b", 9.0)};
    ordonnerParScore(x, sansParametres);
    EXPECT_EQ(cles(x), QStringList({"b", "a"}));
}

std::vector<BrowseItem> notes(int n, double premiers, double milieu, double derniers)
{
    std::vector<BrowseItem> v;
    for (int i = 0; i < n; ++i) {
        const double note = i < n / 4 ? premiers : i >= n - n / 4 ? derniers : milieu;
        v.push_back(item(QString::number(i), note));
    }
    return v;
}

TEST(ClassementParcours, ClasseVraiment)
{
    struct Cas {
        std::vector<BrowseItem> items;
        bool attendu;
        const char *nom;
    };
    std::vector<BrowseItem> sansNote = notes(100, 7.0, 7.0, 7.0);
    for (int i = 0; i < 70; ++i)
        sansNote[size_t(i)].rating = std::nullopt;
    for (const Cas &c : {Cas{notes(100, 7.4, 7.2, 6.95), false, "7.4 contre 6.95"},
                         Cas{notes(100, 7.5, 7.2, 7.0), true, "7.5 contre 7.0"},
                         Cas{notes(39, 7.0, 7.0, 7.0), true, "39 notes"},
                         Cas{notes(40, 7.0, 7.0, 7.0), false, "40 notes plates"},
                         // Only positive ratings count: 30 of them decide nothing.
                         Cas{sansNote, true, "30 notes positives"}})
        EXPECT_EQ(classeVraiment(c.items), c.attendu) << c.nom;
}

} // namespace
