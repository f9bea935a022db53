// labels: ui
// The timeline bar in a real window: taps, drags and a drag cancelled for
// good, each giving one press and one release; the drawn knob and track.
#include "support/capture_gui.h"
#include "support/fenetre_qml_gui.h"

#include <QTest>

#include <gtest/gtest.h>

using namespace quelso::test;

namespace {

// The handlers log each signal as a letter and a two-decimal fraction: p for a press, v for an aim
// during a drag, l for a release. Press and aim also write the fraction back to progression;
// release only logs. With the bar at x 20 and 600 wide, fraction f sits at window x 20 + 600 * f,
// and y 52 is its mid-height.
const QByteArray scene = R"(
import QtQuick
import QtQuick.Window
import Quelso
Window {
    width: 640; height: 120; visible: true; color: "black"
    property var appels: []
    BarreRive {
        objectName: "barre"
        x: 20; y: 40; width: 600; height: 24
        vue: Qt.size(1280, 720)
        interactive: true
        progression: 0.25
        tampon: 0.5
        onSurPrise: (f) => { appels.push("p" + f.toFixed(2)); progression = f }
        onSurVisee: (f) => { appels.push("v" + f.toFixed(2)); progression = f }
        onSurLacher: (f) => appels.push("l" + f.toFixed(2))
    }
}
)";

QStringList appels(FenetreQml &f)
{
    return f.fenetre()->property("appels").toStringList();
}

TEST(BarreRive, UnAppuiSansMouvementPrendPuisLacheAuMemeEndroit)
{
    FenetreQml f(scene);
    ASSERT_TRUE(f.ok()) << f.erreurs().toStdString();
    QQuickItem *barre = f.item(QStringLiteral("barre"));
    // The fractions expected below hold only once the bar has its full 600 width.
    ASSERT_TRUE(attendreQue([&] { return barre->width() == 600; }));
    const QPoint point(20 + 450, 52);
    QTest::mousePress(f.fenetre(), Qt::LeftButton, {}, point);
    QTest::mouseRelease(f.fenetre(), Qt::LeftButton, {}, point);
    // Comparing the whole list also proves that a press without movement logs no aim: 450 / 600
    // gives 0.75 twice.
    EXPECT_EQ(appels(f), (QStringList{QStringLiteral("p0.75"), QStringLiteral("l0.75")}));
    EXPECT_FALSE(barre->property("tenue").toBool());
}

TEST(BarreRive, UnGlisseEnvoieLesVisesPuisLacheSurLaCible)
{
    FenetreQml f(scene);
    ASSERT_TRUE(f.ok()) << f.erreurs().toStdString();
    QQuickItem *barre = f.item(QStringLiteral("barre"));
    ASSERT_TRUE(attendreQue([&] { return barre->width() == 600; }));
    QTest::mousePress(f.fenetre(), Qt::LeftButton, {}, QPoint(20 + 60, 52));
    QTest::mouseMove(f.fenetre(), QPoint(20 + 120, 52));
    QTest::mouseMove(f.fenetre(), QPoint(20 + 300, 52));
    QTest::mouseRelease(f.fenetre(), Qt::LeftButton, {}, QPoint(20 + 300, 52));
    const QStringList a = appels(f);
    ASSERT_GE(a.size(), 3);
    EXPECT_EQ(a.count(QStringLiteral("p0.10")), 1);
    // filter matches substrings, so this counts presses at any fraction, while count above matches
    // the exact entry.
    EXPECT_EQ(a.filter(QStringLiteral("p")).size(), 1);
    EXPECT_EQ(a.filter(QStringLiteral("l")), QStringList{QStringLiteral("l0.50")});
    EXPECT_EQ(a.last(), QStringLiteral("l0.50"));
    // Only the final aim is required; the stop at 120 / 600 = 0.20 may or may not be logged.
    EXPECT_TRUE(a.contains(QStringLiteral("v0.50")));
}

TEST(BarreRive, UnGlisseAnnulePourDeBonLacheUneFoisApresLEvenement)
{
    FenetreQml f(scene);
    ASSERT_TRUE(f.ok()) << f.erreurs().toStdString();
    QQuickItem *barre = f.item(QStringLiteral("barre"));
    ASSERT_TRUE(attendreQue([&] { return barre->width() == 600; }));
    QTest::mousePress(f.fenetre(), Qt::LeftButton, {}, QPoint(20 + 60, 52));
    QTest::mouseMove(f.fenetre(), QPoint(20 + 240, 52));
    // The bar is disabled mid-drag: it loses its grab for good.
    barre->setEnabled(false);
    // Read before any waiting: the release must not be logged from inside setEnabled, only later.
    EXPECT_TRUE(appels(f).filter(QStringLiteral("l")).isEmpty());
    ASSERT_TRUE(attendreQue([&] { return !appels(f).filter(QStringLiteral("l")).isEmpty(); }));
    QTest::mouseRelease(f.fenetre(), Qt::LeftButton, {}, QPoint(20 + 240, 52));
    // The real button release must not add a second entry; the single one keeps the last aim, 240
    // / 600 = 0.40.
    EXPECT_EQ(appels(f).filter(QStringLiteral("l")), QStringList{QStringLiteral("l0.40")});
}

TEST(BarreRive, LeDessinDeLaBarre)
{
    FenetreQml f(scene);
    ASSERT_TRUE(f.ok()) << f.erreurs().toStdString();
    QQuickItem *barre = f.item(QStringLiteral("barre"));
    // At rest with gestures: thin track, small knob.
    EXPECT_EQ(barre->property("trait").toDouble(), 3);
    EXPECT_EQ(barre->property("bouton").toDouble(), 12);
    const QImage image = capturerFenetre(f.fenetre());
    enregistrerCapture(image, QStringLiteral("barre_rive"));
    // Played part, knob at 25 %, buffered part, then the bare track.
    EXPECT_TRUE(pixelProche(image, 20 + 60, 52, QColor(0x9B, 0x7B, 0xFF), 10));
    EXPECT_TRUE(pixelProche(image, 20 + 150, 52, QColor(0xF4, 0xF2, 0xF8), 10));
    // 0.40 lies between progression 0.25 and tampon 0.5, while 0.75 lies past both, so only the
    // order of brightness is checked.
    const QColor tampon = image.pixelColor(20 + 240, 52);
    const QColor piste = image.pixelColor(20 + 450, 52);
    EXPECT_GT(tampon.lightness(), piste.lightness());
    // The window is black, so a lightness above zero proves that the track is drawn.
    EXPECT_GT(piste.lightness(), 0);
    // A live bar: no knob, no buffered part.
    barre->setProperty("interactive", false);
    EXPECT_EQ(barre->property("bouton").toDouble(), 0);
    // Each poll takes a new capture, since the picture can lag behind the property; equal
    // lightness means the buffered part no longer stands out.
    ASSERT_TRUE(attendreQue([&] {
        const QImage i = capturerFenetre(f.fenetre());
        return i.pixelColor(20 + 240, 52).lightness() == i.pixelColor(20 + 450, 52).lightness();
    }));
}

} // namespace
