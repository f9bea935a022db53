// labels: unit
// The end card's start: credits from the skip times or a last chapter named
// like credits, the machine's window rule, and the memo on its three inputs.
#include "features/player/debut_de_carte.h"

#include <gtest/gtest.h>

using namespace quelso;
using std::chrono::seconds;

namespace {

// Checks two answers worked out from a length, optional skip times and a chapter list: where the
// credits are known to begin, and where the end card starts. A table runs _genericConnu and the
// memo's _endCardStart on the same inputs, because they differ when the credits are unknown or too
// early, and the card then starts 30 s before the end. The second test keeps one memo across calls
// and reads calculs(), which tells a new computation from a stored answer even when both give the
// same time.
QList<Chapitre> chapitres(std::initializer_list<std::pair<double, const char *>> liste)
{
    QList<Chapitre> l;
    for (const auto &[t, titre] : liste)
        l.append(Chapitre{t, titre ? std::optional<QString>(QString::fromUtf8(titre)) : std::nullopt});
    return l;
}

// The count returned is in milliseconds, whatever the name says, so the tables expect 50'000 for
// 50 s. An empty duration stays empty and can be compared with std::nullopt.
std::optional<qint64> enSecondes(std::optional<DureeDeCarte> d)
{
    return d ? std::optional<qint64>(std::chrono::duration_cast<std::chrono::milliseconds>(*d).count())
             : std::nullopt;
}

TEST(DebutDeCarte, GeneriqueConnuEtFenetre)
{
    struct Cas
    {
        const char *nom;
        double duree;
        std::optional<double> edStart;
        QList<Chapitre> chapitres;
        std::optional<qint64> generiqueMs, debutMs;
    };
    // A chapter title alone is not enough: "Credits" at 2400 of 2520 s, 120 s before the end, is
    // accepted, but at 2200, 320 s before it, it is not.
    const Cas cas[] = {
        {"credits chapter", 60, {}, chapitres({{0, "Intro"}, {50, "Credits"}}), 50'000, 50'000},
        {"nothing known", 60, {}, {}, std::nullopt, 30'000},
        {"42 min, credits 40:30", 2520, {}, chapitres({{0, nullptr}, {2430, "End credits"}}), 2'430'000, 2'430'000},
        {"42 min, nothing", 2520, {}, {}, std::nullopt, 2'490'000},
        // Known, but too early for the card: the card keeps 30 s before the end.
        {"skip times at 20:00", 2520, 1200, {}, 1'200'000, 2'490'000},
        {"skip times before chapters", 2520, 2400.0004, chapitres({{2430, "Credits"}}), 2'400'000, 2'400'000},
        {"skip times past the end", 60, 70, chapitres({{50, "ending"}}), 50'000, 50'000},
        {"french title", 2520, {}, chapitres({{2400, "Générique de fin"}}), 2'400'000, 2'400'000},
        {"ED word", 1440, {}, chapitres({{1350, "ED"}}), 1'350'000, 1'350'000},
        {"ed inside a word", 1440, {}, chapitres({{1350, "Bed time"}}), std::nullopt, 1'410'000},
        {"untitled last chapter", 1440, {}, chapitres({{1350, nullptr}}), std::nullopt, 1'410'000},
        {"credits too far from the end", 2520, {}, chapitres({{2200, "Credits"}}), std::nullopt, 2'490'000},
        {"no length", 0, 10, chapitres({{0, "Credits"}}), std::nullopt, std::nullopt},
    };
    for (const Cas &c : cas) {
        SCOPED_TRACE(c.nom);
        const auto duree = std::chrono::duration_cast<DureeDeCarte>(std::chrono::duration<double>(c.duree));
        const std::optional<double> sauts = c.edStart;
        EXPECT_EQ(enSecondes(_genericConnu(duree, sauts, c.chapitres)), c.generiqueMs);
        // A new memo for each row, so that no answer can come from the row before.
        MemoDebutDeCarte memo;
        EXPECT_EQ(enSecondes(memo._endCardStart(duree, sauts, c.chapitres)), c.debutMs);
    }
}

TEST(DebutDeCarte, LeMemoTientSurSesTroisEntrees)
{
    MemoDebutDeCarte memo;
    const QList<Chapitre> liste = chapitres({{0, "Intro"}, {50, "Credits"}});
    const std::optional<double> aucun;
    EXPECT_EQ(enSecondes(memo._endCardStart(seconds(60), aucun, liste)), 50'000);
    EXPECT_EQ(enSecondes(memo._endCardStart(seconds(60), aucun, liste)), 50'000);
    EXPECT_EQ(memo.calculs(), 1);

    // Another duration, other skip times, another list object (even equal): computed again.
    EXPECT_EQ(enSecondes(memo._endCardStart(seconds(61), aucun, liste)), 50'000);
    EXPECT_EQ(memo.calculs(), 2);
    const std::optional<double> sauts = 55.0;
    // Skip times win over the chapter at 50 s, so the answer moves to 55 s.
    EXPECT_EQ(enSecondes(memo._endCardStart(seconds(61), sauts, liste)), 55'000);
    EXPECT_EQ(memo.calculs(), 3);
    EXPECT_EQ(enSecondes(memo._endCardStart(seconds(61), sauts, liste)), 55'000);
    EXPECT_EQ(memo.calculs(), 3);
    const QList<Chapitre> copie = chapitres({{0, "Intro"}, {50, "Credits"}});
    EXPECT_EQ(enSecondes(memo._endCardStart(seconds(61), aucun, copie)), 50'000);
    EXPECT_EQ(memo.calculs(), 4);
}

} // namespace
