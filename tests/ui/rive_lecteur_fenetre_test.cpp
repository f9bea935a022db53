// labels: ui
// The timeline edge in a real window: the bar keeps its place with the deck
// open or closed; a live edge shows five neighbours with the current marked.
#include "features/player/fenetre_des_voisines.h"
#include "support/capture_gui.h"
#include "support/fenetre_qml_gui.h"
#include "support/interface_de_test.h"

#include <gtest/gtest.h>

using namespace quelso;
using namespace quelso::test;

namespace {

const QByteArray scene = R"(
import QtQuick
import QtQuick.Window
import Quelso
Window {
    id: fenetre
    width: 1280; height: 720; visible: true; color: "#202028"
    property var voisines
    RiveLecteur {
        objectName: "rive"
        progression: 0.3
        tampon: 0.45
        contenu: ({ titre: "Le Grand Voyage", surtitre: "S2 · E5 · Le retour", temps: "12:04", duree: "41:30", reste: "-29:26" })
        voisines: fenetre.voisines
    }
}
)";

// The program's fonts, as the running program has them.
class RiveLecteurFenetre : public AvecInterface
{
};

// Twelve neighbouring channels, the sixth playing.
QVariantMap voisines()
{
    QList<ChaineVoisine> l;
    for (int i = 0; i < 12; ++i)
        l << ChaineVoisine{QStringLiteral("Chaîne %1").arg(i + 1), i == 5};
    return {{QStringLiteral("voisines"), QVariant::fromValue(l)}};
}

TEST_F(RiveLecteurFenetre, LaBarreNeBougePasAvecLePupitre)
{
    FenetreQml f(scene, voisines());
    ASSERT_TRUE(f.ok()) << f.erreurs().toStdString();
    QQuickItem *rive = f.item(QStringLiteral("rive"));
    QQuickItem *barre = f.item(QStringLiteral("barreRive"));
    ASSERT_TRUE(attendreQue([&] { return barre->width() > 0; }));
    const QImage ferme = capturerFenetre(f.fenetre());
    enregistrerCapture(ferme, QStringLiteral("rive_posee_fr"));
    const double y = barre->y();
    rive->setProperty("pupitreOuvert", true);
    EXPECT_EQ(barre->y(), y);
    const QImage ouvert = capturerFenetre(f.fenetre());
    const int haut = int(y), bas = int(y + barre->height());
    int differences = 0;
    for (int py = haut; py < bas; ++py)
        for (int px = int(barre->x()); px < int(barre->x() + barre->width()); ++px)
            differences += ferme.pixel(px, py) != ouvert.pixel(px, py);
    EXPECT_EQ(differences, 0);
}

TEST_F(RiveLecteurFenetre, LeDirectSansProgrammeMontreCinqVoisines)
{
    FenetreQml f(scene, voisines());
    ASSERT_TRUE(f.ok()) << f.erreurs().toStdString();
    QQuickItem *rive = f.item(QStringLiteral("rive"));
    rive->setProperty("contenu", QVariantMap{{QStringLiteral("titre"), QStringLiteral("Arte")},
                                             {QStringLiteral("direct"), QStringLiteral("LIVE")},
                                             {QStringLiteral("temps"), QStringLiteral("20:45")}});
    rive->setProperty("etat", QStringLiteral("directNu"));
    QQuickItem *voisines = f.item(QStringLiteral("voisines"));
    QQuickItem *cellules = f.item(QStringLiteral("cellulesDesVoisines"));
    ASSERT_TRUE(attendreQue([&] { return voisines->isVisible() && cellules->childItems().size() >= 5; }));
    EXPECT_FALSE(f.item(QStringLiteral("barreRive"))->isVisible());
    const QImage image = capturerFenetre(f.fenetre());
    enregistrerCapture(image, QStringLiteral("rive_direct_en"));
    // The red bar under the middle (current) channel.
    const double y = voisines->y() + voisines->height() - 1;
    EXPECT_TRUE(pixelProche(image, int(f.fenetre()->width() / 2), int(y), QColor(0xFF, 0x6B, 0x6B), 12));
}

} // namespace
