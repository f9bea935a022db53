// labels: unit
// The launch gate on this test's event loop: a second press while a launch is
// being prepared does nothing, and the gate opens again however the launch
// ended.
#include "core/erreur.h"
#include "data/demandes/porte_des_lectures.h"
#include "support/boucle_du_fil.h"

#include <gtest/gtest.h>

#include <QCoroFuture>
#include <QPromise>

using namespace quelso;
namespace {

using namespace quelso::test;

// A launch whose preparation lasts until the test ends it.
struct Lancement {
    int lances = 0;
    std::shared_ptr<QPromise<bool>> fin;

    PorteDesLectures::Action action()
    {
        return [this]() -> QCoro::Task<> {
            ++lances;
            fin = std::make_shared<QPromise<bool>>();
            fin->start();
            QFuture<bool> attente = fin->future();
            const bool reussi = co_await attente;
            if (!reussi)
                throw ErreurEtat(QStringLiteral("lecteur indisponible"));
        };
    }
    void terminer(bool reussi)
    {
        fin->addResult(reussi);
        fin->finish();
    }
};

// Presses through the gate; `fini` says when that press completed, and how.
QCoro::Task<> presser(PorteDesLectures &porte, PorteDesLectures::Action action, std::optional<bool> &fini)
{
    try {
        QCoro::Task<> passage = porte.passer(std::move(action));
        co_await std::move(passage);
        fini = true;
    } catch (const ErreurEtat &) {
        fini = false;
    }
}

TEST(PorteDesLectures, UnSeulLancementALaFois)
{
    PorteDesLectures porte;
    Lancement lancement;
    std::optional<bool> premiere;
    std::optional<bool> seconde;
    QCoro::Task<> t1 = presser(porte, lancement.action(), premiere);
    EXPECT_TRUE(porte.occupee());
    tournerJusqua([] { return false; }, 50);
    QCoro::Task<> t2 = presser(porte, lancement.action(), seconde);
    // The second press completes at once, without running its action.
    ASSERT_TRUE(tournerJusqua([&] { return seconde.has_value(); }, 1000));
    EXPECT_EQ(seconde, true);
    EXPECT_FALSE(premiere.has_value());
    EXPECT_EQ(lancement.lances, 1);

    lancement.terminer(true);
    ASSERT_TRUE(tournerJusqua([&] { return premiere.has_value(); }));
    EXPECT_EQ(premiere, true);
    EXPECT_FALSE(porte.occupee());

    // A launch that fails: its caller hears it, and the next press launches.
    std::optional<bool> echouee;
    QCoro::Task<> t3 = presser(porte, lancement.action(), echouee);
    lancement.terminer(false);
    ASSERT_TRUE(tournerJusqua([&] { return echouee.has_value(); }));
    EXPECT_EQ(echouee, false);
    EXPECT_FALSE(porte.occupee());
    std::optional<bool> apres;
    QCoro::Task<> t4 = presser(porte, lancement.action(), apres);
    EXPECT_EQ(lancement.lances, 3);
    lancement.terminer(true);
    ASSERT_TRUE(tournerJusqua([&] { return apres.has_value(); }));
    EXPECT_EQ(apres, true);
}

TEST(PorteDesLectures, LeLancementPeutSurvivreALaPorte)
{
    Lancement lancement;
    std::optional<bool> fini;
    QCoro::Task<> t;
    {
        PorteDesLectures porte;
        t = presser(porte, lancement.action(), fini);
    }
    lancement.terminer(true);
    ASSERT_TRUE(tournerJusqua([&] { return fini.has_value(); }));
    EXPECT_EQ(fini, true);
}

} // namespace
