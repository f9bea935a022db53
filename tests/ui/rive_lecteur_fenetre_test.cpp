// labels: ui
// The timeline edge in a real window: the bar keeps its place with the deck
// open or closed; a live edge shows five neighbours with the current marked.
#include "features/player/fenetre_des_voisines.h"
#include "features/player/chaine_voisine.h"
#include "features/player/contenu_de_la_rive.h"
#include "support/capture_gui.h"
#include "support/fenetre_qml_gui.h"
#include "support/interface_de_test.h"

#include <gtest/gtest.h>

using namespace quelso;
using namespace quelso::test;

namespace {

// The edge takes its neighbours from the window's `voisines`, so the property map handed in with
// the scene uses that same name. Progress and buffer are constants, so they cannot make the bar
// differ between two captures.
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

// The scene's edge with an episode's texts, as the page gives them.
void poserLEpisode(FenetreQml &f)
{
    ContenuDeLaRive contenu;
    contenu.titre = QStringLiteral("Le Grand Voyage");
    contenu.surtitre = QStringLiteral("S2 · E5 · Le retour");
    contenu.temps = QStringLiteral("12:04");
    contenu.duree = QStringLiteral("41:30");
    contenu.reste = QStringLiteral("-29:26");
    f.item(QStringLiteral("rive"))->setProperty("contenu", QVariant::fromValue(contenu));
}

TEST_F(RiveLecteurFenetre, LaBarreNeBougePasAvecLePupitre)
{
    FenetreQml f(scene, voisines());
    ASSERT_TRUE(f.ok()) << f.erreurs().toStdString();
    poserLEpisode(f);
    QQuickItem *rive = f.item(QStringLiteral("rive"));
    QQuickItem *barre = f.item(QStringLiteral("barreRive"));
    // Without a laid-out width the pixel loop below would run over no columns and find 0
    // differences, passing without having compared anything.
    ASSERT_TRUE(attendreQue([&] { return barre->width() > 0; }));
    const QImage ferme = capturerFenetre(f.fenetre());
    enregistrerCapture(ferme, QStringLiteral("rive_posee_fr"));
    const double y = barre->y();
    rive->setProperty("pupitreOuvert", true);
    EXPECT_EQ(barre->y(), y);
    const QImage ouvert = capturerFenetre(f.fenetre());
    // The bar's item coordinates serve as image pixels, which holds only while its parent starts
    // at the window's origin and the capture has one pixel per unit.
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
    // No overline and no time left are set: the texts of a channel whose programme is unknown.
    ContenuDeLaRive contenu;
    contenu.titre = QStringLiteral("Arte");
    contenu.direct = QStringLiteral("LIVE");
    contenu.temps = QStringLiteral("20:45");
    rive->setProperty("contenu", QVariant::fromValue(contenu));
    QList<ChaineVoisine> douze;
    for (int i = 0; i < 12; ++i)
        douze << ChaineVoisine{QStringLiteral("Chaîne %1").arg(i + 1), i == 5};
    rive->setProperty("voisines", QVariant::fromValue(douze));
    // This state puts the strip of neighbours in the bar's place, hence the check below that the
    // bar is hidden.
    rive->setProperty("etat", QStringLiteral("directNu"));
    QQuickItem *voisines = f.item(QStringLiteral("voisines"));
    QQuickItem *cellules = f.item(QStringLiteral("cellulesDesVoisines"));
    // Both conditions are awaited before the capture. `childItems` counts every child item, a
    // Repeater included, hence a lower bound and not an exact five.
    ASSERT_TRUE(attendreQue([&] { return voisines->isVisible() && cellules->childItems().size() >= 5; }));
    EXPECT_FALSE(f.item(QStringLiteral("barreRive"))->isVisible());
    const QImage image = capturerFenetre(f.fenetre());
    enregistrerCapture(image, QStringLiteral("rive_direct_en"));
    // The red bar under the middle (current) channel.
    const double y = voisines->y() + voisines->height() - 1;
    // The sixth of twelve is index 5; five cells centred on it start at index 3, so it is the
    // third cell and its middle is half the window width, 1280 / 2 = 640. `y` is the last pixel
    // row of the strip.
    EXPECT_TRUE(pixelProche(image, int(f.fenetre()->width() / 2), int(y), QColor(0xFF, 0x6B, 0x6B), 12));
}

} // namespace
