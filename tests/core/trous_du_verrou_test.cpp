// labels: unit db
// The write-lock breather on a fake clock: when a pause is owed (another
// writer asked for the lock, and long enough since the last), what a pause
// and a commit wait, and what they count. Then once on the real clock, the
// real sleep and a real writer kept waiting on a real file.
#include "core/horloge.h"
#include "core/sql.h"
#include "core/trous_du_verrou.h"
#include "support/journal_de_test.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <vector>

using namespace quelso;

namespace {

// A breather whose waits move the fake clock instead of sleeping.
struct TrousFactices {
    test::HorlogeFactice horloge;
    std::vector<qint64> attentes;
    TrousDuVerrou trous{[this](qint64 ms) {
        attentes.push_back(ms);
        horloge.avancerMs(ms);
    }};
};

} // namespace

TEST(TrousDuVerrou, UnTrouNEstDuQueSiUnAutreEcrivainAttendDepuis300ms)
{
    TrousFactices f;
    EXPECT_EQ(f.trous.trous(), 0);
    // Alone on the lock, the writer never owes a pause.
    f.horloge.avancerMs(1000);
    EXPECT_FALSE(f.trous.attendu());
    EXPECT_FALSE(f.trous.du());
    f.trous.trou();
    f.trous.apresCommit();
    EXPECT_EQ(f.attentes, std::vector<qint64>{0});
    EXPECT_EQ(f.trous.trous(), 0);

    // Another writer asks: owed at once, 300 ms having passed.
    signalerDemandeDuVerrou();
    EXPECT_TRUE(f.trous.attendu());
    EXPECT_TRUE(f.trous.du());
    f.trous.apresCommit();
    EXPECT_EQ(f.attentes, (std::vector<qint64>{0, 120}));
    EXPECT_EQ(f.trous.trous(), 1);
    // Served by that pause: nothing owed until someone asks again, and then
    // not before 300 ms.
    EXPECT_FALSE(f.trous.attendu());
    signalerDemandeDuVerrou();
    f.horloge.avancerMs(299);
    EXPECT_FALSE(f.trous.du());
    f.horloge.avancerMs(1);
    EXPECT_TRUE(f.trous.du());
}

TEST(TrousDuVerrou, ApresUnCommitCedeSeulementOuFaitUnTrou)
{
    TrousFactices f;
    // Commits every 100 ms of held lock while a writer keeps asking: the
    // first two only yield, the third (300 ms held) pauses, and so on.
    std::vector<int> comptes;
    for (int i = 0; i < 7; ++i) {
        f.horloge.avancerMs(100);
        signalerDemandeDuVerrou();
        f.trous.apresCommit();
        comptes.push_back(f.trous.trous());
    }
    EXPECT_EQ(f.attentes, (std::vector<qint64>{0, 0, 120, 0, 0, 120, 0}));
    EXPECT_EQ(comptes, (std::vector<int>{0, 0, 1, 1, 1, 2, 2}));
}

// Before a step that takes the lock at once, a pause only for a writer that
// asked since the last one, however soon.
TEST(TrousDuVerrou, UnTrouAvantUneEtapeNeSeFaitQuePourUnEcrivainQuiAttend)
{
    TrousFactices f;
    f.trous.trou();
    EXPECT_TRUE(f.attentes.empty());
    signalerDemandeDuVerrou();
    f.trous.trou();
    EXPECT_EQ(f.attentes, std::vector<qint64>{120});
    f.trous.trou();
    EXPECT_EQ(f.attentes, std::vector<qint64>{120});
    EXPECT_EQ(f.trous.trous(), 1);
}

TEST(TrousDuVerrou, UnVraiEcrivainQuiAttendObtientUnVraiTrou)
{
    const QTemporaryDir dossier;
    const QString fichier = QDir(dossier.path()).filePath(QStringLiteral("verrou.sqlite"));
    auto tenante = ConnexionSqlite::ouvrir(fichier);
    tenante->executer(QStringLiteral("PRAGMA journal_mode = WAL; CREATE TABLE t(x);"));
    auto autre = ConnexionSqlite::ouvrir(fichier);
    poserAttenteDeVerrou(*autre, 30);
    EXPECT_EQ(attenteDeVerrou(*autre), 30);

    TrousDuVerrou trous;
    trous.apresCommit(); // nothing owed: only a yield
    EXPECT_EQ(trous.trous(), 0);
    // The other writer waits its 30 ms for the lock held here, then gives up.
    tenante->executer(QStringLiteral("BEGIN IMMEDIATE;"));
    const Chrono attente;
    EXPECT_THROW(autre->executer(QStringLiteral("BEGIN IMMEDIATE;")), ErreurSql);
    EXPECT_GE(attente.ecouleMs(), 25);
    tenante->executer(QStringLiteral("COMMIT;"));
    EXPECT_TRUE(trous.attendu());
    const Chrono chrono;
    trous.trou();
    EXPECT_GE(chrono.ecouleMs(), TrousDuVerrou::trouMs);
    EXPECT_EQ(trous.trous(), 1);
}
