// labels: db
// The maintenance scheduler on a simulated clock: deferrals while the user is
// active or something plays, the reminder after six of them, an early start
// when the window hides, and never a second run.
#include "core/db.h"
#include "core/dernier_geste.h"
#include "data/etat/entrees.h"
#include "data/etat/ordonnanceurs.h"
#include "data/etat/conteneur.h"
#include "platform/cycle_de_vie.h"
#include "support/journal_de_test.h"
#include "support/temps_simule.h"

#include <QDir>
#include <QFuture>

#include <gtest/gtest.h>

using namespace quelso;
using namespace std::chrono_literals;

namespace {

class OrdonnanceurDEntretien : public test::AvecJournal {
protected:
    void SetUp() override
    {
        test::AvecJournal::SetUp();
        db_ = TorvDb::open(chemin());
        DernierGeste::oublier();
        DernierGeste::horloge = [this] { return temps_.maintenantMs() * 1000; };
        poserCycleDeVie(&cycle_);
        conteneur_ = std::make_unique<Conteneur>();
        donnerLesValeurs(*conteneur_, chemin(), chemin(QStringLiteral("tmp")), *db_);
        conteneur_->remplacer(lectureTenueProvider,
                              [this](Creation &) { return std::make_shared<LectureTenue>([this] { return lecture_; }); });
        conteneur_->remplacer(lancerEntretienProvider, [this](Creation &) {
            return std::make_shared<LancerEntretien>([this](const QString &chemin, bool vacuum) {
                ++lancements_;
                chemin_ = chemin;
                vacuum_ = vacuum;
                // Heavy work is counted while the run goes on.
                lourdPendant_ = conteneur_->lire(travauxLourdsProvider);
                MaintenanceReport r;
                r.peopleIndexed = 12;
                r.epgPurged = 3400;
                r.backedUp = true;
                return QtFuture::makeReadyFuture(r);
            });
        });
    }
    void TearDown() override
    {
        conteneur_->disposer();
        conteneur_.reset();
        poserCycleDeVie(nullptr);
        DernierGeste::horloge = nullptr;
        DernierGeste::oublier();
        db_.reset();
        test::AvecJournal::TearDown();
    }
    int lignes(const QString &debut) const { return journal().filter(debut).size(); }
    bool partiPuisFini()
    {
        return temps_.tournerJusqua([this] { return lignes(QStringLiteral("entretien: 12 fiches")) == 1; }, 15min);
    }

    test::TempsSimule temps_;
    CycleDeVieFactice cycle_;
    std::unique_ptr<TorvDb> db_;
    std::unique_ptr<Conteneur> conteneur_;
    bool lecture_ = false;
    int lancements_ = 0;
    int lourdPendant_ = -1;
    QString chemin_;
    bool vacuum_ = false;
};

TEST_F(OrdonnanceurDEntretien, StartsAfterNinetySecondsWhenCalmAndOnlyOnce)
{
    conteneur_->lire(maintenanceProvider);
    temps_.avancer(89s);
    EXPECT_EQ(lancements_, 0);
    ASSERT_TRUE(partiPuisFini());
    EXPECT_EQ(temps_.maintenantMs(), 90'000);
    EXPECT_EQ(lancements_, 1);
    EXPECT_EQ(chemin_, QDir(chemin()).filePath(QStringLiteral("torv.sqlite")));
    EXPECT_TRUE(vacuum_);
    EXPECT_EQ(lourdPendant_, 1);
    EXPECT_EQ(conteneur_->lire(travauxLourdsProvider), 0);
    EXPECT_TRUE(journalContient(QStringLiteral("entretien: depart (90 s apres le lancement)")));
    EXPECT_TRUE(journalContient(QStringLiteral("entretien: 12 fiches indexees, 3400 programmes perimes effaces (")));
    EXPECT_GT(db_->sauvegardeTs(), 0);
    cycle_.simuler(EtatDeCycle::cache);
    temps_.avancer(2h);
    EXPECT_EQ(lancements_, 1);
}

TEST_F(OrdonnanceurDEntretien, InputEveryHalfMinuteDefersThenRemindsAfterSix)
{
    conteneur_->lire(maintenanceProvider);
    // A key every 30 s for a little over an hour.
    for (int i = 0; i < 130; ++i) {
        DernierGeste::noter();
        temps_.avancer(30s);
    }
    EXPECT_EQ(lancements_, 0);
    EXPECT_TRUE(journalContient(
        QStringLiteral("entretien: reporte de 10 min (90 s apres le lancement : un geste il y a moins de 2 min)")));
    EXPECT_TRUE(journalContient(
        QStringLiteral("entretien: reporte de 10 min (report de 10 min : un geste il y a moins de 2 min)")));
    EXPECT_TRUE(journalContient(QStringLiteral(
        "entretien: toujours pas parti apres 6 reports (1h00) ; derniere sauvegarde jamais faite")))
        << journal().join('\n').toStdString();
    // Hiding the window starts it at once, input or not.
    DernierGeste::noter();
    cycle_.simuler(EtatDeCycle::cache);
    ASSERT_TRUE(partiPuisFini());
    EXPECT_TRUE(journalContient(QStringLiteral("entretien: depart (application masquee)")));
    EXPECT_EQ(lancements_, 1);
}

TEST_F(OrdonnanceurDEntretien, PlaybackDefersEvenWhenHidden)
{
    lecture_ = true;
    conteneur_->lire(maintenanceProvider);
    cycle_.simuler(EtatDeCycle::cache);
    temps_.avancer(91s);
    EXPECT_EQ(lancements_, 0);
    EXPECT_TRUE(journalContient(QStringLiteral("entretien: reporte de 10 min (application masquee : lecture en cours)")));
    EXPECT_TRUE(journalContient(
        QStringLiteral("entretien: reporte de 10 min (90 s apres le lancement : lecture en cours)")));
    lecture_ = false;
    ASSERT_TRUE(partiPuisFini());
    EXPECT_TRUE(journalContient(QStringLiteral("entretien: depart (report de 10 min)")));
}

TEST_F(OrdonnanceurDEntretien, DisposalCancelsWhatIsArmed)
{
    conteneur_->lire(maintenanceProvider);
    conteneur_->disposer();
    temps_.avancer(2h);
    EXPECT_EQ(lancements_, 0);
}

} // namespace

namespace {

// A sync service that counts its passes.
class SynchroComptee final : public ServiceDeSynchro {
public:
    QCoro::Task<std::optional<QString>> login(QString, QString) override { co_return std::nullopt; }
    QCoro::Task<std::optional<QString>> register_(QString, QString) override { co_return std::nullopt; }
    void logout() override {}
    QCoro::Task<bool> syncNow() override
    {
        ++passes;
        co_return false;
    }
    std::optional<bool> connecte() const override { return true; }
    bool isLoggedIn() override { return true; }
    int passes = 0;
};

class OrdonnanceurDeSynchro : public test::AvecJournal {
protected:
    void SetUp() override
    {
        test::AvecJournal::SetUp();
        db_ = TorvDb::open(chemin());
        conteneur_ = std::make_unique<Conteneur>();
        donnerLesValeurs(*conteneur_, chemin(), chemin(QStringLiteral("tmp")), *db_);
        conteneur_->remplacer(lectureTenueProvider,
                              [this](Creation &) { return std::make_shared<LectureTenue>([this] { return lecture_; }); });
        conteneur_->remplacer(syncProvider, [this](Creation &) {
            return std::shared_ptr<ServiceDeSynchro>(&synchro_, [](ServiceDeSynchro *) {});
        });
        conteneur_->lire(syncSchedulerProvider);
    }
    void TearDown() override
    {
        conteneur_->disposer();
        conteneur_.reset();
        db_.reset();
        test::AvecJournal::TearDown();
    }
    test::TempsSimule temps_;
    SynchroComptee synchro_;
    std::unique_ptr<TorvDb> db_;
    std::unique_ptr<Conteneur> conteneur_;
    bool lecture_ = false;
};

TEST_F(OrdonnanceurDeSynchro, WatchChangesAreGatheredAndHeavyWorkPutsPassesOff)
{
    // A first watch change gives a pass 4 s later.
    conteneur_->monter(watchVersionProvider);
    temps_.avancer(4s);
    EXPECT_EQ(synchro_.passes, 1);
    // Two changes 10 s and 15 s after that pass give one pass 20 s after it.
    temps_.avancer(10s);
    conteneur_->monter(watchVersionProvider);
    temps_.avancer(5s);
    conteneur_->monter(watchVersionProvider);
    temps_.avancer(4900ms);
    EXPECT_EQ(synchro_.passes, 1);
    temps_.avancer(100ms);
    EXPECT_EQ(synchro_.passes, 2);
    synchro_.passes = 1;
    // While playing, a watch change asks for nothing.
    lecture_ = true;
    conteneur_->monter(watchVersionProvider);
    temps_.avancer(25s);
    EXPECT_EQ(synchro_.passes, 1);
    // The tick asks every minute while playing; heavy work puts it off 5 s at a time.
    conteneur_->poser(travauxLourdsProvider, 1);
    temps_.avancer(12s);
    EXPECT_EQ(synchro_.passes, 1);
    EXPECT_TRUE(journalContient(QStringLiteral("synchro: reportee (travail lourd en cours)")));
    conteneur_->poser(travauxLourdsProvider, 0);
    temps_.avancer(6s);
    EXPECT_EQ(synchro_.passes, 2);
    // The player's release asks for one 1.2 s later.
    lecture_ = false;
    conteneur_->lire(liberationDuLecteurProvider)();
    temps_.avancer(1100ms);
    EXPECT_EQ(synchro_.passes, 2);
    temps_.avancer(200ms);
    EXPECT_EQ(synchro_.passes, 3);
}

} // namespace
