// labels: ui media
// Choosing in the player, on the real engine in a real window with real keys:
// tracks remembered per series and applied to the next episode in a new page,
// subtitles off by default for a first film, the sleep timer and the speeds,
// the subtitle-offset band driven by arrows (held with auto-repeat), the grip
// and Escape, switching between two film versions of unequal length, deck
// panels opened by key or by tap, the statistics panel, and a failing dialog.
#include "core/db.h"
#include "core/sql.h"
#include "app/reglages_interface.h"
#include "design/polices.h"
#include "features/player/player_page.h"
#include "player/memoire_des_pistes.h"
#include "player/moteur_mpv.h"
#include "player/player_service.h"
#include "platform/ecran_eveille.h"
#include "support/capture_gui.h"
#include "support/clips_media.h"
#include "support/dossier_temporaire.h"
#include "support/fenetre_qml_gui.h"
#include "support/lecteur_factice.h"
#include "support/page_du_lecteur_gui.h"
#include "support/serveur_http.h"

#include <QPromise>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQmlProperty>
#include <QFile>
#include <QTest>
#include <httplib.h>
#include <gtest/gtest.h>

#include <atomic>

using namespace quelso;
using namespace quelso::test;
using namespace std::chrono_literals;

namespace {

// Shared by the windows of all the tests below, whose pages are therefore laid out at the same
// size.
const QByteArray scene = sceneDuLecteur(960, 540);

// Fixture that owns one engine service, one database in the temporary folder and the open pages.
// Pages reach the service and the database through Services as plain pointers, so they have to be
// destroyed first. What the page asks for can be set by a test through donnees_ and versions_, and
// what it reports lands in incidents_.
class ChoixDuLecteur : public DossierTemporaire
{
protected:
    // The service and the database come before the container and the page services, which are
    // handed raw pointers to them.
    void SetUp() override
    {
        enregistrerPolices();
        EcranEveille::installer(std::make_unique<EcranEveilleFactice>());
        // The service receives a factory and not an engine. Each engine made by it uses mpv's null
        // audio output, so the tests need no sound device.
        service_ = std::make_unique<PlayerService>(
            [] { return std::make_unique<MoteurMpv>(QList<std::pair<QByteArray, QByteArray>>{{"ao", "null"}}); },
            std::nullopt);
        db_ = TorvDb::open(chemin());
        // The container remembers each track choice in the key-value table.
        service_->memoriserPiste = [this](const QString &cle, const QString &genre, const QString &id,
                                          const QString &langue, const QString &titre) {
            memoriserPiste(*db_, cle, genre, id, langue, titre);
        };
        // The container borrows the database pointer; TearDown closes the container while db_
        // still exists.
        creerLeConteneur(ValeursDuConteneur{chemin(), chemin(), db_.get()}, moteurDuConteneur_);
        donnerLesServices<Services>(fabriqueDesServicesDuLecteurProvider, *this);
    }
    // The page's services: this fixture's engine and handle, its player data
    // and versions; frames wait for `images_`.
    class Services final : public LecteurFactice
    {
    public:
        // Holds a reference to the fixture, so changes a test makes to donnees_ or versions_ while
        // a page is open are seen at the next request.
        explicit Services(ChoixDuLecteur &t) : LecteurFactice(t.service_.get(), t.db_.get()), t_(t) {}
        // The promise is finished before its future is returned, so the page receives its data
        // without any loading delay.
        QFuture<std::optional<DonneesDuLecteur>> demander(DemandeLecteur demande) override
        {
            QPromise<std::optional<DonneesDuLecteur>> p;
            p.start();
            DonneesDuLecteur d = t_.donnees_ ? t_.donnees_(demande.charge) : DonneesDuLecteur{};
            // Set after the test's own function has run, so the answer carries the key of the load
            // that was asked for whatever that function filled in.
            d.cle = cleDuLecteur(demande.charge);
            p.addResult(std::optional<DonneesDuLecteur>(std::move(d)));
            p.finish();
            return p.future();
        }
        // QHash::value gives a default-built load for an unknown stream id, so the result is an
        // empty load and not nullopt. A test that switches versions has to register the target
        // first.
        std::optional<PlayLoad> playVod(const VodItem &v) override { return t_.versions_.value(v.streamId); }
        // Callbacks are held back here and run by fermer or TearDown, once the page concerned is
        // gone. Work posted this way does not happen while a page is under test.
        void apresLImage(std::function<void()> f) override { t_.images_.push_back(std::move(f)); }
        void incident(const QString &l) override { t_.incidents_.append(l); }

    private:
        // Borrowed: the page services must not be used once the fixture is gone.
        ChoixDuLecteur &t_;
    };
    // Order matters: pages go first, then their held callbacks run, then the container closes, and
    // the service is disposed of last because the others use it.
    void TearDown() override
    {
        pages_.clear();
        // The list is swapped out before the loop, so a callback that queues another one appends
        // to a fresh vector and does not invalidate the iteration.
        for (auto &g : std::exchange(images_, {}))
            g();
        fermerLeConteneur();
        // Disposal is a coroutine; waiting for it here keeps the event loop turning until it has
        // finished.
        QCoro::waitFor(service_->dispose());
        // A release step still watched (2 s at most) must not outlive the service.
        QTest::qWait(2200);
        EcranEveille::installer(nullptr);
    }
    // Creates a page in the given window and keeps ownership in pages_. The pointer returned is
    // borrowed and stays valid until fermer or TearDown; it is null when the page could not be
    // created, hence the assertion after each call.
    PlayerPageState *ouvrir(FenetreQml &f, const PlayLoad &charge)
    {
        PlayerPageState *page = creerPageDuLecteur(f, charge);
        if (!page)
            return nullptr;
        pages_.emplace_back(page);
        return page;
    }
    // Destroys the page, then runs the callbacks it left behind. The pointer passed in dangles
    // afterwards, so a test that goes on has to reassign it from ouvrir.
    void fermer(PlayerPageState *page)
    {
        std::erase_if(pages_, [&](const auto &p) { return p.get() == page; });
        for (auto &g : std::exchange(images_, {}))
            g();
    }
    // The live flag follows from the type, so a test cannot build a live load that is not marked
    // live. The title is the same everywhere because no test depends on it.
    static PlayLoad charge(const QString &type, const QString &cle, const QString &url, const QString &groupe)
    {
        PlayLoad c;
        c.url = url;
        c.title = QStringLiteral("Le Grand Film");
        c.itemType = type;
        c.itemKey = cle;
        c.groupKey = groupe;
        c.isLive = type == u"live";
        return c;
    }
    // Polling code tests this pointer for null before using it, since it may be read before an
    // engine is there.
    MoteurLecteur *moteur() { return service_->player(); }
    // The tracks and the picture's size are known.
    bool pistesListees()
    {
        // Three is not the number of streams in the clip: the retry test waits on this with a
        // single audio stream, so the list holds entries beyond the file's own tracks. The height
        // tells that the video has been opened too.
        return moteur() && moteur()->pistesAudio().size() >= 3 && moteur()->parametresVideo().hauteur.has_value();
    }
    // The line of a word's column whose label starts with `debut`.
    static const LignePanneau *ligne(const std::vector<ColonnePanneau> &colonnes, const QString &debut)
    {
        // The result points into the columns passed in, so the caller keeps them in a variable for
        // as long as it uses the line. The first match wins, column by column, and no match gives
        // null.
        for (const ColonnePanneau &c : colonnes)
            for (const LignePanneau &l : c.lignes)
                if (l.libelle.startsWith(debut))
                    return &l;
        return nullptr;
    }
    // The argument is an SQL LIKE pattern, so "track.%" covers all keys with that prefix. COUNT(*)
    // yields a row even when nothing matches, which is why the result is dereferenced directly.
    int lignesDeKv(const QString &motif)
    {
        return static_cast<int>(
            db_->connexion().valeur(QStringLiteral("SELECT COUNT(*) FROM kv WHERE key LIKE ?;"), {motif})->entier());
    }
    // A table name cannot be bound as a parameter, so it is placed in the text of the statement;
    // pass literal names here, not input.
    int lignesDeTable(const QString &table)
    {
        return static_cast<int>(db_->connexion().valeur(QStringLiteral("SELECT COUNT(*) FROM %1;").arg(table))->entier());
    }
    std::optional<QString> kv(const QString &cle) { return db_->getKv(cle); }

    QQmlEngine moteurDuConteneur_;
    std::unique_ptr<PlayerService> service_;
    std::unique_ptr<TorvDb> db_;
    // Left empty by most tests, in which case the page gets default data.
    std::function<DonneesDuLecteur(const PlayLoad &)> donnees_;
    // Loads by stream id, as looked up when the page asks to play another version.
    QHash<QString, PlayLoad> versions_;
    QStringList incidents_;
    std::vector<std::function<void()>> images_;
    // Declared last, hence destroyed first, before the database and the service that the pages
    // point to.
    std::vector<std::unique_ptr<PlayerPageState>> pages_;
};

// Walks the tree of visual children, depth first, and gathers all matches in that order; the root
// itself is not tested. Several items may share a name, as the value texts of the statistics panel
// do.
QList<QQuickItem *> objetsNommes(QQuickItem *racine, const QString &nom)
{
    QList<QQuickItem *> trouves;
    for (QQuickItem *enfant : racine->childItems()) {
        if (enfant->objectName() == nom)
            trouves << enfant;
        trouves << objetsNommes(enfant, nom);
    }
    return trouves;
}

QString clipAPistes(const QString &dossier, const QString &nom, QList<PisteAudioDeClip> audios, int dureeS = 20)
{
    OptionsDeClipAPistes o;
    o.dureeS = dureeS;
    // The small size and low frame rate keep the clip cheap to make and decode. The statistics
    // test expects to read this very size back.
    o.video = QStringLiteral("testsrc=size=640x360:rate=10");
    o.audios = std::move(audios);
    // A subtitle stream is always present, so "no" as the current subtitle track shows that they
    // were switched off and not that there were none.
    o.sousTitres = {{QStringLiteral("srt"), QStringLiteral("eng"), QStringLiteral("English")}};
    return fabriquerClipAPistes(dossier, nom, o);
}

} // namespace

// Follows a choice along its whole path: the action of a panel line, the row in the key-value
// table, then the selection made by a new page on another file. The later parts change one
// condition at a time: another group, the preference turned off, a live load.
TEST_F(ChoixDuLecteur, LesPistesChoisiesSuiventLaSerieEtLePremierFilmDemarreSansSousTitres)
{
    ReglagesInterface::instance()->definirEnMemoire(QStringLiteral("fr"), QStringLiteral("auto"));
    // The two episodes hold the same languages in opposite order: French is track 2 here and track
    // 1 in the second. Restoring the remembered id alone would give English there.
    const QString ep1 = clipAPistes(chemin(), QStringLiteral("ep1.mkv"),
                                    {{QStringLiteral("eng"), QStringLiteral("English")},
                                     {QStringLiteral("fre"), QStringLiteral("Français")}});
    const QString ep2 = clipAPistes(chemin(), QStringLiteral("ep2.mkv"),
                                    {{QStringLiteral("fre"), QStringLiteral("Français")},
                                     {QStringLiteral("eng"), QStringLiteral("English")}});
    FenetreQml f(scene);
    ASSERT_TRUE(f.ok()) << f.erreurs().toStdString();

    // Episode 1: nothing remembered, so subtitles go off; French audio is chosen.
    PlayerPageState *page = ouvrir(f, charge(QStringLiteral("episode"), QStringLiteral("e:1"), ep1, QStringLiteral("dark")));
    ASSERT_TRUE(page);
    // Tracks arrive some time after the page opens; the columns read below are built from them.
    ASSERT_TRUE(attendreQue([&] { return pistesListees(); }, 15000));
    EXPECT_EQ(service_->cleDesPistes, QStringLiteral("tv:dark"));
    EXPECT_TRUE(attendreQue([&] { return moteur()->sousTitreCourant() == u"no"; }, 5000))
        << moteur()->sousTitreCourant().toStdString() << " sid="
        << QCoro::waitFor(service_->getMpv(QStringLiteral("sid"))).value_or(QString()).toStdString();
    // Kept in a variable because the line found next points into it.
    const auto audio = page->choix().colonnesDu(MotDeLaLigne::audio);
    const LignePanneau *francais = ligne(audio, QStringLiteral("Français"));
    ASSERT_TRUE(francais);
    francais->action();
    // The write follows the action with a delay, so it is polled. The language is stored next to
    // the id, and it is what still makes sense in another file.
    ASSERT_TRUE(attendreQue([&] { return kv(QStringLiteral("track.audio.lang.tv:dark")) == u"fre"; }, 5000));
    EXPECT_EQ(kv(QStringLiteral("track.audio.tv:dark")), QStringLiteral("2"));
    // With the first page gone, what the next one knows about the choice has to come from what was
    // stored.
    fermer(page);

    // Episode 2 in a new page: other ids, the same title and language win.
    page = ouvrir(f, charge(QStringLiteral("episode"), QStringLiteral("e:2"), ep2, QStringLiteral("dark")));
    ASSERT_TRUE(page);
    ASSERT_TRUE(attendreQue([&] { return pistesListees(); }, 15000));
    EXPECT_TRUE(attendreQue([&] { return moteur()->pisteAudioCourante() == u"1"; }, 10000))
        << moteur()->pisteAudioCourante().toStdString();
    fermer(page);

    // A first film, with nothing remembered, starts with subtitles off too.
    page = ouvrir(f, charge(QStringLiteral("vod"), QStringLiteral("v:8"), ep1, QStringLiteral("arrivee")));
    // The same file as episode 1 under a new group: the choice made for the series must not leak
    // into the film.
    ASSERT_TRUE(page);
    ASSERT_TRUE(attendreQue([&] { return pistesListees(); }, 15000));
    EXPECT_EQ(service_->cleDesPistes, QStringLiteral("movie:arrivee"));
    EXPECT_TRUE(attendreQue([&] { return moteur()->sousTitreCourant() == u"no"; }, 5000))
        << moteur()->sousTitreCourant().toStdString();
    fermer(page);

    // A film with "pref.subtitles_off" false keeps the engine's own subtitle choice.
    db_->setKv(QStringLiteral("pref.subtitles_off"), QStringLiteral("false"));
    page = ouvrir(f, charge(QStringLiteral("vod"), QStringLiteral("v:9"), ep1, QStringLiteral("dune")));
    ASSERT_TRUE(page);
    ASSERT_TRUE(attendreQue([&] { return pistesListees(); }, 15000));
    // An absence cannot be polled for, so a fixed pause gives a late switch-off the time to happen
    // before the check.
    QTest::qWait(600);
    EXPECT_NE(moteur()->sousTitreCourant(), u"no");
    fermer(page);

    // A live channel remembers nothing, even when a track is chosen.
    const int avant = lignesDeKv(QStringLiteral("track.%"));
    page = ouvrir(f, charge(QStringLiteral("live"), QStringLiteral("c:4"), ep1, QStringLiteral("tf1")));
    ASSERT_TRUE(page);
    ASSERT_TRUE(attendreQue([&] { return pistesListees(); }, 15000));
    EXPECT_FALSE(service_->cleDesPistes);
    EXPECT_NE(moteur()->sousTitreCourant(), u"no") << "live channels never switch subtitles off";
    const auto audioDirect = page->choix().colonnesDu(MotDeLaLigne::audio);
    // The track titled "English" is listed as "Anglais" because the interface is in French.
    ASSERT_TRUE(ligne(audioDirect, QStringLiteral("Anglais")));
    ligne(audioDirect, QStringLiteral("Anglais"))->action();
    // Leaves time for a delayed write, as a choice on a film or an episode would cause, before the
    // rows are counted again.
    QTest::qWait(500);
    EXPECT_EQ(lignesDeKv(QStringLiteral("track.%")), avant);
}

// Plays a film whose first open fails, lets the page recover by itself, and checks that the second
// open is treated like a first one. The check asks the engine, since the page could believe
// subtitles are off while mpv shows them.
TEST_F(ChoixDuLecteur, LesSousTitresRestentCoupesApresUneNouvelleTentative)
{
    // The subtitle track is marked default, as many files are: the engine
    // would show it on its own.
    OptionsDeClipAPistes o;
    o.dureeS = 30;
    o.video = QStringLiteral("testsrc=size=640x360:rate=10");
    o.audios = {{QStringLiteral("fre"), QStringLiteral("Français")}};
    o.sousTitres = {{QStringLiteral("srt"), QStringLiteral("fre"), QStringLiteral("Français"), true}};
    const QString clip = fabriquerClipAPistes(chemin(), QStringLiteral("film.mkv"), o);
    QFile fichier(clip);
    ASSERT_TRUE(fichier.open(QIODevice::ReadOnly));
    // The film is held in memory, so the request handler can serve it in both passes without
    // touching the file.
    const std::string corps = fichier.readAll().toStdString();
    for (const char *langue : {"fr", "en"}) {
        SCOPED_TRACE(langue);
        ReglagesInterface::instance()->definirEnMemoire(QString::fromLatin1(langue), QStringLiteral("auto"));
        // The fixture lives through both languages; without this the wait below would be satisfied
        // by the first pass.
        incidents_.clear();
        // The server fails until the first open has failed: the page retries,
        // and the engine opens the film anew.
        std::atomic<bool> enPanne = true;
        // The handler runs on a thread of the server, hence the atomic flag. The flag is declared
        // before the server and the window after it, so the window closes first and the flag
        // outlives the handler that refers to it.
        ServeurHttpLocal serveur;
        serveur.serveur().Get("/movie/u/p/3.mkv", [&](const httplib::Request &, httplib::Response &r) {
            if (enPanne) {
                r.status = 500;
                return;
            }
            r.set_content(corps, "video/x-matroska");
        });
        serveur.start();
        FenetreQml f(scene);
        ASSERT_TRUE(f.ok()) << f.erreurs().toStdString();
        PlayerPageState *page = ouvrir(f, charge(QStringLiteral("vod"), QStringLiteral("v:3"),
                                                QString::fromStdString(serveur.base()) + QStringLiteral("/movie/u/p/3.mkv"),
                                                QStringLiteral("arrivee")));
        ASSERT_TRUE(page);
        // The repair has to wait for the reported failure; made earlier, it could let the first
        // open succeed and no retry would be tested.
        ASSERT_TRUE(attendreQue([&] { return !incidents_.isEmpty(); }, 15000)) << "the first open did not fail";
        EXPECT_TRUE(incidents_.first().startsWith(QStringLiteral("LECTURE panne v:3"))) << incidents_.first().toStdString();
        // Nothing else is done by the test: the next request comes from the page's own retry.
        enPanne = false;
        // A position past half a second shows that the film is really playing, beyond its tracks
        // being known.
        ASSERT_TRUE(attendreQue([&] { return pistesListees() && moteur()->position() > 0.5; }, 20000));
        // "Subtitles off by default" holds for the film opened again.
        EXPECT_TRUE(attendreQue([&] {
            return QCoro::waitFor(service_->getMpv(QStringLiteral("sid"))).value_or(QString()) == u"no";
        }, 5000)) << QCoro::waitFor(service_->getMpv(QStringLiteral("sid"))).value_or(QString()).toStdString();
        // A second reading after a pause catches subtitles that the engine would select again late
        // in the opening.
        QTest::qWait(800);
        EXPECT_EQ(QCoro::waitFor(service_->getMpv(QStringLiteral("sid"))).value_or(QString()), QStringLiteral("no"));
        EXPECT_EQ(moteur()->texteSousTitre(), QString());
        enregistrerCapture(capturerFenetre(f.fenetre()),
                           QStringLiteral("lecteur_sous_titres_coupes_apres_nouvelle_tentative_") + QLatin1String(langue));
        fermer(page);
    }
}

// Checks the texts and effects of the timer and the speeds, once per language with a new window
// and page. The timer line is triggered directly, the speed by keys as a viewer would do it.
TEST_F(ChoixDuLecteur, MinuteurEtVitessesDansLesDeuxLangues)
{
    const QString clip = clipAPistes(chemin(), QStringLiteral("film.mkv"),
                                     {{QStringLiteral("fre"), QStringLiteral("")}, {QStringLiteral("eng"), QStringLiteral("")}});
    for (const bool fr : {true, false}) {
        SCOPED_TRACE(fr ? "fr" : "en");
        ReglagesInterface::instance()->definirEnMemoire(fr ? QStringLiteral("fr") : QStringLiteral("en"),
                                                        QStringLiteral("auto"));
        FenetreQml f(scene);
        ASSERT_TRUE(f.ok()) << f.erreurs().toStdString();
        PlayerPageState *page = ouvrir(f, charge(QStringLiteral("vod"), QStringLiteral("v:1"), clip, QStringLiteral("g")));
        ASSERT_TRUE(page);
        ASSERT_TRUE(attendreQue([&] { return pistesListees(); }, 15000));

        // This is a copy of the column at this moment; the column is asked for again after the
        // choice to see which line is marked.
        const ColonnePanneau minuteur = page->choix()._colonneMinuteur();
        QStringList libelles;
        for (const LignePanneau &l : minuteur.lignes)
            libelles << l.libelle;
        EXPECT_EQ(libelles, fr ? QStringList({"Désactivé", "15 min", "30 min", "1 h", "1 h 30 min", "Statistiques"})
                               : QStringList({"Off", "15 min", "30 min", "1 hr", "1 hr 30 min", "Statistics"}))
            << "a film has no end-of-episode line";
        minuteur.lignes[4].action();
        EXPECT_EQ(page->messageFlash(), fr ? QStringLiteral("Minuteur : 90 min") : QStringLiteral("Sleep timer: 90 min"));
        EXPECT_TRUE(page->choix().minuteurActif());
        EXPECT_TRUE(page->choix()._colonneMinuteur().lignes[4].choisie);
        // Once set, the edge keeps it in sight with the time it leaves, counted down.
        EXPECT_EQ(page->minuteurRestant(), QStringLiteral("90 min"));
        // Stands for a pointer movement, which brings up the edge where the timer is displayed.
        page->survol();
        QQuickItem *minuteurDeLaRive = nullptr;
        ASSERT_TRUE(attendreQue([&] {
            // Looked up again at each poll because the item may not exist yet when the edge starts
            // to appear.
            minuteurDeLaRive = f.item(QStringLiteral("minuteurDeLaRive"));
            return minuteurDeLaRive && minuteurDeLaRive->isVisible();
        }));
        const auto texte = [&] { return f.item(QStringLiteral("texteDuMinuteur"))->property("text").toString(); };
        // Whole minutes left are shown, so the text drops from 90 to 89 almost at once. Both are
        // accepted here, and the next check waits for the change to prove that the countdown runs.
        EXPECT_TRUE(texte() == u"90 min" || texte() == u"89 min") << texte().toStdString();
        EXPECT_TRUE(attendreQue([&] { return texte() == u"89 min"; }, 3000)) << texte().toStdString();
        enregistrerCapture(capturerFenetre(f.fenetre()), QStringLiteral("lecteur_minuteur_") + (fr ? "fr" : "en"));

        // Speeds: the word reads 1× until a choice from a panel opened by key.
        EXPECT_EQ(page->choix()._motDeVitesse(), QStringLiteral("1×"));
        const ColonnePanneau vitesses = page->choix()._colonneVitesse();
        EXPECT_EQ(vitesses.lignes[1].libelle, fr ? QStringLiteral("0,75×") : QStringLiteral("0.75×"));
        EXPECT_EQ(vitesses.lignes[2].libelle, fr ? QStringLiteral("Normale") : QStringLiteral("Normal"));
        // The position is looked up, not fixed, because the words depend on what is playing; -1
        // would make the loop below pointless.
        const int motVitesse = indiceDuMot(page, MotDeLaLigne::vitesse);
        ASSERT_GE(motVitesse, 0);
        f.taper(Qt::Key_Down); // the deck opens on the Audio word
        ASSERT_EQ(page->commandes()._pupitre.lieu, LieuFocus::pastille);
        // The loop compares positions and does not count presses, since an inert word is stepped
        // over in a single press.
        while (page->commandes()._pupitre.mot < motVitesse)
            f.taper(Qt::Key_Right);
        f.taper(Qt::Key_Return);
        ASSERT_EQ(page->commandes()._pupitre.lieu, LieuFocus::panneau);
        EXPECT_EQ(page->commandes()._pupitre.ligne(), 2) << "the panel starts on the current rate";
        f.taper(Qt::Key_Down);
        f.taper(Qt::Key_Down);
        const QImage image = capturerFenetre(f.fenetre());
        enregistrerCapture(image, QStringLiteral("lecteur_vitesses_") + (fr ? "fr" : "en"));
        f.taper(Qt::Key_Return);
        EXPECT_EQ(page->commandes()._pupitre.lieu, LieuFocus::pastille) << "a choice folds back to the word";
        EXPECT_EQ(page->commandes()._pupitre.mot, motVitesse);
        EXPECT_EQ(page->choix()._motDeVitesse(), fr ? QStringLiteral("1,5×") : QStringLiteral("1.5×"));
        // mpv writes the number with trailing zeros, so the beginning is compared and not the
        // whole text.
        EXPECT_TRUE(attendreQue([&] { return QCoro::waitFor(service_->getMpv(QStringLiteral("speed"))).value_or(QString()).startsWith(u"1.5"); },
                                5000));
        fermer(page);
    }
}

// A short clip is sent close to its end and left to finish by itself, so the pause comes from the
// real end of the file.
TEST_F(ChoixDuLecteur, LeMinuteurFinDEpisodeMetEnPauseALaFin)
{
    ReglagesInterface::instance()->definirEnMemoire(QStringLiteral("fr"), QStringLiteral("auto"));
    OptionsDeClip o;
    o.dureeS = 8;
    o.chapitres = 0;
    o.pistesAudio = 1;
    const QString clip = fabriquerClip(chemin(), QStringLiteral("ep.mp4"), o);
    FenetreQml f(scene);
    ASSERT_TRUE(f.ok()) << f.erreurs().toStdString();
    PlayerPageState *page = ouvrir(f, charge(QStringLiteral("episode"), QStringLiteral("e:7"), clip, QStringLiteral("s")));
    ASSERT_TRUE(page);
    const ColonnePanneau minuteur = page->choix()._colonneMinuteur();
    // An episode has this extra line right after "Désactivé", which moves the durations down by
    // one compared with a film.
    ASSERT_EQ(minuteur.lignes[1].libelle, QStringLiteral("Fin de l'épisode"));
    minuteur.lignes[1].action();
    EXPECT_EQ(page->messageFlash(), QStringLiteral("Minuteur : fin de l'épisode"));
    // -1 marks the end of the episode; there is no number of minutes to count down, so the edge
    // shows the words instead.
    EXPECT_EQ(page->minuteurMinutes(), -1);
    EXPECT_EQ(page->minuteurRestant(), QStringLiteral("Fin de l'épisode"));
    // A known duration means the file is open; a seek sent before that could be lost.
    ASSERT_TRUE(attendreQue([&] { return moteur() && moteur()->duree() > 0; }, 15000));
    // Leaves 1.5 of the 8 seconds to play, enough to cross the end normally without waiting for
    // the whole clip.
    QCoro::waitFor(service_->seekTo(6500ms));
    ASSERT_TRUE(attendreQue([&] { return page->messageFlash() == u"Minuteur : lecture en pause"; }, 15000));
    // The timer serves once: after the pause it is back to 0 and would not stop the next episode.
    EXPECT_EQ(page->minuteurMinutes(), 0);
    EXPECT_TRUE(page->choix()._colonneMinuteur().lignes[0].choisie) << "the column shows Désactivé again";
    EXPECT_EQ(page->minuteurRestant(), QString()) << "the edge no longer shows it";
}

// Drives one offset through keys, auto-repeat and clicks, and compares four places at the main
// steps: the page's value, the stored row, the engine's property and the text on screen.
TEST_F(ChoixDuLecteur, LaBandeDeDecalageSuitLesFlechesLaPriseEtEchap)
{
    const QString clip = clipAPistes(chemin(), QStringLiteral("film.mkv"),
                                     {{QStringLiteral("fre"), QStringLiteral("")}, {QStringLiteral("eng"), QStringLiteral("")}}, 30);
    // Every write of the film's offset is counted.
    db_->connexion().executer(QStringLiteral("CREATE TABLE ecritures_du_decalage (n INTEGER);"));
    // A write may insert the row or update it, so there is a trigger for both. The condition on
    // the key leaves out the other rows that the player writes during the test.
    for (const char *quand : {"INSERT", "UPDATE"})
        db_->connexion().executer(QStringLiteral("CREATE TRIGGER compte_%1 AFTER %1 ON kv WHEN NEW.key = 'subdelay.vod.v:123' "
                                                 "BEGIN INSERT INTO ecritures_du_decalage VALUES (1); END;")
                                      .arg(QString::fromLatin1(quand)));
    // The total runs through both languages and includes the test's own setKv, so it is compared
    // with an earlier reading and not with a fixed number.
    const auto ecritures = [&] { return lignesDeTable(QStringLiteral("ecritures_du_decalage")); };
    for (const bool fr : {true, false}) {
        SCOPED_TRACE(fr ? "fr" : "en");
        ReglagesInterface::instance()->definirEnMemoire(fr ? QStringLiteral("fr") : QStringLiteral("en"),
                                                        QStringLiteral("auto"));
        // Also wipes the offset left by the French pass, so both start from the same state.
        db_->setKv(QStringLiteral("subdelay.vod.v:123"), QStringLiteral("pas un nombre"));
        FenetreQml f(scene);
        ASSERT_TRUE(f.ok()) << f.erreurs().toStdString();
        PlayerPageState *page = ouvrir(f, charge(QStringLiteral("vod"), QStringLiteral("v:123"), clip, QStringLiteral("g")));
        ASSERT_TRUE(page);
        ASSERT_TRUE(attendreQue([&] { return pistesListees(); }, 15000));
        EXPECT_EQ(page->choix().decalageMs(), 0) << "a stored value that is not a number counts as 0";

        // The subtitle column's "Décalage" line opens the band in the chrome's place.
        const auto sous = page->choix().colonnesDu(MotDeLaLigne::sousTitres);
        const LignePanneau *decalage = ligne(sous, fr ? QStringLiteral("Décalage") : QStringLiteral("Offset"));
        ASSERT_TRUE(decalage);
        EXPECT_EQ(decalage->aDroite, fr ? QStringLiteral("0,00 s") : QStringLiteral("0.00 s"));
        decalage->action();
        ASSERT_TRUE(page->choix().decalageOuvert());
        // The band and the chrome exclude each other; the chrome comes back when the band closes,
        // as checked at the end.
        EXPECT_FALSE(page->habillageMontre());
        QQuickItem *indice = nullptr;
        // The band's items are created after the action returns, hence the wait.
        ASSERT_TRUE(attendreQue([&] { return (indice = f.item(QStringLiteral("indiceDeLaBande"))) != nullptr; }, 3000));
        EXPECT_EQ(indice->property("texte").toString(),
                  fr ? QStringLiteral("−  plus tôt   ·   +  plus tard") : QStringLiteral("−  earlier   ·   +  later"));

        for (int i = 0; i < 10; ++i)
            f.taper(Qt::Key_Right);
        // Ten presses of 50 ms make 500. The row is read without waiting, so the write must be
        // done when the key returns.
        EXPECT_EQ(kv(QStringLiteral("subdelay.vod.v:123")), QStringLiteral("500"));
        // mpv takes this property in seconds, so 500 ms reads 0.5; it is set with a delay and has
        // to be polled.
        EXPECT_TRUE(attendreQue(
            [&] { return QCoro::waitFor(service_->getMpv(QStringLiteral("sub-delay"))).value_or(QString()).startsWith(u"0.5"); }, 5000));
        QQuickItem *valeur = f.item(QStringLiteral("texteDeLaValeur"));
        ASSERT_TRUE(valeur);
        EXPECT_EQ(valeur->property("texte").toString(), fr ? QStringLiteral("+0,50 s") : QStringLiteral("+0.50 s"));
        enregistrerCapture(capturerFenetre(f.fenetre()), QStringLiteral("lecteur_bande_decalage_") + (fr ? "fr" : "en"));

        // Held Left, with the platform's auto-repeat, stops at −2 s.
        f.touche(QEvent::KeyPress, Qt::Key_Left);
        // From +500 to -2000 takes 50 steps of 50 ms. One press and 60 repeats go beyond that, so
        // the bound is what stops the value.
        for (int i = 0; i < 60; ++i)
            f.touche(QEvent::KeyPress, Qt::Key_Left, Qt::NoModifier, true);
        f.touche(QEvent::KeyRelease, Qt::Key_Left);
        EXPECT_EQ(page->choix().decalageMs(), -2000);
        EXPECT_EQ(kv(QStringLiteral("subdelay.vod.v:123")), QStringLiteral("-2000"));
        EXPECT_EQ(valeur->property("texte").toString(),
                  QString(QChar(0x2212)) + (fr ? QStringLiteral("2,00 s") : QStringLiteral("2.00 s")));
        // Further Left presses past −2 s write nothing more.
        const int ecrituresABorne = ecritures();
        EXPECT_GT(ecrituresABorne, 0) << "the writes on the way are counted";
        // The value is already at the bound, so a press changes nothing; writing the same number
        // again would add to the count.
        for (int i = 0; i < 3; ++i)
            f.taper(Qt::Key_Left);
        EXPECT_EQ(page->choix().decalageMs(), -2000);
        EXPECT_EQ(ecritures(), ecrituresABorne);
        f.taper(Qt::Key_Up);
        EXPECT_TRUE(page->choix().decalageOuvert()) << "Up does nothing while the band is open";

        // A tap near the scale's centre resets; a tap at the left quarter gives −1 s.
        QQuickItem *prise = f.item(QStringLiteral("priseEchelle"));
        ASSERT_TRUE(prise);
        // Five pixels off the centre on purpose: the value has to snap to 0 without an exact hit.
        // The point is mapped to the scene because the click is given in window coordinates.
        const QPointF centre = prise->mapToScene(QPointF(prise->width() / 2 + 5, prise->height() / 2));
        QTest::mouseClick(f.fenetre(), Qt::LeftButton, {}, centre.toPoint());
        EXPECT_EQ(page->choix().decalageMs(), 0);
        EXPECT_TRUE(attendreQue([&] {
            return indice->property("texte").toString() == (fr ? QStringLiteral("remis à zéro") : QStringLiteral("reset to zero"));
        }));
        // A quarter of the width is a quarter of the 4 seconds: -2 + 1 = -1 s.
        const QPointF quart = prise->mapToScene(QPointF(prise->width() / 4, prise->height() / 2));
        QTest::mouseClick(f.fenetre(), Qt::LeftButton, {}, quart.toPoint());
        EXPECT_EQ(page->choix().decalageMs(), -1000);

        // Escape closes the band and the chrome is back at once.
        f.taper(Qt::Key_Escape);
        EXPECT_FALSE(page->choix().decalageOuvert());
        EXPECT_TRUE(page->habillageMontre());
        EXPECT_EQ(page->choix().colonnesDu(MotDeLaLigne::sousTitres).front().lignes.size() > 0, true);
        fermer(page);
    }
}

// Switches between two clips whose picture heights differ, so the height reported by the engine
// tells which file is really playing. It ends with a single version, where the quality word no
// longer opens anything.
TEST_F(ChoixDuLecteur, UneAutreVersionRepartDansSesBornesEtLaVersionEnCoursNeFaitQueFermer)
{
    ReglagesInterface::instance()->definirEnMemoire(QStringLiteral("fr"), QStringLiteral("auto"));
    OptionsDeClip longue;
    longue.dureeS = 30;
    longue.chapitres = 0;
    longue.pistesAudio = 1;
    longue.video = QStringLiteral("testsrc=size=1920x1080:rate=5");
    const QString clipA = fabriquerClip(chemin(), QStringLiteral("a.mp4"), longue);
    OptionsDeClip courte = longue;
    courte.dureeS = 12;
    // The height, 720 against 1080, is what identifies this clip in the checks below; the rest is
    // copied from the long one.
    courte.video = QStringLiteral("testsrc=size=1280x720:rate=5");
    const QString clipB = fabriquerClip(chemin(), QStringLiteral("b.mp4"), courte);
    const auto version = [](qint64 id, const QString &flux, std::optional<QString> libelle, qint64 duree) {
        VodItem v;
        v.id = id;
        v.streamId = flux;
        v.versionLabel = std::move(libelle);
        v.durationS = duree;
        return v;
    };
    // Covers three cases for the labels: two identical ones, which need telling apart, and one
    // that is missing. The third version has no load registered, so it can be listed here but not
    // played.
    std::vector<VodItem> liste{version(1, QStringLiteral("A"), QStringLiteral("FR · 1080p"), 30),
                               version(2, QStringLiteral("B"), QStringLiteral("FR · 1080p"), 12),
                               version(3, QStringLiteral("C"), std::nullopt, 0)};
    // The list is captured by reference and read at each request, so shrinking it later changes
    // what the next page receives.
    donnees_ = [&](const PlayLoad &c) {
        DonneesDuLecteur d;
        // The list shrinks to one version below while the first page may
        // still ask for its data: never read past its end.
        d.film = c.itemKey == u"v:B" && liste.size() > 1 ? liste[1] : liste.front();
        d.versions = liste;
        return d;
    };
    // The page asks for these by stream id when it switches version.
    versions_.insert(QStringLiteral("B"), charge(QStringLiteral("vod"), QStringLiteral("v:B"), clipB, QStringLiteral("g")));
    versions_.insert(QStringLiteral("A"), charge(QStringLiteral("vod"), QStringLiteral("v:A"), clipA, QStringLiteral("g")));

    FenetreQml f(scene);
    ASSERT_TRUE(f.ok()) << f.erreurs().toStdString();
    PlayerPageState *page = ouvrir(f, charge(QStringLiteral("vod"), QStringLiteral("v:A"), clipA, QStringLiteral("g")));
    ASSERT_TRUE(page);
    // The word for the quality takes its text from the picture height, so that has to be known
    // before the words are read.
    ASSERT_TRUE(attendreQue([&] { return moteur() && moteur()->parametresVideo().hauteur == 1080; }, 15000));
    auto mots = page->_pastilles();
    const int q = indiceDuMot(page, MotDeLaLigne::qualite);
    ASSERT_GE(q, 0);
    EXPECT_EQ(mots[q].libelle, QStringLiteral("1080p"));
    EXPECT_FALSE(mots[q].inerte);
    EXPECT_EQ(mots[q].infobulle, QStringLiteral("Choisir la version"));
    QStringList libelles;
    // The star marks the chosen line, so the comparison below checks the selection along with the
    // texts.
    for (const LignePanneau &l : page->choix()._lignesDeVersion())
        libelles << l.libelle + (l.choisie ? "*" : "");
    // A repeated label gets a number from its second use on, and a missing one reads "Standard".
    EXPECT_EQ(libelles, (QStringList{"FR · 1080p*", "FR · 1080p (2)", "Standard"}));

    // The version already playing only closes the deck.
    const auto *avant = service_->chargeCourante().get();
    f.taper(Qt::Key_Down);
    ASSERT_EQ(page->commandes()._pupitre.lieu, LieuFocus::pastille);
    page->choix()._basculerVersion(liste[0]);
    EXPECT_EQ(page->commandes()._pupitre.lieu, LieuFocus::dehors);
    // Compares the address of the load, so playing the same version again would be noticed even
    // with equal contents.
    EXPECT_EQ(service_->chargeCourante().get(), avant);

    // At 10 s, a 12 s version starts at 0.
    QCoro::waitFor(service_->seekTo(10s));
    // The switch takes its start from the current position, so the engine has to have arrived
    // there first.
    ASSERT_TRUE(attendreQue([&] { return moteur()->position() >= 10; }, 10000));
    // The limit for this version is 12 - 15, below zero, so it starts from the beginning and not
    // at 10 s.
    page->choix()._basculerVersion(liste[1]);
    ASSERT_TRUE(attendreQue([&] { return page->courante().itemKey == u"v:B"; }, 5000));
    EXPECT_EQ(page->courante().startAt, 0ms);
    // The page's load changes before the engine has opened the file; the height confirms that the
    // second clip is the one playing.
    ASSERT_TRUE(attendreQue([&] { return moteur()->parametresVideo().hauteur == 720; }, 15000));
    EXPECT_TRUE(page->choix()._lignesDeVersion()[1].choisie);
    EXPECT_TRUE(attendreQue([&] { return moteur()->position() > 0.5; }, 10000));
    // Had the old position been carried over, playback would be at 10 s or later.
    EXPECT_LT(moteur()->position(), 6);
    // A change of version asked for by the viewer must not be logged as a recovery of playback.
    for (const QString &l : incidents_)
        EXPECT_FALSE(l.startsWith(u"LECTURE reprise reussie ")) << l.toStdString();

    fermer(page);

    // One version: the definition shows as an inert pill without a column.
    liste.resize(1);
    // A new page is needed to see the shorter list, since the data are requested for the page's
    // load.
    page = ouvrir(f, charge(QStringLiteral("vod"), QStringLiteral("v:A"), clipA, QStringLiteral("g")));
    ASSERT_TRUE(page);
    ASSERT_TRUE(attendreQue([&] { return moteur() && moteur()->parametresVideo().hauteur == 1080; }, 15000));
    mots = page->_pastilles();
    const int seule = indiceDuMot(page, MotDeLaLigne::qualite);
    ASSERT_GE(seule, 0);
    EXPECT_EQ(mots[seule].libelle, QStringLiteral("1080p"));
    EXPECT_TRUE(mots[seule].inerte);
    // Without columns there is no panel to unfold, which is what makes the word inert.
    EXPECT_TRUE(mots[seule].colonnes.empty());
    EXPECT_EQ(mots[seule].infobulle, QStringLiteral("Qualité de l'image"));
    // The inert word is stepped over by the arrows, and a tap on it opens nothing.
    f.taper(Qt::Key_Down);
    // The deck opens on the word just before the inert one, so a single Right has to land just
    // after it.
    ASSERT_EQ(page->commandes()._pupitre.mot, seule - 1);
    f.taper(Qt::Key_Right);
    EXPECT_EQ(page->commandes()._pupitre.mot, seule + 1);
    // False stands for a panel opened by tap, the case where the panel is asked for directly and
    // the arrows cannot protect the inert word.
    page->choix()._revenirSurLeMot = false;
    page->choix()._deplierPanneau(seule);
    EXPECT_NE(page->commandes()._pupitre.lieu, LieuFocus::panneau);
}

// The way out of a panel depends on how it was opened, which _revenirSurLeMot records: true leads
// back to the word, false closes the deck. The later parts use the same deck for the statistics
// and for scrubbing, so each leaves it in the state the next one starts from.
TEST_F(ChoixDuLecteur, UnPanneauOuvertAuClavierRevientSurSonMotEtOuvertDuDoigtFermeLePupitre)
{
    ReglagesInterface::instance()->definirEnMemoire(QStringLiteral("fr"), QStringLiteral("auto"));
    const QString clip = clipAPistes(chemin(), QStringLiteral("film.mkv"),
                                     {{QStringLiteral("fre"), QStringLiteral("")}, {QStringLiteral("eng"), QStringLiteral("")}}, 40);
    FenetreQml f(scene);
    ASSERT_TRUE(f.ok()) << f.erreurs().toStdString();
    PlayerPageState *page = ouvrir(f, charge(QStringLiteral("vod"), QStringLiteral("v:5"), clip, QStringLiteral("g")));
    ASSERT_TRUE(page);
    ASSERT_TRUE(attendreQue([&] { return pistesListees(); }, 15000));
    // A reference to the live state and not a copy, so the checks see the effect of each key.
    ParcoursPupitre &parcours = page->commandes()._pupitre;
    const int audio = indiceDuMot(page, MotDeLaLigne::audio);
    const int plus = indiceDuMot(page, MotDeLaLigne::plus);

    // By key: Down opens the deck on Audio, Enter its panel, Escape back to the word.
    f.taper(Qt::Key_Down);
    EXPECT_EQ(parcours.lieu, LieuFocus::pastille);
    EXPECT_EQ(parcours.mot, audio);
    f.taper(Qt::Key_Return);
    ASSERT_EQ(parcours.lieu, LieuFocus::panneau);
    enregistrerCapture(capturerFenetre(f.fenetre()), QStringLiteral("lecteur_colonne_audio_fr"));
    f.taper(Qt::Key_Escape);
    EXPECT_EQ(parcours.lieu, LieuFocus::pastille);
    EXPECT_EQ(parcours.mot, audio);
    // Keys are handled by the page, so focus must not stay behind in the closed panel.
    EXPECT_TRUE(page->hasActiveFocus());

    // The subtitle column ends with the offset and the appearance, set apart.
    page->choix()._deplierPanneau(indiceDuMot(page, MotDeLaLigne::sousTitres));
    ASSERT_EQ(parcours.lieu, LieuFocus::panneau);
    enregistrerCapture(capturerFenetre(f.fenetre()), QStringLiteral("lecteur_colonne_sous_titres_fr"));
    // Closes this panel so that the next one starts from the words again.
    f.taper(Qt::Key_Escape);

    // By tap: Back closes the deck while the command line stays.
    page->choix()._revenirSurLeMot = false;
    page->choix()._deplierPanneau(plus);
    ASSERT_EQ(parcours.lieu, LieuFocus::panneau);
    EXPECT_EQ(parcours.mot, plus);
    f.taper(Qt::Key_Escape);
    EXPECT_EQ(parcours.lieu, LieuFocus::dehors);
    EXPECT_TRUE(page->pupitreOuvert());

    // The Statistics line of More toggles the panel; Ctrl+I too; Escape hides it.
    page->choix()._revenirSurLeMot = true;
    // Back to the keyboard case after the tap, so that a choice returns to the word.
    page->choix()._deplierPanneau(plus);
    const ColonnePanneau minuteur = page->choix()._colonneMinuteur();
    // Puts the cursor of the first column on its last line, Statistics, in place of a series of
    // Down presses. The number of lines is read from the column because it differs between films
    // and episodes.
    parcours.lignes[0] = static_cast<int>(minuteur.lignes.size()) - 1;
    f.taper(Qt::Key_Return);
    EXPECT_TRUE(page->statsVisibles());
    EXPECT_EQ(parcours.lieu, LieuFocus::pastille) << "a choice folds a key-opened panel back to its word";
    f.touche(QEvent::KeyPress, Qt::Key_I, Qt::ControlModifier);
    f.touche(QEvent::KeyRelease, Qt::Key_I, Qt::ControlModifier);
    EXPECT_FALSE(page->statsVisibles());
    f.touche(QEvent::KeyPress, Qt::Key_I, Qt::ControlModifier);
    f.touche(QEvent::KeyRelease, Qt::Key_I, Qt::ControlModifier);
    ASSERT_TRUE(page->statsVisibles());
    QQuickItem *panneau = nullptr;
    ASSERT_TRUE(attendreQue([&] { return (panneau = f.item(QStringLiteral("statsPanel"))) != nullptr; }));
    QStringList valeurs;
    EXPECT_TRUE(attendreQue([&] {
        // The list is rebuilt at each poll, as the panel refreshes its texts; keeping the old ones
        // would mix several readings.
        valeurs.clear();
        for (QQuickItem *t : objetsNommes(panneau, QStringLiteral("valeurDesStats")))
            valeurs << t->property("text").toString();
        return valeurs.contains(QStringLiteral("Logiciel")) && valeurs.contains(QStringLiteral("×1.0"))
               && valeurs.contains(QStringLiteral("640 × 360"));
    }, 5000)) << valeurs.join(u'|').toStdString();
    EXPECT_EQ(f.item(QStringLiteral("titreDesStats"))->property("text").toString(), QStringLiteral("STATISTIQUES  ·  Ctrl+I"));
    // The panel keeps clear of the edge's back door, which the deck shows.
    QQuickItem *porte = nullptr;
    ASSERT_TRUE(attendreQue([&] { return (porte = f.item(QStringLiteral("cadreDeLaPorte"))) != nullptr; }));
    // The two items have different parents, so their rectangles can be compared only once both are
    // in scene coordinates.
    const auto dansLaScene = [](QQuickItem *i) { return i->mapRectToScene(QRectF(0, 0, i->width(), i->height())); };
    EXPECT_FALSE(dansLaScene(panneau).intersects(dansLaScene(porte)))
        << "stats " << dansLaScene(panneau).y() << " door bottom " << dansLaScene(porte).bottom();
    enregistrerCapture(capturerFenetre(f.fenetre()), QStringLiteral("lecteur_statistiques_fr"));
    // With the deck closed, the next Escape goes to the statistics panel; otherwise the deck would
    // take it.
    parcours.fermer();
    f.taper(Qt::Key_Escape);
    EXPECT_FALSE(page->statsVisibles());

    // Enter on the bar right after a remote scrub confirms it instead of pausing.
    f.taper(Qt::Key_Down);
    f.taper(Qt::Key_Up); // from the words up to the bar
    ASSERT_EQ(parcours.lieu, LieuFocus::barre);
    // Noted before the scrub, since the test is that Enter leaves it unchanged.
    const bool enLecture = moteur()->enLecture();
    f.taper(Qt::Key_Right);
    f.taper(Qt::Key_Right); // a quick second press scrubs and waits for confirmation
    ASSERT_TRUE(page->commandes().defilementActif());
    f.taper(Qt::Key_Return);
    EXPECT_FALSE(page->commandes().defilementActif());
    // A pause would reach the engine with a delay; checking at once could miss it.
    QTest::qWait(500);
    EXPECT_EQ(moteur()->enLecture(), enLecture) << "Enter confirmed the scrub instead of pausing";
}

// Hands the page a dialog that throws while it is open, and checks that the page cleans up as
// after a normal closing.
TEST_F(ChoixDuLecteur, UnDialogueQuiEchoueRendLaMainALaPage)
{
    ReglagesInterface::instance()->definirEnMemoire(QStringLiteral("fr"), QStringLiteral("auto"));
    OptionsDeClip o;
    o.dureeS = 10;
    o.chapitres = 0;
    o.pistesAudio = 1;
    const QString clip = fabriquerClip(chemin(), QStringLiteral("f.mp4"), o);
    FenetreQml f(scene);
    ASSERT_TRUE(f.ok()) << f.erreurs().toStdString();
    PlayerPageState *page = ouvrir(f, charge(QStringLiteral("vod"), QStringLiteral("v:5"), clip, QStringLiteral("g")));
    ASSERT_TRUE(page);
    // Focus is taken from the page on purpose, so that finding it there at the end proves it was
    // given back.
    f.fenetre()->contentItem()->forceActiveFocus();
    bool vu = false;
    // The page has to absorb the exception: waitFor would rethrow one that left the task, and the
    // test would fail here.
    QCoro::waitFor(page->choix()._ouvrirPanneau([&]() -> QCoro::Task<void> {
        vu = page->choix().fenetreOuverte();
        throw std::runtime_error("pas de fenetre");
        // Not reached, but it makes the lambda a coroutine: the exception is then raised inside
        // the task and not by the call that creates it.
        co_return;
    }));
    // Proves that the dialog ran and that the page counted it as open, so the false below is a
    // real change of state.
    EXPECT_TRUE(vu);
    EXPECT_FALSE(page->choix().fenetreOuverte());
    EXPECT_TRUE(page->hasActiveFocus());
    EXPECT_TRUE(page->habillageMontre());
}
