// labels: ui
// The menu bar in a real shell: which destination is lit, labels or icons by
// the width given, the split bar with its Back pill and low pill, the prefetch
// when resting on channels or guide, and the arrow keys between the page and
// the bar (desk) or the rail (television), in French and English.
#include "app/conteneur_de_l_application.h"
#include "app/couches.h"
#include "app/suite_du_demarrage.h"
#include "app/reglages_interface.h"
#include "app/retour_dans_la_barre.h"
#include "app/shell_menu.h"
#include "app/televiseur.h"
#include "core/db.h"
#include "platform/focus_crochets_gui.h"
#include "platform/focus_parcours_gui.h"
#include "support/capture_gui.h"
#include "support/scene_de_la_coquille_gui.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFont>
#include <QQmlEngine>
#include <QTest>
#include <gtest/gtest.h>

using namespace quelso;
using namespace quelso::test;

namespace {

// Cases open the shell first, then reach its items by object name through the helpers. Those
// helpers go through `m_fenetre`, so they cannot be called before `ouvrir` or after the window is
// reset.
class Menu : public SceneDeLaCoquille
{
protected:
    void TearDown() override
    {
        // Only a case that made its own container has a catalogue here. The teardown order
        // matters: the window goes first because its pages use the container, then the container,
        // which was given a raw pointer to the catalogue, and the catalogue last.
        if (db_) {
            m_fenetre.reset();
            fermerLeConteneur();
            db_.reset();
        }
        // The published Back and the television flag are shared by the whole process, not owned by
        // the window, so they would leak into the next case if left set.
        RetourDansLaBarre::instance()->effacer();
        Televiseur::definir(false);
        SceneDeLaCoquille::TearDown();
    }
    QQuickItem *menuItem(const QString &nom) const { return m_fenetre->item(nom); }
    // Gives null both when the branch has no page yet and when the page has no such item, so a
    // case can poll it while a page is still being built. Branch 0 is the home page and branch 4
    // the guide.
    QQuickItem *dansLaPage(int branche, const char *nom) const
    {
        QQuickItem *p = page(branche);
        return p ? p->findChild<QQuickItem *>(QString::fromLatin1(nom)) : nullptr;
    }
    // The first item of that name inside `racine`.
    static QQuickItem *dans(QQuickItem *racine, const QString &nom)
    {
        return racine ? racine->findChild<QQuickItem *>(nom) : nullptr;
    }
    QQuickItem *barre() const { return menuItem(QStringLiteral("barreDuMenu")); }
    QQuickItem *focus() const { return m_fenetre->focus(); }

    // The catalogue file and engine of the container a case makes.
    std::unique_ptr<TorvDb> db_;
    // Handed to the container when it is created. It is a member and not a local of the case
    // because the container is closed only in `TearDown`, after the case's body has returned.
    QQmlEngine moteur_;
    // A null item counts as outside the bar, so a lost focus fails a check that expects the bar.
    // The bar itself must exist: it is used without a check.
    bool dansLaBarre(QQuickItem *item) const { return item && barre()->isAncestorOf(item); }
    void cliquer(QQuickItem *item)
    {
        // The centre is mapped to the scene because the mouse events are sent to the window, not
        // to the item. The item must already be laid out, or the click lands elsewhere.
        const QPoint centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint();
        QTest::mouseClick(m_fenetre->fenetre(), Qt::LeftButton, {}, centre);
    }
    void survoler(QQuickItem *item)
    {
        // Moves the pointer with no button pressed, so only the hover rules react.
        m_fenetre->deplacerSouris(item->mapToScene(QPointF(item->width() / 2, item->height() / 2)));
    }
};

} // namespace

TEST(RegleDuMenu, DestinationAllumeeParLEmplacement)
{
    struct Cas
    {
        const char *emplacement;
        const char *allumee; // "" for none
    };
    for (const Cas &c : {Cas{"/", "/"}, Cas{"/movie/12", "/movies"}, Cas{"/movies", "/movies"},
                         Cas{"/series/7", "/series"}, Cas{"/live", "/live"}, Cas{"/guide", "/guide"},
                         Cas{"/settings/general", ""}, Cas{"/search", ""}, Cas{"/person/x", ""}}) {
        // All the lit tabs are gathered and joined, so two lit at once would give "/,/movies" and
        // fail just as none would. This matters for "/", which is a prefix of the other routes yet
        // must light on its own location only.
        QStringList allumees;
        for (const NavItem &item : NavItem::liste())
            if (ongletAllume(item.route, QString::fromLatin1(c.emplacement)))
                allumees << item.route;
        EXPECT_EQ(allumees.join(u','), QString::fromLatin1(c.allumee)) << c.emplacement;
    }
}

TEST(RegleDuMenu, LargeursDeLaBarreScindee)
{
    // k = 1: the row with a Back pill needs 32 + 226 + 4 × 10 + 12 at its tightest.
    EXPECT_DOUBLE_EQ(MesuresDuMenu::coeurAvecRetour(1), 226);
    EXPECT_DOUBLE_EQ(MesuresDuMenu::besoinRangee(1), 44 + 44 + 132 + 2 * 28);
    EXPECT_DOUBLE_EQ(MesuresDuMenu::besoinMinimal(1), 310);
    struct Cas
    {
        double offerte, marge, cote, largeur;
    };
    // The margins shrink first (not below 9), then the side gaps (not below 16).
    for (const Cas &c : {Cas{-1, 13, 22, 426}, Cas{1000, 13, 22, 1000}, Cas{338, 13, 22, 338},
                         Cas{330, 11, 22, 330}, Cas{320, 9, 21, 320}, Cas{300, 9, 16, 310}}) {
        // Four margins and two side gaps absorb the shortage. From 338, at 330 the margins give 4
        // × 2 = 8. At 320 they give 4 × 4 = 16 and the gaps the last 2, one each. At 300 both are
        // at their floors, 338 - 16 - 12 = 310, so the row stays wider than the width offered.
        // With -1, no limit, it takes its natural 426, and a larger offer is filled without
        // widening the margins.
        const auto r = MesuresDuMenu::avecRetour(c.offerte, 1);
        EXPECT_DOUBLE_EQ(r.marge, c.marge) << c.offerte;
        EXPECT_DOUBLE_EQ(r.cote, c.cote) << c.offerte;
        EXPECT_DOUBLE_EQ(r.largeur, c.largeur) << c.offerte;
    }
}

TEST_F(Menu, LaBarreAllumeSaDestinationEtPasseAuxIconesAuPixelPres)
{
    // The language is set before the window opens, and the window is dropped at the end of the
    // round, so each language gets a shell built from scratch.
    for (const QString &langue : {QStringLiteral("fr"), QStringLiteral("en")}) {
        ReglagesInterface::instance()->definirEnMemoire(langue, QStringLiteral("auto"));
        ouvrir();
        const bool fr = langue == QLatin1String("fr");
        QQuickItem *films = menuItem(QStringLiteral("destination:/movies"));
        ASSERT_NE(films, nullptr);
        // A film's own page is not a destination, yet it must light Films and leave Home unlit.
        routeur().go(QStringLiteral("/movie/12"));
        laisserPoser();
        EXPECT_TRUE(films->property("allume").toBool());
        EXPECT_FALSE(menuItem(QStringLiteral("destination:/"))->property("allume").toBool());
        EXPECT_EQ(films->property("label").toString(), fr ? QStringLiteral("Films") : QStringLiteral("Movies"));
        routeur().go(QStringLiteral("/settings/general"));
        laisserPoser();
        // The action's object name carries its translated label, so the lookup itself depends on
        // the language. Settings belongs to no destination and is marked by its own action button
        // instead.
        const QString reglages = fr ? QStringLiteral("action:Réglages") : QStringLiteral("action:Settings");
        EXPECT_TRUE(dans(barre(), reglages)->property("actif").toBool());
        routeur().go(QStringLiteral("/live"));
        laisserPoser();
        enregistrerCapture(capturerFenetre(fenetre().fenetre()), QStringLiteral("menu_barre_") + langue);

        // The capsule shows its labels exactly while their width fits.
        QQuickItem *capsule = dans(barre(), QStringLiteral("torv-chrome-pilule"));
        TorvNav regles;
        // The threshold is asked of the menu's own rule and not written as a number, since it
        // depends on the language and on the fonts. The test then offers exactly that width and
        // one pixel less.
        const double besoin = regles.largeurNecessaire(capsule, true, true);
        capsule->setProperty("offerte", besoin);
        EXPECT_TRUE(capsule->property("libelles").toBool());
        EXPECT_NEAR(capsule->width(), besoin, 0.01) << "the laid-out capsule is the width it asked for";
        capsule->setProperty("offerte", besoin - 1);
        EXPECT_FALSE(capsule->property("libelles").toBool());
        EXPECT_TRUE(films->property("iconesSeules").toBool());
        // A negative width means no limit, not no room.
        capsule->setProperty("offerte", -1);
        EXPECT_TRUE(capsule->property("libelles").toBool()) << "unbounded shows labels";
        m_fenetre.reset();
    }
}

// The labels follow the living-room display as it is turned on and off, and
// a language switch in between makes no difference: 15 on a desk, 18 × k in
// the living room (k = 4/3 for a 1280 × 800 window).
TEST_F(Menu, LesLibellesDeLaBarreSuiventLeSalonMemeApresUnChangementDeLangue)
{
    ReglagesInterface::instance()->definirEnMemoire(QStringLiteral("en"), QStringLiteral("off"));
    ouvrir(1280, 800, true);
    // The label is looked up again at each call, so no pointer is kept across a change of language
    // or of display, either of which may rebuild the tabs.
    const auto libelle = [&] {
        QQuickItem *films = menuItem(QStringLiteral("destination:/movies"));
        return films ? dans(films, QStringLiteral("libelleDeDestination")) : nullptr;
    };
    // Gives -1 while the label cannot be found, which matches none of the expected sizes, so the
    // waiting loop below goes on instead of crashing.
    const auto taille = [&] { return libelle() ? libelle()->property("font").value<QFont>().pixelSize() : -1; };
    // The tab holds its label with the item's margins (16 × k each side) and
    // the focus wrapper's 6; the tab measures the label at its lit weight, a
    // few percent wider.
    const auto tabAJuste = [&](double k) {
        QQuickItem *films = menuItem(QStringLiteral("destination:/movies"));
        if (!films || !libelle())
            return false;
        // What is left of the tab's width once the label, both margins and the wrapper are taken
        // off. At k = 1 that is the label plus 38, at k = 4/3 the label plus about 48.7. One pixel
        // below is allowed for rounding, and about a tenth of the label above for the heavier lit
        // weight; more would mean a tab still sized for another language or display.
        const double ecart = films->width() - (libelle()->implicitWidth() + 32 * k + 6);
        return ecart > -1 && ecart < 0.1 * libelle()->implicitWidth() + 1;
    };
    ASSERT_TRUE(libelle());
    EXPECT_EQ(taille(), 15);
    EXPECT_TRUE(tabAJuste(1));
    // Kept to compare with the width after the round trip, once both settings are back to their
    // first values.
    const double largeurAuBureau = barre()->width();

    struct Etape
    {
        const char *langue, *salon;
        int taille;
        double k;
    };
    // Each step changes one setting only, starting from English on the desk. The language is
    // switched and switched back within each display mode, so a size lost by the language change
    // shows up apart from one lost by the display change.
    for (const Etape &e : {Etape{"en", "on", 24, 4.0 / 3}, Etape{"fr", "on", 24, 4.0 / 3}, Etape{"en", "on", 24, 4.0 / 3},
                           Etape{"en", "off", 15, 1}, Etape{"fr", "off", 15, 1}, Etape{"en", "off", 15, 1}}) {
        ReglagesInterface::instance()->definirEnMemoire(QString::fromLatin1(e.langue), QString::fromLatin1(e.salon));
        laisserPoser();
        // The size is waited for because it may settle after the setting changes. The tab's fit is
        // read only afterwards, when the label has its final size.
        EXPECT_TRUE(attendreQue([&] { return taille() == e.taille; }, 2000))
            << e.langue << " " << e.salon << ": label size " << taille();
        EXPECT_TRUE(tabAJuste(e.k)) << e.langue << " " << e.salon << ": the tab does not fit its label";
    }
    enregistrerCapture(capturerFenetre(fenetre().fenetre()), QStringLiteral("menu_apres_salon_et_langue"));
    EXPECT_NEAR(barre()->width(), largeurAuBureau, 1) << "back on the desk, the bar is as wide as at first";
}

TEST_F(Menu, LaBarreScindeeMontreLeRetourPublieEtCacheLaPiluleBasseSousLeClavier)
{
    ouvrir(560);
    // At 560 wide the destinations leave the top bar for a pill of their own at the bottom of the
    // window, while the profile keeps a pill at the top until a Back is published.
    QQuickItem *basse = menuItem(QStringLiteral("piluleBasse"));
    ASSERT_NE(basse, nullptr);
    EXPECT_TRUE(basse->isVisible()) << "a narrow window splits the bar";
    EXPECT_NE(dans(barre(), QStringLiteral("piluleDuProfil")), nullptr);
    EXPECT_GT(basse->y(), 600);

    int retours = 0;
    // The first argument names the owner of the Back. The same value is needed later to withdraw
    // it, and the callback runs on a press.
    RetourDansLaBarre::instance()->poser(this, [&] { ++retours; });
    ASSERT_TRUE(attendreQue([&] { return dans(barre(), QStringLiteral("piluleDuRetour")) != nullptr; }));
    QQuickItem *droite = dans(barre(), QStringLiteral("piluleDesActions"));
    QQuickItem *avatar = nullptr;
    // Several avatars can carry this name, hidden ones included, so only a visible one proves that
    // the profile button is now among the actions.
    for (QQuickItem *a : droite->findChildren<QQuickItem *>(QStringLiteral("torv-chrome-avatar")))
        if (a->isVisible())
            avatar = a;
    EXPECT_NE(avatar, nullptr) << "the profile button moved beside the actions";
    laisserPoser();
    enregistrerCapture(capturerFenetre(fenetre().fenetre()), QStringLiteral("menu_scinde_retour"));
    cliquer(dans(barre(), QStringLiteral("action:Retour")));
    EXPECT_EQ(retours, 1);
    // An owner other than the one that published, here null, must leave the Back in place.
    // Otherwise a page that closes late could wipe the Back of the page that replaced it.
    RetourDansLaBarre::instance()->effacerSi(static_cast<const void *>(nullptr));
    EXPECT_TRUE(RetourDansLaBarre::instance()->present()) << "only its owner clears it";
    RetourDansLaBarre::instance()->effacerSi(this);
    EXPECT_TRUE(attendreQue([&] { return dans(barre(), QStringLiteral("piluleDuProfil")) != nullptr; }));

    // The menu's state is reached through an item inside it. Setting the flag by hand stands for a
    // keyboard on screen, and the pill must hide at once, with no wait.
    QObject *menu = EtatDuMenu::de(basse);
    menu->setProperty("clavier", true);
    EXPECT_FALSE(basse->isVisible()) << "an on-screen keyboard hides the low pill";
}

// Notes the routes approached, in place of the live memory's prefetch.
class ApprocheNotee final : public ApprocheDuDirect {
public:
    explicit ApprocheNotee(QStringList &approches) : approches_(approches) {}
    // Routes are appended, repeats included, so a second prefetch of the same route shows as a
    // second entry.
    void approcher(const QString &route) override { approches_ << route; }

private:
    QStringList &approches_;
};

TEST_F(Menu, ReposerSurChainesPrechargeLeDirect)
{
    QStringList approches;
    // A container of the program whose approach notes what it is asked.
    db_ = TorvDb::open(chemin());
    creerLeConteneur(ValeursDuConteneur{chemin(), chemin(), db_.get()}, moteur_);
    // The replacement is made after the container exists and before the shell opens, so the menu
    // gets the recording object the first time it asks for one.
    conteneurCourant()->remplacer(approcheDuDirectProvider,
                                  [&](Creation &) { return std::make_shared<ApprocheNotee>(approches); });
    // The shell's pages as in the other cases, whatever the file holds.
    ConditionsDeRedirection::definirEnMemoire({true, true, true});
    ouvrir();
    QQuickItem *chaines = menuItem(QStringLiteral("destination:/live"));
    QQuickItem *films = menuItem(QStringLiteral("destination:/movies"));
    // An item of the page serves as a place to rest the pointer away from the menu.
    QQuickItem *vide = dansLaPage(0, "bas");

    // Passing over it: no prefetch.
    survoler(chaines);
    survoler(vide);
    // Twice the 100 ms delay, so a timer left running after the pointer moved on would have fired
    // by now.
    QTest::qWait(200);
    EXPECT_TRUE(approches.isEmpty());
    // Resting on it: one after 100 ms.
    survoler(chaines);
    EXPECT_TRUE(attendreQue([&] { return approches.size() == 1; }));
    // Past a second delay with the pointer still resting: the prefetch must not repeat.
    QTest::qWait(150);
    EXPECT_EQ(approches, QStringList{"/live"});
    survoler(vide);
    // A press prefetches at once.
    approches.clear();
    // Only the press is sent here and the list is read with no wait, which tells a prefetch on
    // press from one that waits for the hover delay or for the whole click.
    QTest::mousePress(fenetre().fenetre(), Qt::LeftButton, {},
                      chaines->mapToScene(QPointF(chaines->width() / 2, chaines->height() / 2)).toPoint());
    EXPECT_EQ(approches, QStringList{"/live"});
    // The release at the same point completes the click, and only then is the route checked.
    QTest::mouseRelease(fenetre().fenetre(), Qt::LeftButton, {},
                        chaines->mapToScene(QPointF(chaines->width() / 2, chaines->height() / 2)).toPoint());
    EXPECT_EQ(routeur().chemin(), QStringLiteral("/live"));
    // Films have nothing to prefetch.
    approches.clear();
    survoler(films);
    QTest::qWait(250);
    EXPECT_TRUE(approches.isEmpty());
}

TEST_F(Menu, HautEntreDansLaBarreBasRevientALaPage)
{
    ouvrir();
    QQuickItem *haut = dansLaPage(0, "haut");
    QQuickItem *bas = dansLaPage(0, "bas");
    // The focus is placed by code so that the first key starts from a known item.
    Parcours::focaliser(bas);
    fenetre().taper(Qt::Key_Up);
    EXPECT_EQ(focus(), haut) << "inside the page the focus layer moves";
    fenetre().taper(Qt::Key_Up);
    EXPECT_EQ(focus(), menuItem(QStringLiteral("destination:/"))) << "the first bar element";
    fenetre().taper(Qt::Key_Up);
    EXPECT_TRUE(dansLaBarre(focus())) << "up in the bar does nothing";
    fenetre().taper(Qt::Key_Right);
    // Two steps right of Home is Guide. Leaving the bar from an item other than the first makes
    // the later return meaningful, as it could not pass by simply landing on Home again.
    fenetre().taper(Qt::Key_Right);
    QQuickItem *guide = focus();
    EXPECT_EQ(guide, menuItem(QStringLiteral("destination:/guide"))) << (guide ? guide->objectName().toStdString() : "");
    // Remote control mode is on for the picture only and turned off before the keys resume, so the
    // moves below run in the same mode as those above.
    ModeTelecommande::definir(true);
    QTest::qWait(250);
    enregistrerCapture(capturerFenetre(fenetre().fenetre()), QStringLiteral("menu_focus_barre"));
    ModeTelecommande::definir(false);
    fenetre().taper(Qt::Key_Down);
    EXPECT_EQ(focus(), haut) << "back to the page element focused before";
    fenetre().taper(Qt::Key_Up);
    EXPECT_EQ(focus(), guide) << "the bar element focused last";

    // The page element is gone: down finds the nearest one below.
    haut->setVisible(false);
    // The remembered item can no longer take the focus, so the bar must not send it to a hidden
    // item nor keep it.
    fenetre().taper(Qt::Key_Down);
    EXPECT_EQ(focus(), bas);
    haut->setVisible(true);
}

TEST_F(Menu, BarreScindeeBasEntreDansLaPiluleBasse)
{
    ouvrir(560);
    QQuickItem *bas = dansLaPage(0, "bas");
    Parcours::focaliser(bas);
    // Nothing in the page lies below this item, so the key leaves the page for the low pill.
    fenetre().taper(Qt::Key_Down);
    QQuickItem *basse = menuItem(QStringLiteral("piluleBasse"));
    ASSERT_TRUE(focus() && basse->isAncestorOf(focus())) << "down at the bottom enters the low pill";
    fenetre().taper(Qt::Key_Up);
    EXPECT_EQ(focus(), bas) << "up from the low pill returns to the page";
    fenetre().taper(Qt::Key_Up);
    // The first press goes from the lower item to the upper one inside the page, and this one
    // leaves the page for the top bar.
    fenetre().taper(Qt::Key_Up);
    EXPECT_TRUE(dansLaBarre(focus())) << "up at the top enters the top bar";
    fenetre().taper(Qt::Key_Down);
    // The page is identified by exclusion: something has the focus, and it is in neither the top
    // bar nor the low pill.
    EXPECT_TRUE(focus() && !dansLaBarre(focus()) && !basse->isAncestorOf(focus())) << "down from the top bar: the page";
}

TEST_F(Menu, TelevisionLeRailPuisLaPageQuandElleMontreDeQuoiFocaliser)
{
    // Set before the shell opens so that it is built with the rail in place of the bar. `TearDown`
    // puts it back.
    Televiseur::definir(true);
    // A guide page that shows its first element after 1.5 s, and its hero's
    // main action 500 ms later.
    QFile lente(chemin(QStringLiteral("PageLente.qml")));
    ASSERT_TRUE(lente.open(QIODevice::WriteOnly));
    lente.write("import QtQuick\nimport Quelso\nItem { property string ecran; property var etatDeRoute\n"
                "  Timer { interval: 1500; running: true; onTriggered: bouton.visible = true }\n"
                "  Timer { interval: 2000; running: true; onTriggered: action.visible = true }\n"
                "  TorvFocusable { id: bouton; objectName: \"tardif\"; visible: false; x: 300; y: 500; width: 100; height: 40 }\n"
                "  Item { objectName: \"heros.action.principale\"; x: 300; y: 100; width: 120; height: 44\n"
                "    TorvFocusable { id: action; objectName: \"action\"; visible: false; width: 120; height: 44 } } }\n");
    // Closing writes the text out to disk before the page is loaded from that file.
    lente.close();
    // The slow page must take the place of the guide's before the guide is first visited. The
    // registration lasts beyond the window, so the case withdraws it at its end.
    EcransDesRoutes::enregistrer(QStringLiteral("GuidePage"), QUrl::fromLocalFile(lente.fileName()));
    ouvrir();
    QObject *menu = EtatDuMenu::de(menuItem(QStringLiteral("railDuMenu")));
    ASSERT_TRUE(menu->property("rail").toBool());

    QQuickItem *gauche = dansLaPage(0, "haut");
    Parcours::focaliser(gauche);
    fenetre().taper(Qt::Key_Left);
    QQuickItem *accueil = focus();
    ASSERT_TRUE(accueil && menuItem(QStringLiteral("torv-rail-/"))->isAncestorOf(accueil))
        << "left at the page edge focuses the lit rail row";
    EXPECT_TRUE(menu->property("deploiement").toBool());
    enregistrerCapture(capturerFenetre(fenetre().fenetre()), QStringLiteral("menu_rail"));
    fenetre().taper(Qt::Key_Right);
    EXPECT_EQ(focus(), gauche) << "right gives the focus back to the page";
    fenetre().taper(Qt::Key_Left);
    // Back is used up by the rail: the route has not changed and no dialog has opened, so the
    // press did not go on to the page.
    fenetre().taper(Qt::Key_Escape);
    EXPECT_EQ(focus(), gauche) << "Back in the rail only closes it";
    EXPECT_EQ(routeur().chemin(), QStringLiteral("/"));
    EXPECT_EQ(TorvCouches::dialoguesOuverts(), 0);

    // A rail choice whose page needs 1.5 s: the focus waits on the row.
    fenetre().taper(Qt::Key_Left);
    fenetre().taper(Qt::Key_Down);
    // Two rows down from Home is Guide, the row whose page is slow to offer anything to focus.
    fenetre().taper(Qt::Key_Down);
    QQuickItem *ligneGuide = focus();
    ASSERT_TRUE(menuItem(QStringLiteral("torv-rail-/guide"))->isAncestorOf(ligneGuide));
    fenetre().taper(Qt::Key_Return);
    EXPECT_EQ(routeur().chemin(), QStringLiteral("/guide"));
    // Well inside the 1.5 s during which the page has nothing to focus. The route has already
    // changed, so only the focus is held back.
    QTest::qWait(900);
    EXPECT_EQ(focus(), ligneGuide) << "waits on the row while the page has nothing to focus";
    // The page's item is looked up on each try, since the page may not be built when the wait
    // begins.
    ASSERT_TRUE(attendreQue([&] { return focus() == dansLaPage(4, "tardif"); }, 4000));
    QElapsedTimer chrono;
    chrono.start();
    // The hero's action shows up 500 ms after that first grip: it gets the focus at 700 ms.
    ASSERT_TRUE(attendreQue([&] { return focus() == dansLaPage(4, "action"); }, 3000));
    // The action becomes visible about 500 ms after the first grip, so at least 600 shows that the
    // focus did not jump as soon as it appeared. The bound stays under 700 because the clock
    // starts when the polling notices the grip, a little after it happens.
    EXPECT_GE(chrono.elapsed(), 600);
    EcransDesRoutes::oublier(QStringLiteral("GuidePage"));
}
