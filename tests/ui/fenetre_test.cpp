// labels: ui
// The program's window: frameless, titled "Quelso", painted in the brand's night colour.
#include "support/capture_gui.h"

#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <gtest/gtest.h>

using namespace quelso::test;

// Loads the program's own Main.qml through a QML engine, checks the root window's properties, then
// captures a frame to read its centre pixel and confirms that the scene graph renders with OpenGL.
TEST(Fenetre, OuvreLaFenetreSansCadreAuxBonnesDimensions)
{
    QQmlApplicationEngine moteur;
    moteur.addImportPath(QStringLiteral("qrc:/qt/qml"));
    moteur.load(QUrl(QStringLiteral("qrc:/qt/qml/Quelso/Main.qml")));
    // A QML file that fails to load leaves the root list empty, and first() below needs an entry.
    ASSERT_FALSE(moteur.rootObjects().isEmpty());
    auto *fenetre = qobject_cast<QQuickWindow *>(moteur.rootObjects().first());
    ASSERT_NE(fenetre, nullptr);

    EXPECT_EQ(fenetre->title(), QStringLiteral("Quelso"));
    EXPECT_TRUE(fenetre->flags().testFlag(Qt::FramelessWindowHint));
    EXPECT_EQ(fenetre->width(), 1180);
    EXPECT_EQ(fenetre->height(), 740);

    const QImage image = capturerFenetre(fenetre);
    enregistrerCapture(image, QStringLiteral("fenetre"));
    // Checked before the pixel is read, since a null image has none.
    ASSERT_FALSE(image.isNull());
    EXPECT_TRUE(pixelProche(image, image.width() / 2, image.height() / 2, QColor(0x0B, 0x0A, 0x0F)));
    EXPECT_EQ(fenetre->rendererInterface()->graphicsApi(), QSGRendererInterface::OpenGL);
}
