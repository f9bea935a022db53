// labels: unit db
// The playback service's track and subtitle operations against a fake engine
// that can refuse a track, pretend to be a known build and hold its answers,
// and the remembered-tracks function on a real database file.
#include "core/db.h"
#include "player/memoire_des_pistes.h"
#include "player/moteur_lecteur.h"
#include "player/player_service.h"

#include <QCoroSignal>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

using namespace quelso;
using namespace std::chrono_literals;

namespace {

// One object per held read. Since each has its own signal, a test can let the reads go in whatever
// order it wants.
class Retenue : public QObject {
    Q_OBJECT
signals:
    void relachee();
};

// Keeps properties in a map and answers reads from it, so a test sets up an engine state by
// writing to proprietes. Writes, read counts and held reads are recorded for the checks. It
// reports no tracks by itself: a test passes them in through annoncerPistes.
class MoteurDePistes : public MoteurLecteur {
    Q_OBJECT
public:
    // Starting state: subtitles off, first audio track, Matroska demuxer. A property that is not
    // in the map reads as an empty string.
    QMap<QString, QString> proprietes{{"sid", "no"}, {"aid", "1"}, {"current-demuxer", "mkv"}};
    QList<std::pair<QString, QString>> ecritures;
    // Counts reads by property name, including those that are still held.
    QMap<QString, int> lectures;
    // Subtitle ids the engine will not select: "sid" stays "no".
    QStringList refuses;
    // Codec reads wait here until released, one by one.
    bool retenir = false;
    // Shared ownership: the waiting read and this list both keep the emitter alive, so neither can
    // lose it while the other still needs it.
    QList<std::shared_ptr<Retenue>> retenues;

    QCoro::Task<void> ouvrir(QString, QMap<QString, QString>, std::optional<double>, bool) override
    {
        // Forgets the choices made on the previous media. The test that opens a second one expects
        // the current subtitle to be back at "auto".
        oublierChoixDePistes();
        co_return;
    }
    QCoro::Task<void> commande(QStringList) override { co_return; }
    QCoro::Task<void> ecrirePropriete(QString nom, QString valeur) override
    {
        // Noted before the refusal is applied, so the two records can differ: with "3" refused,
        // ecritures holds sid=3 while proprietes holds sid=no. That is how the service sees a
        // write that succeeded and a track that was not selected.
        ecritures.append({nom, valeur});
        if (nom == QLatin1String("sid") && refuses.contains(valeur))
            valeur = QStringLiteral("no");
        proprietes[nom] = valeur;
        co_return;
    }
    QCoro::Task<QString> lirePropriete(QString nom) override
    {
        ++lectures[nom];
        if (nom == QLatin1String("current-tracks/sub/codec")) {
            // The id is read before the wait. A held answer therefore describes the track that was
            // selected when the question was asked, even if sid has changed since, which is what
            // makes it stale.
            const QString sid = proprietes.value(QStringLiteral("sid"));
            if (retenir) {
                auto r = std::make_shared<Retenue>();
                retenues.append(r);
                co_await qCoro(r.get(), &Retenue::relachee);
            }
            // Matching on the type is needed because audio and subtitle ids overlap. With sid at
            // "no" nothing matches and the codec is empty.
            for (const PisteMoteur &p : pistes())
                if (p.type == QLatin1String("sub") && p.id == sid)
                    co_return p.codec;
            co_return QString();
        }
        co_return proprietes.value(nom);
    }
    bool observer(const QString &) override { return true; }
    QCoro::Task<void> liberer() override { co_return; }

    // Gives tests access to the base class's reporting function, in place of a real engine that
    // finds the tracks itself.
    void annoncerPistes(const QList<PisteMoteur> &p) { signalerPistes(p); }
};

// Ids restart at 1 for each type. The subtitles alternate text (1 and 3) and pictures (2 and 4),
// so a test can pick either kind, and a refusal can be tried on both.
const QList<PisteMoteur> pistesDuMedia{
    {.id = "1", .type = "audio", .titre = "VF", .langue = "fre", .codec = "ac3"},
    {.id = "2", .type = "audio", .langue = "eng", .codec = "aac"},
    {.id = "1", .type = "sub", .langue = "fre", .codec = "subrip"},
    {.id = "2", .type = "sub", .langue = "fre", .codec = "hdmv_pgs_subtitle"},
    {.id = "3", .type = "sub", .langue = "eng", .codec = "webvtt"},
    {.id = "4", .type = "sub", .langue = "ger", .codec = "dvb_subtitle"},
};

// Each test has its own service with a factory that counts the engines it makes. Trace lines and
// refusal notices are collected separately, because a refusal must show up once in each.
class PistesDuService : public ::testing::Test {
protected:
    QPointer<MoteurDePistes> moteur;
    int moteursCrees = 0;
    std::unique_ptr<PlayerService> service;
    QStringList traces;
    QList<PisteMoteur> refusees;

    void SetUp() override
    {
        service = std::make_unique<PlayerService>(
            [this]() -> std::unique_ptr<MoteurLecteur> {
                ++moteursCrees;
                auto m = std::make_unique<MoteurDePistes>();
                moteur = m.get();
                return m;
            },
            std::nullopt);
        service->surTrace = [this](const QString &l) { traces.append(l); };
        service->surSousTitreRefuse = [this](const PisteMoteur &p) { refusees.append(p); };
        // Shortens the pause between attempts to find the remembered tracks, so that a test where
        // they are missing ends quickly.
        service->attenteDesPistes = 1ms;
    }

    // Opens a load, then announces the tracks by hand. The order counts: the first open is what
    // creates the engine that moteur points to.
    void ouvrir()
    {
        auto c = std::make_shared<PlayLoadLecteur>();
        c->url = QStringLiteral("http://h/movie/a/b/1.mkv");
        c->itemType = QStringLiteral("vod");
        c->itemKey = QStringLiteral("v:1");
        QCoro::waitFor(service->open(c));
        moteur->annoncerPistes(pistesDuMedia);
    }
    PisteMoteur sousTitre(const QString &id)
    {
        for (const PisteMoteur &p : moteur->pistesSousTitres())
            if (p.id == id)
                return p;
        return {};
    }
    // Counting, and not just searching, is what lets the tests prove that a line was not written
    // twice.
    int nombre(const QString &debut) const
    {
        return int(std::count_if(traces.begin(), traces.end(), [&](const QString &l) { return l.startsWith(debut); }));
    }
};

// Follows one refused text track through the state, the trace and the notice to the owner, then
// repeats the readings to check that nothing is reported again.
TEST_F(PistesDuService, UnePisteTexteRefuseeParLeMoteur)
{
    ouvrir();
    EXPECT_EQ(nombre("pistes: mpv joue sid="), 0) << "subtitles off after an open: no line";
    EXPECT_FALSE(service->etatSousTitre().texteAffichable());
    EXPECT_EQ(nombre("pistes: st [1/fre/subrip 2/fre/hdmv_pgs_subtitle 3/eng/webvtt 4/ger/dvb_subtitle] image=2/4"), 1);
    moteur->annoncerPistes(pistesDuMedia);
    EXPECT_EQ(nombre("pistes: st ["), 1) << "an unchanged list is traced once";

    moteur->refuses = {"3"};
    QCoro::waitFor(service->setSubtitleTrack(sousTitre("3")));
    const EtatSousTitre e = service->etatSousTitre();
    EXPECT_EQ(e.rendu, RenduSousTitre::aucun);
    EXPECT_EQ(e.sidRefuse, QStringLiteral("3"));
    EXPECT_EQ(e.codecRefuse, QStringLiteral("webvtt"));
    // The engine refused the track by itself; no table said that a parser was missing, so this
    // field stays empty.
    EXPECT_EQ(e.parseurAbsent, std::nullopt);
    EXPECT_TRUE(traces.contains(QStringLiteral("pistes: REFUS mpv st=3/webvtt"))) << traces.join('\n').toStdString();
    ASSERT_EQ(refusees.size(), 1);
    EXPECT_EQ(refusees[0].id, QStringLiteral("3"));
    // Later readings of the same refusal neither trace it nor warn again.
    QCoro::waitFor(service->relireSid());
    moteur->annoncerPistes(pistesDuMedia);
    EXPECT_EQ(nombre("pistes: REFUS"), 1);
    EXPECT_EQ(refusees.size(), 1);
    // The choice asked for stays at 3, although the engine's sid property reads "no".
    EXPECT_EQ(moteur->sousTitreCourant(), QStringLiteral("3"));
}

// The same DVB track gets two verdicts: accepted while the engine's build is unknown, refused once
// the version and the lavf demuxer show that its parser is absent.
TEST_F(PistesDuService, LeBinaireWindowsNeLitPasLeDvbEnLavf)
{
    ouvrir();
    // An empty version identifies nothing, so the engine is believed and no build line is traced.
    moteur->proprietes["mpv-version"] = QString();
    QCoro::waitFor(service->setSubtitleTrack(sousTitre("4")));
    EXPECT_EQ(service->etatSousTitre().rendu, RenduSousTitre::moteur);
    EXPECT_EQ(nombre("pistes: binaire"), 0) << "no version: the next reading asks again";

    moteur->proprietes["mpv-version"] = QStringLiteral("mpv v0.36.0-403-g652a1dd907");
    moteur->proprietes["ffmpeg-version"] = QStringLiteral("n6.0");
    moteur->proprietes["current-demuxer"] = QStringLiteral("lavf");
    // Reading the id again is enough to change the verdict: no new choice is made after the
    // versions become known.
    const auto e = QCoro::waitFor(service->relireSid());
    ASSERT_TRUE(e);
    EXPECT_EQ(e->rendu, RenduSousTitre::aucun);
    EXPECT_EQ(e->parseurAbsent, QStringLiteral("dvbsub"));
    EXPECT_EQ(service->etatSousTitre(), *e);
    EXPECT_TRUE(traces.contains(QStringLiteral(
        "pistes: binaire mpv v0.36.0-403-g652a1dd907 ffmpeg n6.0 = livre windows (table des capacites appliquee)")));
    EXPECT_TRUE(traces.contains(QStringLiteral("pistes: REFUS binaire st=4/dvb_subtitle demuxeur=lavf parseur dvbsub absent")))
        << traces.join('\n').toStdString();
    // The engine no longer draws this track, so its display must be switched off.
    EXPECT_EQ(moteur->proprietes.value("sub-visibility"), QStringLiteral("no"));

    // Identified once for the life of the service, even across engines.
    const int lues = moteur->lectures.value("mpv-version");
    // Releasing first forces the next open to create a second engine. Its counter starts at zero
    // and stays there, because the service already knows the build.
    QCoro::waitFor(service->release());
    ouvrir();
    QCoro::waitFor(service->setSubtitleTrack(sousTitre("4")));
    EXPECT_EQ(moteursCrees, 2);
    EXPECT_EQ(moteur->lectures.value("mpv-version"), 0);
    EXPECT_EQ(nombre("pistes: binaire"), 1);
    EXPECT_GE(lues, 2);
}

// Two readings wait at the same time and are answered in reverse order. Each caller gets its own
// result, but the service must keep that of the reading started last.
TEST_F(PistesDuService, DeDeuxRelecturesEnVolSeuleLaDernierePublie)
{
    ouvrir();
    moteur->retenir = true;
    // The tasks run as soon as they are created, up to the held codec read. The first has thus
    // taken sid 2 and the second sid 1 before either is answered.
    moteur->proprietes["sid"] = QStringLiteral("2"); // an image track
    auto premiere = service->relireSid();
    moteur->proprietes["sid"] = QStringLiteral("1"); // a text track
    auto seconde = service->relireSid();
    ASSERT_EQ(moteur->retenues.size(), 2);
    // The later answer arrives first, the stale one after it.
    const auto retenues = moteur->retenues;
    // Goes through the copied list, which keeps both emitters alive while their reads resume.
    emit retenues[1]->relachee();
    emit retenues[0]->relachee();
    const auto a = QCoro::waitFor(std::move(premiere));
    const auto b = QCoro::waitFor(std::move(seconde));
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->rendu, RenduSousTitre::moteur) << "the stale state still goes back to its caller";
    EXPECT_EQ(b->rendu, RenduSousTitre::quelso);
    EXPECT_EQ(service->etatSousTitre(), *b);
    // The stale answer was about a picture track. Acting on it would have switched the engine's
    // display on over the program's text.
    EXPECT_FALSE(moteur->ecritures.contains(std::pair<QString, QString>{"sub-visibility", "yes"}));
}

// Goes from picture to text, back to picture and on to a new media, checking at each change who
// draws and in what order the engine is told.
TEST_F(PistesDuService, ImageDuMoteurPuisTexte)
{
    ouvrir();
    int changements = 0;
    QObject::connect(service.get(), &PlayerService::etatSousTitreChange, [&] { ++changements; });
    QCoro::waitFor(service->setSubtitleTrack(sousTitre("2")));
    EXPECT_EQ(service->etatSousTitre().rendu, RenduSousTitre::moteur);
    EXPECT_EQ(service->visibiliteEcrite, QStringLiteral("yes"));
    // Gives the engine a current subtitle line; with a picture track drawn by the engine, the
    // service then reports a line on the screen.
    moteur->proprietes["sub-start"] = QStringLiteral("1.000");
    EXPECT_TRUE(QCoro::waitFor(service->repliqueImageAEcran()));
    const int apresImage = changements;
    QCoro::waitFor(service->relireSid());
    EXPECT_EQ(changements, apresImage) << "listeners hear only real changes";

    // Emptied so that the first two positions are the writes of this switch: display off first,
    // then the track.
    moteur->ecritures.clear();
    QCoro::waitFor(service->setSubtitleTrack(sousTitre("1")));
    EXPECT_EQ(moteur->ecritures.value(0), (std::pair<QString, QString>{"sub-visibility", "no"}));
    EXPECT_EQ(moteur->ecritures.value(1), (std::pair<QString, QString>{"sid", "1"}));
    EXPECT_EQ(service->etatSousTitre().rendu, RenduSousTitre::quelso);
    EXPECT_TRUE(service->etatSousTitre().texteAffichable());

    // Back to an image track, then a new media: "yes" is undone at the open.
    QCoro::waitFor(service->setSubtitleTrack(sousTitre("2")));
    moteur->ecritures.clear();
    ouvrir();
    EXPECT_EQ(moteur->ecritures.value(0), (std::pair<QString, QString>{"sub-visibility", "no"}));
    EXPECT_EQ(moteur->sousTitreCourant(), QStringLiteral("auto"));

    QCoro::waitFor(service->release());
    // After the release nothing of the last media may remain, and the question about a line on the
    // screen must be answered without an engine.
    EXPECT_EQ(service->etatSousTitre(), EtatSousTitre{});
    EXPECT_FALSE(QCoro::waitFor(service->repliqueImageAEcran()));
}

// Three cases where a choice leads to less than usual: no key to store it under, a remembered
// track that the media lacks, and an engine that goes while the service is still looking.
TEST_F(PistesDuService, ChoixRetenusEtAbandons)
{
    ouvrir();
    service->cleDesPistes.reset();
    // Index 3 is the English track with id 2, because "auto" and "no" come before the real ones.
    QCoro::waitFor(service->setAudioTrack(moteur->pistesAudio()[3]));
    EXPECT_TRUE(traces.contains(QStringLiteral("pistes: choix audio=2/eng/? memorise sous AUCUNE CLE")));

    // Only audio remembered, and gone from the list: the attempts run out,
    // the traces still say what was asked and that nothing was set.
    traces.clear();
    QCoro::waitFor(service->applyRememberedTracks(QStringLiteral("9"), QStringLiteral("jpn"), std::nullopt,
                                                  std::nullopt, std::nullopt, std::nullopt));
    // The whole list is compared, so no other line may appear. No subtitle was remembered, hence
    // "st=-/?" in the request, with "-" for the id and "?" for the language.
    EXPECT_EQ(traces, (QStringList{"pistes: demande audio=9/jpn st=-/?",
                                   "pistes: dispo st=[auto/?/-/? no/?/-/? 1/fre/-/subrip 2/fre/-/hdmv_pgs_subtitle "
                                   "3/eng/-/webvtt 4/ger/-/dvb_subtitle]",
                                   "pistes: pose audio=AUCUNE st=AUCUNE"}));

    // The engine goes away during the attempts: nothing is applied.
    traces.clear();
    // Long enough for the release to start while the first attempt is still waiting.
    service->attenteDesPistes = 50ms;
    auto essai = service->applyRememberedTracks(QStringLiteral("9"), std::nullopt, std::nullopt, std::nullopt,
                                                std::nullopt, std::nullopt);
    QCoro::waitFor(service->release());
    QCoro::waitFor(std::move(essai));
    EXPECT_EQ(nombre("pistes: demande"), 0);
    // The attempts must not call for an engine after the release, which would bring back one that
    // nobody asked for.
    EXPECT_EQ(moteursCrees, 1);
}

// Calls the memory function without a service, to fix the names, the values and the order of what
// it writes.
TEST(MemoireDesPistes, QuatreEntreesDansLOrdreDeLaTable)
{
    QTemporaryDir dossier;
    auto db = TorvDb::open(dossier.path());
    // In deferred mode the writes can be listed as pending, which makes their order visible; in
    // the stored table it would be lost.
    db->poserModeDiffere(true);
    const qint64 avant = QDateTime::currentSecsSinceEpoch();
    memoriserPiste(*db, QStringLiteral("tv:gk"), QStringLiteral("sub"), QStringLiteral("3"), QString(),
                   QStringLiteral("Forcés"));
    QStringList cles;
    for (const auto &g : db->gestesEnAttente())
        cles << g.cle;
    // The order is id, language, title, then the time of the choice.
    EXPECT_EQ(cles, (QStringList{"kv:track.sub.tv:gk", "kv:track.sub.lang.tv:gk", "kv:track.sub.titre.tv:gk",
                                 "kv:track.ts.tv:gk"}));
    EXPECT_EQ(db->getKv(QStringLiteral("track.sub.tv:gk")), QStringLiteral("3"));
    // The result must hold an empty string, not be absent: the unknown language is written too, so
    // that a language from an earlier choice does not stay behind.
    EXPECT_EQ(db->getKv(QStringLiteral("track.sub.lang.tv:gk")), QString());
    EXPECT_EQ(db->getKv(QStringLiteral("track.sub.titre.tv:gk")), QStringLiteral("Forcés"));
    const qint64 ts = db->getKv(QStringLiteral("track.ts.tv:gk")).value_or("0").toLongLong();
    // The stored time must lie between the seconds read before and after the call, which leaves no
    // guess about how long it took.
    EXPECT_GE(ts, avant);
    EXPECT_LE(ts, QDateTime::currentSecsSinceEpoch());
}

} // namespace

#include "pistes_service_test.moc"
