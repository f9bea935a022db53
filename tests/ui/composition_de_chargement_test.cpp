// labels: ui
// The start-up composition: its geometry as a table, the row window, the
// progress line's painter and its glide, and the splash, the brand fade and
// the rows in real windows with pixel probes and screenshots.
#include "app/composition_de_chargement.h"
#include "app/fondu_de_la_marque.h"
#include "design/polices.h"
#include "platform/animations_gui.h"
#include "support/capture_gui.h"
#include "support/fenetre_qml_gui.h"

#include <QImage>
#include <QPainter>
#include <QQmlProperty>
#include <QQuickItem>
#include <QTest>
#include <gtest/gtest.h>

#include <cmath>

using namespace quelso;
using namespace quelso::test;

namespace {

using E = EtatDeLigne;

// Height comes before width here. Fields not set keep their defaults, so a test changes only what
// it is about, such as encartBas or salon. The note's height is one line: 13 * 1.3 = 16.9.
EntreeDeComposition entree(double h, double w, double ratio = 1)
{
    EntreeDeComposition e;
    e.hauteur = h;
    e.largeur = w;
    e.ratio = ratio;
    e.hauteurDeNote = 13 * 1.3;
    return e;
}

// Runs the painter directly on an image, without a window. The image starts transparent, so a
// track pixel found later was painted by the painter itself. The segment's share is fixed at a
// quarter, 50 of the 200 pixels.
QImage peindreLeTrait(std::optional<double> progres, std::optional<double> phase = std::nullopt)
{
    QImage image(200, 10, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    PeintreDuTrait::peindre(p, QSizeF(200, 10), progres, phase, 0.25);
    return image;
}

// Track and fill colours, shared by the painter's probes and those on whole windows.
const QColor piste(0x2A, 0x27, 0x33);
const QColor remplissage(0x9B, 0x7B, 0xFF);

// Fonts are registered once for the suite, before any window measures text. TearDown releases the
// forced animation setting even when an ASSERT has ended a test early, so no test inherits
// another's choice.
class FenetreDeChargement : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { enregistrerPolices(); }
    void TearDown() override { ReglageAnimations::forcer(std::nullopt); }
};

} // namespace

TEST(Composition, Geometrie)
{
    struct Cas
    {
        double h, w, ratio;
        double ecart, cote, largeurLigne, epaisseur;
    };
    // The rows fit (h - 300) / 6 held to 16..64 for the gap and (h - 300) * 3 / 16 held to 24..72
    // for the glyph: 500 gives 33.333 and 37.5, and 684 is where both reach their maximum. The
    // line is 420 wide or w - 32 if less: 400 gives 368, and 452 just reaches 420. The thickness
    // is 2 rounded to whole device pixels: at ratio 1.25, 2.5 becomes 3, and 3 / 1.25 = 2.4.
    const Cas table[] = {
        {300, 1180, 1, 16, 24, 420, 2},   {684, 1180, 1, 64, 72, 420, 2},   {2000, 1180, 1, 64, 72, 420, 2},
        {200, 400, 1, 16, 24, 368, 2},    {500, 452, 1.25, 33.333, 37.5, 420, 2.4},
        {740, 1180, 2, 64, 72, 420, 2},   {740, 1180, 0.25, 64, 72, 420, 4}, // one device pixel at least
    };
    for (const Cas &c : table) {
        const DispositionDeChargement d = CompositionDeChargement::disposer(entree(c.h, c.w, c.ratio));
        EXPECT_NEAR(d.ecart, c.ecart, 1e-3) << c.h;
        EXPECT_NEAR(d.coteDuSigle, c.cote, 1e-3) << c.h;
        EXPECT_NEAR(d.largeurLigne, c.largeurLigne, 1e-9) << c.w;
        EXPECT_NEAR(d.xLigne, (c.w - c.largeurLigne) / 2, 1e-9);
        EXPECT_NEAR(d.epaisseur, c.epaisseur, 1e-9) << c.ratio;
        // The line sits one gap above the middle: for a height of 740, 370 - 64 = 306, the row
        // that the splash test probes.
        EXPECT_NEAR(d.yLigne, c.h / 2 - d.ecart, 1e-9);
        // The vertical word mark ends e above the line.
        EXPECT_NEAR(d.hautDeLaMarque + d.coteDuSigle + std::round(0.36 * d.coteDuSigle) + 34, d.yLigne - d.ecart,
                    1e-9);
    }
}

TEST(Composition, FenetreDesRangees)
{
    const QList<E> huit = {E::faite, E::faite, E::faite, E::faite, E::faite, E::enCours, E::aVenir, E::aVenir};
    const QList<E> toutes(8, E::faite);
    struct Cas
    {
        QList<E> etats;
        int place;
        std::pair<int, int> attendu;
    };
    // The pair is first row and number of rows. The window starts one row before the one in
    // progress: with row 5 running and 3 places it is rows 4 to 6. When all are finished it holds
    // the last ones. The start never goes below 0, the count never exceeds the rows there are, and
    // a place of zero or less shows none.
    const Cas table[] = {
        {huit, 3, {4, 3}},  {toutes, 3, {5, 3}}, {huit, 0, {0, 0}},  {huit, -2, {0, 0}},
        {huit, 8, {0, 8}},  {huit, 20, {0, 8}},  {{E::enCours, E::aVenir, E::aVenir}, 2, {0, 2}},
        {{}, 3, {0, 0}},
    };
    for (const Cas &c : table)
        EXPECT_EQ(CompositionDeChargement::fenetre(c.etats, c.place), c.attendu) << c.place;

    const QList<LigneAffichee> lignes = {{QStringLiteral("a"), E::faite, QStringLiteral("1")},
                                         {QStringLiteral("b"), E::enCours, std::nullopt},
                                         {QStringLiteral("c"), E::aVenir, std::nullopt}};
    // The overload on displayed rows returns the rows themselves. With a single place the window
    // still starts one before the running row, so the result is "a", the finished one, and not
    // "b".
    EXPECT_EQ(CompositionDeChargement::fenetre(lignes, 1), lignes.mid(0, 1));
}

TEST(Composition, RangeesQuiTiennentEtPlaceDeLaNote)
{
    // Tall window: every row fits, the note e under the block.
    EntreeDeComposition e = entree(740, 1180);
    e.etats = {E::faite, E::enCours, E::aVenir};
    DispositionDeChargement d = CompositionDeChargement::disposer(e);
    EXPECT_EQ(d.rangeesMontrees, 3);
    EXPECT_NEAR(d.yRangees, d.yLigne + d.epaisseur + 22, 1e-9);
    // Traced for 740: the rows start at 306 + 2 + 22 = 330, three rows of 19.5 with two spaces of
    // 14 take 86.5, and the gap of 64 puts the note at 480.5.
    EXPECT_NEAR(d.hautDeLaNote, d.yRangees + 3 * 19.5 + 2 * 14 + d.ecart, 1e-9);

    // No room for one row: none shown, the note 22 under the line's bottom edge.
    e = entree(300, 1180);
    // The bottom inset takes the room away. With no row shown, the note moves up to where the rows
    // would have started: 134 + 2 + 22 = 158.
    e.encartBas = 100;
    e.etats = {E::faite, E::enCours};
    d = CompositionDeChargement::disposer(e);
    EXPECT_EQ(d.rangeesMontrees, 0);
    EXPECT_NEAR(d.hautDeLaNote, d.yLigne + d.epaisseur + 22, 1e-9);

    // A note that would cross the limit sits with its bottom on it.
    e = entree(330, 1180);
    // The line is at 165 - 16 = 149, so the note would start at 173 and end at 323, past the limit
    // of 314. It is moved up to start at 164.
    e.hauteurDeNote = 150;
    d = CompositionDeChargement::disposer(e);
    EXPECT_NEAR(d.limiteDeNote, 330 - 16, 1e-9);
    EXPECT_NEAR(d.hautDeLaNote + 150, d.limiteDeNote, 1e-9);

    // Television: the limit is 95 % of the height and rows are taller.
    e = entree(740, 1180);
    e.salon = true;
    d = CompositionDeChargement::disposer(e);
    // For 740 the limit is 703, and a row is 22.1 high instead of 19.5.
    EXPECT_NEAR(d.limiteDeNote, 0.95 * 740, 1e-9);
    EXPECT_NEAR(d.hauteurDeRangee, 17 * 1.3, 1e-9);
}

TEST(Composition, PeintreDuTrait)
{
    struct Cas
    {
        std::optional<double> progres;
        std::optional<double> phase;
        int xRempli;  // a column that must be filled (-1: none)
        int xPiste;   // a column that must show the bare track (-1: none)
    };
    // Progress is held to 0..1, so 1.4 fills to the end. 0.5 fills 100 of 200 pixels: column 90 is
    // filled, 110 is bare. Without progress or phase only the track shows. The segment travels
    // from -50 to 200, so half way it covers 75 to 125: column 100 is filled and 20 is bare.
    const Cas table[] = {
        {1.4, std::nullopt, 195, -1},
        {-0.2, std::nullopt, -1, 5},
        {std::nullopt, std::nullopt, -1, 100},
        {0.5, std::nullopt, 90, 110},
        // The segment is a quarter of the width: at p = 0 just outside the left end, at 1 outside the right.
        {std::nullopt, 0.0, -1, 5},
        {std::nullopt, 1.0, -1, 195},
        {std::nullopt, 0.5, 100, 20},
    };
    for (const Cas &c : table) {
        const QImage image = peindreLeTrait(c.progres, c.phase);
        if (c.xRempli >= 0) {
            // Row 5 is the middle of an image 10 high, away from the softened edges.
            EXPECT_TRUE(pixelProche(image, c.xRempli, 5, remplissage)) << c.xRempli;
        }
        if (c.xPiste >= 0) {
            EXPECT_TRUE(pixelProche(image, c.xPiste, 5, piste)) << c.xPiste;
        }
    }
    // -0.2 paints nothing over the track anywhere.
    const QImage vide = peindreLeTrait(-0.2);
    for (int x = 5; x < 195; x += 10)
        EXPECT_TRUE(pixelProche(vide, x, 5, piste)) << x;
}

TEST(Composition, ReglageDesAnimationsDuBureau)
{
    struct Cas
    {
        const char *contenu;
        std::optional<bool> coupees;
    };
    // The sense is reversed: the GTK key says whether animations are enabled, the result whether
    // they are cut. nullopt means the key is absent, which must stay distinct from an explicit
    // "enabled".
    const Cas table[] = {
        {"[Settings]\ngtk-enable-animations=0\n", true},
        {"[Settings]\ngtk-enable-animations = false\n", true},
        {"[Settings]\ngtk-enable-animations=1\n", false},
        {"[Settings]\ngtk-theme-name=Adwaita\n", std::nullopt},
        {"", std::nullopt},
    };
    for (const Cas &c : table)
        EXPECT_EQ(ReglageAnimations::lireGtk(c.contenu), c.coupees) << c.contenu;
    ReglageAnimations::forcer(true);
    EXPECT_TRUE(ReglageAnimations::coupees());
    ReglageAnimations::forcer(false);
    EXPECT_FALSE(ReglageAnimations::coupees());
    // This test has no fixture to release the forced value, so it does so itself; otherwise later
    // tests would run with animations forced on.
    ReglageAnimations::forcer(std::nullopt);
}

TEST_F(FenetreDeChargement, LeTraitSuitSonProgresEtNeRepeintQueSurChangement)
{
    // Forces animations on whatever the desktop says: without them there would be no running
    // segment and no glide to observe.
    ReglageAnimations::forcer(false);
    FenetreQml f(R"(
import QtQuick
import QtQuick.Window
import Quelso
Window {
    width: 440; height: 60; visible: true; color: "#0B0A0F"
    TraitDeChargement { objectName: "trait"; x: 10; y: 20; width: 420; height: 4 }
})");
    ASSERT_TRUE(f.ok()) << qPrintable(f.erreurs());
    QQuickItem *trait = f.item(QStringLiteral("trait"));
    auto *peintre = trait->findChild<PeintreDuTrait *>(QStringLiteral("peintreDuTrait"));
    ASSERT_NE(peintre, nullptr);
    // No progress: the segment runs.
    EXPECT_TRUE(trait->property("indetermine").toBool());
    const double phase0 = peintre->phase();
    // A phase of zero or more means the segment is running; a negative one means it is not drawn,
    // as checked below once there is a progress.
    EXPECT_TRUE(attendreQue([&] { return peintre->phase() != phase0 && peintre->phase() >= 0; }));

    // First value: at once. Then a glide over 250 ms.
    trait->setProperty("progres", 0.3);
    EXPECT_DOUBLE_EQ(peintre->progres(), 0.3);
    EXPECT_LT(peintre->phase(), 0);
    trait->setProperty("progres", 0.6);
    // Read before the event loop runs again: the new value must not be applied at once, unlike the
    // first one.
    EXPECT_LT(peintre->progres(), 0.6);
    EXPECT_TRUE(attendreQue([&] { return peintre->progres() > 0.3 && peintre->progres() < 0.6; }));
    // Exact equality is intended: the glide has to finish on the target itself, not merely close
    // to it.
    EXPECT_TRUE(attendreQue([&] { return peintre->progres() == 0.6; }));

    // Nothing changes: no repaint.
    capturerFenetre(f.fenetre());
    const int peintures = peintre->peintures();
    trait->setProperty("progres", 0.6);
    // The same fraction as before: setters given an unchanged value must not ask for painting. The
    // wait that follows leaves time for an unwanted repaint to show up.
    peintre->setFractionDuSegment(0.25);
    QTest::qWait(100);
    EXPECT_EQ(peintre->peintures(), peintures);

    // Back to none: the segment runs again.
    trait->setProperty("progres", QVariant());
    EXPECT_TRUE(trait->property("indetermine").toBool());
    const double phase1 = peintre->phase();
    EXPECT_TRUE(attendreQue([&] { return peintre->phase() >= 0 && peintre->phase() != phase1; }));
}

TEST_F(FenetreDeChargement, EcranDeLancementSansAnimations)
{
    // With animations cut the brand is opaque at once, so a single capture is enough for the pixel
    // probes.
    ReglageAnimations::forcer(true);
    FenetreQml f(R"(
import QtQuick
import QtQuick.Window
import Quelso
Window {
    width: 1180; height: 740; visible: true
    TorvSplash { objectName: "splash" }
})");
    ASSERT_TRUE(f.ok()) << qPrintable(f.erreurs());
    // Fully opaque from the first frame.
    QQuickItem *calque = f.fenetre()->findChild<QQuickItem *>(QStringLiteral("calqueDeLaMarque"));
    ASSERT_NE(calque, nullptr);
    EXPECT_EQ(calque->opacity(), 1.0);
    const QImage image = capturerFenetre(f.fenetre());
    enregistrerCapture(image, QStringLiteral("ecran_de_lancement_1180x740"));
    // The probes below are absolute pixels, so they hold only if the capture has one image pixel
    // per window unit. A size mismatch ends the test here.
    ASSERT_EQ(image.size(), QSize(1180, 740));
    EXPECT_TRUE(pixelProche(image, 10, 10, QColor(0x0B, 0x0A, 0x0F), 2));
    EXPECT_TRUE(pixelProche(image, 380, 10, QColor(0x0B, 0x0A, 0x0F), 2));
    // The track at y = 306 across the middle 420 pixels (e = 64).
    // (its running segment, a quarter of it, may cover part of the track).
    int pisteVue = 0;
    // The line spans 380 to 800. A segment of 105 pixels can hide at most that much of the 418
    // columns counted, which leaves well over the 210 required.
    for (int x = 381; x < 799; ++x)
        pisteVue += pixelProche(image, x, 306, piste, 10);
    EXPECT_GT(pisteVue, 420 / 2);
    EXPECT_TRUE(pixelProche(image, 370, 306, QColor(0x0B, 0x0A, 0x0F), 2));
    // Violet glyph pixels above: the glyph is 72 high, its bottom e + 34 + 26 above the line.
    int violets = 0;
    // This scans the glyph's square, y from 110 to 181 and x from 554 to 625. Its 5184 pixels need
    // only 500 violet ones, since the glyph does not fill its square.
    for (int y = 306 - 64 - 34 - 26 - 72; y < 306 - 64 - 34 - 26; ++y)
        for (int x = 590 - 36; x < 590 + 36; ++x) {
            const QColor c = image.pixelColor(x, y);
            // The fill colour passes with blue 132 above green and red at 155; the dark background
            // has a difference of only 5.
            violets += c.blue() > c.green() + 60 && c.red() > 60;
        }
    EXPECT_GT(violets, 500);
}

TEST_F(FenetreDeChargement, LeFonduContinueDUnEcranALAutre)
{
    ReglageAnimations::forcer(false);
    // Fade progress is shared between instances, so it must be reset before its starting values
    // can be checked.
    EtatDuFondu::remettreAZeroPourLesTests();
    {
        EtatDuFondu etat;
        EXPECT_TRUE(etat.enMarche());
        EXPECT_EQ(etat.opacite(), 0);
        // A stalled frame counts 33 ms at most.
        etat.avancer(500);
        EXPECT_NEAR(etat.progres(), 33.0 / 700, 1e-9);
        // The argument is a running clock, not a step: 516 - 500 adds 16 to the 33 already
        // counted, which makes 49 of 700.
        etat.avancer(516);
        EXPECT_NEAR(etat.progres(), 49.0 / 700, 1e-9);
        // A later fade continues where this one is.
        EtatDuFondu suivant;
        EXPECT_NEAR(suivant.progres(), 49.0 / 700, 1e-9);
        EXPECT_GT(suivant.opacite(), suivant.progres()); // eased out
        // The new fade has its own clock from 0 but already holds 49 of the 700 ms, so it is
        // complete before the loop ends; the extra steps check that progress stops at 1.
        for (int ms = 16; ms <= 800; ms += 16)
            suivant.avancer(ms);
        EXPECT_EQ(suivant.progres(), 1);
        EXPECT_FALSE(suivant.enMarche());
        EXPECT_EQ(EtatDuFondu::progresCommun(), 1);
    }
    // Created after the fade has ended, so it starts complete: a later screen does not fade the
    // brand in again.
    EtatDuFondu dernier;
    EXPECT_FALSE(dernier.enMarche());
    EXPECT_EQ(dernier.opacite(), 1);

    // In a window the brand fades in with the frames.
    EtatDuFondu::remettreAZeroPourLesTests();
    FenetreQml f(R"(
import QtQuick
import QtQuick.Window
import Quelso
Window {
    width: 600; height: 500; visible: true
    CompositionDeChargement { anchors.fill: parent }
})");
    ASSERT_TRUE(f.ok()) << qPrintable(f.erreurs());
    QQuickItem *calque = f.fenetre()->findChild<QQuickItem *>(QStringLiteral("calqueDeLaMarque"));
    ASSERT_NE(calque, nullptr);
    EXPECT_LT(calque->opacity(), 1.0);
    // A frame counts for 33 ms at most, so the fade needs at least 22 frames however slow they
    // are. The long timeout allows for a slow machine.
    EXPECT_TRUE(attendreQue([&] { return calque->opacity() == 1.0; }, 10000));
    EtatDuFondu::remettreAZeroPourLesTests();
}

TEST_F(FenetreDeChargement, RangeesEtNote)
{
    ReglageAnimations::forcer(true);
    // The rows cover the three states, with a count that is given, empty or left out. The
    // composition fills the window, so its own coordinates are also those of the capture.
    FenetreQml f(R"(
import QtQuick
import QtQuick.Window
import Quelso
Window {
    width: 1180; height: 740; visible: true
    CompositionDeChargement {
        objectName: "composition"
        anchors.fill: parent
        progres: 0.4
        note: "Chargement des films… 12 / 340 · Maison"
        lignes: [
            { libelle: "Synchronisation du compte", etat: "faite", compte: "" },
            { libelle: "Chaînes", etat: "faite", compte: "1 234" },
            { libelle: "Films", etat: "enCours" },
            { libelle: "Séries", etat: "aVenir" }
        ]
    }
})");
    ASSERT_TRUE(f.ok()) << qPrintable(f.erreurs());
    const QImage image = capturerFenetre(f.fenetre());
    enregistrerCapture(image, QStringLiteral("rangees_de_chargement"));
    auto *composition = f.item(QStringLiteral("composition"));
    // Positions are taken from the layout the component exposes, so the probes follow the geometry
    // instead of repeating its numbers.
    const QVariantMap d = composition->property("disposition").toMap();
    EXPECT_EQ(d.value(QStringLiteral("rangeesMontrees")).toInt(), 4);
    const double x = d.value(QStringLiteral("xLigne")).toDouble();
    const double y0 = d.value(QStringLiteral("yRangees")).toDouble();
    const double h = d.value(QStringLiteral("hauteurDeRangee")).toDouble();
    // Vertical middle of a row; from one row to the next is h + 14. With rows from 330 and h =
    // 19.5, row 0 gives 340 and row 3 gives 440.
    const auto milieu = [&](int rang) { return qRound(y0 + rang * (h + 14) + h / 2); };
    // Fill up to 40 % of the line, track after.
    const double yl = d.value(QStringLiteral("yLigne")).toDouble() + 1;
    // The line starts at 380, and 40 % of 420 ends the fill at 548. The probes at 464 and 716 are
    // well clear of that edge.
    EXPECT_TRUE(pixelProche(image, qRound(x + 0.2 * 420), qRound(yl), remplissage, 12));
    EXPECT_TRUE(pixelProche(image, qRound(x + 0.8 * 420), qRound(yl), piste, 12));
    // The check's colour in the first row's marker, the dot of the last.
    bool coche = false;
    // The check is a thin stroke with softened edges, so the marker's 18 columns are searched for
    // one close pixel instead of probing a fixed point.
    for (int yy = milieu(0) - 8; yy <= milieu(0) + 8; ++yy)
        for (int xx = qRound(x); xx < qRound(x + 18); ++xx)
            coche = coche || pixelProche(image, xx, yy, QColor(0xA9, 0xA3, 0xB8), 30);
    EXPECT_TRUE(coche);
    EXPECT_TRUE(pixelProche(image, qRound(x + 9), milieu(3), QColor(0x3A, 0x36, 0x45), 8));
    // The running thread of the row in progress.
    bool fil = false;
    // The segment's place in the thread is not fixed here, so either the track or the fill colour
    // counts as the thread.
    for (int xx = qRound(x + 1); xx < qRound(x + 17); ++xx)
        fil = fil || pixelProche(image, xx, milieu(2), piste, 10) || pixelProche(image, xx, milieu(2), remplissage, 30);
    EXPECT_TRUE(fil);
    // The note: one line under the rows.
    QQuickItem *note = composition->findChild<QQuickItem *>(QStringLiteral("noteDeLancement"));
    ASSERT_NE(note, nullptr);
    EXPECT_TRUE(note->isVisible());
    // Four rows and three spaces take 120 when h is 19.5; the note must start below that, not on
    // the last row.
    EXPECT_GT(note->y(), y0 + 4 * h + 3 * 14);
}

TEST_F(FenetreDeChargement, UneNoteTropLongueRapetisseSurUneLigne)
{
    ReglageAnimations::forcer(true);
    FenetreQml f(R"(
import QtQuick
import QtQuick.Window
import Quelso
Window {
    width: 320; height: 500; visible: true
    CompositionDeChargement {
        objectName: "composition"
        anchors.fill: parent
        note: "Une note beaucoup trop longue pour tenir sur la largeur de cette petite fenêtre étroite"
    }
})");
    ASSERT_TRUE(f.ok()) << qPrintable(f.erreurs());
    QQuickItem *texte = f.item(QStringLiteral("composition"))->findChild<QQuickItem *>(QStringLiteral("texteDeNote"));
    ASSERT_NE(texte, nullptr);
    // Scaling leaves the implicit size unchanged, so implicit width times scale is the width
    // drawn: the 320 of the window less 48, which is 272.
    EXPECT_LT(texte->scale(), 1);
    EXPECT_NEAR(texte->implicitWidth() * texte->scale(), 320 - 48, 1);
    const double hauteurDeLigne = texte->implicitHeight();
    // The implicit height is the unscaled one: a note wrapped onto two lines would reach about
    // 33.8 however small it was drawn.
    EXPECT_LT(hauteurDeLigne, 2 * 13 * 1.3); // one line
    enregistrerCapture(capturerFenetre(f.fenetre()), QStringLiteral("note_rapetissee"));
}
