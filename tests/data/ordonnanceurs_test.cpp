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
#include "data/telechargements/download_manager.h"
#include "data/etat/controleur_import.h"
#include "data/synchro/sync_service.h"
#include "core/service_de_compte.h"
#include "support/boucle_du_fil.h"
#include "support/boucle_evenements.h"
#include "support/catalogue_scelle.h"
#include "support/journal_de_test.h"
#include "support/serveur_http.h"
#include "support/temps_simule.h"

#include <httplib.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFuture>

#include <gtest/gtest.h>

#include <atomic>

using namespace quelso;
using namespace std::chrono_literals;

namespace {

// Runs the real maintenance scheduler inside a container whose playback state and launcher are
// replaced. Reading `maintenanceProvider` arms it, the simulated clock or the life cycle makes it
// look, and it either puts the pass off or calls the launcher. The fake launcher notes its
// arguments and returns a finished report at once, so a test reads the outcome from the counters
// and from the journal.
class OrdonnanceurDEntretien : public test::AvecJournal {
protected:
    void SetUp() override
    {
        test::AvecJournal::SetUp();
        db_ = TorvDb::open(chemin());
        // The last input is kept outside the fixture, so one noted by an earlier test could make
        // this one look active.
        DernierGeste::oublier();
        // The life cycle is installed as a plain pointer to a member, and `TearDown` has to take
        // it back before the fixture is destroyed.
        poserCycleDeVie(&cycle_);
        conteneur_ = std::make_unique<Conteneur>();
        donnerLesValeurs(*conteneur_, chemin(), chemin(QStringLiteral("tmp")), *db_);
        // The lambda reads `lecture_` at each question, so a test can start or stop playback
        // midway just by setting the flag. No event is sent when it changes.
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
        // The container goes first, while the clock, the life cycle and the database it was given
        // still exist. The database is closed last of the three resources released here.
        conteneur_->disposer();
        conteneur_.reset();
        poserCycleDeVie(nullptr);
        DernierGeste::oublier();
        db_.reset();
        test::AvecJournal::TearDown();
    }
    // `filter` keeps the lines that contain the text anywhere, not just at their start.
    int lignes(const QString &debut) const { return journal().filter(debut).size(); }
    bool partiPuisFini()
    {
        // The 12 comes from the fake report, so this line can be written only once the run has
        // been handled. Fifteen simulated minutes leave room for one full 10-minute deferral.
        return temps_.tournerJusqua([this] { return lignes(QStringLiteral("entretien: 12 fiches")) == 1; }, 15min);
    }

    test::TempsSimule temps_;
    CycleDeVieFactice cycle_;
    std::unique_ptr<TorvDb> db_;
    std::unique_ptr<Conteneur> conteneur_;
    bool lecture_ = false;
    int lancements_ = 0;
    // Stays at -1 until a launch happens, which tells "never run" from a count of 0.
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
    // The clock stops at the timer that started the pass, so this checks the exact delay: 89 s
    // gave nothing and 90 s gave the launch.
    EXPECT_EQ(temps_.maintenantMs(), 90'000);
    EXPECT_EQ(lancements_, 1);
    EXPECT_EQ(chemin_, QDir(chemin()).filePath(QStringLiteral("torv.sqlite")));
    EXPECT_TRUE(vacuum_);
    EXPECT_EQ(lourdPendant_, 1);
    EXPECT_EQ(conteneur_->lire(travauxLourdsProvider), 0);
    EXPECT_TRUE(journalContient(QStringLiteral("entretien: depart (90 s apres le lancement)")));
    EXPECT_TRUE(journalContient(QStringLiteral("entretien: 12 fiches indexees, 3400 programmes perimes effaces (")));
    // The fake launcher saves nothing itself. The date comes from the scheduler, which records a
    // backup when the report says `backedUp`.
    EXPECT_GT(db_->sauvegardeTs(), 0);
    // Hiding the window would normally start a pass early. After one has run, neither this nor two
    // more hours may start another.
    cycle_.simuler(EtatDeCycle::cache);
    temps_.avancer(2h);
    EXPECT_EQ(lancements_, 1);
}

TEST_F(OrdonnanceurDEntretien, InputEveryHalfMinuteDefersThenRemindsAfterSix)
{
    conteneur_->lire(maintenanceProvider);
    // A key every 30 s for a little over an hour.
    for (int i = 0; i < 130; ++i) {
        // The input is noted before each step, so it is never more than 30 s old when the
        // scheduler looks, well inside its 2-minute limit. The looks fall at 90 s, then every 10
        // minutes: 690 s, 1290 s and so on up to 3690 s. The 130 steps last 3900 s, long enough
        // for six deferrals and the look after them.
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
    // Hiding causes a look straight away, and that look does not replace the 90 s one: both
    // deferrals are expected in the journal, each with its own reason.
    cycle_.simuler(EtatDeCycle::cache);
    temps_.avancer(91s);
    EXPECT_EQ(lancements_, 0);
    EXPECT_TRUE(journalContient(QStringLiteral("entretien: reporte de 10 min (application masquee : lecture en cours)")));
    EXPECT_TRUE(journalContient(
        QStringLiteral("entretien: reporte de 10 min (90 s apres le lancement : lecture en cours)")));
    // Nothing tells the scheduler that playback ended. It finds out at its next 10-minute look,
    // which is why the departure line gives the deferral as its reason and not the hidden window.
    lecture_ = false;
    ASSERT_TRUE(partiPuisFini());
    EXPECT_TRUE(journalContient(QStringLiteral("entretien: depart (report de 10 min)")));
}

// A backup beside an import's writes restarts on each of its commits: an
// import or the guide running keeps the pass off, hidden window or not, and
// it starts at the first look after they end.
TEST_F(OrdonnanceurDEntretien, AnImportOrTheGuideDefersEvenWhenHidden)
{
    // The count of heavy work is set by hand and stands for an import or the guide; no import runs
    // here.
    conteneur_->poser(travauxLourdsProvider, 1);
    conteneur_->lire(maintenanceProvider);
    temps_.avancer(91s);
    cycle_.simuler(EtatDeCycle::cache);
    // Eleven minutes go past the next 10-minute look, so the third reason, a deferral that is
    // itself deferred, also reaches the journal.
    temps_.avancer(11min);
    EXPECT_EQ(lancements_, 0);
    EXPECT_TRUE(journalContient(
        QStringLiteral("entretien: reporte de 10 min (90 s apres le lancement : import ou guide en cours)")));
    EXPECT_TRUE(
        journalContient(QStringLiteral("entretien: reporte de 10 min (application masquee : import ou guide en cours)")));
    EXPECT_TRUE(journalContient(
        QStringLiteral("entretien: reporte de 10 min (report de 10 min : import ou guide en cours)")));
    // Going back to 0 starts nothing by itself; the pass leaves at the next look already armed.
    conteneur_->poser(travauxLourdsProvider, 0);
    ASSERT_TRUE(partiPuisFini());
    EXPECT_TRUE(journalContient(QStringLiteral("entretien: depart (report de 10 min)")));
    EXPECT_EQ(lancements_, 1);
}

TEST_F(OrdonnanceurDEntretien, DisposalCancelsWhatIsArmed)
{
    conteneur_->lire(maintenanceProvider);
    // Disposed while the 90 s timer is pending. `TearDown` disposes the same container again, so a
    // second call has to be harmless.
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
    // A QCoro task runs as soon as it is called, so the count goes up at the call even if the
    // caller never awaits the result.
    QCoro::Task<bool> syncNow() override
    {
        ++passes;
        co_return false;
    }
    // Both questions answer "signed in", so the lack of an account is never the reason a pass is
    // missing.
    std::optional<bool> connecte() const override { return true; }
    bool isLoggedIn() override { return true; }
    int passes = 0;
};

// Runs the real sync scheduler against the counting service on a simulated clock. The scheduler is
// created at the end of `SetUp`, so a test starts at time 0 with it already listening and has only
// to change provider values and advance the clock.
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
            // The service is a member of the fixture, so the shared pointer gets a deleter that
            // does nothing; the usual one would free memory that was never allocated on its own.
            return std::shared_ptr<ServiceDeSynchro>(&synchro_, [](ServiceDeSynchro *) {});
        });
        // Must come after the replacements: the scheduler is built by this read and takes the
        // providers as they are then.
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
    // Counting from the start, the first pass was at 4 s and the changes came at 14 s and 19 s.
    // This stops at 23.9 s; the next step reaches 24 s, 20 s after the first pass.
    temps_.avancer(4900ms);
    EXPECT_EQ(synchro_.passes, 1);
    temps_.avancer(100ms);
    EXPECT_EQ(synchro_.passes, 2);
    // Put back to 1 so that the counts below start from there.
    synchro_.passes = 1;
    // While playing, a watch change asks for nothing.
    lecture_ = true;
    conteneur_->monter(watchVersionProvider);
    temps_.avancer(25s);
    EXPECT_EQ(synchro_.passes, 1);
    // The tick asks every minute while playing; heavy work puts it off 5 s at a time.
    conteneur_->poser(travauxLourdsProvider, 1);
    // The clock goes from 49 s to 61 s. The minute tick falls at 60 s, finds heavy work and is
    // moved to 65 s.
    temps_.avancer(12s);
    EXPECT_EQ(synchro_.passes, 1);
    EXPECT_TRUE(journalContient(QStringLiteral("synchro: reportee (travail lourd en cours)")));
    conteneur_->poser(travauxLourdsProvider, 0);
    // Reaches 67 s, past the retry at 65 s. The postponed request was kept, so no new change or
    // tick is needed.
    temps_.avancer(6s);
    EXPECT_EQ(synchro_.passes, 2);
    // The player's release asks for one 1.2 s later.
    lecture_ = false;
    // The provider yields a function, and the second pair of parentheses calls it as the player
    // would on release.
    conteneur_->lire(liberationDuLecteurProvider)();
    temps_.avancer(1100ms);
    EXPECT_EQ(synchro_.passes, 2);
    // This pass comes about 3 s after the previous one, so the 20 s spacing seen for watch changes
    // does not hold back a release.
    temps_.avancer(200ms);
    EXPECT_EQ(synchro_.passes, 3);
}

} // namespace

// ---- Episode re-probing and the downloads sweep, on the real workers ----------------------

namespace {

// Covers two jobs that answer from real worker threads, so simulated time alone is not enough. The
// clock fires what is armed, then `test::attendre` lets the event loop turn in real time until the
// journal, a file or a download shows the result. What is playing is one pointer, `charge_`, and
// the playback flag is derived from it so the two cannot disagree.
class ResondageEtMenage : public test::AvecJournal {
protected:
    void SetUp() override
    {
        test::AvecJournal::SetUp();
        db_ = TorvDb::open(chemin());
        conteneur_ = std::make_unique<Conteneur>();
        donnerLesValeurs(*conteneur_, chemin(), chemin(QStringLiteral("tmp")), *db_);
        conteneur_->remplacer(chargeEnLectureProvider, [this](Creation &) {
            return std::make_shared<ChargeEnLecture>([this] { return charge_; });
        });
        conteneur_->remplacer(lectureTenueProvider, [this](Creation &) {
            return std::make_shared<LectureTenue>([this] { return charge_ != nullptr; });
        });
    }
    void TearDown() override
    {
        conteneur_->disposer();
        conteneur_.reset();
        db_.reset();
        test::AvecJournal::TearDown();
    }
    static std::shared_ptr<const PlayLoad> charge(const QString &type, std::optional<qint64> episode)
    {
        auto c = std::make_shared<PlayLoad>();
        c->itemType = type;
        c->itemKey = QStringLiteral("cle");
        c->episodeId = episode;
        return c;
    }
    // The database holds no episode to probe, and a pass that finds nothing still writes its
    // reason in parentheses. Counting those lines therefore counts the passes by cause.
    int passes(const QString &motif) const
    {
        return journal().filter(QStringLiteral("episodes: rien a sonder (") + motif + QLatin1Char(')')).size();
    }
    // Runs the simulated clock, then lets the real worker answer.
    bool passeVenue(const QString &motif, int attendu)
    {
        // The real wait of up to 20 s is entered only if the line has not come during the
        // simulated minute.
        return temps_.tournerJusqua([&] { return passes(motif) >= attendu; }, 1min)
               || test::attendre([&] { return passes(motif) >= attendu; }, 20000);
    }

    test::TempsSimule temps_;
    std::unique_ptr<TorvDb> db_;
    std::unique_ptr<Conteneur> conteneur_;
    std::shared_ptr<const PlayLoad> charge_;
};

TEST_F(ResondageEtMenage, AWatchedEpisodeAndAnImportThatEndedWellAskForEpisodesAgain)
{
    conteneur_->lire(episodeRefillProvider);
    // Raises the watch version, which is what the refill listens to; it looks at `charge_` at that
    // moment. Setting `charge_` alone signals nothing.
    const auto regarder = [&] { conteneur_->monter(watchVersionProvider); };
    // A film played to its end asks for nothing; an episode does, 5 s later.
    charge_ = charge(QStringLiteral("vod"), std::nullopt);
    regarder();
    charge_ = nullptr;
    regarder();
    charge_ = charge(QStringLiteral("episode"), 42);
    regarder();
    // The episode is still playing: it has been noticed, but nothing may be asked for until a
    // change arrives with `charge_` empty.
    temps_.avancer(30s);
    EXPECT_EQ(passes(QStringLiteral("fin de lecture")), 0);
    charge_ = nullptr;
    regarder();
    temps_.avancer(4900ms);
    EXPECT_EQ(passes(QStringLiteral("fin de lecture")), 0);
    ASSERT_TRUE(passeVenue(QStringLiteral("fin de lecture"), 1)) << journal().join('\n').toStdString();
    // Forgotten once asked for: a later watch change asks nothing more.
    regarder();
    temps_.avancer(10s);
    // A condition that is never true makes this a plain 300 ms wait with the event loop running,
    // so an unwanted answer from the worker has time to show up in the count.
    test::attendre([] { return false; }, 300);
    EXPECT_EQ(passes(QStringLiteral("fin de lecture")), 1);

    // An import that failed starts nothing; one that ended well does.
    ImportState enCours;
    // The end of an import is a change from running to not running, so each outcome below is
    // preceded by this state.
    enCours.running = true;
    ImportState rate;
    rate.error = QStringLiteral("Failed host lookup");
    conteneur_->poser(importStateProvider, enCours);
    conteneur_->poser(importStateProvider, rate);
    test::attendre([] { return false; }, 500);
    EXPECT_EQ(passes(QStringLiteral("import")), 0);
    conteneur_->poser(importStateProvider, enCours);
    // A default state, neither running nor in error, is what an import that ended well leaves.
    conteneur_->poser(importStateProvider, ImportState{});
    ASSERT_TRUE(test::attendre([&] { return passes(QStringLiteral("import")) == 1; }, 20000));
}

TEST_F(ResondageEtMenage, TheSweepClearsOrphansThenResumesWaitingDownloads)
{
    test::ServeurHttpLocal serveur;
    const std::string video(5000, 'v');
    serveur.serveur().Get("/film.mp4", [&](const httplib::Request &, httplib::Response &res) {
        res.set_content(video, "video/mp4");
    });
    serveur.start();
    const QString dossier = chemin(QStringLiteral("downloads"));
    ASSERT_TRUE(QDir().mkpath(dossier));
    // No row of `downloads` names this file, which is what makes it an orphan.
    const QString orphelin = QDir(dossier).filePath(QStringLiteral("perdu.mp4"));
    {
        // The inner scope closes the file before the sweep, so it is written out and no open
        // handle gets in the way of its removal.
        QFile f(orphelin);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("reste");
    }
    const QString cible = QDir(dossier).filePath(QStringLiteral("v_1.mp4"));
    // The waiting row is in place before the provider is read, as if left by an earlier session.
    // Its target does not exist yet, so the file measured at the end can only come from this
    // download.
    db_->connexion().executer(
        QStringLiteral("INSERT INTO downloads(item_type, item_key, title, url, file_path, status, created_at, "
                       "updated_at) VALUES ('vod', 'v:1', 'Film', ?, ?, 'attente', 1, 1);"),
        {QString(QString::fromStdString(serveur.base()) + QStringLiteral("/film.mp4")), cible});

    TelechargementsDuConteneur &t = conteneur_->lire(downloadsProvider);
    ASSERT_TRUE(t.gestionnaire);
    EXPECT_EQ(t.balayage->interval(), 8000);
    // The same sweep, without the 8 s wait.
    t.balayage->start(10);
    EXPECT_TRUE(test::attendre([&] { return !QFile::exists(orphelin); }, 30000));
    // The container exposes the manager through a more general type, and looking up one download
    // is done on the concrete class.
    auto *gestionnaire = dynamic_cast<DownloadManager *>(t.gestionnaire);
    ASSERT_TRUE(gestionnaire);
    EXPECT_TRUE(test::attendre(
        [&] {
            const std::optional<DownloadEntry> e = gestionnaire->of(QStringLiteral("vod"), QStringLiteral("v:1"));
            return e && e->status == DownloadStatus::termine;
        },
        30000))
        << journal().join('\n').toStdString();
    // Same length as the body served, so the file is complete and not merely marked as finished.
    EXPECT_EQ(QFileInfo(cible).size(), 5000);
}

TEST_F(ResondageEtMenage, ASweepWithNothingWaitingResumesNothingAndDisposalStopsIt)
{
    TelechargementsDuConteneur &t = conteneur_->lire(downloadsProvider);
    ASSERT_TRUE(t.gestionnaire);
    t.balayage->start(10);
    // Disposed before the event loop has turned, so the 10 ms timer has had no chance to fire. The
    // wait that follows gives a sweep that outlived its container time to log a failure.
    conteneur_->disposer();
    test::attendre([] { return false; }, 300);
    EXPECT_FALSE(journalContient(QStringLiteral("ECHEC")));
}

} // namespace

// ---- Sync passes of the real account service on a loopback server -------------------------

namespace {

// Puts the real account service and the real scheduler in front of a local HTTP server. A pass is
// recognised by its `push` request, counted on the server's side. Two clocks are involved: the
// scheduler's delays follow simulated time, while requests and replies take real time, so a test
// advances the first and then waits on the second.
class SynchroReelle : public test::AvecCatalogueScelle {
protected:
    void SetUp() override
    {
        test::AvecCatalogueScelle::SetUp();
        auto servir = [this](const httplib::Request &req, httplib::Response &res) {
            // The last part of the path selects the reply, and one handler serves GET and POST
            // alike. Requests that are not named here get an empty object.
            const std::string suffixe = req.path.substr(req.path.rfind('/') + 1);
            std::string corps = "{}";
            if (suffixe == "login")
                corps = R"({"token":"jeton"})";
            else if (suffixe == "state")
                corps = "{\"serverTime\":" + std::to_string(QDateTime::currentSecsSinceEpoch())
                        + ",\"contrat\":5,\"profiles\":[],\"watch\":[]}";
            else if (suffixe == "push")
                ++poussees_;
            res.set_content(corps, "application/json");
        };
        // Both routes are set before the server starts, and the address is read after, since the
        // base includes the port it listens on.
        serveur_.serveur().Post(R"(/compte/v1/(\w+))", servir);
        serveur_.serveur().Get(R"(/compte/v1/(\w+))", servir);
        serveur_.start();
        poserAdresseDuServiceDeCompte(QString::fromStdString(serveur_.base()) + QStringLiteral("/compte"));
        c().executer("INSERT INTO profiles(id, name, avatar, created_at) VALUES (1, 'Un', 'star', 1), "
                     "(2, 'Deux', 'star', 1), (3, 'Trois', 'star', 1);");
        conteneur_ = std::make_unique<Conteneur>();
        donnerLesValeurs(*conteneur_, chemin(), chemin(QStringLiteral("tmp")), *db_);
        // The token stays in memory, so the test never touches the secure store of the machine.
        // The replacement comes before `installerLaSynchro` so that the service finds it.
        conteneur_->remplacer(coffreDuCompteProvider, [](Creation &) { return std::make_shared<CoffreEnMemoire>(); });
        installerLaSynchro(*conteneur_);
    }
    void TearDown() override
    {
        conteneur_->disposer();
        conteneur_.reset();
        // The address is shared by the whole process; it is emptied so that a later test does not
        // call a server that is gone.
        poserAdresseDuServiceDeCompte({});
        test::AvecCatalogueScelle::TearDown();
    }
    void profil(qint64 id)
    {
        // Builds a new value at each call, so naming the current profile again sends an equal
        // profile, not the same object.
        Profile p;
        p.id = id;
        p.name = QStringLiteral("P%1").arg(id);
        conteneur_->poser(activeProfileProvider, std::optional<Profile>(p));
    }
    // Lets what was sent arrive, then reads the count.
    int poussees(int auMoins)
    {
        test::attendre([&] { return poussees_.load() >= auMoins; }, auMoins > 0 ? 30000 : 400);
        // Waits a little longer once the count is reached, so that a push too many is seen: the
        // result can be above `auMoins`, and the tests compare it exactly.
        test::attendre([] { return false; }, 200);
        return poussees_.load();
    }

    test::TempsSimule temps_;
    test::ServeurHttpLocal serveur_;
    // Atomic because the server's handler raises it on another thread while the test reads it.
    std::atomic<int> poussees_ = 0;
    std::unique_ptr<Conteneur> conteneur_;
};

TEST_F(SynchroReelle, ProfileChangesAfterTheFirstAndHeavyWorkGivePassesOfTheRealService)
{
    ServiceDeSynchro &service = conteneur_->lire(syncProvider);
    // The sign-in hands the token to the secure store's thread and resumes on
    // this thread's timers, which the test's clock drives.
    std::optional<std::optional<QString>> erreur;
    std::exception_ptr echec;
    bool connecte = false;
    QCoro::Task<> connexion = test::detail::recueillir(
        service.login(QStringLiteral("a@b.fr"), QStringLiteral("secret")), erreur, echec, connecte);
    ASSERT_TRUE(test::tournerJusqua([&] {
        // Advancing by zero runs the timers already due without moving the time, so signing in
        // uses up none of the delays measured later.
        temps_.avancer(0ms);
        return connecte;
    }));
    ASSERT_FALSE(echec);
    ASSERT_TRUE(erreur.has_value());
    // Two levels: the outer optional says that the sign-in returned, and the inner one holds the
    // error message, empty on success.
    ASSERT_EQ(*erreur, std::nullopt);
    // Set before the scheduler exists, so this profile is its starting point and not a change.
    profil(1);
    conteneur_->lire(syncSchedulerProvider);
    // Before the launch has finished no profile change counts.
    profil(2);
    conteneur_->poser(chargementTermineProvider, true);
    // The first change after it (the gate's choice) starts nothing.
    profil(1);
    // Twice the 1.5 s delay, so a pass wrongly armed by this first change would have been sent.
    temps_.avancer(3s);
    EXPECT_EQ(poussees(0), 0);
    // The same profile again starts nothing; a later change one pass 1.5 s after.
    profil(1);
    profil(3);
    temps_.avancer(1400ms);
    EXPECT_EQ(poussees(0), 0);
    // Completes the 1.5 s counted from the change to profile 3. One push in total also shows that
    // the repeated profile 1 added none.
    temps_.avancer(100ms);
    EXPECT_EQ(poussees(1), 1);
    // With heavy work running the pass waits, then goes 5 s after it ends.
    conteneur_->poser(travauxLourdsProvider, 1);
    profil(2);
    temps_.avancer(1500ms);
    EXPECT_TRUE(journalContient(QStringLiteral("synchro: reportee (travail lourd en cours)")));
    // One full retry with the work still running: the pass is put off again, and the count stays
    // at the 1 reached earlier.
    temps_.avancer(5s);
    EXPECT_EQ(poussees(0), 1);
    conteneur_->poser(travauxLourdsProvider, 0);
    temps_.avancer(5s);
    EXPECT_EQ(poussees(2), 2) << journal().join('\n').toStdString();
}

} // namespace
