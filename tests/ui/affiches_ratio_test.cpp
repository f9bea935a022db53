// labels: ui net
// Pictures on a screen of pixel ratio 1.25: a poster card 200 wide decodes its
// picture 250 device pixels wide, a channel logo of 52 at 65, fetched from a
// loopback server through a disk cache of the test's own.
#include "data/images/cache_affiches.h"
#include "design/polices.h"
#include "support/capture_gui.h"
#include "support/dossier_temporaire.h"
#include "support/fenetre_qml_gui.h"
#include "support/serveur_http.h"
#include "widgets/images_en_cache.h"
#include "core/pool_reseau.h"

#include <QBuffer>
#include <QImage>
#include <QQmlProperty>

#include <gtest/gtest.h>
#include <httplib.h>

using namespace quelso;
using namespace quelso::test;

namespace {

// Before the application object exists: every window of this program is drawn at 1.25.
const bool ratioPose = [] {
    // Qt reads this variable when the application object is created, so setting it in SetUp would
    // come too late. It acts on the whole process, which is why a test at another ratio needs a
    // program of its own.
    qputenv("QT_SCALE_FACTOR", "1.25");
    return true;
}();

// Each test gets its own server, folder and cache. The images reach the cache through a plain
// pointer set by definirCacheDesImages, while the fixture's unique_ptr keeps ownership.
class AffichesRatio : public DossierTemporaire
{
protected:
    ServeurHttpLocal serveur;
    std::unique_ptr<CacheAffiches> cache;

    static void SetUpTestSuite() { enregistrerPolices(); }
    void SetUp() override
    {
        // Any name under /affiche/ returns the same 600 × 900 PNG. It is wider than both expected
        // widths, so 250 and 65 can only come from the size asked for, not from the file.
        serveur.serveur().Get(R"(/affiche/(.*))", [](const httplib::Request &, httplib::Response &r) {
            QImage image(600, 900, QImage::Format_RGB32);
            image.fill(QColor(200, 120, 30));
            QByteArray octets;
            QBuffer tampon(&octets);
            tampon.open(QIODevice::WriteOnly);
            image.save(&tampon, "PNG");
            r.set_content(octets.toStdString(), "image/png");
        });
        serveur.start();
        OptionsCacheAffiches o;
        o.dossierApplication = chemin();
        o.premierFichier = [] {};
        cache = std::make_unique<CacheAffiches>(o);
        definirCacheDesImages(cache.get());
    }
    void TearDown() override
    {
        // The order matters: network tasks end while the cache and server still exist, then the
        // shared pointer is cleared, and only after TearDown are the members destroyed.
        poolReseau().waitForDone();
        definirCacheDesImages(nullptr);
    }
};

} // namespace

TEST_F(AffichesRatio, DecodeesEnPixelsDeLEcran)
{
    ASSERT_TRUE(ratioPose);
    const QString base = QString::fromStdString(serveur.base());
    // A single arg(base) fills both %1 markers, because QString::arg replaces all occurrences of
    // the lowest-numbered one.
    FenetreQml f(QStringLiteral(R"(
import QtQuick
import Quelso
Window {
    width: 520; height: 420; color: "#0B0A0F"
    Row {
        x: 20; y: 20; spacing: 20
        PosterCard { objectName: "carte"; largeur: 200; titre: "Ran"; adresseAffiche: "%1/affiche/ran.png" }
        TorvChannelLogo { objectName: "logo"; taille: 52; nom: "Arte"; logo: "%1/affiche/arte.png" }
    }
})")
                     .arg(base)
                     .toUtf8());
    ASSERT_TRUE(f.ok()) << f.erreurs().toStdString();
    EXPECT_DOUBLE_EQ(f.fenetre()->effectiveDevicePixelRatio(), 1.25);
    // Two nested items are named "affiche", so the search goes through "branchePleine" to reach
    // the inner one, which carries status and sourceSize.
    QQuickItem *affiche = f.item(QStringLiteral("carte"))->findChild<QQuickItem *>(QStringLiteral("affiche"))
                              ->findChild<QQuickItem *>(QStringLiteral("branchePleine"))
                              ->findChild<QQuickItem *>(QStringLiteral("affiche"));
    ASSERT_NE(affiche, nullptr);
    QQuickItem *logo = f.item(QStringLiteral("logo"))->findChild<QQuickItem *>(QStringLiteral("logo"));
    auto largeur = [](QQuickItem *i) { return QQmlProperty::read(i, QStringLiteral("sourceSize")).toSize().width(); };
    // Both pictures arrive asynchronously, hence the polling. Status 1 is Image.Ready.
    ASSERT_TRUE(attendreQue([&] { return affiche->property("status").toInt() == 1 && largeur(logo) > 0; }, 10000));
    EXPECT_EQ(largeur(affiche), 250);
    EXPECT_EQ(largeur(logo), 65);
    enregistrerCapture(capturerFenetre(f.fenetre()), QStringLiteral("affiches_ratio_125"));
}
