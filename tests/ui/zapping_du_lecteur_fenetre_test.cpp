// labels: ui media
// Live TV in the player, on the real engine in a real window over a real
// catalogue: channel numbers typed on the keyboard (the provider's numbers,
// else the place in the category; a hidden category is never reached; a
// number opens as soon as no longer one could name a channel), the
// unknown-channel notice, a lone arrow step opening at once and quick ones
// adding up,
// the viewing counted 20 s after, Up, Down, the page and channel keys zapping
// with the chrome shown or hidden, the channel panel opened on the playing
// channel and walked by keys, and a channel without a category zapping among
// the other uncategorised channels only. The channels stream from a loopback
// server; the channel lists cross from the "torv-geste" worker.
#include "app/reglages_interface.h"
#include "app/window_chrome.h"
#include "core/db.h"
#include "core/horloge.h"
#include "core/journal.h"
#include "data/demandes/demandes_lecteur.h"
#include "data/fond/isolat_de_fond.h"
#include "data/fond/pose_des_gestes.h"
#include "data/repo/repo.h"
#include "design/polices.h"
#include "features/player/player_page.h"
#include "platform/ecran_eveille.h"
#include "player/controleur_video.h"
#include "player/moteur_mpv.h"
#include "player/player_service.h"
#include "support/capture_gui.h"
#include "support/clips_media.h"
#include "support/direct_en_boucle.h"
#include "support/fenetre_qml_gui.h"
#include "support/guet_d_une_image_gui.h"
#include "support/journal_de_test.h"
#include "support/lecteur_factice.h"
#include "support/page_du_lecteur_gui.h"
#include "support/oeuvres_de_test.h"
#include "support/serveur_http.h"
#include "widgets/chaines.h"

#include <QFile>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QSignalSpy>
#include <QElapsedTimer>
#include <QRegularExpression>
#include <QTest>
#include <httplib.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <iostream>
#include <memory>

using namespace quelso;
using namespace quelso::test;

namespace {

const QByteArray scene = sceneDuLecteur(640, 360);

// The page as the program hosts it: inside the window frame, under its
// window-buttons corner.
const QByteArray sceneDansLeCadre = QByteArrayLiteral(
    "import QtQuick\nimport Quelso\nWindow {\n"
    "    width: 640; height: 360; visible: true; color: \"black\"\n"
    "    flags: Qt.Window | Qt.FramelessWindowHint\n"
    "    TorvCadreFenetre { anchors.fill: parent\n"
    "        Item { id: hote; objectName: \"hote\"; anchors.fill: parent } }\n}\n");

class ZappingDuLecteur : public AvecJournal
{
protected:
    void SetUp() override
    {
        AvecJournal::SetUp();
        enregistrerPolices();
        EcranEveille::installer(std::make_unique<EcranEveilleFactice>());
        db_ = TorvDb::open(chemin());
        db_->connexion().executer(QStringLiteral("INSERT INTO profiles(id, name, created_at) VALUES (1, 'Lea', 0);"
                                                 "INSERT INTO kv(key, value) VALUES ('active_profile', '1');"));
        ajouterSource(db_->connexion(), 1);
        db_->poserModeDiffere(true);
        isolat_ = std::make_unique<IsolatDeFond>(chemin(), db_.get(), QStringLiteral("torv-geste"));
        repo_ = std::make_unique<Repo>(*db_);
        pompe_ = std::make_unique<PoseDesGestes>(*db_, *isolat_, [this] {
            return ContexteDeFond{.enAttente = db_->gestesAPoser(), .seance = db_->seance()};
        });
        db_->poserReveil([this] { pompe_->reveiller(); });

        // Every channel streams the same short clip.
        OptionsDeClip options;
        options.dureeS = 40;
        options.chapitres = 0;
        options.pistesAudio = 1;
        options.format = QStringLiteral("ts");
        options.video = QStringLiteral("color=c=0x208040:s=320x180:r=25");
        QFile f(fabriquerClip(chemin(), QStringLiteral("direct.ts"), options));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        clip_ = f.readAll().toStdString();
        serveur_.serveur().Get(R"(/live/(\d+)\.ts)", [this](const httplib::Request &, httplib::Response &r) {
            r.set_content(clip_, "video/mp2t");
        });
        // Channels as panels serve them (made by the tests that need them):
        // sliding-window HLS, endless MPEG-TS, and HLS whose segments lost
        // their picture until `imageRendue_`.
        const auto liste = [this](const std::string &prefixe) {
            return [this, prefixe](const httplib::Request &, httplib::Response &r) {
                if (DirectEnBoucle *d = direct_.load())
                    r.set_content(d->liste(serveur_.base() + prefixe), "application/vnd.apple.mpegurl");
                else
                    r.status = 404;
            };
        };
        serveur_.serveur().Get(R"(/hls/\d+\.m3u8)", liste("/hls/seg/"));
        serveur_.serveur().Get(R"(/noir/\d+\.m3u8)", liste("/noir/seg/"));
        serveur_.serveur().Get(R"(/(hls|noir)/seg/(\d+)\.ts)", [this](const httplib::Request &q, httplib::Response &r) {
            DirectEnBoucle *d = direct_.load();
            const std::string octets = d ? d->segment(std::stol(q.matches[2])) : std::string();
            if (octets.empty())
                r.status = 404;
            else
                r.set_content(q.matches[1] == "noir" && !imageRendue_ ? DirectEnBoucle::sansLaVideo(octets) : octets,
                              "video/mp2t");
        });
        serveur_.serveur().Get(R"(/flux/\d+\.ts)", [this](const httplib::Request &, httplib::Response &r) {
            if (DirectEnBoucle *d = direct_.load())
                d->servirLeFlux(r);
            else
                r.status = 404;
        });
        serveur_.start();

        service_ = std::make_unique<PlayerService>(
            [] { return std::make_unique<MoteurMpv>(QList<std::pair<QByteArray, QByteArray>>{{"ao", "null"}}); },
            std::nullopt);
        creerLeConteneur(ValeursDuConteneur{chemin(), chemin(), db_.get()}, moteurDuConteneur_);
        donnerLesServices<Services>(fabriqueDesServicesDuLecteurProvider, *this);
    }
    // The page's services: the player data and the channel lists from the
    // gesture worker, the channels' loads and viewings from the repository;
    // the channels opened, the lists asked and the exits are noted.
    class Services final : public LecteurFactice
    {
    public:
        explicit Services(ZappingDuLecteur &t) : LecteurFactice(t.service_.get(), t.db_.get()), t_(t) {}
        QFuture<std::optional<DonneesDuLecteur>> demander(DemandeLecteur d) override
        {
            return t_.isolat_->demander(std::move(d), {});
        }
        QFuture<std::optional<Zapping>> demanderZapping(DemandeZapping d) override
        {
            ++t_.zappings_;
            return t_.isolat_->demander(std::move(d), {});
        }
        std::optional<PlayLoad> playChannel(const Channel &c) override
        {
            t_.ouvertes_.push_back(c.id);
            return t_.repo_->playChannel(c);
        }
        void countLiveWatch(const QString &cle) override { t_.repo_->countLiveWatch(cle); }
        void quitter() override { ++t_.sorties_; }
        void incident(const QString &ligne) override { torvJournal(ligne, true); }

    private:
        ZappingDuLecteur &t_;
    };
    void TearDown() override
    {
        if (direct_.load())
            direct_.load()->arreter();
        page_.reset();
        fermerLeConteneur();
        if (service_)
            QCoro::waitFor(service_->dispose());
        // No answer may still run when the live channels go.
        serveur_.stop();
        if (pompe_)
            pompe_->arreter();
        pompe_.reset();
        isolat_.reset();
        repo_.reset();
        db_.reset();
        EcranEveille::installer(nullptr);
        AvecJournal::TearDown();
    }

    // `n` channels in category `categorie` streaming from the loopback
    // server (at "<chemin>/<stream id>.<extension>", by default the clip as
    // one file), numbered by `numero` (none: no number); returns them in
    // list order.
    std::vector<Channel> chaines(int n, const std::function<std::optional<qint64>(int)> &numero,
                                 const QString &categorie = QStringLiteral("c1"),
                                 const QString &chemin = QStringLiteral("/live/%1.ts"))
    {
        const int premier = 100 + int(db_->connexion().valeur(QStringLiteral("SELECT COUNT(*) FROM live_channels;"))->entier());
        for (int i = 0; i < n; ++i)
            db_->connexion().executer(
                QStringLiteral("INSERT INTO live_channels(source_id, stream_id, name, cat_id, num, url) "
                               "VALUES (1, ?, ?, ?, ?, ?);"),
                {QString::number(premier + i), QStringLiteral("Chaîne %1").arg(i + 1), categorie, numero(i),
                 QString(QString::fromStdString(serveur_.base()) + chemin.arg(premier + i))});
        std::vector<Channel> liste;
        for (const Channel &c : repo_->channels())
            if (c.catId == categorie)
                liste.push_back(c);
        return liste;
    }
    // The live channels of the panel (ffmpeg cuts their segments once).
    DirectEnBoucle &direct()
    {
        if (!directPossede_) {
            directPossede_ = std::make_unique<DirectEnBoucle>(chemin());
            direct_ = directPossede_.get();
        }
        return *directPossede_;
    }

    PlayerPageState *ouvrir(FenetreQml &f, const Channel &chaine)
    {
        const std::optional<PlayLoad> charge = repo_->playChannel(chaine);
        if (!charge) {
            ADD_FAILURE() << "no play load";
            return nullptr;
        }
        PlayerPageState *page = creerPageDuLecteur(f, *charge);
        if (!page)
            return nullptr;
        page_.reset(page);
        return page;
    }

    std::optional<qint64> joue() const
    {
        return service_->chargeCourante() ? service_->chargeCourante()->channelId : std::nullopt;
    }

    qint64 vues(const QString &cle)
    {
        const auto v = db_->connexion().valeur(
            QStringLiteral("SELECT play_count FROM watch WHERE profile_id = 1 AND item_type = 'live' AND item_key = ?;"),
            {cle});
        return v && !v->estNul() ? v->entier() : 0;
    }

    QQmlEngine moteurDuConteneur_;
    std::unique_ptr<TorvDb> db_;
    std::unique_ptr<IsolatDeFond> isolat_;
    std::unique_ptr<Repo> repo_;
    std::unique_ptr<PoseDesGestes> pompe_;
    ServeurHttpLocal serveur_;
    std::string clip_;
    std::unique_ptr<PlayerService> service_;
    std::unique_ptr<PlayerPageState> page_;
    // Read by the server's threads: set before any request reaches them.
    std::atomic<DirectEnBoucle *> direct_ = nullptr;
    std::unique_ptr<DirectEnBoucle> directPossede_;
    std::atomic_bool imageRendue_ = false;
    std::vector<qint64> ouvertes_;
    int zappings_ = 0;
    int sorties_ = 0;
};

TEST_F(ZappingDuLecteur, NumerosDuFournisseurFlechesEtVisionnageCompte)
{
    ReglagesInterface::instance()->definirEnMemoire(QStringLiteral("fr"), QStringLiteral("auto"));
    // Numbers 101…, except the tenth channel inserted numbered 7 and the last
    // 1234 (the list stands in number order); a hidden category holds the only
    // channel numbered 5.
    const std::vector<Channel> liste = chaines(12, [](int i) -> std::optional<qint64> {
        return i == 9 ? 7 : i == 11 ? 1234 : 101 + i;
    });
    ASSERT_EQ(liste.size(), 12u);
    const auto numero = [&](qint64 n) {
        return *std::find_if(liste.begin(), liste.end(), [n](const Channel &c) { return c.num == n; });
    };
    const Channel sept = numero(7);
    ASSERT_EQ(liste.back().num, 1234);
    db_->connexion().executer(QStringLiteral(
        "INSERT INTO live_channels(source_id, stream_id, name, cat_id, num) VALUES (1, '900', 'Cachée', 'c9', 5);"
        "INSERT INTO hidden_categories(source_id, kind, cat_id) VALUES (1, 'live', 'c9');"));

    FenetreQml f(scene);
    ASSERT_TRUE(f.ok()) << f.erreurs().toStdString();
    PlayerPageState *page = ouvrir(f, liste[0]);
    ASSERT_TRUE(page);
    ZappingDeLaPage &z = page->zapping();
    ASSERT_TRUE(attendreQue([&] { return z._allChannels.has_value() && z._siblingsCache.has_value(); }, 10000));
    EXPECT_EQ(zappings_, 1) << "the whole list crosses once";
    EXPECT_EQ(z._allChannels->size(), 12u) << "the hidden category stays out";

    // 7 opens the channel numbered 7, wherever it stands, at once: no
    // longer number begins with 7.
    f.taper(Qt::Key_Right);
    ASSERT_TRUE(attendreQue([&] { return joue() == liste[1].id; }, 2000));
    f.taper(Qt::Key_7);
    EXPECT_EQ(joue(), sept.id) << "opened " << ouvertes_.size() << " notice " << page->zapInconnue() << " digits "
                               << page->zapChiffres().toStdString() << " playing " << joue().value_or(-1);
    EXPECT_EQ(page->zapChiffres(), QString());
    EXPECT_TRUE(attendreQue([&] { return page->messageFlash() == nettoyerNomDeChaine(sept.name); }, 1000)) << page->messageFlash().toStdString();
    QQuickItem *osd = f.item(QStringLiteral("zapOsd"));
    ASSERT_TRUE(osd);

    // 5 exists only in the hidden category: the notice shows at once, for 1.2 s.
    f.taper(Qt::Key_5);
    EXPECT_TRUE(page->zapInconnue());
    // Timed from the notice itself: the screenshot below can take a while.
    QElapsedTimer chrono;
    chrono.start();
    EXPECT_EQ(joue(), sept.id);
    attendreQue([] { return false; }, 150);
    QQuickItem *texteDuZap = f.item(QStringLiteral("texteDuZap"));
    ASSERT_TRUE(texteDuZap);
    EXPECT_TRUE(osd->isVisible() && texteDuZap->isVisible());
    EXPECT_EQ(texteDuZap->property("text").toString(), QStringLiteral("Chaîne inconnue"));
    enregistrerCapture(capturerFenetre(f.fenetre()), QStringLiteral("zapping_chaine_inconnue_fr"));
    ASSERT_TRUE(attendreQue([&] { return !page->zapInconnue(); }, 3000));
    EXPECT_GE(chrono.elapsed(), 1000);

    // 1, 2 and 3 wait, as 1234 begins with each: the box shows them, and
    // nothing opens while they wait.
    for (int k : {Qt::Key_1, Qt::Key_2, Qt::Key_3})
        f.taper(k);
    EXPECT_EQ(page->zapChiffres(), QStringLiteral("123"));
    EXPECT_TRUE(osd->isVisible());
    enregistrerCapture(capturerFenetre(f.fenetre()), QStringLiteral("zapping_chiffres"));
    attendreQue([] { return false; }, 500);
    EXPECT_EQ(joue(), sept.id);
    // 4 completes the only number it can: 1234 opens at once.
    f.taper(Qt::Key_4);
    EXPECT_EQ(joue(), liste.back().id);
    EXPECT_EQ(page->zapChiffres(), QString());
    // 10 may still grow into 101..109: Enter opens channel 10 if any, else the
    // notice; none carries 10.
    f.taper(Qt::Key_1);
    f.taper(Qt::Key_0);
    EXPECT_EQ(page->zapChiffres(), QStringLiteral("10"));
    f.taper(Qt::Key_Return);
    EXPECT_TRUE(page->zapInconnue());
    EXPECT_EQ(joue(), liste.back().id);
    f.taper(Qt::Key_Escape);

    // Three quick steps from the last channel: the first wraps to the first
    // channel and opens it at once; the next two add up from there, and only
    // their target opens, 350 ms after the last press.
    ouvertes_.clear();
    for (int i = 0; i < 3; ++i)
        f.taper(Qt::Key_Right);
    EXPECT_EQ(joue(), liste[0].id);
    ASSERT_TRUE(z._zapTarget);
    EXPECT_EQ(z._zapTarget->id, liste[2].id);
    EXPECT_EQ(page->messageFlash(), liste[2].name) << "the target is flashed as the provider names it";
    ASSERT_TRUE(attendreQue([&] { return joue() == liste[2].id; }, 2000));
    EXPECT_EQ(ouvertes_, (std::vector<qint64>{liste[0].id, liste[2].id}));

    // 20 s later one viewing of that channel, none of those left before.
    pompe_->reveiller();
    ASSERT_TRUE(attendreQue([&] { return vues(channelKey(liste[2])) == 1; }, 25000));
    for (const std::size_t i : {std::size_t(0), std::size_t(1), std::size_t(11)})
        EXPECT_EQ(vues(channelKey(liste[i])), 0) << i;
    const auto lignes = db_->connexion().valeur(QStringLiteral("SELECT COUNT(*) FROM watch WHERE item_type = 'live';"));
    EXPECT_EQ(lignes->entier(), 1);
}

TEST_F(ZappingDuLecteur, PlaceDansLaCategorieEtPanneauDesChaines)
{
    const std::vector<Channel> liste = chaines(20, [](int) { return std::nullopt; });
    ASSERT_EQ(liste.size(), 20u);
    for (const char *langue : {"fr", "en"}) {
        SCOPED_TRACE(langue);
        const bool fr = langue == std::string("fr");
        ReglagesInterface::instance()->definirEnMemoire(QString::fromLatin1(langue), QStringLiteral("auto"));
        FenetreQml f(scene);
        ASSERT_TRUE(f.ok()) << f.erreurs().toStdString();
        PlayerPageState *page = ouvrir(f, liste[0]);
        ASSERT_TRUE(page);
        ZappingDeLaPage &z = page->zapping();
        ASSERT_TRUE(attendreQue([&] { return z._allChannels.has_value() && z._siblingsCache.has_value(); }, 10000));

        // Without numbers: 3 opens the third channel at once (there is no
        // 30th); 0 and Enter, and 21 alone (no 210th), show the notice.
        f.taper(Qt::Key_3);
        EXPECT_EQ(joue(), liste[2].id);
        struct Entree {
            std::vector<int> touches;
        };
        for (const Entree &e : {Entree{{Qt::Key_0, Qt::Key_Return}}, Entree{{Qt::Key_2, Qt::Key_1}}}) {
            for (int k : e.touches)
                f.taper(k);
            EXPECT_TRUE(page->zapInconnue());
            EXPECT_EQ(joue(), liste[2].id);
            f.taper(Qt::Key_Escape);
            EXPECT_FALSE(page->zapInconnue()) << "Escape hides the notice";
        }
        // 1 waits for 10..19; 11 cannot grow: it opens.
        f.taper(Qt::Key_1);
        EXPECT_EQ(joue(), liste[2].id);
        f.taper(Qt::Key_1);
        ASSERT_EQ(joue(), liste[10].id);

        // L opens the panel on the channel at index 10: index 7 at the top.
        f.taper(Qt::Key_L);
        EXPECT_TRUE(page->panneauDesChainesOuvert());
        QQuickItem *listeVue = nullptr;
        ASSERT_TRUE(attendreQue([&] { return (listeVue = f.item(QStringLiteral("listeDesChaines"))) != nullptr; }));
        QQuickItem *emplacement = f.item(QStringLiteral("emplacementDesChaines"));
        ASSERT_TRUE(attendreQue([&] { return std::abs(emplacement->x() - (640 - 280)) < 0.5; }));
        ASSERT_TRUE(attendreQue([&] { return std::abs(listeVue->property("contentY").toDouble() - 7 * 52) < 0.5; }))
            << listeVue->property("contentY").toDouble();
        QQuickItem *titre = f.item(QStringLiteral("titreDesChaines"));
        ASSERT_TRUE(titre);
        EXPECT_EQ(titre->property("text").toString(), fr ? QStringLiteral("CHAÎNES") : QStringLiteral("CHANNELS"));
        EXPECT_EQ(f.item(QStringLiteral("nombreDeChaines"))->property("text").toString(), QStringLiteral("20"));
        attendreQue([] { return false; }, 300);
        enregistrerCapture(capturerFenetre(f.fenetre()), QStringLiteral("zapping_panneau_") + QString::fromLatin1(langue));

        // A click on the row of index 12 opens it; the panel stays open and
        // the highlight and the scroll follow.
        // The scroll is an animation, paced by the frames a loaded machine
        // slows: where it comes to rest is checked, not how soon.
        QObject *defilement = listeVue->findChild<QObject *>(QStringLiteral("defilementDesChaines"));
        ASSERT_TRUE(defilement);
        QSignalSpy finDuDefilement(defilement, SIGNAL(finished()));
        const QPointF ligne = listeVue->mapToScene(QPointF(140, (12 - 7) * 52 + 26));
        QTest::mouseClick(f.fenetre(), Qt::LeftButton, {}, ligne.toPoint());
        ASSERT_TRUE(attendreQue([&] { return joue() == liste[12].id; }, 3000));
        EXPECT_TRUE(page->panneauDesChainesOuvert());
        EXPECT_EQ(page->chaineCourante(), double(liste[12].id));
        ASSERT_TRUE(attendreQue([&] { return !finDuDefilement.isEmpty() && !defilement->property("running").toBool(); }, 10000))
            << "the scroll stopped short at " << listeVue->property("contentY").toDouble();
        EXPECT_NEAR(listeVue->property("contentY").toDouble(), 9 * 52, 0.5);
        attendreQue([] { return false; }, 250);
        enregistrerCapture(capturerFenetre(f.fenetre()),
                           QStringLiteral("zapping_panneau_choisi_") + QString::fromLatin1(langue));

        // Escape closes it; the slide-out unmounts it.
        f.taper(Qt::Key_Escape);
        EXPECT_FALSE(page->panneauDesChainesOuvert());
        EXPECT_TRUE(attendreQue([&] { return !page->panneauDesChainesMonte(); }, 2000));

        // Return on the deck's "Chaînes" word opens it again (the menu key opens the deck).
        const int motChaines = indiceDuMot(page, MotDeLaLigne::chaines);
        ASSERT_GE(motChaines, 0);
        f.taper(Qt::Key_Menu);
        ASSERT_EQ(page->commandes()._pupitre.lieu, LieuFocus::pastille);
        for (int i = 0; i < 8 && page->commandes()._pupitre.mot != motChaines; ++i)
            f.taper(page->commandes()._pupitre.mot > motChaines ? Qt::Key_Left : Qt::Key_Right);
        ASSERT_EQ(page->commandes()._pupitre.mot, motChaines);
        f.taper(Qt::Key_Return);
        EXPECT_TRUE(page->panneauDesChainesOuvert());
        EXPECT_TRUE(attendreQue([&] { return f.item(QStringLiteral("listeDesChaines")) != nullptr; }));
        f.taper(Qt::Key_Escape);
        EXPECT_FALSE(page->panneauDesChainesOuvert());
        EXPECT_TRUE(attendreQue([&] { return !page->panneauDesChainesMonte(); }, 2000));
        page_.reset();
    }
}

TEST_F(ZappingDuLecteur, HautBasPagesEtTouchesDeChaineZappentChromeMontreOuCache)
{
    ReglagesInterface::instance()->definirEnMemoire(QStringLiteral("fr"), QStringLiteral("auto"));
    const std::vector<Channel> liste = chaines(5, [](int) { return std::nullopt; });
    ASSERT_EQ(liste.size(), 5u);
    FenetreQml f(scene);
    ASSERT_TRUE(f.ok()) << f.erreurs().toStdString();
    PlayerPageState *page = ouvrir(f, liste[2]);
    ASSERT_TRUE(page);
    ZappingDeLaPage &z = page->zapping();
    ASSERT_TRUE(attendreQue([&] { return z._siblingsCache.has_value(); }, 10000));
    const ParcoursPupitre &pupitre = page->commandes()._pupitre;

    // The chrome hides while the channel plays; Down then zaps at once.
    ASSERT_TRUE(attendreQue([&] { return !page->habillageMontre(); }, 15000));
    f.taper(Qt::Key_Down);
    ASSERT_TRUE(attendreQue([&] { return joue() == liste[1].id; }, 3000)) << "Down zaps with the chrome hidden";
    EXPECT_EQ(pupitre.lieu, LieuFocus::dehors) << "the deck stays closed";

    // With the chrome shown: Up is the next channel, as on a remote; the page
    // and channel keys step the same way, round the ends of the category.
    EXPECT_TRUE(page->habillageMontre());
    struct Pas
    {
        int touche;
        std::size_t chaine;
    };
    for (const Pas p : {Pas{Qt::Key_Up, 2}, Pas{Qt::Key_PageUp, 3}, Pas{Qt::Key_ChannelUp, 4}, Pas{Qt::Key_ChannelUp, 0},
                        Pas{Qt::Key_PageDown, 4}, Pas{Qt::Key_ChannelDown, 3}, Pas{Qt::Key_Down, 2}}) {
        f.taper(p.touche);
        ASSERT_TRUE(attendreQue([&] { return joue() == liste[p.chaine].id; }, 3000))
            << std::hex << p.touche << " played " << std::dec << joue().value_or(-1);
        EXPECT_TRUE(page->habillageMontre());
    }

    // Held Up: one step only.
    ouvertes_.clear();
    f.tenir(Qt::Key_Up, 4);
    ASSERT_TRUE(attendreQue([&] { return joue() == liste[3].id; }, 3000));
    attendreQue([] { return false; }, 700);
    EXPECT_EQ(ouvertes_, std::vector<qint64>{liste[3].id});

    // Shift+Up is the volume.
    const double volume = service_->volumeChoisi();
    f.taper(Qt::Key_Up, Qt::ShiftModifier);
    EXPECT_TRUE(attendreQue([&] { return service_->volumeChoisi() == std::min(130.0, volume + 5); }, 2000));
    EXPECT_FALSE(z._zapTarget);

    // The deck open (menu key), Up and Down walk it; the channel keys still zap.
    f.taper(Qt::Key_Menu);
    ASSERT_NE(pupitre.lieu, LieuFocus::dehors);
    f.taper(Qt::Key_Up);
    EXPECT_NE(pupitre.lieu, LieuFocus::dehors);
    EXPECT_FALSE(z._zapTarget) << "Up moved inside the deck";
    f.taper(Qt::Key_ChannelDown);
    ASSERT_TRUE(attendreQue([&] { return joue() == liste[2].id; }, 3000));
    enregistrerCapture(capturerFenetre(f.fenetre()), QStringLiteral("zapping_touches_de_chaine"));
}

TEST_F(ZappingDuLecteur, LePanneauDesChainesAuClavier)
{
    const std::vector<Channel> liste = chaines(30, [](int) { return std::nullopt; });
    ASSERT_EQ(liste.size(), 30u);
    for (const char *langue : {"fr", "en"}) {
        SCOPED_TRACE(langue);
        ReglagesInterface::instance()->definirEnMemoire(QString::fromLatin1(langue), QStringLiteral("auto"));
        FenetreQml f(scene);
        ASSERT_TRUE(f.ok()) << f.erreurs().toStdString();
        PlayerPageState *page = ouvrir(f, liste[10]);
        ASSERT_TRUE(page);
        ZappingDeLaPage &z = page->zapping();
        ASSERT_TRUE(attendreQue([&] { return z._siblingsCache.has_value(); }, 10000));
        const ParcoursPupitre &pupitre = page->commandes()._pupitre;

        // The deck open, L opens the panel, which takes the keys: the deck closes.
        f.taper(Qt::Key_Menu);
        ASSERT_NE(pupitre.lieu, LieuFocus::dehors);
        f.taper(Qt::Key_L);
        ASSERT_TRUE(page->panneauDesChainesOuvert());
        EXPECT_EQ(pupitre.lieu, LieuFocus::dehors);
        EXPECT_EQ(page->selectionDuPanneau(), 10) << "the selection starts on the playing channel";
        QQuickItem *listeVue = nullptr;
        ASSERT_TRUE(attendreQue([&] { return (listeVue = f.item(QStringLiteral("listeDesChaines"))) != nullptr; }));

        // Down and Up move the selection without changing channel; held Down runs on.
        f.taper(Qt::Key_Down);
        f.taper(Qt::Key_Down);
        f.taper(Qt::Key_Up);
        EXPECT_EQ(page->selectionDuPanneau(), 11);
        attendreQue([] { return false; }, 500);
        EXPECT_EQ(joue(), liste[10].id);
        f.tenir(Qt::Key_Down, 3);
        EXPECT_GE(page->selectionDuPanneau(), 13);
        const int choisie = page->selectionDuPanneau();

        // Return opens the selected channel; the panel stays, highlight and selection on it.
        f.taper(Qt::Key_Return);
        ASSERT_TRUE(attendreQue([&] { return joue() == liste[std::size_t(choisie)].id; }, 3000));
        EXPECT_TRUE(page->panneauDesChainesOuvert());
        EXPECT_EQ(page->chaineCourante(), double(liste[std::size_t(choisie)].id));
        EXPECT_EQ(page->selectionDuPanneau(), choisie);

        // Page Down moves by a page of rows, never past the end; the row stays in sight.
        for (int i = 0; i < 4; ++i)
            f.taper(Qt::Key_PageDown);
        EXPECT_EQ(page->selectionDuPanneau(), 29);
        QQuickItem *anneau = nullptr;
        const std::function<QQuickItem *(QQuickItem *)> anneauVisible = [&](QQuickItem *i) -> QQuickItem * {
            if (i->objectName() == u"anneauDeSelection" && i->isVisible())
                return i;
            for (QQuickItem *enfant : i->childItems())
                if (QQuickItem *trouve = anneauVisible(enfant))
                    return trouve;
            return nullptr;
        };
        ASSERT_TRUE(attendreQue([&] { return (anneau = anneauVisible(listeVue)) != nullptr; }));
        EXPECT_EQ(anneau->parentItem()->property("chaine").value<ChaineDuPanneau>().id,
                  double(liste[29].id));
        const QRectF vue = listeVue->mapRectToScene(QRectF(0, 0, listeVue->width(), listeVue->height()));
        const QRectF ligne = anneau->mapRectToScene(QRectF(0, 0, anneau->width(), anneau->height()));
        EXPECT_TRUE(vue.contains(ligne)) << "the selected row is in sight";
        attendreQue([] { return false; }, 300);
        enregistrerCapture(capturerFenetre(f.fenetre()),
                           QStringLiteral("zapping_panneau_selection_") + QString::fromLatin1(langue));

        // The first Escape closes the panel; the channel plays on.
        f.taper(Qt::Key_Escape);
        EXPECT_FALSE(page->panneauDesChainesOuvert());
        EXPECT_EQ(joue(), liste[std::size_t(choisie)].id);
        EXPECT_EQ(sorties_, 0);
        EXPECT_TRUE(attendreQue([&] { return !page->panneauDesChainesMonte(); }, 2000));
        page_.reset();
    }
}

TEST_F(ZappingDuLecteur, UneChaineSansCategorieZappeParmiLesAutresChaines)
{
    ReglagesInterface::instance()->definirEnMemoire(QStringLiteral("fr"), QStringLiteral("auto"));
    // "c1" is a listed category; three channels have none and one has a
    // category the source does not list: the live page shows those four
    // under "Other channels", and zapping from one of them stays there.
    db_->connexion().executer(QStringLiteral(
        "INSERT INTO categories(source_id, kind, cat_id, name, sort) VALUES (1, 'live', 'c1', 'FRANCE | TNT HD', 1);"));
    const auto url = [this](int flux) -> QString {
        return QString::fromStdString(serveur_.base()) + QStringLiteral("/live/%1.ts").arg(flux);
    };
    for (int i = 0; i < 4; ++i)
        db_->connexion().executer(QStringLiteral("INSERT INTO live_channels(source_id, stream_id, name, cat_id, num, url) "
                                                 "VALUES (1, ?, ?, ?, ?, ?);"),
                                  {QString::number(300 + i), QStringLiteral("Autre %1").arg(i + 1),
                                   i == 3 ? std::optional<QString>(QStringLiteral("inconnue")) : std::nullopt,
                                   qint64(201 + i), url(300 + i)});
    const std::vector<Channel> c1 = chaines(6, [](int i) -> std::optional<qint64> { return 101 + i; });
    std::vector<Channel> autres;
    for (const Channel &c : repo_->channels())
        if (c.streamId.startsWith(u'3'))
            autres.push_back(c);
    ASSERT_EQ(autres.size(), 4u);

    FenetreQml f(scene);
    ASSERT_TRUE(f.ok()) << f.erreurs().toStdString();
    PlayerPageState *page = ouvrir(f, autres[0]);
    ASSERT_TRUE(page);
    ZappingDeLaPage &z = page->zapping();
    ASSERT_TRUE(attendreQue([&] { return z._siblingsCache.has_value(); }, 10000));
    std::vector<qint64> anneau;
    for (const Channel &c : *z._siblingsCache)
        anneau.push_back(c.id);
    std::vector<qint64> attendu;
    for (const Channel &c : autres)
        attendu.push_back(c.id);
    EXPECT_EQ(anneau, attendu) << "the other channels, in the live page's order";

    // Zapping down from the first wraps to the last of them, never into "c1".
    f.taper(Qt::Key_Down);
    ASSERT_TRUE(attendreQue([&] { return joue() == autres[3].id; }, 3000)) << joue().value_or(-1);
    f.taper(Qt::Key_L);
    ASSERT_TRUE(attendreQue([&] { return f.item(QStringLiteral("nombreDeChaines")) != nullptr; }));
    EXPECT_EQ(f.item(QStringLiteral("nombreDeChaines"))->property("text").toString(), QStringLiteral("4"));

    // A channel of "c1" still zaps within "c1".
    page_.reset();
    page = ouvrir(f, c1[5]);
    ASSERT_TRUE(page);
    ASSERT_TRUE(attendreQue([&] { return page->zapping()._siblingsCache.has_value(); }, 10000));
    f.taper(Qt::Key_Up);
    ASSERT_TRUE(attendreQue([&] { return joue() == c1[0].id; }, 3000)) << joue().value_or(-1);
}

TEST_F(ZappingDuLecteur, LePanneauDesChainesLaisseLesBoutonsDeLaFenetre)
{
    const std::vector<Channel> liste = chaines(12, [](int) { return std::nullopt; });
    ASSERT_EQ(liste.size(), 12u);
    for (const char *langue : {"fr", "en"}) {
        SCOPED_TRACE(langue);
        ReglagesInterface::instance()->definirEnMemoire(QString::fromLatin1(langue), QStringLiteral("auto"));
        FenetreQml f(sceneDansLeCadre);
        ASSERT_TRUE(f.ok()) << f.erreurs().toStdString();
        PlayerPageState *page = ouvrir(f, liste[3]);
        ASSERT_TRUE(page);
        ASSERT_TRUE(attendreQue([&] { return page->zapping()._siblingsCache.has_value(); }, 10000));
        QQuickItem *coin = f.item(QStringLiteral("coinDesBoutons"));
        ASSERT_TRUE(coin);

        // Opened by its key with the chrome hidden, the panel holds the
        // chrome, and with it the window buttons, for as long as it is open.
        ASSERT_TRUE(attendreQue([&] { return !page->habillageMontre(); }, 15000));
        EXPECT_TRUE(DrapeauxDeFenetre::instance()->coinEnRetrait());
        f.taper(Qt::Key_L);
        ASSERT_TRUE(page->panneauDesChainesOuvert());
        f.taper(Qt::Key_Down);
        QTest::qWait(CommandesDuLecteur::kMasquageMs + 1000);
        EXPECT_TRUE(page->panneauDesChainesOuvert());
        EXPECT_FALSE(DrapeauxDeFenetre::instance()->coinEnRetrait()) << "the buttons slid away under the panel";
        QQuickItem *fermer = f.item(QStringLiteral("fermerLesChaines"));
        ASSERT_TRUE(fermer);
        const QRectF boutons = coin->mapRectToScene(QRectF(0, 0, coin->width(), coin->height()));
        const QRectF croix = fermer->mapRectToScene(QRectF(0, 0, fermer->width(), fermer->height()));
        EXPECT_TRUE(coin->isVisible());
        EXPECT_GE(boutons.right(), 639.0) << "the buttons in their corner";
        EXPECT_FALSE(boutons.intersects(croix)) << "the panel's close button under the window buttons";
        // A click on the window's close button reaches the corner, not the panel.
        QQuickItem *fermerLaFenetre = f.item(QStringLiteral("boutonFermer"));
        ASSERT_TRUE(fermerLaFenetre);
        const QPointF centre = fermerLaFenetre->mapToScene(
            QPointF(fermerLaFenetre->width() / 2, fermerLaFenetre->height() / 2));
        EXPECT_GE(centre.y(), 0.0);
        EXPECT_LT(centre.y(), 32.0) << "the corner slid away";
        enregistrerCapture(capturerFenetre(f.fenetre()),
                           QStringLiteral("zapping_panneau_boutons_") + QString::fromLatin1(langue));

        // Closed, the panel gives the chrome back to its timer, the buttons with it.
        f.taper(Qt::Key_Escape);
        EXPECT_FALSE(page->panneauDesChainesOuvert());
        EXPECT_TRUE(attendreQue([&] { return DrapeauxDeFenetre::instance()->coinEnRetrait(); }, 8000));
        page_.reset();
    }
}

} // namespace

// A live channel opened from a list shows its first picture within 2 s, on a
// sliding-window HLS playlist as on an endless MPEG-TS stream; so does every
// channel the arrows reach, and each start says in the log how it was asked
// and how long its picture took.
TEST_F(ZappingDuLecteur, LeDirectMontreSonImageALOuvertureEtAChaqueFleche)
{
    ReglagesInterface::instance()->definirEnMemoire(QStringLiteral("en"), QStringLiteral("auto"));
    direct();
    struct Genre {
        const char *nom;
        QString categorie;
        QString chemin;
    };
    for (const Genre &g : {Genre{"hls", QStringLiteral("hls"), QStringLiteral("/hls/%1.m3u8")},
                           Genre{"ts", QStringLiteral("ts"), QStringLiteral("/flux/%1.ts")}}) {
        SCOPED_TRACE(g.nom);
        const std::vector<Channel> liste = chaines(4, [](int) { return std::nullopt; }, g.categorie, g.chemin);
        ASSERT_EQ(liste.size(), 4u);
        FenetreQml f(scene);
        ASSERT_TRUE(f.ok()) << f.erreurs().toStdString();

        // As a list opens it: a new page, whose new engine draws only this channel.
        std::optional<PlayLoad> charge = repo_->playChannel(liste[0]);
        ASSERT_TRUE(charge);
        charge->depart = DepartDuDirect{FaconDeDepart::liste, monotoneMs()};
        QElapsedTimer chrono;
        chrono.start();
        PlayerPageState *page = creerPageDuLecteur(f, *charge);
        ASSERT_TRUE(page);
        page_.reset(page);
        const auto images = [&] { return page->controleurVideo() ? page->controleurVideo()->imagesDessinees() : 0; };
        ASSERT_TRUE(attendreQue([&] { return images() > 0; }, 2000))
            << "no picture " << chrono.elapsed() << " ms after the open" << journal().join(u'\n').toStdString();
        std::cout << "[ depart   ] " << g.nom << ' ' << chrono.elapsed() << " ms" << std::endl;
        // What was drawn reaches the window once the curtain has gone.
        EXPECT_TRUE(attendreQue([&] { return montreUneImageDeTest(capturerFenetre(f.fenetre())); }, 3000));
        enregistrerCapture(capturerFenetre(f.fenetre()), QStringLiteral("direct_depart_") + QString::fromLatin1(g.nom));
        const QRegularExpression ligne(QStringLiteral("^direct: image en \\d+ms \\(liste, ") + QString::fromLatin1(g.nom)
                                       + QStringLiteral(", ") + QRegularExpression::escape(charge->itemKey)
                                       + QStringLiteral("\\)$"));
        EXPECT_TRUE(attendreQue([&] { return !journal().filter(ligne).isEmpty(); }, 1000))
            << journal().join(u'\n').toStdString();

        // The arrows: each channel reached draws its picture.
        ASSERT_TRUE(attendreQue([&] { return page->zapping()._siblingsCache.has_value(); }, 10000));
        const qsizetype flechesAvant =
            journal().filter(QRegularExpression(QStringLiteral("^direct: image en \\d+ms \\(fleches, "))).size();
        std::vector<qint64> temps;
        for (int n = 0; n < 10; ++n) {
            SCOPED_TRACE(n);
            GuetDUneImage guet(service_->player(), page->controleurVideo());
            const std::optional<qint64> avant = joue();
            chrono.restart();
            f.taper(Qt::Key_Down);
            ASSERT_TRUE(attendreQue([&] { return guet.vue(); }, 2000)) << "no picture after the key";
            temps.push_back(chrono.elapsed());
            EXPECT_NE(joue(), avant);
            attendreQue([] { return false; }, 200);
        }
        std::sort(temps.begin(), temps.end());
        std::cout << "[ fleches  ] " << g.nom << " min " << temps.front() << " ms, median " << temps[temps.size() / 2]
                  << " ms, max " << temps.back() << " ms" << std::endl;
        EXPECT_EQ(journal().filter(QRegularExpression(QStringLiteral("^direct: image en \\d+ms \\(fleches, "))).size(),
                  flechesAvant + 10);

        page_.reset();
    }
}

// A start that draws no picture is a failing stream, never a black player
// that claims to play: once the bound has passed the log and the notice say
// so, the same channel is opened again, and once the panel sends its
// pictures again the retry shows one.
TEST_F(ZappingDuLecteur, UnDepartSansImageEstUnFluxEnPanneQuOnRetente)
{
    ReglagesInterface::instance()->definirEnMemoire(QStringLiteral("en"), QStringLiteral("auto"));
    direct();
    const std::vector<Channel> liste = chaines(1, [](int) { return std::nullopt; }, QStringLiteral("noir"),
                                               QStringLiteral("/noir/%1.m3u8"));
    ASSERT_EQ(liste.size(), 1u);
    FenetreQml f(scene);
    ASSERT_TRUE(f.ok()) << f.erreurs().toStdString();
    std::optional<PlayLoad> charge = repo_->playChannel(liste[0]);
    ASSERT_TRUE(charge);
    charge->depart = DepartDuDirect{FaconDeDepart::guide, monotoneMs()};
    PlayerPageState *page = creerPageDuLecteur(f, *charge);
    ASSERT_TRUE(page);
    page_.reset(page);

    // The channel plays its sound, never a picture.
    const QString panne = QStringLiteral("^LECTURE panne ") + QRegularExpression::escape(charge->itemKey)
                          + QStringLiteral(" \\(direct\\) tentative 1/3 : No picture from this channel$");
    ASSERT_TRUE(attendreQue([&] { return !journal().filter(QRegularExpression(panne)).isEmpty(); },
                            SuiviDuDepart::kSansImageMs + 3000))
        << journal().join(u'\n').toStdString();
    EXPECT_EQ(page->controleurVideo()->imagesDessinees(), 0u);
    EXPECT_EQ(journal().filter(QRegularExpression(QStringLiteral("^direct: AUCUNE IMAGE en \\d+ms \\(guide, hls, ")))
                  .size(),
              1);
    EXPECT_EQ(page->messageFlash(), QStringLiteral("Stream interrupted — retrying…"));
    enregistrerCapture(capturerFenetre(f.fenetre()), QStringLiteral("direct_sans_image"));

    // The pictures are back: the retry, a second later, shows them.
    imageRendue_ = true;
    ASSERT_TRUE(attendreQue([&] { return page->controleurVideo()->imagesDessinees() > 0; }, 5000))
        << journal().join(u'\n').toStdString();
    EXPECT_TRUE(attendreQue([&] {
        return !journal().filter(QRegularExpression(QStringLiteral("^direct: image en \\d+ms \\(reprise, hls, "))).isEmpty();
    }, 1000)) << journal().join(u'\n').toStdString();
    EXPECT_EQ(page->erreur(), QString()) << "no error view";
}
