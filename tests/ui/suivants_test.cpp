// labels: unit
// The up-next panel's focus model, metrics and small rules: every gesture of
// the focus table, opening and re-framing, the panel taking the bottom, the
// card width bounds, the scroll target of the focused card and French spacing.
#include "features/player/panneau_suivants.h"

#include <gtest/gtest.h>

using namespace quelso;

namespace {

using G = GestePupitre;
using E = EffetSuivants;
using Z = ZoneSuivants;

// Start state shared by the cases below: n cards, the focus asked on card `depart`, and, with
// `saisons`, the chip as a stop after the two tabs. Tests then set fields by hand to reach states
// that opening alone does not give.
ParcoursSuivants ouvert(int n, int depart = 1, bool saisons = false)
{
    ParcoursSuivants p;
    p.ouvrir(n, depart, true, saisons);
    return p;
}

TEST(ParcoursSuivants, Ouverture)
{
    struct Cas
    {
        int n, depart;
        Z zone;
        int carte;
    };
    const Cas cas[] = {
        {1, 1, Z::cartes, 0},  // one card: the depart is clamped
        {0, 1, Z::onglets, 0}, // no card: the tabs, on "Suivants"
        {10, 1, Z::cartes, 1},
        {3, 7, Z::cartes, 2},
    };
    for (const Cas &c : cas) {
        SCOPED_TRACE(c.n);
        ParcoursSuivants p;
        // The other tab is chosen first, so the check on `onglet` shows that opening brings
        // "Suivants" back, not merely that it is the default.
        p.choisirOnglet(OngletSuivants::infos);
        // The card asked for is clamped to the last one: 7 among 3 cards gives index 2. With no
        // card the index is 0 and the focus goes to the tab row instead.
        p.ouvrir(c.n, c.depart, false, true);
        EXPECT_TRUE(p.ouvert);
        EXPECT_EQ(p.onglet, OngletSuivants::suivants);
        EXPECT_EQ(p.zone, c.zone);
        EXPECT_EQ(p.carte, c.carte);
        // Positions in the tab row are 0 for Infos, 1 for "Suivants" and 2 for the season chip.
        // Opening sets 1 even when the focus starts on the cards.
        EXPECT_EQ(p.viseeOnglets, 1);
        EXPECT_FALSE(p.visible);
    }
}

// Each row plays one gesture on a start state and checks the effect returned together with the
// zone, the card and the tab position. The last two are checked whatever the zone, because a move
// elsewhere must not lose them: going down to the command line from card 1 leaves `carte` at 1.
TEST(ParcoursSuivants, TableDesGestes)
{
    struct Cas
    {
        const char *nom;
        ParcoursSuivants depart;
        G geste;
        E effet;
        Z zone;
        int carte;
        int visee;
    };
    // This state has the season chip, yet `droite` from position 1 is expected to stop there:
    // while Infos is the chosen tab, the chip is not a stop of the row.
    ParcoursSuivants infos = ouvert(4, 1, true);
    infos.choisirOnglet(OngletSuivants::infos);
    // Choosing a tab has already moved the focus to the tab row, so `zone` needs no change. Aiming
    // at 1 again makes the focused tab differ from the chosen one, which is what lets `valider`
    // return `onglet`.
    infos.viseeOnglets = 1;
    ParcoursSuivants puce = ouvert(4, 1, true);
    puce.zone = Z::onglets;
    puce.viseeOnglets = 2;
    ParcoursSuivants surInfos = ouvert(4, 1, false);
    surInfos.zone = Z::onglets;
    surInfos.viseeOnglets = 0;
    ParcoursSuivants enBas = ouvert(4, 1, false);
    enBas.ligneAccessible = false;
    // No card above and no command line below: `bas` has nowhere to go and must stay in the tab
    // row.
    ParcoursSuivants ongletsEnBas = ouvert(0, 0, false);
    ongletsEnBas.ligneAccessible = false;
    ParcoursSuivants ligne = ouvert(4, 1, false);
    ligne.zone = Z::ligne;
    ParcoursSuivants premiere = ouvert(4, 0, false);
    ParcoursSuivants derniere = ouvert(4, 3, false);
    ParcoursSuivants vide = ouvert(0, 0, false);
    // Opening without cards puts the focus on the tabs, so the zone is forced here to check that
    // `valider` on an empty row plays nothing.
    vide.zone = Z::cartes;

    const Cas cas[] = {
        {"valider sur une carte", ouvert(4), G::valider, E::lire, Z::cartes, 1, 1},
        {"valider sans carte", vide, G::valider, E::butee, Z::cartes, 0, 1},
        {"gauche", ouvert(4), G::gauche, E::deplace, Z::cartes, 0, 1},
        {"gauche sur la premiere", premiere, G::gauche, E::butee, Z::cartes, 0, 1},
        {"droite", ouvert(4), G::droite, E::deplace, Z::cartes, 2, 1},
        {"droite sur la derniere", derniere, G::droite, E::butee, Z::cartes, 3, 1},
        {"haut vers la puce", ouvert(4, 1, true), G::haut, E::deplace, Z::onglets, 1, 2},
        {"haut sans puce", ouvert(4), G::haut, E::deplace, Z::onglets, 1, 1},
        {"bas vers la ligne", ouvert(4), G::bas, E::versLaLigne, Z::ligne, 1, 1},
        {"bas quand le panneau prend le bas", enBas, G::bas, E::butee, Z::cartes, 1, 1},
        {"la ligne", ligne, G::gauche, E::butee, Z::ligne, 1, 1},
        {"la puce ouvre les saisons", puce, G::valider, E::saisons, Z::onglets, 1, 2},
        {"droite sur la puce", puce, G::droite, E::butee, Z::onglets, 1, 2},
        {"Infos choisi: droite sur Suivants", infos, G::droite, E::butee, Z::onglets, 1, 1},
        {"Infos choisi: bas vers la ligne", infos, G::bas, E::versLaLigne, Z::ligne, 1, 1},
        {"Infos choisi: valider Suivants", infos, G::valider, E::onglet, Z::onglets, 1, 1},
        {"gauche sur Infos", surInfos, G::gauche, E::butee, Z::onglets, 1, 0},
        {"valider l'onglet choisi", ouvert(0, 0), G::valider, E::butee, Z::onglets, 0, 1},
        {"valider Infos", surInfos, G::valider, E::onglet, Z::onglets, 1, 0},
        {"haut dans les onglets", surInfos, G::haut, E::butee, Z::onglets, 1, 0},
        {"bas des onglets vers les cartes", puce, G::bas, E::deplace, Z::cartes, 1, 2},
        {"bas sans carte ni ligne", ongletsEnBas, G::bas, E::butee, Z::onglets, 0, 1},
        {"bas sans carte vers la ligne", ouvert(0, 0), G::bas, E::versLaLigne, Z::ligne, 0, 1},
    };
    for (const Cas &c : cas) {
        SCOPED_TRACE(c.nom);
        // Some start states serve several rows and the table is const, so the gesture is played on
        // a copy.
        ParcoursSuivants p = c.depart;
        // Cleared first so that the last check proves the gesture itself turned the focus on,
        // including the gestures that end in `butee`.
        p.visible = false;
        EXPECT_EQ(p.geste(c.geste), c.effet);
        EXPECT_EQ(p.zone, c.zone);
        EXPECT_EQ(p.carte, c.carte);
        EXPECT_EQ(p.viseeOnglets, c.visee);
        EXPECT_TRUE(p.visible) << "any gesture but closing draws the focus";
    }
    // The row validating "Suivants" returned the effect `onglet` from a copy of this state; here
    // the state itself is shown to have had Infos chosen.
    EXPECT_EQ(infos.onglet, OngletSuivants::infos);
}

// Closing is tried from 2 × 3 × 2 = 12 combinations of gesture, zone and visibility. It puts the
// focus fields back to their resting values but leaves the tab, the card count and `visible`
// alone, unlike the gestures of the table above, which turn `visible` on.
TEST(ParcoursSuivants, RetourEtOuvrirFermentPartoutSansToucherAVisible)
{
    for (G g : {G::retour, G::ouvrir})
        for (Z z : {Z::onglets, Z::cartes, Z::ligne})
            for (bool visible : {false, true}) {
                ParcoursSuivants p = ouvert(5, 3, true);
                p.zone = z;
                p.visible = visible;
                p.choisirOnglet(OngletSuivants::infos);
                // Set a second time because choosing a tab moves the focus to the tab row; without
                // this line the cards and the command line would not be tried as starting zones.
                p.zone = z;
                EXPECT_EQ(p.geste(g), E::fermer);
                EXPECT_FALSE(p.ouvert);
                EXPECT_EQ(p.visible, visible);
                EXPECT_EQ(p.zone, Z::cartes);
                EXPECT_EQ(p.carte, 0);
                EXPECT_EQ(p.viseeOnglets, 1);
                EXPECT_EQ(p.onglet, OngletSuivants::infos) << "the tab is kept";
                EXPECT_EQ(p.nbCartes, 5);
            }
}

TEST(ParcoursSuivants, RecadrerEtRevenirDeLaLigne)
{
    // The chip was focused and goes away with the new list.
    ParcoursSuivants p = ouvert(10, 1, true);
    // With a chip present, `haut` goes from the cards straight to position 2 rather than to the
    // chosen tab.
    p.geste(G::haut);
    ASSERT_EQ(p.viseeOnglets, 2);
    // The last argument takes the chip away, so position 2 no longer exists and the aim falls back
    // to 1. Card 2 fits in the new list of 4 and is taken as asked.
    p.recadrer(4, 2, false);
    EXPECT_EQ(p.viseeOnglets, 1);
    EXPECT_EQ(p.carte, 2);
    EXPECT_EQ(p.nbCartes, 4);

    // An empty list moves the focus off the cards.
    ParcoursSuivants q = ouvert(3);
    q.recadrer(0, 0, true);
    EXPECT_EQ(q.zone, Z::onglets);
    q.viserCarte(2);
    EXPECT_EQ(q.zone, Z::onglets) << "no card to aim at";

    ParcoursSuivants r = ouvert(3);
    // Aiming past the end is clamped like opening: 9 among 3 cards gives 2.
    r.viserCarte(9);
    EXPECT_EQ(r.carte, 2);

    // Up from the command line.
    ParcoursSuivants l = ouvert(3);
    l.geste(G::bas);
    l.revenirDeLaLigne();
    EXPECT_EQ(l.zone, Z::cartes);
    l.choisirOnglet(OngletSuivants::infos);
    // Choosing Infos has just put the focus on the tabs, so the command line is forced again.
    // Coming back then depends on the chosen tab: the cards for "Suivants", the tab row at
    // position 0 for Infos, which has no cards to return to.
    l.zone = Z::ligne;
    l.revenirDeLaLigne();
    EXPECT_EQ(l.zone, Z::onglets);
    EXPECT_EQ(l.viseeOnglets, 0);
}

TEST(CotesSuivants, ProfilsHauteursEtPriseDuBas)
{
    CotesLecteur bureau;
    bureau.profil = QStringLiteral("bureau");
    const CotesSuivants b = CotesSuivants::de(bureau);
    // 21 × 1.2 = 25.2 → 26 is under the chip's 32: 42.
    EXPECT_DOUBLE_EQ(b.hOnglets(1), 42);
    // 14 + ⌈21.25⌉ + 3 + ⌈17.5⌉ = 14 + 22 + 3 + 18.
    EXPECT_DOUBLE_EQ(b.hSousLaCarte(1), 57);
    // Tab row, 34, the picture of the narrowest card (150 wide at 16:9, so 84.375), 10 and the
    // text under the card: 42 + 34 + 84.375 + 10 + 57 = 227.375.
    EXPECT_DOUBLE_EQ(b.hauteurMinimale(1), 42 + 34 + 150 * 9.0 / 16 + 10 + 57);
    // A larger text scale raises every line.
    EXPECT_GT(b.hOnglets(1.6), b.hOnglets(1));
    EXPECT_GT(b.hauteurMinimale(1.3), b.hauteurMinimale(1));

    CotesLecteur salon = bureau;
    salon.profil = QStringLiteral("salon");
    // A title size of 45 takes the widest card from 280 to 420, the ratio 45 / 30. At 30 the ratio
    // is 1 and the whole set of metrics equals the desktop's.
    salon.tailleTitreBande = 45;
    EXPECT_DOUBLE_EQ(CotesSuivants::de(salon).largeurMax, 420);
    salon.tailleTitreBande = 30;
    EXPECT_EQ(CotesSuivants::de(salon), b);
    CotesLecteur plie = bureau;
    plie.profil = QStringLiteral("plie");
    EXPECT_DOUBLE_EQ(CotesSuivants::de(plie).tailleCode, 11.5);
    EXPECT_DOUBLE_EQ(CotesSuivants::de(plie).largeurInfos, 440);

    // The limit is strict: a height of exactly 227.375 still holds the panel above the command
    // line, while half a pixel less makes it take the bottom.
    const double min = b.hauteurMinimale(1);
    EXPECT_TRUE(suivantsPrennentLeBas(bureau, 1, min - 0.5));
    EXPECT_FALSE(suivantsPrennentLeBas(bureau, 1, min));
    EXPECT_TRUE(suivantsPrennentLeBas(bureau, 1.5, min)) << "larger text needs more room";

    // The panel taking the bottom: `bas` never reaches the command line.
    ParcoursSuivants p = ouvert(0, 0);
    // The height rule and the focus model meet here: the caller must pass the negated result into
    // `ligneAccessible`. Without cards the focus is on the tabs, from where `bas` would otherwise
    // go to the command line.
    p.ligneAccessible = !suivantsPrennentLeBas(bureau, 1, min - 1);
    EXPECT_EQ(p.geste(G::bas), E::butee);

    // The card width stops at both bounds.
    EXPECT_DOUBLE_EQ(b.largeurDeCarte(4000, 1), 280);
    EXPECT_DOUBLE_EQ(b.largeurDeCarte(100, 1), 150);
    // The width comes from the height left for the picture: 255.5 − (42 + 34 + 10 + 57) = 112.5,
    // and 112.5 × 16 / 9 = 200. The two lines above hit the bounds of 280 and 150.
    EXPECT_NEAR(b.largeurDeCarte(42 + 34 + 10 + 57 + 112.5, 1), 200, 1e-9);
    EXPECT_DOUBLE_EQ(b.etendue(200), 232);
}

TEST(Suivants, CourbeViseeEtEspaces)
{
    EXPECT_DOUBLE_EQ(courbeDuFondu(0), 0);
    EXPECT_DOUBLE_EQ(courbeDuFondu(1), 1);
    // The value fits a cubic ease-out, 1 − (1 − 0.5)³ = 0.875. Inputs past 1 are held at 1; the
    // bare formula would give 2 for an input of 2.
    EXPECT_DOUBLE_EQ(courbeDuFondu(0.5), 0.875);
    EXPECT_DOUBLE_EQ(courbeDuFondu(2), 1);

    // Row: extent 232, inset 31, gap 22, right inset 36, viewport 1000, range 2000.
    struct Cas
    {
        int carte;
        double defilement;
        std::optional<double> cible;
    };
    // Moving left aligns the card's start at carte × extent, so card 2 gives 2 × 232 = 464. Moving
    // right brings the card's end to the right inset: card 4 ends at 31 + 1160 − 22 = 1169, and
    // 1169 − 1000 + 36 = 205. Card 20 would need 3917 and is held at 2000.
    const Cas cas[] = {
        {0, 0, std::nullopt},       // in view
        {2, 500, 464},              // left of the offset
        {4, 0, 31 + 5 * 232 - 22 - 1000 + 36},
        {9, 0, 31 + 10 * 232 - 22 - 1000 + 36},
        {3, 0, std::nullopt},       // right edge 31 + 928 − 22 = 937 ≤ 964
        {1, 232.3, std::nullopt},   // within half a pixel: no move
        {20, 0, 2000},              // clamped to the range
    };
    for (const Cas &c : cas) {
        SCOPED_TRACE(c.carte);
        const auto r = cibleDeLaVisee(232, c.carte, 31, 22, 36, c.defilement, 1000, 2000);
        // An assertion, not an expectation: past it both optionals are set or both are empty, so
        // testing `r` alone is enough before reading the two.
        ASSERT_EQ(r.has_value(), c.cible.has_value());
        if (r) {
            EXPECT_NEAR(*r, *c.cible, 1e-9);
        }
    }
    EXPECT_FALSE(cibleDeLaVisee(0, 3, 31, 22, 36, 0, 1000, 2000)) << "not laid out yet";

    const QString s = sansVeuve(QStringLiteral("« Le dernier jour : partie 1 ! »"));
    // Spaces next to the guillemets and before « : », « ! », « ? » and « ; » become no-break, so
    // the mark cannot start a line alone. The space after a colon stays breakable, and a colon
    // with no space before it, as in "A: b", gets none added.
    EXPECT_EQ(s, QStringLiteral("«\u00A0Le dernier jour\u00A0: partie 1\u00A0!\u00A0»"));
    EXPECT_EQ(sansVeuve(QStringLiteral("Quoi ? Oui ; non")), QStringLiteral("Quoi\u00A0? Oui\u00A0; non"));
    EXPECT_EQ(sansVeuve(QStringLiteral("A: b")), QStringLiteral("A: b"));
}

} // namespace
