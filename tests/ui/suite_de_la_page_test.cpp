// labels: unit
// The player page's next-episode flow on simulated time: the card during the
// credits, its countdown held by a pause and launching by itself, the load of
// the next episode with its 15 s limit, its single flight and its failure
// reasons (credentials masked), the sleep timer stopping at the end of the
// episode, a page beneath another never feeding nor launching, and disposal
// mid-countdown.
#include "features/player/suite_de_la_page.h"

#include "features/player/debut_de_carte.h"

#include "core/horloge.h"
#include "support/temps_simule.h"

#include <gtest/gtest.h>

#include <stdexcept>

using namespace quelso;
using namespace quelso::test;
using namespace std::chrono_literals;

namespace {

// The stream id is the id written as text, so an episode of id 8 also carries the stream "8". The
// checks below tell episodes apart by id alone.
Episode episode(qint64 id, qint64 saison, qint64 numero)
{
    Episode e;
    e.id = id;
    e.season = saison;
    e.episode = numero;
    e.streamId = QString::number(id);
    return e;
}

// The page and its engine as the flow sees them: the engine's position moves
// with the simulated clock while it plays.
struct Banc
{
    // Declared first, so it is built before the page flow and destroyed after it; the positions
    // below are computed from this clock.
    TempsSimule temps;
    double duree = 60;
    // The engine's position is stored as an anchor: `depart` is the position in seconds at the
    // clock reading `departMs`. The two must be moved together, otherwise time already counted is
    // added a second time or lost.
    double depart = 0;
    qint64 departMs = 0;
    bool enLecture = true;
    bool montee = true;
    bool proprietaire = true;
    bool minuteurFin = false;
    // The credits as the last chapter: the card may start at 50 s.
    QList<Chapitre> chapitres{Chapitre{0, QStringLiteral("Episode")}, Chapitre{50, QStringLiteral("Credits")}};
    MemoDebutDeCarte memo;
    // The countdown is on and lasts 3 s, the number the card is expected to show when it first
    // appears.
    ReglageDeSuite reglage = ReglageDeSuite::depuis(true, 3);
    std::optional<EpisodeEtSerie> suivant = EpisodeEtSerie{episode(8, 1, 2), SeriesItem{}};
    // Tests swap this loader to script late or failing answers. It stays in the bench while a load
    // is suspended, which matters because a coroutine lambda keeps its captures in the closure
    // object, not in its own frame.
    std::function<QCoro::Task<IssueDeLecture>(SeriesItem, Episode, std::optional<qint64>)> charger;

    QStringList journal;
    // `ouvertes` holds the loads handed over for opening, `demandees` the ids asked of the loader.
    // Comparing them separates a load that was requested and failed from one that was not
    // requested at all.
    std::vector<PlayLoad> ouvertes;
    std::vector<qint64> demandees;
    int contours = 0, fins = 0, retenues = 0, apres = 0;

    // The page's side of the flow.
    struct Porte final : PorteDeLaSuite
    {
        // Answers read the bench at the moment of the call, so a test changes the page's situation
        // by writing a field such as `proprietaire` or `suivant`, with nothing to notify.
        explicit Porte(Banc &b) : b_(b) {}
        bool montee() const override { return b_.montee; }
        bool proprietaire() const override { return b_.proprietaire; }
        AvanceDeSuite avance() override
        {
            AvanceDeSuite a;
            // The cast drops the fraction, so the machine sees whole seconds: 50.9 s is reported
            // as 50 s, and a position of 49.9 s is still short of a card start at 50 s.
            a.position = std::chrono::seconds(static_cast<qint64>(b_.position()));
            // Seconds become microseconds here: a duration of 60 gives 60,000,000.
            a.duree = std::chrono::microseconds(static_cast<qint64>(b_.duree * 1e6));
            // Asked again at each feed; the memo keeps the result, and the first test checks that
            // it was computed a single time.
            a.debutDeFenetre = b_.memo._endCardStart(a.duree, std::nullopt, b_.chapitres);
            a.enLecture = b_.enLecture;
            a.instant = horlogeDeLaSuite();
            return a;
        }
        ReglageDeSuite reglage() const override { return b_.reglage; }
        std::optional<EpisodeEtSerie> suivant() const override { return b_.suivant; }
        void carteChangee(bool contour) override { b_.contours += contour; }
        void montrerFin() override { ++b_.fins; }
        QCoro::Task<IssueDeLecture> charger(SeriesItem s, Episode e, std::optional<qint64> profil) override
        {
            // Recorded before the loader runs, so a request that later fails or times out still
            // counts.
            b_.demandees.push_back(e.id);
            return b_.charger(std::move(s), std::move(e), profil);
        }
        void ouvrirLaSuite(const PlayLoad &c) override { b_.ouvertes.push_back(c); }
        void apresLaSuite() override { ++b_.apres; }
        bool minuteurFinDEpisode() const override { return b_.minuteurFin; }
        void retenirALaFin() override { ++b_.retenues; }
        void journal(const QString &l) override { b_.journal.append(l); }
        Banc &b_;
    };
    // Must stand before `suite`: the flow is built on this port and is destroyed first, so the
    // port is there for its whole life.
    Porte porte{*this};
    std::unique_ptr<SuiteDeLaPage> suite;

    Banc()
    {
        suite = std::make_unique<SuiteDeLaPage>(porte);
        // The default loader answers at once with a load carrying the requested id, without
        // suspending.
        charger = [](SeriesItem, Episode e, std::optional<qint64>) -> QCoro::Task<IssueDeLecture> {
            PlayLoad c;
            c.itemType = QStringLiteral("episode");
            c.episodeId = e.id;
            co_return IssueDeLecture{c, false};
        };
    }
    double position() const
    {
        // While playing, the position is the anchor plus the simulated time since: an anchor of 49
        // s taken 1,500 ms ago gives 50.5 s. When paused it is the anchor alone, so advancing the
        // clock leaves it still.
        return enLecture ? depart + (temps.maintenantMs() - departMs) / 1000.0 : depart;
    }
    // Jumps the engine to `s` and feeds the machine as a position second does.
    void aller(double s)
    {
        // The anchor is moved before the feed, because `_avancer` reads the position back through
        // the port. The playing state is left as it was.
        depart = s;
        departMs = temps.maintenantMs();
        suite->_avancer();
    }
    void pause()
    {
        // The position has to be taken while `enLecture` is still true. With an anchor of 49 s and
        // 3 s played this keeps 52 s; clearing the flag first would return the bare anchor and put
        // the engine back at 49 s.
        depart = position();
        departMs = temps.maintenantMs();
        enLecture = false;
        suite->_avancer();
    }
    void reprendre()
    {
        // Restarting the anchor's clock leaves the paused time out. After a 10 s pause at 52 s the
        // engine goes on from 52 s; without this line it would jump to 62 s.
        departMs = temps.maintenantMs();
        enLecture = true;
        suite->_avancer();
    }
    // Matches a fragment inside a line, so a check may give just the start of a trace and leave
    // out the reason that follows it.
    bool traceContient(const QString &t) const
    {
        for (const QString &l : journal)
            if (l.contains(t))
                return true;
        return false;
    }
};

TEST(SuiteDeLaPage, LaCarteDuGeneriqueCompteEtLanceDUneSeuleCharge)
{
    Banc b;
    b.suite->_suiteConnue(true);
    b.aller(49);
    EXPECT_FALSE(b.suite->_carte());
    // The position stream feeds the machine each second: the card comes at 50 s.
    for (int i = 0; i < 5 && !b.suite->_carte(); ++i) {
        // Starting from 49 s, one step reaches 50 s. The bound of five turns makes a card that
        // does not come fail the assertion below instead of looping forever.
        b.temps.avancer(1s);
        b.suite->_avancer();
    }
    ASSERT_TRUE(b.suite->_carte());
    EXPECT_GE(b.position(), 50);
    EXPECT_LT(b.position(), 51.01);
    EXPECT_FALSE(b.suite->_carte()->aLaFin);
    ASSERT_TRUE(b.suite->_carte()->secondes);
    EXPECT_EQ(*b.suite->_carte()->secondes, 3);
    EXPECT_TRUE(b.traceContient(QStringLiteral("lecteur: suite proposee")));

    // A pause holds the countdown.
    b.temps.avancer(1000ms);
    b.pause();
    // The count is read after the pause has been fed to the machine; the next 10 s, more than
    // three times the whole countdown, must leave it unchanged.
    const int reste = b.suite->_carte()->secondes.value_or(-1);
    b.temps.avancer(10s);
    EXPECT_EQ(b.suite->_carte()->secondes.value_or(-1), reste);
    EXPECT_TRUE(b.ouvertes.empty());
    b.reprendre();

    ASSERT_TRUE(b.temps.tournerJusqua([&] { return !b.ouvertes.empty(); }, 10s));
    EXPECT_TRUE(b.traceContient(QStringLiteral("lecteur: suite lancee (decompte echu)")));
    // A single id shows that the end of the countdown asked for one load, although the machine is
    // woken several times along the way.
    EXPECT_EQ(b.demandees, (std::vector<qint64>{8}));
    EXPECT_EQ(b.ouvertes.front().episodeId, 8);
    EXPECT_EQ(b.apres, 1);
    EXPECT_FALSE(b.suite->_chargementEnCours());
    // The machine starts over for the new media.
    EXPECT_EQ(b.suite->etat().phase, PhaseDeSuite::repos);
    EXPECT_TRUE(b.suite->etat().enOuverture);
    // Asked every second, computed once.
    EXPECT_EQ(b.memo.calculs(), 1);
}

TEST(SuiteDeLaPage, SansChapitresLaCarteVientATrenteSecondesEtLeDernierEpisodeNEnAPas)
{
    {
        Banc b;
        // With no chapter to mark the credits, the 60 s media gets its card at 30 s: 29 is refused
        // and 30 accepted, which pins the boundary from both sides.
        b.chapitres.clear();
        b.suite->_suiteConnue(true);
        b.aller(29);
        EXPECT_FALSE(b.suite->_carte());
        b.aller(30);
        EXPECT_TRUE(b.suite->_carte());
    }
    {
        Banc b;
        b.suite->_suiteConnue(false);
        // Jumps from 45 to 59 s cross the credits at 50 s, where a card would appear if a next
        // episode were known.
        for (int s = 45; s < 60; ++s)
            b.aller(s);
        EXPECT_FALSE(b.suite->_carte());
        EXPECT_NE(b.suite->etat().phase, PhaseDeSuite::lance);
    }
}

TEST(SuiteDeLaPage, UneChargeSansReponseEchoueAQuinzeSecondesEtLaReponseTardiveNeChangeRien)
{
    Banc b;
    bool repondue = false;
    b.charger = [&](SeriesItem, Episode e, std::optional<qint64>) -> QCoro::Task<IssueDeLecture> {
        // The answer comes one second after the 15 s limit, so the failure is already settled when
        // the load returns.
        co_await Sommeil{16s};
        repondue = true;
        PlayLoad c;
        c.episodeId = e.id;
        co_return IssueDeLecture{c, false};
    };
    b.suite->_suiteConnue(true);
    b.aller(55);
    b.suite->_playNeighborEpisode(*b.suivant);
    ASSERT_TRUE(b.suite->_chargementEnCours());
    // A second neighbour request while the first load is in flight is ignored.
    b.suite->_playNeighborEpisode(EpisodeEtSerie{episode(9, 1, 3), SeriesItem{}});
    EXPECT_EQ(b.demandees, (std::vector<qint64>{8}));

    b.temps.avancer(15s);
    EXPECT_TRUE(b.traceContient(QStringLiteral("lecteur: suite ECHEC : charge sans reponse en 15 s")));
    EXPECT_FALSE(b.suite->_chargementEnCours());
    EXPECT_EQ(b.suite->etat().phase, PhaseDeSuite::finie);
    EXPECT_GE(b.fins, 1);
    b.temps.avancer(2s);
    // Shows that the late answer really arrived, at 16 s of the 17 s elapsed. Without this check,
    // the empty list below could just mean that the loader had not finished.
    EXPECT_TRUE(repondue);
    EXPECT_TRUE(b.ouvertes.empty());
    EXPECT_EQ(b.suite->etat().phase, PhaseDeSuite::finie);
}

TEST(SuiteDeLaPage, LesEchecsDeChargeDonnentLeurMotif)
{
    // One row per failure: the loader to install, the trace it must leave, and a text that must
    // not appear in any trace. An empty `absent` skips that last check.
    struct Cas
    {
        const char *nom;
        std::function<QCoro::Task<IssueDeLecture>(SeriesItem, Episode, std::optional<qint64>)> charger;
        QString attendu;
        QString absent;
    };
    const std::vector<Cas> cas{
        {"introuvable",
         [](SeriesItem, Episode, std::optional<qint64>) -> QCoro::Task<IssueDeLecture> {
             // No load, with the second field set: this pair is reported as an episode not found,
             // while the default result in the next row is reported as a lost load.
             co_return IssueDeLecture{std::nullopt, true};
         },
         QStringLiteral("lecteur: suite ECHEC : episode introuvable (8)"), {}},
        {"perdue",
         [](SeriesItem, Episode, std::optional<qint64>) -> QCoro::Task<IssueDeLecture> {
             co_return IssueDeLecture{};
         },
         QStringLiteral("lecteur: suite ECHEC : charge perdue par l isolat de geste"), {}},
        {"erreur",
         [](SeriesItem, Episode, std::optional<qint64>) -> QCoro::Task<IssueDeLecture> {
             // The sleep makes the exception leave a coroutine that has already suspended, so the
             // error reaches the flow through the awaited task and not during the call itself.
             co_await Sommeil{10ms};
             throw std::runtime_error("open failed: http://h/movie/u/secretpw/1.mkv");
         },
         QStringLiteral("lecteur: suite ECHEC : charge en erreur : open failed: http://h/movie/***/***/1.mkv"),
         QStringLiteral("secretpw")},
    };
    for (const Cas &c : cas) {
        SCOPED_TRACE(c.nom);
        Banc b;
        b.charger = c.charger;
        b.suite->_suiteConnue(true);
        b.aller(55);
        b.suite->_okSurLaCarte();
        // Long enough for the 10 ms sleep to end in its exception, and with the 1 s below still
        // short of the 3 s countdown, so what happens comes from the two explicit requests.
        b.temps.avancer(100ms);
        b.suite->_playNeighborEpisode(*b.suivant);
        b.temps.avancer(1s);
        EXPECT_TRUE(b.traceContient(c.attendu)) << b.journal.join(u'\n').toStdString();
        if (!c.absent.isEmpty()) {
            EXPECT_FALSE(b.traceContient(c.absent));
        }
        EXPECT_TRUE(b.ouvertes.empty());
        EXPECT_FALSE(b.suite->_chargementEnCours());
    }
}

TEST(SuiteDeLaPage, SansEpisodeALancerLaSuiteEchoue)
{
    Banc b;
    b.suite->_suiteConnue(true);
    // Removed after the machine was told that a next episode exists: the card can still be
    // accepted, and the lack of an episode is found at launch, before the loader is called.
    b.suivant.reset();
    b.aller(55);
    b.suite->_okSurLaCarte();
    EXPECT_TRUE(b.traceContient(QStringLiteral("lecteur: suite ECHEC : aucun episode a lancer")));
    EXPECT_TRUE(b.demandees.empty());
}

TEST(SuiteDeLaPage, LeMinuteurEnFinDEpisodeRetientLaFinSansLeDireALaMachine)
{
    Banc b;
    b.minuteurFin = true;
    b.suite->_suiteConnue(false);
    b.aller(59);
    b.suite->_onCompleted();
    // This is a search in a list of strings, so the whole line must be equal, unlike the fragment
    // search of `traceContient`.
    EXPECT_TRUE(b.journal.contains(QStringLiteral("lecteur: suite retenue (minuteur fin de l episode)")));
    EXPECT_EQ(b.retenues, 1);
    // The end was kept from the machine: its state does not say it reached the end, so no end card
    // is offered over the stopped episode.
    EXPECT_FALSE(b.suite->etat().aLaFin);
    EXPECT_FALSE(b.suite->_carte());
}

TEST(SuiteDeLaPage, UnePageSousUneAutreNeLancePasEtUnePageQuiPartArreteLeDecompte)
{
    {
        Banc b;
        b.proprietaire = false;
        b.suite->_suiteConnue(true);
        b.aller(55);
        b.suite->_okSurLaCarte();
        b.temps.avancer(1s);
        EXPECT_TRUE(b.demandees.empty());
        // The machine hears why nothing launched instead of waiting in its launch.
        EXPECT_TRUE(b.traceContient(QStringLiteral("lecteur: suite ECHEC : moteur tenu par une autre page")))
            << b.journal.join(u'\n').toStdString();
        EXPECT_EQ(b.suite->etat().phase, PhaseDeSuite::finie);
        EXPECT_FALSE(b.suite->_chargementEnCours());
    }
    {
        // A newer page takes the engine during the countdown: the wake-up no
        // longer feeds the other page's positions, so the countdown never runs out.
        Banc b;
        b.suite->_suiteConnue(true);
        b.aller(50);
        ASSERT_TRUE(b.suite->_carte());
        ASSERT_EQ(b.suite->etat().phase, PhaseDeSuite::decompte);
        // Ownership is lost after the countdown has begun. The 10 s that follow would be ample for
        // its 3 s, yet the phase stays where it was and the wake-up is no longer armed.
        b.proprietaire = false;
        b.temps.avancer(10s);
        EXPECT_FALSE(b.suite->reveilArme());
        EXPECT_EQ(b.suite->etat().phase, PhaseDeSuite::decompte);
        EXPECT_FALSE(b.traceContient(QStringLiteral("lecteur: suite lancee")));
        EXPECT_TRUE(b.demandees.empty());
    }
    {
        Banc b;
        b.suite->_suiteConnue(true);
        b.aller(50);
        ASSERT_TRUE(b.suite->_carte());
        EXPECT_TRUE(b.suite->reveilArme());
        // The page is marked as gone before `demonter`, so anything the flow asks during its
        // disposal already finds it unmounted.
        b.montee = false;
        b.suite->demonter();
        EXPECT_FALSE(b.suite->reveilArme());
        b.temps.avancer(10s);
        EXPECT_TRUE(b.demandees.empty());
    }
}

TEST(SuiteDeLaPage, LaCarteALaFinSansDecompteAttendOk)
{
    Banc b;
    // With the countdown off, the card carries no seconds at all, whatever the 5 says; 20 s of
    // waiting launch nothing and an OK is required.
    b.reglage = ReglageDeSuite::depuis(false, 5);
    b.chapitres.clear();
    b.duree = 600;
    b.suite->_suiteConnue(true);
    b.aller(100);
    // At 100 s of 600 the position alone brings no card, so the one checked below comes from the
    // completion event, which is why `aLaFin` is true.
    b.suite->_onCompleted();
    ASSERT_TRUE(b.suite->_carte());
    EXPECT_TRUE(b.suite->_carte()->aLaFin);
    EXPECT_FALSE(b.suite->_carte()->secondes);
    b.temps.avancer(20s);
    EXPECT_TRUE(b.demandees.empty());
    b.suite->_okSurLaCarte();
    ASSERT_TRUE(b.temps.tournerJusqua([&] { return !b.ouvertes.empty(); }, 1s));
}

} // namespace
