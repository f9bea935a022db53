#pragma once
// The start-up's GPU warm-up. While the launch screen is up it paints
// off-screen, one drawing per frame, small drawings of the costly effects of
// the screens (glass, blur, gradients, clips, images, text, emoji), in the
// launch window's own scene graph, so that shaders, pipelines, glyph caches
// and textures are ready before the first real screen needs them. Nothing is
// shown: each drawing is rasterised into an image that is dropped at once.
//
//   auto compte = PrechauffageGpu::lancer([] { return profilEntre(); });
#include <QByteArray>
#include <QCoroTask>
#include <QFuture>
#include <QImage>
#include <QPointer>
#include <QQuickWindow>

#include <chrono>
#include <functional>
#include <optional>

namespace quelso {

// The two images the recipes draw, made once per run from bytes held in the program.
struct MaterielDePrechauffage
{
    QImage affiche; // 72 × 48, every pixel (26, 30, 39), from raw RGBA bytes
    QImage png;     // 8 × 8 grey 128, decoded from the embedded PNG

    // Decodes both; a failure of either is thrown (the first image is dropped).
    static MaterielDePrechauffage preparer(const QByteArray &png);
    // Disposes of both images: a recipe drawing them afterwards fails.
    void liberer();
};

class PrechauffageGpu
{
public:
    PrechauffageGpu() = delete;

    // What tests and benchmarks change; the program runs with the defaults.
    struct Reglages
    {
        // The window to paint in; none: the program's main view.
        QPointer<QQuickWindow> fenetre;
        // Called before each drawing with its number: 0 for the pill, 1 to 70
        // for the recipes, 71 to 74 for the scenes. A throw is a failure of the drawing.
        std::function<void(int numero)> avantDessin;
        // Called with each rasterised image before it is dropped.
        std::function<void(int numero, const QImage &image)> apresDessin;
        // Replaces the window's device pixel ratio.
        std::optional<double> ratio;
        // Replaces the embedded PNG (a broken one makes the material fail).
        std::optional<QByteArray> png;
        // Longest wait for one frame or one rasterisation before the run fails.
        std::chrono::milliseconds attenteMax{10000};
    };

    static constexpr qint64 kLimiteUs = 4'000'000;
    static constexpr int kTailleDesRecettes = 360;

    // Runs the series on the interface thread until its end, the stop test
    // (`arret`, or more than 4 s since the call) or a failure; sets
    // prechauffageCouvert(), logs one line and gives the number of drawings
    // painted (75 for the whole series). Never throws.
    static QCoro::Task<int> lancer(std::function<bool()> arret);
    static QCoro::Task<int> lancer(std::function<bool()> arret, Reglages reglages);

    // The device pixel ratio of the run: the window's, or 1.0 without a window
    // or when the value is not a number above 0.
    static double ratio(QQuickWindow *fenetre);
    static double ratioValide(double valeur);

    // The 71-byte PNG held in the program.
    static const QByteArray &pngEmbarque();
};

// The outcome of the run: nothing until it has ended; then true when the
// whole series was painted before the profile gate was passed.
std::optional<bool> prechauffageCouvert();
// Forgets the outcome (tests).
void oublierPrechauffageCouvert();

// The warm-up as start-up runs it under the launch screen: `lancer`, with a
// future that gives the number of recipes painted once it ended.
QFuture<int> lancerLePrechauffageGpu(std::function<bool()> arret);

} // namespace quelso
