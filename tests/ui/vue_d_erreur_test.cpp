// labels: ui
// The player's error view in a real window: "Réessayer" takes the focus,
// OK retries, the arrows reach "Retour", a click goes back; the masked error
// text shows as plain text in French and English.
#include "app/reglages_interface.h"
#include "core/masquage_identifiants.h"
#include "design/polices.h"
#include "l10n/localisation.h"
#include "support/capture_gui.h"
#include "support/fenetre_qml_gui.h"

#include <QQmlProperty>
#include <QTest>
#include <gtest/gtest.h>

using namespace quelso;
using namespace quelso::test;

namespace {

// Hosts PlayerErrorView in a QML window and drives it with key and mouse events, once per
// language. The view's two signals only raise the counters essais and retours on the root object,
// which the test reads back as properties to learn what each input triggered. The message is
// pasted as is between the quotes of a QML string, so it must hold no double quote, backslash or
// line break.
QByteArray scene(const QString &message)
{
    return QByteArray(R"(
import QtQuick
import Quelso
Window {
    id: racine
    width: 900; height: 560; visible: true; color: "#FF3060A0"
    property int essais: 0
    property int retours: 0
    PlayerErrorView {
        objectName: "vue"
        anchors.fill: parent
        message: ")") + message.toUtf8() + R"("
        onReessayer: racine.essais++
        onRetour: racine.retours++
    }
}
)";
}

TEST(VueDErreur, ReessayerAuFocusPuisRetourAuClavierEtALaSouris)
{
    enregistrerPolices();
    const QString masque =
        masquerIdentifiants(QStringLiteral("HTTP 500 <b>http://h:1/movie/user/secretpw/123.mp4</b>"));
    // Checked before any window exists: the displayed text is later compared with masque, so this
    // makes that comparison also show that the password is absent.
    ASSERT_FALSE(masque.contains(u"secretpw"));
    for (const char *langue : {"fr", "en"}) {
        SCOPED_TRACE(langue);
        ReglagesInterface::instance()->definirEnMemoire(QString::fromLatin1(langue), QStringLiteral("auto"));
        // Each language gets its own window, built after the language is set, so both counters
        // start again at 0.
        FenetreQml f(scene(masque));
        ASSERT_TRUE(f.ok()) << f.erreurs().toStdString();
        QObject *racine = f.fenetre();
        EXPECT_TRUE(attendreQue([&] { return f.focus() && f.focus()->objectName() == u"reessayer"; }));
        const QString texte = QQmlProperty::read(f.item(QStringLiteral("texteDeLErreur")), "text").toString();
        EXPECT_EQ(texte, masque);

        const QImage capture = capturerFenetre(f.fenetre());
        enregistrerCapture(capture, QStringLiteral("vue_d_erreur_") + QString::fromLatin1(langue));
        // The veil darkens the blue behind it: 72 % black over (48, 96, 160).
        EXPECT_TRUE(pixelProche(capture, 5, 5, QColor(13, 27, 45), 8)) << capture.pixelColor(5, 5).name().toStdString();

        // Return goes to the focused item, hence the wait for the focus above; once Right has
        // moved it, the same key raises retours instead.
        f.taper(Qt::Key_Return);
        EXPECT_TRUE(attendreQue([&] { return racine->property("essais").toInt() == 1; }));
        f.taper(Qt::Key_Right);
        EXPECT_TRUE(attendreQue([&] { return f.focus() && f.focus()->objectName() == u"retour"; }));
        f.taper(Qt::Key_Return);
        EXPECT_TRUE(attendreQue([&] { return racine->property("retours").toInt() == 1; }));

        QQuickItem *retour = f.item(QStringLiteral("reessayer"));
        ASSERT_TRUE(retour);
        // mouseClick takes window coordinates, so the item's centre is mapped to the scene. Return
        // already brought essais to 1, so this click makes it 2.
        const QPointF centre = retour->mapToScene(QPointF(retour->width() / 2, retour->height() / 2));
        QTest::mouseClick(f.fenetre(), Qt::LeftButton, Qt::NoModifier, centre.toPoint());
        EXPECT_TRUE(attendreQue([&] { return racine->property("essais").toInt() == 2; }));
    }
}

} // namespace
