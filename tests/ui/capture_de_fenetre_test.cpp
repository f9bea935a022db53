// labels: ui
// The screen tests' own helpers in a real window that keeps drawing: frames
// are counted while a counter lives, a capture waits for a drawn frame, and
// once either is done nothing more is written into the caller's stack, even
// with frames swapped on another thread right up to the end of the wait.
#include "support/capture_gui.h"
#include "support/fenetre_qml_gui.h"

#include <QCoreApplication>
#include <QQuickWindow>
#include <QTest>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>


using namespace quelso::test;

namespace {

// A window that asks for a frame at every vsync.
const QByteArray kFenetreAnimee = QByteArrayLiteral(
    "import QtQuick\nWindow { width: 320; height: 200; visible: true; color: \"#0B0A0F\"\n"
    "  Rectangle { width: 80; height: 80; color: \"#8C7CFF\"; anchors.centerIn: parent\n"
    "    RotationAnimation on rotation { from: 0; to: 360; duration: 900; loops: Animation.Infinite } } }");

constexpr unsigned char kMotif = 0xA5;

// Covers the stack where the helper that just returned had its frame with a
// known pattern, lets the events that were queued meanwhile run, and says
// whether the pattern is still whole. Called from the same frame as the
// helper, so that its locals lie where the helper's did.
[[gnu::noinline]] bool pileIntacteApresLesEvenements()
{
    volatile unsigned char zone[16384];
    for (auto &octet : zone)
        octet = kMotif;
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    for (const auto &octet : zone)
        if (octet != kMotif)
            return false;
    return true;
}

TEST(CaptureDeFenetre, RienNEstEcritDansLaPileApresLaFinDUneAttente)
{
    FenetreQml f(kFenetreAnimee);
    ASSERT_TRUE(f.ok()) << f.erreurs().toStdString();
    // Swaps come from other threads at any moment, as the render thread's
    // do, only far more often: some are still queued when each wait ends.
    std::atomic<bool> fin = false;
    std::vector<std::thread> echanges;
    for (int i = 0; i < 3; ++i)
        echanges.emplace_back([&] {
            while (!fin)
                emit f.fenetre()->frameSwapped();
        });
    int abimees = 0;
    for (int i = 0; i < 40; ++i) {
        const QImage image = capturerFenetre(f.fenetre());
        ASSERT_FALSE(image.isNull());
        abimees += !pileIntacteApresLesEvenements();
    }
    fin = true;
    for (std::thread &t : echanges)
        t.join();
    EXPECT_EQ(abimees, 0) << "a frame swapped after a capture wrote into the stack";
}

TEST(CaptureDeFenetre, UnCompteurCompteLesImagesTantQuIlVit)
{
    FenetreQml f(kFenetreAnimee);
    ASSERT_TRUE(f.ok()) << f.erreurs().toStdString();
    {
        const CompteurDImages compteur(f.fenetre());
        ASSERT_TRUE(attendreQue([&] { return compteur.images() >= 3; }, 5000));
    }
    EXPECT_TRUE(pileIntacteApresLesEvenements());
    CompteurDImages compteur(f.fenetre());
    for (int i = 1; i <= 3; ++i) {
        const int avant = compteur.images();
        ASSERT_TRUE(compteur.attendreUneImage());
        EXPECT_GT(compteur.images(), avant);
    }
}

} // namespace
