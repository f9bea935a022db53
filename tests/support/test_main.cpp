// Shared main of every test program: a Qt application object on the main
// thread (GUI layers get a QGuiApplication), then GoogleTest.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <clocale>
#include <memory>

#ifndef QUELSO_TEST_CORE_SEUL
#include "data/projection/projection_oeuvres.h"
#include "data/regles_sql.h"
#endif

#ifdef QUELSO_TEST_GUI
#include <QGuiApplication>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QtQml/qqmlextensionplugin.h>
Q_IMPORT_QML_PLUGIN(QuelsoPlugin)
Q_IMPORT_QML_PLUGIN(Quelso_LecteurPlugin)
#else
#include <QCoreApplication>
#endif

int main(int argc, char **argv)
{
    ::testing::InitGoogleMock(&argc, argv);
#ifdef QUELSO_TEST_GUI
    QQuickWindow::setGraphicsApi(QSGRendererInterface::OpenGL);
    QGuiApplication app(argc, argv);
#else
    QCoreApplication app(argc, argv);
#endif
    std::setlocale(LC_NUMERIC, "C");
#ifndef QUELSO_TEST_CORE_SEUL
    quelso::installerReglesSqlDeNommage();
    quelso::installerProjection();
#endif
    return RUN_ALL_TESTS();
}
