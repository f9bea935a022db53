// labels: ui
// The featured banner on a screen of pixel ratio 2: 700 px wide is 1400 device
// pixels, so it asks for the "original" backdrop with "w1280" as fallback.
#include "design/polices.h"
#include "support/capture_gui.h"
#include "support/fenetre_qml_gui.h"
#include "support/scene_du_salon_gui.h"

#include <QQuickItem>

#include <gtest/gtest.h>

using namespace quelso;
using namespace quelso::test;

namespace {

// Before the application object exists: every window of this program is drawn at 2.
const bool ratioPose = [] {
    qputenv("QT_SCALE_FACTOR", "2");
    return true;
}();

TEST(BanniereRatioDeux, LeGrandFondAvecLePetitEnSecours)
{
    enregistrerPolices();
    FenetreQml f(sceneDuSalon(R"(
        FeaturedBanner {
            objectName: "banniere"
            x: 20; y: 20; width: 700; height: 280
            film: ({ titre: "Film", description: "",
                     petite: "https://images.invalid/t/p/w1280/fond.jpg",
                     grande: "https://images.invalid/t/p/original/fond.jpg" })
        }
)", 760, 340));
    ASSERT_TRUE(f.ok()) << f.erreurs().toStdString();
    ASSERT_DOUBLE_EQ(f.fenetre()->devicePixelRatio(), 2.0);
    QQuickItem *banniere = f.item(QStringLiteral("banniere"));
    ASSERT_TRUE(banniere);
    const QVariantMap fond = banniere->property("fond").toMap();
    EXPECT_EQ(fond.value(QStringLiteral("adresse")).toString(),
              QStringLiteral("https://images.invalid/t/p/original/fond.jpg"));
    EXPECT_EQ(fond.value(QStringLiteral("secours")).toStringList(),
              QStringList{QStringLiteral("https://images.invalid/t/p/w1280/fond.jpg")});
    QQuickItem *image = f.item(QStringLiteral("fondDeBanniere"));
    ASSERT_TRUE(image);
    EXPECT_EQ(image->property("adresse").toString(), QStringLiteral("https://images.invalid/t/p/original/fond.jpg"));
    enregistrerCapture(capturerFenetre(f.fenetre()), QStringLiteral("banniere_ratio_2"));
}

} // namespace
