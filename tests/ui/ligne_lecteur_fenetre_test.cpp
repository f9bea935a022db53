// labels: ui
// The command line in a real window: the volume slider and its clicks, the
// words and buttons under the mouse, tooltips in French and English, and the
// words split over three rows in a narrow view.
#include "features/player/mot_du_pupitre.h"
#include "support/capture_gui.h"
#include "support/fenetre_qml_gui.h"
#include "support/interface_de_test.h"

#include <QTest>

#include <gtest/gtest.h>

using namespace quelso;
using namespace quelso::test;

namespace {

const QByteArray scene = R"(
import QtQuick
import QtQuick.Window
import Quelso
Window {
    id: fenetre
    width: 1280; height: 720; visible: true; color: "#303040"
    property var appels: []
    property var mots
    readonly property var g: ReglesDeLaRive.geometrie(contentItem, width, height, 3, 0, mots, mots)
    LigneLecteur {
        objectName: "ligne"
        x: fenetre.g.gauche
        width: fenetre.width - fenetre.g.gauche - fenetre.g.droite
        height: fenetre.g.hauteurLigne
        y: fenetre.height - 40 - height
        cotes: fenetre.g.ligne
        salon: fenetre.g.salon
        plan: fenetre.g.plan
        pastilles: fenetre.mots
        commandes: [
            { icone: "pause", infobulle: "Pause", action: function() { fenetre.appels.push("pause") } },
            { icone: "replay", infobulle: "Reculer de 10 s", pas: -10, action: function() { fenetre.appels.push("-10") } },
            { icone: "forward", infobulle: "Avancer de 10 s", pas: 10, action: function() { fenetre.appels.push("+10") } }
        ]
        volume: ({ niveau: 130, muet: false, infobulle: "Volume",
                   surMuet: function() { fenetre.appels.push("muet") },
                   surNiveau: function(n) { fenetre.appels.push("n" + Math.round(n)) } })
        onSurMot: (i) => fenetre.appels.push("mot" + i)
        onSurPleinEcran: fenetre.appels.push("plein")
    }
}
)";

class LigneLecteurFenetre : public AvecInterface
{
};

PastillePupitre mot(MotDeLaLigne sorte, const char *libelle, const char *icone = nullptr)
{
    PastillePupitre m;
    m.sorte = sorte;
    m.libelle = QString::fromUtf8(libelle);
    if (icone)
        m.icone = QString::fromLatin1(icone);
    return m;
}

PastillePupitre voisin(VoisinDEpisode sens, const char *libelle, const char *court)
{
    PastillePupitre m = mot(sens == VoisinDEpisode::precedent ? MotDeLaLigne::precedent : MotDeLaLigne::suivant, libelle);
    m.voisin = sens;
    m.libelleCourt = QString::fromUtf8(court);
    return m;
}

PastillePupitre enPilule(MotDeLaLigne sorte, const char *libelle)
{
    PastillePupitre m = mot(sorte, libelle);
    m.enPilule = true;
    return m;
}

PastillePupitre plusInerte()
{
    PastillePupitre m = mot(MotDeLaLigne::plus, "Plus", "more_horiz");
    m.iconeSeule = true;
    m.inerte = true;
    return m;
}

// The words of the scene, as the page hands them to the line.
QVariantMap mots(const std::vector<PastillePupitre> &liste)
{
    return {{QStringLiteral("mots"), QVariant::fromValue(motsDuPupitre(liste))}};
}

QVariantMap motsDUnEpisode()
{
    return mots({voisin(VoisinDEpisode::precedent, "Épisode 4", "E4"), voisin(VoisinDEpisode::suivant, "Épisode 6", "E6"),
                 mot(MotDeLaLigne::sousTitres, "Sous-titres", "subtitles"), enPilule(MotDeLaLigne::qualite, "1080p"),
                 enPilule(MotDeLaLigne::vitesse, "1×"), plusInerte()});
}

QVariantMap motsDuSalon()
{
    return mots({mot(MotDeLaLigne::audio, "Audio", "audiotrack"), plusInerte()});
}

QStringList appels(FenetreQml &f)
{
    return f.fenetre()->property("appels").toStringList();
}

QPoint centre(QQuickItem *item)
{
    return item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint();
}

void cliquer(FenetreQml &f, QQuickItem *item)
{
    QTest::mouseClick(f.fenetre(), Qt::LeftButton, {}, centre(item));
}

TEST_F(LigneLecteurFenetre, LeVolumeSeMontreEtSeRegleALaSouris)
{
    FenetreQml f(scene, motsDUnEpisode());
    ASSERT_TRUE(f.ok()) << f.erreurs().toStdString();
    QQuickItem *curseur = f.item(QStringLiteral("curseurVolume"));
    ASSERT_NE(curseur, nullptr);
    ASSERT_TRUE(attendreQue([&] { return curseur->width() > 0 && curseur->isVisible(); }));
    // 130 shows a full slider: the knob at the right end.
    QQuickItem *bouton = curseur->findChild<QQuickItem *>(QStringLiteral("bouton"));
    QQuickItem *rempli = curseur->findChild<QQuickItem *>(QStringLiteral("rempli"));
    EXPECT_NEAR(bouton->x() + bouton->width(), curseur->width(), 0.5);
    EXPECT_NEAR(rempli->x() + rempli->width(), curseur->width() - bouton->width() / 2, 0.5);
    const QImage image = capturerFenetre(f.fenetre());
    enregistrerCapture(image, QStringLiteral("ligne_lecteur_fr"));
    const QPoint fin = curseur->mapToScene(QPointF(curseur->width() - bouton->width() - 2, curseur->height() / 2)).toPoint();
    EXPECT_TRUE(pixelProche(image, fin.x(), fin.y(), QColor(0xF4, 0xF2, 0xF8), 12));
    // A click at the middle asks for 50.
    cliquer(f, curseur);
    EXPECT_EQ(appels(f), QStringList{QStringLiteral("n50")});
    // The volume icon toggles mute; muted, the icon is "off" and the slider empty.
    QQuickItem *icone = f.item(QStringLiteral("iconeDuVolume"));
    EXPECT_EQ(icone->property("nom").toString(), QStringLiteral("volume_up"));
    cliquer(f, icone);
    EXPECT_EQ(appels(f).last(), QStringLiteral("muet"));
    QQuickItem *ligne = f.item(QStringLiteral("ligne"));
    ligne->setProperty("volume", QVariantMap{{QStringLiteral("niveau"), 80}, {QStringLiteral("muet"), true}});
    EXPECT_EQ(icone->property("nom").toString(), QStringLiteral("volume_off"));
    EXPECT_FALSE(rempli->isVisible());
    EXPECT_NEAR(bouton->x(), 0, 0.5);
}

TEST_F(LigneLecteurFenetre, LesMotsEtLesBoutonsRepondentALaSouris)
{
    FenetreQml f(scene, motsDUnEpisode());
    ASSERT_TRUE(f.ok()) << f.erreurs().toStdString();
    QQuickItem *precedent = f.item(QStringLiteral("mot0"));
    QQuickItem *inerte = f.item(QStringLiteral("mot5"));
    QQuickItem *plein = f.item(QStringLiteral("pleinEcran"));
    ASSERT_TRUE(precedent && inerte && plein);
    ASSERT_TRUE(attendreQue([&] { return plein->width() > 0 && precedent->width() > 0; }));
    EXPECT_EQ(f.item(QStringLiteral("ligne"))->property("rangs").toInt(), 1);

    // A neighbour word looks pressed while held, and answers the tap.
    QTest::mousePress(f.fenetre(), Qt::LeftButton, {}, centre(precedent));
    EXPECT_EQ(precedent->property("teinte").value<QColor>(), QColor(0x0B, 0x0A, 0x0F));
    QTest::mouseRelease(f.fenetre(), Qt::LeftButton, {}, centre(precedent));
    EXPECT_NE(precedent->property("teinte").value<QColor>(), QColor(0x0B, 0x0A, 0x0F));
    // The inert word takes no tap; the commands and the full-screen button do.
    cliquer(f, inerte);
    cliquer(f, f.item(QStringLiteral("commande1")));
    cliquer(f, plein);
    EXPECT_EQ(appels(f), (QStringList{QStringLiteral("mot0"), QStringLiteral("-10"), QStringLiteral("plein")}));

    // The seek command draws the backward seek icon with its 10.
    QQuickItem *recul = f.item(QStringLiteral("commande1"));
    EXPECT_TRUE(recul->property("saut").toBool());
    EXPECT_FALSE(f.item(QStringLiteral("commande0"))->property("saut").toBool());

    // Tooltips follow the language and the full-screen state.
    f.deplacerSouris(QPointF(centre(plein)));
    ASSERT_TRUE(attendreQue([&] { return plein->property("survol").toBool(); }));
    EXPECT_EQ(plein->property("infobulle").toString(), QStringLiteral("Plein écran  (F)"));
    f.item(QStringLiteral("ligne"))->setProperty("pleinEcran", true);
    EXPECT_EQ(plein->property("infobulle").toString(), QStringLiteral("Quitter le plein écran  (Échap)"));
    EXPECT_EQ(plein->property("nom").toString(), QStringLiteral("fullscreen_exit"));
    langue("en");
    ASSERT_TRUE(attendreQue([&] { return plein->property("infobulle").toString() == QStringLiteral("Exit full screen  (Esc)"); }));
}

TEST_F(LigneLecteurFenetre, UneVueEtroiteRangeLesMotsSurDeuxRangs)
{
    langue("en");
    FenetreQml f(scene, motsDUnEpisode());
    ASSERT_TRUE(f.ok()) << f.erreurs().toStdString();
    f.fenetre()->resize(560, 720);
    QQuickItem *ligne = f.item(QStringLiteral("ligne"));
    ASSERT_TRUE(attendreQue([&] { return ligne->property("rangs").toInt() >= 2 && ligne->width() < 560; }));
    const int rangs = ligne->property("rangs").toInt();
    QQuickItem *fin = f.item(QStringLiteral("finDeLigne"));
    QQuickItem *commandes = f.item(QStringLiteral("commandesEtVolume"));
    // The commands on the first row, the last group on the bottom row, pushed to the right.
    EXPECT_EQ(commandes->y(), 0);
    EXPECT_NEAR(fin->y() + fin->height(), ligne->height(), 1);
    EXPECT_NEAR(fin->x() + fin->width(), ligne->width(), 1);
    if (rangs == 3) {
        QQuickItem *milieu = f.item(QStringLiteral("motsDuMilieu"));
        EXPECT_TRUE(milieu->isVisible());
        EXPECT_GT(milieu->y(), commandes->y());
        EXPECT_LT(milieu->y(), fin->y());
    }
    // A focused inert word shows no ring outside the salon profile; a focused word does.
    ligne->setProperty("motVise", 5);
    QQuickItem *inerte = f.item(QStringLiteral("mot5"));
    ASSERT_TRUE(attendreQue([&] { return inerte->property("focalise").toBool(); }));
    EXPECT_FALSE(inerte->findChild<QQuickItem *>(QStringLiteral("anneau"))->isVisible());
    ligne->setProperty("motVise", 2);
    QQuickItem *sousTitres = f.item(QStringLiteral("mot2"));
    ASSERT_TRUE(attendreQue([&] { return sousTitres->property("focalise").toBool(); }));
    EXPECT_TRUE(sousTitres->findChild<QQuickItem *>(QStringLiteral("anneau"))->isVisible());
    enregistrerCapture(capturerFenetre(f.fenetre()), QStringLiteral("ligne_lecteur_etroite_en"));
}

} // namespace

namespace {

const QByteArray sceneSalon = R"(
import QtQuick
import QtQuick.Window
import Quelso
Window {
    id: fenetre
    width: 1280; height: 720; visible: true; color: "#303040"
    property var mots
    TorvSalon {
        anchors.fill: parent
        salon: true
        facteur: 1
        LigneLecteur {
            id: ligne
            objectName: "ligne"
            readonly property var g: ReglesDeLaRive.geometrie(ligne, fenetre.width, fenetre.height, 1, 0,
                                                              fenetre.mots, fenetre.mots)
            x: g.gauche
            width: fenetre.width - g.gauche - g.droite
            height: g.hauteurLigne
            y: 400
            cotes: g.ligne
            salon: g.salon
            plan: g.plan
            pastilles: fenetre.mots
            commandes: [ { icone: "pause", infobulle: "Pause" } ]
            motVise: 1
        }
    }
    Row {
        y: 40; x: 40; spacing: 60
        PilulePleine {
            objectName: "sansFil"
            habillage: ({ hauteurOffre: 40, retraitOffre: 16, tailleOffre: 15, iconeOffre: 18 })
            libelle: "Passer l'intro"
        }
        PilulePleine {
            objectName: "reservee"
            habillage: ({ hauteurOffre: 40, retraitOffre: 16, tailleOffre: 15, iconeOffre: 18 })
            libelle: "Épisode suivant"
            reserve: "00:00"
        }
    }
}
)";

TEST_F(LigneLecteurFenetre, LeSalonCercleEtGrossitMemeUnMotInerte)
{
    FenetreQml f(sceneSalon, motsDuSalon());
    ASSERT_TRUE(f.ok()) << f.erreurs().toStdString();
    QQuickItem *ligne = f.item(QStringLiteral("ligne"));
    ASSERT_TRUE(ligne->property("salon").toBool());
    QQuickItem *inerte = f.item(QStringLiteral("mot1"));
    ASSERT_TRUE(attendreQue([&] { return inerte && inerte->width() > 0; }));
    // Focused and inert: in the salon profile the ring and the 1.08 scale still show.
    QQuickItem *anneau = inerte->findChild<QQuickItem *>(QStringLiteral("anneau"));
    ASSERT_NE(anneau, nullptr);
    EXPECT_TRUE(anneau->isVisible());
    EXPECT_DOUBLE_EQ(anneau->parentItem()->scale(), 1.08);
    QQuickItem *audio = f.item(QStringLiteral("mot0"));
    EXPECT_FALSE(audio->findChild<QQuickItem *>(QStringLiteral("anneau"))->isVisible());
    EXPECT_DOUBLE_EQ(audio->findChild<QQuickItem *>(QStringLiteral("anneau"))->parentItem()->scale(), 1);
}

TEST_F(LigneLecteurFenetre, LaPiluleGardeSaLargeurEtSonFilSelonLaReserve)
{
    FenetreQml f(sceneSalon, motsDuSalon());
    ASSERT_TRUE(f.ok()) << f.erreurs().toStdString();
    QQuickItem *sansFil = f.item(QStringLiteral("sansFil"));
    QQuickItem *reservee = f.item(QStringLiteral("reservee"));
    ASSERT_TRUE(attendreQue([&] { return sansFil->width() > 0 && reservee->width() > 0; }));
    // Fraction 0 and nothing reserved: no thread. With a reserve, the empty track shows.
    EXPECT_FALSE(sansFil->findChild<QQuickItem *>(QStringLiteral("fil"))->isVisible());
    QQuickItem *fil = reservee->findChild<QQuickItem *>(QStringLiteral("fil"));
    EXPECT_TRUE(fil->isVisible());
    EXPECT_FALSE(fil->findChild<QQuickItem *>(QStringLiteral("avancee"))->isVisible());
    EXPECT_NEAR(fil->y() + fil->height(), reservee->height() * 1.1 + 2, 0.01);
    // A detail that changes within the reserve does not resize the pill.
    const double largeur = reservee->width();
    reservee->setProperty("detail", QStringLiteral("0:12"));
    EXPECT_DOUBLE_EQ(reservee->width(), largeur);
    reservee->setProperty("detail", QStringLiteral("0:07"));
    EXPECT_DOUBLE_EQ(reservee->width(), largeur);
    reservee->setProperty("fraction", 0.5);
    QQuickItem *avancee = fil->findChild<QQuickItem *>(QStringLiteral("avancee"));
    EXPECT_TRUE(avancee->isVisible());
    EXPECT_NEAR(avancee->width(), fil->width() / 2, 0.01);
    enregistrerCapture(capturerFenetre(f.fenetre()), QStringLiteral("ligne_salon_et_pilules_fr"));
}

} // namespace
