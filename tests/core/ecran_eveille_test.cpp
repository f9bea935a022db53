// labels: unit
// Keeping the display awake over a private session bus with a screen saver
// of our own: one token per stretch of play, handed back on release, even
// when the release is asked while the token is still on its way.
#include "platform/ecran_eveille.h"
#include "support/boucle_evenements.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QProcess>
#include <QUuid>

#include <gtest/gtest.h>

using namespace quelso;
using namespace quelso::test;

namespace {

// The desktop's side: hands out tokens and records what it was asked.
class EconomiseurDeTest : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.ScreenSaver")

public:
    // Calls in order of arrival, as text, so a test can check the number, the order and the
    // arguments at once.
    QStringList appels;
    // Tokens handed out and not yet given back; an empty list means the display may sleep again.
    QList<uint> actifs;

public slots:
    uint Inhibit(const QString &application, const QString &raison)
    {
        appels << QStringLiteral("Inhibit ") + application + QLatin1Char(' ') + raison;
        // Incremented before use, so tokens start at 1 and are not reused after a release.
        actifs << ++dernier_;
        return dernier_;
    }
    void UnInhibit(uint jeton)
    {
        // Noted before the removal, so a release with an unknown token would still show up in
        // appels.
        appels << QStringLiteral("UnInhibit ") + QString::number(jeton);
        actifs.removeAll(jeton);
    }

private:
    uint dernier_ = 0;
};

class EcranEveilleTest : public ::testing::Test
{
protected:
    // Starts a private bus, reads its address, then puts the fake screen saver on it. The
    // program's side connects later, at the first call of programme().
    void SetUp() override
    {
        bus_.setProgram(QStringLiteral("dbus-daemon"));
        // --nofork keeps the daemon as our direct child, so that TearDown can kill it; the address
        // is printed on its standard output.
        bus_.setArguments({QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address")});
        bus_.start();
        ASSERT_TRUE(bus_.waitForStarted(10000));
        // A wait may end on part of a line, hence the loop: 40 waits of 500 ms, so at most about
        // 20 s.
        for (int i = 0; i < 40 && !bus_.canReadLine(); ++i)
            bus_.waitForReadyRead(500);
        ASSERT_TRUE(bus_.canReadLine());
        adresse_ = QString::fromUtf8(bus_.readLine()).trimmed();
        // Qt keeps connections by name for the whole process; a fresh name stops a test from
        // picking up the connection of an earlier one.
        const QString nom = QUuid::createUuid().toString(QUuid::WithoutBraces);
        cote_bureau_ = QStringLiteral("bureau-") + nom;
        cote_programme_ = QStringLiteral("programme-") + nom;
        QDBusConnection bureau = QDBusConnection::connectToBus(adresse_, cote_bureau_);
        ASSERT_TRUE(bureau.isConnected());
        // The object is registered before the service name, so that whoever sees the name finds
        // the object answering.
        ASSERT_TRUE(bureau.registerObject(QStringLiteral("/org/freedesktop/ScreenSaver"), &economiseur_,
                                          QDBusConnection::ExportAllSlots));
        ASSERT_TRUE(bureau.registerService(QStringLiteral("org.freedesktop.ScreenSaver")));
    }
    void TearDown() override
    {
        // Both connections are closed while the daemon still runs and before economiseur_ is
        // destroyed.
        QDBusConnection::disconnectFromBus(cote_programme_);
        QDBusConnection::disconnectFromBus(cote_bureau_);
        bus_.kill();
        bus_.waitForFinished(5000);
    }
    // Qt returns the existing connection when the name is already known, so repeated calls share
    // one.
    QDBusConnection programme() { return QDBusConnection::connectToBus(adresse_, cote_programme_); }

    QProcess bus_;
    QString adresse_, cote_bureau_, cote_programme_;
    EconomiseurDeTest economiseur_;
};

TEST_F(EcranEveilleTest, UnJetonParPeriodeDeLectureRenduALaFin)
{
    EcranEveilleDBus eveil(programme());
    eveil.garderEveille(true);
    eveil.garderEveille(true);
    // The token comes in an asynchronous reply, and the fake's slots run from this thread's event
    // loop, so the test has to wait.
    ASSERT_TRUE(attendre([&] { return eveil.jeton().has_value(); }, 10000));
    EXPECT_EQ(economiseur_.appels, QStringList{QStringLiteral("Inhibit Quelso Lecture")});
    EXPECT_TRUE(eveil.eveille());

    eveil.garderEveille(false);
    eveil.garderEveille(false);
    ASSERT_TRUE(attendre([&] { return economiseur_.actifs.isEmpty(); }, 10000));
    EXPECT_FALSE(eveil.jeton());
    // One Inhibit and one UnInhibit: the repeated true and the repeated false sent nothing.
    EXPECT_EQ(economiseur_.appels.size(), 2);

    // A release asked before the token arrives still hands it back.
    eveil.garderEveille(true);
    eveil.garderEveille(false);
    // Two calls from the first stretch plus an Inhibit and an UnInhibit for this one make four;
    // the token is 2 because the counter went on from 1.
    ASSERT_TRUE(attendre([&] { return economiseur_.appels.size() == 4; }, 10000));
    EXPECT_EQ(economiseur_.appels.at(3), QStringLiteral("UnInhibit 2"));
    EXPECT_TRUE(economiseur_.actifs.isEmpty());
}

TEST_F(EcranEveilleTest, LeJetonEstRenduQuandLeProgrammeLeQuitte)
{
    {
        EcranEveilleDBus eveil(programme());
        eveil.garderEveille(true);
        ASSERT_TRUE(attendre([&] { return eveil.jeton().has_value(); }, 10000));
    }
    // Leaving the block destroyed eveil with its token held, so the destructor is what gave it
    // back.
    ASSERT_TRUE(attendre([&] { return economiseur_.actifs.isEmpty(); }, 10000));
}

TEST(EcranEveilleSansBus, RienNeBloqueEtLaFacticeNoteLesChangements)
{
    // No connection was ever opened under this name, so this one is not connected and no token can
    // arrive. eveille() still follows what was asked.
    EcranEveilleDBus eveil(QDBusConnection(QStringLiteral("aucun-bus")));
    eveil.garderEveille(true);
    EXPECT_TRUE(eveil.eveille());
    EXPECT_FALSE(eveil.jeton());
    eveil.garderEveille(false);

    EcranEveilleFactice factice;
    for (bool v : {true, true, false, false, true})
        factice.garderEveille(v);
    // Repeats are dropped: true, true, false, false, true is kept as true, false, true.
    EXPECT_EQ(factice.historique, (std::vector<bool>{true, false, true}));
}

} // namespace

#include "ecran_eveille_test.moc"
