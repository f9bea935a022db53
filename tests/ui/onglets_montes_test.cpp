// labels: ui
// The kept-alive tabs in a real window with the real router: a hidden tab's
// timers stop and its data waits at its gate while the others go on; pushed
// pages of a left tab are trimmed; a quick return never freezes; a resize
// does not lay a frozen page out; memory ceilings and pressure notices release
// hidden tabs; the focus each tab had is given back.
#include "app/navigateur.h"
#include "app/observateur_navigation.h"
#include "app/onglets_montes.h"
#include "platform/focus_parcours_gui.h"
#include "platform/mesures_systeme.h"
#include "platform/pression_memoire_gui.h"
#include "support/instrument_factice_gui.h"
#include "support/scene_de_la_coquille_gui.h"

#include <QTest>
#include <gtest/gtest.h>

using namespace quelso;
using namespace quelso::test;

namespace {

class OngletsMontesTest : public SceneDeLaCoquille
{
protected:
    BrancheOnglet *onglet(int b) const
    {
        return qobject_cast<BrancheOnglet *>(m_fenetre->item(QStringLiteral("onglet%1").arg(b)));
    }
    QQuickItem *element(int branche, const char *nom) const
    {
        QQuickItem *p = page(branche);
        return p ? p->findChild<QQuickItem *>(QString::fromLatin1(nom)) : nullptr;
    }
};

} // namespace

TEST_F(OngletsMontesTest, UnOngletCacheSArreteSeFigeEtRepartAuRetour)
{
    ouvrir();
    routeur().go(QStringLiteral("/movies"));
    laisserPoser();
    QPointer<QQuickItem> films = page(1);
    ASSERT_TRUE(films);
    EXPECT_GT(entier(films, "ticks"), 0);
    EXPECT_EQ(entier(films, "caches"), 0);

    routeur().go(QStringLiteral("/live"));
    EXPECT_FALSE(onglet(1)->isVisible()) << "hidden at once";
    EXPECT_EQ(entier(films, "caches"), 1);
    ASSERT_TRUE(attendreQue([&] { return onglet(1)->gelee(); })) << "frozen after two frames";
    EXPECT_FALSE(onglet(1)->tickers());
    const int figes = entier(films, "ticks");
    const int largeurs = entier(films, "largeurs");

    // Frozen: data waits (the latest per source) while the shown tab takes it.
    changerLaSource(1);
    changerLaSource(2);
    EXPECT_EQ(entier(page(3), "valeur"), 2);
    EXPECT_EQ(entier(page(3), "appliques"), 2);
    EXPECT_EQ(entier(films, "appliques"), 0);
    // A resize does not lay the hidden page out.
    fenetre().fenetre()->resize(1000, 700);
    QTest::qWait(300);
    EXPECT_EQ(entier(films, "ticks"), figes) << "no tick while hidden";
    EXPECT_EQ(entier(films, "largeurs"), largeurs);
    EXPECT_NE(entier(page(3), "largeurs"), 0);

    routeur().allerALaBranche(1);
    EXPECT_TRUE(onglet(1)->isVisible());
    EXPECT_EQ(page(1), films.data()) << "the same page, kept alive";
    EXPECT_EQ(entier(films, "reapparus"), 1);
    EXPECT_EQ(entier(films, "appliques"), 1) << "the kept change applies once";
    EXPECT_EQ(entier(films, "valeur"), 2);
    EXPECT_EQ(films->width(), navigateur(1)->width()) << "follows the new size when shown";
    EXPECT_TRUE(attendreQue([&] { return entier(films, "ticks") > figes; })) << "ticks again after its entrance";
}

TEST_F(OngletsMontesTest, LesPagesPousseesDUnOngletQuitteSontRetirees)
{
    ouvrir();
    routeur().go(QStringLiteral("/movies"));
    for (int i = 0; i < 70; ++i)
        routeur().push(QStringLiteral("/movies"));
    laisserPoser();
    auto *films = qobject_cast<TorvNavigateur *>(navigateur(1));
    ASSERT_EQ(films->nombreDePages(), 71);
    QPointer<QQuickItem> premiere = films->page(QStringLiteral("/movies"));

    // Away and back in the same frame: nothing is trimmed, nothing freezes.
    bool gelee = false;
    QObject::connect(onglet(1), &BrancheOnglet::etatChange, onglet(1), [&] { gelee = gelee || onglet(1)->gelee(); });
    routeur().go(QStringLiteral("/live"));
    routeur().allerALaBranche(1);
    laisserPoser();
    EXPECT_EQ(films->nombreDePages(), 71);
    EXPECT_FALSE(gelee);
    EXPECT_TRUE(onglet(1)->tickers());

    routeur().go(QStringLiteral("/live"));
    ASSERT_TRUE(attendreQue([&] { return films->nombreDePages() == 7; }));
    EXPECT_EQ(films->page(QStringLiteral("/movies")), premiere.data()) << "the tab's own page stays";
    EXPECT_TRUE(attendreQue([&] {
        return journalContient(QStringLiteral("onglets: 64 page(s) poussee(s) retiree(s) de l onglet quitte (1)"));
    }));
    routeur().allerALaBranche(1);
    laisserPoser();
    EXPECT_EQ(films->nombreDePages(), 7);
}

TEST_F(OngletsMontesTest, LaMemoireEtLaPressionLiberentLesOngletsCaches)
{
    auto instrument = std::make_shared<InstrumentFactice>();
    installerInstrumentDeNavigation(instrument);
    MesuresSystemeFactices mesures;
    poserMesuresSysteme(&mesures);
    ouvrir();
    EXPECT_FALSE(EtatDesOnglets::plafondMemoire()) << "no figure, no ceiling";
    // Only the shown tab is alive: a notice has nothing to give back.
    PressionMemoire::signaler();
    routeur().go(QStringLiteral("/movies"));
    laisserPoser();
    routeur().go(QStringLiteral("/"));
    laisserPoser();
    EXPECT_EQ(instrument->rapports.filter(QStringLiteral("onglet ")), QStringList{"onglet / -"});
    routeur().go(QStringLiteral("/movies"));
    laisserPoser();

    PressionMemoire::signaler();
    EXPECT_TRUE(attendreQue([&] { return navigateur(0) == nullptr; })) << "the hidden home tab is dropped";
    EXPECT_TRUE(attendreQue([&] { return journalContient(QStringLiteral("onglets: 1 onglet(s) cache(s) libere(s) (signal du systeme)")); }));
    instrument->rapports.clear();
    routeur().go(QStringLiteral("/"));
    ASSERT_TRUE(attendreQue([&] { return page(0) != nullptr; }));
    EXPECT_EQ(entier(page(0), "reapparus"), 0) << "built anew";
    EXPECT_TRUE(instrument->rapports.filter(QStringLiteral("onglet ")).isEmpty());

    // A tiny machine: any switch is above a fifth of its memory; home and films are hidden.
    mesures.memoire = 1 << 20;
    EXPECT_EQ(EtatDesOnglets::plafondMemoire(), qint64(209715));
    routeur().go(QStringLiteral("/guide"));
    EXPECT_TRUE(attendreQue([&] {
        const QStringList lignes = journal().filter(QStringLiteral("onglets: 2 onglet(s) cache(s) libere(s) (memoire "));
        return lignes.size() == 1 && lignes.first().endsWith(QStringLiteral(" Mo > plafond 0 Mo)"));
    }));
    EXPECT_EQ(navigateur(1), nullptr);
    poserMesuresSysteme(nullptr);
    installerInstrumentDeNavigation(nullptr);
    EXPECT_EQ(journal().filter(QStringLiteral("libere(s)")).size(), 2) << "nothing to release logs nothing";
}

TEST_F(OngletsMontesTest, LeFocusDUnOngletEstRenduEtLesPagesHorsOngletSontVisibles)
{
    ouvrir();
    QQuickItem *bas = element(0, "bas");
    ASSERT_NE(bas, nullptr);
    Parcours::focaliser(bas);
    EXPECT_EQ(EtatDesOnglets::priseARendre(), bas);
    EXPECT_EQ(visibiliteDOnglet(bas), onglet(0)->visibilite());
    EXPECT_TRUE(visibiliteDOnglet(bas)->valeur());

    // Scrolled off screen: nothing to give back.
    page(0)->setY(-2000);
    EXPECT_EQ(EtatDesOnglets::priseARendre(), nullptr);
    page(0)->setY(0);
    routeur().go(QStringLiteral("/movies"));
    laisserPoser();
    EXPECT_EQ(EtatDesOnglets::priseARendre(), nullptr) << "nothing focused in the films tab yet";
    routeur().go(QStringLiteral("/"));
    laisserPoser();
    EXPECT_EQ(EtatDesOnglets::priseARendre(), bas);

    // A page outside the kept tabs: always visible, no hooks.
    QQuickItem libre;
    auto *etat = qobject_cast<EtatDOngletMonte *>(qmlAttachedPropertiesObject<OngletMonte>(&libre, true));
    ASSERT_NE(etat, nullptr);
    EXPECT_TRUE(etat->ongletVisible());
    EXPECT_TRUE(etat->tickers());
    EXPECT_EQ(visibiliteDOnglet(&libre), nullptr);
    int appliques = 0;
    etat->livrer(QStringLiteral("x"), [&] { ++appliques; });
    EXPECT_EQ(appliques, 1);
}
