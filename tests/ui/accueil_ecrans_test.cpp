// labels: ui
// The home's own screens in real windows, with real keys and pointer: the
// television-only home (its header against the window height, its texts, the
// way to all channels, its cards lit by pointer and focus, a card press), the
// arrival placeholder (no click, no focus), and the featured banner (its
// backdrop at ratio 1, its texts, no gap without a description, its buttons),
// in French and in English, with captures to look at.
#include "app/redirection.h"
#include "app/reglages_interface.h"
#include "app/router.h"
#include "design/polices.h"
#include "features/home/regles_accueil.h"
#include "support/capture_gui.h"
#include "support/fenetre_qml_gui.h"
#include "support/scene_du_salon_gui.h"

#include <QQmlProperty>
#include <QTest>

#include <gtest/gtest.h>

using namespace quelso;
using namespace quelso::test;

namespace {

// The page state as the television-only home reads it.
const QByteArray kEtatFactice = R"(
    QtObject {
        id: etatFactice
        property var chainesSeules: [
            { nom: "TF1 |FR|", logo: "" }, { nom: "France 2", logo: "" }, { nom: "Arte", logo: "" } ]
        property var joues: []
        function jouerChaineSeule(i) { joues = joues.concat([i]) }
    }
)";

QByteArray sceneTelevision()
{
    return QByteArray(kEtatFactice) + R"(
    TvOnlyHome { objectName: "accueil"; anchors.fill: parent; etat: etatFactice; focus: true }
)";
}

class EcransDeLAccueil : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { enregistrerPolices(); }
    void SetUp() override
    {
        ReglagesInterface::instance()->definirEnMemoire(QStringLiteral("fr"), QStringLiteral("auto"));
        ConditionsDeRedirection::definirEnMemoire({true, true, true});
        TorvRouteur::instance()->recommencer();
    }
    void TearDown() override
    {
        ConditionsDeRedirection::installer(nullptr);
        TorvRouteur::instance()->recommencer();
        ReglagesInterface::instance()->definirEnMemoire(QString(), QStringLiteral("auto"));
    }
    static void langue(const char *code)
    {
        ReglagesInterface::instance()->definirEnMemoire(QString::fromLatin1(code), QStringLiteral("auto"));
    }
    static QPointF centre(QQuickItem *item) { return item->mapToScene(QPointF(item->width() / 2, item->height() / 2)); }
    static void cliquer(FenetreQml &f, QQuickItem *item)
    {
        QTest::mouseClick(f.fenetre(), Qt::LeftButton, {}, centre(item).toPoint());
    }
    static QString texte(FenetreQml &f, const char *nom)
    {
        QQuickItem *item = f.item(QString::fromLatin1(nom));
        return item ? item->property("text").toString() : QString();
    }
};

TEST_F(EcransDeLAccueil, EnTeteTelevisionSelonLaHauteur)
{
    struct Cas {
        double hauteur;
        double attendue;
    };
    for (const Cas c : {Cas{600, 340}, Cas{800, 368}, Cas{1200, 520}, Cas{1500, 520}})
        EXPECT_DOUBLE_EQ(ReglesAccueil::hauteurEnTeteTelevision(c.hauteur), c.attendue) << c.hauteur;

    for (const int hauteur : {600, 1500}) {
        FenetreQml f(sceneDuSalon(sceneTelevision(), 1100, hauteur));
        ASSERT_TRUE(f.ok()) << f.erreurs().toStdString();
        ASSERT_TRUE(attendreQue([&] { return f.fenetre()->height() == hauteur; }));
        QQuickItem *entete = f.item(QStringLiteral("enteteTelevision"));
        ASSERT_TRUE(entete);
        EXPECT_DOUBLE_EQ(entete->height(), hauteur == 600 ? 340 : 520);
    }
}

TEST_F(EcransDeLAccueil, AccueilTelevisionEnFrancaisEtEnAnglais)
{
    for (const char *code : {"fr", "en"}) {
        SCOPED_TRACE(code);
        langue(code);
        const bool fr = QByteArray(code) == "fr";
        FenetreQml f(sceneDuSalon(sceneTelevision(), 1100, 740));
        ASSERT_TRUE(f.ok()) << f.erreurs().toStdString();
        EXPECT_EQ(texte(f, "surtitreDirect"), fr ? QStringLiteral("EN DIRECT") : QStringLiteral("LIVE"));
        QQuickItem *rail = f.item(QStringLiteral("railDesChaines"));
        ASSERT_TRUE(rail);
        EXPECT_EQ(rail->property("titre").toString(), fr ? QStringLiteral("Chaînes TV") : QStringLiteral("TV channels"));
        ASSERT_TRUE(attendreQue([&] { return f.item(QStringLiteral("carteDeChaine2")) != nullptr; }));
        // The name is cleaned and plain text.
        QQuickItem *carte = f.item(QStringLiteral("carteDeChaine0"));
        QQuickItem *nom = carte->findChild<QQuickItem *>(QStringLiteral("nomDeChaine"));
        ASSERT_TRUE(nom);
        EXPECT_EQ(nom->property("text").toString(), QStringLiteral("TF1"));
        EXPECT_EQ(nom->property("textFormat").toInt(), int(Qt::PlainText));
        enregistrerCapture(capturerFenetre(f.fenetre()), QStringLiteral("accueil_television_") + QLatin1String(code));

        // "All channels" goes to the live page.
        QQuickItem *toutes = f.item(QStringLiteral("toutesLesChaines"));
        ASSERT_TRUE(toutes);
        cliquer(f, toutes);
        EXPECT_TRUE(attendreQue([] { return TorvRouteur::instance()->chemin() == QStringLiteral("/live"); }));
        TorvRouteur::instance()->recommencer();
    }
    langue("fr");
}

TEST_F(EcransDeLAccueil, CarteDeChaineAllumeeAuSurvolEtAuFocus)
{
    FenetreQml f(sceneDuSalon(sceneTelevision(), 1100, 740));
    ASSERT_TRUE(f.ok()) << f.erreurs().toStdString();
    ASSERT_TRUE(attendreQue([&] { return f.item(QStringLiteral("carteDeChaine1")) != nullptr; }));
    QQuickItem *carte = f.item(QStringLiteral("carteDeChaine1"));
    const auto allumee = [&] { return carte->property("allumee").toBool(); };
    EXPECT_FALSE(allumee());
    f.deplacerSouris(centre(carte));
    EXPECT_TRUE(attendreQue(allumee));
    f.deplacerSouris(QPointF(5, 5));
    EXPECT_TRUE(attendreQue([&] { return !allumee(); }));

    // Focused from the keyboard: lit until the focus leaves.
    carte->forceActiveFocus(Qt::TabFocusReason);
    EXPECT_TRUE(attendreQue(allumee));
    QQuickItem *autre = f.item(QStringLiteral("carteDeChaine2"));
    autre->forceActiveFocus(Qt::TabFocusReason);
    EXPECT_TRUE(attendreQue([&] { return !allumee(); }));
    EXPECT_TRUE(autre->property("allumee").toBool());

    // OK plays the focused card; a click plays the one under the pointer.
    QObject *etat = nullptr;
    for (QObject *o : f.fenetre()->findChildren<QObject *>())
        if (o->property("joues").isValid() && o->property("chainesSeules").isValid())
            etat = o;
    ASSERT_TRUE(etat);
    f.taper(Qt::Key_Return);
    cliquer(f, carte);
    EXPECT_TRUE(attendreQue([&] { return etat->property("joues").toList().size() == 2; }));
    const QVariantList joues = etat->property("joues").toList();
    ASSERT_EQ(joues.size(), 2);
    EXPECT_EQ(joues[0].toInt(), 2);
    EXPECT_EQ(joues[1].toInt(), 1);
}

TEST_F(EcransDeLAccueil, LAttenteNePrendNiClicNiFocus)
{
    FenetreQml f(sceneDuSalon(R"(
        Column {
            anchors.fill: parent
            AccueilEnArrivee { objectName: "arrivee"; width: parent.width; height: 560 }
            TorvFocusable {
                objectName: "dessous"; width: 200; height: 48; focus: true
                property int appuis: 0
                onActive: appuis++
                Rectangle { anchors.fill: parent; color: "#2A2733" }
            }
        }
        MouseArea {
            objectName: "fond"; anchors.fill: parent; z: -1
            property int clics: 0
            onClicked: clics++
        }
)", 1100, 860));
    ASSERT_TRUE(f.ok()) << f.erreurs().toStdString();
    QQuickItem *arrivee = f.item(QStringLiteral("arrivee"));
    ASSERT_TRUE(arrivee);
    EXPECT_FALSE(arrivee->isEnabled());
    // A click on the placeholder goes through to what lies under it.
    cliquer(f, arrivee);
    EXPECT_TRUE(attendreQue([&] { return f.item(QStringLiteral("fond"))->property("clics").toInt() == 1; }));
    // Tab never stops inside it.
    for (int i = 0; i < 4; ++i) {
        f.taper(Qt::Key_Tab);
        QQuickItem *focus = f.focus();
        for (QQuickItem *p = focus; p; p = p->parentItem())
            EXPECT_NE(p, arrivee);
    }
    enregistrerCapture(capturerFenetre(f.fenetre()), QStringLiteral("accueil_en_arrivee"));
}

QByteArray sceneBanniere(const QByteArray &description)
{
    return R"(
        Item {
            anchors.fill: parent
            property int joue: 0
            property int ouvert: 0
            objectName: "hote"
            FeaturedBanner {
                objectName: "banniere"
                x: 40; y: 60; width: 700; height: 280
                film: ({ titre: "<b>Le Grand Film</b>", description: ")" + description + R"(",
                         petite: "https://images.invalid/t/p/w1280/fond.jpg",
                         grande: "https://images.invalid/t/p/original/fond.jpg" })
                jouer: function() { parent.joue++ }
                ouvrir: function() { parent.ouvert++ }
            }
        }
)";
}

TEST_F(EcransDeLAccueil, BanniereALaUne)
{
    // The backdrop by width in device pixels.
    struct Cas {
        double largeur;
        double ratio;
        const char *grande;
        QString adresse;
        std::optional<QString> secours;
    };
    const QString petite = QStringLiteral("p");
    for (const Cas &c : {Cas{700, 2, "g", QStringLiteral("g"), QStringLiteral("p")}, Cas{700, 1, "g", petite, {}},
                         Cas{1281, 1, "g", QStringLiteral("g"), QStringLiteral("p")}, Cas{1280, 1, "g", petite, {}},
                         Cas{700, 2, "", petite, {}}})
        EXPECT_EQ(ReglesAccueil::fondDeBanniere(c.largeur, c.ratio, petite, QString::fromLatin1(c.grande)),
                  (ReglesAccueil::FondDeBanniere{c.adresse, c.secours}))
            << c.largeur << " x " << c.ratio;

    for (const char *code : {"fr", "en"}) {
        SCOPED_TRACE(code);
        langue(code);
        const bool fr = QByteArray(code) == "fr";
        FenetreQml f(sceneDuSalon(sceneBanniere("Un voyage au bout de la nuit, en deux lignes au plus."), 900, 500));
        ASSERT_TRUE(f.ok()) << f.erreurs().toStdString();
        QQuickItem *banniere = f.item(QStringLiteral("banniere"));
        ASSERT_TRUE(banniere);
        // At ratio 1, 700 px: the small backdrop alone.
        const QVariantMap fond = banniere->property("fond").toMap();
        EXPECT_EQ(fond.value(QStringLiteral("adresse")).toString(),
                  QStringLiteral("https://images.invalid/t/p/w1280/fond.jpg"));
        EXPECT_TRUE(fond.value(QStringLiteral("secours")).toList().isEmpty());
        EXPECT_EQ(texte(f, "titreALaUne"), QStringLiteral("<b>Le Grand Film</b>"));
        EXPECT_EQ(f.item(QStringLiteral("titreALaUne"))->property("textFormat").toInt(), int(Qt::PlainText));
        EXPECT_EQ(f.item(QStringLiteral("descriptionALaUne"))->property("textFormat").toInt(), int(Qt::PlainText));
        QQuickItem *etiquette = f.item(QStringLiteral("etiquetteALaUne"));
        ASSERT_TRUE(etiquette);
        EXPECT_EQ(etiquette->property("texte").toString(), fr ? QStringLiteral("À LA UNE") : QStringLiteral("FEATURED"));
        QQuickItem *lecture = f.item(QStringLiteral("lectureALaUne"));
        QQuickItem *infos = f.item(QStringLiteral("infosALaUne"));
        ASSERT_TRUE(lecture && infos);
        EXPECT_EQ(lecture->findChildren<QQuickItem *>().size() > 0, true);
        enregistrerCapture(capturerFenetre(f.fenetre()), QStringLiteral("banniere_a_la_une_") + QLatin1String(code));
        cliquer(f, lecture);
        cliquer(f, infos);
        QQuickItem *hote = f.item(QStringLiteral("hote"));
        EXPECT_TRUE(attendreQue([&] { return hote->property("joue").toInt() == 1 && hote->property("ouvert").toInt() == 1; }));
    }
    langue("fr");
}

TEST_F(EcransDeLAccueil, SansDescriptionNiLigneNiEcart)
{
    FenetreQml avec(sceneDuSalon(sceneBanniere("Une ligne."), 900, 500));
    FenetreQml sans(sceneDuSalon(sceneBanniere(""), 900, 500));
    ASSERT_TRUE(avec.ok() && sans.ok()) << avec.erreurs().toStdString() << sans.erreurs().toStdString();
    EXPECT_TRUE(avec.item(QStringLiteral("descriptionALaUne"))->isVisible());
    EXPECT_FALSE(sans.item(QStringLiteral("descriptionALaUne"))->isVisible());
    EXPECT_FALSE(sans.item(QStringLiteral("ecartDescription"))->isVisible());
    // The column is shorter by the line and its 10 px gap, and stays centred.
    QQuickItem *titreAvec = avec.item(QStringLiteral("titreALaUne"));
    QQuickItem *titreSans = sans.item(QStringLiteral("titreALaUne"));
    const double ligne = avec.item(QStringLiteral("descriptionALaUne"))->height();
    EXPECT_NEAR(titreSans->mapToScene({0, 0}).y() - titreAvec->mapToScene({0, 0}).y(), (ligne + 10) / 2, 1.0);
}

} // namespace
