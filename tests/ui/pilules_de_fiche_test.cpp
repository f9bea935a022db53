// labels: ui
// The small pieces of a record page's lower sections in a real window: the
// placeholder row of skeleton tiles, the season chip, the show-more and
// episode-range pills lit by the pointer and the focus and working from the
// mouse and the keys, the section heading with a trailing element that keeps
// or gives up its width, and the details grid fed by the rules from QML, in
// both languages.
#include "app/reglages_interface.h"
#include "platform/instrument.h"
#include "design/polices.h"
#include "features/detail/sections_de_fiche.h"
#include "platform/focus_crochets_gui.h"
#include "support/capture_gui.h"
#include "support/fenetre_de_fiche_gui.h"
#include "support/fenetre_qml_gui.h"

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
    readonly property var cotes: KitDeFiche.cotes(width, width, false, 1)
    readonly property real s: cotes.echelle
    readonly property real marge: cotes.marge
    readonly property var moisIllisible: ReglesDeSections.moisEtAnnee("bientôt")
    readonly property var moisAbsent: ReglesDeSections.moisEtAnnee(null)
    property int plus: 0
    property int tranches: 0
    property int saisons: 0
    property string libellePlus: L10n.francais ? "Afficher l'épisode suivant" : "Show the next episode"
    readonly property var versions: ["FR 1080p", "VOSTFR 4K HDR10", "MULTI"]
    readonly property var cellules: ReglesDeSections.cellulesDeDetails(
        ReglesDeSections.languesAudio(versions, L10n.francais ? "Anglais" : "English", "fr", null),
        L10n.francais ? "Anglais" : "English",
        { realisation: L10n.francais ? "Réalisation" : "Director", scenario: L10n.francais ? "Scénario" : "Writing",
          pays: L10n.francais ? "Pays" : "Country", sortie: L10n.francais ? "Sortie" : "Release date",
          sousTitres: L10n.francais ? "Sous-titres" : "Subtitles", qualite: L10n.francais ? "Qualité" : "Quality",
          langueOriginale: L10n.francais ? "Langue originale" : "Original language" },
        ["États-Unis"], ReglesDeSections.qualites(versions), ["Alpha Beta"], ["  \t "],
        ReglesDeSections.moisEtAnnee("2019-09-10"),
        ReglesDeSections.languesSousTitres(versions, null, "de"))

    TorvSalon {
        id: salon
        objectName: "salon"
        anchors.fill: parent
        focus: true
        RacineDuFocus {
            anchors.fill: parent
            focus: true
            Column {
                width: parent.width
                spacing: 8
                RailReserve {
                    objectName: "rail"
                    hauteur: 90; largeurTuile: 104; hauteurTuile: 57; ecart: 18
                }
                Item {
                    width: 40; height: 20
                    RailReserve { objectName: "railEtroit"; hauteur: 20; largeurTuile: 10; hauteurTuile: 10; ecart: 2 }
                }
                TitreDeSection {
                    objectName: "titreRetreci"
                    titre: L10n.francais ? "Épisodes" : "Episodes"
                    cotes: w.cotes
                    finRetrecit: true
                    fin: PiluleDesTranches { objectName: "trancheLongue"; cotes: w.cotes; libelle: "Épisodes 1–20 ".repeat(24) }
                }
                TitreDeSection {
                    objectName: "titreNaturel"
                    titre: L10n.francais ? "Épisodes" : "Episodes"
                    cotes: w.cotes
                    fin: PiluleDesTranches { objectName: "trancheNaturelle"; cotes: w.cotes; libelle: "Épisodes 1–20 ".repeat(3) }
                }
                TitreDeSection { objectName: "titreSeul"; titre: L10n.francais ? "Détails" : "Details"; cotes: w.cotes }
                Row {
                    x: w.cotes.marge
                    spacing: 12
                    PuceFiche { id: saison1; objectName: "saison1"; cotes: w.cotes; selectionnee: true; saisonVue: true
                                libelle: L10n.francais ? "Saison 1" : "Season 1"; action: function() { w.saisons++ } }
                    PuceFiche { id: saison2; objectName: "saison2"; cotes: w.cotes
                                libelle: L10n.francais ? "Saison 2" : "Season 2"; action: function() { w.saisons += 10 } }
                    PiluleAfficherPlus { id: plusPilule; objectName: "plus"; cotes: w.cotes; versLeHaut: true
                                         libelle: w.libellePlus; action: function() { w.plus++ } }
                    PiluleDesTranches { id: tranche; objectName: "tranche"; cotes: w.cotes
                                        libelle: (L10n.francais ? "Épisodes " : "Episodes ") + "11–20"
                                        action: function() { w.tranches++ } }
                }
                GrilleDetails { objectName: "grille"; cotes: w.cotes; cellules: w.cellules }
            }
        }
    }
}
)";

class PilulesDeFiche : public AvecFenetreDeFiche
{
protected:

    void ouvrir(const char *langue) { ouvrirScene(kScene, langue); }
    int compte(const char *nom) const { return racine()->property(nom).toInt(); }
    static QRectF rect(QQuickItem *i) { return i->mapRectToScene(QRectF(0, 0, i->width(), i->height())); }
    static QPoint centre(QQuickItem *i) { return rect(i).center().toPoint(); }
    static QQuickItem *enfant(QQuickItem *i, const char *nom)
    {
        return i->findChild<QQuickItem *>(QString::fromLatin1(nom));
    }
    // Items drawn inside `i` with that name, the delegates of its repeaters included.
    static QList<QQuickItem *> dessines(QQuickItem *i, const QString &nom)
    {
        QList<QQuickItem *> trouves;
        for (QQuickItem *e : i->childItems()) {
            if (e->objectName() == nom)
                trouves << e;
            trouves << dessines(e, nom);
        }
        return trouves;
    }
    static int reportsDuRail()
    {
        const auto &c = instrumentImages().trancheOuverte().construits;
        return int(std::count(c.begin(), c.end(), QStringLiteral("RailReserve")));
    }

};

} // namespace

TEST_F(PilulesDeFiche, RailReserveDepuisLaMarge)
{
    ouvrir("fr");
    // Two placeholders were built in this frame: both are noted.
    EXPECT_GE(reportsDuRail(), 2);
    auto *rail = item(u"rail"_qs);
    auto *etroit = item(u"railEtroit"_qs);
    ASSERT_TRUE(rail && etroit);
    EXPECT_EQ(rail->height(), 90);
    EXPECT_TRUE(rail->clip());
    // Narrower than the page margin: no tile.
    EXPECT_EQ(etroit->property("nombre").toInt(), 0);

    struct Cas { int largeur; double marge; int tuiles; };
    // ceil((width - margin) / (104 + 18)) tiles from the margin (48 from 900, 28 below, 16 below 560).
    for (const Cas c : {Cas{1280, 48, 11}, Cas{700, 28, 6}, Cas{500, 16, 4}}) {
        SCOPED_TRACE(c.largeur);
        fenetre->fenetre()->setWidth(c.largeur);
        ASSERT_TRUE(attendreQue([&] { return rail->width() == c.largeur; }));
        EXPECT_EQ(rail->property("marge").toDouble(), c.marge);
        EXPECT_EQ(rail->property("nombre").toInt(), c.tuiles);
        ASSERT_TRUE(attendreQue([&] { return dessines(rail, u"tuile"_qs).size() == c.tuiles; }));
        const auto tuiles = [&] {
            QList<QRectF> l;
            for (QQuickItem *t : dessines(rail, u"tuile"_qs))
                l << rect(t);
            std::sort(l.begin(), l.end(), [](const QRectF &a, const QRectF &b) { return a.left() < b.left(); });
            return l;
        };
        // The row places its new tiles at its next polish: wait for the last one to be laid out.
        attendreQue([&] { return tuiles().last().right() >= c.largeur - 122; });
        const QList<QRectF> r = tuiles();
        EXPECT_NEAR(r.first().left(), c.marge, 0.5);
        EXPECT_NEAR(r.first().width(), 104, 0.5);
        EXPECT_NEAR(r.first().height(), 57, 0.5);
        EXPECT_NEAR(r.first().top(), rect(rail).top(), 0.5);
        // The last tile reaches the window's edge (drawn cut by the box).
        EXPECT_GE(r.last().right(), c.largeur - 122);
        EXPECT_LT(r.last().left(), c.largeur);
    }

    // Seen: the margin is left bare, a tile lies past it.
    fenetre->fenetre()->setWidth(1280);
    ASSERT_TRUE(attendreQue([&] { return rail->property("nombre").toInt() == 11; }));
    const QImage capture = capturerFenetre(fenetre->fenetre());
    EXPECT_TRUE(pixelProche(capture, 20, 28, QColor(0x0B, 0x0A, 0x0F), 4));
    EXPECT_FALSE(pixelProche(capture, 48 + 52, 28, QColor(0x0B, 0x0A, 0x0F), 4));

    // A change of the salon factor lays the placeholders out again, and notes it.
    const int avant = reportsDuRail();
    item(u"salon"_qs)->setProperty("facteur", 1.5);
    EXPECT_GE(reportsDuRail(), avant + 2);
}

TEST_F(PilulesDeFiche, PilulesALaSourisEtAuClavier)
{
    ouvrir("fr");
    auto *plus = item(u"plus"_qs);
    auto *tranche = item(u"tranche"_qs);
    auto *saison1 = item(u"saison1"_qs);
    auto *saison2 = item(u"saison2"_qs);
    ASSERT_TRUE(plus && tranche && saison1 && saison2);
    const double s = racine()->property("s").toDouble();

    // Measures: pill max(38, 32 s) high, chip 30.4 s, each inside the 3-px focus wrapper.
    EXPECT_NEAR(enfant(plus, "fondPilule")->height(), std::max(38.0, 32 * s), 0.01);
    EXPECT_NEAR(enfant(saison1, "fondPuce")->height(), 30.4 * s, 0.01);
    EXPECT_EQ(enfant(plus, "iconePilule")->property("nom").toString(), u"expand_less"_qs);
    EXPECT_EQ(enfant(tranche, "iconePilule")->property("nom").toString(), u"expand_more"_qs);
    EXPECT_EQ(enfant(tranche, "textePilule")->property("text").toString(), u"Épisodes 11–20"_qs);
    EXPECT_EQ(enfant(tranche, "textePilule")->property("textFormat").toInt(), int(Qt::PlainText));
    // The watched season shows its check mark; the other none.
    EXPECT_TRUE(enfant(saison1, "coche")->isVisible());
    EXPECT_FALSE(enfant(saison2, "coche")->isVisible());

    // The pointer lights a pill, which turns its fill and text; leaving puts them out.
    const QImage eteinte = capturerFenetre(fenetre->fenetre());
    auto *texte = enfant(plus, "textePilule");
    EXPECT_EQ(texte->property("color").value<QColor>(), QColor(0xD9, 0xD5, 0xE3));
    fenetre->deplacerSouris(rect(plus).center() + QPointF(rect(plus).width() / 2 - 12, 0));
    EXPECT_TRUE(attendreQue([&] { return plus->property("allume").toBool(); }));
    EXPECT_EQ(texte->property("color").value<QColor>(), QColor(0xF4, 0xF2, 0xF8));
    auto *fond = enfant(plus, "fondPilule");
    EXPECT_TRUE(attendreQue([&] { return fond->property("color").value<QColor>().rgba() == 0x14F4F2F8u; }));
    const QImage allumee = capturerFenetre(fenetre->fenetre());
    const QPoint bord = fond->mapToScene(QPointF(fond->width() - fond->height() * 0.6, 4)).toPoint();
    EXPECT_GT(qGray(allumee.pixel(bord)), qGray(eteinte.pixel(bord)));
    fenetre->deplacerSouris(QPointF(5, 700));
    EXPECT_TRUE(attendreQue([&] { return !plus->property("allume").toBool(); }));
    EXPECT_EQ(texte->property("color").value<QColor>(), QColor(0xD9, 0xD5, 0xE3));

    // Clicks call each piece's action.
    QTest::mouseClick(fenetre->fenetre(), Qt::LeftButton, {}, centre(plus));
    QTest::mouseClick(fenetre->fenetre(), Qt::LeftButton, {}, centre(tranche));
    QTest::mouseClick(fenetre->fenetre(), Qt::LeftButton, {}, centre(saison2));
    EXPECT_TRUE(attendreQue([&] { return compte("plus") == 1 && compte("tranches") == 1 && compte("saisons") == 10; }));

    // By remote: focus lights the pill; Return, Enter and Space activate; moving on puts it out.
    fenetre->deplacerSouris(QPointF(5, 700));
    ModeTelecommande::definir(true);
    plus->forceActiveFocus();
    EXPECT_TRUE(attendreQue([&] { return plus->property("allume").toBool(); }));
    for (int touche : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Space})
        fenetre->taper(touche);
    EXPECT_TRUE(attendreQue([&] { return compte("plus") == 4; }));
    fenetre->taper(Qt::Key_Right);
    EXPECT_TRUE(attendreQue([&] { return fenetre->focus() == tranche; }));
    EXPECT_FALSE(plus->property("allume").toBool());
    EXPECT_TRUE(tranche->property("allume").toBool());
    fenetre->taper(Qt::Key_Return);
    EXPECT_TRUE(attendreQue([&] { return compte("tranches") == 2; }));
    // The focused pill wears its ring, drawn outside its border.
    EXPECT_TRUE(attendreQue([&] {
        return tranche->property("anneau").toDouble() > 0.99 && plus->property("anneau").toDouble() < 0.01;
    }));
    const QImage focalisee = capturerFenetre(fenetre->fenetre());
    enregistrerCapture(focalisee, u"pilules_de_fiche_focus"_qs);
    const QRectF cadre = rect(tranche);
    bool anneauVu = false;
    for (int y = int(cadre.center().y()); y < int(cadre.bottom()) + 10 && !anneauVu; ++y)
        anneauVu = pixelProche(focalisee, int(cadre.center().x()), y, QColor(0xBA, 0xA0, 0xFF), 40);
    EXPECT_TRUE(anneauVu);
    saison1->forceActiveFocus();
    fenetre->taper(Qt::Key_Return);
    EXPECT_TRUE(attendreQue([&] { return compte("saisons") == 11; }));

    // A longer label widens the pill over a short animation, ending at its natural width.
    const double avant = plus->width();
    racine()->setProperty("libellePlus", u"Afficher les 12 épisodes précédents de la saison"_qs);
    const double voulue = fond->property("largeurVoulue").toDouble();
    ASSERT_GT(voulue, avant + 20);
    EXPECT_LT(plus->width(), voulue + 6 - 1);
    EXPECT_TRUE(attendreQue([&] { return std::abs(plus->width() - (voulue + 6)) < 0.01; }));
}

TEST_F(PilulesDeFiche, TitreDeSectionEtSonElementDeFin)
{
    ouvrir("en");
    const double s = racine()->property("s").toDouble();
    auto *retreci = item(u"titreRetreci"_qs);
    auto *naturel = item(u"titreNaturel"_qs);
    auto *seul = item(u"titreSeul"_qs);
    auto *longue = item(u"trancheLongue"_qs);
    auto *naturelle = item(u"trancheNaturelle"_qs);
    ASSERT_TRUE(retreci && naturel && seul && longue && naturelle);
    const double marge = racine()->property("marge").toDouble();
    ASSERT_GT(marge, 0);
    const double largeur = fenetre->fenetre()->width();
    const double hauteurVoirTout = std::max(32.0, 26 * s) + 6;

    // Every heading is at least the see-all slot high, with or without a trailing element.
    for (QQuickItem *t : {retreci, naturel, seul})
        EXPECT_GE(t->height(), hauteurVoirTout - 0.01) << t->objectName().toStdString();

    // Without the shrink flag the trailing pill keeps its natural width, the title gets the rest.
    auto *titreNaturel = enfant(naturel, "titreDeSection");
    EXPECT_NEAR(naturelle->width(), naturelle->implicitWidth(), 0.01);
    EXPECT_NEAR(rect(naturelle).right(), largeur - marge, 0.5);
    EXPECT_NEAR(rect(titreNaturel).left(), marge, 0.5);
    EXPECT_NEAR(rect(titreNaturel).right() + 12 * s, rect(naturelle).left(), 0.5);

    // With it a trailing pill wider than the room left gives way: it ends at the
    // margin, 12 s after the title's text, and its label is cut short.
    auto *titreRetreci = enfant(retreci, "titreDeSection");
    ASSERT_GT(longue->implicitWidth(), largeur);
    EXPECT_LT(longue->width(), longue->implicitWidth());
    EXPECT_NEAR(rect(longue).right(), largeur - marge, 0.5);
    EXPECT_GE(rect(longue).left(), marge + titreRetreci->implicitWidth() + 12 * s - 0.5);
    EXPECT_TRUE(enfant(longue, "textePilule")->property("truncated").toBool());
    // The title itself is not cut.
    EXPECT_GE(titreRetreci->width(), titreRetreci->implicitWidth() - 0.5);
}

TEST_F(PilulesDeFiche, GrilleParLesReglesEnDeuxLangues)
{
    struct Langue {
        const char *code;
        QStringList libelles, valeurs;
    };
    const Langue langues[] = {
        {"fr",
         {u"Réalisation"_qs, u"Pays"_qs, u"Sortie"_qs, u"Audio"_qs, u"Sous-titres"_qs, u"Qualité"_qs,
          u"Langue originale"_qs},
         {u"Alpha Beta"_qs, u"États-Unis"_qs, u"Septembre 2019"_qs, u"Français, Anglais, Plusieurs pistes"_qs,
          u"Français, Allemand"_qs, u"4K · HDR10"_qs, u"Anglais"_qs}},
        {"en",
         {u"Director"_qs, u"Country"_qs, u"Release date"_qs, u"Audio"_qs, u"Subtitles"_qs, u"Quality"_qs,
          u"Original language"_qs},
         {u"Alpha Beta"_qs, u"États-Unis"_qs, u"September 2019"_qs, u"French, English, Several tracks"_qs,
          u"French, German"_qs, u"4K · HDR10"_qs, u"English"_qs}},
    };
    for (const Langue &l : langues) {
        SCOPED_TRACE(l.code);
        ouvrir(l.code);
        // The blank writing cell is dropped; the remembered "fr" audio adds nothing new.
        const QVariantList cellules = racine()->property("cellules").toList();
        QStringList libelles, valeurs;
        for (const QVariant &c : cellules) {
            libelles << c.value<CelluleDeFiche>().libelle;
            valeurs << c.value<CelluleDeFiche>().valeur;
        }
        EXPECT_EQ(libelles, l.libelles);
        EXPECT_EQ(valeurs, l.valeurs);

        // The grid shows them, four to a line at this width.
        auto *grille = item(u"grille"_qs);
        ASSERT_TRUE(grille);
        EXPECT_EQ(grille->property("colonnes").toInt(), 4);
        auto *c2 = item(u"cellule2"_qs);
        auto *c4 = item(u"cellule4"_qs);
        ASSERT_TRUE(c2 && c4);
        EXPECT_EQ(enfant(c2, "valeur")->property("text").toString(), l.valeurs[2]);
        EXPECT_GT(rect(c4).top(), rect(c2).top());

        // A date that does not read, or none, gives nothing.
        EXPECT_TRUE(racine()->property("moisIllisible").isNull());
        EXPECT_TRUE(racine()->property("moisAbsent").isNull());
        enregistrerCapture(capturerFenetre(fenetre->fenetre()),
                           QStringLiteral("pilules_de_fiche_%1").arg(QLatin1String(l.code)));
    }
}
