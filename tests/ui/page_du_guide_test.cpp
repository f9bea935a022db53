// labels: ui db
// The guide page in a real window under Xvfb, over a live catalogue and its
// guide read by the real "torv-geste" worker: the grid at 1280 and 559 px in
// French and English (column, scale, ruler, rows, now line), real keys, clicks,
// right clicks, wheel and touch, the programme sheet, the states without a
// usable guide, and screenshots.
#include "app/conteneur_de_l_application.h"
#include "app/demarrage_crochets.h"
#include "app/redirection.h"
#include "app/router.h"
#include "app/routes.h"
#include "app/reglages_interface.h"
#include "core/db.h"
#include "core/ouvreur_secrets.h"
#include "core/sql.h"
#include "data/fond/isolat_de_fond.h"
#include "data/memoires/memoire_du_direct.h"
#include "data/etat/entrees.h"
#include "data/repo/repo.h"
#include "design/polices.h"
#include "features/guide/etat_du_guide.h"
#include "features/guide/regles_du_guide.h"
#include "core/horloge.h"
#include "l10n/localisation.h"
#include "platform/coffre_secret.h"
#include "support/capture_gui.h"
#include "support/chaines_du_direct.h"
#include "support/dossier_temporaire.h"
#include "support/fenetre_qml_gui.h"
#include "support/journal_de_test.h"
#include "support/scene_de_la_coquille_gui.h"
#include "support/serveur_http.h"
#include "support/scene_du_salon_gui.h"

#include <QPointingDevice>
#include <QTimeZone>
#include <QThread>
#include <QTest>

#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>

using namespace quelso;
using namespace quelso::test;

namespace {

class PageDuGuide : public DossierTemporaire {
protected:
    static void SetUpTestSuite() { enregistrerPolices(); }
    void SetUp() override
    {
        TorvRouteur::instance()->recommencer();
        installerLeScellement(coffre_);
        db_ = TorvDb::open(chemin());
        const qint64 maintenant = horlogeFigee() ? horlogeFigee()->toSecsSinceEpoch() : QDateTime::currentSecsSinceEpoch();
        ChainesDuDirect d;
        d.chaines = 120;
        d.categories = 4;
        d.debutDuGuide = maintenant - maintenant % 3600 - 3 * 3600;
        d.heuresDeGuide = 20;
        remplirChainesDuDirect(db_->connexion(), d);
        // A day of catch-up everywhere, and the panel's full credentials.
        db_->connexion().executer(QStringLiteral("UPDATE live_channels SET archive = 1;"));
        Repo(*db_).updateSource(d.sourceId, ChampsDeSource{.name = QStringLiteral("Panel"),
                                                           .kind = SourceKind::xtream,
                                                           .server = QStringLiteral("http://panel.example"),
                                                           .username = QStringLiteral("alice"),
                                                           .password = QStringLiteral("s3cret")});
        geste_ = std::make_unique<IsolatDeFond>(chemin(), nullptr, QStringLiteral("torv-geste"));
        memoire_ = std::make_unique<MemoireDuDirect>(*geste_, [] { return ContexteDeFond{.generation = 1}; });
        GuidePageState::poserFabrique([this] {
            DependancesDuGuide g;
            g.memoire = memoire_.get();
            g.executeur = geste_.get();
            g.contexte = [](int) { return ContexteDeFond{.generation = 1}; };
            g.generation = [] { return 1; };
            g.versionDuCatalogue = [] { return 1; };
            g.monterLeCatalogue = [] {};
            g.regard = [] { return QStringLiteral("null|0"); };
            g.derniereCategorie = [] { return std::nullopt; };
            g.retenirCategorie = [this](const Channel &c) { categories_ << c.catId.value_or(QString()); };
            g.relancerLeGuide = [](const Source &, DependancesDuGuide::FinDeRelance fin) { fin(std::nullopt, false); };
            g.lire = [this](const PlayLoad &charge) { lues_.push_back(charge); };
            g.message = [this](const QString &texte) { messages_ << texte; };
            g.francais = [] { return L10n::instance()->francais(); };
            return g;
        });
    }
    void TearDown() override
    {
        fenetre_.reset();
        GuidePageState::poserFabrique({});
        memoire_.reset();
        geste_.reset();
        db_.reset();
        installerOuvreurDeSecrets(nullptr);
        poserHorlogeMurale({});
    }
    // A test may stand the page's clock still at that time (set before SetUp).
    virtual std::optional<QDateTime> horlogeFigee() const { return std::nullopt; }
    void ouvrir(int largeur, const QString &langue, bool grille = true)
    {
        ReglagesInterface::instance()->definirEnMemoire(langue, QStringLiteral("auto"));
        fenetre_ = std::make_unique<FenetreQml>(sceneDuSalon("GuidePage { anchors.fill: parent }", largeur, 740));
        ASSERT_TRUE(fenetre_->ok()) << fenetre_->erreurs().toStdString();
        if (grille) {
            const bool vu = attendreQue([&] { return bloc(0) != nullptr; }, 60000);
            if (!vu)
                capturer(QStringLiteral("guide_sans_blocs"));
            ASSERT_TRUE(vu) << (etat() ? etat()->forme().toStdString() : "no state");
        }
    }
    GuidePageState *etat() const
    {
        QQuickItem *page = fenetre_->item(QStringLiteral("GuidePage"));
        return page ? page->findChild<GuidePageState *>() : nullptr;
    }
    QQuickItem *item(const QString &nom) const { return fenetre_->item(nom); }
    // The first block of row `rang` that is drawn, the one on air when asked.
    QQuickItem *bloc(int rang, bool enCours = false, bool passe = false) const
    {
        QQuickItem *rangee = item(QStringLiteral("rangee:%1").arg(rang));
        if (!rangee)
            return nullptr;
        for (QQuickItem *b : rangee->childItems()) {
            if (!b->objectName().startsWith(u"bloc:") || !b->isVisible())
                continue;
            const QVariantMap m = b->property("donnee").toMap();
            if (enCours && !m.value(QStringLiteral("enCours")).toBool())
                continue;
            if (passe && !m.value(QStringLiteral("passe")).toBool())
                continue;
            return b;
        }
        return nullptr;
    }
    QRectF rectDe(QQuickItem *i) const { return i->mapRectToScene(QRectF(0, 0, i->width(), i->height())); }
    void cliquer(QQuickItem *i, Qt::MouseButton bouton = Qt::LeftButton)
    {
        QTest::mouseClick(fenetre_->fenetre(), bouton, Qt::NoModifier, rectDe(i).center().toPoint());
    }
    void capturer(const QString &nom)
    {
        enregistrerCapture(capturerFenetre(fenetre_->fenetre()), nom);
    }

    CoffreEnMemoire coffre_;
    std::unique_ptr<TorvDb> db_;
    std::unique_ptr<IsolatDeFond> geste_;
    std::unique_ptr<MemoireDuDirect> memoire_;
    std::unique_ptr<FenetreQml> fenetre_;
    std::vector<PlayLoad> lues_;
    QStringList categories_;
    QStringList messages_;
};

TEST_F(PageDuGuide, GrilleLargeEnFrancaisClavierSourisEtFeuille)
{
    ouvrir(1280, QStringLiteral("fr"));
    GuidePageState *e = etat();
    ASSERT_TRUE(e);
    EXPECT_DOUBLE_EQ(e->pxParHeure(), 340);
    QQuickItem *colonne = item(QStringLiteral("colonneDesChaines"));
    ASSERT_TRUE(colonne);
    EXPECT_DOUBLE_EQ(colonne->width(), 210);
    EXPECT_EQ(item(QStringLiteral("libellePilule"))->property("text").toString(), e->libelleCategorie());
    EXPECT_NE(e->libelleCategorie(), u"Toutes les chaînes");
    // Opened with now 90 px from the left edge.
    QQuickItem *hVue = item(QStringLiteral("vueHorizontale"));
    ASSERT_TRUE(hVue);
    EXPECT_NEAR(hVue->property("contentX").toDouble(), e->decalageDOuverture(), 12);
    QQuickItem *now = item(QStringLiteral("ligneMaintenant"));
    ASSERT_TRUE(now);
    EXPECT_NEAR(rectDe(now).center().x() - rectDe(hVue).left(), 90, 12);
    ASSERT_TRUE(attendreQue([&] { return bloc(0, true) != nullptr; }));
    capturer(QStringLiteral("guide_large_fr"));

    // The first channel has the focus; OK plays it and remembers its category.
    ASSERT_TRUE(attendreQue([&] {
        QQuickItem *f = fenetre_->focus();
        return f && f->objectName() == u"chaine:0";
    })) << (fenetre_->focus() ? fenetre_->focus()->objectName().toStdString() + " "
                                    + fenetre_->focus()->metaObject()->className()
                              : "no focus");
    fenetre_->taper(Qt::Key_Return);
    ASSERT_TRUE(attendreQue([&] { return lues_.size() == 1; }));
    EXPECT_TRUE(lues_.back().isLive);
    EXPECT_EQ(categories_, QStringList{*e->donnees()->chaines.front().catId});

    // Right goes to the programmes; OK on one to come opens its sheet, focused on the watch button.
    const auto focusSurUnBloc = [&](bool aVenir) {
        QQuickItem *f = fenetre_->focus();
        if (!f || !f->objectName().startsWith(u"bloc:"))
            return false;
        const QVariantMap m = f->property("donnee").toMap();
        return !aVenir || (!m.value(QStringLiteral("enCours")).toBool() && !m.value(QStringLiteral("passe")).toBool());
    };
    fenetre_->taper(Qt::Key_Right);
    ASSERT_TRUE(attendreQue([&] { return focusSurUnBloc(false); }))
        << (fenetre_->focus() ? fenetre_->focus()->objectName().toStdString() : "no focus");
    for (int i = 0; i < 3 && !focusSurUnBloc(true); ++i) {
        fenetre_->taper(Qt::Key_Right);
        attendreQue([&] { return focusSurUnBloc(true); }, 1000);
    }
    ASSERT_TRUE(focusSurUnBloc(true)) << fenetre_->focus()->objectName().toStdString();
    fenetre_->taper(Qt::Key_Return);
    ASSERT_TRUE(attendreQue([&] {
        QQuickItem *f = fenetre_->focus();
        return f && f->objectName() == u"regarderLaChaine";
    })) << (fenetre_->focus() ? fenetre_->focus()->objectName().toStdString() : "no focus");
    EXPECT_FALSE(item(QStringLiteral("revoir"))->isVisible());
    fenetre_->taper(Qt::Key_Escape);
    ASSERT_TRUE(attendreQue([&] { return item(QStringLiteral("feuilleDuProgramme")) == nullptr; }));
    EXPECT_EQ(lues_.size(), 1u);

    // A click on a past block opens the sheet, focused on "Regarder la chaîne"; Escape closes it.
    QMetaObject::invokeMethod(hVue, "aller", Q_ARG(QVariant, QVariant(0.0)));
    QQuickItem *passe = bloc(0, false, true);
    ASSERT_TRUE(passe);
    ASSERT_TRUE(attendreQue([&] { return rectDe(hVue).contains(rectDe(passe).center()); }));
    cliquer(passe);
    ASSERT_TRUE(attendreQue([&] { return item(QStringLiteral("feuilleDuProgramme")) != nullptr; }));
    ASSERT_TRUE(attendreQue([&] {
        QQuickItem *f = fenetre_->focus();
        return f && f->objectName() == u"regarderLaChaine";
    }));
    ASSERT_TRUE(attendreQue([&] { return item(QStringLiteral("revoir")) && item(QStringLiteral("revoir"))->isVisible(); }));
    capturer(QStringLiteral("guide_feuille_fr"));
    // OK on the replay button plays the programme again from the panel.
    cliquer(item(QStringLiteral("revoir")));
    ASSERT_TRUE(attendreQue([&] { return lues_.size() == 2; }));
    EXPECT_TRUE(lues_.back().url.contains(QStringLiteral("/streaming/timeshift.php?username=")));
    ASSERT_TRUE(attendreQue([&] { return item(QStringLiteral("feuilleDuProgramme")) == nullptr; }));

    // A right click on the block on air opens its sheet with "En cours"; a left click plays it.
    QQuickItem *direct = bloc(0, true);
    ASSERT_TRUE(direct);
    cliquer(direct, Qt::RightButton);
    ASSERT_TRUE(attendreQue([&] { return item(QStringLiteral("infoDeFeuille")) != nullptr; }));
    EXPECT_TRUE(item(QStringLiteral("infoDeFeuille"))->property("text").toString().endsWith(u" · En cours"));
    EXPECT_FALSE(item(QStringLiteral("revoir"))->isVisible());
    fenetre_->taper(Qt::Key_Escape);
    ASSERT_TRUE(attendreQue([&] { return item(QStringLiteral("feuilleDuProgramme")) == nullptr; }));
    cliquer(bloc(0, true));
    ASSERT_TRUE(attendreQue([&] { return lues_.size() == 3; }));
    EXPECT_TRUE(lues_.back().isLive);

    // A mouse drag over the time area does not pan; a touch drag does. The
    // view first finishes any scroll it was animating.
    double vu = -1;
    ASSERT_TRUE(attendreQue([&] {
        const double x = hVue->property("contentX").toDouble();
        const bool immobile = x == vu;
        vu = x;
        QTest::qWait(150);
        return immobile;
    }));
    const double x0 = hVue->property("contentX").toDouble();
    const QPoint a = (rectDe(hVue).center()).toPoint();
    QTest::mousePress(fenetre_->fenetre(), Qt::LeftButton, Qt::NoModifier, a);
    for (int i = 1; i <= 10; ++i)
        QTest::mouseMove(fenetre_->fenetre(), a - QPoint(30 * i, 0));
    QTest::mouseRelease(fenetre_->fenetre(), Qt::LeftButton, Qt::NoModifier, a - QPoint(300, 0));
    EXPECT_NEAR(hVue->property("contentX").toDouble(), x0, 0.5);
    static QPointingDevice *toucher = QTest::createTouchDevice();
    QTest::touchEvent(fenetre_->fenetre(), toucher).press(0, a);
    for (int i = 1; i <= 10; ++i)
        QTest::touchEvent(fenetre_->fenetre(), toucher).move(0, a - QPoint(30 * i, 0));
    QTest::touchEvent(fenetre_->fenetre(), toucher).release(0, a - QPoint(300, 0));
    EXPECT_TRUE(attendreQue([&] { return hVue->property("contentX").toDouble() > x0 + 100; }))
        << "x0 " << x0 << " x " << hVue->property("contentX").toDouble() << " lues " << lues_.size() << " feuille "
        << (item(QStringLiteral("feuilleDuProgramme")) != nullptr) << " largeur " << hVue->property("contentWidth").toDouble()
        << " vue " << hVue->width();

    // Less than a visible width moves no slice and queues no row; crossing one rebuilds the rows through the queue.
    const double tranche = e->tranche();
    const double ici = hVue->property("contentX").toDouble();
    const double finDeTranche = tranche + e->largeurVue();
    QMetaObject::invokeMethod(hVue, "aller", Q_ARG(QVariant, QVariant(std::min(ici + 40, finDeTranche - 1))));
    EXPECT_EQ(e->tranche(), tranche);
    EXPECT_EQ(e->file()->enAttente(), 0);
    QMetaObject::invokeMethod(hVue, "aller", Q_ARG(QVariant, QVariant(e->largeurVue() * 2 + 10)));
    EXPECT_TRUE(attendreQue([&] { return e->tranche() != tranche; }));
    EXPECT_TRUE(attendreQue([&] { return e->file()->enAttente() == 0; }, 10000));

    // The wheel over the channel column moves the rows, and the column follows.
    QQuickItem *lignes = item(QStringLiteral("lignesDuGuide"));
    ASSERT_TRUE(lignes);
    const double y0 = lignes->property("contentY").toDouble();
    const QPointF surColonne = rectDe(colonne).center();
    QWheelEvent roue(surColonne, fenetre_->fenetre()->mapToGlobal(surColonne), QPoint(), QPoint(0, -240),
                     Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(fenetre_->fenetre(), &roue);
    EXPECT_TRUE(attendreQue([&] { return lignes->property("contentY").toDouble() > y0 + 100; }));
    EXPECT_NEAR(colonne->property("contentY").toDouble(), lignes->property("contentY").toDouble(), 0.5);
    capturer(QStringLiteral("guide_large_fr_defile"));
}

TEST_F(PageDuGuide, PiluleDeCategorieALaSouris)
{
    ouvrir(1280, QStringLiteral("fr"));
    GuidePageState *e = etat();
    const int avant = e->nombreDeChaines();
    QQuickItem *pilule = item(QStringLiteral("piluleCategorie"));
    ASSERT_TRUE(pilule);
    cliquer(pilule);
    ASSERT_TRUE(attendreQue([&] { return item(QStringLiteral("entree0")) != nullptr; }));
    capturer(QStringLiteral("guide_pilule_fr"));
    QQuickItem *toutes = item(QStringLiteral("entree0"));
    cliquer(toutes);
    // The grid stays until the answer, which lists every channel.
    EXPECT_EQ(etat()->forme(), u"grille");
    ASSERT_TRUE(attendreQue([&] { return e->nombreDeChaines() > avant; }, 30000));
    EXPECT_EQ(item(QStringLiteral("libellePilule"))->property("text").toString(), u"Toutes les chaînes");
    ASSERT_TRUE(attendreQue([&] { return bloc(0) != nullptr; }, 30000));
}

TEST_F(PageDuGuide, EtroitEnAnglais)
{
    ouvrir(559, QStringLiteral("en"));
    GuidePageState *e = etat();
    ASSERT_TRUE(e);
    EXPECT_DOUBLE_EQ(e->pxParHeure(), 190);
    EXPECT_DOUBLE_EQ(item(QStringLiteral("colonneDesChaines"))->width(), 76);
    EXPECT_EQ(item(QStringLiteral("teteDuGuide"))->property("fait").toString(),
              QString::number(e->nombreDeChaines()) + QStringLiteral(" channels"));
    ASSERT_TRUE(attendreQue([&] { return bloc(0, true) != nullptr; }));
    capturer(QStringLiteral("guide_etroit_en"));
    ouvrir(1280, QStringLiteral("en"));
    ASSERT_TRUE(attendreQue([&] { return bloc(0, true) != nullptr; }));
    EXPECT_EQ(item(QStringLiteral("libellePilule"))->property("text").toString(), etat()->libelleCategorie());
    capturer(QStringLiteral("guide_large_en"));
}

// The page's clock stands at 23:10 today: the window runs to 11:10 and the
// ruler writes the day above 00:00.
class PageDuGuideAvantMinuit : public PageDuGuide {
protected:
    void SetUp() override
    {
        poserHorlogeMurale([this] { return fige_; });
        PageDuGuide::SetUp();
    }
    std::optional<QDateTime> horlogeFigee() const override { return fige_; }
    QDateTime fige_ = QDateTime(QDate::currentDate(), QTime(23, 10));
};

TEST_F(PageDuGuideAvantMinuit, LeJourAuDessusDeMinuit)
{
    ouvrir(559, QStringLiteral("en"));
    GuidePageState *e = etat();
    EXPECT_EQ(e->windowStart(), QDateTime(QDate::currentDate(), QTime(22, 0)));
    EXPECT_EQ(e->creneaux(), 26);
    QQuickItem *hVue = item(QStringLiteral("vueHorizontale"));
    QMetaObject::invokeMethod(hVue, "aller", Q_ARG(QVariant, QVariant(0.0)));
    QQuickItem *jour = nullptr;
    ASSERT_TRUE(attendreQue([&] { return (jour = item(QStringLiteral("jourDuGuide"))) != nullptr; }));
    EXPECT_EQ(jour->property("text").toString(), jourDuGuide(fige_.addDays(1), false));
    // Above the 00:00 slot: two hours (380 px at 190 px per hour) after the 22:00 start.
    EXPECT_NEAR(jour->mapToItem(hVue->property("contentItem").value<QQuickItem *>(), QPointF(0, 0)).x(), 380 + 7, 1);
    capturer(QStringLiteral("guide_minuit_en"));
}

TEST_F(PageDuGuide, GuideEnPreparationPuisTelechargementEchoue)
{
    db_->connexion().executer(QStringLiteral("DELETE FROM epg;"));
    ouvrir(1280, QStringLiteral("fr"), false);
    ASSERT_TRUE(attendreQue([&] { return item(QStringLiteral("titreVide")) != nullptr; }, 60000));
    EXPECT_EQ(item(QStringLiteral("titreVide"))->property("text").toString(), u"Guide TV en préparation");
    ASSERT_TRUE(item(QStringLiteral("voirLesChaines")));
    capturer(QStringLiteral("guide_preparation_fr"));

    db_->setKv(QStringLiteral("epg_error"), QStringLiteral("Le téléchargement du guide a échoué."));
    ouvrir(1280, QStringLiteral("en"), false);
    ASSERT_TRUE(attendreQue([&] {
        QQuickItem *t = item(QStringLiteral("titreVide"));
        return t && t->property("text").toString() == u"The guide couldn't be downloaded.";
    }, 60000));
    ASSERT_TRUE(item(QStringLiteral("reessayer")));
    capturer(QStringLiteral("guide_erreur_en"));
}

// With the program's own container: the gesture worker, the live memory, the
// import controller that refreshes the guide from a loopback panel, the
// catalogue version and the router.
class PageDuGuideDansLeProgramme : public AvecJournal {
protected:
    static void SetUpTestSuite() { enregistrerPolices(); }
    void SetUp() override
    {
        AvecJournal::SetUp();
        installerLeScellement(coffre_);
        serveur_.serveur().Get(".*", [this](const httplib::Request &, httplib::Response &r) {
            // Slow enough for the running button to be seen.
            QThread::msleep(300);
            if (bon_) {
                r.set_content(guide_, "application/xml");
            } else {
                r.status = 500;
                r.set_content("panne", "text/plain");
            }
        });
        serveur_.start();
        ReglagesInterface::instance()->definirEnMemoire(QStringLiteral("fr"), QStringLiteral("auto"));
        TorvRouteur::instance()->recommencer();
        db_ = TorvDb::open(chemin());
        const qint64 maintenant = QDateTime::currentSecsSinceEpoch();
        ChainesDuDirect d;
        d.chaines = 40;
        d.categories = 2;
        d.debutDuGuide = maintenant - maintenant % 3600 - 3 * 3600;
        d.heuresDeGuide = 20;
        remplirChainesDuDirect(db_->connexion(), d);
        Repo(*db_).updateSource(d.sourceId, ChampsDeSource{.name = QStringLiteral("Panel"),
                                                           .kind = SourceKind::xtream,
                                                           .server = QString::fromStdString(serveur_.base()),
                                                           .username = QStringLiteral("alice"),
                                                           .password = QStringLiteral("s3cret")});
        // What the panel serves once it works again: the same guide, as XMLTV.
        guide_ = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<tv>\n";
        for (const LigneSql &l : db_->connexion().lire(QStringLiteral(
                 "SELECT channel_id, start_ts, stop_ts, title FROM epg ORDER BY channel_id, start_ts;"))) {
            const auto heure = [](qint64 t) {
                return QDateTime::fromSecsSinceEpoch(t, QTimeZone::utc()).toString(QStringLiteral("yyyyMMddHHmmss"))
                           .toStdString()
                       + " +0000";
            };
            guide_ += "<programme start=\"" + heure(l[1].entier()) + "\" stop=\"" + heure(l[2].entier())
                      + "\" channel=\"" + l[0].texte().toStdString() + "\"><title>" + l[3].texte().toStdString()
                      + "</title></programme>\n";
        }
        guide_ += "</tv>\n";
        db_->connexion().executer(QStringLiteral("DELETE FROM epg;"));
        db_->setKv(QStringLiteral("epg_error"), QStringLiteral("Le téléchargement du guide a échoué."));
        creerLeConteneur(ValeursDuConteneur{chemin(), chemin(), db_.get()}, moteur_);
        ConditionsDeRedirection::definirEnMemoire({.sourcesPresentes = true, .chargementTermine = true,
                                                   .profilEntre = true, .profilEnfant = false, .idProfilActif = 1});
    }
    void TearDown() override
    {
        fenetre_.reset();
        ConditionsDeRedirection::installer(nullptr);
        fermerLeConteneur();
        db_.reset();
        serveur_.stop();
        installerOuvreurDeSecrets(nullptr);
        TorvRouteur::instance()->recommencer();
        AvecJournal::TearDown();
    }
    QQuickItem *item(const QString &nom) const { return fenetre_->item(nom); }
    QString titre() const
    {
        QQuickItem *t = item(QStringLiteral("titreVide"));
        return t ? t->property("text").toString() : QString();
    }
    void cliquer(QQuickItem *i)
    {
        const QRectF r = i->mapRectToScene(QRectF(0, 0, i->width(), i->height()));
        QTest::mouseClick(fenetre_->fenetre(), Qt::LeftButton, Qt::NoModifier, r.center().toPoint());
    }
    int version() const { return conteneurCourant()->lire(catalogVersionProvider); }

    CoffreEnMemoire coffre_;
    ServeurHttpLocal serveur_;
    std::atomic<bool> bon_{false};
    std::string guide_;
    QQmlEngine moteur_;
    std::unique_ptr<TorvDb> db_;
    std::unique_ptr<FenetreQml> fenetre_;
};

TEST_F(PageDuGuideDansLeProgramme, RelanceParLeControleurPuisGrilleEtLecture)
{
    fenetre_ = std::make_unique<FenetreQml>(sceneDuSalon("GuidePage { anchors.fill: parent }", 1180, 740));
    ASSERT_TRUE(fenetre_->ok()) << fenetre_->erreurs().toStdString();
    ASSERT_TRUE(attendreQue([&] { return titre() == u"Le guide n'a pas pu être téléchargé."; }, 60000)) << titre().toStdString();

    // A failing retry: the button runs, then nothing is said; the version rises once.
    const int v0 = version();
    QQuickItem *bouton = item(QStringLiteral("reessayer"));
    ASSERT_TRUE(bouton);
    cliquer(bouton);
    const auto libelle = [&] {
        GuidePageState *e = item(QStringLiteral("GuidePage"))->findChild<GuidePageState *>();
        return e && e->relanceEnCours();
    };
    ASSERT_TRUE(attendreQue(libelle, 5000));
    EXPECT_FALSE(item(QStringLiteral("reessayer"))->isEnabled());
    EXPECT_EQ(item(QStringLiteral("reessayer"))->property("libelle").toString(), u"Téléchargement…");
    ASSERT_TRUE(attendreQue([&] { return !libelle(); }, 60000));
    ASSERT_TRUE(attendreQue([&] { return version() == v0 + 1; }, 10000)) << version() - v0;
    EXPECT_EQ(titre(), u"Le guide n'a pas pu être téléchargé.");
    EXPECT_TRUE(attendreQue([&] { return journalContient(QStringLiteral("guide: relance sans suite")); }));
    for (const QString &ligne : journal()) {
        EXPECT_FALSE(ligne.contains(QStringLiteral("password="))) << ligne.toStdString();
        EXPECT_FALSE(ligne.contains(QStringLiteral("s3cret"))) << ligne.toStdString();
    }

    // The panel answers again: the refresh raises the version itself, the page shows the grid.
    bon_ = true;
    cliquer(item(QStringLiteral("reessayer")));
    ASSERT_TRUE(attendreQue([&] { return item(QStringLiteral("grilleDuGuide")) != nullptr; }, 60000)) << titre().toStdString();
    EXPECT_EQ(version(), v0 + 2);
    EXPECT_FALSE(db_->getKv(QStringLiteral("epg_error")));

    // The block on air plays the channel and remembers its category.
    QQuickItem *direct = nullptr;
    ASSERT_TRUE(attendreQue([&] {
        QQuickItem *rangee = item(QStringLiteral("rangee:0"));
        if (!rangee)
            return false;
        for (QQuickItem *b : rangee->childItems())
            if (b->objectName().startsWith(u"bloc:") && b->property("donnee").toMap().value(QStringLiteral("enCours")).toBool())
                direct = b;
        return direct != nullptr;
    }, 30000));
    cliquer(direct);
    EXPECT_TRUE(attendreQue([&] { return TorvRouteur::instance()->emplacement() == u"/player"; }, 10000))
        << TorvRouteur::instance()->emplacement().toStdString();
    EXPECT_TRUE(attendreQue([&] { return db_->getKv(QStringLiteral("guide_derniere_categorie")).has_value(); }, 10000));
}

// In the real shell: the guide tab shows the real page; leaving the tab and
// coming back asks the lists again, and the grid still answers the keys.
class PageDuGuideDansLaCoquille : public SceneDeLaCoquille {
protected:
    void SetUp() override
    {
        SceneDeLaCoquille::SetUp();
        enregistrerPolices();
        installerLeScellement(coffre_);
        EcransDesRoutes::enregistrer(QStringLiteral("GuidePage"), QUrl(QStringLiteral("qrc:/qt/qml/Quelso/GuidePage.qml")));
        db_ = TorvDb::open(chemin());
        const qint64 maintenant = QDateTime::currentSecsSinceEpoch();
        ChainesDuDirect d;
        d.chaines = 60;
        d.categories = 3;
        d.debutDuGuide = maintenant - maintenant % 3600 - 3 * 3600;
        d.heuresDeGuide = 20;
        remplirChainesDuDirect(db_->connexion(), d);
        geste_ = std::make_unique<IsolatDeFond>(chemin(), nullptr, QStringLiteral("torv-geste"));
        memoire_ = std::make_unique<MemoireDuDirect>(*geste_, [] { return ContexteDeFond{.generation = 1}; });
        GuidePageState::poserFabrique([this] {
            DependancesDuGuide g;
            g.memoire = memoire_.get();
            g.executeur = geste_.get();
            g.contexte = [](int) { return ContexteDeFond{.generation = 1}; };
            g.generation = [] { return 1; };
            g.versionDuCatalogue = [] { return 1; };
            g.regard = [] { return QStringLiteral("null|0"); };
            g.derniereCategorie = [] { return std::nullopt; };
            g.lire = [this](const PlayLoad &) { ++lues_; };
            g.francais = [] { return L10n::instance()->francais(); };
            return g;
        });
    }
    void TearDown() override
    {
        m_fenetre.reset();
        GuidePageState::poserFabrique({});
        memoire_.reset();
        geste_.reset();
        db_.reset();
        installerOuvreurDeSecrets(nullptr);
        SceneDeLaCoquille::TearDown();
    }
    GuidePageState *etat() const
    {
        QQuickItem *p = page(4);
        return p ? p->findChild<GuidePageState *>() : nullptr;
    }

    CoffreEnMemoire coffre_;
    std::unique_ptr<TorvDb> db_;
    std::unique_ptr<IsolatDeFond> geste_;
    std::unique_ptr<MemoireDuDirect> memoire_;
    int lues_ = 0;
};

TEST_F(PageDuGuideDansLaCoquille, OngletDuGuideQuitteEtRetrouve)
{
    ouvrir(1280);
    routeur().go(QStringLiteral("/guide"));
    ASSERT_TRUE(attendreQue([&] { return etat() && etat()->forme() == u"grille"; }, 60000));
    ASSERT_TRUE(attendreQue([&] { return fenetre().item(QStringLiteral("rangee:0")) != nullptr; }, 30000));
    laisserPoser();
    enregistrerCapture(capturerFenetre(fenetre().fenetre()), QStringLiteral("guide_coquille_fr"));
    GuidePageState *e = etat();

    // Down the channel column, then OK plays the second channel.
    QQuickItem *premiere = fenetre().item(QStringLiteral("chaine:0"));
    ASSERT_TRUE(premiere);
    premiere->forceActiveFocus();
    fenetre().taper(Qt::Key_Down);
    ASSERT_TRUE(attendreQue([&] { return fenetre().focus() && fenetre().focus()->objectName() == u"chaine:1"; }))
        << (fenetre().focus() ? fenetre().focus()->objectName().toStdString() : "no focus");
    fenetre().taper(Qt::Key_Return);
    EXPECT_TRUE(attendreQue([&] { return lues_ == 1; }));

    // Away to the home tab and back: the same state, the lists asked again.
    routeur().go(QStringLiteral("/"));
    laisserPoser();
    routeur().go(QStringLiteral("/guide"));
    laisserPoser();
    EXPECT_EQ(etat(), e) << "the tab is kept alive";
    EXPECT_EQ(etat()->forme(), u"grille");
}

} // namespace
