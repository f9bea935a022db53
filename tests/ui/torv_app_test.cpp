// labels: ui db net media
// The application root: the pulse tells freezes from sleep, the update offer
// waits for a settled page and checks once, lifecycle changes and the exit
// ask the account service for a pass (bounded at exit), inputs reach the
// last-input clock without being consumed, a damaged catalogue file found by
// a worker is told once, and the playback service is tied to the repository,
// the key-value table and the log.
#include "app/cablage_du_lecteur.h"
#include "app/conteneur_de_l_application.h"
#include "app/couches.h"
#include "app/suite_du_demarrage.h"
#include "app/reglages_interface.h"
#include "app/router.h"
#include "app/torv_app.h"
#include "core/connexion_instrumentee.h"
#include "core/db.h"
#include "core/dernier_geste.h"
#include "core/ecritures_de_secours.h"
#include "core/horloge.h"
#include "core/journal.h"
#include "core/ouvreur_secrets.h"
#include "core/service_de_compte.h"
#include "data/synchro/sync_service.h"
#include "platform/coffre_secret.h"
#include "platform/cycle_de_vie.h"
#include "player/moteur_mpv.h"
#include "support/boucle_du_fil.h"
#include "support/capture_gui.h"
#include "support/clips_media.h"
#include "support/fenetre_qml_gui.h"
#include "support/journal_de_test.h"
#include "support/serveur_http.h"

#include <httplib.h>

#include <QElapsedTimer>
#include <QFile>
#include <QQmlEngine>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace quelso;
namespace {

using namespace test;
using namespace std::chrono_literals;

// ---- The pulse ---------------------------------------------------------------------

TEST(PoulsDeLInterface, GelVeilleOuRienSelonLesDeuxHorloges)
{
    // The two durations are how far each clock moves between two beats; ligne is the whole journal
    // line expected, compared exactly.
    struct Cas {
        qint64 murMs, monotoneMs;
        VerdictPouls verdict;
        const char *ligne; // "" for none
    };
    // The borders matter here. 2000 ms on both clocks is still normal and 2500 on both is a
    // freeze, but 2500 on the wall with 1999 on the monotonic clock is a sleep. The time told is
    // the wall clock's, cut to whole seconds: 2500 ms reads 2s.
    const Cas cas[] = {
        {2500, 2500, VerdictPouls::gel, "GEL interface 2500ms (horloge 2500ms)"},
        {600000, 300, VerdictPouls::veille,
         "veille: 10min00s hors service (machine endormie, pas un gel ; horloge 600000ms, monotone 300ms)"},
        {2000, 2000, VerdictPouls::normal, ""},
        {2500, 1999, VerdictPouls::veille,
         "veille: 2s hors service (machine endormie, pas un gel ; horloge 2500ms, monotone 1999ms)"},
        // Five minutes or more is a sleep even when the monotonic clock ran.
        {300000, 300000, VerdictPouls::veille,
         "veille: 5min00s hors service (machine endormie, pas un gel ; horloge 300000ms, monotone 300000ms)"},
    };
    for (const Cas &c : cas) {
        // A fresh directory for each case, so the journal read back holds that case's lines and no
        // others.
        QTemporaryDir dossier;
        installerJournal(dossier.path());
        const QDateTime depart(QDate(2026, 3, 7), QTime(21, 0));
        // The clocks are not handed to pouls; the fakes stand in for the ones it reads, so they
        // are set up before it is built.
        HorlogeMuraleFactice mur(depart);
        HorlogeFactice monotone;
        PoulsDeLInterface pouls;
        // A first beat, one second on, gives a normal reading from which the case's jump is
        // measured.
        mur.poser(depart.addMSecs(1000));
        monotone.avancerMs(1000);
        EXPECT_EQ(pouls.battre(), VerdictPouls::normal);
        // poser takes an absolute time and avancerMs a step, which is why the first second is
        // added again here and not on the monotonic clock.
        mur.poser(depart.addMSecs(1000 + c.murMs));
        monotone.avancerMs(c.monotoneMs);
        EXPECT_EQ(pouls.battre(), c.verdict) << c.murMs;
        // The journal is detached while the directory still exists, then its lines are read back
        // from there.
        installerJournal(std::nullopt);
        const QStringList lignes = lignesDuJournal(dossier.path());
        if (*c.ligne)
            EXPECT_EQ(lignes, QStringList{QString::fromUtf8(c.ligne)}) << c.murMs;
        else
            EXPECT_TRUE(lignes.isEmpty()) << lignes.join('\n').toStdString();
    }
}

// ---- The last-input clock ---------------------------------------------------------

TEST(DernierGesteTest, CalmeSansGesteEtCentVingtSecondesApres)
{
    // Kept in microseconds; the callback multiplies by 1000 because the clock is expected in
    // nanoseconds. The lambda holds a reference, so assigning this variable is enough to move
    // time.
    qint64 maintenantUs = 1'000'000'000;
    poserHorlogeMonotone([&] { return maintenantUs * 1000; });
    // The last input is static state shared by the whole process, so one left by an earlier test
    // must be dropped before the no-input case is checked.
    DernierGeste::oublier();
    EXPECT_TRUE(DernierGeste::calmeDepuis());
    EXPECT_EQ(DernierGeste::depuis(), std::nullopt);
    DernierGeste::noter();
    const struct {
        qint64 apresUs;
        bool calme;
    } cas[] = {{0, false}, {119'000'000, false}, {119'999'999, false}, {120'000'000, true}, {600'000'000, true}};
    // Each case is placed from this fixed instant, so the delays do not add up. Calm begins
    // exactly at two minutes: 119999999 us is not calm, 120000000 us is.
    const qint64 geste = maintenantUs;
    for (const auto &c : cas) {
        maintenantUs = geste + c.apresUs;
        EXPECT_EQ(DernierGeste::calmeDepuis(), c.calme) << c.apresUs;
        EXPECT_EQ(DernierGeste::depuis(), std::chrono::microseconds(c.apresUs));
    }
    // The installed callback refers to a local variable, so it has to be removed before the test
    // returns.
    poserHorlogeMonotone({});
    DernierGeste::oublier();
}

// ---- The update offer's page rule -----------------------------------------------------

TEST(PageStablePourProposer, SelonLaPageLeLancementLImportEtLeProfil)
{
    // An import under way blocks the offer on /onboarding but not on /movies. An unfinished start
    // blocks it on / but not on /onboarding, where no profile has been entered yet either.
    const struct {
        const char *chemin;
        bool termine, import, entre, attendu;
    } cas[] = {
        {"", true, false, true, false},
        {"/chargement", true, false, true, false},
        {"/profiles", true, false, true, false},
        {"/onboarding", false, false, false, true},
        {"/onboarding", true, true, true, false},
        {"/", true, false, true, true},
        {"/", false, false, true, false},
        {"/", true, false, false, false},
        {"/movies", true, true, true, true},
    };
    // The function takes the path second, after termine, while the table puts it first.
    for (const auto &c : cas)
        EXPECT_EQ(pageStablePourProposer(c.termine, QString::fromUtf8(c.chemin), c.import, c.entre), c.attendu)
            << c.chemin << ' ' << c.termine << c.import << c.entre;
}

// ---- With a container ----------------------------------------------------------------

// An account service that answers sign-in at once and holds every push until
// it is released (or the test ends).
struct CompteQuiTraine {
    ServeurHttpLocal http;
    // Both are atomic because the handlers run on the server's threads while the test reads and
    // writes from its own.
    std::atomic<bool> retenir = true;
    std::atomic<int> envois = 0;

    CompteQuiTraine()
    {
        // The routes carry the /compte prefix that base() adds to the server's address; the two
        // must change together.
        http.serveur().Post(R"(/compte/v1/login)", [](const httplib::Request &, httplib::Response &res) {
            res.set_content(R"({"token":"t0k"})", "application/json");
        });
        http.serveur().Post(R"(/compte/v1/push)", [this](const httplib::Request &, httplib::Response &res) {
            // Counted on arrival, before the wait, so a push shows up even when its client gives
            // up before the answer.
            ++envois;
            // The hold is capped at 2000 waits of 5 ms, at least ten seconds. That is well past
            // the three seconds the exit allows, yet a forgotten release cannot block the server
            // for good.
            for (int i = 0; i < 2000 && retenir.load(); ++i)
                std::this_thread::sleep_for(5ms);
            res.set_content("{}", "application/json");
        });
        http.start();
    }
    // The body runs before the members are destroyed, so a push still held is let go at its next
    // look, about 5 ms later, and not at the end of its ten seconds.
    ~CompteQuiTraine() { retenir = false; }
    QString base() const { return QString::fromStdString(http.base()) + QStringLiteral("/compte"); }
};

// Fixture giving each test a database, a container built over it and a journal. Some tests call
// TearDown and SetUp themselves to start a new session inside a loop, so the pair must stay
// repeatable on one object; coffre_ and moteur_ are kept across such a restart.
class RacineDeLApplication : public AvecJournal {
protected:
    void SetUp() override
    {
        AvecJournal::SetUp();
        installerLeScellement(coffre_);
        db_ = TorvDb::open(chemin(), ConnexionInstrumentee::enveloppe(), TorvDb::Recuperation::permise);
        // In deferred mode writes are queued, and tests read that queue through gestesEnAttente to
        // see what was written and in what order.
        db_->poserModeDiffere(true);
        moteur_.addImportPath(QStringLiteral("qrc:/qt/qml"));
        // The container receives a plain pointer to the database, which must therefore outlive it.
        creerLeConteneur(ValeursDuConteneur{chemin(), chemin(), db_.get()}, moteur_);
        // Replaced right after the container is made, before a test reads syncProvider, so that a
        // sign-in works with a vault made for this test.
        k().remplacer(coffreDuCompteProvider, [](Creation &) { return std::make_shared<CoffreEnMemoire>(); });
    }
    void TearDown() override
    {
        // Taken down in the reverse order of use: the state, which works through the container,
        // then the container, then the database it points to. The settings cleared afterwards are
        // global and would otherwise reach the next test.
        etat_.reset();
        fermerLeConteneur();
        db_.reset();
        poserAdresseDuServiceDeCompte({});
        installerOuvreurDeSecrets(nullptr);
        AvecJournal::TearDown();
    }
    // Valid only between SetUp and TearDown, since it dereferences the current container
    // unchecked.
    Conteneur &k() { return *conteneurCourant(); }
    // The state as the root would hold it, without a window.
    TorvAppState &etat()
    {
        // Built at the first call, so a test can replace providers beforehand, and a test that
        // mounts TorvAppState in a window does not get a second one beside it.
        if (!etat_)
            etat_ = std::make_unique<TorvAppState>();
        return *etat_;
    }
    // Lines holding `morceau`, from line `depuis` of the log on.
    qsizetype compter(const QString &morceau, qsizetype depuis = 0) const
    {
        qsizetype n = 0;
        // Counts lines, not occurrences: a line holding the text twice adds one.
        for (const QString &l : journal().mid(depuis))
            n += l.contains(morceau);
        return n;
    }

    CoffreEnMemoire coffre_;
    std::unique_ptr<TorvDb> db_;
    QQmlEngine moteur_;
    std::unique_ptr<TorvAppState> etat_;
};

// With build 80 marked as ignored, an offer of 80 shows nothing, 81 opens the dialog, and no offer
// at all leaves only the line naming the current version.
TEST_F(RacineDeLApplication, LaVerificationDeMiseAJourUneFoisParSeanceEtSelonLaVersionIgnoree)
{
    // A bare item is enough as root navigator, because only its address is compared when the
    // dialog is asked to show.
    QQuickItem navigateur;
    TorvRouteur::instance()->poserNavigateurRacine(&navigateur);
    struct Cas {
        std::optional<int> build;
        const char *ligne;
        int dialogues;
    };
    // A null ligne means that no exact line is expected; the absence of "disponible" is still
    // checked for that case.
    const Cas cas[] = {
        {80, nullptr, 0},
        {81, "maj: 1.45 (build 81) disponible", 1},
        {std::nullopt, "maj: aucune, v1.44.2+73 fait foi", 0},
    };
    for (const Cas &c : cas) {
        // The memory of a check already made lasts as long as the state object, so each case needs
        // a new one. The ignored build is then written into the reopened database.
        TearDown();
        SetUp();
        db_->setKv(QStringLiteral("maj_ignoree"), QStringLiteral("80"));
        // Lines are counted from this mark on, leaving out what the restart itself has logged.
        const qsizetype avant = journal().size();
        int verifications = 0;
        k().remplacer(chercherMiseAJourProvider, [&](Creation &) {
            return std::make_shared<ChercherMiseAJour>([&]() -> QCoro::Task<std::optional<MiseAJour>> {
                // The test rests on this counter: it must stay at 1 although verifierMiseAJour is
                // awaited twice.
                ++verifications;
                if (!c.build)
                    co_return std::nullopt;
                co_return MiseAJour{QStringLiteral("1.45"), *c.build, QStringLiteral("https://example.org/q.exe"), {}};
            });
        });
        // The dialog notes what it would show.
        class Fenetre final : public FenetreDeMiseAJour {
        public:
            Fenetre(QQuickItem &navigateur, int &dialogues) : navigateur_(navigateur), dialogues_(dialogues) {}
            QCoro::Task<> afficher(QQuickItem *element, MiseAJour maj, TorvDb &, bool salon) override
            {
                EXPECT_EQ(element, &navigateur_);
                // Only the case with build 81 may get here; build 80 arriving would fail on this
                // line as well as on the dialog count.
                EXPECT_EQ(maj.build, 81);
                EXPECT_FALSE(salon);
                ++dialogues_;
                co_return;
            }

        private:
            QQuickItem &navigateur_;
            int &dialogues_;
        };
        int dialogues = 0;
        k().remplacer(fenetreDeMiseAJourProvider,
                      [&](Creation &) { return std::make_shared<Fenetre>(navigateur, dialogues); });
        // The lambda is a coroutine reading its captures by reference. Its closure lasts until the
        // end of this full statement, so the wait has to be part of the same statement.
        attendreLaTache([&]() -> QCoro::Task<bool> {
            co_await etat().verifierMiseAJour();
            co_await etat().verifierMiseAJour();
            co_return true;
        }());
        EXPECT_EQ(verifications, 1);
        EXPECT_EQ(dialogues, c.dialogues);
        EXPECT_EQ(compter(QStringLiteral("disponible"), avant), c.ligne && c.dialogues ? 1 : 0);
        if (c.ligne) {
            EXPECT_EQ(compter(QString::fromUtf8(c.ligne), avant), 1) << c.ligne;
        }
    }
    // The navigator is a local item, so the router must let go of it before the test ends.
    TorvRouteur::instance()->poserNavigateurRacine(nullptr);
}

// The delay before the first try is cut to 1 ms, so that the 2.5 seconds watched go to the
// retries. An empty path is never a settled page, even once the start is over, so the check must
// not run.
TEST_F(RacineDeLApplication, SansPageStableLOffreReessaieChaqueSecondeSansVerifier)
{
    int verifications = 0;
    k().remplacer(delaiMiseAJourProvider, [](Creation &) { return std::make_shared<std::chrono::milliseconds>(1); });
    k().remplacer(chercherMiseAJourProvider, [&](Creation &) {
        return std::make_shared<ChercherMiseAJour>([&]() -> QCoro::Task<std::optional<MiseAJour>> {
            ++verifications;
            co_return std::nullopt;
        });
    });
    // The router is a singleton; it is started over so that a page left by another test does not
    // count as settled.
    TorvRouteur::instance()->recommencer();
    FenetreQml fenetre(QByteArrayLiteral("import QtQuick\nimport Quelso\nWindow { width: 200; height: 120; visible: true\n"
                                         "  TorvAppState { objectName: \"etat\" } }"));
    ASSERT_TRUE(fenetre.ok()) << fenetre.erreurs().toStdString();
    auto *etatFenetre = qobject_cast<TorvAppState *>(fenetre.item(QStringLiteral("etat")));
    ASSERT_TRUE(etatFenetre);
    EXPECT_TRUE(etatFenetre->demarre());
    // No location yet: still polling after two and a half tries.
    tournerJusqua([] { return false; }, 2500);
    EXPECT_EQ(verifications, 0);
    // The flag must stay down too: if a refused try raised it, the offer would be lost for the
    // rest of the session.
    EXPECT_FALSE(etatFenetre->verificationFaite());
}

TEST_F(RacineDeLApplication, ALaFermetureUnePasseBorneeATroisSecondesOuRienPendantUnTravailLourd)
{
    CompteQuiTraine compte;
    // The address is set before the sync service is first read from the container.
    poserAdresseDuServiceDeCompte(compte.base());
    // The provider hands out an interface; login and passeEnCours are reached through the concrete
    // class, and a null result stops the test at the next line.
    auto *sync = dynamic_cast<SyncService *>(&k().lire(syncProvider));
    ASSERT_TRUE(sync);
    // An empty result means that sign-in succeeded. Without an account, the absence of pushes
    // checked below would prove nothing.
    ASSERT_EQ(attendreLaTache(sync->login(QStringLiteral("a@b.fr"), QStringLiteral("secret"))), std::nullopt);

    // Heavy work running: no pass at all, at once.
    k().poser(travauxLourdsProvider, 1);
    QElapsedTimer chrono;
    chrono.start();
    attendreLaTache([&]() -> QCoro::Task<bool> {
        co_await etat().sortir();
        co_return true;
    }());
    // Two seconds is under the three-second limit of the exit, so waiting on a pass until that
    // limit would be caught.
    EXPECT_LT(chrono.elapsed(), 2000);
    EXPECT_EQ(compte.envois.load(), 0);
    EXPECT_EQ(compter(QStringLiteral("synchro: fermeture, travail lourd en cours - envoi reporte au prochain demarrage")),
              1);
    EXPECT_EQ(compter(QStringLiteral("synchro: demandee (fermeture)")), 0);

    // A server that stalls: the exit gives up after 3 s and the pass stops.
    k().poser(travauxLourdsProvider, 0);
    chrono.restart();
    // The helper may wait 20 s, beyond the 10 s bound below, so an exit that is merely too slow
    // fails on the measured time.
    attendreLaTache(
        [&]() -> QCoro::Task<bool> {
            co_await etat().sortir();
            co_return true;
        }(),
        20000);
    const qint64 ecoule = chrono.elapsed();
    // 2900 leaves 100 ms of slack for timers under the 3 s limit. The upper bound matches the
    // server's shortest hold, so staying below it shows that the exit did not wait for the answer.
    EXPECT_GE(ecoule, 2900);
    EXPECT_LT(ecoule, 10000);
    EXPECT_EQ(compte.envois.load(), 1);
    const QStringList lignes = journal();
    // sortir has run twice by now, so the last stop marker is the one that belongs to this exit.
    const auto arret = lignes.lastIndexOf(QStringLiteral("--- arret"));
    ASSERT_GE(arret, 0);
    // At least two lines must follow the marker, or the request and the final line checked next
    // could be one and the same.
    ASSERT_GT(lignes.size(), arret + 2);
    EXPECT_EQ(lignes[arret + 1], QStringLiteral("synchro: demandee (fermeture)"));
    EXPECT_EQ(lignes.last(), QStringLiteral("synchro: fermeture, 3 s ecoulees, on ferme"));
    // The cancelled pass ends without a failure line of its own.
    EXPECT_TRUE(tournerJusqua([&] { return !sync->passeEnCours(); }, 10000));
    // Checked only after the pass has ended, since a failure line could still have been written
    // while it was running.
    EXPECT_EQ(compter(QStringLiteral("ECHEC")), 0);
}

TEST_F(RacineDeLApplication, LeCycleDeVieDemandeDesPassesEtLesTouchesAtteignentLeurElement)
{
    CycleDeVieFactice cycle;
    // Set before the window is created, so that the root mounted inside listens to the fake.
    poserCycleDeVie(&cycle);
    auto *sync = dynamic_cast<SyncService *>(&k().lire(syncProvider));
    ASSERT_TRUE(sync);
    int demandes = 0;
    // Takes the place of the real pass, so requests are counted without a network. The journal
    // lines still appear, which shows that they are written by whoever asks.
    sync->demanderPasse = [&] { ++demandes; };
    DernierGeste::oublier();
    {
        // The braces end the window's life before the last simulated change, which must then go
        // unheard.
        FenetreQml fenetre(QByteArrayLiteral(
            "import QtQuick\nimport Quelso\nWindow { width: 240; height: 160; visible: true\n"
            "  TorvAppState { }\n"
            "  Item { objectName: \"cible\"; property int touches: 0; anchors.fill: parent; focus: true\n"
            "    Keys.onPressed: (e) => { touches++; e.accepted = true } } }"));
        ASSERT_TRUE(fenetre.ok()) << fenetre.erreurs().toStdString();
        QQuickItem *cible = fenetre.item(QStringLiteral("cible"));
        ASSERT_TRUE(cible);
        // A key typed before the item has focus would not reach it, so focus is awaited first.
        EXPECT_TRUE(attendreQue([&] { return fenetre.focus() == cible; }));
        EXPECT_TRUE(DernierGeste::calmeDepuis());
        fenetre.taper(Qt::Key_Down);
        // Exactly one press must arrive: the root notes the input without taking it from the item
        // or delivering it twice.
        EXPECT_TRUE(attendreQue([&] { return cible->property("touches").toInt() == 1; }));
        EXPECT_FALSE(DernierGeste::calmeDepuis());
        // Forgotten again so that the key just typed cannot pass for the mouse move.
        DernierGeste::oublier();
        fenetre.deplacerSouris(QPointF(30, 40));
        EXPECT_TRUE(attendreQue([] { return DernierGeste::depuis().has_value(); }));

        // The requests depend on the state left as well as the one reached. Inactive, hidden and
        // resumed ask once each; pausing asks twice, as hidden then as background; resuming from a
        // pause asks twice, as resumption then as return to the foreground. That makes 1 + 1 + 1 +
        // 2 + 2 = 7.
        cycle.simuler(EtatDeCycle::inactif);
        cycle.simuler(EtatDeCycle::cache);
        cycle.simuler(EtatDeCycle::repris);
        cycle.simuler(EtatDeCycle::enPause);
        cycle.simuler(EtatDeCycle::repris);
        EXPECT_EQ(demandes, 7);
        const QStringList attendues{
            "synchro: demandee (application inactive)",  "synchro: demandee (application masquee)",
            "synchro: demandee (retour au premier plan)", "synchro: demandee (application masquee)",
            "synchro: demandee (application en arriere-plan)", "synchro: demandee (reprise de l application)",
            "synchro: demandee (retour au premier plan)",
        };
        QStringList vues;
        for (const QString &l : journal())
            if (l.startsWith(QStringLiteral("synchro: demandee")))
                vues << l;
        EXPECT_EQ(vues, attendues);
    }
    // The window gone, the root no longer listens.
    cycle.simuler(EtatDeCycle::cache);
    EXPECT_EQ(demandes, 7);
    poserCycleDeVie(nullptr);
    DernierGeste::oublier();
}

TEST_F(RacineDeLApplication, LesPreferencesDonnentLaLangueEtLeSalonDeLInterface)
{
    TorvPrefs &prefs = k().lire(prefsProvider);
    // The root mounted: the shell reads the preferences.
    FenetreQml fenetre(QByteArrayLiteral("import QtQuick\nimport Quelso\nWindow { width: 200; height: 120; visible: true\n"
                                         "  TorvAppState { } }"));
    ASSERT_TRUE(fenetre.ok()) << fenetre.erreurs().toStdString();
    // Only "on" turns the mode on in this run, and an unknown value counts as off. The provider
    // and the interface's settings object must agree after each write.
    const struct {
        const char *salon;
        bool attendu;
    } cas[] = {{"on", true}, {"auto", false}, {"off", false}, {"n importe", false}};
    for (const auto &c : cas) {
        prefs.set(QStringLiteral("pref.salon"), QString::fromUtf8(c.salon));
        EXPECT_EQ(k().lire(salonProvider), c.attendu) << c.salon;
        EXPECT_EQ(ReglagesInterface::instance()->salon(), c.attendu) << c.salon;
    }
    int changements = 0;
    QObject::connect(ReglagesInterface::instance(), &ReglagesInterface::change, &moteur_, [&] { ++changements; });
    prefs.set(QStringLiteral("pref.app_language"), QStringLiteral("en"));
    // At least one signal, not exactly one: a single preference may announce itself more than
    // once.
    EXPECT_GE(changements, 1);
    EXPECT_EQ(prefs.appLanguage(), QStringLiteral("en"));
    EXPECT_EQ(ReglagesInterface::instance()->langueApp(), QStringLiteral("en"));
    // The settings object is a singleton that outlives the fixture, so language and mode are put
    // back for the tests that follow.
    ReglagesInterface::instance()->definirEnMemoire(QString(), QStringLiteral("auto"));
}

TEST_F(RacineDeLApplication, UnDommageTrouveParUnFilEstDitUneFoisEtLesEcrituresSontGardees)
{
    for (const char *langue : {"fr", "en"}) {
        SCOPED_TRACE(langue);
        // That the damage has been told is remembered for the whole process; without this, the
        // second language would get no notice.
        oublierLeDommage();
        FenetreQml fenetre(QByteArrayLiteral("import QtQuick\nimport Quelso\nWindow { width: 900; height: 560; "
                                             "visible: true; color: \"#0B0A0F\"\n  TorvAppState { anchors.fill: parent } }"));
        ASSERT_TRUE(fenetre.ok()) << fenetre.erreurs().toStdString();
        // The root mounted, the interface follows the preferences.
        k().lire(prefsProvider).set(QStringLiteral("pref.app_language"), QString::fromLatin1(langue));
        QStringList messages;
        QObject::connect(TorvCouches::instance(), &TorvCouches::messageMontre, &moteur_,
                         [&](const QString &texte) { messages << texte; });
        // A write of the user is pending when a worker's read meets the damage.
        db_->setKv(QStringLiteral("pref.essai"), QString::fromLatin1(langue));
        const auto constater = [this] {
            // The thread opens its own handle on the same file and is joined at once, so the
            // marking is done when constater returns. The notice itself may come later through the
            // event loop, hence the waits that follow.
            std::thread([this] { TorvDb::open(chemin())->marquerSuspecte(QStringLiteral("database disk image is malformed")); })
                .join();
        };
        constater();
        ASSERT_TRUE(attendreQue([&] { return !messages.isEmpty(); }, 5000));
        EXPECT_EQ(messages.first(), TorvAppState::avisDeDommage(QByteArray(langue) == "fr"));
        // Leaves the notice time to be drawn before the window is captured.
        QTest::qWait(300);
        enregistrerCapture(capturerFenetre(fenetre.fenetre()), QStringLiteral("base_endommagee_avis_%1").arg(langue));
        // Met again: said once only.
        constater();
        // A second notice would not be immediate; counting without this pause could pass too
        // early.
        QTest::qWait(300);
        EXPECT_EQ(messages.size(), 1);
        // The pending write is kept beside the file.
        QFile secours(cheminDesEcrituresDeSecours(*db_->chemin()));
        ASSERT_TRUE(secours.open(QIODevice::ReadOnly));
        EXPECT_TRUE(secours.readAll().contains("pref.essai"));
        // Removed so that the second language cannot pass on the file left by the first.
        secours.remove();
        // The connection writes into messages, which ends with this turn of the loop, while
        // moteur_ lives on.
        QObject::disconnect(TorvCouches::instance(), &TorvCouches::messageMontre, &moteur_, nullptr);
    }
    oublierLeDommage();
    ReglagesInterface::instance()->definirEnMemoire(QString(), QStringLiteral("auto"));
}

// ---- The player's wiring ------------------------------------------------------------

TEST_F(RacineDeLApplication, SeulLeTexteUnExactementDonneLeRenduMateriel)
{
    // Neither surrounding space nor other words for yes are accepted; the null entry stands for a
    // key that was never written.
    const struct {
        const char *valeur;
        bool materiel;
    } cas[] = {{"1", true}, {"true", false}, {"yes", false}, {" 1", false}, {nullptr, false}};
    for (const auto &c : cas) {
        TearDown();
        SetUp();
        if (c.valeur)
            db_->setKv(QStringLiteral("hw_render"), QString::fromUtf8(c.valeur));
        // The service is first created by this read, after the key is in place. The dash replaces
        // a null pointer, which must not be streamed as text.
        EXPECT_EQ(k().lire(playerServiceProvider).accelerationMaterielle(), c.materiel) << (c.valeur ? c.valeur : "-");
    }
}

TEST_F(RacineDeLApplication, ProgressionUneLigneParMinuteEtParTitreEtRienSansProfil)
{
    PlayerService &service = k().lire(playerServiceProvider);
    ASSERT_TRUE(service.surProgression);
    // Drives the one-line-per-minute limit without real waiting.
    HorlogeFactice horloge;
    // No active profile: no save, no line.
    service.surProgression(QStringLiteral("vod"), QStringLiteral("v:1"), 30, 5400);
    EXPECT_TRUE(db_->gestesEnAttente().empty());
    EXPECT_EQ(compter(QStringLiteral("progression ")), 0);

    Repo &repo = k().lire(repoProvider);
    // Progress is saved under the active profile, so from here on the same call that did nothing
    // above both saves and logs.
    k().poser(activeProfileProvider, std::optional<Profile>(TorvAppState::profilAuLancement(*db_)));
    ASSERT_TRUE(k().lire(activeProfileProvider));
    EXPECT_EQ(k().lire(activeProfileProvider)->name, QStringLiteral("Moi"));
    // Every 5 s for three minutes on one title.
    for (int s = 0; s <= 180; s += 5) {
        // 37 calls at 0, 5, up to 180 s, with positions from 60 to 240.
        service.surProgression(QStringLiteral("vod"), QStringLiteral("v:1"), 60 + s, 5400);
        horloge.avancerMs(5000);
    }
    const qsizetype unTitre = compter(QStringLiteral("progression vod v:1 pos="));
    // The first call is logged at once. If a full minute is enough, lines come at 0, 60, 120 and
    // 180 s, four in all; if more than a minute is needed, at 0, 65 and 130 s, three in all. Both
    // are accepted.
    EXPECT_GE(unTitre, 3);
    EXPECT_LE(unTitre, 4);
    // Another title: the held line of the first comes first.
    service.surProgression(QStringLiteral("episode"), QStringLiteral("e:9"), 100, 1500);
    QStringList lignes = journal();
    ASSERT_GE(lignes.size(), 2);
    // 240 is 60 + 180, the last position reported for the first title, whichever of the two
    // rhythms applies.
    EXPECT_EQ(lignes[lignes.size() - 2], QStringLiteral("progression vod v:1 pos=240s dur=5400s"));
    EXPECT_EQ(lignes.last(), QStringLiteral("progression episode e:9 pos=100s dur=1500s"));
    // Same title within the same minute, so this position is held back; only the end of the
    // release below brings it out.
    service.surProgression(QStringLiteral("episode"), QStringLiteral("e:9"), 105, 1500);
    // The saves went through the repository.
    EXPECT_TRUE(repo.progressOf(k().lire(activeProfileProvider)->id, QStringLiteral("vod"), QStringLiteral("v:1")));

    // The release's end logs the held line, then the player's exit.
    service.trace(QStringLiteral("release:fin"));
    lignes = journal();
    ASSERT_GE(lignes.size(), 3);
    EXPECT_EQ(lignes.mid(lignes.size() - 3),
              (QStringList{"progression episode e:9 pos=105s dur=1500s", "lecteur: sortie", "release:fin"}));
}

TEST_F(RacineDeLApplication, UnePisteChoisieEcritSesQuatreEntreesDansLOrdre)
{
    PlayerService &service = k().lire(playerServiceProvider);
    ASSERT_TRUE(service.memoriserPiste);
    const qint64 avant = QDateTime::currentSecsSinceEpoch();
    service.memoriserPiste(QStringLiteral("serie:42"), QStringLiteral("sub"), QStringLiteral("3"), QString(),
                           QStringLiteral("Forces"));
    QStringList cles;
    // The queue keeps the order of the writes. An entry that is not a key-value write would show
    // as an empty name and fail the comparison.
    for (const GesteDiffere &g : db_->gestesEnAttente())
        cles << g.kv.value_or(QString());
    EXPECT_EQ(cles, (QStringList{"track.sub.serie:42", "track.sub.lang.serie:42", "track.sub.titre.serie:42",
                                 "track.ts.serie:42"}));
    EXPECT_EQ(db_->getKv(QStringLiteral("track.sub.serie:42")), std::optional<QString>("3"));
    EXPECT_EQ(db_->getKv(QStringLiteral("track.sub.lang.serie:42")), std::optional<QString>(""));
    EXPECT_EQ(db_->getKv(QStringLiteral("track.sub.titre.serie:42")), std::optional<QString>("Forces"));
    // A missing or unreadable timestamp becomes 0 and fails the lower bound. Whole seconds taken
    // before and after the call frame the stored value.
    const qint64 instant = db_->getKv(QStringLiteral("track.ts.serie:42")).value_or(QString()).toLongLong();
    EXPECT_GE(instant, avant);
    EXPECT_LE(instant, QDateTime::currentSecsSinceEpoch());
}

// Plays a real file through the real engine, to check that the wiring also holds when the service
// reports progress by itself and not only when its callbacks are called by hand.
TEST_F(RacineDeLApplication, UnClipJoueEtLibereLaisseSaProgressionPuisLaSortieDuLecteur)
{
    QTemporaryDir clips;
    OptionsDeClip options;
    options.dureeS = 6;
    options.chapitres = 0;
    options.pistesAudio = 1;
    const QString clip = fabriquerClip(clips.path(), QStringLiteral("court.mp4"), options);
    // The program's service, with a silent audio output.
    k().remplacer(playerServiceProvider, [](Creation &c) {
        auto service = std::make_shared<PlayerService>(
            [] { return std::make_unique<MoteurMpv>(QList<std::pair<QByteArray, QByteArray>>{{"ao", "null"}}); },
            false);
        // The wiring under test. It must be done here because replacing the provider also replaces
        // the place where the program's own service would get it.
        cablerLeLecteur(*service, c.conteneur());
        return service;
    });
    // Without an active profile no progress line would be written, and the wait for one below
    // would run out.
    k().poser(activeProfileProvider, std::optional<Profile>(TorvAppState::profilAuLancement(*db_)));
    PlayerService &service = k().lire(playerServiceProvider);
    auto charge = std::make_shared<PlayLoadLecteur>();
    charge->url = clip;
    charge->title = QStringLiteral("Essai");
    charge->itemType = QStringLiteral("vod");
    charge->itemKey = QStringLiteral("v:7");
    QCoro::waitFor(service.open(charge));
    // The background schedulers see what plays.
    EXPECT_EQ(k().lire(chargeEnLectureProvider)(), charge);
    EXPECT_TRUE(k().lire(lectureTenueProvider)());
    ASSERT_TRUE(tournerJusqua([&] { return compter(QStringLiteral("progression vod v:7 pos=")) >= 1; }, 20000));
    // A pause after the start is logged with its position.
    QCoro::waitFor(service.togglePlay());
    EXPECT_TRUE(tournerJusqua([&] { return compter(QStringLiteral("lecteur: pause ")) == 1; }, 5000));
    QCoro::waitFor(service.release());
    EXPECT_EQ(k().lire(chargeEnLectureProvider)(), nullptr);
    const QStringList lignes = journal();
    EXPECT_EQ(lignes.count(QStringLiteral("attach")), 1);
    const auto sortie = lignes.indexOf(QStringLiteral("lecteur: sortie"));
    // indexOf gives -1 when the line is missing; requiring at least 1 also guarantees the line
    // before it that is read next.
    ASSERT_GE(sortie, 1);
    EXPECT_TRUE(lignes[sortie - 1].startsWith(QStringLiteral("progression vod v:7 pos="))) << lignes[sortie - 1].toStdString();
    // value returns an empty string past the end of the list, so a missing last line fails the
    // comparison and does not read out of range.
    EXPECT_EQ(lignes.value(sortie + 1), QStringLiteral("release:fin"));
}

} // namespace
