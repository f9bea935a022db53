// labels: ui net
// The hero banner in a real window under Xvfb with its pictures from a
// loopback server and simulated time driving its timers and animation
// drivers: five works of seven, the timed rotation and its pause under the
// pointer, a hidden window or a scroll off screen, the wheel, the drag with
// its rubber band, the arrow keys at the row's edges, taps on the queue, list
// changes, the texts and action row in French and English.
#include "core/pool_reseau.h"
#include "design/polices.h"
#include "data/images/cache_affiches.h"
#include "l10n/localisation.h"
#include "platform/cycle_de_vie_gui.h"
#include "platform/focus_parcours_gui.h"
#include "support/capture_gui.h"
#include "support/dossier_temporaire.h"
#include "support/fenetre_qml_gui.h"
#include "support/images_unies_gui.h"
#include "support/serveur_http.h"
#include "support/temps_simule.h"
#include "widgets/heros.h"
#include "widgets/heros_file.h"
#include "widgets/heros_visuels.h"
#include "widgets/images_en_cache.h"

#include <QGuiApplication>
#include <QTest>
#include <QWheelEvent>
#include <gtest/gtest.h>
#include <httplib.h>

#include <condition_variable>
#include <mutex>
#include <set>

using namespace quelso;
using namespace quelso::test;
using namespace std::chrono_literals;

namespace {

// Works k0..k(n-1): each with a backdrop of its own colour, the first with a
// logo that fails; `onOuvrir` and `onPrincipal` count in the window.
const char *kScene = R"(
import QtQuick
import Quelso
Window {
    id: fenetre
    width: 1280; height: 720; color: "#0B0A0F"
    property string base: "%BASE%"
    property int ouvertures: 0
    property int lectures: 0
    property bool pret: false
    property bool nets: false
    property real largeurDuHeros: 1280
    property real gaucheDuHeros: 0
    property var oeuvres: faire(7, "k")
    function garder() { oeuvres = oeuvres.slice(1, 6) }
    function remplacer(n, prefixe) { oeuvres = faire(n, prefixe) }
    function faire(n, prefixe) {
        const l = []
        for (let i = 0; i < n; ++i) {
            const cle = prefixe + i
            const o = {
                cle: cle, titre: "Titre " + cle, etiquette: "À la une", fond: base + "/fond/" + cle,
                fondNet: nets ? base + "/net/" + cle : null,
                puces: ["2024", "1 h 52"], genres: "Drame · Aventure", badge: "12+",
                synopsis: "Une <b>histoire</b> sur deux lignes au plus, dite en texte brut.",
                logo: i === 0 ? base + "/logo/absent" : (i === 1 ? "file:///etc/hostname" : (i === 3 ? base + "/logo/ok" : null)),
                onOuvrir: function() { fenetre.ouvertures++ },
                onPrincipal: function() { fenetre.lectures++ },
                maListe: { dans: false, basculer: function(etat) { return !etat } },
                reprise: i === 2 ? { progression: 0.4, resteMin: 12 } : null
            }
            l.push(o)
        }
        return l
    }
    Flickable {
        id: page
        objectName: "page"
        anchors.fill: parent
        contentWidth: width; contentHeight: 3000
        RacineDuFocus {
            width: page.width; height: 3000
            focus: true
            // Built once the test has given the window its lifecycle.
            Loader {
                id: chargeur
                active: fenetre.pret
                x: fenetre.gaucheDuHeros
                width: fenetre.largeurDuHeros
                sourceComponent: TorvHeros {
                    objectName: "heros"
                    width: fenetre.largeurDuHeros
                    items: fenetre.oeuvres
                    cadence: 8000
                    hauteurVisible: 720
                    haut: 78
                    surprise: function() {}
                }
            }
            TorvFocusable { objectName: "dessous"; y: chargeur.height + 20; x: 40; width: 100; height: 40 }
        }
    }
}
)";

class Heros : public DossierTemporaire
{
protected:
    ServeurHttpLocal serveur;
    std::mutex verrou;
    QStringList journal;
    // Pictures (paths) the server keeps back until the test lets them go.
    std::set<std::string> retenues;
    std::condition_variable relachees;
    QString base;
    std::unique_ptr<CacheAffiches> cache;
    TempsSimule temps;
    std::unique_ptr<FenetreQml> f;
    std::unique_ptr<CycleDeVieQt> cycle;

    void SetUp() override
    {
        // A work's backdrop, and its sharper form for wide banners.
        const auto fond = [this](const httplib::Request &q, httplib::Response &r) {
            noter(q);
            {
                std::unique_lock g(verrou);
                relachees.wait(g, [&] { return !retenues.count(q.path); });
            }
            const int i = std::stoi(q.matches[1]);
            r.set_content(pngUni(1280, 720, QColor::fromHsv((i * 67) % 360, 160, 150)), "image/png");
        };
        serveur.serveur().Get(R"(/fond/k(\d+))", fond);
        serveur.serveur().Get(R"(/net/k(\d+))", fond);
        serveur.serveur().Get(R"(/logo/ok)", [this](const httplib::Request &q, httplib::Response &r) {
            noter(q);
            r.set_content(pngUni(400, 120, QColor(250, 200, 40)), "image/png");
        });
        serveur.serveur().Get(R"(/logo/absent)", [this](const httplib::Request &q, httplib::Response &r) {
            noter(q);
            r.status = 404;
        });
        serveur.start();
        base = QString::fromStdString(serveur.base());
        OptionsCacheAffiches o;
        o.dossierApplication = chemin();
        o.premierFichier = [] {};
        cache = std::make_unique<CacheAffiches>(o);
        definirCacheDesImages(cache.get());
        poserMinuteries(&temps);
        enregistrerPolices();
        L10n::instance()->definirLocalesPlateforme({QStringLiteral("fr-FR")});
    }
    void TearDown() override
    {
        relacher();
        if (f)
            f->fenetre()->setProperty("pret", false);
        poserCycleDeVie(nullptr);
        cycle.reset();
        f.reset();
        QCoreApplication::processEvents();
        poserMinuteries(nullptr);
        poolReseau().waitForDone();
        definirCacheDesImages(nullptr);
        L10n::instance()->definirLocalesPlateforme({QStringLiteral("fr-FR")});
    }
    void noter(const httplib::Request &q)
    {
        std::lock_guard g(verrou);
        journal << QString::fromStdString(q.path);
    }
    QStringList vus()
    {
        std::lock_guard g(verrou);
        return journal;
    }
    void retenir(const std::string &chemin)
    {
        std::lock_guard g(verrou);
        retenues.insert(chemin);
    }
    // Lets every picture kept back go.
    void relacher()
    {
        {
            std::lock_guard g(verrou);
            retenues.clear();
        }
        relachees.notify_all();
    }

    void ouvrir(double largeur = 1280, double gauche = 0, int largeurFenetre = 1280, bool nets = false)
    {
        QByteArray qml(kScene);
        qml.replace("%BASE%", base.toUtf8());
        const auto poser = [&](const char *avant, const QString &apres) { qml.replace(avant, apres.toUtf8()); };
        if (nets)
            poser("property bool nets: false", QStringLiteral("property bool nets: true"));
        poser("width: 1280; height: 720", QStringLiteral("width: %1; height: 720").arg(largeurFenetre));
        poser("property real largeurDuHeros: 1280", QStringLiteral("property real largeurDuHeros: %1").arg(largeur));
        poser("property real gaucheDuHeros: 0", QStringLiteral("property real gaucheDuHeros: %1").arg(gauche));
        f = std::make_unique<FenetreQml>(qml);
        ASSERT_TRUE(f->ok()) << f->erreurs().toStdString();
        cycle = std::make_unique<CycleDeVieQt>(f->fenetre());
        poserCycleDeVie(cycle.get());
        f->fenetre()->setProperty("pret", true);
        ASSERT_NE(heros(), nullptr);
        // The pointer rests away from the banner.
        f->deplacerSouris(QPointF(1270, 715));
        // The first picture arrives, and the queue is laid out.
        ASSERT_TRUE(attendreQue([&] { return !heros()->givre().isNull(); }, 15000));
    }
    TorvHerosState *heros() const { return qobject_cast<TorvHerosState *>(f->item(QStringLiteral("heros"))); }
    // The logo pictures of every text block (the delegates lie in the item tree only).
    QList<QQuickItem *> logos() const
    {
        QList<QQuickItem *> trouves;
        QList<QQuickItem *> aVoir{heros()};
        while (!aVoir.isEmpty()) {
            QQuickItem *i = aVoir.takeLast();
            if (i->objectName() == u"logo")
                trouves << i;
            aVoir << i->childItems();
        }
        return trouves;
    }
    // Whether the banner holds these works' pictures, and each it holds has
    // its backdrop and frost; and whether every logo it asked for has its
    // answer (a failure too).
    bool toutEstArrive(const QStringList &cles) const
    {
        VisuelsDuHeros *v = heros()->visuels();
        for (const QString &cle : cles)
            if (!v->cles().contains(cle))
                return false;
        for (const QString &cle : v->cles())
            if (v->image(cle).isNull() || v->givre(cle).isNull())
                return false;
        for (const QQuickItem *logo : logos())
            if (logo->property("status").toInt() == 2) // Image.Loading
                return false;
        return true;
    }
    // What the banner is still waiting for, for a failure message.
    std::string ceQuiManque() const
    {
        VisuelsDuHeros *v = heros()->visuels();
        QStringList l;
        for (const QString &cle : v->cles())
            l << cle + QLatin1String(v->image(cle).isNull() ? " sans image" : "")
                     + QLatin1String(v->givre(cle).isNull() ? " sans givre" : "");
        for (const QQuickItem *logo : logos())
            if (logo->property("status").toInt() == 2)
                l << QStringLiteral("logo en cours: ") + logo->property("source").toString();
        return l.join(QStringLiteral(", ")).toStdString();
    }
    QQuickItem *item(const QString &nom) const { return f->item(nom); }
    QPointF centre(const QString &nom) const
    {
        QQuickItem *i = item(nom);
        return i->mapToScene(QPointF(i->width() / 2, i->height() / 2));
    }
    double fil() const { return heros()->fil()->valeur(); }
    // How far the current dot's fill on screen is from `couleur`: the
    // closest pixel around the bar's start (edges are antialiased).
    int ecartDuPoint(QColor couleur)
    {
        auto *points = qobject_cast<PeintreDesPoints *>(item(QStringLiteral("heros.points")));
        const double s = heros()->geometrieDuHeros()->echelle;
        double x = debutDesPoints(points->width(), points->nombre(), s) + points->index() * 14 * s;
        const QPointF p = points->mapToScene(QPointF(x + 2 * s, points->height() / 2));
        const QImage image = capturerFenetre(f->fenetre());
        int meilleur = 1000;
        for (int dx = 0; dx < 3; ++dx)
            for (int dy = -2; dy <= 2; ++dy) {
                const QColor c = image.pixelColor(int(p.x()) + dx, int(p.y()) + dy);
                meilleur = std::min(meilleur, std::abs(c.red() - couleur.red()) + std::abs(c.green() - couleur.green())
                                                  + std::abs(c.blue() - couleur.blue()));
            }
        return meilleur;
    }
    void remplacer(int n, const char *prefixe)
    {
        QMetaObject::invokeMethod(f->fenetre(), "remplacer", Q_ARG(QVariant, n), Q_ARG(QVariant, QString::fromLatin1(prefixe)));
    }
    void roue(QPointF ou, QPoint pixels)
    {
        QWheelEvent e(ou, f->fenetre()->mapToGlobal(ou), pixels, pixels * 4, Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
        QGuiApplication::sendEvent(f->fenetre(), &e);
    }
    // A drag from `depart` by `dx` in `pas` moves `ecartMs` apart (event time stamps).
    void glisser(QPointF depart, double dx, int pas, int ecartMs, bool relacher = true)
    {
        QWindow *w = f->fenetre();
        QTest::mousePress(w, Qt::LeftButton, {}, depart.toPoint());
        for (int i = 1; i <= pas; ++i)
            QTest::mouseMove(w, (depart + QPointF(dx * i / pas, 0)).toPoint(), ecartMs);
        if (relacher)
            QTest::mouseRelease(w, Qt::LeftButton, {}, (depart + QPointF(dx, 0)).toPoint(), ecartMs);
    }
};

} // namespace

TEST(RegleDuHeros, PassageDoigtEtFinDuGlisser)
{
    EXPECT_DOUBLE_EQ(courbeDuPassage(0), 0);
    EXPECT_DOUBLE_EQ(courbeDuPassage(1), 1);
    EXPECT_NEAR(courbeDuPassage(0.5), 0.875, 1e-9);
    // A forward passage from 0 to 1: the new block slides in from the right, the old one out left.
    EXPECT_DOUBLE_EQ(alphaDuTexte(1, 1, 0, 0.25), 0.25);
    EXPECT_NEAR(alphaDuTexte(0, 1, 0, 0.25), 0.6, 1e-9);
    EXPECT_DOUBLE_EQ(alphaDuTexte(0, 1, 0, 0.625), 0) << "the old block is gone at 0.625";
    EXPECT_DOUBLE_EQ(alphaDuTexte(2, 1, 0, 0.5), 0);
    EXPECT_DOUBLE_EQ(alphaDuTexte(3, 3, 3, 0), 1) << "no passage: the current block stands";
    EXPECT_DOUBLE_EQ(decalageDuTexte(1, 1, 0, 1, 0, 24, 0), 24);
    EXPECT_DOUBLE_EQ(decalageDuTexte(0, 1, 0, 1, 0.5, 24, 0), -12);
    EXPECT_DOUBLE_EQ(decalageDuTexte(1, 1, 1, 1, 0, 24, 7), 7) << "the drag offset moves the current block";

    struct Cas { double cumul, s, attendu; };
    for (const Cas &c : {Cas{0, 1, 0}, Cas{50, 1, 22.5}, Cas{200, 1, 50}, Cas{-200, 1, -50}, Cas{400, 2, 100}})
        EXPECT_NEAR(decalageDuDoigt(c.cumul, c.s), c.attendu, 1e-9) << c.cumul << " at " << c.s;

    struct Fin { double cumul, vitesse; int sens; };
    for (const Fin &c : {Fin{50, 0, 0}, Fin{56, 0, -1}, Fin{-60, 0, 1}, Fin{10, 400, -1}, Fin{-10, -320, 1},
                         Fin{-10, 319, 0}})
        EXPECT_EQ(sensDeLaFin(c.cumul, c.vitesse, 1), c.sens) << c.cumul << " " << c.vitesse;
}

TEST(RegleDuHeros, LibellesValeursRangeeEtLogos)
{
    const RepriseDuHeros douze{0.4, 12};
    const RepriseDuHeros sansReste{0.4, std::nullopt};
    struct Cas { bool fr, principal; std::optional<RepriseDuHeros> reprise; bool compact; const char *attendu; };
    for (const Cas &c : {Cas{true, true, douze, false, "Reprendre · Encore 12 min"},
                         Cas{true, true, douze, true, "Reprendre"},
                         Cas{false, true, douze, false, "Resume · 12 min left"},
                         Cas{true, true, sansReste, false, "Reprendre"},
                         Cas{false, true, std::nullopt, false, "Play"},
                         Cas{true, true, std::nullopt, true, "Lecture"},
                         Cas{true, false, douze, false, "Plus d'infos"},
                         Cas{false, false, std::nullopt, false, "More info"},
                         Cas{true, false, std::nullopt, true, "Infos"},
                         Cas{false, false, std::nullopt, true, "Info"}})
        EXPECT_EQ(libellePrincipal(c.fr, c.principal, c.reprise, c.compact), QString::fromUtf8(c.attendu));

    EXPECT_EQ(valeurDuTitre(true, 4, 5), "Aller au titre 5 sur 5");
    EXPECT_EQ(valeurDuTitre(false, 0, 3), "Go to title 1 of 3");

    // b = 22 + 48 + 8 + 30 = 108 at s = 1, and 10 before each pill.
    const QList<double> mots{120, 80}, icones{54, 54};
    struct Rangee { double largeur; bool mots, reduite; };
    for (const Rangee &c : {Rangee{400, true, false}, Rangee{328, true, false}, Rangee{327, false, false},
                            Rangee{236, false, false}, Rangee{235, false, true}}) {
        const DispositionDeLaRangee d = disposerLaRangee(c.largeur, 1, mots, icones);
        EXPECT_EQ(d.mots, c.mots) << c.largeur;
        EXPECT_EQ(d.reduite, c.reduite) << c.largeur;
    }

    for (const char *a : {"http://images.example/logo.png", "HTTPS://images.example/l.png"})
        EXPECT_TRUE(adresseDeLogoPermise(QString::fromLatin1(a))) << a;
    for (const char *a : {"file:///etc/hostname", "ftp://images.example/l.png", "javascript:alert(1)", "/logo.png",
                          "data:image/png;base64,AAAA", "", "http://"})
        EXPECT_FALSE(adresseDeLogoPermise(QString::fromLatin1(a))) << a;
}

TEST_F(Heros, CinqSurSeptRotationValeurEtListes)
{
    ouvrir();
    TorvHerosState *h = heros();
    EXPECT_EQ(h->nombre(), 5);
    auto *points = qobject_cast<PeintreDesPoints *>(item(QStringLiteral("heros.points")));
    ASSERT_NE(points, nullptr);
    EXPECT_EQ(points->nombre(), 5);
    EXPECT_NE(item(QStringLiteral("heros.texte.k4")), nullptr);
    EXPECT_EQ(item(QStringLiteral("heros.texte.k5")), nullptr) << "only five text blocks";
    EXPECT_EQ(h->valeur(), "Aller au titre 1 sur 5");

    // The rotation: the bar grows and the banner turns after the period.
    EXPECT_TRUE(h->fil()->enCours());
    temps.avancer(4000ms);
    EXPECT_NEAR(fil(), 0.5, 0.01);
    temps.avancer(4100ms);
    EXPECT_EQ(h->index(), 1);
    EXPECT_LT(fil(), 0.05);
    EXPECT_EQ(h->precedent(), 0);

    // The fifth work, then back to the first after a period: the last wraps.
    h->choisir(4);
    EXPECT_EQ(h->valeur(), "Aller au titre 5 sur 5");
    L10n::instance()->definirLocalesPlateforme({QStringLiteral("en-GB")});
    EXPECT_EQ(h->valeur(), "Go to title 5 of 5");
    EXPECT_EQ(h->valeurDeLEntree(2), "Go to title 3 of 5");
    L10n::instance()->definirLocalesPlateforme({QStringLiteral("fr-FR")});
    temps.avancer(8100ms);
    EXPECT_EQ(h->index(), 0);

    // A new list that keeps the current work: no passage, the bar keeps its progress.
    h->choisir(2);
    temps.avancer(3000ms);
    const double avant = fil();
    ASSERT_GT(avant, 0.3);
    QMetaObject::invokeMethod(f->fenetre(), "garder");
    EXPECT_EQ(h->cleCourante(), "k2");
    EXPECT_EQ(h->index(), 1);
    EXPECT_EQ(h->precedent(), 1) << "no passage";
    EXPECT_NEAR(fil(), avant, 0.02);

    // A list without it: the first work, no transition, the bar from 0.
    remplacer(3, "z");
    EXPECT_EQ(h->nombre(), 3);
    EXPECT_EQ(h->index(), 0);
    EXPECT_EQ(h->precedent(), 0);
    EXPECT_DOUBLE_EQ(h->fondu()->valeur(), 1);
    EXPECT_DOUBLE_EQ(h->glisse()->valeur(), 1);
    EXPECT_LT(fil(), 0.05);

    // One work: no queue, no rotation.
    remplacer(1, "u");
    EXPECT_FALSE(item(QStringLiteral("heros.file"))->isVisible());
    temps.avancer(20s);
    EXPECT_EQ(h->index(), 0);
    EXPECT_FALSE(h->fil()->enCours());
}

TEST_F(Heros, LAttentionArreteLaRotationEtLeFilChangeDeCouleur)
{
    ouvrir();
    TorvHerosState *h = heros();
    temps.avancer(3000ms);
    EXPECT_LE(ecartDuPoint(QColor(0x9B, 0x7B, 0xFF)), 12);
    EXPECT_GT(ecartDuPoint(QColor(0xD9, 0xD5, 0xE3)), 60);

    // The pointer over the banner: the bar stops where it is, in the paused colour.
    f->deplacerSouris(QPointF(900, 200));
    ASSERT_TRUE(h->pause());
    const double arret = fil();
    temps.avancer(5000ms);
    EXPECT_DOUBLE_EQ(fil(), arret);
    EXPECT_FALSE(h->fil()->enCours());
    EXPECT_LE(ecartDuPoint(QColor(0xD9, 0xD5, 0xE3)), 12);
    EXPECT_GT(ecartDuPoint(QColor(0x9B, 0x7B, 0xFF)), 60);
    // Leaving resumes from the same length.
    f->deplacerSouris(QPointF(1270, 715));
    EXPECT_FALSE(h->pause());
    temps.avancer(1000ms);
    EXPECT_NEAR(fil(), arret + 0.125, 0.01);

    // The focus inside the banner (a button of the row) holds it too.
    Parcours::focaliser(item(QStringLiteral("heros.action.principale")));
    EXPECT_TRUE(h->pause());
    Parcours::focaliser(item(QStringLiteral("dessous")));
    EXPECT_FALSE(h->pause());

    // A hidden window: the lifecycle says so, the rotation stops.
    f->fenetre()->hide();
    ASSERT_TRUE(attendreQue([&] { return h->pause(); }));
    EXPECT_FALSE(h->fil()->enCours());
    f->fenetre()->show();
    f->fenetre()->requestActivate();
    ASSERT_TRUE(attendreQue([&] { return !h->pause(); }, 5000));
    EXPECT_TRUE(h->fil()->enCours());

    // Scrolled off screen: out of view, no rotation, and no frame asked.
    // Every picture draws a frame as it lands, off screen too, and they land
    // in real time while the test's clock stands: first the current work's
    // picture and the logos' answers (the failing one included), since the
    // neighbours' second only starts from that picture.
    ASSERT_TRUE(attendreQue([&] { return toutEstArrive({QStringLiteral("k0")}); }, 15000)) << ceQuiManque();
    const double avant = fil();
    item(QStringLiteral("page"))->setProperty("contentY", 1500);
    ASSERT_TRUE(attendreQue([&] { return !h->dansLeChamp(); }));
    EXPECT_FALSE(h->fil()->enCours());
    // The neighbours' pictures and frosts, due a second after the current
    // picture, land next, and the window goes quiet (no frame for half a second).
    temps.avancer(1500ms);
    ASSERT_TRUE(attendreQue([&] { return toutEstArrive({QStringLiteral("k1"), QStringLiteral("k4")}); }, 15000))
        << ceQuiManque();
    const CompteurDImages images(f->fenetre());
    for (int essai = 0; essai < 40; ++essai) {
        const int avantLeCalme = images.images();
        attendreQue([] { return false; }, 500);
        if (images.images() == avantLeCalme)
            break;
    }
    const int auCalme = images.images();
    temps.avancer(8000ms);
    attendreQue([] { return false; }, 400);
    EXPECT_EQ(images.images(), auCalme) << "an off-screen banner asks for no frame";
    EXPECT_NEAR(fil(), avant, 0.01);
    item(QStringLiteral("page"))->setProperty("contentY", 0);
    ASSERT_TRUE(attendreQue([&] { return h->dansLeChamp(); }));
    EXPECT_TRUE(h->fil()->enCours());
}

TEST_F(Heros, RoueGlisserEtRessort)
{
    ouvrir();
    TorvHerosState *h = heros();
    const QPointF dessus(900, 200);
    // Horizontal deltas of 10: the third turns; those within 250 ms after are swallowed.
    roue(dessus, QPoint(-10, 0));
    roue(dessus, QPoint(-10, 0));
    EXPECT_EQ(h->index(), 0);
    roue(dessus, QPoint(-10, 0));
    EXPECT_EQ(h->index(), 1);
    for (int i = 0; i < 4; ++i) {
        temps.avancer(100ms);
        roue(dessus, QPoint(-30, 0));
    }
    EXPECT_EQ(h->index(), 1) << "a burst turns one work";
    temps.avancer(300ms);
    roue(dessus, QPoint(-24, 0));
    EXPECT_EQ(h->index(), 2) << "after 250 ms of calm the next 24 pixels turn again";
    temps.avancer(300ms);
    roue(dessus, QPoint(30, 0));
    EXPECT_EQ(h->index(), 1);

    // Mostly vertical: the page scrolls, the banner stays.
    temps.avancer(300ms);
    QQuickItem *page = item(QStringLiteral("page"));
    roue(dessus, QPoint(-20, -40));
    EXPECT_EQ(h->index(), 1);
    EXPECT_TRUE(attendreQue([&] { return page->property("contentY").toDouble() > 0; }));
    page->setProperty("contentY", 0);
    temps.avancer(3500ms);

    // A 50 px drag released slowly springs back in 180 ms; no tap opens the work.
    const QPointF depart(700, 250);
    glisser(depart, 50, 10, 100);
    EXPECT_EQ(h->index(), 1);
    EXPECT_NEAR(h->decalageDoigt(), 22.5, 0.5);
    temps.avancer(100ms);
    EXPECT_GT(h->decalageDoigt(), 0.1);
    temps.avancer(100ms);
    EXPECT_DOUBLE_EQ(h->decalageDoigt(), 0);
    EXPECT_EQ(f->fenetre()->property("ouvertures").toInt(), 0);

    // 60 px turns to the previous work; a 400 px/s flick of 30 px turns on.
    temps.avancer(300ms);
    glisser(depart, 60, 10, 100);
    EXPECT_EQ(h->index(), 0);
    temps.avancer(300ms);
    glisser(depart, -30, 3, 25);
    EXPECT_EQ(h->index(), 1);
    // At the first work a rightward drag springs back.
    h->choisir(0);
    temps.avancer(300ms);
    glisser(depart, 80, 8, 100);
    EXPECT_EQ(h->index(), 0);

    // 200 px shows 40 + (90 - 40) × 0.2 = 50.
    temps.avancer(300ms);
    glisser(depart, -200, 20, 30, false);
    EXPECT_NEAR(h->decalageDoigt(), -50, 0.5);
    QTest::mouseRelease(f->fenetre(), Qt::LeftButton, {}, (depart + QPointF(-200, 0)).toPoint(), 400);
    EXPECT_EQ(h->index(), 1);
    EXPECT_DOUBLE_EQ(h->decalageDoigt(), 0);

    // A plain tap still opens the work.
    QTest::mouseClick(f->fenetre(), Qt::LeftButton, {}, depart.toPoint());
    EXPECT_EQ(f->fenetre()->property("ouvertures").toInt(), 1);

    // With the rotation off, gestures still turn, the bar stays full.
    heros()->setCadence(0);
    EXPECT_DOUBLE_EQ(fil(), 1);
    temps.avancer(300ms);
    roue(dessus, QPoint(-30, 0));
    EXPECT_EQ(h->index(), 2);
    temps.avancer(20s);
    EXPECT_EQ(h->index(), 2);
    EXPECT_DOUBLE_EQ(fil(), 1);
    EXPECT_FALSE(h->fil()->enCours());
}

TEST_F(Heros, FlechesAuxBordsDeLaRangeeEtFile)
{
    ouvrir();
    TorvHerosState *h = heros();
    QQuickItem *principal = item(QStringLiteral("heros.action.principale"));
    QQuickItem *liste = item(QStringLiteral("heros.maListe"));
    QQuickItem *infos = item(QStringLiteral("heros.infos"));
    ASSERT_TRUE(principal && liste && infos);

    // From the first button, Right moves to the next button.
    Parcours::focaliser(principal);
    f->taper(Qt::Key_Right);
    EXPECT_TRUE(liste->hasActiveFocus());
    EXPECT_EQ(h->index(), 0);
    f->taper(Qt::Key_Right);
    EXPECT_TRUE(infos->hasActiveFocus());
    // On the last button Right turns the work; held down, exactly one.
    f->tenir(Qt::Key_Right, 4);
    EXPECT_EQ(h->index(), 1);
    EXPECT_TRUE(infos->hasActiveFocus()) << "the button present in both rows keeps the focus";

    // On the last work, Right bounces by 12 and comes back.
    h->choisir(4);
    f->taper(Qt::Key_Right);
    EXPECT_EQ(h->index(), 4);
    EXPECT_DOUBLE_EQ(h->decalageDoigt(), -12);
    temps.avancer(200ms);
    EXPECT_DOUBLE_EQ(h->decalageDoigt(), 0);

    // Left from the first button of the first work: the focus has nowhere left
    // to go, so the texts bounce the other way.
    h->choisir(0);
    Parcours::focaliser(principal);
    f->taper(Qt::Key_Left);
    EXPECT_EQ(h->index(), 0);
    EXPECT_DOUBLE_EQ(h->decalageDoigt(), 12);
    temps.avancer(200ms);

    // A tap on the current queue entry restarts its bar without a passage.
    Parcours::focaliser(item(QStringLiteral("dessous")));
    temps.avancer(3000ms); // the hold after the last key ends
    h->choisir(3);
    temps.avancer(4000ms);
    ASSERT_TRUE(h->fil()->enCours());
    ASSERT_GT(fil(), 0.3);
    const int precedent = h->precedent();
    QTest::mouseClick(f->fenetre(), Qt::LeftButton, {}, centre(QStringLiteral("heros.file.3")).toPoint());
    EXPECT_EQ(h->index(), 3);
    EXPECT_EQ(h->precedent(), precedent) << "no passage";
    EXPECT_DOUBLE_EQ(fil(), 0);
    // Another entry: chosen, and the 3 s hold runs from the tap.
    f->deplacerSouris(QPointF(1270, 715));
    QTest::mouseClick(f->fenetre(), Qt::LeftButton, {}, centre(QStringLiteral("heros.file.1")).toPoint());
    f->deplacerSouris(QPointF(1270, 715));
    EXPECT_EQ(h->index(), 1);
    EXPECT_TRUE(h->pause());
    temps.avancer(2900ms);
    EXPECT_TRUE(h->pause());
    temps.avancer(200ms);
    EXPECT_FALSE(h->pause());
}

TEST_F(Heros, TextesRangeeEtLogosEnFrancaisEtEnAnglais)
{
    ouvrir();
    TorvHerosState *h = heros();
    const auto texte = [&](QQuickItem *racine, const char *nom) {
        const auto tous = racine->findChildren<QQuickItem *>(QString::fromLatin1(nom));
        for (QQuickItem *i : tous)
            if (i->isVisible())
                return i->property("text").toString();
        return QString();
    };
    QQuickItem *bloc0 = item(QStringLiteral("heros.texte.k0"));
    ASSERT_NE(bloc0, nullptr);
    EXPECT_EQ(texte(bloc0, "etiquette"), QStringLiteral("À LA UNE"));
    EXPECT_EQ(texte(bloc0, "faits"), QStringLiteral("2024   1 h 52   Drame · Aventure"));
    EXPECT_EQ(bloc0->findChild<QQuickItem *>(QStringLiteral("synopsis"))->property("textFormat").toInt(), int(Qt::PlainText));
    // The failing logo and the file address both show the title; the file is never read.
    ASSERT_TRUE(attendreQue([&] { return vus().contains("/logo/absent"); }, 15000));
    EXPECT_EQ(texte(bloc0, "titre"), "Titre k0");
    h->choisir(1);
    temps.avancer(500ms);
    QQuickItem *bloc1 = item(QStringLiteral("heros.texte.k1"));
    EXPECT_EQ(texte(bloc1, "titre"), "Titre k1");
    EXPECT_FALSE(bloc1->findChild<QQuickItem *>(QStringLiteral("logo"))->isVisible());
    EXPECT_TRUE(bloc1->findChild<QQuickItem *>(QStringLiteral("logo"))->property("source").toString().isEmpty());

    // A logo that loads takes the title's place.
    h->choisir(3);
    temps.avancer(300ms);
    QQuickItem *bloc3 = item(QStringLiteral("heros.texte.k3"));
    const auto logoLa = [&] {
        for (QQuickItem *l : bloc3->findChildren<QQuickItem *>(QStringLiteral("logo")))
            if (l->isVisible() && l->opacity() == 1)
                return true;
        return false;
    };
    EXPECT_TRUE(attendreQue(logoLa, 15000));
    EXPECT_TRUE(texte(bloc3, "titre").isEmpty()) << "the title gave way";

    // The work with 12 minutes left.
    h->choisir(2);
    temps.avancer(500ms);
    QQuickItem *principal = item(QStringLiteral("heros.action.principale"));
    EXPECT_EQ(texte(principal, "libelle"), QStringLiteral("Reprendre · Encore 12 min"));
    EXPECT_EQ(texte(item(QStringLiteral("heros.maListe")), "mot"), "Ma liste");
    // The list pill changes at once.
    QTest::mouseClick(f->fenetre(), Qt::LeftButton, {}, centre(QStringLiteral("heros.maListe")).toPoint());
    EXPECT_EQ(texte(item(QStringLiteral("heros.maListe")), "mot"), "Dans ma liste");
    f->deplacerSouris(QPointF(1270, 715));
    temps.avancer(3500ms);
    // The picture of the work on screen has come, and its cross-fade has run.
    ASSERT_TRUE(attendreQue([&] { return !h->visuels()->image(QStringLiteral("k2")).isNull(); }, 15000));
    temps.avancer(500ms);
    enregistrerCapture(capturerFenetre(f->fenetre()), QStringLiteral("heros_fr"));

    L10n::instance()->definirLocalesPlateforme({QStringLiteral("en-GB")});
    QCoreApplication::processEvents();
    EXPECT_EQ(texte(principal, "libelle"), QStringLiteral("Resume · 12 min left"));
    EXPECT_EQ(texte(item(QStringLiteral("heros.maListe")), "mot"), "In my list");
    enregistrerCapture(capturerFenetre(f->fenetre()), QStringLiteral("heros_en"));
    QTest::mouseClick(f->fenetre(), Qt::LeftButton, {}, centre(QStringLiteral("heros.action.principale")).toPoint());
    EXPECT_EQ(f->fenetre()->property("lectures").toInt(), 1);
}

TEST_F(Heros, LeFonduAttendLImageEtLAnimationNeConstruitRien)
{
    // The fourth work's picture comes when the test says: however long the
    // machine takes over the steps below, it is not there before.
    retenir("/fond/k3");
    ouvrir();
    TorvHerosState *h = heros();
    QQuickItem *racine = f->fenetre()->contentItem();
    const auto compter = [&] { return racine->findChildren<QQuickItem *>().size(); };
    temps.avancer(500ms);
    const auto elements = compter();

    // The fourth work is no neighbour of the first: its picture is not there yet.
    ASSERT_TRUE(h->visuels()->image(QStringLiteral("k3")).isNull());
    h->choisir(3);
    EXPECT_DOUBLE_EQ(h->fondu()->valeur(), 0) << "the outgoing picture stays";
    EXPECT_FALSE(h->fondu()->enCours());
    temps.avancer(100ms);
    EXPECT_DOUBLE_EQ(h->fondu()->valeur(), 0);
    // The texts pass meanwhile: in from the right, the old ones out to the left.
    const double v = h->alphaDuTexte(3);
    EXPECT_GT(v, 0);
    EXPECT_LT(v, 1);
    EXPECT_GT(h->decalageDuTexte(3), 0);
    EXPECT_LT(h->decalageDuTexte(0), 0);
    relacher();
    ASSERT_TRUE(attendreQue([&] { return h->fondu()->enCours(); }, 15000)) << "the picture came";
    temps.avancer(450ms);
    EXPECT_DOUBLE_EQ(h->fondu()->valeur(), 1);
    EXPECT_DOUBLE_EQ(h->alphaDuTexte(3), 1);
    EXPECT_DOUBLE_EQ(h->alphaDuTexte(0), 0);

    // Ticks, passages and cross-fades made and removed no element.
    temps.avancer(9000ms);
    EXPECT_EQ(h->index(), 4);
    EXPECT_EQ(compter(), elements);
}

// A banner wider than the plain backdrops: a work's picture is its sharp
// form, which comes late, while its frost is made from the plain one and comes
// first. The frost alone starts no cross-fade: the outgoing picture stays
// until the new one is there.
TEST_F(Heros, LeGivreSeulNeLancePasLeFondu)
{
    retenir("/net/k3");
    ouvrir(1400, -120, 1280, true);
    TorvHerosState *h = heros();
    // With a picture on screen, the next work's is asked in its sharp form
    // first (only the very first picture comes plain, then sharp).
    ASSERT_TRUE(attendreQue([&] { return !h->visuels()->image(QStringLiteral("k0")).isNull(); }, 15000));
    temps.avancer(500ms);
    ASSERT_TRUE(h->visuels()->image(QStringLiteral("k3")).isNull());
    h->choisir(3);
    ASSERT_TRUE(attendreQue([&] { return !h->visuels()->givre(QStringLiteral("k3")).isNull(); }, 15000))
        << "the frost came";
    ASSERT_TRUE(h->visuels()->image(QStringLiteral("k3")).isNull());
    temps.avancer(100ms);
    EXPECT_DOUBLE_EQ(h->fondu()->valeur(), 0) << "the outgoing picture stays";
    EXPECT_FALSE(h->fondu()->enCours());

    relacher();
    ASSERT_TRUE(attendreQue([&] { return h->fondu()->enCours(); }, 15000)) << "the picture came";
    EXPECT_FALSE(h->visuels()->image(QStringLiteral("k3")).isNull());
    EXPECT_TRUE(vus().contains(QStringLiteral("/net/k3")));
    temps.avancer(450ms);
    EXPECT_DOUBLE_EQ(h->fondu()->valeur(), 1);
}

TEST_F(Heros, VignettesQuiSEclairentAuSurvol)
{
    // A banner wider than the window, shifted so that its right part (the thumbnails) shows.
    ouvrir(1400, -120);
    TorvHerosState *h = heros();
    ASSERT_TRUE(h->geometrieDuHeros()->vignettes);
    ASSERT_NE(item(QStringLiteral("heros.fils")), nullptr);
    auto *fils = qobject_cast<PeintreDesFils *>(item(QStringLiteral("heros.fils")));
    EXPECT_EQ(fils->nombre(), 5);
    EXPECT_NEAR(fils->largeurVignette(), h->geometrieDuHeros()->largeurVignette, 1e-9);
    QQuickItem *v0 = item(QStringLiteral("heros.file.0"));
    QQuickItem *v2 = item(QStringLiteral("heros.file.2"));
    ASSERT_TRUE(v0 && v2);
    EXPECT_DOUBLE_EQ(v0->opacity(), 1);
    EXPECT_NEAR(v2->opacity(), 0.55, 1e-6);
    f->deplacerSouris(centre(QStringLiteral("heros.file.2")));
    EXPECT_NEAR(v2->opacity(), 0.78, 1e-6);
    // The pointer on the queue is over the banner: the bar holds.
    EXPECT_TRUE(h->pause());
    QTest::mouseClick(f->fenetre(), Qt::LeftButton, {}, centre(QStringLiteral("heros.file.2")).toPoint());
    EXPECT_EQ(h->index(), 2);
    EXPECT_DOUBLE_EQ(v2->opacity(), 1);
    EXPECT_NEAR(v0->opacity(), 0.55, 1e-6);
    ASSERT_TRUE(attendreQue([&] { return !h->visuels()->image(QStringLiteral("k2")).isNull(); }, 15000));
    temps.avancer(1500ms);
    attendreQue([] { return false; }, 300);
    enregistrerCapture(capturerFenetre(f->fenetre()), QStringLiteral("heros_vignettes"));
}

TEST_F(Heros, CarteEtroite)
{
    ouvrir(420, 0, 420);
    TorvHerosState *h = heros();
    ASSERT_TRUE(h->geometrieDuHeros()->carte);
    h->choisir(2);
    ASSERT_TRUE(attendreQue([&] { return !h->visuels()->image(QStringLiteral("k2")).isNull(); }, 15000));
    temps.avancer(1000ms);
    QQuickItem *principal = item(QStringLiteral("heros.action.principale"));
    QQuickItem *liste = item(QStringLiteral("heros.maListe"));
    EXPECT_EQ(principal->findChild<QQuickItem *>(QStringLiteral("libelle"))->property("text").toString(), "Reprendre");
    EXPECT_FALSE(item(QStringLiteral("heros.infos"))->isVisible()) << "no info pill on a card";
    EXPECT_NEAR(principal->width(), liste->width(), 1) << "the two share the row";
    // On the list pill, the last of a card's row, Right turns the work.
    Parcours::focaliser(liste);
    f->taper(Qt::Key_Right);
    EXPECT_EQ(h->index(), 3);
    f->deplacerSouris(QPointF(410, 715));
    temps.avancer(3500ms);
    attendreQue([] { return false; }, 300);
    enregistrerCapture(capturerFenetre(f->fenetre()), QStringLiteral("heros_carte"));
}
