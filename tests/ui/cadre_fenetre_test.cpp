// labels: ui
// The window frame in a real frameless window: the corner drawn with its rim,
// hover colours and tooltips, its actions through the window manager (a fake
// that records calls: the virtual display has no window manager), the zone told
// over the caption channel (a scriptable fake native side), full screen and
// the withdrawn corner, and the channel handed to the newest frame.
#include "app/reglages_interface.h"
#include "app/window_chrome.h"
#include "platform/canal_legende_gui.h"
#include "platform/gestionnaire_fenetre_gui.h"
#include "support/capture_gui.h"
#include "support/fenetre_qml_gui.h"
#include "support/impression_qt.h"

#include <QElapsedTimer>
#include <QQmlProperty>
#include <QTest>
#include <gtest/gtest.h>

using namespace quelso;
using namespace quelso::test;

namespace {

const QByteArray scene = R"(
import QtQuick
import Quelso
Window {
    width: 1180; height: 300; color: "#0B0A0F"
    flags: Qt.Window | Qt.FramelessWindowHint
    TorvCadreFenetre {
        objectName: "cadre"
        anchors.fill: parent
        Item {
            objectName: "contenu"
            anchors.fill: parent
            property real coinLargeur: TorvCoinFenetre.largeur
            property real coinHauteur: TorvCoinFenetre.hauteur
            TorvCaptionBar { objectName: "barre"; anchors.left: parent.left; anchors.right: parent.right; y: 100 }
        }
    }
})";

class CadreFenetre : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ReglagesInterface::instance()->definirEnMemoire(QStringLiteral("fr"), QStringLiteral("auto"));
        DrapeauxDeFenetre::instance()->setFenetrePleinEcran(false);
        DrapeauxDeFenetre::instance()->setCoinEnRetrait(false);
        canal = std::make_shared<CanalDeLegendeFactice>();
        CanalDeLegende::installer(canal);
        GestionnaireDeFenetre::installerFabrique([this](QWindow *w) {
            auto *g = new GestionnaireDeFenetreFactice(w);
            gestionnaires.append(g);
            return g;
        });
    }
    void TearDown() override
    {
        GestionnaireDeFenetre::installerFabrique({});
        CanalDeLegende::installer(nullptr);
        DrapeauxDeFenetre::instance()->setFenetrePleinEcran(false);
        DrapeauxDeFenetre::instance()->setCoinEnRetrait(false);
        ReglagesInterface::instance()->definirEnMemoire(QString(), QStringLiteral("auto"));
    }

    static EtatDuCadreFenetre *cadreDe(const FenetreQml &f)
    {
        return qobject_cast<EtatDuCadreFenetre *>(f.item(QStringLiteral("cadre")));
    }
    // Waits for the native side to have been told `n` zones in all.
    bool attendreZones(qsizetype n) const
    {
        return attendreQue([&] { return canal->appels.size() == n; });
    }
    std::optional<ZoneAgrandir> derniereZoneRecue() const
    {
        const QVariant argument = canal->appels.last().second;
        if (!argument.isValid())
            return std::nullopt;
        const QVariantMap m = argument.toMap();
        return ZoneAgrandir{m.value("gauche").toDouble(), m.value("haut").toDouble(), m.value("droite").toDouble(),
                            m.value("bas").toDouble()};
    }
    static QVariant lire(QQuickItem *item, const char *propriete) { return QQmlProperty::read(item, propriete); }

    std::shared_ptr<CanalDeLegendeFactice> canal;
    QList<QPointer<GestionnaireDeFenetreFactice>> gestionnaires;
};

} // namespace

TEST_F(CadreFenetre, ZoneDiteAuCadreNatifEtRetoursSurvolAppui)
{
    FenetreQml f(scene);
    ASSERT_TRUE(f.ok()) << f.erreurs().toStdString();
    EtatDuCadreFenetre *cadre = cadreDe(f);
    ASSERT_NE(cadre, nullptr);
    EXPECT_EQ(EtatDuCadreFenetre::proprietaireDuCanal(), cadre);
    ASSERT_TRUE(attendreZones(1));
    EXPECT_EQ(canal->appels.first().first, QStringLiteral("zoneAgrandir"));
    const double ratio = f.fenetre()->effectiveDevicePixelRatio();
    EXPECT_EQ(derniereZoneRecue(), zoneAgrandir(1180, ratio, true, false));
    EXPECT_FALSE(cadre->canalManquant());
    QQuickItem *agrandir = f.item(QStringLiteral("boutonAgrandir"));
    ASSERT_NE(agrandir, nullptr);
    EXPECT_FALSE(lire(agrandir, "infobulleActive").toBool()); // the native frame has its own hint

    canal->injecter(QStringLiteral("survol"), true);
    EXPECT_TRUE(cadre->survolNatif());
    EXPECT_TRUE(lire(agrandir, "survole").toBool());
    canal->injecter(QStringLiteral("survol"), QStringLiteral("oui")); // not a boolean: false
    EXPECT_FALSE(cadre->survolNatif());
    canal->injecter(QStringLiteral("appui"), true);
    EXPECT_TRUE(lire(agrandir, "presse").toBool());
    canal->injecter(QStringLiteral("autre"), true);
    canal->injecter(QStringLiteral("appui"), 1); // a number is not the boolean true
    EXPECT_FALSE(cadre->appuiNatif());

    // Nothing changed: nothing is sent.
    f.fenetre()->update();
    QTest::qWait(100);
    EXPECT_EQ(canal->appels.size(), 1);

    // Full screen: no zone, no corner, a zero corner size.
    canal->injecter(QStringLiteral("survol"), true);
    DrapeauxDeFenetre::instance()->setFenetrePleinEcran(true);
    ASSERT_TRUE(attendreZones(2));
    EXPECT_FALSE(derniereZoneRecue());
    EXPECT_FALSE(cadre->survolNatif());
    QQuickItem *contenu = f.item(QStringLiteral("contenu"));
    EXPECT_EQ(lire(contenu, "coinLargeur").toDouble(), 0);
    EXPECT_EQ(lire(contenu, "coinHauteur").toDouble(), 0);
    EXPECT_FALSE(f.item(QStringLiteral("coinDesBoutons"))->isVisible());
    DrapeauxDeFenetre::instance()->setFenetrePleinEcran(false);
    ASSERT_TRUE(attendreZones(3));
    EXPECT_EQ(derniereZoneRecue(), zoneAgrandir(1180, ratio, true, false));
    EXPECT_EQ(lire(contenu, "coinLargeur").toDouble(), 138);
    EXPECT_EQ(lire(contenu, "coinHauteur").toDouble(), 32);

    // The player hides its controls: the corner slides up, then leaves the screen.
    QQuickItem *retrait = f.item(QStringLiteral("coinQuiSeRetire"));
    DrapeauxDeFenetre::instance()->setCoinEnRetrait(true);
    ASSERT_TRUE(attendreZones(4));
    EXPECT_FALSE(derniereZoneRecue());
    EXPECT_TRUE(retrait->isVisible()); // still sliding
    EXPECT_TRUE(attendreQue([&] { return !retrait->isVisible(); }, 1000));
    EXPECT_EQ(lire(retrait, "decalage").toDouble(), -32);
    DrapeauxDeFenetre::instance()->setCoinEnRetrait(false);
    EXPECT_TRUE(retrait->isVisible()); // back at once, sliding down
    ASSERT_TRUE(attendreZones(5));
    EXPECT_TRUE(derniereZoneRecue().has_value());
    EXPECT_TRUE(attendreQue([&] { return lire(retrait, "decalage").toDouble() == 0.0; }, 1000));

    // A resize tells the new place.
    f.fenetre()->setWidth(1000);
    ASSERT_TRUE(attendreZones(6));
    EXPECT_EQ(derniereZoneRecue(), zoneAgrandir(1000, ratio, true, false));
}

TEST_F(CadreFenetre, SansCadreNatifLeBoutonAgrandirGardeSonInfobulle)
{
    canal->reponse = CanalDeLegende::Resultat::sansGestionnaire;
    FenetreQml f(scene);
    ASSERT_TRUE(f.ok()) << f.erreurs().toStdString();
    EtatDuCadreFenetre *cadre = cadreDe(f);
    ASSERT_TRUE(attendreZones(1));
    EXPECT_TRUE(attendreQue([&] { return cadre->canalManquant(); }, 1000));
    QQuickItem *agrandir = f.item(QStringLiteral("boutonAgrandir"));
    EXPECT_TRUE(lire(agrandir, "infobulleActive").toBool());
    EXPECT_EQ(lire(agrandir, "infobulle").toString(), QStringLiteral("Agrandir"));
    EXPECT_EQ(lire(f.item(QStringLiteral("boutonReduire")), "infobulle").toString(), QStringLiteral("Réduire"));
    EXPECT_EQ(lire(f.item(QStringLiteral("boutonFermer")), "infobulle").toString(), QStringLiteral("Fermer"));

    // The tooltip opens after the pointer has rested 500 ms over the button.
    auto *infobulle = agrandir->findChild<QObject *>(QStringLiteral("infobulle"));
    ASSERT_NE(infobulle, nullptr);
    QElapsedTimer survol;
    survol.start();
    f.deplacerSouris(agrandir->mapToScene(QPointF(23, 16)));
    QTest::qWait(150);
    if (survol.elapsed() < 400) { // a loaded machine may have slept past the delay
        EXPECT_FALSE(infobulle->property("opened").toBool());
    }
    EXPECT_TRUE(attendreQue([&] { return infobulle->property("opened").toBool(); }, 2000));
    EXPECT_EQ(infobulle->property("text").toString(), QStringLiteral("Agrandir"));

    // Never told again in this run.
    DrapeauxDeFenetre::instance()->setFenetrePleinEcran(true);
    f.fenetre()->update();
    QTest::qWait(200);
    EXPECT_EQ(canal->appels.size(), 1);

    // Maximised by the window manager: the button restores.
    gestionnaires.last()->simulerMaximisation(true);
    EXPECT_EQ(lire(agrandir, "infobulle").toString(), QStringLiteral("Restaurer"));
    EXPECT_EQ(lire(agrandir, "forme").toInt(), int(GlypheDuCoin::Forme::Restaurer));
}

TEST_F(CadreFenetre, LeCoinDessineEtLeBoutonFermerSurvole)
{
    FenetreQml f(scene);
    ASSERT_TRUE(f.ok()) << f.erreurs().toStdString();
    ASSERT_TRUE(attendreZones(1));
    f.deplacerSouris({400, 200});
    QTest::qWait(200);
    QImage image = capturerFenetre(f.fenetre());
    enregistrerCapture(image, QStringLiteral("cadre_coin"));
    const double ratio = f.fenetre()->effectiveDevicePixelRatio();
    const auto px = [&](double x) { return int(x * ratio); };
    const QColor bord(0x2A, 0x27, 0x33);
    const QColor page(0x0B, 0x0A, 0x0F);
    const int gauche = px(1180 - 138);
    // A 1 px rim down the left side and along the bottom, the page colour inside.
    for (int y : {0, 10, 18})
        EXPECT_TRUE(pixelProche(image, gauche, px(y), bord, 3)) << "left rim at y " << y;
    for (int x : {1060, 1100, 1170})
        EXPECT_TRUE(pixelProche(image, px(x), px(31.5), bord, 3)) << "bottom rim at x " << x;
    EXPECT_TRUE(pixelProche(image, gauche + px(2), px(5), page, 3));
    EXPECT_TRUE(pixelProche(image, px(1100), px(29), page, 3));
    EXPECT_TRUE(pixelProche(image, gauche - px(2), px(10), page, 3));
    EXPECT_TRUE(pixelProche(image, px(1100), px(34), page, 3));

    // Hovering close: a red fill and a white cross.
    QQuickItem *fermer = f.item(QStringLiteral("boutonFermer"));
    f.deplacerSouris(fermer->mapToScene(QPointF(23, 16)));
    QTest::qWait(300);
    image = capturerFenetre(f.fenetre());
    enregistrerCapture(image, QStringLiteral("cadre_fermer_survole"));
    EXPECT_TRUE(pixelProche(image, px(1180 - 42), px(4), QColor(0xFF, 0x5C, 0x5C), 3));
    EXPECT_TRUE(pixelProche(image, px(1180 - 5), px(30), QColor(0xFF, 0x5C, 0x5C), 3));
    int plusClair = 0;
    const QPointF centre = fermer->mapToScene(QPointF(23, 16));
    for (int y = px(centre.y() - 5); y <= px(centre.y() + 5); ++y)
        for (int x = px(centre.x() - 5); x <= px(centre.x() + 5); ++x)
            plusClair = std::max(plusClair, std::min({image.pixelColor(x, y).red(), image.pixelColor(x, y).green(),
                                                      image.pixelColor(x, y).blue()}));
    EXPECT_GE(plusClair, 235); // white strokes (the fill alone has green and blue at 0x5C)

    // The glyphs of an unfocused window are the tertiary colour.
    QQuickItem *glyphe = f.item(QStringLiteral("boutonReduire"))->findChild<QQuickItem *>(QStringLiteral("glyphe"));
    EXPECT_EQ(lire(glyphe, "couleur").value<QColor>().rgba(), 0xFFA9A3B8);
    gestionnaires.last()->simulerFocus(false);
    EXPECT_EQ(lire(glyphe, "couleur").value<QColor>().rgba(), 0xFF8C8699);
    gestionnaires.last()->simulerFocus(true);
    EXPECT_EQ(lire(glyphe, "couleur").value<QColor>().rgba(), 0xFFA9A3B8);
}

TEST_F(CadreFenetre, ActionsParLeGestionnaireDeFenetres)
{
    FenetreQml f(scene);
    ASSERT_TRUE(f.ok()) << f.erreurs().toStdString();
    GestionnaireDeFenetreFactice *g = gestionnaires.last();
    ASSERT_NE(g, nullptr);
    g->appels.clear();
    const auto cliquer = [&](const char *nom) {
        QQuickItem *b = f.item(QString::fromLatin1(nom));
        QTest::mouseClick(f.fenetre(), Qt::LeftButton, {}, b->mapToScene(QPointF(23, 16)).toPoint());
        QCoreApplication::processEvents();
    };
    cliquer("boutonReduire");
    cliquer("boutonAgrandir");
    g->maximiseeActuelle = true;
    cliquer("boutonAgrandir");
    cliquer("boutonFermer");
    EXPECT_EQ(g->appels, (QStringList{"minimiser", "estMaximisee", "maximiser", "estMaximisee", "restaurer",
                                      "fermer"}));

    // A press on a caption bar moves the window, except under the corner.
    g->appels.clear();
    QTest::mousePress(f.fenetre(), Qt::LeftButton, {}, QPoint(500, 110));
    QTest::mouseRelease(f.fenetre(), Qt::LeftButton, {}, QPoint(500, 110));
    QTest::mousePress(f.fenetre(), Qt::LeftButton, {}, QPoint(1120, 110));
    QTest::mouseRelease(f.fenetre(), Qt::LeftButton, {}, QPoint(1120, 110));
    EXPECT_EQ(g->appels, QStringList{"deplacer"});

    // A window manager that fails is ignored.
    g->echouer = true;
    cliquer("boutonAgrandir");
    cliquer("boutonFermer");
    EXPECT_TRUE(f.fenetre()->isVisible());
}

TEST_F(CadreFenetre, LeDernierCadreCreePrendLeCanal)
{
    auto premiere = std::make_unique<FenetreQml>(scene);
    ASSERT_TRUE(premiere->ok());
    FenetreQml seconde(scene);
    ASSERT_TRUE(seconde.ok());
    EtatDuCadreFenetre *cadre = cadreDe(seconde);
    EXPECT_EQ(EtatDuCadreFenetre::proprietaireDuCanal(), cadre);
    premiere.reset();
    EXPECT_TRUE(canal->aUnGestionnaire());
    canal->injecter(QStringLiteral("survol"), true);
    EXPECT_TRUE(cadre->survolNatif());
}
