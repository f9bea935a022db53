// labels: ui net
// A record page's first screen in a real window: overline, title, the solid
// play pill and the frosted secondary pills, traversal of the action lines by
// arrows, the round button with no entries, title logos judged from pictures
// served over loopback, menu rows, and the back action published to the split
// bar after real frames.
#include "app/couches.h"
#include "app/reglages_interface.h"
#include "app/retour_dans_la_barre.h"
#include "app/onglets_montes.h"
#include "core/pool_reseau.h"
#include "data/images/cache_affiches.h"
#include "design/polices.h"
#include "features/detail/titre_de_fiche.h"
#include "platform/focus_crochets_gui.h"
#include "platform/horloge_images_gui.h"
#include "support/images_unies_gui.h"
#include "support/capture_gui.h"
#include "support/dossier_temporaire.h"
#include "support/fenetre_qml_gui.h"
#include "support/serveur_http.h"
#include "widgets/images_en_cache.h"

#include <QBuffer>
#include <QQmlProperty>
#include <QTest>

#include <gtest/gtest.h>
#include <httplib.h>

using namespace quelso;
using namespace quelso::test;

namespace {

std::string png(QRgb couleur)
{
    return pngUni(200, 60, QColor::fromRgba(couleur), QImage::Format_ARGB32);
}

QByteArray scene(int largeur, int hauteur, const QString &logo)
{
    return QStringLiteral(R"(
import QtQuick
import Quelso
Window {
    id: w
    width: %1; height: %2; visible: true; color: "#0B0A0F"
    property int actions: 0
    property int gauchesPassees: 0
    property int menusConstruits: 0
    readonly property var cotes: KitDeFiche.cotes(width, width, false, 1)
    readonly property var rang: KitDeFiche.rang(cotes, true, false, true)
    readonly property var plan: KitDeFiche.plan(height, height, 78, 0, cotes, rang.lignes.length)
    Item {
        anchors.fill: parent
        focus: true
        Keys.onLeftPressed: w.gauchesPassees++
        HautDuBloc {
            objectName: "haut"
            x: w.cotes.marge; y: w.plan.retraitHaut
            width: w.cotes.largeurUtile
            height: w.plan.ligneDePartage - w.plan.retraitHaut
            cotes: w.cotes
            surtitre: KitDeFiche.surtitre(false, false)
            titrePropre: "Le Grand Voyage"
            logo: "%3"
        }
        BasDuBloc {
            objectName: "bas"
            x: w.cotes.marge; y: w.plan.ligneDePartage
            width: w.cotes.largeurUtile
            cotes: w.cotes
            plan: w.rang
            lectureMax: w.rang.lecture
            boutons: [
                BoutonFiche { objectName: "lecture"; cotes: w.cotes; principal: true; icone: "play_arrow"
                              libelle: L10n.francais ? "Lecture" : "Play"; action: function() { w.actions++ } },
                BoutonFiche { objectName: "bande"; cotes: w.cotes; icone: "movie"
                              libelle: L10n.francais ? "Bande-annonce" : "Trailer"; action: function() { w.actions += 10 } },
                BoutonFiche { objectName: "liste"; cotes: w.cotes; icone: "add"
                              libelle: L10n.francais ? "Ma liste" : "My list" },
                RondFiche { objectName: "rond"; cotes: w.cotes
                            entrees: function() { w.menusConstruits++; return [] } }
            ]
        }
    }
}
)")
        .arg(largeur)
        .arg(hauteur)
        .arg(logo)
        .toUtf8();
}

class PremierEcranFenetre : public DossierTemporaire
{
protected:
    static void SetUpTestSuite() { enregistrerPolices(); }

    void SetUp() override
    {
        auto &s = serveur.serveur();
        const std::pair<const char *, QRgb> logos[] = {
            {"/blanc.png", 0xFFFFFFFF}, {"/sombre.png", 0xFF0B0A0F}, {"/transparent.png", 0x00FFFFFF},
            {"/gris.png", 0xFF5E5E5E}};
        for (const auto &[route, couleur] : logos) {
            const std::string corps = png(couleur);
            s.Get(route, [corps](const httplib::Request &, httplib::Response &r) { r.set_content(corps, "image/png"); });
        }
        s.Get("/absent.png", [](const httplib::Request &, httplib::Response &r) { r.status = 404; });
        serveur.start();
        base = QString::fromStdString(serveur.base());
        OptionsCacheAffiches o;
        o.dossierApplication = chemin();
        o.premierFichier = [] {};
        cache = std::make_unique<CacheAffiches>(o);
        definirCacheDesImages(cache.get());
        VerdictsDeLogo::vider();
        ModeTelecommande::definir(false);
    }

    void TearDown() override
    {
        fermer();
        poolReseau().waitForDone();
        definirCacheDesImages(nullptr);
        VerdictsDeLogo::vider();
        ReglagesInterface::instance()->definirEnMemoire(QStringLiteral("fr"), QStringLiteral("auto"));
        RetourDansLaBarre::instance()->effacer();
    }

    void langue(const char *l)
    {
        ReglagesInterface::instance()->definirEnMemoire(QString::fromLatin1(l), QStringLiteral("auto"));
    }

    // The frame clock goes back to the idle one before its window goes.
    void fermer()
    {
        poserHorlogeDImages(nullptr);
        fenetre.reset();
    }

    void ouvrir(const QByteArray &qml)
    {
        fermer();
        fenetre = std::make_unique<FenetreQml>(qml);
        ASSERT_TRUE(fenetre->ok()) << fenetre->erreurs().toStdString();
        horloge = new HorlogeDImagesQt(fenetre->fenetre());
        poserHorlogeDImages(horloge);
    }

    bool attendreFocus(QQuickItem *i) const
    {
        return attendreQue([&] {
            QQuickItem *f = fenetre->focus();
            return f && (f == i || i->isAncestorOf(f));
        });
    }

    QQuickItem *item(const char *nom) const { return fenetre->item(QString::fromLatin1(nom)); }
    QObject *racine() const { return fenetre->fenetre(); }
    QPointF centre(QQuickItem *i) const { return i->mapToScene(QPointF(i->width() / 2, i->height() / 2)); }

    ServeurHttpLocal serveur;
    QString base;
    std::unique_ptr<CacheAffiches> cache;
    std::unique_ptr<FenetreQml> fenetre;
    HorlogeDImagesQt *horloge = nullptr;
};

} // namespace

TEST_F(PremierEcranFenetre, PremierEcranEnDeuxLangues)
{
    for (const char *l : {"fr", "en"}) {
        SCOPED_TRACE(l);
        const bool fr = QByteArray(l) == "fr";
        langue(l);
        ouvrir(scene(1440, 900, QString()));
        auto *surtitre = item("surtitreFiche");
        ASSERT_TRUE(surtitre);
        EXPECT_TRUE(surtitre->isVisible());
        QQuickItem *texteSurtitre = surtitre->findChild<QQuickItem *>(QStringLiteral("surtitre"));
        EXPECT_EQ(texteSurtitre->property("text").toString(), fr ? "FILM" : "MOVIE");
        // One line: play, trailer, list and round button side by side.
        auto *lecture = item("lecture");
        auto *bande = item("bande");
        auto *liste = item("liste");
        auto *rond = item("rond");
        EXPECT_NEAR(centre(lecture).y(), centre(rond).y(), 1);
        EXPECT_LT(centre(lecture).x(), centre(bande).x());
        EXPECT_LT(centre(liste).x(), centre(rond).x());
        // Pill heights follow the scale: 41.6 × 1.25.
        EXPECT_NEAR(lecture->findChild<QQuickItem *>(QStringLiteral("corps"))->height(), 52, 0.01);

        const QImage capture = capturerFenetre(fenetre->fenetre());
        enregistrerCapture(capture, QStringLiteral("fiche_premier_ecran_%1").arg(QLatin1String(l)));
        // The solid light play pill, and the dark glass of the trailer pill, near their left ends.
        const QPointF bordLecture = lecture->mapToScene(QPointF(3 + 8, lecture->height() / 2));
        EXPECT_TRUE(pixelProche(capture, int(bordLecture.x()), int(bordLecture.y()), QColor(0xF4, 0xF2, 0xF8), 12));
        const QPointF bordBande = bande->mapToScene(QPointF(3 + 8, bande->height() / 2));
        EXPECT_LT(qGray(capture.pixel(int(bordBande.x()), int(bordBande.y()))), 80);

        // Keys in remote mode: Right walks the line, stays on the last; Left on the first is passed on.
        lecture->forceActiveFocus();
        for (QQuickItem *attendu : {bande, liste, rond, rond}) {
            fenetre->taper(Qt::Key_Right);
            EXPECT_TRUE(attendreFocus(attendu));
        }
        EXPECT_EQ(racine()->property("gauchesPassees").toInt(), 0);
        fenetre->taper(Qt::Key_Left);
        fenetre->taper(Qt::Key_Left);
        fenetre->taper(Qt::Key_Left);
        EXPECT_TRUE(attendreFocus(lecture));
        fenetre->taper(Qt::Key_Left);
        EXPECT_EQ(racine()->property("gauchesPassees").toInt(), 1);
        // Return on play runs its action; a click on the trailer runs its own.
        fenetre->taper(Qt::Key_Return);
        EXPECT_TRUE(attendreQue([&] { return racine()->property("actions").toInt() == 1; }));
        QTest::mouseClick(fenetre->fenetre(), Qt::LeftButton, {}, centre(bande).toPoint());
        EXPECT_TRUE(attendreQue([&] { return racine()->property("actions").toInt() == 11; }));
        // The round button whose builder gives no entries opens nothing.
        rond->forceActiveFocus();
        fenetre->taper(Qt::Key_Return);
        EXPECT_TRUE(attendreQue([&] { return racine()->property("menusConstruits").toInt() == 1; }));
        EXPECT_FALSE(rond->property("ouvert").toBool());
        EXPECT_EQ(fenetre->focus(), rond);
        fermer();
    }
}

TEST_F(PremierEcranFenetre, CompacteSansIconesSecondaires)
{
    langue("en");
    ouvrir(scene(480, 800, QString()));
    enregistrerCapture(capturerFenetre(fenetre->fenetre()), QStringLiteral("fiche_premier_ecran_compacte_en"));
    langue("fr");
    ouvrir(scene(480, 800, QString()));
    enregistrerCapture(capturerFenetre(fenetre->fenetre()), QStringLiteral("fiche_premier_ecran_compacte_fr"));
    auto icone = [&](const char *nom) {
        return item(nom)->findChild<QQuickItem *>(QStringLiteral("icone"))->isVisible();
    };
    EXPECT_TRUE(icone("lecture"));
    EXPECT_FALSE(icone("bande"));
    EXPECT_FALSE(icone("liste"));
    // Two centred lines: [play, round] then [list, trailer].
    EXPECT_NEAR(centre(item("lecture")).y(), centre(item("rond")).y(), 1);
    EXPECT_NEAR(centre(item("liste")).y(), centre(item("bande")).y(), 1);
    EXPECT_GT(centre(item("liste")).y(), centre(item("lecture")).y() + 40);
    // Play and list fill their share of the line: each body spans its slot,
    // far wider than its label, and the line runs edge to edge.
    auto corps = [&](const char *nom) { return item(nom)->findChild<QQuickItem *>(QStringLiteral("corps")); };
    auto libelle = [&](const char *nom) { return item(nom)->findChild<QQuickItem *>(QStringLiteral("libelle")); };
    const double largeurUtile = item("bas")->width();
    for (const char *nom : {"lecture", "liste", "bande"}) {
        SCOPED_TRACE(nom);
        EXPECT_NEAR(corps(nom)->width(), item(nom)->width() - 6, 0.01);
        EXPECT_GT(corps(nom)->width(), libelle(nom)->width() + 40);
    }
    auto gauche = [&](const char *nom) { return corps(nom)->mapToScene(QPointF(0, 0)).x(); };
    auto droite = [&](const char *nom) { return corps(nom)->mapToScene(QPointF(corps(nom)->width(), 0)).x(); };
    const double bord = item("bas")->mapToScene(QPointF(0, 0)).x();
    EXPECT_NEAR(gauche("lecture"), bord + 3, 1);
    EXPECT_NEAR(droite("bande"), bord + largeurUtile - 3, 1);
    EXPECT_NEAR(gauche("liste"), bord + 3, 1);
    // The round button keeps its size.
    EXPECT_NEAR(corps("rond")->width(), corps("rond")->height(), 0.01);
    // Right from the round button goes on to the next line.
    item("rond")->forceActiveFocus();
    fenetre->taper(Qt::Key_Right);
    EXPECT_TRUE(attendreFocus(item("liste")));
}

TEST_F(PremierEcranFenetre, LogosJugesSurLeFond)
{
    const struct
    {
        const char *route;
        bool logo;
    } cas[] = {{"/blanc.png", true}, {"/gris.png", true}, {"/sombre.png", false}, {"/transparent.png", false},
               {"/absent.png", false}};
    for (const auto &c : cas) {
        SCOPED_TRACE(c.route);
        const QString adresse = base + QString::fromLatin1(c.route);
        ouvrir(scene(1440, 900, adresse));
        EXPECT_TRUE(attendreQue([&] { return VerdictsDeLogo::contient(adresse); }, 10000));
        EXPECT_EQ(VerdictsDeLogo::lire(adresse), c.logo);
        auto *titre = item("titreDeFiche");
        EXPECT_TRUE(attendreQue([&] { return titre->property("avecLogo").toBool() == c.logo; }, 10000));
        auto *ecrit = titre->findChild<QQuickItem *>(QStringLiteral("titreEcrit"));
        EXPECT_TRUE(attendreQue([&] { return ecrit->opacity() == (c.logo ? 0.0 : 1.0); }, 5000));
        if (c.logo) {
            // Drawn 0.8 × column wide and 115 high, fitted inside.
            auto *logo = titre->findChild<QQuickItem *>(QStringLiteral("logo"));
            EXPECT_NEAR(logo->width(), 0.8 * 556.25, 0.01);
            EXPECT_NEAR(logo->height(), 115, 0.01);
        }
        if (QByteArray(c.route) == "/blanc.png")
            enregistrerCapture(capturerFenetre(fenetre->fenetre()), QStringLiteral("fiche_logo_blanc"));
        fermer();
    }
    // A local path is never fetched: judged unreadable at once.
    ouvrir(scene(1440, 900, QStringLiteral("/etc/logo.png")));
    EXPECT_TRUE(attendreQue([&] { return VerdictsDeLogo::lire(QStringLiteral("/etc/logo.png")) == false; }));
}

TEST_F(PremierEcranFenetre, LignesDeMenu)
{
    ouvrir(R"(
import QtQuick
import Quelso
Window {
    width: 300; height: 200; visible: true; color: "#1C1A24"
    property var valeurChoisie: undefined
    Column {
        y: 8
        EntreeDeMenu { objectName: "cochee"; width: 280; valeur: "s1"; libelle: "Saison 1"; icone: "movie"; coche: true
                       onChoisi: (v) => valeurChoisie = v }
        EntreeDeMenu { objectName: "nue"; width: 280; valeur: "s2"; libelle: "Saison 2"
                       onChoisi: (v) => valeurChoisie = v }
        EntreeDeMenu { objectName: "icone"; width: 280; valeur: "s3"; libelle: "Saison 3"; icone: "movie" }
    }
}
)");
    auto marque = [&](const char *nom) { return item(nom)->findChild<QQuickItem *>(QStringLiteral("marque")); };
    EXPECT_TRUE(marque("cochee")->isVisible());
    EXPECT_EQ(marque("cochee")->property("nom").toString(), "check");
    EXPECT_FALSE(marque("nue")->isVisible());
    auto libelle = [&](const char *nom) { return item(nom)->findChild<QQuickItem *>(QStringLiteral("libelle")); };
    // Labels stay aligned whether or not a row has an icon.
    EXPECT_EQ(libelle("nue")->mapToScene({0, 0}).x(), libelle("icone")->mapToScene({0, 0}).x());
    EXPECT_EQ(item("nue")->findChild<QQuickItem *>(QStringLiteral("emplacement"))->width(), 26);
    enregistrerCapture(capturerFenetre(fenetre->fenetre()), QStringLiteral("fiche_lignes_de_menu"));

    // The pointer lights the row under it, and only that one; a click chooses.
    auto *nue = item("nue");
    auto *avecIcone = item("icone");
    auto rangee = [&](QQuickItem *e) { return e->findChild<QQuickItem *>(QStringLiteral("rangee")); };
    fenetre->deplacerSouris(centre(nue));
    EXPECT_TRUE(attendreQue([&] { return nue->property("allume").toBool(); }));
    EXPECT_FALSE(avecIcone->property("allume").toBool());
    // The lit background spans the whole row, not just its label.
    EXPECT_NEAR(rangee(nue)->width(), nue->width() - 12 - 6, 0.01);
    // The light fades in over 140 ms: the pixels are read once it is whole.
    EXPECT_TRUE(attendreQue([&] { return rangee(nue)->property("color").value<QColor>() == QColor::fromRgba(0x14FFFFFF); }));
    const QImage survol = capturerFenetre(fenetre->fenetre());
    enregistrerCapture(survol, QStringLiteral("fiche_lignes_de_menu_survol"));
    // Near the right end of the row, far from the label: lighter than the panel.
    const QPointF finDeLigne = nue->mapToScene(QPointF(nue->width() - 20, nue->height() / 2));
    const QPointF finDAutre = avecIcone->mapToScene(QPointF(avecIcone->width() - 20, avecIcone->height() / 2));
    EXPECT_GT(qGray(survol.pixel(finDeLigne.toPoint())), qGray(survol.pixel(finDAutre.toPoint())));
    fenetre->deplacerSouris(centre(avecIcone));
    EXPECT_TRUE(attendreQue([&] { return avecIcone->property("allume").toBool(); }));
    EXPECT_FALSE(nue->property("allume").toBool());
    fenetre->deplacerSouris(QPointF(295, 195));
    EXPECT_TRUE(attendreQue([&] { return !avecIcone->property("allume").toBool(); }));
    QTest::mouseClick(fenetre->fenetre(), Qt::LeftButton, {}, centre(item("cochee")).toPoint());
    EXPECT_TRUE(attendreQue([&] { return racine()->property("valeurChoisie").toString() == "s1"; }));
    // Far right of a row still chooses it.
    QTest::mouseClick(fenetre->fenetre(), Qt::LeftButton, {}, finDeLigne.toPoint());
    EXPECT_TRUE(attendreQue([&] { return racine()->property("valeurChoisie").toString() == "s2"; }));
    racine()->setProperty("valeurChoisie", QVariant());

    // Keyboard focus outside remote mode lights no row; in remote mode it does.
    auto *focusable = nue->findChild<QQuickItem *>(QStringLiteral("focusable"));
    focusable->forceActiveFocus();
    ModeTelecommande::definir(false);
    EXPECT_TRUE(attendreQue([&] { return focusable->hasActiveFocus(); }));
    EXPECT_FALSE(nue->property("allume").toBool());
    item("cochee")->findChild<QQuickItem *>(QStringLiteral("focusable"))->forceActiveFocus();
    fenetre->taper(Qt::Key_Down); // arrows turn remote mode on
    ModeTelecommande::definir(true);
    focusable->forceActiveFocus();
    EXPECT_TRUE(attendreQue([&] { return nue->property("allume").toBool(); }));
    fenetre->taper(Qt::Key_Return);
    EXPECT_TRUE(attendreQue([&] { return racine()->property("valeurChoisie").toString() == "s2"; }));
}

TEST_F(PremierEcranFenetre, MenuDuRondEnLignesDeMenu)
{
    ouvrir(R"(
import QtQuick
import Quelso
Window {
    width: 640; height: 480; visible: true; color: "#0B0A0F"
    property var choix: undefined
    RondFiche {
        objectName: "rond"
        x: 100; y: 60
        cotes: KitDeFiche.cotes(640, 640, false, 1)
        entrees: function() {
            const cochee = KitDeFiche.entreeMenu("s2", "movie", "Saison 2")
            cochee.coche = true
            cochee.focusInitial = true
            return [KitDeFiche.entreeMenu("s1", "movie", "Saison 1"), cochee,
                    KitDeFiche.entreeMenu("s3", "", "<b>Saison 3</b>")]
        }
        onChoisi: (v) => choix = v
    }
}
)");
    auto *rond = item("rond");
    QTest::mouseClick(fenetre->fenetre(), Qt::LeftButton, {}, centre(rond).toPoint());
    ASSERT_TRUE(attendreQue([&] { return item("entree2") != nullptr; }));
    QTest::qWait(300); // past the opening
    auto dans = [&](const char *entree, const char *nom) {
        return item(entree)->findChild<QQuickItem *>(QString::fromLatin1(nom));
    };
    for (const char *e : {"entree0", "entree1", "entree2"})
        for (const char *nom : {"marque", "libelle"})
            ASSERT_NE(dans(e, nom), nullptr) << e << " is not a menu row";
    // The shared menu draws menu rows: the ticked one shows the check mark over its icon,
    // the one with no icon keeps the empty slot, and labels are plain text.
    EXPECT_TRUE(dans("entree1", "marque")->isVisible());
    EXPECT_EQ(dans("entree1", "marque")->property("nom").toString(), "check");
    EXPECT_EQ(dans("entree0", "marque")->property("nom").toString(), "movie");
    EXPECT_FALSE(dans("entree2", "marque")->isVisible());
    EXPECT_EQ(dans("entree2", "libelle")->mapToScene({0, 0}).x(), dans("entree0", "libelle")->mapToScene({0, 0}).x());
    EXPECT_EQ(dans("entree2", "libelle")->property("textFormat").toInt(), int(Qt::PlainText));
    // Each row has the 46 the placement counted.
    EXPECT_EQ(item("entree0")->height(), 46);
    enregistrerCapture(capturerFenetre(fenetre->fenetre()), QStringLiteral("fiche_menu_du_rond"));

    // Hover lights a row; a click chooses its value and closes the menu.
    fenetre->deplacerSouris(centre(item("entree2")));
    EXPECT_TRUE(attendreQue([&] { return item("entree2")->property("allume").toBool(); }));
    QTest::mouseClick(fenetre->fenetre(), Qt::LeftButton, {}, centre(item("entree2")).toPoint());
    EXPECT_TRUE(attendreQue([&] { return racine()->property("choix").toString() == "s3"; }));
    EXPECT_TRUE(attendreQue([] { return TorvCouches::couchesOuvertes() == 0; }));

    // By remote: the menu opens on the ticked row, Down moves on, OK chooses.
    ModeTelecommande::definir(true);
    rond->forceActiveFocus();
    fenetre->taper(Qt::Key_Return);
    ASSERT_TRUE(attendreQue([&] { return item("entree1") && item("entree1")->hasActiveFocus(); }));
    EXPECT_TRUE(attendreQue([&] { return item("entree1")->property("allume").toBool(); }));
    fenetre->taper(Qt::Key_Down);
    EXPECT_TRUE(attendreQue([&] { return item("entree2")->hasActiveFocus(); }));
    fenetre->taper(Qt::Key_Return);
    EXPECT_TRUE(attendreQue([&] { return TorvCouches::couchesOuvertes() == 0; }));
    EXPECT_EQ(racine()->property("choix").toString(), "s3");
    // Escape dismisses without a choice.
    racine()->setProperty("choix", QVariant());
    rond->forceActiveFocus();
    fenetre->taper(Qt::Key_Return);
    ASSERT_TRUE(attendreQue([&] { return item("entree0") != nullptr; }));
    fenetre->taper(Qt::Key_Escape);
    EXPECT_TRUE(attendreQue([] { return TorvCouches::couchesOuvertes() == 0; }));
    EXPECT_FALSE(racine()->property("choix").isValid());
}

TEST_F(PremierEcranFenetre, RetourPublieDansLaBarre)
{
    ouvrir(R"(
import QtQuick
import Quelso
Window {
    width: 400; height: 300; visible: true; color: "#0B0A0F"
    property int retours: 0
    property alias scindee: arrangement.barreScindee
    BrancheOnglet {
        objectName: "branche"
        anchors.fill: parent
        TorvArrangement {
            id: arrangement
            anchors.fill: parent
            barreScindee: false
            RetourPublie { objectName: "page"; anchors.fill: parent; action: function() { retours++ } }
        }
    }
}
)");
    RetourDansLaBarre *slot = RetourDansLaBarre::instance();
    auto *page = item("page");
    VisibiliteDOnglet *onglet = visibiliteDOnglet(page);
    ASSERT_TRUE(onglet);
    onglet->poser(true);
    auto attendreImages = [&](int n) {
        const qint64 depart = horloge->numeroImage();
        return attendreQue([&] {
            fenetre->fenetre()->update();
            return horloge->numeroImage() >= depart + n;
        });
    };
    // No split bar: nothing published, the page draws its own pill.
    EXPECT_TRUE(attendreImages(2));
    EXPECT_FALSE(slot->present());
    EXPECT_TRUE(page->property("dessinerSonRetour").toBool());

    racine()->setProperty("scindee", true);
    EXPECT_FALSE(page->property("dessinerSonRetour").toBool());
    EXPECT_TRUE(attendreQue([&] { return slot->present(); }));
    slot->declencher();
    EXPECT_EQ(racine()->property("retours").toInt(), 1);

    // Hidden and shown again within one frame: the slot stays as it was.
    int vides = 0;
    auto lien = QObject::connect(slot, &RetourDansLaBarre::change, [&] { vides += slot->present() ? 0 : 1; });
    onglet->poser(false);
    onglet->poser(true);
    EXPECT_TRUE(attendreImages(2));
    EXPECT_TRUE(slot->present());
    EXPECT_EQ(vides, 0);
    slot->declencher();
    EXPECT_EQ(racine()->property("retours").toInt(), 2);
    // Hiding the tab withdraws the action; showing it publishes it again.
    onglet->poser(false);
    EXPECT_TRUE(attendreQue([&] { return !slot->present(); }));
    onglet->poser(true);
    EXPECT_TRUE(attendreQue([&] { return slot->present(); }));
    QObject::disconnect(lien);

    // A page disposed while in the slot leaves it empty.
    page->setParentItem(nullptr);
    page->deleteLater();
    EXPECT_TRUE(attendreQue([&] { return !slot->present(); }));

    // A page disposed after another took the slot leaves the other's action.
    bool autre = false;
    const int jeton = 0;
    ouvrir(R"(
import QtQuick
import Quelso
Window {
    width: 400; height: 300; visible: true
    property alias scindee: arrangement.barreScindee
    TorvArrangement { id: arrangement; anchors.fill: parent; barreScindee: false
        RetourPublie { objectName: "page"; anchors.fill: parent; action: function() {} } }
}
)");
    racine()->setProperty("scindee", true);
    EXPECT_TRUE(attendreQue([&] { return slot->present(); }));
    slot->poser(&jeton, [&] { autre = true; });
    fermer();
    EXPECT_TRUE(attendreQue([&] { return true; }, 100));
    EXPECT_TRUE(slot->present());
    slot->declencher();
    EXPECT_TRUE(autre);
}
