// labels: ui
// Poster cards, ranked cards, rails, page heads and title blocks in real
// windows with real pointer and key events; the approach timers run on
// simulated time, so 80 against 100 ms is decided exactly.
#include "app/couches.h"
#include "app/reglages_interface.h"
#include "app/televiseur.h"
#include "design/polices.h"
#include "platform/focus_crochets_gui.h"
#include "platform/mesure_texte_gui.h"
#include "support/capture_gui.h"
#include "support/fenetre_qml_gui.h"
#include "support/interface_de_test.h"
#include "support/temps_simule.h"
#include "widgets/cartes.h"
#include "widgets/tetes.h"

#include <QQmlProperty>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace quelso;
using namespace quelso::test;
using namespace std::chrono_literals;

namespace {

// Checks the widgets in two ways: their static sizing functions are called directly with tables of
// numbers, and small QML scenes built from strings are shown in a window, sent input, then read
// back through item properties. Items are looked up by objectName, and a scene reports what its
// handlers did through properties of its window. Changes that arrive through events or animations
// are awaited with attendreQue before the next step relies on them. Text scale, television mode
// and language are set through global calls, so the order of steps around those calls matters.
class CartesTest : public AvecInterface {};

// Gives scene coordinates, which is what the QTest window events take. The point is worked out at
// the call, so the item must already be laid out, and it has to be asked for again after anything
// moves. A 156 wide item at x = 20 gives 20 + 78 = 98.
QPoint centre(QQuickItem *item)
{
    return item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint();
}

// Only "a" counts openings and only "c" has a remove function, so each test picks its card by
// that. With cards 156 wide, the row ends at 20 + 3 × 156 + 2 × 12 = 512, which leaves the point
// (690, 390) free as a place to park the pointer.
const QByteArray kRangee = R"(
import QtQuick
import Quelso
Window {
    width: 700; height: 400; color: "#0B0A0F"
    property var approches: ({})
    property int ouvertures: 0
    function compter(n) { const a = approches; a[n] = (a[n] || 0) + 1; approches = a }
    RacineDuFocus {
    anchors.fill: parent
    focus: true
    Row {
        x: 20; y: 20; spacing: 12
        PosterCard { objectName: "a"; titre: "Le Grand Bleu"; sousTitre: "Drame"; onApproche: compter("a"); onTouchee: ouvertures++ }
        PosterCard { objectName: "b"; titre: "Solaris"; annee: 1972; vu: true; onApproche: compter("b") }
        PosterCard { objectName: "c"; titre: "Stalker"; onApproche: compter("c")
                     retirer: function() {}; infoRetirer: "Retirer de Ma liste" }
    }
    }
})";

// A card that has never been approached has no key in the map; the missing value converts to 0. A
// misspelt name therefore reads 0 as well.
int approches(FenetreQml &f, const char *nom)
{
    return f.fenetre()->property("approches").toMap().value(QString::fromLatin1(nom)).toInt();
}

} // namespace

TEST_F(CartesTest, ApprocheAuPointeurAuFocusEtALAppui)
{
    // Declared before the window, so it is destroyed after it and the simulated clock outlives the
    // scene.
    TempsSimule temps;
    FenetreQml f(kRangee);
    ASSERT_TRUE(f.ok()) << f.erreurs().toStdString();
    QQuickItem *a = f.item(QStringLiteral("a"));
    QQuickItem *b = f.item(QStringLiteral("b"));
    QQuickItem *c = f.item(QStringLiteral("c"));
    EXPECT_EQ(a->width(), 150 + 6) << "150 wide, inside the focus wrapper's margins";
    EXPECT_FALSE(a->property("vivant").toBool()) << "no animations at rest";

    // 80 ms under the pointer, then away: nothing.
    QTest::mouseMove(f.fenetre(), centre(a));
    // The hover reaches the card through the event loop. Time may only be advanced once the card
    // has seen the pointer, otherwise the 80 ms could pass before its delay has begun and the zero
    // below would prove nothing.
    ASSERT_TRUE(attendreQue([&] { return a->property("entree").toBool(); }));
    // Read without waiting: the animations must already be allowed at the moment the card reports
    // the pointer.
    EXPECT_TRUE(a->property("vivant").toBool());
    temps.avancer(80ms);
    QTest::mouseMove(f.fenetre(), QPoint(690, 390));
    ASSERT_TRUE(attendreQue([&] { return !a->property("entree").toBool(); }));
    // 80 + 200 = 280 ms since the pointer came in, well past the 100 ms delay. A timer that kept
    // running after the pointer left would have fired by now, so the zero shows that leaving
    // cancels it.
    temps.avancer(200ms);
    EXPECT_EQ(approches(f, "a"), 0);
    // Back at rest, the card lets its animations go.
    EXPECT_TRUE(attendreQue([&] { return !a->property("vivant").toBool(); }));
    EXPECT_EQ(a->property("zoomImage").toDouble(), 1);

    // 100 ms: one approach.
    QTest::mouseMove(f.fenetre(), centre(a));
    ASSERT_TRUE(attendreQue([&] { return a->property("entree").toBool(); }));
    // The delay starts from zero on each entry: had the earlier 80 ms been kept, 80 + 99 would
    // already have passed 100 and the next check would read 1.
    temps.avancer(99ms);
    EXPECT_EQ(approches(f, "a"), 0);
    temps.avancer(1ms);
    EXPECT_EQ(approches(f, "a"), 1);
    enregistrerCapture(capturerFenetre(f.fenetre()), QStringLiteral("cartes_survol"));

    // A press approaches at once (before any time passes), the click opens.
    QTest::mousePress(f.fenetre(), Qt::LeftButton, {}, centre(c));
    // No simulated time passes between the press and this check, so the approach can only come
    // from the press itself and not from the hover delay.
    EXPECT_EQ(approches(f, "c"), 1);
    QTest::mouseRelease(f.fenetre(), Qt::LeftButton, {}, centre(c));
    QTest::mouseClick(f.fenetre(), Qt::LeftButton, {}, centre(a));
    // The click on "c" adds nothing here because that card has no onTouchee handler; the single
    // opening is the click on "a".
    EXPECT_EQ(f.fenetre()->property("ouvertures").toInt(), 1);
    // The pointer is parked away from the cards so that hovering adds no approach to the keyboard
    // counts that follow.
    QTest::mouseMove(f.fenetre(), QPoint(690, 390));

    // Keyboard focus passing through cards for less than 150 ms triggers nothing;
    // the card where it rests triggers one approach.
    const int avantB = approches(f, "b");
    // Compared as differences because the press above already gave "c" one approach; the one
    // expected at the end is its second.
    const int avantC = approches(f, "c");
    a->forceActiveFocus();
    f.taper(Qt::Key_Right); // the first navigation key turns remote mode on
    // The first key may switch the mode with or without moving the focus. The second press is sent
    // only if "b" has not been reached, so the focus cannot overshoot to "c".
    if (f.focus() != b)
        f.taper(Qt::Key_Right);
    ASSERT_TRUE(attendreQue([&] { return f.focus() == b; })) << "the arrow moves the focus to the next card";
    temps.avancer(140ms);
    f.taper(Qt::Key_Right);
    ASSERT_TRUE(attendreQue([&] { return f.focus() == c; }));
    // By now 140 + 149 = 289 ms have passed since "b" took the focus, and neither count has moved.
    // So losing the focus cancels the delay of "b", and "c" counts its own 150 ms from the moment
    // it is focused.
    temps.avancer(149ms);
    EXPECT_EQ(approches(f, "b"), avantB);
    EXPECT_EQ(approches(f, "c"), avantC);
    temps.avancer(1ms);
    EXPECT_EQ(approches(f, "c"), avantC + 1);
    // Focused in remote mode, the card does not lift on its own but still zooms its picture.
    EXPECT_TRUE(ModeTelecommande::actif());
    EXPECT_FALSE(c->property("souleve").toBool());
    EXPECT_TRUE(c->property("entree").toBool());
    enregistrerCapture(capturerFenetre(f.fenetre()), QStringLiteral("cartes_focus"));
}

TEST_F(CartesTest, CarteVueEtBoutonRetirer)
{
    FenetreQml f(kRangee);
    ASSERT_TRUE(f.ok()) << f.erreurs().toStdString();
    QQuickItem *b = f.item(QStringLiteral("b"));
    QQuickItem *voile = b->findChild<QQuickItem *>(QStringLiteral("voileVu"));
    ASSERT_NE(voile, nullptr);
    EXPECT_NEAR(voile->opacity(), 0.42, 1e-6);
    QTest::mouseMove(f.fenetre(), centre(b));
    // The veil fades over real time here, as this test has no simulated clock, hence the wait and
    // the wider tolerance than for the resting value.
    EXPECT_TRUE(attendreQue([&] { return std::abs(voile->opacity() - 0.12) < 1e-3; }));
    EXPECT_TRUE(b->findChild<QQuickItem *>(QStringLiteral("coche"))->isVisible());

    QQuickItem *c = f.item(QStringLiteral("c"));
    QQuickItem *retirer = c->findChild<QQuickItem *>(QStringLiteral("retirer"));
    ASSERT_NE(retirer, nullptr);
    EXPECT_FALSE(retirer->isVisible()) << "no remove button at rest";
    QTest::mouseMove(f.fenetre(), centre(c));
    // Visible does not mean settled: the button's parent is still widening. Waiting for nearly 32
    // makes the geometry final before the button's centre is used as a pointer target below.
    EXPECT_TRUE(attendreQue([&] { return retirer->isVisible() && retirer->parentItem()->width() >= 31.9; }));
    EXPECT_EQ(retirer->width(), PosterCard::kRemoveButtonSize);
    enregistrerCapture(capturerFenetre(f.fenetre()), QStringLiteral("cartes_retirer"));

    // The cross names itself under the pointer; a card nobody points at
    // holds no tooltip.
    const auto bulle = [&](QQuickItem *carte) -> QObject * {
        // Searches all descendants and matches the class by name, which avoids a private Qt
        // header. It returns null while no tooltip exists, so it can be polled.
        for (QObject *o : carte->findChildren<QObject *>())
            if (o->inherits("QQuickToolTip"))
                return o;
        return nullptr;
    };
    EXPECT_EQ(bulle(f.item(QStringLiteral("a"))), nullptr);
    QTest::mouseMove(f.fenetre(), centre(retirer));
    // The null test comes first in the condition because the tooltip does not exist until the
    // pointer has been on the cross.
    ASSERT_TRUE(attendreQue([&] { return bulle(c) && bulle(c)->property("opened").toBool(); }));
    EXPECT_EQ(bulle(c)->property("text").toString(), QStringLiteral("Retirer de Ma liste"));
    enregistrerCapture(capturerFenetre(f.fenetre()), QStringLiteral("cartes_retirer_infobulle"));
}

TEST_F(CartesTest, RangsEtLargeurs)
{
    struct Cas {
        int rang, longueur;
        double decalage;
    };
    // The wide offset of 124 needs two things at once: a rank of two digits and a rank equal to
    // the length. 10 of 10 gets it; 10 of 12 has two digits but is not last, 9 of 9 is last but
    // has one digit, and a length of 0 matches no rank, so these get 58.
    for (const Cas &c : {Cas{12, 12, 124}, Cas{11, 12, 58}, Cas{10, 12, 58}, Cas{10, 10, 124}, Cas{9, 9, 58},
                         Cas{1, 12, 58}, Cas{10, 0, 58}})
        EXPECT_EQ(RankedPosterCard::decalage(c.rang, c.longueur), c.decalage) << c.rang << "/" << c.longueur;
    EXPECT_EQ(RankedPosterCard::posterWidthOf(1), 150);
    EXPECT_EQ(PosterCard::titleBlockHeightOf(2), 88);

    FenetreQml f(R"(
import QtQuick
import Quelso
Window {
    width: 900; height: 420; color: "#0B0A0F"
    Row {
        x: 10; y: 20; spacing: 0
        RankedPosterCard { objectName: "r10"; rang: 10; longueur: 12; titre: "Dix" }
        RankedPosterCard { objectName: "r12"; rang: 12; longueur: 12; titre: "Douze" }
    }
})");
    ASSERT_TRUE(f.ok()) << f.erreurs().toStdString();
    // The total is the poster plus its offset, 208 for this card and 274 for the next. Unlike the
    // plain card, no 6 is added for focus margins.
    EXPECT_EQ(f.item(QStringLiteral("r10"))->width(), 150 + 58);
    EXPECT_EQ(f.item(QStringLiteral("r12"))->width(), 150 + 124);
    enregistrerCapture(capturerFenetre(f.fenetre()), QStringLiteral("cartes_classees"));
}

TEST_F(CartesTest, RailsVidesFlechesEtPages)
{
    FenetreQml f(R"(
import QtQuick
import Quelso
Window {
    width: 800; height: 700; color: "#0B0A0F"
    Column {
        width: parent.width
        MediaRail { objectName: "vide"; width: parent.width; titre: "Rien"; nombre: 0; hauteur: 200 }
        MediaRail {
            objectName: "rail"; width: parent.width; titre: "Tendances"; nombre: 20; hauteur: 280
            delegue: Component { PosterCard { titre: "Titre " + index } }
        }
        MediaRail {
            objectName: "court"; width: parent.width; titre: "Deux"; nombre: 2; hauteur: 280
            delegue: Component { PosterCard { titre: "Court " + index } }
        }
    }
})");
    ASSERT_TRUE(f.ok()) << f.erreurs().toStdString();
    QQuickItem *vide = f.item(QStringLiteral("vide"));
    EXPECT_EQ(vide->height(), 0) << "an empty rail shows nothing, not even its title";
    EXPECT_FALSE(vide->isVisible());

    QQuickItem *rail = f.item(QStringLiteral("rail"));
    QQuickItem *liste = rail->findChild<QQuickItem *>(QStringLiteral("listeDuRail"));
    QQuickItem *avant = rail->findChild<QQuickItem *>(QStringLiteral("flecheAvant"));
    QQuickItem *arriere = rail->findChild<QQuickItem *>(QStringLiteral("flecheArriere"));
    // Lazy: far fewer than 20 cards are built for an 800-wide window.
    EXPECT_LT(liste->property("count").toInt() > 0 ? liste->findChildren<QQuickItem *>().size() : 0, 400);
    EXPECT_EQ(avant->opacity(), 0) << "no arrow without the pointer";

    QTest::mouseMove(f.fenetre(), centre(liste));
    EXPECT_TRUE(attendreQue([&] { return avant->opacity() == 1; }));
    EXPECT_EQ(arriere->opacity(), 0) << "at the start only the forward arrow";
    enregistrerCapture(capturerFenetre(f.fenetre()), QStringLiteral("rail_debut"));

    // Forward by 0.7 of the window width, then to the very end (clamped).
    const double origine = QQmlProperty::read(liste, "originX").toDouble() - QQmlProperty::read(liste, "leftMargin").toDouble();
    const double max = QQmlProperty::read(rail, "decalageMax").toDouble();
    QTest::mouseClick(f.fenetre(), Qt::LeftButton, {}, centre(avant));
    // 0.7 × 800 = 560. The distance is measured from origine because a list with a left margin
    // rests at originX - leftMargin and not at 0.
    EXPECT_TRUE(attendreQue([&] { return std::abs(QQmlProperty::read(liste, "contentX").toDouble() - origine - 560) < 0.5; }));
    EXPECT_TRUE(attendreQue([&] { return arriere->opacity() == 1; }));
    // Twenty cards of 156 take 3120 before spacing, at least 2320 more than the window shows, so
    // several pages of 560 are needed. The limit of 8 ends the loop even if the arrow never hides.
    for (int i = 0; i < 8 && avant->isVisible(); ++i) {
        QTest::mouseClick(f.fenetre(), Qt::LeftButton, {}, centre(avant));
        // In a Flickable, moving reports drags and flicks only, so it may be false during a scroll
        // driven by an animation. The fixed pause after it lets such a scroll finish before the
        // arrow is clicked again.
        attendreQue([&] { return !QQmlProperty::read(liste, "moving").toBool(); }, 800);
        QTest::qWait(400);
    }
    EXPECT_NEAR(QQmlProperty::read(liste, "contentX").toDouble() - origine, max, 0.5) << "stops exactly at the end";
    EXPECT_TRUE(attendreQue([&] { return avant->opacity() == 0; })) << "at the end only the back arrow";
    // Both ends are clamped: forward, 100 + 560 = 660 is cut to the maximum of 150; backward, 100
    // - 560 = -460 is raised to 0.
    EXPECT_EQ(MediaRail::page(100, 150, 800, true), 150);
    EXPECT_EQ(MediaRail::page(100, 150, 800, false), 0);

    // Content that fits: no arrow.
    QQuickItem *court = f.item(QStringLiteral("court"));
    QTest::mouseMove(f.fenetre(), centre(court->findChild<QQuickItem *>(QStringLiteral("listeDuRail"))));
    // An arrow that must not appear gives nothing to wait for, so the pointer stays on the rail
    // long enough for one to have shown.
    QTest::qWait(300);
    EXPECT_EQ(court->findChild<QQuickItem *>(QStringLiteral("flecheAvant"))->opacity(), 0);
    EXPECT_EQ(court->findChild<QQuickItem *>(QStringLiteral("flecheArriere"))->opacity(), 0);
}

TEST_F(CartesTest, TeteDePageSelonLaPlace)
{
    // Rules first: k = 1, title 300 wide, fact 80 wide.
    struct Cas {
        // The window width and the width given to the head are separate inputs. Only the first
        // decides whether the layout is narrow: the row with 1000 and 500 is not narrow although
        // 500 is under 560.
        double fenetre, donnee;
        bool controle, fait;
        bool etroit, dessous, montre;
        double largeurFait, largeurControle;
    };
    const double inf = std::numeric_limits<double>::infinity();
    // The control gets what the title, the fact and a gap of 16 before each leave: 1000 - 300 - 16
    // - 80 - 16 = 588. It never drops under 190: at 560 only 148 would remain, yet it keeps 190 on
    // the same row, because the test for going below ignores the fact.
    const Cas table[] = {
        {559, 559, true, true, true, false, false, 0, 243},    // narrow: the fact goes
        {560, 560, true, true, false, false, true, 80, 190},   // 560 - 300 - 16 = 244 ≥ 190
        {1000, 1000, true, true, false, false, true, 80, 588},
        {1000, 500, true, true, false, true, true, 80, 190},   // 500 - 300 - 16 < 190: below
        {1000, 350, false, true, false, false, true, 34, 0},   // fact cut to the room left
        {1000, 300, false, true, false, false, true, 0, 0},    // no room: zero width
        {1000, inf, true, false, false, false, false, 0, 684}, // unbounded: the window's width
    };
    for (const Cas &c : table) {
        const auto d = TorvPageHead::disposer(1, c.fenetre, c.donnee, 300, c.controle, c.fait, 80);
        SCOPED_TRACE(testing::Message() << c.fenetre << " " << c.donnee);
        EXPECT_EQ(d.etroit, c.etroit);
        EXPECT_EQ(d.controleDessous, c.dessous);
        EXPECT_EQ(d.montrerFait, c.montre);
        EXPECT_DOUBLE_EQ(d.largeurFait, c.largeurFait);
        EXPECT_DOUBLE_EQ(d.largeurControle, c.largeurControle);
    }
    EXPECT_EQ(TorvPageHead::nombre(QStringLiteral("en"), 1234567), QStringLiteral("1,234,567"));
    // The French group separator may be a narrow or an ordinary no-break space depending on the
    // locale data, so both are stripped. The next check shows that a separator was really there.
    EXPECT_EQ(TorvPageHead::nombre(QStringLiteral("fr"), 1234).remove(QChar(0x202F)).remove(QChar(0xA0)),
              QStringLiteral("1234"));
    EXPECT_NE(TorvPageHead::nombre(QStringLiteral("fr"), 1234), QStringLiteral("1234")) << "thousands grouped";

    // The real head at two window widths, French and English.
    for (const char *code : {"fr", "en"}) {
        // Set before the scene is loaded, since its texts are chosen from the language.
        ReglagesInterface::instance()->definirEnMemoire(QString::fromLatin1(code), QStringLiteral("auto"));
        FenetreQml f(R"(
import QtQuick
import Quelso
Window {
    width: 900; height: 260; color: "#0B0A0F"
    TorvPageHead {
        objectName: "tete"; x: 20; y: 20; width: parent.width - 40
        titre: L10n.francais ? "Chaînes" : "Channels"; kicker: "Direct"
        fait: ReglesDesTetes.nombre(12480) + (L10n.francais ? " chaînes" : " channels")
        controle: Component { Rectangle { implicitWidth: 260; implicitHeight: 40; radius: 20; color: "#1C1A24" } }
    }
})");
        ASSERT_TRUE(f.ok()) << f.erreurs().toStdString();
        QQuickItem *fait = f.item(QStringLiteral("fait"));
        QQuickItem *ctl = f.item(QStringLiteral("controleTete"));
        EXPECT_TRUE(fait->isVisible());
        EXPECT_NEAR(ctl->y() + ctl->height(), f.item(QStringLiteral("titreTete"))->y() + f.item(QStringLiteral("titreTete"))->height(), 1)
            << "one row, bottom-aligned";
        enregistrerCapture(capturerFenetre(f.fenetre()), QStringLiteral("tete_large_") + QLatin1String(code));
        QQuickItem *titre = f.item(QStringLiteral("titreTete"));
        // One pixel under the 560 limit. The head is 40 narrower, 519, but the window's width is
        // what hides the fact.
        f.fenetre()->setWidth(559);
        EXPECT_TRUE(attendreQue([&] { return !fait->isVisible(); })) << "narrow window with a control: no fact";
        EXPECT_NEAR(ctl->y() + ctl->height(), titre->y() + titre->height(), 1) << "room enough: still one row";
        // Less than 190 left for the control after the title and the gap: on its own line, 10 below.
        f.fenetre()->setWidth(350);
        // The head is now 350 - 40 = 310 wide. After the gap of 16 and the control's minimum of
        // 190, a title wider than 104 leaves too little room for one row.
        EXPECT_TRUE(attendreQue([&] { return std::abs(ctl->y() - (titre->y() + titre->height() + 10)) < 1; }))
            << "the control goes below";
        EXPECT_NEAR(ctl->x() + ctl->width(), f.item(QStringLiteral("contenuTete"))->width(), 1) << "right-aligned";
        enregistrerCapture(capturerFenetre(f.fenetre()), QStringLiteral("tete_etroite_") + QLatin1String(code));
    }
}

TEST_F(CartesTest, MemosDeLargeursEtBlocTitre)
{
    const double une = TorvSectionTitle::largeurDemandee(1, QStringLiteral("Films"));
    EXPECT_EQ(TorvSectionTitle::largeurDemandee(1, QStringLiteral("Films")), une);
    EXPECT_GT(une, 0);
    // Distinct keys until the memo is full: the 129th empties it.
    const int debut = TorvSectionTitle::tailleDuMemo();
    for (int i = debut; i < 128; ++i)
        TorvSectionTitle::largeurDemandee(1, QStringLiteral("titre memo %1").arg(i));
    EXPECT_EQ(TorvSectionTitle::tailleDuMemo(), 128);
    TorvSectionTitle::largeurDemandee(1, QStringLiteral("la cle de trop"));
    // The key that did not fit is stored after the emptying, which leaves one entry and not zero.
    EXPECT_EQ(TorvSectionTitle::tailleDuMemo(), 1);

    // The head keeps a memo of its own, filled in the same way from whatever size it has now.
    for (int i = TorvPageHead::tailleDuMemo(); i < 128; ++i)
        TorvPageHead::largeurDuFait(1, QString::number(i) + QStringLiteral(" films"));
    EXPECT_EQ(TorvPageHead::tailleDuMemo(), 128);
    TorvPageHead::largeurDuFait(1, QStringLiteral("de trop"));
    EXPECT_EQ(TorvPageHead::tailleDuMemo(), 1);

    // The text scale is part of the key.
    const double normal = TorvPageHead::largeurDuFait(1, QStringLiteral("1 234 films"));
    // The same arguments are measured again on purpose: without the scale in the key, the stored
    // normal width would come back and the doubled value would fail. The tolerance of 2 allows for
    // glyph widths that do not scale exactly.
    MesureTexte::definirFacteurDeTexte(2);
    EXPECT_NEAR(TorvPageHead::largeurDuFait(1, QStringLiteral("1 234 films")), 2 * normal, 2);
    // Put back before the scene below is laid out, because the scale is global.
    MesureTexte::definirFacteurDeTexte(1);

    FenetreQml f(R"(
import QtQuick
import Quelso
Window {
    width: 300; height: 200; color: "#0B0A0F"
    Row {
        BlocTitre {
            objectName: "libre"; hauteur: 44
            Text { text: "Une ligne assez longue"; color: "white"; font.pixelSize: 14 }
            Text { text: "courte"; color: "white"; font.pixelSize: 12 }
            Text { text: "trop"; color: "white"; font.pixelSize: 30 }
        }
    }
})");
    ASSERT_TRUE(f.ok()) << f.erreurs().toStdString();
    QQuickItem *bloc = f.item(QStringLiteral("libre"));
    // The block places its lines inside an inner item, so they are grandchildren. The third line
    // stays a child even though it does not fit in the 44.
    const auto lignes = bloc->childItems().first()->childItems();
    ASSERT_EQ(lignes.size(), 3);
    EXPECT_EQ(bloc->height(), 44) << "the height never follows the lines";
    // The 4 is a margin of 2 on each side, matching the x = 2 checked next.
    EXPECT_EQ(bloc->width(), lignes[0]->implicitWidth() + 4);
    EXPECT_EQ(lignes[0]->mapToItem(bloc, QPointF(0, 0)), QPointF(2, 8));
    // The second line starts after the top margin of 8, the first line's real height and a gap of
    // 2.
    EXPECT_EQ(lignes[1]->mapToItem(bloc, QPointF(0, 0)).y(), 8 + lignes[0]->height() + 2);
}

TEST_F(CartesTest, MenusDeLaCarte)
{
    // Each entry writes its own word into choix, so the window tells which action ran. The
    // provider is called as a function and builds new actions on each call.
    FenetreQml f(R"(
import QtQuick
import Quelso
Window {
    width: 1000; height: 600; color: "#0B0A0F"
    flags: Qt.Window | Qt.FramelessWindowHint
    property string choix: ""
    property Component action: Component { PosterAction {} }
    function actions() {
        return [action.createObject(null, { icone: "add", libelle: "Ajouter à Ma liste", action: function() { choix = "liste" } }),
                action.createObject(null, { icone: "check", libelle: "Marquer comme vu", action: function() { choix = "vu" } })]
    }
    TorvSalon {
        anchors.fill: parent
        RacineDuFocus {
            anchors.fill: parent
            focus: true
            TorvCadreFenetre {
                anchors.fill: parent
                focus: true
                Row {
                    x: 40; y: 60; spacing: 12
                    PosterCard { objectName: "avecMenu"; titre: "Alien"; menu: actions }
                    PosterCard { objectName: "menuVide"; titre: "Brazil"; menu: function() { return [] } }
                }
            }
        }
    }
})");
    ASSERT_TRUE(f.ok()) << f.erreurs().toStdString();
    QQuickItem *carte = f.item(QStringLiteral("avecMenu"));
    // A secondary click opens the menu at the pointer; a click on an entry runs its action.
    QTest::mouseClick(f.fenetre(), Qt::RightButton, {}, centre(carte));
    // Entries are named by their position from 0, so entree1 is the second action, the one that
    // writes "vu".
    ASSERT_TRUE(attendreQue([&] { return f.item(QStringLiteral("entree1")) != nullptr; }));
    enregistrerCapture(capturerFenetre(f.fenetre()), QStringLiteral("carte_menu_pointeur"));
    QTest::mouseClick(f.fenetre(), Qt::LeftButton, {}, centre(f.item(QStringLiteral("entree1"))));
    EXPECT_TRUE(attendreQue([&] { return f.fenetre()->property("choix").toString() == QStringLiteral("vu"); }));
    // The first menu must be completely gone before the next step; a layer still closing would
    // spoil the check that the empty provider opens none.
    EXPECT_TRUE(attendreQue([] { return TorvCouches::couchesOuvertes() == 0; }));

    // A provider that gives nothing opens no menu.
    QTest::mouseClick(f.fenetre(), Qt::RightButton, {}, centre(f.item(QStringLiteral("menuVide"))));
    // Nothing is expected to happen, so time is given for a menu to open before the count is read.
    QTest::qWait(200);
    EXPECT_EQ(TorvCouches::couchesOuvertes(), 0);

    // On a television, OK held on the card opens the menu anchored to it; no remove button ever.
    Televiseur::definir(true);
    carte->forceActiveFocus();
    f.tenir(Qt::Key_Return);
    // The hold runs on real time here, hence the longer limit.
    ASSERT_TRUE(attendreQue([&] { return f.item(QStringLiteral("entree0")) != nullptr; }, 4000));
    enregistrerCapture(capturerFenetre(f.fenetre()), QStringLiteral("carte_menu_salon"));
    f.taper(Qt::Key_Escape);
    EXPECT_TRUE(attendreQue([] { return TorvCouches::couchesOuvertes() == 0; }));
    // Television mode is global, so it is switched off again once the menu has closed.
    Televiseur::definir(false);
}
