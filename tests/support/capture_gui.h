#pragma once
// Screen tests: grab a real window (under Xvfb) and probe its pixels.
#include <QColor>
#include <QImage>
#include <QString>

class QQuickWindow;

namespace quelso::test {

// Waits until the window has been exposed and drawn, then grabs it.
QImage capturerFenetre(QQuickWindow *fenetre, int attenteMaxMs = 5000);
// Saves a capture beside the test outputs for a human to look at; returns the path.
QString enregistrerCapture(const QImage &image, const QString &nom);
// True when the pixel at (x, y) is within `tolerance` of `attendue` on every channel.
bool pixelProche(const QImage &image, int x, int y, QColor attendue, int tolerance = 6);

} // namespace quelso::test
