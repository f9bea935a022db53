// labels: ui
// Record pages pushed on a real navigator stack inside the shell publish their
// back action to the split bar: the page on top holds the slot, the one below
// takes it back when the top page is popped, a switch of tab withdraws it, and
// a wide window with no split bar never publishes.
#include "app/retour_dans_la_barre.h"
#include "support/capture_gui.h"
#include "support/scene_de_la_coquille_gui.h"

#include <QFile>
#include <QQmlProperty>
#include <QTest>
#include <gtest/gtest.h>

using namespace quelso;
using namespace quelso::test;

namespace {

// A record page reduced to its back publishing: its back action writes the
// record's key into the window's test value.
const QByteArray pageDeFiche = R"(
import QtQuick
import Quelso
Item {
    id: page
    property string ecran
    property var etatDeRoute
    property var arguments
    RetourPublie {
        objectName: "retourDeFiche"
        anchors.fill: parent
        action: function() { page.Window.window.valeurDeTest = page.arguments.pk }
    }
})";

class RetourDansLaPile : public SceneDeLaCoquille
{
protected:
    void SetUp() override
    {
        SceneDeLaCoquille::SetUp();
        QFile fichier(chemin(QStringLiteral("PageDeFiche.qml")));
        ASSERT_TRUE(fichier.open(QIODevice::WriteOnly));
        fichier.write(pageDeFiche);
        fichier.close();
        EcransDesRoutes::enregistrer(QStringLiteral("MovieDetailPage"), QUrl::fromLocalFile(fichier.fileName()));
        RetourDansLaBarre::instance()->effacer();
    }
    void TearDown() override
    {
        EcransDesRoutes::oublier(QStringLiteral("MovieDetailPage"));
        SceneDeLaCoquille::TearDown();
        RetourDansLaBarre::instance()->effacer();
    }

    // Runs the published action and returns the key it recorded ("" when the slot is empty).
    QString declencher()
    {
        if (!RetourDansLaBarre::instance()->present())
            return QString();
        changerLaSource(0);
        RetourDansLaBarre::instance()->declencher();
        return QString::number(fenetre().fenetre()->property("valeurDeTest").toInt());
    }
    // Waits until the slot runs the action of the record `pk`.
    bool attendreLeRetourDe(const QString &pk)
    {
        return attendreQue([&] { return declencher() == pk; }, 5000);
    }
    QString ficheAuSommet() const
    {
        QQuickItem *p = page(5);
        return p ? QQmlProperty::read(p, "arguments").toMap().value(QStringLiteral("pk")).toString() : QString();
    }
};

} // namespace

TEST_F(RetourDansLaPile, LaFicheDuSommetTientLaPlace)
{
    ouvrir(560);
    RetourDansLaBarre *slot = RetourDansLaBarre::instance();
    EXPECT_FALSE(slot->present());

    routeur().go(QStringLiteral("/search"));
    routeur().push(QStringLiteral("/movie/5"));
    laisserPoser();
    ASSERT_EQ(ficheAuSommet(), QStringLiteral("5"));
    EXPECT_TRUE(attendreLeRetourDe(QStringLiteral("5")));
    enregistrerCapture(capturerFenetre(fenetre().fenetre()), QStringLiteral("retour_dans_la_pile"));

    // A record pushed over it takes the slot once its route is current.
    routeur().push(QStringLiteral("/movie/6"));
    laisserPoser();
    ASSERT_EQ(ficheAuSommet(), QStringLiteral("6"));
    EXPECT_TRUE(attendreLeRetourDe(QStringLiteral("6")));

    // Popped: the page below publishes again, the disposed one leaves it in place.
    routeur().tenterDepiler();
    laisserPoser();
    ASSERT_EQ(ficheAuSommet(), QStringLiteral("5"));
    EXPECT_TRUE(attendreLeRetourDe(QStringLiteral("5")));
    QTest::qWait(200);
    EXPECT_TRUE(slot->present());
    EXPECT_EQ(declencher(), QStringLiteral("5"));

    // Another tab: the hidden page withdraws its action.
    routeur().go(QStringLiteral("/"));
    EXPECT_TRUE(attendreQue([&] { return !slot->present(); }, 5000));

    // Popped down to the search page: nothing of the records stays in the slot.
    routeur().go(QStringLiteral("/search"));
    laisserPoser();
    if (ficheAuSommet() == QStringLiteral("5")) {
        EXPECT_TRUE(attendreLeRetourDe(QStringLiteral("5")));
        routeur().tenterDepiler();
    }
    EXPECT_TRUE(attendreQue([&] { return !slot->present(); }, 5000));
}

TEST_F(RetourDansLaPile, SansBarreScindeeRienNEstPublie)
{
    ouvrir(1180);
    routeur().go(QStringLiteral("/search"));
    routeur().push(QStringLiteral("/movie/7"));
    laisserPoser();
    ASSERT_EQ(ficheAuSommet(), QStringLiteral("7"));
    QQuickItem *retour = page(5)->findChild<QQuickItem *>(QStringLiteral("retourDeFiche"));
    ASSERT_NE(retour, nullptr);
    EXPECT_TRUE(retour->property("dessinerSonRetour").toBool());
    QTest::qWait(300); // several frames
    EXPECT_FALSE(RetourDansLaBarre::instance()->present());
}
