#include "support/capture_gui.h"

#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QQuickWindow>
#include <QTest>

namespace quelso::test {

QImage capturerFenetre(QQuickWindow *fenetre, int attenteMaxMs)
{
    if (!fenetre)
        return {};
    if (!QTest::qWaitForWindowExposed(fenetre, attenteMaxMs))
        return {};
    // The render thread emits frameSwapped: each swap is a call queued to the
    // context object. A swap queued after the wait ended must find no one, or
    // it writes the flag into whatever frame holds its stack slot by then:
    // the context dies with this function, and its queued calls with it.
    bool dessinee = false;
    {
        QObject garde;
        QObject::connect(fenetre, &QQuickWindow::frameSwapped, &garde, [&] { dessinee = true; });
        fenetre->update();
        QElapsedTimer chrono;
        chrono.start();
        while (!dessinee && chrono.elapsed() < attenteMaxMs)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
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

} // namespace quelso::test
