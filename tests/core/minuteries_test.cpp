// labels: unit
// The real timer source of a thread (Qt timers of its loop) and the one-shot
// signal that coroutines wait on.
#include "core/minuteries.h"
#include "support/boucle_du_fil.h"

#include <gtest/gtest.h>

using namespace quelso;
using namespace quelso::test;
using namespace std::chrono_literals;

namespace {

TEST(Minuteries, ArmeeAnnuleeEtDansLOrdre)
{
    QStringList vus;
    minuteriesDuFil().armer(30ms, [&] { vus << QStringLiteral("30"); });
    const quint64 annulee = minuteriesDuFil().armer(10ms, [&] { vus << QStringLiteral("annulee"); });
    minuteriesDuFil().armer(0ms, [&] { vus << QStringLiteral("0"); });
    EXPECT_TRUE(vus.isEmpty()); // never inside the call
    minuteriesDuFil().annuler(annulee);
    minuteriesDuFil().annuler(987654); // unknown: ignored
    EXPECT_TRUE(tournerJusqua([&] { return vus.size() == 2; }, 2000));
    EXPECT_EQ(vus, (QStringList{QStringLiteral("0"), QStringLiteral("30")}));
}

QCoro::Task<> attendreLeSignal(const Declencheur &signal, bool &repris)
{
    co_await signal;
    repris = true;
}

TEST(Minuteries, LeSignalReprendAuTourSuivant)
{
    Declencheur signal;
    bool repris = false;
    auto attente = attendreLeSignal(signal, repris);
    signal.declencher();
    EXPECT_FALSE(repris); // not under the caller's feet
    EXPECT_TRUE(tournerJusqua([&] { return repris; }, 2000));
    signal.declencher(); // a second time does nothing

    bool apres = false;
    signal.quandDeclenche([&] { apres = true; });
    EXPECT_FALSE(apres);
    EXPECT_TRUE(tournerJusqua([&] { return apres; }, 2000));
}

TEST(Minuteries, PatienterEstInterrompuParLeReveil)
{
    Declencheur reveil;
    auto longue = patienter(10min, reveil);
    minuteriesDuFil().armer(5ms, [&] { reveil.declencher(); });
    EXPECT_FALSE(attendreLaTache(std::move(longue), 2000));
    EXPECT_TRUE(attendreLaTache(patienter(5ms), 2000));
}

} // namespace
