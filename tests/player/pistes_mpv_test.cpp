// labels: media db
// Tracks on the real engine: a Matroska clip with a French audio track titled
// "VF", an English one, an SRT, a DVD and a DVB subtitle track, and a second
// clip whose "VF" track has another id. Choices are remembered in a real
// database file through the container's memory function.
#include "core/db.h"
#include "player/memoire_des_pistes.h"
#include "player/moteur_mpv.h"
#include "player/player_service.h"
#include "player/qualite_flux.h"
#include "support/clips_media.h"

#include <QCoroTask>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

using namespace quelso;
using namespace quelso::test;
using namespace std::chrono_literals;

namespace {

// Held by pointer so that the suite's teardown decides when the folder goes, instead of the
// destruction of globals at program exit.
QTemporaryDir *dossierDesClips = nullptr;
QString clipA;
QString clipB;

// The real engine, with each property write noted in order.
class MoteurEspion : public MoteurMpv {
public:
    using MoteurMpv::MoteurMpv;
    // A list and not a map: tests compare positions in it to prove that one write came before
    // another.
    QList<std::pair<QString, QString>> ecritures;
    // This is a plain function that hands back the base class's task, so the write is noted at the
    // moment of the call, before the engine has done anything with it.
    QCoro::Task<void> ecrirePropriete(QString nom, QString valeur) override
    {
        ecritures.append({nom, valeur});
        return MoteurMpv::ecrirePropriete(nom, valeur);
    }
};

// The clips are shared by the suite, while the service, its engine and the traces are new for each
// test. A test opens a clip, picks tracks from the lists the engine reports, then checks
// properties, the service's state and the trace lines.
class PistesMpv : public ::testing::Test {
protected:
    // Building the clips once spares each test the cost. The two differ in the order of their
    // audio tracks, which is what gives the "VF" track a different id in each.
    static void SetUpTestSuite()
    {
        dossierDesClips = new QTemporaryDir;
        OptionsDeClipAPistes a;
        // The order matters: the engine numbers tracks from 1 within a type, so "VF" is audio 1
        // here and English is audio 2.
        a.audios = {{"fre", "VF"}, {"eng", ""}};
        a.sousTitres = {{"srt", "fre", ""}, {"dvd", "fre", ""}, {"dvb", "eng", ""}};
        clipA = fabriquerClipAPistes(dossierDesClips->path(), QStringLiteral("a.mkv"), a);
        OptionsDeClipAPistes b;
        // Same two languages, reversed: "VF" becomes audio 2, so a choice remembered by id alone
        // would land on English.
        b.audios = {{"eng", ""}, {"fre", "VF"}};
        b.sousTitres = {{"srt", "fre", ""}};
        clipB = fabriquerClipAPistes(dossierDesClips->path(), QStringLiteral("b.mkv"), b);
    }
    static void TearDownTestSuite()
    {
        // Deleting the QTemporaryDir also removes the folder and both clips from the disk.
        delete dossierDesClips;
        dossierDesClips = nullptr;
    }

    // The service owns the engine; this pointer just watches it and turns null when the engine is
    // deleted.
    QPointer<MoteurEspion> moteur;
    // The service calls this function when it needs an engine. The address is noted before
    // ownership passes to the caller, and the "null" audio output lets the tests run on a machine
    // without a sound device.
    PlayerService service{[this]() -> std::unique_ptr<MoteurLecteur> {
                              auto m = std::make_unique<MoteurEspion>(
                                  QList<std::pair<QByteArray, QByteArray>>{{"ao", "null"}});
                              moteur = m.get();
                              return m;
                          },
                          std::nullopt};
    QStringList traces;

    void SetUp() override { service.surTrace = [this](const QString &l) { traces.append(l); }; }
    // The release is waited for here, while the members are still alive: traces is declared after
    // service, so it is destroyed before it, and the release may still add lines to it.
    void TearDown() override { QCoro::waitFor(service.release()); }

    // Waits for the media's own track list: its first audio track's language.
    void ouvrir(const QString &clip, const QString &premiereLangue)
    {
        auto c = std::make_shared<PlayLoadLecteur>();
        c->url = clip;
        c->itemType = QStringLiteral("vod");
        c->itemKey = QStringLiteral("v:1");
        QCoro::waitFor(service.open(c));
        ASSERT_TRUE(moteur);
        // The engine's list starts with the entries "auto" and "no", so the first real audio track
        // is at index 2. Checking its language, and not just the size, keeps the list of the clip
        // opened before from passing for the new one.
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return moteur->pistesAudio().size() > 2 && moteur->pistesAudio()[2].langue == premiereLangue; },
            15000));
    }
    // A property without a value reads as "?", which keeps it apart from a property that is
    // present but empty.
    QString propriete(const QString &nom) { return QCoro::waitFor(service.getMpv(nom)).value_or(QStringLiteral("?")); }
    // A missing id marks the test as failed but does not stop it: the caller goes on with an empty
    // track.
    PisteMoteur piste(const QList<PisteMoteur> &liste, const QString &id)
    {
        for (const PisteMoteur &p : liste)
            if (p.id == id)
                return p;
        ADD_FAILURE() << "no track " << id.toStdString();
        return {};
    }
    bool traceCommencantPar(const QString &debut) const
    {
        return std::any_of(traces.begin(), traces.end(), [&](const QString &l) { return l.startsWith(debut); });
    }
};

// Two choices are made on the first clip and end up in the database. The second clip is then
// opened, the stored values are read back and applied, and the track with the same title must be
// found under its new id.
TEST_F(PistesMpv, UnChoixEstMemoriseEtRevientParSonTitreSurUnAutreMedia)
{
    QTemporaryDir dossierBase;
    auto db = TorvDb::open(dossierBase.path());
    // Wires the service to the database. The service itself calls this function when a track is
    // chosen; the test writes no entry by hand.
    service.memoriserPiste = [&](const QString &k, const QString &g, const QString &id, const QString &l,
                                 const QString &t) { memoriserPiste(*db, k, g, id, l, t); };
    // This key ends the name of each database entry read below, as in "track.audio.movie:gk".
    service.cleDesPistes = QStringLiteral("movie:gk");

    ouvrir(clipA, QStringLiteral("fre"));
    const QList<PisteMoteur> audios = moteur->pistesAudio();
    EXPECT_EQ(audios[0].id, QStringLiteral("auto"));
    EXPECT_EQ(audios[1].id, QStringLiteral("no"));
    const PisteMoteur vf = piste(audios, QStringLiteral("1"));
    EXPECT_EQ(vf.titre, QStringLiteral("VF"));
    EXPECT_EQ(vf.langue, QStringLiteral("fre"));
    EXPECT_EQ(vf.codec, QStringLiteral("aac"));

    // English is chosen first so that the choice of "VF" is a real change, and so that the entries
    // read below prove that a second choice replaces the first.
    QCoro::waitFor(service.setAudioTrack(piste(audios, QStringLiteral("2"))));
    QCoro::waitFor(service.setAudioTrack(vf));
    // The trace gives id, language and title, with "?" for a title the track does not have, as the
    // English one shows.
    EXPECT_TRUE(traces.contains(QStringLiteral("pistes: choix audio=1/fre/VF memorise sous movie:gk")));
    EXPECT_TRUE(traces.contains(QStringLiteral("pistes: choix audio=2/eng/? memorise sous movie:gk")));
    EXPECT_EQ(propriete(QStringLiteral("aid")), QStringLiteral("1"));
    EXPECT_EQ(service.aidDuMoteur, QStringLiteral("1"));
    EXPECT_TRUE(traces.contains(QStringLiteral("pistes: mpv joue aid=1")));
    // Turning subtitles off is a choice like another: it is stored as the id "no" and must come
    // back on the next media.
    QCoro::waitFor(service.setSubtitleTrack(piste(moteur->pistesSousTitres(), QStringLiteral("no"))));

    // An absent entry reads as "?", so the comparison with an empty string further down passes
    // just when the language entry was written and is empty.
    const auto lu = [&](const char *cle) { return db->getKv(QString::fromLatin1(cle)).value_or(QStringLiteral("?")); };
    EXPECT_EQ(lu("track.audio.movie:gk"), QStringLiteral("1"));
    EXPECT_EQ(lu("track.audio.lang.movie:gk"), QStringLiteral("fre"));
    EXPECT_EQ(lu("track.audio.titre.movie:gk"), QStringLiteral("VF"));
    EXPECT_EQ(lu("track.sub.movie:gk"), QStringLiteral("no"));
    EXPECT_EQ(lu("track.sub.lang.movie:gk"), QString());
    // The entry holds the time of the choice in seconds; 60 leaves room for a slow machine.
    EXPECT_NEAR(lu("track.ts.movie:gk").toLongLong(), QDateTime::currentSecsSinceEpoch(), 60);

    // The second media: English first, "VF" is id 2. Title 4 and language 1
    // beat the remembered id's 2.
    ouvrir(clipB, QStringLiteral("eng"));
    // Drops the lines of the first clip, so that those checked below can come just from applying
    // the choices to the second.
    traces.clear();
    // Turns an empty entry into no value. The subtitle language was stored empty by the choice of
    // "no", and must reach the service as unknown, not as a language whose name is empty.
    auto valeur = [&](const char *cle) -> std::optional<QString> {
        auto v = db->getKv(QString::fromLatin1(cle));
        return v && !v->isEmpty() ? v : std::nullopt;
    };
    QCoro::waitFor(service.applyRememberedTracks(valeur("track.audio.movie:gk"), valeur("track.audio.lang.movie:gk"),
                                                 valeur("track.audio.titre.movie:gk"), valeur("track.sub.movie:gk"),
                                                 valeur("track.sub.lang.movie:gk"),
                                                 valeur("track.sub.titre.movie:gk")));
    // The stored id was 1, which is the English track in this clip. Reading 2 shows that the title
    // and the language decided.
    EXPECT_EQ(propriete(QStringLiteral("aid")), QStringLiteral("2"));
    EXPECT_EQ(propriete(QStringLiteral("sid")), QStringLiteral("no"));
    EXPECT_EQ(moteur->sousTitreCourant(), QStringLiteral("no"));
    // The three lines follow one decision: what was remembered (audio=1/fre), what the media
    // offers, and what was set in the end (audio=2/fre/VF).
    EXPECT_TRUE(traces.contains(QStringLiteral("pistes: demande audio=1/fre st=no/?"))) << traces.join('\n').toStdString();
    // An entry reads id/language/title/codec; a missing title is "-", a missing language or codec
    // is "?".
    EXPECT_TRUE(traces.contains(QStringLiteral("pistes: dispo st=[auto/?/-/? no/?/-/? 1/fre/-/subrip]")))
        << traces.join('\n').toStdString();
    EXPECT_TRUE(traces.contains(QStringLiteral("pistes: pose audio=2/fre/VF st=no/?")))
        << traces.join('\n').toStdString();
}

// The same media carries a text track and two picture tracks. Switching between them must move the
// drawing from the engine to the program and back, with sub-visibility following.
TEST_F(PistesMpv, LeMoteurPeintLesImagesEtLeProgrammeLeTexte)
{
    ouvrir(clipA, QStringLiteral("fre"));
    service.setMpv(QStringLiteral("vid"), QStringLiteral("auto"));
    // On a loaded machine the steps below can outlast the clip: it loops, so
    // its subtitle line comes round again.
    QCoro::waitFor(service.setMpv(QStringLiteral("loop-file"), QStringLiteral("inf")));
    const QList<PisteMoteur> sous = moteur->pistesSousTitres();
    // The ids after "image=" are those of the picture tracks, here the DVD and DVB ones; the SRT
    // track is left out.
    EXPECT_TRUE(traceCommencantPar(QStringLiteral("pistes: st [1/fre/subrip 2/fre/dvd_subtitle 3/eng/dvb_subtitle] image=2/3")))
        << traces.join('\n').toStdString();

    QCoro::waitFor(service.setSubtitleTrack(piste(sous, QStringLiteral("2"))));
    // The engine names the new track's codec once it has switched.
    ASSERT_TRUE(QTest::qWaitFor([&] { return service.etatSousTitre().rendu == RenduSousTitre::moteur; }, 30000))
        << service.etatSousTitre().trace().toStdString();
    EXPECT_EQ(service.etatSousTitre().sid, QStringLiteral("2"));
    EXPECT_EQ(service.etatSousTitre().codec, QStringLiteral("dvd_subtitle"));
    // The program cannot draw a picture track from text, so the engine's own display has to be on.
    EXPECT_EQ(propriete(QStringLiteral("sub-visibility")), QStringLiteral("yes"));
    EXPECT_TRUE(traces.contains(QStringLiteral("pistes: mpv joue sid=2 codec=dvd_subtitle rendu=moteur")));
    // The line shows from 1 s on.
    ASSERT_TRUE(QTest::qWaitFor([&] { return QCoro::waitFor(service.repliqueImageAEcran()); }, 30000));

    // Emptied so that positions 0 and 1 below belong to this switch alone.
    moteur->ecritures.clear();
    QCoro::waitFor(service.setSubtitleTrack(piste(sous, QStringLiteral("1"))));
    ASSERT_GE(moteur->ecritures.size(), 2);
    // The engine's display goes off before the text track is selected. In the other order the
    // engine could paint a line that the program draws as well.
    EXPECT_EQ(moteur->ecritures[0], (std::pair<QString, QString>{"sub-visibility", "no"}));
    EXPECT_EQ(moteur->ecritures[1], (std::pair<QString, QString>{"sid", "1"}));
    // The wait is on the codec because the engine reports it after the switch; the drawing mode
    // checked next depends on it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return service.etatSousTitre().codec == QStringLiteral("subrip"); }, 30000))
        << service.etatSousTitre().trace().toStdString();
    EXPECT_EQ(service.etatSousTitre().rendu, RenduSousTitre::quelso);
    EXPECT_TRUE(service.etatSousTitre().texteAffichable());
    EXPECT_EQ(propriete(QStringLiteral("sub-visibility")), QStringLiteral("no"));

    // A DVB track: this engine build is in no table, so the engine is trusted.
    QCoro::waitFor(service.setSubtitleTrack(piste(sous, QStringLiteral("3"))));
    ASSERT_TRUE(QTest::qWaitFor([&] { return service.etatSousTitre().rendu == RenduSousTitre::moteur; }, 30000));
    EXPECT_EQ(service.etatSousTitre().demuxeur, QStringLiteral("mkv"));
    const auto binaire = std::find_if(traces.begin(), traces.end(),
                                      [](const QString &l) { return l.startsWith(QStringLiteral("pistes: binaire ")); });
    // An ASSERT, because the next lines dereference the iterator and must not run with end().
    ASSERT_NE(binaire, traces.end()) << traces.join('\n').toStdString();
    EXPECT_TRUE(binaire->endsWith(QStringLiteral(" inconnu (aucune table, on croit mpv)"))) << binaire->toStdString();
    EXPECT_TRUE(binaire->contains(QStringLiteral(" ffmpeg "))) << binaire->toStdString();
}

// Goes from the engine's video parameters to the label shown for the quality, on a clip of 1280 by
// 720.
TEST_F(PistesMpv, LesParametresVideoDonnentLaDefinition)
{
    ouvrir(clipA, QStringLiteral("fre"));
    // The size and gamma waited for below describe the selected video track, so one has to be
    // selected first.
    service.setMpv(QStringLiteral("vid"), QStringLiteral("auto"));
    // Size and gamma may arrive in separate events.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return moteur->parametresVideo().largeur.has_value() && moteur->parametresVideo().gamma.has_value(); },
        10000));
    const ParametresVideo v = moteur->parametresVideo();
    EXPECT_EQ(v.largeur, 1280);
    EXPECT_EQ(v.hauteur, 720);
    ASSERT_TRUE(v.gamma.has_value());
    // The first two arguments are left empty, so the label comes from gamma and size. The list
    // must hold "720p" and nothing else: this clip's gamma adds no second label.
    const QualiteDuFlux q = qualiteDuFlux(std::nullopt, {}, v.gamma, v.hauteur, v.largeur);
    EXPECT_EQ(q.libelles(), QStringList{QStringLiteral("720p")}) << q.texte().toStdString();
}

} // namespace
