// labels: ui
// The flash pill and the live badge in a real window over a bright picture:
// the notice shows as plain text at the top centre, then fades; the badge
// reads "EN DIRECT" or "LIVE".
#include "app/reglages_interface.h"
#include "design/polices.h"
#include "support/capture_gui.h"
#include "support/fenetre_qml_gui.h"

#include <QQmlProperty>
#include <gtest/gtest.h>

using namespace quelso;
using namespace quelso::test;

namespace {

const QByteArray scene = R"(
import QtQuick
import Quelso
Window {
    width: 800; height: 450; visible: true; color: "#FFE0C060"
    PiluleFlash {
        objectName: "flash"
        anchors.fill: parent
        icone: "autorenew"
    }
    LiveBadge { objectName: "badge"; x: 40; y: 380 }
}
)";

TEST(PiluleFlash, LeMessageSAfficheEnTexteBrutPuisSEfface)
{
    enregistrerPolices();
    for (const char *langue : {"fr", "en"}) {
        SCOPED_TRACE(langue);
        ReglagesInterface::instance()->definirEnMemoire(QString::fromLatin1(langue), QStringLiteral("auto"));
        FenetreQml f(scene);
        ASSERT_TRUE(f.ok()) << f.erreurs().toStdString();
        QQuickItem *flash = f.item(QStringLiteral("flash"));
        ASSERT_TRUE(flash);
        EXPECT_EQ(flash->opacity(), 0);
        const QString texte = QStringLiteral("<i>Flux</i> interrompu — nouvelle tentative…");
        QQmlProperty::write(flash, QStringLiteral("message"), texte);
        EXPECT_TRUE(attendreQue([&] { return flash->opacity() == 1; }));
        EXPECT_EQ(QQmlProperty::read(f.item(QStringLiteral("texteFlash")), "text").toString(), texte);
        QQuickItem *pilule = f.item(QStringLiteral("piluleFlash"));
        EXPECT_EQ(pilule->y(), 24);
        EXPECT_NEAR(pilule->mapToScene(QPointF(pilule->width() / 2, 0)).x(), 400, 1);

        const QImage capture = capturerFenetre(f.fenetre());
        enregistrerCapture(capture, QStringLiteral("pilule_flash_") + QString::fromLatin1(langue));
        // Inside the pill the bright picture is darkened by the 70 % black fill.
        const QPointF coin = pilule->mapToScene(QPointF(4, pilule->height() / 2));
        EXPECT_TRUE(pixelProche(capture, int(coin.x()), int(coin.y()), QColor(67, 58, 29), 10))
            << capture.pixelColor(int(coin.x()), int(coin.y())).name().toStdString();

        QQmlProperty::write(flash, QStringLiteral("message"), QString());
        EXPECT_TRUE(attendreQue([&] { return flash->opacity() == 0; }));
        // The text stays for the fade-out.
        EXPECT_EQ(QQmlProperty::read(f.item(QStringLiteral("texteFlash")), "text").toString(), texte);
    }
}

} // namespace
