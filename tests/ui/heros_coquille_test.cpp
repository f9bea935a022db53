// labels: ui net
// The hero banner inside the real shell and its kept-alive tabs: a hidden tab
// holds its rotation; on a television the banner's picture is published as
// its page's backdrop and painted in the frame around the page only while
// that page is the current one; off a television nothing is published and
// the frame is never built.
#include "app/televiseur.h"
#include "platform/focus_parcours_gui.h"
#include "core/pool_reseau.h"
#include "design/polices.h"
#include "data/images/cache_affiches.h"
#include "support/capture_gui.h"
#include "support/images_unies_gui.h"
#include "support/scene_de_la_coquille_gui.h"
#include "support/serveur_http.h"
#include "widgets/heros_visuels.h"
#include "widgets/images_en_cache.h"
#include "widgets/heros.h"
#include "widgets/heros_decor.h"

#include <QFile>
#include <gtest/gtest.h>
#include <httplib.h>

using namespace quelso;
using namespace quelso::test;

namespace {

const QByteArray kAccueil = R"(
import QtQuick
import Quelso
Item {
    id: page
    property string ecran
    property var etatDeRoute
    Flickable {
        anchors.fill: parent
        contentHeight: 2000
        TorvHeros {
            objectName: "heros"
            width: page.width
            hauteurVisible: page.height
            cadence: 8000
            items: [
                { cle: "a", titre: "Premier", etiquette: "Tendance", fond: "%BASE%/fond/a", onOuvrir: function() {} },
                { cle: "b", titre: "Second", etiquette: "Tendance", fond: "%BASE%/fond/b", onOuvrir: function() {} }
            ]
        }
    }
})";

const QByteArray kFiche = R"(
import QtQuick
Item { property string ecran; property var etatDeRoute; property var pk }
)";

class HerosDansLaCoquille : public SceneDeLaCoquille
{
protected:
    ServeurHttpLocal serveur;
    std::unique_ptr<CacheAffiches> cache;

    void SetUp() override
    {
        SceneDeLaCoquille::SetUp();
        enregistrerPolices();
        serveur.serveur().Get(R"(/fond/(.*))", [](const httplib::Request &, httplib::Response &r) {
            r.set_content(pngUni(1280, 720, QColor(60, 110, 200)), "image/png");
        });
        serveur.start();
        OptionsCacheAffiches o;
        o.dossierApplication = chemin();
        o.premierFichier = [] {};
        cache = std::make_unique<CacheAffiches>(o);
        definirCacheDesImages(cache.get());
        for (auto [nom, contenu, ecran] : {std::tuple{"Accueil.qml", &kAccueil, "HomePage"},
                                           std::tuple{"Fiche.qml", &kFiche, "MovieDetailPage"}}) {
            QFile fichier(chemin(QString::fromLatin1(nom)));
            ASSERT_TRUE(fichier.open(QIODevice::WriteOnly));
            fichier.write(QByteArray(*contenu).replace("%BASE%", QByteArray::fromStdString(serveur.base())));
            fichier.close();
            EcransDesRoutes::enregistrer(QString::fromLatin1(ecran), QUrl::fromLocalFile(fichier.fileName()));
        }
    }
    void TearDown() override
    {
        SceneDeLaCoquille::TearDown();
        poolReseau().waitForDone();
        definirCacheDesImages(nullptr);
        EcransDesRoutes::oublier(QStringLiteral("MovieDetailPage"));
        Televiseur::definir(false);
    }
    TorvHerosState *heros() const
    {
        QQuickItem *p = page(0);
        return p ? p->findChild<TorvHerosState *>(QStringLiteral("heros")) : nullptr;
    }
    DecorDuHerosAutourDeLaPage *cadre() const
    {
        QQuickItem *chargeur = m_fenetre->item(QStringLiteral("decorAutourDeLaPage"));
        if (!chargeur)
            return nullptr;
        return qobject_cast<DecorDuHerosAutourDeLaPage *>(chargeur->property("item").value<QObject *>());
    }
};

} // namespace

TEST_F(HerosDansLaCoquille, UnOngletCacheRetientLaRotation)
{
    ouvrir();
    TorvHerosState *h = heros();
    ASSERT_NE(h, nullptr);
    m_fenetre->deplacerSouris(QPointF(20, 730));
    ASSERT_TRUE(attendreQue([&] { return h->fil()->enCours(); })) << h->pause() << h->dansLeChamp() << h->pointeurDessus()
        << (m_fenetre->focus() ? m_fenetre->focus()->objectName().toStdString() : "-");
    EXPECT_FALSE(h->pause());

    routeur().go(QStringLiteral("/movies"));
    ASSERT_TRUE(attendreQue([&] { return h->pause(); }, 5000)) << "the hidden tab's tickers stop";
    EXPECT_FALSE(h->fil()->enCours());
    const double arret = h->fil()->valeur();
    attendreQue([] { return false; }, 300);
    EXPECT_DOUBLE_EQ(h->fil()->valeur(), arret);

    routeur().go(QStringLiteral("/"));
    ASSERT_TRUE(attendreQue([&] { return !h->pause(); }, 5000));
    EXPECT_TRUE(h->fil()->enCours());

    // Off a television: nothing published, no frame element.
    EXPECT_TRUE(DecorDuHeros::instance()->chemins().isEmpty());
    EXPECT_EQ(cadre(), nullptr);
}

TEST_F(HerosDansLaCoquille, SurUnTeleviseurLeDecorSuitLaPageCourante)
{
    Televiseur::definir(true);
    ouvrir();
    ASSERT_NE(heros(), nullptr);
    EXPECT_GT(heros()->debord().left() + heros()->debord().top(), 0);
    ASSERT_TRUE(attendreQue([] { return DecorDuHeros::instance()->chemins() == QStringList{"/"}; }, 5000))
        << DecorDuHeros::instance()->chemins().join(',').toStdString();
    DecorDuHerosAutourDeLaPage *c = cadre();
    ASSERT_NE(c, nullptr);
    EXPECT_TRUE(c->peint());
    EXPECT_TRUE(attendreQue([&] { return c->peintures() > 0; }));
    // The picture runs on from the page to the screen's left, top and right edges.
    ASSERT_TRUE(attendreQue([&] { return !heros()->visuels()->image(QStringLiteral("a")).isNull(); }, 15000));
    m_fenetre->deplacerSouris(QPointF(20, 730));
    laisserPoser();
    const QImage ecran = capturerFenetre(m_fenetre->fenetre());
    enregistrerCapture(ecran, QStringLiteral("heros_televiseur"));
    const QRectF zone = heros()->mapRectToScene(QRectF(0, 0, heros()->width(), 10));
    const QColor dansLeCadre = ecran.pixelColor(int(zone.right()) + 20, int(zone.top()) + 120);
    EXPECT_GT(dansLeCadre.blue(), dansLeCadre.red() + 40) << "the picture in the frame: " << qPrintable(dansLeCadre.name());

    // A record page over the home page: no backdrop for its path. (Record
    // pages have a branch of their own, so the home tab is hidden meanwhile.)
    routeur().push(QStringLiteral("/movie/1"));
    laisserPoser();
    EXPECT_FALSE(c->peint());
    // Back home: the backdrop shows again.
    routeur().pop();
    ASSERT_TRUE(attendreQue([&] { return c->peint(); }, 5000));
    // Nothing else republishes while the page stays: a scroll only repaints.
    const int changements = DecorDuHeros::instance()->changements();
    const int peintures = c->peintures();
    QQuickItem *defilement = heros()->parentItem()->parentItem();
    defilement->setProperty("contentY", 100);
    EXPECT_TRUE(attendreQue([&] { return c->peintures() > peintures; }));
    defilement->setProperty("contentY", 0);
    laisserPoser();
    EXPECT_EQ(DecorDuHeros::instance()->changements(), changements);

    // Left from the first button of the first work: on a television the key
    // goes on to the shell (which opens its rail) rather than bouncing.
    QQuickItem *principal = page(0)->findChild<QQuickItem *>(QStringLiteral("heros.action.principale"));
    ASSERT_NE(principal, nullptr);
    Parcours::focaliser(principal);
    ASSERT_TRUE(principal->hasActiveFocus());
    m_fenetre->taper(Qt::Key_Left);
    EXPECT_EQ(heros()->index(), 0);
    EXPECT_DOUBLE_EQ(heros()->decalageDoigt(), 0) << "no bounce";
    EXPECT_FALSE(principal->hasActiveFocus());

    // Another tab: the home banner withdraws its backdrop.
    routeur().go(QStringLiteral("/movies"));
    ASSERT_TRUE(attendreQue([] { return DecorDuHeros::instance()->chemins().isEmpty(); }, 5000));
    EXPECT_FALSE(c->peint());
    routeur().go(QStringLiteral("/"));
    ASSERT_TRUE(attendreQue([] { return DecorDuHeros::instance()->chemins() == QStringList{"/"}; }, 5000));
}
