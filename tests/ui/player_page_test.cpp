// labels: ui media
// The player page on the real engine in a real window: the curtain lifts at
// the first picture (and holds 4 s for a stream with no picture), the film's
// duration reaches the catalogue once, a stream failing over loopback HTTP is
// retried, falls back to the other version and ends on the error view with
// its credentials masked, and the newest of two pages owns the engine.
#include "app/reglages_interface.h"
#include "core/db.h"
#include "core/sql.h"
#include "data/demandes/demandes_lecteur.h"
#include "design/polices.h"
#include "features/player/player_page.h"
#include "platform/ecran_eveille.h"
#include "app/conteneur_de_l_application.h"
#include "app/suite_du_demarrage.h"
#include "app/window_chrome.h"
#include "platform/gestionnaire_fenetre_gui.h"
#include "player/moteur_mpv.h"
#include "features/player/rideau.h"
#include "player/player_service.h"
#include "support/capture_gui.h"
#include "support/clips_media.h"
#include "support/dossier_temporaire.h"
#include "support/fenetre_qml_gui.h"
#include "support/lecteur_factice.h"
#include "support/page_du_lecteur_gui.h"
#include "support/oeuvres_de_test.h"
#include "support/serveur_http.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QPromise>
#include <QQmlProperty>
#include <QTest>
#include <httplib.h>
#include <gtest/gtest.h>

#include <mutex>

using namespace quelso;
using namespace quelso::test;
using namespace std::chrono_literals;

namespace {

// Window size shared by the tests below, whose pointer positions are written for it: (320, 180) is
// the centre of the picture, and x = 560 lies in the right third, which starts near 427. Another
// size means going through those points again.
const QByteArray scene = sceneDuLecteur(640, 360);

// Sound only, 70 s long.
QString clipSonore(const QString &dossier)
{
    const QString sortie = QDir(dossier).absoluteFilePath(QStringLiteral("son.m4a"));
    QProcess ffmpeg;
    // The -y flag matters: the test that uses this clip makes it once per language in the same
    // folder, and ffmpeg would otherwise not replace the file left by the first pass.
    ffmpeg.start(QStringLiteral("ffmpeg"), {QStringLiteral("-y"), QStringLiteral("-loglevel"), QStringLiteral("error"),
                                            QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                                            QStringLiteral("sine=frequency=440:duration=70"), QStringLiteral("-c:a"),
                                            QStringLiteral("aac"), sortie});
    // A missing ffmpeg, a timeout or a non-zero exit throws, so the test fails here with a clear
    // cause and not later on a page that waits for a picture.
    if (!ffmpeg.waitForFinished(120000) || ffmpeg.exitCode() != 0)
        throw std::runtime_error("ffmpeg: audio clip");
    return sortie;
}

// Fixture that puts a page on a playback service it owns, over a temporary database. What the page
// asks of the rest of the program goes through Services, which writes the calls into the fixture's
// fields; a test prepares those fields, opens a page with ouvrir, and decides itself when a held
// answer arrives (repondre) and when the next frame comes (imageSuivante).
class PageDuLecteur : public DossierTemporaire
{
protected:
    void SetUp() override
    {
        enregistrerPolices();
        auto eveil = std::make_unique<EcranEveilleFactice>();
        // The raw pointer is taken before the move, as the installed object belongs to
        // EcranEveille from then on. It stays valid until TearDown installs nullptr.
        eveil_ = eveil.get();
        EcranEveille::installer(std::move(eveil));
        // fabrique() is virtual and SetUp runs on the finished object, so a derived fixture
        // changes the engine just by overriding it. The service has to exist before the services
        // are handed over, because the constructor of Services reads service_ and db_.
        service_ = std::make_unique<PlayerService>(fabrique(), std::nullopt);
        service_->surTrace = [this](const QString &l) { traces_.append(l); };
        db_ = TorvDb::open(chemin());
        creerLeConteneur(ValeursDuConteneur{chemin(), chemin(), db_.get()}, moteurDuConteneur_);
        donnerLesServices<Services>(fabriqueDesServicesDuLecteurProvider, *this);
    }
    // The page's services: this fixture's engine and handle, its player data
    // (answered at once or held), versions, exits, incidents and catalogue
    // listener; frames wait for `images_`.
    class Services final : public LecteurFactice
    {
    public:
        explicit Services(PageDuLecteur &t) : LecteurFactice(t.service_.get(), t.db_.get()), t_(t) {}
        QFuture<std::optional<DonneesDuLecteur>> demander(DemandeLecteur demande) override
        {
            ++t_.demandes_;
            // Held mode: the promise is started but gets no result, so the page's future stays
            // pending until repondre finishes it. The promise sits in a shared_ptr because
            // QPromise cannot be copied, while repondre copies the stored pair.
            if (t_.retenir_) {
                auto promesse = std::make_shared<QPromise<std::optional<DonneesDuLecteur>>>();
                promesse->start();
                t_.retenues_.push_back({promesse, demande.charge});
                return promesse->future();
            }
            // Immediate mode: the future is already finished when it is returned. Without donnees_
            // it carries an empty optional, which stands for a title with no player data.
            QPromise<std::optional<DonneesDuLecteur>> p;
            p.start();
            std::optional<DonneesDuLecteur> d;
            if (t_.donnees_) {
                d = t_.donnees_(demande.charge);
                // The key is computed from the load of this very request, so a donnees_ function
                // can leave it out and still answer for the right title.
                d->cle = cleDuLecteur(demande.charge);
            }
            p.addResult(std::move(d));
            p.finish();
            return p.future();
        }
        // QHash::value gives a default PlayLoad for an id that was not inserted, so the result
        // here is an engaged optional with an empty address and not nullopt. Insert into versions_
        // each version that a test lets the page fall back to.
        std::optional<PlayLoad> playVod(const VodItem &v) override { return t_.versions_.value(v.streamId); }
        void quitter() override { ++t_.sorties_; }
        // Nothing runs by itself: work meant for after the frame waits in images_ until the test
        // calls imageSuivante, which lets a test look at the state on both sides of that moment.
        void apresLImage(std::function<void()> f) override { t_.images_.push_back(std::move(f)); }
        void incident(const QString &l) override { t_.incidents_.append(l); }
        std::function<void()> ecouterCatalogue(std::function<void()> rappel) override
        {
            // One slot for one listener: a second page's callback would take the place of the
            // first. The function returned for unsubscribing refers to the fixture and not to this
            // object, so it does not depend on how long Services lives.
            t_.ecouteCatalogue_ = std::move(rappel);
            return [&t = t_] { t.ecouteCatalogue_ = nullptr; };
        }

    private:
        PageDuLecteur &t_;
    };
    // The null audio output of mpv plays in real time without a sound card, so positions advance
    // as usual on a machine with no sound device.
    virtual PlayerService::FabriqueDeMoteur fabrique()
    {
        return [] { return std::make_unique<MoteurMpv>(QList<std::pair<QByteArray, QByteArray>>{{"ao", "null"}}); };
    }
    // Answers a held request with the data of its load.
    void repondre(std::size_t i)
    {
        // Answers request number i, counted from 0 in the order of asking. The entry stays in the
        // list, so later indices do not shift, but a given index can be answered once only.
        // donnees_ must be set, since calling an empty std::function throws.
        auto [promesse, charge] = retenues_.at(i);
        DonneesDuLecteur d = donnees_(charge);
        d.cle = cleDuLecteur(charge);
        promesse->addResult(std::optional<DonneesDuLecteur>(std::move(d)));
        promesse->finish();
    }
    // The order counts. Pages go first because they use the service; their last after-frame work
    // then runs while the container and the service still exist; the container closes next; the
    // service is disposed of and waited for, so no engine outlives the test. Removing the display
    // handle comes last, and eveil_ dangles from there on.
    void TearDown() override
    {
        pages_.clear();
        imageSuivante();
        fermerLeConteneur();
        if (service_)
            QCoro::waitFor(service_->dispose());
        EcranEveille::installer(nullptr);
    }

    // A page as the navigator builds one: its load given before it completes.
    PlayerPageState *ouvrir(FenetreQml &f, const PlayLoad &charge)
    {
        PlayerPageState *page = creerPageDuLecteur(f, charge);
        if (!page)
            return nullptr;
        // pages_ owns the page and the caller gets a plain pointer, valid until fermer or
        // TearDown. A page that could not be created is returned as nullptr and never stored,
        // hence the ASSERT_TRUE after the calls.
        pages_.emplace_back(page);
        return page;
    }
    void fermer(PlayerPageState *page)
    {
        // Erasing the owner destroys the page within this call, so its dispose trace can be read
        // on the next line. The caller's pointer is dead afterwards.
        std::erase_if(pages_, [&](const std::unique_ptr<PlayerPageState> &p) { return p.get() == page; });
    }
    void imageSuivante()
    {
        // The list is moved out before it runs: a callback may ask for another frame, and that
        // request must go to the following call without disturbing the loop.
        auto f = std::move(images_);
        images_.clear();
        for (auto &g : f)
            g();
    }
    // itemKey is "v:" followed by the stream id for a film, and the duration tests rely on that
    // link: playing "v:123" fills the row whose stream_id is 123. The title is fixed, since some
    // tests read it back from the curtain and the time row.
    static PlayLoad film(const QString &cle, const QString &url)
    {
        PlayLoad c;
        c.url = url;
        c.title = QStringLiteral("Le Grand Film");
        c.itemType = QStringLiteral("vod");
        c.itemKey = cle;
        return c;
    }
    std::optional<qint64> dureeEnBase(const QString &flux)
    {
        // nullopt stands both for a missing row and for a row with a NULL duration, so a test that
        // expects nullopt should have added the film first.
        auto v = db_->connexion().valeur(QStringLiteral("SELECT duration_s FROM vod WHERE stream_id = '%1';").arg(flux));
        return v && !v->estNul() ? std::optional<qint64>(v->entier()) : std::nullopt;
    }
    void ajouterFilm(const QString &flux, std::optional<qint64> duree)
    {
        // The source is added before the first film and not again, so a test can add several films
        // in a row.
        if (!sourceFaite_) {
            ajouterSource(db_->connexion(), 1);
            sourceFaite_ = true;
        }
        // The test:: prefix is needed: inside the class the plain name finds this method, which
        // hides the free function that inserts the row. That function is given no stream id or
        // duration, so the UPDATE writes both, nullopt becoming NULL.
        const qint64 id = test::ajouterFilm(db_->connexion(), {.groupKey = QStringLiteral("film-") + flux});
        db_->connexion().executer(QStringLiteral("UPDATE vod SET stream_id = ?, duration_s = ? WHERE id = ?;"),
                                  {flux, duree, id});
    }

    bool sourceFaite_ = false;
    std::function<void()> ecouteCatalogue_;
    int demandes_ = 0;
    bool retenir_ = false;
    // Held requests in the order of asking, each with the load needed to build its answer.
    std::vector<std::pair<std::shared_ptr<QPromise<std::optional<DonneesDuLecteur>>>, PlayLoad>> retenues_;
    EcranEveilleFactice *eveil_ = nullptr;
    QQmlEngine moteurDuConteneur_;
    std::unique_ptr<PlayerService> service_;
    std::unique_ptr<TorvDb> db_;
    std::function<DonneesDuLecteur(const PlayLoad &)> donnees_;
    QHash<QString, PlayLoad> versions_;
    QStringList traces_;
    QStringList incidents_;
    int sorties_ = 0;
    std::vector<std::function<void()>> images_;
    // Declared last, so the members' reverse destruction order ends the pages before the database,
    // the service and the QML engine they work with.
    std::vector<std::unique_ptr<PlayerPageState>> pages_;
};

// Follows one film from the raised curtain to the paused picture. Title 123 starts without a
// duration and gets the clip's 10 s; title 77, which is not played, keeps its 5 s and shows that
// the write reaches the matching row alone.
TEST_F(PageDuLecteur, LeRideauTombeALaPremiereImageEtLaDureeDuFilmSEcritUneFois)
{
    ReglagesInterface::instance()->definirEnMemoire(QStringLiteral("fr"), QStringLiteral("auto"));
    OptionsDeClip options;
    options.dureeS = 10;
    options.chapitres = 0;
    options.pistesAudio = 1;
    // One flat colour over the whole frame lets a single pixel prove that the film is on screen.
    // The comparison further down leaves a margin of 20, because encoding and colour conversion
    // shift the values slightly.
    options.video = QStringLiteral("color=c=0x2060c0:s=320x180:r=25");
    const QString clip = fabriquerClip(chemin(), QStringLiteral("film.mp4"), options);
    ajouterFilm(QStringLiteral("123"), std::nullopt);
    ajouterFilm(QStringLiteral("77"), 5);

    FenetreQml f(scene);
    ASSERT_TRUE(f.ok()) << f.erreurs().toStdString();
    PlayLoad charge = film(QStringLiteral("v:123"), clip);
    charge.subtitle = QStringLiteral("FR · 1080p");
    PlayerPageState *page = ouvrir(f, charge);
    ASSERT_TRUE(page);
    EXPECT_TRUE(page->rideauLeve());
    EXPECT_EQ(page->titreRideau(), QStringLiteral("Le Grand Film"));
    EXPECT_EQ(page->ligneRideau(), QStringLiteral("FR · 1080p"));

    // The first picture lowers the curtain, which then leaves the screen.
    ASSERT_TRUE(attendreQue([&] { return !page->rideauMonte(); }, 15000));
    // The duration can reach the database after the curtain has gone, so it is polled and not read
    // once.
    ASSERT_TRUE(attendreQue([&] { return dureeEnBase(QStringLiteral("123")) == 10; }, 15000));
    EXPECT_EQ(dureeEnBase(QStringLiteral("77")), 5) << "a known duration is never overwritten";
    EXPECT_TRUE(eveil_->eveille()) << "the display stays awake while the picture plays";
    QImage image;
    // The capture is taken again on each try: the curtain's end does not promise that the frame
    // being grabbed already holds the video.
    ASSERT_TRUE(attendreQue(
        [&] {
            image = capturerFenetre(f.fenetre());
            return pixelProche(image, 320, 180, QColor(0x20, 0x60, 0xc0), 20);
        },
        10000));
    enregistrerCapture(image, QStringLiteral("lecteur_image_sans_rideau"));

    // Paused: the display may sleep again.
    QCoro::waitFor(service_->togglePlay());
    EXPECT_TRUE(attendreQue([&] { return !eveil_->eveille(); }, 5000));
}

TEST_F(PageDuLecteur, UnFluxSansImageGardeLeRideauQuatreSecondes)
{
    for (const char *langue : {"fr", "en"}) {
        SCOPED_TRACE(langue);
        ReglagesInterface::instance()->definirEnMemoire(QString::fromLatin1(langue), QStringLiteral("auto"));
        FenetreQml f(scene);
        ASSERT_TRUE(f.ok()) << f.erreurs().toStdString();
        PlayLoad charge = film(QStringLiteral("v:9"), clipSonore(chemin()));
        charge.subtitle = QStringLiteral("FR · 1080p");
        // Sixty seconds into a 70 s clip leaves ten seconds of sound, more than the curtain's 4 s
        // limit. It is also what adds the resume part, "1 min", to the curtain's line.
        charge.startAt = 60s;
        // Started before the page opens, so the measured time is never shorter than the curtain's
        // own. The lower bound at the end therefore stays fair on a slow machine.
        QElapsedTimer chrono;
        chrono.start();
        PlayerPageState *page = ouvrir(f, charge);
        ASSERT_TRUE(page);
        EXPECT_EQ(page->ligneRideau(), QStringLiteral("FR · 1080p · ") + (langue == std::string("fr")
                                                                                 ? QStringLiteral("Reprendre")
                                                                                 : QStringLiteral("Resume"))
                                           + QStringLiteral(" · 1 min"));
        // Playing sound, but no picture: the curtain holds until its limit.
        ASSERT_TRUE(attendreQue([&] { return service_->player() && service_->player()->position() > 60.5; }, 15000));
        // On a loaded machine the 4 s may already be over here, and a lifted curtain would then be
        // right. The check is made only while half a second is left, and made again after the
        // capture, which takes time of its own.
        if (chrono.elapsed() < 3500) {
            EXPECT_TRUE(page->rideauLeve());
        }
        const QImage image = capturerFenetre(f.fenetre());
        enregistrerCapture(image, QStringLiteral("lecteur_rideau_") + QString::fromLatin1(langue));
        if (chrono.elapsed() < 3500) {
            EXPECT_TRUE(pixelProche(image, 20, 20, QColor(0x0B, 0x0A, 0x0F), 12))
                << image.pixelColor(20, 20).name().toStdString();
        }
        // Two stages: rideauLeve turns false when the curtain starts to fall, rideauMonte when it
        // has left the scene. The limit applies to the first.
        ASSERT_TRUE(attendreQue([&] { return !page->rideauLeve(); }, 10000));
        EXPECT_GE(chrono.elapsed(), PlayerPageState::kLimiteRideauMs - 50);
        EXPECT_TRUE(attendreQue([&] { return !page->rideauMonte(); }, 5000));
        fermer(page);
        imageSuivante();
    }
}

TEST_F(PageDuLecteur, DeuxVersionsEnPanneFinissentSurLaVueDErreur)
{
    ServeurHttpLocal serveur;
    // httplib answers on its own threads, so the two lists filled by the handler are shared with
    // the test's thread and need the lock on both sides.
    std::mutex verrou;
    QStringList demandes;
    std::vector<qint64> instantsA;
    QElapsedTimer horloge;
    horloge.start();
    // Both versions match this route and both get a 500. The path carries a password segment on
    // purpose, so that the checks below can look for it in incidents, traces and the message on
    // screen.
    serveur.serveur().Get(R"(/movie/user/secretpw/(\d+)\.mp4)", [&](const httplib::Request &r, httplib::Response &rep) {
        {
            std::lock_guard garde(verrou);
            demandes.append(QString::fromStdString(r.path));
            if (r.path.find("123.mp4") != std::string::npos)
                instantsA.push_back(horloge.elapsed());
        }
        rep.status = 500;
        rep.set_content("panne", "text/plain");
    });
    serveur.start();
    const QString base = QString::fromStdString(serveur.base());
    const QString urlA = base + QStringLiteral("/movie/user/secretpw/123.mp4");
    const QString urlB = base + QStringLiteral("/movie/user/secretpw/124.mp4");
    // B alone is registered: the page starts on A with a load given by hand, and asks playVod for
    // the other version when A is given up.
    versions_.insert(QStringLiteral("B"), film(QStringLiteral("v:B"), urlB));
    donnees_ = [](const PlayLoad &) {
        DonneesDuLecteur d;
        VodItem a;
        a.streamId = QStringLiteral("A");
        VodItem b;
        b.streamId = QStringLiteral("B");
        d.film = a;
        d.versions = {a, b};
        return d;
    };

    for (const char *langue : {"fr", "en"}) {
        SCOPED_TRACE(langue);
        const bool fr = langue == std::string("fr");
        ReglagesInterface::instance()->definirEnMemoire(QString::fromLatin1(langue), QStringLiteral("auto"));
        // The checks below read incidents by index, so each pass starts from an empty list.
        // traces_ is not emptied, which means that the password check of the second pass goes over
        // the first pass's traces too.
        incidents_.clear();
        FenetreQml f(scene);
        ASSERT_TRUE(f.ok()) << f.erreurs().toStdString();
        PlayerPageState *page = ouvrir(f, film(QStringLiteral("v:A"), urlA));
        ASSERT_TRUE(page);
        // The wording is looked for while the notice is up, since it clears itself after a moment.
        EXPECT_TRUE(attendreQue([&] { return page->messageFlash().contains(fr ? u"nouvelle tentative" : u"retrying"); },
                                15000));
        ASSERT_TRUE(attendreQue([&] { return !page->erreur().isEmpty(); }, 60000)) << incidents_.join(u'\n').toStdString();

        // The expected journal: the first failure in detail, the two identical ones that follow
        // folded into a single count, the switch from A to B, and at the very end the abandon once
        // B has used up its tries as well.
        ASSERT_GE(incidents_.size(), 5) << incidents_.join(u'\n').toStdString();
        EXPECT_TRUE(incidents_[0].startsWith(QStringLiteral("LECTURE panne v:A a 0s tentative 1/3 : ")))
            << incidents_[0].toStdString();
        EXPECT_EQ(incidents_[1], QStringLiteral("LECTURE 2 incident(s) identique(s) non detailles"));
        EXPECT_EQ(incidents_[2], QStringLiteral("LECTURE bascule v:A -> v:B apres 3 tentatives"));
        EXPECT_TRUE(incidents_.last().startsWith(QStringLiteral("LECTURE ABANDON v:B apres 3 tentatives et 2 version(s) : ")))
            << incidents_.last().toStdString();
        for (const QString &l : incidents_ + traces_)
            EXPECT_FALSE(l.contains(u"secretpw")) << l.toStdString();
        EXPECT_FALSE(page->erreur().contains(u"secretpw"));
        {
            // Retries after 1 s, 2 s, then 3 s.
            std::lock_guard garde(verrou);
            // Four requests for A make one opening and three retries. Only the gaps' lower bounds
            // are checked, 950, 1950 and 2950 ms, because the time the engine takes to fail adds
            // to each wait.
            ASSERT_EQ(instantsA.size(), 4u) << demandes.join(u' ').toStdString();
            for (int i = 1; i < 4; ++i)
                EXPECT_GE(instantsA[i] - instantsA[i - 1], i * 1000 - 50) << i;
            // Emptied under the same lock, so the next language counts its own four requests.
            instantsA.clear();
        }

        // The view shows with "Réessayer" focused.
        QQuickItem *reessayer = f.item(QStringLiteral("reessayer"));
        ASSERT_TRUE(reessayer);
        ASSERT_TRUE(attendreQue([&] { return reessayer->hasActiveFocus(); }, 5000));
        const QImage image = capturerFenetre(f.fenetre());
        enregistrerCapture(image, QStringLiteral("lecteur_erreur_") + QString::fromLatin1(langue));

        // Retrying into the same failure brings the view straight back, with no new attempt.
        const qsizetype avant = incidents_.size();
        // The size is noted first, as the error text may still be the old one: a new incident
        // together with a non-empty error proves that the retry ran and failed again.
        f.taper(Qt::Key_Return);
        EXPECT_TRUE(attendreQue([&] { return incidents_.size() > avant && !page->erreur().isEmpty(); }, 20000));
        EXPECT_TRUE(incidents_.last().startsWith(QStringLiteral("LECTURE ABANDON v:B")))
            << incidents_.last().toStdString();

        // "Retour" leaves the player.
        const int sorties = sorties_;
        // The item is looked up again and its focus awaited, because the view went away and came
        // back during the retry and the earlier pointer may refer to a destroyed item.
        ASSERT_TRUE(attendreQue([&] { return f.item(QStringLiteral("reessayer")) != nullptr
                                             && f.item(QStringLiteral("reessayer"))->hasActiveFocus(); }, 5000));
        // Right moves the focus from the retry button to the one that leaves, and Return presses
        // it. sorties_ adds up over both passes, hence the comparison with the value noted before.
        f.taper(Qt::Key_Right);
        f.taper(Qt::Key_Return);
        EXPECT_EQ(sorties_, sorties + 1);
        fermer(page);
        imageSuivante();
    }
}

// Two pages overlap as they do while one replaces the other. The newer takes the engine when it
// opens, so closing the older must not stop playback; closing the last one releases the engine.
TEST_F(PageDuLecteur, LaPageLaPlusRecenteDetientLeMoteurJusquALaFin)
{
    OptionsDeClip options;
    options.dureeS = 10;
    options.chapitres = 0;
    options.pistesAudio = 1;
    const QString clip = fabriquerClip(chemin(), QStringLiteral("film.mp4"), options);
    FenetreQml f(scene);
    ASSERT_TRUE(f.ok()) << f.erreurs().toStdString();
    PlayerPageState *page1 = ouvrir(f, film(QStringLiteral("v:1"), clip));
    PlayerPageState *page2 = ouvrir(f, film(QStringLiteral("v:2"), clip));
    ASSERT_TRUE(page1 && page2);
    EXPECT_FALSE(page1->proprietaire());
    EXPECT_TRUE(page2->proprietaire());
    ASSERT_TRUE(attendreQue([&] { return service_->player() && service_->player()->position() > 1; }, 15000));

    fermer(page1);
    // Runs whatever the closed page left for after the frame. The position check that follows
    // would fail if such work had released the engine under the page still open.
    imageSuivante();
    EXPECT_TRUE(traces_.contains(QStringLiteral("page:dispose pages=1 proprietaire=false")))
        << traces_.join(u'\n').toStdString();
    const double p = service_->player()->position();
    EXPECT_TRUE(attendreQue([&] { return service_->player()->position() > p + 0.5; }, 10000)) << "play goes on";
    EXPECT_TRUE(eveil_->eveille());

    fermer(page2);
    EXPECT_TRUE(traces_.contains(QStringLiteral("page:dispose pages=0 proprietaire=true")));
    // The end of the release is reached before imageSuivante is called: a page that owns the
    // engine does not wait for a frame to let it go.
    EXPECT_TRUE(attendreQue([&] { return traces_.contains(QStringLiteral("release:fin")); }, 15000))
        << traces_.join(u'\n').toStdString();
    EXPECT_FALSE(eveil_->eveille()) << "leaving lets the display sleep";
    imageSuivante();
    // Noted after the frame above has run, so the final count measures page 3 alone.
    const qsizetype liberations = traces_.count(QStringLiteral("postframe:release"));

    // A last page that no longer owns the engine releases it after the next frame.
    PlayerPageState *page3 = ouvrir(f, film(QStringLiteral("v:3"), clip));
    ASSERT_TRUE(page3);
    // Ownership is taken away by hand to get the rare case: the last page, count 0, yet not the
    // owner. Its release then goes through images_ and shows up after one call to imageSuivante,
    // exactly once.
    service_->proprietaire = nullptr;
    fermer(page3);
    EXPECT_TRUE(traces_.contains(QStringLiteral("page:dispose pages=0 proprietaire=false")));
    imageSuivante();
    EXPECT_EQ(traces_.count(QStringLiteral("postframe:release")), liberations + 1);
}

// ---- What is and is not a stream failure, on the real engine.

// The flash notices a page shows, each counted once as it appears.
QStringList *noterLesFlashs(PlayerPageState *page)
{
    // The list belongs to the page and is deleted with it, so the returned pointer must not be
    // used after fermer. Notices shown before the call are not in it, and the same text twice in a
    // row counts once, even with a blank moment in between.
    auto *vus = new QStringList;
    QObject::connect(page, &PlayerPageState::change, page, [page, vus] {
        const QString m = page->messageFlash();
        if (!m.isEmpty() && (vus->isEmpty() || vus->last() != m))
            vus->append(m);
    });
    QObject::connect(page, &QObject::destroyed, [vus] { delete vus; });
    return vus;
}

// A clip whose middle third is damaged: the decoders log errors and go on.
QString clipAbime(const QString &dossier)
{
    OptionsDeClip o;
    o.dureeS = 9;
    o.chapitres = 0;
    o.pistesAudio = 1;
    // MPEG-TS is cut into small packets with their own sync marks, so a reader finds its way again
    // after damaged bytes, and the rest of the file can play.
    o.format = QStringLiteral("ts");
    const QString chemin = fabriquerClip(dossier, QStringLiteral("abime.ts"), o);
    QFile f(chemin);
    if (!f.open(QIODevice::ReadWrite))
        throw std::runtime_error("clip");
    QByteArray octets = f.readAll();
    // One byte in seven is changed from a third of the file on, over 40000 bytes at most, which
    // makes no more than 5715 bytes. XOR with a non-zero value alters each byte it touches, and
    // the file keeps its length, so the later parts stay where they were.
    for (qsizetype i = octets.size() / 3; i < octets.size() / 3 + 40000 && i < octets.size(); i += 7)
        octets[i] = char(octets[i] ^ 0x5a);
    f.seek(0);
    f.write(octets);
    return chemin;
}

TEST_F(PageDuLecteur, UnFluxAbimeQuiJoueNEstPasUnePanne)
{
    ReglagesInterface::instance()->definirEnMemoire(QStringLiteral("en"), QStringLiteral("auto"));
    const QString clip = clipAbime(chemin());
    QStringList journal;
    // Attaching creates the engine ahead of the page, so that the journal is being listened to
    // before the first byte is decoded.
    service_->attach();
    QObject::connect(service_->player(), &MoteurLecteur::journal,
                     [&](const QString &prefixe, const QString &niveau, const QString &texte) {
                         if (niveau == u"error")
                             journal << prefixe + QStringLiteral(": ") + texte;
                     });
    FenetreQml f(scene);
    ASSERT_TRUE(f.ok()) << f.erreurs().toStdString();
    PlayerPageState *page = ouvrir(f, film(QStringLiteral("v:4"), clip));
    ASSERT_TRUE(page);
    const QStringList *flashs = noterLesFlashs(page);
    // Past the damage, without a retry: the engine logged errors and played on.
    ASSERT_TRUE(attendreQue([&] { return service_->player()->position() > 6.5; }, 30000))
        << incidents_.join(u'\n').toStdString();
    EXPECT_FALSE(journal.isEmpty()) << "the damage was not seen: the test proves nothing";
    EXPECT_TRUE(incidents_.isEmpty()) << incidents_.join(u'\n').toStdString();
    EXPECT_FALSE(flashs->join(u'|').contains(u"retrying")) << flashs->join(u'|').toStdString();
    EXPECT_TRUE(page->erreur().isEmpty());
}

TEST_F(PageDuLecteur, UnDirectQuiPrendFinEstRouvert)
{
    ReglagesInterface::instance()->definirEnMemoire(QStringLiteral("fr"), QStringLiteral("auto"));
    OptionsDeClip o;
    o.dureeS = 5;
    o.chapitres = 0;
    o.pistesAudio = 1;
    o.format = QStringLiteral("ts");
    PlayLoad direct;
    direct.url = fabriquerClip(chemin(), QStringLiteral("direct.ts"), o);
    direct.title = QStringLiteral("Chaîne Sept");
    direct.itemType = QStringLiteral("live");
    direct.itemKey = QStringLiteral("l:7");
    // This flag is what turns the end of the 5 s file into a failure: a film that reaches its end
    // is finished, a channel that does so has been cut off.
    direct.isLive = true;
    FenetreQml f(scene);
    ASSERT_TRUE(f.ok()) << f.erreurs().toStdString();
    PlayerPageState *page = ouvrir(f, direct);
    ASSERT_TRUE(page);
    // A live stream has no end: once it stops, it is opened again.
    ASSERT_TRUE(attendreQue([&] { return !incidents_.isEmpty(); }, 20000));
    // A live incident carries "(direct)" where a film gives the position in seconds.
    EXPECT_EQ(incidents_.first(), QStringLiteral("LECTURE panne l:7 (direct) tentative 1/3 : end of stream"));
    // The file can be opened again, so the retry succeeds and is reported. That report is awaited
    // because the reopening follows a delay.
    EXPECT_TRUE(attendreQue([&] { return incidents_.join(u'\n').contains(u"LECTURE reprise reussie l:7"); }, 15000))
        << incidents_.join(u'\n').toStdString();
    EXPECT_TRUE(page->erreur().isEmpty());
}

// A machine whose sound output cannot open: libmpv's file output aimed at a
// folder that does not exist fails as a missing sound card does.
class PageDuLecteurSansSortieSon : public PageDuLecteur
{
protected:
    // SetUp of the base class calls this override, so the service gets the failing sound output
    // with no other change to the fixture.
    PlayerService::FabriqueDeMoteur fabrique() override
    {
        return [] {
            return std::make_unique<MoteurMpv>(QList<std::pair<QByteArray, QByteArray>>{
                {"ao", "pcm"}, {"ao-pcm-file", "/nonexistent/quelso/son.wav"}});
        };
    }
};

TEST_F(PageDuLecteurSansSortieSon, LImageJoueAussitotEtLAvisNeVientQuUneFois)
{
    OptionsDeClip options;
    options.dureeS = 10;
    options.chapitres = 0;
    options.pistesAudio = 1;
    options.video = QStringLiteral("color=c=0x2060c0:s=320x180:r=25");
    const QString clip = fabriquerClip(chemin(), QStringLiteral("film.mp4"), options);
    for (const char *langue : {"fr", "en"}) {
        SCOPED_TRACE(langue);
        const bool fr = langue == std::string("fr");
        ReglagesInterface::instance()->definirEnMemoire(QString::fromLatin1(langue), QStringLiteral("auto"));
        // A fresh run of the program: its own playback service.
        if (service_)
            QCoro::waitFor(service_->dispose());
        // The old service is disposed of and waited for before the assignment destroys it. A new
        // one is needed for each language because the notice is given once per service: with the
        // same one, the English pass would not see it. The trace hook belongs to the service and
        // has to be set again.
        service_ = std::make_unique<PlayerService>(fabrique(), std::nullopt);
        service_->surTrace = [this](const QString &l) { traces_.append(l); };
        incidents_.clear();
        FenetreQml f(scene);
        ASSERT_TRUE(f.ok()) << f.erreurs().toStdString();
        QElapsedTimer chrono;
        chrono.start();
        PlayerPageState *page = ouvrir(f, film(QStringLiteral("v:1"), clip));
        ASSERT_TRUE(page);
        const QStringList *flashs = noterLesFlashs(page);
        // The time limits are wide, so the proof of a normal start is the absence of incidents and
        // retry notices further down, together with a position that advances.
        ASSERT_TRUE(attendreQue([&] { return !page->rideauLeve(); }, 15000));
        ASSERT_TRUE(attendreQue([&] { return service_->player()->position() > 1; }, 15000));
        const QString avis = fr ? QStringLiteral("Aucune sortie son : lecture sans le son")
                                : QStringLiteral("No sound output: playing without sound");
        EXPECT_TRUE(attendreQue([&] { return flashs->contains(avis); }, 3000)) << flashs->join(u'|').toStdString();
        EXPECT_TRUE(incidents_.isEmpty()) << incidents_.join(u'\n').toStdString();
        EXPECT_FALSE(flashs->join(u'|').contains(fr ? u"nouvelle tentative" : u"retrying"))
            << flashs->join(u'|').toStdString();
        // The condition is never met, which makes this a plain wait of 300 ms before the picture
        // is taken.
        attendreQue([] { return false; }, 300);
        enregistrerCapture(capturerFenetre(f.fenetre()), QStringLiteral("lecteur_sans_sortie_son_") + langue);
        fermer(page);
        imageSuivante();

        // The next media of the run plays as well, without the notice again.
        page = ouvrir(f, film(QStringLiteral("v:2"), clip));
        ASSERT_TRUE(page);
        // The first list was deleted along with its page, so the pointer is renewed and not read
        // again.
        flashs = noterLesFlashs(page);
        // Closing the first page released the engine, so player() may be null until the second
        // page has it created: the pointer is tested before the position.
        ASSERT_TRUE(attendreQue([&] { return service_->player() && service_->player()->position() > 1; }, 15000));
        // Same service as the first page, hence no second notice, although the output still cannot
        // open.
        EXPECT_FALSE(flashs->contains(avis)) << flashs->join(u'|').toStdString();
        EXPECT_TRUE(incidents_.isEmpty()) << incidents_.join(u'\n').toStdString();
        fermer(page);
        imageSuivante();
    }
}

// ---- Without the engine's picture: a fake engine the test drives.

class MoteurFactice : public MoteurLecteur
{
public:
    // The engine's methods finish at once: addresses and commands are written down, property
    // writes are dropped and reads give an empty string. Nothing plays by itself; the test reports
    // duration, position and play state through the small methods below.
    QStringList ouvertures;
    QCoro::Task<void> ouvrir(QString adresse, QMap<QString, QString>, std::optional<double>, bool) override
    {
        ouvertures.append(adresse);
        co_return;
    }
    QCoro::Task<void> commande(QStringList arguments) override
    {
        // The arguments are joined by spaces, so a test compares a whole command as one text, such
        // as "seek 5.000 absolute".
        commandes.append(arguments.join(u' '));
        co_return;
    }
    QCoro::Task<void> ecrirePropriete(QString, QString) override { co_return; }
    QCoro::Task<QString> lirePropriete(QString) override { co_return QString(); }
    bool observer(const QString &) override { return true; }
    QCoro::Task<void> liberer() override { co_return; }

    QStringList commandes;
    void duree(double secondes) { signalerDuree(secondes); }
    void position(double secondes) { signalerPosition(secondes); }
    void lecture(bool enLecture) { signalerLecture(enLecture); }

    // A first picture: video of some width, the position past 0.
    void premiereImage()
    {
        // Both reports are given, since sound alone also moves the position: a video size and a
        // time past 0 together count as a picture.
        signalerParametresVideo({640, 360, std::nullopt});
        signalerPosition(0.5);
    }
};

class PageDuLecteurFactice : public PageDuLecteur
{
protected:
    PlayerService::FabriqueDeMoteur fabrique() override
    {
        return [this] {
            auto m = std::make_unique<MoteurFactice>();
            // moteur_ is filled when the service asks for an engine, so it is null until a page
            // has been opened. As a QPointer it turns null again once the engine is destroyed.
            moteur_ = m.get();
            return m;
        };
    }
    static PlayLoad chaine()
    {
        PlayLoad c;
        c.url = QStringLiteral("http://h.example/live/user/secretpw/7.ts");
        c.title = QStringLiteral("Chaîne Sept");
        c.itemType = QStringLiteral("live");
        c.itemKey = QStringLiteral("l:7");
        c.isLive = true;
        c.channelId = 7;
        return c;
    }
    static DonneesDuLecteur donneesDeChaine(const PlayLoad &)
    {
        DonneesDuLecteur d;
        Channel c;
        c.name = QStringLiteral("Chaîne Sept");
        // A local path as logo and markup in the programme's title: the first must be refused by
        // the curtain, the second must come out as written.
        c.logo = QStringLiteral("file:///etc/passwd");
        d.chaine = c;
        EpgEntry e;
        e.title = QStringLiteral("<b>Le Journal</b>");
        d.programme = e;
        return d;
    }

    QPointer<MoteurFactice> moteur_;
};

TEST_F(PageDuLecteurFactice, LesNoticesEtLeLogoSuiventLeursMinuteurs)
{
    donnees_ = [](const PlayLoad &) {
        DonneesDuLecteur d;
        d.film = VodItem{};
        TmdbInfo info;
        info.logo = QStringLiteral("/logo.png");
        info.backdrop = QStringLiteral("/fond.jpg");
        d.infoFilm = info;
        return d;
    };
    FenetreQml f(scene);
    ASSERT_TRUE(f.ok()) << f.erreurs().toStdString();
    PlayerPageState *page = ouvrir(f, film(QStringLiteral("v:1"), QStringLiteral("http://h.example/1.mp4")));
    ASSERT_TRUE(page);
    // The data hold relative paths; the page puts the image server's address in front, with a
    // width of 500 for the logo and 1280 for the backdrop.
    EXPECT_EQ(page->logo(), QStringLiteral("https://image.tmdb.org/t/p/w500/logo.png"));
    EXPECT_EQ(page->fondRideau(), QStringLiteral("https://image.tmdb.org/t/p/w1280/fond.jpg"));

    // The logo shows from 1 s to 6 s after its last cue; the curtain's fall cues it again.
    QElapsedTimer chrono;
    chrono.start();
    moteur_->premiereImage();
    // The curtain starts to fall within the call that reports the picture, with no event loop in
    // between. The logo has a delay of its own and is still hidden at this point.
    EXPECT_FALSE(page->rideauLeve());
    EXPECT_FALSE(page->logoVisible());
    ASSERT_TRUE(attendreQue([&] { return page->logoVisible(); }, 5000));
    EXPECT_GE(chrono.elapsed(), PlayerPageState::kLogoDebutMs - 20);
    EXPECT_FALSE(page->rideauMonte()) << "the curtain left the screen meanwhile";

    // A second notice replaces the first and stays its own full duration.
    page->flashMessage(QStringLiteral("autorenew"), QStringLiteral("un"));
    // One second into the first notice. If its timer were left running, it would clear "deux"
    // after 1800 - 1000 = 800 ms, and the bound of 1780 ms below would catch that.
    QTest::qWait(1000);
    page->flashMessage(QStringLiteral("swap_horiz"), QStringLiteral("deux"));
    QElapsedTimer flash;
    flash.start();
    EXPECT_EQ(page->messageFlash(), QStringLiteral("deux"));
    ASSERT_TRUE(attendreQue([&] { return page->messageFlash().isEmpty(); }, 6000));
    EXPECT_GE(flash.elapsed(), 1800 - 20);
    EXPECT_EQ(page->iconeFlash(), QStringLiteral("swap_horiz")) << "the icon stays for the fade-out";

    ASSERT_TRUE(attendreQue([&] { return !page->logoVisible(); }, 8000));
    // Measured from the first picture, like the start of the logo. The notices shown meanwhile do
    // not change its end.
    EXPECT_GE(chrono.elapsed(), PlayerPageState::kLogoFinMs - 20);

    // This machine is offline: the remote backdrop and logo give way (the
    // curtain's plate, no logo) without a QML warning on the way.
    EXPECT_TRUE(f.avertissements().isEmpty()) << f.avertissements().join(u'\n').toStdString();
}

TEST_F(PageDuLecteurFactice, LeRideauDUneChaineMontreSonProgrammeSeulementAvantDeTomber)
{
    donnees_ = donneesDeChaine;
    for (const bool avantLaChute : {true, false}) {
        SCOPED_TRACE(avantLaChute);
        // The answer is held so that the test decides which comes first, the data or the first
        // picture.
        retenir_ = true;
        retenues_.clear();
        FenetreQml f(scene);
        ASSERT_TRUE(f.ok()) << f.erreurs().toStdString();
        PlayerPageState *page = ouvrir(f, chaine());
        ASSERT_TRUE(page);
        ASSERT_EQ(retenues_.size(), 1u);
        if (!avantLaChute) {
            moteur_->premiereImage();
            // Waits until the curtain has left the scene, so in this pass the programme arrives
            // with nothing left to show it on.
            ASSERT_TRUE(attendreQue([&] { return !page->rideauMonte(); }, 5000));
        }
        repondre(0);
        // Finishing the promise is not enough: the page takes the answer up when events are
        // processed, so the data are polled.
        ASSERT_TRUE(attendreQue([&] { return page->donneesCourantes() != nullptr; }, 5000));
        if (avantLaChute) {
            EXPECT_EQ(page->chaineRideau().nom, QStringLiteral("Chaîne Sept"));
            EXPECT_EQ(page->chaineRideau().logo, QString())
                << "only http and https pictures load";
            EXPECT_EQ(page->ligneRideau(), QStringLiteral("<b>Le Journal</b>"));
            QQuickItem *badge = f.item(QStringLiteral("badgeDuRideau"));
            ASSERT_TRUE(badge);
            EXPECT_TRUE(badge->isVisible());
            enregistrerCapture(capturerFenetre(f.fenetre()), QStringLiteral("lecteur_rideau_chaine"));
        } else {
            // The data did arrive, as the wait above shows, but the page does not fill in a
            // curtain that has already gone.
            EXPECT_FALSE(page->chaineRideau().presente);
            EXPECT_TRUE(page->ligneRideau().isEmpty());
        }
        fermer(page);
        imageSuivante();
    }
}

TEST_F(PageDuLecteurFactice, SeulLaReponseALaDerniereDemandeCompte)
{
    donnees_ = donneesDeChaine;
    retenir_ = true;
    FenetreQml f(scene);
    ASSERT_TRUE(f.ok()) << f.erreurs().toStdString();
    PlayerPageState *page = ouvrir(f, chaine());
    ASSERT_TRUE(page);
    // The page made its first request when it opened; this second one makes the first out of date
    // while both are still unanswered.
    page->demanderDonnees();
    ASSERT_EQ(retenues_.size(), 2u);
    repondre(0);
    // Leaves the old answer time to be delivered: without the wait the null check would pass
    // simply because nothing had been processed.
    QTest::qWait(50);
    EXPECT_EQ(page->donneesCourantes(), nullptr) << "an answer to an older request is dropped";
    repondre(1);
    EXPECT_TRUE(attendreQue([&] { return page->donneesCourantes() != nullptr; }, 5000));

    // A catalogue change asks again; the page that went stops listening.
    ASSERT_TRUE(ecouteCatalogue_);
    // The test calls the page's listener itself, as a catalogue change would. The request is still
    // in held mode, so it shows up as a third entry. Once the page is closed, the slot must be
    // empty, or a later change would reach a destroyed page.
    ecouteCatalogue_();
    EXPECT_EQ(retenues_.size(), 3u);
    fermer(page);
    EXPECT_FALSE(ecouteCatalogue_);
}

TEST_F(PageDuLecteurFactice, DoubleClicEnPleinEcranEtEchapQuitte)
{
    std::vector<QPointer<GestionnaireDeFenetreFactice>> gestionnaires;
    // The fake notes its calls and leaves the real window alone. It is held through a QPointer
    // because the window given as parent destroys it.
    GestionnaireDeFenetre::installerFabrique([&](QWindow *w) {
        auto *g = new GestionnaireDeFenetreFactice(w);
        gestionnaires.push_back(g);
        return g;
    });
    {
        FenetreQml f(scene);
        ASSERT_TRUE(f.ok()) << f.erreurs().toStdString();
        PlayerPageState *page = ouvrir(f, film(QStringLiteral("v:1"), QStringLiteral("http://h.example/1.mp4")));
        ASSERT_TRUE(page);
        // Two clicks far apart in space are no pair; two close ones are.
        QTest::mouseClick(f.fenetre(), Qt::LeftButton, {}, QPoint(100, 100));
        // 200 px from the first click, this one starts a new pair, which the third click completes
        // about 14 px away. The click that did not pair must leave the window as it is.
        QTest::mouseClick(f.fenetre(), Qt::LeftButton, {}, QPoint(300, 100));
        EXPECT_FALSE(page->pleinEcran());
        QTest::mouseClick(f.fenetre(), Qt::LeftButton, {}, QPoint(310, 110));
        ASSERT_TRUE(attendreQue([&] { return page->pleinEcran(); }, 3000));
        EXPECT_TRUE(DrapeauxDeFenetre::instance()->fenetrePleinEcran());
        // A single manager for the window: the later calls add to the same list, which is compared
        // whole each time and so shows an extra call as well as a lost one.
        ASSERT_EQ(gestionnaires.size(), 1u);
        EXPECT_EQ(gestionnaires[0]->appels, QStringList{QStringLiteral("pleinEcran")});

        // Escape leaves full screen first, then the player.
        ASSERT_TRUE(attendreQue([&] { return page->hasActiveFocus(); }, 3000));
        f.taper(Qt::Key_Escape);
        EXPECT_FALSE(page->pleinEcran());
        EXPECT_EQ(sorties_, 0);
        EXPECT_EQ(gestionnaires[0]->appels, (QStringList{QStringLiteral("pleinEcran"), QStringLiteral("fenetre")}));
        EXPECT_FALSE(DrapeauxDeFenetre::instance()->fenetrePleinEcran());
        f.taper(Qt::Key_Escape);
        EXPECT_EQ(sorties_, 1);

        // Leaving in full screen gives the window back.
        f.taper(Qt::Key_F);
        ASSERT_TRUE(attendreQue([&] { return page->pleinEcran(); }, 3000));
        // The page is destroyed while in full screen. The window outlives it, so the page has to
        // restore both the window and the shared flag on its way out.
        fermer(page);
        EXPECT_EQ(gestionnaires[0]->appels, (QStringList{QStringLiteral("pleinEcran"), QStringLiteral("fenetre"),
                                                         QStringLiteral("pleinEcran"), QStringLiteral("fenetre")}));
        EXPECT_FALSE(DrapeauxDeFenetre::instance()->fenetrePleinEcran());
    }
    // The factory refers to a list local to this test, so it is taken back before that list
    // disappears, and after the inner block has ended the window that used it.
    GestionnaireDeFenetre::installerFabrique({});
}

TEST_F(PageDuLecteurFactice, SeuleLaPageProprietaireEcritLaDureeEtRameneLaVersion)
{
    ajouterFilm(QStringLiteral("1"), std::nullopt);
    ajouterFilm(QStringLiteral("2"), std::nullopt);
    FenetreQml f(scene);
    ASSERT_TRUE(f.ok()) << f.erreurs().toStdString();
    PlayerPageState *dessous = ouvrir(f, film(QStringLiteral("v:1"), QStringLiteral("http://h.example/1.mp4")));
    PlayerPageState *dessus = ouvrir(f, film(QStringLiteral("v:2"), QStringLiteral("http://h.example/2.mp4")));
    ASSERT_TRUE(dessous && dessus && moteur_);
    // The fake has no clock: a duration report followed by two positions, one second apart, stands
    // for a film that has really started. Both pages hear the same engine, so only ownership tells
    // which title the 600 s belong to.
    moteur_->duree(600);
    moteur_->position(1.2);
    moteur_->position(2.1);
    EXPECT_EQ(dureeEnBase(QStringLiteral("2")), 600);
    EXPECT_EQ(dureeEnBase(QStringLiteral("1")), std::nullopt) << "the page beneath reads another title's engine";

    // Four failures of the film at 50 s: three retries, then the other version,
    // which lasts 20 s: playback moves to 15 s before its end with a notice.
    fermer(dessous);
    VodItem a;
    a.streamId = QStringLiteral("2");
    VodItem b;
    b.streamId = QStringLiteral("B");
    donnees_ = [a, b](const PlayLoad &) {
        DonneesDuLecteur d;
        d.film = a;
        d.versions = {a, b};
        return d;
    };
    versions_.insert(QStringLiteral("B"), film(QStringLiteral("v:B"), QStringLiteral("http://h.example/b.mp4")));
    // No data were prepared when the page opened, so it got an empty answer. It has to ask again
    // to learn that a second version exists.
    dessus->demanderDonnees();
    ASSERT_TRUE(attendreQue([&] { return dessus->donneesCourantes() != nullptr; }, 5000));
    ReglagesInterface::instance()->definirEnMemoire(QStringLiteral("fr"), QStringLiteral("auto"));
    // The place reached in the film when it breaks down. The other version lasts 20 s, so this
    // place does not exist there and the page has to choose an earlier one.
    moteur_->position(50.4);
    for (int essai = 0; essai < 4; ++essai) {
        const qsizetype ouvertures = moteur_->ouvertures.size();
        // A single breakdown often gives two messages. They must count as one failure: counted
        // apart, they would use up the three retries in two rounds and the switch would come too
        // soon.
        emit moteur_->erreur(QStringLiteral("stream: panne"));
        emit moteur_->erreur(QStringLiteral("loading failed"));
        // Waiting for the next opening before failing again keeps the rounds apart; 8 s leaves
        // room for the longest retry delay of 3 s.
        ASSERT_TRUE(attendreQue([&] { return moteur_->ouvertures.size() > ouvertures; }, 8000)) << essai;
    }
    EXPECT_EQ(moteur_->ouvertures.last(), QStringLiteral("http://h.example/b.mp4"));
    EXPECT_EQ(incidents_.last(), QStringLiteral("LECTURE bascule v:2 -> v:B apres 3 tentatives"));
    moteur_->duree(20);
    moteur_->position(3.3);
    // 20 s minus 15 s gives the target of 5 s, written with three decimals.
    EXPECT_TRUE(attendreQue([&] { return moteur_->commandes.contains(QStringLiteral("seek 5.000 absolute")); }, 5000))
        << moteur_->commandes.join(u'\n').toStdString();
    EXPECT_EQ(dessus->messageFlash(), QStringLiteral("Cette version est plus courte de 1 min"));
    EXPECT_EQ(dessus->iconeFlash(), QStringLiteral("content_cut"));
}

// ---- In the running program: its container, the gesture worker, the repository
// and the deferred-write pump on its worker.

class PageDuLecteurDansLeProgramme : public DossierTemporaire
{
protected:
    // The container is closed before the base class cleans up its folder, since its services work
    // with files in it.
    void TearDown() override
    {
        fermerLeConteneur();
        DossierTemporaire::TearDown();
    }
};

TEST_F(PageDuLecteurDansLeProgramme, LaDureeApprisePasseParLaPompe)
{
    enregistrerPolices();
    OptionsDeClip options;
    options.dureeS = 10;
    options.chapitres = 0;
    options.pistesAudio = 1;
    const QString clip = fabriquerClip(chemin(), QStringLiteral("film.mp4"), options);
    auto db = TorvDb::open(chemin());
    ajouterSource(db->connexion(), 1);
    for (const auto &[flux, duree] : {std::pair<QString, std::optional<qint64>>{QStringLiteral("123"), std::nullopt},
                                      {QStringLiteral("77"), 5}}) {
        const qint64 id = test::ajouterFilm(db->connexion(), {.groupKey = QStringLiteral("film-") + flux});
        db->connexion().executer(QStringLiteral("UPDATE vod SET stream_id = ?, duration_s = ? WHERE id = ?;"),
                                 {flux, duree, id});
    }
    // Deferred mode: a learned duration is queued and written by the pump. Reading 10 from the
    // database later on therefore shows that the pump has run, which the other fixture cannot do.
    db->poserModeDiffere(true);
    QQmlEngine moteurQml;
    creerLeConteneur(ValeursDuConteneur{chemin(), chemin(), db.get()}, moteurQml);
    Conteneur &k = *conteneurCourant();
    QStringList traces;
    // Replaced before anything reads the provider, so the page gets the service with no sound
    // output. traces is declared ahead of the service's creation and captured by reference, as the
    // service writes to it until the release has ended.
    k.remplacer(playerServiceProvider, [&traces](Creation &) {
        auto service = std::make_shared<PlayerService>(
            [] { return std::make_unique<MoteurMpv>(QList<std::pair<QByteArray, QByteArray>>{{"ao", "null"}}); },
            std::nullopt);
        service->surTrace = [&traces](const QString &l) { traces.append(l); };
        return service;
    });
    // Read for its effect: a provider is built when first read, and this one sets up the gesture
    // worker that answers the page's request for data.
    k.lire(poseDesGestesProvider);
    auto duree = [&](const char *flux) -> std::optional<qint64> {
        auto v = db->connexion().valeur(QStringLiteral("SELECT duration_s FROM vod WHERE stream_id = '%1';")
                                            .arg(QLatin1String(flux)));
        return v && !v->estNul() ? std::optional<qint64>(v->entier()) : std::nullopt;
    };
    {
        FenetreQml f(scene);
        ASSERT_TRUE(f.ok()) << f.erreurs().toStdString();
        QQmlComponent composant(qmlEngine(f.fenetre()));
        composant.setData("import QtQuick\nimport Quelso\nPlayerPage { anchors.fill: parent }\n", QUrl());
        PlayLoad charge;
        charge.url = clip;
        charge.title = QStringLiteral("Le Grand Film");
        charge.itemType = QStringLiteral("vod");
        charge.itemKey = QStringLiteral("v:123");
        // Creation is split in two so that the load and the parent are in place before
        // completeCreate. The page is owned here and not by the window, so that it can be
        // destroyed at a chosen moment while the window is still open.
        std::unique_ptr<QObject> objet(composant.beginCreate(qmlContext(f.fenetre())));
        auto *page = qobject_cast<PlayerPageState *>(objet.get());
        ASSERT_TRUE(page) << composant.errorString().toStdString();
        composant.setInitialProperties(page, {{QStringLiteral("load"), QVariant::fromValue(charge)}});
        page->setParentItem(f.item(QStringLiteral("hote")));
        composant.completeCreate();

        // The player data of the film comes from the gesture worker.
        ASSERT_TRUE(attendreQue([&] { return page->donneesCourantes() != nullptr; }, 15000));
        EXPECT_TRUE(page->donneesCourantes()->film.has_value());
        ASSERT_TRUE(attendreQue([&] { return duree("123") == 10; }, 20000));
        EXPECT_EQ(duree("77"), 5);
        // Destroying the page starts the release, whose end is then awaited inside the block, with
        // the window and the container still alive.
        objet.reset();
        EXPECT_TRUE(attendreQue([&] { return traces.contains(QStringLiteral("release:fin")); }, 15000))
            << traces.join(u'\n').toStdString();
    }
}

TEST(AdresseDImageWeb, SeulesLesAdressesHttpAbsoluesPassent)
{
    struct Cas
    {
        std::optional<QString> adresse;
        bool passe;
    };
    const Cas cas[] = {
        {QStringLiteral("https://image.tmdb.org/t/p/w500/a.png"), true},
        {QStringLiteral("HTTP://h.example/a.png"), true},
        {QStringLiteral("file:///etc/passwd"), false},
        {QStringLiteral("/t/p/w500/a.png"), false},
        {QStringLiteral("qrc:/qt/qml/Quelso/a.png"), false},
        {QStringLiteral("javascript:alert(1)"), false},
        {QStringLiteral("http:///a.png"), false},
        {QString(), false},
        {std::nullopt, false},
    };
    for (const Cas &c : cas)
        EXPECT_EQ(!adresseDImageWeb(c.adresse).isEmpty(), c.passe) << c.adresse.value_or(QStringLiteral("(rien)")).toStdString();
}

} // namespace

TEST_F(PageDuLecteur, LaRiveEtLaLigneSontCelleDeLaPageQuiJoue)
{
    ReglagesInterface::instance()->definirEnMemoire(QStringLiteral("fr"), QStringLiteral("auto"));
    OptionsDeClip options;
    options.dureeS = 10;
    options.chapitres = 0;
    options.pistesAudio = 1;
    options.video = QStringLiteral("color=c=0x2060c0:s=320x180:r=25");
    const QString clip = fabriquerClip(chemin(), QStringLiteral("rive.mp4"), options);
    ajouterFilm(QStringLiteral("55"), 10);

    FenetreQml f(scene);
    ASSERT_TRUE(f.ok()) << f.erreurs().toStdString();
    PlayerPageState *page = ouvrir(f, film(QStringLiteral("v:55"), clip));
    ASSERT_TRUE(page);
    ASSERT_TRUE(attendreQue([&] { return !page->rideauMonte(); }, 15000));
    // The chrome shows from the start.
    EXPECT_TRUE(page->habillageMontre());
    // Opening the deck leaves the chrome shown; the end of the test checks the other direction,
    // where hiding the chrome closes the deck.
    page->setPupitreOuvert(true);
    EXPECT_TRUE(page->habillageMontre());
    QQuickItem *rive = nullptr;
    ASSERT_TRUE(attendreQue([&] { return (rive = f.item(QStringLiteral("riveLecteur"))) != nullptr; }));
    // The time row follows the engine: the film's title, its position and its length.
    ASSERT_TRUE(attendreQue(
        [&] {
            const ContenuDeLaRive c = rive->property("contenu").value<ContenuDeLaRive>();
            return c.duree == QStringLiteral("0:10") && c.temps != QStringLiteral("0:00");
        },
        10000));
    EXPECT_EQ(rive->property("contenu").value<ContenuDeLaRive>().titre, QStringLiteral("Le Grand Film"));
    EXPECT_GT(rive->property("progression").toDouble(), 0);

    // A real click at the middle of the volume slider sets 50.
    QQuickItem *curseur = nullptr;
    ASSERT_TRUE(attendreQue([&] {
        curseur = f.item(QStringLiteral("curseurVolume"));
        return curseur && curseur->width() > 0;
    }));
    const QPointF milieu = curseur->mapToScene(QPointF(curseur->width() / 2, curseur->height() / 2));
    // The middle of the slider stands for 50, so it covers 0 to 100. The service is checked first
    // and the page after it, because the page's level follows what the service reports.
    QTest::mouseClick(f.fenetre(), Qt::LeftButton, {}, milieu.toPoint());
    ASSERT_TRUE(attendreQue([&] { return std::abs(service_->volumeChoisi() - 50) < 0.01; }, 5000));
    EXPECT_TRUE(attendreQue([&] { return std::abs(page->niveauSonore() - 50) < 0.01; }));
    enregistrerCapture(capturerFenetre(f.fenetre()), QStringLiteral("lecteur_rive_fr"));

    // The play/pause command pauses the engine.
    ASSERT_TRUE(attendreQue([&] { return page->enLecture(); }, 5000));
    QQuickItem *lecture = f.item(QStringLiteral("commande0"));
    ASSERT_NE(lecture, nullptr);
    QTest::mouseClick(f.fenetre(), Qt::LeftButton, {},
                      lecture->mapToScene(QPointF(lecture->width() / 2, lecture->height() / 2)).toPoint());
    ASSERT_TRUE(attendreQue([&] { return !page->enLecture(); }, 5000));
    // The commands are rebuilt with the page's state: read the button again.
    const auto commande0 = [&](const char *propriete) {
        // An absent button gives an empty text, so a capture taken between two rebuilds makes the
        // wait go on instead of reading a null item.
        QQuickItem *c = f.item(QStringLiteral("commande0"));
        return c ? c->property(propriete).toString() : QString();
    };
    EXPECT_TRUE(attendreQue([&] { return commande0("nom") == QStringLiteral("play_arrow"); }));
    EXPECT_EQ(commande0("infobulle"), QStringLiteral("Lecture  (Espace)"));

    // In English, the command line speaks English.
    ReglagesInterface::instance()->definirEnMemoire(QStringLiteral("en"), QStringLiteral("auto"));
    // The page stays open: changing the setting is enough for the tooltips to be worked out again.
    ASSERT_TRUE(attendreQue([&] { return commande0("infobulle") == QStringLiteral("Play  (Space)"); }));
    EXPECT_TRUE(attendreQue([&] {
        QQuickItem *v = f.item(QStringLiteral("iconeDuVolume"));
        return v && v->property("infobulle").toString() == QStringLiteral("Mute  (M)");
    }));
    enregistrerCapture(capturerFenetre(f.fenetre()), QStringLiteral("lecteur_rive_en"));
    // The setting is shared by the whole test program, so French is put back for what follows.
    ReglagesInterface::instance()->definirEnMemoire(QStringLiteral("fr"), QStringLiteral("auto"));

    // Hiding the chrome closes the deck.
    page->setHabillageMontre(false);
    EXPECT_FALSE(page->pupitreOuvert());
}

namespace {

// 120 s with a keyframe every 2 s, as a provider serves a film.
QString clipDeDeuxMinutes(const QString &dossier)
{
    const QString sortie = QDir(dossier).absoluteFilePath(QStringLiteral("deux.mp4"));
    QProcess ffmpeg;
    // 25 images a second and a group of 50 give one keyframe every 2 s. The minimum of 50 and the
    // scene threshold of 0 keep the encoder from adding others, so seeks land at predictable
    // places. With +faststart the index sits at the head of the file, and playback over HTTP can
    // start without fetching the end first.
    ffmpeg.start(QStringLiteral("ffmpeg"),
                 {QStringLiteral("-y"), QStringLiteral("-loglevel"), QStringLiteral("error"), QStringLiteral("-f"),
                  QStringLiteral("lavfi"), QStringLiteral("-i"), QStringLiteral("testsrc=size=320x180:rate=25"),
                  QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                  QStringLiteral("sine=frequency=440"), QStringLiteral("-t"), QStringLiteral("120"),
                  QStringLiteral("-c:v"), QStringLiteral("libx264"), QStringLiteral("-preset"),
                  QStringLiteral("ultrafast"), QStringLiteral("-g"), QStringLiteral("50"), QStringLiteral("-keyint_min"),
                  QStringLiteral("50"), QStringLiteral("-sc_threshold"), QStringLiteral("0"), QStringLiteral("-c:a"),
                  QStringLiteral("aac"), QStringLiteral("-movflags"), QStringLiteral("+faststart"), sortie});
    if (!ffmpeg.waitForFinished(120000) || ffmpeg.exitCode() != 0)
        throw std::runtime_error("ffmpeg: two-minute clip");
    return sortie;
}

} // namespace

TEST_F(PageDuLecteur, LesTouchesLaSourisEtLeToucherCommandentLeVraiMoteur)
{
    ReglagesInterface::instance()->definirEnMemoire(QStringLiteral("fr"), QStringLiteral("auto"));
    clipDeDeuxMinutes(chemin());
    ServeurHttpLocal serveur;
    // Files with byte ranges, as the engine seeks in them.
    serveur.serveur().set_mount_point("/", chemin().toStdString());
    // The film goes over HTTP and not as a local path, so that seeking works by byte ranges as it
    // would with a provider.
    serveur.start();
    std::vector<QPointer<GestionnaireDeFenetreFactice>> gestionnaires;
    GestionnaireDeFenetre::installerFabrique([&](QWindow *w) {
        auto *g = new GestionnaireDeFenetreFactice(w);
        gestionnaires.push_back(g);
        return g;
    });
    // Takes the factory back even when an ASSERT leaves the test early. It is declared after the
    // list the factory writes to and before the window, so it runs once the window is gone and
    // while the list still exists.
    struct Retour {
        ~Retour() { GestionnaireDeFenetre::installerFabrique({}); }
    } retour;

    FenetreQml f(scene);
    ASSERT_TRUE(f.ok()) << f.erreurs().toStdString();
    PlayerPageState *page =
        ouvrir(f, film(QStringLiteral("v:5"), QString::fromStdString(serveur.base()) + QStringLiteral("/deux.mp4")));
    ASSERT_TRUE(page);
    // The same engine serves the whole test, since nothing here reopens the film; a reopening that
    // replaced it would leave this pointer dangling.
    MoteurLecteur *m = service_->player();
    ASSERT_TRUE(attendreQue([&] { return !page->rideauMonte() && m->duree() > 100 && m->enLecture(); }, 20000));
    ASSERT_TRUE(attendreQue([&] { return page->hasActiveFocus(); }));
    // Seeks directly through the service, to give each part a known starting point, and reports
    // whether the engine got there within 1.5 s of it.
    const auto vers = [&](double s) {
        QCoro::waitFor(service_->seekTo(std::chrono::milliseconds(qint64(s * 1000))));
        return attendreQue([&] { return std::abs(m->position() - s) < 1.5; }, 10000);
    };
    // The margin is wider here, 2.5 s, because the film goes on playing while the position is
    // polled.
    const auto pres = [&](double s) { return attendreQue([&] { return std::abs(m->position() - s) < 2.5; }, 10000); };

    // From 1:00, two presses 600 ms apart end at 1:20.
    ASSERT_TRUE(vers(60));
    f.taper(Qt::Key_Right);
    // Presses this far apart are separate jumps of 10 s: 60 + 10 + 10 = 80. Closer together they
    // could count as a held key and open a scrub.
    QTest::qWait(600);
    f.taper(Qt::Key_Right);
    EXPECT_TRUE(pres(80)) << m->position();
    EXPECT_EQ(page->cibleDuDefilement(), -1) << "no scrub for spaced presses";
    EXPECT_TRUE(page->osdSautVisible());
    enregistrerCapture(capturerFenetre(f.fenetre()), QStringLiteral("lecteur_osd_saut_fr"));

    // A held key: a press and three repeats open a scrub with previews (the
    // picture pauses), committed at 1:10 once the key is let go.
    ASSERT_TRUE(vers(30));
    // Lets the jump just made and its display die down, so that the next key starts from the
    // engine's position and not from a recent target.
    QTest::qWait(1600);
    double cibleVue = -1;
    bool pauseVue = false;
    // The scrub ends by itself, so its furthest target and its pause are noted as they happen:
    // reading them afterwards would give -1 and a film already playing again.
    const auto suivi = QObject::connect(page, &PlayerPageState::change,
                                        [&] { cibleVue = std::max(cibleVue, page->cibleDuDefilement()); });
    const auto pause = QObject::connect(m, &MoteurLecteur::lectureChangee, [&](bool lit) { pauseVue |= !lit; });
    const double depart = m->position();
    f.touche(QEvent::KeyPress, Qt::Key_Right);
    for (int i = 0; i < 3; ++i) {
        QTest::qWait(50);
        // A held key sends release and press pairs marked as repeats. Such a release must not pass
        // for the key being let go, or the scrub would be committed at the first repeat.
        f.touche(QEvent::KeyRelease, Qt::Key_Right, {}, true);
        f.touche(QEvent::KeyPress, Qt::Key_Right, {}, true);
    }
    f.touche(QEvent::KeyRelease, Qt::Key_Right);
    ASSERT_TRUE(attendreQue([&] { return page->cibleDuDefilement() < 0; }, 5000));
    // This listener writes to a local variable: it is cut off once the scrub is over, so that
    // later scrubs leave the noted target alone.
    QObject::disconnect(suivi);
    // The press jumps 10 s from the engine, each repeat 10 s more.
    EXPECT_NEAR(cibleVue, depart + 40, 0.5);
    EXPECT_TRUE(pauseVue);
    EXPECT_TRUE(pres(cibleVue)) << m->position();
    EXPECT_TRUE(attendreQue([&] { return m->enLecture(); }, 5000)) << "playback resumes after the scrub";
    QObject::disconnect(pause);

    // Escape during a scrub goes back to where it began and closes nothing else.
    ASSERT_TRUE(vers(40));
    QTest::qWait(1600);
    // Read before the keys: under load the scrub's first preview seek can
    // land before a later read, which would then see the preview's place.
    const double debut = m->position();
    // One press and one repeat are enough to open a scrub. A target of 0 or more means that one is
    // running, -1 that there is none.
    f.touche(QEvent::KeyPress, Qt::Key_Left);
    f.touche(QEvent::KeyPress, Qt::Key_Left, {}, true);
    EXPECT_GE(page->cibleDuDefilement(), 0);
    f.taper(Qt::Key_Escape);
    EXPECT_EQ(page->cibleDuDefilement(), -1);
    EXPECT_TRUE(pres(debut)) << m->position() << " instead of " << debut;
    // The first Escape has been used up by the scrub; the page has not asked to leave.
    EXPECT_EQ(sorties_, 0);

    // Holding Space toggles once.
    ASSERT_TRUE(attendreQue([&] { return m->enLecture(); }, 5000));
    // Counting the repeats would make four toggles and bring the film back to playing, so the
    // pause that is still there 300 ms later shows that only the first press acted.
    f.touche(QEvent::KeyPress, Qt::Key_Space);
    for (int i = 0; i < 3; ++i)
        f.touche(QEvent::KeyPress, Qt::Key_Space, {}, true);
    f.touche(QEvent::KeyRelease, Qt::Key_Space);
    EXPECT_TRUE(attendreQue([&] { return !m->enLecture(); }, 5000));
    QTest::qWait(300);
    EXPECT_FALSE(m->enLecture());
    f.taper(Qt::Key_K);
    EXPECT_TRUE(attendreQue([&] { return m->enLecture(); }, 5000));

    // Digit 7 goes to 70 % of the film.
    f.taper(Qt::Key_7);
    // 0.7 × 120 s = 84 s.
    EXPECT_TRUE(pres(84)) << m->position();

    // Shift+Up raises the volume by 5, shown at once in the top-right box.
    const double v0 = service_->volumeChoisi();
    f.taper(Qt::Key_Up, Qt::ShiftModifier);
    QQuickItem *niveau = f.item(QStringLiteral("niveauOsd"));
    ASSERT_TRUE(niveau);
    // 130 is the ceiling of the volume, so a starting value above 125 gains less than 5. The box
    // is read at once, before the engine has confirmed the change.
    const double v1 = std::min(v0 + 5, 130.0);
    EXPECT_EQ(niveau->property("text").toString(), QString::number(v1) + QStringLiteral(" %"));
    EXPECT_TRUE(attendreQue([&] { return std::abs(service_->volumeChoisi() - v1) < 0.01; }, 3000));
    enregistrerCapture(capturerFenetre(f.fenetre()), QStringLiteral("lecteur_osd_volume_fr"));
    // The wheel down lowers it by 5.
    {
        // Above the bottom block, which the deck words make taller in a small window:
        // a pointer resting over the command line would keep the chrome.
        const QPointF centre(320, 100);
        // A vertical angle of -120 is one notch of an ordinary wheel turned down. The event is
        // built by hand and sent straight to the window, in its own coordinates.
        QWheelEvent roue(centre, f.fenetre()->mapToGlobal(centre), QPoint(), QPoint(0, -120), Qt::NoButton,
                         Qt::NoModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(f.fenetre(), &roue);
    }
    EXPECT_TRUE(attendreQue([&] { return std::abs(service_->volumeChoisi() - (v1 - 5)) < 0.01; }, 3000));

    // With no input the chrome hides after 3 s and takes the cursor with it.
    ASSERT_TRUE(attendreQue([&] { return !page->habillageMontre(); }, 8000));
    EXPECT_TRUE(page->curseurCache());
    // The mouse brings it back with the command line.
    f.deplacerSouris(QPointF(200, 120));
    f.deplacerSouris(QPointF(210, 130));
    EXPECT_TRUE(attendreQue([&] { return page->habillageMontre() && page->pupitreOuvert(); }, 3000));
    EXPECT_FALSE(page->curseurCache());

    // A drag along the bar scrubs with previews and seeks where it is let go.
    {
        QQuickItem *barre = nullptr;
        ASSERT_TRUE(attendreQue([&] { return (barre = f.item(QStringLiteral("barreRive"))) && barre->width() > 0; }));
        // Despite its name it takes any fraction of the bar's width and gives the point at half
        // its height.
        const auto auQuart = [&](double x) {
            return barre->mapToScene(QPointF(barre->width() * x, barre->height() / 2)).toPoint();
        };
        QTest::mousePress(f.fenetre(), Qt::LeftButton, {}, auQuart(0.25));
        // The move goes through several steps, as a single jump might not be taken for a drag.
        // Half of the bar is 0.5 × 120 = 60 s, the value expected for the target and again for the
        // position after the release.
        for (double x : {0.3, 0.4, 0.5})
            QTest::mouseMove(f.fenetre(), auQuart(x), 30);
        ASSERT_TRUE(attendreQue([&] { return page->cibleDuDefilement() >= 0; }, 3000));
        EXPECT_NEAR(page->cibleDuDefilement(), 60, 3);
        QQuickItem *rive = f.item(QStringLiteral("riveLecteur"));
        ASSERT_TRUE(rive);
        EXPECT_EQ(rive->property("etat").toString(), QStringLiteral("chasse"));
        QTest::qWait(300);
        enregistrerCapture(capturerFenetre(f.fenetre()), QStringLiteral("lecteur_defilement_fr"));
        QTest::mouseRelease(f.fenetre(), Qt::LeftButton, {}, auQuart(0.5));
        EXPECT_TRUE(attendreQue([&] { return page->cibleDuDefilement() < 0; }, 3000));
        EXPECT_TRUE(pres(60)) << m->position();
        EXPECT_TRUE(attendreQue([&] { return m->enLecture(); }, 5000));
    }

    // A double click on a playing film goes full screen and leaves it playing.
    QTest::mouseClick(f.fenetre(), Qt::LeftButton, {}, QPoint(320, 100));
    QTest::mouseClick(f.fenetre(), Qt::LeftButton, {}, QPoint(330, 105));
    EXPECT_TRUE(attendreQue([&] { return page->pleinEcran(); }, 3000));
    // Longer than the double-click delay: a pause set off late by the first of the two clicks
    // would have shown by now.
    QTest::qWait(400);
    EXPECT_TRUE(attendreQue([&] { return m->enLecture(); }, 5000));

    // The pointer resting over the picture lets the chrome hide.
    EXPECT_TRUE(attendreQue([&] { return !page->habillageMontre(); }, 8000));

    // A touch tap with the chrome hidden only shows it; a double tap on the
    // right third seeks 10 s on.
    QPointingDevice *doigt = QTest::createTouchDevice();
    // Hidden by hand so that the tap meets the right state whatever the wait above gave: with the
    // chrome shown, the same tap would play or pause.
    page->setHabillageMontre(false);
    QTest::touchEvent(f.fenetre(), doigt).press(0, QPoint(320, 100));
    QTest::touchEvent(f.fenetre(), doigt).release(0, QPoint(320, 100));
    EXPECT_TRUE(attendreQue([&] { return page->habillageMontre(); }, 3000));
    // Leaves time for a delayed single-tap action, and then checks that playback was not touched.
    QTest::qWait(400);
    EXPECT_TRUE(m->enLecture());
    ASSERT_TRUE(vers(20));
    QTest::touchEvent(f.fenetre(), doigt).press(0, QPoint(560, 100));
    QTest::touchEvent(f.fenetre(), doigt).release(0, QPoint(560, 100));
    // 60 ms and 2 px apart, the two taps make one double tap in the right third. From 20 s it
    // leads to 30; the check at 28 leaves room for where the engine lands.
    QTest::qWait(60);
    QTest::touchEvent(f.fenetre(), doigt).press(0, QPoint(562, 102));
    QTest::touchEvent(f.fenetre(), doigt).release(0, QPoint(562, 102));
    EXPECT_TRUE(attendreQue([&] { return m->position() > 28; }, 5000)) << m->position();
    QTest::qWait(600);
    EXPECT_TRUE(m->enLecture()) << "the double tap is no single tap";

    // In English the seek box reads the same; Escape leaves full screen, then the player.
    ReglagesInterface::instance()->definirEnMemoire(QStringLiteral("en"), QStringLiteral("auto"));
    f.taper(Qt::Key_Left);
    QTest::qWait(200);
    enregistrerCapture(capturerFenetre(f.fenetre()), QStringLiteral("lecteur_osd_saut_en"));
    // Escape is read by the page, so it must have the focus again before the key is sent.
    ASSERT_TRUE(attendreQue([&] { return page->hasActiveFocus(); }, 3000));
    f.taper(Qt::Key_Escape);
    EXPECT_FALSE(page->pleinEcran());
    EXPECT_EQ(sorties_, 0);
    f.taper(Qt::Key_Escape);
    EXPECT_EQ(sorties_, 1);
    ReglagesInterface::instance()->definirEnMemoire(QStringLiteral("fr"), QStringLiteral("auto"));
}

TEST_F(PageDuLecteurFactice, LesCotesDUneChaineNAttendentPasDeDoubleTap)
{
    FenetreQml f(scene);
    ASSERT_TRUE(f.ok()) << f.erreurs().toStdString();
    PlayerPageState *page = ouvrir(f, chaine());
    ASSERT_TRUE(page);
    moteur_->premiereImage();
    // The chrome has to be visible at the start, because a tap on a hidden one would merely show
    // it and send no command.
    ASSERT_TRUE(page->habillageMontre());
    QPointingDevice *doigt = QTest::createTouchDevice();
    const auto taper = [&](QPoint p) {
        QTest::touchEvent(f.fenetre(), doigt).press(0, p);
        QTest::touchEvent(f.fenetre(), doigt).release(0, p);
    };
    // Two quick taps on the right third: each plays or pauses at once, none seeks.
    taper(QPoint(560, 100));
    // Counted straight after the tap with no wait: on a channel the sides have no seek to offer,
    // so the page has no reason to hold a tap back for a possible second one.
    EXPECT_EQ(moteur_->commandes.count(QStringLiteral("cycle pause")), 1);
    QTest::qWait(60);
    taper(QPoint(562, 102));
    EXPECT_EQ(moteur_->commandes.count(QStringLiteral("cycle pause")), 2);
    // Longer than the double-tap delay, so that a seek sent late would be in the list when it is
    // searched.
    QTest::qWait(600);
    for (const QString &c : moteur_->commandes)
        EXPECT_FALSE(c.startsWith(QStringLiteral("seek"))) << c.toStdString();
    // Arrow Right on a channel that cannot zap is handled without effect.
    f.taper(Qt::Key_Right);
    for (const QString &c : moteur_->commandes)
        EXPECT_FALSE(c.startsWith(QStringLiteral("seek"))) << c.toStdString();
}

TEST_F(PageDuLecteurFactice, LHabillageResteEnPauseEtSeCacheQuandLaLecturePart)
{
    FenetreQml f(scene);
    ASSERT_TRUE(f.ok()) << f.erreurs().toStdString();
    PlayerPageState *page = ouvrir(f, film(QStringLiteral("v:1"), QStringLiteral("http://h.example/1.mp4")));
    ASSERT_TRUE(page);
    // The engine has a length and a picture but has not reported that it plays, which the page
    // treats as paused. The 3.6 s wait is longer than the 3 s hiding delay, so chrome still
    // visible afterwards is no accident of timing.
    moteur_->duree(100);
    moteur_->premiereImage();
    // Not playing: the chrome stays, and so does the window corner.
    QTest::qWait(3600);
    EXPECT_TRUE(page->habillageMontre());
    EXPECT_FALSE(DrapeauxDeFenetre::instance()->coinEnRetrait());
    // Playback starting by itself lets it hide 3 s later, the corner with it.
    QElapsedTimer chrono;
    chrono.start();
    // No key or pointer is involved: the report of playback alone has to start the hiding delay.
    moteur_->lecture(true);
    ASSERT_TRUE(attendreQue([&] { return !page->habillageMontre(); }, 8000));
    EXPECT_GE(chrono.elapsed(), CommandesDuLecteur::kMasquageMs - 50);
    EXPECT_TRUE(page->curseurCache());
    // This flag is shared with the window's own chrome, so it has to follow the page in both
    // directions: set when the page hides its controls, cleared when a key brings them back.
    EXPECT_TRUE(DrapeauxDeFenetre::instance()->coinEnRetrait());
    // A key brings it back.
    ASSERT_TRUE(attendreQue([&] { return page->hasActiveFocus(); }, 3000));
    f.taper(Qt::Key_Right, Qt::ShiftModifier);
    EXPECT_TRUE(page->habillageMontre());
    EXPECT_FALSE(DrapeauxDeFenetre::instance()->coinEnRetrait());
}
