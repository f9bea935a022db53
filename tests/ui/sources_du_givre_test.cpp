// labels: ui net
// Frost sources: the latest overlapping publication wins, the memo of eight
// frosts, a withdrawal during a frame heard after it, the picture frost
// computed on a worker from a loopback server, and a frost glass bar over a
// published frost that follows a page scroll (pixel probes in a real window).
#include "core/pool_reseau.h"
#include "data/images/cache_affiches.h"
#include "support/images_unies_gui.h"
#include "support/capture_gui.h"
#include "support/dossier_temporaire.h"
#include "support/fenetre_qml_gui.h"
#include "support/serveur_http.h"
#include "widgets/images_en_cache.h"
#include "widgets/verre_givre_sources.h"

#include <QBuffer>
#include <QQmlProperty>
#include <QSignalSpy>
#include <QThread>
#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>

using namespace quelso;
using namespace quelso::test;

namespace {

QImage uni(QColor c, QSize taille = QSize(32, 18))
{
    QImage image(taille, QImage::Format_RGBA8888);
    image.fill(c);
    return image;
}

class SourcesDuGivre : public DossierTemporaire
{
protected:
    ServeurHttpLocal serveur;
    std::atomic<int> requetes{0};
    QString base;
    std::unique_ptr<CacheAffiches> cache;

    void SetUp() override
    {
        sourceDuGivre().vider();
        sourceDuGivre().viderLeMemo();
        serveur.serveur().Get(R"(/blanc/(.*))", [this](const httplib::Request &, httplib::Response &r) {
            ++requetes;
            r.set_content(pngUni(640, 360, QColor(255, 255, 255)), "image/png");
        });
        serveur.serveur().Get(R"(/absent/(.*))", [this](const httplib::Request &, httplib::Response &r) {
            ++requetes;
            r.status = 404;
        });
        serveur.start();
        base = QString::fromStdString(serveur.base());
        OptionsCacheAffiches o;
        o.dossierApplication = chemin();
        o.premierFichier = [] {};
        cache = std::make_unique<CacheAffiches>(o);
        definirCacheDesImages(cache.get());
    }
    void TearDown() override
    {
        sourceDuGivre().vider();
        sourceDuGivre().viderLeMemo();
        poolReseau().waitForDone();
        definirCacheDesImages(nullptr);
    }
};

} // namespace

TEST_F(SourcesDuGivre, LaDernierePublicationGagneEtLeMemoGardeHuit)
{
    const QImage rouge = uni(Qt::red), bleu = uni(Qt::blue);
    auto a = sourceDuGivre().publierFixe(rouge, QRectF(0, 0, 200, 100));
    auto b = sourceDuGivre().publierFixe(bleu, QRectF(100, 0, 200, 100));
    ASSERT_TRUE(sourceDuGivre().sous(QRectF(150, 10, 10, 10)));
    EXPECT_EQ(sourceDuGivre().sous(QRectF(150, 10, 10, 10))->image, bleu);
    EXPECT_EQ(sourceDuGivre().sous(QRectF(10, 10, 10, 10))->image, rouge) << "only the older one lies there";
    EXPECT_FALSE(sourceDuGivre().sous(QRectF(300, 0, 10, 10))) << "touching the edge is no overlap";
    sourceDuGivre().publier(a); // re-published: now the latest
    EXPECT_EQ(sourceDuGivre().sous(QRectF(150, 10, 10, 10))->image, rouge);

    // Nine distinct pictures: the least recently used frost leaves the memo,
    // but a publication that shows it still draws it.
    QList<QImage> givres;
    for (int i = 0; i < 9; ++i)
        givres << uni(QColor(i * 20, 0, 0));
    auto montre = sourceDuGivre().publierFixe(sourceDuGivre().garder("p0", givres[0]), QRectF(400, 0, 50, 50));
    for (int i = 1; i < 8; ++i)
        sourceDuGivre().garder(QStringLiteral("p%1").arg(i), givres[i]);
    ASSERT_TRUE(sourceDuGivre().faite("p1")); // p1 used again: p0 is now the oldest
    sourceDuGivre().garder("p8", givres[8]);
    EXPECT_FALSE(sourceDuGivre().faite("p0"));
    EXPECT_EQ(sourceDuGivre().cleDuMemo().size(), 8);
    EXPECT_EQ(sourceDuGivre().sous(QRectF(410, 10, 5, 5))->image.pixelColor(0, 0), givres[0].pixelColor(0, 0));
    // A second frost for a kept picture is dropped for the first.
    EXPECT_EQ(sourceDuGivre().garder("p8", uni(Qt::green)), givres[8]);

    // Moves notify only while something is published.
    QSignalSpy change(&sourceDuGivre(), &SourceDuGivre::change);
    sourceDuGivre().bouger();
    EXPECT_EQ(change.count(), 1);
    sourceDuGivre().vider();
    change.clear();
    sourceDuGivre().bouger();
    EXPECT_EQ(change.count(), 0);
}

TEST_F(SourcesDuGivre, RetraitPendantUnCadreEntenduApres)
{
    FenetreQml f(R"(
import QtQuick
import Quelso
Window {
    width: 320; height: 200; color: "#0B0A0F"
    GivreDeLaPage { objectName: "page"; anchors.fill: parent }
    Rectangle { id: r; objectName: "anime"; width: 10; height: 10; color: "red"
        NumberAnimation on x { from: 0; to: 300; duration: 100000 } }
}
)");
    ASSERT_TRUE(f.ok()) << f.erreurs().toStdString();
    auto *page = qobject_cast<GivreDeLaPage *>(f.item("page"));
    page->setRectDuGivre(QRectF(0, 0, 320, 200));
    page->setGivre(uni(Qt::green));
    ASSERT_TRUE(attendreQue([&] { return sourceDuGivre().sous(QRectF(10, 10, 5, 5)).has_value(); }));
    EXPECT_TRUE(page->actif());

    int pendant = -1;
    int entendu = 0;
    bool fait = false;
    auto lien = QObject::connect(&sourceDuGivre(), &SourceDuGivre::change, [&] { ++entendu; });
    auto cadre = QObject::connect(
        f.fenetre(), &QQuickWindow::afterAnimating, f.fenetre(),
        [&] {
            if (fait)
                return;
            fait = true;
            page->setGivre(QImage()); // withdrawn in the middle of a frame
            pendant = entendu;
        },
        Qt::DirectConnection);
    ASSERT_TRUE(attendreQue([&] { return fait && entendu > 0; }));
    EXPECT_EQ(pendant, 0) << "nothing heard during the frame";
    EXPECT_FALSE(sourceDuGivre().sous(QRectF(10, 10, 5, 5)));
    QObject::disconnect(lien);
    QObject::disconnect(cadre);
}

TEST_F(SourcesDuGivre, ImageAuGivreSurUnFil)
{
    FenetreQml f(QStringLiteral(R"(
import QtQuick
import Quelso
Window {
    width: 400; height: 300; color: "#0B0A0F"
    ImageAuGivre { objectName: "vide"; x: 0; y: 0; width: 200; height: 300 }
    ImageAuGivre { objectName: "image"; x: 200; y: 0; width: 200; height: 300; source: "%1/blanc/a.png" }
    ImageAuGivre { objectName: "absente"; x: 0; y: 0; width: 10; height: 10; source: "%1/absent/a.png" }
}
)").arg(base).toUtf8());
    ASSERT_TRUE(f.ok()) << f.erreurs().toStdString();
    ASSERT_TRUE(attendreQue([&] { return sourceDuGivre().faite(base + "/blanc/a.png").has_value(); }, 15000));
    // Only the element with a picture publishes: none without one, none for a failed load.
    ASSERT_TRUE(attendreQue([&] { return sourceDuGivre().nombre() == 1; }));
    EXPECT_NE(ImageAuGivre::filDuDernierGivre(), QThread::currentThreadId()) << "computed off the interface thread";
    const QImage givre = *sourceDuGivre().faite(base + "/blanc/a.png");
    EXPECT_EQ(givre.width(), 128);
    EXPECT_EQ(givre.height(), 72);
    EXPECT_EQ(qRed(givre.pixel(60, 30)), 67) << "white capped to the frost's luminance";

    // Cover: a 16:9 frost in a 200 × 300 box is full height, centred across.
    const auto trouve = sourceDuGivre().sous(QRectF(300, 150, 5, 5));
    ASSERT_TRUE(trouve);
    EXPECT_NEAR(trouve->zone.height(), 300, 1e-6);
    EXPECT_NEAR(trouve->zone.width(), 300 * 128.0 / 72, 1e-6);
    EXPECT_NEAR(trouve->zone.center().x(), 300, 1e-6);
    EXPECT_TRUE(attendreQue([&] { return !f.item("absente")->property("enCours").toBool(); }));

    // The same picture elsewhere: from the memo, no new request, no new worker.
    const int avant = requetes.load();
    f.item("vide")->setProperty("source", QString(base + "/blanc/a.png"));
    EXPECT_EQ(sourceDuGivre().nombre(), 2) << "published at once from the memo";
    EXPECT_EQ(requetes.load(), avant);
}

TEST_F(SourcesDuGivre, UneBarreDeGivreSuitLeDefilement)
{
    FenetreQml f(R"(
import QtQuick
import Quelso
Window {
    width: 480; height: 320; color: "#0B0A0F"
    Flickable {
        objectName: "defilement"; anchors.fill: parent
        contentWidth: 480; contentHeight: 1200
        GivreDeLaPage {
            objectName: "page"; width: 480; height: 240
            Rectangle { anchors.fill: parent; color: "#20C040" }
        }
    }
    VerreGivre { objectName: "barre"; x: 40; y: 10; width: 400; height: 48; rayon: 24; pose: PoseDuVerre.chrome }
}
)");
    ASSERT_TRUE(f.ok()) << f.erreurs().toStdString();
    auto *page = qobject_cast<GivreDeLaPage *>(f.item("page"));
    QImage givre(64, 32, QImage::Format_RGBA8888);
    givre.fill(QColor(20, 60, 220)); // a blue frost of a green picture: its own colour shows
    page->setRectDuGivre(QRectF(0, 0, 480, 240));
    page->setGivre(givre);
    const QImage avec = capturerFenetre(f.fenetre());
    enregistrerCapture(avec, QStringLiteral("givre_barre_sur_le_heros"));
    const QColor dessus = avec.pixelColor(240, 34);
    EXPECT_GT(dessus.blue(), dessus.green() + 20) << qPrintable(dessus.name());

    // Scrolled 300 down: the picture has left the bar, which shows the dark fallback.
    f.item("defilement")->setProperty("contentY", 300);
    const QImage defile = capturerFenetre(f.fenetre());
    enregistrerCapture(defile, QStringLiteral("givre_barre_apres_defilement"));
    const QColor apres = defile.pixelColor(240, 34);
    EXPECT_LT(apres.blue(), 60) << qPrintable(apres.name());
    EXPECT_LT(std::abs(apres.blue() - apres.red()), 16) << "the grey of the fallback";

    // Scrolled 200: the picture's last 40 pixels lie under the bar's top part.
    f.item("defilement")->setProperty("contentY", 200);
    const QImage moitie = capturerFenetre(f.fenetre());
    EXPECT_GT(moitie.pixelColor(240, 20).blue(), moitie.pixelColor(240, 20).green() + 20);
    EXPECT_LT(moitie.pixelColor(240, 52).blue(), 60);
}
