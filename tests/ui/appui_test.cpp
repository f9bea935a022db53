// labels: unit
// Press-and-hold: a card's pressed look lasts at least 90 ms from the press.
#include "support/fenetre_qml_gui.h"
#include "widgets/appui.h"

#include <QTest>

#include <gtest/gtest.h>

#include <cmath>

using namespace quelso;
using namespace quelso::test;

namespace {

struct Carte
{
    Carte()
    {
        appui.definirHorloge([this] { return maintenantUs; });
    }
    qint64 maintenantUs = 1'000'000;
    AppuiCarte appui;
};

} // namespace

TEST(AppuiCarte, UnClicCourtGardeLAspectEnfonce90msDepuisLAppui)
{
    Carte c;
    c.appui.enfoncer();
    EXPECT_TRUE(c.appui.enfonce());
    c.maintenantUs += 20'000;
    c.appui.relacher();
    EXPECT_TRUE(c.appui.enfonce());
    EXPECT_GE(c.appui.attenteRestanteMs(), 60);
    EXPECT_LE(c.appui.attenteRestanteMs(), 70);
    EXPECT_TRUE(attendreQue([&] { return !c.appui.enfonce(); }, 1000));
}

TEST(AppuiCarte, UnAppuiLongSeRelacheAussitot)
{
    Carte c;
    c.appui.enfoncer();
    c.maintenantUs += 300'000;
    c.appui.relacher();
    EXPECT_FALSE(c.appui.enfonce());
    EXPECT_EQ(c.appui.attenteRestanteMs(), -1);
}

TEST(AppuiCarte, UnSecondAppuiAnnuleLeRelachementEnAttente)
{
    Carte c;
    c.appui.enfoncer();
    c.maintenantUs += 10'000;
    c.appui.relacher();
    c.maintenantUs += 50'000;
    c.appui.enfoncer(); // 50 ms after the quick release
    EXPECT_TRUE(c.appui.enfonce());
    EXPECT_EQ(c.appui.attenteRestanteMs(), -1);
    QTest::qWait(120);
    EXPECT_TRUE(c.appui.enfonce()); // still held: no stale timer cleared it
    c.maintenantUs += 30'000;
    c.appui.relacher(); // again 90 ms from the new press
    EXPECT_GE(c.appui.attenteRestanteMs(), 50);
    EXPECT_LE(c.appui.attenteRestanteMs(), 60);
}

TEST(AppuiCarte, UnAppuiAbandonneSEffaceSansDelai)
{
    Carte c;
    c.appui.enfoncer();
    c.appui.annulerAppui();
    EXPECT_FALSE(c.appui.enfonce());
    c.appui.relacher(); // a release after the cancel does nothing
    EXPECT_FALSE(c.appui.enfonce());
}

TEST(AppuiCarte, CarteDetruiteAvecSonRelachementEnAttente)
{
    auto c = std::make_unique<Carte>();
    c->appui.enfoncer();
    c->appui.relacher();
    c.reset(); // the pending timer goes with the card
    QTest::qWait(120);
    SUCCEED();
}
