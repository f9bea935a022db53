// labels: ui
// The settings kit: the adaptive row's layout rule, the arrow moves between
// rows, the section catalogue, the keyboard hand-back of the side column, the
// sub-page frame's two forms at the width threshold, and the hub in a real
// window with real keys and clicks, in French and English.
#include "app/conteneur_de_l_application.h"
#include "app/suite_du_demarrage.h"
#include "app/redirection.h"
#include "app/reglages_interface.h"
#include "app/router.h"
#include "app/theme.h"
#include "core/db.h"
#include "core/sql.h"
#include "data/etat/entrees.h"
#include "data/repo/repo.h"
#include "design/polices.h"
#include "features/settings/cartes_des_sources.h"
#include "widgets/textes_du_compte.h"
#include "features/settings/hub_des_reglages.h"
#include "features/settings/reglages_kit.h"
#include "features/settings/sources_reglages.h"
#include "support/capture_gui.h"
#include "support/dossier_temporaire.h"
#include "support/fenetre_qml_gui.h"

#include <QAbstractItemModelTester>
#include <QPersistentModelIndex>
#include <QQmlEngine>
#include <QQmlProperty>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

using namespace quelso;
using namespace quelso::test;

namespace {

// A text part 40 px high at any width, a 52 × 32 control.
DispositionDeRangee rangee(double largeur, double retrait, double largeurControle)
{
    return disposerRangee(largeur, retrait, [](double) { return 40.0; },
                          std::function<QSizeF(double)>([largeurControle](double borne) {
                              // The control takes the width it wants, up to the bound it is given,
                              // so a wide one shrinks instead of running out of the row.
                              return QSizeF(std::min(largeurControle, borne), 32);
                          }));
}

} // namespace

// Each indent is tried with a control that leaves exactly 120 px of text and with one half a pixel
// wider, since the switch between the two forms must fall between them.
TEST(RangeeAdaptative, LeControleVaSousLeTexteQuandLeTexteGardeMoinsDe120)
{
    struct Cas
    {
        double retrait, largeurControle;
        bool empilee;
    };
    // 500 px row: C = 500 − control − 28; beside while C − retrait ≥ 120.
    const Cas cas[] = {
        {12, 340, false}, // C = 132
        {12, 340.5, true}, // C = 131.5
        {84, 268, false}, // C = 204
        {84, 268.5, true}, // C = 203.5
    };
    for (const Cas &c : cas) {
        SCOPED_TRACE(testing::Message() << "retrait " << c.retrait << " controle " << c.largeurControle);
        const DispositionDeRangee d = rangee(500, c.retrait, c.largeurControle);
        EXPECT_EQ(d.empilee, c.empilee);
        if (c.empilee) {
            // Stacked, the text gets back the whole 500 px and the control starts at the indent,
            // right under its 40 px; 16 px are added below, so the row is 88 px high.
            EXPECT_EQ(d.texte, QRectF(0, 0, 500, 40));
            EXPECT_EQ(d.controle.topLeft(), QPointF(c.retrait, 40));
            EXPECT_EQ(d.taille.height(), 40 + 32 + 16);
        } else {
            // The 28 px taken off are 16 between text and control and 12 at the right edge: a
            // control of 340 starts at 500 − 12 − 340 = 148, and its text ends at 132.
            const double C = 500 - c.largeurControle - 28;
            EXPECT_EQ(d.texte, QRectF(0, 0, C, 40));
            // Centred on the height of the text: (40 − 32) / 2 = 4.
            EXPECT_EQ(d.controle, QRectF(500 - 12 - c.largeurControle, 4, c.largeurControle, 32));
            EXPECT_EQ(d.taille.height(), 40);
        }
    }
    // Text only: the whole width.
    const auto seul = disposerRangee(300, 12, [](double) { return 50.0; }, std::nullopt);
    EXPECT_EQ(seul.texte, QRectF(0, 0, 300, 50));
    EXPECT_FALSE(seul.empilee);
    // The narrowest row is the 120 px the text must keep plus the indent: 120 + 12 and 120 + 84.
    EXPECT_EQ(largeurIntrinsequeMinDeRangee(12), 132);
    EXPECT_EQ(largeurIntrinsequeMinDeRangee(84), 204);
    // The widest useful row puts text and control side by side, 200 + 50 + 28 = 278; the 28 px go
    // away with the control.
    EXPECT_EQ(largeurIntrinsequeMaxDeRangee(200, 50), 200 + 50 + 28);
    EXPECT_EQ(largeurIntrinsequeMaxDeRangee(200, std::nullopt), 200);
}

// The choice of the next row as pure geometry: the answer is an index into the candidates, or
// nullopt when none lies that way and the key is left to others.
TEST(RangeeVoisine, LePlusPetitEcartPuisLeCentreLePlusProche)
{
    const QRectF focus(100, 100, 200, 50); // bottom 150, centre x 200
    struct Cas
    {
        const char *nom;
        QList<QRectF> candidats;
        bool versLeBas;
        std::optional<int> attendu;
    };
    // Gaps are measured from the edge at 150. In the second case they are 20 and 20.4, close
    // enough to count as equal, so the centre decides: 200 is right on the focus, 250 is not. In
    // the fourth, both candidates only touch the focus's sides, at x 300 and x 100, which is no
    // overlap. A top at 149.6 still counts as below 150.
    const Cas cas[] = {
        {"nearest gap wins", {QRectF(100, 300, 200, 50), QRectF(100, 160, 200, 50)}, true, 1},
        {"equal gaps: closer centre", {QRectF(150, 170, 200, 40), QRectF(100, 170.4, 200, 40)}, true, 1},
        {"equal gaps and centres: earlier", {QRectF(100, 170, 200, 40), QRectF(100, 170, 200, 40)}, true, 0},
        {"no horizontal overlap", {QRectF(300, 160, 100, 40), QRectF(0, 160, 100, 40)}, true, std::nullopt},
        {"above is not below", {QRectF(100, 0, 200, 50)}, true, std::nullopt},
        {"up picks the row above", {QRectF(100, 0, 200, 50), QRectF(100, 200, 200, 50)}, false, 0},
        {"overlap within half a pixel counts", {QRectF(100, 149.6, 200, 40)}, true, 0},
        {"nothing at all", {}, true, std::nullopt},
    };
    for (const Cas &c : cas) {
        SCOPED_TRACE(c.nom);
        EXPECT_EQ(choisirRangeeVoisine(focus, c.candidats, c.versLeBas), c.attendu);
    }
}

TEST(CatalogueDesReglages, OnzeRubriquesDansLesDeuxLangues)
{
    // No address is given here, which is the signed-out form; the English list gets one.
    const auto fr = rubriquesDesReglages(true);
    const auto en = rubriquesDesReglages(false, QStringLiteral("ana@example.org"));
    ASSERT_EQ(fr.size(), 11);
    ASSERT_EQ(en.size(), 11);
    QStringList titres;
    for (const auto &r : fr)
        titres << r.titre;
    EXPECT_EQ(titres, QStringList({"Sources", "Profils", "Lecture", "Général", "Contenu", "Accueil",
                                   "Téléchargements", "Mes statistiques", "Compte", "À propos", "Diagnostic"}));
    // Index 8 is the account: its subtitle is the only place checked here where the address passed
    // in must show.
    EXPECT_EQ(fr[8].sousTitre, QStringLiteral("Non connecté"));
    EXPECT_EQ(rubriquesDesReglages(false)[8].sousTitre, QStringLiteral("Not signed in"));
    EXPECT_EQ(en[8].sousTitre, QStringLiteral("ana@example.org"));
    EXPECT_EQ(en[2].titre, QStringLiteral("Playback"));
    EXPECT_EQ(fr[0].route, QStringLiteral("/settings/sources"));
    // The route is optional for this entry: whoever opens a section must check that there is one
    // before going to it.
    EXPECT_FALSE(fr[10].route.has_value()) << "diagnostics has no route";
}

// The kit remembers one route at a time: a keyboard activation sets it, and the page that opens
// asks for it through prendre, which empties it when it matches.
TEST(CatalogueDesReglages, LaMainNEstRenduQuApresUneActivationAuClavier)
{
    ReglagesKit &kit = *ReglagesKit::instance();
    int diagnostics = 0;
    // The connection is kept so that it can be cut at the end: the kit is a single instance that
    // outlives this test, while the lambda counts in a local variable.
    const auto ecoute = QObject::connect(&kit, &ReglagesKit::diagnosticDemande, [&] { ++diagnostics; });
    // A click moves no focus.
    kit.ouvrirRubrique(QStringLiteral("/settings/general"));
    EXPECT_FALSE(kit.prendre(QStringLiteral("/settings/general"), true));
    // A keyboard activation: the new page's chosen entry takes it, once.
    kit.activerAuClavier(QStringLiteral("/settings/general"));
    // A refusal must not use up the remembered route: neither an entry that is not the chosen one
    // nor another page may empty it before the right entry asks.
    EXPECT_FALSE(kit.prendre(QStringLiteral("/settings/general"), false));
    EXPECT_FALSE(kit.prendre(QStringLiteral("/settings/home"), true));
    EXPECT_TRUE(kit.prendre(QStringLiteral("/settings/general"), true));
    // The entry has taken the focus once; if the route stayed, the page would pull the focus back
    // at its next request.
    EXPECT_FALSE(kit.prendre(QStringLiteral("/settings/general"), true));
    // Diagnostics: the slot is emptied and the page pushed.
    kit.activerAuClavier(QStringLiteral("/settings/home"));
    // An activation without a route stands for diagnostics: the signal is sent instead of a route
    // being remembered.
    kit.activerAuClavier(QString());
    EXPECT_FALSE(kit.routeAReprendre().has_value());
    EXPECT_EQ(diagnostics, 1);
    QObject::disconnect(ecoute);
    // The router is shared by the whole process too; the next test must not start from the places
    // opened here.
    TorvRouteur::instance()->recommencer();
}

namespace {

// Builds the QML of a window around the given content. The content is pasted as source text inside
// RacineDuFocus, so "parent" in it means that item, which fills the window and holds the focus
// through which keys arrive.
QByteArray scene(const QByteArray &contenu, int largeur = 1000, int hauteur = 900)
{
    return QByteArray("import QtQuick\nimport Quelso\nWindow {\n width: ") + QByteArray::number(largeur)
           + "; height: " + QByteArray::number(hauteur) + R"(; color: "#0B0A0F"; visible: true
    flags: Qt.Window | Qt.FramelessWindowHint
    TorvSalon {
        anchors.fill: parent
        RacineDuFocus {
            anchors.fill: parent
            focus: true
)" + contenu + "\n        }\n    }\n}\n";
}

// Each test gets its own folder, database and container, while the router, the language and the
// redirection conditions are shared by the process and must be put back by hand.
class FenetreDesReglages : public DossierTemporaire
{
protected:
    // Once for the whole suite and before any window, since text measured with another font would
    // change the layouts checked.
    static void SetUpTestSuite() { enregistrerPolices(); }
    void SetUp() override
    {
        // First, because chemin() below lies in the folder it prepares.
        DossierTemporaire::SetUp();
        TorvRouteur::instance()->recommencer();
        db_ = TorvDb::open(chemin());
        // One source is there before any page is built; its name, "Maison", is part of the names
        // by which the tests find its card.
        db_->connexion().executer(QStringLiteral("INSERT INTO sources(name, kind, m3u_url, created_at) "
                                                 "VALUES ('Maison', 'm3u', 'http://127.0.0.1:9/liste.m3u', 0);"));
        // The container receives a bare pointer: db_ remains the owner and must stay open until
        // the container is closed.
        creerLeConteneur(ValeursDuConteneur{chemin(), chemin(), db_.get()}, moteur_);
    }
    // The reverse of SetUp: the container goes before the database it points to, and the database
    // is closed before its folder is cleaned up.
    void TearDown() override
    {
        fermerLeConteneur();
        ConditionsDeRedirection::installer(nullptr);
        db_.reset();
        DossierTemporaire::TearDown();
        // Back to no chosen language, or the last one set by a test would leak into the next.
        ReglagesInterface::instance()->definirEnMemoire(QString(), QStringLiteral("auto"));
        TorvRouteur::instance()->recommencer();
    }
    static void langue(const char *code)
    {
        ReglagesInterface::instance()->definirEnMemoire(QString::fromLatin1(code), QStringLiteral("auto"));
    }
    // Turns the event loop for 50 ms so that the window is laid out before sizes, focus or
    // positions are read.
    static void poser() { QTest::qWait(50); }

    // Outlives the container, which is closed in TearDown, before the members are destroyed.
    QQmlEngine moteur_;
    std::unique_ptr<TorvDb> db_;
};

} // namespace

TEST_F(FenetreDesReglages, DeuxColonnesAPartirDe828PixelsHorsMarges)
{
    langue("fr");
    // The margin depends on the width; 1000 is the default width of scene().
    const double marge = TorvSpace::page(1000);
    // One width right at the limit and one a tenth of a pixel under it.
    for (const double utile : {828.0, 827.9}) {
        SCOPED_TRACE(utile);
        // The margins are added back so that exactly this width is left inside them; two decimals
        // are written so that the .9 is not rounded away.
        FenetreQml f(scene("SettingsSubPage { objectName: \"page\"; height: parent.height; width: "
                           + QByteArray::number(utile + 2 * marge, 'f', 2)
                           + "; title: \"Général\"; route: \"/settings/general\"\n"
                             "SettingsSection { title: \"Langue\"; SettingsRow { title: \"Français\" } } }"));
        ASSERT_TRUE(f.ok()) << f.erreurs().toStdString();
        poser();
        EXPECT_EQ(f.item("page")->property("large").toBool(), utile >= 828);
        // The narrow form has a way back to the list, the wide one has the side column instead. In
        // the other form the item may be missing or merely hidden; both are accepted.
        const QQuickItem *retour = f.item("retourAuxReglages");
        EXPECT_EQ(retour != nullptr && retour->isVisible(), utile < 828);
        const QQuickItem *entree = f.item(QStringLiteral("entree:Général"));
        EXPECT_EQ(entree != nullptr && entree->isVisible(), utile >= 828);
    }
}

TEST_F(FenetreDesReglages, LesFlechesVontDeRangeeEnRangeeEtVersLeControleDUneRangeeEmpilee)
{
    langue("fr");
    // Row "a" side by side, row "b" stacked (its control is wider than the row
    // can keep beside 120 px of text), then "c" the last row.
    FenetreQml f(scene(R"(
            Flickable {
                anchors.fill: parent
                contentHeight: col.height
                Column {
                    id: col
                    width: 420
                    SettingsSection {
                        title: "Essai"
                        SettingsRow { objectName: "a"; title: "Alpha"; trailing: Component { SettingsSwitch { objectName: "switchA"; value: true } } }
                        SettingsRow { objectName: "b"; title: "Bravo"; trailing: Component { Rectangle { objectName: "ctlB"; activeFocusOnTab: true; implicitWidth: 300; implicitHeight: 40; color: activeFocus ? "#9B7BFF" : "#333" } } }
                        SettingsRow { objectName: "c"; title: "Charlie"; subtitle: "La dernière"; avecTap: true; onTap: objectName = "c-tape" }
                    }
                }
            })"));
    ASSERT_TRUE(f.ok()) << f.erreurs().toStdString();
    poser();
    QQuickItem *a = f.item("a"), *b = f.item("b");
    ASSERT_TRUE(a && b);
    EXPECT_FALSE(a->property("empilee").toBool());
    // Even with all 420 px for the row, 420 − 300 − 28 = 92 px would be left beside this control,
    // less than the text must keep.
    EXPECT_TRUE(b->property("empilee").toBool());
    // The focus goes to the text part of a row, not to the row itself, so the tests compare with
    // this item.
    auto texte = [](QQuickItem *r) { return qvariant_cast<QQuickItem *>(r->property("texte")); };
    texte(a)->forceActiveFocus();
    // Side by side: Down skips its switch and lands on the next row's text.
    f.taper(Qt::Key_Down);
    // The switch of "a" can take the focus too, but beside its text it is not a stop on the way
    // down.
    EXPECT_EQ(f.focus(), texte(b));
    // Stacked: Down goes to its own control.
    f.taper(Qt::Key_Down);
    // Under its text the control lies in the path of the arrow, so it comes before the next row.
    EXPECT_EQ(f.focus()->objectName(), QStringLiteral("ctlB"));
    // Back to b's text, then on to c; the last row leaves Down to others.
    texte(b)->forceActiveFocus();
    f.taper(Qt::Key_Up);
    // Up lands on the text of the row above, and not on its switch.
    EXPECT_EQ(f.focus(), texte(a));
    QQuickItem *c = f.item("c");
    texte(c)->forceActiveFocus();
    f.taper(Qt::Key_Up);
    EXPECT_EQ(f.focus(), texte(b)) << "another row's control never takes part";
    texte(c)->forceActiveFocus();
    f.taper(Qt::Key_Down);
    EXPECT_EQ(f.focus(), texte(c)) << "Down from the last row is left unhandled";
    f.taper(Qt::Key_Return);
    // The action of this row renames it, which proves that Return ran it. The pointer taken
    // earlier still holds, while a search for "c" would find nothing now.
    EXPECT_EQ(c->objectName(), QStringLiteral("c-tape"));
    // Return on a row with a control but no action moves the focus onto it.
    texte(a)->forceActiveFocus();
    f.taper(Qt::Key_Return);
    // With no action of its own, the row passes Return on as a move of the focus; the switch is
    // not toggled by it.
    EXPECT_EQ(f.focus()->objectName(), QStringLiteral("switchA"));
    enregistrerCapture(capturerFenetre(f.fenetre()), QStringLiteral("reglages-rangees-fr"));
}

// Two languages first, then keys and scrolling in French; the last part shows the same page in a
// wide window, where the list gives way to the sources page.
TEST_F(FenetreDesReglages, LeHubListeOnzeRubriquesEtGardeSonDefilement)
{
    for (const char *code : {"fr", "en"}) {
        SCOPED_TRACE(code);
        langue(code);
        const bool fr = QByteArray(code) == "fr";
        // 700 px is narrow enough for the list form. The window goes at the end of the pass,
        // before the language changes again.
        FenetreQml f(scene("SettingsPage { anchors.fill: parent }", 700, 600));
        ASSERT_TRUE(f.ok()) << f.erreurs().toStdString();
        poser();
        // The rows are named after the title they display, so the name to look for changes with
        // the language.
        QQuickItem *compte = f.item(fr ? QStringLiteral("rubrique:Compte") : QStringLiteral("rubrique:Account"));
        ASSERT_TRUE(compte);
        EXPECT_EQ(compte->property("subtitle").toString(), fr ? QStringLiteral("Non connecté") : QStringLiteral("Not signed in"));
        ASSERT_TRUE(f.item(fr ? QStringLiteral("rubrique:Diagnostic") : QStringLiteral("rubrique:Diagnostics")));
        enregistrerCapture(capturerFenetre(f.fenetre()), QStringLiteral("reglages-hub-%1").arg(QLatin1String(code)));
    }
    // Keys walk the rows; a click on "Lecture" goes to its route.
    langue("fr");
    // Sources present, loading done and a profile entered: the state in which the click below must
    // end on the playback route itself.
    ConditionsDeRedirection::definirEnMemoire({.sourcesPresentes = true, .chargementTermine = true,
                                               .profilEntre = true, .profilEnfant = false, .idProfilActif = 0});
    FenetreQml f(scene("SettingsPage { anchors.fill: parent }", 700, 600));
    ASSERT_TRUE(f.ok()) << f.erreurs().toStdString();
    poser();
    QQuickItem *sources = f.item(QStringLiteral("rubrique:Sources"));
    QQuickItem *profils = f.item(QStringLiteral("rubrique:Profils"));
    ASSERT_TRUE(sources && profils);
    // The focus is placed by hand on the first row, so the Down that follows has a known start.
    qvariant_cast<QQuickItem *>(sources->property("texte"))->forceActiveFocus();
    f.taper(Qt::Key_Down);
    EXPECT_EQ(f.focus(), qvariant_cast<QQuickItem *>(profils->property("texte")));
    // Scroll, click "Lecture", come back: same offset.
    QQuickItem *liste = f.item(QStringLiteral("listeDuHub"));
    ASSERT_TRUE(liste);
    // A Flickable at rest sits at contentY = −topMargin, so the distance scrolled is contentY +
    // topMargin.
    const double haut = liste->property("topMargin").toDouble();
    liste->setProperty("contentY", -haut + 120);
    // The margin is left out of what is remembered: 120 is the distance scrolled, not contentY.
    EXPECT_EQ(HubDesReglages::instance()->position(), 120);
    QQuickItem *lecture = f.item(QStringLiteral("rubrique:Lecture"));
    // Worked out after the scroll, since the row has moved by 120 px in the window.
    const QPointF centre = lecture->mapToScene(QPointF(lecture->width() / 2, lecture->height() / 2));
    QTest::mouseClick(f.fenetre(), Qt::LeftButton, {}, centre.toPoint());
    EXPECT_EQ(TorvRouteur::instance()->emplacement(), QStringLiteral("/settings/playback"));
    // A new hub opens where the last one was left.
    FenetreQml g(scene("SettingsPage { anchors.fill: parent }", 700, 600));
    ASSERT_TRUE(g.ok()) << g.erreurs().toStdString();
    poser();
    QQuickItem *nouvelle = g.item(QStringLiteral("listeDuHub"));
    ASSERT_TRUE(nouvelle);
    EXPECT_EQ(nouvelle->property("contentY").toDouble(), -haut + 120);
    // Wide: the sources page stands in place of the list, "Sources" marked.
    FenetreQml large(scene("SettingsPage { anchors.fill: parent }", 1100, 700));
    ASSERT_TRUE(large.ok()) << large.erreurs().toStdString();
    poser();
    // The list must not exist at all here, which is stricter than being hidden.
    EXPECT_EQ(large.item(QStringLiteral("listeDuHub")), nullptr);
    ASSERT_TRUE(large.item(QStringLiteral("SourcesSettingsPage")));
    QQuickItem *entree = large.item(QStringLiteral("entree:Sources"));
    ASSERT_TRUE(entree);
    EXPECT_TRUE(entree->property("choisie").toBool());
}

// The small texts and counts of the sources page, called as plain functions, without a window or a
// database.
TEST(PageDesSources, MonogrammesPertesEtTuiles)
{
    // Two words or more give the initials of the first two, a single word its first two letters.
    // Extra blanks are skipped, accents are kept in upper case, and a name made of blanks gives
    // nothing.
    const std::pair<const char *, const char *> monogrammes[] = {
        {"Mon abonnement TV", "MA"}, {"Box", "BO"}, {"X", "X"}, {"   ", ""}, {"  éa  bê ", "ÉB"}};
    for (const auto &[nom, lettres] : monogrammes)
        EXPECT_EQ(monogrammeDeSource(QString::fromUtf8(nom)), QString::fromUtf8(lettres)) << nom;

    // The three numbers are channels, series and films, in that order, while the text goes the
    // other way and leaves out what is zero. Thousands are split by a narrow no-break space in
    // French and a comma in English.
    EXPECT_EQ(perteDeSource({0, 0, 1250}, true), QStringLiteral("1\u202F250 films"));
    EXPECT_EQ(perteDeSource({0, 0, 1250}, false), QStringLiteral("1,250 movies"));
    EXPECT_EQ(perteDeSource({1, 1, 1}, true), QStringLiteral("1 film, 1 série, 1 chaîne"));
    EXPECT_EQ(perteDeSource({3, 2, 0}, false), QStringLiteral("2 series, 3 channels"));
    // Nothing to lose gives an empty text, not a list of zeros.
    EXPECT_EQ(perteDeSource({}, true), QString());
    // The same three numbers, but shown here as channels, films, then series.
    EXPECT_EQ(comptesDeSource({12, 1, 3}, true), QStringLiteral("12 chaînes · 3 films · 1 série"));

    // The count follows the label at the films stage. At "confort" it is left out although it is
    // 40, and the blank after the label stays. Thousands are not split here.
    EXPECT_EQ(texteDAttente(QStringLiteral("Chargement des films…"), QStringLiteral("films"), 1250),
              QStringLiteral("Chargement des films… 1250"));
    EXPECT_EQ(texteDAttente(QStringLiteral("Finitions…"), QStringLiteral("confort"), 40), QStringLiteral("Finitions… "));
    EXPECT_EQ(texteDAttente(QStringLiteral("Connexion…"), QStringLiteral("connexion"), 0), QStringLiteral("Connexion… "));

    // Built in local time, so the hour shown is 09:05 whatever the zone of the machine. Day and
    // month keep the same order in both languages.
    const QDateTime quand(QDate(2026, 4, 3), QTime(9, 5), Qt::LocalTime);
    EXPECT_EQ(texteDImport(quand, true), QStringLiteral("importé le 03/04 à 09:05"));
    EXPECT_EQ(texteDImport(quand, false), QStringLiteral("imported on 03/04 at 09:05"));

    // Two columns need 372 px. The second argument caps the count, so 2000 px still give 2, and
    // the result does not fall below 1 even at 10 px.
    EXPECT_EQ(colonnesDesTuiles(371, 2), 1);
    EXPECT_EQ(colonnesDesTuiles(372, 2), 2);
    EXPECT_EQ(colonnesDesTuiles(2000, 2), 2);
    EXPECT_EQ(colonnesDesTuiles(10, 2), 1);
}

// The cards follow their sources by key: a kept card is moved or changed in
// place (its index survives), and only the roles that differ are announced.
TEST(PageDesSources, LesCartesSuiventLeursSourcesParCle)
{
    ModeleDesCartesDeSources modele;
    // Checks the model's signals and indexes as they change, and stops the program at the first
    // inconsistency instead of letting the step go on.
    QAbstractItemModelTester verifie(&modele, QAbstractItemModelTester::FailureReportingMode::Fatal);
    // The name follows from the id, so between two steps only the value of a card can differ, and
    // it is the one role that may be announced.
    const auto carte = [](qint64 id, const char *valeur) {
        return CarteDeSource{.id = id, .nom = QStringLiteral("S%1").arg(id), .valeur = QString::fromUtf8(valeur)};
    };
    struct Pas {
        const char *quoi;
        QList<CarteDeSource> cartes;
        int insertions, retraits, deplacements;
        QList<int> rolesChanges; // of every dataChanged, in turn
    };
    const QList<int> valeur{ModeleDesCartesDeSources::valeur};
    // Each step starts from the list the one before it left, so their order matters. In "one gone,
    // one moved", 2 is removed, 3 goes before 1 and its value changes. "Reversed" turns 3, 4, 1
    // into 1, 4, 3 with two moves: 1 to the front, then 4 before 3. Insertions and removals are
    // announced one row at a time, hence three signals for three cards.
    const Pas pas[] = {
        {"first reading", {carte(1, ""), carte(2, ""), carte(3, "")}, 3, 0, 0, {}},
        {"the counts come", {carte(1, ""), carte(2, "4 films"), carte(3, "")}, 0, 0, 0, valeur},
        {"the same again", {carte(1, ""), carte(2, "4 films"), carte(3, "")}, 0, 0, 0, {}},
        {"one gone, one moved", {carte(3, "9 films"), carte(1, "")}, 0, 1, 1, valeur},
        {"one new in the middle", {carte(3, "9 films"), carte(4, ""), carte(1, "")}, 1, 0, 0, {}},
        {"reversed", {carte(1, ""), carte(4, ""), carte(3, "9 films")}, 0, 0, 2, {}},
        {"all gone", {}, 0, 3, 0, {}},
    };
    for (const Pas &p : pas) {
        SCOPED_TRACE(p.quoi);
        // Persistent indexes are followed by the model through moves, so they tell a card that was
        // moved from one that was removed and inserted again.
        QHash<qint64, QPersistentModelIndex> avant;
        for (int i = 0; i < modele.rowCount(); ++i)
            avant.insert(modele.index(i).data(ModeleDesCartesDeSources::sourceId).toLongLong(), modele.index(i));
        // New spies at each step, so the counts are those of this step alone.
        QSignalSpy insertions(&modele, &QAbstractItemModel::rowsInserted);
        QSignalSpy retraits(&modele, &QAbstractItemModel::rowsRemoved);
        QSignalSpy deplacements(&modele, &QAbstractItemModel::rowsMoved);
        QSignalSpy changes(&modele, &QAbstractItemModel::dataChanged);
        // A reset would pass the content checks but make the views build their cards anew; none is
        // allowed.
        QSignalSpy remises(&modele, &QAbstractItemModel::modelReset);
        modele.poser(p.cartes);

        // An ASSERT, because the loop below reads the expected cards by the row numbers of the
        // model.
        ASSERT_EQ(modele.rowCount(), p.cartes.size());
        for (int i = 0; i < modele.rowCount(); ++i) {
            const CarteDeSource &attendue = p.cartes.at(i);
            const qint64 id = attendue.id;
            EXPECT_EQ(modele.index(i).data(ModeleDesCartesDeSources::sourceId).toLongLong(), id) << i;
            EXPECT_EQ(modele.index(i).data(ModeleDesCartesDeSources::valeur).toString(), attendue.valeur) << i;
            // A card already there is the same row, wherever it went.
            if (avant.contains(id)) {
                EXPECT_EQ(avant.value(id).row(), i) << id;
            }
        }
        EXPECT_EQ(insertions.size(), p.insertions);
        EXPECT_EQ(retraits.size(), p.retraits);
        EXPECT_EQ(deplacements.size(), p.deplacements);
        EXPECT_EQ(remises.size(), 0);
        QList<int> roles;
        // The third argument of dataChanged is the list of roles; the lists are joined in the
        // order the signals came.
        for (const QList<QVariant> &signal : changes)
            roles << signal.at(2).value<QList<int>>();
        EXPECT_EQ(roles, p.rolesChanges);
    }
}

TEST(PageDuCompte, TempsDepuisLaDerniereSynchro)
{
    // A fixed present, so the results do not depend on the clock.
    const qint64 maintenant = 1'800'000'000;
    // Both sides of each change of unit. Parts of a unit are dropped, so 3599 s is 59 min, and a
    // sync dated 500 s in the future reads as just now.
    const std::pair<qint64, const char *> cas[] = {
        {59, "il y a un instant"}, {60, "il y a 1 min"}, {3599, "il y a 59 min"}, {3600, "il y a 1 h"},
        {86399, "il y a 23 h"},    {86400, "il y a 1 j"}, {-500, "il y a un instant"}};
    for (const auto &[ecart, attendu] : cas)
        EXPECT_EQ(texteDerniereSynchro(maintenant - ecart, maintenant, true), QString::fromUtf8(attendu)) << ecart;
    EXPECT_EQ(texteDerniereSynchro(std::nullopt, maintenant, true), QStringLiteral("Jamais"));
    EXPECT_EQ(texteDerniereSynchro(maintenant - 7200, maintenant, false), QStringLiteral("2 h ago"));
    // 200000 / 86400 is about 2.3, shown as 2 days.
    EXPECT_EQ(texteDerniereSynchro(maintenant - 200000, maintenant, false), QStringLiteral("2 d ago"));
}

// The deletion from click to database: first cancelled, then confirmed, with the two version
// counters as the sign that the rest of the program is told.
TEST_F(FenetreDesReglages, LaPageDesSourcesSupprimeUneSourceApresConfirmation)
{
    // Added before any window, so the first reading of the page finds two sources.
    db_->connexion().executer(QStringLiteral("INSERT INTO sources(name, kind, m3u_url, created_at) "
                                             "VALUES ('Box', 'm3u', 'http://127.0.0.1:9/b.m3u', 0);"));
    ConditionsDeRedirection::definirEnMemoire({.sourcesPresentes = true, .chargementTermine = true,
                                               .profilEntre = true, .profilEnfant = false, .idProfilActif = 0});
    Conteneur &k = *conteneurCourant();
    // French comes last on purpose: the window used after this loop keeps that language, and its
    // capture is named "fr".
    for (const char *code : {"en", "fr"}) {
        SCOPED_TRACE(code);
        langue(code);
        FenetreQml f(scene("SourcesSettingsPage { anchors.fill: parent }", 1100, 900));
        ASSERT_TRUE(f.ok()) << f.erreurs().toStdString();
        poser();
        ASSERT_TRUE(f.item(QStringLiteral("carte:Maison")));
        ASSERT_TRUE(f.item(QStringLiteral("carte:Box")));
        QQuickItem *sources = f.item(QStringLiteral("entree:Sources"));
        ASSERT_TRUE(sources && sources->isVisible()) << "wide: the side column shows";
        enregistrerCapture(capturerFenetre(f.fenetre()), QStringLiteral("reglages-sources-%1").arg(QLatin1String(code)));
    }
    FenetreQml f(scene("SourcesSettingsPage { anchors.fill: parent }", 1100, 900));
    ASSERT_TRUE(f.ok()) << f.erreurs().toStdString();
    poser();
    // Only the rise is checked, so the starting values are read here and not assumed.
    const int filtre = k.lire(filtreVersionProvider), catalogue = k.lire(catalogVersionProvider);
    auto cliquer = [&](QQuickItem *item) {
        // In a lambda this leaves the lambda only: a missing item fails the test, but the lines
        // after the call still run.
        ASSERT_TRUE(item);
        const QPointF c = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
        QTest::mouseClick(f.fenetre(), Qt::LeftButton, {}, c.toPoint());
    };
    // Cancel deletes nothing.
    cliquer(f.item(QStringLiteral("supprimer:Box")));
    poser();
    QQuickItem *dialogue = f.item(QStringLiteral("dialogueDeSuppression"));
    ASSERT_TRUE(dialogue);
    enregistrerCapture(capturerFenetre(f.fenetre()), QStringLiteral("reglages-sources-suppression-fr"));
    // Escape closes the dialog as a refusal.
    f.taper(Qt::Key_Escape);
    poser();
    EXPECT_EQ(k.lire(repoProvider).sources().size(), 2u);
    // Confirmed: the source goes, both versions rise by one.
    cliquer(f.item(QStringLiteral("supprimer:Box")));
    poser();
    ASSERT_TRUE(f.item(QStringLiteral("dialogueDeSuppression")));
    // The button that confirms; the dialog was opened anew, since the first one went with Escape.
    cliquer(f.item(QStringLiteral("action1")));
    // The deletion does not end within the click, so its end is awaited through the catalogue
    // version. The filter version is then read without waiting: it must have risen by that time.
    EXPECT_TRUE(QTest::qWaitFor([&] { return k.lire(catalogVersionProvider) == catalogue + 1; }, 20000));
    EXPECT_EQ(k.lire(filtreVersionProvider), filtre + 1);
    EXPECT_EQ(k.lire(repoProvider).sources().size(), 1u);
    // The card goes a little after the row in the database, once the page has read its sources
    // again.
    EXPECT_TRUE(QTest::qWaitFor([&] { return f.item(QStringLiteral("carte:Box")) == nullptr; }, 5000));
}

TEST_F(FenetreDesReglages, LaPageDuCompteRefuseUneAdresseVide)
{
    for (const char *code : {"fr", "en"}) {
        SCOPED_TRACE(code);
        langue(code);
        FenetreQml f(scene("AccountSettingsPage { anchors.fill: parent }", 700, 700));
        ASSERT_TRUE(f.ok()) << f.erreurs().toStdString();
        poser();
        QQuickItem *bouton = f.item(QStringLiteral("seConnecter"));
        ASSERT_TRUE(bouton);
        const QPointF c = bouton->mapToScene(QPointF(bouton->width() / 2, bouton->height() / 2));
        // The click comes with nothing typed in the address field.
        QTest::mouseClick(f.fenetre(), Qt::LeftButton, {}, c.toPoint());
        QQuickItem *erreur = f.item(QStringLiteral("erreurDuCompte"));
        ASSERT_TRUE(erreur);
        // The service's words, in the interface's language.
        const QString attendu = QLatin1String(code) == QLatin1String("fr") ? QStringLiteral("Indiquez votre adresse e-mail.")
                                                                          : QStringLiteral("Enter your e-mail address.");
        // The error item exists before there is an error; what is awaited is its text, so the
        // pointer found above can be kept.
        EXPECT_TRUE(QTest::qWaitFor([&] { return erreur->property("text").toString() == attendu; }, 5000))
            << erreur->property("text").toString().toStdString();
        enregistrerCapture(capturerFenetre(f.fenetre()), QStringLiteral("reglages-compte-%1").arg(QLatin1String(code)));
    }
}

// The counterpart of the confirmed deletion: when the database refuses, the waiting mark must
// clear, the source must stay and neither version may move.
TEST_F(FenetreDesReglages, UneSuppressionQuiEchoueLaisseLaSourceEtNeMonteRien)
{
    langue("fr");
    ConditionsDeRedirection::definirEnMemoire({.sourcesPresentes = true, .chargementTermine = true,
                                               .profilEntre = true, .profilEnfant = false, .idProfilActif = 0});
    // The database itself refuses the deletion.
    db_->connexion().executer(QStringLiteral("CREATE TRIGGER refus BEFORE DELETE ON sources "
                                             "BEGIN SELECT RAISE(ABORT, 'suppression refusee'); END;"));
    Conteneur &k = *conteneurCourant();
    const int filtre = k.lire(filtreVersionProvider), catalogue = k.lire(catalogVersionProvider);
    FenetreQml f(scene("SourcesSettingsPage { anchors.fill: parent }", 1100, 900));
    ASSERT_TRUE(f.ok()) << f.erreurs().toStdString();
    poser();
    QQuickItem *bouton = f.item(QStringLiteral("supprimer:Maison"));
    ASSERT_TRUE(bouton);
    QTest::mouseClick(f.fenetre(), Qt::LeftButton, {},
                      bouton->mapToScene(QPointF(bouton->width() / 2, bouton->height() / 2)).toPoint());
    poser();
    QQuickItem *oui = f.item(QStringLiteral("action1"));
    ASSERT_TRUE(oui);
    // Another writer holds the file, so the worker's deletion waits and
    // "Suppression…" stays long enough to be seen.
    auto tiers = ConnexionSqlite::ouvrir(*db_->chemin());
    // IMMEDIATE takes the write lock at once; a plain BEGIN would take it only at the first write
    // and hold nobody back.
    tiers->executer(QStringLiteral("BEGIN IMMEDIATE;"));
    QTest::mouseClick(f.fenetre(), Qt::LeftButton, {}, oui->mapToScene(QPointF(oui->width() / 2, oui->height() / 2)).toPoint());
    // "Suppression…" shows, then clears once the worker has failed (the cards
    // are built anew at each change: look the status up each time).
    const auto enAttente = [&] {
        // Looked up by name at each call: a pointer kept from an earlier look could be that of a
        // card already destroyed.
        QQuickItem *attente = f.item(QStringLiteral("attente:Maison"));
        return attente && attente->isVisible();
    };
    EXPECT_TRUE(QTest::qWaitFor(enAttente, 4000));
    // Frees the lock: the deletion can now run, and it is the trigger that makes it fail.
    tiers->executer(QStringLiteral("ROLLBACK;"));
    // The waiting status had to be seen first: without the check before it, this one would also
    // pass if the status had not shown at all.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !enAttente(); }, 20000));
    EXPECT_EQ(k.lire(repoProvider).sources().size(), 1u);
    // An unchanged version means that nothing is told to read the catalogue again for a deletion
    // that did not happen.
    EXPECT_EQ(k.lire(filtreVersionProvider), filtre);
    EXPECT_EQ(k.lire(catalogVersionProvider), catalogue);
}
