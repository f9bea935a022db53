// labels: ui
// Navigation in a real window, as the program composes it (window frame, root
// navigator, shell, branch navigators): the redirect on screen, Back with real
// Escape keys and the quit confirmation, the page slide and the instant pop,
// pages that outlive a switch of branch, and the scroll restore.
#include "app/couches.h"
#include "app/historique.h"
#include "app/navigateur.h"
#include "app/observateur_navigation.h"
#include "app/redirection.h"
#include "app/reglages_interface.h"
#include "app/router.h"
#include "data/models.h"
#include "platform/canal_legende_gui.h"
#include "platform/focus_crochets_gui.h"
#include "platform/gestionnaire_fenetre_gui.h"
#include "support/capture_gui.h"
#include "support/dossier_temporaire.h"
#include "support/fenetre_qml_gui.h"
#include "support/impression_qt.h"
#include "support/instrument_factice_gui.h"

#include <QFile>
#include <QQmlProperty>
#include <QTest>
#include <gtest/gtest.h>

using namespace quelso;
using namespace quelso::test;

namespace {

// The names and sizes here are used by the tests: "racine" is looked up by navigateur(), the 740
// height gives the slide distance, and the window colour is the one expected behind a page. Each
// nested item sets focus: true so that key presses such as Escape reach the navigator.
const QByteArray application = R"(
import QtQuick
import Quelso
Window {
    width: 1180; height: 740; color: "#0B0A0F"
    flags: Qt.Window | Qt.FramelessWindowHint
    TorvSalon {
        anchors.fill: parent
        RacineDuFocus {
            anchors.fill: parent
            focus: true
            TorvCadreFenetre {
                anchors.fill: parent
                focus: true
                TorvNavigateur { objectName: "racine"; anchors.fill: parent; place: -1; focus: true }
            }
        }
    }
})";

// A page whose main list is 4000 high, standing for a real screen.
const QByteArray pageLongue = R"(
import QtQuick
Flickable {
    property string ecran
    property var etatDeRoute
    contentHeight: 4000
    Rectangle { width: 200; height: 4000; color: "#203040" }
})";

// The three facts are given by position: sources exist, launch done, profile chosen. The redirect
// test turns them on in that order, and each one moves the user one gate further.
FaitsDeRedirection faits(bool sources, bool lancement, bool profil)
{
    return {sources, lancement, profil};
}


// Router, history, scroll memory, screen table and settings are reached through statics or
// singletons, so they outlive a test. SetUp gives them a known state and TearDown clears what a
// test may have left. Each test builds its own window afterwards, once its facts and screens are
// in place.
class Navigation : public DossierTemporaire
{
protected:
    void SetUp() override
    {
        // The base class goes first, because chemin() is used further down to write the long page.
        DossierTemporaire::SetUp();
        // French is forced because several tests compare texts on screen, such as the title of the
        // quit dialog.
        ReglagesInterface::instance()->definirEnMemoire(QStringLiteral("fr"), QStringLiteral("auto"));
        // With all three facts true, "/" opens the shell with no detour. A test about redirects
        // changes them before it builds its window.
        ConditionsDeRedirection::definirEnMemoire(faits(true, true, true));
        TorvRouteur::instance()->recommencer();
        TorvHistorique::reinitialiser();
        TorvMemoireDefilement::reinitialiser();
        ModeTelecommande::definir(false);
        CanalDeLegende::installer(std::make_shared<CanalDeLegendeFactice>());
        // The fake records calls such as "fermer" instead of acting on the window, which lets the
        // quit test go on after a close. The QPointer turns null if the fake is destroyed, so it
        // has to be checked before use.
        GestionnaireDeFenetre::installerFabrique([this](QWindow *w) {
            gestionnaire = new GestionnaireDeFenetreFactice(w);
            return gestionnaire.data();
        });
        // The file is local to SetUp: its destructor closes it and flushes the content before a
        // test loads the page.
        QFile fichier(chemin() + QStringLiteral("/PageLongue.qml"));
        ASSERT_TRUE(fichier.open(QIODevice::WriteOnly));
        fichier.write(pageLongue);
        urlPageLongue = QUrl::fromLocalFile(fichier.fileName());
    }
    void TearDown() override
    {
        // Registered screens would still replace the real ones in the next test. MoviesPage and
        // ChargementPage aren't in this list; the tests that register them forget them on their
        // last line.
        for (const char *ecran : {"MovieDetailPage", "SettingsPage", "PersonPage"})
            EcransDesRoutes::oublier(QString::fromLatin1(ecran));
        // The factory captured this fixture, so it must be removed before the fixture goes away.
        GestionnaireDeFenetre::installerFabrique({});
        CanalDeLegende::installer(nullptr);
        installerInstrumentDeNavigation(nullptr);
        ModeTelecommande::definir(false);
        TorvRouteur::instance()->recommencer();
        ConditionsDeRedirection::installer(nullptr);
        TorvHistorique::reinitialiser();
        ReglagesInterface::instance()->definirEnMemoire(QString(), QStringLiteral("auto"));
        DossierTemporaire::TearDown();
    }

    static TorvRouteur &routeur() { return *TorvRouteur::instance(); }
    // A negative place means the root navigator, and place 5 gives "branche5". The result is null
    // when no such item exists, which the tests use to tell that a branch hasn't been built.
    static TorvNavigateur *navigateur(const FenetreQml &f, int place)
    {
        const QString nom = place < 0 ? QStringLiteral("racine") : QStringLiteral("branche%1").arg(place);
        return qobject_cast<TorvNavigateur *>(f.item(nom));
    }
    // The screen on top of a place, by the name its route gave it.
    static QString ecranAuSommet(const FenetreQml &f, int place)
    {
        // A missing navigator or page gives an empty name, so the comparison fails with a readable
        // message instead of a crash.
        TorvNavigateur *n = navigateur(f, place);
        QQuickItem *page = n ? n->pageDuSommet() : nullptr;
        return page ? QQmlProperty::read(page, "ecran").toString() : QString();
    }
    static QVariantMap argumentsAuSommet(const FenetreQml &f, int place)
    {
        // Both pointers are followed without a check, so this needs a place that already has a
        // page. The tests look at ecranAuSommet first.
        return QQmlProperty::read(navigateur(f, place)->pageDuSommet(), "arguments").toMap();
    }
    static void laisserPoser() { QTest::qWait(200); } // past the 120 ms slide

    QPointer<GestionnaireDeFenetreFactice> gestionnaire;
    QUrl urlPageLongue;
};

} // namespace

TEST_F(Navigation, LeRedirectAEcran)
{
    // The facts are set before the window exists, because the first redirect is already visible
    // once it is built.
    ConditionsDeRedirection::definirEnMemoire(faits(false, false, false));
    FenetreQml f(application);
    ASSERT_TRUE(f.ok()) << f.erreurs().toStdString();
    // The run starts at "/", which has to go through onboarding first.
    EXPECT_EQ(routeur().emplacement(), QStringLiteral("/onboarding"));
    EXPECT_EQ(ecranAuSommet(f, -1), QStringLiteral("OnboardingPage"));
    // With no source, other addresses are held at onboarding too, not just the start page.
    routeur().go(QStringLiteral("/settings"));
    EXPECT_EQ(ecranAuSommet(f, -1), QStringLiteral("OnboardingPage"));

    // With sources but no launch yet, "/" stops at the loading page, while onboarding can still be
    // opened to edit a source.
    ConditionsDeRedirection::definirEnMemoire(faits(true, false, false));
    routeur().go(QStringLiteral("/"));
    EXPECT_EQ(ecranAuSommet(f, -1), QStringLiteral("ChargementPage"));
    routeur().go(QStringLiteral("/onboarding?edit=3"));
    EXPECT_EQ(ecranAuSommet(f, -1), QStringLiteral("OnboardingPage"));
    // The query value must arrive as an integer, not as the text "3".
    EXPECT_EQ(argumentsAuSommet(f, -1).value("edit"), QVariant(qint64(3)));

    ConditionsDeRedirection::definirEnMemoire(faits(true, true, false));
    // Launch is done but no profile is chosen, so even a direct address to a tab ends at the
    // profile gate.
    routeur().go(QStringLiteral("/movies"));
    EXPECT_EQ(ecranAuSommet(f, -1), QStringLiteral("ProfileGatePage"));

    ConditionsDeRedirection::definirEnMemoire(faits(true, true, true));
    // The placeholder shows the route's screen name and arguments.
    EcransDesRoutes::enregistrer(QStringLiteral("PersonPage"), EcransDesRoutes::pageProvisoire());
    // The escaped space has to be decoded before it reaches the page's arguments.
    routeur().go(QStringLiteral("/person/Jean%20Dupont"));
    laisserPoser();
    // Once the gates are passed, the root navigator holds the shell and the page itself lives in a
    // branch, here number 5.
    EXPECT_EQ(navigateur(f, -1)->pageDuSommet()->objectName(), QStringLiteral("shell"));
    EXPECT_EQ(ecranAuSommet(f, 5), QStringLiteral("PersonPage"));
    EXPECT_EQ(argumentsAuSommet(f, 5).value("name"), QStringLiteral("Jean Dupont"));
    EXPECT_TRUE(navigateur(f, 5)->isVisible());
    EXPECT_EQ(navigateur(f, 1), nullptr); // a branch is built on its first visit

    // "abc" can't become the integer key this route needs. The navigation still takes place, but
    // the page shown is an error page carrying the reason.
    routeur().go(QStringLiteral("/movie/abc"));
    laisserPoser();
    QQuickItem *erreur = navigateur(f, 5)->pageDuSommet();
    ASSERT_NE(erreur, nullptr);
    EXPECT_EQ(QQmlProperty::read(erreur, "erreur").toString(), QStringLiteral("le parametre pk n est pas un nombre entier"));
    QQuickItem *titre = f.item(QStringLiteral("titreDErreur"));
    ASSERT_NE(titre, nullptr);
    EXPECT_EQ(titre->property("text").toString(), QStringLiteral("Cette page ne peut pas s'ouvrir"));
    enregistrerCapture(capturerFenetre(f.fenetre()), QStringLiteral("navigation_erreur"));
}

TEST_F(Navigation, RetourParlHistoriqueEtConfirmationDeSortie)
{
    FenetreQml f(application);
    ASSERT_TRUE(f.ok()) << f.erreurs().toStdString();
    for (const char *chemin : {"/live", "/guide", "/live"})
        routeur().go(QString::fromLatin1(chemin));
    // Going to an address already in the history cuts the pile back to it. The steps give "/",
    // "/live", "/guide", and the second "/live" drops "/guide" rather than adding a fourth entry.
    EXPECT_EQ(TorvHistorique::pile(), (QStringList{"/", "/live"}));

    // From "/", "/movies" then a record page: Back walks back, then asks to quit.
    routeur().go(QStringLiteral("/"));
    // The earlier go to "/" cut the pile to one entry, so it now holds "/" and "/movies", with the
    // record page pushed on top. Two Escapes lead home and the third asks to quit.
    routeur().go(QStringLiteral("/movies"));
    routeur().push(QStringLiteral("/movie/5"));
    laisserPoser();
    f.taper(Qt::Key_Escape);
    EXPECT_EQ(routeur().emplacement(), QStringLiteral("/movies"));
    f.taper(Qt::Key_Escape);
    EXPECT_EQ(routeur().emplacement(), QStringLiteral("/"));
    // Arriving at "/" must not open the dialog by itself; it takes one more Back from there.
    EXPECT_EQ(TorvCouches::dialoguesOuverts(), 0);

    f.taper(Qt::Key_Escape);
    ASSERT_EQ(TorvCouches::dialoguesOuverts(), 1);
    QQuickItem *titre = f.item(QStringLiteral("titre"));
    ASSERT_NE(titre, nullptr);
    EXPECT_EQ(titre->property("text").toString(), QStringLiteral("Quitter QUELSO ?"));
    EXPECT_EQ(f.item(QStringLiteral("corps"))->property("text").toString(),
              QStringLiteral("Vous êtes sur l'accueil : la touche Retour ferme l'application."));
    QQuickItem *annuler = f.item(QStringLiteral("action0"));
    ASSERT_NE(annuler, nullptr);
    // The focus may settle a little after the dialog opens, and the Return key below acts on
    // whatever holds it. Waiting here makes sure that it presses Annuler.
    EXPECT_TRUE(attendreQue([&] { return f.focus() == annuler; }, 1000)) << "Annuler holds the focus first";
    enregistrerCapture(capturerFenetre(f.fenetre()), QStringLiteral("navigation_quitter"));

    // Cancelling keeps the program running.
    f.taper(Qt::Key_Return);
    EXPECT_TRUE(attendreQue([] { return TorvCouches::dialoguesOuverts() == 0; }, 1000));
    // The fake is made by the factory, so the pointer is checked once before its list of calls is
    // read.
    ASSERT_TRUE(gestionnaire);
    EXPECT_FALSE(gestionnaire->appels.contains(QStringLiteral("fermer")));
    EXPECT_TRUE(f.fenetre()->isVisible());
    EXPECT_EQ(routeur().emplacement(), QStringLiteral("/"));

    // Escape inside the dialog only dismisses it.
    f.taper(Qt::Key_Escape);
    ASSERT_EQ(TorvCouches::dialoguesOuverts(), 1);
    f.taper(Qt::Key_Escape);
    EXPECT_TRUE(attendreQue([] { return TorvCouches::dialoguesOuverts() == 0; }, 1000));
    EXPECT_FALSE(gestionnaire->appels.contains(QStringLiteral("fermer")));

    // "Quitter" closes the window through the window manager.
    f.taper(Qt::Key_Escape);
    QQuickItem *quitter = f.item(QStringLiteral("action1"));
    ASSERT_NE(quitter, nullptr);
    // The click goes to the centre of the button in scene coordinates, so quitting is tested with
    // the mouse while cancelling was tested with keys.
    QTest::mouseClick(f.fenetre(), Qt::LeftButton, {},
                      quitter->mapToScene(QPointF(quitter->width() / 2, quitter->height() / 2)).toPoint());
    EXPECT_TRUE(attendreQue([&] { return gestionnaire->appels.contains(QStringLiteral("fermer")); }, 1000));
}

TEST_F(Navigation, EchapTenuRepeteRetour)
{
    FenetreQml f(application);
    ASSERT_TRUE(f.ok()) << f.erreurs().toStdString();
    for (const char *chemin : {"/movies", "/live", "/guide"})
        routeur().go(QString::fromLatin1(chemin));
    // The history is "/", "/movies", "/live", "/guide", so three steps end exactly on "/". One
    // step more would open the quit dialog, which the dialog count below would show.
    f.tenir(Qt::Key_Escape, 2); // a press and two repeats: three steps back
    EXPECT_EQ(routeur().emplacement(), QStringLiteral("/"));
    EXPECT_EQ(TorvCouches::dialoguesOuverts(), 0);
    // A page's back action with nothing to pop is Back too.
    routeur().go(QStringLiteral("/live"));
    // "/live" was reached with go, so its navigator has no page to remove and the call falls back
    // to the history.
    routeur().tenterDepiler();
    EXPECT_EQ(routeur().emplacement(), QStringLiteral("/"));
}

TEST_F(Navigation, UnePageOuverteGlisseUnePageDepileeDisparait)
{
    FenetreQml f(application);
    ASSERT_TRUE(f.ok()) << f.erreurs().toStdString();
    routeur().go(QStringLiteral("/search"));
    laisserPoser();
    TorvNavigateur *branche = navigateur(f, 5);
    QQuickItem *recherche = branche->pageDuSommet();
    ASSERT_NE(recherche, nullptr);
    // There is no wait after this push: the checks that follow need the slide at its very start.
    routeur().push(QStringLiteral("/movie/5"));
    QQuickItem *fiche = branche->pageDuSommet();
    ASSERT_NE(fiche, recherche);
    // The slide moves the frame around the page, not the page itself. With a height of 740, 0.8 %
    // is 5.92 pixels.
    QQuickItem *cadreFiche = fiche->parentItem();
    // It starts 0.8 % of its height below its place, over the page beneath, on an opaque box.
    EXPECT_NEAR(cadreFiche->y(), 0.008 * 740, 0.01);
    EXPECT_TRUE(recherche->parentItem()->isVisible());
    EXPECT_EQ(qobject_cast<CadreDePage *>(cadreFiche)->fond(), QColor(0x0B, 0x0A, 0x0F));
    // The end position is compared exactly, so the slide has to finish on 0 and not merely near
    // it.
    EXPECT_TRUE(attendreQue([&] { return cadreFiche->y() == 0.0; }, 1000));
    EXPECT_FALSE(recherche->parentItem()->isVisible()); // covered: kept, not painted

    routeur().pop();
    // Gone at once, no reverse slide.
    EXPECT_EQ(branche->pageDuSommet(), recherche);
    EXPECT_TRUE(recherche->parentItem()->isVisible());
    // The frame is read straight after the pop, before events are processed again, so nothing has
    // had time to hide it gradually.
    EXPECT_FALSE(cadreFiche->isVisible());
    EXPECT_EQ(recherche->parentItem()->y(), 0.0);
}

// While a page slides in, the page beneath is still painted under it: a quick
// second click or a wheel notch on what the new page leaves unhandled
// must not reach the page the user has just left; the new page answers at once.
TEST_F(Navigation, LaPageQuOnQuitteNePrendPlusLesClics)
{
    // Inside a Flickable the MouseArea is a child of the content item, so parent.parent is needed
    // to reach the page and its counter. The tall content also lets a stray wheel notch show up as
    // a change of contentY.
    const QByteArray dessous = R"(
import QtQuick
Flickable {
    objectName: "pageDessous"
    property string ecran
    property var etatDeRoute
    property int clics: 0
    contentHeight: 4000
    MouseArea { width: 1180; height: 4000; onClicked: parent.parent.clics++ }
})";
    // Only the square from (900, 400) to (1100, 600) takes clicks. Everything else is left
    // unhandled, which is where an event could fall through to the page beneath.
    const QByteArray dessus = R"(
import QtQuick
Item {
    objectName: "pageDessus"
    property string ecran
    property var etatDeRoute
    property int clics: 0
    MouseArea { objectName: "coinDessus"; width: 200; height: 200; x: 900; y: 400; onClicked: parent.clics++ }
})";
    // Each file closes at the end of its turn in the loop, so both are complete on disk before
    // their routes are opened.
    for (const auto &[nom, qml] : {std::pair{"Dessous", dessous}, std::pair{"Dessus", dessus}}) {
        QFile fichier(chemin() + QStringLiteral("/Page%1.qml").arg(QLatin1String(nom)));
        ASSERT_TRUE(fichier.open(QIODevice::WriteOnly));
        fichier.write(qml);
    }
    EcransDesRoutes::enregistrer(QStringLiteral("SettingsPage"), QUrl::fromLocalFile(chemin() + QStringLiteral("/PageDessous.qml")));
    EcransDesRoutes::enregistrer(QStringLiteral("MovieDetailPage"), QUrl::fromLocalFile(chemin() + QStringLiteral("/PageDessus.qml")));
    FenetreQml f(application);
    ASSERT_TRUE(f.ok()) << f.erreurs().toStdString();
    routeur().go(QStringLiteral("/settings"));
    laisserPoser();
    TorvNavigateur *branche = navigateur(f, 5);
    QQuickItem *quittee = branche->pageDuSommet();
    ASSERT_TRUE(quittee && quittee->objectName() == u"pageDessous");
    // The page answers while it is in front.
    const QPoint point(300, 500);
    QTest::mouseClick(f.fenetre(), Qt::LeftButton, {}, point);
    // This first click proves that the point does reach the page. The later counts of 1 then mean
    // that nothing more arrived, not that the point was off target.
    ASSERT_EQ(quittee->property("clics").toInt(), 1);

    // The clicks below have to fit inside the 120 ms slide, so nothing waits between this push and
    // the last of them.
    routeur().push(QStringLiteral("/movie/5"));
    QQuickItem *nouvelle = branche->pageDuSommet();
    ASSERT_TRUE(nouvelle && nouvelle->objectName() == u"pageDessus");
    ASSERT_TRUE(quittee->parentItem()->isVisible()); // still painted: the slide has begun
    QTest::mouseClick(f.fenetre(), Qt::LeftButton, {}, point);
    // A double click is delivered as its own kind of event, so it is tried apart from the single
    // click.
    QTest::mouseDClick(f.fenetre(), Qt::LeftButton, {}, point);
    f.molette(point, 2);
    // A click where the page beneath shows above the sliding one.
    QTest::mouseClick(f.fenetre(), Qt::LeftButton, {}, QPoint(300, 2));
    // The new page's own area answers during the slide.
    QTest::mouseClick(f.fenetre(), Qt::LeftButton, {}, QPoint(1000, 500));
    EXPECT_TRUE(quittee->parentItem()->isVisible()) << "the slide ended before the clicks were sent";
    EXPECT_EQ(quittee->property("clics").toInt(), 1);
    EXPECT_EQ(quittee->property("contentY").toDouble(), 0.0);
    EXPECT_EQ(nouvelle->property("clics").toInt(), 1);
    laisserPoser();
    // Checked again after the slide, in case an event had been held back and delivered late.
    EXPECT_EQ(quittee->property("clics").toInt(), 1);
    EXPECT_EQ(f.avertissements(), QStringList());
}

TEST_F(Navigation, UnOngletGardeSurvitAuChangementDeBrancheLaSixiemeBrancheNon)
{
    // Both routes load the same file, but each gets its own page object, so the two can be
    // followed separately.
    EcransDesRoutes::enregistrer(QStringLiteral("MoviesPage"), urlPageLongue);
    EcransDesRoutes::enregistrer(QStringLiteral("MovieDetailPage"), urlPageLongue);
    FenetreQml f(application);
    ASSERT_TRUE(f.ok()) << f.erreurs().toStdString();
    routeur().go(QStringLiteral("/movies"));
    laisserPoser();
    // A QPointer becomes null when the page is destroyed, which is how this test tells a kept page
    // from a dropped one.
    QPointer<QQuickItem> films = navigateur(f, 1)->pageDuSommet();
    ASSERT_TRUE(films);
    films->setProperty("contentY", 300);
    routeur().go(QStringLiteral("/search"));
    routeur().push(QStringLiteral("/movie/5"));
    laisserPoser();
    QPointer<QQuickItem> fiche = navigateur(f, 5)->pageDuSommet();
    ASSERT_TRUE(fiche);

    routeur().go(QStringLiteral("/live"));
    laisserPoser();
    EXPECT_TRUE(navigateur(f, 3)->isVisible());
    // Hidden isn't destroyed: the navigator of branch 1 still exists, and so does its page.
    EXPECT_FALSE(navigateur(f, 1)->isVisible());
    ASSERT_TRUE(films) << "a kept tab stays alive while another branch is shown";
    EXPECT_TRUE(attendreQue([&] { return !fiche; })) << "the sixth branch is dropped when left";

    routeur().allerALaBranche(1);
    laisserPoser();
    // The same object comes back, so its scroll position is simply still there, with no restore
    // involved.
    EXPECT_EQ(navigateur(f, 1)->pageDuSommet(), films.data());
    EXPECT_EQ(films->property("contentY").toDouble(), 300);
    routeur().allerALaBranche(5);
    laisserPoser();
    // The router keeps the address of branch 5 even though its pages were destroyed, and a new
    // page is built from that address.
    EXPECT_EQ(routeur().emplacement(), QStringLiteral("/movie/5"));
    ASSERT_NE(navigateur(f, 5), nullptr);
    EXPECT_NE(navigateur(f, 5)->pageDuSommet(), nullptr) << "built anew";
    EcransDesRoutes::oublier(QStringLiteral("MoviesPage"));
}

TEST_F(Navigation, UnePageRevisiteeRetrouveSonDefilement)
{
    EcransDesRoutes::enregistrer(QStringLiteral("SettingsPage"), urlPageLongue);
    FenetreQml f(application);
    ASSERT_TRUE(f.ok()) << f.erreurs().toStdString();
    routeur().go(QStringLiteral("/settings"));
    laisserPoser();
    QPointer<QQuickItem> avant = navigateur(f, 5)->pageDuSommet();
    ASSERT_TRUE(avant);
    avant->setProperty("contentY", 640);
    // Moving the list is enough to record the position, under the address of the page.
    EXPECT_EQ(TorvMemoireDefilement::positionDe(QStringLiteral("/settings")), 640.0);

    routeur().go(QStringLiteral("/settings/general"));
    laisserPoser();
    // Waiting for the old page to be destroyed proves that the position found later comes from the
    // scroll memory and not from a surviving page.
    EXPECT_TRUE(attendreQue([&] { return !avant; })) << "the hub's page was replaced";
    f.taper(Qt::Key_Escape);
    EXPECT_EQ(routeur().emplacement(), QStringLiteral("/settings"));
    QPointer<QQuickItem> apres = navigateur(f, 5)->pageDuSommet();
    ASSERT_TRUE(apres);
    // The position comes back once the page is laid out (later on a loaded machine).
    EXPECT_TRUE(attendreQue([&] { return apres && !TorvMemoireDefilement::reposeEnAttente(); }));
    // Checked again because the wait processes events, and the page could have gone in the
    // meantime.
    ASSERT_TRUE(apres);
    EXPECT_EQ(apres->property("contentY").toDouble(), 640);

    // Scrolled back to the top, the page forgets its position.
    apres->setProperty("contentY", 0);
    EXPECT_FALSE(TorvMemoireDefilement::positionDe(QStringLiteral("/settings")));
}

TEST_F(Navigation, LesNavigateursRapportentAuxObservateurs)
{
    auto instrument = std::make_shared<InstrumentFactice>();
    // The instrument is installed before the window is built, otherwise the very first push would
    // go unreported.
    installerInstrumentDeNavigation(instrument);
    FenetreQml f(application);
    ASSERT_TRUE(f.ok()) << f.erreurs().toStdString();
    EXPECT_EQ(instrument->rapports, QStringList{"push / -"}); // the shell's own page has no name

    routeur().go(QStringLiteral("/search"));
    routeur().push(QStringLiteral("/movie/5"));
    laisserPoser();
    routeur().pop();
    // Each report gives the event, the page now in front and the other page involved, with "-"
    // when that one has no name. mid(1) skips the report from the start of the window.
    EXPECT_EQ(instrument->rapports.mid(1), (QStringList{"push /search -", "push /movie/5 /search", "pop /search /movie/5"}));

    // The player opened above the quit dialog: closing it names the page that
    // was current under the dialog.
    routeur().go(QStringLiteral("/"));
    f.taper(Qt::Key_Escape);
    ASSERT_EQ(TorvCouches::dialoguesOuverts(), 1);
    // The list is emptied so that only the player's own reports are compared.
    instrument->rapports.clear();
    instrument->courante = QStringLiteral("/");
    routeur().push(QStringLiteral("/player"), QVariant::fromValue(PlayLoad{}));
    // The name of the current page is set aside when the player opens. What lies directly beneath
    // is the dialog, which has no name, hence "-" in the push report; the pop then uses the name
    // set aside and says "/".
    EXPECT_EQ(routeur().observateur(TorvRouteur::racine).nomsRetenus(), QStringList{"/"});
    routeur().pop();
    EXPECT_EQ(instrument->rapports, (QStringList{"push /player -", "pop / /player"}));
    installerInstrumentDeNavigation(nullptr);
}

TEST_F(Navigation, UnEcranQuiNavigueDesSaConstruction)
{
    ConditionsDeRedirection::definirEnMemoire(faits(true, false, false));
    FenetreQml f(application);
    ASSERT_TRUE(f.ok()) << f.erreurs().toStdString();
    EXPECT_EQ(ecranAuSommet(f, -1), QStringLiteral("ChargementPage"));
    // The loading page has to be left first, so that the next visit to "/" builds it again from
    // the screen registered below.
    routeur().go(QStringLiteral("/onboarding"));

    // A launch screen that has nothing to do moves on while it is being built.
    QFile fichier(chemin(QStringLiteral("Lancement.qml")));
    ASSERT_TRUE(fichier.open(QIODevice::WriteOnly));
    // go is called while the page is still being created, so a second navigation starts inside the
    // first. The motif in the query shows that the final address came from this page.
    fichier.write("import QtQuick\nimport Quelso\nItem { Component.onCompleted: TorvRouteur.go(\"/onboarding?motif=vide\") }\n");
    // This file object lives until the end of the test, so it must be closed by hand for the
    // content to be on disk when the page loads.
    fichier.close();
    EcransDesRoutes::enregistrer(QStringLiteral("ChargementPage"), QUrl::fromLocalFile(fichier.fileName()));
    routeur().go(QStringLiteral("/"));
    laisserPoser();
    EXPECT_EQ(routeur().emplacement(), QStringLiteral("/onboarding?motif=vide"));
    TorvNavigateur *racine = navigateur(f, -1);
    EXPECT_EQ(ecranAuSommet(f, -1), QStringLiteral("OnboardingPage"));
    // The page that moved on must not stay in the pile beneath onboarding: one page, not two.
    EXPECT_EQ(racine->nombreDePages(), 1);
    // The page that gave way is hidden once its slide has ended.
    const auto cadresVisibles = [&] {
        // This counts the navigator's visual children, not its pile, so a frame that has left the
        // pile but is still shown would be found.
        int n = 0;
        for (QQuickItem *enfant : racine->childItems())
            n += enfant->isVisible();
        return n;
    };
    EXPECT_TRUE(QTest::qWaitFor([&] { return cadresVisibles() == 1; }, 5000))
        << "no page left behind on screen: " << cadresVisibles() << " shown";
    EcransDesRoutes::oublier(QStringLiteral("ChargementPage"));
}
