// labels: unit
// The command line's planner: word widths, the order in which plans are tried
// as the width shrinks, the cuts of a three-row line and the planned words.
#include "features/player/ligne_lecteur.h"

#include <gtest/gtest.h>

using namespace quelso;

namespace {

// The large-screen choice is worked out from the same size and the same `false` as the metrics, so
// the two cannot disagree about the window being tested.
CotesLecteur vue(double w, double h)
{
    return CotesLecteur::pour({w, h}, false, grandEcranPour({w, h}, false), 1, 0);
}

// Every label is 1 pixel per character (`pilule` adds nothing), so the widths
// below follow the metrics alone.
double parCaractere(const QString &t, bool) { return t.size(); }

PastillePupitre mot(MotDeLaLigne sorte, const QString &libelle)
{
    // An icon name is set because its presence alone adds to a width: the planner counts a fixed
    // icon size, not the name. A case that wants a word without an icon resets the field.
    PastillePupitre p;
    p.sorte = sorte;
    p.libelle = libelle;
    p.icone = QStringLiteral("icone");
    return p;
}

PastillePupitre pilule(MotDeLaLigne sorte, const QString &libelle)
{
    PastillePupitre p = mot(sorte, libelle);
    // The icon set by `mot` stays on the pill, yet the expected pill widths below leave it out: a
    // 50 character variant gives 76, with no 20 + 9 for an icon.
    p.enPilule = true;
    return p;
}

PastillePupitre voisin(VoisinDEpisode v, const QString &libelle, std::optional<QString> court = {})
{
    // The neighbour also needs a kind of word, because plans are matched and ordered by kind. With
    // `court` left out, the neighbour has no short label to fall back on.
    PastillePupitre p = mot(v == VoisinDEpisode::precedent ? MotDeLaLigne::precedent : MotDeLaLigne::suivant, libelle);
    p.voisin = v;
    p.libelleCourt = court;
    return p;
}

// Four plain words whose labels are 100 wide.
std::vector<PastillePupitre> quatreMots()
{
    const QString cent(100, QLatin1Char('x'));
    return {mot(MotDeLaLigne::episodes, cent), mot(MotDeLaLigne::sousTitres, cent), mot(MotDeLaLigne::audio, cent),
            mot(MotDeLaLigne::plus, cent)};
}

TEST(PlanLigne, LesPlansSontEssayesDansLOrdreDeLaVue)
{
    // At density 0 a word is 143 wide and at density 1 it is 114, so four words save 4 × 29 = 116,
    // the step from 1018 to 902. The widths sit between such thresholds: 950 is under 1018 but
    // over 902, and 900 just misses one row. A plan chosen at 330 although a later one would fit
    // as well, such as two rows at density 2 (enough at 300), pins the order of the candidates and
    // not only their widths.
    struct Cas
    {
        double w, h, largeur;
        const char *plan;
    };
    // "bureau" (720 tall): one row needs 1018 at density 0 and 902 at density 1;
    // density 2 on one row is not tried.
    // "pli" 1000 x 500 (tall) and 1000 x 499 (short) share their metrics: only
    // the order of the candidates differs.
    const Cas cas[] = {
        {1280, 720, 1100, "PlanLigne(1 rang(s), mots 0)"},
        {1280, 720, 950, "PlanLigne(1 rang(s), mots 1)"},
        {1280, 720, 900, "PlanLigne(2 rang(s), mots 0)"},
        {1280, 720, 650, "PlanLigne(2 rang(s), mots 1)"},
        {1280, 720, 500, "PlanLigne(3 rang(s), mots 0, coupe 3)"},
        {1280, 720, 400, "PlanLigne(3 rang(s), mots 0, coupe 2)"},
        {1280, 720, 330, "PlanLigne(3 rang(s), mots 1, coupe 2)"},
        {1280, 720, 300, "PlanLigne(2 rang(s), mots 2)"},
        {1280, 720, 280, "PlanLigne(3 rang(s), mots 2, coupe 3)"},
        {1280, 720, 100, "PlanLigne(3 rang(s), mots 2, coupe 2)"},
        {1000, 500, 560, "PlanLigne(2 rang(s), mots 1)"},
        {1000, 499, 560, "PlanLigne(1 rang(s), mots 2)"},
        {1000, 500, 340, "PlanLigne(3 rang(s), mots 0, coupe 2)"},
        {1000, 499, 340, "PlanLigne(2 rang(s), mots 2)"},
    };
    const auto mots = quatreMots();
    for (const Cas &c : cas) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " W " << c.largeur);
        // The planner is rebuilt per case because its metrics come from the window size, while the
        // width to fill is passed separately to `planifier`.
        const PlanificateurDeLigne p(vue(c.w, c.h), parCaractere);
        EXPECT_EQ(p.planifier(3, mots, mots, c.largeur).texte().toStdString(), c.plan);
    }
}

TEST(PlanLigne, UnSeulMotSansPlaceFinitSurTroisRangs)
{
    const auto mots = std::vector{mot(MotDeLaLigne::plus, QStringLiteral("Plus"))};
    const PlanificateurDeLigne p(vue(1280, 720), parCaractere);
    // There is no cut even with 1000 pixels for a word 40 wide, so it is not for lack of room. The
    // planner then ends on its last resort, three rows at the tightest density, with the single
    // word before the cut.
    EXPECT_FALSE(p.coupeDesMots(mots, 2, 1000, 0));
    const PlanLigne plan = p.planifier(3, mots, mots, 10);
    EXPECT_EQ(plan.texte().toStdString(), "PlanLigne(3 rang(s), mots 2, coupe 1)");
    EXPECT_EQ(plan, (PlanLigne{3, 2, 1}));
    // The cut takes part in the comparison: a plan with no cut differs from one cut at 1.
    EXPECT_NE(plan, (PlanLigne{3, 2, std::nullopt}));
}

TEST(PlanLigne, LargeursDesMotsEtEcarts)
{
    // bureau: retraitMot 6, iconeMot 20, ecartIconeMot 9, largeurMin 40, ecartMots 22,
    // retraitPilule 12, hauteurMot 34, chevron 17, tailleIconeSeule 22.
    const PlanificateurDeLigne p(vue(1280, 720), parCaractere);
    const QString cent(100, QLatin1Char('x'));
    PastillePupitre seule = mot(MotDeLaLigne::plus, cent);
    seule.iconeSeule = true;
    PastillePupitre variee = pilule(MotDeLaLigne::vitesse, QStringLiteral("1x"));
    // The widest variant sets the pill's width, not the current label: 50 + 2 × 12 + 2 = 76, where
    // "1x" alone would fall back to the minimum of 40.
    variee.variantes = {QString(50, QLatin1Char('v'))};
    const PastillePupitre v = voisin(VoisinDEpisode::suivant, cent, QStringLiteral("E5"));
    struct Cas
    {
        const char *nom;
        PastillePupitre m;
        double d0, d1, d2;
    };
    // Worked out for the first row: 2 × 6 + 20 + 9 + 100 + 2 = 143 with icon and label, 29 less
    // once density 1 drops the icon, and the minimum of 40 once only the icon is left. The
    // neighbour keeps its icon at density 1 and shortens its label instead.
    const Cas cas[] = {
        {"icone et libelle", mot(MotDeLaLigne::audio, cent), 143, 114, 40},
        {"icone seule", seule, 40, 40, 40},
        {"sans icone", [&] { auto m = mot(MotDeLaLigne::audio, cent); m.icone.reset(); return m; }(), 114, 114, 40},
        {"pilule: la variante la plus large", variee, 76, 76, 76},
        {"pilule courte", pilule(MotDeLaLigne::qualite, QStringLiteral("HD")), 40, 40, 40},
        {"voisin: libelle court des la densite 1", v, 145, 47, 47},
    };
    for (const Cas &c : cas) {
        SCOPED_TRACE(c.nom);
        EXPECT_EQ(p.largeurDuMot(c.m, 0), c.d0);
        EXPECT_EQ(p.largeurDuMot(c.m, 1), c.d1);
        EXPECT_EQ(p.largeurDuMot(c.m, 2), c.d2);
    }

    const auto q = pilule(MotDeLaLigne::qualite, QStringLiteral("HD"));
    const auto s = pilule(MotDeLaLigne::vitesse, QStringLiteral("1x"));
    const auto a = mot(MotDeLaLigne::audio, cent);
    const auto prec = voisin(VoisinDEpisode::precedent, QStringLiteral("E1"));
    // Two pills side by side, like two neighbours, take 0.4 of the gap, 8.8 here. Any other pair
    // tested below takes the full 22, even a neighbour next to a pill.
    EXPECT_DOUBLE_EQ(p.largeurDesMots({q, s}, 0), 40 + 40 + 0.4 * 22);
    EXPECT_DOUBLE_EQ(p.largeurDesMots({a, q}, 0), 143 + 40 + 22);
    EXPECT_DOUBLE_EQ(p.largeurDesMots({prec, v}, 0), p.largeurDuMot(prec, 0) + 145 + 0.4 * 22);
    EXPECT_DOUBLE_EQ(p.largeurDesMots({prec, q}, 0), p.largeurDuMot(prec, 0) + 40 + 22);
}

TEST(PlanLigne, MotsPlanifiesEtCoupeDesDessines)
{
    const auto prec = voisin(VoisinDEpisode::precedent, QStringLiteral("Épisode 4"));
    const auto audio = mot(MotDeLaLigne::audio, QStringLiteral("Audio"));
    const auto plus = mot(MotDeLaLigne::plus, QStringLiteral("Plus"));
    const auto precLong = voisin(VoisinDEpisode::precedent, QStringLiteral("Épisode 12 de la saison"));
    const auto sousTitres = mot(MotDeLaLigne::sousTitres, QStringLiteral("Sous-titres"));
    const auto audioBis = mot(MotDeLaLigne::audio, QStringLiteral("Audio long long"));
    const auto suivant = voisin(VoisinDEpisode::suivant, QStringLiteral("Épisode 6"));

    const std::vector dessines{prec, audio, plus};
    const auto planifies = motsDuPlan(dessines, {precLong, sousTitres, audioBis, suivant});
    std::vector<QString> libelles;
    for (const auto &m : planifies)
        libelles.push_back(m.libelle);
    // The neighbour placeholder replaces its drawn word, a plain one of a drawn
    // kind is dropped, new kinds take their place in the line's order.
    EXPECT_EQ(libelles, (std::vector<QString>{QStringLiteral("Épisode 12 de la saison"), QStringLiteral("Épisode 6"),
                                              QStringLiteral("Sous-titres"), QStringLiteral("Audio"),
                                              QStringLiteral("Plus")}));

    // A cut after the "next" placeholder and the subtitles, neither drawn:
    // only the leading drawn words whose kinds are planned first count.
    EXPECT_EQ(coupeDesDessines(planifies, 3, dessines), 1);
    // The first four planned words are both neighbours, the subtitles and the audio. Two of those
    // kinds are drawn, so the cut falls after two drawn words.
    EXPECT_EQ(coupeDesDessines(planifies, 4, dessines), 2);
    EXPECT_EQ(coupeDesDessines(planifies, 0, dessines), 0);
}

TEST(PlanLigne, LaCoupeLaMoinsLargeEtLesDensites)
{
    const PlanificateurDeLigne p(vue(1280, 720), parCaractere);
    const auto mots = quatreMots();
    // At density 2 a word is 40 wide and the 62 is added to the second row. Cutting at 2 gives 102
    // and 102 + 62 = 164; cutting at 3 gives 164 and 40 + 62 = 102. The wider row counts in both.
    EXPECT_EQ(p.coupeLaMoinsLarge(mots, 62), 2); // 164 at n = 2 and 3: the smaller wins
    EXPECT_EQ(p.coupeLaMoinsLarge({mots[0]}, 62), 1);
    EXPECT_EQ(p.coupeLaMoinsLarge({}, 62), 0);

    PastillePupitre m = mots[0];
    EXPECT_TRUE(iconeMontree(m, 0) && libelleMontre(m, 0));
    EXPECT_TRUE(!iconeMontree(m, 1) && libelleMontre(m, 1));
    EXPECT_TRUE(iconeMontree(m, 2) && !libelleMontre(m, 2));
    // The icon-only flag overrides the density: the label is hidden even at density 0 and the icon
    // shows at density 1, where a plain word would drop it.
    m.iconeSeule = true;
    EXPECT_TRUE(iconeMontree(m, 1) && !libelleMontre(m, 0));
    const auto v = voisin(VoisinDEpisode::suivant, QStringLiteral("Épisode 6"), QStringLiteral("E6"));
    EXPECT_EQ(texteDuVoisin(v, 0), QStringLiteral("Épisode 6"));
    EXPECT_EQ(texteDuVoisin(v, 2), QStringLiteral("E6"));
}

TEST(PlanLigne, LeCurseurDeVolume)
{
    struct Cas
    {
        double niveau;
        bool muet;
        double valeur;
    };
    // The level is brought into 0 to 100 before being scaled to 0 to 1, and mute puts the slider
    // at 0 whatever the level, as with 80 here.
    for (const Cas c : {Cas{130, false, 1}, Cas{50, false, 0.5}, Cas{80, true, 0}, Cas{-5, false, 0}}) {
        VolumeLigne v;
        v.niveau = c.niveau;
        v.muet = c.muet;
        EXPECT_DOUBLE_EQ(valeurDuCurseur(v), c.valeur) << c.niveau;
    }
    EXPECT_DOUBLE_EQ(niveauAuPointeur(55, 110), 50);
    EXPECT_DOUBLE_EQ(niveauAuPointeur(-3, 110), 0);
    EXPECT_DOUBLE_EQ(niveauAuPointeur(500, 110), 100);
    // A track of no width must not divide by zero: an infinite ratio would clamp to 100. The
    // expected 50 is what 0.5 gives over a width of 1.
    EXPECT_DOUBLE_EQ(niveauAuPointeur(0.5, 0), 50);
}

} // namespace
