// labels: ui
// A record page in a real window walked by real keys in remote mode: written
// paths from the play button into the cast and similar rows, rows kept to
// themselves sideways, the page held at its top on arrival, Back returning to
// the top before leaving, scrolling by a view where nothing lies below; and the
// details grid and initials plates as a person sees them, in both languages.
#include "app/couches.h"
#include "app/reglages_interface.h"
#include "design/polices.h"
#include "platform/focus_crochets_gui.h"
#include "support/capture_gui.h"
#include "support/fenetre_de_fiche_gui.h"
#include "support/fenetre_qml_gui.h"

#include <QQmlProperty>
#include <QTest>
#include <gtest/gtest.h>

using namespace quelso;
using namespace quelso::test;

namespace {

const QByteArray kScene = R"(
import QtQuick
import Quelso

Window {
    id: w
    width: 1280; height: 720; visible: true; color: "#0B0A0F"
    property int departs: 0
    property int gauches: 0
    property string personneChoisie
    property var reponses: []
    function confirmer(toutVu, n, serie) {
        return ReglesDeSections.confirmerToutVu(lecture, toutVu, n, "Léa", serie,
                                                function(oui) { w.reponses = w.reponses.concat([oui]) })
    }
    readonly property var cotes: KitDeFiche.cotes(width, width, false, 1)
    property bool distributionDepliee: false
    readonly property var gens: {
        const noms = ["Alpha Beta", "Chloé Durand", "Émile Zola", "Gaspard Hugo", "Inès Jaoui", "Karim Lenoir",
                      "Marie Noël", "Omar Petit", "Quentin Roux", "Sarah Tissot", "Ugo Vidal", "Wanda Xu"]
        return noms.map((n, i) => ({ nom: n, photo: i === 3 ? "file:///etc/hostname" : "",
                                     role: i === 0 ? (L10n.francais ? "Réalisation" : "Director") : "Rôle " + (i + 1) }))
    }
    readonly property var similaires: {
        const l = []
        for (let i = 0; i < 8; ++i)
            l.push({ titre: "Titre " + (i + 1), annee: 2000 + i, nouveau: i === 0, vu: i === 1, affiche: "", visuel: "",
                     ouvrir: function() {}, approche: null })
        return l
    }

    RacineDuFocus {
        anchors.fill: parent
        focus: true
        Item {
            anchors.fill: parent
            focus: true
            Keys.onPressed: (e) => { if (e.key === Qt.Key_Left) w.gauches++; e.accepted = false }
            ParcoursVerticalDeLaFiche {
                id: parcours
                objectName: "parcours"
                anchors.fill: parent
                focus: true
                defilement: page
                priseDuHaut: lecture
                depiler: function() { w.departs++ }
                Flickable {
                    id: page
                    objectName: "page"
                    anchors.fill: parent
                    contentHeight: colonne.height
                    boundsBehavior: Flickable.StopAtBounds
                    Column {
                        id: colonne
                        width: page.width
                        spacing: 16
                        Item { width: 1; height: 420 }
                        CheminEcrit {
                            width: parent.width; height: lecture.height
                            rangsDessous: [distribution, similaires]
                            action: parcours.poserLeGeste
                            BoutonFiche { id: lecture; objectName: "lecture"; x: w.cotes.marge
                                          cotes: w.cotes; principal: true; icone: "play_arrow"
                                          libelle: L10n.francais ? "Lecture" : "Play" }
                        }
                        TitreDeSection {
                            titre: L10n.francais ? "Distribution" : "Cast"
                            cotes: w.cotes
                            fin: VoirTout { id: voirTout; objectName: "voirTout"; cotes: w.cotes
                                            deplie: w.distributionDepliee
                                            action: function() { w.distributionDepliee = !w.distributionDepliee } }
                        }
                        CheminEcrit {
                            width: parent.width; height: distribution.implicitHeight
                            rangsDessous: [similaires]
                            rangsDessus: [voirTout, lecture]
                            action: parcours.poserLeGeste
                            RangeeDistribution { id: distribution; objectName: "distribution"; cotes: w.cotes
                                                 personnes: w.gens; deplie: w.distributionDepliee
                                                 action: function(nom) { w.personneChoisie = nom } }
                        }
                        TitreDeSection { titre: L10n.francais ? "Détails" : "Details"; cotes: w.cotes }
                        GrilleDetails {
                            objectName: "grille"
                            cotes: w.cotes
                            cellules: [
                                { libelle: L10n.francais ? "Réalisation" : "Director", valeur: "Alpha Beta" },
                                { libelle: L10n.francais ? "Pays" : "Country", valeur: "France" },
                                { libelle: L10n.francais ? "Sortie" : "Release date",
                                  valeur: L10n.francais ? "Septembre 2019" : "September 2019" },
                                { libelle: "Audio", valeur: L10n.francais ? "Français, Anglais" : "French, English" },
                                { libelle: L10n.francais ? "Qualité" : "Quality", valeur: "4K · HDR10" }
                            ]
                        }
                        TitreDeSection { titre: L10n.francais ? "Titres similaires" : "Similar titles"; cotes: w.cotes }
                        CheminEcrit {
                            width: parent.width; height: similaires.implicitHeight
                            rangsDessus: [distribution, lecture]
                            action: parcours.poserLeGeste
                            RangeeSimilaires { id: similaires; objectName: "similaires"; cotes: w.cotes
                                               cartes: w.similaires }
                        }
                        Item { width: 1; height: 1200 }
                    }
                }
            }
        }
    }
}
)";

class FicheParcoursFenetre : public AvecFenetreDeFiche
{
protected:

    void SetUp() override { ModeTelecommande::definir(true); }

    void ouvrir(const char *langue) { ouvrirScene(kScene, langue); }
    double offset() const { return item(u"page"_qs)->property("contentY").toDouble(); }
    bool attendreFocus(QQuickItem *i) const
    {
        return attendreQue([&] { return i && fenetre->focus() == i; });
    }
    QRectF rect(QQuickItem *i) const { return i->mapRectToScene(QRectF(0, 0, i->width(), i->height())); }

};

} // namespace

TEST_F(FicheParcoursFenetre, CheminsEcritsEtRangees)
{
    ouvrir("fr");
    auto *lecture = item(u"lecture"_qs);
    auto *parcours = item(u"parcours"_qs);
    ASSERT_TRUE(lecture && parcours);
    capturerFenetre(fenetre->fenetre());

    // Arrival: the first focus below the fold scrolls the page, which comes back to 0 until the first key.
    auto *similaire0 = item(u"similaire0"_qs);
    ASSERT_TRUE(similaire0);
    similaire0->forceActiveFocus();
    item(u"page"_qs)->setProperty("contentY", 600);
    EXPECT_TRUE(attendreQue([&] { return offset() == 0; }));
    EXPECT_FALSE(parcours->property("gesteVu").toBool());

    // Down from play: the first cast card.
    lecture->forceActiveFocus();
    fenetre->taper(Qt::Key_Down);
    EXPECT_TRUE(attendreFocus(item(u"personne0"_qs)));
    EXPECT_TRUE(parcours->property("gesteVu").toBool());

    // Right walks the row, auto-repeat included, and stops at its end: consumed, nothing moves.
    for (int i = 0; i < 3; ++i)
        fenetre->tenir(Qt::Key_Right, 4);
    for (int i = 0; i < 10; ++i)
        fenetre->taper(Qt::Key_Right);
    EXPECT_TRUE(attendreFocus(item(u"personne9"_qs)));
    fenetre->taper(Qt::Key_Right);
    EXPECT_EQ(fenetre->focus(), item(u"personne9"_qs));

    // Left at the row's start is consumed (the menu is asked to take the focus).
    item(u"personne0"_qs)->forceActiveFocus();
    fenetre->taper(Qt::Key_Left);
    EXPECT_EQ(racine()->property("gauches").toInt(), 0);
    EXPECT_EQ(fenetre->focus(), item(u"personne0"_qs));
    // Elsewhere in the row Left is left to the standard move.
    item(u"personne2"_qs)->forceActiveFocus();
    fenetre->taper(Qt::Key_Left);
    EXPECT_TRUE(attendreFocus(item(u"personne1"_qs)));

    // A row scrolled right: Down from play lands on its leftmost card still partly on screen.
    // The focus moves above scroll the row (animated towards its start with the
    // side margin); it comes to rest before the test moves it, then card 2 is
    // put half past the left edge.
    auto *liste = item(u"listeDistribution"_qs);
    ASSERT_TRUE(liste);
    double vu = -1e9;
    ASSERT_TRUE(attendreQue([&] {
        const double x = liste->property("contentX").toDouble();
        const bool immobile = x == vu;
        vu = x;
        QTest::qWait(50);
        return immobile;
    }));
    const QRectF carte2 = rect(item(u"personne2"_qs));
    liste->setProperty("contentX", liste->property("contentX").toDouble() + carte2.left() + carte2.width() / 2);
    EXPECT_TRUE(attendreQue([&] {
        return rect(item(u"personne2"_qs)).left() < 0 && rect(item(u"personne2"_qs)).right() > 0
               && rect(item(u"personne1"_qs)).right() <= 0;
    }));
    lecture->forceActiveFocus();
    fenetre->taper(Qt::Key_Down);
    EXPECT_TRUE(attendreFocus(item(u"personne2"_qs)));

    // Down from the cast goes to the similar row; Up from there back to the cast's top-left card.
    fenetre->taper(Qt::Key_Down);
    EXPECT_TRUE(attendreFocus(item(u"similaire0"_qs)));
    fenetre->taper(Qt::Key_Up);
    EXPECT_TRUE(attendreQue([&] {
        QQuickItem *f = fenetre->focus();
        return f && f->objectName().startsWith(u"personne"_qs);
    }));

    // Down with nothing further below scrolls the page by 0.8 of the view.
    item(u"similaire0"_qs)->forceActiveFocus();
    const double avant = offset();
    fenetre->taper(Qt::Key_Down);
    EXPECT_TRUE(attendreQue([&] { return std::abs(offset() - std::min(avant + 0.8 * 720, 1e9)) < 1.5; }));
    EXPECT_EQ(fenetre->focus(), item(u"similaire0"_qs));

    // Escape while scrolled: back to the top, focus on play, the page stays.
    ASSERT_GT(offset(), 1);
    // An auto-repeat of Escape does not return to the top; only a press does.
    fenetre->touche(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier, true);
    fenetre->touche(QEvent::KeyRelease, Qt::Key_Escape, Qt::NoModifier, true);
    QCoreApplication::processEvents();
    EXPECT_GT(offset(), 1);
    EXPECT_EQ(fenetre->focus(), item(u"similaire0"_qs));
    fenetre->taper(Qt::Key_Escape);
    EXPECT_TRUE(attendreFocus(lecture));
    EXPECT_TRUE(attendreQue([&] { return offset() == 0 && !parcours->property("sautPrevu").toBool(); }));
    EXPECT_TRUE(parcours->property("revenuEnHaut").toBool());
    EXPECT_EQ(racine()->property("departs").toInt(), 0);
    // A request to leave from there leaves.
    QMetaObject::invokeMethod(parcours, "demanderDepart");
    EXPECT_EQ(racine()->property("departs").toInt(), 1);

    // With focus elsewhere a request to leave first returns to the top.
    item(u"personne0"_qs)->forceActiveFocus();
    QMetaObject::invokeMethod(parcours, "demanderDepart");
    EXPECT_EQ(racine()->property("departs").toInt(), 1);
    EXPECT_TRUE(attendreFocus(lecture));

    // With a mouse a request to leave leaves at once, even scrolled.
    ModeTelecommande::definir(false);
    item(u"page"_qs)->setProperty("contentY", 300);
    QMetaObject::invokeMethod(parcours, "demanderDepart");
    EXPECT_EQ(racine()->property("departs").toInt(), 2);
}

TEST_F(FicheParcoursFenetre, SectionsEnDeuxLangues)
{
    for (const char *l : {"fr", "en"}) {
        SCOPED_TRACE(l);
        const bool fr = QByteArray(l) == "fr";
        ouvrir(l);
        auto *page = item(u"page"_qs);
        ASSERT_TRUE(page);
        ModeTelecommande::definir(false);
        auto *parcours = item(u"parcours"_qs);
        // The viewer acts (a wheel), then the page is scrolled to the sections.
        QMetaObject::invokeMethod(parcours, "poserLeGeste");
        page->setProperty("contentY", 440);
        ASSERT_TRUE(attendreQue([&] { return offset() == 440; }));

        auto *grille = item(u"grille"_qs);
        ASSERT_TRUE(grille);
        EXPECT_EQ(grille->property("colonnes").toInt(), 4);
        auto *c0 = item(u"cellule0"_qs);
        auto *c3 = item(u"cellule3"_qs);
        auto *c4 = item(u"cellule4"_qs);
        ASSERT_TRUE(c0 && c3 && c4);
        EXPECT_NEAR(rect(c0).top(), rect(c3).top(), 0.5);
        EXPECT_GT(rect(c4).top(), rect(c0).top());
        EXPECT_NEAR(rect(c4).left(), rect(c0).left(), 0.5);

        // 12 people: 10 cards collapsed, and the see-all pill in this language.
        EXPECT_TRUE(item(u"personne9"_qs));
        EXPECT_FALSE(item(u"personne10"_qs));
        auto *voirTout = item(u"voirTout"_qs);
        auto *texteVoirTout = voirTout->findChild<QQuickItem *>(u"texteVoirTout"_qs);
        EXPECT_EQ(texteVoirTout->property("text").toString(), fr ? u"Voir tout"_qs : u"See all"_qs);

        const QImage capture = capturerFenetre(fenetre->fenetre());
        enregistrerCapture(capture, QStringLiteral("fiche_sections_%1").arg(QLatin1String(l)));
        // Initials plates: the plate colour beside the initials (a file address never loads: plate too).
        for (const char *nom : {"personne0", "personne3"}) {
            auto *carte = item(QString::fromLatin1(nom));
            auto *plaque = carte->findChild<QQuickItem *>(u"plaque"_qs);
            ASSERT_TRUE(plaque && plaque->isVisible()) << nom;
            auto *initiales = carte->findChild<QQuickItem *>(u"initiales"_qs);
            EXPECT_FALSE(initiales->property("text").toString().isEmpty());
            const QPointF p = plaque->mapToScene(QPointF(plaque->width() / 2, plaque->height() * 0.12));
            const QColor attendue = plaque->property("color").value<QColor>();
            EXPECT_TRUE(pixelProche(capture, int(p.x()), int(p.y()), attendue, 8)) << nom;
        }
        EXPECT_EQ(item(u"personne0"_qs)->findChild<QQuickItem *>(u"initiales"_qs)->property("text").toString(), u"AB"_qs);

        // A click on see-all expands the row to all twelve.
        const QPointF centre = voirTout->mapToScene(QPointF(voirTout->width() / 2, voirTout->height() / 2));
        QTest::mouseClick(fenetre->fenetre(), Qt::LeftButton, Qt::NoModifier, centre.toPoint());
        EXPECT_TRUE(attendreQue([&] { return item(u"personne11"_qs) != nullptr; }));
        EXPECT_TRUE(attendreQue([&] {
            return texteVoirTout->property("text").toString() == (fr ? u"Voir moins"_qs : u"See less"_qs);
        }));
    }
}

TEST_F(FicheParcoursFenetre, DialogueToutVu)
{
    for (const char *l : {"fr", "en"}) {
        SCOPED_TRACE(l);
        const bool fr = QByteArray(l) == "fr";
        ouvrir(l);
        auto reponses = [&] { return racine()->property("reponses").toList(); };
        auto ouvrirDialogue = [&](bool toutVu, int n, const QString &serie) {
            QVariant ok;
            QMetaObject::invokeMethod(racine(), "confirmer", Q_RETURN_ARG(QVariant, ok), Q_ARG(QVariant, toutVu),
                                      Q_ARG(QVariant, n), Q_ARG(QVariant, serie));
            EXPECT_TRUE(ok.toBool());
            EXPECT_TRUE(attendreQue([] { return TorvCouches::dialoguesOuverts() == 1; }));
        };
        // Opens with "Annuler" focused; Return on it answers no. A series title stays plain text.
        ouvrirDialogue(false, 0, u"<b>Dune</b>"_qs);
        ASSERT_TRUE(attendreQue([&] { return item(u"annulerToutVu"_qs) && fenetre->focus() == item(u"annulerToutVu"_qs); }));
        EXPECT_EQ(item(u"annulerToutVu"_qs)->property("libelle").toString(), fr ? u"Annuler"_qs : u"Cancel"_qs);
        auto *corps = item(u"corpsToutVu"_qs);
        EXPECT_EQ(corps->property("text").toString(),
                  fr ? u"L'épisode de <b>Dune</b> sera marqué vu pour Léa."_qs
                     : u"All 0 episodes of <b>Dune</b> will be marked watched for Léa."_qs);
        EXPECT_EQ(corps->property("textFormat").toInt(), int(Qt::PlainText));
        enregistrerCapture(capturerFenetre(fenetre->fenetre()), QStringLiteral("tout_vu_%1").arg(QLatin1String(l)));
        fenetre->taper(Qt::Key_Return);
        EXPECT_TRUE(attendreQue([&] { return reponses().size() == 1; }));
        EXPECT_EQ(reponses().value(0), QVariant(false));

        // Escape dismisses: no.
        ouvrirDialogue(true, 3, u"Dune"_qs);
        fenetre->taper(Qt::Key_Escape);
        EXPECT_TRUE(attendreQue([&] { return reponses().size() == 2; }));
        EXPECT_EQ(reponses().value(1), QVariant(false));

        // A click on the confirming pill: yes.
        ouvrirDialogue(true, 3, u"Dune"_qs);
        QQuickItem *oui = nullptr;
        ASSERT_TRUE(attendreQue([&] { return (oui = item(u"confirmerToutVu"_qs)) && oui->width() > 0; }));
        EXPECT_EQ(oui->property("libelle").toString(), fr ? u"Tout marquer comme non vu"_qs : u"Mark all as unwatched"_qs);
        QTest::mouseClick(fenetre->fenetre(), Qt::LeftButton, {},
                          oui->mapToScene(QPointF(oui->width() / 2, oui->height() / 2)).toPoint());
        EXPECT_TRUE(attendreQue([&] { return reponses().size() == 3; }));
        EXPECT_EQ(reponses().value(2), QVariant(true));
        EXPECT_TRUE(attendreQue([] { return TorvCouches::dialoguesOuverts() == 0; }));
    }
}
