// labels: ui
// The small shared components in real windows: the rating text per language,
// the progress bar's bounds, the dark pill's word against the window width and
// its tooltip, the chip's dot/check/label order, the empty state, and the
// scroll window relaying a view's scrolling to the scroll measure.
#include "app/reglages_interface.h"
#include "core/journal_defilement.h"
#include "design/polices.h"
#include "widgets/regles_fiche.h"
#include "l10n/localisation.h"
#include "platform/focus_crochets_gui.h"
#include "platform/mesure_texte_gui.h"
#include "support/capture_gui.h"
#include "support/fenetre_qml_gui.h"
#include "support/interface_de_test.h"
#include "widgets/common.h"

#include <QQmlContext>
#include <QQmlProperty>
#include <QTest>
#include <gtest/gtest.h>

#include <cmath>

using namespace quelso;
using namespace quelso::test;

namespace {

// An empty subclass: it gives these tests a suite name of their own while keeping whatever
// AvecInterface sets up around each of them.
class Composant : public AvecInterface {};

// Scene coordinates are what QTest's mouse calls expect for a window. The position is read at call
// time, so call it again after a resize instead of keeping the result.
QPointF centre(QQuickItem *item)
{
    return item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
}

} // namespace

TEST_F(Composant, NoteDansLaLangue)
{
    struct Cas
    {
        std::optional<double> note;
        const char *langue;
        std::optional<QString> attendu;
    };
    // Only a rating above zero has a text. 0.04 counts and prints as 0,0, while 0, a negative, NaN
    // and an absent rating all give nullopt. A whole number keeps its decimal: 8 becomes 8.0. 7.25
    // is exact in binary, so it is a true tie.
    const Cas table[] = {
        {7.26, "en", QStringLiteral("7.3")}, {7.26, "fr", QStringLiteral("7,3")},
        {8, "en", QStringLiteral("8.0")},    {8, "fr", QStringLiteral("8,0")},
        {7.25, "de", QStringLiteral("7.3")}, // an exact tie goes up, as fixed-point formatting does
        {0.04, "fr", QStringLiteral("0,0")}, {0, "fr", std::nullopt},
        {-2, "en", std::nullopt},            {std::nullopt, "fr", std::nullopt},
        {std::nan(""), "fr", std::nullopt},
    };
    // In the failure message -99 stands for an absent rating, since an empty optional can't be
    // dereferenced.
    for (const Cas &c : table)
        EXPECT_EQ(noteDansLaLangue(c.note, QString::fromLatin1(c.langue)), c.attendu)
            << (c.note ? *c.note : -99) << " " << c.langue;
}

TEST_F(Composant, NoteLocaleSuitLaLangueDeLInterface)
{
    // The comma expression reads L10n.langue only so that the binding depends on it; the text
    // shown is the second operand, the result of noteLocale. Without that read, a change of
    // language might not evaluate the text again.
    FenetreQml f(R"(
import QtQuick
import Quelso
Window {
    width: 200; height: 80; color: "#0B0A0F"
    Text { objectName: "note"; text: L10n.langue, Composants.noteLocale(this, 7.26); color: "white" }
    Text { objectName: "sans"; y: 30; text: Composants.noteLocale(this, undefined); color: "white" }
})");
    ASSERT_TRUE(f.ok()) << f.erreurs().toStdString();
    EXPECT_EQ(f.item("note")->property("text").toString(), QStringLiteral("7,3"));
    // An undefined rating must end up as an empty text, not as the word "undefined".
    EXPECT_EQ(f.item("sans")->property("text").toString(), QString());
    langue("en");
    EXPECT_EQ(noteLocale(f.item("note"), 8), QStringLiteral("8.0"));
    EXPECT_EQ(noteLocale(f.item("note"), 0), std::nullopt);
}

TEST_F(Composant, ProgressionBornee)
{
    FenetreQml f(R"(
import QtQuick
import Quelso
Window {
    width: 300; height: 100; color: "#0B0A0F"
    Column {
        x: 10; y: 10; spacing: 10
        TorvProgress { objectName: "trop"; width: 200; fraction: 1.4 }
        TorvProgress { objectName: "negatif"; width: 200; fraction: -0.2 }
        TorvProgress { objectName: "moitie"; width: 200; fraction: 0.5; hauteur: 6 }
    }
})");
    ASSERT_TRUE(f.ok()) << f.erreurs().toStdString();
    // Takes the bar's first child item as its fill. Putting another item ahead of it in the
    // component would make this measure the wrong one.
    auto remplissage = [&](const char *nom) { return f.item(nom)->childItems().first()->width(); };
    // Fractions are held to 0..1 before they become a width: 1.4 gives the full 200, -0.2 gives 0,
    // and 0.5 gives 100.
    EXPECT_EQ(remplissage("trop"), 200);
    EXPECT_EQ(remplissage("negatif"), 0);
    EXPECT_EQ(remplissage("moitie"), 100);
    EXPECT_EQ(f.item("moitie")->height(), 6);
    const QImage image = capturerFenetre(f.fenetre());
    // The first bar runs from x = 10 to 210 and starts at y = 10, so (205, 11) is close to its
    // right end and must have the fill colour.
    EXPECT_TRUE(pixelProche(image, 205, 11, QColor(0x9B, 0x7B, 0xFF)));
    // With a default height h, the second bar spans y = 20 + h to 20 + 2h. y = 24 lies on it when
    // h is 3 or 4; a change of the default height means moving this probe.
    EXPECT_FALSE(pixelProche(image, 15, 24, QColor(0x9B, 0x7B, 0xFF), 30));
}

TEST_F(Composant, PiluleSombreSelonLaLargeurDeLaFenetre)
{
    // Three pills cover the three modes: one that follows the window width, one with its word
    // forced, one that is icon only. The counter on the window lets C++ see how often the action
    // ran.
    const QByteArray qml = R"(
import QtQuick
import Quelso
Window {
    width: 560; height: 200; color: "#0B0A0F"
    property int appuis: 0
    Rectangle { anchors.fill: parent; color: "#3050A0" }
    Row {
        x: 20; y: 20; spacing: 12
        TorvDarkPillButton {
            objectName: "pilule"; icone: "play_arrow"; mot: L10n.messages.commonCancel
            action: function() { appuis++ }
        }
        TorvDarkPillButton { objectName: "forcee"; icone: "info"; mot: "Infos"; forcerMot: true; petit: true }
        TorvDarkPillButton { objectName: "seule"; icone: "add"; mot: "Ma liste"; iconeSeule: true }
    }
})";
    // The language is set before the window is built, and each language gets a new window, so the
    // counter and the width start afresh.
    for (const char *code : {"fr", "en"}) {
        langue(code);
        FenetreQml f(qml);
        ASSERT_TRUE(f.ok()) << f.erreurs().toStdString();
        QQuickItem *pilule = f.item("pilule");
        // The forced pill has an item called "mot" as well, so this lookup across the window has
        // to land on the one in the first pill.
        QQuickItem *mot = f.item("mot");
        ASSERT_NE(mot, nullptr);
        const QString attendu = L10n::of().commonCancel();

        // 560 wide: the word shows, the pill is as wide as its content.
        EXPECT_FALSE(QQmlProperty::read(pilule, "seulementIcone").toBool());
        EXPECT_TRUE(mot->isVisible());
        EXPECT_EQ(pilule->height(), 48 + 6);
        // The static helper predicts the width from the word in the current language; a tolerance
        // of 2 absorbs rounding in text measurement.
        EXPECT_NEAR(pilule->width(), TorvDarkPillButton::largeurAvecMot(pilule, attendu), 2);
        EXPECT_EQ(QQmlProperty::read(f.item("seule"), "seulementIcone").toBool(), true);
        EXPECT_EQ(f.item("seule")->width(), TorvDarkPillButton::largeurIcone());
        enregistrerCapture(capturerFenetre(f.fenetre()), QStringLiteral("pilules_560_") + QLatin1String(code));

        // 559: only the icon; the word is the tooltip and the accessible name.
        f.fenetre()->setWidth(559);
        EXPECT_TRUE(attendreQue([&] { return QQmlProperty::read(pilule, "seulementIcone").toBool(); }));
        EXPECT_FALSE(mot->isVisible());
        // 54 equals the height checked earlier (48 + 6), so the icon form is as wide as it is
        // high.
        EXPECT_EQ(pilule->width(), 54);
        EXPECT_TRUE(f.item("forcee")->findChild<QQuickItem *>("mot")->isVisible()) << "a forced word stays";
        // Accessible is an attached property: QQmlProperty can resolve its name only with the
        // pill's QML context.
        EXPECT_EQ(QQmlProperty(pilule, QStringLiteral("Accessible.name"), qmlContext(pilule)).read().toString(), attendu);
        QTest::mouseMove(f.fenetre(), centre(pilule).toPoint());
        EXPECT_TRUE(attendreQue([&] { return QQmlProperty::read(pilule, "surligne").toBool(); }));
        QObject *infobulle = pilule->findChild<QObject *>("infobulle");
        ASSERT_NE(infobulle, nullptr);
        // Hovering has to last before the tooltip is fully open, so this wait gets a timeout of
        // its own.
        EXPECT_TRUE(attendreQue([&] { return infobulle->property("opened").toBool(); }, 3000));
        EXPECT_EQ(infobulle->property("text").toString(), attendu);
        enregistrerCapture(capturerFenetre(f.fenetre()), QStringLiteral("pilules_559_") + QLatin1String(code));

        // A click and, focused, the Enter key run the action.
        QTest::mouseClick(f.fenetre(), Qt::LeftButton, {}, centre(pilule).toPoint());
        EXPECT_EQ(f.fenetre()->property("appuis").toInt(), 1);
        // The pointer must leave first. Otherwise the highlight checked after taking focus could
        // still come from hovering.
        QTest::mouseMove(f.fenetre(), QPoint(400, 180));
        EXPECT_TRUE(attendreQue([&] { return !QQmlProperty::read(pilule, "surligne").toBool(); }));
        pilule->forceActiveFocus();
        EXPECT_TRUE(QQmlProperty::read(pilule, "surligne").toBool()) << "focus highlights too";
        f.taper(Qt::Key_Return);
        // One click plus one key press makes 2; a count of 3 would mean that one of them ran the
        // action twice.
        EXPECT_EQ(f.fenetre()->property("appuis").toInt(), 2);
    }
}

TEST_F(Composant, PuceSelectionneeAvecCoche)
{
    FenetreQml f(R"(
import QtQuick
import Quelso
Window {
    width: 360; height: 80; color: "#0B0A0F"
    property int touches: 0
    Row {
        x: 10; y: 20; spacing: 10
        TorvPuce { objectName: "choisie"; libelle: "Saison 2"; selectionnee: true; coche: true; onTouchee: touches++ }
        TorvPuce { objectName: "autre"; libelle: "Saison 3" }
    }
})");
    ASSERT_TRUE(f.ok()) << f.erreurs().toStdString();
    QQuickItem *choisie = f.item("choisie");
    // Gives the left edge of a named part in the scene, or -1 when the part is absent or hidden.
    // The row starts at x = 10, so -1 can't be mistaken for a real position.
    auto x = [&](QQuickItem *puce, const char *nom) {
        QQuickItem *i = puce->findChild<QQuickItem *>(nom);
        return i && i->isVisible() ? i->mapToScene(QPointF(0, 0)).x() : -1.0;
    };
    EXPECT_GT(x(choisie, "point"), 0);
    // Comparing edges checks order and presence together: a hidden check would give -1 and fail
    // here.
    EXPECT_GT(x(choisie, "coche"), x(choisie, "point"));
    EXPECT_GT(x(choisie, "libelle"), x(choisie, "coche"));
    QQuickItem *autre = f.item("autre");
    // The second chip sets neither selectionnee nor coche, so by default it must show no dot and
    // no check.
    EXPECT_EQ(x(autre, "point"), -1);
    EXPECT_EQ(x(autre, "coche"), -1);
    EXPECT_EQ(autre->findChild<QQuickItem *>("libelle")->property("color").value<QColor>(), QColor(0xA9, 0xA3, 0xB8));
    QTest::mouseMove(f.fenetre(), centre(autre).toPoint());
    // The label goes from its resting colour to a lighter one on hover; the wait lets the event
    // loop deliver the change.
    EXPECT_TRUE(attendreQue([&] {
        return autre->findChild<QQuickItem *>("libelle")->property("color").value<QColor>() == QColor(0xF4, 0xF2, 0xF8);
    }));
    QTest::mouseClick(f.fenetre(), Qt::LeftButton, {}, centre(choisie).toPoint());
    EXPECT_EQ(f.fenetre()->property("touches").toInt(), 1);
    enregistrerCapture(capturerFenetre(f.fenetre()), QStringLiteral("puces"));
}

TEST_F(Composant, EtatVide)
{
    // The first state has no texte, the second has a title far too long for its 260 pixels, so
    // both the hidden text and the shortened title are covered.
    FenetreQml f(R"(
import QtQuick
import Quelso
Window {
    width: 400; height: 420; color: "#0B0A0F"
    EmptyState {
        objectName: "court"; width: 400; height: 200; icone: "movie"; titre: "Aucun film"
    }
    EmptyState {
        objectName: "long"; y: 210; width: 260; height: 210; icone: "search"
        titre: "Aucun résultat pour cette recherche dans les films, les séries et les chaînes en direct de toutes vos sources"
        texte: "Essayez un autre mot."
    }
})");
    ASSERT_TRUE(f.ok()) << f.erreurs().toStdString();
    QQuickItem *court = f.item("court");
    EXPECT_FALSE(court->findChild<QQuickItem *>("texteVide")->isVisible());
    EXPECT_EQ(court->findChild<QQuickItem *>("titreVide")->property("lineCount").toInt(), 1);
    QQuickItem *titreLong = f.item("long")->findChild<QQuickItem *>("titreVide");
    EXPECT_EQ(titreLong->property("lineCount").toInt(), 2);
    // lineCount alone would also be 2 for a title that just fits; truncated proves that the rest
    // was cut.
    EXPECT_TRUE(titreLong->property("truncated").toBool());
    EXPECT_TRUE(QQmlProperty::read(f.item("long"), "interactive").toBool()) << "too small: it scrolls";
    enregistrerCapture(capturerFenetre(f.fenetre()), QStringLiteral("etat_vide"));
}

TEST_F(Composant, FenetreDeDefilementRelaieLesVues)
{
    // The attached property suivre marks the Flickable as a view to follow. Its content is ten
    // times the window's height, so the wheel has room to scroll.
    FenetreQml f(R"(
import QtQuick
import Quelso
Window {
    width: 300; height: 300; color: "#0B0A0F"
    TorvFenetreDefilement {
        objectName: "fenetreDefilement"
        anchors.fill: parent
        Flickable {
            objectName: "liste"
            anchors.fill: parent
            contentHeight: 3000
            TorvFenetreDefilement.suivre: true
            Rectangle { width: 300; height: 3000; color: "#203040" }
        }
    }
})");
    ASSERT_TRUE(f.ok()) << f.erreurs().toStdString();
    auto *fenetre = qobject_cast<TorvFenetreDefilement *>(f.item("fenetreDefilement"));
    ASSERT_NE(fenetre, nullptr);
    // The measure is shared beyond this window, so a gesture left open earlier would make the
    // later check pass without any scrolling.
    mesureDefilement().fermerGeste();
    EXPECT_FALSE(mesureDefilement().gesteOuvert());
    // A real wheel turn scrolls the view: each step is activity of the measure.
    const QPoint p(150, 150);
    // Qt counts 120 per wheel notch: -240 is two notches, and the negative sign moves towards the
    // end of the content.
    QWheelEvent roue(p, f.fenetre()->mapToGlobal(p), QPoint(), QPoint(0, -240), Qt::NoButton, Qt::NoModifier,
                     Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(f.fenetre(), &roue);
    // sendEvent returns once the event is handled, but the view may move on later frames, so the
    // count of notices is polled.
    EXPECT_TRUE(attendreQue([&] { return fenetre->notices() > 0; }));
    EXPECT_TRUE(mesureDefilement().gesteOuvert());
    // Addresses are compared: the view must resolve to the same shared measure, not to an equal
    // one.
    EXPECT_EQ(&TorvFenetreDefilement::mesureDe(f.item("liste")), &mesureDefilement());
    // Closes the gesture the wheel opened, so that the shared measure is not left open for the
    // next test.
    mesureDefilement().fermerGeste();
}
