// labels: ui
// The chrome's fade and assembly, the subtitle rise, the seek-bar markers,
// the buffering spinner's timing, and the outlined text, icon, key cap and
// scrims over a bright picture in a real window.
#include "app/reglages_interface.h"
#include "design/polices.h"
#include "features/player/etat_du_decalage.h"
#include "features/player/habillage_lecteur.h"
#include "features/player/reperes_barre.h"
#include "support/capture_gui.h"
#include "support/fenetre_qml_gui.h"

#include <QElapsedTimer>
#include <QQmlProperty>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

#include <QSet>

using namespace quelso;
using namespace quelso::test;

namespace {

// Shared fixture with no per-test state: each test builds its own values or its own QML window, so
// the tests can run in any order.
class Habillage : public ::testing::Test
{
protected:
    // Runs once before the first test of the suite, so the QML scenes below find the fonts already
    // registered and no test has to do it for itself.
    static void SetUpTestSuite() { enregistrerPolices(); }
};

} // namespace

TEST_F(Habillage, ReperesComparesSurLesTroisChamps)
{
    const ReperesBarre base{1200, std::pair{30.0, 90.0}, 1100.0};
    // Each entry departs from the base in one place: the end of the intro, its start, the third
    // value, either optional left empty, then the duration. A comparison that skips one of these
    // fails on its row.
    const ReperesBarre autres[] = {
        {1200, std::pair{30.0, 95.0}, 1100.0},
        {1200, std::pair{35.0, 90.0}, 1100.0},
        {1200, std::pair{30.0, 90.0}, 1050.0},
        {1200, std::nullopt, 1100.0},
        {1200, std::pair{30.0, 90.0}, std::nullopt},
        {1300, std::pair{30.0, 90.0}, 1100.0},
    };
    // Seeded with the base's own hash, so the six variants bring the set to 7 only if none
    // collides with the base or with another variant.
    QSet<size_t> empreintes{qHash(base)};
    for (const ReperesBarre &r : autres) {
        EXPECT_NE(r, base);
        empreintes.insert(qHash(r));
    }
    EXPECT_EQ(empreintes.size(), 7) << "the hash combines the three fields";
    EXPECT_EQ(base, (ReperesBarre{1200, std::pair{30.0, 90.0}, 1100.0}));
    // Equal values built separately must also hash alike, otherwise a hashed container would miss
    // a key it already holds.
    EXPECT_EQ(qHash(base), qHash(ReperesBarre{1200, std::pair{30.0, 90.0}, 1100.0}));
    EXPECT_EQ(ReperesBarre::aucun().duree, 0);
    EXPECT_FALSE(ReperesBarre::aucun().intro || ReperesBarre::aucun().generique);
}

// The rise is the obstacle's height minus the cue's own, never below zero. The cue's own height is
// 50 plus the fraction of H: at 0.06 it is 50 + 60 = 110, so a floor of 200 leaves 90. With the
// band open the obstacle is 180 + 30 = 210 whatever the floor, and at 0.2 the cue stands at 250,
// hence no rise.
TEST_F(Habillage, RemonteeDesSousTitres)
{
    struct Cas
    {
        std::optional<double> plancher;
        double fraction;
        bool bande;
        double attendu;
    };
    // H = 1000, the band's top 180 above the bottom.
    const Cas table[] = {
        {std::nullopt, 0, false, 0},       // no chrome, no band
        {200.0, 0, false, 150},            // floor 200 − base 50
        {200.0, 0.06, false, 90},          // a raised position rises less
        {30.0, 0, false, 0},               // cues already above the chrome
        {std::nullopt, 0, true, 160},      // band: 180 + 30 − 50
        {400.0, 0, true, 160},             // the band wins over the floor
        {std::nullopt, 0.2, true, 0},      // cues already above the band
    };
    // A missing floor is printed as -1, so a failing row can be told apart from one whose floor is
    // a real height.
    for (const Cas &c : table)
        EXPECT_DOUBLE_EQ(remonteeSousTitre(c.plancher, {1000, 180, c.fraction}, c.bande), c.attendu)
            << c.plancher.value_or(-1) << " " << c.fraction << " " << c.bande;
}

TEST_F(Habillage, FonduEtFinDuFondu)
{
    // One window property drives both the fade and the chrome inside it, and each end signal
    // increments a counter the test reads. The second chrome has no fade element above it, which
    // gives the case without a curve.
    FenetreQml f(R"(
import QtQuick
import Quelso
Window {
    id: racine
    width: 400; height: 300; color: "#0B0A0F"
    property bool montre: false
    property int fins: 0
    EntreeDeLHabillage {
        objectName: "entree"
        anchors.fill: parent
        montre: racine.montre
        onSurFin: racine.fins++
        HabillageLecteur {
            objectName: "habillage"
            anchors.fill: parent
            montre: racine.montre
            rive: Component { Rectangle { objectName: "riveVue"; color: "#9B7BFF"; opacity: ApparitionDeLHabillage.courbe } }
            bande: Component { Rectangle { objectName: "bandeVue"; property var etat; height: 60; color: "#FF6B6B" } }
        }
    }
    HabillageLecteur {
        objectName: "sansCourbe"
        width: 400; height: 300
        bande: Component { Rectangle { objectName: "bandeSeule"; property var etat; height: 60; color: "white" } }
    }
})");
    ASSERT_TRUE(f.ok()) << f.erreurs().toStdString();
    // An open band, as the page gives it.
    EtatDuDecalage ouvert;
    ouvert.ouvert = true;
    // The variant holds a copy, so later changes to the local state reach an item only when the
    // property is set again.
    f.item("sansCourbe")->setProperty("decalage", QVariant::fromValue(ouvert));
    QQuickWindow *w = f.fenetre();
    QQuickItem *entree = f.item("entree");
    auto fins = [&] { return w->property("fins").toInt(); };
    auto marche = [&] { return entree->property("marche").toDouble(); };

    // A full fade in, then a full fade out: one end each.
    w->setProperty("montre", true);
    // Looked up without waiting: the edge must exist as soon as the flag turns true, before the
    // fade has advanced.
    ASSERT_TRUE(f.item("riveVue"));
    EXPECT_TRUE(attendreQue([&] { return fins() == 1; }));
    EXPECT_DOUBLE_EQ(marche(), 1);
    EXPECT_DOUBLE_EQ(entree->property("courbe").toDouble(), 1);
    w->setProperty("montre", false);
    EXPECT_EQ(f.item("riveVue"), nullptr) << "the edge goes at once, the curve runs back over nothing";
    EXPECT_TRUE(attendreQue([&] { return fins() == 2; }));
    EXPECT_DOUBLE_EQ(marche(), 0);

    // Reversed half-way: one end only, at rest.
    w->setProperty("montre", true);
    ASSERT_TRUE(attendreQue([&] { return marche() > 0.3; }));
    // Guards the premise of the reversal: had the fade already finished, its own end would have
    // been counted and the checks that follow would mean nothing.
    ASSERT_LT(marche(), 1);
    w->setProperty("montre", false);
    EXPECT_EQ(fins(), 2);
    EXPECT_TRUE(attendreQue([&] { return fins() == 3; }));
    EXPECT_DOUBLE_EQ(marche(), 0);
    // The wait above returns at the first match, so this pause leaves time for a surplus end
    // signal to show up.
    QTest::qWait(400);
    EXPECT_EQ(fins(), 3);

    // The band slides in on the curve from below when the chrome was hidden.
    ouvert.secondes = 0.5;
    // Given while the chrome is still hidden, so the band takes part in the fade from its start
    // instead of replacing an edge already shown.
    f.item("habillage")->setProperty("decalage", QVariant::fromValue(ouvert));
    w->setProperty("montre", true);
    QQuickItem *bande = f.item("bandeVue");
    ASSERT_TRUE(bande);
    // Distance below the resting place: a band 60 high in a window of 300 rests with its top at
    // 240, so a positive value means it is still lower down.
    auto decalageDeLaBande = [&] {
        const QPointF p = bande->mapToScene(QPointF(0, 0));
        return p.y() - (300 - 60);
    };
    EXPECT_GT(decalageDeLaBande(), 0);
    EXPECT_TRUE(attendreQue([&] { return fins() == 4; }));
    EXPECT_NEAR(decalageDeLaBande(), 0, 0.01);
    EXPECT_EQ(f.item("riveVue"), nullptr) << "the band takes the edge's place";
    // Without a curve above, the band stands in place.
    QQuickItem *seule = f.item("bandeSeule");
    ASSERT_TRUE(seule);
    EXPECT_NEAR(seule->mapToScene(QPointF(0, 0)).y(), 240, 0.01);
}

TEST_F(Habillage, RoueDAttenteApresSeptCentsMillisecondes)
{
    FenetreQml f(R"(
import QtQuick
import Quelso
Window {
    width: 200; height: 200; color: "#0B0A0F"
    RoueDAttente { objectName: "roue"; anchors.centerIn: parent; enAttente: true; joue: true; taille: 46 }
})");
    ASSERT_TRUE(f.ok()) << f.erreurs().toStdString();
    QQuickItem *roue = f.item("roue");
    auto montree = [&] { return roue->property("montree").toBool(); };
    EXPECT_TRUE(montree()) << "buffering and playing, position still";

    // The picture advances every 500 ms: hidden all along.
    for (int i = 1; i <= 4; ++i) {
        roue->setProperty("position", i * 0.5);
        EXPECT_FALSE(montree());
        QTest::qWait(250);
        EXPECT_FALSE(montree()) << i;
        QTest::qWait(250);
        roue->setProperty("position", i * 0.5 + 0.25);
    }
    // It stops: shown again after 700 ms, not before.
    QElapsedTimer montre;
    montre.start();
    EXPECT_TRUE(attendreQue([&] { return montree(); }, 5000));
    // The clock starts just after the last position change, so the bound sits 50 ms under the
    // delay to absorb that gap.
    EXPECT_GE(montre.elapsed(), 650);
    // The search covers descendants only, so this finds an inner item that bears the same name as
    // the wheel itself.
    EXPECT_TRUE(f.item("roue")->findChild<QQuickItem *>(QStringLiteral("roue")));
    enregistrerCapture(capturerFenetre(f.fenetre()), QStringLiteral("roue_d_attente"));

    // Never with the curtain up, paused, or not buffering.
    for (const char *propriete : {"rideau", "joue", "enAttente"}) {
        // The value that hides the wheel: true for the curtain, false for the other two. Each pass
        // then restores the opposite, so the next one starts from a visible wheel, and it must
        // return at once because the position has not moved.
        const bool valeur = QByteArray(propriete) == "rideau";
        roue->setProperty(propriete, valeur);
        EXPECT_FALSE(montree()) << propriete;
        roue->setProperty(propriete, !valeur);
        EXPECT_TRUE(montree()) << propriete;
    }
}

TEST_F(Habillage, PiecesCerneesSurUneImageClaire)
{
    FenetreQml f(R"(
import QtQuick
import Quelso
Window {
    width: 520; height: 260; color: "#E8E4D0"
    EncreHaute { objectName: "encreHaute"; hauteur: 60 }
    EncreRive { objectName: "encreRive"; hauteurDuBloc: 100; hauteurDuLecteur: 260; part: 0.46 }
    Column {
        x: 20; y: 70; spacing: 8
        TexteCerne { objectName: "texte"; width: 300; height: 30; texte: "Épisode 3 · Le retour"; style: TorvSalon.texte.titleMedium }
        TexteCerne { objectName: "sansTaille"; width: 300; height: 24; texte: "Sans taille"; style: ({ taille: 0 }) }
        Row {
            spacing: 12
            IconeCernee { objectName: "icone"; icone: "skip_next"; taille: 40; couleur: "#F4F2F8" }
            ToucheClaire { objectName: "touche"; taille: 12; libelle: "Échap" }
        }
    }
})");
    ASSERT_TRUE(f.ok()) << f.erreurs().toStdString();
    auto contour = [&](const char *nom) {
        return f.item(nom)->findChild<QQuickItem *>(QStringLiteral("contour"))->property("largeurDuTrait").toDouble();
    };
    // A style size of 0 falls back to 14, giving a stroke of 1.61 instead of none.
    EXPECT_NEAR(contour("sansTaille"), 0.115 * 14, 1e-9);
    EXPECT_NEAR(contour("icone"), 0.095 * 40, 1e-9);
    // The share of the player's height applies here, 0.46 × 260 = 119.6, as it stays under the cap
    // of 132.
    EXPECT_NEAR(f.item("encreRive")->height(), std::min(132.0, 0.46 * 260), 1e-9);
    EXPECT_NEAR(f.item("touche")->height(), 1.85 * 12, 1e-9);
    const QImage image = capturerFenetre(f.fenetre());
    enregistrerCapture(image, QStringLiteral("pieces_cernees"));
    // The scrims: darkest at the outer edges, the page's colour between them.
    EXPECT_LT(qRed(image.pixel(260, 1)), 60);
    EXPECT_LT(qRed(image.pixel(260, 258)), 60);
    // A point right of the column, which ends at x = 320, and below the 60-pixel top scrim, so the
    // window's own colour should show there.
    EXPECT_TRUE(pixelProche(image, 500, 100, QColor(0xE8, 0xE4, 0xD0), 8));
    // A dark outline around the light icon over the light picture.
    int sombres = 0;
    // The icon sits inside a row within a column, so its rectangle is converted to scene
    // coordinates before indexing the capture.
    const QRectF icone = f.item("icone")->mapRectToScene(QRectF(0, 0, 40, 40));
    for (int y = int(icone.top()); y < int(icone.bottom()); ++y)
        for (int x = int(icone.left()); x < int(icone.right()); ++x)
            sombres += qRed(image.pixel(x, y)) < 60;
    EXPECT_GT(sombres, 40);
}
