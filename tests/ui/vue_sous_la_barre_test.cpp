// labels: ui db
// Every page of the shell starts under the top bar, wherever the shell put the
// bar: on a narrow window the window's corner buttons push it down, and no
// text of a page may then lie under it; nor under the record pages' Back pill.
// The real pages over a small catalogue read by the real workers, in the real
// shell, at two window sizes, in French and English, with screenshots.
#include "app/conteneur_de_l_application.h"
#include "app/suite_du_demarrage.h"
#include "app/redirection.h"
#include "app/reglages_interface.h"
#include "app/router.h"
#include "app/routes.h"
#include "core/db.h"
#include "core/service_de_compte.h"
#include "data/etat/entrees.h"
#include "design/polices.h"
#include "support/capture_gui.h"
#include "support/chaines_du_direct.h"
#include "support/oeuvres_de_test.h"
#include "support/relais_tmdb.h"
#include "support/scene_de_la_coquille_gui.h"

#include <QDateTime>
#include <QQmlEngine>
#include <QTest>

#include <functional>

#include <gtest/gtest.h>

using namespace quelso;
using namespace quelso::test;

namespace {

// Opens the shell's pages one after another over a seeded catalogue and compares where their texts
// are drawn with the lowest edge of the top bar. SetUp fills the database before it creates the
// container that borrows it, and the test then opens one window per language and size. The
// geometry helpers build on each other: vu decides whether an item shows, dessines walks the
// visual tree with it, and basDeLaBarre and textes measure what that walk returns. All rectangles
// are in scene coordinates, so bar, pill and texts compare directly.
class PagesSousLaBarre : public SceneDeLaCoquille {
protected:
    static void SetUpTestSuite() { enregistrerPolices(); }
    void SetUp() override
    {
        SceneDeLaCoquille::SetUp();
        // Metadata requests stay on the loopback relay, which knows nothing.
        poserAdresseDuServiceDeCompte(relais_.adresseDuService());
        // The real pages, but Home (its own tests cover it).
        for (const char *ecran : {"MoviesPage", "SeriesPage", "LivePage", "GuidePage"})
            EcransDesRoutes::oublier(QString::fromLatin1(ecran));
        db_ = TorvDb::open(chemin());
        Connexion &c = db_->connexion();
        const qint64 maintenant = QDateTime::currentSecsSinceEpoch();
        ChainesDuDirect d;
        d.chaines = 24;
        d.categories = 3;
        // The guide starts on a full hour, two hours before the current one, so the present falls
        // inside it: at 14:25 UTC it runs from 12:00 for six hours, to 18:00.
        d.debutDuGuide = maintenant - maintenant % 3600 - 2 * 3600;
        d.heuresDeGuide = 6;
        remplirChainesDuDirect(c, d);
        ajouterCategorie(c, 1, QStringLiteral("vod"), QStringLiteral("v1"), QStringLiteral("FR | ACTION / THRILLER"));
        ajouterCategorie(c, 1, QStringLiteral("series"), QStringLiteral("s1"), QStringLiteral("SÉRIES | DRAME"));
        // film_ and serie_ are overwritten on each turn and end up holding the ids of the last
        // pair, number 11, which the test puts in the record pages' paths.
        for (int i = 0; i < 12; ++i) {
            film_ = ajouterFilm(c, LigneDOeuvre{.groupKey = QStringLiteral("film%1").arg(i), .addedTs = maintenant - i * 3600,
                                        .catId = QStringLiteral("v1"), .cleanName = QStringLiteral("Film %1").arg(i),
                                        .year = 2020});
            serie_ = ajouterSerie(c, LigneDOeuvre{.groupKey = QStringLiteral("serie%1").arg(i), .addedTs = maintenant - i * 3600,
                                         .catId = QStringLiteral("s1"),
                                         .cleanName = QStringLiteral("Série %1").arg(i), .year = 2019});
        }
        // The active profile set below carries the same id, 2, so it matches a row of the
        // database.
        c.executer(QStringLiteral("INSERT INTO profiles(id, name, created_at) VALUES (2, 'Lea', 0);"));
        creerLeConteneur(ValeursDuConteneur{chemin(), chemin(), db_.get()}, moteur_);
        conteneurCourant()->poser(activeProfileProvider,
                                  std::optional<Profile>(Profile{.id = 2, .name = QStringLiteral("Lea")}));
        ConditionsDeRedirection::definirEnMemoire({true, true, true});
    }
    void TearDown() override
    {
        // Reverse order of use: the window goes first, then the container, which holds a raw
        // pointer to the database, and only then the database itself.
        m_fenetre.reset();
        fermerLeConteneur();
        db_.reset();
        poserAdresseDuServiceDeCompte(QString());
        SceneDeLaCoquille::TearDown();
    }

    static QRectF rect(const QQuickItem *i) { return i->mapRectToScene(QRectF(0, 0, i->width(), i->height())); }
    static bool vu(const QQuickItem *i)
    {
        if (!i->isVisible())
            return false;
        // isVisible already accounts for hidden parents, but opacity is each item's own value, so
        // the ancestors are checked one by one. The values are not multiplied: two nested items at
        // 0.2 still count as seen.
        for (const QQuickItem *p = i; p; p = p->parentItem())
            if (p->opacity() < 0.05)
                return false;
        return true;
    }
    // Every item drawn under `racine` (itself included), by the visual tree.
    static QList<QQuickItem *> dessines(QQuickItem *racine)
    {
        QList<QQuickItem *> items;
        const std::function<void(QQuickItem *)> parcourir = [&](QQuickItem *i) {
            // Leaving here skips the whole subtree, as nothing under a hidden or transparent item
            // is drawn.
            if (!vu(i))
                return;
            items << i;
            for (QQuickItem *enfant : i->childItems())
                parcourir(enfant);
        };
        parcourir(racine);
        return items;
    }
    // The lowest edge of what the bar shows.
    double basDeLaBarre()
    {
        QQuickItem *barre = fenetre().item(QStringLiteral("barreDuMenu"));
        // Without a bar the result is -1, which the test's check for a value above 0 turns into a
        // failure.
        if (!barre)
            return -1;
        QRectF dessus = rect(barre);
        // Children may be drawn beyond the bar's own rectangle, so their rectangles are joined to
        // it; empty items are left out.
        for (QQuickItem *i : dessines(barre))
            if (i->width() > 0 && i->height() > 0)
                dessus = dessus.united(rect(i));
        return dessus.bottom();
    }
    // The visible texts of `page` inside the window, with where they are drawn.
    QList<std::pair<QString, QRectF>> textes(QQuickItem *page)
    {
        QList<std::pair<QString, QRectF>> t;
        const QRectF fenetreEntiere(0, 0, fenetre().fenetre()->width(), fenetre().fenetre()->height());
        for (QQuickItem *i : dessines(page)) {
            // A prefix is compared because QML may append a suffix to the class name of an item it
            // extends. It also takes in QQuickTextInput and QQuickTextEdit, which have a text
            // property too.
            if (!QByteArray(i->metaObject()->className()).startsWith("QQuickText"))
                continue;
            const QString texte = i->property("text").toString().trimmed();
            const QRectF r = rect(i);
            // A text wholly outside the window, such as a row further down a long list, is
            // dropped; one partly inside is kept.
            if (!texte.isEmpty() && r.height() > 0 && r.intersects(fenetreEntiere))
                t.push_back({texte, r});
        }
        return t;
    }

    RelaisTmdbLocal relais_;
    QQmlEngine moteur_;
    std::unique_ptr<TorvDb> db_;
    qint64 film_ = 0;
    qint64 serie_ = 0;
};

struct PageAOuvrir {
    QString chemin;
    // Index given to page() to find the page's item; several routes share 5.
    int branche;
    const char *capture;
};

TEST_F(PagesSousLaBarre, LePremierRangDeChaquePageSousLaBarre)
{
    const PageAOuvrir pages[] = {
        {QStringLiteral("/movie/%1").arg(film_), 5, "film"},
        {QStringLiteral("/series/%1").arg(serie_), 5, "serie"},
        {"/movies", 1, "films"},
        {"/series", 2, "series"},
        {"/live", 3, "direct"},
        {"/guide", 4, "guide"},
        {"/search", 5, "recherche"},
        {"/history", 5, "historique"},
        {"/settings", 5, "reglages"},
        {"/settings/general", 5, "reglages_general"},
        {"/settings/content/1", 5, "filtre_contenu"},
        {"/settings/downloads", 5, "telechargements"},
        {"/person/Jean%20Dupont", 5, "personne"},
    };
    for (const char *code : {"fr", "en"})
        for (const QSize taille : {QSize(800, 600), QSize(1280, 720)}) {
            ReglagesInterface::instance()->definirEnMemoire(QString::fromLatin1(code), QStringLiteral("auto"));
            ouvrir(taille.width(), taille.height());
            // Measured once per window, before the first route opens, and used as the limit for
            // every page in it.
            const double bas = basDeLaBarre();
            ASSERT_GT(bas, 0);
            for (const PageAOuvrir &p : pages) {
                // For example film_800x600_fr: it names both the failure trace and the screenshot.
                const QString nom = QStringLiteral("%1_%2x%3_%4").arg(QLatin1String(p.capture)).arg(taille.width())
                                        .arg(taille.height()).arg(QLatin1String(code));
                SCOPED_TRACE(nom.toStdString());
                routeur().go(p.chemin);
                ASSERT_TRUE(attendreQue([&] {
                    QQuickItem *pg = page(p.branche);
                    // The path is compared too, since routes sharing a branch could otherwise be
                    // satisfied by the page opened before; a text must also be present, or the
                    // checks below would have nothing to measure.
                    return pg && routeur().chemin() == p.chemin && !textes(pg).isEmpty();
                }, 10000));
                laisserPoser();
                QTest::qWait(300);
                // Fetched again after the waits, so that the measures use the item in place now.
                QQuickItem *pg = page(p.branche);
                // Stays empty on a page without a pill, which turns off the overlap check below.
                QRectF pilule;
                for (QQuickItem *i : dessines(pg))
                    if (i->objectName() == u"piluleRetour")
                        pilule = rect(i);
                for (const auto &[texte, r] : textes(pg)) {
                    EXPECT_GE(r.top(), bas) << texte.toStdString() << " at " << r.top() << ", the bar ends at " << bas;
                    // The pill's own label also touches it but lies wholly inside, so it passes; a
                    // text that only partly overlaps the pill fails.
                    if (!pilule.isEmpty() && !r.intersected(pilule).isEmpty()) {
                        EXPECT_TRUE(pilule.contains(r)) << texte.toStdString() << " under the Back pill";
                    }
                }
                enregistrerCapture(capturerFenetre(fenetre().fenetre()), QStringLiteral("sous_la_barre_") + nom);
            }
            EXPECT_EQ(fenetre().avertissements(), QStringList());
            // Closes this window before the next language or size opens its own.
            m_fenetre.reset();
        }
}

} // namespace
