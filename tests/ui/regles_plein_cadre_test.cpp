// The hero's drawn facts as tables: badges and the metadata line's removal
// order, the backdrop gradients of three plans, the floating poster, the
// dissolving cut, the parallax, the reflection's shift and the veils' bands.
#include "features/detail/regles_plein_cadre.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace quelso;

namespace {

CotesFiche cotes(double s, double largeur, double marge, double colonne)
{
    CotesFiche c;
    c.echelle = s;
    c.largeur = largeur;
    c.marge = marge;
    c.colonne = colonne;
    return c;
}

PlanPleinCadre plan(double retrait, double heros, double partage, double fin, double min)
{
    PlanPleinCadre p;
    p.retraitHaut = retrait;
    p.hauteurDuHeros = heros;
    p.ligneDePartage = partage;
    p.finDuBloc = fin;
    p.hauteurMinDuHeros = min;
    return p;
}

// 7 px per character at any size: widths the tests can count.
const MesureDeLibelle parCaractere = [](const QString &t, double, int, double) { return 7.0 * t.size(); };

void prochesDe(const QList<double> &obtenu, const QList<double> &attendu, const char *nom)
{
    ASSERT_EQ(obtenu.size(), attendu.size()) << nom;
    for (qsizetype i = 0; i < obtenu.size(); ++i)
        EXPECT_NEAR(obtenu[i], attendu[i], 1e-6) << nom << " arrêt " << i;
}

} // namespace

TEST(ReglesPleinCadre, BadgesDeLOeuvre)
{
    EXPECT_EQ(badgesDeLOeuvre(u"12+"_qs, true, {u"VF"_qs, u"VOST"_qs}, true),
              (QStringList{u"4K"_qs, u"HDR"_qs, u"12+"_qs, u"VF · VOST"_qs}));
    EXPECT_EQ(badgesDeLOeuvre(std::nullopt, false, {}, false), QStringList{});
    EXPECT_EQ(badgesDeLOeuvre(std::nullopt, false, {u"MULTI"_qs}, false), QStringList{u"MULTI"_qs});
}

TEST(ReglesPleinCadre, LigneMetaPerdDansLOrdre)
{
    const CotesFiche c = cotes(1, 1440, 65, 556);
    const QStringList items{u"2024"_qs, u"VF · VOST"_qs, u"1 h 35"_qs, u"Drame, Thriller"_qs};
    const QStringList badges{u"4K"_qs, u"HDR"_qs};
    const std::optional<QString> note = u"7,8"_qs;

    // Shrinking the width one pixel at a time records every removal.
    QStringList pertes;
    LigneMeta avant = rognerLigneMeta(parCaractere, c, note, items, badges, INFINITY);
    EXPECT_EQ(avant.items, items);
    EXPECT_EQ(avant.badges, badges);
    for (double largeur = avant.largeur + 2; largeur >= 0; largeur -= 1) {
        const LigneMeta l = rognerLigneMeta(parCaractere, c, note, items, badges, largeur);
        EXPECT_LE(l.items.size() + l.badges.size(), avant.items.size() + avant.badges.size()) << largeur;
        if (l.items.size() < avant.items.size())
            pertes << avant.items.last();
        if (l.badges.size() < avant.badges.size())
            pertes << avant.badges.last();
        if (l.items.size() > 1 || !l.badges.isEmpty()) {
            EXPECT_LE(l.largeur, largeur - 2) << largeur;
        }
        avant = l;
    }
    EXPECT_EQ(pertes, (QStringList{u"HDR"_qs, u"Drame, Thriller"_qs, u"1 h 35"_qs, u"4K"_qs, u"VF · VOST"_qs}));
    // Too narrow for anything: the first item and the rating stay.
    EXPECT_EQ(avant.items, QStringList{u"2024"_qs});
    EXPECT_TRUE(avant.badges.isEmpty());

    // The width: items joined, the star part, each badge with its insets.
    const double attendu = 7 * QString(u"2024  ·  1 h 35"_qs).size() + (6.4 + 11.2 + 4.8 + 21) + (6.4 + 14 + 12.8 + 2);
    EXPECT_NEAR(largeurDeLigneMeta(parCaractere, c, note, {u"2024"_qs, u"1 h 35"_qs}, {u"4K"_qs}), attendu, 1e-9);
    EXPECT_EQ(largeurDeLigneMeta(parCaractere, c, std::nullopt, {}, {}), 0);
}

TEST(ReglesPleinCadre, HauteursFixes)
{
    CotesFiche c = cotes(1.25, 1440, 65, 556);
    c.echelleTexte = 1;
    EXPECT_NEAR(hauteurDeBadge(c), 8.8 * 1.25 * 1.2 + 6 + 2, 1e-9);
    // The badge is taller than a line of text at the default text scale.
    EXPECT_NEAR(hauteurDeLigneMeta(c), std::max(12 * 1.25 * 1.3 + 1, 8.8 * 1.25 * 1.2 + 8), 1e-9);
    EXPECT_NEAR(hauteurDeLigneMeta(c), 21.2, 1e-9);
    c.echelleTexte = 2;
    EXPECT_NEAR(hauteurDeLigneMeta(c), std::max(12 * 1.25 * 2 * 1.3 + 1, hauteurDeBadge(c)), 1e-9);
}

TEST(ReglesPleinCadre, DegradesDesTroisPlans)
{
    struct Cas
    {
        const char *nom;
        PlanPleinCadre plan;
        CotesFiche cotes;
        QList<double> gauche; // empty: no left gradient
        QList<double> bas;
    };
    const Cas table[] = {
        {"large", plan(78, 810, 476, 670, 757), cotes(1.25, 1440, 65, 556), {0, 0.43125, 0.558667},
         {0, 0.395309, 0.707407, 1}},
        {"étroit", plan(64, 420, 361, 560, 640), cotes(1.15, 322, 16, 290), {}, {0, 0.408724, 0.518248, 1, 1}},
        {"demi-pixels", plan(78, 810, 462.5, 670, 757.5), cotes(1.25, 1440, 65, 556.25), {0, 0.431424, 0.558898},
         {0, 0.378642, 0.699074, 1}},
    };
    for (const Cas &c : table) {
        const QList<Degrade> d = DegradesDuHeros::degrades(c.plan, c.cotes);
        ASSERT_EQ(d.size(), c.gauche.isEmpty() ? 1 : 2) << c.nom;
        if (!c.gauche.isEmpty()) {
            EXPECT_FALSE(d[0].vertical);
            prochesDe(d[0].arrets, c.gauche, c.nom);
            EXPECT_EQ(d[0].opacites, (QList<double>{0.8, 0.64, 0}));
        }
        EXPECT_TRUE(d.last().vertical);
        prochesDe(d.last().arrets, c.bas, c.nom);
        EXPECT_EQ(d.last().opacites, c.gauche.isEmpty() ? (QList<double>{0, 0, 0.64, 0.86, 0.86})
                                                        : (QList<double>{0, 0, 0.86, 0.86}));
    }

    // A ratio of exactly 0.8 keeps the left gradient; a width of 0 (not a number) drops it.
    EXPECT_EQ(DegradesDuHeros::degrades(plan(78, 810, 476, 670, 757), cotes(1, 1000, 135, 500)).size(), 2);
    EXPECT_EQ(DegradesDuHeros::degrades(plan(78, 810, 476, 670, 757), cotes(1, 0, 0, 0)).size(), 1);
    // The text above the hero's top starts darkening at 0; a split line far down keeps c ≤ 0.9 < f.
    const Degrade haut = DegradesDuHeros::bas(plan(0, 400, 60, 300, 400), cotes(1, 1440, 65, 556));
    EXPECT_EQ(haut.arrets[1], 0);
    const Degrade loin = DegradesDuHeros::bas(plan(0, 400, 2000, 2000, 400), cotes(1, 1440, 65, 556));
    EXPECT_DOUBLE_EQ(loin.arrets[1], 0.9);
    EXPECT_GE(loin.arrets[2], 0.91 - 1e-12);
}

TEST(ReglesPleinCadre, AfficheFlottante)
{
    // Wide: beside the text, centred in the free area.
    const auto large = placeDeLAffiche(plan(78, 810, 476, 670, 757), cotes(1.25, 1440, 65, 556));
    ASSERT_TRUE(large);
    const double f = 810 - 78 - 30, a = 1440 - (556 + 65 + 30) - 65;
    const double h = std::min(0.78 * f, 1.5 * a);
    EXPECT_NEAR(large->height(), h, 1e-9);
    EXPECT_NEAR(large->width(), h * 2 / 3, 1e-9);
    EXPECT_NEAR(large->left(), 556 + 65 + 30 + (a - h * 2 / 3) / 2, 1e-9);
    EXPECT_NEAR(large->top(), 78 + (f - h) / 2, 1e-9);
    // Tall and narrow: centred above the title, 108 s above the split line.
    const auto etroit = placeDeLAffiche(plan(64, 900, 700, 860, 900), cotes(1, 400, 16, 368));
    ASSERT_TRUE(etroit);
    EXPECT_NEAR(etroit->height(), 700 - 64 - 120, 1e-9);
    EXPECT_NEAR(etroit->left(), (400 - etroit->width()) / 2, 1e-9);
    EXPECT_NEAR(etroit->top(), 64 + 12, 1e-9);
    // Under 80 px: no poster.
    EXPECT_FALSE(placeDeLAffiche(plan(64, 420, 250, 400, 420), cotes(1, 400, 16, 368)));
}

TEST(ReglesPleinCadre, CoupeParallaxeEtDecalage)
{
    EXPECT_DOUBLE_EQ(coupeDeLaDissolution(0.8, 810, 1), 648);
    EXPECT_DOUBLE_EQ(coupeDeLaDissolution(0.8, 811, 2), 648.5);
    EXPECT_DOUBLE_EQ(coupeDeLaDissolution(0.8, 811, 1.5), std::floor(0.8 * 811 * 1.5) / 1.5);

    struct Cas
    {
        double offset, translation;
        bool visible;
    };
    for (const Cas &c : {Cas{0, 0, true}, Cas{-40, 0, true}, Cas{300, 165, true}, Cas{810, 445.5, true},
                         Cas{811, 446.05, false}}) {
        const Parallaxe p = parallaxeDuHeros(c.offset, 810);
        EXPECT_NEAR(p.translation, c.translation, 1e-9) << c.offset;
        EXPECT_EQ(p.visible, c.visible) << c.offset;
        // On screen the backdrop moves up by 45 % of the scroll.
        if (c.offset > 0) {
            EXPECT_NEAR(c.offset - p.translation, 0.45 * c.offset, 1e-9);
        }
    }

    EXPECT_EQ(decalageDuReflet(std::nullopt, 900, 2), 0);
    EXPECT_EQ(decalageDuReflet(-20, 900, 2), 0);
    EXPECT_EQ(decalageDuReflet(1500, 900, 2), 900);
    EXPECT_EQ(decalageDuReflet(10.3, 900, 2), 10.5);
    EXPECT_EQ(decalageDuReflet(10.3, 900, 0), 10.3);
    EXPECT_EQ(decalageDuReflet(10, -5, 1), 0);

    EXPECT_EQ(forceDuVoileHaut(0, 810), 0);
    EXPECT_DOUBLE_EQ(forceDuVoileHaut(202.5, 810), 0.5);
    EXPECT_EQ(forceDuVoileHaut(405, 810), 1);
    EXPECT_EQ(forceDuVoileHaut(5000, 810), 1);
    EXPECT_EQ(distanceDuVoileHaut(40), 60);
}

TEST(ReglesPleinCadre, BandesDuVoile)
{
    // Before any colour is known: B = v and C = 0 on every row.
    EntreesDuVoile e;
    e.hauteurPage = 900;
    e.bande = 98;
    e.plume = 18;
    e.intensite = 0.7;
    e.dpr = 2;
    e.hauteur = 98 + 18;
    for (const BandeDuVoile &b : bandesDuVoile(e)) {
        EXPECT_EQ(b.c, 0);
        EXPECT_LE(b.b, 0.7 + 1e-12);
    }
    EXPECT_DOUBLE_EQ(bandesDuVoile(e).front().b, 0.7);

    // With colours: a 96-px top veil at dpr 2 paints far fewer bands than rows,
    // the bands tile the box, and each band's opacities rebuild the page background.
    e.couleursConnues = true;
    e.hauteur = 96;
    e.bande = 78;
    e.intensite = 1;
    e.decalage = 300;
    const auto bandes = bandesDuVoile(e);
    EXPECT_LT(bandes.size(), 96u); // 192 device rows
    EXPECT_EQ(bandes.front().haut, 0);
    EXPECT_EQ(bandes.back().bas, 96);
    for (size_t i = 1; i < bandes.size(); ++i)
        EXPECT_EQ(bandes[i].haut, bandes[i - 1].bas);
    // At full strength inside the band, v = 1: the colours at their weight A over the page colour.
    const double a = poidsDesCouleurs((0.25 + 300) / 900, 0.84, 0.4);
    EXPECT_NEAR(bandes.front().b, 1 - a, 1.0 / 2048);
    EXPECT_NEAR(bandes.front().c, 1, 1e-9);

    // Scrolled past the page: w = 1, pure page colour.
    e.decalage = 900;
    for (const BandeDuVoile &b : bandesDuVoile(e))
        EXPECT_EQ(b.c, 0);

    // Bottom veil: opaque at the outer (bottom) edge, fading upwards.
    EntreesDuVoile bas = e;
    bas.bas = true;
    bas.couleursConnues = false;
    bas.bande = 8;
    bas.plume = 26;
    bas.hauteur = 34;
    const auto bb = bandesDuVoile(bas);
    EXPECT_LT(bb.front().b, 0.1);
    EXPECT_DOUBLE_EQ(bb.back().b, 1);

    // Nothing for an empty box or page.
    e.hauteur = 0;
    EXPECT_TRUE(bandesDuVoile(e).empty());
    e.hauteur = 96;
    e.hauteurPage = 0;
    EXPECT_TRUE(bandesDuVoile(e).empty());
}

TEST(ReglesPleinCadre, PoidsDesCouleurs)
{
    EXPECT_NEAR(poidsDesCouleurs(0, 0.84, 0.4), 0.16, 1e-12);
    EXPECT_NEAR(poidsDesCouleurs(0.4, 0.84, 0.4), 0.16, 1e-12);
    EXPECT_NEAR(poidsDesCouleurs(0.7, 0.84, 0.4), 0.08, 1e-12);
    EXPECT_EQ(poidsDesCouleurs(1, 0.84, 0.4), 0);
    EXPECT_EQ(poidsDesCouleurs(3, 0.84, 0.4), 0);
}
