// labels: ui
// Frosted glass in a real window: the material chosen for each placement,
// frost glass with and without a published frost, the live blur cut to its
// rounded shape, a transparent panel, and a placement changed at run time.
#include "app/televiseur.h"
#include "support/capture_gui.h"
#include "support/fenetre_qml_gui.h"
#include "widgets/verre_givre.h"

#include <QPainter>
#include <QQmlProperty>
#include <gtest/gtest.h>

using namespace quelso;
using namespace quelso::test;

namespace {

// Stripes 16 wide; the panels sit at multiples of 32, so each sees the same stripes.
const QByteArray scene = R"(
import QtQuick
import Quelso
Window {
    width: 640; height: 340; color: "#0B0A0F"
    Item {
        id: image
        objectName: "image"
        anchors.fill: parent
        Row {
            Repeater {
                model: 40
                Rectangle { width: 16; height: 340; color: index % 2 ? "#E6C828" : "#143CC8" }
            }
        }
    }
    VerreGivre { objectName: "givre"; x: 32; y: 20; width: 256; height: 120; rayon: 20; pose: PoseDuVerre.chrome }
    VerreGivre { objectName: "sec"; x: 352; y: 20; width: 256; height: 120; rayon: 20; pose: PoseDuVerre.video }
    VerreGivre {
        objectName: "flou"; x: 32; y: 180; width: 256; height: 120; rayon: 20
        pose: PoseDuVerre.modale; fondDuFlou: image
    }
    VerreGivre {
        objectName: "transparent"; x: 352; y: 180; width: 256; height: 120; rayon: 20
        pose: PoseDuVerre.video; opacite: 0
        Rectangle { anchors.centerIn: parent; width: 40; height: 40; color: "#FF0000" }
    }
}
)";

int ecartMax(const QImage &a, QPoint pa, const QImage &b, QPoint pb, QSize taille)
{
    int maxi = 0;
    for (int y = 0; y < taille.height(); ++y)
        for (int x = 0; x < taille.width(); ++x) {
            const QRgb p = a.pixel(pa.x() + x, pa.y() + y), q = b.pixel(pb.x() + x, pb.y() + y);
            maxi = std::max({maxi, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                             std::abs(qBlue(p) - qBlue(q))});
        }
    return maxi;
}

// The spread of brightness along a row: how much of the stripes still shows.
int contraste(const QImage &image, int y, int x0, int x1)
{
    int mini = 255, maxi = 0;
    for (int x = x0; x <= x1; ++x) {
        const int v = qGray(image.pixel(x, y));
        mini = std::min(mini, v);
        maxi = std::max(maxi, v);
    }
    return maxi - mini;
}

class Verre : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Televiseur::definir(false);
        sourceDuGivre().vider();
    }
    void TearDown() override
    {
        Televiseur::definir(false);
        sourceDuGivre().vider();
    }
};

} // namespace

TEST_F(Verre, MatiereSelonLaPose)
{
    using P = PoseDuVerre;
    using M = MatiereDuVerre;
    struct Cas
    {
        P pose;
        M television, ordinateur;
    };
    const Cas table[] = {
        {PoseDuVerre::chrome, MatiereDuVerre::givre, MatiereDuVerre::givre},
        {PoseDuVerre::surImage, MatiereDuVerre::givre, MatiereDuVerre::givre},
        {PoseDuVerre::panneauFixe, MatiereDuVerre::givre, MatiereDuVerre::flou},
        {PoseDuVerre::video, MatiereDuVerre::sec, MatiereDuVerre::sec},
        {PoseDuVerre::modale, MatiereDuVerre::sec, MatiereDuVerre::flou},
    };
    for (const Cas &c : table) {
        EXPECT_EQ(ChoixDuVerre::pour(c.pose, true), c.television) << int(c.pose);
        EXPECT_EQ(ChoixDuVerre::pour(c.pose, false), c.ordinateur) << int(c.pose);
    }
    Televiseur::definir(true);
    EXPECT_EQ(ChoixDuVerre::pour(PoseDuVerre::modale), MatiereDuVerre::sec);
}

TEST_F(Verre, GivreSansPublicationPuisAMoitieSurLeGivre)
{
    FenetreQml f(scene);
    ASSERT_TRUE(f.ok()) << f.erreurs().toStdString();
    auto *rendu = qobject_cast<RenduVerre *>(QQmlProperty::read(f.item("givre"), "rendu").value<QObject *>());
    ASSERT_NE(rendu, nullptr);
    EXPECT_TRUE(rendu->abonne());

    // Nothing published: frost glass is dry glass (the panels see the same stripes).
    const QImage avant = capturerFenetre(f.fenetre());
    enregistrerCapture(avant, QStringLiteral("verre_sans_givre"));
    EXPECT_LE(ecartMax(avant, QPoint(32 + 20, 20 + 3), avant, QPoint(352 + 20, 20 + 3), QSize(216, 114)), 1);
    EXPECT_LE(ecartMax(avant, QPoint(32 + 3, 20 + 20), avant, QPoint(352 + 3, 20 + 20), QSize(250, 80)), 1);

    // A bright green frost over the right half of the panel only (window coordinates).
    QImage vert(64, 64, QImage::Format_RGBA8888);
    vert.fill(QColor(0, 200, 0));
    auto publication = sourceDuGivre().publierFixe(vert, QRectF(160, 0, 480, 340));
    const QImage apres = capturerFenetre(f.fenetre());
    enregistrerCapture(apres, QStringLiteral("verre_givre_a_moitie"));
    const QColor surGivre = apres.pixelColor(220, 80);
    EXPECT_GT(surGivre.green(), surGivre.red() + 60) << qPrintable(surGivre.name());
    EXPECT_LE(ecartMax(apres, QPoint(32 + 20, 40), avant, QPoint(32 + 20, 40), QSize(100, 60)), 1)
        << "the left half keeps the fallback";
    EXPECT_LE(ecartMax(apres, QPoint(352 + 20, 40), avant, QPoint(352 + 20, 40), QSize(216, 60)), 1)
        << "dry glass never shows frost";

    // Withdrawn: the fallback again.
    sourceDuGivre().retirer(publication);
    const QImage retire = capturerFenetre(f.fenetre());
    EXPECT_LE(ecartMax(retire, QPoint(32 + 20, 40), avant, QPoint(32 + 20, 40), QSize(216, 60)), 1);

    // A panel that moves under a fixed frost follows it.
    publication = sourceDuGivre().publierFixe(vert, QRectF(0, 0, 300, 340));
    f.item("sec")->setVisible(false);
    f.item("givre")->setX(352); // now out of the frost, where the dry panel was
    const QImage deplace = capturerFenetre(f.fenetre());
    EXPECT_LE(ecartMax(deplace, QPoint(352 + 20, 23), avant, QPoint(352 + 20, 23), QSize(216, 114)), 1);
}

TEST_F(Verre, FlouDansSaFormeSeulementEtTransparence)
{
    FenetreQml f(scene);
    ASSERT_TRUE(f.ok()) << f.erreurs().toStdString();
    QQuickItem *flou = f.item("flou");
    ASSERT_TRUE(attendreQue([&] {
        QQuickItem *couche = flou->findChild<QQuickItem *>("coucheDuFlou");
        return couche && QQmlProperty::read(couche, "status").toInt() == 1;
    }));
    const QImage image = capturerFenetre(f.fenetre());
    enregistrerCapture(image, QStringLiteral("verre_flou"));

    // Outside the panel the stripes are whole; inside, the blur and the matrix flatten them.
    const int dehors = contraste(image, 170, 40, 280);
    const int dedans = contraste(image, 240, 60, 260);
    EXPECT_GT(dehors, 80);
    EXPECT_LT(dedans, dehors / 4) << dedans << " vs " << dehors;
    // The corner outside the radius-20 shape keeps the backdrop.
    EXPECT_TRUE(pixelProche(image, 33, 181, image.pixelColor(33, 170), 8));
    EXPECT_FALSE(pixelProche(image, 60, 240, image.pixelColor(60, 170), 30));

    // Opacity 0: only the child, the stripes untouched around it.
    EXPECT_TRUE(pixelProche(image, 480, 240, QColor(0xFF, 0, 0), 2));
    EXPECT_EQ(image.pixel(360, 200), image.pixel(360, 10));

    // modale → video at run time: the blur goes, dry glass is painted.
    flou->setProperty("pose", int(PoseDuVerre::video));
    EXPECT_TRUE(attendreQue([&] { return QQmlProperty::read(flou->findChild<QQuickItem *>("coucheDuFlou"), "status").toInt() == 0; }));
    const QImage sec = capturerFenetre(f.fenetre());
    EXPECT_LE(ecartMax(sec, QPoint(32 + 20, 180 + 3), sec, QPoint(352 + 20, 20 + 3), QSize(216, 114)), 1);

    // On a television dialogs are dry too.
    flou->setProperty("pose", int(PoseDuVerre::modale));
    EXPECT_EQ(QQmlProperty::read(flou, "matiere").toInt(), int(MatiereDuVerre::flou));
    Televiseur::definir(true);
    EXPECT_EQ(QQmlProperty::read(flou, "matiere").toInt(), int(MatiereDuVerre::sec));
}

TEST_F(Verre, LesNoeudsSuiventLeDessinDeReference)
{
    FenetreQml f(scene);
    ASSERT_TRUE(f.ok()) << f.erreurs().toStdString();
    QImage vert(64, 64, QImage::Format_RGBA8888);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
            vert.setPixelColor(x, y, QColor(x * 4, 160, y * 4));
    auto publication = sourceDuGivre().publierFixe(vert, QRectF(100, 0, 300, 200));
    QQuickItem *panneau = f.item("givre");
    auto *rendu = qobject_cast<RenduVerre *>(QQmlProperty::read(panneau, "rendu").value<QObject *>());
    const QImage avecLeVerre = capturerFenetre(f.fenetre());
    panneau->setVisible(false);
    const QImage fond = capturerFenetre(f.fenetre());
    panneau->setVisible(true);

    // The layers replayed on a QPainter over the same backdrop.
    QImage givre;
    const CouchesDuVerre couches = rendu->couches(&givre);
    ASSERT_TRUE(couches.cibleGivre.has_value());
    QImage reference = fond.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    {
        QPainter peintre(&reference);
        peintre.translate(32, 20);
        rejouerVerre(peintre, couches, givre);
    }
    enregistrerCapture(reference, QStringLiteral("verre_reference"));
    // Inside the shape, away from the frost's edge, the two agree closely.
    EXPECT_LE(ecartMax(avecLeVerre, QPoint(32 + 20, 20 + 4), reference, QPoint(32 + 20, 20 + 4), QSize(40, 110)), 3);
    EXPECT_LE(ecartMax(avecLeVerre, QPoint(110, 20 + 4), reference, QPoint(110, 20 + 4), QSize(150, 110)), 3);
    // Outside the shape (the rounded corner), both leave the backdrop.
    EXPECT_EQ(avecLeVerre.pixel(33, 21), fond.pixel(33, 21));
    sourceDuGivre().retirer(publication);
}
