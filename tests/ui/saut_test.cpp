// labels: ui
// The seek icon: its texts, the arrow's mirror symmetry, the digits' size and
// placement, an empty canvas, repaints only on a changed input, and the icon
// and read-out in a real window.
#include "design/polices.h"
#include "features/player/icone_saut.h"
#include "support/capture_gui.h"
#include "support/fenetre_qml_gui.h"

#include <QPainter>
#include <QQmlProperty>
#include <gtest/gtest.h>

using namespace quelso;
using namespace quelso::test;

namespace {

// Renders the seek icon into transparent off-screen images and judges it by pixel alpha, then
// checks it again through QML in a real window. The helpers build on one another: a blank canvas
// receives either the bare arrow path or the complete icon, and two readers reduce images to a
// bounding box or a pixel count. Subtracting the bare arrow from the complete icon isolates the
// digits, so the two can be measured apart. Fonts are registered before the tests, because the
// digits' size and placement depend on them.
class Saut : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { enregistrerPolices(); }
};

QImage toile(int l, int h)
{
    QImage image(l, h, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds uninitialised memory, so without this fill the alpha counts would read
    // garbage.
    image.fill(Qt::transparent);
    return image;
}

QImage fleche(bool enAvant, int cote)
{
    QImage image = toile(cote, cote);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillPath(cheminDeLaFleche(enAvant, cote), Qt::white);
    return image;
}

QImage peinte(const PeintreSaut &peintre, int l, int h)
{
    QImage image = toile(l, h);
    QPainter p(&image);
    peintre.peindre(p, QSizeF(l, h));
    return image;
}

// The box of the pixels where `a` is painted and `b` is not (alpha above a threshold).
QRect difference(const QImage &a, const QImage &b)
{
    // Starts null: uniting a null rectangle with a pixel gives that pixel, and no difference at
    // all leaves it empty, which callers can test.
    QRect boite;
    // A pixel counts only above alpha 128 in one image and below 32 in the other, so antialiased
    // edges common to both stay out of the box.
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if (qAlpha(a.pixel(x, y)) > 128 && qAlpha(b.pixel(x, y)) < 32)
                boite |= QRect(x, y, 1, 1);
    return boite;
}

int opaques(const QImage &image, QRect zone)
{
    int n = 0;
    for (int y = zone.top(); y <= zone.bottom(); ++y)
        for (int x = zone.left(); x <= zone.right(); ++x)
            n += qAlpha(image.pixel(x, y)) > 0;
    return n;
}

} // namespace

TEST_F(Saut, Libelles)
{
    const QString moins(QChar(0x2212));
    // Only a strictly positive count takes the plus sign; zero falls on the minus side, with
    // U+2212 and not the ASCII hyphen.
    const std::pair<int, QString> table[] = {
        {10, QStringLiteral("+10 s")},  {-30, moins + QStringLiteral("30 s")}, {0, moins + QStringLiteral("0 s")},
        {1, QStringLiteral("+1 s")},    {-600, moins + QStringLiteral("600 s")},
    };
    for (const auto &[n, attendu] : table)
        EXPECT_EQ(libelleDuSaut(n), attendu) << n;
    EXPECT_EQ(chiffresDuSaut(-120), QStringLiteral("120"));
    EXPECT_EQ(chiffresDuSaut(7), QStringLiteral("7"));
    EXPECT_EQ(PeintreSaut{.pas = -45}.chiffres(), QStringLiteral("45"));
}

TEST_F(Saut, FlecheEnMiroir)
{
    const QImage avant = fleche(true, 96);
    const QImage arriere = fleche(false, 96);
    const QImage miroir = avant.mirrored(true, false);
    int ecarts = 0;
    int peints = 0;
    for (int y = 0; y < 96; ++y)
        for (int x = 0; x < 96; ++x) {
            peints += qAlpha(arriere.pixel(x, y)) > 0;
            ecarts += std::abs(qAlpha(miroir.pixel(x, y)) - qAlpha(arriere.pixel(x, y))) > 8;
        }
    // Two blank images would also match, so a minimum painted area is required before the mirror
    // comparison means anything.
    EXPECT_GT(peints, 1000);
    EXPECT_LE(ecarts, 2) << "the backward arrow is the forward one mirrored";
    EXPECT_NE(avant, arriere);
    // Forward: the head at the top points right, and the ring's gap sits at the upper right.
    const double r = 0.355 * 96;
    // With r = 34.08 the three samples are (62, 18) on the head, (71, 28) in the gap and (24, 28)
    // on the ring opposite the gap.
    EXPECT_GT(qAlpha(avant.pixel(48 + 14, int(0.55 * 96 - r))), 128);
    EXPECT_EQ(qAlpha(avant.pixel(int(48 + r * 0.7), int(0.55 * 96 - r * 0.7))), 0);
    EXPECT_GT(qAlpha(avant.pixel(int(48 - r * 0.7), int(0.55 * 96 - r * 0.7))), 128);
}

TEST_F(Saut, ChiffresEtToile)
{
    // The digits: the paint without the arrow, for one, two and three digits.
    const QImage anneau = fleche(true, 96);
    // Only the step is set, so the default direction has to be forward, or the forward arrow would
    // not cancel out.
    auto chiffres = [&](int pas) { return difference(peinte(PeintreSaut{.pas = pas}, 96, 96), anneau); };
    const QRect un = chiffres(5);
    const QRect deux = chiffres(10);
    const QRect trois = chiffres(100);
    ASSERT_FALSE(deux.isEmpty());
    EXPECT_NEAR(un.height(), deux.height(), 2) << "one and two digits share the full size";
    EXPECT_NEAR(double(trois.height()) / deux.height(), 2.0 / 3.0, 0.08) << "three digits at two thirds";
    // Centred on 0.5 a; the baseline at 0.55 a + 0.35 c.
    EXPECT_NEAR(deux.center().x(), 48, 2);
    // At side 96 this is 52.8 + 12.768, about 65.6, give or take two pixels.
    EXPECT_NEAR(deux.bottom(), 0.55 * 96 + 0.35 * 0.38 * 96, 2);

    // A canvas without width or height paints nothing.
    for (auto [l, h] : {std::pair{0, 50}, std::pair{50, 0}}) {
        // A QImage with a zero side is null and cannot be painted on, so the images are at least 1
        // by 1 while the painter below still receives the zero.
        const QImage vide = peinte(PeintreSaut{.pas = 10}, std::max(l, 1), std::max(h, 1));
        QImage image = toile(std::max(l, 1), std::max(h, 1));
        QPainter p(&image);
        PeintreSaut{.pas = 10}.peindre(p, QSizeF(l, h));
        p.end();
        EXPECT_EQ(opaques(image, image.rect()), 0) << l << "x" << h;
        (void)vide;
    }
    // Wider than high: the icon in the centred square of side H.
    const QImage large = peinte(PeintreSaut{.pas = 10}, 200, 96);
    // (200 - 96) / 2 = 52: columns 0 to 51 and 148 to 199 must stay empty, and the middle must
    // equal the square icon pixel for pixel.
    EXPECT_EQ(opaques(large, QRect(0, 0, 52, 96)), 0);
    EXPECT_EQ(opaques(large, QRect(148, 0, 52, 96)), 0);
    EXPECT_EQ(large.copy(52, 0, 96, 96), peinte(PeintreSaut{.pas = 10}, 96, 96));
}

TEST_F(Saut, RepeintSeulementSurUneEntreeChangee)
{
    PeintreSaut a{.pas = 10, .policesDeSecours = {QStringLiteral("Noto Color Emoji")}};
    struct Cas
    {
        std::function<void(PeintreSaut &)> changer;
        bool attendu;
    };
    const Cas table[] = {
        {[](PeintreSaut &) {}, false},
        {[](PeintreSaut &p) { p.pas = 30; }, true},
        {[](PeintreSaut &p) { p.enAvant = false; }, true},
        {[](PeintreSaut &p) { p.couleur = Qt::red; }, true},
        {[](PeintreSaut &p) { p.police = QStringLiteral("Sans"); }, true},
        {[](PeintreSaut &p) { p.policesDeSecours = {QStringLiteral("Noto Color Emoji")}; }, false},
        {[](PeintreSaut &p) { p.policesDeSecours = {QStringLiteral("Sans")}; }, true},
    };
    for (const Cas &c : table) {
        PeintreSaut b = a;
        c.changer(b);
        // The new state is asked about the old one; assigning an equal fallback list must count as
        // unchanged, so lists are compared by content.
        EXPECT_EQ(b.doitRepeindre(a), c.attendu);
    }
}

TEST_F(Saut, IconeEtLectureDansUneFenetre)
{
    FenetreQml f(R"(
import QtQuick
import Quelso
Window {
    width: 360; height: 140; color: "#0B0A0F"
    Row {
        x: 10; y: 10; spacing: 16
        IconeSaut { objectName: "dix"; pas: 10; enAvant: true; taille: 96; couleur: "#F4F2F8"; libelle: "Avancer" }
        IconeSaut { objectName: "cent"; pas: 120; enAvant: false; taille: 96; couleur: "#F4F2F8" }
        OsdDeSaut { objectName: "lecture"; anchors.verticalCenter: parent.verticalCenter; total: -30; pas: 10; k: 1.5 }
    }
})");
    ASSERT_TRUE(f.ok()) << f.erreurs().toStdString();
    const QImage image = capturerFenetre(f.fenetre());
    enregistrerCapture(image, QStringLiteral("icone_de_saut"));
    // "10" stands inside the ring: light pixels about the middle of the icon.
    int clairs = 0;
    // The icon starts at (10, 10) and is 96 wide, so its centre is (58, 58); the scan covers
    // columns 44 to 71 and rows 54 to 75. Red above 180 separates the F4 digits from the 0B
    // background.
    for (int y = 10 + 44; y < 10 + 66; ++y)
        for (int x = 10 + 34; x < 10 + 62; ++x)
            clairs += qRed(image.pixel(x, y)) > 180;
    EXPECT_GT(clairs, 30);
    EXPECT_EQ(f.item("lecture")->findChild<QQuickItem *>(QStringLiteral("libelleDuSaut"))->property("text").toString(),
              QChar(0x2212) + QStringLiteral("30 s"));

    // Setting the same value again does not repaint.
    QQuickItem *dix = f.item("dix");
    const int avant = dix->property("peintures").toInt();
    ASSERT_GT(avant, 0);
    dix->setProperty("pas", 10);
    dix->setProperty("couleur", QColor(0xF4, 0xF2, 0xF8));
    // The capture gives a scheduled repaint the chance to run before the counter is read.
    capturerFenetre(f.fenetre());
    EXPECT_EQ(dix->property("peintures").toInt(), avant);
    dix->setProperty("pas", 30);
    EXPECT_TRUE(attendreQue([&] {
        capturerFenetre(f.fenetre());
        return dix->property("peintures").toInt() > avant;
    }));
}
