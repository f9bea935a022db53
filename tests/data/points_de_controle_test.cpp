// labels: db
// The write-ahead log's checkpoints put off by long writers, on a real file:
// a scope alone makes the last checkpoint as it ends; a scope inside another
// on the same connection (an import keeps one for its whole run around its
// writers' own) leaves it, and the automatic checkpoint, to the outer one,
// which makes it when asked.
#include "core/sql.h"
#include "data/projection/projection_interne.h"
#include "support/oeuvres_de_test.h"

#include <QFileInfo>

#include <gtest/gtest.h>

using namespace quelso;
using projection_interne::PointsDeControleDiffere;

namespace {

// About 6 MB of new pages in the log, in one transaction.
constexpr qint64 kOctetsEcrits = 1500 * 4000;

class PointsDeControle : public test::AvecCatalogue {
protected:
    void SetUp() override
    {
        test::AvecCatalogue::SetUp();
        c().executer(QStringLiteral("CREATE TABLE lest(x BLOB);"));
        c().executer(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE);"));
        avant_ = taille();
    }

    // The catalogue file itself: it grows only when a checkpoint copies the
    // log's pages back into it.
    qint64 taille() const { return QFileInfo(fichier()).size(); }
    void ecrire()
    {
        c().executer(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 1500) "
                                    "INSERT INTO lest SELECT randomblob(4000) FROM n;"));
    }
    qint64 pointAutomatique() { return nombre(QStringLiteral("PRAGMA wal_autocheckpoint;")); }

    qint64 avant_ = 0;
};

TEST_F(PointsDeControle, SeuleLaPorteeExterieureFaitLeDernierPoint)
{
    ASSERT_EQ(pointAutomatique(), 1000);
    {
        PointsDeControleDiffere seule(c());
        ecrire();
        seule.apresCommit();
        EXPECT_EQ(taille(), avant_) << "below its threshold, nothing is copied back while it lives";
    }
    EXPECT_GE(taille(), avant_ + kOctetsEcrits) << "alone, its end makes the last checkpoint";
    EXPECT_EQ(pointAutomatique(), 1000);

    const qint64 apresLaPremiere = taille();
    {
        PointsDeControleDiffere exterieure(c());
        {
            PointsDeControleDiffere interieure(c());
            ecrire();
            interieure.apresCommit();
        }
        EXPECT_EQ(taille(), apresLaPremiere) << "the inner scope's end leaves the log to the outer one";
        EXPECT_EQ(pointAutomatique(), 0);
        ecrire();
        EXPECT_EQ(taille(), apresLaPremiere) << "no automatic checkpoint while the outer scope lives";
        exterieure.dernierPoint();
        EXPECT_GE(taille(), apresLaPremiere + 2 * kOctetsEcrits);
    }
    EXPECT_EQ(pointAutomatique(), 1000) << "the automatic checkpoint is back once the outer scope ends";
}

} // namespace
