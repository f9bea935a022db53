// labels: net
// The reachability probe against loopback sockets and unresolvable names.
#include "core/net.h"
#include "support/prises.h"
#include "support/serveur_http.h"

#include <QCoro/QCoroFuture>
#include <QCoro/QCoroTask>

#include <gtest/gtest.h>
#include <httplib.h>

#include <chrono>

using namespace quelso;
using namespace std::chrono_literals;

namespace {

using Horloge = std::chrono::steady_clock;

// The steady clock keeps a change of the system time during a test from distorting the bounds
// checked below.
Duree depuis(Horloge::time_point debut) { return std::chrono::duration_cast<Duree>(Horloge::now() - debut); }

QString locale(int port) { return QStringLiteral("http://127.0.0.1:%1/").arg(port); }

TEST(ReseauJoignable, UneListeVideEstFausseSansAttendre)
{
    const auto debut = Horloge::now();
    EXPECT_FALSE(reseauJoignableBloquant({}));
    EXPECT_LT(depuis(debut), 50ms);
}

TEST(ReseauJoignable, UnSeulHoteQuiRepondSuffit)
{
    quelso::test::ServeurHttpLocal serveur;
    const int port = serveur.start();
    // Its port goes into the `[::1]` address of the last case, so that case depends on the IPv6
    // loopback rather than on the HTTP server above.
    const quelso::test::PairBrut v6("", "::1");
    struct Cas {
        const char *nom;
        QStringList adresses;
    };
    // The first case puts a name that cannot resolve (`.invalid` is a reserved domain) ahead of a
    // live host: one failure must not decide the answer.
    const Cas cas[] = {
        {"nom introuvable puis hote", {QStringLiteral("http://x.invalid/"), locale(port)}},
        {"hote seul", {locale(port)}},
        {"IPv6 seule", {QStringLiteral("http://[::1]:%1/").arg(v6.port())}},
    };
    for (const Cas &k : cas) {
        SCOPED_TRACE(k.nom);
        EXPECT_TRUE(reseauJoignableBloquant(k.adresses));
    }
}

TEST(ReseauJoignable, ToutEchoueVitePuisLaLimiteGenerale)
{
    const auto debut = Horloge::now();
    // Three kinds of failure together: a name that does not resolve, a closed port and a text that
    // is no address.
    EXPECT_FALSE(reseauJoignableBloquant(
        {QStringLiteral("http://x.invalid/"), locale(quelso::test::portFerme()), QStringLiteral("pas une adresse")}));
    EXPECT_LT(depuis(debut), 3s);

    // A connection that never completes is bounded by the overall limit.
    quelso::test::EcouteSaturee saturee;
    // A second clock, started after the listener is set up, so that the setup time does not count.
    const auto debutLimite = Horloge::now();
    // Resolution may take 3 s but the whole call 400 ms, so a return before 2 s shows that the
    // total limit cut it.
    EXPECT_FALSE(reseauJoignableBloquant({locale(saturee.port())}, {.resolution = 3s, .total = 400ms}));
    // The lower bound shows that the call really waited, with 50 ms of slack under the 400 ms
    // limit.
    EXPECT_GE(depuis(debutLimite), 350ms);
    EXPECT_LT(depuis(debutLimite), 2s);
}

TEST(ReseauJoignable, LeResultatArriveParUnFutur)
{
    quelso::test::ServeurHttpLocal serveur;
    const int port = serveur.start();
    // The coroutine reads `port` through the closure's captures, so the closure must outlive the
    // task; as a named local it does.
    auto tache = [&]() -> QCoro::Task<bool> {
        QFuture<bool> futur = reseauJoignable({locale(port)});
        co_return co_await futur;
    };
    EXPECT_TRUE(QCoro::waitFor(tache()));
}

TEST(Resolution, DistingueAucuneAdresseDeLaDuree)
{
    const ResultatResolution local = resoudre(QStringLiteral("localhost"), AF_INET, 3s);
    // Stops the test here on failure, because `front()` on an empty list is undefined.
    ASSERT_EQ(local.issue, ResultatResolution::Issue::trouve);
    EXPECT_EQ(local.adresses.front().texte, u"127.0.0.1");

    EXPECT_EQ(resoudre(QStringLiteral("x.invalid"), AF_UNSPEC, 3s).issue, ResultatResolution::Issue::aucune);
    // An IPv6 literal has no IPv4 address, and one of its own family.
    EXPECT_EQ(resoudre(QStringLiteral("[::1]"), AF_INET, 3s).issue, ResultatResolution::Issue::aucune);
    EXPECT_EQ(resoudre(QStringLiteral("[::1]"), AF_UNSPEC, 3s).adresses.front().texte, u"::1");

    // Cancelled before the call: the same lookup that succeeded above must now report the
    // cancellation.
    JetonAnnulation jeton;
    jeton.annuler();
    EXPECT_EQ(resoudre(QStringLiteral("localhost"), AF_INET, 3s, &jeton).issue, ResultatResolution::Issue::annulee);
}

} // namespace
