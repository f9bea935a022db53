// labels: media net
// The playback service on the real engine: a 12 s clip with three chapters and
// two audio tracks, played from a file and over a loopback HTTP server.
#include "player/moteur_mpv.h"
#include "player/player_service.h"
#include "support/clips_media.h"
#include "support/serveur_http.h"

#include <QCoroTask>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <algorithm>
#include <tuple>
#include <vector>
#include <httplib.h>

#include <clocale>
#include <mutex>

using namespace quelso;
using namespace quelso::test;
using namespace std::chrono_literals;

namespace {

// No sound card here: audio goes nowhere, at the clip's pace.
QList<std::pair<QByteArray, QByteArray>> optionsDeTest() { return {{"ao", "null"}}; }

// Filled once by SetUpTestSuite and read by the tests of the suite. The two paths are usable only
// while the directory object lives.
QTemporaryDir *dossierDesClips = nullptr;
QString clip12s;
QString clipCourt;

// gtest builds a new fixture object for each test, so the service, the traces and the recorded
// writes start empty each time. Only the clips are shared, which spares making them again for each
// test.
class LectureMpv : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        dossierDesClips = new QTemporaryDir;
        clip12s = fabriquerClip(dossierDesClips->path(), QStringLiteral("clip12s.mp4"));
        // The first clip takes the default options, which the tests below count on for 12 s, three
        // chapters and two audio tracks. This one overrides them: 4 s, no chapter, one audio
        // track, for tests that need the end soon or a second file.
        OptionsDeClip court;
        court.dureeS = 4;
        court.chapitres = 0;
        court.pistesAudio = 1;
        clipCourt = fabriquerClip(dossierDesClips->path(), QStringLiteral("court.mp4"), court);
    }
    static void TearDownTestSuite()
    {
        // Destroying a QTemporaryDir removes the folder from the disk with the clips in it, so no
        // engine may still be playing one of them here.
        delete dossierDesClips;
        dossierDesClips = nullptr;
    }

    // One progress write as the service hands it over. Position and duration are whole seconds:
    // the 12 s clip is written with a duration of 12.
    struct Ecriture {
        QString type, cle;
        int position, duree;
    };

    // The service receives a factory, not an engine, so it decides when a MoteurMpv is built, and
    // each call yields a new one. Being declared before the two lists, the service is destroyed
    // after them, while its callbacks write to both: the release in TearDown has to be over by
    // then.
    PlayerService service{[] { return std::make_unique<MoteurMpv>(optionsDeTest()); }, std::nullopt};
    QStringList traces;
    QList<Ecriture> ecritures;

    void SetUp() override
    {
        // Both callbacks are set before the test body runs, so even the first trace, "attach", is
        // caught.
        service.surTrace = [this](const QString &l) { traces.append(l); };
        service.surProgression = [this](const QString &t, const QString &k, int p, int d) {
            ecritures.append({t, k, p, d});
        };
    }
    // waitFor turns the event loop until the release has ended. Some tests have already released
    // the service themselves, so a second release must be harmless.
    void TearDown() override { QCoro::waitFor(service.release()); }

    // Returns a fresh load that the caller may still alter (start, headers, live flag) before
    // giving it to open. The address may be a local path or an HTTP URL, and without a key the
    // item is the film "v:7".
    static std::shared_ptr<PlayLoadLecteur> charge(const QString &url, const QString &cle = QStringLiteral("v:7"))
    {
        auto c = std::make_shared<PlayLoadLecteur>();
        c->url = url;
        c->title = QStringLiteral("Essai");
        c->itemType = QStringLiteral("vod");
        c->itemKey = cle;
        return c;
    }

    // "?" stands for "no value returned", which keeps that case apart from a property that exists
    // but is empty. The checks that expect an empty string rely on this difference.
    QString propriete(const QString &nom) { return QCoro::waitFor(service.getMpv(nom)).value_or(QStringLiteral("?")); }
};

TEST_F(LectureMpv, ClipLocalJusquAuBoutAvecChapitresEtProgression)
{
    QCoro::waitFor(service.open(charge(clip12s)));
    // The end of open does not mean that the chapters are known, so they are polled for. The
    // ASSERT also guards the three indexed reads that follow.
    ASSERT_TRUE(QTest::qWaitFor([&] { return service.chapitres().size() == 3; }, 10000));
    EXPECT_EQ(service.chapitres()[0], (Chapitre{0, QStringLiteral("Chapitre 1")}));
    EXPECT_EQ(service.chapitres()[1], (Chapitre{4, QStringLiteral("Chapitre 2")}));
    EXPECT_EQ(service.chapitres()[2], (Chapitre{8, QStringLiteral("Chapitre 3")}));

    // The clip plays at its own pace, so this takes about 12 s and the limit leaves room for a
    // slow machine. Waiting for the last of the three end traces means the other two are already
    // in the list.
    ASSERT_TRUE(QTest::qWaitFor([&] { return traces.contains(QStringLiteral("media:fin traite")); }, 30000));
    ASSERT_FALSE(traces.isEmpty());
    EXPECT_EQ(traces.first(), QStringLiteral("attach"));
    // The three end traces must follow one another with nothing between them: if "media:fin" is at
    // index 5, the saved progress is at 6 and the end of the handling at 7. The progress is thus
    // stored before the end counts as handled.
    const auto fin = traces.indexOf(QStringLiteral("media:fin"));
    ASSERT_GE(fin, 0);
    EXPECT_EQ(traces.indexOf(QStringLiteral("media:fin progression enregistree")), fin + 1);
    EXPECT_EQ(traces.indexOf(QStringLiteral("media:fin traite")), fin + 2);

    // The last write belongs to the end of the file and the others were made during playback. At
    // least one of those is required and at most three, so two to four writes in all.
    ASSERT_GE(ecritures.size(), 2);
    EXPECT_LE(ecritures.size() - 1, 3) << "at most 3 writes while playing";
    const Ecriture derniere = ecritures.last();
    EXPECT_EQ(derniere.type, QStringLiteral("vod"));
    EXPECT_EQ(derniere.cle, QStringLiteral("v:7"));
    EXPECT_EQ(derniere.duree, 12);
    // The final write must give the full duration, 12 of 12, and not the last position seen during
    // playback, which could fall a little short.
    EXPECT_EQ(derniere.position, derniere.duree);

    // Emptied so that the comparison below covers the release alone. It is exact: a missing,
    // additional or misplaced step fails, and the sound has to be cut before the engine is taken
    // down.
    traces.clear();
    QCoro::waitFor(service.release());
    EXPECT_EQ(traces, (QStringList{"release:entree", "release:muet", "release:demonte", "release:fin"}));
}

TEST_F(LectureMpv, UnDirectNEcritRienEtNeLitPasDeChapitres)
{
    // This is the clip that gives chapters and progress writes in the test above, so their absence
    // here comes from the load being live and not from the media.
    auto direct = charge(clip12s, QStringLiteral("l:1"));
    direct->itemType = QStringLiteral("live");
    direct->isLive = true;
    QCoro::waitFor(service.open(direct));
    // A fixed wait, because an absence is being checked and there is no event to poll for.
    QTest::qWait(2500);
    EXPECT_TRUE(ecritures.isEmpty());
    EXPECT_TRUE(service.chapitres().isEmpty());
}

TEST_F(LectureMpv, OptionsDeCreationEtOptionsParFichierEffacees)
{
    // Read before any open, so the values come from the creation of the engine and not from a
    // load. mpv returns properties as text, which is why the timeout of 5 s is spelled "5.000000".
    const std::pair<const char *, const char *> attendues[] = {
        {"keep-open", "yes"}, {"idle", "yes"}, {"sub-visibility", "no"}, {"sub-ass", "no"},
        {"network-timeout", "5.000000"}, {"hr-seek", "yes"}, {"audio-display", "no"}, {"vid", "no"},
        {"audio-fallback-to-null", "yes"},
        {"title", "Torv"}, {"osd-level", "0"}, {"scale", "bilinear"}, {"cache", "yes"},
    };
    for (const auto &[nom, valeur] : attendues)
        EXPECT_EQ(propriete(QString::fromLatin1(nom)), QString::fromLatin1(valeur)) << nom;

    auto c = charge(clipCourt);
    // The load counts in milliseconds and the engine in seconds: 1500 ms is the 1.5 awaited below.
    // Reaching it shows that the file is playing, so the options of this file have been used and
    // may be cleared.
    c->startAt = 1500ms;
    c->headers = {{QStringLiteral("User-Agent"), QStringLiteral("VLC/3.0.20 LibVLC/3.0.20")}};
    QCoro::waitFor(service.open(c));
    ASSERT_TRUE(QTest::qWaitFor([&] { return service.player()->position() >= 1.5; }, 10000));
    // "none" is mpv's value for no start position. A start left in place would make the next file
    // begin at 1.5 s too, and headers left in place would go out with its requests.
    ASSERT_TRUE(QTest::qWaitFor([&] { return propriete(QStringLiteral("start")) == QLatin1String("none"); }, 5000));
    EXPECT_EQ(propriete(QStringLiteral("http-header-fields")), QString());
}

TEST_F(LectureMpv, DeuxPistesAudioEtChoixDePiste)
{
    QCoro::waitFor(service.open(charge(clip12s)));
    MoteurLecteur *moteur = service.player();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            // The list mixes track types, hence the count on "audio" alone. It is filled as the
            // file loads, so it has to be polled.
            return std::count_if(moteur->pistes().cbegin(), moteur->pistes().cend(),
                                 [](const PisteMoteur &p) { return p.type == QLatin1String("audio"); })
                == 2;
        },
        10000));
    QStringList langues;
    for (const PisteMoteur &p : moteur->pistes())
        if (p.type == QLatin1String("audio"))
            langues.append(p.langue);
    EXPECT_EQ(langues, (QStringList{"fra", "eng"}));
    // mpv numbers the tracks of each type from 1, so "2" is the second audio track, "eng" in the
    // list above. The result is read back from the engine itself and not from what the service
    // remembers.
    QCoro::waitFor(moteur->choisirPisteAudio(QStringLiteral("2")));
    EXPECT_EQ(propriete(QStringLiteral("aid")), QStringLiteral("2"));
}

// A track switched while a file plays is followed by a seek in place; at the
// end of the file that seek would take the file out of its end.
TEST_F(LectureMpv, UnChoixDePisteALaFinLaisseLeMediaFini)
{
    QCoro::waitFor(service.open(charge(clipCourt)));
    ASSERT_TRUE(QTest::qWaitFor([&] { return traces.contains(QStringLiteral("media:fin traite")); }, 30000));
    // With keep-open the engine keeps the finished file loaded, and so this property can still be
    // read after the end.
    ASSERT_EQ(propriete(QStringLiteral("eof-reached")), QStringLiteral("yes"));
    // The short clip has a single audio track, so "1" names it. The request still goes through the
    // path that a real change of track takes.
    QCoro::waitFor(service.player()->choisirPisteAudio(QStringLiteral("1")));
    // Long enough for a seek to be taken and the end left.
    QTest::qWait(1000);
    EXPECT_EQ(propriete(QStringLiteral("eof-reached")), QStringLiteral("yes"));
    // Had the file left its end, it would have run into it again and traced a second "media:fin".
    EXPECT_EQ(traces.count(QStringLiteral("media:fin")), 1);
}

TEST_F(LectureMpv, DeuxOuverturesADixMillisecondesSeuleLaSecondeJoue)
{
    // A QCoro task starts running as soon as it is called, so the first open is already under way
    // when the second one begins. Both tasks are kept, because the one that is overtaken must also
    // complete and not hang.
    auto premiere = service.open(charge(clip12s, QStringLiteral("v:1")));
    QTest::qWait(10);
    auto seconde = service.open(charge(clipCourt, QStringLiteral("v:2")));
    QCoro::waitFor(premiere);
    QCoro::waitFor(seconde);
    MoteurLecteur *moteur = service.player();
    ASSERT_TRUE(QTest::qWaitFor([&] { return moteur->position() > 0.5; }, 10000));
    // The file, the pause state and the current load are checked separately: the second open must
    // win in the engine as well as in the service, and giving up the first must not leave playback
    // paused.
    EXPECT_EQ(propriete(QStringLiteral("path")), clipCourt);
    EXPECT_EQ(propriete(QStringLiteral("pause")), QStringLiteral("no"));
    EXPECT_EQ(service.chargeCourante()->itemKey, QStringLiteral("v:2"));
}

TEST_F(LectureMpv, UneLiberationPendantLOuvertureNAttacheAucunMoteur)
{
    // Not awaited on purpose: the release has to arrive while this open is still in progress. The
    // task is awaited afterwards, so it must finish even though its engine is gone.
    auto ouverture = service.open(charge(clip12s));
    QCoro::waitFor(service.release());
    QCoro::waitFor(ouverture);
    // Leaves time for a late continuation of the open to attach an engine. The single "attach"
    // counted below is the one made before the release.
    QTest::qWait(300);
    EXPECT_EQ(service.controleurActuel(), nullptr);
    EXPECT_EQ(traces.count(QStringLiteral("attach")), 1);
    EXPECT_TRUE(traces.contains(QStringLiteral("release:fin")));
    EXPECT_FALSE(traces.join(QLatin1Char('\n')).contains(QLatin1String("BLOQUE")));
}

TEST(MoteurMpvJournal, UneSortieSonIntrouvableNeDetailleAucunePanne)
{
    // Each row is a log prefix, its text and whether the line counts as the detail of a failure.
    // "ao" and "ao/sdl" are sound output, but "aofile" is not, so a test on the first letters
    // would be wrong. "cplayer" appears with both answers: there the text decides.
    const std::vector<std::tuple<const char *, const char *, bool>> cas = {
        {"ao/sdl", "could not open audio: ALSA: Couldn't open audio device", false},
        {"ao", "Failed to initialize audio driver 'pulse'", false},
        {"cplayer", "Could not open/initialize audio device -> no sound.", false},
        {"ffmpeg", "http: HTTP error 404 Not Found", true},
        {"stream", "Failed to open http://h/live/1.ts.", true},
        {"cplayer", "Failed to recognize file format.", true},
        {"aofile", "cannot write", true},
    };
    for (const auto &[prefixe, texte, panne] : cas)
        EXPECT_EQ(MoteurMpv::detailDePanne(QString::fromLatin1(prefixe), QString::fromLatin1(texte)), panne)
            << prefixe << ": " << texte;
}

// Error-level lines of the engine that do not end the file, as a script
// writes them (an empty "ytdl_hook:" line among them), are no stream failure:
// the file plays on and nothing is reported.
TEST_F(LectureMpv, DesLignesDErreurQuiNeFinissentPasLeFichierNeSontPasUnePanne)
{
    QTemporaryDir dossier;
    const QString script = dossier.filePath(QStringLiteral("ytdl_hook.lua"));
    {
        // The inner block closes the file, and so flushes it, before any engine reads the script.
        QFile f(script);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // The handler runs once the file is loaded, so both errors fall during normal playback.
        // The second is worded like a real failure to open a stream, to show that the wording
        // alone does not raise an error.
        f.write("mp.register_event('file-loaded', function()\n"
                "    mp.msg.error('')\n"
                "    mp.msg.error('Failed to open the thing it looked for.')\n"
                "end)\n");
    }
    // Scripts are given when the engine is created, so this test needs a service of its own; the
    // one of the fixture is not opened.
    PlayerService avecScript{[script] {
        auto options = optionsDeTest();
        options.append({"scripts", script.toUtf8()});
        return std::make_unique<MoteurMpv>(options);
    }, std::nullopt};
    QStringList erreurs;
    avecScript.surErreurDeFlux = [&](const QString &e) { erreurs.append(e); };
    // Attached by hand so that the engine exists before open, and the journal can be connected
    // before the first line of the load is written.
    avecScript.attach();
    QStringList lignes;
    QObject::connect(avecScript.player(), &MoteurLecteur::journal,
                     [&](const QString &prefixe, const QString &niveau, const QString &texte) {
                         // An empty message gives "ytdl_hook: " with nothing after the space, the
                         // form that the search below looks for.
                         if (niveau == u"error")
                             lignes << prefixe + QStringLiteral(": ") + texte;
                     });
    QCoro::waitFor(avecScript.open(charge(clip12s)));
    ASSERT_TRUE(QTest::qWaitFor([&] { return avecScript.player()->position() > 2.0; }, 10000));
    // Past the moment the details of a failure would have been awaited.
    QTest::qWait(500);
    // The engine's own hook of that name is loaded too: this one may be "ytdl_hook2".
    const bool ligneVide = std::any_of(lignes.cbegin(), lignes.cend(), [](const QString &l) {
        return l.startsWith(QLatin1String("ytdl_hook")) && l.endsWith(QLatin1String(": "));
    });
    EXPECT_TRUE(ligneVide) << "no empty line seen, the test proves nothing: " << lignes.join(u'|').toStdString();
    // The two lines are those of the script: one more would mean that the engine had an error of
    // its own, and the test would no longer isolate the script.
    EXPECT_EQ(lignes.size(), 2) << lignes.join(u'|').toStdString();
    EXPECT_TRUE(erreurs.isEmpty()) << erreurs.join(u'|').toStdString();
    EXPECT_EQ(QCoro::waitFor(avecScript.getMpv(QStringLiteral("pause"))).value_or(QString()), QStringLiteral("no"));
    // TearDown releases only the service of the fixture. This one has to be released while the
    // lists captured by reference still exist, since they are destroyed before it.
    QCoro::waitFor(avecScript.release());
}

TEST(MoteurMpvLocale, DemarreSousUneLocaleFrancaise)
{
    // Copied into a string because the buffer returned by setlocale may be overwritten by the next
    // call.
    const std::string avant = std::setlocale(LC_ALL, nullptr);
    // libmpv refuses to create a handle unless LC_NUMERIC is "C", and French writes decimals with
    // a comma. The engine class therefore has to deal with the locale itself. When setlocale fails
    // it changes nothing, so this early exit has nothing to restore.
    if (!std::setlocale(LC_ALL, "fr_FR.UTF-8"))
        GTEST_FAIL() << "the fr_FR.UTF-8 locale is missing (scripts/deps.sh makes it)";
    EXPECT_NO_THROW({
        MoteurMpv moteur(optionsDeTest());
        QCoro::waitFor(moteur.liberer());
    });
    // The locale belongs to the whole process and would otherwise remain French for whatever runs
    // next.
    std::setlocale(LC_ALL, avant.c_str());
}

TEST_F(LectureMpv, LesErreursDuMoteurNeMontrentPasLesIdentifiants)
{
    QStringList erreurs;
    service.surErreurDeFlux = [&](const QString &e) { erreurs.append(e); };
    ServeurHttpLocal serveur;
    // Every film address answers 404, which makes the engine report an error about an address with
    // the identifiers both in its path and in its query.
    serveur.serveur().Get(R"(/movie/.*)", [](const httplib::Request &, httplib::Response &res) { res.status = 404; });
    serveur.start();
    QCoro::waitFor(service.open(
        charge(QString::fromStdString(serveur.base()) + QStringLiteral("/movie/bob/s3cret/12.mkv?password=s3cret"))));
    // Waits for the mask itself: an error that mentions the address has then arrived. Without
    // this, the absence checked below would also hold for an empty list.
    ASSERT_TRUE(QTest::qWaitFor([&] { return erreurs.join(QString()).contains(QLatin1String("***")); }, 10000));
    const QString tout = erreurs.join(QLatin1Char('\n')) + traces.join(QLatin1Char('\n'));
    EXPECT_FALSE(tout.contains(QLatin1String("s3cret"))) << tout.toStdString();
    EXPECT_FALSE(tout.contains(QLatin1String("/bob/"))) << tout.toStdString();
}

// Records what the loopback server received, from its own thread.
struct Requetes {
    // Guards both lists, which the server's thread fills while the test reads them. An entry is
    // added to each under one lock, so the same index in both describes the same request.
    std::mutex verrou;
    std::vector<httplib::Headers> entetes;
    std::vector<std::string> chemins;
    void noter(const httplib::Request &r)
    {
        std::lock_guard g(verrou);
        entetes.push_back(r.headers);
        chemins.push_back(r.path);
    }
    // Returns a copy so that the caller can loop over it without holding the lock and blocking the
    // server.
    std::vector<httplib::Headers> copie()
    {
        std::lock_guard g(verrou);
        return entetes;
    }
};

// Gives the bytes unchanged, zero bytes included, or an empty string when the file cannot be
// opened.
std::string contenuDe(const QString &chemin)
{
    QFile f(chemin);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll().toStdString();
}

TEST_F(LectureMpv, SurHttpEntetesEtPositionDeDepart)
{
    Requetes requetes;
    ServeurHttpLocal serveur;
    const std::string corps = contenuDe(clip12s);
    serveur.serveur().Get("/movie/bob/pw/7.mp4", [&](const httplib::Request &req, httplib::Response &res) {
        requetes.noter(req);
        res.set_content(corps, "video/mp4");
    });
    serveur.start();

    auto c = charge(QString::fromStdString(serveur.base()) + QStringLiteral("/movie/bob/pw/7.mp4"));
    c->startAt = 6500ms;
    c->headers = {{QStringLiteral("User-Agent"), QStringLiteral("VLC/3.0.20 LibVLC/3.0.20")}};
    std::optional<double> premiere;
    // Attached before open so that the signal is connected in time for the first position of the
    // file; a later connection could miss it.
    service.attach();
    QObject::connect(service.player(), &MoteurLecteur::positionChangee, [&](double s) {
        if (!premiere)
            premiere = s;
    });
    QCoro::waitFor(service.open(c));
    ASSERT_TRUE(QTest::qWaitFor([&] { return premiere.has_value(); }, 10000));
    // The start asked for is 6.5 s and the margin is half a second. Starting at 0 and seeking
    // afterwards would fail, because the first position reported would be near 0.
    EXPECT_GE(*premiere, 6.0);
    auto recues = requetes.copie();
    ASSERT_FALSE(recues.empty());
    // The engine may make several requests to reach the start position, and each must carry the
    // header exactly once: the value replaces the engine's own User-Agent and is not added next to
    // it.
    for (const auto &e : recues) {
        EXPECT_EQ(e.count("User-Agent"), 1u);
        EXPECT_EQ(e.find("User-Agent")->second, "VLC/3.0.20 LibVLC/3.0.20");
    }
}

TEST_F(LectureMpv, UneVirguleOuUnRetourALaLigneNAjouteAucunEntete)
{
    Requetes requetes;
    ServeurHttpLocal serveur;
    const std::string corps = contenuDe(clipCourt);
    serveur.serveur().Get("/c.mp4", [&](const httplib::Request &req, httplib::Response &res) {
        requetes.noter(req);
        res.set_content(corps, "video/mp4");
    });
    serveur.start();

    auto c = charge(QString::fromStdString(serveur.base()) + QStringLiteral("/c.mp4"));
    // mpv takes its header fields as a comma-separated list, so the first value must not be split
    // at its commas. The second loses its line break and stays one value, "aX-Injecte: 1". The
    // third has a colon in its name and is dropped whole.
    c->headers = {{QStringLiteral("User-Agent"), QStringLiteral("Agent, version=2, \"x\"")},
                  {QStringLiteral("X-Essai"), QStringLiteral("a\r\nX-Injecte: 1")},
                  {QStringLiteral("Mauvais: nom"), QStringLiteral("v")}};
    QCoro::waitFor(service.open(c));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !requetes.copie().empty(); }, 10000));
    for (const auto &e : requetes.copie()) {
        EXPECT_EQ(e.count("User-Agent"), 1u);
        EXPECT_EQ(e.find("User-Agent")->second, "Agent, version=2, \"x\"");
        EXPECT_EQ(e.count("X-Injecte"), 0u);
        EXPECT_EQ(e.find("X-Essai")->second, "aX-Injecte: 1");
        EXPECT_EQ(e.count("Mauvais"), 0u);
    }
}

// A remote HLS playlist that names a local file as its segment: the engine
// must not read the file (its protocol is kept for local media only).
TEST_F(LectureMpv, UneListeHlsDistanteNOuvrePasDeFichierLocal)
{
    OptionsDeClip segment;
    segment.dureeS = 4;
    segment.chapitres = 0;
    segment.pistesAudio = 1;
    segment.format = QStringLiteral("ts");
    const QString local = fabriquerClip(dossierDesClips->path(), QStringLiteral("secret.ts"), segment);
    const std::string corpsSegment = contenuDe(local);
    // Builds a playlist of one 4 s segment, closed by an end tag so that it is not reloaded. The
    // two playlists served below differ only in the address of that segment.
    auto liste = [](const std::string &segment) {
        return "#EXTM3U\n#EXT-X-VERSION:3\n#EXT-X-TARGETDURATION:4\n#EXT-X-MEDIA-SEQUENCE:0\n#EXTINF:4.0,\n"
            + segment + "\n#EXT-X-ENDLIST\n";
    };
    ServeurHttpLocal serveur;
    serveur.serveur().Get("/local.m3u8", [&](const httplib::Request &, httplib::Response &res) {
        res.set_content(liste(QUrl::fromLocalFile(local).toString().toStdString()), "application/vnd.apple.mpegurl");
    });
    serveur.serveur().Get("/distant.m3u8", [&](const httplib::Request &, httplib::Response &res) {
        res.set_content(liste("segment.ts"), "application/vnd.apple.mpegurl");
    });
    serveur.serveur().Get("/segment.ts", [&](const httplib::Request &, httplib::Response &res) {
        res.set_content(corpsSegment, "video/mp2t");
    });
    serveur.start();
    const QString base = QString::fromStdString(serveur.base());

    // The same playlist shape with a remote segment plays: the check below is not vacuous.
    QCoro::waitFor(service.open(charge(base + QStringLiteral("/distant.m3u8"))));
    // A duration is known only once the segment has been read, so this shows that the playlist
    // form is accepted.
    ASSERT_TRUE(QTest::qWaitFor([&] { return service.player()->duree() > 0; }, 10000));

    QStringList erreurs;
    // Set only now, so that errors from the first playlist cannot pass for the refusal.
    service.surErreurDeFlux = [&](const QString &e) { erreurs.append(e); };
    QCoro::waitFor(service.open(charge(base + QStringLiteral("/local.m3u8"))));
    // Either outcome ends the wait, an error or a known duration; the checks that follow tell them
    // apart.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !erreurs.isEmpty() || service.player()->duree() > 0; }, 10000));
    // The refusal may come a little after the first error on a loaded machine.
    const auto refuse = [&] { return erreurs.join(QLatin1Char('\n')).contains(QLatin1String("not on whitelist")); };
    EXPECT_TRUE(QTest::qWaitFor(refuse, 10000)) << erreurs.join(QLatin1Char('\n')).toStdString();
    // The duration must come back empty. "?" would fail here as well, since it means that no value
    // was returned at all.
    EXPECT_TRUE(propriete(QStringLiteral("duration")).isEmpty()) << "the local segment was read";

    // A local media still reaches its file.
    QCoro::waitFor(service.open(charge(local)));
    EXPECT_TRUE(QTest::qWaitFor([&] { return service.player()->duree() > 0; }, 10000));
}

// A remote HLS playlist is asked for once per open (not once more to guess
// its format), with the request headers on the playlist and every segment;
// a ".m3u8" address that serves no playlist still plays on the next open.
TEST_F(LectureMpv, UneListeHlsEstDemandeeUneFoisParOuverture)
{
    OptionsDeClip segment;
    segment.dureeS = 4;
    segment.chapitres = 0;
    segment.pistesAudio = 1;
    segment.format = QStringLiteral("ts");
    const std::string corps = contenuDe(fabriquerClip(dossierDesClips->path(), QStringLiteral("segment.ts"), segment));
    Requetes requetes;
    ServeurHttpLocal serveur;
    serveur.serveur().Get("/live/bob/pw/7.m3u8", [&](const httplib::Request &req, httplib::Response &res) {
        requetes.noter(req);
        res.set_content("#EXTM3U\n#EXT-X-VERSION:3\n#EXT-X-TARGETDURATION:4\n#EXT-X-MEDIA-SEQUENCE:0\n"
                        "#EXTINF:4.0,\n7-0.ts\n#EXTINF:4.0,\n7-1.ts\n#EXT-X-ENDLIST\n",
                        "application/vnd.apple.mpegurl");
    });
    // One handler serves both segments and "8.m3u8" with the same MPEG-TS bytes, so that last
    // address is named like a playlist but holds a plain stream.
    serveur.serveur().Get(R"(/live/bob/pw/(7-\d\.ts|8\.m3u8))", [&](const httplib::Request &req, httplib::Response &res) {
        requetes.noter(req);
        res.set_content(corps, "video/mp2t");
    });
    serveur.start();
    const QString base = QString::fromStdString(serveur.base());
    // Takes the lock itself because copie() returns only the headers. The path is compared whole,
    // so the count for the playlist does not include its segments.
    const auto demandesDe = [&](const std::string &chemin) {
        std::lock_guard g(requetes.verrou);
        return std::count(requetes.chemins.begin(), requetes.chemins.end(), chemin);
    };

    auto c = charge(base + QStringLiteral("/live/bob/pw/7.m3u8"), QStringLiteral("l:7"));
    c->isLive = true;
    c->headers = {{QStringLiteral("User-Agent"), QStringLiteral("VLC/3.0.20 LibVLC/3.0.20")}};
    QCoro::waitFor(service.open(c));
    // Once playback has advanced, the playlist has been read and the first segment decoded, so a
    // second request made to guess the format would already be counted.
    ASSERT_TRUE(QTest::qWaitFor([&] { return service.player()->position() > 0.5; }, 10000));
    EXPECT_EQ(demandesDe("/live/bob/pw/7.m3u8"), 1);
    EXPECT_GE(demandesDe("/live/bob/pw/7-0.ts"), 1);
    for (const auto &e : requetes.copie()) {
        EXPECT_EQ(e.count("User-Agent"), 1u);
        EXPECT_EQ(e.find("User-Agent")->second, "VLC/3.0.20 LibVLC/3.0.20");
    }

    // "8.m3u8" is a plain stream behind a playlist's name: the HLS reader
    // refuses it, and the next open (the player's retry) plays it.
    QStringList erreurs;
    service.surErreurDeFlux = [&](const QString &e) { erreurs.append(e); };
    QCoro::waitFor(service.open(charge(base + QStringLiteral("/live/bob/pw/8.m3u8"), QStringLiteral("l:8"))));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !erreurs.isEmpty(); }, 10000));
    for (const QString &e : erreurs)
        EXPECT_FALSE(e.contains(u"/bob/") || e.contains(u"av://")) << e.toStdString();
    // The address is the same as before, so playing it depends on the refusal having been
    // remembered from one open to the next.
    QCoro::waitFor(service.open(charge(base + QStringLiteral("/live/bob/pw/8.m3u8"), QStringLiteral("l:8"))));
    EXPECT_TRUE(QTest::qWaitFor([&] { return service.player()->position() > 0.5; }, 10000));
}

TEST(MoteurMpvAdresse, SeulesLesListesHlsDistantesVontAuLecteurHls)
{
    // True means that the address is rewritten for the HLS reader. It takes an http or https
    // scheme and a path ending in ".m3u8" in either case. A query after it changes nothing
    // ("7.M3U8?token=1"), and "m3u8" found only in the query does not count ("get.php?type=m3u8").
    const std::vector<std::pair<const char *, bool>> cas = {
        {"http://h/live/u/p/7.m3u8", true},
        {"https://h/live/u/p/7.M3U8?token=1", true},
        {"http://h/live/u/p/7.ts", false},
        {"http://h/movie/u/p/7.mp4", false},
        {"http://h/get.php?type=m3u8", false},
        {"file:///tmp/liste.m3u8", false},
        {"/tmp/liste.m3u8", false},
    };
    for (const auto &[adresse, hls] : cas) {
        const QString a = QString::fromLatin1(adresse);
        // Checks only whether the address was changed, not the form it was given.
        EXPECT_EQ(MoteurMpv::adresseDuMoteur(a) != a, hls) << adresse;
    }
    const QString refusee = QStringLiteral("http://h/live/u/p/8.m3u8");
    // The second argument lists addresses that the HLS reader has refused. One found there comes
    // back unchanged, even though its name alone would have had it rewritten.
    EXPECT_EQ(MoteurMpv::adresseDuMoteur(refusee, {refusee}), refusee);
}

} // namespace
