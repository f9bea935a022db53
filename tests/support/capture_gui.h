#pragma once
// Screen tests: grab a real window (under Xvfb) and probe its pixels.
#include <QColor>
#include <QImage>
#include <QMetaObject>
#include <QString>

#include <atomic>
#include <memory>

class QQuickWindow;

namespace quelso::test {

// Counts the frames a window swaps while it lives. Frames are swapped on the
// render thread and told here through the event queue: the count is shared
// with each queued call, never a local of the caller, so that a swap told
// after the counter went writes into nothing that is gone.
class CompteurDImages {
public:
    explicit CompteurDImages(QQuickWindow *fenetre);
    ~CompteurDImages();
    CompteurDImages(const CompteurDImages &) = delete;
    CompteurDImages &operator=(const CompteurDImages &) = delete;

    int images() const { return compte_->load(); }
    // Asks for a frame and waits until one more than now is swapped.
    bool attendreUneImage(int delaiMs = 5000);

private:
    QQuickWindow *fenetre_;
    std::shared_ptr<std::atomic<int>> compte_ = std::make_shared<std::atomic<int>>(0);
    QMetaObject::Connection lien_;
};

// Waits until the window has been exposed and drawn, then grabs it.
QImage capturerFenetre(QQuickWindow *fenetre, int attenteMaxMs = 5000);
// Saves a capture beside the test outputs for a human to look at; returns the path.
QString enregistrerCapture(const QImage &image, const QString &nom);
// True when the pixel at (x, y) is within `tolerance` of `attendue` on every channel.
bool pixelProche(const QImage &image, int x, int y, QColor attendue, int tolerance = 6);
// Whether the middle half of the image shows a test picture (ffmpeg's
// testsrc: bars and gradients of many colours) rather than a plain screen, a
// curtain or a spinner, which give one or two.
bool montreUneImageDeTest(const QImage &image);

} // namespace quelso::test
