// couche: ui
// Deck panel costs: opening a 500-line side-panel column centred on line 400
// (the plan alone, and the column built in QML, where only the lines in view
// are made), and one seek-icon paint at 96 px.
#include "principal_ui.h"
#include "design/polices.h"
#include "features/player/panneaux_lecteur.h"
#include "features/player/icone_saut.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QtQml/QQmlExtensionPlugin>

#include <benchmark/benchmark.h>

#include <clocale>
#include <memory>

// Measures the deck panel on three levels: the arithmetic that places a long column, the same
// column instantiated from QML, and a single raster paint of the seek icon. The benchmarks share
// no state, but the first two use the same size, height and focused line, so their times can be
// set side by side. Importing the static plugins here lets the inline QML resolve its `import
// Quelso`.
Q_IMPORT_QML_PLUGIN(QuelsoPlugin)
Q_IMPORT_QML_PLUGIN(Quelso_LecteurPlugin)

using namespace quelso;

namespace {

void BM_PlanDeColonne500(benchmark::State &etat)
{
    std::vector<bool> details(500, false);
    const double s = 14;
    for (auto _ : etat) {
        const PlanDeColonne plan(details, s);
        // With s = 14 the height asked for is 5 * 2.15 * 14 = 150.5, the value the QML column gets
        // as `disponible`.
        const double vue = plan.vue(5 * 2.15 * s);
        const double decalage = plan.centrage(400, vue);
        benchmark::DoNotOptimize(plan.visibles(decalage, vue));
    }
}
BENCHMARK(BM_PlanDeColonne500)->Unit(benchmark::kMicrosecond);

void BM_OuvrirColonne500(benchmark::State &etat)
{
    QQmlEngine moteur;
    moteur.addImportPath(QStringLiteral("qrc:/qt/qml")); // where the module's QML files live
    QVariantList lignes;
    for (int i = 0; i < 500; ++i)
        lignes.append(QVariantMap{{QStringLiteral("libelle"), QStringLiteral("Piste %1").arg(i)},
                                  {QStringLiteral("choisie"), i == 400}});
    // Set before the component creates anything, because the `colonne` binding looks this name up
    // in the root context.
    moteur.rootContext()->setContextProperty(
        QStringLiteral("colonneDeBench"),
        QVariantMap{{QStringLiteral("titre"), QStringLiteral("Audio")}, {QStringLiteral("lignes"), lignes}});
    QQmlComponent composant(&moteur);
    composant.setData(R"(
import QtQuick
import Quelso
ColonneDuPanneau {
    width: 300
    s: 14
    disponible: 5 * 2.15 * 14
    focalisee: 400
    colonne: colonneDeBench
})",
                      QUrl(QStringLiteral("qrc:/bench/Colonne.qml")));
    // create() returns null for a component that is not ready, and the loop dereferences its
    // result.
    if (!composant.isReady()) {
        etat.SkipWithError(composant.errorString().toUtf8().constData());
        return;
    }
    int construites = 0;
    for (auto _ : etat) {
        // Destroyed at the end of each pass, so the time covers teardown and the count below as
        // well as construction.
        std::unique_ptr<QObject> colonne(composant.create());
        auto *liste = colonne->findChild<QQuickItem *>(QStringLiteral("liste"));
        // Restarted each pass, so the counter reports one column rather than a sum over
        // iterations.
        construites = 0;
        for (QQuickItem *enfant : liste->property("contentItem").value<QQuickItem *>()->childItems())
            construites += enfant->objectName().startsWith(QLatin1String("ligne"));
        benchmark::DoNotOptimize(liste->property("contentY"));
    }
    etat.counters["lignes_construites"] = construites;
}
BENCHMARK(BM_OuvrirColonne500)->Unit(benchmark::kMicrosecond);

void BM_PeindreSaut96(benchmark::State &etat)
{
    QImage image(96, 96, QImage::Format_ARGB32_Premultiplied);
    const PeintreSaut peintre{.pas = 10};
    for (auto _ : etat) {
        // Without clearing, translucent edge pixels would build up from one paint to the next.
        image.fill(Qt::transparent);
        QPainter p(&image);
        peintre.peindre(p, QSizeF(96, 96));
    }
}
BENCHMARK(BM_PeindreSaut96)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char **argv) { return quelso::banc::principalUi(argc, argv); }
