#include "support/capture_gui.h"

#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QQuickWindow>
#include <QSet>
#include <QTest>

#include <algorithm>

namespace quelso::test {

CompteurDImages::CompteurDImages(QQuickWindow *fenetre) : fenetre_(fenetre)
{
    // Told on this thread, once it has handled what the frame's swap left
    // queued before it. A call still queued when the counter goes runs later
    // all the same (a disconnection does not withdraw it): it holds its own
    // share of the count.
    lien_ = QObject::connect(fenetre, &QQuickWindow::frameSwapped, fenetre, [compte = compte_] { ++*compte; });
}

CompteurDImages::~CompteurDImages() { QObject::disconnect(lien_); }

bool CompteurDImages::attendreUneImage(int delaiMs)
{
    const int avant = images();
    fenetre_->update();
    QElapsedTimer chrono;
    chrono.start();
    while (images() == avant) {
        if (chrono.elapsed() >= delaiMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

QImage capturerFenetre(QQuickWindow *fenetre, int attenteMaxMs)
{
    if (!fenetre)
        return {};
    if (!QTest::qWaitForWindowExposed(fenetre, attenteMaxMs))
        return {};
    CompteurDImages(fenetre).attendreUneImage(attenteMaxMs);
    return fenetre->grabWindow();
}

QString enregistrerCapture(const QImage &image, const QString &nom)
{
    QDir dossier(QDir::current().filePath(QStringLiteral("captures")));
    dossier.mkpath(QStringLiteral("."));
    const QString chemin = dossier.filePath(nom + QStringLiteral(".png"));
    image.save(chemin);
    return chemin;
}

bool pixelProche(const QImage &image, int x, int y, QColor attendue, int tolerance)
{
    if (x < 0 || y < 0 || x >= image.width() || y >= image.height())
        return false;
    const QColor c = image.pixelColor(x, y);
    return std::abs(c.red() - attendue.red()) <= tolerance && std::abs(c.green() - attendue.green()) <= tolerance
        && std::abs(c.blue() - attendue.blue()) <= tolerance;
}

bool montreUneImageDeTest(const QImage &image)
{
    if (image.isNull())
        return false;
    QSet<QRgb> couleurs;
    const int l = image.width(), h = image.height();
    for (int y = h / 4; y < h * 3 / 4; y += std::max(1, h / 40))
        for (int x = l / 4; x < l * 3 / 4; x += std::max(1, l / 40))
            couleurs.insert(image.pixel(x, y) & 0xF0F0F0);
    return couleurs.size() >= 8;
}

} // namespace quelso::test
