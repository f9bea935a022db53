// Entry point: opens the program's single window. The named start-up steps
// (log, database, watchdog) take over this body as they land.
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QtQml/qqmlextensionplugin.h>

#include "core/net.h"
#include "data/projection/projection_oeuvres.h"
#include "data/regles_sql.h"
#include "design/polices.h"

#include <clocale>

Q_IMPORT_QML_PLUGIN(QuelsoPlugin)
Q_IMPORT_QML_PLUGIN(Quelso_LecteurPlugin)

int main(int argc, char *argv[])
{
    // Every HTTP client of the interface thread connects through our own step.
    quelso::TorvHttpOverrides::installer();
    // The video surface draws through OpenGL; Qt Quick must use the same API.
    QQuickWindow::setGraphicsApi(QSGRendererInterface::OpenGL);
    QGuiApplication app(argc, argv);
    QGuiApplication::setApplicationName(QStringLiteral("Quelso"));
    QGuiApplication::setOrganizationName(QStringLiteral("Quelso"));
    // libmpv refuses to start under a locale whose decimal separator is not a point.
    std::setlocale(LC_NUMERIC, "C");
    quelso::installerReglesSqlDeNommage();
    // The schema ladder rebuilds the works projection: its hooks must be the
    // real ones before any catalogue file is opened or upgraded.
    quelso::installerProjection();
    quelso::enregistrerPolices();

    QQmlApplicationEngine engine;
    // Qt 6.4 does not look for modules under the resource root by itself: without
    // this, the module's QML-file types (TorvFocusable...) are not found.
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    QObject::connect(&engine, &QQmlApplicationEngine::objectCreationFailed, &app,
                     [] { QCoreApplication::exit(1); }, Qt::QueuedConnection);
    engine.load(QUrl(QStringLiteral("qrc:/qt/qml/Quelso/Main.qml")));
    return app.exec();
}
