// labels: ui
// Overlays: where a pop-up menu opens, the layer stack's order, a sheet kept
// under the window corner, and in real windows the dialog window with real
// keys (a held OK key, a text field's repeats, first focus by mouse and by
// remote), one message bar at a time, and menus chosen with keys and mouse.
#include "app/couches.h"
#include "app/window_chrome.h"
#include "app/reglages_interface.h"
#include "design/polices.h"
#include "l10n/localisation.h"
#include "platform/focus_crochets_gui.h"
#include "support/capture_gui.h"
#include "support/fenetre_qml_gui.h"

#include <QFont>
#include <QKeyEvent>
#include <QProcess>
#include <QQmlContext>
#include <QQmlProperty>
#include <QtQml/qqml.h>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>

using namespace quelso;
using namespace quelso::test;

namespace {

// Checks overlays at two levels: plain functions that compute menu places, heights and layer
// order, and real windows built mostly from the shared QML scene. In the window tests an overlay
// call returns a coroutine task; suivre stores its outcome in a Resultat while the test goes on
// sending keys and clicks, then waits for it to end. A chosen entry or button ends the task with
// its value, a dismissal with none. Remote mode, the message duration and the interface settings
// belong to the process, so the Couches fixture sets them around each test.
struct Resultat
{
    bool fini = false;
    // Empty both while the overlay is open and after a dismissal, so it means something once fini
    // is true.
    std::optional<QVariant> valeur;
};

// The callback holds its own share of the result, so an overlay that ends after the test has
// returned still writes to live memory. A task that is already over reports at once; the menu on
// an empty anchor relies on this, as its result is read without waiting.
std::shared_ptr<Resultat> suivre(QCoro::Task<std::optional<QVariant>> &&tache)
{
    auto r = std::make_shared<Resultat>();
    QCoro::connect(std::move(tache), qApp, [r](const std::optional<QVariant> &v) {
        r->fini = true;
        r->valeur = v;
    });
    return r;
}

// Each entry's value is its index as an int, which is why the menu tests compare the answer with
// QVariant(1) or QVariant(2).
QVariantList entrees(int n, double hauteur = 48)
{
    QVariantList liste;
    for (int i = 0; i < n; ++i)
        liste.append(QVariantMap{{QStringLiteral("texte"), QStringLiteral("Entrée %1").arg(i)},
                                 {QStringLiteral("valeur"), i},
                                 {QStringLiteral("hauteur"), hauteur}});
    return liste;
}

// Scene coordinates are also the window's, so the result can go straight to QTest::mouseClick once
// rounded to a point.
QPointF centre(QQuickItem *item)
{
    return item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
}

// A window with the window frame (so that the corner is 138 × 32), a button
// that opens a dialog window, and the components the tests open.
const QByteArray scene = R"(
import QtQuick
import Quelso
Window {
    width: 1180; height: 740; color: "#0B0A0F"
    flags: Qt.Window | Qt.FramelessWindowHint
    property var reponse: "aucune"
    property Component fenetre: Component {
        TorvFenetre {
            titre: L10n.messages.shellQuitTitle
            corps: L10n.messages.shellQuitBody
            actions: [
                { texte: L10n.messages.commonCancel, valeur: "annuler" },
                { texte: L10n.messages.shellQuitAction, valeur: "quitter", plein: true }
            ]
        }
    }
    property Component saisie: Component {
        TorvFenetre {
            contenuPerso: Component {
                TextInput { objectName: "champ"; focus: true; width: 300; height: 40; color: "white" }
            }
        }
    }
    property string texteLong: ""
    property size retraitVoulu: Qt.size(40, 24)
    property Component longue: Component {
        TorvFenetre {
            titre: "Notes de version"
            corps: texteLong
            corpsDefilant: true
            retrait: retraitVoulu
            actions: [{ texte: "OK", valeur: "ok", plein: true }]
        }
    }
    property int retours: 0
    property Component compteur: Component {
        TorvFenetre {
            contenuPerso: Component {
                Item { objectName: "compteur"; focus: true; implicitWidth: 300; implicitHeight: 40
                    Keys.onReturnPressed: retours++ }
            }
        }
    }
    property Component feuille: Component {
        Rectangle { objectName: "contenuDeFeuille"; implicitHeight: 2000; color: "transparent" }
    }
    TorvSalon {
        anchors.fill: parent
        RacineDuFocus {
            anchors.fill: parent
            focus: true
            TorvCadreFenetre {
                anchors.fill: parent
                focus: true
                Item {
                    id: pageItem
                    objectName: "page"
                    anchors.fill: parent
                    Row {
                        Repeater {
                            model: 74
                            Rectangle { width: 16; height: 740; color: index % 2 ? "#E6C828" : "#143CC8" }
                        }
                    }
                    TorvFocusable {
                        objectName: "ouvreur"
                        x: 40; y: 200
                        onActive: TorvCouches.ouvrirDialogue(fenetre, this, function(v) { reponse = v === undefined ? "rien" : v })
                        Rectangle { implicitWidth: 160; implicitHeight: 48; color: "#1C1A24"
                            MouseArea { anchors.fill: parent
                                onClicked: TorvCouches.ouvrirDialogue(fenetre, parent, function(v) { reponse = v === undefined ? "rien" : v }) } }
                    }
                    Rectangle { objectName: "ancreBas"; x: 100; y: 690; width: 120; height: 30; color: "#333" }
                    property var choix: "aucun"
                    property int ouvertures: 0
                    // How long the page takes to make its menu's entries.
                    property int lenteur: 0
                    TorvFocusable {
                        objectName: "porteurDuMenu"
                        x: 400; y: 300
                        onActive: boutonDeMenu.ouvrir()
                        TorvMenuBouton {
                            id: boutonDeMenu
                            objectName: "boutonDeMenu"
                            infobulle: "Trier"
                            entrees: function() { return [{ texte: "Titre", valeur: "titre" }, { texte: "Année", valeur: "annee" }] }
                            surOuverture: function() {
                                pageItem.ouvertures++
                                const fin = Date.now() + pageItem.lenteur
                                while (Date.now() < fin) {}
                            }
                            onChoisi: (v) => pageItem.choix = v
                            Rectangle { implicitWidth: 100; implicitHeight: 40; color: "#1C1A24" }
                        }
                    }
                    Rectangle { objectName: "ancreDroite"; x: 1000; y: 100; width: 150; height: 40; color: "#333" }
                    // A button where the message bar floats.
                    Rectangle {
                        objectName: "sousLaBarre"
                        property int clics: 0
                        x: 390; y: 640; width: 400; height: 100; color: "#333"
                        MouseArea { anchors.fill: parent; onClicked: parent.clics++ }
                    }
                    Rectangle { objectName: "ancreVide"; x: 10; y: 10; width: 0; height: 0 }
                }
            }
        }
    }
})";

class Couches : public ::testing::Test
{
protected:
    // Once for the suite, before any window: the tests check label widths, truncation and pixel
    // sizes, which depend on the fonts.
    static void SetUpTestSuite() { enregistrerPolices(); }
    void SetUp() override
    {
        ReglagesInterface::instance()->definirEnMemoire(QStringLiteral("fr"), QStringLiteral("auto"));
        ModeTelecommande::definir(false);
    }
    void TearDown() override
    {
        ModeTelecommande::definir(false);
        // The message tests set a duration of their own, 400 ms in one of them, which would
        // otherwise carry over into the next test.
        TorvCouches::definirDureeDuMessage(0);
        // The dialog test ends its loop in English; the tests after it must find French again.
        ReglagesInterface::instance()->definirEnMemoire(QStringLiteral("fr"), QStringLiteral("auto"));
    }
    // Reads one of the scene's Component properties from the window. A name the scene does not
    // declare gives a null pointer.
    static QQmlComponent *composant(FenetreQml &f, const char *nom)
    {
        return f.fenetre()->property(nom).value<QQmlComponent *>();
    }
    static QQuickItem *parNom(FenetreQml &f, const QString &nom)
    {
        // Overlays live in the window's popup layer, under its content item.
        return f.item(nom);
    }
};

} // namespace

TEST(PlaceDuMenu, TableDesCas)
{
    const QSizeF fenetre(1180, 740);
    struct Cas
    {
        const char *nom;
        QRectF ancre;
        double coin;
        double hauteurMenu;
        PlaceDuMenu attendue;
    };
    // The gap to the anchor is 6 and the margin to the window is 8. Below: 130 + 6 = 136. Near the
    // bottom, 696 + 160 would pass 732, so the menu goes above: 650 - 6 - 160 = 484. When neither
    // fits it is centred, (740 - 400) / 2 = 170; with a corner of 32 the centre is taken between
    // 40 and 732, so 386 - 296 = 90. A true flag means that x is the menu's right edge.
    const Cas table[] = {
        {"dessous", QRectF(100, 100, 120, 30), 0, 160, {100, 136, false}},
        {"pres du bas: au-dessus", QRectF(100, 650, 100, 40), 0, 160, {100, 484, false}},
        {"ni dessous ni dessus: centre", QRectF(100, 100, 100, 500), 0, 400, {100, 170, false}},
        {"a droite du milieu: bords droits", QRectF(1000, 100, 150, 40), 0, 160, {1150, 146, true}},
        {"a droite, 8 dans la marge", QRectF(1100, 100, 100, 40), 0, 160, {1172, 146, true}},
        {"au bord gauche: 8 dans la marge", QRectF(-20, 100, 100, 40), 0, 160, {8, 146, false}},
        {"coin de 32: centre sous 40", QRectF(100, 200, 100, 40), 32, 592, {100, 90, false}},
        {"centre tient juste", QRectF(100, 300, 100, 100), 0, 724, {100, 8, false}},
    };
    for (const Cas &c : table)
        EXPECT_EQ(placerMenu(fenetre, c.ancre, {}, c.coin, c.hauteurMenu), c.attendue) << c.nom;

    // With a 32-high corner, a menu above its anchor never starts above 40.
    for (double haut = 0; haut < 740; haut += 7)
        for (double m : {100.0, 300.0, 600.0}) {
            const PlaceDuMenu p = placerMenu(fenetre, QRectF(300, haut, 100, 30), {}, 32, m);
            // A place that starts higher than the anchor is one above it or centred; a menu below
            // cannot reach the corner. The limit of 40 is the corner's 32 plus the margin of 8.
            if (p.y < haut) {
                EXPECT_GE(p.y, 40) << haut << " " << m;
            }
        }

    // Television margins: 5 % of each side; the menu height counts 16 plus each entry.
    EXPECT_EQ(margesDuMenu(QSizeF(1000, 500), true), QMarginsF(50, 25, 50, 25));
    // Outside television mode the margins passed in come back unchanged.
    EXPECT_EQ(margesDuMenu(QSizeF(1000, 500), false, QMarginsF(1, 2, 3, 4)), QMarginsF(1, 2, 3, 4));
    EXPECT_EQ(hauteurDuMenu(entrees(3)), 16 + 3 * 48);
    // An entry that gives no height counts as 48: 16 + 48 = 64.
    EXPECT_EQ(hauteurDuMenu({QVariantMap{{QStringLiteral("texte"), QStringLiteral("x")}}}), 64);
}

TEST(Empilement, RangsPuisOrdreDonne)
{
    // Bare items with no window are enough, since the function sorts pointers and draws nothing.
    QQuickItem a, b, c, d;
    const QList<QQuickItem *> ordre = torvEmpilement({{TorvCouche::coquille, &a},
                                                      {TorvCouche::contenu, &b},
                                                      {TorvCouche::coquille, &c},
                                                      {TorvCouche::contenu, &d}});
    // Content goes under shell, and within one kind the given order is kept: b before d, then a
    // before c.
    EXPECT_EQ(ordre, (QList<QQuickItem *>{&b, &d, &a, &c}));
    EXPECT_TRUE(torvEmpilement({}).isEmpty());
    // An unlimited sheet is cut to what the corner leaves, 740 - 32 = 708. A limit already below
    // that stays as it is, and without a corner the unlimited height stays infinite.
    EXPECT_EQ(hauteurMaxDeFeuille(qInf(), 740, 32), 708);
    EXPECT_EQ(hauteurMaxDeFeuille(400, 740, 32), 400);
    EXPECT_EQ(hauteurMaxDeFeuille(qInf(), 740, 0), qInf());
}

TEST(Empilement, LeShellEmpileSesCouchesParLeurRang)
{
    // The shell's menu with one further layer declared before the page: the
    // layer kind decides, not the order of declaration.
    FenetreQml f(R"(
import QtQuick
import Quelso
Window {
    width: 400; height: 300; visible: true
    TorvMenu {
        id: menu
        anchors.fill: parent
        couches: [
            Rectangle { objectName: "bande"; width: 400; height: 40; color: "#FF0000"
                        TorvPile.couche: TorvCouches.coquille }
        ]
        Rectangle { objectName: "contenu"; anchors.fill: parent; color: "#0000FF" }
    }
})");
    ASSERT_TRUE(f.ok()) << f.erreurs().toStdString();
    auto *pile = qobject_cast<TorvPile *>(f.item("pileDuShell"));
    ASSERT_NE(pile, nullptr);
    QQuickItem *bande = f.item("bande");
    QQuickItem *page = f.item("contenuDuShell");
    // The menu's own chrome (the bar) is the last layer of the shell.
    QQuickItem *chrome = f.item("chromeDuMenu");
    EXPECT_EQ(pile->ordre(), (QList<QQuickItem *>{page, bande, chrome}));
    // Checked beside ordre() because Qt Quick draws siblings of equal z in the order of
    // childItems: this list decides what covers what.
    EXPECT_EQ(pile->childItems(), (QList<QQuickItem *>{page, bande, chrome}));
    EXPECT_EQ(bande->z(), 0) << "ordered without z values";
    // Probed left of the bar's capsule.
    QImage image = capturerFenetre(f.fenetre());
    EXPECT_TRUE(pixelProche(image, 8, 20, QColor(0xFF, 0, 0), 2)) << "the strip over the page";
    EXPECT_TRUE(pixelProche(image, 200, 200, QColor(0, 0, 0xFF), 2));

    // The layers change kinds: the stack follows each change.
    const auto attache = [](QQuickItem *item) {
        // Gives the item's attached object, creating it for an item whose QML never set the
        // property.
        return qobject_cast<TorvPileAttache *>(qmlAttachedPropertiesObject<TorvPile>(item));
    };
    // All three layers are now of the shell kind, so the kind no longer separates them.
    attache(page)->setCouche(TorvCouche::coquille);
    EXPECT_EQ(pile->childItems(), (QList<QQuickItem *>{page, bande, chrome})) << "equal kinds: the given order";
    // The strip is now the one content layer left, so it moves below the page, which covers it at
    // the pixel probed next.
    attache(bande)->setCouche(TorvCouche::contenu);
    EXPECT_EQ(pile->childItems(), (QList<QQuickItem *>{bande, page, chrome}));
    image = capturerFenetre(f.fenetre());
    EXPECT_TRUE(pixelProche(image, 8, 20, QColor(0, 0, 0xFF), 2));
}

TEST(FiltreDOK, RepetitionsAvalees)
{
    QQuickItem bouton;
    struct Cas
    {
        int touche;
        bool repetition;
        bool avalee;
    };
    // The four OK keys are swallowed when they repeat. A first press of Return passes, and so do
    // repeats of other keys, since holding an arrow has to keep moving the focus.
    for (const Cas &c : {Cas{Qt::Key_Return, true, true}, Cas{Qt::Key_Enter, true, true}, Cas{Qt::Key_Space, true, true},
                         Cas{Qt::Key_Select, true, true}, Cas{Qt::Key_Return, false, false},
                         Cas{Qt::Key_Down, true, false}, Cas{Qt::Key_A, true, false}}) {
        // The last argument is the auto-repeat mark. The event goes to the filter directly and is
        // not sent to any window.
        QKeyEvent e(QEvent::KeyPress, c.touche, Qt::NoModifier, QString(), c.repetition);
        EXPECT_EQ(avalerLesRepetitionsDOK(&bouton, &e), c.avalee) << c.touche << " " << c.repetition;
    }
}

TEST_F(Couches, DialogueALaSourisPuisALaTelecommande)
{
    for (const char *code : {"fr", "en"}) {
        // Set before the window exists, so the scene's texts are made in this language from the
        // start.
        ReglagesInterface::instance()->definirEnMemoire(QString::fromLatin1(code), QStringLiteral("auto"));
        FenetreQml f(scene);
        ASSERT_TRUE(f.ok()) << f.erreurs().toStdString();
        QQuickItem *ouvreur = f.item("ouvreur");

        // Opened by mouse: nothing is focused in it.
        QTest::mouseClick(f.fenetre(), Qt::LeftButton, {}, centre(ouvreur).toPoint());
        // Read without waiting: the dialog must be open by the time the click has been handled.
        ASSERT_EQ(TorvCouches::dialoguesOuverts(), 1);
        QQuickItem *annuler = f.item("action0");
        ASSERT_NE(annuler, nullptr);
        EXPECT_EQ(f.item("titre")->property("text").toString(), L10n::of().shellQuitTitle());
        // Two captures let frames go by, so that a focus given late, after the dialog's first
        // frame, would still be caught by the checks below.
        capturerFenetre(f.fenetre());
        capturerFenetre(f.fenetre());
        EXPECT_FALSE(annuler->hasActiveFocus());
        EXPECT_FALSE(f.item("action1")->hasActiveFocus());
        // The dialog is frosted glass that blurs the stripes behind it.
        const QImage image = capturerFenetre(f.fenetre());
        enregistrerCapture(image, QStringLiteral("dialogue_souris_") + QLatin1String(code));
        QQuickItem *verre = f.item("verreDeFenetre");
        ASSERT_NE(verre, nullptr);
        EXPECT_EQ(QQmlProperty::read(verre, "matiere").toInt(), 0);
        f.taper(Qt::Key_Escape);
        EXPECT_TRUE(attendreQue([] { return TorvCouches::dialoguesOuverts() == 0; }));
        // The opener's callback turns an undefined answer into "rien". The initial "aucune" would
        // mean that the callback never ran.
        EXPECT_EQ(f.fenetre()->property("reponse").toString(), QStringLiteral("rien"));

        // Opened from the remote: its first button takes the focus; Enter answers with it.
        ModeTelecommande::definir(true);
        // The opener needs the focus twice over: Return must reach it, and it is the item the
        // focus has to come back to once the dialog closes.
        ouvreur->forceActiveFocus();
        f.taper(Qt::Key_Return);
        ASSERT_EQ(TorvCouches::dialoguesOuverts(), 1);
        annuler = f.item("action0");
        EXPECT_TRUE(attendreQue([&] { return annuler->hasActiveFocus(); })) << "the first button is focused";
        enregistrerCapture(capturerFenetre(f.fenetre()), QStringLiteral("dialogue_telecommande_") + QLatin1String(code));
        f.taper(Qt::Key_Right);
        EXPECT_TRUE(attendreQue([&] { return f.item("action1")->hasActiveFocus(); })) << "arrows move inside";
        f.taper(Qt::Key_Return);
        EXPECT_TRUE(attendreQue([] { return TorvCouches::dialoguesOuverts() == 0; }));
        // The value of the second button, so the arrow key changed which button Enter presses.
        EXPECT_EQ(f.fenetre()->property("reponse").toString(), QStringLiteral("quitter"));
        EXPECT_TRUE(attendreQue([&] { return ouvreur->hasActiveFocus(); })) << "the focus comes back";
        // The next language starts with the mouse again, where no button may take the focus.
        ModeTelecommande::definir(false);
    }
}

TEST_F(Couches, EntreeTenueNAppuiePasDansLeDialogue)
{
    FenetreQml f(scene);
    ASSERT_TRUE(f.ok()) << f.erreurs().toStdString();
    ModeTelecommande::definir(true);
    QQuickItem *ouvreur = f.item("ouvreur");
    ouvreur->forceActiveFocus();

    // The press opens the dialog; the key stays down until its first button has the focus.
    f.touche(QEvent::KeyPress, Qt::Key_Return);
    ASSERT_EQ(TorvCouches::dialoguesOuverts(), 1);
    QQuickItem *annuler = f.item("action0");
    // The repeats start once the button has the focus, which is the moment when they could press
    // it.
    ASSERT_TRUE(attendreQue([&] { return annuler->hasActiveFocus(); }));
    for (int i = 0; i < 5; ++i) { // X11 repeats as release/press pairs, both marked auto-repeat
        f.touche(QEvent::KeyRelease, Qt::Key_Return, Qt::NoModifier, true);
        f.touche(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, true);
    }
    // The real release ends the hold. It reaches the dialog's button too, so a button that acted
    // on a release without its own press would be noticed.
    f.touche(QEvent::KeyRelease, Qt::Key_Return);
    // Leaves time for a wrong press to close the dialog before its count is read.
    QTest::qWait(50);
    EXPECT_EQ(TorvCouches::dialoguesOuverts(), 1) << "held Enter pressed the dialog's button";
    EXPECT_EQ(f.fenetre()->property("reponse").toString(), QStringLiteral("aucune"));
    // A fresh press does.
    f.taper(Qt::Key_Return);
    EXPECT_TRUE(attendreQue([] { return TorvCouches::dialoguesOuverts() == 0; }));
    EXPECT_EQ(f.fenetre()->property("reponse").toString(), QStringLiteral("annuler"));

    // An element that would act on every repeat sees only the press.
    auto compteur = suivre(torvDialogue(composant(f, "compteur"), f.item("page")));
    // The item does not exist until the dialog has built its content, so the pointer is tested
    // before its focus.
    ASSERT_TRUE(attendreQue([&] { return f.item("compteur") && f.item("compteur")->hasActiveFocus(); }));
    f.tenir(Qt::Key_Return, 4);
    // The element counts each Return press it receives, so 1 means that the repeats were stopped
    // before reaching it.
    EXPECT_EQ(f.fenetre()->property("retours").toInt(), 1);
    f.taper(Qt::Key_Escape);
    EXPECT_TRUE(attendreQue([&] { return compteur->fini; }));

    // In a text field of a dialog, held keys repeat as usual.
    auto resultat = suivre(torvDialogue(composant(f, "saisie"), f.item("page")));
    QQuickItem *champ = f.item("champ");
    ASSERT_NE(champ, nullptr);
    ASSERT_TRUE(attendreQue([&] { return champ->hasActiveFocus(); }));
    // One real press and three repeats must all type, giving four spaces. The events are built by
    // hand because a text field inserts the text an event carries, here a space.
    for (bool repetition : {false, true, true, true}) {
        QKeyEvent appui(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "), repetition);
        QCoreApplication::sendEvent(f.fenetre(), &appui);
    }
    EXPECT_EQ(champ->property("text").toString(), QStringLiteral("    "));
    f.taper(Qt::Key_Escape);
    EXPECT_TRUE(attendreQue([&] { return resultat->fini; }));
    EXPECT_FALSE(resultat->valeur) << "dismissed: nothing";
}

TEST_F(Couches, FeuilleSousLeCoin)
{
    FenetreQml f(scene);
    ASSERT_TRUE(f.ok()) << f.erreurs().toStdString();
    // The corner comes from the window frame in the scene; the sheet's limit below is computed
    // from this height.
    EXPECT_EQ(TorvCoinFenetre::de(f.item("page")).height(), 32);
    // The content asks for 2000 and the size sets no limit on height, so the corner alone decides:
    // 740 - 32 = 708.
    auto resultat = suivre(torvFeuille(composant(f, "feuille"), {720, qInf()}, f.item("page"), true));
    QQuickItem *contenu = f.item("contenuDeFeuille");
    ASSERT_NE(contenu, nullptr);
    QObject *feuille = nullptr;
    // The sheet has no object name of its own, so it is recognised as the nearest ancestor that
    // has a hauteurMax property. The climb uses QObject parents, which also reach an object that
    // is not an item.
    for (QObject *o = contenu; o && !feuille; o = o->parent())
        if (o->metaObject()->indexOfProperty("hauteurMax") >= 0)
            feuille = o;
    ASSERT_NE(feuille, nullptr);
    EXPECT_EQ(feuille->property("hauteurMax").toDouble(), 708);
    // Waited for, since the final height may come after the opening.
    EXPECT_TRUE(attendreQue([&] { return feuille->property("height").toDouble() == 708; }));
    EXPECT_EQ(feuille->property("width").toDouble(), 720);
    const QImage image = capturerFenetre(f.fenetre());
    enregistrerCapture(image, QStringLiteral("feuille"));
    // The window corner (32 high) stays clear above the sheet.
    EXPECT_EQ(feuille->property("y").toDouble(), 32);
    f.taper(Qt::Key_Escape);
    EXPECT_TRUE(attendreQue([&] { return resultat->fini; }));
    EXPECT_FALSE(resultat->valeur);
}

TEST_F(Couches, UnMessageALaFois)
{
    // The constant that users see is checked here; the test itself then runs with 400 ms to stay
    // short.
    EXPECT_EQ(TorvCouches::dureeDuMessageMs, 4000);
    FenetreQml f(scene);
    ASSERT_TRUE(f.ok()) << f.erreurs().toStdString();
    TorvCouches::definirDureeDuMessage(400);
    // Connected before the first message, so its signal cannot be missed.
    QSignalSpy montres(TorvCouches::instance(), &TorvCouches::messageMontre);
    torvMessage(f.item("page"), QStringLiteral("<b>Source</b> ajoutée"));
    torvMessage(f.item("page"), QStringLiteral("Deuxième"));
    EXPECT_TRUE(attendreQue([&] { return montres.count() == 1; }));
    // The count includes the message on screen: one shown and one waiting make 2.
    EXPECT_EQ(TorvCouches::messagesEnAttente(), 2) << "the second waits";
    QQuickItem *texte = f.item("texteDuMessage");
    ASSERT_NE(texte, nullptr);
    EXPECT_EQ(texte->property("text").toString(), QStringLiteral("<b>Source</b> ajoutée"));
    // Plain text keeps the tags visible as typed, so markup inside a source's name cannot format
    // the bar.
    EXPECT_EQ(texte->property("textFormat").toInt(), int(Qt::PlainText));
    enregistrerCapture(capturerFenetre(f.fenetre()), QStringLiteral("message"));
    // The second signal comes after the first message has had its time. The 5 s limit is only a
    // ceiling for slow machines.
    EXPECT_TRUE(attendreQue([&] { return montres.count() == 2; }, 5000));
    EXPECT_EQ(montres.at(1).at(0).toString(), QStringLiteral("Deuxième"));
    EXPECT_TRUE(attendreQue([] { return TorvCouches::messagesEnAttente() == 0; }, 5000));
}

// The bar takes no input: a click on it reaches the button it floats over,
// and leaves the bar in place for its duration.
TEST_F(Couches, UnMessageLaisseLesClicsAuDessous)
{
    FenetreQml f(scene);
    ASSERT_TRUE(f.ok()) << f.erreurs().toStdString();
    // Long enough for a capture and two clicks while the same message is still showing.
    TorvCouches::definirDureeDuMessage(1500);
    QSignalSpy montres(TorvCouches::instance(), &TorvCouches::messageMontre);
    torvMessage(f.item("page"), QStringLiteral("Source modifiée : le catalogue est réimporté."));
    ASSERT_TRUE(attendreQue([&] { return montres.count() == 1; }));
    QQuickItem *texte = f.item("texteDuMessage");
    ASSERT_NE(texte, nullptr);
    CompteurDImages images(f.fenetre());
    // The bar needs a drawn frame to be in its place before the coordinates of its text are taken.
    images.attendreUneImage(2000);
    QQuickItem *dessous = f.item("sousLaBarre");
    const QPointF ici = centre(texte);
    // Without this overlap the click would reach the button anyway and the test would prove
    // nothing.
    ASSERT_TRUE(dessous->contains(dessous->mapFromScene(ici))) << "the bar is not over the button";
    enregistrerCapture(capturerFenetre(f.fenetre()), QStringLiteral("message_sur_un_bouton"));
    QTest::mouseClick(f.fenetre(), Qt::LeftButton, {}, ici.toPoint());
    EXPECT_EQ(dessous->property("clics").toInt(), 1) << "the bar took the click";
    EXPECT_EQ(TorvCouches::messagesEnAttente(), 1) << "the click closed the bar";
    // Beside its text, on the bar's own padding.
    QTest::mouseClick(f.fenetre(), Qt::LeftButton, {}, (texte->mapToScene(QPointF(-8, texte->height() / 2))).toPoint());
    // Also a second click on the button, so the padding lets input through just as the text does.
    EXPECT_EQ(dessous->property("clics").toInt(), 2);
    EXPECT_TRUE(attendreQue([] { return TorvCouches::messagesEnAttente() == 0; }, 5000));
}

// The page that said the message goes (its QML context with it) while the
// bar shows: the bar still ends at its time, and the next message shows.
TEST_F(Couches, UnMessageSurvitASaPage)
{
    FenetreQml f(scene);
    ASSERT_TRUE(f.ok()) << f.erreurs().toStdString();
    // Leaves time to delete the page while the first message is still on screen.
    TorvCouches::definirDureeDuMessage(800);
    QQuickItem *page = f.item("page");
    QQmlComponent composant(qmlEngine(page));
    composant.setData("import QtQuick\nItem { width: 10; height: 10 }", QUrl());
    // A context of its own, below the page's, so that it can be deleted with the item while the
    // rest of the scene lives on.
    auto *contexte = new QQmlContext(qmlContext(page));
    auto *ephemere = qobject_cast<QQuickItem *>(composant.create(contexte));
    ASSERT_NE(ephemere, nullptr) << composant.errorString().toStdString();
    // An item created from a component has no visual parent, and without one it belongs to no
    // window in which a message could show.
    ephemere->setParentItem(page);
    QSignalSpy montres(TorvCouches::instance(), &TorvCouches::messageMontre);
    torvMessage(ephemere, QStringLiteral("Source modifiée : le catalogue est réimporté."));
    torvMessage(page, QStringLiteral("Deuxième"));
    ASSERT_TRUE(attendreQue([&] { return montres.count() == 1; }));
    // The item goes before its context, because its QML is evaluated in that context. The first
    // message is showing at this point and the second is still waiting.
    delete ephemere;
    delete contexte;
    // The second message can show once the first has ended, so this signal proves that the bar's
    // end did not depend on the deleted page.
    EXPECT_TRUE(attendreQue([&] { return montres.count() == 2; }, 5000)) << "the bar outlived its time";
    EXPECT_TRUE(attendreQue([] { return TorvCouches::messagesEnAttente() == 0; }, 5000));
}

TEST_F(Couches, MenusAuClavierEtALaSouris)
{
    FenetreQml f(scene);
    ASSERT_TRUE(f.ok()) << f.erreurs().toStdString();

    // An anchor not laid out: nothing shown, nothing at once.
    auto vide = suivre(torvMenuPres(f.item("ancreVide"), entrees(2)));
    // Read without waiting: the call must be over when it returns, since nobody could answer a
    // menu that is not shown.
    EXPECT_TRUE(vide->fini);
    EXPECT_FALSE(vide->valeur);
    EXPECT_EQ(TorvCouches::couchesOuvertes(), 0);

    // Near the bottom it opens above; right of the middle its right edge meets the anchor's.
    auto bas = suivre(torvMenuPres(f.item("ancreBas"), entrees(3)));
    QQuickItem *entree0 = f.item("entree0");
    ASSERT_NE(entree0, nullptr);
    // Three entries make a menu 160 high, and 720 + 6 + 160 passes the bottom margin. It therefore
    // starts at 690 - 6 - 160 = 524, above the anchor's top.
    EXPECT_LT(entree0->mapToScene(QPointF(0, 0)).y(), 690);
    enregistrerCapture(capturerFenetre(f.fenetre()), QStringLiteral("menu_bas"));
    // With the mouse no entry is focused; a click chooses.
    EXPECT_FALSE(entree0->hasActiveFocus());
    QTest::mouseClick(f.fenetre(), Qt::LeftButton, {}, centre(f.item("entree1")).toPoint());
    EXPECT_TRUE(attendreQue([&] { return bas->fini; }));
    // The value of the second entry, counted from 0.
    EXPECT_EQ(bas->valeur, QVariant(1));

    ModeTelecommande::definir(true);
    auto droite = suivre(torvMenuPres(f.item("ancreDroite"), entrees(3), QColor(0xFF1C1A24), 12));
    entree0 = f.item("entree0");
    ASSERT_NE(entree0, nullptr);
    EXPECT_TRUE(attendreQue([&] { return entree0->hasActiveFocus(); })) << "remote mode: the first entry";
    // The anchor ends at 1000 + 150 = 1150 and lies right of the window's middle, so right edges
    // are aligned. The rows reach the menu's edge, to within the pixel of tolerance.
    EXPECT_NEAR(entree0->mapToScene(QPointF(entree0->width(), 0)).x(), 1150, 1);
    f.taper(Qt::Key_Down);
    f.taper(Qt::Key_Down);
    // Two Down keys from entry 0. The focus is read at once, so each key must move it before the
    // call returns.
    EXPECT_TRUE(f.item("entree2")->hasActiveFocus());
    f.taper(Qt::Key_Return);
    EXPECT_TRUE(attendreQue([&] { return droite->fini; }));
    EXPECT_EQ(droite->valeur, QVariant(2));

    // At the pointer; Escape dismisses.
    auto pointeur = suivre(torvMenuAuPointeur(f.item("page"), entrees(2), QPointF(300, 250)));
    entree0 = f.item("entree0");
    ASSERT_NE(entree0, nullptr);
    // Remote mode is still on here, so the absence of focus comes from the way this menu is
    // opened, not from the input mode.
    EXPECT_FALSE(entree0->hasActiveFocus()) << "no first-entry preparation at the pointer";
    // The menu starts at the pointer and its first row 8 lower, half of the 16 that hauteurDuMenu
    // adds to the entries.
    EXPECT_NEAR(entree0->mapToScene(QPointF(0, 0)).y(), 250 + 8, 1);
    f.taper(Qt::Key_Escape);
    EXPECT_TRUE(attendreQue([&] { return pointeur->fini; }));
    EXPECT_FALSE(pointeur->valeur);
    EXPECT_EQ(TorvCouches::couchesOuvertes(), 0);
}

// Entries given as records: a look left empty or 0 is the row's own, a
// heading (not active) and a divider are passed over by the arrows, and a
// profile's avatar takes the slot only where the record has one.
TEST_F(Couches, LignesDeMenuTypees)
{
    FenetreQml f(scene);
    ASSERT_TRUE(f.ok()) << f.erreurs().toStdString();
    const QVariantList lignes{
        QVariant::fromValue(LigneDeMenu{.texte = QStringLiteral("EN TÊTE"),
                                        .hauteur = 34,
                                        .actif = false,
                                        .couleurTexte = QStringLiteral("#8C8699"),
                                        .tailleTexte = 10.5,
                                        .graisse = 600,
                                        .ecart = 10}),
        QVariant::fromValue(LigneDeMenu{.texte = QStringLiteral("Simple"), .valeur = QStringLiteral("simple")}),
        QVariant::fromValue(LigneDeMenu{.hauteur = 8, .separateur = true}),
        QVariant::fromValue(LigneDeMenu{.texte = QStringLiteral("Léa"),
                                        .valeur = QStringLiteral("7"),
                                        .avatar = {.present = true, .nom = QStringLiteral("Léa"), .avatar = QString()},
                                        .ecart = 10}),
        QVariant::fromValue(LigneDeMenu{.texte = QStringLiteral("Outil"), .valeur = QStringLiteral("outil"), .ecart = 10}),
    };
    // A height left at 0 counts as 48, which three of the five rows use; the heading and the
    // divider give their own, for 202 in total.
    EXPECT_EQ(hauteurDuMenu(lignes), 16 + 34 + 48 + 8 + 48 + 48);
    auto menu = suivre(torvMenuAuPointeur(f.item("page"), lignes, QPointF(300, 150)));
    ASSERT_TRUE(attendreQue([&] { return f.item("entree4") != nullptr; }));
    // Searched inside one row, because each labelled row has a child with this same name.
    const auto libelle = [&](const char *entree) {
        return f.item(entree)->findChild<QQuickItem *>(QStringLiteral("libelle"));
    };
    EXPECT_EQ(libelle("entree0")->property("color").value<QColor>(), QColor(0x8C, 0x86, 0x99));
    EXPECT_EQ(libelle("entree0")->property("font").value<QFont>().pixelSize(), 11) << "10.5, to the whole pixel";
    EXPECT_EQ(libelle("entree0")->property("font").value<QFont>().weight(), QFont::DemiBold);
    EXPECT_EQ(libelle("entree1")->property("color").value<QColor>(), QColor(0xF4, 0xF2, 0xF8)) << "the row's own";
    EXPECT_EQ(libelle("entree1")->property("font").value<QFont>().pixelSize(), 14) << "the row's own";
    EXPECT_EQ(libelle("entree1")->property("font").value<QFont>().weight(), QFont::Medium) << "the row's own";
    const auto emplacement = [&](const char *entree) {
        return f.item(entree)->findChild<QQuickItem *>(QStringLiteral("emplacement"))->width();
    };
    EXPECT_EQ(emplacement("entree3"), 28) << "the avatar's slot";
    EXPECT_EQ(emplacement("entree4"), 17) << "no avatar: the icon's slot";

    // No row has the focus yet, as the menu was opened at the pointer. The first Down must
    // therefore find the first row that can be chosen, not simply go one past the heading.
    f.taper(Qt::Key_Down);
    EXPECT_TRUE(f.item("entree1")->hasActiveFocus()) << "the heading is passed over";
    f.taper(Qt::Key_Down);
    EXPECT_TRUE(f.item("entree3")->hasActiveFocus()) << "the divider is passed over";
    f.taper(Qt::Key_Return);
    EXPECT_TRUE(attendreQue([&] { return menu->fini; }));
    // The value is the record's own string, not the row's index.
    EXPECT_EQ(menu->valeur, QVariant(QStringLiteral("7")));
}

TEST_F(Couches, UnLongLibelleResteDansLeMenu)
{
    FenetreQml f(scene);
    ASSERT_TRUE(f.ok()) << f.erreurs().toStdString();
    // A news title wider than the menu's 280 px, beside a short one.
    const QVariantList lignes{
        QVariant::fromValue(LigneDeMenu{.texte = QStringLiteral("AMZ - Lonely Detour: Broken Frontier, the Director's Cut"),
                                        .valeur = QStringLiteral("long"),
                                        .hauteur = 40,
                                        .icone = QStringLiteral("movie"),
                                        .tailleTexte = 13.5,
                                        .tailleIcone = 16,
                                        .ecart = 10}),
        QVariant::fromValue(LigneDeMenu{.texte = QStringLiteral("Court"), .valeur = QStringLiteral("court")}),
    };
    auto menu = suivre(torvMenuAuPointeur(f.item("page"), lignes, QPointF(300, 150)));
    ASSERT_TRUE(attendreQue([&] { return f.item("entree1") != nullptr; }));
    QQuickItem *entree = f.item("entree0");
    auto *libelle = entree->findChild<QQuickItem *>(QStringLiteral("libelle"));
    // The width is 0 until the menu has been laid out, and comparing two rows before that would
    // pass on 0 = 0.
    ASSERT_TRUE(attendreQue([&] { return entree->width() > 0; }));
    EXPECT_EQ(entree->width(), f.item("entree1")->width()) << "one width for every row";
    EXPECT_LE(entree->width(), 280);
    // The label's box in the row's coordinates, so its right end can be compared with the row's
    // width.
    const QRectF dansLEntree = libelle->mapRectToItem(entree, QRectF(0, 0, libelle->width(), libelle->height()));
    // The 12 is the space that has to stay free at the right end of the row.
    EXPECT_LE(dansLEntree.right(), entree->width() - 12) << "the label ends inside its row";
    EXPECT_TRUE(libelle->property("truncated").toBool()) << "and says it goes on";
    // The short label guards against a row that cuts its text whatever the length.
    EXPECT_FALSE(f.item("entree1")->findChild<QQuickItem *>(QStringLiteral("libelle"))->property("truncated").toBool());
    f.taper(Qt::Key_Escape);
    EXPECT_TRUE(attendreQue([&] { return menu->fini; }));
}

TEST_F(Couches, BoutonDeMenu)
{
    FenetreQml f(scene);
    ASSERT_TRUE(f.ok()) << f.erreurs().toStdString();
    QQuickItem *page = f.item("page");
    QQuickItem *bouton = f.item("boutonDeMenu");
    // By mouse: the open callback runs, a click on an entry chooses it.
    QTest::mouseClick(f.fenetre(), Qt::LeftButton, {}, centre(bouton).toPoint());
    ASSERT_TRUE(attendreQue([&] { return f.item("entree1") != nullptr; }));
    // The callback runs once for each opening; the count is followed through the whole test and
    // must reach 3.
    EXPECT_EQ(page->property("ouvertures").toInt(), 1);
    QTest::qWait(300); // past the menu's opening
    // Kept as the reference for the second opening, which differs from this one by the offset
    // alone.
    const QPointF sansDecalage = f.item("entree1")->mapToScene(QPointF(0, 0));
    QTest::mouseClick(f.fenetre(), Qt::LeftButton, {}, centre(f.item("entree1")).toPoint());
    EXPECT_TRUE(attendreQue([&] { return page->property("choix").toString() == QStringLiteral("annee"); }));
    EXPECT_TRUE(attendreQue([] { return TorvCouches::couchesOuvertes() == 0; }));

    // The button's offset moves its menu from the place next to it.
    bouton->setProperty("decalage", QPointF(12, 30));
    QTest::mouseClick(f.fenetre(), Qt::LeftButton, {}, centre(bouton).toPoint());
    ASSERT_TRUE(attendreQue([&] { return f.item("entree1") != nullptr; }));
    QTest::qWait(300);
    // An exact comparison, possible because both positions are read after the menu has settled.
    EXPECT_EQ(f.item("entree1")->mapToScene(QPointF(0, 0)), sansDecalage + QPointF(12, 30));
    f.taper(Qt::Key_Escape);
    EXPECT_TRUE(attendreQue([] { return TorvCouches::couchesOuvertes() == 0; }));
    EXPECT_EQ(page->property("ouvertures").toInt(), 2);
    // Back to no offset, so the opening from the remote starts from the same setup as the first.
    bouton->setProperty("decalage", QPointF(0, 0));

    // From the remote: the focus wrapper opens it, the first entry has the focus, Enter chooses.
    ModeTelecommande::definir(true);
    // The button itself does not take the key: Return activates the wrapper around it, which calls
    // the button's ouvrir.
    f.item("porteurDuMenu")->forceActiveFocus();
    f.taper(Qt::Key_Return);
    ASSERT_TRUE(attendreQue([&] { return f.item("entree0") && f.item("entree0")->hasActiveFocus(); }));
    enregistrerCapture(capturerFenetre(f.fenetre()), QStringLiteral("bouton_de_menu"));
    f.taper(Qt::Key_Return);
    EXPECT_TRUE(attendreQue([&] { return page->property("choix").toString() == QStringLiteral("titre"); }));
    // Two openings by mouse and this one, so the remote takes the same path through the callback.
    EXPECT_EQ(page->property("ouvertures").toInt(), 3);
}

namespace {

// The button releases a window has taken: the X server hands a click over
// well before a busy window gets to it.
class RelachementsPris : public QObject
{
public:
    // The filter sits on the window itself and does not own it, so the window has to outlive this
    // object.
    explicit RelachementsPris(QQuickWindow *fenetre)
        : fenetre_(fenetre)
    {
        fenetre_->installEventFilter(this);
    }
    // Taken off at the end of each pair of clicks, since the same window serves all the rounds of
    // the test.
    ~RelachementsPris() override { fenetre_->removeEventFilter(this); }
    int nombre() const { return nombre_; }

protected:
    bool eventFilter(QObject *objet, QEvent *evenement) override
    {
        // Releases are counted rather than presses, because a click is complete with its release.
        if (objet == fenetre_ && evenement->type() == QEvent::MouseButtonRelease)
            ++nombre_;
        // False lets the event go on to the window: counting must not change what the click does.
        return false;
    }

private:
    QQuickWindow *fenetre_;
    int nombre_ = 0;
};

// Real pointer events from the X server, as a user's hand sends them: the
// click that opens the menu, then the click on a row, `pauseMs` later.
// Returns once the window has taken both clicks.
bool cliquerAuServeurX(QQuickWindow *fenetre, QPointF ouvrir, QPointF rangee, int pauseMs)
{
    // Installed before the tool starts, so the count begins at 0 and no release of this pair is
    // missed.
    RelachementsPris pris(fenetre);
    // The tool moves the pointer in screen coordinates, hence the mapping from the window. Each
    // point gives "mousemove x y click 1", where 1 is the left button.
    const auto ecran = [fenetre](QPointF p) {
        const QPoint g = fenetre->mapToGlobal(p.toPoint());
        return QStringList{QStringLiteral("mousemove"), QString::number(g.x()), QString::number(g.y()),
                           QStringLiteral("click"), QStringLiteral("1")};
    };
    QStringList arguments = ecran(ouvrir);
    // The pause is given in seconds, so 50 ms becomes "0.050". Both clicks go into a single
    // command: starting a second process between them would lengthen the pause by an unknown
    // amount. With 0 the sleep is left out altogether.
    if (pauseMs > 0)
        arguments << QStringLiteral("sleep") << QString::number(pauseMs / 1000.0, 'f', 3);
    arguments << ecran(rangee);
    QProcess xdotool;
    xdotool.start(QStringLiteral("xdotool"), arguments);
    // A machine without the tool gives false, and the ASSERT in the test then fails instead of
    // passing over the case.
    if (!xdotool.waitForStarted(5000))
        return false;
    // The window takes the events while they come.
    const bool fini = attendreQue([&] { return xdotool.state() == QProcess::NotRunning; }, 10000);
    // A timeout, a crash and an error code all count as failure, since the clicks may not have
    // been sent.
    if (!fini || xdotool.exitStatus() != QProcess::NormalExit || xdotool.exitCode() != 0)
        return false;
    // The end of the tool says only that the clicks were sent; two releases seen by the window say
    // that both arrived.
    return attendreQue([&] { return pris.nombre() >= 2; }, 10000);
}

} // namespace

TEST_F(Couches, UnClicDesLOuvertureChoisitLaRangeeQuIlVise)
{
    FenetreQml f(scene);
    ASSERT_TRUE(f.ok()) << f.erreurs().toStdString();
    QQuickItem *page = f.item("page");
    QQuickItem *bouton = f.item("boutonDeMenu");
    const auto entree = [](const char *texte, const char *valeur) {
        return QVariantMap{{QStringLiteral("texte"), QString::fromUtf8(texte)},
                           {QStringLiteral("valeur"), QString::fromLatin1(valeur)}};
    };
    const QVariantList entreesDuMenu{entree("Titre", "titre"), entree("Année de sortie", "annee"),
                                     entree("Ajouté récemment", "ajout")};
    // A plain list takes the place of the scene's function. The opening callback stays as it was,
    // and with it the delay used below.
    bouton->setProperty("entrees", entreesDuMenu);

    // Where each row is drawn once the menu is in place.
    QTest::mouseClick(f.fenetre(), Qt::LeftButton, {}, centre(bouton).toPoint());
    ASSERT_TRUE(attendreQue([&] { return f.item("entree2") != nullptr; }));
    QTest::qWait(300);
    enregistrerCapture(capturerFenetre(f.fenetre()), QStringLiteral("menu_de_tri_ouvert"));
    // Filled from a settled menu and reused in all the rounds: the second click has to aim at a
    // row that is not on screen yet.
    QList<QPointF> rangees;
    for (int i = 0; i < 3; ++i)
        rangees << centre(f.item(QStringLiteral("entree%1").arg(i)));
    f.taper(Qt::Key_Escape);
    ASSERT_TRUE(attendreQue([] { return TorvCouches::couchesOuvertes() == 0; }));

    // The second click comes while the menu opens, a quick hand's 0 to
    // 150 ms after the first, and the page takes a moment to make the
    // entries: the click waits for the menu, then lands on it before its
    // first frame. It chooses the row under it, or nothing (the rows were
    // not drawn yet); never another one.
    page->setProperty("lenteur", 200);
    // In the order of the rows, so valeurs[i] is the value of the row aimed at.
    const char *valeurs[] = {"titre", "annee", "ajout"};
    // Each pause is shorter than the 200 ms the page spends in its callback, so the second click
    // is sent while the entries are being made. With three rows this makes twelve rounds.
    for (const int pauseMs : {0, 50, 100, 150}) {
        for (int i = 0; i < 3; ++i) {
            SCOPED_TRACE(::testing::Message() << "row " << i << ", " << pauseMs << " ms after the opening click");
            page->setProperty("choix", QStringLiteral("aucun"));
            // Compared as a difference, because the callback has already run for the earlier
            // openings.
            const int ouvertures = page->property("ouvertures").toInt();
            ASSERT_TRUE(cliquerAuServeurX(f.fenetre(), centre(bouton), rangees.at(i), pauseMs));
            EXPECT_EQ(page->property("ouvertures").toInt(), ouvertures + 1) << "the first click opened the menu";
            // A chosen row has closed the menu; with nothing chosen it is still open.
            if (TorvCouches::couchesOuvertes() > 0)
                f.taper(Qt::Key_Escape);
            // The button hears the menu's end, and the choice with it, a moment after it closes.
            ASSERT_TRUE(attendreQue([&] { return !bouton->property("ouvert").toBool(); }));
            EXPECT_EQ(TorvCouches::couchesOuvertes(), 0);
            const std::string choix = page->property("choix").toString().toStdString();
            // "aucun" is accepted because the rows may not have been drawn when the click came.
            // The value of a different row would mean that the click was applied to a menu in
            // another place.
            EXPECT_TRUE(choix == valeurs[i] || choix == "aucun") << "chose " << choix;
        }
    }
    // Gathered over all the rounds: opening and closing this fast must not leave a QML warning
    // either.
    EXPECT_TRUE(f.avertissements().isEmpty()) << f.avertissements().join('\n').toStdString();
}

TEST_F(Couches, UnCorpsDefilantPrendLaHauteurQueLaFenetreLaisse)
{
    // A 32-high corner above; the gaps to the window's edges: the dialog's own
    // (40, 24), or the choice panel's (24, 40). A body of 200 lines scrolls
    // inside the whole room left; a short one keeps its own height.
    struct Cas
    {
        const char *nom;
        QSizeF retrait;
        int lignes;
        double hauteur; // expected height of the dialog; 0: its own, smaller
    };
    // The room left is the window's height less the corner and two gaps: 740 - 32 - 48 = 660 for
    // the dialog's own gap, 740 - 32 - 80 = 628 for the choice panel's.
    const Cas table[] = {
        {"par defaut", QSizeF(40, 24), 200, 740 - 32 - 2 * 24},
        {"panneau de choix", QSizeF(24, 40), 200, 740 - 32 - 2 * 40},
        {"corps court", QSizeF(40, 24), 3, 0},
    };
    for (const Cas &c : table) {
        SCOPED_TRACE(c.nom);
        // A new window for each case, so no text, gap or dialog is left from the one before.
        FenetreQml f(scene);
        ASSERT_TRUE(f.ok()) << f.erreurs().toStdString();
        QStringList lignes;
        for (int i = 0; i < c.lignes; ++i)
            lignes << QStringLiteral("Ligne %1 des notes de version").arg(i + 1);
        // Set before the dialog is created, since its body and its gap are read from these two
        // window properties.
        f.fenetre()->setProperty("texteLong", lignes.join(u'\n'));
        f.fenetre()->setProperty("retraitVoulu", c.retrait);
        auto r = suivre(torvDialogue(composant(f, "longue"), f.item("page")));
        QQuickItem *corps = nullptr;
        ASSERT_TRUE(attendreQue([&] { return (corps = f.item("corps")) != nullptr; }));
        QQuickItem *verre = f.item("verreDeFenetre");
        ASSERT_NE(verre, nullptr);
        EXPECT_TRUE(attendreQue([&] { return verre->height() > 0; }));
        const QRectF cadre = verre->mapRectToScene(QRectF(0, 0, verre->width(), verre->height()));
        // The body lies in the content item of the scrolling area, so the area itself is two
        // parents up. contentHeight and interactive are read from it.
        auto *defilement = qobject_cast<QQuickItem *>(corps->parentItem()->parentItem());
        ASSERT_NE(defilement, nullptr);
        if (c.hauteur > 0) {
            EXPECT_NEAR(cadre.height(), c.hauteur, 1);
            // The top is 32 + 24 = 56, or 32 + 40 = 72 for the choice panel. With the heights
            // above, the dialog ends at 716 or 700, leaving the same gap below as above.
            EXPECT_NEAR(cadre.top(), 32 + c.retrait.height(), 1);
            // The text has to overflow by a clear amount; otherwise the full height could come
            // from the body itself and not from the limit.
            EXPECT_GT(defilement->property("contentHeight").toDouble(), defilement->height() + 100);
            EXPECT_TRUE(defilement->property("interactive").toBool());
        } else {
            EXPECT_LT(cadre.height(), 300);
            // When the text fits there is nothing to scroll, so the area must not react to drags.
            EXPECT_FALSE(defilement->property("interactive").toBool());
        }
        EXPECT_LE(cadre.width(), 560);
        // The side gap is a minimum: with a width of at most 560 in a window of 1180, the centred
        // dialog stays well inside it.
        EXPECT_GE(cadre.left(), c.retrait.width());
        // The case names contain spaces, which become underscores in the capture's name.
        enregistrerCapture(capturerFenetre(f.fenetre()), QStringLiteral("dialogue_defilant_") + QString::fromLatin1(c.nom).replace(u' ', u'_'));
        f.taper(Qt::Key_Escape);
        EXPECT_TRUE(attendreQue([&] { return r->fini; }));
    }
}
