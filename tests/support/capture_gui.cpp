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
    bool dessinee = false;
    auto lien = QObject::connect(fenetre, &QQuickWindow::frameSwapped, fenetre, [&] { dessinee = true; });
    fenetre->update();
    QElapsedTimer chrono;
    chrono.start();
    while (!dessinee && chrono.elapsed() < attenteMaxMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    QObject::disconnect(lien);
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
