// labels: ui
// The drawn brand: the glyph's pieces per size (built once, following W and H
// apart while bands follow the shorter side), its colours on a real image, the
// word mark's gaps in a real window, and the spinner's arc at phase 0.
#include "app/marque.h"
#include "design/polices.h"
#include "support/capture_gui.h"
#include "support/fenetre_qml_gui.h"

#include <QImage>
#include <QPainter>
#include <QQuickItem>
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

using namespace quelso;
using namespace quelso::test;

namespace {

QImage peindreLeSigle(QSize taille)
{
    QImage image(taille, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    PeintreLettre::peindre(p, QSizeF(taille));
    return image;
}

bool violet(QColor c)
{
    return c.alpha() > 200 && c.blue() > c.green() + 40 && c.red() > 60;
}

} // namespace

TEST(Marque, LesPiecesDUneTailleSontConstruitesUneFois)
{
    // Sizes no earlier paint of this process used (the memo lives as long as it).
    const int avant = PeintreLettre::constructions();
    const int cote = 200 + avant;
    peindreLeSigle(QSize(cote, cote));
    peindreLeSigle(QSize(cote, cote));
    EXPECT_EQ(PeintreLettre::constructions(), avant + 1);
    peindreLeSigle(QSize(cote + 1, cote));
    EXPECT_EQ(PeintreLettre::constructions(), avant + 2);
}

TEST(Marque, LesPointsSuiventLaLargeurEtLaHauteurLesBandesLeCoteCourt)
{
    // A wide area and a tall one: the triangle spans each one's own W and H.
    for (const QSizeF taille : {QSizeF(200, 100), QSizeF(100, 200), QSizeF(72, 72)}) {
        const PiecesMarque p(taille);
        const QRectF cadre = p.silhouette.boundingRect();
        EXPECT_NEAR(cadre.left(), 0.045 * taille.width(), 1e-6);
        EXPECT_NEAR(cadre.right(), 0.955 * taille.width(), 1e-6);
        EXPECT_NEAR(cadre.top(), 0.05 * taille.height(), 1e-6);
        EXPECT_NEAR(cadre.bottom(), 0.95 * taille.height(), 1e-6);
        const QRectF barre = p.barre.boundingRect();
        EXPECT_NEAR(barre.top(), 0.64 * taille.height(), 1e-6);
        EXPECT_NEAR(barre.bottom(), 0.79 * taille.height(), 1e-6);
        // Every piece lies inside the triangle, and the fold edge inside the left ribbon.
        for (const QPainterPath *piece : {&p.rubanGauche, &p.rubanDroit, &p.aretePli, &p.barre})
            EXPECT_TRUE(p.silhouette.boundingRect().adjusted(-0.01, -0.01, 0.01, 0.01).contains(
                piece->boundingRect()))
                << (piece - &p.silhouette) << " " << taille.width() << "x" << taille.height() << " " << piece->boundingRect().x() << ","
                << piece->boundingRect().y() << " " << piece->boundingRect().width() << "x"
                << piece->boundingRect().height() << " in " << cadre.x() << "," << cadre.y() << " " << cadre.width()
                << "x" << cadre.height();
        EXPECT_TRUE(p.rubanGauche.boundingRect().adjusted(-0.01, -0.01, 0.01, 0.01).contains(
            p.aretePli.boundingRect()));
    }
    // The left ribbon is 0.15 × the shorter side thick, measured across its edge:
    // at the bottom row its inner edge lies that far (horizontally, over the
    // edge's sine) from the outer one, in a wide area as in a square one.
    for (const QSizeF taille : {QSizeF(200, 100), QSizeF(100, 100)}) {
        const PiecesMarque p(taille);
        const double s = std::min(taille.width(), taille.height());
        const QPointF a(0.5 * taille.width(), 0.05 * taille.height());
        const QPointF l(0.045 * taille.width(), 0.95 * taille.height());
        const double angle = std::atan2(l.y() - a.y(), a.x() - l.x()); // edge against the horizontal
        const double largeurAttendue = 0.15 * s / std::sin(angle);
        const double y = 0.9 * taille.height();
        double gauche = -1, droite = -1;
        for (double x = 0; x <= taille.width(); x += 0.05) {
            if (p.rubanGauche.contains(QPointF(x, y))) {
                if (gauche < 0)
                    gauche = x;
                droite = x;
            }
        }
        EXPECT_NEAR(droite - gauche, largeurAttendue, 0.2) << taille.width() << "x" << taille.height();
    }
}

TEST(Marque, LeSiglePeintSesCouleurs)
{
    const QImage image = peindreLeSigle(QSize(72, 72));
    enregistrerCapture(image, QStringLiteral("sigle_72"));
    // Outside the triangle: nothing; the crossbar's middle, the ribbons: violet.
    EXPECT_EQ(qAlpha(image.pixel(2, 2)), 0);
    EXPECT_EQ(qAlpha(image.pixel(36, 40)), 0); // the hollow between the ribbons, above the bar
    EXPECT_TRUE(violet(image.pixelColor(36, qRound(0.715 * 72))));
    EXPECT_TRUE(violet(image.pixelColor(12, 62)));
    EXPECT_TRUE(violet(image.pixelColor(60, 62)));
    // The left ribbon's top is the light violet, the right ribbon's foot the dark one.
    const QColor haut = image.pixelColor(32, 14);
    const QColor pied = image.pixelColor(62, 66);
    EXPECT_GT(haut.lightness(), pied.lightness());
}

TEST(Marque, EcartsDuMotEtDuSigle)
{
    struct Cas
    {
        bool vertical;
        double cote;
        double mot;
        int ecart;
    };
    const Cas table[] = {{true, 56, 28, 20}, {true, 72, 34, 26}, {true, 24, 34, 9}, {false, 24, 16, 10}};
    for (const Cas &c : table)
        EXPECT_EQ(ecartDeMarque(c.vertical, c.cote, c.mot), c.ecart) << c.cote << " " << c.mot;

    enregistrerPolices();
    FenetreQml f(R"(
import QtQuick
import QtQuick.Window
import Quelso
Window {
    width: 400; height: 300; visible: true; color: "#0B0A0F"
    MarqueQuelso { objectName: "v"; x: 20; y: 20; coteDuSigle: 56; tailleDuMot: 28; vertical: true }
    MarqueQuelso { objectName: "h"; x: 200; y: 20; coteDuSigle: 24; tailleDuMot: 16; vertical: false }
})");
    ASSERT_TRUE(f.ok()) << qPrintable(f.erreurs());
    for (const char *nom : {"v", "h"}) {
        QQuickItem *marque = f.item(QString::fromLatin1(nom));
        QQuickItem *sigle = marque->findChild<QQuickItem *>(QStringLiteral("sigle"));
        QQuickItem *mot = marque->findChild<QQuickItem *>(QStringLiteral("mot"));
        ASSERT_TRUE(sigle && mot);
        if (nom[0] == 'v') {
            EXPECT_EQ(mot->y() - (sigle->y() + sigle->height()), 20);
            // Word and glyph share the column's middle.
            EXPECT_NEAR(mot->x() + mot->width() / 2, sigle->x() + sigle->width() / 2, 1);
            EXPECT_EQ(mot->height(), 28);
        } else {
            EXPECT_EQ(mot->x() - (sigle->x() + sigle->width()), 10);
        }
    }
    const QImage image = capturerFenetre(f.fenetre());
    enregistrerCapture(image, QStringLiteral("marque_quelso"));
    // Violet glyph pixels in the vertical mark's square, light word pixels under it.
    QQuickItem *v = f.item(QStringLiteral("v"));
    bool sigleVu = false;
    for (int y = 20; y < 20 + 56 && !sigleVu; ++y)
        for (int x = qRound(v->x()); x < qRound(v->x() + v->width()) && !sigleVu; ++x)
            sigleVu = violet(image.pixelColor(x, y));
    EXPECT_TRUE(sigleVu);
}

TEST(Marque, LaRoueCommenceAMidiEtTourneDe261Degres)
{
    QImage image(200, 200, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter p(&image);
        peindreRoue(p, QSizeF(200, 200), 0);
    }
    enregistrerCapture(image, QStringLiteral("roue_phase_0"));
    const double rayon = 0.355 * 200;
    // Degrees clockwise from twelve o'clock.
    const auto pixel = [&](double degres) {
        const double a = degres * std::numbers::pi / 180;
        return image.pixelColor(qRound(100 + rayon * std::sin(a)), qRound(100 - rayon * std::cos(a)));
    };
    for (double d : {2.0, 90.0, 180.0, 255.0, 261.0})
        EXPECT_GT(pixel(d).alpha(), 200) << d;
    for (double d : {300.0, 320.0})
        EXPECT_EQ(pixel(d).alpha(), 0) << d;
    // Dim tail, bright head.
    EXPECT_LT(pixel(5).lightness(), pixel(250).lightness());
    // A quarter turn later the arc runs from three o'clock (90°) to 351°.
    image.fill(Qt::transparent);
    {
        QPainter p(&image);
        peindreRoue(p, QSizeF(200, 200), 0.25);
    }
    EXPECT_GT(pixel(95).alpha(), 200);
    EXPECT_EQ(pixel(30).alpha(), 0);
}

TEST(Marque, LaRoueTourneDansUneFenetre)
{
    FenetreQml f(R"(
import QtQuick
import QtQuick.Window
import Quelso
Window {
    width: 120; height: 120; visible: true; color: "#0B0A0F"
    TorvRoue { objectName: "roue"; x: 36; y: 36; cote: 48 }
})");
    ASSERT_TRUE(f.ok()) << qPrintable(f.erreurs());
    QQuickItem *roue = f.item(QStringLiteral("roue"));
    ASSERT_NE(roue, nullptr);
    EXPECT_EQ(roue->width(), 48);
    // Its phase turns with the clock, and the arc follows.
    const double debut = roue->property("phase").toDouble();
    EXPECT_TRUE(attendreQue([&] { return std::abs(roue->property("phase").toDouble() - debut) > 0.1; }));
    const QImage image = capturerFenetre(f.fenetre());
    enregistrerCapture(image, QStringLiteral("roue_fenetre"));
    int clairs = 0;
    for (int y = 36; y < 84; ++y)
        for (int x = 36; x < 84; ++x)
            clairs += image.pixelColor(x, y).lightness() > 100;
    EXPECT_GT(clairs, 100);
}
