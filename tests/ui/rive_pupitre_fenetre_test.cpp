// labels: ui
// The timeline edge with the deck open in a real window: the back door, the
// quality pills, the command line and the deck's side panel in their places;
// the pointer entering and leaving the bottom block; the entrance and the
// withdrawal before the up-next panel; scrubbing with a chapter and markers;
// a live programme's bar that takes no gesture.
#include "features/player/geometrie_de_la_rive.h"
#include "features/player/mot_du_pupitre.h"
#include "features/player/contenu_de_la_rive.h"
#include "features/player/parcours_du_pupitre.h"
#include "features/player/reperes_barre.h"
#include "support/capture_gui.h"
#include "support/fenetre_qml_gui.h"
#include "support/interface_de_test.h"

#include <QTest>

#include <gtest/gtest.h>

#include <functional>

using namespace quelso;
using namespace quelso::test;

namespace {

const QByteArray scene = R"(
import QtQuick
import QtQuick.Window
import Quelso
Window {
    id: fenetre
    width: 1280; height: 720; visible: true; color: "#2A3A4A"
    property var appels: []
    property var mots
    ApparitionDeLHabillage {
        objectName: "apparition"
        anchors.fill: parent
        RiveLecteur {
            objectName: "rive"
            etat: "chasse"
            progression: 0.3
            tampon: 0.5
            chapitre: "Chapitre 2 : La traversée"
            pupitreOuvert: true
            qualites: ["4K", "HDR"]
            commandes: [
                { icone: "pause", infobulle: "Pause" },
                { icone: "replay", infobulle: "Reculer", pas: -10 },
                { icone: "forward", infobulle: "Avancer", pas: 10 }
            ]
            pastilles: fenetre.mots
            volume: ({ niveau: 70, muet: false, infobulle: "Volume" })
            onSurSortie: fenetre.appels.push("sortie")
            onSurPointeur: (dedans) => fenetre.appels.push("pointeur:" + dedans)
            onSurPrise: (f) => fenetre.appels.push("prise")
        }
    }
}
)";

class RivePupitreFenetre : public AvecInterface
{
};

// The deck's words: Subtitles with a panel of two columns, and a quality pill.
QVariantMap mots()
{
    const auto ligne = [](const char *libelle, bool choisie) {
        LignePanneau l;
        l.libelle = QString::fromUtf8(libelle);
        l.choisie = choisie;
        return l;
    };
    PastillePupitre sousTitres;
    sousTitres.sorte = MotDeLaLigne::sousTitres;
    sousTitres.icone = QStringLiteral("subtitles");
    sousTitres.libelle = QStringLiteral("Sous-titres");
    sousTitres.colonnes = {{QStringLiteral("Sous-titres"), {ligne("Français", true), ligne("Aucun", false)}},
                           {QStringLiteral("Audio"), {ligne("VF", true)}}};
    PastillePupitre qualite;
    qualite.sorte = MotDeLaLigne::qualite;
    qualite.enPilule = true;
    qualite.libelle = QStringLiteral("1080p");
    return {{QStringLiteral("mots"), QVariant::fromValue(motsDuPupitre({sousTitres, qualite}))}};
}

// The scene's edge gets its texts and markers as the page gives them.
void poserLeFilm(FenetreQml &f)
{
    QQuickItem *rive = f.item(QStringLiteral("rive"));
    ContenuDeLaRive contenu;
    contenu.titre = QStringLiteral("Le Grand Voyage");
    contenu.surtitre = QStringLiteral("S2 · E5 · Le retour");
    contenu.temps = QStringLiteral("12:04");
    contenu.duree = QStringLiteral("41:30");
    contenu.reste = QStringLiteral("-29:26");
    rive->setProperty("contenu", QVariant::fromValue(contenu));
    rive->setProperty("reperes", QVariant::fromValue(ReperesBarre{100, std::make_pair(0.0, 10.0), 90.0}));
}

QStringList appels(FenetreQml &f)
{
    return f.fenetre()->property("appels").toStringList();
}

QPointF centre(QQuickItem *item)
{
    return item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
}

// A length of the edge's geometry, read by name as QML reads it.
double g(QQuickItem *rive, const char *cle)
{
    const GeometrieDeLaRive geometrie = rive->property("g").value<GeometrieDeLaRive>();
    const QMetaObject &meta = GeometrieDeLaRive::staticMetaObject;
    return meta.property(meta.indexOfProperty(cle)).readOnGadget(&geometrie).toDouble();
}

TEST_F(RivePupitreFenetre, LePupitreOuvertMontreLaPorteLaLigneLesQualitesEtLeChapitre)
{
    FenetreQml f(scene, mots());
    ASSERT_TRUE(f.ok()) << f.erreurs().toStdString();
    poserLeFilm(f);
    QQuickItem *rive = f.item(QStringLiteral("rive"));
    ASSERT_TRUE(attendreQue([&] {
        QQuickItem *l = f.item(QStringLiteral("ligneLecteur"));
        QQuickItem *p = f.item(QStringLiteral("zoneDeLaPorte"));
        return l && p && l->width() > 0 && p->width() > 0;
    }));
    QQuickItem *pilules = f.item(QStringLiteral("pilulesDeQualite"));
    EXPECT_TRUE(pilules->isVisible());
    EXPECT_GT(pilules->width(), 0);
    QStringList labels;
    std::function<void(QQuickItem *)> lire = [&](QQuickItem *i) {
        if (i->inherits("QQuickText"))
            labels << i->property("text").toString();
        for (QQuickItem *enfant : i->childItems())
            lire(enfant);
    };
    lire(pilules);
    EXPECT_EQ(labels, (QStringList{QStringLiteral("4K"), QStringLiteral("HDR")}));
    // The pills at the right end of the top row, the title between door and pills.
    QQuickItem *identite = f.item(QStringLiteral("identite"));
    EXPECT_LE(identite->mapToScene({identite->width(), 0}).x(), pilules->mapToScene({0, 0}).x());
    EXPECT_NEAR(pilules->mapToScene({pilules->width(), 0}).x(), rive->width() - g(rive, "droiteHaut"), 1);
    // The chapter above the bar, the line at the bottom of its room.
    QQuickItem *chapitre = f.item(QStringLiteral("chapitre"));
    QQuickItem *barre = f.item(QStringLiteral("barreRive"));
    EXPECT_TRUE(chapitre->isVisible());
    EXPECT_LT(chapitre->mapToScene({0, chapitre->height()}).y(), barre->mapToScene({0, 0}).y() + barre->height() / 2);
    QQuickItem *ligne = f.item(QStringLiteral("ligneLecteur"));
    EXPECT_NEAR(ligne->mapToScene({0, ligne->height()}).y(), rive->height() - g(rive, "bas") - g(rive, "margeBas"), 1);

    const QImage image = capturerFenetre(f.fenetre());
    enregistrerCapture(image, QStringLiteral("rive_chasse_fr"));
    // The end-credits marker (90 % to the end) is lighter than the bare track at 70 %.
    const int y = int(barre->mapToScene({0, barre->height() / 2}).y());
    const int x0 = int(barre->mapToScene({0, 0}).x());
    EXPECT_GT(image.pixelColor(x0 + int(0.95 * barre->width()), y).lightness(),
              image.pixelColor(x0 + int(0.70 * barre->width()), y).lightness() + 20);

    // The back door answers a tap.
    QTest::mouseClick(f.fenetre(), Qt::LeftButton, {}, centre(f.item(QStringLiteral("zoneDeLaPorte"))).toPoint());
    EXPECT_TRUE(appels(f).contains(QStringLiteral("sortie")));
}

TEST_F(RivePupitreFenetre, LePanneauDuPupitreSeCaleSurLaDroiteAuDessusDuBas)
{
    FenetreQml f(scene, mots());
    ASSERT_TRUE(f.ok()) << f.erreurs().toStdString();
    poserLeFilm(f);
    QQuickItem *rive = f.item(QStringLiteral("rive"));
    QQuickItem *panneau = f.item(QStringLiteral("panneauDuPupitre"));
    EXPECT_EQ(panneau->property("active").toBool(), false);
    ParcoursDuPupitre parcours;
    parcours.lieu = QStringLiteral("panneau");
    parcours.mot = 0;
    parcours.colonne = 1;
    parcours.ligne = 0;
    rive->setProperty("parcours", QVariant::fromValue(parcours));
    ASSERT_TRUE(attendreQue([&] { return panneau->property("active").toBool() && panneau->height() > 0; }));
    // A word of two columns in a landscape "bureau" view: 500 wide, right inset `droite`,
    // its bottom `ecartLigne` above the bottom block.
    EXPECT_EQ(panneau->width(), 500);
    QQuickItem *vue = panneau->childItems().isEmpty() ? nullptr : panneau->childItems().constFirst();
    ASSERT_NE(vue, nullptr);
    EXPECT_NEAR(panneau->x() + panneau->width(), rive->width() - g(rive, "droite"), 0.5);
    EXPECT_NEAR(panneau->y() + vue->height(), rive->height() - g(rive, "hautDuBas") - g(rive, "ecartLigne"), 0.5);
    // The word whose panel is open is lit on the line.
    EXPECT_EQ(f.item(QStringLiteral("ligneLecteur"))->property("motAllume").toInt(), 0);
    enregistrerCapture(capturerFenetre(f.fenetre()), QStringLiteral("rive_panneau_fr"));
}

TEST_F(RivePupitreFenetre, LePointeurEntreEtSortDuBasSansLeMasquer)
{
    FenetreQml f(scene, mots());
    ASSERT_TRUE(f.ok()) << f.erreurs().toStdString();
    poserLeFilm(f);
    QQuickItem *barre = f.item(QStringLiteral("barreRive"));
    ASSERT_TRUE(attendreQue([&] { return barre->width() > 0; }));
    f.deplacerSouris(QPointF(640, 200));
    f.deplacerSouris(centre(barre));
    ASSERT_TRUE(attendreQue([&] { return appels(f).contains(QStringLiteral("pointeur:true")); }));
    // The zone lets the pointer through: the bar still sees it.
    EXPECT_TRUE(attendreQue([&] { return barre->property("survol").toBool(); }));
    f.deplacerSouris(QPointF(640, 200));
    ASSERT_TRUE(attendreQue([&] { return appels(f).contains(QStringLiteral("pointeur:false")); }));
    EXPECT_EQ(appels(f).filter(QStringLiteral("pointeur")),
              (QStringList{QStringLiteral("pointeur:true"), QStringLiteral("pointeur:false")}));
    // And a click on the bar still reaches it.
    QTest::mouseClick(f.fenetre(), Qt::LeftButton, {}, centre(barre).toPoint());
    EXPECT_EQ(appels(f).count(QStringLiteral("prise")), 1);
}

TEST_F(RivePupitreFenetre, LEntreeEtLeRetraitAvantLesSuivants)
{
    FenetreQml f(scene, mots());
    ASSERT_TRUE(f.ok()) << f.erreurs().toStdString();
    poserLeFilm(f);
    QQuickItem *rive = f.item(QStringLiteral("rive"));
    QQuickItem *apparition = f.item(QStringLiteral("apparition"));
    QQuickItem *bas = f.item(QStringLiteral("groupeDuBas"));
    QQuickItem *haut = f.item(QStringLiteral("groupeDuHaut"));
    const auto yScene = [](QQuickItem *i) { return i->mapToScene({0, 0}).y(); };
    ASSERT_TRUE(attendreQue([&] { return haut->height() > 0; }));
    EXPECT_NEAR(yScene(bas), 0, 0.5);
    EXPECT_NEAR(yScene(haut), 0, 0.5);
    // Entrance: from 1.15 view heights below, and from the top group's height above.
    apparition->setProperty("courbe", 0.0);
    EXPECT_NEAR(yScene(bas), 1.15 * 720, 0.5);
    EXPECT_NEAR(yScene(haut), -haut->height(), 0.5);
    apparition->setProperty("courbe", 1.0);

    // The up-next panel at 0.3: the top group half withdrawn and deaf; the bottom stays.
    rive->setProperty("animationDesSuivants", 0.3);
    EXPECT_NEAR(yScene(haut), -0.5 * haut->height(), 0.5);
    EXPECT_FALSE(haut->isEnabled());
    EXPECT_NEAR(yScene(bas), 0, 0.5);
    EXPECT_TRUE(bas->isEnabled());
    // Taking the bottom of the screen, the bottom block leaves by its own height.
    rive->setProperty("suivantsEnBas", true);
    EXPECT_NEAR(yScene(bas), 0.5 * g(rive, "hautDuBas"), 0.5);
    EXPECT_FALSE(bas->isEnabled());
    rive->setProperty("animationDesSuivants", 0.9);
    EXPECT_FALSE(haut->isVisible());
    EXPECT_FALSE(bas->isVisible());
    rive->setProperty("animationDesSuivants", 0.0);
    EXPECT_TRUE(haut->isVisible() && bas->isVisible() && bas->isEnabled());
}

TEST_F(RivePupitreFenetre, UnDirectAvecProgrammeNeSeSaisitPas)
{
    langue("en");
    FenetreQml f(scene, mots());
    ASSERT_TRUE(f.ok()) << f.erreurs().toStdString();
    poserLeFilm(f);
    QQuickItem *rive = f.item(QStringLiteral("rive"));
    rive->setProperty("pupitreOuvert", false);
    rive->setProperty("qualites", QVariantList{});
    rive->setProperty("etat", QStringLiteral("directProgramme"));
    rive->setProperty("progression", 0.4);
    ContenuDeLaRive contenu;
    contenu.titre = QStringLiteral("Arte");
    contenu.surtitre = QStringLiteral("7 · Le Dessous des cartes");
    contenu.direct = QStringLiteral("LIVE");
    contenu.temps = QStringLiteral("20:00 – 21:30");
    contenu.reste = QStringLiteral("52 min left");
    rive->setProperty("contenu", QVariant::fromValue(contenu));
    QQuickItem *barre = f.item(QStringLiteral("barreRive"));
    ASSERT_TRUE(attendreQue([&] { return barre->width() > 0 && !barre->property("interactive").toBool(); }));
    EXPECT_EQ(barre->property("bouton").toDouble(), 0);
    EXPECT_FALSE(f.item(QStringLiteral("pilulesDeQualite"))->isVisible());
    EXPECT_EQ(f.item(QStringLiteral("zoneDeLaPorte")), nullptr);
    QTest::mouseClick(f.fenetre(), Qt::LeftButton, {}, centre(barre).toPoint());
    EXPECT_FALSE(appels(f).contains(QStringLiteral("prise")));
    const QImage image = capturerFenetre(f.fenetre());
    enregistrerCapture(image, QStringLiteral("rive_direct_programme_en"));
    // Played part up to 40 %, then the bare track: no knob, no buffered part.
    const int y = int(barre->mapToScene({0, barre->height() / 2}).y());
    const int x0 = int(barre->mapToScene({0, 0}).x());
    EXPECT_TRUE(pixelProche(image, x0 + int(0.39 * barre->width()), y, QColor(0x9B, 0x7B, 0xFF), 12));
    EXPECT_EQ(image.pixelColor(x0 + int(0.42 * barre->width()), y), image.pixelColor(x0 + int(0.6 * barre->width()), y));
}

} // namespace
