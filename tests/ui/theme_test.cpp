// labels: unit
// The theme: scale law, stroke snapping, margins, chrome top, text styles,
// focus chrome, glass gradients, inherited values and the shipped font.
#include "app/reglages_interface.h"
#include "app/televiseur.h"
#include "app/theme.h"
#include "app/theme_qml.h"
#include "design/polices.h"

#include <QFontInfo>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <gtest/gtest.h>

#include <memory>

using namespace quelso;

// In the salon, k is the smaller of width / 960 and height / 540: 1280 × 540 gives min(1.33, 1) =
// 1. Below 1 it is held at 1 except on a television, so 800 × 600 gives 1 on a computer and 800 /
// 960 on a television. Outside the salon k is 1 whatever the size.
TEST(Echelle, LoiDuSalon)
{
    struct Cas
    {
        QSizeF taille;
        bool salon, television;
        double k;
    };
    const QList<Cas> cas{
        {{1920, 1080}, true, false, 2.0},       {{1280, 720}, true, false, 1280.0 / 960},
        {{1280, 540}, true, false, 1.0},        {{800, 600}, true, false, 1.0},
        {{800, 600}, true, true, 800.0 / 960},  {{1920, 1080}, false, false, 1.0},
        {{300, 200}, false, true, 1.0},
    };
    for (const Cas &c : cas)
        EXPECT_DOUBLE_EQ(TorvScale::k(c.taille, c.salon, c.television), c.k)
            << c.taille.width() << "x" << c.taille.height() << " salon " << c.salon << " tv " << c.television;
}

TEST(Echelle, TraitSurDesPixelsEntiers)
{
    // At k = 1 the width is returned without snapping: 1.3 × 1.25 = 1.625 would otherwise round to
    // 2 device pixels and come back as 1.6.
    EXPECT_DOUBLE_EQ(TorvScale::trait(1.0, 1.3, 1.25), 1.3); // k = 1: unchanged
    // The arguments are k, the width and the device pixel ratio. The product is rounded to whole
    // device pixels, then divided by the ratio again: 2 / 1.25 = 1.6.
    EXPECT_DOUBLE_EQ(TorvScale::trait(1.5, 1.0, 1.25), 1.6); // 1.875 → 2 device pixels
    EXPECT_DOUBLE_EQ(TorvScale::trait(2.0, 2.0, 1.0), 4.0);
    EXPECT_DOUBLE_EQ(TorvScale::trait(0.2, 1.0, 1.0), 1.0); // rounds to 0: the width itself
}

TEST(Mise, MargesEtHautDuChrome)
{
    // The widths sit on both sides of the two steps, which belong to the wider class: 560 already
    // has 28 and 900 already has 48.
    for (auto [largeur, marge] : QList<std::pair<double, double>>{{559, 16}, {560, 28}, {899, 28}, {900, 48}})
        EXPECT_DOUBLE_EQ(TorvSpace::page(largeur), marge) << largeur;
    // 48 for the width plus 20, the larger of the two insets passed.
    EXPECT_DOUBLE_EQ(TorvSpace::page(900, 10, 20), 68);
    EXPECT_DOUBLE_EQ(TorvChrome::hautDuChrome(1, 0, 0), 26);
    EXPECT_DOUBLE_EQ(TorvChrome::hautDuChrome(1, 30, 0), 48);
    EXPECT_DOUBLE_EQ(TorvChrome::hautDuChrome(1, 0, 40), 40);
    EXPECT_DOUBLE_EQ(topInsetDuShell(1, false, 0), 78);
    EXPECT_DOUBLE_EQ(topInsetDuShell(1, true, 0), 7);
    // The scale applies to the base height but not to the system inset: 2 × 78 + 12 = 168.
    EXPECT_DOUBLE_EQ(topInsetDuShell(2, false, 12), 168);
}

TEST(Theme, StylesDeTexteMultipliesParKEtAgrandisAuSalon)
{
    const TorvTheme bureau = buildTorvTheme();
    EXPECT_DOUBLE_EQ(bureau.texte.titleLarge.taille, 20);
    EXPECT_DOUBLE_EQ(bureau.texte.bodyMedium.taille, 14);
    EXPECT_EQ(bureau.texte.labelLarge.poids, 600);
    EXPECT_EQ(bureau.texte.titleSmall.couleur, QColor(0xA9, 0xA3, 0xB8));
    EXPECT_DOUBLE_EQ(bureau.texte.bodyLarge.hauteurLigne, 1.6);

    const TorvTheme salon = buildTorvTheme(true, 2);
    // Salon sizes are enlarged before k is applied: the title goes from 20 to 24, then 24 × 2 =
    // 48. Plain scaling would give 40.
    EXPECT_DOUBLE_EQ(salon.texte.titleLarge.taille, 48);
    EXPECT_DOUBLE_EQ(salon.texte.bodySmall.taille, 30);
    EXPECT_DOUBLE_EQ(salon.texte.displayLarge.taille, 96);
    // Letter spacing follows the final size here: −0.02 × 96 = −1.92. The kicker below differs,
    // its size doubling to 26 while its spacing stays at 1.82.
    EXPECT_DOUBLE_EQ(salon.texte.displayLarge.espacement, -1.92);

    const StyleTexte kicker = TorvType::kicker(2);
    EXPECT_DOUBLE_EQ(kicker.taille, 26);
    EXPECT_DOUBLE_EQ(kicker.espacement, 1.82); // not scaled
    EXPECT_EQ(kicker.poids, 500);
}

TEST(Theme, ChromeDuFocus)
{
    const QColor c(0xF4, 0xF2, 0xF8);
    // The flags are ranked and the first one set wins: all three give the focus veil, the last two
    // give 0.10 and the last alone 0.08. The tolerance of 0.003 leaves room for an alpha rounded
    // to steps of 1 / 255.
    EXPECT_EQ(TorvFocusChrome::calque(c, {true, true, true}), TorvFocusChrome::voile());
    EXPECT_NEAR(TorvFocusChrome::calque(c, {false, true, true}).alphaF(), 0.10, 0.003);
    EXPECT_NEAR(TorvFocusChrome::calque(c, {false, false, true}).alphaF(), 0.08, 0.003);
    EXPECT_FALSE(TorvFocusChrome::calque(c, {}).isValid());
    const Cote bord{1, QColor(0x3A, 0x36, 0x45), true};
    // Focus replaces both the width and the colour of the border, while the second flag alone
    // leaves it as it was.
    EXPECT_EQ(TorvFocusChrome::cote(bord, {true}), (Cote{2, QColor(0xBA, 0xA0, 0xFF), true}));
    EXPECT_EQ(TorvFocusChrome::cote(bord, {false, true}), bord);
    EXPECT_FALSE(TorvFocusChrome::cote(std::nullopt, {}).has_value());
}

TEST(Theme, VerreCompresseAuDela180)
{
    EXPECT_EQ(TorvVerre::arrets(180), (QList<double>{0, 0.35, 1}));
    const QList<double> haut = TorvVerre::arrets(360);
    // Past a height of 180 the stops are squeezed so that the gradient ends within the first 180
    // units: at 360 the last one moves from 1 to 180 / 360 = 0.5.
    for (double a : haut)
        EXPECT_LE(a * 360, 180 + 1e-9);
    EXPECT_DOUBLE_EQ(haut[2], 0.5);
    const QList<QColor> corps = TorvVerre::corps(QColor(0x1C, 0x1A, 0x24));
    ASSERT_EQ(corps.size(), 3);
    EXPECT_GT(corps[0].lightness(), corps[1].lightness());
    EXPECT_LT(corps[2].lightness(), corps[1].lightness());
}

TEST(Salon, PreferenceOuTelevision)
{
    // "on" and "off" win over the television; "auto" follows it.
    EXPECT_TRUE(salonSelonPreference("on", false));
    EXPECT_FALSE(salonSelonPreference("off", true));
    EXPECT_TRUE(salonSelonPreference("auto", true));
    EXPECT_FALSE(salonSelonPreference("", false));

    // This object is shared by the whole process, so the test ends by putting the television flag
    // and the preference back, or later tests would run in salon mode.
    ReglagesInterface *r = ReglagesInterface::instance();
    r->definirEnMemoire("", "auto");
    EXPECT_FALSE(r->salon());
    // The preference is not set again: `salon()` must pick up the television flag while "auto" is
    // in force.
    Televiseur::definir(true);
    EXPECT_TRUE(r->salon());
    Televiseur::definir(false);
    r->definirEnMemoire("", "on");
    EXPECT_TRUE(r->salon());
    r->definirEnMemoire("", "auto");
}

TEST(Heritage, LesValeursViennentDuPlusProchePublieur)
{
    // Declared before the component and the root object, so it is destroyed after them.
    QQmlEngine moteur;
    QQmlComponent composant(&moteur);
    // `dedans` sits under two nested publishers and must find the salon values through the nearer
    // one, which does not publish them. `dehors` is a sibling outside both, and `ailleurs` is an
    // empty item to move `dedans` into later.
    composant.setData(R"(
        import QtQuick
        import Quelso
        Item {
            property alias dedans: dedans
            property alias dehors: dehors
            property alias ailleurs: ailleurs
            TorvSalon {
                id: publieur
                objectName: "publieur"
                salon: true; facteur: 2
                TorvChromeSysteme {
                    decalageHaut: 12
                    Item {
                        id: dedans
                        property bool salon: TorvSalon.salon
                        property real facteur: TorvSalon.facteur
                        property real titre: TorvSalon.texte.titleLarge.taille
                        property real decalage: TorvChromeSysteme.decalageHaut
                        property bool scindee: TorvArrangement.barreScindee
                    }
                }
            }
            Item {
                id: dehors
                property bool salon: TorvSalon.salon
                property real facteur: TorvSalon.facteur
                property real decalage: TorvChromeSysteme.decalageHaut
            }
            Item { id: ailleurs }
        })",
                      QUrl("qrc:/test/Heritage.qml"));
    std::unique_ptr<QObject> racine(composant.create());
    ASSERT_TRUE(racine) << composant.errorString().toStdString();
    auto *dedans = racine->property("dedans").value<QQuickItem *>();
    auto *dehors = racine->property("dehors").value<QQuickItem *>();
    EXPECT_TRUE(dedans->property("salon").toBool());
    EXPECT_DOUBLE_EQ(dedans->property("facteur").toDouble(), 2);
    EXPECT_DOUBLE_EQ(dedans->property("titre").toDouble(), 48);
    EXPECT_DOUBLE_EQ(dedans->property("decalage").toDouble(), 12);
    // No publisher of this type stands above the item, so it reads the default. The three checks
    // on `dehors` do the same for the other types: false, 1 and 0.
    EXPECT_FALSE(dedans->property("scindee").toBool());
    EXPECT_FALSE(dehors->property("salon").toBool());
    EXPECT_DOUBLE_EQ(dehors->property("facteur").toDouble(), 1);
    EXPECT_DOUBLE_EQ(dehors->property("decalage").toDouble(), 0);

    // Dependants follow a change of the publisher, and a move out of its subtree.
    auto *publieur = racine->findChild<TorvSalon *>("publieur");
    // The QML bindings must update by themselves; nothing reads the attached objects again from
    // here.
    publieur->setFacteur(1.5);
    EXPECT_DOUBLE_EQ(dedans->property("facteur").toDouble(), 1.5);
    // This changes the visual parent, which the lookup follows. Outside the publisher's subtree
    // the values return to their defaults and `of` finds no publisher.
    dedans->setParentItem(racine->property("ailleurs").value<QQuickItem *>());
    EXPECT_FALSE(dedans->property("salon").toBool());
    EXPECT_DOUBLE_EQ(dedans->property("facteur").toDouble(), 1);
    EXPECT_FALSE(TorvSalon::of(dedans));
}

TEST(Polices, OutfitEnregistreeSousSonNomAvecSesGraisses)
{
    enregistrerPolices();
    QFont police(familleDuTheme);
    police.setWeight(QFont::DemiBold);
    // QFontInfo describes the font really matched, whereas QFont keeps the family requested, so a
    // fallback to another family would show up here. The style name shows that the semi-bold face
    // was found as well.
    const QFontInfo info(police);
    EXPECT_EQ(info.family(), familleDuTheme);
    EXPECT_EQ(info.styleName(), "SemiBold");
    EXPECT_EQ(QGuiApplication::font().family(), familleDuTheme);
}
