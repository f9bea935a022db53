#pragma once
// The main of the interface benchmarks: a GUI application with the program's
// fonts, numbers printed with a point, then Google Benchmark.
#include "design/polices.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>

#include <memory>

#include <benchmark/benchmark.h>

#include <clocale>

namespace quelso::banc {

inline int principalUi(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    enregistrerPolices();
    std::setlocale(LC_NUMERIC, "C");
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

// A QML scene of the program's module in a window of its own, and a wait for
// the window's next frame.
class SceneDeBanc {
public:
    // `nom` names the scene's file for QML's messages ("qrc:/bench/<nom>").
    SceneDeBanc(const QByteArray &qml, const QString &nom)
    {
        moteur_.addImportPath(QStringLiteral("qrc:/qt/qml")); // where the module's QML files live
        QQmlComponent composant(&moteur_);
        composant.setData(qml, QUrl(QStringLiteral("qrc:/bench/") + nom));
        racine_.reset(composant.create());
        fenetre_ = qobject_cast<QQuickWindow *>(racine_.get());
        if (fenetre_)
            QObject::connect(fenetre_, &QQuickWindow::frameSwapped, [this] { image_ = true; });
        else
            erreur_ = composant.errorString().toUtf8();
    }

    // None when the scene did not build; `erreur()` then says why.
    QQuickWindow *fenetre() const { return fenetre_; }
    QObject *racine() const { return racine_.get(); }
    const char *erreur() const { return erreur_.constData(); }

    // Destroys the scene before the benchmark's own clean-up.
    void fermer()
    {
        racine_.reset();
        fenetre_ = nullptr;
    }

    void attendreUneImage()
    {
        image_ = false;
        fenetre_->update();
        while (!image_)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }

private:
    QQmlEngine moteur_;
    std::unique_ptr<QObject> racine_;
    QQuickWindow *fenetre_ = nullptr;
    QByteArray erreur_;
    bool image_ = false;
};

} // namespace quelso::banc
