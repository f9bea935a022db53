/*
 * Puts process-wide singletons into a known state, registers one small QML page for five tab
 * screens and opens a window around the navigator. SetUp writes and registers the page; ouvrir
 * then edits the scene text, builds the window, installs the frame clock and turns the loader on,
 * in that order. New data goes from changerLaSource to the window's valeurDeTest property, whose
 * change signal makes each page hand its update to OngletMonte.livrer. TearDown clears the shared
 * state again before the base class's own.
 */
#include "support/scene_de_la_coquille_gui.h"

#include "app/historique.h"
#include "app/navigateur.h"
#include "app/reglages_interface.h"
#include "platform/canal_legende_gui.h"
#include "platform/focus_crochets_gui.h"
#include "platform/horloge_images_gui.h"
#include "support/scene_du_navigateur.h"

#include <QFile>
#include <QQmlProperty>
#include <QTest>
#include <gtest/gtest.h>

namespace quelso::test {

namespace {

// `valeur` starts at -1 so that a page which received nothing differs from one given 0.
// `appliques` counts the callbacks that really ran, not the changes of the source.
const QByteArray pageDOnglet = R"(
import QtQuick
import Quelso
Item {
    id: page
    property string ecran
    property var etatDeRoute
    property int ticks: 0
    property int valeur: -1
    property int appliques: 0
    property int caches: 0
    property int reapparus: 0
    property int largeurs: 0
    onWidthChanged: largeurs++
    Timer {
        interval: 8; repeat: true
        running: page.OngletMonte.tickers
        onTriggered: page.ticks++
    }
    Connections {
        target: page.Window.window
        function onValeurDeTestChanged() {
            const v = page.Window.window.valeurDeTest
            page.OngletMonte.livrer("source", function() { page.valeur = v; page.appliques++ })
        }
    }
    OngletMonte.onOngletCache: caches++
    OngletMonte.onOngletReapparu: reapparus++
    Column {
        x: 60; y: 140; spacing: 40
        TorvFocusable { objectName: "haut"; width: 160; height: 48; Rectangle { anchors.fill: parent; color: "#2A2733" } }
        TorvFocusable { objectName: "bas"; width: 160; height: 48; Rectangle { anchors.fill: parent; color: "#2A2733" } }
    }
})";

} // namespace

void SceneDeLaCoquille::SetUp()
{
    AvecJournal::SetUp();
    ReglagesInterface::instance()->definirEnMemoire(QStringLiteral("fr"), QStringLiteral("auto"));
    ConditionsDeRedirection::definirEnMemoire({true, true, true});
    TorvRouteur::instance()->recommencer();
    TorvHistorique::reinitialiser();
    TorvMemoireDefilement::reinitialiser();
    ModeTelecommande::definir(false);
    CanalDeLegende::installer(std::make_shared<CanalDeLegendeFactice>());
    // The registry takes a URL, so the page must exist as a file, closed and flushed before QML
    // loads it.
    QFile fichier(chemin(QStringLiteral("PageDOnglet.qml")));
    ASSERT_TRUE(fichier.open(QIODevice::WriteOnly));
    fichier.write(pageDOnglet);
    fichier.close();
    for (const char *ecran : {"HomePage", "MoviesPage", "SeriesPage", "LivePage", "GuidePage"})
        EcransDesRoutes::enregistrer(QString::fromLatin1(ecran), QUrl::fromLocalFile(fichier.fileName()));
}

void SceneDeLaCoquille::TearDown()
{
    // The clock was built on the window, so it is removed before the window is destroyed.
    poserHorlogeDImages(nullptr);
    m_fenetre.reset();
    // Keep this list equal to the one in SetUp, or a screen stays registered for the next test.
    for (const char *ecran : {"HomePage", "MoviesPage", "SeriesPage", "LivePage", "GuidePage"})
        EcransDesRoutes::oublier(QString::fromLatin1(ecran));
    CanalDeLegende::installer(nullptr);
    ModeTelecommande::definir(false);
    TorvRouteur::instance()->recommencer();
    ConditionsDeRedirection::installer(nullptr);
    TorvHistorique::reinitialiser();
    ReglagesInterface::instance()->definirEnMemoire(QString(), QStringLiteral("auto"));
    AvecJournal::TearDown();
}

void SceneDeLaCoquille::ouvrir(double largeur, double hauteur, bool salon)
{
    TorvRouteur::instance()->recommencer();
    TorvHistorique::reinitialiser();
    QByteArray qml = sceneDuNavigateur({}, salon);
    // The width slot also declares the property the pages listen to: 900 gives "property int
    // valeurDeTest: 0; width: 900;". The searched texts must match sceneDuNavigateur exactly,
    // because replace() changes nothing, silently, when it finds no match.
    const QByteArray taille = QByteArray("property int valeurDeTest: 0; width: ") + QByteArray::number(largeur) + ';';
    qml.replace(QByteArray("width: 1180;"), taille);
    qml.replace(QByteArray("height: 740;"), QByteArray(QByteArray("height: ") + QByteArray::number(hauteur) + ';'));
    m_fenetre = std::make_unique<FenetreQml>(qml);
    ASSERT_TRUE(m_fenetre->ok()) << m_fenetre->erreurs().toStdString();
    // Set before the loader is turned on, so the navigator is created with the frame clock already
    // in place.
    poserHorlogeDImages(new HorlogeDImagesQt(m_fenetre->fenetre()));
    m_fenetre->item(QStringLiteral("chargeur"))->setProperty("active", true);
    ASSERT_TRUE(attendreQue([this] { return page(0) != nullptr; }));
    laisserPoser();
}

QQuickItem *SceneDeLaCoquille::navigateur(int branche) const
{
    return m_fenetre ? m_fenetre->item(QStringLiteral("branche%1").arg(branche)) : nullptr;
}

QQuickItem *SceneDeLaCoquille::page(int branche) const
{
    auto *n = qobject_cast<TorvNavigateur *>(navigateur(branche));
    return n ? n->pageDuSommet() : nullptr;
}

// A missing item gives -1, but a property name the item lacks gives 0, from an invalid QVariant.
int SceneDeLaCoquille::entier(QQuickItem *objet, const char *nom) const
{
    return objet ? objet->property(nom).toInt() : -1;
}

void SceneDeLaCoquille::changerLaSource(int valeur)
{
    // Needs an open window. QML signals only a real change, so passing the current value (0 after
    // ouvrir) reaches no page.
    m_fenetre->fenetre()->setProperty("valeurDeTest", valeur);
}

void SceneDeLaCoquille::laisserPoser()
{
    QTest::qWait(250);
}

} // namespace quelso::test
