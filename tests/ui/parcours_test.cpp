// labels: ui
// Focus traversal with real arrow keys and Tab: the geometric directional move
// and its memory, reading order with groups, skipped nodes, hidden subtrees and
// the remembered child of a scope.
#include "platform/focus_crochets_gui.h"
#include "platform/focus_parcours_gui.h"
#include "support/fenetre_qml_gui.h"

#include <gtest/gtest.h>

using namespace quelso;
using namespace quelso::test;

namespace {

// Ten cards in four columns: rows of 4, 4 and 2.
const QByteArray grille = R"(
import QtQuick
import Quelso
Window {
    width: 500; height: 400; color: "#0B0A0F"
    RacineDuFocus {
        anchors.fill: parent; focus: true
        Grid {
            x: 20; y: 20; columns: 4; spacing: 10
            Repeater {
                model: 10
                TorvFocusable { objectName: "c" + index; width: 100; height: 80 }
            }
        }
    }
})";

QString nom(QQuickItem *item)
{
    return item ? item->objectName() : QStringLiteral("(rien)");
}

QStringList noms(const QList<QQuickItem *> &items)
{
    QStringList n;
    for (QQuickItem *i : items)
        n << i->objectName();
    return n;
}

} // namespace

TEST(Parcours, GrilleIrreguliereEtRetourParLaMemoire)
{
    ModeTelecommande::definir(false);
    FenetreQml f(grille);
    ASSERT_TRUE(f.ok()) << f.erreurs().toStdString();

    f.taper(Qt::Key_Down); // nothing focused: enters at the top
    EXPECT_EQ(nom(f.focus()), "c0");
    f.item("c7")->forceActiveFocus(); // last column of the second, full row
    f.taper(Qt::Key_Down);
    EXPECT_EQ(nom(f.focus()), "c9"); // the nearest card of the shorter row below
    f.taper(Qt::Key_Up);
    EXPECT_EQ(nom(f.focus()), "c7"); // back where it came from, not c5 above c9

    // A sideways move forgets the way back: up then goes straight up.
    f.taper(Qt::Key_Down);
    f.taper(Qt::Key_Left);
    EXPECT_EQ(nom(f.focus()), "c8");
    f.taper(Qt::Key_Right);
    f.taper(Qt::Key_Up);
    EXPECT_EQ(nom(f.focus()), "c5");

    // Two moves down are retraced one by one.
    f.item("c1")->forceActiveFocus();
    f.taper(Qt::Key_Down);
    f.taper(Qt::Key_Down);
    EXPECT_EQ(nom(f.focus()), "c9");
    f.taper(Qt::Key_Up);
    EXPECT_EQ(nom(f.focus()), "c5");
    f.taper(Qt::Key_Up);
    EXPECT_EQ(nom(f.focus()), "c1");

    // At the edge nothing moves.
    f.item("c3")->forceActiveFocus();
    f.taper(Qt::Key_Right);
    EXPECT_EQ(nom(f.focus()), "c3");
    f.taper(Qt::Key_Up);
    EXPECT_EQ(nom(f.focus()), "c3");
}

TEST(Parcours, TabSuitLOrdreDeLectureEtBoucle)
{
    FenetreQml f(grille);
    ASSERT_TRUE(f.ok()) << f.erreurs().toStdString();
    f.item("c3")->forceActiveFocus();
    f.taper(Qt::Key_Tab);
    EXPECT_EQ(nom(f.focus()), "c4");
    f.item("c9")->forceActiveFocus();
    f.taper(Qt::Key_Tab);
    EXPECT_EQ(nom(f.focus()), "c0");
    f.taper(Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(nom(f.focus()), "c9");
}

TEST(Parcours, GroupesSautesEtSousArbresFermes)
{
    FenetreQml f(R"(
import QtQuick
import Quelso
Window {
    width: 600; height: 400; color: "#0B0A0F"
    RacineDuFocus {
        objectName: "racine"
        anchors.fill: parent; focus: true
        Column {
            objectName: "gauche"; x: 0; y: 0; spacing: 10
            Parcours.groupe: true
            TorvFocusable { objectName: "g1"; width: 100; height: 50 }
            TorvFocusable { objectName: "g2"; width: 100; height: 50 }
        }
        Column {
            x: 120; y: 0; spacing: 10
            Parcours.groupe: true
            TorvFocusable { objectName: "d1"; width: 100; height: 50 }
            TorvFocusable { objectName: "d2"; width: 100; height: 50 }
        }
        TorvFocusable { objectName: "saute"; x: 240; y: 0; width: 100; height: 50; Parcours.saute: true }
        Item {
            objectName: "cache"; x: 360; y: 0; width: 100; height: 120
            Parcours.descendantsParcourables: false
            TorvFocusable { objectName: "h1"; width: 100; height: 50 }
        }
        TorvFocusable { objectName: "fin"; x: 0; y: 200; width: 100; height: 50 }
        TorvFocusable { objectName: "interdit"; x: 120; y: 200; width: 100; height: 50; peutFocaliser: false }
    }
})");
    ASSERT_TRUE(f.ok()) << f.erreurs().toStdString();
    QQuickItem *racine = f.item("racine");
    // Each group reads as one unit: its members stay together.
    EXPECT_EQ(noms(Parcours::ordreDeLecture(racine)), (QStringList{"g1", "g2", "d1", "d2", "fin"}));
    f.item("gauche")->setProperty("visible", false);
    EXPECT_EQ(noms(Parcours::ordreDeLecture(racine)), (QStringList{"d1", "d2", "fin"}));
    f.item("gauche")->setProperty("visible", true);

    // Arrows never land on skipped, hidden or unfocusable nodes.
    f.item("d1")->forceActiveFocus();
    f.taper(Qt::Key_Right);
    EXPECT_EQ(nom(f.focus()), "d1");
    f.item("g2")->forceActiveFocus();
    EXPECT_EQ(nom(f.focus()), "g2");
    f.taper(Qt::Key_Down);
    EXPECT_EQ(nom(f.focus()), "fin");
    f.taper(Qt::Key_Right); // past the unfocusable node straight to the right
    EXPECT_EQ(nom(f.focus()), "d2");

    // A skipped node may still be focused directly; Tab leaves it for the next one.
    f.item("saute")->forceActiveFocus();
    EXPECT_EQ(nom(f.focus()), "saute");
    EXPECT_TRUE(Parcours::peutPrendre(f.item("saute")));
    EXPECT_FALSE(Parcours::peutPrendre(f.item("interdit")));
}

TEST(Parcours, UnePorteeRendLeFocusASonEnfantRetenu)
{
    FenetreQml f(R"(
import QtQuick
import Quelso
Window {
    width: 600; height: 300; color: "#0B0A0F"
    RacineDuFocus {
        anchors.fill: parent; focus: true
        FocusScope {
            objectName: "menu"; width: 600; height: 60
            Row {
                TorvFocusable { objectName: "m1"; width: 100; height: 50 }
                TorvFocusable { objectName: "m2"; width: 100; height: 50 }
            }
        }
        TorvFocusable { objectName: "p1"; y: 100; width: 100; height: 50 }
    }
})");
    ASSERT_TRUE(f.ok()) << f.erreurs().toStdString();
    QQuickItem *menu = f.item("menu");
    f.item("m2")->forceActiveFocus();
    f.item("p1")->forceActiveFocus();
    EXPECT_EQ(nom(Parcours::enfantRetenu(menu)), "m2");
    EXPECT_EQ(Parcours::portee(f.item("m1")), menu);
    menu->forceActiveFocus();
    EXPECT_EQ(nom(f.focus()), "m2");
    // Directional moves stay inside the nearest scope: leaving the menu is the shell's business.
    f.taper(Qt::Key_Down);
    EXPECT_EQ(nom(f.focus()), "m2");
    f.taper(Qt::Key_Left);
    EXPECT_EQ(nom(f.focus()), "m1");
}
