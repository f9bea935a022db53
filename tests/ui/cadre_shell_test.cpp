// labels: unit
// The shell's frame layout (bar top, split bar, room under the window corner,
// television overscan and rail), the corner's size rules, the maximise zone
// told to the native frame, and the corner buttons' colours.
#include "app/shell.h"
#include "app/theme.h"
#include "app/window_chrome.h"

#include <gtest/gtest.h>

using namespace quelso;

namespace {

// A menu bar that needs 400 with icons only, 700 with labels and actions,
// 500 with labels without actions, and 300 when split.
class BarreFactice final : public MesuresDeLaBarre
{
public:
    double largeurNecessaire(bool, double k, bool avecActions, bool avecLibelles) const override
    {
        return k * (!avecLibelles ? 400 : avecActions ? 700 : 500);
    }
    double besoinMinimal(double k) const override { return 300 * k; }
};

EntreesDuCadre fenetre(double largeur, bool coin = true)
{
    EntreesDuCadre e;
    e.fenetre = QSizeF(largeur, 740);
    e.coin = TorvCoinFenetre::taille(!coin);
    return e;
}

bool proche(const QColor &a, QRgb attendue, int tolerance = 1)
{
    const QColor b = QColor::fromRgba(attendue);
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance
           && std::abs(a.blue() - b.blue()) <= tolerance && std::abs(a.alpha() - b.alpha()) <= tolerance;
}

} // namespace

TEST(CadreDuShell, BarreScindeeEtPlaceSousLeCoin)
{
    const BarreFactice barre;
    struct Cas
    {
        double largeur;
        bool scindee, sousLeCoin;
        double haut;
    };
    // Corner 138 × 32, side margin 22, chrome top 26: the corner takes 160 at the bar's top.
    for (const Cas &c : {Cas{1180, false, false, 26}, // labelled bar beside the corner
                         Cas{800, false, true, 40},   // labelled bar, too wide beside the corner
                         Cas{600, true, false, 26},   // room for icons, and for labels without actions
                         Cas{540, false, true, 40},   // not for labels: one icon bar, below the corner
                         Cas{400, true, true, 40}}) { // not even icons: split, and below the corner
        const CadreDuShell cadre = calculerCadreDuShell(fenetre(c.largeur), barre);
        EXPECT_EQ(cadre.scindee, c.scindee) << c.largeur;
        EXPECT_EQ(cadre.sousLeCoin, c.sousLeCoin) << c.largeur;
        EXPECT_EQ(cadre.haut, c.haut) << c.largeur;
        EXPECT_EQ(cadre.decalageHaut, c.haut - 26) << c.largeur;
        EXPECT_EQ(cadre.reserveDroite, c.sousLeCoin ? 0 : 160) << c.largeur;
        EXPECT_EQ(cadre.paddingBasPage, c.scindee ? 74 : 0) << c.largeur;
        EXPECT_FALSE(cadre.rail);
    }
    const CadreDuShell large = calculerCadreDuShell(fenetre(1180), barre);
    EXPECT_EQ(large.retrait, 160);
    EXPECT_EQ(large.margeDroite, 160);
    EXPECT_EQ(large.placeACote, 1180 - 22 - 160);
    EXPECT_EQ(large.placeSansCoin, 1180 - 44);

    // In full screen there is no corner: nothing moves below it.
    const CadreDuShell plein = calculerCadreDuShell(fenetre(800, false), barre);
    EXPECT_FALSE(plein.sousLeCoin);
    EXPECT_EQ(plein.retrait, 0);
    EXPECT_EQ(plein.haut, 26);

    // An on-screen keyboard takes the room the split bar's lower half would.
    EntreesDuCadre clavier = fenetre(600);
    clavier.insetVueBas = 300;
    EXPECT_EQ(calculerCadreDuShell(clavier, barre).paddingBasPage, 0);

    // The menu bar gives its own widths: a narrow window splits it, a wide one does not.
    EXPECT_TRUE(calculerCadreDuShell(fenetre(400), MesuresDeLaBarre::actuelles()).scindee);
    EXPECT_FALSE(calculerCadreDuShell(fenetre(1180), MesuresDeLaBarre::actuelles()).scindee);
}

TEST(CadreDuShell, TelevisionAvecOverscanEtRail)
{
    EntreesDuCadre e = fenetre(1920);
    e.fenetre = QSizeF(1920, 1080);
    e.television = true;
    e.salon = true;
    e.k = 2;
    const CadreDuShell c = calculerCadreDuShell(e, BarreFactice());
    EXPECT_EQ(c.overscan, QMarginsF(96, 54, 96, 54));
    EXPECT_EQ(c.margesPage, QMarginsF(96 + TorvRail::colonne(2), 54, 96, 54));
    EXPECT_TRUE(c.rail);
    EXPECT_FALSE(c.scindee);
    EXPECT_FALSE(c.sousLeCoin);
    EXPECT_EQ(c.haut, TorvChrome::hautDuChrome(2, 0, 54));
    EXPECT_EQ(c.hauteurPage, 1080 - 108);
    EXPECT_EQ(c.paddingBasPage, 0);
}

TEST(CadreDuShell, GeometrieDuRail)
{
    EXPECT_EQ(TorvRail::ligne(1), 46);
    EXPECT_EQ(TorvRail::largeurRepliee(1), 62);
    EXPECT_EQ(TorvRail::colonne(1), 74);
    EXPECT_EQ(TorvRail::hauteurCapsule(1), 9 * 46 + 14);
    EXPECT_EQ(TorvRail::hauteurNecessaire(1, 20), 20 + 14 + 428 + 14 + 2);
    EXPECT_EQ(TorvRail::ligne(2), 86);
    EXPECT_EQ(TorvRail::decalageMenu(1), QPointF(57, 0));
    EXPECT_EQ(TorvRail::cleLigne(QStringLiteral("cloche")), QStringLiteral("torv-rail-cloche"));
}

TEST(CoinFenetre, TailleEtRetraits)
{
    EXPECT_EQ(TorvCoinFenetre::taille(false), QSizeF(138, 32));
    EXPECT_EQ(TorvCoinFenetre::taille(true), QSizeF(0, 0));
    const QSizeF coin(138, 32);
    EXPECT_EQ(TorvCoinFenetre::retraitPour(coin, 22, 26), 160);
    EXPECT_EQ(TorvCoinFenetre::retraitPour(coin, 22, 32), 0); // at the corner's bottom: clear of it
    EXPECT_EQ(TorvCoinFenetre::retraitPour(QSizeF(), 22, 0), 0);
    EXPECT_EQ(TorvCoinFenetre::hautDessous(coin, 10), 40);
    EXPECT_EQ(TorvCoinFenetre::hautDessous(coin, 32), 32);
    EXPECT_EQ(TorvCoinFenetre::hautDessous(QSizeF(0, 0), 10), 10);
}

TEST(CoinFenetre, ZoneAgrandir)
{
    EXPECT_EQ(zoneAgrandir(1180, 1.25, true, false), (ZoneAgrandir{1360, 0, 1417.5, 40}));
    EXPECT_EQ(zoneAgrandir(1180, 1.0, true, false), (ZoneAgrandir{1088, 0, 1134, 32}));
    EXPECT_FALSE(zoneAgrandir(1180, 1.25, false, false)); // full screen
    EXPECT_FALSE(zoneAgrandir(1180, 1.25, true, true));   // withdrawn
    const QVariantMap carte = argumentDeZone(ZoneAgrandir{1360, 0, 1417.5, 40}).toMap();
    EXPECT_EQ(carte.value("gauche").toDouble(), 1360);
    EXPECT_EQ(carte.value("droite").toDouble(), 1417.5);
    EXPECT_EQ(carte.value("bas").toDouble(), 40);
    EXPECT_EQ(carte.value("haut").toDouble(), 0);
    EXPECT_FALSE(argumentDeZone(std::nullopt).isValid());
}

TEST(CoinFenetre, CouleursDesBoutons)
{
    EXPECT_TRUE(proche(StyleDuCoin::couleurDeFond(true, true, false), 0xFFFF5C5C));
    // Pressed close: 0xFFFF5C5C mixed 20 % toward the page colour.
    EXPECT_TRUE(proche(StyleDuCoin::couleurDeFond(true, true, true), 0xFFCE4C4D));
    // White at 0x14 and 0x0D over the page colour.
    EXPECT_TRUE(proche(StyleDuCoin::couleurDeFond(false, true, false), 0xFF1E1D22));
    EXPECT_TRUE(proche(StyleDuCoin::couleurDeFond(false, false, true), 0xFF17161B));
    // At rest: the hover colour, transparent.
    EXPECT_EQ(StyleDuCoin::couleurDeFond(true, false, false).alpha(), 0);
    EXPECT_EQ(StyleDuCoin::couleurDeFond(true, false, false).rgb(), QColor(0xFF5C5C).rgb());
    EXPECT_EQ(StyleDuCoin::couleurDeFond(false, false, false).alpha(), 0);

    EXPECT_EQ(StyleDuCoin::couleurDIcone(true, true, false, false), QColor(Qt::white));
    EXPECT_EQ(StyleDuCoin::couleurDIcone(true, false, true, true), QColor(Qt::white));
    EXPECT_EQ(StyleDuCoin::couleurDIcone(false, true, false, false).rgba(), 0xFFF4F2F8);
    EXPECT_EQ(StyleDuCoin::couleurDIcone(false, false, false, true).rgba(), 0xFFA9A3B8);
    EXPECT_EQ(StyleDuCoin::couleurDIcone(true, false, false, false).rgba(), 0xFF8C8699);
}
