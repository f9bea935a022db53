// labels: ui
// A resume card in a real window with the real pointer and keyboard: resting
// the pointer 100 ms or the focus 150 ms preloads the record, leaving at once
// preloads nothing, a press preloads at once and a click opens; the remove
// cross removes without opening, shows only while the card is hovered and is
// not drawn on a television; the progress bar is clamped to its width.
#include "design/polices.h"
#include "support/capture_gui.h"
#include "support/fenetre_qml_gui.h"
#include "support/scene_du_salon_gui.h"

#include <QTest>
#include <gtest/gtest.h>

using namespace quelso::test;

namespace {

QByteArray scene(double progression, bool television)
{
    return sceneDuSalon(QByteArray(R"(
    Item {
        anchors.fill: parent
        TorvFocusable { objectName: "ailleurs"; x: 500; y: 40; width: 80; height: 40 }
        CarteDeReprise {
            id: carte
            objectName: "reprise"
            x: 100; y: 100
            television: )") + (television ? "true" : "false") + R"(
            reprise: ({ route: "/movie/7", titre: "Le Jardin des Brumes", image: "",
                        progression: )" + QByteArray::number(progression) + R"(, sousTitre: "Encore 12 min" })
            property int prechargements: 0
            property int ouvertures: 0
            property int retraits: 0
            onPrecharger: prechargements++
            onOuvrir: ouvertures++
            onRetirer: retraits++
        }
    })", 700, 500);
}

class CarteDeReprise : public ::testing::Test {
protected:
    static void SetUpTestSuite() { quelso::enregistrerPolices(); }
    static int compte(QQuickItem *carte, const char *nom) { return carte->property(nom).toInt(); }
    static QPointF centre(QQuickItem *item) { return item->mapToScene(QPointF(item->width() / 2, item->height() / 2)); }
};

TEST_F(CarteDeReprise, PrechargeOuvreEtRetire)
{
    FenetreQml f(scene(0.4, false));
    ASSERT_TRUE(f.ok()) << f.erreurs().toStdString();
    QQuickItem *carte = f.item(QStringLiteral("reprise"));
    QQuickItem *croix = f.item(QStringLiteral("croixDeReprise"));
    ASSERT_TRUE(carte && croix);

    // In and straight out: nothing preloaded.
    f.deplacerSouris(QPointF(20, 20));
    f.deplacerSouris(centre(carte));
    f.deplacerSouris(QPointF(20, 20));
    QTest::qWait(250);
    EXPECT_EQ(compte(carte, "prechargements"), 0);

    // Resting: preloaded once.
    f.deplacerSouris(centre(carte));
    EXPECT_TRUE(attendreQue([&] { return compte(carte, "prechargements") == 1; }));
    QTest::qWait(200);
    EXPECT_EQ(compte(carte, "prechargements"), 1);
    EXPECT_TRUE(carte->property("survolee").toBool());
    enregistrerCapture(capturerFenetre(f.fenetre()), QStringLiteral("carte_de_reprise_survolee"));

    // The cross removes without opening.
    QTest::mouseClick(f.fenetre(), Qt::LeftButton, {}, centre(croix).toPoint());
    EXPECT_TRUE(attendreQue([&] { return compte(carte, "retraits") == 1; }));
    EXPECT_EQ(compte(carte, "ouvertures"), 0);

    // A click elsewhere on the card preloads at the press and opens.
    const int avant = compte(carte, "prechargements");
    QTest::mouseClick(f.fenetre(), Qt::LeftButton, {}, carte->mapToScene(QPointF(40, 60)).toPoint());
    EXPECT_TRUE(attendreQue([&] { return compte(carte, "ouvertures") == 1; }));
    EXPECT_GE(compte(carte, "prechargements"), avant + 1);

    // Away from the card the cross fades out.
    f.deplacerSouris(QPointF(20, 20));
    EXPECT_TRUE(attendreQue([&] { return !carte->property("survolee").toBool() && croix->opacity() == 0; }));

    // The focus resting 150 ms preloads too; Return opens.
    const int avantFocus = compte(carte, "prechargements");
    carte->forceActiveFocus();
    EXPECT_TRUE(attendreQue([&] { return compte(carte, "prechargements") == avantFocus + 1; }));
    f.taper(Qt::Key_Return);
    EXPECT_TRUE(attendreQue([&] { return compte(carte, "ouvertures") == 2; }));
}

TEST_F(CarteDeReprise, BarreBorneeEtTelevision)
{
    struct Cas {
        double progression;
        double largeur;
    } cas[] = {{1.7, 300}, {-0.5, 0}, {0.25, 75}};
    for (const Cas &c : cas) {
        SCOPED_TRACE(c.progression);
        FenetreQml f(scene(c.progression, true));
        ASSERT_TRUE(f.ok()) << f.erreurs().toStdString();
        QQuickItem *barre = f.item(QStringLiteral("barreDeReprise"));
        ASSERT_TRUE(barre);
        EXPECT_NEAR(barre->childItems().front()->width(), c.largeur, 0.01);
        // On a television the cross is not drawn.
        EXPECT_FALSE(f.item(QStringLiteral("croixDeReprise"))->isVisible());
        EXPECT_EQ(f.item(QStringLiteral("sousTitreDeReprise"))->property("text").toString(), u"Encore 12 min");
    }
}

} // namespace
