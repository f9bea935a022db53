// labels: ui net
// Hero pictures from a loopback server that logs the order of its requests,
// with simulated timers: the quick picture first and the sharp one 600 ms
// after it arrived, neighbours a second after the current picture settled,
// only the display size at 1280 pixels or less, no reload when aimed again,
// the frost and brightness, and at most four works holding pictures.
#include "core/minuteries.h"
#include "core/pool_reseau.h"
#include "data/images/cache_affiches.h"
#include "support/images_unies_gui.h"
#include "support/dossier_temporaire.h"
#include "support/fenetre_qml_gui.h"
#include "support/serveur_http.h"
#include "support/temps_simule.h"
#include "support/capture_gui.h"
#include "widgets/heros_peintre.h"
#include "widgets/heros_visuels.h"
#include "widgets/images_en_cache.h"

#include <QBuffer>
#include <QQmlProperty>
#include <QPainter>
#include <QTest>
#include <gtest/gtest.h>
#include <httplib.h>

#include <mutex>

using namespace quelso;
using namespace quelso::test;

namespace {

// Each test runs against two clocks. Network and decoding happen in real time and are awaited with
// attendreQue, while the delays of VisuelsDuHeros run on `temps` and move only when a test calls
// avancer. The grey level of a picture tells which address it came from (40 for /fond, 200 for
// /net), and `journal` tells what was asked for and in which order.
class VisuelsReseau : public DossierTemporaire
{
protected:
    ServeurHttpLocal serveur;
    // Guards `journal`, which the server's handler threads write while the test thread reads it.
    std::mutex verrou;
    QStringList journal; // paths in arrival order
    QString base;
    std::unique_ptr<CacheAffiches> cache;
    TempsSimule temps;

    void SetUp() override
    {
        // Builds one handler per colour. The colour is captured by value because the handler
        // outlives this call. The path is logged before the answer leaves, so once a picture has
        // arrived its request is sure to be in the journal.
        auto servir = [this](QColor c) {
            return [this, c](const httplib::Request &q, httplib::Response &r) {
                {
                    // The inner block frees the lock before the PNG is encoded, so parallel
                    // requests don't queue behind each other's encoding.
                    std::lock_guard g(verrou);
                    journal << QString::fromStdString(q.path);
                }
                // 1600 pixels wide, more than the 1500 the first test aims for, so a width of 1500
                // there proves the picture was scaled to the request.
                r.set_content(pngUni(1600, 900, c), "image/png");
            };
        };
        serveur.serveur().Get(R"(/fond/(.*))", servir(QColor(40, 40, 40)));
        serveur.serveur().Get(R"(/net/(.*))", servir(QColor(200, 200, 200)));
        serveur.serveur().Get(R"(/rouge/(.*))", servir(QColor(220, 20, 20)));
        serveur.serveur().Get(R"(/bleu/(.*))", servir(QColor(20, 20, 220)));
        serveur.serveur().Get(R"(/absent/(.*))", [this](const httplib::Request &q, httplib::Response &r) {
            std::lock_guard g(verrou);
            journal << QString::fromStdString(q.path);
            r.status = 404;
        });
        serveur.start();
        base = QString::fromStdString(serveur.base());
        OptionsCacheAffiches o;
        o.dossierApplication = chemin();
        o.premierFichier = [] {};
        cache = std::make_unique<CacheAffiches>(o);
        // Only a raw pointer is handed over: the fixture keeps ownership, and TearDown has to
        // withdraw it before the member is destroyed.
        definirCacheDesImages(cache.get());
        poserMinuteries(&temps);
    }
    void TearDown() override
    {
        // The order matters: the simulated clock is withdrawn first, then the network pool drains
        // while the cache is still installed, and only then is the cache taken away.
        poserMinuteries(nullptr);
        poolReseau().waitForDone();
        definirCacheDesImages(nullptr);
    }

    // Returns a copy taken under the lock, so callers can search it while requests are still
    // coming in.
    QStringList vus()
    {
        std::lock_guard g(verrou);
        return journal;
    }
    bool demande(const QString &chemin) { return vus().contains(chemin); }
    // The key is also the last part of the path, so "a" is asked for as /fond/a and /net/a. With
    // `net` false the work has no sharp address at all.
    ImagesDuHeros element(const QString &cle, bool net = true)
    {
        return {cle, base + "/fond/" + cle, net ? std::optional<QString>(base + "/net/" + cle) : std::nullopt};
    }
};

} // namespace

TEST_F(VisuelsReseau, RapideDAbordPuisNetPuisLesVoisins)
{
    int arrivees = 0;
    VisuelsDuHeros visuels([&](const QString &) { ++arrivees; });
    const QList<ImagesDuHeros> elements{element("a"), element("b"), element("c")};
    // 1000 × 400 at ratio 1.5: 1500 pixels, the sharp address first.
    EXPECT_EQ(VisuelsDuHeros::adresses(elements[0], 1500), QStringList({base + "/net/a", base + "/fond/a"}));
    visuels.viser(elements, 0, {1.5, 400, 1000});

    // The 15 s limit is real time. The simulated clock stands still meanwhile, so however slow the
    // download is, the sharp picture's delay cannot run out here.
    ASSERT_TRUE(attendreQue([&] { return !visuels.image(QStringLiteral("a")).isNull(); }, 15000));
    EXPECT_EQ(visuels.image(QStringLiteral("a")).width(), 1500);
    EXPECT_EQ(qRed(visuels.image(QStringLiteral("a")).pixel(10, 10)), 40) << "the display-size picture first";
    EXPECT_FALSE(demande("/net/a"));

    temps.avancer(std::chrono::milliseconds(599));
    // The result is ignored on purpose: this gives a request sent too early 300 ms of real time to
    // reach the server, and the next line judges.
    attendreQue([&] { return demande("/net/a"); }, 300);
    EXPECT_FALSE(demande("/net/a")) << "not before 600 ms";
    temps.avancer(std::chrono::milliseconds(1));
    // The picture is replaced under the same key, so the change shows only in its pixels: red goes
    // from 40 to 200.
    ASSERT_TRUE(attendreQue([&] { return qRed(visuels.image(QStringLiteral("a")).pixel(10, 10)) == 200; }, 15000));
    EXPECT_FALSE(demande("/fond/b")) << "neighbours wait for the current picture";
    EXPECT_FALSE(demande("/fond/c"));

    // The second counts from the arrival of the sharp picture, not from the aim: 600 ms, then 999
    // + 1, puts the neighbours at 1600 ms of simulated time.
    temps.avancer(std::chrono::milliseconds(999));
    attendreQue([&] { return demande("/fond/b"); }, 300);
    EXPECT_FALSE(demande("/fond/b")) << "not before a second";
    temps.avancer(std::chrono::milliseconds(1));
    ASSERT_TRUE(attendreQue([&] { return demande("/fond/b") && demande("/fond/c"); }, 15000));
    // Both positions are looked up in one copy of the journal. The two neighbours are not ordered
    // against each other, as nothing here fixes which comes first.
    const QStringList ordre = vus();
    EXPECT_LT(ordre.indexOf("/net/a"), ordre.indexOf("/fond/b"));

    // The frost and its brightness came too.
    ASSERT_TRUE(attendreQue([&] { return !visuels.givre(QStringLiteral("a")).isNull(); }, 15000));
    EXPECT_EQ(visuels.givre(QStringLiteral("a")).width(), VisuelsDuHeros::largeurDuGivre);
    // sRGB 40 is about 0.021 in linear light, where the sharp picture's 200 would be about 0.58.
    // The value therefore has to come from the display-size picture, even though the sharp one has
    // replaced it on screen.
    ASSERT_TRUE(visuels.clarte(QStringLiteral("a")));
    EXPECT_NEAR(*visuels.clarte(QStringLiteral("a")), 0.021, 0.002) << "sRGB 40, measured unblurred";
    EXPECT_GE(arrivees, 3);
}

TEST_F(VisuelsReseau, AffichageSeulEtViseeInchangee)
{
    VisuelsDuHeros visuels;
    int changes = 0;
    QObject::connect(&visuels, &VisuelsDuHeros::change, [&] { ++changes; });
    const QList<ImagesDuHeros> seul{element("a")};
    // 1 × 1280 lands exactly on the limit, which checks that 1280 itself still counts as display
    // size only.
    visuels.viser(seul, 0, {1, 400, 1280});
    ASSERT_TRUE(attendreQue([&] { return !visuels.image(QStringLiteral("a")).isNull(); }, 15000));
    // The frost must have arrived before `changes` is noted below, or its late signal would look
    // like an effect of the second aim.
    ASSERT_TRUE(attendreQue([&] { return !visuels.givre(QStringLiteral("a")).isNull(); }, 15000));
    temps.avancer(std::chrono::seconds(5));
    EXPECT_FALSE(demande("/net/a")) << "1280 pixels or less: only the display size";

    // A QImage's cacheKey identifies its pixel data, so an equal key later means the very same
    // picture, not a reloaded one that looks alike.
    const qint64 cle = visuels.image(QStringLiteral("a")).cacheKey();
    const int requetes = int(vus().size());
    const int avant = changes;
    visuels.viser(seul, 0, {1, 400, 1280});
    attendreQue([&] { return int(vus().size()) > requetes; }, 300);
    EXPECT_EQ(int(vus().size()), requetes) << "aimed again unchanged: nothing sent";
    EXPECT_EQ(visuels.image(QStringLiteral("a")).cacheKey(), cle) << "no flash";
    EXPECT_EQ(changes, avant);

    // A failing sharp address falls back to the display one.
    const QList<ImagesDuHeros> casse{{QStringLiteral("d"), base + "/fond/d", base + "/absent/d"}};
    // 2 × 1280 asks for 2560 pixels, above the limit, so the sharp address comes into play this
    // time. `precedent` is not set, so nothing holds "a" back from being released.
    visuels.viser(casse, 0, {2, 400, 1280});
    ASSERT_TRUE(attendreQue([&] { return !visuels.image(QStringLiteral("d")).isNull(); }, 15000));
    EXPECT_EQ(visuels.cles(), QStringList({"d"})) << "the work no longer aimed at is released";
}

TEST_F(VisuelsReseau, QuatreTravauxAuPlus)
{
    VisuelsDuHeros visuels;
    QList<ImagesDuHeros> cinq;
    for (const char *c : {"a", "b", "c", "d", "e"})
        cinq << element(QString::fromLatin1(c), false);
    // Without sharp addresses the current work settles on its display picture, and the neighbours'
    // second starts there. The list is circular: the neighbours of index 0 are "b" and, wrapping
    // round, "e".
    visuels.viser(cinq, 0, {1, 400, 1000});
    ASSERT_TRUE(attendreQue([&] { return !visuels.image(QStringLiteral("a")).isNull(); }, 15000));
    temps.avancer(std::chrono::seconds(1));
    ASSERT_TRUE(attendreQue([&] { return !visuels.image(QStringLiteral("b")).isNull() && !visuels.image(QStringLiteral("e")).isNull(); }, 15000));
    EXPECT_EQ(visuels.cles(), QStringList({"a", "b", "e"})) << "current and its two neighbours";

    // Set before aiming, because viser decides at once what to release: "a" is neither the new
    // current work nor a neighbour of index 2, and would go with "e".
    visuels.precedent = QStringLiteral("a");
    visuels.viser(cinq, 2, {1, 400, 1000});
    // Read straight after viser, with no wait: "e" is dropped immediately, and "c" already counts
    // while its picture is still on the way.
    EXPECT_EQ(visuels.cles(), QStringList({"a", "b", "c"})) << "the outgoing one stays; d waits its second";
    ASSERT_TRUE(attendreQue([&] { return !visuels.image(QStringLiteral("c")).isNull(); }, 15000));
    // The clock moves only once "c" has arrived, since the wait for "d" starts from there. Four is
    // then the full set: the current work, two neighbours and the outgoing one.
    temps.avancer(std::chrono::seconds(1));
    ASSERT_TRUE(attendreQue([&] { return visuels.cles().size() == 4; }, 15000));
    EXPECT_EQ(visuels.cles(), QStringList({"a", "b", "c", "d"}));
    EXPECT_TRUE(visuels.image(QStringLiteral("e")).isNull());

    visuels.dispose();
    EXPECT_TRUE(visuels.cles().isEmpty());
    EXPECT_TRUE(visuels.image(QStringLiteral("a")).isNull());
}

TEST_F(VisuelsReseau, PeintreEnFonduEtPassage)
{
    FenetreQml f(R"(
import QtQuick
import Quelso
Window {
    width: 1000; height: 640; color: "#0B0A0F"
    property int dessous: 0
    property int dessus: 0
    MouseArea { anchors.fill: parent; onClicked: dessous++ }
    PeintreDuHeros { objectName: "peintre"; x: zone.x; y: zone.y; width: zone.width; height: zone.height }
    PassageDuHeros {
        objectName: "passage"; x: 60; y: 400; width: 200; height: 80; opacite: 0.4
        Rectangle { anchors.fill: parent; color: "#FFFFFF"
            MouseArea { anchors.fill: parent; onClicked: dessus++ } }
    }
}
)");
    ASSERT_TRUE(f.ok()) << f.erreurs().toStdString();
    auto *peintre = qobject_cast<PeintreDuHeros *>(f.item("peintre"));
    ASSERT_NE(peintre, nullptr);
    VisuelsDuHeros visuels;
    peintre->setVisuels(&visuels);
    // The geometry must be set before viser, which takes its height from basDuVisuel. At this
    // width there is no card, unlike the 400-wide geometry of CarteArrondieEtCourbe.
    peintre->poserGeometrie(1, 800, 1000, 48, 78);
    ASSERT_FALSE(peintre->geometrie().carte);
    const QList<ImagesDuHeros> deux{{QStringLiteral("r"), base + "/rouge/r", std::nullopt},
                                    {QStringLiteral("b"), base + "/bleu/b", std::nullopt}};
    visuels.viser(deux, 0, {1, peintre->geometrie().basDuVisuel, 1000});
    ASSERT_TRUE(attendreQue([&] { return !visuels.image(QStringLiteral("r")).isNull(); }, 15000));
    // "b" loads only as a neighbour, after its second. The cross-fade below needs both pictures in
    // memory.
    temps.avancer(std::chrono::seconds(1));
    ASSERT_TRUE(attendreQue([&] { return !visuels.image(QStringLiteral("b")).isNull(); }, 15000));

    // Right of the text shade and between the veils, a probe sees the picture itself.
    const QPoint sonde(950, int(peintre->geometrie().basDuVisuel * 0.3));
    peintre->setCleCourante(QStringLiteral("r"));
    const QImage rouge = capturerFenetre(f.fenetre());
    const QColor r = rouge.pixelColor(sonde);
    EXPECT_GT(r.red(), 180) << qPrintable(r.name());
    EXPECT_LT(r.blue(), 40);

    // Half-way through the cross-fade to the blue picture: a mix of both.
    peintre->setClePrecedente(QStringLiteral("r"));
    // Mixing (220, 20, 20) and (20, 20, 220) in equal parts gives 120 for both red and blue, which
    // is what the probe checks within 25.
    peintre->setCleCourante(QStringLiteral("b"));
    peintre->setFondu(0.5);
    const QImage milieu = capturerFenetre(f.fenetre());
    enregistrerCapture(milieu, QStringLiteral("heros_en_fondu"));
    const QColor m = milieu.pixelColor(sonde);
    EXPECT_NEAR(m.red(), 120, 25) << qPrintable(m.name());
    EXPECT_NEAR(m.blue(), 120, 25) << qPrintable(m.name());
    // The text shade darkens the left, the veil melts the bottom into the page.
    EXPECT_LT(milieu.pixelColor(60, sonde.y()).red() + milieu.pixelColor(60, sonde.y()).blue(), m.red() + m.blue() - 80);
    EXPECT_TRUE(pixelProche(milieu, 950, int(peintre->geometrie().basDuVisuel) - 4, QColor(0x0B, 0x0A, 0x0F), 3));

    // The same picture on both sides draws no cross-fade.
    peintre->setClePrecedente(QStringLiteral("b"));
    // The fade is still at 0.5 here. A picture fading into itself must stay at full strength, so
    // blue is expected near 220 rather than halved or mixed with the background.
    const QImage meme = capturerFenetre(f.fenetre());
    EXPECT_GT(meme.pixelColor(sonde).blue(), 180) << qPrintable(meme.pixelColor(sonde).name());

    // The passage layer at 0.4: seen over the banner, but a tap reaches what lies under it.
    const QColor passage = meme.pixelColor(160, 440);
    EXPECT_GT(passage.red(), 80) << "visible: " << qPrintable(passage.name());
    EXPECT_LT(passage.red(), 200) << "at part opacity";
    QTest::mouseClick(f.fenetre(), Qt::LeftButton, {}, QPoint(160, 440));
    EXPECT_EQ(f.fenetre()->property("dessous").toInt(), 1);
    EXPECT_EQ(f.fenetre()->property("dessus").toInt(), 0);
    f.item("passage")->setProperty("opacite", 0.6);
    QTest::mouseClick(f.fenetre(), Qt::LeftButton, {}, QPoint(160, 440));
    EXPECT_EQ(f.fenetre()->property("dessus").toInt(), 1) << "from 0.5 the block takes taps";
    // Shifted without a rebuild: the block moves right with its layer.
    f.item("passage")->setProperty("decalage", 300);
    // Moved by 300, the block covers x from 360 to 560, and 460 is its new centre. Before the
    // shift that point lay outside it, so the white seen there can only come from the move.
    const QImage decale = capturerFenetre(f.fenetre());
    EXPECT_GT(decale.pixelColor(460, 440).red(), 120);
}

TEST(PeintreDuHeros, CarteArrondieEtCourbe)
{
    // The curve is symmetric about its middle, and input past 1 is held at 1.
    EXPECT_DOUBLE_EQ(fonduAdouci(0), 0);
    EXPECT_NEAR(fonduAdouci(0.5), 0.5, 1e-6);
    EXPECT_LT(fonduAdouci(0.2), 0.2) << "slow start";
    EXPECT_DOUBLE_EQ(fonduAdouci(2), 1);

    // The card: its rounded corner keeps what lay under, its inside the card fill.
    SceneDuHeros s;
    // Only the geometry is filled in. With no picture to draw, the card's own fill shows where one
    // would be.
    s.geometrie = GeometrieDuHeros::de(1, 800, 400, 16, 78);
    QImage image(400, 600, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        // The block ends the painter before the pixels are read below.
        QPainter p(&image);
        peindreLeHeros(p, s);
    }
    // (16, 78) is the top left corner of the card's bounding box, which the rounding leaves out.
    // The image started transparent, so alpha 0 means nothing was painted there.
    EXPECT_EQ(qAlpha(image.pixel(16, 78)), 0) << "outside the rounded corner";
    const QColor haut = image.pixelColor(200, 100);
    EXPECT_EQ(haut.rgb(), QColor::fromRgba(fondDeLaCarte).rgb()) << qPrintable(haut.name());
    EXPECT_GT(qAlpha(image.pixel(200, 100)), 250);
    // The bottom of the card is covered by the 0.95 veil of the page colour.
    const QColor bas = image.pixelColor(200, int(78 + s.geometrie.zoneDeLaCarte->height()) - 2);
    // Two rows above the card's bottom edge, the veil leaves about a twentieth of the card fill
    // visible, hence the small tolerance.
    EXPECT_LE(std::abs(bas.red() - 0x0B), 3) << qPrintable(bas.name());
    EXPECT_EQ(qAlpha(image.pixel(200, 20)), 0) << "nothing above the card";
}
