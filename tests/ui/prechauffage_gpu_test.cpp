// labels: ui
// The start-up's GPU warm-up in a real window under Xvfb: the whole series,
// an early stop from the start and during a recipe, the time cap, failures
// in a recipe and in the material, one rasterisation per frame, what the
// recipes draw, and the launch's bounded wait.
#include "app/attente_du_prechauffage.h"
#include "support/capture_gui.h"
#include "support/fenetre_qml_gui.h"
#include "support/journal_de_test.h"
#include "support/processus_quelso.h"
#include "widgets/prechauffage_gpu.h"
#include "widgets/prechauffage_recettes.h"
#include "widgets/verre_givre.h"

#include <QCoroTask>
#include <QPromise>
#include <QRegularExpression>
#include <QTimer>
#include <QQuickWindow>
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <memory>

using namespace quelso;
using namespace quelso::test;
using namespace std::chrono_literals;

namespace {

// The disc covers x 200 to 280 and y 120 to 200. Tests that look for the bare background must
// sample outside it, as the full-series test does at (20, 20) and (400, 280).
const QByteArray kFenetre = R"(
import QtQuick
Window {
    width: 480; height: 320; visible: true; color: "#0B0A0F"
    Rectangle { objectName: "marque"; x: 200; y: 120; width: 80; height: 80; radius: 40; color: "#9B7BFF" }
}
)";

// Runs a task to its end, keeping its result.
QCoro::Task<> executer(QCoro::Task<int> tache, std::shared_ptr<std::optional<int>> resultat)
{
    *resultat = co_await tache;
}

// Runs the warm-up against a live window and records its course. The hook set in reglages() notes
// each drawing's number and the count of frames ended so far. That count is raised through a
// direct connection, in whichever thread emits frameSwapped, so it has to be atomic; the two lists
// are plain.
class Prechauffage : public AvecJournal
{
protected:
    void SetUp() override
    {
        AvecJournal::SetUp();
        // The coverage verdict is reached through free functions and outlives a fixture. Left over
        // from an earlier test, it would break the check that no verdict exists while the series
        // is running.
        oublierPrechauffageCouvert();
        fenetre = std::make_unique<FenetreQml>(kFenetre);
        // A failed ASSERT leaves SetUp here, so the frame counter is never connected to a window
        // that did not load.
        ASSERT_TRUE(fenetre->ok()) << fenetre->erreurs().toStdString();
        // Frames counted as they end on the render thread.
        QObject::connect(fenetre->fenetre(), &QQuickWindow::frameSwapped, fenetre->fenetre(), [this] { ++images; },
                         Qt::DirectConnection);
    }
    // The window must go first. Members are destroyed in reverse order of declaration, so without
    // this reset the window would outlive the counter and the lists that its callbacks write to.
    void TearDown() override
    {
        fenetre.reset();
        AvecJournal::TearDown();
    }

    // Default settings for a run in the fixture's window. A test that replaces avantDessin must
    // fill numeros itself, and imagesAuDessin then stays empty. The hook captures the fixture, so
    // the settings must not outlive it.
    PrechauffageGpu::Reglages reglages()
    {
        PrechauffageGpu::Reglages r;
        r.fenetre = fenetre->fenetre();
        r.avantDessin = [this](int numero) {
            numeros << numero;
            imagesAuDessin << images.load();
        };
        return r;
    }

    // Turns the asynchronous run into a plain call: executer stores the count and attendreQue
    // waits for it to appear, for two minutes at most. On a timeout the returned optional is
    // empty, which equals no number, so the caller's EXPECT_EQ fails too.
    std::optional<int> lancer(std::function<bool()> arret, PrechauffageGpu::Reglages r)
    {
        // Shared with the coroutine's frame, so a run that ends late never writes to a dead local.
        auto resultat = std::make_shared<std::optional<int>>();
        auto tache = PrechauffageGpu::lancer(std::move(arret), std::move(r));
        auto fin = executer(std::move(tache), resultat);
        EXPECT_TRUE(attendreQue([&] { return resultat->has_value(); }, 120000));
        return *resultat;
    }

    std::unique_ptr<FenetreQml> fenetre;
    std::atomic<int> images = 0;
    QList<int> numeros;
    QList<int> imagesAuDessin;
};

} // namespace

TEST(PrechauffageUnites, RatioMaterielFormesEtCouleurs)
{
    // NaN, zero, negative and infinite ratios all fall back to 1; 2 and the fractional 1.25 pass
    // through unchanged.
    for (const auto &[valeur, attendu] : {std::pair(std::nan(""), 1.0), std::pair(0.0, 1.0), std::pair(-2.0, 1.0),
                                          std::pair(double(INFINITY), 1.0), std::pair(2.0, 2.0), std::pair(1.25, 1.25)})
        EXPECT_EQ(PrechauffageGpu::ratioValide(valeur), attendu) << valeur;
    EXPECT_EQ(PrechauffageGpu::ratio(nullptr), 1.0);

    // The failure test builds its broken image with this same length, 71 bytes, so there only the
    // content differs.
    EXPECT_EQ(PrechauffageGpu::pngEmbarque().size(), 71);
    MaterielDePrechauffage m = MaterielDePrechauffage::preparer(PrechauffageGpu::pngEmbarque());
    ASSERT_EQ(m.png.size(), QSize(8, 8));
    EXPECT_TRUE(m.png.isGrayscale());
    ASSERT_EQ(m.affiche.size(), QSize(72, 48));
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            ASSERT_EQ(qGray(m.png.pixel(x, y)), 128) << x << "," << y;
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 72; ++x)
            ASSERT_EQ(m.affiche.pixel(x, y), qRgba(26, 30, 39, 255)) << x << "," << y;
    m.liberer();
    EXPECT_TRUE(m.affiche.isNull());
    EXPECT_TRUE(m.png.isNull());
    // A PNG-like first few bytes are not enough: data that cannot be decoded must throw rather
    // than give an empty picture.
    EXPECT_ANY_THROW(MaterielDePrechauffage::preparer(QByteArray("\x89PNG pas une image", 19)));

    // Given as two corners, so the band is 130.75 - 8.25 = 122.5 wide and 161 - 88.75 = 72.25
    // high.
    EXPECT_EQ(prechauffage::bande(prechauffage::P), QRectF(QPointF(8.25, 88.75), QPointF(130.75, 161.0)));
    // The code units add up as 81 + 117 + 101 + 108 + 115 + 111 = 633. The empty name, whose sum
    // would be 0, must still get a colour.
    int somme = 0;
    for (QChar u : QStringLiteral("Quelso"))
        somme += u.unicode();
    EXPECT_EQ(somme, 633);
    EXPECT_EQ(prechauffage::couleurDePortrait(QStringLiteral("Quelso")), 0xFF1C1A24u);
    EXPECT_EQ(prechauffage::couleurDePortrait(QString()), 0xFF221E29u);

    // These sizes fix the numbering used throughout: 0 is the pill, 1 to 70 the recipes, 71 to 74
    // the scenes, 75 drawings in all. Adding or removing a recipe shifts the scene numbers and
    // every expected total below.
    EXPECT_EQ(prechauffage::recettes().size(), 70);
    EXPECT_EQ(prechauffage::recettesFiche().size(), 34);
    const QList<prechauffage::RecetteDeScene> scenes = prechauffage::scenes();
    ASSERT_EQ(scenes.size(), 4);
    EXPECT_EQ(scenes[0].taille, QSizeF(1440, 852));
    for (int i = 1; i < 4; ++i)
        EXPECT_EQ(scenes[i].taille, QSizeF(180, 180));
}

// What some recipes record: recipe 63 fills S three times (the wide page's
// left and bottom gradients, the narrow page's bottom one), 66 and 67 differ
// only in edge smoothing, 19 and 27 draw the picture twice, and the scenes
// push and pop their layers in order.
TEST_F(Prechauffage, CeQueLesRecettesEnregistrent)
{
    const MaterielDePrechauffage m = MaterielDePrechauffage::preparer(PrechauffageGpu::pngEmbarque());
    const QList<prechauffage::Recette> liste = prechauffage::recettes();
    // Replays one recipe on a hidden item and returns a copy of what the canvas recorded, so the
    // result stays valid after the item and the canvas are gone.
    auto traces = [&](int numero) {
        QQuickItem conteneur;
        conteneur.setParentItem(fenetre->fenetre()->contentItem());
        conteneur.setSize(QSizeF(360, 360));
        conteneur.setVisible(false);
        ToileDePrechauffage t(&conteneur, 1);
        // Recipe numbers start at 1 because 0 is the pill, so recipe 63 sits at index 62.
        liste[numero - 1].dessin(t, m);
        return t.traces();
    };
    const auto r63 = traces(63);
    ASSERT_EQ(r63.size(), 3);
    for (const TraceDePrechauffage &trace : r63) {
        EXPECT_EQ(trace.genre, "remplissage");
        EXPECT_EQ(trace.rect, prechauffage::S);
        EXPECT_FALSE(trace.lisse);
    }
    const auto r66 = traces(66), r67 = traces(67);
    ASSERT_EQ(r66.size(), 2);
    ASSERT_EQ(r67.size(), 2);
    EXPECT_EQ(r66[1].rect, r67[1].rect);
    EXPECT_FALSE(r66[1].lisse);
    EXPECT_TRUE(r67[1].lisse);
    for (int numero : {19, 27}) {
        int imagesDessinees = 0;
        for (const TraceDePrechauffage &trace : traces(numero))
            imagesDessinees += trace.genre == "image";
        EXPECT_EQ(imagesDessinees, 2) << numero;
    }
    // The clip is recorded as a trace of its own and must come before the text it bounds.
    const auto r12 = traces(12);
    ASSERT_EQ(r12.size(), 2);
    EXPECT_EQ(r12[0].genre, "decoupe");
    EXPECT_EQ(r12[1].genre, "texte");
    EXPECT_EQ(r12[1].rect.width(), 160);

    const QList<prechauffage::RecetteDeScene> scenes = prechauffage::scenes();
    QStringList journaux;
    for (const auto &scene : scenes) {
        QQuickItem racine;
        racine.setParentItem(fenetre->fenetre()->contentItem());
        racine.setSize(scene.taille);
        racine.setVisible(false);
        ConstructeurDeScene b(&racine, 2);
        // The test pushes the outer transformation itself, so the last "retirer" in each journal
        // is its own.
        b.pousserTransformation(2);
        scene.construire(b, m);
        b.retirer();
        journaux << b.journal().join(' ');
    }
    // Each push needs its pop: transformation, decoupe and filtre make three "retirer". The scene
    // at index 2 (drawing 73) also pushes an opacity, hence four.
    const QString simple = "transformation 2 image decoupe filtre image retirer retirer retirer";
    EXPECT_EQ(journaux[0], simple);
    EXPECT_EQ(journaux[1], simple);
    EXPECT_EQ(journaux[2], "transformation 2 image opacite 128 decoupe filtre image retirer retirer retirer retirer");
    EXPECT_EQ(journaux[3], simple);
}

// The program's own path: start-up's warm-up, a predicate that stays false, and
// a clock that does not move (a loaded machine must not reach the cap).
TEST_F(Prechauffage, SerieEntiereCommeLeDemarrageLaLance)
{
    HorlogeFactice horloge;
    // The window already holds its own content, so the check for leftovers compares against this
    // count and not against zero.
    const int itemsAvant = int(fenetre->fenetre()->contentItem()->childItems().size());
    int questions = 0;
    QFuture<int> avenir = lancerLePrechauffageGpu([&] {
        ++questions;
        return false;
    });
    // The verdict must stay unset until the series ends; a value here would mean it was given too
    // early.
    EXPECT_FALSE(prechauffageCouvert().has_value());
    ASSERT_TRUE(attendreQue([&] { return avenir.isFinished(); }, 120000));
    EXPECT_EQ(avenir.result(), 75);
    EXPECT_EQ(prechauffageCouvert(), std::optional<bool>(true));
    // A test before each of the 75 drawings, one before the material, one after the last scene.
    EXPECT_GE(questions, 77);
    EXPECT_TRUE(journalContient(QStringLiteral("prechauffage: 75 recettes, ")));
    EXPECT_TRUE(journalContient(QStringLiteral(" ms, fini avant l accueil : oui")));
    // Every drawing went with its image: no item is left in the window, no frost published.
    EXPECT_TRUE(attendreQue([&] { return fenetre->fenetre()->contentItem()->childItems().size() == itemsAvant; }));
    EXPECT_EQ(sourceDuGivre().nombre(), 0);

    // Nothing of it was ever shown.
    const QImage capture = capturerFenetre(fenetre->fenetre());
    enregistrerCapture(capture, QStringLiteral("prechauffage_fenetre_apres"));
    EXPECT_EQ(capture.pixelColor(20, 20), QColor(0x0B, 0x0A, 0x0F));
    EXPECT_EQ(capture.pixelColor(400, 280), QColor(0x0B, 0x0A, 0x0F));
}

// Every drawing is rasterised in a frame of its own, and draws something.
TEST_F(Prechauffage, UneRasterisationParImageEtDesImagesPleines)
{
    HorlogeFactice horloge;
    PrechauffageGpu::Reglages r = reglages();
    QMap<int, QSize> tailles;
    QMap<int, int> couverts;
    QMap<int, QRgb> centres, coins;
    // Keeps figures rather than the images: the size, the number of pixels that are not fully
    // transparent, and two sample pixels, one at the centre and one near the bottom left corner.
    // In a 180 x 180 scene these are (90, 90) and (3, 177).
    r.apresDessin = [&](int numero, const QImage &image) {
        tailles[numero] = image.size();
        int peints = 0;
        const QImage i = image.convertToFormat(QImage::Format_ARGB32);
        for (int y = 0; y < i.height(); ++y)
            for (int x = 0; x < i.width(); ++x)
                peints += qAlpha(i.pixel(x, y)) > 0;
        couverts[numero] = peints;
        centres[numero] = i.pixel(i.width() / 2, i.height() / 2);
        coins[numero] = i.pixel(3, i.height() - 3);
        if (numero == 1 || numero == 12 || numero == 36 || numero == 59 || numero == 72 || numero == 73)
            enregistrerCapture(image, QStringLiteral("prechauffage_dessin_%1").arg(numero));
    };
    EXPECT_EQ(lancer([] { return false; }, r), 75);
    ASSERT_EQ(numeros.size(), 75);
    for (int i = 0; i < 75; ++i)
        EXPECT_EQ(numeros[i], i);
    // The counts must rise strictly: two drawings with the same count would have started with no
    // frame ended between them.
    for (int i = 1; i < imagesAuDessin.size(); ++i)
        EXPECT_GT(imagesAuDessin[i], imagesAuDessin[i - 1]) << "drawing " << i;
    // A drawing that never reached apresDessin fails here as well, since value() then gives an
    // invalid size and a count of 0.
    for (int i = 0; i <= 70; ++i) {
        EXPECT_EQ(tailles.value(i), QSize(360, 360)) << i;
        EXPECT_GT(couverts.value(i), 0) << "recipe " << i << " drew nothing";
    }
    EXPECT_EQ(tailles.value(71), QSize(1440, 852));
    for (int i = 72; i <= 74; ++i)
        EXPECT_EQ(tailles.value(i), QSize(180, 180)) << i;
    // The frosted window shows over the page in every scene, the half-faded one too.
    for (int i = 71; i <= 74; ++i)
        EXPECT_NE(centres.value(i), centres.value(0)) << i;
    // The centre must be at least 9 grey levels lighter than the corner. Drawing 73 is half faded,
    // so its margin is smaller, at least 5, and its centre must be darker than that of drawing 72.
    EXPECT_GT(qGray(centres.value(72)), qGray(coins.value(72)) + 8);
    EXPECT_GT(qGray(centres.value(73)), qGray(coins.value(73)) + 4);
    EXPECT_LT(qGray(centres.value(73)), qGray(centres.value(72)));
}

TEST_F(Prechauffage, ArretDesLeDebutPuisPendantLaRecette20)
{
    HorlogeFactice horloge;
    {
        const int avant = images;
        EXPECT_EQ(lancer([] { return true; }, reglages()), 0);
        EXPECT_GE(images - avant, 3) << "three frames are awaited all the same";
        EXPECT_TRUE(numeros.isEmpty());
        EXPECT_EQ(prechauffageCouvert(), std::optional<bool>(false));
        EXPECT_TRUE(journalContient(QStringLiteral("prechauffage: 0 recettes, ")));
        EXPECT_TRUE(journalContient(QStringLiteral("fini avant l accueil : non")));
    }
    numeros.clear();
    // The first run left a verdict of false. Unless it is forgotten, the same expectation after
    // the second run could pass on the old value.
    oublierPrechauffageCouvert();
    bool entre = false;
    PrechauffageGpu::Reglages r = reglages();
    QList<int> rasterises;
    // The flag rises just before drawing 20 is made, too late to prevent it. The next test of the
    // predicate stops the series, so drawings 0 to 20 count: 21.
    r.avantDessin = [&](int numero) {
        numeros << numero;
        if (numero == 20)
            entre = true;
    };
    r.apresDessin = [&](int numero, const QImage &) { rasterises << numero; };
    EXPECT_EQ(lancer([&] { return entre; }, r), 21);
    EXPECT_EQ(numeros.last(), 20);
    EXPECT_EQ(rasterises.last(), 20) << "the recipe under way finishes";
    EXPECT_EQ(prechauffageCouvert(), std::optional<bool>(false));
    EXPECT_TRUE(journalContient(QStringLiteral("prechauffage: 21 recettes, ")));
}

// Exactly 4 s does not stop the run; the first test past it does.
TEST_F(Prechauffage, PlafondDeQuatreSecondes)
{
    HorlogeFactice horloge;
    PrechauffageGpu::Reglages r = reglages();
    // The clock moves only here, which makes the logged time exact. The test before drawing 5 sees
    // 4000 ms and goes on; drawing 5 adds 1 ms, and the test before drawing 6 sees 4001 and stops.
    // Drawings 0 to 5 make 6.
    r.avantDessin = [&](int numero) {
        numeros << numero;
        if (numero == 4)
            horloge.avancerMs(4000);
        if (numero == 5)
            horloge.avancerMs(1);
    };
    EXPECT_EQ(lancer([] { return false; }, r), 6);
    EXPECT_EQ(numeros, (QList<int>{0, 1, 2, 3, 4, 5}));
    EXPECT_EQ(prechauffageCouvert(), std::optional<bool>(false));
    EXPECT_TRUE(journalContient(QStringLiteral("prechauffage: 6 recettes, 4001 ms, fini avant l accueil : non")));
}

TEST_F(Prechauffage, EchecDansUneRecetteOuDansLeMateriel)
{
    HorlogeFactice horloge;
    PrechauffageGpu::Reglages r = reglages();
    // The throw comes before drawing 10 is made, so 0 to 9 count: 10. The error must end in the
    // log and not reach the caller, who still gets the count.
    r.avantDessin = [&](int numero) {
        numeros << numero;
        if (numero == 10)
            throw ErreurEtat(QStringLiteral("recette cassee"));
    };
    EXPECT_EQ(lancer([] { return false; }, r), 10);
    EXPECT_EQ(prechauffageCouvert(), std::optional<bool>(false));
    EXPECT_TRUE(journalContient(QStringLiteral("prechauffage: ECHEC apres 10 recettes (ErreurEtat : recette cassee)")));
    EXPECT_FALSE(journalContient(QStringLiteral("fini avant l accueil")));

    numeros.clear();
    PrechauffageGpu::Reglages casse = reglages();
    // The pill does not need the material, so it is drawn before the decoding fails and the count
    // is 1, not 0.
    casse.png = QByteArray(71, 'x');
    EXPECT_EQ(lancer([] { return false; }, casse), 1);
    EXPECT_EQ(numeros, QList<int>{0}) << "no recipe runs without its material";
    EXPECT_TRUE(journalContient(QStringLiteral("prechauffage: ECHEC apres 1 recettes (ErreurEtat : image illisible")));
}

// The biggest scene at ratio 2.
TEST_F(Prechauffage, SceneDeLEcranAuRatioDeux)
{
    HorlogeFactice horloge;
    PrechauffageGpu::Reglages r = reglages();
    r.ratio = 2;
    QMap<int, QSize> tailles;
    r.apresDessin = [&](int numero, const QImage &image) { tailles[numero] = image.size(); };
    r.avantDessin = [&](int numero) {
        // Only the pill and the scenes.
        if (numero >= 1 && numero <= 70)
            return;
        numeros << numero;
    };
    EXPECT_EQ(lancer([] { return false; }, r), 75);
    // The pill keeps its 360 x 360 pixels at ratio 2, while the scenes double: 1440 x 852 becomes
    // 2880 x 1704, and 180 becomes 360.
    EXPECT_EQ(tailles.value(0), QSize(360, 360));
    EXPECT_EQ(tailles.value(71), QSize(2880, 1704));
    EXPECT_EQ(tailles.value(72), QSize(360, 360));
}

// Start-up starts the warm-up just before it first shows the window.
TEST_F(Prechauffage, LaPiluleAttendLaPremiereImageDeLaFenetre)
{
    HorlogeFactice horloge;
    fenetre->fenetre()->hide();
    PrechauffageGpu::Reglages r = reglages();
    QSize pilule;
    r.apresDessin = [&](int numero, const QImage &image) {
        if (numero == 0)
            pilule = image.size();
    };
    // The window is shown from the event loop, while lancer is already waiting. With the window as
    // context, the timer is dropped if the window goes first.
    QTimer::singleShot(300, fenetre->fenetre(), [this] { fenetre->fenetre()->show(); });
    // The predicate turns true as soon as the pill's number is noted, so the series ends after
    // that single drawing.
    EXPECT_EQ(lancer([this] { return !numeros.isEmpty(); }, r), 1);
    EXPECT_EQ(pilule, QSize(360, 360));
    EXPECT_TRUE(journalContient(QStringLiteral("prechauffage: 1 recettes, ")));
}

// The program as a user starts it: the warm-up runs under its launch screen
// and writes its one line (the cap may cut it short on a loaded machine).
TEST(PrechauffageDuProgramme, LeProgrammePrechauffeSousLEcranDeLancement)
{
    ProcessusQuelso quelso;
    quelso.demarrer();
    ASSERT_TRUE(quelso.attendreLigne(QStringLiteral("prechauffage: "), 60000)) << qPrintable(quelso.sortie());
    QString ligne;
    for (const QString &l : quelso.journal())
        if (l.startsWith(QStringLiteral("prechauffage: ")))
            ligne = l;
    // Anchored at both ends, so a failure line ("ECHEC apres ...") does not match and the test
    // fails with that line as its message.
    const QRegularExpressionMatch m =
        QRegularExpression(QStringLiteral("^prechauffage: (\\d+) recettes, \\d+ ms, fini avant l accueil : (oui|non)$"))
            .match(ligne);
    ASSERT_TRUE(m.hasMatch()) << qPrintable(ligne);
    EXPECT_GE(m.captured(1).toInt(), 1);
    EXPECT_LE(m.captured(1).toInt(), 75);
    // Holds both ways: "oui" goes with all 75 drawings, and a shorter series must say "non".
    EXPECT_EQ(m.captured(2) == QStringLiteral("oui"), m.captured(1).toInt() == 75);
    quelso.arreter();
}

TEST(PrechauffageAttente, LeLancementAttendAuPlusSaBorne)
{
    struct Cas
    {
        const char *nom;
        int etat; // 0 none, 1 finished, 2 never finishes
        qint64 minMs, maxMs;
    };
    // The first two cases have nothing to wait for and must return within a second. The third must
    // last at least the 300 ms bound given to the wait; its wide ceiling leaves room for a loaded
    // machine.
    const Cas table[] = {
        {"aucun", 0, 0, 1000},
        {"fini", 1, 0, 1000},
        {"sans fin", 2, 300, 20000},
    };
    for (const Cas &c : table) {
        QPromise<int> promesse;
        std::optional<QFuture<int>> avenir;
        if (c.etat > 0) {
            promesse.start();
            avenir = promesse.future();
            if (c.etat == 1) {
                // The result has to be added before finish(), as a finished promise accepts no
                // more results.
                promesse.addResult(75);
                promesse.finish();
            }
        }
        auto fini = std::make_shared<bool>(false);
        const Chrono chrono;
        // The lambda captures nothing on purpose: its closure is a temporary that dies at the end
        // of this statement, while the coroutine may still be suspended. Parameters are copied
        // into the coroutine's frame and live as long as it does.
        auto tache = [](std::optional<QFuture<int>> a, std::shared_ptr<bool> f) -> QCoro::Task<> {
            auto attente = attendreLePrechauffage(a, 300ms);
            co_await attente;
            *f = true;
        }(avenir, fini);
        EXPECT_TRUE(attendreQue([&] { return *fini; }, 30000)) << c.nom;
        EXPECT_GE(chrono.ecouleMs(), c.minMs) << c.nom;
        EXPECT_LE(chrono.ecouleMs(), c.maxMs) << c.nom;
        // Finished only after the measurements, so in this case the wait can have ended by its
        // bound alone.
        if (c.etat == 2)
            promesse.finish();
    }
}
