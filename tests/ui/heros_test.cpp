// labels: ui net
// The hero banner in a real window under Xvfb with its pictures from a
// loopback server and simulated time driving its timers and animation
// drivers: five works of seven, the timed rotation and its pause under the
// pointer, a hidden window or a scroll off screen, the wheel, the drag with
// its rubber band, the arrow keys at the row's edges, taps on the queue, list
// changes, the texts and action row in French and English.
#include "core/pool_reseau.h"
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
#include "widgets/images_en_cache.h"

#include <QGuiApplication>
#include <QTest>
#include <QWheelEvent>
#include <gtest/gtest.h>
#include <httplib.h>

#include <mutex>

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
    property var oeuvres: faire(7, "k")
    function garder() { oeuvres = oeuvres.slice(1, 6) }
    function remplacer(n, prefixe) { oeuvres = faire(n, prefixe) }
    function faire(n, prefixe) {
        const l = []
        for (let i = 0; i < n; ++i) {
            const cle = prefixe + i
            const o = {
                cle: cle, titre: "Titre " + cle, etiquette: "À la une", fond: base + "/fond/" + cle,
                puces: ["2024", "1 h 52"], genres: "Drame · Aventure", badge: "12+",
                synopsis: "Une <b>histoire</b> sur deux lignes au plus, dite en texte brut.",
                logo: i === 0 ? base + "/logo/absent" : (i === 1 ? "file:///etc/hostname" : null),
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
            TorvHeros {
                id: heros
                objectName: "heros"
                width: page.width
                items: fenetre.oeuvres
                cadence: 8000
                hauteurVisible: 720
                haut: 78
                surprise: function() {}
            }
            TorvFocusable { objectName: "dessous"; y: heros.height + 20; x: 40; width: 100; height: 40 }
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
    QString base;
    std::unique_ptr<CacheAffiches> cache;
    TempsSimule temps;
    std::unique_ptr<FenetreQml> f;

    void SetUp() override
    {
        serveur.serveur().Get(R"(/fond/k(\d+))", [this](const httplib::Request &q, httplib::Response &r) {
            noter(q);
            const int i = std::stoi(q.matches[1]);
            r.set_content(pngUni(1280, 720, QColor::fromHsv((i * 67) % 360, 160, 150)), "image/png");
        });
        serveur.serveur().Get(R"(/logo/(.*))", [this](const httplib::Request &q, httplib::Response &r) {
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
        L10n::instance()->definirLocalesPlateforme({QStringLiteral("fr-FR")});
    }
    void TearDown() override
    {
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

    void ouvrir()
    {
        QByteArray qml(kScene);
        qml.replace("%BASE%", base.toUtf8());
        f = std::make_unique<FenetreQml>(qml);
        ASSERT_TRUE(f->ok()) << f->erreurs().toStdString();
        ASSERT_NE(heros(), nullptr);
        // The pointer rests away from the banner.
        f->deplacerSouris(QPointF(1270, 715));
        // The first picture arrives, and the queue is laid out.
        ASSERT_TRUE(attendreQue([&] { return !heros()->givre().isNull(); }, 15000));
    }
    TorvHerosState *heros() const { return qobject_cast<TorvHerosState *>(f->item(QStringLiteral("heros"))); }
    QQuickItem *item(const QString &nom) const { return f->item(nom); }
    QPointF centre(const QString &nom) const
    {
        QQuickItem *i = item(nom);
        return i->mapToScene(QPointF(i->width() / 2, i->height() / 2));
    }
    double fil() const { return heros()->fil()->valeur(); }
    // The colour of the current dot's fill, read on screen.
    QColor couleurDuPoint()
    {
        auto *points = qobject_cast<PeintreDesPoints *>(item(QStringLiteral("heros.points")));
        const double s = heros()->geometrieDuHeros()->echelle;
        const double x0 = debutDesPoints(points->width(), points->nombre(), s);
        double x = x0;
        for (int i = 0; i < points->index(); ++i)
            x += 14 * s;
        const QPointF p = points->mapToScene(QPointF(x + 2 * s, points->height() / 2));
        return capturerFenetre(f->fenetre()).pixelColor(p.toPoint());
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
