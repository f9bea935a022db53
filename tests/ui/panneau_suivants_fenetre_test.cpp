// labels: ui media
// The up-next panel in a real window over the real engine: it fades in over
// the playing episode with its veil, tabs, season chip and cards (progress
// bar, watched badge, "En cours"); the arrows move the focus frame, Up
// reaches the chip, Return on "Infos" shows the information column, Escape
// closes it and the fade-out unmounts it; a click on a card opens that
// episode. Screenshots in French and English.
#include "core/db.h"
#include "data/demandes/demandes_lecteur.h"
#include "design/polices.h"
#include "features/player/player_page.h"
#include "l10n/localisation.h"
#include "platform/ecran_eveille.h"
#include "player/moteur_mpv.h"
#include "player/player_service.h"
#include "support/capture_gui.h"
#include "support/clips_media.h"
#include "support/fenetre_qml_gui.h"
#include "support/journal_de_test.h"
#include "support/lecteur_factice.h"
#include "support/page_du_lecteur_gui.h"

#include <QPromise>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace quelso;
using namespace quelso::test;

namespace {

const QByteArray scene = sceneDuLecteur(1280, 720);

Episode episode(qint64 saison, qint64 numero)
{
    Episode e;
    // Season × 100 + number gives each episode a distinct id while numbers stay below 100: S2E1 is
    // 201. The stream id is the same number as text, which is why the fake states below use keys
    // such as "e:201".
    e.id = saison * 100 + numero;
    e.seriesPk = 7;
    e.season = saison;
    e.episode = numero;
    e.streamId = QString::number(e.id);
    // The second arg fills both occurrences of %2, so the number appears in the code and again in
    // the quoted part.
    e.title = QStringLiteral("Les Veilleurs - S%1E%2 - « Le dernier jour : partie %2 ! »").arg(saison).arg(numero);
    return e;
}

template<class T>
QFuture<T> pret(T valeur)
{
    QPromise<T> p;
    // The promise is started, filled and finished before its future is handed out, so the page
    // receives a result that is already there. A promise destroyed unfinished would cancel its
    // future instead.
    p.start();
    p.addResult(std::move(valeur));
    p.finish();
    return p.future();
}

class PanneauSuivantsFenetre : public AvecJournal
{
protected:
    static QString &clip()
    {
        // The path lives in a function-local static because the clip is made once for the suite,
        // while charge() reads it for each load.
        static QString chemin;
        return chemin;
    }
    static void SetUpTestSuite()
    {
        // The folder is static so that it outlives this function; a local one would delete the
        // clip on return, before the first test runs.
        static QTemporaryDir dossier;
        OptionsDeClip o;
        // A minute of video leaves the tests time to finish before the episode ends. The small
        // picture at a low frame rate keeps the clip cheap to make and to decode.
        o.dureeS = 60;
        o.pistesAudio = 1;
        o.video = QStringLiteral("testsrc=size=320x180:rate=10");
        clip() = fabriquerClip(dossier.path(), QStringLiteral("episode.mp4"), o);
    }

    void SetUp() override
    {
        // The base class is set up first and torn down last, so its support covers everything this
        // fixture creates.
        AvecJournal::SetUp();
        enregistrerPolices();
        EcranEveille::installer(std::make_unique<EcranEveilleFactice>());
        // The engine is the real one, but mpv's null audio output means that no sound device is
        // needed.
        service_ = std::make_unique<PlayerService>(
            [] { return std::make_unique<MoteurMpv>(QList<std::pair<QByteArray, QByteArray>>{{"ao", "null"}}); },
            std::nullopt);
        db_ = TorvDb::open(chemin() + QStringLiteral("/torv.db"));
        // The preference is stored before any page opens. The tests read chargees_ as the trace of
        // a deliberate choice, so no episode should follow by itself.
        db_->setKv(QStringLiteral("pref.auto_next"), QStringLiteral("false"));
        serie_.id = 7;
        serie_.cleanName = QStringLiteral("Les Veilleurs");
        serie_.year = 2021;
        serie_.plot = QStringLiteral("Une ville se réveille sans souvenirs : qui veille ?");
        // The list is in order of season, with two episodes of season 0, ten of season 1 and eight
        // of season 2. From S1E9 the cards are therefore 0 for S1E9 itself, 1 for S1E10, 2 for
        // S2E1 and 3 for S2E2.
        for (qint64 n = 1; n <= 2; ++n)
            episodes_.push_back(episode(0, n));
        for (qint64 n = 1; n <= 10; ++n)
            episodes_.push_back(episode(1, n));
        for (qint64 n = 1; n <= 8; ++n)
            episodes_.push_back(episode(2, n));
        creerLeConteneur(ValeursDuConteneur{chemin(), chemin(), db_.get()}, moteurDuConteneur_);
        // The fake services are built from this fixture and keep a reference to it, so they serve
        // the series and episodes filled in above.
        donnerLesServices<Services>(fabriqueDesServicesDuLecteurProvider, *this);
    }
    // The page's services: profile 1, the series and its episodes (two seen,
    // one begun), each episode's load.
    class Services final : public LecteurFactice
    {
    public:
        explicit Services(PanneauSuivantsFenetre &t) : LecteurFactice(t.service_.get(), t.db_.get()), t_(t) {}
        std::optional<qint64> profil() override { return 1; }
        QFuture<std::optional<DonneesDuLecteur>> demander(DemandeLecteur demande) override
        {
            DonneesDuLecteur d;
            // The key is derived from the load in the request, so the data carries the key of the
            // episode that was asked for.
            d.cle = cleDuLecteur(demande.charge);
            d.serie = t_.serie_;
            d.episodes = t_.episodes_;
            return pret(std::optional<DonneesDuLecteur>(std::move(d)));
        }
        QFuture<std::optional<EtatDesEpisodesDuLecteur>> etatDesEpisodes(DemandeEtatDesEpisodesDuLecteur) override
        {
            EtatDesEpisodesDuLecteur e;
            // The watched episodes are S2E2 and S1E10, and S2E1 is 40 % seen, which gives cards 3
            // and 2 something to show. The keys have the form that charge() writes in itemKey.
            e.vus = {QStringLiteral("e:202"), QStringLiteral("e:110")};
            e.progression = {{QStringLiteral("e:201"), 0.4}};
            return pret(std::optional<EtatDesEpisodesDuLecteur>(e));
        }
        QCoro::Task<IssueDeLecture> chargerEpisode(SeriesItem, Episode e, std::optional<qint64>) override
        {
            // The id is recorded before the load is returned, so the test can see which episode
            // was requested without waiting for it to play.
            t_.chargees_.push_back(e.id);
            co_return IssueDeLecture{t_.charge(e), false};
        }

    private:
        PanneauSuivantsFenetre &t_;
    };
    void TearDown() override
    {
        // The order matters: the page goes first because it uses the services, then the container,
        // whose services hold raw pointers to the player service and the database, and then the
        // player service itself.
        page_.reset();
        fermerLeConteneur();
        // dispose() is asynchronous and is waited for, with a short run of the event loop
        // afterwards, before the object is destroyed. The test on service_ covers a set-up that
        // stopped early.
        if (service_)
            QCoro::waitFor(service_->dispose());
        QTest::qWait(300);
        service_.reset();
        EcranEveille::installer(nullptr);
        // One test switches the shared localisation object to English, so French is put back here
        // for whatever runs next.
        L10n::instance()->definirLocalesPlateforme({QStringLiteral("fr-FR")});
        AvecJournal::TearDown();
    }

    PlayLoad charge(const Episode &e) const
    {
        PlayLoad c;
        // All episodes play the same clip; they differ by their keys and ids, which is enough to
        // tell which one was opened.
        c.url = clip();
        c.title = serie_.cleanName;
        c.itemType = QStringLiteral("episode");
        c.itemKey = QStringLiteral("e:") + e.streamId;
        c.episodeId = e.id;
        c.seriesId = serie_.id;
        return c;
    }

    PlayerPageState *ouvrir(FenetreQml &f, const Episode &e)
    {
        PlayerPageState *page = creerPageDuLecteur(f, charge(e));
        if (!page)
            return nullptr;
        // The fixture takes ownership of the page and the caller gets a plain pointer, valid until
        // TearDown. The focus is forced because the tests send their keys to the window, which
        // passes them to the focused item.
        page_.reset(page);
        page->forceActiveFocus();
        return page;
    }
    const Episode &ep(qint64 s, qint64 n) const
    {
        for (const Episode &e : episodes_)
            if (e.season == s && e.episode == n)
                return e;
        // Throwing makes a wrong season or number in a test fail at once, where a reference to
        // nothing could not be returned.
        throw std::logic_error("no such episode");
    }
    // The page playing S1E9 in that language, its panel opened and faded in.
    void ouvrirLePanneau(FenetreQml &f, const QString &langue, bool parTouche, PlayerPageState *&page)
    {
        L10n::instance()->definirLocalesPlateforme({langue});
        ASSERT_TRUE(f.ok()) << f.erreurs().toStdString();
        page = ouvrir(f, ep(1, 9));
        // ASSERT macros need a void function, so the page comes back through the reference
        // parameter. They also just leave this helper, which is why callers wrap it in
        // ASSERT_NO_FATAL_FAILURE.
        ASSERT_TRUE(page);
        // The panel depends on two things that arrive separately: the episode list, seen through
        // the next episode, and the opened clip, seen through a duration above 0. Opening earlier
        // would test a half-loaded page.
        ASSERT_TRUE(attendreQue([&] { return page->contexte()._suivant().has_value(); }, 8000));
        ASSERT_TRUE(attendreQue([&] { return service_->player() && service_->player()->duree() > 0; }, 15000));
        page->ouvrirLesSuivants(parTouche);
        ASSERT_TRUE(attendreQue([&] { return f.item(QStringLiteral("carteSuivant3")) != nullptr; }));
        // The cards exist before the fade-in is over; the pause lets it finish so that captures
        // show the panel at full strength.
        QTest::qWait(400);
    }
    static QPoint centre(QQuickItem *item)
    {
        return item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint();
    }
    // The texts drawn inside the item `nom` (itself included).
    static QStringList textesVisibles(FenetreQml &f, const QString &nom)
    {
        QStringList textes;
        QQuickItem *racine = f.item(nom);
        // A missing or hidden item gives an empty list, so a contains() check fails instead of
        // finding text that nobody can see.
        if (!racine || !racine->isVisible())
            return textes;
        // findChildren leaves out the item it is called on, so the root is added by hand in case
        // it is itself a text.
        QList<QQuickItem *> items = racine->findChildren<QQuickItem *>();
        items.prepend(racine);
        for (QQuickItem *i : items)
            if (i->isVisible() && i->metaObject()->indexOfProperty("textFormat") >= 0)
                textes << i->property("text").toString();
        return textes;
    }
    static bool cadreAllume(FenetreQml &f, const QString &nom)
    {
        QQuickItem *carte = f.item(nom);
        // A card that isn't built gives false, so the function can be polled while the row is
        // still being filled.
        if (!carte)
            return false;
        // The frame is the first drawn child: a border only while focused.
        for (QQuickItem *enfant : carte->childItems())
            for (QQuickItem *petit : enfant->childItems())
                if (petit->property("border").isValid())
                    return petit->property("border").value<QObject *>()->property("width").toReal() > 0;
        return false;
    }

    // Members are destroyed in reverse order, so even without TearDown the page would go before
    // the database, the service and this QML engine.
    QQmlEngine moteurDuConteneur_;
    std::unique_ptr<PlayerService> service_;
    std::unique_ptr<TorvDb> db_;
    std::unique_ptr<PlayerPageState> page_;
    SeriesItem serie_;
    std::vector<Episode> episodes_;
    // Ids are added in the order of the requests; an empty list means that no change of episode
    // was asked for.
    std::vector<qint64> chargees_;
};

TEST_F(PanneauSuivantsFenetre, LePanneauAuClavierEnFrancais)
{
    FenetreQml f(scene);
    PlayerPageState *page = nullptr;
    ASSERT_NO_FATAL_FAILURE(ouvrirLePanneau(f, QStringLiteral("fr-FR"), true, page));
    EXPECT_TRUE(page->suivantsOuverts());
    EXPECT_TRUE(cadreAllume(f, QStringLiteral("carteSuivant1"))) << "the next episode has the focus";
    EXPECT_TRUE(textesVisibles(f, QStringLiteral("onglet0")).contains(QStringLiteral("Infos")))
        << textesVisibles(f, QStringLiteral("onglet0")).join(u'|').toStdString();
    EXPECT_TRUE(textesVisibles(f, QStringLiteral("onglet1")).contains(QStringLiteral("Suivants")))
        << textesVisibles(f, QStringLiteral("onglet1")).join(u'|').toStdString();
    EXPECT_TRUE(textesVisibles(f, QStringLiteral("puceDeSaison")).contains(QStringLiteral("Saison 1")))
        << textesVisibles(f, QStringLiteral("puceDeSaison")).join(u'|').toStdString();
    EXPECT_FALSE(cadreAllume(f, QStringLiteral("carteSuivant0")));

    // Right moves the frame along the cards.
    QTest::keyClick(f.fenetre(), Qt::Key_Right);
    // The index changes within the key press, while the drawn frame is polled on the next line
    // because it may follow later.
    EXPECT_EQ(page->suivants()._parcoursSuivants.carte, 2);
    ASSERT_TRUE(attendreQue([&] { return cadreAllume(f, QStringLiteral("carteSuivant2")); }));

    const QImage capture = capturerFenetre(f.fenetre());
    enregistrerCapture(capture, QStringLiteral("panneau_suivants_fr"));
    // The veil darkens the picture above the panel.
    const QColor voile = capture.pixelColor(640, 20);
    // The point is halfway across the window and 20 pixels from the top. A sum below 150 means an
    // average under 50 out of 255 per channel, dark even where the test picture is bright.
    EXPECT_LT(voile.red() + voile.green() + voile.blue(), 3 * 50);
    // The card of S2E1 shows its progress bar, S2E2 its watched badge.
    QQuickItem *barre = nullptr;
    // The loop keeps the last item with that name, and the assertion after it fails when there is
    // none.
    for (QQuickItem *i : f.item(QStringLiteral("carteSuivant2"))->findChildren<QQuickItem *>(QStringLiteral("progression")))
        barre = i;
    ASSERT_TRUE(barre);
    EXPECT_TRUE(barre->isVisible());
    QQuickItem *badge = f.item(QStringLiteral("carteSuivant3"))->findChild<QQuickItem *>(QStringLiteral("pastilleVu"));
    ASSERT_TRUE(badge);
    EXPECT_TRUE(badge->isVisible());

    // Moving past the right edge scrolls the row so that the focused card shows.
    QQuickItem *rangee = f.item(QStringLiteral("rangeeDesSuivants"));
    ASSERT_TRUE(rangee);
    // The position is noted before the keys are sent, since the check below compares against it.
    const double avant = rangee->property("contentX").toDouble();
    for (int i = 0; i < 4; ++i)
        QTest::keyClick(f.fenetre(), Qt::Key_Right);
    EXPECT_EQ(page->suivants()._parcoursSuivants.carte, 6);
    // Two conditions together: the row has really moved by more than 100 pixels, and the right
    // edge of card 6, in the row's own coordinates, lies within its width. The card is looked up
    // on each poll because it may be created while the row scrolls.
    ASSERT_TRUE(attendreQue([&] {
        QQuickItem *carte = f.item(QStringLiteral("carteSuivant6"));
        return carte && rangee->property("contentX").toDouble() > avant + 100
               && carte->mapToItem(rangee, QPointF(carte->width(), 0)).x() <= rangee->width();
    }));

    // Up reaches the season chip; Left twice then Return selects "Infos".
    QTest::keyClick(f.fenetre(), Qt::Key_Up);
    // The header counts "Infos" as 0, "Suivants" as 1 and the season chip as 2, so two steps to
    // the left end on "Infos".
    EXPECT_EQ(page->suivants()._parcoursSuivants.viseeOnglets, 2);
    QTest::keyClick(f.fenetre(), Qt::Key_Left);
    QTest::keyClick(f.fenetre(), Qt::Key_Left);
    QTest::keyClick(f.fenetre(), Qt::Key_Return);
    EXPECT_EQ(page->suivants()._parcoursSuivants.onglet, OngletSuivants::infos);
    ASSERT_TRUE(attendreQue([&] { return f.item(QStringLiteral("infosDesSuivants"))
                                         && f.item(QStringLiteral("infosDesSuivants"))->isVisible(); }));
    QTest::qWait(100);
    enregistrerCapture(capturerFenetre(f.fenetre()), QStringLiteral("panneau_suivants_infos_fr"));

    // Escape closes; the fade-out unmounts the panel.
    QTest::keyClick(f.fenetre(), Qt::Key_Escape);
    // The open state drops at once while the panel stays mounted for its fade-out, so the
    // unmounting is polled separately.
    EXPECT_FALSE(page->suivantsOuverts());
    ASSERT_TRUE(attendreQue([&] { return !page->suivantsMontes(); }));
    EXPECT_EQ(f.item(QStringLiteral("carteSuivant1")), nullptr);
    // Moving among the cards and tabs must not request an episode.
    EXPECT_TRUE(chargees_.empty());
}

TEST_F(PanneauSuivantsFenetre, LeDernierEpisodeFermeLaRangee)
{
    L10n::instance()->definirLocalesPlateforme({QStringLiteral("fr-FR")});
    FenetreQml f(scene);
    ASSERT_TRUE(f.ok()) << f.erreurs().toStdString();
    // S2E8 ends the list, so there is no next episode to wait for; the test waits for the duration
    // and then for the end-of-series item.
    PlayerPageState *page = ouvrir(f, ep(2, 8));
    ASSERT_TRUE(page);
    ASSERT_TRUE(attendreQue([&] { return service_->player() && service_->player()->duree() > 0; }, 15000));
    page->ouvrirLesSuivants(true);
    ASSERT_TRUE(attendreQue([&] { return f.item(QStringLiteral("finDeSerie")) != nullptr; }, 5000));
    QTest::qWait(400);
    EXPECT_TRUE(textesVisibles(f, QStringLiteral("finDeSerie")).contains(QStringLiteral("Dernier épisode de la série")))
        << textesVisibles(f, QStringLiteral("finDeSerie")).join(u'|').toStdString();
    // The chip shows the season of the playing episode, even though no card follows it.
    EXPECT_TRUE(textesVisibles(f, QStringLiteral("puceDeSaison")).contains(QStringLiteral("Saison 2")))
        << textesVisibles(f, QStringLiteral("puceDeSaison")).join(u'|').toStdString();
    EXPECT_TRUE(chargees_.empty());
}

TEST_F(PanneauSuivantsFenetre, UnClicSurUneCarteOuvreCetEpisodeEnAnglais)
{
    FenetreQml f(scene);
    PlayerPageState *page = nullptr;
    // Passing false opens the panel as a pointer would, so no card should be framed.
    ASSERT_NO_FATAL_FAILURE(ouvrirLePanneau(f, QStringLiteral("en-GB"), false, page));
    EXPECT_FALSE(cadreAllume(f, QStringLiteral("carteSuivant1"))) << "no frame after a pointer opening";
    enregistrerCapture(capturerFenetre(f.fenetre()), QStringLiteral("panneau_suivants_en"));

    QQuickItem *carte = f.item(QStringLiteral("carteSuivant3"));
    // The click lands a quarter of the card's height above its centre, which is still well inside
    // the card.
    QTest::mouseClick(f.fenetre(), Qt::LeftButton, Qt::NoModifier, centre(carte) - QPoint(0, carte->height() / 4));
    EXPECT_FALSE(page->suivantsOuverts());
    // The panel closes during the click, but the request for the episode is made asynchronously
    // and has to be waited for.
    ASSERT_TRUE(attendreQue([&] { return !chargees_.empty(); }, 5000));
    // Card 3 is S2E2, three places after S1E9 in the list. Comparing the whole vector also rules
    // out a second request.
    EXPECT_EQ(chargees_, std::vector<qint64>{ep(2, 2).id});
}

TEST_F(PanneauSuivantsFenetre, LeMotEpisodesOuvreLePanneauEtRetombeSurLuiAuRetour)
{
    L10n::instance()->definirLocalesPlateforme({QStringLiteral("fr-FR")});
    FenetreQml f(scene);
    ASSERT_TRUE(f.ok()) << f.erreurs().toStdString();
    PlayerPageState *page = ouvrir(f, ep(1, 9));
    ASSERT_TRUE(page);
    ASSERT_TRUE(attendreQue([&] { return page->contexte()._suivant().has_value(); }, 8000));
    ASSERT_TRUE(attendreQue([&] { return service_->player() && service_->player()->duree() > 0; }, 15000));
    // The word's position is looked up rather than written in, so the test doesn't depend on which
    // other words the line holds.
    const int episodes = indiceDuMot(page, MotDeLaLigne::episodes);
    ASSERT_GE(episodes, 0);

    // Down reaches the words; Left walks to "Épisodes"; Return opens the panel.
    QTest::keyClick(f.fenetre(), Qt::Key_Down);
    ASSERT_EQ(page->commandes()._pupitre.lieu, LieuFocus::pastille);
    // The walk is limited to eight steps: if the word can't be reached, the assertion below fails
    // instead of the loop running forever.
    for (int i = 0; i < 8 && page->commandes()._pupitre.mot != episodes; ++i)
        QTest::keyClick(f.fenetre(), Qt::Key_Left);
    ASSERT_EQ(page->commandes()._pupitre.mot, episodes);
    QTest::keyClick(f.fenetre(), Qt::Key_Return);
    EXPECT_TRUE(page->suivantsOuverts());
    ASSERT_TRUE(attendreQue([&] { return f.item(QStringLiteral("carteSuivant1")) != nullptr; }));
    EXPECT_TRUE(attendreQue([&] { return cadreAllume(f, QStringLiteral("carteSuivant1")); }))
        << "opened by a key, the next episode has the focus";

    // Back closes it and the focus is on its word again.
    QTest::keyClick(f.fenetre(), Qt::Key_Escape);
    EXPECT_FALSE(page->suivantsOuverts());
    EXPECT_EQ(page->commandes()._pupitre.lieu, LieuFocus::pastille);
    // Closing has to restore both the place and the word, or the next Return would act on
    // something else.
    EXPECT_EQ(page->commandes()._pupitre.mot, episodes);

    // A tap on the word opens it without a frame; a second tap closes it.
    page->toucherUnMot(episodes);
    EXPECT_TRUE(page->suivantsOuverts());
    // toucherUnMot is called directly instead of through a mouse click; the same call opens the
    // panel when it is closed and closes it when it is open.
    page->toucherUnMot(episodes);
    EXPECT_FALSE(page->suivantsOuverts());
    EXPECT_TRUE(chargees_.empty());
}

} // namespace
