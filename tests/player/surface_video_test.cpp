// labels: ui media
// The engine's picture in a real window under Xvfb: fitted inside, centred,
// the right way up, with black bars.
#include "player/moteur_mpv.h"
#include "player/player_service.h"
#include "player/surface_video.h"
#include "support/capture_gui.h"
#include "support/clips_media.h"

#include <QCoroTask>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

using namespace quelso;
using namespace quelso::test;

namespace {

// The two colours repeat the hex values given to the clip's filter below, so both places must
// change together. Each is the other with red and blue exchanged, so a swap of those channels
// would fail the same checks as an upside-down picture.
const QColor haut(0x20, 0x60, 0xc0);
const QColor bas(0xc0, 0x60, 0x20);

// The parameter is true when the surface is attached before the open, false when it is attached to
// media already playing.
class SurfaceVideoTest : public ::testing::TestWithParam<bool> {};

// Both orders: the surface ready before the open, and the surface coming
// while the media already plays (video must then still appear).
TEST_P(SurfaceVideoTest, ImageCentreeAvecBandesNoires)
{
    const bool surfaceDAbord = GetParam();
    QTemporaryDir dossier;
    OptionsDeClip options;
    options.dureeS = 6;
    options.chapitres = 0;
    options.pistesAudio = 1;
    // 4:3, top half blue and bottom half orange, so that a mirrored picture shows.
    options.video = QStringLiteral("color=c=0x2060c0:s=320x120:r=25[h];color=c=0xc06020:s=320x120:r=25[b];[h][b]vstack");
    const QString clip = fabriquerClip(dossier.path(), QStringLiteral("deux_couleurs.mp4"), options);

    // The null audio output lets the engine play the clip's audio track on a machine without a
    // sound device.
    PlayerService service([] { return std::make_unique<MoteurMpv>(QList<std::pair<QByteArray, QByteArray>>{{"ao", "null"}}); },
                          std::nullopt);
    QStringList traces;
    service.surTrace = [&](const QString &l) { traces.append(l); };

    QQmlEngine moteurQml;
    QQmlComponent composant(&moteurQml);
    // The window's own background is magenta, a colour found in neither the clip nor the bars.
    // Black at the sides therefore has to be drawn by the surface, and a surface that draws
    // nothing cannot pass for one with bars.
    composant.setData(R"(
        import QtQuick
        import QtQuick.Window
        import Quelso.Lecteur
        Window {
            width: 640; height: 360; visible: true; color: "#ff00ff"
            SurfaceVideo { objectName: "surface"; anchors.fill: parent }
        })",
                      QUrl());
    std::unique_ptr<QObject> racine(composant.create());
    ASSERT_TRUE(racine) << composant.errorString().toStdString();
    auto *fenetre = qobject_cast<QQuickWindow *>(racine.get());
    ASSERT_NE(fenetre, nullptr);
    auto *surface = racine->findChild<SurfaceVideo *>(QStringLiteral("surface"));
    ASSERT_NE(surface, nullptr);

    ControleurVideo *controleur = service.controller();
    auto attacher = [&] {
        surface->setControleur(controleur);
        ASSERT_TRUE(QTest::qWaitFor([&] { return controleur->surfaceAttachee(); }, 5000));
    };
    if (surfaceDAbord)
        attacher();

    auto charge = std::make_shared<PlayLoadLecteur>();
    charge->url = clip;
    charge->itemType = QStringLiteral("vod");
    charge->itemKey = QStringLiteral("v:1");
    QCoro::waitFor(service.open(charge));
    // Waiting for the position to pass one second proves that playback really runs. In the late
    // order this happens with no surface attached, so the attach that follows meets a picture
    // already in progress.
    ASSERT_TRUE(QTest::qWaitFor([&] { return service.player()->position() > 1.0; }, 10000));
    if (!surfaceDAbord)
        attacher();

    QImage image;
    // The attach says nothing about when a frame reaches the window, so the capture is repeated
    // until the middle of the upper half turns blue. The last capture stays in `image` for the
    // checks after it.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            image = capturerFenetre(fenetre);
            return pixelProche(image, 320, 90, haut, 16);
        },
        5000));
    // Each order writes under its own name, so the second run does not overwrite the first one's
    // capture.
    enregistrerCapture(image, surfaceDAbord ? QStringLiteral("surface_video") : QStringLiteral("surface_video_tardive"));
    const int l = image.width();
    const int h = image.height();
    EXPECT_TRUE(pixelProche(image, l / 2, h / 4, haut, 16));
    EXPECT_TRUE(pixelProche(image, l / 2, 3 * h / 4, bas, 16)) << "the picture is the right way up";
    // 4:3 in 16:9: bars of an eighth of the width on each side.
    EXPECT_TRUE(pixelProche(image, l / 16, h / 2, Qt::black, 4));
    EXPECT_TRUE(pixelProche(image, l - l / 16, h / 2, Qt::black, 4));
    // At 640x360 the picture is 480 wide, from x=80 to x=560. The bar checks look at x=40 and
    // x=600, the middle of each bar; these two look at x=88 and x=552, eight pixels inside the
    // picture's edges, so a picture too narrow or off centre fails.
    EXPECT_TRUE(pixelProche(image, l / 8 + 8, h / 4, haut, 16));
    EXPECT_TRUE(pixelProche(image, l - l / 8 - 8, 3 * h / 4, bas, 16));

    // Released: the surface drops its render context and draws black.
    QCoro::waitFor(service.release());
    EXPECT_TRUE(traces.contains(QStringLiteral("release:fin")));
    EXPECT_FALSE(traces.join(QLatin1Char('\n')).contains(QLatin1String("BLOQUE")));
    // This point was blue a moment ago, so black here means that the old frame is gone. It is
    // polled because the window repaints later than the release returns.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            image = capturerFenetre(fenetre);
            return pixelProche(image, l / 2, h / 4, Qt::black, 4);
        },
        5000));
}

INSTANTIATE_TEST_SUITE_P(Ordre, SurfaceVideoTest, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool> &info) {
                             return std::string(info.param ? "SurfaceAvantOuverture" : "SurfaceApresOuverture");
                         });

} // namespace
