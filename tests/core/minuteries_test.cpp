// labels: unit
// The real timer source of a thread (Qt timers of its loop) and the one-shot
// signal that coroutines wait on.
#include "core/minuteries.h"
#include "core/signal_ou_delai.h"
#include "support/boucle_du_fil.h"

#include <QObject>
#include <QTimer>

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

// A wait for a signal or a delay: the signal first, the delay first, and both in
// the same turn of the loop. A signal that comes once the wait is over reaches
// nothing of it (the wait made with qCoro's awaiter ran a queued call on its
// freed timer then).
TEST(Minuteries, UnSignalOuUnDelaiSelonLePremierVenu)
{
    QObject emetteur;
    int noms = 0;
    const auto nommer = [&] { emetteur.setObjectName(QString::number(++noms)); };

    QTimer::singleShot(10ms, &emetteur, nommer);
    EXPECT_TRUE(QCoro::waitFor(signalOuDelai(&emetteur, &QObject::objectNameChanged, 5s)));

    EXPECT_FALSE(QCoro::waitFor(signalOuDelai(&emetteur, &QObject::objectNameChanged, 20ms)));
    nommer();

    for (int i = 0; i < 20; ++i) {
        QTimer::singleShot(5ms, &emetteur, nommer);
        QCoro::waitFor(signalOuDelai(&emetteur, &QObject::objectNameChanged, 5ms));
        nommer();
    }
    // The late calls of those waits, if any were queued, run now.
    EXPECT_FALSE(tournerJusqua([] { return false; }, 50));
    QTimer::singleShot(0ms, &emetteur, nommer);
    EXPECT_TRUE(QCoro::waitFor(signalOuDelai(&emetteur, &QObject::objectNameChanged, 5s)));
}

} // namespace
