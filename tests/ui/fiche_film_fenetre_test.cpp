// labels: ui
// The film page on a real window under Xvfb: the hero and the action row from
// a preloaded record in its first frame, the rows one frame later, the play
// button pressed with the keyboard and the cast reached with Down, the
// not-found state and its search button clicked, the page of a title the
// metadata service does not know, and a download of the film followed on the
// page to its notice; screenshots in French and English.
#include "app/conteneur_de_l_application.h"
#include "app/couches.h"
#include "app/suite_du_demarrage.h"
#include "app/redirection.h"
#include "app/router.h"
#include "core/horloge.h"
#include "data/etat/entrees.h"
#include "data/etat/memoires.h"
#include "features/detail/movie_detail_page.h"
#include "widgets/ouverture_des_fiches.h"
#include "platform/focus_crochets_gui.h"
#include "platform/horloge_images_gui.h"
#include "support/banc_de_fiche_film.h"
#include "support/boucle_du_fil.h"
#include "support/capture_gui.h"
#include "support/executeur_retenu.h"
#include "support/fenetre_qml_gui.h"
#include "support/interface_de_test.h"
#include "support/oeuvres_de_test.h"
#include "support/scene_du_navigateur.h"
#include "support/serveur_http.h"
#include "support/textes_visibles_gui.h"

#include "core/ouvreur_secrets.h"
#include "data/telechargements/download_manager.h"
#include "platform/coffre_secret.h"

#include <httplib.h>

#include <QCoreApplication>
#include <QQmlEngine>
#include <QPointer>
#include <QPromise>
#include <QRegularExpression>
#include <QTest>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

using namespace quelso;
namespace {

// Whether the entrances on the way to the item have ended: every fade above
// it is whole (the block's rise goes with its fade). Animations advance by
// frames, which a crowded machine draws late: waited for, never timed.
bool entreeFinie(const QQuickItem *item)
{
    if (!item)
        return false;
    for (const QQuickItem *i = item; i; i = i->parentItem())
        if (i->opacity() < 1.0)
            return false;
    return true;
}

using test::ExecuteurRetenu;

constexpr const char *kScene = R"(
import QtQuick
import Quelso
Window {
    width: 1180; height: 740; visible: true; color: "#0B0A0F"
    // Built once the test's frame clock is in place.
    Loader {
        objectName: "chargeur"; anchors.fill: parent; active: false; focus: true
        sourceComponent: MovieDetailPage { objectName: "page"; pk: %1; focus: true }
    }
})";

// The same page in the living-room display, at its scale.
constexpr const char *kSceneSalon = R"(
import QtQuick
import Quelso
Window {
    width: 1180; height: 740; visible: true; color: "#0B0A0F"
    TorvSalon {
        anchors.fill: parent
        salon: true
        facteur: Theme.k(width, height, true)
        Loader {
            objectName: "chargeur"; anchors.fill: parent; active: false; focus: true
            sourceComponent: MovieDetailPage { objectName: "page"; pk: %1; focus: true }
        }
    }
})";

FicheFilm ficheComplete(qint64 pk)
{
    FicheFilm f;
    VodItem v;
    v.id = pk;
    v.streamId = QStringLiteral("77");
    v.cleanName = QStringLiteral("Le Grand Voyage");
    v.groupKey = QStringLiteral("le grand voyage");
    v.year = 2021;
    v.versionLabel = QStringLiteral("FR 1080p");
    v.container = QStringLiteral("mkv");
    f.demande = v;
    f.version = v;
    f.versions = {v};
    TmdbInfo info;
    info.tmdbId = 5;
    info.overview = QStringLiteral("Deux sœurs traversent le pays <b>en train</b> pour retrouver leur père.");
    info.rating = 7.4;
    info.genres = {QStringLiteral("Drame"), QStringLiteral("Aventure"), QStringLiteral("Famille")};
    info.runtime = 112;
    info.versionDetails = 1;
    info.trailers = {{QStringLiteral("abc"), QStringLiteral("Bande-annonce")}};
    info.director = QStringLiteral("Jeanne Réal");
    for (int i = 1; i <= 11; ++i)
        info.cast.append({QStringLiteral("Acteur %1").arg(i), QStringLiteral("Rôle %1").arg(i), std::nullopt});
    info.pays = {QStringLiteral("France")};
    f.tmdb = {true, maintenantLocal().toSecsSinceEpoch(), info};
    return f;
}

// The full record with similar films below the fold.
FicheFilm ficheAvecSimilaires(qint64 pk)
{
    FicheFilm f = ficheComplete(pk);
    for (int i = 1; i <= 3; ++i) {
        VodItem s;
        s.id = 500 + i;
        s.streamId = QString::number(500 + i);
        s.cleanName = QStringLiteral("Voisin %1").arg(i);
        s.groupKey = QStringLiteral("voisin %1").arg(i);
        s.year = 2015 + i;
        f.similaires.push_back(s);
    }
    return f;
}

class FicheFilmFenetre : public test::BancDeFicheFilm {
protected:
    void SetUp() override
    {
        monter([](QString, QString, std::optional<qint64>) -> QCoro::Task<std::optional<TmdbInfo>> {
            co_return std::nullopt;
        });
    }
    void TearDown() override
    {
        fermer();
        demonter();
    }
    void fermer()
    {
        poserHorlogeDImages(nullptr);
        fenetre_.reset();
    }
    void ouvrir(qint64 pk, bool salon = false)
    {
        fermer();
        fenetre_ = std::make_unique<test::FenetreQml>(QString::fromLatin1(salon ? kSceneSalon : kScene).arg(pk).toUtf8());
        ASSERT_TRUE(fenetre_->ok()) << fenetre_->erreurs().toStdString();
        poserHorlogeDImages(new HorlogeDImagesQt(fenetre_->fenetre()));
        item("chargeur")->setProperty("active", true);
        ASSERT_TRUE(item("page"));
    }
    // The page pushed on the program's navigator, as a card opens it.
    void ouvrirDansLeNavigateur(qint64 pk, const QString &titre)
    {
        fermer();
        fenetre_ = std::make_unique<test::FenetreQml>(test::kSceneDuNavigateur);
        ASSERT_TRUE(fenetre_->ok()) << fenetre_->erreurs().toStdString();
        poserHorlogeDImages(new HorlogeDImagesQt(fenetre_->fenetre()));
        item("chargeur")->setProperty("active", true);
        VodItem film;
        film.id = pk;
        film.cleanName = titre;
        auto ouverture = ouvrirFicheFilm(nullptr, film);
        ASSERT_TRUE(test::attendreQue([&] { return item("ficheFilm") != nullptr; }, 10000));
    }
    QQuickItem *item(const char *nom) const { return fenetre_->item(QString::fromUtf8(nom)); }
    MovieDetailPageState *etat() const
    {
        QQuickItem *page = item("page") ? item("page") : item("ficheFilm");
        return page ? page->findChild<MovieDetailPageState *>() : nullptr;
    }
    bool focusDans(QQuickItem *i) const
    {
        QQuickItem *f = fenetre_->focus();
        return i && f && (f == i || i->isAncestorOf(f));
    }

    std::unique_ptr<test::FenetreQml> fenetre_;
};

TEST_F(FicheFilmFenetre, PrechargeeAuPremierEcranPuisLesRangees)
{
    for (const char *langueDuTest : {"fr", "en"}) {
        langue(langueDuTest);
        const bool fr = QLatin1String(langueDuTest) == QLatin1String("fr");
        k().lire(memoireFichesProvider).garder(cleFilm(k(), 42), ficheComplete(42));
        ouvrir(42);
        MovieDetailPageState *e = etat();
        ASSERT_TRUE(e);
        EXPECT_EQ(e->etat(), u"complet");
        EXPECT_EQ(envoyees("DemandeFicheFilm").size(), 0);
        ASSERT_TRUE(item("lecture"));
        EXPECT_EQ(item("lecture")->property("libelle").toString(), fr ? u"Lecture" : u"Play");
        ASSERT_TRUE(item("plus"));
        EXPECT_TRUE(item("bandeAnnonce") && item("bandeAnnonce")->isVisible());
        // First frame: placeholders; the rows the frame after.
        EXPECT_FALSE(e->rangeesMontees());
        EXPECT_TRUE(item("reserveDistribution")->isVisible());
        ASSERT_TRUE(test::attendreQue([&] { return item("rang de la distribution") != nullptr; }, 5000));
        EXPECT_FALSE(item("reserveDistribution")->isVisible());
        EXPECT_TRUE(item("voir toute la distribution")->isVisible()) << "11 people";
        ASSERT_TRUE(test::attendreQue([&] { return focusDans(item("lecture")); }, 5000));
        // The slots open to their width over 650 ms.
        test::tournerJusqua([] { return false; }, 900);
        test::enregistrerCapture(test::capturerFenetre(fenetre_->fenetre()),
                                 QStringLiteral("fiche_film_%1").arg(QLatin1String(langueDuTest)));
    }

    // Return on the focused play button asks for the play load once.
    fenetre_->taper(Qt::Key_Return);
    EXPECT_TRUE(test::tournerJusqua([&] { return envoyees("DemandeChargeVod").size() == 1; }, 5000));
    fenetre_->taper(Qt::Key_Return);
    test::tournerJusqua([] { return false; }, 100);
    EXPECT_EQ(envoyees("DemandeChargeVod").size(), 1);
    // Down from the action row reaches the cast.
    ModeTelecommande::definir(true);
    fenetre_->taper(Qt::Key_Down);
    EXPECT_TRUE(test::attendreQue([&] { return focusDans(item("rang de la distribution")); }, 5000));
    // Up: the cast's see-all pill, then the play button; Down again to the cast.
    fenetre_->taper(Qt::Key_Up);
    EXPECT_TRUE(test::attendreQue([&] { return focusDans(item("voir toute la distribution")); }, 5000));
    fenetre_->taper(Qt::Key_Up);
    EXPECT_TRUE(test::attendreQue([&] { return focusDans(item("lecture")); }, 5000));
    fenetre_->taper(Qt::Key_Down);
    EXPECT_TRUE(test::attendreQue([&] { return focusDans(item("rang de la distribution")); }, 5000));
    // Back goes to the top and the play button first, then leaves the page.
    TorvRouteur::instance()->push(QStringLiteral("/movie/42"));
    fenetre_->taper(Qt::Key_Escape);
    EXPECT_TRUE(test::attendreQue([&] { return focusDans(item("lecture")); }, 5000));
    EXPECT_EQ(TorvRouteur::instance()->chemin(), u"/movie/42");
    fenetre_->taper(Qt::Key_Escape);
    EXPECT_TRUE(test::attendreQue([] { return TorvRouteur::instance()->chemin() == u"/"; }, 5000));
    ModeTelecommande::definir(false);
}

TEST_F(FicheFilmFenetre, IntrouvableEtSansFiche)
{
    ouvrir(9);
    ASSERT_EQ(envoyees("DemandeFicheFilm").size(), 1);
    executeur_.repondreAvec<DemandeFicheFilm>(0, std::nullopt);
    ASSERT_TRUE(test::attendreQue([&] { return item("ficheIntrouvable")->isVisible(); }, 5000));
    ASSERT_TRUE(test::attendreQue([&] { return item("rechercher") != nullptr; }, 5000));
    test::enregistrerCapture(test::capturerFenetre(fenetre_->fenetre()), QStringLiteral("fiche_film_introuvable"));
    QQuickItem *b = item("rechercher");
    QTest::mouseClick(fenetre_->fenetre(), Qt::LeftButton, {}, b->mapToScene(QPointF(b->width() / 2, b->height() / 2)).toPoint());
    EXPECT_TRUE(test::attendreQue([] { return TorvRouteur::instance()->chemin() == u"/search"; }, 5000));

    // A title the metadata service knows nothing of: the catalogue's facts.
    for (const char *langueDuTest : {"fr", "en"}) {
        langue(langueDuTest);
        FicheFilm sans = ficheComplete(43);
        sans.tmdb = {true, maintenantLocal().toSecsSinceEpoch() - 60, std::nullopt};
        sans.version.rating = 6.5;
        sans.version.durationS = 5400;
        // The panel's own synopsis, long enough to be cut, written in HTML as
        // panels now and then write it.
        sans.version.plot = QStringLiteral("Deux sœurs traversent le pays <b>en train</b> &amp; en car.<br>").repeated(12);
        k().lire(memoireFichesProvider).vider();
        k().lire(memoireFichesProvider).garder(cleFilm(k(), 43), sans);
        ouvrir(43);
        ASSERT_TRUE(test::attendreQue([&] { return item("herosSansFiche") != nullptr; }, 5000));
        EXPECT_EQ(etat()->etat(), u"sansFiche");
        ASSERT_TRUE(item("surtitreSansFiche"));
        EXPECT_TRUE(item("surtitreSansFiche")->isVisible());
        EXPECT_EQ(item("surtitreSansFiche")->property("text").toString(),
                  QLatin1String(langueDuTest) == QLatin1String("fr") ? u"CE QUE LE CATALOGUE EN SAIT" : u"WHAT THE CATALOGUE KNOWS");
        EXPECT_EQ(item("titreSansFiche")->property("textFormat").toInt(), int(Qt::PlainText));
        // The film row's synopsis stands under the facts, as plain text: no
        // tag shows, the entities read as characters, each <br> a new line;
        // cut, a click shows it whole.
        QQuickItem *resume = item("resumeSansFiche");
        ASSERT_TRUE(resume);
        EXPECT_TRUE(resume->isVisible());
        QStringList lignes;
        for (int i = 0; i < 12; ++i)
            lignes << QStringLiteral("Deux sœurs traversent le pays en train & en car.");
        EXPECT_EQ(resume->property("text").toString(), lignes.join(u'\n'));
        EXPECT_EQ(resume->property("textFormat").toInt(), int(Qt::PlainText));
        EXPECT_TRUE(test::attendreQue([&] { return resume->property("truncated").toBool(); }));
        EXPECT_TRUE(etat()->property("resumeDeborde").toBool());
        EXPECT_TRUE(test::attendreQue([&] { return entreeFinie(item("lecture")); }, 5000)) << "the block's entrance does not end";
        test::enregistrerCapture(test::capturerFenetre(fenetre_->fenetre()),
                                 QStringLiteral("fiche_film_sans_fiche_%1").arg(QLatin1String(langueDuTest)));
    }
}

// In the living-room display, a title the metadata service does not know,
// with every fact and a long synopsis: the action row, Play focused, stands
// whole on the first screen, as a remote user needs it on arrival.
TEST_F(FicheFilmFenetre, SansFicheAuSalonLesBoutonsSurLePremierEcran)
{
    for (const char *langueDuTest : {"fr", "en"}) {
        SCOPED_TRACE(langueDuTest);
        langue(langueDuTest);
        FicheFilm sans = ficheComplete(44);
        sans.tmdb = {true, maintenantLocal().toSecsSinceEpoch() - 60, std::nullopt};
        sans.version.rating = 7.2;
        sans.version.durationS = 5400;
        sans.version.plot = QStringLiteral("Une cheminote découvre qu'un train fantôme traverse la gare. ").repeated(6);
        k().lire(memoireFichesProvider).vider();
        k().lire(memoireFichesProvider).garder(cleFilm(k(), 44), sans);
        ouvrir(44, true);
        ASSERT_TRUE(test::attendreQue([&] { return item("herosSansFiche") != nullptr && item("lecture") != nullptr; }, 5000));
        ASSERT_TRUE(test::attendreQue([&] { return entreeFinie(item("lecture")); }, 5000)) << "the block's entrance does not end";
        QQuickWindow *w = fenetre_->fenetre();
        for (const char *nom : {"lecture", "plus"}) {
            QQuickItem *b = item(nom);
            ASSERT_TRUE(b) << nom;
            const QRectF r = b->mapRectToScene(QRectF(0, 0, b->width(), b->height()));
            EXPECT_TRUE(b->isVisible() && QRectF(0, 0, w->width(), w->height()).contains(r))
                << nom << " at " << r.top() << "–" << r.bottom() << " in a " << w->height() << " px window";
        }
        EXPECT_TRUE(test::attendreQue([&] { return focusDans(item("lecture")); }, 3000));
        EXPECT_TRUE(item("resumeSansFiche")->isVisible());
        test::enregistrerCapture(test::capturerFenetre(w),
                                 QStringLiteral("fiche_film_sans_fiche_salon_%1").arg(QLatin1String(langueDuTest)));
        EXPECT_EQ(fenetre_->avertissements(), QStringList());
    }
}

// The pointer resting on "…" shows its tooltip; the menu opened from there,
// by the keys as by a click, comes with no tooltip over it, however long the
// pointer stays.
TEST_F(FicheFilmFenetre, AucuneBulleSurLeMenuOuvert)
{
    // A pop-up showing the button's tooltip text, visible, anywhere in the window's items.
    const std::function<bool(QQuickItem *, bool)> bulleDans = [&](QQuickItem *i, bool dansUnePopup) {
        if (!i || !i->isVisible() || i->opacity() <= 0)
            return false;
        dansUnePopup = dansUnePopup || QByteArray(i->metaObject()->className()).startsWith("QQuickPopupItem");
        const QString texte = i->property("text").toString();
        if (dansUnePopup && (texte == u"More options" || texte == u"Plus d'options"))
            return true;
        for (QQuickItem *enfant : i->childItems())
            if (bulleDans(enfant, dansUnePopup))
                return true;
        return false;
    };
    const auto bulle = [&] { return bulleDans(fenetre_->fenetre()->contentItem(), false); };
    db_->connexion().executer(QStringLiteral("INSERT INTO profiles(id, name, created_at) VALUES (2, 'Lea', 0);"));
    k().poser(activeProfileProvider, std::optional<Profile>(Profile{.id = 2, .name = QStringLiteral("Lea")}));
    for (const bool auClavier : {true, false}) {
        SCOPED_TRACE(auClavier ? "keys" : "click");
        k().lire(memoireFichesProvider).vider();
        k().lire(memoireFichesProvider).garder(cleFilm(k(), 44), ficheComplete(44));
        ouvrir(44);
        ASSERT_TRUE(test::attendreQue([&] { return item("plus") != nullptr && entreeFinie(item("plus")); }, 5000));
        QQuickItem *plus = item("plus");
        fenetre_->deplacerSouris(plus->mapToScene(QPointF(plus->width() / 2, plus->height() / 2)));
        ASSERT_TRUE(test::attendreQue(bulle, 3000)) << "no tooltip under the pointer";
        if (auClavier) {
            plus->forceActiveFocus();
            fenetre_->taper(Qt::Key_Return);
        } else {
            fenetre_->cliquer(plus);
        }
        ASSERT_TRUE(test::attendreQue([] { return TorvCouches::couchesOuvertes() == 1; }, 3000)) << "the more menu opens";
        test::tournerJusqua([] { return false; }, 800);
        EXPECT_FALSE(bulle()) << "a tooltip over the open menu";
        test::enregistrerCapture(test::capturerFenetre(fenetre_->fenetre()),
                                 QStringLiteral("fiche_film_menu_sans_bulle_%1").arg(auClavier ? u"clavier" : u"clic"));
        fenetre_->taper(Qt::Key_Escape);
        ASSERT_TRUE(test::attendreQue([] { return TorvCouches::couchesOuvertes() == 0; }, 3000));
    }
}

// A record whose metadata is still being asked for: the page shows the
// catalogue's facts from its first frame, and the service's answer of
// "nothing" rebuilds nothing under the pointer: "…" stays where it was, its
// menu open, and the entry chosen there acts.
TEST_F(FicheFilmFenetre, UneReponseSansFicheLaisseLesBoutonsEnPlace)
{
    db_->connexion().executer(QStringLiteral("INSERT INTO profiles(id, name, created_at) VALUES (2, 'Lea', 0);"));
    k().poser(activeProfileProvider, std::optional<Profile>(Profile{.id = 2, .name = QStringLiteral("Lea")}));
    for (const char *langueDuTest : {"fr", "en"}) {
        langue(langueDuTest);
        auto reponse = std::make_shared<QPromise<void>>();
        reponse->start();
        const QFuture<void> attente = reponse->future();
        MovieDetailPageState::poserEnrichisseur([attente](QString, QString, std::optional<qint64>) -> QCoro::Task<std::optional<TmdbInfo>> {
            co_await attente;
            co_return std::nullopt;
        });
        FicheFilm jamaisDemandee = ficheComplete(44);
        jamaisDemandee.tmdb = {};
        k().lire(memoireFichesProvider).vider();
        k().lire(memoireFichesProvider).garder(cleFilm(k(), 44), jamaisDemandee);
        ouvrir(44);
        ASSERT_TRUE(etat());
        EXPECT_EQ(etat()->etat(), u"complet");
        EXPECT_TRUE(item("herosSansFiche")) << "the full hero is shown before anything is known of the title";
        ASSERT_TRUE(test::attendreQue([&] { return item("plus") != nullptr; }, 5000));
        // Measured once the block has risen into place.
        ASSERT_TRUE(test::attendreQue([&] { return entreeFinie(item("plus")); }, 5000)) << "the block's entrance does not end";
        QPointer<QQuickItem> plus = item("plus");
        const QPointF ici = plus->mapToScene(QPointF(plus->width() / 2, plus->height() / 2));
        fenetre_->cliquer(plus);
        ASSERT_TRUE(test::attendreQue([] { return TorvCouches::couchesOuvertes() == 1; }, 3000)) << "the more menu opens";

        reponse->finish();
        ASSERT_TRUE(test::attendreQue([&] { return etat()->etat() == u"sansFiche"; }, 5000));
        test::tournerJusqua([] { return false; }, 200);
        ASSERT_TRUE(plus) << "the answer built the page's buttons anew";
        EXPECT_EQ(plus->mapToScene(QPointF(plus->width() / 2, plus->height() / 2)), ici);
        ASSERT_EQ(TorvCouches::couchesOuvertes(), 1) << "the answer closed the menu";
        test::enregistrerCapture(test::capturerFenetre(fenetre_->fenetre()),
                                 QStringLiteral("fiche_film_menu_sans_fiche_%1").arg(QLatin1String(langueDuTest)));
        // "Mark as watched": written, then the record read again.
        QQuickItem *vu = fenetre_->item(QStringLiteral("entree1"));
        ASSERT_TRUE(vu);
        const qsizetype lectures = envoyees("DemandeFicheFilm").size();
        const int vision = k().lire(watchVersionProvider);
        fenetre_->cliquer(vu);
        EXPECT_TRUE(test::attendreQue([] { return TorvCouches::couchesOuvertes() == 0; }, 3000));
        EXPECT_TRUE(test::attendreQue([&] { return envoyees("DemandeFicheFilm").size() > lectures; }, 3000))
            << "the entry chosen did nothing";
        // The screens hear of the write a moment later, and the record memory
        // empties then: the next opening, from memory, comes after that.
        ASSERT_TRUE(test::attendreQue([&] { return k().lire(watchVersionProvider) > vision; }, 5000))
            << "the write was never announced";
    }
}

// One wheel notch over the page, then the pointer: every button and card of
// the page still answers its click, and the page gives no QML warning on the way.
TEST_F(FicheFilmFenetre, UnCranDeMoletteLaisseLesClics)
{
    db_->connexion().executer(QStringLiteral("INSERT INTO profiles(id, name, created_at) VALUES (2, 'Lea', 0);"));
    k().poser(activeProfileProvider, std::optional<Profile>(Profile{.id = 2, .name = QStringLiteral("Lea")}));
    k().lire(memoireFichesProvider).garder(cleFilm(k(), 42), ficheAvecSimilaires(42));
    ouvrirDansLeNavigateur(42, QStringLiteral("Le Grand Voyage"));
    MovieDetailPageState *e = etat();
    ASSERT_TRUE(e);
    ASSERT_TRUE(test::attendreQue([&] { return item("rang des similaires") != nullptr; }, 5000));
    ASSERT_TRUE(test::attendreQue([&] { return focusDans(item("lecture")); }, 5000));
    test::tournerJusqua([] { return false; }, 900);
    QQuickItem *flick = item("defilementDeLaFiche");
    ASSERT_TRUE(flick);
    const double y0 = flick->property("contentY").toDouble();
    fenetre_->molette(QPointF(590, 400));
    ASSERT_TRUE(test::attendreQue([&] { return flick->property("contentY").toDouble() > y0 + 20; }, 3000))
        << "the wheel scrolls the page";
    test::tournerJusqua([] { return false; }, 600);

    // "…" opens its menu, which Escape closes.
    fenetre_->cliquer(item("plus"));
    EXPECT_TRUE(test::attendreQue([] { return TorvCouches::couchesOuvertes() == 1; }, 3000)) << "the more menu opens";
    fenetre_->taper(Qt::Key_Escape);
    EXPECT_TRUE(test::attendreQue([] { return TorvCouches::couchesOuvertes() == 0; }, 3000));
    // My list turns to "In my list" at once.
    ASSERT_TRUE(item("ma liste"));
    fenetre_->cliquer(item("ma liste"));
    EXPECT_TRUE(test::attendreQue([&] { return item("ma liste")->property("libelle").toString() == u"Dans ma liste"; }, 3000))
        << "My list answers";
    // Play asks for the play load.
    fenetre_->cliquer(item("lecture"));
    ASSERT_TRUE(test::attendreQue([&] { return envoyees("DemandeChargeVod").size() == 1; }, 5000)) << "Play answers";
    // The play load fails: the launch gate opens again.
    executeur_.abandonner(envoyees("DemandeChargeVod").front());
    test::tournerJusqua([] { return false; }, 300);
    // A similar card opens its film.
    QQuickItem *carte = item("similaire1");
    ASSERT_TRUE(carte);
    const auto auMilieu = [&] { return carte->mapToScene(QPointF(carte->width() / 2, carte->height() / 2)).y(); };
    for (int cran = 0; cran < 40 && !(auMilieu() > 100 && auMilieu() < 640); ++cran) {
        fenetre_->molette(QPointF(590, 400));
        test::tournerJusqua([] { return false; }, 60);
    }
    test::tournerJusqua([] { return false; }, 600);
    ASSERT_TRUE(auMilieu() > 100 && auMilieu() < 640) << "the wheel brings the card in view: " << auMilieu()
        << " contentY " << flick->property("contentY").toDouble() << " / " << flick->property("contentHeight").toDouble();
    fenetre_->cliquer(carte);
    EXPECT_TRUE(test::attendreQue([] { return TorvRouteur::instance()->chemin() == u"/movie/502"; }, 5000))
        << "the similar card answers; at " << TorvRouteur::instance()->chemin().toStdString();
    EXPECT_EQ(fenetre_->avertissements(), QStringList());
}

// The Back pill at the top left ("Retour" is the wider) never lies over the
// poster nor over the title block, at the sizes a window is commonly given
// (in any frame: also while the title's height follows a resize),
// in both layouts (a metadata record, or the catalogue's facts alone), with a
// short title and with one that takes two lines. From 900 px up, the record's
// text column is 556 px wide with the poster on its right.
TEST_F(FicheFilmFenetre, LaPiluleRetourLaisseLAfficheEtLeTitre)
{
    const QSize tailles[] = {{800, 600}, {1180, 740}, {1280, 720}, {1600, 1000}};
    const char *titres[] = {"Le Grand Voyage", "The Long Journey of the Two Sisters Across the Northern Plains"};
    for (const char *langueDuTest : {"fr", "en"}) {
        langue(langueDuTest);
        for (const auto &[avecFiche, titre] : {std::pair{true, titres[0]}, std::pair{true, titres[1]},
                                               std::pair{false, titres[0]}, std::pair{false, titres[1]}}) {
            FicheFilm fiche = ficheComplete(45);
            fiche.demande.cleanName = fiche.version.cleanName = QString::fromUtf8(titre);
            fiche.versions = {fiche.version};
            if (!avecFiche)
                fiche.tmdb = {true, maintenantLocal().toSecsSinceEpoch() - 60, std::nullopt};
            k().lire(memoireFichesProvider).vider();
            k().lire(memoireFichesProvider).garder(cleFilm(k(), 45), fiche);
            ouvrir(45);
            const char *nomDuTitre = avecFiche ? "titreEcrit" : "titreSansFiche";
            const char *nomDeLAffiche = avecFiche ? "afficheDuHeros" : "afficheSansFiche";
            ASSERT_TRUE(test::attendreQue([&] { return item(nomDuTitre) && item("lecture"); }, 5000));
            for (const QSize &taille : tailles) {
                SCOPED_TRACE(QStringLiteral("%1, %2 %3, %4×%5")
                                 .arg(QLatin1String(langueDuTest), avecFiche ? u"record" : u"catalogue only",
                                      QString::fromUtf8(titre))
                                 .arg(taille.width())
                                 .arg(taille.height())
                                 .toStdString());
                const auto cadre = [](QQuickItem *i) { return i->mapRectToScene(QRectF(0, 0, i->width(), i->height())); };
                QStringList dessous{QString::fromLatin1(nomDuTitre), QString::fromLatin1(nomDeLAffiche)};
                if (!avecFiche)
                    dessous << QStringLiteral("surtitreSansFiche");
                else
                    dessous << QStringLiteral("surtitreFiche");
                // What lies under the pill, as drawn now.
                const auto sousLaPilule = [&] {
                    QStringList l;
                    QQuickItem *pilule = item("piluleRetour");
                    if (!pilule || !pilule->isVisible())
                        return QStringList{QStringLiteral("no pill")};
                    const QRectF p = cadre(pilule);
                    for (const QString &nom : dessous) {
                        QQuickItem *i = fenetre_->item(nom);
                        if (nom != QLatin1String(nomDuTitre) && (!i || !i->isVisible() || i->width() <= 0))
                            continue; // a poster or an overline this size does not draw
                        if (!i) {
                            l << nom + QStringLiteral(" missing");
                            continue;
                        }
                        const QRectF r = cadre(i);
                        if (p.intersects(r))
                            l << QStringLiteral("%1 at %2,%3 %4×%5, the pill at %6,%7 %8×%9")
                                     .arg(nom)
                                     .arg(r.x())
                                     .arg(r.y())
                                     .arg(r.width())
                                     .arg(r.height())
                                     .arg(p.x())
                                     .arg(p.y())
                                     .arg(p.width())
                                     .arg(p.height());
                    }
                    return l;
                };
                // Every frame from the resize on, also while the layout moves
                // to its new size.
                QStringList enCours;
                QObject ecoute;
                QObject::connect(fenetre_->fenetre(), &QQuickWindow::afterAnimating, &ecoute, [&] {
                    if (enCours.size() < 4)
                        enCours << sousLaPilule();
                });
                fenetre_->fenetre()->resize(taille);
                ASSERT_TRUE(test::attendreQue([&] { return item("page")->width() == taille.width(); }, 5000));
                ASSERT_TRUE(test::attendreQue([&] { return entreeFinie(item(nomDuTitre)); }, 5000));
                // The title's height has reached its form's (it follows it over 200 ms).
                ASSERT_TRUE(test::attendreQue([&] {
                    QQuickItem *t = item("titreDeFiche");
                    return !avecFiche || (t && t->implicitHeight() == t->property("hauteurVisee").toReal());
                }, 5000));
                QObject::disconnect(fenetre_->fenetre(), nullptr, &ecoute, nullptr);
                EXPECT_EQ(enCours, QStringList());
                EXPECT_EQ(sousLaPilule(), QStringList());
                QQuickItem *affiche = item(nomDeLAffiche);
                if (avecFiche && taille.width() >= 900) {
                    QQuickItem *colonne = item("titreDeFiche");
                    EXPECT_NEAR(colonne->width(), 556.25, 0.5);
                    ASSERT_TRUE(affiche && affiche->isVisible());
                    EXPECT_GE(cadre(affiche).left(), cadre(colonne).right()) << "the poster on the column's right";
                }
                if (!avecFiche) {
                    // Play on the first screen, whatever the size; wide, the block
                    // starts at the page's margin, as the sections under it do.
                    const QRectF lecture = cadre(item("lecture"));
                    EXPECT_LE(lecture.bottom(), taille.height()) << "Play below the first screen";
                    if (taille.width() >= 720) {
                        EXPECT_NEAR(cadre(affiche).left(), taille.width() >= 900 ? 65 : 28, 1) << "the block off the margin";
                    }
                }
                const bool titreLong = titre == titres[1];
                if ((titreLong && taille == QSize(800, 600)) || (!titreLong && taille == QSize(1600, 1000))) {
                    // The action row's slots open to their width over 650 ms.
                    test::tournerJusqua([] { return false; }, 900);
                    test::enregistrerCapture(test::capturerFenetre(fenetre_->fenetre()),
                                             QStringLiteral("fiche_film_%1_%2x%3_%4_%5")
                                                 .arg(avecFiche ? u"fiche" : u"sans_fiche")
                                                 .arg(taille.width())
                                                 .arg(taille.height())
                                                 .arg(titreLong ? u"titre_long" : u"titre_court", QLatin1String(langueDuTest)));
                }
            }
            // Part of the page: scrolled by the wheel, the pill goes up with
            // what it stood over.
            fenetre_->fenetre()->resize(800, 600);
            ASSERT_TRUE(test::attendreQue([&] { return item("page")->width() == 800; }, 5000));
            QQuickItem *pilule = item("piluleRetour");
            QQuickItem *lecture = item("lecture");
            ASSERT_TRUE(pilule && lecture);
            const double piluleAvant = pilule->mapToScene(QPointF()).y();
            const double lectureAvant = lecture->mapToScene(QPointF()).y();
            const QPointF milieu(400, 450);
            QWheelEvent roue(milieu, fenetre_->fenetre()->mapToGlobal(milieu), QPoint(), QPoint(0, -360), Qt::NoButton,
                             Qt::NoModifier, Qt::NoScrollPhase, false);
            QCoreApplication::sendEvent(fenetre_->fenetre(), &roue);
            ASSERT_TRUE(test::attendreQue([&] { return lecture->mapToScene(QPointF()).y() < lectureAvant - 20; }, 3000))
                << "the wheel did not scroll the page";
            test::tournerJusqua([] { return false; }, 400);
            EXPECT_NEAR(pilule->mapToScene(QPointF()).y() - piluleAvant, lecture->mapToScene(QPointF()).y() - lectureAvant, 1)
                << "the Back pill stays where the page was";
            EXPECT_EQ(fenetre_->avertissements(), QStringList());
        }
    }
}

// A title the metadata service could not answer for keeps the page of a title
// without metadata record when My list reads the record again from a catalogue
// that stored no metadata for it: when the page's enrichment found nothing, and
// when the record memory held what an earlier opening learned (no enrichment).
TEST_F(FicheFilmFenetre, LaMiseEnPageTientApresMaListe)
{
    db_->connexion().executer(QStringLiteral("INSERT INTO profiles(id, name, created_at) VALUES (2, 'Lea', 0);"));
    k().poser(activeProfileProvider, std::optional<Profile>(Profile{.id = 2, .name = QStringLiteral("Lea")}));
    // What the catalogue holds: no metadata row for the title.
    FicheFilm catalogue = ficheComplete(44);
    catalogue.tmdb = {};
    FicheFilm appris = catalogue;
    appris.tmdb = {true, maintenantLocal().toSecsSinceEpoch() - 60, std::nullopt};
    struct Cas {
        const char *nom;
        FicheFilm enMemoire;
    };
    for (const Cas &c : {Cas{"enriched by the page", catalogue}, Cas{"learned at an earlier opening", appris}}) {
        SCOPED_TRACE(c.nom);
        k().lire(memoireFichesProvider).vider();
        k().lire(memoireFichesProvider).garder(cleFilm(k(), 44), c.enMemoire);
        ouvrir(44);
        MovieDetailPageState *e = etat();
        ASSERT_TRUE(e);
        ASSERT_TRUE(test::attendreQue([&] { return e->etat() == u"sansFiche"; }, 5000));
        ASSERT_TRUE(test::attendreQue([&] { return item("herosSansFiche") && item("ma liste"); }, 5000));
        test::tournerJusqua([] { return false; }, 600);
        const qsizetype lectures = envoyees("DemandeFicheFilm").size();
        const bool favori = item("ma liste")->property("libelle").toString() == u"Ma liste";
        fenetre_->cliquer(item("ma liste"));
        ASSERT_TRUE(test::attendreQue([&] { return envoyees("DemandeFicheFilm").size() == lectures + 1; }, 5000));
        // The fresh read: the catalogue's record, its list mark changed.
        FicheFilm relue = catalogue;
        relue.favori = favori;
        executeur_.repondreAvec<DemandeFicheFilm>(envoyees("DemandeFicheFilm").last(), relue);
        test::tournerJusqua([] { return false; }, 300);
        EXPECT_EQ(e->etat(), u"sansFiche");
        EXPECT_TRUE(item("herosSansFiche") != nullptr);
        EXPECT_EQ(item("ma liste")->property("libelle").toString(), favori ? u"Dans ma liste" : u"Ma liste");
        EXPECT_EQ(fenetre_->avertissements(), QStringList());
    }
}

// A download of the film, run by the container's real manager from a loopback
// server that holds the second half of the file until told: the page shows
// the running transfer's progress line and sizes, then, once the file is
// whole, says so in the message bar and shows the finished download.
TEST_F(FicheFilmFenetre, LeTelechargementSeSuitSurLaFicheJusquALaFin)
{
    CoffreEnMemoire coffre;
    installerLeScellement(coffre); // download addresses are stored sealed
    constexpr size_t kTotal = 4 * 1048576;
    std::atomic<bool> libre = false;
    std::atomic<bool> arret = false;
    test::ServeurHttpLocal http;
    http.serveur().Get("/film.mkv", [&](const httplib::Request &, httplib::Response &res) {
        res.set_content_provider(kTotal, "video/x-matroska", [&](size_t debut, size_t, httplib::DataSink &sink) {
            while (debut >= kTotal / 2 && !libre && !arret)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            if (arret)
                return false;
            const std::string morceau(std::min<size_t>(256 * 1024, kTotal - debut), 'z');
            sink.write(morceau.data(), morceau.size());
            return true;
        });
    });
    http.start();
    db_->connexion().executer(QStringLiteral("INSERT INTO profiles(id, name, created_at) VALUES (2, 'Lea', 0);"));
    k().poser(activeProfileProvider, std::optional<Profile>(Profile{.id = 2, .name = QStringLiteral("Lea")}));
    auto *gestionnaire = dynamic_cast<DownloadManager *>(&k().lire(gestionnaireDeTelechargementsProvider));
    ASSERT_TRUE(gestionnaire);
    QStringList messages;
    const QMetaObject::Connection ecoute = QObject::connect(
        TorvCouches::instance(), &TorvCouches::messageMontre, [&](const QString &t) { messages << t; });
    const QString cle = QStringLiteral("v:77");

    for (const char *langueDuTest : {"fr", "en"}) {
        SCOPED_TRACE(langueDuTest);
        langue(langueDuTest);
        const bool fr = QLatin1String(langueDuTest) == QLatin1String("fr");
        gestionnaire->remove(QStringLiteral("vod"), cle);
        libre = false;
        messages.clear();
        k().lire(memoireFichesProvider).garder(cleFilm(k(), 42), ficheComplete(42));
        ouvrir(42);
        ASSERT_TRUE(test::attendreQue([&] { return item("lecture") != nullptr; }, 5000));
        EXPECT_EQ(item("ligneDeTelechargement"), nullptr) << "no download, no line";

        gestionnaire->enqueue({QStringLiteral("mkv"), QStringLiteral("le grand voyage"), cle, QStringLiteral("vod"),
                               QStringLiteral("FR 1080p"), QStringLiteral("Le Grand Voyage"),
                               QString::fromStdString(http.base()) + QStringLiteral("/film.mkv")});
        // Part of the file is in (the server holds the second half): the line
        // shows the share and the sizes over the accent line.
        const QRegularExpression enCours(fr ? QStringLiteral("^Téléchargement · [1-9][0-9]? % · [1-2] Mo / 4 Mo$")
                                            : QStringLiteral("^Downloading · [1-9][0-9]?% · [1-2] MB / 4 MB$"));
        const auto texteDeLaLigne = [&] {
            QQuickItem *t = item("texteDuTelechargement");
            return t && t->isVisible() ? t->property("text").toString() : QStringLiteral("(no line)");
        };
        ASSERT_TRUE(test::attendreQue([&] { return enCours.match(texteDeLaLigne()).hasMatch(); }, 20000))
            << texteDeLaLigne().toStdString();
        QQuickItem *trait = item("traitDuTelechargement");
        ASSERT_TRUE(trait);
        EXPECT_TRUE(trait->isVisible());
        EXPECT_GT(trait->property("fraction").toDouble(), 0.0);
        EXPECT_LE(trait->property("fraction").toDouble(), 0.5);
        EXPECT_EQ(trait->property("remplissage").value<QColor>(), QColor(0xFF9B7BFF));
        EXPECT_GT(trait->width(), 0);
        EXPECT_TRUE(messages.isEmpty()) << "nothing told while it runs";
        test::tournerJusqua([] { return false; }, 900); // the slots open to their width
        test::enregistrerCapture(test::capturerFenetre(fenetre_->fenetre()),
                                 QStringLiteral("fiche_film_telechargement_%1").arg(QLatin1String(langueDuTest)));

        // "…" says how far the download has come beside its Cancel.
        fenetre_->cliquer(item("plus"));
        ASSERT_TRUE(test::attendreQue([] { return TorvCouches::couchesOuvertes() == 1; }, 3000)) << "the more menu opens";
        const QRegularExpression annulation(fr ? QStringLiteral("^Téléchargement [1-9][0-9]? % · Annuler$")
                                               : QStringLiteral("^Downloading [1-9][0-9]?% · Cancel$"));
        const auto entreeDAnnulation = [&] {
            for (const test::TexteVisible &t : test::textesVisibles(fenetre_->fenetre()))
                if (annulation.match(t.texte).hasMatch())
                    return t.texte;
            return QString();
        };
        EXPECT_TRUE(test::attendreQue([&] { return !entreeDAnnulation().isEmpty(); }, 3000))
            << test::decrire(test::textesVisibles(fenetre_->fenetre())).toStdString();
        test::enregistrerCapture(test::capturerFenetre(fenetre_->fenetre()),
                                 QStringLiteral("fiche_film_telechargement_menu_%1").arg(QLatin1String(langueDuTest)));
        fenetre_->taper(Qt::Key_Escape);
        ASSERT_TRUE(test::attendreQue([] { return TorvCouches::couchesOuvertes() == 0; }, 3000));

        // The rest comes: one notice, and the line says the film is here.
        libre = true;
        const QString annonce = fr ? QStringLiteral("Téléchargement terminé : « Le Grand Voyage » se regarde sans connexion.")
                                   : QStringLiteral("Download complete: \u201CLe Grand Voyage\u201D plays without a connection.");
        ASSERT_TRUE(test::attendreQue([&] { return messages.contains(annonce); }, 20000)) << messages.join(u'|').toStdString();
        EXPECT_EQ(messages.count(annonce), 1);
        ASSERT_TRUE(test::attendreQue([&] {
            QQuickItem *t = item("texteDuTelechargement");
            return t && t->property("text").toString() == (fr ? u"Téléchargé · 4 Mo" : u"Downloaded · 4 MB");
        }, 5000));
        EXPECT_FALSE(item("traitDuTelechargement")->isVisible());
        test::tournerJusqua([] { return false; }, 300);
        test::enregistrerCapture(test::capturerFenetre(fenetre_->fenetre()),
                                 QStringLiteral("fiche_film_telecharge_%1").arg(QLatin1String(langueDuTest)));

        // Opened again on a finished download: the line, and no second notice.
        messages.clear();
        ouvrir(42);
        ASSERT_TRUE(test::attendreQue([&] { return item("texteDuTelechargement") != nullptr; }, 5000));
        test::tournerJusqua([] { return false; }, 300);
        EXPECT_TRUE(messages.isEmpty());
        EXPECT_EQ(fenetre_->avertissements(), QStringList());
    }
    QObject::disconnect(ecoute);
    fermer();
    arret = true;
    http.stop();
    installerOuvreurDeSecrets(nullptr);
}

// The program's navigator and router, a real catalogue file and the real "torv-geste".
class FicheFilmRouteur : public test::AvecInterface {
protected:
    void TearDown() override
    {
        poserHorlogeDImages(nullptr);
        fenetre_.reset();
        TorvRouteur::instance()->recommencer();
        fermerLeConteneur();
        db_.reset();
        test::AvecInterface::TearDown();
    }
    std::unique_ptr<QTemporaryDir> dossier_;
    std::unique_ptr<TorvDb> db_;
    QQmlEngine moteur_;
    std::unique_ptr<test::FenetreQml> fenetre_;
};

TEST_F(FicheFilmRouteur, LaRouteDuFilmMontreLaFicheLue)
{
    dossier_ = std::make_unique<QTemporaryDir>();
    db_ = TorvDb::open(dossier_->path());
    test::ajouterSource(db_->connexion(), 1);
    const qint64 pk = test::ajouterFilm(db_->connexion(), {.groupKey = QStringLiteral("la traversee"),
                                                            .cleanName = QStringLiteral("La Traversée"), .year = 2020});
    // The panel's film row carried a synopsis.
    db_->connexion().executer(QStringLiteral("UPDATE vod SET plot = 'Un passeur fait traverser la montagne.' WHERE id = ?;"),
                              {pk});
    creerLeConteneur(ValeursDuConteneur{dossier_->path(), dossier_->path(), db_.get()}, moteur_);
    MovieDetailPageState::poserEnrichisseur([](QString, QString, std::optional<qint64>) -> QCoro::Task<std::optional<TmdbInfo>> {
        co_return std::nullopt;
    });
    ConditionsDeRedirection::definirEnMemoire({true, true, true});
    TorvRouteur::instance()->recommencer();
    fenetre_ = std::make_unique<test::FenetreQml>(test::kSceneDuNavigateur);
    ASSERT_TRUE(fenetre_->ok()) << fenetre_->erreurs().toStdString();
    poserHorlogeDImages(new HorlogeDImagesQt(fenetre_->fenetre()));
    fenetre_->item(QStringLiteral("chargeur"))->setProperty("active", true);
    TorvRouteur::instance()->go(QStringLiteral("/"));
    VodItem film;
    film.id = pk;
    film.cleanName = QStringLiteral("La Traversée");
    auto ouverture = ouvrirFicheFilm(nullptr, film);
    QQuickItem *page = nullptr;
    ASSERT_TRUE(test::attendreQue([&] { return (page = fenetre_->item(QStringLiteral("ficheFilm"))) != nullptr; }, 10000));
    MovieDetailPageState *e = page->findChild<MovieDetailPageState *>();
    ASSERT_TRUE(e);
    EXPECT_TRUE(test::attendreQue([&] { return e->fiche().has_value(); }, 20000));
    EXPECT_EQ(e->vue().titre, u"La Traversée");
    // The metadata service knew nothing: the catalogue's facts, and the film row's synopsis.
    EXPECT_TRUE(test::attendreQue([&] { return e->etat() == u"sansFiche"; }, 5000));
    QQuickItem *resume = nullptr;
    ASSERT_TRUE(test::attendreQue([&] { return (resume = fenetre_->item(QStringLiteral("resumeSansFiche"))) != nullptr; }));
    EXPECT_TRUE(resume->isVisible());
    EXPECT_EQ(resume->property("text").toString(), u"Un passeur fait traverser la montagne.");
    test::tournerJusqua([] { return false; }, 600);
    test::enregistrerCapture(test::capturerFenetre(fenetre_->fenetre()), QStringLiteral("fiche_film_routeur"));
    MovieDetailPageState::poserEnrichisseur({});
}

} // namespace
