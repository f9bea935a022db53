// labels: ui
// The icon set: every drawing is valid SVG, tinting keeps each line's own
// opacity (the guide's rows stay fainter than its frame), the live icon's dot
// takes the tint like the strokes, and QuelsoIcon draws them in a real window.
#include "design/quelso_icons.h"
#include "support/capture_gui.h"
#include "support/fenetre_qml_gui.h"

#include <QSvgRenderer>
#include <gtest/gtest.h>

using namespace quelso;
using namespace quelso::test;

namespace {

// The most opaque pixel of a row of an image, between two columns.
int alphaMaxDeLaLigne(const QImage &image, int y, int x0, int x1)
{
    int maxi = 0;
    for (int x = x0; x <= x1; ++x)
        maxi = std::max(maxi, qAlpha(image.pixel(x, y)));
    return maxi;
}

// The same down a column.
int alphaMaxDeLaColonne(const QImage &image, int x, int y0, int y1)
{
    int maxi = 0;
    for (int y = y0; y <= y1; ++y)
        maxi = std::max(maxi, qAlpha(image.pixel(x, y)));
    return maxi;
}

} // namespace

TEST(Icones, LesNeufDessinsSontDuSvgValide)
{
    const QStringList dessins = Icones::toutes();
    ASSERT_EQ(dessins.size(), 9);
    for (const QString &svg : dessins) {
        QSvgRenderer rendu(svg.toUtf8());
        EXPECT_TRUE(rendu.isValid()) << svg.toStdString();
        EXPECT_EQ(rendu.viewBoxF(), QRectF(0, 0, 24, 24));
        // Each one draws something.
        const QImage image = rendreIcone(svg, 48, Qt::white);
        int peints = 0;
        for (int y = 0; y < 48; ++y)
            for (int x = 0; x < 48; ++x)
                peints += qAlpha(image.pixel(x, y)) > 0;
        EXPECT_GT(peints, 40) << svg.toStdString();
    }
}

TEST(Icones, LaTeinteGardeLOpaciteDesTraits)
{
    for (const QColor teinte : {QColor(0xF4, 0xF2, 0xF8), QColor(0x9B, 0x7B, 0xFF), QColor(0xFF, 0x5C, 0x5C)}) {
        const QImage guide = rendreIcone(Icones::iconeGuide, 48, teinte).convertToFormat(QImage::Format_ARGB32);
        // At 48 px a unit is 2 px: the rows at y 13.2 and 16.9, the header at 9.4,
        // the frame's bottom at 20.2, all across x 9 to 20.8.
        const int rangee1 = alphaMaxDeLaLigne(guide, int(13.2 * 2), 24, 38);
        const int rangee2 = alphaMaxDeLaLigne(guide, int(16.9 * 2), 24, 38);
        const int entete = alphaMaxDeLaLigne(guide, int(9.4 * 2), 24, 38);
        const int cadre = alphaMaxDeLaLigne(guide, int(20.2 * 2), 24, 38);
        EXPECT_GE(entete, 250);
        EXPECT_GE(cadre, 250);
        EXPECT_LT(rangee1, 0.7 * cadre) << teinte.name().toStdString();
        EXPECT_LT(rangee2, 0.7 * cadre);
        EXPECT_GT(rangee1, 0.4 * cadre);
        // Every painted pixel has the tint's colour.
        const QColor rangee = guide.pixelColor(30, int(13.2 * 2));
        EXPECT_NEAR(rangee.red(), teinte.red(), 2);
        EXPECT_NEAR(rangee.green(), teinte.green(), 2);
        EXPECT_NEAR(rangee.blue(), teinte.blue(), 2);
    }
    // The films icon: the stripes at 0.8 lie between the 0.55 line and the frame.
    const QImage films = rendreIcone(Icones::iconeFilms, 48, Qt::white).convertToFormat(QImage::Format_ARGB32);
    const int ligne = alphaMaxDeLaLigne(films, int(12.4 * 2), 14, 36);
    const int cadre = alphaMaxDeLaColonne(films, int(3.2 * 2), 24, 36);
    EXPECT_LT(ligne, 0.7 * cadre);
}

TEST(Icones, LePointDuDirectPrendLaTeinte)
{
    const QColor teinte(0x9B, 0x7B, 0xFF);
    const QImage direct = rendreIcone(Icones::iconeDirect, 48, teinte);
    const QColor centre = direct.pixelColor(24, 23); // the dot at (12, 11.5)
    EXPECT_EQ(centre.alpha(), 255);
    EXPECT_NEAR(centre.red(), teinte.red(), 2);
    EXPECT_NEAR(centre.green(), teinte.green(), 2);
    EXPECT_NEAR(centre.blue(), teinte.blue(), 2);
}

TEST(Icones, QuelsoIconDessineDansUneFenetre)
{
    FenetreQml f(R"(
import QtQuick
import Quelso
Window {
    width: 200; height: 100; color: "#0B0A0F"
    flags: Qt.Window | Qt.FramelessWindowHint
    QuelsoIcon { objectName: "guide"; x: 10; y: 10; svg: QuelsoIcons.iconeGuide; taille: 48; couleur: "#F4F2F8" }
    QuelsoIcon { objectName: "direct"; x: 80; y: 10; svg: QuelsoIcons.iconeDirect; taille: 48; couleur: "#FF5C5C" }
})");
    ASSERT_TRUE(f.ok()) << f.erreurs().toStdString();
    EXPECT_EQ(f.item(QStringLiteral("guide"))->width(), 48);
    const QImage image = capturerFenetre(f.fenetre());
    enregistrerCapture(image, QStringLiteral("icones"));
    const double r = f.fenetre()->effectiveDevicePixelRatio();
    const auto luminance = [&](double x, double y) { return image.pixelColor(int(x * r), int(y * r)).red(); };
    // Over the page colour the rows read darker than the frame.
    int cadre = 0;
    int rangee = 0;
    for (int x = 34; x <= 48; ++x) {
        cadre = std::max(cadre, luminance(x, 10 + 20.2 * 2));
        rangee = std::max(rangee, luminance(x, 10 + 13.2 * 2));
    }
    EXPECT_GT(cadre, 230);
    EXPECT_LT(rangee, 0.75 * cadre);
    EXPECT_GT(rangee, 0.4 * cadre);
    EXPECT_TRUE(pixelProche(image, int((80 + 24) * r), int((10 + 23) * r), QColor(0xFF, 0x5C, 0x5C), 6));
}
