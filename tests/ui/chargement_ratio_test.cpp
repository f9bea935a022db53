// labels: ui
// The start-up screens on a screen of pixel ratio 1.25: the splash and the
// launch screen with its rows and note in French and English, read from
// real windows with pixel probes (a line of whole device pixels, the brand
// above it) and screenshots.
#include "app/composition_de_chargement.h"
#include "app/reglages_interface.h"
#include "app/textes_du_chargement.h"
#include "design/polices.h"
#include "l10n/localisation.h"
#include "platform/animations_gui.h"
#include "support/capture_gui.h"
#include "support/fenetre_qml_gui.h"

#include <QQmlProperty>
#include <QTest>
#include <gtest/gtest.h>

using namespace quelso;
using namespace quelso::test;

namespace {

// Before the application object exists: every window of this program is drawn at 1.25.
const bool ratioPose = [] {
    qputenv("QT_SCALE_FACTOR", "1.25");
    return true;
}();

const QColor fond(0x0B, 0x0A, 0x0F);
const QColor piste(0x2A, 0x27, 0x33);

// Rows of the line of device pixels at column x whose colour is not the background.
int lignesNonFond(const QImage &image, int x, int y0, int y1)
{
    int n = 0;
    for (int y = y0; y < y1; ++y)
        n += !pixelProche(image, x, y, fond, 3);
    return n;
}

class Ratio : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { enregistrerPolices(); }
    void SetUp() override { ReglageAnimations::forcer(true); }
    void TearDown() override
    {
        ReglageAnimations::forcer(std::nullopt);
        ReglagesInterface::instance()->definirEnMemoire(QStringLiteral("fr"), QStringLiteral("auto"));
    }
};

} // namespace

TEST_F(Ratio, LeSplashTientSonTraitSurDesPixelsEntiers)
{
    ASSERT_TRUE(ratioPose);
    FenetreQml f(R"(
import QtQuick
import QtQuick.Window
import Quelso
Window {
    width: 1180; height: 740; visible: true
    TorvSplash { objectName: "splash" }
})");
    ASSERT_TRUE(f.ok()) << qPrintable(f.erreurs());
    ASSERT_DOUBLE_EQ(f.fenetre()->effectiveDevicePixelRatio(), 1.25);
    const QImage image = capturerFenetre(f.fenetre());
    enregistrerCapture(image, QStringLiteral("ecran_de_lancement_ratio_125"));
    ASSERT_EQ(image.size(), QSize(1475, 925));
    EXPECT_TRUE(pixelProche(image, 12, 12, fond, 2));

    auto *composition = f.fenetre()->findChild<QQuickItem *>(QStringLiteral("compositionDeLancement"));
    ASSERT_NE(composition, nullptr);
    const QVariantMap d = composition->property("disposition").toMap();
    // Two logical pixels become three device pixels: 2.4 logical.
    EXPECT_DOUBLE_EQ(d.value(QStringLiteral("epaisseur")).toDouble(), 2.4);
    const double yLigne = d.value(QStringLiteral("yLigne")).toDouble() * 1.25;
    // The track is three whole device rows, not blended into a fourth (the
    // widest count over a few columns, wherever the running segment is).
    int rangs = 0;
    for (int xl : {420, 560, 700, 780}) {
        const int x = qRound(xl * 1.25);
        rangs = std::max(rangs, lignesNonFond(image, x, qFloor(yLigne) - 4, qCeil(yLigne) + 8));
    }
    EXPECT_EQ(rangs, 3);
    // Violet glyph pixels above the line.
    int violets = 0;
    for (int y = 0; y < qRound(yLigne) - 20; ++y)
        for (int x = 1475 / 2 - 45; x < 1475 / 2 + 45; ++x) {
            const QColor c = image.pixelColor(x, y);
            violets += c.blue() > c.green() + 60 && c.red() > 60;
        }
    EXPECT_GT(violets, 500);
}

TEST_F(Ratio, LEcranDeChargementEnFrancaisEtEnAnglais)
{
    FenetreQml f(R"(
import QtQuick
import QtQuick.Window
import Quelso
Window {
    width: 1180; height: 740; visible: true
    property var ecran: ({ progres: 0.4, note: "", lignes: [] })
    CompositionDeChargement {
        objectName: "composition"
        anchors.fill: parent
        progres: ecran.progres
        note: ecran.note
        lignes: ecran.lignes
    }
})");
    ASSERT_TRUE(f.ok()) << qPrintable(f.erreurs());
    EtatDuChargement etat;
    etat.progres = 0.4;
    etat.etape = EtapeDeChargement::films;
    etat.fait = 1234;
    etat.total = 5000;
    etat.source = QStringLiteral("Maison");
    etat.lignes = {LigneDeChargement::synchro, LigneDeChargement::chaines, LigneDeChargement::films,
                   LigneDeChargement::series, LigneDeChargement::guide, LigneDeChargement::accueil};
    etat.comptes = {{LigneDeChargement::chaines, 812}};
    for (const char *langue : {"fr", "en"}) {
        SCOPED_TRACE(langue);
        ReglagesInterface::instance()->definirEnMemoire(QString::fromLatin1(langue), QStringLiteral("auto"));
        const EcranDeChargement ecran = ecranDeChargement(L10n::of(), etat);
        QVariantList lignes;
        for (const LigneAffichee &l : ecran.lignes)
            lignes.append(QVariantMap{{QStringLiteral("libelle"), l.libelle},
                                      {QStringLiteral("etat"), nomDe(l.etat)},
                                      {QStringLiteral("compte"), l.compte.value_or(QString())}});
        f.fenetre()->setProperty("ecran", QVariantMap{{QStringLiteral("progres"), *ecran.progres},
                                                      {QStringLiteral("note"), ecran.note.value_or(QString())},
                                                      {QStringLiteral("lignes"), lignes}});
        QTest::qWait(100);
        const QImage image = capturerFenetre(f.fenetre());
        enregistrerCapture(image, QStringLiteral("page_de_chargement_ratio_125_") + QLatin1String(langue));
        // The films row above names the stage: the note keeps the progress and the source.
        const QString attendue = QLatin1String(langue) == QLatin1String("fr")
                                     ? QStringLiteral("1\u202F234 / 5\u202F000 · Maison")
                                     : QStringLiteral("1,234 / 5,000 · Maison");
        EXPECT_EQ(ecran.note.value_or(QString()), attendue);
        auto *composition = f.item(QStringLiteral("composition"));
        const QVariantMap d = composition->property("disposition").toMap();
        EXPECT_EQ(d.value(QStringLiteral("rangeesMontrees")).toInt(), 6);
        // The filled part of the line (40 %) in violet, at device pixels.
        const double x = d.value(QStringLiteral("xLigne")).toDouble();
        const double y = d.value(QStringLiteral("yLigne")).toDouble() + 1.2;
        EXPECT_TRUE(pixelProche(image, qRound((x + 0.2 * 420) * 1.25), qRound(y * 1.25), QColor(0x9B, 0x7B, 0xFF), 14));
    }
}
