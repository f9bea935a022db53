// labels: unit
// The playback service's own rules, driven by a fake engine: progress pacing,
// end of media, commands, chapters, engine log lines, the bounded release and
// a service that goes while its engine is still being torn down.
#include "player/controleur_video.h"
#include "player/moteur_lecteur.h"
#include "player/player_service.h"

#include <QCoroSignal>
#include <QCoroTimer>
#include <QElapsedTimer>
#include <QTest>
#include <gtest/gtest.h>

#include <cstring>
#include <new>

using namespace quelso;
using namespace std::chrono_literals;

namespace {

// Records what the service asks of it and plays back the events a test sends. Its switches
// reproduce slow or stuck engines: an open that takes time, a stop that does not end, reads that
// wait for a signal. The recording comes before the waiting, so a test can see that a request has
// arrived while it is still unanswered.
class MoteurFactice : public MoteurLecteur {
    Q_OBJECT
public:
    QList<QStringList> commandes;
    QList<std::pair<QString, QString>> ecritures;
    QMap<QString, QString> proprietes;
    QStringList ouvertures;
    // With a delay of zero, the open finishes without going back to the event loop.
    std::chrono::milliseconds delaiDOuverture{0};
    bool arretSansFin = false;
    // Reads wait for `repondre` before they answer.
    bool lecturesRetenues = false;
    // Lets a test know that reads are really waiting before it goes on to its next step.
    int lecturesEnAttente = 0;
    bool libere = false;

    QCoro::Task<void> ouvrir(QString adresse, QMap<QString, QString>, std::optional<double>, bool) override
    {
        ouvertures.append(adresse);
        if (delaiDOuverture.count() > 0)
            co_await QCoro::sleepFor(delaiDOuverture);
    }
    QCoro::Task<void> commande(QStringList arguments) override
    {
        commandes.append(arguments);
        // Waits for a signal that nothing emits. The command is already in the list, so a test can
        // tell a stop that was sent from one that was not.
        if (arretSansFin && arguments.value(0) == QLatin1String("stop"))
            co_await qCoro(this, &MoteurFactice::jamais);
    }
    QCoro::Task<void> ecrirePropriete(QString nom, QString valeur) override
    {
        ecritures.append({nom, valeur});
        co_return;
    }
    QCoro::Task<QString> lirePropriete(QString nom) override
    {
        if (lecturesRetenues) {
            ++lecturesEnAttente;
            // One emission wakes the reads waiting at that moment. A read started afterwards waits
            // for the next emission.
            co_await qCoro(this, &MoteurFactice::repondre);
            --lecturesEnAttente;
        }
        // A title set to "ECHEC" makes its read throw, which stands for an engine that fails on
        // one property among others.
        if (nom.endsWith(QLatin1String("/title")) && proprietes.value(nom) == QLatin1String("ECHEC"))
            throw ErreurMoteur(QStringLiteral("lecture"));
        co_return proprietes.value(nom);
    }
    bool observer(const QString &) override { return true; }
    QCoro::Task<void> liberer() override
    {
        // The mark tests look at to know that the teardown got as far as freeing the engine.
        libere = true;
        co_return;
    }

    // These five give tests access to the base class's reporting functions, so that events reach
    // the service as they would from a real engine.
    void position(double s) { signalerPosition(s); }
    void duree(double s) { signalerDuree(s); }
    void volumeActuel(double v) { signalerVolume(v); }
    void lecture(bool l) { signalerLecture(l); }
    void pistes(const QList<PisteMoteur> &p) { signalerPistes(p); }

signals:
    void jamais();
    void repondre();
};

// One progress record as the service hands it over, in whole seconds. The generated comparison
// lets tests compare complete lists, which also catches a record too many.
struct Ecriture {
    QString type, cle;
    int position, duree;
    friend bool operator==(const Ecriture &, const Ecriture &) = default;
};

// The service gets a factory that counts engines, a function that collects progress records and a
// clock the test moves by hand. Pacing can thus be checked to the millisecond without waiting.
class ServiceFactice : public ::testing::Test {
protected:
    int moteursCrees = 0;
    // Points to the engine created last, and turns null once it has been deleted.
    QPointer<MoteurFactice> dernier;
    QStringList traces;
    QList<Ecriture> ecritures;
    // In milliseconds. It stands still until a test adds to it.
    qint64 maintenant = 1'000'000'000;
    std::unique_ptr<PlayerService> service;

    void SetUp() override
    {
        service = std::make_unique<PlayerService>(
            [this]() -> std::unique_ptr<MoteurLecteur> {
                ++moteursCrees;
                auto m = std::make_unique<MoteurFactice>();
                dernier = m.get();
                return m;
            },
            std::nullopt);
        service->surTrace = [this](const QString &l) { traces.append(l); };
        service->surProgression = [this](const QString &t, const QString &k, int p, int d) {
            ecritures.append({t, k, p, d});
        };
        // The member is read at each call, so a change made by a test counts from the next event
        // on.
        service->horloge = [this] { return maintenant; };
    }

    // The defaults describe a film that progress can be stored for: not live, with a key. Tests
    // change one of these to reach the other cases.
    static std::shared_ptr<const PlayLoadLecteur> charge(QString cle = QStringLiteral("v:1"), bool direct = false,
                                                         QString url = QStringLiteral("http://h/movie/a/b/1.mkv"))
    {
        auto c = std::make_shared<PlayLoadLecteur>();
        c->url = url;
        c->itemType = direct ? QStringLiteral("live") : QStringLiteral("vod");
        c->itemKey = cle;
        c->isLive = direct;
        return c;
    }
};

TEST_F(ServiceFactice, ProgressionAuPremierEvenementPuisToutesLesCinqSecondes)
{
    QCoro::waitFor(service->open(charge()));
    dernier->duree(100.9);
    dernier->position(1.7);          // first event: written at once
    maintenant += 4999;
    dernier->position(6.2);          // 4 whole seconds: not yet
    maintenant += 1;
    dernier->position(7.9);          // 5 whole seconds
    // Fractions are cut, not rounded: 1.7 gives 1, 7.9 gives 7 and 100.9 gives 100.
    EXPECT_EQ(ecritures, (QList<Ecriture>{{"vod", "v:1", 1, 100}, {"vod", "v:1", 7, 100}}));
    EXPECT_EQ(service->positionS(), 7);
    EXPECT_EQ(service->dureeS(), 100);
    dernier->duree(0);
    EXPECT_EQ(service->dureeS(), 100) << "a zero duration never overwrites a known one";
}

// The event at 2 s comes before the duration is known: nothing is written, but it counts as an
// attempt and starts the five seconds. The event 2000 ms later is therefore too early, and the one
// at 2000 + 3000 = 5000 ms is written. Without that rule the position 4 would have been stored.
TEST_F(ServiceFactice, UnEssaiAvantLaDureeNEcritRienMaisRelanceLHorloge)
{
    QCoro::waitFor(service->open(charge()));
    dernier->position(2);
    maintenant += 2000;
    dernier->duree(60);
    dernier->position(4);
    EXPECT_TRUE(ecritures.isEmpty());
    maintenant += 3000;
    dernier->position(7);
    EXPECT_EQ(ecritures, (QList<Ecriture>{{"vod", "v:1", 7, 60}}));
}

TEST_F(ServiceFactice, RienNEstEcritPourUnDirectUneCleVideOuUnePositionNulle)
{
    // The first load is live and has a key, the second is not live and has an empty one. Either
    // reason is enough to write nothing.
    for (const auto &c : {charge(QStringLiteral("l:1"), true), charge(QString())}) {
        QCoro::waitFor(service->open(c));
        dernier->duree(50);
        dernier->position(10);
        maintenant += 10000;
        dernier->position(20);
        // The end of a media writes a record as well, so it has to follow the same rule.
        emit dernier->finDeMedia(true);
    }
    QCoro::waitFor(service->open(charge()));
    dernier->duree(50);
    // 0.4 s is 0 in whole seconds. The release would normally store the last position, and must
    // not replace a useful one with zero.
    dernier->position(0.4);
    QCoro::waitFor(service->release());
    EXPECT_TRUE(ecritures.isEmpty());
}

// The end reaches the service by two ways, the eof-reached property and the end event. The first
// to arrive is handled and names the cause; the second is ignored until playback has left the end.
TEST_F(ServiceFactice, UneSeuleFinParMediaAvecLaDureeCommePosition)
{
    int fins = 0;
    service->surFin = [&] {
        ++fins;
        traces.append(QStringLiteral("surFin"));
    };
    QCoro::waitFor(service->open(charge()));
    dernier->duree(30.5);
    dernier->position(29);
    // Removes the record written for the position 29, so that just the one made at the end is
    // compared.
    ecritures.clear();
    traces.clear();
    emit dernier->proprieteObservee(QStringLiteral("eof-reached"), QStringLiteral("yes"));
    emit dernier->finDeMedia(true);
    EXPECT_EQ(fins, 1);
    EXPECT_EQ(service->causeDeFin(), CauseDeFin::eof);
    EXPECT_EQ(texteCauseDeFin(service->causeDeFin()), QStringLiteral("CauseDeFin.eof"));
    // The progress is stored before surFin is called, so a function that opens the next media from
    // there cannot lose it.
    EXPECT_EQ(traces, (QStringList{"media:fin", "media:fin progression enregistree", "surFin", "media:fin traite"}));
    // The duration 30.5, cut to 30, is stored as the position in place of the last one seen, 29.
    // The media thus counts as played to the end.
    EXPECT_EQ(ecritures, (QList<Ecriture>{{"vod", "v:1", 30, 30}}));

    // A seek back after the end: the next end is signalled again.
    emit dernier->finDeMedia(false);
    // The same event as before, but with no property ahead of it this time, hence the other cause.
    emit dernier->finDeMedia(true);
    EXPECT_EQ(fins, 2);
    EXPECT_EQ(service->causeDeFin(), CauseDeFin::completed);
}

// The owner is told about pauses and resumes together with the position in seconds, here 12. The
// start after an open is neither.
TEST_F(ServiceFactice, LaLectureNeSignaleQuePausesEtReprisesApresLeDepart)
{
    QList<std::pair<bool, int>> appels;
    service->surLecture = [&](bool l, int p) { appels.append({l, p}); };
    QCoro::waitFor(service->open(charge()));
    dernier->duree(100);
    dernier->position(12);
    dernier->lecture(true);  // first start: not reported
    dernier->lecture(true);  // same value: ignored
    dernier->lecture(false);
    dernier->lecture(true);
    EXPECT_EQ(appels, (QList<std::pair<bool, int>>{{false, 12}, {true, 12}}));
}

// The fake position stays at 50 throughout. 50 + 60 = 110 is brought down to the duration 100, and
// 50 - 70 = -20 is raised to 0. With the engine's duration at 0 there is no upper limit, and 110
// goes through.
TEST_F(ServiceFactice, SeekByResteDansLeMedia)
{
    QCoro::waitFor(service->open(charge()));
    dernier->position(50);
    dernier->duree(100);
    QCoro::waitFor(service->seekBy(60s));
    QCoro::waitFor(service->seekBy(-70s));
    dernier->duree(0);
    QCoro::waitFor(service->seekBy(60s));
    EXPECT_EQ(dernier->commandes,
              (QList<QStringList>{{"seek", "100.000", "absolute"}, {"seek", "0.000", "absolute"},
                                  {"seek", "110.000", "absolute"}}));
}

TEST_F(ServiceFactice, VolumeBorneEtMuet)
{
    // Creates the engine without opening anything, which is enough for the volume.
    service->attach();
    dernier->volumeActuel(3);
    QCoro::waitFor(service->toggleMute());
    EXPECT_TRUE(service->muet());
    QCoro::waitFor(service->toggleMute());
    EXPECT_FALSE(service->muet());
    // Unmuting gives 100 and not the 3 reported before: going back to a volume that low would
    // sound as if the mute were still on.
    EXPECT_EQ(dernier->ecritures.mid(dernier->ecritures.size() - 2),
              (QList<std::pair<QString, QString>>{{"volume", "0.000"}, {"volume", "100.000"}}));

    // The accepted range is 0 to 130: 150 is stored as 130, and -5 further down as 0.
    QCoro::waitFor(service->setVolume(150));
    EXPECT_EQ(service->volumeChoisi(), 130);
    QCoro::waitFor(service->toggleMute());
    QCoro::waitFor(service->setVolume(-5));
    EXPECT_EQ(service->volumeChoisi(), 0);
    EXPECT_TRUE(service->muet()) << "a volume of 0 or less leaves the mute as it was";
    EXPECT_EQ(service->volumeChoisi(), 0);

    // A re-created engine gets the chosen volume back.
    QCoro::waitFor(service->setVolume(80));
    QCoro::waitFor(service->release());
    service->attach();
    // It is the first write, so the new engine is at the chosen volume before it can play at its
    // own.
    EXPECT_EQ(dernier->ecritures.first(), (std::pair<QString, QString>{"volume", "80.000"}));
}

// Covers damaged entries first, then the limit on their number, then live loads.
TEST_F(ServiceFactice, ChapitresTriesLesIllisiblesSautesAuPlus512)
{
    service->attach();
    dernier->duree(100);
    // The count has spaces around it and must still be read as 6. Entries 1, 3 and 5 have no
    // usable time (text, a negative number, nan) and are left out without stopping the reading of
    // the others.
    dernier->proprietes = {{"chapter-list/count", " 6 "},
                           {"chapter-list/0/time", "30.000000"}, {"chapter-list/0/title", "Trois"},
                           {"chapter-list/1/time", "pas un nombre"},
                           {"chapter-list/2/time", "10.5"}, {"chapter-list/2/title", "Un"},
                           {"chapter-list/3/time", "-1"},
                           {"chapter-list/4/time", "20"}, {"chapter-list/4/title", ""},
                           {"chapter-list/5/time", "nan"}};
    QCoro::waitFor(service->open(charge()));
    // The chapters are read in the background after the open has finished, so the test has to wait
    // for them.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !service->chapitres().isEmpty(); }, 3000));
    // Sorted by time, not by number: entry 2 comes first. The empty title of entry 4 becomes no
    // title.
    EXPECT_EQ(service->chapitres(),
              (QList<Chapitre>{{10.5, QStringLiteral("Un")}, {20, std::nullopt}, {30, QStringLiteral("Trois")}}));

    QMap<QString, QString> beaucoup{{"chapter-list/count", "600"}};
    for (int i = 0; i < 600; ++i) {
        beaucoup.insert(QStringLiteral("chapter-list/%1/time").arg(i), QString::number(i));
        // Each title read fails here. The chapters must still be kept, just without a title.
        beaucoup.insert(QStringLiteral("chapter-list/%1/title").arg(i), QStringLiteral("ECHEC"));
    }
    dernier->proprietes = beaucoup;
    QCoro::waitFor(service->open(charge(QStringLiteral("v:2"))));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !service->chapitres().isEmpty(); }, 3000));
    EXPECT_EQ(service->chapitres().size(), 512);
    // Chapter i starts at second i, so 511 at the end shows that the first 512 were kept.
    EXPECT_EQ(service->chapitres().last(), (Chapitre{511, std::nullopt}));

    QCoro::waitFor(service->open(charge(QStringLiteral("l:3"), true)));
    // An absence cannot be waited for, so the test gives a reading that should not happen the time
    // to happen.
    QTest::qWait(50);
    EXPECT_TRUE(service->chapitres().isEmpty()) << "no chapters for a live load";
}

// Ten different subtitle messages are sent and eight are traced; the repeated m0 and the ffmpeg
// error add nothing.
TEST_F(ServiceFactice, JournalDuMoteurHuitMessagesDeSousTitresParMedia)
{
    QCoro::waitFor(service->open(charge()));
    traces.clear();
    for (int i = 0; i < 10; ++i)
        emit dernier->journal(QStringLiteral("sub"), QStringLiteral("warn"), QStringLiteral("m%1").arg(i));
    emit dernier->journal(QStringLiteral("sub"), QStringLiteral("warn"), QStringLiteral("m0"));
    emit dernier->journal(QStringLiteral("ffmpeg"), QStringLiteral("error"), QStringLiteral("autre"));
    ASSERT_EQ(traces.size(), 8);
    EXPECT_EQ(traces.first(), QStringLiteral("mpv warn sub: m0"));
    EXPECT_EQ(traces.last(), QStringLiteral("mpv warn sub: m7"));

    QCoro::waitFor(service->open(charge(QStringLiteral("v:2"))));
    traces.clear();
    emit dernier->journal(QStringLiteral("sub/ass"), QStringLiteral("warn"), QStringLiteral("m0"));
    // The new media starts with a fresh count, and m0 may be traced again although the previous
    // media had it. The module sub/ass counts as subtitles as well.
    EXPECT_EQ(traces, QStringList{"mpv warn sub/ass: m0"});
}

// The text must reach the owner's function once and unchanged.
TEST_F(ServiceFactice, LesErreursDuMoteurVontAuProprietaire)
{
    QStringList erreurs;
    service->surErreurDeFlux = [&](const QString &e) { erreurs.append(e); };
    QCoro::waitFor(service->open(charge()));
    emit dernier->erreur(QStringLiteral("ffmpeg: 404"));
    EXPECT_EQ(erreurs, QStringList{"ffmpeg: 404"});
}

// The masking is done in the one function that trace lines go through, so a caller need not think
// of it. Engine messages can carry the full address.
TEST_F(ServiceFactice, LesTracesSontMasquees)
{
    service->trace(QStringLiteral("mpv warn sub: http://h/movie/bob/pw/1.srt"));
    EXPECT_EQ(traces, QStringList{"mpv warn sub: http://h/movie/***/***/1.srt"});
}

// A quick seek or a release makes no sense without an engine and must not create one. togglePlay,
// on the other hand, does create it.
TEST_F(ServiceFactice, SansMoteurCertainesCommandesNeCreentRien)
{
    QCoro::waitFor(service->seekRapide(12345ms));
    QCoro::waitFor(service->release());
    EXPECT_EQ(moteursCrees, 0);
    EXPECT_TRUE(traces.isEmpty()) << "release with no engine and no load traces nothing";

    QCoro::waitFor(service->togglePlay());
    EXPECT_EQ(moteursCrees, 1);
    QCoro::waitFor(service->seekRapide(12345ms));
    // Milliseconds are sent as seconds with three decimals: 12345 gives 12.345.
    EXPECT_EQ(dernier->commandes.last(), (QStringList{"seek", "12.345", "absolute+keyframes"}));
}

// The first open is still in its 40 ms delay when the second begins. Both tasks run to their end,
// but the first must notice that it has been replaced and neither start playback nor stop the
// engine.
TEST_F(ServiceFactice, DeuxOuverturesRapprocheesSeuleLaSecondeJoue)
{
    service->attach();
    dernier->delaiDOuverture = 40ms;
    auto premiere = service->open(charge(QStringLiteral("v:1"), false, QStringLiteral("a.mkv")));
    // Long enough for the first open to reach the engine, short enough to leave it there.
    QTest::qWait(10);
    auto seconde = service->open(charge(QStringLiteral("v:2"), false, QStringLiteral("b.mkv")));
    QCoro::waitFor(premiere);
    QCoro::waitFor(seconde);
    EXPECT_EQ(service->chargeCourante()->itemKey, QStringLiteral("v:2"));
    EXPECT_EQ(dernier->ouvertures, (QStringList{"a.mkv", "b.mkv"}));
    // Each open that goes through starts playback with pause=no, so a count of 1 shows that just
    // one did.
    const auto lectures = std::count(dernier->ecritures.cbegin(), dernier->ecritures.cend(),
                                     std::pair<QString, QString>{"pause", "no"});
    EXPECT_EQ(lectures, 1);
    EXPECT_FALSE(dernier->commandes.contains(QStringList{"stop"}))
        << "the stale open must not stop the newer media";
}

// The open resumes after the release has taken the engine away. It must then give up, and not
// create a new engine for a load that nobody wants any more.
TEST_F(ServiceFactice, UneLiberationPendantLOuvertureNAttacheAucunMoteur)
{
    service->attach();
    dernier->delaiDOuverture = 40ms;
    auto ouverture = service->open(charge());
    QCoro::waitFor(service->release());
    QCoro::waitFor(ouverture);
    EXPECT_EQ(moteursCrees, 1);
    EXPECT_EQ(service->controleurActuel(), nullptr);
    EXPECT_EQ(service->chargeCourante(), nullptr);
    // Goes past the 40 ms delay, so that a late resumption would show in the second check of the
    // count.
    QTest::qWait(50);
    EXPECT_EQ(moteursCrees, 1);
}

// Fixes the order of a normal release: the owner is told, the sound is cut, the engine is taken
// down.
TEST_F(ServiceFactice, LiberationDansLOrdreAvecLaDernierePosition)
{
    int liberations = 0;
    service->surLiberation = [&] { ++liberations; };
    QCoro::waitFor(service->open(charge()));
    QPointer<MoteurFactice> moteur = dernier;
    dernier->duree(80);
    dernier->position(33);
    ecritures.clear();
    traces.clear();
    QCoro::waitFor(service->release());
    EXPECT_EQ(liberations, 1);
    EXPECT_EQ(traces, (QStringList{"release:entree", "release:muet", "release:demonte", "release:fin"}));
    // The last position is stored even though five seconds have not passed since the previous
    // record.
    EXPECT_EQ(ecritures, (QList<Ecriture>{{"vod", "v:1", 33, 80}}));
    // The engine is freed but not yet deleted when the release returns, which is why its records
    // can still be read here.
    ASSERT_TRUE(moteur);
    EXPECT_TRUE(moteur->libere);
    // Sound and playback are cut before the teardown, so that nothing is heard while it lasts.
    EXPECT_TRUE(moteur->ecritures.contains(std::pair<QString, QString>{"volume", "0.000"}));
    EXPECT_TRUE(moteur->ecritures.contains(std::pair<QString, QString>{"pause", "yes"}));
    EXPECT_TRUE(QTest::qWaitFor([&] { return moteur.isNull(); }, 1000)) << "the engine is deleted after teardown";
}

TEST_F(ServiceFactice, UnArretQuiNeFinitJamaisEstAbandonneApresDeuxSecondes)
{
    QCoro::waitFor(service->open(charge()));
    // Set after the open, so that just the stop sent by the release hangs.
    dernier->arretSansFin = true;
    QPointer<MoteurFactice> moteur = dernier;
    traces.clear();
    QElapsedTimer chrono;
    chrono.start();
    QCoro::waitFor(service->release());
    const qint64 ecoule = chrono.elapsed();
    // The blocked stop takes its place between the mute and the teardown, and the remaining steps
    // keep their order.
    EXPECT_EQ(traces, (QStringList{"release:entree", "release:muet", "release:stop BLOQUE", "release:demonte",
                                   "release:fin"}));
    // The limit is two seconds. The lower bound allows for a timer that fires a little early, the
    // upper one for a busy machine.
    EXPECT_GE(ecoule, 1900);
    EXPECT_LT(ecoule, 4000);
    EXPECT_TRUE(moteur && moteur->libere) << "the next step ran";
}

// A throwing function of the owner must not leave the engine running. The trace gives the type of
// the exception, not its text.
TEST_F(ServiceFactice, UnRappelDeLiberationQuiEchoueEstTraceEtLaSuiteContinue)
{
    service->surLiberation = [] { throw std::runtime_error("boum"); };
    QCoro::waitFor(service->open(charge()));
    traces.clear();
    QCoro::waitFor(service->release());
    EXPECT_EQ(traces, (QStringList{"release:entree erreur std::runtime_error", "release:muet", "release:demonte",
                                   "release:fin"}));
}

TEST_F(ServiceFactice, UnServiceDetruitPendantUnArretBloqueLaisseLeMoteurSeLiberer)
{
    QCoro::waitFor(service->open(charge()));
    dernier->arretSansFin = true;
    QPointer<MoteurFactice> moteur = dernier;
    // The release waits on the stop that never ends; the service goes meanwhile.
    auto liberation = service->release();
    // This line is written just before the stop, so once it is there the release is about to hang
    // or already does.
    ASSERT_TRUE(QTest::qWaitFor([&] { return traces.contains(QStringLiteral("release:muet")); }, 1000));
    QTest::qWait(200);
    // Destroys the service while its release is still suspended. What remains of the teardown has
    // to work without it.
    service.reset();
    // The stop's time limit runs out with nobody to trace it: the engine is
    // still freed and deleted, and nothing touches the gone service.
    EXPECT_TRUE(QTest::qWaitFor([&] { return moteur.isNull(); }, 4000));
    // The blocked stop is traced through the service, so with the service gone the line must be
    // missing although the limit did run out.
    EXPECT_FALSE(traces.contains(QStringLiteral("release:stop BLOQUE")));
}

// dispose meets a release that is already under way. Returning at once would let the owner free
// the service in the middle of the teardown, so it has to last as long as the first release does.
TEST_F(ServiceFactice, UneSecondeLiberationSAcheveAvecLeDemontageDeLaPremiere)
{
    QCoro::waitFor(service->open(charge()));
    dernier->arretSansFin = true;
    QPointer<MoteurFactice> moteur = dernier;
    // The page starts a release without waiting for it; the service's owner
    // then disposes of it and frees it: by then the engine must be gone.
    auto parLaPage = service->release();
    QElapsedTimer chrono;
    chrono.start();
    QCoro::waitFor(service->dispose());
    EXPECT_GE(chrono.elapsed(), 1900) << "the stop that never ends is waited for, as by the first release";
    // Either state is accepted: the engine may have been deleted already, or be freed and waiting
    // for its deletion.
    EXPECT_TRUE(!moteur || moteur->libere) << "disposed while the first release still tore the engine down";
    EXPECT_TRUE(traces.contains(QStringLiteral("release:stop BLOQUE")));
    service.reset();
    EXPECT_TRUE(QTest::qWaitFor([&] { return moteur.isNull(); }, 1000));
}

// The engine answers reads after the service that asked them is gone (it
// was freed while its engine was still being torn down). The service's
// memory is overwritten once it is destroyed, so that any late touch of it
// fails at once instead of now and then.
TEST(ServiceDetruitEnCoursDeLecture, LesReponsesTardivesDuMoteurNeTouchentPlusLeService)
{
    QPointer<MoteurFactice> moteur;
    // Raw storage with the right alignment. It stays valid after the service is destroyed, so the
    // test can overwrite it, which would not be allowed with memory given back to the heap.
    alignas(PlayerService) unsigned char zone[sizeof(PlayerService)];
    auto *service = new (zone) PlayerService(
        [&]() -> std::unique_ptr<MoteurLecteur> {
            auto m = std::make_unique<MoteurFactice>();
            moteur = m.get();
            return m;
        },
        std::nullopt);
    QStringList traces;
    service->surTrace = [&](const QString &l) { traces.append(l); };
    auto c = std::make_shared<PlayLoadLecteur>();
    c->url = QStringLiteral("http://h/movie/a/b/1.mkv");
    c->itemType = QStringLiteral("vod");
    c->itemKey = QStringLiteral("v:1");
    QCoro::waitFor(service->open(c));
    ASSERT_TRUE(moteur);
    // Both switches are set after the open, whose own reads and commands must go through.
    moteur->lecturesRetenues = true;
    moteur->arretSansFin = true;
    // New tracks: the service reads the audio and subtitle ids back, and
    // reads the wanted tracks and the mute in flight as well.
    moteur->pistes({PisteMoteur{.id = QStringLiteral("1"), .type = QStringLiteral("audio")},
                    PisteMoteur{.id = QStringLiteral("1"), .type = QStringLiteral("sub"), .codec = QStringLiteral("subrip")}});
    auto pistes = service->applyRememberedTracks(QStringLiteral("2"), std::nullopt, std::nullopt, std::nullopt,
                                                 std::nullopt, std::nullopt);
    // Without reads in flight at this point, the rest of the test would prove nothing.
    ASSERT_GE(moteur->lecturesEnAttente, 2);

    auto liberation = service->release();
    // Once the stop has been sent, the release is held by it and the reads are still unanswered:
    // the moment at which the service is to go.
    ASSERT_TRUE(QTest::qWaitFor([&] { return moteur->commandes.contains(QStringList{"stop"}); }, 2000));
    // An object built in place is ended by calling its destructor; there is nothing to delete.
    service->~PlayerService();
    // The pattern is not zero on purpose: a pointer read from here is then not taken for a null
    // one and quietly skipped.
    std::memset(zone, 0xA5, sizeof zone);

    // Every read answers now, then the ones that follow them.
    for (int i = 0; i < 4; ++i) {
        // A read that follows an answered one waits again, hence several rounds. The short wait
        // after each lets the resumed tasks run before the next emission.
        emit moteur->repondre();
        QTest::qWait(20);
    }
    // The stop's time limit runs out and the engine is still freed and deleted.
    EXPECT_TRUE(QTest::qWaitFor([&] { return moteur.isNull(); }, 4000));
    // Keeps the event loop turning after the engine is gone, while the overwritten storage still
    // exists, so that a late timer touching it would fail inside this test.
    QTest::qWait(600);
}

} // namespace

#include "player_service_test.moc"
