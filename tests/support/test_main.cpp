// Shared main of every test program: a Qt application object on the main
// thread (GUI layers get a QGuiApplication on an X display of their own), then
// GoogleTest.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <memory>

#ifndef QUELSO_TEST_CORE_SEUL
#include "data/regles_sql.h"
#endif

#ifdef QUELSO_TEST_GUI
#include <QGuiApplication>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QtQml/qqmlextensionplugin.h>
Q_IMPORT_QML_PLUGIN(QuelsoPlugin)
Q_IMPORT_QML_PLUGIN(Quelso_LecteurPlugin)

#include "support/ecran_prive.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#else
#include <QCoreApplication>
#endif


int main(int argc, char **argv)
{
    ::testing::InitGoogleMock(&argc, argv);
#ifdef QUELSO_TEST_GUI
    // Listing the cases needs no window.
    if (GTEST_FLAG_GET(list_tests))
        return RUN_ALL_TESTS();
    quelso::test::EcranPrive ecran;
    const std::string affichage = ecran.demarrer();
    if (affichage.empty()) {
        std::fprintf(stderr, "test: no X display of its own (Xvfb did not start)\n");
        return 1;
    }
    ::setenv("DISPLAY", affichage.c_str(), 1);
    // The program that a case starts as a child inherits both.
    ::setenv("QT_QPA_PLATFORM", "xcb", 1);
    QQuickWindow::setGraphicsApi(QSGRendererInterface::OpenGL);
    QGuiApplication app(argc, argv);
#else
    QCoreApplication app(argc, argv);
#endif
    // A program compiled with others runs under the name it had alone: the
    // application's name names its settings and cache folders.
    if (const char *programme = std::getenv("QUELSO_TEST_PROGRAMME"); programme && *programme)
        QCoreApplication::setApplicationName(QString::fromUtf8(programme));
    std::setlocale(LC_NUMERIC, "C");
#ifndef QUELSO_TEST_CORE_SEUL
    quelso::installerReglesSqlDeNommage();
#endif
    return RUN_ALL_TESTS();
}
