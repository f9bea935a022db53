// labels: ui db
// The guide page in a real window under Xvfb, over a live catalogue and its
// guide read by the real "torv-geste" worker: the grid at 1280 and 559 px in
// French and English (column, scale, ruler, rows, now line), real keys, clicks,
// right clicks, wheel and touch, the programme sheet, the states without a
// usable guide, and screenshots.
#include "app/conteneur_de_l_application.h"
#include "app/suite_du_demarrage.h"
#include "app/redirection.h"
#include "app/router.h"
#include "app/routes.h"
#include "app/reglages_interface.h"
#include "core/db.h"
#include "core/ouvreur_secrets.h"
#include "core/sql.h"
#include "data/fond/isolat_de_fond.h"
#include "data/memoires/memoire_du_direct.h"
#include "data/etat/controleur_import.h"
#include "data/etat/entrees.h"
#include "data/repo/repo.h"
#include "design/polices.h"
#include "features/guide/guide_page.h"
#include "features/guide/regles_du_guide.h"
#include "core/horloge.h"
#include "l10n/localisation.h"
#include "platform/coffre_secret.h"
#include "support/capture_gui.h"
#include "support/chaines_du_direct.h"
#include "support/chaines_factices.h"
#include "support/dossier_temporaire.h"
#include "support/fenetre_qml_gui.h"
#include "support/journal_de_test.h"
#include "support/scene_de_la_coquille_gui.h"
#include "support/serveur_http.h"
#include "support/scene_du_salon_gui.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QPointer>
#include <QPointingDevice>
#include <QStyleHints>
#include <QTimeZone>
#include <QThread>
#include <QTest>

#include <gtest/gtest.h>
#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <tuple>

using namespace quelso;
using namespace quelso::test;

namespace {

// What a programme block of the grid shows (nothing for an item that is not one).
BlocDessine blocDe(const QQuickItem *item) { return item->property("donnee").value<BlocDessine>(); }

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
        std::tie(d.debutDuGuide, d.heuresDeGuide) = etendueDuGuide(maintenant);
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
        // The program's container, each page's services the test's own.
        creerLeConteneur(ValeursDuConteneur{chemin(), chemin(), db_.get()}, moteur_);
        donnerLesServices<Services>(fabriqueDesServicesDuGuideProvider, *this);
    }
    void TearDown() override
    {
        fenetre_.reset();
        fermerLeConteneur();
        memoire_.reset();
        geste_.reset();
        db_.reset();
        installerOuvreurDeSecrets(nullptr);
        poserHorlogeMurale({});
    }
    // A test may stand the page's clock still at that time (set before SetUp).
    virtual std::optional<QDateTime> horlogeFigee() const { return std::nullopt; }
    // The guide's first programme start (epoch seconds) and its hours, for a clock at `maintenant`.
    virtual std::pair<qint64, int> etendueDuGuide(qint64 maintenant) const
    {
        return {maintenant - maintenant % 3600 - 3 * 3600, 20};
    }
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
            const BlocDessine m = blocDe(b);
            if (enCours && !m.enCours)
                continue;
            if (passe && !m.passe)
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

    // The page's services: this fixture's memory and worker; a retry ends at
    // once without raising the catalogue; what it plays, shows and keeps is noted.
    class Services final : public ServicesDuGuide, public ChainesFactices {
    public:
        explicit Services(PageDuGuide &t) : ChainesFactices(t.memoire_.get(), t.geste_.get()), t_(t) {}
        ContexteDeFond contexte(int) override { return ContexteDeFond{.generation = 1}; }
        void monterLeCatalogue() override {}
        std::optional<QString> derniereCategorie() override { return std::nullopt; }
        void relancerLeGuide(const Source &, FinDeRelance fin) override { fin(std::nullopt, false); }
        void retenirCategorie(const Channel &c) override { t_.categories_ << c.catId.value_or(QString()); }
        void lire(const PlayLoad &charge) override { t_.lues_.push_back(charge); }
        void message(QQuickItem *, const QString &texte) override { t_.messages_ << texte; }

    private:
        PageDuGuide &t_;
    };

    CoffreEnMemoire coffre_;
    QQmlEngine moteur_;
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
    // The time on the now line stays whole in view: by either edge it keeps
    // inside (its text unchanged), and it goes with the line out of view.
    {
        QQuickItem *heure = item(QStringLiteral("heureMaintenant"));
        ASSERT_TRUE(heure);
        const double ouvert = hVue->property("contentX").toDouble();
        const double xLigne = rectDe(now).center().x() - rectDe(hVue).left() + ouvert;
        struct Cas
        {
            double decalage; // where the view starts, from the line
            bool montree;
        };
        for (const Cas c : {Cas{-3, true}, Cas{3 - hVue->width(), true}, Cas{30, false}}) {
            hVue->setProperty("contentX", xLigne + c.decalage);
            QTest::qWait(50);
            EXPECT_EQ(heure->isVisible(), c.montree) << c.decalage;
            if (c.montree) {
                EXPECT_TRUE(rectDe(hVue).adjusted(-0.5, -0.5, 0.5, 0.5).contains(rectDe(heure)))
                    << c.decalage << ": the time lies from " << rectDe(heure).left() << " to " << rectDe(heure).right()
                    << ", the view from " << rectDe(hVue).left() << " to " << rectDe(hVue).right();
            }
        }
        capturer(QStringLiteral("guide_heure_au_bord"));
        hVue->setProperty("contentX", ouvert);
    }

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
        const BlocDessine m = blocDe(f);
        return !aVenir || (!m.enCours && !m.passe);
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
    // The window reaches back to the guide's start: now is brought into view first.
    QMetaObject::invokeMethod(hVue, "aller", Q_ARG(QVariant, QVariant(e->decalageDOuverture())));
    QQuickItem *direct = nullptr;
    ASSERT_TRUE(attendreQue([&] { return (direct = bloc(0, true)) != nullptr; }));
    // Late in the hour, an hourly block on air starts left of the opening
    // offset: its own middle is brought into view before the clicks.
    QMetaObject::invokeMethod(hVue, "aller",
                              Q_ARG(QVariant, QVariant(direct->x() + direct->width() / 2 - hVue->width() / 2)));
    ASSERT_TRUE(attendreQue([&] { return (direct = bloc(0, true)) && rectDe(hVue).contains(rectDe(direct).center()); }));
    cliquer(direct, Qt::RightButton);
    ASSERT_TRUE(attendreQue([&] { return item(QStringLiteral("infoDeFeuille")) != nullptr; }));
    EXPECT_TRUE(item(QStringLiteral("infoDeFeuille"))->property("text").toString().endsWith(u" · En cours"));
    EXPECT_FALSE(item(QStringLiteral("revoir"))->isVisible());
    fenetre_->taper(Qt::Key_Escape);
    ASSERT_TRUE(attendreQue([&] { return item(QStringLiteral("feuilleDuProgramme")) == nullptr; }));
    cliquer(bloc(0, true));
    ASSERT_TRUE(attendreQue([&] { return lues_.size() == 3; }));
    EXPECT_TRUE(lues_.back().isLive);

    // A mouse drag over the time area pans the hours with the pointer; so does
    // a touch drag. The view first finishes any scroll it was animating.
    double vu = -1;
    ASSERT_TRUE(attendreQue([&] {
        const double x = hVue->property("contentX").toDouble();
        const bool immobile = x == vu;
        vu = x;
        QTest::qWait(150);
        return immobile;
    }));
    const double x0 = hVue->property("contentX").toDouble();
    const auto luesAvant = lues_.size();
    const QPoint a = (rectDe(hVue).center()).toPoint();
    QTest::mousePress(fenetre_->fenetre(), Qt::LeftButton, Qt::NoModifier, a);
    for (int i = 1; i <= 10; ++i)
        QTest::mouseMove(fenetre_->fenetre(), a - QPoint(30 * i, 0));
    QTest::mouseRelease(fenetre_->fenetre(), Qt::LeftButton, Qt::NoModifier, a - QPoint(300, 0));
    EXPECT_NEAR(hVue->property("contentX").toDouble(), x0 + 300, 0.5);
    EXPECT_EQ(lues_.size(), luesAvant) << "a drag plays nothing";
    hVue->setProperty("contentX", x0);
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
    // The pan above may have crossed one: its rows are rebuilt first.
    ASSERT_TRUE(attendreQue([&] { return e->file()->enAttente() == 0; }, 10000));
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

// Rows are redrawn while the guide lives (the pan's queued rows, the clock, a
// new width), each time with new blocks. An OK whose press and release fall on
// either side of such a redraw still acts on its programme.
TEST_F(PageDuGuide, UnOkTenuPendantQueSaRangeeEstRedessineeOuvreSonProgramme)
{
    ouvrir(1280, QStringLiteral("fr"));
    QQuickItem *hVue = item(QStringLiteral("vueHorizontale"));
    ASSERT_TRUE(hVue);
    const auto donnee = [](QQuickItem *b) { return blocDe(b); };
    // A block of row 0 to come whose centre is in view.
    const auto blocVu = [&]() -> QQuickItem * {
        QQuickItem *rangee = item(QStringLiteral("rangee:0"));
        for (QQuickItem *b : rangee ? rangee->childItems() : QList<QQuickItem *>()) {
            if (!b->objectName().startsWith(u"bloc:") || !b->isVisible())
                continue;
            const BlocDessine m = donnee(b);
            if (!m.enCours && !m.passe
                && rectDe(hVue).contains(rectDe(b).center()))
                return b;
        }
        return nullptr;
    };
    QPointer<QQuickItem> b;
    ASSERT_TRUE(attendreQue([&] { return (b = blocVu()) && etat()->largeurVue() > 0; }));
    const double largeur = etat()->largeurVue();
    const auto feuille = [&] { return item(QStringLiteral("feuilleDuProgramme")); };
    const auto focusSur = [&](double debut) {
        QQuickItem *f = fenetre_->focus();
        return f && f->objectName().startsWith(u"bloc:") && donnee(f).debutMs == debut;
    };

    // Held on a programme to come, the row redrawn with another band (the time
    // area given another width, as a resized window gives it): the focus comes
    // back to the programme's new block, and the release opens its sheet.
    const double debut = donnee(b).debutMs;
    const QString titre = donnee(b).titre;
    b->forceActiveFocus();
    fenetre_->touche(QEvent::KeyPress, Qt::Key_Return);
    etat()->poserLargeurVue(3 * largeur, hVue->property("contentX").toDouble());
    ASSERT_TRUE(attendreQue([&] { return b.isNull() && focusSur(debut); }, 10000))
        << (fenetre_->focus() ? fenetre_->focus()->objectName().toStdString() : "no focus");
    fenetre_->touche(QEvent::KeyRelease, Qt::Key_Return);
    ASSERT_TRUE(attendreQue([&] { return feuille() != nullptr; })) << "an OK across a redraw opened nothing";
    EXPECT_EQ(item(QStringLiteral("titreDeFeuille"))->property("text").toString(), titre);
    fenetre_->taper(Qt::Key_Escape);
    ASSERT_TRUE(attendreQue([&] { return feuille() == nullptr; }));

    // Held long (the key repeats) across a redraw: the long press still opens the sheet, once.
    ASSERT_TRUE(attendreQue([&] { return (b = blocVu()) != nullptr; }));
    b->forceActiveFocus();
    const double debut2 = donnee(b).debutMs;
    fenetre_->touche(QEvent::KeyPress, Qt::Key_Return);
    etat()->poserLargeurVue(largeur, hVue->property("contentX").toDouble());
    ASSERT_TRUE(attendreQue([&] { return b.isNull() && focusSur(debut2); }, 10000));
    fenetre_->touche(QEvent::KeyRelease, Qt::Key_Return, Qt::NoModifier, true);
    fenetre_->touche(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, true);
    fenetre_->touche(QEvent::KeyRelease, Qt::Key_Return);
    ASSERT_TRUE(attendreQue([&] { return feuille() != nullptr; })) << "a long OK across a redraw opened nothing";
    fenetre_->taper(Qt::Key_Escape);
    ASSERT_TRUE(attendreQue([&] { return feuille() == nullptr; }));
    EXPECT_TRUE(lues_.empty());
}

// A mouse press held on a programme opens its sheet; once the pointer went
// past the drag distance the press is a drag: it pans the hours with the
// pointer, and no sheet opens however long it is held, nor at its release,
// even back over the programme pressed.
TEST_F(PageDuGuide, UnAppuiLongALaSourisOuvreLaFeuilleMaisPasUnGlisserLent)
{
    ouvrir(1280, QStringLiteral("fr"));
    QQuickItem *hVue = item(QStringLiteral("vueHorizontale"));
    ASSERT_TRUE(hVue);
    const int seuil = QGuiApplication::styleHints()->startDragDistance();
    const int tenue = QGuiApplication::styleHints()->mousePressAndHoldInterval();
    const auto feuille = [&] { return item(QStringLiteral("feuilleDuProgramme")); };
    // A block of row 0 to come whose centre is in view, and the centre of the next one, in view too.
    const auto blocsVus = [&]() -> std::pair<QQuickItem *, QPoint> {
        QQuickItem *rangee = item(QStringLiteral("rangee:0"));
        QList<QQuickItem *> vus;
        for (QQuickItem *b : rangee ? rangee->childItems() : QList<QQuickItem *>()) {
            const BlocDessine m = blocDe(b);
            if (b->objectName().startsWith(u"bloc:") && b->isVisible() && !m.enCours
                && !m.passe && rectDe(hVue).contains(rectDe(b).center()))
                vus << b;
        }
        if (vus.size() < 2 || vus[1]->x() <= vus[0]->x())
            return {nullptr, {}};
        return {vus[0], rectDe(vus[1]).center().toPoint()};
    };

    struct Cas {
        const char *nom;
        QList<QPoint> chemin; // the pointer's moves from the press, held at the last one
        bool versLeVoisin;    // then on by 30 px steps to the next programme, released there
        bool appuiLong;       // the held press opens the sheet
        bool clic;            // the release opens it (over the programme pressed, one to come)
    };
    const QList<Cas> cas = {
        {"still", {}, false, true, false},
        {"within the drag distance", {QPoint(seuil, 0), QPoint(0, -seuil)}, false, true, false},
        {"slow drag to the next programme", {}, true, false, false},
        {"dragged away and back", {QPoint(seuil + 1, 0), QPoint(20, 0), QPoint(0, 0)}, false, false, false},
    };
    for (const Cas &c : cas) {
        SCOPED_TRACE(c.nom);
        ASSERT_TRUE(attendreQue([&] { return blocsVus().first != nullptr; }));
        const auto [b, voisin] = blocsVus();
        const QString titre = blocDe(b).titre;
        const QPoint p = rectDe(b).center().toPoint();
        QList<QPoint> chemin = c.chemin;
        if (c.versLeVoisin) {
            for (int x = 30; x < voisin.x() - p.x(); x += 30)
                chemin << QPoint(x, 0);
            chemin << voisin - p;
        }
        const double debut = hVue->property("contentX").toDouble();
        const bool glisse = std::any_of(chemin.begin(), chemin.end(),
                                        [&](const QPoint &d) { return std::abs(d.x()) > seuil || std::abs(d.y()) > seuil; });
        QTest::mousePress(fenetre_->fenetre(), Qt::LeftButton, Qt::NoModifier, p);
        for (const QPoint &d : chemin) {
            QTest::mouseMove(fenetre_->fenetre(), p + d);
            // The hours follow the pointer once it is a drag, not before.
            const double voulu = glisse && d.x() != 0 ? std::max(0.0, debut - d.x()) : debut;
            if (glisse || d == chemin.back()) {
                EXPECT_NEAR(hVue->property("contentX").toDouble(), glisse ? voulu : debut, 1) << "at " << d.x();
            }
        }
        if (c.appuiLong) {
            EXPECT_TRUE(attendreQue([&] { return feuille() != nullptr; }, 10000)) << "a long press opened nothing";
        } else {
            QTest::qWait(2 * tenue);
            EXPECT_EQ(feuille(), nullptr) << "a slow drag opened a sheet";
        }
        QTest::mouseRelease(fenetre_->fenetre(), Qt::LeftButton, Qt::NoModifier, p + (chemin.isEmpty() ? QPoint() : chemin.back()));
        if (c.clic) {
            EXPECT_TRUE(attendreQue([&] { return feuille() != nullptr; })) << "the click opened nothing";
        } else if (!c.appuiLong) {
            EXPECT_EQ(feuille(), nullptr) << "a drag released over another programme opened a sheet";
        }
        if (feuille()) {
            EXPECT_EQ(item(QStringLiteral("titreDeFeuille"))->property("text").toString(), titre);
            fenetre_->taper(Qt::Key_Escape);
            ASSERT_TRUE(attendreQue([&] { return feuille() == nullptr; }));
        }
        hVue->setProperty("contentX", debut);
    }
    EXPECT_TRUE(lues_.empty());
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

// Down from a day chip enters the grid at the first channel in view, as the
// page's own first focus does, not on the programme below the chip.
TEST_F(PageDuGuide, DuJourVersLaGrilleParLaPremiereChaine)
{
    ouvrir(1280, QStringLiteral("en"));
    QQuickItem *puce = item(QStringLiteral("jour:0"));
    ASSERT_TRUE(puce);
    puce->forceActiveFocus();
    ASSERT_TRUE(attendreQue([&] { return fenetre_->focus() == puce; }));
    fenetre_->taper(Qt::Key_Down);
    ASSERT_TRUE(attendreQue([&] {
        QQuickItem *f = fenetre_->focus();
        return f && f->objectName() == u"chaine:0";
    })) << (fenetre_->focus() ? fenetre_->focus()->objectName().toStdString() : "no focus");
}

// A programme that began left of the view shows its title at the view's
// left edge (the one on air is read there); one wholly in view at its own.
TEST_F(PageDuGuide, UnProgrammeCommenceAGaucheGardeSonTitreAuBordDeLaVue)
{
    ouvrir(1280, QStringLiteral("en"));
    QQuickItem *hVue = item(QStringLiteral("vueHorizontale"));
    ASSERT_TRUE(hVue);
    // A block of row 0, found again by its start after each redraw.
    const auto blocParDebut = [&](double debutMs) -> QQuickItem * {
        QQuickItem *rangee = item(QStringLiteral("rangee:0"));
        for (QQuickItem *b : rangee ? rangee->childItems() : QList<QQuickItem *>{})
            if (b->objectName().startsWith(u"bloc:") && b->isVisible()
                && blocDe(b).debutMs == debutMs)
                return b;
        return nullptr;
    };
    const auto texteDe = [](QQuickItem *b) { return b->findChild<QQuickItem *>(QStringLiteral("texteDuBloc")); };
    QQuickItem *rangee = item(QStringLiteral("rangee:0"));
    ASSERT_TRUE(rangee);
    double debut = -1;
    for (QQuickItem *b : rangee->childItems())
        if (b->objectName().startsWith(u"bloc:") && b->isVisible() && b->width() > 150) {
            debut = blocDe(b).debutMs;
            break;
        }
    ASSERT_GT(debut, 0) << "no wide programme in the first row";

    // Its start a third of its width left of the view.
    QQuickItem *b = blocParDebut(debut);
    const double depart = b->x();
    const double x = depart + b->width() / 3;
    QMetaObject::invokeMethod(hVue, "aller", Q_ARG(QVariant, QVariant(x)));
    ASSERT_TRUE(attendreQue([&] {
        QQuickItem *l = blocParDebut(debut);
        return l && qAbs(hVue->property("contentX").toDouble() - x) < 1 && rectDe(l).left() < rectDe(hVue).left();
    }));
    b = blocParDebut(debut);
    QQuickItem *texte = texteDe(b);
    ASSERT_TRUE(texte);
    EXPECT_GE(rectDe(texte).left(), rectDe(hVue).left()) << "title hidden left of the view";
    EXPECT_LE(rectDe(texte).left(), rectDe(hVue).left() + 20);
    EXPECT_LE(rectDe(texte).right(), rectDe(b).right());
    capturer(QStringLiteral("guide_titre_au_bord_en"));

    // Back to its start in view: the title at the block's own left.
    const double retour = qMax(0.0, depart - 50);
    QMetaObject::invokeMethod(hVue, "aller", Q_ARG(QVariant, QVariant(retour)));
    ASSERT_TRUE(attendreQue([&] {
        QQuickItem *l = blocParDebut(debut);
        return l && qAbs(hVue->property("contentX").toDouble() - retour) < 1 && qAbs(l->x() - depart) < 1;
    })) << "contentX " << hVue->property("contentX").toDouble() << " for " << retour;
    const double k = item(QStringLiteral("GuidePage"))->property("k").toDouble();
    EXPECT_NEAR(texteDe(blocParDebut(debut))->x(), 10 * k, 0.5);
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
    // A guide within the window around now: the window is the one around now.
    std::pair<qint64, int> etendueDuGuide(qint64) const override
    {
        return {QDateTime(QDate::currentDate(), QTime(22, 0)).toSecsSinceEpoch(), 13};
    }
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

// The page's clock stands at 05:30 and the guide holds yesterday 23:00 to
// tomorrow 06:00, hour by hour, with a day of catch-up everywhere.
class PageDuGuideSurTroisJours : public PageDuGuide {
protected:
    void SetUp() override
    {
        poserHorlogeMurale([this] { return fige_; });
        PageDuGuide::SetUp();
    }
    std::optional<QDateTime> horlogeFigee() const override { return fige_; }
    std::pair<qint64, int> etendueDuGuide(qint64) const override
    {
        return {QDateTime(QDate::currentDate().addDays(-1), QTime(23, 0)).toSecsSinceEpoch(), 31};
    }
    QQuickItem *vue() const { return item(QStringLiteral("vueHorizontale")); }
    double gauche() const { return vue()->property("contentX").toDouble(); }
    // Row 0's drawn block whose times start with `heure` ("23:00"), or null.
    QQuickItem *blocA(const QString &heure) const
    {
        QQuickItem *rangee = item(QStringLiteral("rangee:0"));
        for (QQuickItem *b : rangee ? rangee->childItems() : QList<QQuickItem *>{})
            if (b->objectName().startsWith(u"bloc:") && b->isVisible()
                && blocDe(b).heures.startsWith(heure))
                return b;
        return nullptr;
    }
    bool enVue(QQuickItem *b) const
    {
        const QRectF r = rectDe(b);
        const QRectF v = rectDe(vue());
        return r.left() >= v.left() - 1 && r.left() < v.right();
    }
    QString focusNom() const { return fenetre_->focus() ? fenetre_->focus()->objectName() : QStringLiteral("<none>"); }
    // Waits until the row queue is empty for as long as it moves on (one row a
    // frame, however slowly a loaded machine draws them); false when it stalls.
    bool fileVidee() const
    {
        const FileDeLignes *file = etat()->file();
        qsizetype avant = -1;
        QElapsedTimer immobile;
        immobile.start();
        while (file->enAttente() > 0 || file->prevu()) {
            if (file->enAttente() != avant) {
                avant = file->enAttente();
                immobile.restart();
            } else if (immobile.elapsed() > 3000) {
                return false;
            }
            QTest::qWait(10);
        }
        return true;
    }
    QString heuresDuFocus() const
    {
        QQuickItem *f = fenetre_->focus();
        return f ? blocDe(f).heures : QString();
    }
    QDateTime fige_ = QDateTime(QDate::currentDate(), QTime(5, 30));
};

TEST_F(PageDuGuideSurTroisJours, ChaqueJourEtChaqueHeureALaSourisEtAuClavier)
{
    const QDate aujourdhui = QDate::currentDate();
    for (const char *langue : {"fr", "en"}) {
        SCOPED_TRACE(langue);
        const bool fr = QByteArray(langue) == "fr";
        ouvrir(1280, QString::fromLatin1(langue));
        GuidePageState *e = etat();
        // The window holds the whole guide, and still opens on now.
        ASSERT_TRUE(attendreQue([&] { return e->windowStart() == QDateTime(aujourdhui.addDays(-1), QTime(23, 0)); }))
            << e->windowStart().toString(Qt::ISODate).toStdString();
        EXPECT_EQ(e->windowEnd(), QDateTime(aujourdhui.addDays(1), QTime(6, 0)));
        ASSERT_TRUE(attendreQue([&] { return std::abs(gauche() - e->decalageDOuverture()) < 12; })) << gauche();
        EXPECT_NEAR(e->decalageDOuverture(), e->x(double(fige_.toMSecsSinceEpoch())) - 90, 0.5);

        // One chip a day, today's lit.
        const QStringList jours = fr ? QStringList{QStringLiteral("Hier"), QStringLiteral("Aujourd'hui"), QStringLiteral("Demain")}
                                     : QStringList{QStringLiteral("Yesterday"), QStringLiteral("Today"), QStringLiteral("Tomorrow")};
        for (int j = 0; j < 3; ++j) {
            QQuickItem *puce = item(QStringLiteral("jour:%1").arg(j));
            ASSERT_TRUE(puce && puce->isVisible()) << j;
            EXPECT_EQ(puce->property("modelData").value<JourMontre>().texte, jours[j]);
            EXPECT_EQ(puce->property("courant").toBool(), j == 1) << j;
        }
        EXPECT_EQ(item(QStringLiteral("jour:3")), nullptr);
        // The date above the channels names the day in view, as the lit chip does.
        const auto dateMontree = [&] { return item(QStringLiteral("dateDuGuide"))->property("text").toString(); };
        EXPECT_EQ(dateMontree(), dateDuGuide(fige_, fr));
        capturer(QStringLiteral("guide_jours_") + QLatin1String(langue));

        // Tomorrow by a click: midnight at the left edge, its programmes drawn and open.
        cliquer(item(QStringLiteral("jour:2")));
        ASSERT_TRUE(attendreQue([&] { return std::abs(gauche() - e->x(double(QDateTime(aujourdhui.addDays(1), QTime(0, 0)).toMSecsSinceEpoch()))) < 1; }))
            << gauche();
        EXPECT_TRUE(attendreQue([&] { return item(QStringLiteral("jour:2"))->property("courant").toBool(); }));
        const QString demain = dateDuGuide(QDateTime(aujourdhui.addDays(1), QTime(0, 0)), fr);
        EXPECT_TRUE(attendreQue([&] { return dateMontree() == demain; })) << dateMontree().toStdString();
        EXPECT_NE(demain, dateDuGuide(fige_, fr));
        QQuickItem *minuit = nullptr;
        ASSERT_TRUE(attendreQue([&] { return (minuit = blocA(QStringLiteral("00:00"))) && enVue(minuit); }, 10000));
        capturer(QStringLiteral("guide_demain_") + QLatin1String(langue));
        cliquer(minuit);
        ASSERT_TRUE(attendreQue([&] { return item(QStringLiteral("infoDeFeuille")) != nullptr; }));
        EXPECT_TRUE(item(QStringLiteral("infoDeFeuille"))->property("text").toString().contains(jourDuGuide(QDateTime(aujourdhui.addDays(1), QTime(0, 0)), fr)))
            << item(QStringLiteral("infoDeFeuille"))->property("text").toString().toStdString();
        fenetre_->taper(Qt::Key_Escape);
        ASSERT_TRUE(attendreQue([&] { return item(QStringLiteral("feuilleDuProgramme")) == nullptr; }));

        // Yesterday: the first programme the guide holds, with its replay.
        cliquer(item(QStringLiteral("jour:0")));
        ASSERT_TRUE(attendreQue([&] { return gauche() == 0; })) << gauche();
        EXPECT_TRUE(attendreQue([&] { return dateMontree() == dateDuGuide(QDateTime(aujourdhui.addDays(-1), QTime(23, 0)), fr); }))
            << dateMontree().toStdString();
        QQuickItem *premier = nullptr;
        ASSERT_TRUE(attendreQue([&] { return (premier = blocA(QStringLiteral("23:00"))) && enVue(premier); }, 10000));
        cliquer(premier);
        ASSERT_TRUE(attendreQue([&] { return item(QStringLiteral("revoir")) && item(QStringLiteral("revoir"))->isVisible(); }));
        fenetre_->taper(Qt::Key_Escape);
        ASSERT_TRUE(attendreQue([&] { return item(QStringLiteral("feuilleDuProgramme")) == nullptr; }));

        // The mouse: Shift and the wheel go through the hours, the scroll bar drags.
        const double x0 = gauche();
        const QPointF centre = rectDe(vue()).center();
        QWheelEvent roue(centre, fenetre_->fenetre()->mapToGlobal(centre), QPoint(), QPoint(0, -240), Qt::NoButton,
                         Qt::ShiftModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(fenetre_->fenetre(), &roue);
        EXPECT_TRUE(attendreQue([&] { return gauche() >= x0 + 200; })) << gauche();
        QQuickItem *barre = item(QStringLiteral("barreHorizontale"));
        ASSERT_TRUE(barre && barre->isVisible());
        const double x1 = gauche();
        const QPoint prise = rectDe(barre).center().toPoint();
        QTest::mousePress(fenetre_->fenetre(), Qt::LeftButton, Qt::NoModifier, prise);
        for (int i = 1; i <= 10; ++i)
            QTest::mouseMove(fenetre_->fenetre(), prise + QPoint(20 * i, 0));
        QTest::mouseRelease(fenetre_->fenetre(), Qt::LeftButton, Qt::NoModifier, prise + QPoint(200, 0));
        EXPECT_TRUE(attendreQue([&] { return gauche() > x1 + 1000; })) << gauche();
        fenetre_.reset();
    }
}

// Keys and remote: along a row the programme beside takes the focus and comes
// into view, through yesterday and tomorrow; Left from the first goes to the
// channel; Right then OK on a past programme's sheet plays it again.
TEST_F(PageDuGuideSurTroisJours, LeLongDUneRangeeEtReplayAuClavier)
{
    ouvrir(1280, QStringLiteral("fr"));
    ASSERT_TRUE(attendreQue([&] { return focusNom() == u"chaine:0"; })) << focusNom().toStdString();
    fenetre_->taper(Qt::Key_Right);
    ASSERT_TRUE(attendreQue([&] { return heuresDuFocus().startsWith(u"05:00"); })) << focusNom().toStdString();
    // Back to yesterday 23:00, one programme a key, each in view when it has the focus.
    for (const char *heure : {"04:00", "03:00", "02:00", "01:00", "00:00", "23:00"}) {
        fenetre_->taper(Qt::Key_Left);
        ASSERT_TRUE(attendreQue([&] { return heuresDuFocus().startsWith(QLatin1String(heure)); }))
            << heure << " " << heuresDuFocus().toStdString();
        EXPECT_TRUE(attendreQue([&] { return enVue(fenetre_->focus()); })) << heure;
    }
    fenetre_->taper(Qt::Key_Left);
    ASSERT_TRUE(attendreQue([&] { return focusNom() == u"chaine:0"; })) << focusNom().toStdString();
    // Forward to tomorrow's last programme: the rows rebuilt on the way keep the focus.
    fenetre_->taper(Qt::Key_Right);
    ASSERT_TRUE(attendreQue([&] { return focusNom().startsWith(u"bloc:"); }));
    const double dernierDebut = double(QDateTime(QDate::currentDate().addDays(1), QTime(5, 0)).toMSecsSinceEpoch());
    const auto debutDuFocus = [&] {
        QQuickItem *f = fenetre_->focus();
        return f ? blocDe(f).debutMs : 0.0;
    };
    for (int n = 0; n < 40 && debutDuFocus() != dernierDebut; ++n) {
        const QString avant = heuresDuFocus();
        fenetre_->taper(Qt::Key_Right);
        ASSERT_TRUE(attendreQue([&] { return focusNom().startsWith(u"bloc:") && heuresDuFocus() != avant; }))
            << "after " << avant.toStdString() << ": " << focusNom().toStdString();
    }
    ASSERT_EQ(debutDuFocus(), dernierDebut) << heuresDuFocus().toStdString();
    ASSERT_TRUE(attendreQue([&] { return enVue(fenetre_->focus()); }));
    EXPECT_EQ(etat()->jours(etat()->debutMs(), etat()->finMs(), etat()->horlogeMs(), true).size(), 3);
    EXPECT_TRUE(item(QStringLiteral("jour:2"))->property("courant").toBool());
    capturer(QStringLiteral("guide_clavier_demain_fr"));
    // The last programme keeps the focus, the rows redrawn meanwhile (they
    // follow the view one a frame) handing it to the programme's new block.
    ASSERT_TRUE(attendreQue([&] { return focusNom().startsWith(u"bloc:"); })) << focusNom().toStdString();
    fenetre_->taper(Qt::Key_Right);
    QTest::qWait(100);
    EXPECT_TRUE(attendreQue([&] { return focusNom().startsWith(u"bloc:"); })) << focusNom().toStdString();
    EXPECT_EQ(debutDuFocus(), dernierDebut) << heuresDuFocus().toStdString();

    // Replay by keys: today's 04:00, its sheet, Right, OK.
    item(QStringLiteral("chaine:0"))->forceActiveFocus();
    ASSERT_TRUE(attendreQue([&] { return focusNom() == u"chaine:0"; }));
    // Back to now: the rows are redrawn for it one a frame, those still queued
    // for the slices passed on the way first.
    QMetaObject::invokeMethod(vue(), "aller", Q_ARG(QVariant, QVariant(etat()->decalageDOuverture())));
    ASSERT_TRUE(fileVidee()) << "the row queue stalled with " << etat()->file()->enAttente() << " rows";
    ASSERT_TRUE(attendreQue([&] { return bloc(0, true) != nullptr; }));
    fenetre_->taper(Qt::Key_Right);
    ASSERT_TRUE(attendreQue([&] { return heuresDuFocus().startsWith(u"05:00"); })) << heuresDuFocus().toStdString();
    fenetre_->taper(Qt::Key_Left);
    ASSERT_TRUE(attendreQue([&] { return heuresDuFocus().startsWith(u"04:00"); })) << heuresDuFocus().toStdString();
    fenetre_->taper(Qt::Key_Return);
    ASSERT_TRUE(attendreQue([&] { return focusNom() == u"regarderLaChaine"; })) << focusNom().toStdString();
    ASSERT_TRUE(item(QStringLiteral("revoir"))->isVisible());
    fenetre_->taper(Qt::Key_Right);
    ASSERT_TRUE(attendreQue([&] { return focusNom() == u"revoir"; })) << focusNom().toStdString();
    capturer(QStringLiteral("guide_feuille_replay_clavier_fr"));
    fenetre_->taper(Qt::Key_Left);
    ASSERT_TRUE(attendreQue([&] { return focusNom() == u"regarderLaChaine"; })) << focusNom().toStdString();
    fenetre_->taper(Qt::Key_Right);
    ASSERT_TRUE(attendreQue([&] { return focusNom() == u"revoir"; }));
    fenetre_->taper(Qt::Key_Return);
    ASSERT_TRUE(attendreQue([&] { return lues_.size() == 1; }));
    EXPECT_FALSE(lues_.back().isLive);
    EXPECT_TRUE(lues_.back().url.contains(QStringLiteral("/streaming/timeshift.php?username="))) << lues_.back().url.toStdString();
    const QString debut = QDateTime(QDate::currentDate(), QTime(4, 0)).toString(QStringLiteral("yyyy-MM-dd:HH-mm"));
    EXPECT_TRUE(lues_.back().url.contains(debut)) << lues_.back().url.toStdString();
}

// A row is redrawn with new blocks while the viewer sits on one of its
// programmes (the clock passing the end of a programme, another band of
// blocks). A key pressed or a click released right after the redraw acts on
// that programme, never on the list behind the row, and the view stays on the
// day it showed.
TEST_F(PageDuGuideSurTroisJours, LesTouchesEtLesClicsSuiventLeProgrammeDUneRangeeRedessinee)
{
    ouvrir(1280, QStringLiteral("en"));
    ASSERT_TRUE(attendreQue([&] { return focusNom() == u"chaine:0"; })) << focusNom().toStdString();
    fenetre_->taper(Qt::Key_Right);
    ASSERT_TRUE(attendreQue([&] { return heuresDuFocus().startsWith(u"05:00"); })) << focusNom().toStdString();
    ASSERT_TRUE(attendreQue([&] { return etat()->largeurVue() > 0; }));
    const double largeur = etat()->largeurVue();
    // Two causes: the clock passing the end of the programme on air (an hour
    // long), and another width, which gives each row another band of blocks.
    const auto redessiner = [&](int cas) {
        if (cas == 0) {
            fige_ = fige_.addSecs(3600);
            etat()->tic();
        } else {
            etat()->poserLargeurVue(etat()->largeurVue() == largeur ? 3 * largeur : largeur, gauche());
        }
    };
    const char *noms[] = {"clock", "width"};
    for (int cas = 0; cas < 2; ++cas) {
        SCOPED_TRACE(noms[cas]);
        // A key right after the redraw: Left to the programme before, Right back.
        for (const auto &[touche, heure] : {std::pair{Qt::Key_Left, "04:00"}, std::pair{Qt::Key_Right, "05:00"}}) {
            ASSERT_TRUE(attendreQue([&] { return focusNom().startsWith(u"bloc:"); })) << focusNom().toStdString();
            QPointer<QQuickItem> tenu = fenetre_->focus();
            redessiner(cas);
            ASSERT_TRUE(!tenu || !tenu->parentItem()) << "the row was not redrawn";
            fenetre_->taper(touche);
            ASSERT_TRUE(attendreQue([&] { return heuresDuFocus().startsWith(QLatin1String(heure)); }))
                << heure << ": " << focusNom().toStdString() << " " << heuresDuFocus().toStdString();
        }
        EXPECT_TRUE(item(QStringLiteral("jour:1"))->property("courant").toBool()) << gauche();
    }
    capturer(QStringLiteral("guide_redessine_clavier_en"));

    // OK right after a redraw opens the sheet of the programme focused, a past one with its Replay.
    fenetre_->taper(Qt::Key_Left);
    ASSERT_TRUE(attendreQue([&] { return heuresDuFocus().startsWith(u"04:00"); })) << heuresDuFocus().toStdString();
    const QString titre = blocDe(fenetre_->focus()).titre;
    redessiner(0);
    fenetre_->taper(Qt::Key_Return);
    ASSERT_TRUE(attendreQue([&] { return focusNom() == u"regarderLaChaine"; })) << focusNom().toStdString();
    EXPECT_EQ(item(QStringLiteral("titreDeFeuille"))->property("text").toString(), titre);
    EXPECT_TRUE(item(QStringLiteral("revoir"))->isVisible());
    fenetre_->taper(Qt::Key_Escape);
    ASSERT_TRUE(attendreQue([&] { return item(QStringLiteral("feuilleDuProgramme")) == nullptr; }));

    // The mouse: pressed on a past programme, the row redrawn, released on the same spot.
    QWindow *w = fenetre_->fenetre();
    for (int cas = 0; cas < 2; ++cas) {
        SCOPED_TRACE(noms[cas]);
        QPointer<QQuickItem> b;
        ASSERT_TRUE(attendreQue([&] {
            b = nullptr;
            QQuickItem *rangee = item(QStringLiteral("rangee:1"));
            for (QQuickItem *c : rangee ? rangee->childItems() : QList<QQuickItem *>{}) {
                const BlocDessine m = blocDe(c);
                if (c->objectName().startsWith(u"bloc:") && c->isVisible() && m.passe
                    && rectDe(vue()).contains(rectDe(c).center()))
                    b = c;
            }
            return b != nullptr;
        }));
        const QString titreClic = blocDe(b).titre;
        const QPoint point = rectDe(b).center().toPoint();
        QTest::mousePress(w, Qt::LeftButton, Qt::NoModifier, point);
        redessiner(cas);
        ASSERT_TRUE(!b || !b->parentItem()) << "the row was not redrawn";
        QTest::mouseRelease(w, Qt::LeftButton, Qt::NoModifier, point);
        ASSERT_TRUE(attendreQue([&] { return focusNom() == u"regarderLaChaine"; }))
            << "a click across a redraw opened nothing; focus " << focusNom().toStdString();
        EXPECT_EQ(item(QStringLiteral("titreDeFeuille"))->property("text").toString(), titreClic);
        if (cas == 0)
            capturer(QStringLiteral("guide_redessine_clic_en"));
        fenetre_->taper(Qt::Key_Escape);
        ASSERT_TRUE(attendreQue([&] { return item(QStringLiteral("feuilleDuProgramme")) == nullptr; }));
    }
    EXPECT_TRUE(lues_.empty());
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

    // The server answered with a guide that could not be read: the page says
    // so, not that the download failed.
    db_->setKv(QStringLiteral("epg_error"), kEpgErreurIllisible);
    for (const auto &[langue, titre, texte] :
         {std::tuple{QStringLiteral("fr"), u"Le guide reçu est illisible."_qs,
                     u"Votre fournisseur a bien répondu, mais son guide des programmes n'a pas pu être lu. Relancez "
                     u"le téléchargement plus tard."_qs},
          std::tuple{QStringLiteral("en"), u"The guide received couldn't be read."_qs,
                     u"Your provider answered, but its programme guide couldn't be read. Try downloading it again "
                     u"later."_qs}}) {
        ouvrir(1280, langue, false);
        ASSERT_TRUE(attendreQue([&] {
            QQuickItem *t = item(QStringLiteral("titreVide"));
            return t && t->property("text").toString() == titre;
        }, 60000)) << langue.toStdString();
        EXPECT_EQ(item(QStringLiteral("texteVide"))->property("text").toString(), texte);
        ASSERT_TRUE(item(QStringLiteral("reessayer")));
        capturer(QStringLiteral("guide_illisible_") + langue);
    }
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
    // Clicks the middle of what the window shows of the item: a programme on
    // air since long before the view's start lies partly outside it.
    void cliquer(QQuickItem *i)
    {
        QRectF r = i->mapRectToScene(QRectF(0, 0, i->width(), i->height()));
        if (QQuickItem *vue = item(QStringLiteral("vueHorizontale")); vue && r.intersects(vue->mapRectToScene(vue->boundingRect())))
            r = r.intersected(vue->mapRectToScene(vue->boundingRect()));
        QTest::mouseClick(fenetre_->fenetre(), Qt::LeftButton, Qt::NoModifier, r.center().toPoint());
    }
    int version() const { return conteneurCourant()->lire(catalogVersionProvider); }
    // The programme on air in the first row, once drawn.
    QQuickItem *blocEnDirect() const
    {
        QQuickItem *rangee = item(QStringLiteral("rangee:0"));
        if (!rangee)
            return nullptr;
        for (QQuickItem *b : rangee->childItems())
            if (b->objectName().startsWith(u"bloc:") && blocDe(b).enCours)
                return b;
        return nullptr;
    }
    // Opens the page and waits for the guide's download error.
    void jusquALErreur()
    {
        fenetre_ = std::make_unique<FenetreQml>(sceneDuSalon("GuidePage { anchors.fill: parent }", 1180, 740));
        ASSERT_TRUE(fenetre_->ok()) << fenetre_->erreurs().toStdString();
        ASSERT_TRUE(attendreQue([&] { return titre() == u"Le guide n'a pas pu être téléchargé."; }, 60000)) << titre().toStdString();
    }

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
    jusquALErreur();
    if (HasFatalFailure())
        return;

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
    ASSERT_TRUE(attendreQue([&] { return (direct = blocEnDirect()) != nullptr; }, 30000));
    const QRectF place = direct->mapRectToScene(QRectF(0, 0, direct->width(), direct->height()));
    cliquer(direct);
    EXPECT_TRUE(attendreQue([&] { return TorvRouteur::instance()->emplacement() == u"/player"; }, 10000))
        << "on-air block clicked at " << place.x() << "," << place.y() << " " << place.width() << "x" << place.height()
        << TorvRouteur::instance()->emplacement().toStdString();
    EXPECT_TRUE(attendreQue([&] { return db_->getKv(QStringLiteral("guide_derniere_categorie")).has_value(); }, 10000));
}

// A click already waiting when the grid is built reaches the programme under
// it, though the window has not drawn the grid yet: the rows are made at
// their place and size, not first laid out in an empty list.
TEST_F(PageDuGuideDansLeProgramme, UnClicQuiPrecedeLeDessinDeLaGrilleLanceLeDirect)
{
    jusquALErreur();
    if (HasFatalFailure())
        return;
    GuidePageState *e = item(QStringLiteral("GuidePage"))->findChild<GuidePageState *>();
    ASSERT_TRUE(e);

    // Right after the change that builds the grid, before the next frame.
    bool grille = false;
    QString clic;
    QObject::connect(e, &GuidePageState::change, fenetre_->fenetre(), [&] {
        if (grille || !item(QStringLiteral("grilleDuGuide")))
            return;
        grille = true;
        QMetaObject::invokeMethod(fenetre_->fenetre(), [&] {
            QQuickItem *direct = blocEnDirect();
            if (!direct) {
                clic = QStringLiteral("no programme on air in the first row");
                return;
            }
            const QRectF r = direct->mapRectToScene(QRectF(0, 0, direct->width(), direct->height()));
            clic = QStringLiteral("%1 at %2,%3").arg(direct->objectName()).arg(r.x()).arg(r.y());
            cliquer(direct);
        }, Qt::QueuedConnection);
    });
    bon_ = true;
    cliquer(item(QStringLiteral("reessayer")));
    ASSERT_TRUE(attendreQue([&] { return !clic.isEmpty(); }, 60000)) << titre().toStdString();
    EXPECT_TRUE(attendreQue([&] { return TorvRouteur::instance()->emplacement() == u"/player"; }, 10000))
        << clic.toStdString() << " -> " << TorvRouteur::instance()->emplacement().toStdString();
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
        // The program's container, each page's services the test's own; the
        // shell's pages as in the other cases.
        creerLeConteneur(ValeursDuConteneur{chemin(), chemin(), db_.get()}, moteur_);
        donnerLesServices<Services>(fabriqueDesServicesDuGuideProvider, *this);
        ConditionsDeRedirection::definirEnMemoire({true, true, true});
    }
    void TearDown() override
    {
        m_fenetre.reset();
        fermerLeConteneur();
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

    // The page's services: this fixture's memory and worker; no retry, no
    // raise; each play counted.
    class Services final : public ServicesDuGuide, public ChainesFactices {
    public:
        explicit Services(PageDuGuideDansLaCoquille &t) : ChainesFactices(t.memoire_.get(), t.geste_.get()), t_(t) {}
        ContexteDeFond contexte(int) override { return ContexteDeFond{.generation = 1}; }
        void monterLeCatalogue() override {}
        std::optional<QString> derniereCategorie() override { return std::nullopt; }
        void relancerLeGuide(const Source &, FinDeRelance) override {}
        void lire(const PlayLoad &) override { ++t_.lues_; }

    private:
        PageDuGuideDansLaCoquille &t_;
    };

    CoffreEnMemoire coffre_;
    QQmlEngine moteur_;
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
