// labels: ui media
// Watching a series in a real window on the real engine: 60 s episode clips
// whose last chapter is the credits. The card comes with the credits, counts
// down and opens the next episode by itself; OK and a click on the pill open
// it at once; Back and the secondary button let the credits play; a narrow
// window turns the secondary button into a round ×; the skip button shows
// during the intro and jumps over it on S or a click, and never grows past
// the offers' width in a narrow window; Shift+S stores the
// series' intro end in the real key-value table with a point; skip times
// answered late for the previous episode are dropped.
#include "core/db.h"
#include "core/journal.h"
#include "data/demandes/demandes_lecteur.h"
#include "design/polices.h"
#include "features/player/intro_de_la_page.h"
#include "features/player/player_page.h"
#include "l10n/localisation.h"
#include "platform/ecran_eveille.h"
#include "platform/focus_crochets_gui.h"
#include "player/moteur_mpv.h"
#include "player/player_service.h"
#include "player/soustitres_quelso.h"
#include "support/capture_gui.h"
#include "support/clips_media.h"
#include "support/fenetre_qml_gui.h"
#include "support/journal_de_test.h"
#include "support/lecteur_factice.h"
#include "support/page_du_lecteur_gui.h"
#include "support/temps_simule.h"

#include <QLocale>
#include <QPromise>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQmlProperty>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

using namespace quelso;
using namespace quelso::test;
using namespace std::chrono_literals;

namespace {

const QByteArray scene = sceneDuLecteur(960, 540);

Episode episode(qint64 id, qint64 saison, qint64 numero, const QString &titre = {})
{
    Episode e;
    e.id = id;
    e.seriesPk = 7;
    e.season = saison;
    e.episode = numero;
    e.streamId = QString::number(id);
    if (!titre.isEmpty())
        e.title = titre;
    return e;
}

class OffresDuLecteur : public AvecJournal
{
protected:
    static QString &clip()
    {
        static QString chemin;
        return chemin;
    }
    // One chapter over the whole episode: only the skip times tell the intro.
    static QString &clipDUnBloc()
    {
        static QString chemin;
        return chemin;
    }
    static void SetUpTestSuite()
    {
        // Made once for the suite: an episode whose credits start at 50 s.
        static QTemporaryDir dossier;
        OptionsDeClip o;
        o.dureeS = 60;
        o.pistesAudio = 1;
        o.video = QStringLiteral("testsrc=size=320x180:rate=10");
        o.chapitresTitres = {{0, QStringLiteral("Episode")}, {50, QStringLiteral("Credits")}};
        clip() = fabriquerClip(dossier.path(), QStringLiteral("episode.mp4"), o);
        o.chapitresTitres = {{0, QStringLiteral("Partie")}};
        clipDUnBloc() = fabriquerClip(dossier.path(), QStringLiteral("bloc.mp4"), o);
    }

    void SetUp() override
    {
        AvecJournal::SetUp();
        enregistrerPolices();
        EcranEveille::installer(std::make_unique<EcranEveilleFactice>());
        service_ = std::make_unique<PlayerService>(
            [] { return std::make_unique<MoteurMpv>(QList<std::pair<QByteArray, QByteArray>>{{"ao", "null"}}); },
            std::nullopt);
        db_ = TorvDb::open(chemin() + QStringLiteral("/torv.db"));
        db_->setKv(QStringLiteral("pref.auto_next_delay"), QStringLiteral("3"));
        serie_.id = 7;
        serie_.cleanName = QStringLiteral("La Série");
        // Specials first, then two seasons.
        episodes_ = {episode(100, 0, 1), episode(101, 1, 1), episode(102, 1, 2, QStringLiteral("Le retour")),
                     episode(103, 2, 1)};
        creerLeConteneur(ValeursDuConteneur{chemin(), chemin(), db_.get()}, moteurDuConteneur_);
        donnerLesServices<Services>(fabriqueDesServicesDuLecteurProvider, *this);
    }
    // The page's services: the series and its episodes, each episode's load
    // and skip times (some answered late).
    class Services final : public LecteurFactice
    {
    public:
        explicit Services(OffresDuLecteur &t) : LecteurFactice(t.service_.get(), t.db_.get()), t_(t) {}
        QFuture<std::optional<DonneesDuLecteur>> demander(DemandeLecteur demande) override
        {
            QPromise<std::optional<DonneesDuLecteur>> p;
            p.start();
            DonneesDuLecteur d;
            d.cle = cleDuLecteur(demande.charge);
            d.serie = t_.serie_;
            d.episodes = t_.episodes_;
            p.addResult(std::optional<DonneesDuLecteur>(std::move(d)));
            p.finish();
            return p.future();
        }
        QCoro::Task<IssueDeLecture> chargerEpisode(SeriesItem, Episode e, std::optional<qint64>) override
        {
            t_.chargees_.push_back(e.id);
            co_return IssueDeLecture{t_.charge(e), false};
        }
        QCoro::Task<std::optional<TempsDeSaut>> sauts(Episode e, SeriesItem) override
        {
            // Everything is read before the wait: the answer may come late,
            // after the page and its services.
            const auto retard = t_.retardDesSauts_.find(e.id);
            const std::chrono::milliseconds delai = retard == t_.retardDesSauts_.end() ? 0ms : retard->second;
            const auto propre = t_.sautsParEpisode_.find(e.id);
            const std::optional<TempsDeSaut> reponse =
                propre == t_.sautsParEpisode_.end() ? t_.sauts_ : std::optional<TempsDeSaut>(propre->second);
            t_.sautsDemandes_.push_back(e.id);
            std::vector<qint64> *repondus = &t_.sautsRepondus_;
            if (delai > 0ms)
                co_await Sommeil{delai};
            repondus->push_back(e.id);
            co_return reponse;
        }

    private:
        OffresDuLecteur &t_;
    };
    void TearDown() override
    {
        page_.reset();
        fermerLeConteneur();
        if (service_)
            QCoro::waitFor(service_->dispose());
        // The engine's property reads still in flight finish before the
        // service goes (they resume on the service).
        QTest::qWait(300);
        service_.reset();
        EcranEveille::installer(nullptr);
        L10n::instance()->definirLocalesPlateforme({QStringLiteral("fr-FR")});
        AvecJournal::TearDown();
    }

    PlayLoad charge(const Episode &e) const
    {
        PlayLoad c;
        c.url = unBloc_ ? clipDUnBloc() : clip();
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
        page_.reset(page);
        return page;
    }
    double position() const
    {
        MoteurLecteur *m = service_->player();
        return m ? m->position() : -1;
    }
    // Plays from `s` once the engine knows the file.
    void allerA(PlayerPageState *page, double s)
    {
        // The clip's chapters too: the credits chapter places the card.
        ASSERT_TRUE(attendreQue([&] {
            return service_->player() && service_->player()->duree() > 0 && !service_->chapitres().isEmpty();
        }, 15000));
        Q_UNUSED(page);
        QCoro::waitFor(service_->seekTo(std::chrono::milliseconds(static_cast<qint64>(s * 1000))));
        ASSERT_TRUE(attendreQue([&] { return std::abs(position() - s) < 2; }, 5000));
    }
    std::optional<qint64> episodeEnCours() const
    {
        return service_->chargeCourante() ? service_->chargeCourante()->episodeId : std::nullopt;
    }
    VueDeLaCarteDeSuite carte(PlayerPageState *page) const { return page->carteDeSuite(); }
    static QPoint centre(QQuickItem *item)
    {
        return item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint();
    }

    QQmlEngine moteurDuConteneur_;
    std::unique_ptr<PlayerService> service_;
    std::unique_ptr<TorvDb> db_;
    std::unique_ptr<PlayerPageState> page_;
    SeriesItem serie_;
    std::vector<Episode> episodes_;
    std::optional<TempsDeSaut> sauts_;
    // The skip-time service's own answer and delay for some episodes.
    std::map<qint64, TempsDeSaut> sautsParEpisode_;
    std::map<qint64, std::chrono::milliseconds> retardDesSauts_;
    std::vector<qint64> sautsDemandes_, sautsRepondus_;
    std::vector<qint64> chargees_;
    bool unBloc_ = false;
};

TEST_F(OffresDuLecteur, LaCarteDuGeneriqueCompteEtOuvreLEpisodeSuivant)
{
    L10n::instance()->definirLocalesPlateforme({QStringLiteral("fr-FR")});
    FenetreQml f(scene);
    ASSERT_TRUE(f.ok()) << f.erreurs().toStdString();
    PlayerPageState *page = ouvrir(f, episodes_[1]);
    ASSERT_TRUE(page);
    // Specials sort first: S1E1's previous is the special, its next S1E2.
    ASSERT_TRUE(attendreQue([&] { return page->contexte()._suivant().has_value(); }));
    EXPECT_EQ(page->contexte()._suivant()->first.id, 102);
    EXPECT_EQ(page->contexte()._precedent()->first.id, 100);

    allerA(page, 47);
    ASSERT_TRUE(attendreQue([&] { return carte(page).present; }, 6000));
    EXPECT_GE(position(), 49.5);
    const VueDeLaCarteDeSuite c = carte(page);
    EXPECT_EQ(c.secondaire, QStringLiteral("Regarder le générique"));
    EXPECT_EQ(c.mot, QStringLiteral("Épisode 2"));
    EXPECT_EQ(c.detail, QStringLiteral("dans 3 s"));
    EXPECT_EQ(c.sousTitre, QStringLiteral("Saison 1 · Épisode 2 — Le retour"));
    QQuickItem *vue = f.item(QStringLiteral("carteDeSuite"));
    ASSERT_TRUE(vue);
    EXPECT_TRUE(vue->isVisible());
    const QImage capture = capturerFenetre(f.fenetre());
    enregistrerCapture(capture, QStringLiteral("carte_de_suite_fr"));

    ASSERT_TRUE(attendreQue([&] { return episodeEnCours() == 102; }, 8000));
    EXPECT_EQ(chargees_, (std::vector<qint64>{102}));
    EXPECT_TRUE(attendreQue([&] { return journalContient(QStringLiteral("lecteur: suite proposee")); }));
    EXPECT_TRUE(journalContient(QStringLiteral("lecteur: suite lancee (decompte echu)")));
    // The new episode's place: S1E2's next is S2E1, whose word carries the season.
    ASSERT_TRUE(attendreQue([&] { return page->contexte()._suivant() && page->contexte()._suivant()->first.id == 103; }));
    EXPECT_FALSE(carte(page).present);
}

TEST_F(OffresDuLecteur, OkEtRetourSurLaCarteAuClavierEtALaSouris)
{
    L10n::instance()->definirLocalesPlateforme({QStringLiteral("en-GB")});
    db_->setKv(QStringLiteral("pref.auto_next"), QStringLiteral("false"));
    FenetreQml f(scene);
    ASSERT_TRUE(f.ok()) << f.erreurs().toStdString();
    PlayerPageState *page = ouvrir(f, episodes_[2]);
    ASSERT_TRUE(page);
    ASSERT_TRUE(attendreQue([&] { return page->contexte()._suivant().has_value(); }));
    allerA(page, 49);
    ASSERT_TRUE(attendreQue([&] { return carte(page).present; }, 6000));
    const VueDeLaCarteDeSuite c = carte(page);
    EXPECT_EQ(c.mot, QStringLiteral("S2 · Episode 1"));
    EXPECT_EQ(c.secondaire, QStringLiteral("Watch credits"));
    // Auto-next off: no countdown.
    EXPECT_EQ(c.detail, QString());
    EXPECT_EQ(c.cible, 0);
    enregistrerCapture(capturerFenetre(f.fenetre()), QStringLiteral("carte_de_suite_en"));

    // Back lets the credits play.
    page->forceActiveFocus();
    f.taper(Qt::Key_Escape);
    ASSERT_TRUE(attendreQue([&] { return !carte(page).present; }));
    EXPECT_TRUE(journalContient(QStringLiteral("lecteur: suite ecartee (regarder le generique)")));

    // Going back before the window brings the card again; a click on the
    // secondary button dismisses it too; OK opens the next episode.
    allerA(page, 40);
    allerA(page, 49);
    ASSERT_TRUE(attendreQue([&] { return carte(page).present; }, 6000));
    QQuickItem *secondaire = f.item(QStringLiteral("zoneSecondaire"));
    ASSERT_TRUE(secondaire);
    QTest::mouseClick(f.fenetre(), Qt::LeftButton, Qt::NoModifier, centre(secondaire));
    ASSERT_TRUE(attendreQue([&] { return !carte(page).present; }));

    allerA(page, 40);
    allerA(page, 49);
    ASSERT_TRUE(attendreQue([&] { return carte(page).present; }, 6000));
    page->forceActiveFocus();
    f.taper(Qt::Key_Return);
    ASSERT_TRUE(attendreQue([&] { return episodeEnCours() == 103; }, 5000));
    EXPECT_TRUE(journalContient(QStringLiteral("lecteur: suite lancee (ok sur la carte)")));
}

TEST_F(OffresDuLecteur, UneFenetreEtroiteRendLaCarteCompacteEtUnClicSurLaPiluleLance)
{
    L10n::instance()->definirLocalesPlateforme({QStringLiteral("fr-FR")});
    db_->setKv(QStringLiteral("pref.auto_next"), QStringLiteral("false"));
    FenetreQml f(scene);
    ASSERT_TRUE(f.ok()) << f.erreurs().toStdString();
    f.fenetre()->resize(330, 240);
    PlayerPageState *page = ouvrir(f, episodes_[1]);
    ASSERT_TRUE(page);
    ASSERT_TRUE(attendreQue([&] { return page->contexte()._suivant().has_value(); }));
    allerA(page, 49);
    ASSERT_TRUE(attendreQue([&] { return carte(page).present; }, 6000));
    ASSERT_TRUE(attendreQue([&] { return page->width() < 400; })) << page->width();
    EXPECT_TRUE(carte(page).compact)
        << page->width() << " " << carte(page).largeurMax;
    QQuickItem *croix = f.item(QStringLiteral("ecarterLOffre"));
    ASSERT_TRUE(croix);
    // The theme's tooltip, declared inside the cross.
    QObject *bulle = nullptr;
    for (QObject *enfant : croix->children())
        if (enfant->inherits("QQuickToolTip"))
            bulle = enfant;
    ASSERT_TRUE(bulle);
    EXPECT_EQ(bulle->property("text").toString(), QStringLiteral("Regarder le générique"));
    enregistrerCapture(capturerFenetre(f.fenetre()), QStringLiteral("carte_compacte_fr"));
    QQuickItem *pilule = f.item(QStringLiteral("zonePleine"));
    ASSERT_TRUE(pilule);
    QTest::mouseClick(f.fenetre(), Qt::LeftButton, Qt::NoModifier, centre(pilule));
    ASSERT_TRUE(attendreQue([&] { return episodeEnCours() == 102; }, 5000));
}

TEST_F(OffresDuLecteur, LeBoutonPasserSauteLIntroEtMajSCaleLaFin)
{
    L10n::instance()->definirLocalesPlateforme({QStringLiteral("fr-FR")});
    TempsDeSaut s;
    s.opStart = 12;
    s.opEnd = 30;
    s.edStart = 50;
    sauts_ = s;
    unBloc_ = true;
    FenetreQml f(scene);
    ASSERT_TRUE(f.ok()) << f.erreurs().toStdString();
    PlayerPageState *page = ouvrir(f, episodes_[1]);
    ASSERT_TRUE(page);
    ASSERT_TRUE(attendreQue([&] { return page->sauts().has_value(); }));
    // The timeline marks the intro and the credits; the offer waits for 2 s.
    allerA(page, 0.5);
    if (position() < 1.9) {
        EXPECT_FALSE(page->passerIntroVisible());
    }
    EXPECT_TRUE(attendreQue([&] {
        const ReperesBarre r = page->reperes();
        return r.intro && r.generique == 50;
    }));
    allerA(page, 20);
    ASSERT_TRUE(attendreQue([&] { return page->passerIntroVisible(); }));
    QQuickItem *bouton = f.item(QStringLiteral("boutonPasser"));
    ASSERT_TRUE(bouton);
    ASSERT_TRUE(attendreQue([&] { return bouton->opacity() > 0.99; }));
    enregistrerCapture(capturerFenetre(f.fenetre()), QStringLiteral("passer_l_intro_fr"));
    QTest::mouseClick(f.fenetre(), Qt::LeftButton, Qt::NoModifier, centre(f.item(QStringLiteral("zonePasser"))));
    ASSERT_TRUE(attendreQue([&] { return position() >= 29.9; }));
    EXPECT_EQ(page->messageFlash(), QStringLiteral("Intro passée"));
    ASSERT_TRUE(attendreQue([&] { return !page->passerIntroVisible(); }));

    // S from the intro, by key.
    allerA(page, 15);
    ASSERT_TRUE(attendreQue([&] { return page->passerIntroVisible(); }));
    page->forceActiveFocus();
    f.taper(Qt::Key_S);
    ASSERT_TRUE(attendreQue([&] { return position() >= 29.9; }));

    // Shift+S under a French locale stores the end with a point.
    const QLocale avant;
    QLocale::setDefault(QLocale(QLocale::French, QLocale::France));
    allerA(page, 35);
    f.taper(Qt::Key_S, Qt::ShiftModifier);
    QLocale::setDefault(avant);
    const std::optional<QString> stocke = db_->getKv(QStringLiteral("intro_end:7"));
    ASSERT_TRUE(stocke);
    EXPECT_TRUE(stocke->contains(u'.')) << stocke->toStdString();
    EXPECT_FALSE(stocke->contains(u','));
    EXPECT_NEAR(stocke->toDouble(), page->finDIntroApprise().value_or(0), 0.051);
    EXPECT_EQ(page->messageFlash(), QStringLiteral("Fin d'intro calée pour cette série (Maj+S)"));
}

TEST_F(OffresDuLecteur, DansUneFenetreEtroiteLeBoutonPasserTientDansLaLargeurDesOffres)
{
    L10n::instance()->definirLocalesPlateforme({QStringLiteral("fr-FR")});
    TempsDeSaut s;
    s.opStart = 12;
    s.opEnd = 30;
    sauts_ = s;
    unBloc_ = true;
    FenetreQml f(scene);
    ASSERT_TRUE(f.ok()) << f.erreurs().toStdString();
    f.fenetre()->resize(200, 200);
    PlayerPageState *page = ouvrir(f, episodes_[1]);
    ASSERT_TRUE(page);
    ASSERT_TRUE(attendreQue([&] { return page->sauts().has_value(); }));
    ASSERT_TRUE(attendreQue([&] { return page->width() < 250; })) << page->width();
    allerA(page, 20);
    ASSERT_TRUE(attendreQue([&] { return page->passerIntroVisible(); }));
    QQuickItem *bouton = f.item(QStringLiteral("boutonPasser"));
    QQuickItem *libelle = f.item(QStringLiteral("libellePasser"));
    ASSERT_TRUE(bouton && libelle);
    ASSERT_TRUE(attendreQue([&] { return bouton->opacity() > 0.99; }));
    const PlaceDesOffres place = page->placeDesOffres();
    const double largeurMax = place.largeurMax;
    // The window is narrow enough that the whole label would not fit.
    ASSERT_GT(libelle->implicitWidth() + 2 * place.retrait, largeurMax);
    EXPECT_LE(bouton->width(), largeurMax + 0.5);
    // What is drawn stays inside the button: the label elides.
    const QRectF dessin = libelle->mapRectToItem(bouton, QRectF(0, 0, libelle->width(), libelle->height()));
    EXPECT_LE(dessin.right(), bouton->width() + 0.5);
    EXPECT_TRUE(libelle->property("truncated").toBool());
    // Its right edge stays on the edge's right margin.
    EXPECT_NEAR(bouton->mapToScene(QPointF(bouton->width(), 0)).x(),
                page->width() - place.droite, 1);
    enregistrerCapture(capturerFenetre(f.fenetre()), QStringLiteral("passer_l_intro_etroit_fr"));
}

TEST_F(OffresDuLecteur, LesTempsDeSautDeLEpisodePrecedentArrivesEnRetardSontIgnores)
{
    TempsDeSaut premier;
    premier.opStart = 12;
    premier.opEnd = 30;
    TempsDeSaut suivant;
    suivant.opStart = 3;
    suivant.opEnd = 9;
    sautsParEpisode_ = {{101, premier}, {102, suivant}};
    retardDesSauts_ = {{101, 6000ms}};
    unBloc_ = true;
    FenetreQml f(scene);
    ASSERT_TRUE(f.ok()) << f.erreurs().toStdString();
    PlayerPageState *page = ouvrir(f, episodes_[1]);
    ASSERT_TRUE(page);
    ASSERT_TRUE(attendreQue([&] { return page->contexte()._suivant().has_value(); }));
    allerA(page, 5);
    ASSERT_TRUE(sautsRepondus_.empty()) << "the first answer came too early for the test";
    page->playNeighborEpisode(EpisodeEtSerie{episodes_[2], serie_});
    ASSERT_TRUE(attendreQue([&] { return episodeEnCours() == 102; }, 5000));
    ASSERT_TRUE(attendreQue([&] { return page->sauts() == std::optional<TempsDeSaut>(suivant); }));
    // The answers for the first episode come now, and change nothing.
    ASSERT_TRUE(attendreQue([&] {
        return std::ranges::count(sautsRepondus_, 101) == std::ranges::count(sautsDemandes_, 101);
    }, 10000));
    QTest::qWait(100);
    EXPECT_EQ(page->sauts(), std::optional<TempsDeSaut>(suivant));
}

TEST_F(OffresDuLecteur, LesRepliquesMontentAuDessusDeLHabillageEtRedescendent)
{
    FenetreQml f(scene);
    ASSERT_TRUE(f.ok()) << f.erreurs().toStdString();
    PlayerPageState *page = ouvrir(f, episodes_[1]);
    ASSERT_TRUE(page);
    auto *rendu = qobject_cast<SoustitresQuelso *>(f.item(QStringLiteral("soustitres")));
    ASSERT_TRUE(rendu);
    allerA(page, 5);
    // Shown chrome: the lines stand on the floor the timeline edge gives.
    page->setHabillageMontre(true);
    ASSERT_TRUE(page->habillageMonte());
    // The lowest position, 5 % of the height, lies under the timeline.
    EXPECT_GT(rendu->remontee(), 0);
    EXPECT_NEAR(page->_remonteeDeLaReplique(), rendu->remontee(), 1e-9);
    // Hidden chrome: back down, never below.
    page->setHabillageMontre(false);
    EXPECT_EQ(rendu->remontee(), 0);
    // A taller window moves the floor with it while the chrome shows.
    page->setHabillageMontre(true);
    const double avant = rendu->remontee();
    f.fenetre()->resize(1280, 720);
    ASSERT_TRUE(attendreQue([&] { return page->height() == 720; }));
    EXPECT_NEAR(rendu->remontee(), page->_remonteeDeLaReplique(), 1e-9);
    EXPECT_NE(rendu->remontee(), avant);
}

} // namespace
