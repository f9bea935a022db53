// labels: ui
// The focus wrapper in a real window: ring, zoom and fade in remote mode,
// activation keys with and without a long press, remote-mode detection,
// scrolling into view, and the television ring metrics.
#include "app/televiseur.h"
#include "app/theme_qml.h"
#include "platform/focus_crochets_gui.h"
#include "support/capture_gui.h"
#include "support/fenetre_qml_gui.h"
#include "widgets/focusable.h"

#include <QTest>
#include <gtest/gtest.h>

#include <cmath>

using namespace quelso;
using namespace quelso::test;

namespace {

const QColor anneau(0xBA, 0xA0, 0xFF);
const QColor contenu(0x33, 0x66, 0x99);

// Two wrappers on a row: "a" without zoom (so that the ring lies on exact
// pixels), "b" with zoom, and "long" with a long-press action.
const QByteArray scene = R"(
import QtQuick
import Quelso
Window {
    width: 600; height: 360; color: "#0B0A0F"
    flags: Qt.Window | Qt.FramelessWindowHint
    TorvSalon {
        objectName: "salon"
        anchors.fill: parent
        RacineDuFocus {
            anchors.fill: parent
            focus: true
            TorvFocusable {
                objectName: "a"; x: 100; y: 100; width: 120; height: 80; zoom: false
                property int activations: 0
                onActive: activations++
                Rectangle { anchors.fill: parent; color: "#336699" }
            }
            TorvFocusable {
                objectName: "b"; x: 260; y: 100; width: 100; height: 80
                property int activations: 0
                onActive: activations++
                Rectangle { anchors.fill: parent; color: "#336699" }
            }
            TorvFocusable {
                objectName: "long"; x: 400; y: 100; width: 100; height: 80
                avecAppuiLong: true
                property int activations: 0
                property int appuisLongs: 0
                onActive: activations++
                onAppuiLong: appuisLongs++
                Rectangle { anchors.fill: parent; color: "#336699" }
            }
        }
    }
})";

class Focusable : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ModeTelecommande::definir(false);
        Televiseur::definir(false);
    }
    void TearDown() override
    {
        ModeTelecommande::definir(false);
        Televiseur::definir(false);
    }
    static EtatFocusable *etat(QQuickItem *item) { return qobject_cast<EtatFocusable *>(item); }
};

} // namespace

TEST_F(Focusable, FlecheBasMontreLAnneauPuisLaSourisLEfface)
{
    FenetreQml f(scene);
    ASSERT_TRUE(f.ok()) << f.erreurs().toStdString();
    auto *a = etat(f.item("a"));
    ASSERT_NE(a, nullptr);

    f.taper(Qt::Key_Down); // nothing focused yet: the first element from the top
    EXPECT_TRUE(ModeTelecommande::actif());
    ASSERT_EQ(f.focus(), a);
    EXPECT_TRUE(a->montre());
    EXPECT_DOUBLE_EQ(a->anneau(), 1.0); // at once, no fade-in

    QImage image = capturerFenetre(f.fenetre());
    enregistrerCapture(image, "focusable_anneau");
    const int y = 140;
    EXPECT_TRUE(pixelProche(image, 99, y, anneau, 10)); // 1 px outside the body
    EXPECT_TRUE(pixelProche(image, 100, y, anneau, 10)); // 2 px wide
    EXPECT_FALSE(pixelProche(image, 98, y, anneau, 60));
    EXPECT_FALSE(pixelProche(image, 101, y, anneau, 60));
    EXPECT_TRUE(pixelProche(image, 103, y, contenu, 10)); // the child, 3 px inside
    EXPECT_TRUE(pixelProche(image, 160, 99, anneau, 10));
    EXPECT_TRUE(pixelProche(image, 220, y, anneau, 10)); // right edge: 219 + 1
    EXPECT_TRUE(pixelProche(image, 219, y, anneau, 10));

    f.deplacerSouris({20, 20});
    EXPECT_FALSE(ModeTelecommande::actif());
    EXPECT_EQ(f.focus(), a); // focus stays where it was
    QTest::qWait(200);
    EXPECT_TRUE(attendreQue([&] { return !a->vivant(); }, 500));
    image = capturerFenetre(f.fenetre());
    enregistrerCapture(image, "focusable_sans_anneau");
    EXPECT_FALSE(pixelProche(image, 99, y, anneau, 60));
    EXPECT_DOUBLE_EQ(a->echelle(), 1.0);
    EXPECT_DOUBLE_EQ(a->ombre(), 0.0);
}

TEST_F(Focusable, ZoomFlashEtSalon)
{
    FenetreQml f(scene);
    ASSERT_TRUE(f.ok()) << f.erreurs().toStdString();
    auto *b = etat(f.item("b"));
    f.taper(Qt::Key_Down);
    f.taper(Qt::Key_Right);
    ASSERT_EQ(f.focus(), b);
    attendreQue([&] { return std::abs((b->echelle()) - (1.04)) < 1e-6; }, 1000);
    EXPECT_NEAR(b->echelle(), 1.04, 1e-6);
    attendreQue([&] { return std::abs((b->ombre()) - (1.0)) < 1e-6; }, 1000);
    EXPECT_NEAR(b->ombre(), 1.0, 1e-6);

    f.touche(QEvent::KeyPress, Qt::Key_Return);
    EXPECT_EQ(b->property("activations").toInt(), 1);
    EXPECT_TRUE(b->flash());
    ASSERT_TRUE(b->cibleEchelle().has_value());
    EXPECT_DOUBLE_EQ(*b->cibleEchelle(), 0.99);
    f.touche(QEvent::KeyRelease, Qt::Key_Return);
    EXPECT_TRUE(attendreQue([&] { return !b->flash(); }, 1000));
    attendreQue([&] { return std::abs((b->echelle()) - (1.04)) < 1e-6; }, 1000);
    EXPECT_NEAR(b->echelle(), 1.04, 1e-6);

    f.item("salon")->setProperty("salon", true);
    attendreQue([&] { return std::abs((b->echelle()) - (1.08)) < 1e-6; }, 1000);
    EXPECT_NEAR(b->echelle(), 1.08, 1e-6);
    f.touche(QEvent::KeyPress, Qt::Key_Return);
    EXPECT_DOUBLE_EQ(*b->cibleEchelle(), 1.03);
    f.touche(QEvent::KeyRelease, Qt::Key_Return);

    b->setZoom(false);
    attendreQue([&] { return std::abs((b->echelle()) - (1.0)) < 1e-6; }, 1000);
    EXPECT_NEAR(b->echelle(), 1.0, 1e-6);
    f.touche(QEvent::KeyPress, Qt::Key_Return);
    EXPECT_DOUBLE_EQ(*b->cibleEchelle(), 0.95);
    f.touche(QEvent::KeyRelease, Qt::Key_Return);
}

TEST_F(Focusable, TouchesAvecEtSansAppuiLong)
{
    FenetreQml f(scene);
    ASSERT_TRUE(f.ok()) << f.erreurs().toStdString();
    auto *a = f.item("a");
    auto *l = f.item("long");

    // Without a long-press action: acts on key-down, the key repeat is ignored.
    a->forceActiveFocus();
    f.tenir(Qt::Key_Return, 3);
    EXPECT_EQ(a->property("activations").toInt(), 1);
    f.taper(Qt::Key_Menu); // not handled without a long-press action
    EXPECT_EQ(a->property("activations").toInt(), 1);

    // Space and Numpad Enter activate but leave remote mode off.
    ModeTelecommande::definir(false);
    f.taper(Qt::Key_Space);
    f.taper(Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_EQ(a->property("activations").toInt(), 3);
    EXPECT_FALSE(ModeTelecommande::actif());

    // With a long-press action: a short press acts on release.
    l->forceActiveFocus();
    f.touche(QEvent::KeyPress, Qt::Key_Return);
    EXPECT_EQ(l->property("activations").toInt(), 0);
    f.touche(QEvent::KeyRelease, Qt::Key_Return);
    EXPECT_EQ(l->property("activations").toInt(), 1);
    // Held until the key repeats: the long press, on release, and no activation.
    f.tenir(Qt::Key_Return, 2);
    EXPECT_EQ(l->property("appuisLongs").toInt(), 1);
    EXPECT_EQ(l->property("activations").toInt(), 1);
    // The Context Menu key runs the long press.
    f.taper(Qt::Key_Menu);
    EXPECT_EQ(l->property("appuisLongs").toInt(), 2);
    // A release whose press went elsewhere does nothing.
    f.touche(QEvent::KeyRelease, Qt::Key_Space);
    EXPECT_EQ(l->property("activations").toInt(), 1);

    // Tab turns remote mode on and activates nothing.
    ModeTelecommande::definir(false);
    f.taper(Qt::Key_Tab);
    EXPECT_TRUE(ModeTelecommande::actif());
    EXPECT_EQ(l->property("activations").toInt(), 1);
    EXPECT_EQ(l->property("appuisLongs").toInt(), 2);
    EXPECT_EQ(a->property("activations").toInt(), 3);
}

TEST_F(Focusable, PointeurEtTouchesBasculentLeModeTelecommande)
{
    FenetreQml f(scene);
    ASSERT_TRUE(f.ok()) << f.erreurs().toStdString();
    f.item("a")->forceActiveFocus();
    struct Cas
    {
        int touche;
        bool allume;
    };
    for (const Cas c : {Cas{Qt::Key_Up, true}, Cas{Qt::Key_Left, true}, Cas{Qt::Key_Return, true},
                        Cas{Qt::Key_Select, true}, Cas{Qt::Key_Space, false}, Cas{Qt::Key_Escape, true},
                        Cas{Qt::Key_Back, true}, Cas{Qt::Key_A, false}}) {
        ModeTelecommande::definir(false);
        f.taper(c.touche);
        EXPECT_EQ(ModeTelecommande::actif(), c.allume) << c.touche;
    }
    // A repeat alone does not turn it on.
    ModeTelecommande::definir(false);
    f.touche(QEvent::KeyPress, Qt::Key_Up, Qt::NoModifier, true);
    EXPECT_FALSE(ModeTelecommande::actif());

    ModeTelecommande::definir(true);
    QTest::mousePress(f.fenetre(), Qt::LeftButton, Qt::NoModifier, QPoint(30, 30));
    EXPECT_FALSE(ModeTelecommande::actif());
    QTest::mouseRelease(f.fenetre(), Qt::LeftButton, Qt::NoModifier, QPoint(30, 30));
    ModeTelecommande::definir(true);
    QTest::mouseRelease(f.fenetre(), Qt::LeftButton, Qt::NoModifier, QPoint(30, 30));
    EXPECT_TRUE(ModeTelecommande::actif()); // a release changes nothing
}

TEST_F(Focusable, FocusPrimaireSeulementEtAnnonceDesChangements)
{
    FenetreQml f(R"(
import QtQuick
import Quelso
Window {
    width: 400; height: 300; color: "#0B0A0F"
    RacineDuFocus {
        anchors.fill: parent; focus: true
        TorvFocusable {
            objectName: "parent"; width: 200; height: 200
            primaireSeulement: true
            property var annonces: []
            onFocusChange: (f) => annonces.push(f)
            TorvFocusable { objectName: "enfant"; width: 80; height: 80 }
        }
        TorvFocusable {
            objectName: "large"; x: 210; width: 150; height: 200
            TorvFocusable { objectName: "enfant2"; width: 80; height: 80 }
        }
    }
})");
    ASSERT_TRUE(f.ok()) << f.erreurs().toStdString();
    auto *parent = etat(f.item("parent"));
    auto *large = etat(f.item("large"));
    ModeTelecommande::definir(true);
    f.item("enfant")->forceActiveFocus();
    EXPECT_FALSE(parent->focalise());
    EXPECT_FALSE(parent->vivant()); // no ring
    f.item("enfant2")->forceActiveFocus();
    EXPECT_TRUE(large->focalise()); // a descendant's focus counts without the flag
    parent->forceActiveFocus();
    EXPECT_TRUE(parent->focalise());
    ModeTelecommande::definir(false);
    f.item("enfant2")->forceActiveFocus(); // in pointer mode the change is still reported
    EXPECT_FALSE(parent->focalise());
    EXPECT_FALSE(parent->vivant() && parent->montre());
    const QVariantList annonces = parent->property("annonces").toList();
    ASSERT_GE(annonces.size(), 2);
    EXPECT_TRUE(annonces.at(annonces.size() - 2).toBool());
    EXPECT_FALSE(annonces.last().toBool());
}

TEST_F(Focusable, DefilementJusquAuFocusEnModeTelecommande)
{
    FenetreQml f(R"(
import QtQuick
import Quelso
Window {
    width: 400; height: 600; color: "#0B0A0F"
    RacineDuFocus {
        anchors.fill: parent; focus: true
        Flickable {
            objectName: "liste"; width: 300; height: 300
            contentHeight: colonne.height; clip: true
            Column {
                id: colonne
                Repeater {
                    model: 30
                    TorvFocusable { objectName: "l" + index; width: 300; height: 60 }
                }
            }
        }
        Flickable {
            objectName: "sobre"; x: 0; y: 300; width: 300; height: 300
            contentHeight: colonne2.height; clip: true
            DefilementSobre {
                width: 300; height: colonne2.height
                Column {
                    id: colonne2
                    Repeater {
                        model: 30
                        TorvFocusable { objectName: "s" + index; width: 300; height: 60 }
                    }
                }
            }
        }
    }
})");
    ASSERT_TRUE(f.ok()) << f.erreurs().toStdString();
    QQuickItem *liste = f.item("liste");
    QQuickItem *sobre = f.item("sobre");

    // Pointer mode: focus moves, nothing scrolls.
    f.item("l20")->forceActiveFocus();
    QTest::qWait(300);
    EXPECT_DOUBLE_EQ(liste->property("contentY").toDouble(), 0);

    // Remote mode: centred in the view.
    ModeTelecommande::definir(true);
    f.item("l22")->forceActiveFocus();
    attendreQue([&] { return std::abs((liste->property("contentY").toDouble()) - (22 * 60 - 0.5 * (300 - 60))) < 1e-6; }, 1000);
    EXPECT_NEAR(liste->property("contentY").toDouble(), 22 * 60 - 0.5 * (300 - 60), 1e-6);
    // Near the end the scroll stops at the end of the content.
    f.item("l29")->forceActiveFocus();
    attendreQue([&] { return std::abs((liste->property("contentY").toDouble()) - (30 * 60 - 300.0)) < 1e-6; }, 1000);
    EXPECT_NEAR(liste->property("contentY").toDouble(), 30 * 60 - 300.0, 1e-6);

    // Sparing scroll: an element already in view (24 px inside) does not scroll.
    f.item("s2")->forceActiveFocus();
    QTest::qWait(300);
    EXPECT_DOUBLE_EQ(sobre->property("contentY").toDouble(), 0);
    // The last visible one is within 24 px of the bottom: it is centred.
    f.item("s4")->forceActiveFocus();
    attendreQue([&] { return std::abs((sobre->property("contentY").toDouble()) - (4 * 60 - 0.5 * (300 - 60))) < 1e-6; }, 1000);
    EXPECT_NEAR(sobre->property("contentY").toDouble(), 4 * 60 - 0.5 * (300 - 60), 1e-6);
}

TEST_F(Focusable, MesuresDeLAnneauSurTeleviseurEtAuSalon)
{
    FenetreQml f(scene);
    ASSERT_TRUE(f.ok()) << f.erreurs().toStdString();
    auto *a = etat(f.item("a"));
    EXPECT_DOUBLE_EQ(a->largeurAnneau(), 2);
    EXPECT_DOUBLE_EQ(a->ecartAnneau(), 2);
    EXPECT_DOUBLE_EQ(a->debordAnneau(), 1);
    Televiseur::definir(true);
    EXPECT_DOUBLE_EQ(a->largeurAnneau(), 3);
    EXPECT_DOUBLE_EQ(a->ecartAnneau(), 1);
    EXPECT_DOUBLE_EQ(a->debordAnneau(), 1);
    f.item("salon")->setProperty("facteur", 2.0);
    EXPECT_DOUBLE_EQ(a->largeurAnneau(), 6);
    EXPECT_DOUBLE_EQ(a->ecartAnneau(), 2);
    EXPECT_DOUBLE_EQ(TorvFocus::anneauDe(a), 6);
}

TEST_F(Focusable, LOmbreSeMontreAutourDeLElementFocalise)
{
    // On a light page, where the dark shadow shows.
    FenetreQml f(R"(
import QtQuick
import Quelso
Window {
    width: 400; height: 300; color: "#C0C0C0"
    flags: Qt.Window | Qt.FramelessWindowHint
    RacineDuFocus {
        anchors.fill: parent
        focus: true
        TorvFocusable {
            objectName: "carte"; x: 140; y: 110; width: 120; height: 80; zoom: false; rayon: 10
            Rectangle { anchors.fill: parent; color: "#336699"; radius: 10 }
        }
    }
})");
    ASSERT_TRUE(f.ok()) << f.erreurs().toStdString();
    auto *carte = etat(f.item("carte"));
    ASSERT_NE(carte, nullptr);
    const QColor page(0xC0, 0xC0, 0xC0);
    const int y = 150;
    QImage image = capturerFenetre(f.fenetre());
    EXPECT_TRUE(pixelProche(image, 132, y, page)); // no shadow before the focus

    f.taper(Qt::Key_Down);
    ASSERT_EQ(f.focus(), carte);
    ASSERT_TRUE(attendreQue([&] { return carte->ombre() == 1.0; }, 2000));
    image = capturerFenetre(f.fenetre());
    enregistrerCapture(image, "focusable_ombre");
    // Dark just outside the ring, fading out within the glow's 18 px.
    EXPECT_LT(qGray(image.pixel(132, y)), 0xC0 - 24) << qGray(image.pixel(132, y));
    EXPECT_LT(qGray(image.pixel(200, 102)), 0xC0 - 24) << qGray(image.pixel(200, 102));
    EXPECT_TRUE(pixelProche(image, 100, y, page));
    EXPECT_TRUE(pixelProche(image, 200, 60, page));
}
